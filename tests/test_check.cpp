// The input checks: one table of small mistake files, each an otherwise
// correct problem with one mistake, with the finding it must give; the
// correct problem and every example check clean.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "korval/api.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace korval::testing;

namespace {

// U.S. units, two layers (the second buoyant), a tabulated curve starting
// below the smallest overburden and a slope curve, two points, a rectangle
// at the surface, a circle on the bottom of layer 1 and a 2:1 area of 400
// kips over 10 x 20 ft (2 KSF).
const std::vector<std::string> Base = {
    "BASE PROBLEM FOR THE CHECKS",                     // 1
    "U.S. UNITS",                                      // 2
    "1                   unit system",                 // 3
    "2 2 2 2             layers, curves, points, areas",  // 4
    "1 10.0 120.0 1 1.0  layer 1",                     // 5
    "2 30.0 60.0 2 1.0   layer 2, buoyant",            // 6
    "1 3",                                             // 7
    "CLAY - CONSOLIDATION TEST",                       // 8
    "0.0 0.02",                                        // 9
    "1.0 1.0",                                         // 10
    "4.0 10.0",                                        // 11
    "2 1",                                             // 12
    "SAND - PLATE TESTS",                              // 13
    "0.8",                                             // 14
    "1 0.0 0.0 1",                                     // 15
    "2 5.0 0.0 1",                                     // 16
    "A1",                                              // 17
    "1 0.0 0.0 10.0 10.0 0.0 2.0 0.0",                 // 18
    "C1",                                              // 19
    "2 20.0 0.0 8.0 0.0 0.0 1.5 10.0",                 // 20
    "1",                                               // 21
    "1",                                               // 22
    "1 40.0 0.0 10.0 20.0 0.0 0.0 2.0 400.0",          // 23
};

// One finding as the tests compare it: the line in the checked text, the severity (KORVAL_NOTE,
// KORVAL_WARNING or KORVAL_ERROR), the finding's code and its message, with code and text held as
// std::string values of their own.
struct Found {
    int line;
    int severity;
    std::string code;
    std::string text;
};

// Sets the text as the run's input under the given name, runs the checks and copies every finding
// out in the run's order; a negative count from korval_run_check fails the test and then gives an
// empty list.
std::vector<Found> check(const std::string& text, const std::string& name = "mistake.dat") {
    RunHandle run(korval_run_new());
    EXPECT_EQ(korval_run_set_input_text(run.get(), name.c_str(), text.data(), text.size()), KORVAL_OK);
    // The count of findings; they are fetched by index, 1 for the first.
    const int n = korval_run_check(run.get());
    EXPECT_GE(n, 0);
    std::vector<Found> found;
    // Indices run from 1 to n inclusive: MissingFileIsOneError shows that index 0 and index n + 1
    // are rejected with KORVAL_ERROR_ARGUMENT.
    for (int i = 1; i <= n; ++i) {
        korval_diagnostic d{};
        EXPECT_EQ(korval_run_diagnostic(run.get(), i, &d), KORVAL_OK);
        // Each finding must name the file under the name the input was given, so the examples test
        // passes each file's own name.
        EXPECT_STREQ(d.file, name.c_str());
        found.push_back(Found{d.line, d.severity, d.code, d.text});
    }
    return found;
}

// Formats the findings one per line as "line [severity] code: text", used as the failure message
// so a failing test shows every finding it got.
std::string describe(const std::vector<Found>& found) {
    std::ostringstream out;
    for (const Found& f : found) out << f.line << " [" << f.severity << "] " << f.code << ": " << f.text << "\n";
    return out.str();
}

// One replacement for a line of Base; several Changes on one line leave the last one in place.
struct Change {
    int line;          // 1-based line of the base problem
    std::string text;  // its new text (may hold several lines)
};

// Copies Base, swaps each changed line in by its Base index and joins all lines with a newline
// after each one, the last included. A text holding newlines becomes several lines of the file, so
// every later line of the file moves down, while later Changes still count in Base lines.
std::string withChanges(const std::vector<Change>& changes) {
    std::vector<std::string> lines = Base;
    // The Base line number must be 1 to 23; the minus one makes it a vector index.
    for (const Change& c : changes) lines[static_cast<size_t>(c.line - 1)] = c.text;
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

// One row of the mistakes table: the Changes that put a single mistake into Base, the finding it
// must give (code, severity and line) and the other codes allowed to come with it.
struct Mistake {
    const char* name;
    std::vector<Change> changes;
    std::string code;  // the finding it must give
    int severity;
    // Counted after multi-line changes have moved the lines, so it can differ from the Base line
    // of the change.
    int line;          // in the changed file
    // Each code named here must be found at least once, on any line and with any severity; any
    // other code with a warning or error fails the test.
    std::set<std::string> also = {};  // further warnings or errors it brings
};

std::string pairs49() {
    std::string text = "4.0 10.0";
    for (int k = 1; k <= 46; ++k) text.append("\n").append(std::to_string(4 + k)).append(".0 ").append(std::to_string(10 + k)).append(".0");
    return text;
}

const std::vector<Mistake> Mistakes = {
    {"unit system 3", {{3, "3"}}, "unit-system", KORVAL_WARNING, 3},
    {"layer bottoms out of order", {{6, "2 8.0 60.0 2 1.0"}}, "layer-order", KORVAL_WARNING, 6},
    {"layer thinner than 0.5", {{6, "2 10.3 60.0 2 1.0"}}, "thin-layer", KORVAL_WARNING, 6},
    {"thickness not in half units", {{6, "2 30.2 60.0 2 1.0"}}, "half-units", KORVAL_WARNING, 6},
    {"bottoms 0.3 and 1.3 in single precision", {{5, "1 0.3 120.0 1 1.0\n2 1.3 60.0 2 1.0"}, {6, "3 30.0 60.0 2 1.0"}, {4, "3 2 2 2"}, {20, "2 20.0 0.0 8.0 0.0 0.0 1.5 0.3"}},
     "half-units", KORVAL_WARNING, 6, {"thin-layer"}},
    {"negative unit weight", {{5, "1 10.0 -120.0 1 1.0"}}, "unit-weight", KORVAL_WARNING, 5, {"below-curve"}},
    {"zero unit weight", {{5, "1 10.0 0.0 1 1.0"}}, "unit-weight", KORVAL_WARNING, 5, {"below-curve"}},
    {"kN/m3 in U.S. units", {{5, "1 10.0 18.0 1 1.0"}}, "unit-weight", KORVAL_WARNING, 5, {"below-curve"}},
    {"kg/m3 in U.S. units", {{5, "1 10.0 1900.0 1 1.0"}}, "unit-weight", KORVAL_WARNING, 5},
    {"kg/m3 in S.I. units", {{3, "2"}, {5, "1 10.0 1900.0 1 1.0"}, {6, "2 30.0 9.0 2 1.0"}}, "unit-weight", KORVAL_WARNING, 5},
    {"LB/FT3 in S.I. units", {{3, "2"}, {5, "1 10.0 120.0 1 1.0"}, {6, "2 30.0 9.0 2 1.0"}}, "unit-weight", KORVAL_WARNING, 5},
    {"thickness factor 0", {{5, "1 10.0 120.0 1 0.0"}}, "thickness-factor", KORVAL_WARNING, 5},
    {"curve pressures descending", {{10, "1.0 10.0"}, {11, "4.0 1.0"}}, "pressure-order", KORVAL_WARNING, 11},
    {"zero curve pressure", {{9, "0.0 0.0"}}, "zero-pressure", KORVAL_ERROR, 9},
    {"negative curve pressure", {{9, "0.0 -0.02"}}, "negative-pressure", KORVAL_WARNING, 9},
    {"strain falls", {{11, "0.5 10.0"}}, "strain-order", KORVAL_WARNING, 11},
    {"overburden below the first pressure", {{9, "0.0 0.05"}}, "below-curve", KORVAL_WARNING, 9},
    {"slope that shows as 0.000", {{14, "0.0001"}}, "tiny-slope", KORVAL_WARNING, 14},
    {"slope with one significant digit", {{14, "0.008"}}, "tiny-slope", KORVAL_WARNING, 14},
    {"curve of 49 pairs", {{7, "1 49"}, {11, pairs49()}}, "curve-too-long", KORVAL_ERROR, 7},
    {"start layer 0", {{15, "1 0.0 0.0 0"}}, "start-layer", KORVAL_WARNING, 15},
    {"start layer 99", {{16, "2 5.0 0.0 99"}}, "start-layer", KORVAL_WARNING, 16},
    {"elevation not at a boundary", {{18, "1 0.0 0.0 10.0 10.0 0.0 2.0 3.3"}}, "area-level", KORVAL_ERROR, 18},
    {"shape code 3 in the first group", {{18, "3 0.0 0.0 10.0 10.0 0.0 2.0 0.0"}}, "area-shape", KORVAL_ERROR, 18},
    {"zero-width rectangle", {{18, "1 0.0 0.0 0.0 10.0 0.0 2.0 0.0"}}, "area-size", KORVAL_WARNING, 18},
    {"zero load", {{18, "1 0.0 0.0 10.0 10.0 0.0 0.0 0.0"}}, "area-load", KORVAL_WARNING, 18},
    {"load in psf", {{18, "1 0.0 0.0 10.0 10.0 0.0 2000.0 0.0"}}, "area-load", KORVAL_WARNING, 18, {"field-overflow"}},
    {"slope in degrees", {{18, "1 0.0 0.0 10.0 10.0 30.0 2.0 0.0"}}, "area-slope", KORVAL_WARNING, 18},
    {"slope near 0", {{18, "1 0.0 0.0 10.0 10.0 1e-7 2.0 0.0"}}, "area-slope", KORVAL_WARNING, 18},
    {"slope too large", {{18, "1 0.0 0.0 10.0 10.0 2e6 2.0 0.0"}}, "area-slope", KORVAL_WARNING, 18, {"field-overflow"}},
    {"2:1 load given as a pressure", {{23, "1 40.0 0.0 10.0 20.0 0.0 0.0 2.0 2.0"}}, "two-to-one-load", KORVAL_WARNING, 23},
    {"2:1 area given its pressure for its force", {{23, "1 40.0 0.0 2.0 2.0 0.0 0.0 2.0 4.0"}}, "force-as-pressure", KORVAL_WARNING, 23},
    {"rectangle given its force for its pressure", {{18, "1 0.0 0.0 10.0 10.0 0.0 50.0 0.0"}}, "load-as-force", KORVAL_WARNING, 18},
    {"negative rectangle length", {{18, "1 0.0 0.0 -10.0 10.0 0.0 2.0 0.0"}}, "negative-size", KORVAL_WARNING, 18},
    {"point in inches beside areas in feet", {{15, "1 3000.0 0.0 1"}}, "point-far", KORVAL_WARNING, 15},
    {"2:1 depths out of order", {{23, "1 40.0 0.0 10.0 20.0 0.0 4.0 2.0 400.0"}}, "depth-order", KORVAL_WARNING, 23},
    {"spread level 5", {{22, "5"}}, "input-error", KORVAL_ERROR, 22},
    {"point x beyond its field", {{15, "1 123456.0 0.0 1"}}, "field-overflow", KORVAL_WARNING, 15, {"point-far"}},
    {"coordinate losing digits", {{16, "2 70000.123 0.0 1"}}, "coordinate-precision", KORVAL_WARNING, 16, {"point-far"}},
    {"title over 68 characters", {{1, "BASE PROBLEM FOR THE CHECKS, WITH A TITLE THAT RUNS OVER THE 68 COLUMNS"}}, "text-cut", KORVAL_WARNING, 1},
    {"description over 60 characters", {{8, "CLAY - CONSOLIDATION TEST, BORING B-1 AT 6 FT, SAMPLE 3, TRIMMED BY HAND"}}, "text-cut", KORVAL_WARNING, 8},
    {"identifiers equal when cut", {{17, "FTG-1"}, {19, "FTG-2"}}, "identifier-clash", KORVAL_WARNING, 19, {"text-cut"}},
    {"a value too small for single precision", {{15, "1 1.0E-50 0.0 1"}}, "underflow", KORVAL_WARNING, 15},
    {"decimal comma in the last value", {{18, "1 0.0 0.0 10.0 10.0 0.0 2.0 0,5"}}, "decimal-comma", KORVAL_WARNING, 18},
    {"decimal comma that shifts the values", {{18, "1 0.0 0.0 10.0 10.0 0.0 2,0 3.0"}}, "decimal-comma", KORVAL_WARNING, 18},
    {"decimal comma read into an integer", {{15, "1 0,5 0.0 1"}}, "decimal-comma", KORVAL_WARNING, 15, {"input-error"}},
    {"malformed number", {{5, "1 1O.0 120.0 1 1.0"}}, "input-error", KORVAL_ERROR, 5},
};

// Base itself must give no finding at all, not even a note; the other clean tests drop notes
// first.
TEST(Check, TheCorrectProblemChecksClean) {
    const std::vector<Found> found = check(withChanges({}));
    EXPECT_TRUE(found.empty()) << describe(found);
}

// Written correctly in other ways: no finding either.
TEST(Check, NoFalseAlarms) {
    // Change sets that are unusual but correct: commas as separators, numbers after the values in
    // a comment, S.I. units, a large force, large coordinates given exactly.
    const std::vector<std::vector<Change>> correct = {
        {{6, "2 30.0 55.0 2 1.0"}},                                          // a buoyant weight in LB/FT3
        {{3, "2"}, {5, "1 10.0 18.0 1 1.0"}, {6, "2 30.0 8.0 2 1.0"}, {9, "0.0 2.0"}, {10, "1.0 50.0"}, {11, "4.0 500.0"}},  // S.I., buoyant 8 kN/m3
        {{4, "2,2,2,2          3 layers, 2 curves, 1,5 in a comment"}},      // commas between values, numbers in a comment
        {{18, "1 0.0 0.0 10.0 10.0 0.57735 2.0 0.0   turned 30 degrees, 0,5 in a comment"}},
        {{23, "1 40.0 0.0 10.0 20.0 0.0 0.0 2.0 5376"}},                     // a large total force
        {{15, "1 -9999.5 0.0 1"}, {16, "2 99999.5 0.0 1"},                   // large but exact coordinates,
         {18, "1 -9999.5 0.0 10.0 10.0 0.0 2.0 0.0"}, {23, "1 99999.5 0.0 10.0 20.0 0.0 0.0 2.0 400.0"}},  // the loads beside them
    };
    for (const auto& changes : correct) {
        const std::string text = withChanges(changes);
        SCOPED_TRACE(text);
        std::vector<Found> found = check(text);
        // Notes are informational and allowed here; only warnings and errors count as false
        // alarms.
        std::erase_if(found, [](const Found& f) { return f.severity == KORVAL_NOTE; });
        EXPECT_TRUE(found.empty()) << describe(found);
    }
}

// For each row, a finding must match the expected code, line and severity together; every other
// warning or error must have a code listed in also; and each code in also must turn up at least
// once.
TEST(Check, EachMistakeIsFoundOnItsLine) {
    for (const Mistake& m : Mistakes) {
        SCOPED_TRACE(m.name);
        const std::vector<Found> found = check(withChanges(m.changes));
        bool seen = false;
        for (const Found& f : found) {
            // A finding with the expected code but on another line or with another severity is
            // neither counted as seen nor reported as unexpected, because the else branch below
            // skips the expected code.
            if (f.code == m.code && f.line == m.line && f.severity == m.severity) seen = true;
            else if (f.severity != KORVAL_NOTE && f.code != m.code) {
                EXPECT_TRUE(m.also.count(f.code) > 0) << "unexpected: " << f.line << " " << f.code << ": " << f.text;
            }
        }
        EXPECT_TRUE(seen) << "wanted " << m.code << " at line " << m.line << "; found:\n" << describe(found);
        // These codes may come on any line and with any severity; only their presence is checked.
        for (const std::string& code : m.also) {
            bool other = false;
            for (const Found& f : found) other = other || f.code == code;
            EXPECT_TRUE(other) << "wanted also " << code << "; found:\n" << describe(found);
        }
    }
}

TEST(Check, TextsSayWhatHappens) {
    // The reader's words for what it rejects, as the run's message has them.
    std::vector<Found> found = check(withChanges({{5, "1 1O.0 120.0 1 1.0"}}));
    // ASSERT stops the test here, so the empty list is never indexed below.
    ASSERT_FALSE(found.empty());
    // The message gives the layer, what was expected and the text it found, quoted as written.
    EXPECT_EQ(found[0].text, "layer 1: expected a real number (bottom depth), found '1O.0'");
    // The allowed depths and the nearest.
    found = check(withChanges({{18, "1 0.0 0.0 10.0 10.0 0.0 2.0 9.0"}}));
    ASSERT_EQ(found.size(), 1u) << describe(found);
    EXPECT_NE(found[0].text.find("allowed: 0, 10, 30; nearest: 10"), std::string::npos) << found[0].text;
    // The message also names the run status that this mistake leads to.
    EXPECT_NE(found[0].text.find("status 12"), std::string::npos) << found[0].text;
    found = check(withChanges({{9, "0.0 0.0"}}));
    ASSERT_EQ(found.size(), 1u) << describe(found);
    // A zero curve pressure names status 13; ARunThatEndsEarlyGivesNoMap in test_cli_map.cpp shows
    // the map command exiting with 13 for the same mistake.
    EXPECT_NE(found[0].text.find("status 13"), std::string::npos) << found[0].text;
    // "2,0 3.0" gives a single decimal-comma finding whose message explains the extra value.
    found = check(withChanges({{18, "1 0.0 0.0 10.0 10.0 0.0 2,0 3.0"}}));
    ASSERT_EQ(found.size(), 1u) << describe(found);
    EXPECT_NE(found[0].text.find("a decimal comma reads as two values"), std::string::npos) << found[0].text;
    // The two identifiers give exactly three findings; the clash comes third, after the others
    // that the mistakes table allows as text-cut, and its message shows both identifiers cut to
    // 'FTG-'.
    found = check(withChanges({{17, "FTG-1"}, {19, "FTG-2"}}));
    ASSERT_EQ(found.size(), 3u) << describe(found);
    EXPECT_NE(found[2].text.find("'FTG-2' and area 1's 'FTG-1' both become 'FTG-'"), std::string::npos) << found[2].text;
}

// Units in the messages are spelled as everywhere else a user reads them
// (ft, ksf, in, kip, lb/ft3, ft2; m, kPa, mm, kN, kN/m3, m2), and each names
// the unit of the number beside it in the problem's system.
TEST(Check, UnitsAreSpelledOneWay) {
    // One message to compare: the case's changes must give exactly one finding with this code, and
    // its text must equal this text.
    struct Case {
        const char* name;
        std::vector<Change> changes;
        const char* code;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"unit system 3", {{3, "3"}}, "unit-system",
         "unit system 3 is neither 1 (U.S.: ft, ksf, in) nor 2 (S.I.: m, kPa, mm): the run uses U.S. units"},
        {"kN/m3 in U.S. units", {{5, "1 10.0 18.0 1 1.0"}}, "unit-weight",
         "layer 1: unit weight 18 lb/ft3 is lighter than any soil, even below a water table: it looks like kN/m3 (the "
         "U.S. system reads lb/ft3; 18 kN/m3 is 115 lb/ft3)"},
        {"lb/ft3 in S.I. units", {{3, "2"}, {5, "1 10.0 120.0 1 1.0"}, {6, "2 30.0 9.0 2 1.0"}}, "unit-weight",
         "layer 1: unit weight 120 kN/m3 is heavier than any soil: it looks like lb/ft3 (120 lb/ft3 is 18.9 kN/m3)"},
        {"kg/m3 in S.I. units", {{3, "2"}, {5, "1 10.0 1900.0 1 1.0"}, {6, "2 30.0 9.0 2 1.0"}}, "unit-weight",
         "layer 1: unit weight 1900 looks like a mass density in kg/m3: the S.I. system reads kN/m3 (1800 kg/m3 is "
         "17.7 kN/m3)"},
        {"load in psf", {{18, "1 0.0 0.0 10.0 10.0 0.0 2000.0 0.0"}}, "area-load",
         "area 1 ('A1'): load 2000 ksf is implausibly large for a bearing pressure (the U.S. system reads ksf: 2000 psf "
         "is 2 ksf)"},
        {"load in Pa", {{3, "2"}, {5, "1 10.0 18.0 1 1.0"}, {6, "2 30.0 9.0 2 1.0"}, {18, "1 0.0 0.0 10.0 10.0 0.0 95000.0 0.0"}},
         "area-load",
         "area 1 ('A1'): load 95000 kPa is implausibly large for a bearing pressure (the S.I. system reads kPa: 95000 "
         "Pa is 95 kPa)"},
        {"2:1 load given as a pressure", {{23, "1 40.0 0.0 10.0 20.0 0.0 0.0 2.0 2.0"}}, "two-to-one-load",
         "2:1 area 1: load 2 looks like a pressure: a 2:1 area's load is its total force in ksf x ft2 (kip), and 2 "
         "over 10 x 20 is only 0.01 ksf (as a pressure it would be 400)"},
        {"rectangle given its force", {{18, "1 0.0 0.0 10.0 10.0 0.0 50.0 0.0"}}, "load-as-force",
         "area 1 ('A1'): load 50 ksf is implausibly heavy as a pressure on 10 x 10 ft, and reads like its total force: "
         "the load of a rectangle or circle is its pressure in ksf; if 50 is the total force in kip, write 0.5"},
        {"point in inches", {{15, "1 3000.0 0.0 1"}}, "point-far",
         "point 1: (3000, 0) is 2960 ft from the nearest loaded area's centre, over 100 times the largest area's size "
         "(20 ft): its settlement is nil. Coordinates in another unit than the areas' (millimetres for metres)? Write "
         "them in ft"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Found> found = check(withChanges(c.changes));
        std::vector<std::string> texts;
        for (const Found& f : found)
            if (f.code == c.code) texts.push_back(f.text);
        // Comparing whole vectors catches a wrong text, a missing finding and a second finding of
        // the same code alike.
        EXPECT_EQ(texts, std::vector<std::string>{c.text}) << describe(found);
    }

    // No message of the mistake files spells a unit the old upper-case way
    // (quoted input text aside).
    const std::regex upper("\\b(FT[23]?|M[23]?|KSF|KPA|KN|KIPS?|INCH(ES)?|IN|MM|MILLIMETRES|LB|PSF|PA)\\b");
    for (const Mistake& m : Mistakes) {
        for (const Found& f : check(withChanges(m.changes))) {
            // Quoted input text is emptied to '' before the search. A quote counts only at the
            // start or after a character that is not a letter or digit, so the possessive in "area
            // 1's 'FTG-1'" does not open a quote and only 'FTG-1' is emptied; $1 puts the
            // character before the quote back.
            const std::string unquoted = std::regex_replace(f.text, std::regex("(^|[^A-Za-z0-9])'[^']*'"), "$1''");
            EXPECT_FALSE(std::regex_search(unquoted, upper)) << m.name << ": " << f.text;
        }
    }
}

// The start layer's note: the last sublayer of the layer above is counted.
TEST(Check, NoteOnTheDepthAPointCountsFrom) {
    // Start layer 2 is a valid choice for point 2, so the single finding must be a note. Layer 1
    // runs from 0 to 10, and depth 9.5 as the top of its sublayer 20 fits sublayers of 0.5 (20 x
    // 0.5 = 10).
    const std::vector<Found> found = check(withChanges({{16, "2 5.0 0.0 2"}}));
    ASSERT_EQ(found.size(), 1u) << describe(found);
    EXPECT_EQ(found[0].severity, KORVAL_NOTE);
    EXPECT_EQ(found[0].code, "start-depth");
    EXPECT_EQ(found[0].line, 16);
    EXPECT_EQ(found[0].text,
              "point 2 (start layer 2, whose top is at 10): the settlement is counted from depth 9.5, the top of "
              "sublayer 20, the last sublayer of layer 1, which is included");
}

TEST(Check, MissingFileIsOneError) {
    RunHandle run(korval_run_new());
    ASSERT_EQ(korval_run_set_input_file(run.get(), "/nonexistent/korval/input.dat"), KORVAL_OK);
    ASSERT_EQ(korval_run_check(run.get()), 1);
    korval_diagnostic d{};
    ASSERT_EQ(korval_run_diagnostic(run.get(), 1, &d), KORVAL_OK);
    EXPECT_EQ(d.line, 0);
    EXPECT_EQ(d.severity, KORVAL_ERROR);
    EXPECT_STREQ(d.code, "input-error");
    // With one finding, indices 2 and 0 are both out of range; null output pointers and null
    // handles give KORVAL_ERROR_NULL instead.
    EXPECT_EQ(korval_run_diagnostic(run.get(), 2, &d), KORVAL_ERROR_ARGUMENT);
    EXPECT_EQ(korval_run_diagnostic(run.get(), 0, &d), KORVAL_ERROR_ARGUMENT);
    EXPECT_EQ(korval_run_diagnostic(run.get(), 1, nullptr), KORVAL_ERROR_NULL);
    EXPECT_EQ(korval_run_diagnostic(nullptr, 1, &d), KORVAL_ERROR_NULL);
    EXPECT_EQ(korval_run_check(nullptr), KORVAL_ERROR_NULL);
    // A read drops the findings.
    EXPECT_EQ(korval_run_read(run.get()), KORVAL_STATUS_INPUT_ERROR);
    EXPECT_EQ(korval_run_diagnostic(run.get(), 1, &d), KORVAL_ERROR_ARGUMENT);
}

// Each .dat file in the examples directory must check without warnings or errors. At least 5 must
// be found, so a wrong or empty directory cannot pass by having no files to test.
TEST(Check, ExamplesCheckClean) {
    int examples = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(KORVAL_SOURCE_DIR) / "examples")) {
        if (entry.path().extension() != ".dat") continue;
        ++examples;
        SCOPED_TRACE(entry.path().string());
        // Passes only the file name, which check then requires in each finding's file field.
        std::vector<Found> found = check(readFile(entry.path().string()), entry.path().filename().string());
        std::erase_if(found, [](const Found& f) { return f.severity == KORVAL_NOTE; });
        EXPECT_TRUE(found.empty()) << describe(found);
    }
    EXPECT_GE(examples, 5);
}

// The checks do not change what a run reads, writes or computes: a check
// and then a run on the same handle give the bytes of a run alone.
TEST(Check, ARunAfterACheckIsUnchanged) {
    // Fixes the time that the run's outputs are dated with, so two runs can give equal bytes;
    // setenv is the POSIX call.
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    // Unit system 3 gives exactly one finding, so the check has recorded something before the run
    // follows on the same handle.
    const std::string text = withChanges({{3, "3"}});
    const MemoryRun alone = runInMemory(text);
    RunHandle run(korval_run_new());
    ASSERT_EQ(korval_run_set_input_text(run.get(), "input.dat", text.data(), text.size()), KORVAL_OK);
    ASSERT_EQ(korval_run_check(run.get()), 1);
    // The same text run on the handle that was checked; its status, report, plot and trace must
    // equal those of a run on a fresh handle.
    const MemoryRun after = runInMemory(run.get(), text);
    EXPECT_EQ(after.status, alone.status);
    EXPECT_EQ(after.report, alone.report);
    EXPECT_EQ(after.plot, alone.plot);
    EXPECT_EQ(after.trace, alone.trace);
}

}  // namespace
