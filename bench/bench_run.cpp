// Whole runs, from the input text to the last line of the report: at full
// capacity (150 circles or 150 rectangles, 150 points, 775 sublayers) and at
// the size of a typical problem (8 areas, 25 points, 60 sublayers), through
// IKORVAL with its files in a temporary directory, and through the library's
// API in memory with one and two threads.
//
// The kernel set is the one the library chooses at load; run the benchmark
// once for each with KORVAL_KERNELS=scalar|sse2|avx2|avx512 to compare them
// (bench/run_whole.sh). The set in use is part of every benchmark's label.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench_inputs.h"
#include "korval.h"
#include "korval/api.h"
#include "stress/kernels.h"

namespace {

namespace fs = std::filesystem;
using korval::bench::Kind;
using korval::bench::inputOf;

void label(benchmark::State& state) { state.SetLabel(korval::kernels::activeKernels().name); }

void throughApi(benchmark::State& state, Kind kind, int threads) {
    const std::string input = inputOf(kind);
    korval_run* run = korval_run_new();
    korval_run_set_input_text(run, "bench.dat", input.data(), input.size());
    for (int which : {KORVAL_REPORT, KORVAL_PLOT, KORVAL_TRACE})
        korval_run_set_output(run, which, which == KORVAL_REPORT ? "bench.rpt" : which == KORVAL_PLOT ? "bench.plt" : "bench.trc",
                              KORVAL_TO_MEMORY);
    korval_run_set_date(run, 2026, 12, 12, 12, 0, 0);
    korval_run_set_threads(run, threads);
    for (auto _ : state)
        if (korval_run_execute(run) != 0) state.SkipWithError("the run did not end normally");
    korval_run_free(run);
    label(state);
}

void throughEntryPoint(benchmark::State& state, Kind kind) {
    char pattern[] = "/tmp/korval-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const fs::path dir = pattern;
    std::ofstream(dir / "input.dat", std::ios::binary) << inputOf(kind);
    std::ofstream(dir / "names.dat", std::ios::binary)
        << "BENCH 1.0\r\nfirst user line\r\nsecond user line\r\n1\r\ninput.dat\r\nreport.out\r\nplot.out\r\ntrace.out\r\n";
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    for (auto _ : state)
        if (IKORVAL(4, 0) != 0) state.SkipWithError("the run did not end normally");
    fs::current_path(previous);
    fs::remove_all(dir);
    label(state);
}

void registerAll() {
    const struct {
        const char* name;
        Kind kind;
    } problems[] = {{"FullCapacity/Circles", Kind::Circles},
                    {"FullCapacity/Rectangles", Kind::Rectangles},
                    {"TypicalProblem", Kind::Typical}};
    for (const auto& problem : problems) {
        const auto unit = problem.kind == Kind::Typical ? benchmark::kMicrosecond : benchmark::kMillisecond;
        const std::string base = std::string("WholeRun/") + problem.name;
        benchmark::RegisterBenchmark((base + "/IKORVAL").c_str(),
                                     [kind = problem.kind](benchmark::State& s) { throughEntryPoint(s, kind); })
            ->Unit(unit);
        for (int threads : {1, 2})
            benchmark::RegisterBenchmark((base + "/api/threads:" + std::to_string(threads)).c_str(),
                                         [kind = problem.kind, threads](benchmark::State& s) { throughApi(s, kind, threads); })
                ->Unit(unit)
                ->UseRealTime();
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
