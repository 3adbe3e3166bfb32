// Runs on different handles at the same time: several threads run different
// problems, round after round, and every output byte and every result must
// be what a run of the same problem alone gives. Run under ThreadSanitizer
// in CI.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "korval/api.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace korval::testing;

namespace {

// A valid problem of a few layers, curves, points and areas of every shape,
// drawn from seed.
std::string randomProblem(unsigned seed) {
    std::mt19937 rng(seed);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto real = [](double v) { return std::to_string(v); };
    const int units = pick(1, 2);
    const int layers = pick(1, 4);
    const int curves = pick(1, 3);
    const int points = pick(1, 9);
    const int areas = pick(1, 6);
    const int spread = pick(0, 2);
    std::string text = "RANDOM PROBLEM " + std::to_string(seed) + "\nTHREADS\n" + std::to_string(units) + "\n" +
                       std::to_string(layers) + " " + std::to_string(curves) + " " + std::to_string(points) + " " +
                       std::to_string(areas) + "\n";
    std::vector<double> bottoms;
    double depth = 0.0;
    for (int i = 1; i <= layers; ++i) {
        depth += 0.5 * pick(2, 16);
        bottoms.push_back(depth);
        text += std::to_string(i) + " " + real(depth) + " " + real(units == 1 ? uniform(90, 130) : uniform(15, 21)) +
                " " + std::to_string(pick(1, curves)) + " " + real(uniform(0.5, 1.5)) + "\n";
    }
    for (int j = 1; j <= curves; ++j) {
        if (pick(0, 2) == 0) {
            text += std::to_string(j) + " 1\nSLOPE CURVE\n" + real(uniform(-3.0, 8.0)) + "\n";
            continue;
        }
        const int pairs = pick(2, 6);
        text += std::to_string(j) + " " + std::to_string(pairs) + "\nTABULATED\n";
        double strain = uniform(0.0, 1.0), pressure = units == 1 ? uniform(0.05, 0.5) : uniform(2, 20);
        for (int k = 0; k < pairs; ++k) {
            text += real(strain) + " " + real(pressure) + "\n";
            strain += uniform(0.2, 3.0);
            pressure *= uniform(1.5, 4.0);
        }
    }
    for (int i = 1; i <= points; ++i)
        text += std::to_string(i) + " " + real(uniform(-20, 20)) + " " + real(uniform(-20, 20)) + " " +
                std::to_string(pick(1, layers)) + "\n";
    for (int i = 1; i <= areas; ++i) {
        const int shape = pick(1, 2);
        const double level = pick(0, 1) == 0 ? 0.0 : bottoms[static_cast<size_t>(pick(0, layers - 1))];
        text += "A" + std::to_string(i) + "\n" + std::to_string(shape) + " " + real(uniform(-15, 15)) + " " +
                real(uniform(-15, 15)) + " " + real(uniform(1, 12)) + " " + real(uniform(1, 12)) + " " +
                real(shape == 1 && pick(0, 1) ? uniform(-2, 2) : 0.0) + " " +
                real(units == 1 ? uniform(0.5, 4) : uniform(20, 200)) + " " + real(level) + "\n";
    }
    text += std::to_string(spread) + "\n" + std::to_string(pick(1, 3)) + "\n";
    for (int i = 1; i <= spread; ++i)
        text += std::to_string(i) + " " + real(uniform(-10, 10)) + " " + real(uniform(-10, 10)) + " " +
                real(uniform(2, 10)) + " " + real(uniform(2, 10)) + " 0.0 0.0 " + real(depth) + " " +
                real(uniform(50, 500)) + "\n";
    return text;
}

// What a run gives: its texts and every point's total, bit for bit.
struct Outcome {
    MemoryRun texts;
    std::vector<float> totals;
    bool operator==(const Outcome& o) const {
        return texts.status == o.texts.status && texts.report == o.texts.report && texts.plot == o.texts.plot &&
               texts.trace == o.texts.trace && totals == o.totals;
    }
};

Outcome runOne(korval_run* run, const std::string& input) {
    Outcome outcome;
    outcome.texts = runInMemory(run, input, "problem.dat");
    korval_problem problem{};
    if (korval_run_problem(run, &problem) == KORVAL_OK)
        for (int p = 1; p <= problem.point_count; ++p) {
            korval_point point{};
            korval_run_point(run, p, &point);
            outcome.totals.push_back(point.total_settlement);
        }
    return outcome;
}

TEST(Threads, ConcurrentRunsGiveTheSequentialBytes) {
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    std::vector<std::string> problems;
    for (const auto& entry : fs::directory_iterator(fs::path(KORVAL_SOURCE_DIR) / "examples"))
        if (entry.path().extension() == ".dat") problems.push_back(readFile(entry.path().string()));
    for (unsigned seed = 1; seed <= 40; ++seed) problems.push_back(randomProblem(seed));

    std::vector<Outcome> expected;
    {
        RunHandle run(korval_run_new());
        for (const std::string& p : problems) expected.push_back(runOne(run.get(), p));
    }
    size_t normal = 0;
    for (const Outcome& o : expected) normal += o.texts.status == 0 && !o.totals.empty() ? 1 : 0;
    ASSERT_GE(normal, problems.size() - 2) << "the random problems should run to a normal end";

    constexpr int Threads = 4;
    constexpr int Rounds = 5;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread keeps one handle and goes through the problems in
            // its own order, so that different problems overlap.
            RunHandle run(korval_run_new());
            for (int round = 0; round < Rounds; ++round)
                for (size_t k = 0; k < problems.size(); ++k) {
                    const size_t i = (k * static_cast<size_t>(2 * t + 1) + static_cast<size_t>(t + round)) %
                                     problems.size();
                    if (!(runOne(run.get(), problems[i]) == expected[i])) ++mismatches;
                }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// One big run split between threads gives the bits of one thread: every
// point's sums are formed in the same order.
TEST(Threads, ARunSplitBetweenThreadsGivesTheSameBits) {
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    std::vector<std::string> problems;
    for (unsigned seed = 101; seed <= 112; ++seed) problems.push_back(randomProblem(seed));
    for (const auto& entry : fs::directory_iterator(fs::path(KORVAL_SOURCE_DIR) / "examples"))
        if (entry.path().extension() == ".dat") problems.push_back(readFile(entry.path().string()));
    for (const std::string& problem : problems) {
        RunHandle one(korval_run_new());
        const Outcome expected = runOne(one.get(), problem);
        for (int threads : {2, 3, 7, 0}) {
            RunHandle many(korval_run_new());
            ASSERT_EQ(korval_run_set_threads(many.get(), threads), KORVAL_OK);
            const Outcome got = runOne(many.get(), problem);
            EXPECT_TRUE(got == expected) << threads << " threads";
            korval_problem p{};
            if (korval_run_problem(many.get(), &p) != KORVAL_OK || expected.texts.status != 0) continue;
            for (int point = 1; point <= p.point_count; ++point)
                for (int s = 1; s <= p.sublayer_count; ++s) {
                    korval_point_sublayer a{}, b{};
                    korval_run_point_sublayer(one.get(), point, s, &a);
                    korval_run_point_sublayer(many.get(), point, s, &b);
                    ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << threads << " threads, point " << point;
                }
        }
    }
    RunHandle run(korval_run_new());
    EXPECT_EQ(korval_run_set_threads(run.get(), -1), KORVAL_ERROR_ARGUMENT);
    EXPECT_EQ(korval_run_set_threads(run.get(), 257), KORVAL_ERROR_ARGUMENT);
    EXPECT_EQ(korval_run_set_threads(nullptr, 2), KORVAL_ERROR_NULL);
}

}  // namespace
