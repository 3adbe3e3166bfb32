// korval plot on a run's JSON document: the pictures drawn again from the
// document are the run's own, byte for byte; a document that cannot be drawn
// is refused with the file named and what was expected; the outputs never
// replace the document.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "korval/api.h"
#include "plot_command.h"
#include "results_json.h"
#include "svg_elements.h"
#include "utf8_text.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace korval::testing;
using korval::cli::PlotOptions;

namespace {

// Runs plotCommand with stdout and stderr captured.
int runPlot(const PlotOptions& options, std::string& out, std::string& err) {
    // Both streams are redirected before plotCommand runs and restored before the buffers are
    // read, so everything the command prints lands in `out` and `err` and nothing reaches the
    // terminal.
    std::ostringstream captureErr, captureOut;
    std::streambuf* oldErr = std::cerr.rdbuf(captureErr.rdbuf());
    std::streambuf* oldOut = std::cout.rdbuf(captureOut.rdbuf());
    const int rc = korval::cli::plotCommand(options);
    std::cerr.rdbuf(oldErr);
    std::cout.rdbuf(oldOut);
    out = captureOut.str();
    err = captureErr.str();
    return rc;
}

// The defaults of PlotOptions stand for everything else. The cases below show what follows from
// them: an empty svg name writes beside the document under its stem, and empty pictures writes
// both pictures.
PlotOptions plotOf(const std::string& file, const std::string& svg, const std::string& pictures = "") {
    PlotOptions o;
    o.plotFile = file;
    o.svgFile = svg;
    o.pictures = pictures;
    return o;
}

// The document of a normal run of the square footing example (U.S. units,
// one rectangle, two curves of which one a slope), as korval run writes it.
std::string squareFootingDocument(const std::string& path) {
    // A real run supplies the results, so the JSON holds what korval run would write for this
    // input. Status 0 is required, because the plot refuses documents whose run did not end
    // normally.
    RunHandle run(korval_run_new());
    const std::string input = std::string(KORVAL_SOURCE_DIR) + "/examples/square_footing.dat";
    EXPECT_EQ(runInMemory(run.get(), readFile(input)).status, 0);
    // The summary's input name, status text and date are fixed strings. This makes each document
    // the same, and the footer check in the picture-choosing test depends on this exact input name
    // and date.
    korval::cli::RunSummary summary;
    summary.input = "square_footing.dat";
    summary.statusText = "0 (normal end: the analysis is complete)";
    summary.date = "2026-12-01 10:00 UTC";
    // The file is opened in binary mode so that the bytes on disk are exactly what
    // writeResultsJson emits, which readFile then returns.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    EXPECT_TRUE(korval::cli::writeResultsJson(run.get(), summary, f));
    std::fclose(f);
    return readFile(path);
}

// The kind of picture an SVG is: the profiles have panels, the plan view areas.
bool isProfiles(const std::string& svg) { return svg.find("class=\"panel-title\"") != std::string::npos; }
// The markers are class names that only one of the two pictures carries, so they tell a plan view
// from a profiles page without parsing the SVG.
bool isPlan(const std::string& svg) { return svg.find("class=\"areas\"") != std::string::npos; }

#ifdef KORVAL_CLI_PATH
// std::system returns a wait status, not an exit code. WEXITSTATUS unpacks the code, and a child
// that did not exit normally gives -1, which no expected status matches.
int shell(const std::string& command) {
    const int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}
#endif

}  // namespace

#ifdef KORVAL_CLI_PATH

// For each problem that ends normally: korval run --json, then korval plot on
// the document; both pictures must be the run's, byte for byte. Among the
// problems: U.S. and S.I. units, circles, 2:1 areas, slope curves, final
// pressures outside their curve's range, negative zeros.
TEST(PlotJson, PicturesDrawnFromTheDocumentAreTheRunsOwn) {
    // The variable is set in this process before the korval commands are started by std::system,
    // so each child process inherits the same value.
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    std::vector<fs::path> inputs = exampleAndFixtureInputs();
    // A title and an identifier in an 8-bit encoding, and bytes no encoding
    // has: the document holds U+FFFD for each, and so do the run's pictures.
    TempDir inputDir;
    {
        // The square footing input is copied so that its title and an area identifier can be
        // rewritten. The original example file on disk is left alone.
        std::string text = readFile(std::string(KORVAL_SOURCE_DIR) + "/examples/square_footing.dat");
        // The first line, up to but not including its newline, is replaced with the test title.
        // The rest of the file keeps its line structure.
        text.replace(0, text.find('\n'), "CAF\xc9 FOOTING \xed\xa0\x80 \xc0\x80 \xf8 \x01 <&>");
        // The search for a newline followed by F1 finds the identifier at the start of a line. The
        // two bytes just after that newline, F and 1, are then overwritten.
        const std::size_t id = text.find("\nF1");
        ASSERT_NE(id, std::string::npos);
        text.replace(id + 1, 2, "\xc9\xc9");
        writeFile(inputDir.file("latin.dat"), text);
        inputs.push_back(inputDir.file("latin.dat"));
    }
    // Each flag records whether some input exercised a feature. The check after the loop fails if
    // the example and fixture set stops covering one of them.
    bool us = false, si = false, spread = false, outside = false;
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.string());
        RunHandle run(korval_run_new());
        // Inputs whose run does not end with status 0 are skipped. A document from such a run
        // holds no results, so there would be nothing to compare.
        if (runInMemory(run.get(), readFile(input.string())).status != 0) continue;
        korval_problem problem{};
        ASSERT_EQ(korval_run_problem(run.get(), &problem), KORVAL_OK);
        (problem.unit_system == 2 ? si : us) = true;
        spread = spread || problem.two_to_one_area_count > 0;
        // A run with warnings is taken as the case of final pressures outside a curve's range, as
        // the failure message after the loop assumes.
        outside = outside || korval_run_warning_count(run.get()) > 0;

        TempDir dir;
        const std::string stem = input.stem().string();
        // The run writes its pictures into the run directory, named by the input's stem, and its
        // JSON document alongside. The -q flag keeps its output quiet.
        ASSERT_EQ(shell(std::string(KORVAL_CLI_PATH) + " run '" + input.string() + "' -o '" + dir.file("run") + "' --json '" +
                        dir.file("run.json") + "' -q"),
                  0);
        // Given -o again.svg, plot writes the plan view there and the profiles to
        // again.profiles.svg beside it.
        ASSERT_EQ(shell(std::string(KORVAL_CLI_PATH) + " plot '" + dir.file("run.json") + "' -o '" + dir.file("again.svg") +
                        "' >/dev/null"),
                  0);
        const std::string plan = readFile(dir.file("run/" + stem + ".svg"));
        const std::string profiles = readFile(dir.file("run/" + stem + ".profiles.svg"));
        ASSERT_TRUE(isPlan(plan) && isProfiles(profiles));
        // EXPECT_TRUE with == is used in place of EXPECT_EQ so that a failure prints the short
        // note rather than two whole SVG documents.
        EXPECT_TRUE(readFile(dir.file("again.svg")) == plan) << "plan view differs";
        EXPECT_TRUE(readFile(dir.file("again.profiles.svg")) == profiles) << "depth profiles differ";

        // The same document on one line (no line bound for JSON): the same pictures.
        std::string oneLine = readFile(dir.file("run.json"));
        // JSON forbids raw control characters inside strings, so every newline in the document is
        // whitespace between tokens. Removing them all still leaves the same document on a single
        // line.
        std::erase(oneLine, '\n');
        writeFile(dir.file("one-line.json"), oneLine);
        ASSERT_EQ(shell(std::string(KORVAL_CLI_PATH) + " plot '" + dir.file("one-line.json") + "' -o '" +
                        dir.file("flat.svg") + "' >/dev/null"),
                  0);
        EXPECT_TRUE(readFile(dir.file("flat.svg")) == plan);
        EXPECT_TRUE(readFile(dir.file("flat.profiles.svg")) == profiles);
    }
    // The check sits outside the loop. It only means something because the flags accumulated over
    // every input.
    EXPECT_TRUE(us && si && spread && outside) << "the problems no longer cover U.S., S.I., 2:1 areas and range warnings";
}
#endif

// quotedText wraps text in single quotes, replaces control characters with '?', cuts after forty
// characters with '...', and replaces invalid bytes with U+FFFD.
TEST(PlotJson, QuotesTextOnOneLine) {
    using korval::pictures::quotedText;
    const struct {
        std::string text, shown;
    } cases[] = {
        {"", "''"},
        {"hexagon", "'hexagon'"},
        {std::string("a\nb\rc\td\x1b\x7f", 9) + std::string(1, '\0'), "'a?b?c?d??" "?'"},
        {std::string(40, 'x'), "'" + std::string(40, 'x') + "'"},
        {std::string(41, 'x'), "'" + std::string(40, 'x') + "...'"},
        // Forty characters, not forty bytes, and never half a character.
        {std::string(39, 'x') + "\xc3\xa9\xc3\xa9", "'" + std::string(39, 'x') + "\xc3\xa9...'"},
        {"caf\xe9 \xe2\x82", "'caf\xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd'"},
    };
    // Streaming the expected text names the failing case, since the cases carry no description.
    for (const auto& c : cases) EXPECT_EQ(quotedText(c.text), c.shown) << c.shown;
}

TEST(PlotJson, RefusesDocumentsItCannotDraw) {
    TempDir dir;
    // This valid document is the base for every case that has a change, and the control at the
    // end.
    const std::string valid = squareFootingDocument(dir.file("valid.json"));
    using Json = nlohmann::ordered_json;
    // A change to the valid document, as a JSON value.
    using Change = std::function<void(Json&)>;
    // The `message` field is a substring that stderr must contain, not the whole line. This lets
    // cases whose line number varies, such as the cut-short document, match on the text after it.
    struct Case {
        const char* what;
        std::string text;  // the document, or empty: the valid one with change applied
        Change change;
        std::string message;
    };
    const Case cases[] = {
        {"not JSON", "{ this is not JSON }", nullptr, "line 1: not a JSON document (syntax error"},
        {"cut short", valid.substr(0, valid.size() / 2), nullptr, ": not a JSON document (syntax error"},
        {"syntax error on a later line", "{\n  \"schema\": \"korval-run/1\",\n  \"status\": 0,\n  oops\n}", nullptr,
         "line 4: not a JSON document"},
        {"an empty object", "{}", nullptr, "no key 'schema'; expected a korval run document"},
        // Nesting and counts are bounded by what a run writes, before the work and memory they would cost.
        {"nested deeply", "{\"a\": " + std::string(100000, '[') + std::string(100000, ']') + "}", nullptr,
         "line 1: nested deeper than 64 levels"},
        {"nested deeply on a later line", "{\n\"a\":\n" + std::string(32, '[') + "\n" + std::string(40, '['), nullptr,
         "line 4: nested deeper than 64 levels"},
        {"brackets inside a string", "", [](Json& j) { j["schema"] = std::string(70, '[') + "\"{"; },
         "schema '" + std::string(40, '[') + "...' is not korval-run/1"},
        {"more points than a run has", "",
         [](Json& j) {
             while (j["points"].size() <= 150) j["points"].push_back(j["points"][0]);
         },
         "key 'points' holds more than 150 settlement points, more than a run can produce"},
        {"more sublayers than a run has", "",
         [](Json& j) {
             // Point 1's first sublayer is copied until the list holds 776 entries, one past 775.
             // The message then names the path, index included, of the array that is too long.
             Json& s = j["points"][1]["sublayers"];
             while (s.size() <= 775) s.push_back(s[0]);
         },
         "key 'points[1].sublayers' holds more than 775 sublayers, more than a run can produce"},
        {"more curves than a run has", "",
         [](Json& j) {
             while (j["curves"].size() <= 50) j["curves"].push_back(j["curves"][0]);
         },
         "key 'curves' holds more than 50 compressibility curves"},
        {"more areas than a run has", "",
         [](Json& j) {
             while (j["areas"].size() <= 150) j["areas"].push_back(j["areas"][0]);
         },
         "key 'areas' holds more than 150 loaded areas in both groups"},
        {"a point that is not an object", "", [](Json& j) { j["points"][1] = 5; },
         "key 'points[1]' holds a number; expected an object"},
        {"points an object of objects", "", [](Json& j) { j["points"] = Json{{"a", j["points"][0]}}; },
         "key 'points' holds an object; expected an array"},
        {"another schema", "", [](Json& j) { j["schema"] = "korval-run/2"; }, "schema 'korval-run/2' is not korval-run/1"},
        {"a run that did not end normally", "",
         [](Json& j) {
             // Status 14 is paired with its own status text. The expected message still explains
             // the status in korval's words rather than repeating the document's text.
             j["status"] = 14;
             j["status_text"] = "14 (input error)";
         },
         "the run ended with status 14 (input error: the job or input data file could not be read; see the message); "
         "the document holds no results to draw"},
        // Text from the document is shown on one line and cut short; the
        // status is told in korval's own words, whatever the document says.
        {"a status text of two lines", "",
         [](Json& j) {
             // The document claims a normal end in its status text, and that text holds a newline.
             // The message uses only the number 12, so the injected second line never reaches
             // stderr, and the one-line check holds.
             j["status"] = 12;
             j["status_text"] = "0 (normal end)\nkorval plot: done";
         },
         "the run ended with status 12 (loaded-area errors: see the listings in the report)"},
        {"a schema holding a line end", "", [](Json& j) { j["schema"] = "korval-ru\n/1"; },
         "schema 'korval-ru?/1' is not korval-run/1"},
        {"a long schema", "", [](Json& j) { j["schema"] = std::string(41, 'k'); },
         "schema '" + std::string(40, 'k') + "...' is not korval-run/1"},
        {"a shape holding a terminal's escape", "", [](Json& j) { j["areas"][0]["shape"] = "\x1b[2Jhexagon\r"; },
         "key 'areas[0].shape' holds '?[2Jhexagon?'; expected rectangle"},
        {"status as text", "", [](Json& j) { j["status"] = "0"; }, "key 'status' holds a string; expected an integer"},
        {"no date", "", [](Json& j) { j.erase("date"); }, "key 'date' is missing (expected a string); a document written by an earlier korval"},
        {"no load levels", "", [](Json& j) { j.erase("load_levels"); }, "key 'load_levels' is missing (expected an array)"},
        {"units not an object", "", [](Json& j) { j["units"] = 1; }, "key 'units' holds a number; expected an object"},
        {"no unit system", "", [](Json& j) { j["units"].erase("system"); }, "key 'units.system' is missing"},
        {"a title line not text", "", [](Json& j) { j["title"][1] = nullptr; }, "key 'title[1]' holds null; expected a string"},
        {"a sublayer's value missing", "", [](Json& j) { j["points"][0]["sublayers"][2].erase("final_pressure"); },
         "key 'points[0].sublayers[2].final_pressure' is missing (expected a number or null)"},
        {"a coordinate as text", "", [](Json& j) { j["points"][1]["x"] = "10"; },
         "key 'points[1].x' holds a string; expected a number or null"},
        {"a point number with a fraction", "", [](Json& j) { j["points"][0]["number"] = 1.5; },
         "key 'points[0].number' holds a number; expected an integer"},
        {"a layer beyond 32 bits", "", [](Json& j) { j["points"][0]["sublayers"][0]["layer"] = 4294967296LL; },
         "key 'points[0].sublayers[0].layer' holds an integer beyond 32 bits"},
        {"an unknown side of the range", "", [](Json& j) { j["points"][0]["sublayers"][0]["range"] = "sideways"; },
         "expected inside, above or below"},
        {"an unknown shape", "", [](Json& j) { j["areas"][0]["shape"] = "hexagon"; },
         "key 'areas[0].shape' holds 'hexagon'; expected rectangle, circle or two_to_one"},
        {"a pressure range of three", "", [](Json& j) { j["curves"][0]["pressure_range"].push_back(1); },
         "key 'curves[0].pressure_range' holds an array; expected an array of two numbers or null"},
        {"points not a list", "", [](Json& j) { j["points"] = Json::object(); }, "key 'points' holds an object; expected an array"},
    };
    // Each case writes the same file names, so a picture left behind by an earlier case would make
    // a later no-output check fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = c.text;
        if (c.change) {
            // The valid text is parsed again for each case so that no change carries over into the
            // next.
            Json j = Json::parse(valid);
            c.change(j);
            // Indenting by 2 spreads the document over many lines, as a run writes it. Messages
            // therefore report real line numbers.
            text = j.dump(2);
        }
        writeFile(dir.file("doc.json"), text);
        std::string out, err;
        // Status 2 is what every refusal of a document's content returns here. Status 1 appears
        // only for outputs that would overwrite the document.
        EXPECT_EQ(runPlot(plotOf(dir.file("doc.json"), dir.file("doc.svg")), out, err), 2);
        // Using rfind at position 0 is a prefix test: the message must begin with the command name
        // and then the document's path.
        EXPECT_EQ(err.rfind("korval plot: " + dir.file("doc.json"), 0), 0u) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // The first newline must be the last character, so the message is exactly one line,
        // newline-terminated.
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
        EXPECT_FALSE(fileExists(dir.file("doc.svg")));
        EXPECT_FALSE(fileExists(dir.file("doc.profiles.svg")));
    }
    // The valid document itself is drawn: the refusals are the changes'.
    std::string out, err;
    // The unchanged document plots with status 0. This shows that each refusal above comes from
    // the case's change and not from the base document.
    EXPECT_EQ(runPlot(plotOf(dir.file("valid.json"), dir.file("valid.svg")), out, err), 0) << err;
}

TEST(PlotJson, NullsAreUnknownValues) {
    // A value that was not a finite number is null in the document: the
    // picture leaves it out and says so, it does not draw 0.
    TempDir dir;
    // Two values are set to null: point 1's total settlement, and the final pressure of its first
    // sublayer.
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(squareFootingDocument(dir.file("valid.json")));
    j["points"][0]["total_settlement"] = nullptr;
    j["points"][0]["sublayers"][0]["final_pressure"] = nullptr;
    writeFile(dir.file("nulls.json"), j.dump(2));
    std::string out, err;
    ASSERT_EQ(runPlot(plotOf(dir.file("nulls.json"), dir.file("nulls.svg")), out, err), 0) << err;
    const std::string plan = readFile(dir.file("nulls.svg"));
    const std::string profiles = readFile(dir.file("nulls.profiles.svg"));
    // The plan view lists the point among its unknown values instead of drawing a number for it.
    EXPECT_NE(plan.find("settlement of point 1"), std::string::npos) << "the plan view's notes name the unknown total";
    // The first panel-total text is taken as point 1's panel, the first point in the document.
    const std::vector<std::string> totals = svgTexts(profiles, "panel-total");
    ASSERT_FALSE(totals.empty());
    EXPECT_NE(totals[0].find("total unknown"), std::string::npos) << totals[0];
}

TEST(PlotJson, ChoosesItsPicturesAndNeverReplacesTheDocument) {
    TempDir dir;
    const std::string doc = squareFootingDocument(dir.file("site.json"));
    // This file holds the document under the name the profiles would get when p.svg is the plan.
    // Plotting it with -o p.svg would write over the document itself.
    writeFile(dir.file("p.profiles.svg"), doc);  // a document named like the profiles beside p.svg
    // hard.svg becomes a second name for the document's file. Writing to it must be refused even
    // though the two paths differ.
    ASSERT_EQ(link(dir.file("site.json").c_str(), dir.file("hard.svg").c_str()), 0);
    // A plot data file in the LDS format that lists no areas and no points, with CRLF line ends.
    // It is used to show that profiles are refused for this kind of input.
    writeFile(dir.file("plan.plt"), "LDS\r\n           0\r\n           0\r\nEND\r\n");
    struct Case {
        const char* what;
        PlotOptions options;
        int status;
        std::vector<std::string> written;  // files the command must write, "plan:" or "profiles:" and a name
        std::string message;               // on stderr
    };
    // The lambda takes the options by value, applies one change and returns the copy. Each case
    // can then differ from plotOf in a single field.
    auto with = [](PlotOptions o, const std::function<void(PlotOptions&)>& change) {
        change(o);
        return o;
    };
    const std::string json = dir.file("site.json");
    // The statuses follow this pattern: 0 for pictures written, 2 for options that contradict the
    // document or each other, and 1 when an output path is the document itself. Units are compared
    // without regard to case, since both US and us are accepted as agreeing.
    const Case cases[] = {
        {"both beside each other", plotOf(json, dir.file("a.svg")), 0, {"plan:a.svg", "profiles:a.profiles.svg"}, ""},
        {"no extension", plotOf(json, dir.file("b")), 0, {"plan:b", "profiles:b.profiles.svg"}, ""},
        {"the default name", plotOf(json, ""), 0, {"plan:site.svg", "profiles:site.profiles.svg"}, ""},
        {"the plan alone", plotOf(json, dir.file("c.svg"), "plan"), 0, {"plan:c.svg"}, ""},
        {"the profiles alone", plotOf(json, dir.file("d.svg"), "profiles"), 0, {"profiles:d.svg"}, ""},
        {"units that agree", with(plotOf(json, dir.file("e.svg")), [](PlotOptions& o) { o.units = "US"; }), 0,
         {"plan:e.svg", "profiles:e.profiles.svg"}, ""},
        {"units that contradict", with(plotOf(json, dir.file("f.svg")), [](PlotOptions& o) { o.units = "si"; }), 2, {},
         "--units si contradicts " + json + ", whose run used U.S. units"},
        {"an unknown picture", plotOf(json, dir.file("g.svg"), "section"), 2, {}, "unknown picture 'section'"},
        {"two pictures to stdout", plotOf(json, "-"), 2, {}, "-o - takes one picture"},
        {"over the document", plotOf(json, json), 1, {}, "is the JSON document " + json + " itself"},
        {"over the document by a hard link", plotOf(json, dir.file("hard.svg")), 1, {}, "is the JSON document"},
        {"the profiles over the document", plotOf(dir.file("p.profiles.svg"), dir.file("p.svg")), 1, {},
         "the output " + dir.file("p.profiles.svg") + " is the JSON document"},
        {"profiles of a plot file", with(plotOf(dir.file("plan.plt"), dir.file("h.svg"), "profiles"),
                                         [](PlotOptions& o) { o.units = "us"; }),
         2, {}, "is a plot data file, which holds no depth profiles"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out, err;
        EXPECT_EQ(runPlot(c.options, out, err), c.status) << err;
        // An empty message means the case checks only the status and the files.
        if (!c.message.empty()) {
            EXPECT_NE(err.find(c.message), std::string::npos) << err;
        }
        for (const std::string& w : c.written) {
            // Each entry splits at its colon into the expected kind of picture and the file name.
            const std::size_t colon = w.find(':');
            const std::string svg = readFile(dir.file(w.substr(colon + 1)));
            EXPECT_TRUE(w.substr(0, colon) == "plan" ? isPlan(svg) : isProfiles(svg)) << w;
        }
        // With one picture, stdout must report exactly one file written. The second search starts
        // just after the first match and must find nothing.
        if (c.written.size() == 1) {
            EXPECT_EQ(out.find("written to", out.find("written to") + 1), std::string::npos) << out;
        }
    }
    // Nothing refused was written, and the documents are as they were.
    for (const char* name : {"f.svg", "f.profiles.svg", "g.svg", "p.svg", "h.svg", "c.profiles.svg"})
        EXPECT_FALSE(fileExists(dir.file(name))) << name;
    // Neither the document nor the file holding a copy of it under a profiles name was overwritten
    // by any case.
    EXPECT_EQ(readFile(json), doc);
    EXPECT_EQ(readFile(dir.file("p.profiles.svg")), doc);

    // One picture to stdout.
    std::string out, err;
    // When the output is "-", a single chosen picture goes to stdout. The two-picture form was
    // refused above.
    EXPECT_EQ(runPlot(plotOf(json, "-", "profiles"), out, err), 0) << err;
    // The SVG must begin with the XML declaration, with nothing printed ahead of it.
    EXPECT_TRUE(out.rfind("<?xml", 0) == 0 && isProfiles(out));

    // The heading is the document's unless given.
    EXPECT_EQ(runPlot(plotOf(json, dir.file("own.svg")), out, err), 0) << err;
    // (The profiles' page is of a printed page's width: its footer wraps.)
    EXPECT_EQ(svgTexts(readFile(dir.file("own.profiles.svg")), "footer"),
              (std::vector<std::string>{"Input: square_footing.dat | Run: 2026-12-01 10:00 UTC | U.S. units: depths ft, "
                                        "pressures ksf, settlements in"}));
    // The title lines, input name and run date given in the options replace the ones stored in the
    // document, in both pictures.
    PlotOptions given = plotOf(json, dir.file("given.svg"));
    given.titleLines = {"Given title"};
    given.inputName = "site.dat";
    given.runDate = "today";
    EXPECT_EQ(runPlot(given, out, err), 0) << err;
    for (const char* name : {"given.svg", "given.profiles.svg"}) {
        const std::string svg = readFile(dir.file(name));
        EXPECT_EQ(svgTexts(svg, "title"), (std::vector<std::string>{"Given title"})) << name;
        // Only the start of the footer is checked, because the profiles footer wraps and its later
        // text depends on the page width.
        EXPECT_EQ(svgTexts(svg, "footer")[0].rfind("Input: site.dat | Run: today | ", 0), 0u) << name;
    }
}
