// korval check and korval run as a user meets them: the findings' line form
// and exit statuses, the results as JSON and CSV at full precision, the
// outputs of an earlier run removed, and the usage errors.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "results_json.h"
#include "test_support.h"
#include "text/field_format.h"

namespace fs = std::filesystem;
using namespace korval::testing;

namespace {

// Titles and descriptions may hold any bytes: the document stays JSON.
TEST(CliJson, StringsAndRealsAsJsonReadsThem) {
    EXPECT_EQ(korval::cli::jsonString("A \"B\" C\\D"), "\"A \\\"B\\\" C\\\\D\"");
    EXPECT_EQ(korval::cli::jsonString(std::string("T\tX\x01\x7f", 5)), "\"T\\u0009X\\u0001\\u007f\"");
    EXPECT_EQ(korval::cli::jsonString("caf\xc3\xa9 \xe9t\xe9"), "\"caf\xc3\xa9 \\ufffdt\\ufffd\"");
    EXPECT_EQ(korval::cli::jsonString("\xe2\x82"), "\"\\ufffd\\ufffd\"");  // a sequence cut short
    // Only well-formed UTF-8 passes: a JSON parser refuses the rest.
    const struct {
        const char* bytes;
        const char* json;
    } sequences[] = {
        {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},                   // U+1F600
        {"\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},                   // U+10FFFF, the last
        {"\xed\x9f\xbf", "\"\xed\x9f\xbf\""},                           // U+D7FF, below the surrogates
        {"\xc0\x80", "\"\\ufffd\\ufffd\""},                             // an overlong NUL
        {"\xe0\x80\xaf", "\"\\ufffd\\ufffd\\ufffd\""},                 // an overlong '/'
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},                 // a surrogate
        {"\xf4\x90\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\""},     // above U+10FFFF
        {"\xf8\x88\x80\x80\x80", "\"\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd\""},  // a five-byte form
    };
    for (const auto& s : sequences) EXPECT_EQ(korval::cli::jsonString(s.bytes), s.json) << s.json;
    // Reals are the library's text of them (tested with it), but a value
    // that is not a number is JSON's null.
    EXPECT_EQ(korval::cli::jsonReal(10.0f), "10");
    EXPECT_EQ(korval::cli::jsonReal(-0.0f), "0");
    EXPECT_EQ(korval::cli::jsonReal(1.0e-30f), "1e-30");
    EXPECT_EQ(korval::cli::jsonReal(std::nanf("")), "null");
    EXPECT_EQ(korval::cli::jsonReal(INFINITY), "null");
    EXPECT_EQ(korval::cli::jsonReal(-INFINITY), "null");
}

#ifdef KORVAL_CLI_PATH

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program with a shell command line's arguments; stdout and stderr
// apart.
Outcome korval(const std::string& arguments, const TempDir& dir) {
    Outcome o;
    const std::string errFile = dir.file("stderr.txt");
    const std::string command = "cd '" + dir.path() + "' && " + KORVAL_CLI_PATH + " " + arguments + " 2>'" + errFile + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return o;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) o.out.append(buffer, n);
    const int raw = pclose(pipe);
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.err = readFile(errFile);
    fs::remove(errFile);
    return o;
}

// A correct problem (two layers, a curve from below the smallest
// overburden, one point, one square at the surface) with a line changed.
std::string problem(const std::string& areaLine = "1 0.0 0.0 10.0 10.0 0.0 2.0 0.0",
                    const std::string& unitLine = "1") {
    return "SQUARE FOOTING\nCHECKS\n" + unitLine +
           "\n2 1 1 1\n1 5.0 120.0 1 1.0\n2 12.0 110.0 1 1.0\n1 4\nCLAY\n0.1 0.02\n0.5 0.5\n2.0 2.0\n4.0 8.0\n"
           "1 0.0 0.0 1\nA1\n" + areaLine + "\n0\n1\n";
}

TEST(CliCheck, FindingsInTheCompilersFormAndExitStatuses) {
    TempDir dir;
    writeFile(dir.file("good.dat"), problem());
    Outcome o = korval("check good.dat", dir);
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_EQ(o.out, "");

    writeFile(dir.file("bad.dat"), problem("1 0.0 0.0 10.0 10.0 0.0 2,0 0.0", "3"));
    o = korval("check bad.dat", dir);
    EXPECT_EQ(o.status, 1) << o.out << o.err;
    const std::vector<std::string> want = {
        "bad.dat:3: warning: unit system 3 is neither 1 (U.S.: ft, ksf, in) nor 2 (S.I.: m, kPa, "
        "mm): the run uses U.S. units",
        "bad.dat:15: warning: '2,0': a decimal comma reads as two values (2 and 0); write '2.0'",
    };
    std::string expected;
    for (const std::string& line : want) expected += line + "\n";
    EXPECT_EQ(o.out, expected);

    // Errors count; so does an unreadable file, named without a line.
    writeFile(dir.file("zero.dat"), problem("1 0.0 0.0 10.0 10.0 0.0 2.0 1.0"));
    o = korval("check zero.dat", dir);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out.rfind("zero.dat:15: error: area 1 ('A1'): elevation 1 is neither the surface nor a layer bottom", 0), 0u) << o.out;
    o = korval("check missing.dat", dir);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out.rfind("missing.dat: error: the input data file cannot be read: ", 0), 0u) << o.out;

    // Notes do not count.
    writeFile(dir.file("note.dat"), std::regex_replace(problem(), std::regex("1 0.0 0.0 1\n"), "1 0.0 0.0 2\n"));
    o = korval("check note.dat", dir);
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_NE(o.out.find("note.dat:13: note: "), std::string::npos) << o.out;
}

TEST(CliUsage, UsageErrorsExitTwoWithOneLine) {
    TempDir dir;
    writeFile(dir.file("good.dat"), problem());
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"frobnicate", "korval: unknown command 'frobnicate'"},
        {"", "korval: a command is required"},
        {"check", "INPUT is required"},
        {"run good.dat --frob", "--frob"},
        {"run good.dat --user-number 99999999999", "--user-number"},
        {"run good.dat --user-line1 \"$(printf 'a\\tb')\"", "--user-line1: holds a control character"},
        {"run good.dat --quiet --verbose", "--quiet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome o = korval(c.arguments, dir);
        EXPECT_EQ(o.status, 2);
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_EQ(o.out, "");
    }
    // Nothing was written by any of them.
    EXPECT_FALSE(fileExists(dir.file("good.rpt")));
    const Outcome help = korval("--help", dir);
    EXPECT_EQ(help.status, 0);
    for (const char* status : {"  0 ", "  1 ", "  2 ", "  11 ", "  12 ", "  13 ", "  14 ", "  15 ", "  16 "})
        EXPECT_NE(help.out.find(status), std::string::npos) << status;
    // korval plot: - is stdout, and a name that is not .svg is told what it gets.
    ASSERT_EQ(korval("run good.dat --no-plot -q", dir).status, 0);
    Outcome plot = korval("plot good.plt -o - --units us", dir);
    EXPECT_EQ(plot.status, 0) << plot.err;
    EXPECT_NE(plot.out.find("<svg"), std::string::npos);
    EXPECT_EQ(plot.out.find("Plan view written"), std::string::npos);
    plot = korval("plot good.plt -o plan.png --units us", dir);
    EXPECT_EQ(plot.status, 0) << plot.err;
    EXPECT_NE(plot.err.find("plan.png will hold an SVG drawing"), std::string::npos) << plot.err;
}

// The findings of the checks and a summary of the pressure-range warnings on
// stderr; --strict turns a warning into exit 1, --quiet keeps only errors.
TEST(CliRunDiagnostics, ChecksAndPressureRangesOnStderr) {
    TempDir dir;
    writeFile(dir.file("psf.dat"), problem("1 0.0 0.0 10.0 10.0 0.0 2000.0 0.0"));
    Outcome o = korval("run psf.dat --no-plot", dir);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("psf.dat:15: warning: area 1 ('A1'): load 2000 ksf is implausibly large"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("korval: warning: "), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("outside the range of curve 1"), std::string::npos) << o.err;
    EXPECT_NE(o.out.find("Status:      0"), std::string::npos);
    o = korval("run psf.dat --no-plot --strict", dir);
    EXPECT_EQ(o.status, 1);
    o = korval("run psf.dat --no-plot --strict --quiet", dir);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
    // A correct problem is quiet and strict-clean.
    writeFile(dir.file("good.dat"), problem());
    o = korval("run good.dat --no-plot --strict", dir);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    // An error of the checks shows once, before the run's status.
    writeFile(dir.file("bad.dat"), problem("1 0.0 0.0 10.0 10.0 0.0 2.0 x"));
    o = korval("run bad.dat --no-plot", dir);
    EXPECT_EQ(o.status, 14);
    EXPECT_EQ(o.err, "bad.dat:15: error: loaded area 1: expected a real number (elevation), found 'x'\n");
}

// Outputs of an earlier run of the same stem go before a run; an input that
// is one of its own outputs is refused before anything is touched.
TEST(CliRunFiles, EarlierOutputsRemovedAndCollisionsRefused) {
    TempDir dir;
    writeFile(dir.file("job.dat"), problem());
    Outcome o = korval("run job.dat --json job.json --csv csv", dir);
    ASSERT_EQ(o.status, 0) << o.err;
    for (const char* f : {"job.rpt", "job.plt", "job.trc", "job.svg", "job.json", "csv/points.csv", "csv/sublayers.csv"})
        EXPECT_TRUE(fileExists(dir.file(f))) << f;
    // Now the input cannot be read: nothing of the earlier run stays beside
    // the error report.
    writeFile(dir.file("job.dat"), problem("1 0.0 0.0 10.0 10.0 0.0 2.0 x"));
    o = korval("run job.dat --json job.json --csv csv", dir);
    EXPECT_EQ(o.status, 14);
    EXPECT_TRUE(fileExists(dir.file("job.rpt")));  // the error report
    for (const char* f : {"job.plt", "job.trc", "job.svg", "csv/points.csv", "csv/sublayers.csv"})
        EXPECT_FALSE(fileExists(dir.file(f))) << f;
    EXPECT_NE(o.out.find("job.plt (not written)"), std::string::npos) << o.out;
    EXPECT_NE(readFile(dir.file("job.json")).find("\"status\": 14"), std::string::npos);

    writeFile(dir.file("data.plt"), problem());
    const std::string before = readFile(dir.file("data.plt"));
    o = korval("run data.plt", dir);
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("is also this run's plot file"), std::string::npos) << o.err;
    EXPECT_EQ(readFile(dir.file("data.plt")), before);
    EXPECT_FALSE(fileExists(dir.file("data.rpt")));
}

// The plot file's totals (7 significant digits in its free layout) are the
// JSON document's to the last printed digit, on every example.
// Started from a directory that has been removed: korval needs no current
// directory for absolute names, and ends with a message, never an uncaught
// exception, for relative ones.
TEST(CliRunFiles, ARemovedCurrentDirectory) {
    TempDir dir;
    writeFile(dir.file("good.dat"), problem());
    const std::string gone = dir.file("gone");
    struct Case {
        std::string arguments;
        int status;
        const char* err;
    };
    const Case cases[] = {
        {"run '" + dir.file("good.dat") + "' -o '" + dir.file("out") + "' --no-plot -q", 0, ""},
        {"run good.dat --no-plot", 14, "not found"},
        {"job", 14, ""},  // the engine says why on its console
    };
    for (const Case& c : cases) {
        fs::create_directory(gone);
        const std::string errFile = dir.file("stderr.txt");
        const std::string command = "cd '" + gone + "' && rmdir '" + gone + "' && " + KORVAL_CLI_PATH + " " +
                                    c.arguments + " >/dev/null 2>'" + errFile + "'";
        const int raw = std::system(command.c_str());
        const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        const std::string err = readFile(errFile);
        EXPECT_EQ(status, c.status) << c.arguments << ": " << err;
        EXPECT_NE(err.find(c.err), std::string::npos) << c.arguments << ": " << err;
        EXPECT_EQ(err.find("terminate"), std::string::npos) << err;
    }
    EXPECT_TRUE(fileExists(dir.file("out/good.rpt")));
}

TEST(CliRunResults, JsonTotalsAreThePlotFilesOnEveryExample) {
    int examples = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(KORVAL_SOURCE_DIR) / "examples")) {
        if (entry.path().extension() != ".dat") continue;
        ++examples;
        SCOPED_TRACE(entry.path().string());
        TempDir dir;
        const Outcome o = korval("run '" + entry.path().string() + "' -o out --no-plot --json -", dir);
        ASSERT_EQ(o.status, 0) << o.err;
        ASSERT_EQ(o.out.rfind("{\n  \"schema\": \"korval-run/1\",", 0), 0u) << o.out.substr(0, 200);
        EXPECT_EQ(o.out.back(), '\n');
        std::vector<std::string> json;
        const std::regex total("\"total_settlement\": ([^,]+),");
        for (auto it = std::sregex_iterator(o.out.begin(), o.out.end(), total); it != std::sregex_iterator(); ++it)
            json.push_back(korval::freeFormatReal(std::strtof((*it)[1].str().c_str(), nullptr)));
        std::vector<std::string> plot;
        const std::vector<std::string> lines = readCrlfLines(dir.file("out/" + entry.path().stem().string() + ".plt"));
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            if (lines[i].rfind("# ", 0) == 0) plot.push_back(lines[i + 1].substr(30, 15));
        ASSERT_FALSE(plot.empty());
        EXPECT_EQ(json, plot);
    }
    EXPECT_GE(examples, 5);
}

// The JSON document and both CSV files load with Python's json and csv
// modules (header and units, one row per point and per point and
// sublayer), and with pandas where the system's Python has it.
TEST(CliRunResults, JsonAndCsvLoadInPython) {
    TempDir dir;
    const fs::path example = fs::path(KORVAL_SOURCE_DIR) / "examples" / "circular_tank.dat";
    const Outcome o = korval("run '" + example.string() + "' -o out --json out/tank.json --csv out/csv", dir);
    ASSERT_EQ(o.status, 0) << o.err;
    writeFile(dir.file("load.py"),
              "import csv, json, sys\n"
              "doc = json.load(open('out/tank.json'))\n"
              "assert doc['schema'] == 'korval-run/1' and doc['status'] == 0, doc['status']\n"
              // The document names its units as the library names them for every host.
              "assert doc['units'] == {'system': 2, 'length': '" + std::string(korval_unit_name(2, KORVAL_UNIT_LENGTH)) +
                  "', 'pressure': '" + korval_unit_name(2, KORVAL_UNIT_PRESSURE) + "', 'settlement': '" +
                  korval_unit_name(2, KORVAL_UNIT_SETTLEMENT) + "', 'force': '" + korval_unit_name(2, KORVAL_UNIT_FORCE) +
                  "'}\n"
              "n = doc['points'][0]['sublayers'][-1]['sublayer']\n"
              "points = list(csv.DictReader(open('out/csv/points.csv', newline='')))\n"
              "subs = list(csv.DictReader(open('out/csv/sublayers.csv', newline='')))\n"
              "assert len(points) == len(doc['points']) == 5, len(points)\n"
              "assert len(subs) == 5 * n, (len(subs), n)\n"
              "for p, q in zip(points, doc['points']):\n"
              "    assert float(p['total_settlement_mm']) == q['total_settlement']\n"
              "    assert float(p['x_m']) == q['x']\n"
              "s = sum(float(r['settlement_mm']) for r in subs if r['point'] == '1')\n"
              "assert abs(s - doc['points'][0]['total_settlement']) < 1e-3 * abs(s), s\n"
              "assert {f['kind'] for f in doc['files'] if f['written']} >= {'report', 'plot', 'trace', 'picture', "
              "'points_csv', 'sublayers_csv'}\n"
              "if len(sys.argv) > 1:\n"
              "    import pandas\n"
              "    frame = pandas.read_csv('out/csv/sublayers.csv')\n"
              "    assert frame.shape == (5 * n, 15), frame.shape\n"
              "    assert list(pandas.read_csv('out/csv/points.csv').columns) == ['point', 'number', 'x_m', 'y_m', "
              "'start_layer', 'first_sublayer', 'total_settlement_mm']\n"
              "print('loaded')\n");
    const auto python = [&](const std::string& interpreter, const std::string& argument) {
        std::string out;
        FILE* pipe = popen(("cd '" + dir.path() + "' && " + interpreter + " load.py " + argument + " 2>&1").c_str(), "r");
        char buffer[4096];
        size_t n;
        while (pipe != nullptr && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        if (pipe != nullptr) pclose(pipe);
        return out;
    };
    if (std::system("python3 --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    EXPECT_EQ(python("python3", ""), "loaded\n");
    if (std::system("/usr/bin/python3 -c 'import pandas' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pandas is not installed for /usr/bin/python3";
    EXPECT_EQ(python("/usr/bin/python3", "pandas"), "loaded\n");
}

#endif

}  // namespace
