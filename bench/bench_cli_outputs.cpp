// What korval run's JSON and CSV cost at full capacity (150 rectangles, 150
// points, 775 sublayers): the whole command with --json FILE --csv DIR
// against the same command with --no-plot alone, run in turns in one
// process so that both see the same machine, as ratios per round and their
// median (of the wall-clock time and of the processor time, which a machine
// busy with other work disturbs less), with each command's peak memory.
//
//   bench_cli_outputs [KORVAL] [ROUNDS]
//
// KORVAL defaults to the command line built with this benchmark.
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_inputs.h"

namespace fs = std::filesystem;

namespace {

struct Measure {
    double seconds = 0.0;
    double cpuSeconds = 0.0;  // user and system: what a loaded machine's waiting leaves out
    long peakKilobytes = 0;
    int status = -1;
};

Measure runQuietly(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    Measure m;
    int raw = 0;
    struct rusage usage {};
    if (child > 0 && wait4(child, &raw, 0, &usage) == child) {
        m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        m.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        m.peakKilobytes = usage.ru_maxrss;
        m.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    return m;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2.0;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef KORVAL_CLI_PATH
    std::string korval = KORVAL_CLI_PATH;
#else
    std::string korval;
#endif
    if (argc > 1) korval = argv[1];
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    if (korval.empty()) {
        std::fprintf(stderr, "usage: bench_cli_outputs KORVAL [ROUNDS]\n");
        return 2;
    }
    char pattern[] = "/tmp/korval-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const fs::path dir = pattern;
    const std::string input = (dir / "capacity.dat").string();
    std::ofstream(input, std::ios::binary) << korval::bench::inputOf(korval::bench::Kind::Rectangles);

    const std::string plain = (dir / "plain").string(), data = (dir / "data").string(), all = (dir / "all").string();
    const std::vector<std::string> commands[] = {
        {korval, "run", input, "-o", plain, "--no-plot", "-q"},
        {korval, "run", input, "-o", data, "--no-plot", "-q", "--json", data + "/run.json", "--csv", data},
        {korval, "run", input, "-o", all, "-q", "--json", all + "/run.json", "--csv", all},
    };
    const char* names[] = {"run --no-plot", "run --no-plot --json --csv", "run --json --csv (and pictures)"};
    std::vector<double> seconds[3], ratios[3], cpuRatios[3];
    long peak[3] = {0, 0, 0};
    for (int round = 0; round < rounds; ++round) {
        Measure m[3];
        for (int c = 0; c < 3; ++c) {
            m[c] = runQuietly(commands[c]);
            if (m[c].status != 0) {
                std::fprintf(stderr, "%s ended with status %d\n", names[c], m[c].status);
                return 1;
            }
            seconds[c].push_back(m[c].seconds);
            peak[c] = std::max(peak[c], m[c].peakKilobytes);
        }
        for (int c = 0; c < 3; ++c) {
            ratios[c].push_back(m[c].seconds / m[0].seconds);
            cpuRatios[c].push_back(m[c].cpuSeconds / m[0].cpuSeconds);
        }
    }
    std::error_code ec;
    std::printf("full capacity, rectangles; %d rounds; JSON %ju bytes, sublayers.csv %ju bytes\n", rounds,
                static_cast<std::uintmax_t>(fs::file_size(data + "/run.json", ec)),
                static_cast<std::uintmax_t>(fs::file_size(data + "/sublayers.csv", ec)));
    for (int c = 0; c < 3; ++c)
        std::printf("%-34s median %.3f s  ratio to --no-plot %.2f (processor time %.2f)  peak memory %ld KiB\n",
                    names[c], median(seconds[c]), median(ratios[c]), median(cpuRatios[c]), peak[c]);
    fs::remove_all(dir, ec);
    return 0;
}
