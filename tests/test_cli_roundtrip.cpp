// Every plot data file the engine writes reads back in korval plot's reader,
// with the values the run holds as data: the two sides of the file cannot
// drift apart unnoticed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "korval/api.h"
#include "plot_file.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace korval::testing;

namespace {

// Within the printed precision: the free layout keeps 7 significant digits.
void expectPrinted(double printed, float value, const std::string& what) {
    // Each bound scales with the value: a total of 2.5 may be off by 2.5e-6, and the 1e-30 term
    // keeps the bound positive when the value is zero.
    EXPECT_NEAR(printed, value, 1e-6 * std::fabs(value) + 1e-30) << what;
}

TEST(PlotRoundTrip, EngineOutputReadsBackWithTheRunsValues) {
    // The variable is set, overwriting any earlier value, before the loop, so every run in it sees
    // the same SOURCE_DATE_EPOCH.
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    std::vector<fs::path> inputs = exampleAndFixtureInputs();
    int normalRuns = 0;
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.string());
        RunHandle run(korval_run_new());
        const MemoryRun result = runInMemory(run.get(), readFile(input.string()));
        // Only runs ending with status 0 are compared; the rest are skipped and do not count
        // toward the six required at the end.
        if (result.status != 0) continue;
        ++normalRuns;
        korval::pictures::PlotData plot;
        std::string error;
        // A plot text that does not parse ends the test here, with the reader's error message.
        ASSERT_TRUE(korval::pictures::parsePlotText(result.plot, "plot.out", plot, error)) << error;

        korval_problem problem{};
        ASSERT_EQ(korval_run_problem(run.get(), &problem), KORVAL_OK);
        // Points match by position: the file's point at index p - 1 must be the run's point p,
        // which the API numbers from 1.
        ASSERT_EQ(plot.points.size(), static_cast<size_t>(problem.point_count));
        for (int p = 1; p <= problem.point_count; ++p) {
            korval_point point{};
            ASSERT_EQ(korval_run_point(run.get(), p, &point), KORVAL_OK);
            const korval::pictures::PlotPoint& read = plot.points[static_cast<size_t>(p - 1)];
            EXPECT_EQ(read.position, p);
            // Every point must carry both its location and its total; the first one that lacks
            // either ends the test.
            ASSERT_TRUE(read.locationKnown && read.totalKnown);
            expectPrinted(read.x, point.x, "x");
            expectPrinted(read.y, point.y, "y");
            expectPrinted(read.total, point.total_settlement, "total");
        }
        // The file holds the first group only.
        ASSERT_EQ(plot.areas.size(), static_cast<size_t>(problem.area_count));
        for (int a = 1; a <= problem.area_count; ++a) {
            korval_area area{};
            ASSERT_EQ(korval_run_area(run.get(), a, &area), KORVAL_OK);
            const korval::pictures::PlotArea& read = plot.areas[static_cast<size_t>(a - 1)];
            EXPECT_EQ(read.id, std::string(area.area_id));
            EXPECT_EQ(read.shape, area.shape_code);
            // Centre and length are compared only where the reader marks the geometry known; id
            // and shape are checked for every area.
            if (read.geometryKnown) {
                expectPrinted(read.centerX, area.center_x, "centre x");
                expectPrinted(read.lengthX, area.length_x, "length x");
            }
        }
    }
    // At least six inputs must end normally, so skipping every input cannot make the loop pass.
    EXPECT_GE(normalRuns, 6);
}

}  // namespace
