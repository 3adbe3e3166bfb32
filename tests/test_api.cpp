// The reentrant C API: runs described without a job file, outputs in memory
// or in files, results and the problem as read as data, and every function
// safe on bad arguments.
#include <gtest/gtest.h>
#if defined(__x86_64__)
#include <xmmintrin.h>
#endif
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "korval.h"
#include "korval/api.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace korval::testing;

namespace {

const std::string Example = exampleProblem();

class Api : public ::testing::Test {
protected:
    void SetUp() override { setenv("SOURCE_DATE_EPOCH", "1700000000", 1); }
};

TEST_F(Api, VersionIsTheProjectsOne) {
    EXPECT_STREQ(korval_version(), KORVAL_VERSION_STRING);
    EXPECT_EQ(std::to_string(KORVAL_VERSION_MAJOR) + "." + std::to_string(KORVAL_VERSION_MINOR) + "." +
                  std::to_string(KORVAL_VERSION_PATCH),
              korval_version());
}

// The examples through IKORVAL writing files and through the API keeping
// everything in memory: the same three texts, byte for byte, with the input
// named by the same absolute path so that even the path line agrees.
TEST_F(Api, SameBytesAsTheLegacyEntryPoint) {
    std::vector<fs::path> inputs;
    for (const auto& entry : fs::directory_iterator(fs::path(KORVAL_SOURCE_DIR) / "examples"))
        if (entry.path().extension() == ".dat") inputs.push_back(entry.path());
    for (const auto& entry : fs::directory_iterator(fs::path(KORVAL_TEST_DATA) / "e2e"))
        if (fs::exists(entry.path() / "input.dat")) inputs.push_back(entry.path() / "input.dat");
    ASSERT_GE(inputs.size(), 10u);
    for (const fs::path& input : inputs) {
        TempDir dir;
        const std::string text = readFile(input.string());
        const int status = runProblem(dir.path(), text);
        const MemoryRun run = runInMemory(text, dir.file("input.dat"));
        EXPECT_EQ(run.status, status) << input;
        EXPECT_EQ(run.report, readFile(dir.file("report.out"))) << input;
        EXPECT_EQ(run.plot, readFile(dir.file("plot.out"))) << input;
        EXPECT_EQ(run.trace, readFile(dir.file("trace.out"))) << input;
    }
}

// Outputs written to files by the API follow the engine's file rules; a
// file the run does not write keeps what it held.
TEST_F(Api, OutputsToFilesKeepTheFileRules) {
    TempDir dir;
    const std::string input = dir.file("in.dat");
    // A curve of 49 pairs ends the run after the opening block.
    std::string tooLong = "T\nT\n1\n1 1 1 0\n1 5.0 120.0 1 1.0\n1 49\nD\n";
    for (int k = 1; k <= 49; ++k) tooLong += std::to_string(k) + " " + std::to_string(k) + "\n";
    writeFile(input, tooLong);
    writeFile(dir.file("p.plt"), "EARLIER PLOT\r\n");
    RunHandle run(korval_run_new());
    ASSERT_EQ(korval_run_set_input_file(run.get(), input.c_str()), KORVAL_OK);
    ASSERT_EQ(korval_run_set_output(run.get(), KORVAL_REPORT, dir.file("r.rpt").c_str(), KORVAL_TO_FILE), KORVAL_OK);
    ASSERT_EQ(korval_run_set_output(run.get(), KORVAL_PLOT, dir.file("p.plt").c_str(), KORVAL_TO_FILE), KORVAL_OK);
    ASSERT_EQ(korval_run_set_output(run.get(), KORVAL_TRACE, nullptr, KORVAL_TO_MEMORY), KORVAL_OK);
    EXPECT_EQ(korval_run_execute(run.get()), StatusCurveTooLong);
    EXPECT_EQ(readFile(dir.file("p.plt")), "EARLIER PLOT\r\n");
    const std::vector<std::string> report = readCrlfLines(dir.file("r.rpt"));
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(korval_run_output(run.get(), KORVAL_REPORT, nullptr), nullptr);  // went to its file
    size_t length = 99;
    const char* trace = korval_run_output(run.get(), KORVAL_TRACE, &length);
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_STREQ(trace, "");
}

TEST_F(Api, GivenDateAndBannerTexts) {
    RunHandle run(korval_run_new());
    ASSERT_EQ(korval_run_set_date(run.get(), 2031, 2, 28, 23, 59, 7), KORVAL_OK);
    ASSERT_EQ(korval_run_set_text(run.get(), KORVAL_VERSION_TEXT, "VERSION TEXT LONGER THAN 12"), KORVAL_OK);
    ASSERT_EQ(korval_run_set_input_text(run.get(), "x.dat", Example.data(), Example.size()), KORVAL_OK);
    ASSERT_EQ(korval_run_execute(run.get()), StatusNormal);
    const std::string report = korval_run_output(run.get(), KORVAL_REPORT, nullptr);
    EXPECT_NE(report.find("VERSION TEXT"), std::string::npos);
    EXPECT_EQ(report.find("VERSION TEXT "), std::string::npos);
    EXPECT_NE(report.find("2031"), std::string::npos);
    EXPECT_NE(report.find("February"), std::string::npos);
    EXPECT_NE(report.find("23"), std::string::npos);
}

TEST_F(Api, ConsoleGoesToTheCallbackOnly) {
    std::vector<std::string> lines;
    RunHandle run(korval_run_new());
    ASSERT_EQ(korval_run_set_console_callback(
                  run.get(),
                  [](const char* text, size_t length, void* user) {
                      static_cast<std::vector<std::string>*>(user)->emplace_back(text, length);
                  },
                  &lines),
              KORVAL_OK);
    ASSERT_EQ(korval_run_set_input_text(run.get(), nullptr, Example.data(), Example.size()), KORVAL_OK);
    testing::internal::CaptureStdout();
    ASSERT_EQ(korval_run_execute(run.get()), StatusNormal);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "          EXECUTION IN PROGRESS");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2].find('\n'), std::string::npos);
}

// The results as data agree with what the run wrote and with each other.
TEST_F(Api, ResultsAsData) {
    RunHandle run(korval_run_new());
    ASSERT_EQ(runInMemory(run.get(), Example).status, StatusNormal);

    korval_problem problem{};
    ASSERT_EQ(korval_run_problem(run.get(), &problem), KORVAL_OK);
    EXPECT_EQ(std::string(problem.title_line1), "TITLE LINE ONE" + std::string(54, ' '));
    EXPECT_EQ(problem.layer_count, 2);
    EXPECT_EQ(problem.sublayer_count, 24);  // 12 feet in half feet

    // The profile: 5 ft at 120 pcf, then 7 ft at 110 pcf; overburden at the
    // centre of sublayer 1 is 0.25 ft x 120 pcf = 0.03 KSF; the second
    // layer starts with sublayer 11.
    korval_sublayer s1{}, s11{};
    ASSERT_EQ(korval_run_sublayer(run.get(), 1, &s1), KORVAL_OK);
    ASSERT_EQ(korval_run_sublayer(run.get(), 11, &s11), KORVAL_OK);
    EXPECT_EQ(s1.layer, 1);
    EXPECT_EQ(s11.layer, 2);
    EXPECT_EQ(s1.top_depth, 0.0f);
    EXPECT_EQ(s1.center_depth, 0.25f);
    EXPECT_EQ(s1.bottom_depth, 0.5f);
    EXPECT_FLOAT_EQ(s1.overburden_pressure, 0.03f);
    EXPECT_EQ(s11.unit_weight, 110.0f);

    // The point's total is the sum of its sublayers in order, and matches
    // the total line of Table 7 (F8.3).
    korval_point point{};
    ASSERT_EQ(korval_run_point(run.get(), 1, &point), KORVAL_OK);
    float sum = 0.0f;
    for (int s = 1; s <= problem.sublayer_count; ++s) {
        korval_point_sublayer ps{};
        ASSERT_EQ(korval_run_point_sublayer(run.get(), 1, s, &ps), KORVAL_OK);
        korval_sublayer sub{};
        ASSERT_EQ(korval_run_sublayer(run.get(), s, &sub), KORVAL_OK);
        EXPECT_EQ(ps.final_pressure, sub.overburden_pressure + ps.average_stress_increase);
        EXPECT_GT(ps.average_stress_increase, 0.0f);
        sum += ps.settlement;
    }
    EXPECT_EQ(point.total_settlement, sum);
    EXPECT_GT(point.total_settlement, 0.0f);
    char total[16];
    std::snprintf(total, sizeof total, "%8.3f", point.total_settlement);
    EXPECT_NE(std::string(korval_run_output(run.get(), KORVAL_REPORT, nullptr)).find(std::string("TOTAL(In.)") + total),
              std::string::npos);

    korval_area area{};
    ASSERT_EQ(korval_run_area(run.get(), 1, &area), KORVAL_OK);
    EXPECT_STREQ(area.area_id, "A1  ");
    EXPECT_EQ(area.group, 1);
    EXPECT_EQ(area.length_x, 10.0f);
    EXPECT_EQ(area.load, 2.0f);
    EXPECT_EQ(korval_run_area(run.get(), 2, &area), KORVAL_ERROR_ARGUMENT);
}

// Pressure-range warnings: one per block of the report, with the same
// numbers; the sublayers they name are flagged.
TEST_F(Api, WarningsAsData) {
    // The curve ends at 1 KSF; a 20 KSF load passes it near the surface.
    const std::string input =
        "T\nT\n1\n1 1 1 1\n1 3.0 120.0 1 1.0\n1 2\nD\n1.0 0.01\n2.0 1.0\n1 0 0 1\nA1\n1 0 0 4 4 0 20 0\n0\n1\n";
    RunHandle run(korval_run_new());
    ASSERT_EQ(runInMemory(run.get(), input).status, StatusNormal);
    const std::string report = korval_run_output(run.get(), KORVAL_REPORT, nullptr);
    size_t blocks = 0;
    for (size_t at = report.find("*********** WARNING"); at != std::string::npos;
         at = report.find("*********** WARNING", at + 1))
        ++blocks;
    ASSERT_GT(blocks, 0u);
    ASSERT_EQ(static_cast<size_t>(korval_run_warning_count(run.get())), blocks);
    for (int w = 1; w <= korval_run_warning_count(run.get()); ++w) {
        korval_warning warning{};
        ASSERT_EQ(korval_run_warning(run.get(), w, &warning), KORVAL_OK);
        korval_point_sublayer ps{};
        ASSERT_EQ(korval_run_point_sublayer(run.get(), warning.point, warning.sublayer, &ps), KORVAL_OK);
        EXPECT_EQ(ps.range, warning.range);
        EXPECT_EQ(ps.final_pressure, warning.final_pressure);
        EXPECT_EQ(warning.range == KORVAL_ABOVE_RANGE ? 1.0f : 0.01f, warning.curve_pressure);
    }
    korval_warning none{};
    EXPECT_EQ(korval_run_warning(run.get(), 0, &none), KORVAL_ERROR_ARGUMENT);
    EXPECT_EQ(korval_run_warning(run.get(), korval_run_warning_count(run.get()) + 1, &none), KORVAL_ERROR_ARGUMENT);
}

TEST_F(Api, InputErrorAsData) {
    const std::string input = "T\nT\n1\n2 1 1 1\n1 5.0 120.0 1 1.0\n2 1.2.3 110.0 1 1.0\n";
    RunHandle run(korval_run_new());
    const MemoryRun result = runInMemory(run.get(), input, "bad.dat");
    ASSERT_EQ(result.status, StatusInputError);
    korval_input_error error{};
    ASSERT_EQ(korval_run_input_error(run.get(), &error), KORVAL_OK);
    EXPECT_STREQ(error.file, "bad.dat");
    EXPECT_EQ(error.line, 6);
    EXPECT_STREQ(error.record, "layer 2");
    EXPECT_STREQ(error.expected, "a real number (bottom depth)");
    EXPECT_STREQ(error.found, "'1.2.3'");
    const std::string text = korval_run_error_text(run.get());
    EXPECT_NE(text.find("IN FILE bad.dat, LINE 6, LAYER 2:"), std::string::npos) << text;
    EXPECT_NE(text.find("LINE 6"), std::string::npos) << text;
    EXPECT_NE(result.report.find("LINE 6"), std::string::npos);
    // Nothing was computed from the part that was read.
    korval_sublayer sub{};
    EXPECT_EQ(korval_run_sublayer(run.get(), 1, &sub), KORVAL_ERROR_STATE);
}

// Reading without running: every value's line, past the endings a run
// would stop at, and nothing written.
TEST_F(Api, ReadOnlyGivesValuesWithTheirLines) {
    const std::string input =
        "TITLE\n"             // 1
        "SECOND\n"            // 2
        "2\n"                 // 3
        "1 1 1\n"             // 4: counts over two lines
        "\n"                  // 5
        "2\n"                 // 6
        "1 5.0\n"             // 7: a layer over two lines
        "18.0 1 1.0\n"        // 8
        "1 2\n"               // 9
        "CURVE\n"             // 10
        "1.0 10\n"            // 11
        "2.0 100\n"           // 12
        "1 0 0 1\n"           // 13
        "A1\n"                // 14
        "7 0 0 2 2 0 50 0\n"  // 15: shape 7 fails the check
        "A2\n"                // 16
        "1 5 5 2 2 0 50 0\n"  // 17
        "1\n"                 // 18
        "2\n"                 // 19
        "1 0 0 3 3 0 1 2 400\n";  // 20
    RunHandle run(korval_run_new());
    ASSERT_EQ(korval_run_set_input_text(run.get(), "in.dat", input.data(), input.size()), KORVAL_OK);
    ASSERT_EQ(korval_run_read(run.get()), StatusLoadedAreaErrors);
    EXPECT_EQ(korval_run_status(run.get()), StatusLoadedAreaErrors);
    EXPECT_EQ(korval_run_output(run.get(), KORVAL_REPORT, nullptr), nullptr);

    korval_problem p{};
    ASSERT_EQ(korval_run_problem(run.get(), &p), KORVAL_OK);
    EXPECT_EQ(p.unit_system, 2);
    EXPECT_EQ(p.unit_system_line, 3);
    EXPECT_EQ(p.count_lines[0], 4);
    EXPECT_EQ(p.count_lines[3], 6);
    EXPECT_EQ(p.two_to_one_area_count, 1);
    EXPECT_EQ(p.two_to_one_area_count_line, 18);
    EXPECT_EQ(p.spread_level_line, 19);
    EXPECT_EQ(p.sublayer_count, 0);  // not cut: the run would have stopped

    korval_layer layer{};
    ASSERT_EQ(korval_run_layer(run.get(), 1, &layer), KORVAL_OK);
    EXPECT_EQ(layer.unit_weight_as_written, 18.0f);
    EXPECT_EQ(layer.unit_weight, 18.0f * 101.972f);
    const int32_t layerLines[5] = {7, 7, 8, 8, 8};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(layer.lines[k], layerLines[k]) << k;

    korval_curve_pair pair{};
    ASSERT_EQ(korval_run_curve_pair(run.get(), 1, 2, &pair), KORVAL_OK);
    EXPECT_EQ(pair.strain, 2.0f * 0.01f);
    EXPECT_EQ(pair.pressure, 100.0f);
    EXPECT_EQ(pair.strain_line, 12);
    EXPECT_EQ(korval_run_curve_pair(run.get(), 1, 3, &pair), KORVAL_ERROR_ARGUMENT);

    korval_area bad{}, spread{};
    ASSERT_EQ(korval_run_area(run.get(), 1, &bad), KORVAL_OK);
    EXPECT_EQ(bad.shape_code, 7);
    EXPECT_EQ(bad.lines[0], 14);
    EXPECT_EQ(bad.lines[1], 15);
    EXPECT_EQ(korval_shape_of(bad.shape_code), KORVAL_RECTANGLE);
    ASSERT_EQ(korval_run_area(run.get(), 3, &spread), KORVAL_OK);
    EXPECT_EQ(spread.group, 2);
    EXPECT_STREQ(spread.area_id, "");
    EXPECT_EQ(spread.shape_code, KORVAL_TWO_TO_ONE);
    EXPECT_EQ(spread.spread_level, 2);
    EXPECT_EQ(spread.load, 400.0f);
    EXPECT_EQ(spread.lines[8], 20);
    float depth = 0.0f;
    EXPECT_EQ(korval_spread_depth(&bad, &depth), KORVAL_ERROR_ARGUMENT);  // a first-group area
    EXPECT_EQ(korval_spread_depth(&spread, nullptr), KORVAL_ERROR_NULL);
}

// Where a 2:1 area's load starts to spread, worked by hand: level 2 goes two
// thirds of the way from the upper to the lower depth and cuts down to a
// whole half unit.
TEST(ApiSpreadDepth, EachLevelAsTheStressComputationTakesIt) {
    const struct {
        int level;
        float upper, lower, expected;
    } cases[] = {
        {1, 1.0f, 4.0f, 1.0f},  {3, 1.0f, 4.0f, 4.0f},   {2, 1.0f, 4.0f, 3.0f},   // 1 + 2 = 3
        {2, 0.0f, 4.0f, 2.5f},  {2, 1.0f, 3.0f, 2.0f},   {2, 0.0f, 0.5f, 0.0f},   // 2.667, 2.333, 0.333
        {2, 2.0f, 2.0f, 2.0f},  {2, 0.25f, 7.0f, 4.5f},                           // 4.75 cut to 4.5
    };
    for (const auto& c : cases) {
        korval_area area{};
        area.group = 2;
        area.spread_level = c.level;
        area.upper_depth = c.upper;
        area.lower_depth = c.lower;
        float depth = -1.0f;
        ASSERT_EQ(korval_spread_depth(&area, &depth), KORVAL_OK) << "level " << c.level;
        EXPECT_EQ(depth, c.expected) << "level " << c.level << ", " << c.upper << " to " << c.lower;
    }
    korval_area unknown{};
    unknown.group = 2;
    float depth = 0.0f;
    for (int level : {0, 4, -1}) {
        unknown.spread_level = level;
        EXPECT_EQ(korval_spread_depth(&unknown, &depth), KORVAL_ERROR_ARGUMENT) << "level " << level;
    }
}

TEST_F(Api, ReadOnlyReadsPastALongCurve) {
    std::string input = "T\nT\n1\n1 2 1 0\n1 5.0 120.0 2 1.0\n1 50\nLONG\n";
    for (int k = 1; k <= 50; ++k) input += std::to_string(k) + " " + std::to_string(k * 10) + "\n";
    input += "2 1\nSHORT\n1.5\n1 0 0 1\n0\n1\n";
    RunHandle run(korval_run_new());
    ASSERT_EQ(korval_run_set_input_text(run.get(), nullptr, input.data(), input.size()), KORVAL_OK);
    ASSERT_EQ(korval_run_read(run.get()), StatusCurveTooLong);
    korval_curve curve{};
    ASSERT_EQ(korval_run_curve(run.get(), 2, &curve), KORVAL_OK);
    EXPECT_EQ(curve.slope, 1.5f * 0.01f);
    EXPECT_EQ(curve.slope_line, 60);
    korval_curve_pair last{};
    ASSERT_EQ(korval_run_curve_pair(run.get(), 1, 48, &last), KORVAL_OK);
    EXPECT_EQ(last.pressure, 480.0f);
    EXPECT_EQ(korval_run_curve_pair(run.get(), 1, 49, &last), KORVAL_ERROR_ARGUMENT);
    // The run itself stops at the long curve, as the legacy engine does.
    EXPECT_EQ(korval_run_execute(run.get()), StatusCurveTooLong);
}

// Every function on a NULL handle, NULL outputs and out-of-range arguments.
TEST_F(Api, NullHandlesAndBadArguments) {
    EXPECT_EQ(korval_run_set_text(nullptr, KORVAL_VERSION_TEXT, "x"), KORVAL_ERROR_NULL);
    EXPECT_EQ(korval_run_set_user_number(nullptr, 1), KORVAL_ERROR_NULL);
    EXPECT_EQ(korval_run_set_input_file(nullptr, "x"), KORVAL_ERROR_NULL);
    EXPECT_EQ(korval_run_set_input_text(nullptr, "x", "y", 1), KORVAL_ERROR_NULL);
    EXPECT_EQ(korval_run_set_output(nullptr, KORVAL_REPORT, "x", KORVAL_TO_FILE), KORVAL_ERROR_NULL);
    EXPECT_EQ(korval_run_use_clock(nullptr), KORVAL_ERROR_NULL);
    EXPECT_EQ(korval_run_set_date(nullptr, 2000, 1, 1, 0, 0, 0), KORVAL_ERROR_NULL);
    EXPECT_EQ(korval_run_set_console_fd(nullptr, 1), KORVAL_ERROR_NULL);
    EXPECT_EQ(korval_run_set_console_callback(nullptr, nullptr, nullptr), KORVAL_ERROR_NULL);
    EXPECT_EQ(korval_run_execute(nullptr), KORVAL_ERROR_NULL);
    EXPECT_EQ(korval_run_read(nullptr), KORVAL_ERROR_NULL);
    EXPECT_EQ(korval_run_status(nullptr), KORVAL_ERROR_NULL);
    size_t length = 5;
    EXPECT_EQ(korval_run_output(nullptr, KORVAL_REPORT, &length), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(korval_run_error_text(nullptr), nullptr);
    korval_input_error error{};
    EXPECT_EQ(korval_run_input_error(nullptr, &error), KORVAL_ERROR_NULL);
    korval_problem problem{};
    EXPECT_EQ(korval_run_problem(nullptr, &problem), KORVAL_ERROR_NULL);
    EXPECT_EQ(korval_run_warning_count(nullptr), 0);
    korval_run_free(nullptr);

    RunHandle run(korval_run_new());
    const std::string tooLong(256, 'a');
    const std::string longest(255, 'a');
    EXPECT_EQ(korval_run_set_input_file(run.get(), tooLong.c_str()), KORVAL_ERROR_ARGUMENT);
    EXPECT_EQ(korval_run_set_input_file(run.get(), longest.c_str()), KORVAL_OK);
    EXPECT_EQ(korval_run_set_input_file(run.get(), "a\r\nb"), KORVAL_ERROR_ARGUMENT);
    EXPECT_EQ(korval_run_set_input_file(run.get(), ""), KORVAL_ERROR_ARGUMENT);
    EXPECT_EQ(korval_run_set_output(run.get(), 3, "x", KORVAL_TO_FILE), KORVAL_ERROR_ARGUMENT);
    EXPECT_EQ(korval_run_set_output(run.get(), KORVAL_PLOT, "x", 2), KORVAL_ERROR_ARGUMENT);
    EXPECT_EQ(korval_run_set_output(run.get(), KORVAL_PLOT, tooLong.c_str(), KORVAL_TO_FILE), KORVAL_ERROR_ARGUMENT);
    EXPECT_EQ(korval_run_set_text(run.get(), 7, "x"), KORVAL_ERROR_ARGUMENT);
    EXPECT_EQ(korval_run_set_date(run.get(), 2000, 13, 1, 0, 0, 0), KORVAL_ERROR_ARGUMENT);
    EXPECT_EQ(korval_run_set_date(run.get(), 2000, 1, 1, 24, 0, 0), KORVAL_ERROR_ARGUMENT);
    EXPECT_EQ(korval_run_problem(run.get(), nullptr), KORVAL_ERROR_NULL);
    // Nothing read yet.
    EXPECT_EQ(korval_run_status(run.get()), KORVAL_ERROR_STATE);
    EXPECT_EQ(korval_run_problem(run.get(), &problem), KORVAL_ERROR_STATE);
    EXPECT_EQ(korval_run_input_error(run.get(), &error), KORVAL_ERROR_STATE);
    EXPECT_EQ(korval_run_output(run.get(), KORVAL_REPORT, nullptr), nullptr);
    EXPECT_STREQ(korval_run_error_text(run.get()), "");
}

#if defined(__x86_64__)
// A host that runs with flush-to-zero, denormals-are-zero and rounding
// toward zero (as fast-math code or a careless library leaves it) gets the
// same bytes as one with the IEEE defaults, and gets its own settings back.
TEST_F(Api, TheHostsFloatingPointSettingsChangeNothingAndAreKept) {
    const MemoryRun expected = runInMemory(Example);
    const unsigned host = _mm_getcsr();
    const unsigned careless = (host | 0x8040u /* FTZ, DAZ */ | 0x6000u /* toward zero */);
    _mm_setcsr(careless);
    const MemoryRun run = runInMemory(Example);
    const unsigned after = _mm_getcsr();
    _mm_setcsr(host);
    EXPECT_EQ(after & ~0x3Fu, careless & ~0x3Fu);  // the flags aside
    EXPECT_EQ(run.report, expected.report);
    EXPECT_EQ(run.plot, expected.plot);
    EXPECT_EQ(run.trace, expected.trace);
}
#endif

TEST_F(Api, MissingInputFileIsAnInputError) {
    TempDir dir;
    RunHandle run(korval_run_new());
    ASSERT_EQ(korval_run_set_input_file(run.get(), dir.file("missing.dat").c_str()), KORVAL_OK);
    EXPECT_EQ(korval_run_execute(run.get()), StatusInputError);
    EXPECT_NE(std::string(korval_run_error_text(run.get())).find("CANNOT BE READ"), std::string::npos);
    EXPECT_FALSE(fileExists(dir.file("missing.dat")));
    EXPECT_EQ(korval_run_read(run.get()), StatusInputError);
}

// The tables at once hold exactly the records of the single-item getters,
// write no more than the capacity, tell their size, and refuse what the
// single-item getters refuse.
TEST_F(Api, TablesAtOnceAreTheSingleRecords) {
    RunHandle run(korval_run_new());
    ASSERT_EQ(korval_run_sublayers(run.get(), nullptr, 0), KORVAL_ERROR_STATE);  // nothing read yet
    ASSERT_EQ(runInMemory(run.get(), Example).status, StatusNormal);
    korval_problem problem{};
    ASSERT_EQ(korval_run_problem(run.get(), &problem), KORVAL_OK);
    const int n = problem.sublayer_count;
    const int points = problem.point_count;
    ASSERT_GT(n, 1);
    ASSERT_GE(points, 1);

    EXPECT_EQ(korval_run_sublayers(run.get(), nullptr, 0), n);
    std::vector<korval_sublayer> sublayers(static_cast<size_t>(n) + 1);
    std::memset(sublayers.data(), 0x5a, sublayers.size() * sizeof(korval_sublayer));
    ASSERT_EQ(korval_run_sublayers(run.get(), sublayers.data(), n + 1), n);
    for (int s = 1; s <= n; ++s) {
        korval_sublayer one{};
        ASSERT_EQ(korval_run_sublayer(run.get(), s, &one), KORVAL_OK);
        EXPECT_EQ(std::memcmp(&one, &sublayers[static_cast<size_t>(s - 1)], sizeof one), 0) << "sublayer " << s;
    }
    const korval_sublayer untouched = sublayers.back();
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&untouched)[0], 0x5a);  // nothing past the table

    std::vector<korval_point_sublayer> all(static_cast<size_t>(points * n));
    ASSERT_EQ(korval_run_all_point_sublayers(run.get(), all.data(), points * n), points * n);
    for (int p = 1; p <= points; ++p) {
        std::vector<korval_point_sublayer> rows(static_cast<size_t>(n));
        ASSERT_EQ(korval_run_point_sublayers(run.get(), p, rows.data(), n), n);
        for (int s = 1; s <= n; ++s) {
            korval_point_sublayer one{};
            ASSERT_EQ(korval_run_point_sublayer(run.get(), p, s, &one), KORVAL_OK);
            EXPECT_EQ(std::memcmp(&one, &rows[static_cast<size_t>(s - 1)], sizeof one), 0) << p << "," << s;
            EXPECT_EQ(std::memcmp(&one, &all[static_cast<size_t>((p - 1) * n + s - 1)], sizeof one), 0)
                << p << "," << s;
        }
    }

    // A short array gets its first records only.
    std::vector<korval_point_sublayer> two(3);
    std::memset(two.data(), 0x5a, two.size() * sizeof(korval_point_sublayer));
    ASSERT_EQ(korval_run_point_sublayers(run.get(), 1, two.data(), 2), n);
    EXPECT_EQ(std::memcmp(&two[1], &all[1], sizeof two[1]), 0);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&two[2])[0], 0x5a);

    korval_point_sublayer row{};
    EXPECT_EQ(korval_run_point_sublayers(run.get(), 0, &row, 1), KORVAL_ERROR_ARGUMENT);
    EXPECT_EQ(korval_run_point_sublayers(run.get(), points + 1, &row, 1), KORVAL_ERROR_ARGUMENT);
    EXPECT_EQ(korval_run_point_sublayers(run.get(), 1, nullptr, 1), KORVAL_ERROR_NULL);
    EXPECT_EQ(korval_run_all_point_sublayers(run.get(), &row, -1), KORVAL_ERROR_ARGUMENT);
    EXPECT_EQ(korval_run_sublayers(nullptr, nullptr, 0), KORVAL_ERROR_NULL);

    // Read but not computed: the results are not there yet.
    RunHandle read(korval_run_new());
    ASSERT_EQ(korval_run_set_input_text(read.get(), "input.dat", Example.data(), Example.size()), KORVAL_OK);
    ASSERT_EQ(korval_run_read(read.get()), StatusNormal);
    EXPECT_EQ(korval_run_all_point_sublayers(read.get(), nullptr, 0), KORVAL_ERROR_STATE);
}

}  // namespace
