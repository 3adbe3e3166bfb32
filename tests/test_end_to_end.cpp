// Whole runs of the real library on the fixtures under tests/data/e2e: each
// directory holds input.dat, the expected status and the expected report,
// plot and trace files, worked out from the layout rules and checked line by
// line (see the remarks on the records of each input.dat). The date comes
// from SOURCE_DATE_EPOCH; the report's path line names the temporary
// directory and is not compared.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace fs = std::filesystem;
using namespace korval::testing;

namespace {

const fs::path FixtureRoot = fs::path(KORVAL_TEST_DATA) / "e2e";
constexpr int PathLine = 19;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

void expectSameFile(const std::string& fixture, const std::string& name, const std::string& expected,
                    const std::string& actual) {
    std::vector<std::string> want = lines(expected);
    std::vector<std::string> got = lines(actual);
    if (name == "report.out") {
        ASSERT_GE(got.size(), size_t(PathLine)) << fixture << "/" << name;
        EXPECT_EQ(got[PathLine - 1].rfind("     Path to file locations      : ", 0), 0u);
        want[PathLine - 1] = got[PathLine - 1];
    }
    for (size_t i = 0; i < want.size() && i < got.size(); ++i) {
        if (want[i] != got[i]) {
            ADD_FAILURE() << fixture << "/" << name << " line " << i + 1 << "\n  expected \"" << want[i]
                          << "\"\n  got      \"" << got[i] << "\"";
            return;
        }
    }
    EXPECT_EQ(want.size(), got.size()) << fixture << "/" << name << ": number of lines";
    EXPECT_EQ(expected.empty() || expected.back() == '\n', actual.empty() || actual.back() == '\n')
        << fixture << "/" << name << ": last line end";
}

std::vector<std::string> fixtures() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(FixtureRoot)) {
        if (fs::exists(entry.path() / "input.dat")) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class EndToEnd : public ::testing::TestWithParam<std::string> {};

TEST_P(EndToEnd, MatchesExpectedFiles) {
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    const fs::path fixture = FixtureRoot / GetParam();
    TempDir dir;
    const int status = runProblem(dir.path(), readFile((fixture / "input.dat").string()));
    EXPECT_EQ(status, std::stoi(readFile((fixture / "status").string())));
    for (const char* name : {"report.out", "plot.out", "trace.out"}) {
        expectSameFile(GetParam(), name, readFile((fixture / name).string()), readFile(dir.file(name)));
    }
}

// The same fixture through the reentrant API, every output kept in memory:
// the same three texts.
TEST_P(EndToEnd, ApiInMemoryMatchesExpectedFiles) {
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    const fs::path fixture = FixtureRoot / GetParam();
    const MemoryRun run = runInMemory(readFile((fixture / "input.dat").string()));
    EXPECT_EQ(run.status, std::stoi(readFile((fixture / "status").string())));
    expectSameFile(GetParam(), "report.out", readFile((fixture / "report.out").string()), run.report);
    expectSameFile(GetParam(), "plot.out", readFile((fixture / "plot.out").string()), run.plot);
    expectSameFile(GetParam(), "trace.out", readFile((fixture / "trace.out").string()), run.trace);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EndToEnd, ::testing::ValuesIn(fixtures()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
