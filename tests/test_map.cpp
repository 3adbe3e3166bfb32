// Maps through the C API: the grid as asked for, every node as a run of its
// own would give it, the same bits on any number of threads, progress and
// cancelling, and the refusals before any work.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "korval/api.h"
#include "korval/map.h"
#include "test_support.h"

namespace {

using korval::testing::RunHandle;
using korval::testing::runInMemory;

struct MapDeleter {
    void operator()(korval_map* map) const { korval_map_free(map); }
};
using MapHandle = std::unique_ptr<korval_map, MapDeleter>;

// A site with every kind of area: a turned rectangle, a circle and a 2:1
// area, on a tabulated curve that a heavy load pushes past its end and a
// slope curve below; points start in layers 2, 2 and 1. The points are
// written where POINTS stands.
std::string site(const std::string& points, int pointCount) {
    return "MAP TEST SITE\n"
           "THREE KINDS OF AREA\n"
           "1\n"
           "3 2 " + std::to_string(pointCount) + " 2\n"
           "1 2.0 110.0 1 1.0\n"
           "2 9.5 120.0 1 1.0\n"
           "3 20.0 125.0 2 1.0\n"
           "1 3\n"
           "CLAY\n"
           "0.2 0.25\n"
           "0.6 1.0\n"
           "2.0 4.0\n"
           "2 1\n"
           "SAND\n"
           "0.8\n" +
           points +
           "F1\n"
           "1 0.0 0.0 6.0 4.0 0.4 5.0 2.0\n"
           "T1\n"
           "2 14.0 3.0 8.0 0.0 0.0 2.5 0.0\n"
           "1\n"
           "2\n"
           "1 6.0 -6.0 6.0 4.0 2.0 0.0 4.0 60.0\n";
}

std::string defaultPoints() { return "1 0.0 0.0 2\n2 14.0 3.0 2\n3 6.0 -6.0 1\n"; }

RunHandle executed(const std::string& input, int threads = 1) {
    RunHandle run(korval_run_new());
    korval_run_set_threads(run.get(), threads);
    const auto result = runInMemory(run.get(), input);
    EXPECT_EQ(result.status, 0) << result.report;
    return run;
}

uint32_t bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

std::string realText(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    return text;
}

TEST(Map, EveryNodeIsWhatARunOfItsOwnGives) {
    RunHandle run = executed(site(defaultPoints(), 3));
    MapHandle map(korval_map_new());
    // A grid across all three areas and the open ground between them,
    // with nodes on their centres and sides.
    const korval_map_grid grid{-6.0, -10.0, 20.0, 8.0, 1.0, 0, 0, 0};
    ASSERT_EQ(korval_map_compute(map.get(), run.get(), &grid, nullptr, nullptr), KORVAL_MAP_DONE)
        << korval_map_error_text(map.get());
    korval_map_info info;
    ASSERT_EQ(korval_map_get_info(map.get(), &info), KORVAL_OK);
    ASSERT_EQ(info.nx, 27);
    ASSERT_EQ(info.ny, 19);
    EXPECT_EQ(info.start_layer, 2);  // two of the three points start in layer 2
    EXPECT_EQ(info.unit_system, 1);
    const float* xs = korval_map_x(map.get());
    const float* ys = korval_map_y(map.get());
    const float* s = korval_map_settlements(map.get());
    const uint8_t* flags = korval_map_out_of_range(map.get());
    EXPECT_GT(info.out_of_range_nodes, 0);  // under the rectangle's 5 KSF the clay's curve ends at 4
    EXPECT_LT(info.out_of_range_nodes, static_cast<int64_t>(info.nx) * info.ny);

    // Every third node, the corners among them, against a run of its own.
    int compared = 0, flagged = 0;
    for (int j = 0; j < info.ny; j += 3)
        for (int i = 0; i < info.nx; i += 3) {
            const size_t n = static_cast<size_t>(j) * static_cast<size_t>(info.nx) + static_cast<size_t>(i);
            const std::string point = "1 " + realText(xs[i]) + " " + realText(ys[j]) + " 2\n";
            RunHandle alone(korval_run_new());
            const auto result = runInMemory(alone.get(), site(point, 1));
            ASSERT_EQ(result.status, 0);
            korval_point p;
            ASSERT_EQ(korval_run_point(alone.get(), 1, &p), KORVAL_OK);
            ASSERT_EQ(p.x, xs[i]);
            ASSERT_EQ(p.y, ys[j]);
            EXPECT_EQ(bits(s[n]), bits(p.total_settlement)) << "node (" << xs[i] << ", " << ys[j] << "): map " << s[n]
                                                            << ", run " << p.total_settlement;
            EXPECT_EQ(flags[n] != 0, korval_run_warning_count(alone.get()) > 0) << "node " << xs[i] << " " << ys[j];
            ++compared;
            flagged += flags[n];
        }
    EXPECT_EQ(compared, 9 * 7);
    EXPECT_GT(flagged, 0);
}

TEST(Map, GridOfSpacingOrCounts) {
    RunHandle run = executed(site(defaultPoints(), 3));
    MapHandle map(korval_map_new());
    struct Case {
        korval_map_grid grid;
        int nx, ny;
        float lastX, lastY;
    } cases[] = {
        {{0.0, 0.0, 10.0, 5.0, 2.5, 0, 0, 3}, 5, 3, 10.0f, 5.0f},
        {{0.0, 0.0, 10.1, 5.2, 2.5, 0, 0, 3}, 5, 3, 10.0f, 5.0f},      // stops short of the far corner
        {{0.0, 0.0, 0.3, 0.3, 0.1, 0, 0, 3}, 4, 4, 0.3f, 0.3f},        // 0.3 / 0.1 is a little under 3
        {{-1.0, -2.0, 1.0, 2.0, 0.0, 3, 5, 3}, 3, 5, 1.0f, 2.0f},      // counts: corner to corner
    };
    for (const Case& c : cases) {
        ASSERT_EQ(korval_map_compute(map.get(), run.get(), &c.grid, nullptr, nullptr), KORVAL_MAP_DONE)
            << korval_map_error_text(map.get());
        korval_map_info info;
        korval_map_get_info(map.get(), &info);
        EXPECT_EQ(info.nx, c.nx);
        EXPECT_EQ(info.ny, c.ny);
        EXPECT_EQ(info.start_layer, 3);
        EXPECT_EQ(korval_map_x(map.get())[0], static_cast<float>(c.grid.x0));
        EXPECT_EQ(korval_map_x(map.get())[info.nx - 1], c.lastX);
        EXPECT_EQ(korval_map_y(map.get())[info.ny - 1], c.lastY);
    }
}

TEST(Map, SameBitsOnAnyNumberOfThreads) {
    const std::string input = site(defaultPoints(), 3);
    // 41 x 31 = 1271 nodes: 8 full batches and a short one.
    const korval_map_grid grid{-8.0, -10.0, 22.0, 8.0, 0.0, 41, 31, 0};
    std::vector<float> first;
    for (int threads : {1, 2, 3, 8}) {
        RunHandle run = executed(input, threads);
        MapHandle map(korval_map_new());
        ASSERT_EQ(korval_map_compute(map.get(), run.get(), &grid, nullptr, nullptr), KORVAL_MAP_DONE);
        const float* s = korval_map_settlements(map.get());
        std::vector<float> values(s, s + 41 * 31);
        if (first.empty()) {
            first = values;
            continue;
        }
        for (size_t n = 0; n < values.size(); ++n)
            ASSERT_EQ(bits(values[n]), bits(first[n])) << threads << " threads, node " << n;
    }
}

TEST(Map, RowsOfAMapAreItsRows) {
    RunHandle run = executed(site(defaultPoints(), 3));
    const korval_map_grid grid{-8.0, -10.0, 22.0, 8.0, 0.3, 0, 0, 0};
    MapHandle whole(korval_map_new()), part(korval_map_new());
    ASSERT_EQ(korval_map_compute(whole.get(), run.get(), &grid, nullptr, nullptr), KORVAL_MAP_DONE);
    korval_map_info all;
    korval_map_get_info(whole.get(), &all);
    int32_t nx = 0, ny = 0;
    ASSERT_EQ(korval_map_grid_size(part.get(), run.get(), &grid, &nx, &ny), KORVAL_OK);
    EXPECT_EQ(nx, all.nx);
    EXPECT_EQ(ny, all.ny);
    // Parts of 7 rows, the last one shorter, put together.
    std::vector<uint32_t> joined;
    for (int32_t first = 0; first < ny; first += 7) {
        const int32_t count = std::min(7, ny - first);
        ASSERT_EQ(korval_map_compute_rows(part.get(), run.get(), &grid, first, count, nullptr, nullptr), KORVAL_MAP_DONE);
        korval_map_info info;
        korval_map_get_info(part.get(), &info);
        ASSERT_EQ(info.ny, count);
        for (int32_t r = 0; r < count; ++r) ASSERT_EQ(korval_map_y(part.get())[r], korval_map_y(whole.get())[first + r]);
        for (int32_t k = 0; k < count * nx; ++k) joined.push_back(bits(korval_map_settlements(part.get())[k]));
    }
    ASSERT_EQ(joined.size(), static_cast<size_t>(nx) * static_cast<size_t>(ny));
    for (size_t k = 0; k < joined.size(); ++k) ASSERT_EQ(joined[k], bits(korval_map_settlements(whole.get())[k])) << k;

    for (auto [first, count] : {std::pair{-1, 2}, std::pair{0, 0}, std::pair{ny - 1, 2}, std::pair{ny, 1}}) {
        EXPECT_EQ(korval_map_compute_rows(part.get(), run.get(), &grid, first, count, nullptr, nullptr), KORVAL_ERROR_ARGUMENT);
        EXPECT_EQ(std::string(korval_map_error_text(part.get())).rfind("rows:", 0), 0u);
        EXPECT_EQ(korval_map_settlements(part.get()), nullptr);
    }
}

// How many reports the calling thread makes depends on how many batches the
// other threads took; the first report and the last (every node done) are
// always made.
struct Progress {
    enum class Stop { Never, AtFirst, AtLast } stop = Stop::Never;
    std::vector<std::pair<int64_t, int64_t>> calls;
};

int onProgress(int64_t done, int64_t total, void* user) {
    auto* p = static_cast<Progress*>(user);
    p->calls.emplace_back(done, total);
    return p->stop == Progress::Stop::AtFirst || (p->stop == Progress::Stop::AtLast && done == total) ? 1 : 0;
}

TEST(Map, ProgressAndCancel) {
    const korval_map_grid grid{-8.0, -10.0, 22.0, 8.0, 0.0, 50, 20, 0};  // 1000 nodes, 7 batches
    for (int threads : {1, 2}) {
        RunHandle run = executed(site(defaultPoints(), 3), threads);
        MapHandle map(korval_map_new());
        Progress all;
        ASSERT_EQ(korval_map_compute(map.get(), run.get(), &grid, onProgress, &all), KORVAL_MAP_DONE);
        ASSERT_FALSE(all.calls.empty());
        for (size_t k = 0; k < all.calls.size(); ++k) {
            EXPECT_EQ(all.calls[k].second, 1000);
            if (k > 0) {
                EXPECT_GT(all.calls[k].first, all.calls[k - 1].first);
            }
        }
        EXPECT_EQ(all.calls.back().first, 1000);

        // Asked to stop at the first report, or at the last: nothing is kept.
        for (Progress::Stop when : {Progress::Stop::AtFirst, Progress::Stop::AtLast}) {
            Progress stop;
            stop.stop = when;
            EXPECT_EQ(korval_map_compute(map.get(), run.get(), &grid, onProgress, &stop), KORVAL_MAP_CANCELLED);
            if (when == Progress::Stop::AtFirst) {
                EXPECT_EQ(stop.calls.size(), 1u) << threads << " threads";
            }
            // With two threads the other one may have done every other batch
            // before this thread's first report, which is then the last one.
            if (threads == 1 || when == Progress::Stop::AtLast) {
                EXPECT_EQ(stop.calls.back().first == 1000, when == Progress::Stop::AtLast) << threads << " threads";
            }
            korval_map_info info;
            korval_map_get_info(map.get(), &info);
            EXPECT_EQ(info.nx, 0);
            EXPECT_EQ(korval_map_settlements(map.get()), nullptr);
            EXPECT_NE(std::string(korval_map_error_text(map.get())).find("cancelled"), std::string::npos);
        }
    }
}

TEST(Map, BadParametersAreRefusedNamingThem) {
    RunHandle run = executed(site(defaultPoints(), 3));
    MapHandle map(korval_map_new());
    const double inf = INFINITY, nan = NAN;
    struct Case {
        korval_map_grid grid;
        const char* parameter;
    } cases[] = {
        {{0, 0, 0, 10, 1, 0, 0, 0}, "extent"},         // empty
        {{10, 0, 0, 10, 1, 0, 0, 0}, "extent"},        // inverted
        {{0, 10, 10, 0, 1, 0, 0, 0}, "extent"},
        {{0, 0, inf, 10, 1, 0, 0, 0}, "extent"},
        {{nan, 0, 10, 10, 1, 0, 0, 0}, "extent"},
        {{-1e39, 0, 10, 10, 1, 0, 0, 0}, "extent"},    // beyond a float
        {{0, 0, 10, 10, 0, 0, 0, 0}, "spacing"},       // no spacing and no counts
        {{0, 0, 10, 10, -1, 0, 0, 0}, "spacing"},
        {{0, 0, 10, 10, nan, 0, 0, 0}, "spacing"},
        {{0, 0, 10, 10, 20, 0, 0, 0}, "spacing"},      // one node a side
        {{0, 0, 10, 10, 1e-9, 0, 0, 0}, "nodes"},      // far too many
        {{0, 0, 10, 10, 0.004, 0, 0, 0}, "nodes"},     // 2501 x 2501
        {{0, 0, 10, 10, 0, 1, 5, 0}, "nodes"},
        {{0, 0, 10, 10, 0, 3000, 3000, 0}, "nodes"},
        {{0, 0, 10, 10, 1, 0, 0, 4}, "start layer"},   // three layers
        {{0, 0, 10, 10, 1, 0, 0, -1}, "start layer"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(korval_map_compute(map.get(), run.get(), &c.grid, nullptr, nullptr), KORVAL_ERROR_ARGUMENT)
            << c.parameter;
        const std::string text = korval_map_error_text(map.get());
        EXPECT_EQ(text.rfind(std::string(c.parameter) + ":", 0), 0u) << text;
        EXPECT_EQ(korval_map_settlements(map.get()), nullptr);
    }
    // The largest grid allowed is accepted (checked, not computed: a start
    // layer outside the profile is the last check).
    korval_map_grid largest{0, 0, 10, 10, 0, 2000, 2000, 9};
    EXPECT_EQ(korval_map_compute(map.get(), run.get(), &largest, nullptr, nullptr), KORVAL_ERROR_ARGUMENT);
    EXPECT_EQ(std::string(korval_map_error_text(map.get())).rfind("start layer:", 0), 0u);

    const korval_map_grid fine{0, 0, 10, 10, 1, 0, 0, 0};
    EXPECT_EQ(korval_map_compute(nullptr, run.get(), &fine, nullptr, nullptr), KORVAL_ERROR_NULL);
    EXPECT_EQ(korval_map_compute(map.get(), nullptr, &fine, nullptr, nullptr), KORVAL_ERROR_NULL);
    EXPECT_EQ(korval_map_compute(map.get(), run.get(), nullptr, nullptr, nullptr), KORVAL_ERROR_NULL);
}

TEST(Map, NoMapOfARunThatDidNotEndNormally) {
    const korval_map_grid grid{0, 0, 10, 10, 1, 0, 0, 0};
    MapHandle map(korval_map_new());
    RunHandle fresh(korval_run_new());
    EXPECT_EQ(korval_map_compute(map.get(), fresh.get(), &grid, nullptr, nullptr), KORVAL_ERROR_STATE);
    EXPECT_NE(std::string(korval_map_error_text(map.get())).find("not been executed"), std::string::npos);

    struct Case {
        std::string input;
        int status;
        const char* why;
    } cases[] = {
        // A zero curve pressure, a bad first-group shape, an input that ends early.
        {[] {
             std::string s = site(defaultPoints(), 3);
             s.replace(s.find("0.2 0.25"), 8, "0.2 0.0");
             return s;
         }(),
         13, "pressure of exactly 0.0"},
        {[] {
             std::string s = site(defaultPoints(), 3);
             s.replace(s.find("1 0.0 0.0 6.0"), 13, "7 0.0 0.0 6.0");
             return s;
         }(),
         12, "shape or level"},
        {site(defaultPoints(), 3).substr(0, 60), 14, "INPUT DATA ERROR"},
    };
    for (const Case& c : cases) {
        RunHandle run(korval_run_new());
        ASSERT_EQ(runInMemory(run.get(), c.input).status, c.status);
        EXPECT_EQ(korval_map_compute(map.get(), run.get(), &grid, nullptr, nullptr), KORVAL_ERROR_STATE);
        const std::string text = korval_map_error_text(map.get());
        EXPECT_NE(text.find("status " + std::to_string(c.status)), std::string::npos) << text;
        EXPECT_NE(text.find(c.why), std::string::npos) << text;
    }
}

TEST(Map, SiteExtent) {
    RunHandle run = executed(site(defaultPoints(), 3));
    double e[4];
    ASSERT_EQ(korval_map_site_extent(run.get(), 0.0, e), KORVAL_OK);
    // The 2:1 area reaches y = -8; the circle x = 18 and y = 7; the turned
    // rectangle's corner (-3 c - 2 s, -3 s + 2 c), c = 1/sqrt(1.16) and
    // s = 0.4 c, reaches the smallest x.
    const double c = 1.0 / std::sqrt(1.16), s = 0.4 * c;
    EXPECT_NEAR(e[0], -3 * c - 2 * s, 1e-6);
    EXPECT_EQ(e[1], -8.0);
    EXPECT_EQ(e[2], 18.0);
    EXPECT_EQ(e[3], 7.0);
    ASSERT_EQ(korval_map_site_extent(run.get(), 2.5, e), KORVAL_OK);
    EXPECT_EQ(e[1], -10.5);
    EXPECT_EQ(korval_map_site_extent(run.get(), -1.0, e), KORVAL_ERROR_ARGUMENT);
    EXPECT_EQ(korval_map_site_extent(run.get(), NAN, e), KORVAL_ERROR_ARGUMENT);
    RunHandle fresh(korval_run_new());
    EXPECT_EQ(korval_map_site_extent(fresh.get(), 1.0, e), KORVAL_ERROR_STATE);
}

}  // namespace
