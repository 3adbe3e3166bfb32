// What a map costs against whole runs of the same problem, as ratios
// measured in one process (the machine may be shared: medians of repeats).
//
//     bench_map [NODES] [REPEATS]
//
// The problem: a site of six rectangular footings (one turned), two tanks
// and two 2:1 areas of fill over two clay layers cut into 60 sublayers,
// with 150 settlement points on a grid over it. A full run of it through
// the API (outputs in memory, one thread) is the unit: a map of N nodes
// should cost at most 1.1 x N / 150 of them on one thread, and two threads
// should be at least 1.8 times faster than one.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "korval/api.h"
#include "korval/map.h"

namespace {

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", v);
    return text;
}

std::string siteInput() {
    std::string t = "SITE OF SIX FOOTINGS, TWO TANKS AND TWO FILLS\nMAP BENCHMARK\n1\n2 2 150 8\n";
    t += "1 4.0 115.0 1 1.0\n2 30.0 125.0 2 1.0\n";
    t += "1 3\nSOFT CLAY\n0.01 0.01\n2.0 2.0\n6.0 8.0\n2 3\nSTIFF CLAY\n0.2 1.0\n0.8 4.0\n2.0 12.0\n";
    for (int j = 0; j < 150; ++j)
        t += std::to_string(j + 1) + " " + number(-30.0 + 60.0 * (j % 15) / 14.0) + " " +
             number(-20.0 + 40.0 * (j / 15) / 9.0) + " 1\n";
    t += "F1\n1 -20.0 -10.0 6.0 6.0 0.0 3.0 4.0\nF2\n1 0.0 -10.0 8.0 8.0 0.0 3.5 4.0\n";
    t += "F3\n1 20.0 -10.0 6.0 6.0 0.0 3.0 4.0\nF4\n1 -20.0 10.0 6.0 6.0 0.0 3.0 4.0\n";
    t += "F5\n1 0.0 10.0 10.0 5.0 0.0 3.5 4.0\nF6\n1 20.0 10.0 8.0 5.0 0.57735 3.0 4.0\n";
    t += "T1\n2 -10.0 0.0 8.0 0.0 0.0 2.5 0.0\nT2\n2 10.0 0.0 8.0 0.0 0.0 2.5 0.0\n";
    t += "2\n1\n1 0.0 0.0 30.0 8.0 0.0 0.0 4.0 400.0\n2 -25.0 0.0 6.0 30.0 0.0 0.0 4.0 200.0\n";
    return t;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

korval_run* executed(const std::string& input, int threads) {
    korval_run* run = korval_run_new();
    korval_run_set_input_text(run, "site.dat", input.data(), input.size());
    korval_run_set_threads(run, threads);
    if (korval_run_execute(run) != 0) {
        std::fprintf(stderr, "bench_map: the run did not end normally\n");
        std::exit(1);
    }
    return run;
}

double timeRun(const std::string& input) {
    const auto start = std::chrono::steady_clock::now();
    korval_run* run = executed(input, 1);
    const double t = seconds(std::chrono::steady_clock::now() - start);
    korval_run_free(run);
    return t;
}

// The process's CPU time, all threads: against the wall clock it tells how
// many cores the map had (on a shared machine fewer than it asked for).
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double cpuOfLastMap = 0.0;

double timeMap(korval_run* run, const korval_map_grid& grid) {
    korval_map* map = korval_map_new();
    const double cpu = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    if (korval_map_compute(map, run, &grid, nullptr, nullptr) != KORVAL_MAP_DONE) {
        std::fprintf(stderr, "bench_map: %s\n", korval_map_error_text(map));
        std::exit(1);
    }
    const double t = seconds(std::chrono::steady_clock::now() - start);
    cpuOfLastMap = cpuSeconds() - cpu;
    korval_map_free(map);
    return t;
}

std::string cpuName() {
    std::ifstream in("/proc/cpuinfo");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
    return "unknown";
}

}  // namespace

int main(int argc, char** argv) {
    const long nodes = argc > 1 ? std::atol(argv[1]) : 30000;
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string input = siteInput();
    // A square grid of about the nodes asked for over the site.
    const int side = std::max(2, static_cast<int>(std::lround(std::sqrt(static_cast<double>(nodes)))));
    const korval_map_grid grid{-40.0, -30.0, 40.0, 30.0, 0.0, side, side, 0};
    const double n = static_cast<double>(side) * side;

    korval_run* one = executed(input, 1);
    korval_run* two = executed(input, 2);
    std::vector<double> runs, maps1, maps2, cores1, cores2, cpu1, cpu2;
    // Interleaved, so that a load on the machine falls on all three alike.
    for (int r = 0; r < repeats; ++r) {
        for (int k = 0; k < 5; ++k) runs.push_back(timeRun(input));
        maps1.push_back(timeMap(one, grid));
        cores1.push_back(cpuOfLastMap / maps1.back());
        cpu1.push_back(cpuOfLastMap);
        maps2.push_back(timeMap(two, grid));
        cores2.push_back(cpuOfLastMap / maps2.back());
        cpu2.push_back(cpuOfLastMap);
    }
    const double run = median(runs), map1 = median(maps1), map2 = median(maps2);
    std::printf("CPU: %s\n", cpuName().c_str());
    std::printf("problem: 150 points, 8 areas and 2 2:1 areas, 60 sublayers; map of %d x %d = %.0f nodes; "
                "medians of %d repeats\n", side, side, n, repeats);
    std::printf("full run through the API, 1 thread:      %10.3f ms\n", 1e3 * run);
    std::printf("map, 1 thread:                           %10.3f s  (%.0f runs' worth: %.3f x N/150 runs; %.2f cores busy)\n",
                map1, map1 / run, map1 / (n / 150.0 * run), median(cores1));
    std::printf("map, 2 threads:                          %10.3f s  (%.2f times faster than 1 thread; %.2f cores busy)\n",
                map2, map1 / map2, median(cores2));
    // On a shared machine the wall-clock ratio tells how many cores the
    // process got; the processor time tells what the second thread costs:
    // 1.00 means no work lost to it, and two free cores would give 2 / it.
    std::printf("processor time of the map, 2 threads against 1: %.3f (on two free cores at most %.2f times faster)\n",
                median(cpu2) / median(cpu1), 2.0 * median(cpu1) / median(cpu2));
    korval_run_free(one);
    korval_run_free(two);
    return 0;
}
