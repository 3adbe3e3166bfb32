// The engine against an independent model of the whole run
// (tests/reference/korval_model.py): the fixtures and a few hundred seeded
// random problems are run through both, each in its own directory, and the
// status and the report, plot and trace files must agree byte for byte,
// except the report's path line, which names the directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace fs = std::filesystem;
using namespace korval::testing;

namespace {

const std::string ReferenceDir = std::string(KORVAL_SOURCE_DIR) + "/tests/reference";
constexpr const char* FixedEpoch = "1700000000";
constexpr int PathLine = 19;
// KORVAL_RANDOM_SEED and KORVAL_RANDOM_COUNT override these for a longer
// search by hand.
constexpr int DefaultSeed = 20240611;
constexpr int DefaultCount = 200;

int fromEnvironment(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::atoi(value) : fallback;
}

const char* const Job =
    "TEST 1.0\r\nfirst user line\r\nsecond user line\r\n42\r\ninput.dat\r\nreport.out\r\nplot.out\r\ntrace.out\r\n";

bool pythonAvailable() { return std::system("python3 -c 'import ctypes, struct' >/dev/null 2>&1") == 0; }

std::string quote(const std::string& text) { return "'" + text + "'"; }

// The lines of a file split at LF, each keeping everything but the LF.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::string visible(const std::string& line) {
    std::string out;
    for (char ch : line) {
        if (ch == '\r')
            out += "<CR>";
        else if (ch == '\f')
            out += "<FF>";
        else
            out += ch;
    }
    return "\"" + out + "\"";
}

// Empty when the two files agree (the report's path line excepted), else the
// first differing line of each.
std::string firstDifference(const std::string& name, bool isReport, const std::string& model,
                            const std::string& engine) {
    std::vector<std::string> a = splitLines(model);
    std::vector<std::string> b = splitLines(engine);
    if (isReport) {
        if (a.size() >= PathLine) a[PathLine - 1] = "<path line>";
        if (b.size() >= PathLine) b[PathLine - 1] = "<path line>";
    }
    const bool sameEnding = (model.empty() || model.back() == '\n') == (engine.empty() || engine.back() == '\n');
    if (a == b && sameEnding) return {};
    size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
    std::ostringstream out;
    out << name << " line " << n + 1 << ":\n  expected " << (n < a.size() ? visible(a[n]) : "<end of file>")
        << "\n  engine   " << (n < b.size() ? visible(b[n]) : "<end of file>");
    if (a == b) out << "\n  (the last line ends differently)";
    return out.str();
}

// The names of the report, plot and trace files (records 6 to 8 of the job
// file, without their line ends and trailing blanks).
std::vector<std::string> outputNames(const std::string& dir) {
    std::vector<std::string> records = splitLines(readFile(dir + "/names.dat"));
    std::vector<std::string> names;
    for (size_t i = 5; i < 8 && i < records.size(); ++i) {
        std::string name = records[i];
        while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
        names.push_back(name);
    }
    return names;
}

// Runs the engine with its console lines (the input echo) sent to /dev/null,
// so that a failure report is not buried under hundreds of them.
int runEngineQuietly(const std::string& dir) {
    std::cout.flush();
    std::fflush(nullptr);
    const int saved = dup(STDOUT_FILENO);
    const int sink = open("/dev/null", O_WRONLY);
    if (saved >= 0 && sink >= 0) dup2(sink, STDOUT_FILENO);
    const int status = runEngine(dir);
    std::cout.flush();
    std::fflush(nullptr);
    if (saved >= 0) {
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }
    if (sink >= 0) close(sink);
    return status;
}

struct Case {
    std::string name;
    std::string modelDir;
    std::string engineDir;
};

Case prepareCase(const std::string& root, const std::string& name, const std::string& input) {
    Case c{name, root + "/" + name + "/model", root + "/" + name + "/engine"};
    for (const std::string& dir : {c.modelDir, c.engineDir}) {
        fs::create_directories(dir);
        writeFile(dir + "/names.dat", Job);
        writeFile(dir + "/input.dat", input);
    }
    return c;
}

// Runs the model over every case in one process, then the engine case by
// case; returns the description of every disagreement.
std::vector<std::string> compare(const std::vector<Case>& cases) {
    std::string command = "python3 " + quote(ReferenceDir + "/korval_model.py");
    for (const Case& c : cases) {
        command += ' ';
        command += quote(c.modelDir);
    }
    command += " >/dev/null";
    if (std::system(command.c_str()) != 0) return {"the reference model failed to run"};

    std::vector<std::string> problems;
    for (const Case& c : cases) {
        const int engineStatus = runEngineQuietly(c.engineDir);
        const int modelStatus = std::atoi(readFile(c.modelDir + "/model.status").c_str());
        std::ostringstream out;
        if (modelStatus < 0) {
            out << "the reference model failed on this problem (its error is on the standard error stream)\n";
        } else if (engineStatus != modelStatus) {
            out << "status: expected " << modelStatus << ", engine " << engineStatus << "\n";
        } else if (modelStatus != 14) {
            const std::vector<std::string> names = outputNames(c.engineDir);
            for (size_t i = 0; i < names.size(); ++i) {
                std::string difference = firstDifference(names[i], i == 0, readFile(c.modelDir + "/" + names[i]),
                                                          readFile(c.engineDir + "/" + names[i]));
                if (!difference.empty()) out << difference << "\n";
            }
        }
        if (!out.str().empty()) {
            const std::string job = readFile(c.engineDir + "/names.dat");
            const std::string inputName = splitLines(job).size() > 4 ? splitLines(job)[4] : "input.dat";
            problems.push_back(c.name + ":\n" + out.str() + "names.dat:\n" + job + "input data file:\n" +
                               readFile(c.engineDir + "/" + inputName.substr(0, inputName.find_last_not_of("\r ") + 1)));
        }
    }
    return problems;
}

void report(const std::vector<std::string>& problems, size_t total) {
    constexpr size_t Shown = 8;
    for (size_t i = 0; i < problems.size() && i < Shown; ++i) ADD_FAILURE() << problems[i];
    EXPECT_TRUE(problems.empty()) << problems.size() << " of " << total << " problems disagree with the model";
}

class ReferenceModel : public ::testing::Test {
protected:
    void SetUp() override {
        if (!pythonAvailable()) GTEST_SKIP() << "python3 is not available";
        setenv("SOURCE_DATE_EPOCH", FixedEpoch, 1);
    }
};

TEST_F(ReferenceModel, FixturesAndExamples) {
    TempDir root;
    std::vector<Case> cases;
    std::vector<fs::path> inputs;
    for (const auto& entry : fs::recursive_directory_iterator(std::string(KORVAL_SOURCE_DIR) + "/tests/data/e2e")) {
        if (entry.path().filename() == "input.dat") inputs.push_back(entry.path());
    }
    for (const std::string dir : {"/examples", "/tests/data"}) {
        for (const auto& entry : fs::directory_iterator(std::string(KORVAL_SOURCE_DIR) + dir)) {
            if (entry.path().extension() == ".dat") inputs.push_back(entry.path());
        }
    }
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty());
    int n = 0;
    for (const fs::path& input : inputs) {
        std::string name = std::to_string(n++) + "-" + input.parent_path().filename().string() + "-" +
                           input.stem().string();
        cases.push_back(prepareCase(root.path(), name, readFile(input.string())));
    }
    report(compare(cases), cases.size());
}

TEST_F(ReferenceModel, RandomProblems) {
    const int seed = fromEnvironment("KORVAL_RANDOM_SEED", DefaultSeed);
    const int count = fromEnvironment("KORVAL_RANDOM_COUNT", DefaultCount);
    TempDir root;
    const std::string command = "python3 " + quote(ReferenceDir + "/random_problem.py") + " --seed " +
                                std::to_string(seed) + " --count " + std::to_string(count) +
                                " --out " + quote(root.path());
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<Case> cases;
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%04d", i);
        const std::string dir = root.path() + "/" + name;
        cases.push_back(Case{std::string("random problem ") + name + " (seed " + std::to_string(seed) + ")",
                             dir + "/model", dir + "/engine"});
    }
    report(compare(cases), cases.size());
}

}  // namespace
