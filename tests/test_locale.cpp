// Every number the engine writes has the same bytes whatever locale the
// host process has set: a host that sets a decimal-comma locale (German,
// French, ...) gets the report, plot data and trace files, the API's texts
// and the checker's messages of the C locale. And the formatter's digits are
// printf's, value for value.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"
#include "text/field_format.h"

namespace fs = std::filesystem;
using namespace korval::testing;

namespace {

// printf's free layout, as the formatter must print it (C locale).
std::string printfFreeReal(float value) {
    char buffer[64];
    const double v = value;
    if (v == 0.0) return "  0.0000000E+00";
    if (std::fabs(v) >= 0.1 && std::fabs(v) < 1e7) {
        std::snprintf(buffer, sizeof buffer, "%.6E", v);
        const int decimals = std::max(0, 6 - std::atoi(std::strchr(buffer, 'E') + 1));
        std::snprintf(buffer, sizeof buffer, "%#.*f", decimals, v);
        std::string text(buffer);
        return std::string(11 - std::min<size_t>(11, text.size()), ' ') + text + "    ";
    }
    std::snprintf(buffer, sizeof buffer, "%.7E", v);
    std::string text(buffer);
    return std::string(15 - std::min<size_t>(15, text.size()), ' ') + text;
}

TEST(PrintfDigits, FreeLayoutAndMessageNumbersMatchPrintfInTheCLocale) {
    ASSERT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
    // Decade edges, roundings that carry into the next decade, ties, the
    // float range's ends and denormals.
    std::vector<float> values = {0.1f,      0.099999994f, 9999999.5f, 9999999.0f, 1e7f,   0.099999f, 123.45678f,
                                 -0.5f,     1.0f / 3.0f,  2.5e-8f,    3.4028235e38f,     1.17549435e-38f,
                                 1.4e-45f,  -1e-40f,      999999.94f, 0.12345675f, 5e-5f, 65536.5f};
    std::mt19937 random(2023);
    std::uniform_int_distribution<uint32_t> bits;
    while (values.size() < 300000) {
        uint32_t b = bits(random);
        float f;
        std::memcpy(&f, &b, sizeof f);
        if (std::isfinite(f)) values.push_back(f);
    }
    char buffer[400];
    for (float f : values) {
        ASSERT_EQ(korval::freeFormatReal(f), printfFreeReal(f)) << f;
        const double d = f;
        for (int decimals : {0, 2, 5, 12}) {
            std::snprintf(buffer, sizeof buffer, "%.*f", decimals, d);
            ASSERT_EQ(korval::printfFixed(d, decimals), buffer) << f;
        }
        for (int precision : {1, 6, 9}) {
            std::snprintf(buffer, sizeof buffer, "%.*g", precision, d);
            ASSERT_EQ(korval::printfGeneral(d, precision), buffer) << f;
        }
    }
}

// Sets a decimal-comma locale for the test and puts the C locale back. One
// is generated into a temporary directory when none is installed.
class DecimalComma : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"})
            if (std::setlocale(LC_ALL, name) != nullptr) break;
        if (!hasDecimalComma()) {
            std::setlocale(LC_ALL, "C");
            const std::string target = locales_.path() + "/de_DE.UTF-8";
            const std::string command =
                "localedef -i de_DE -f UTF-8 '" + target + "' >/dev/null 2>&1";
            if (std::system(command.c_str()) == 0 && fs::exists(target)) {
                setenv("LOCPATH", locales_.path().c_str(), 1);
                std::setlocale(LC_ALL, "de_DE.UTF-8");
            }
        }
        if (!hasDecimalComma()) {
            std::setlocale(LC_ALL, "C");
            GTEST_SKIP() << "no decimal-comma locale is installed and localedef could not make de_DE.UTF-8";
        }
    }
    void TearDown() override {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
    }
    static bool hasDecimalComma() {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
        return std::string(buffer) == "1,5";
    }
    static std::string inC(const std::function<std::string()>& work) {
        const std::string locale = std::setlocale(LC_ALL, nullptr);
        std::setlocale(LC_ALL, "C");
        std::string result = work();
        std::setlocale(LC_ALL, locale.c_str());
        return result;
    }

    TempDir locales_;
};

std::vector<fs::path> inputs() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(fs::path(KORVAL_TEST_DATA) / "e2e"))
        if (fs::exists(entry.path() / "input.dat")) files.push_back(entry.path() / "input.dat");
    for (const auto& entry : fs::directory_iterator(fs::path(KORVAL_SOURCE_DIR) / "examples"))
        if (entry.path().extension() == ".dat") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The three files through the legacy entry point, the three texts of the
// API and the checker's findings: the same bytes in both locales.
TEST_F(DecimalComma, EveryOutputHasTheBytesOfTheCLocale) {
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    for (const fs::path& input : inputs()) {
        SCOPED_TRACE(input.string());
        const std::string text = readFile(input.string());
        auto files = [&] {
            TempDir dir;
            const int status = runProblem(dir.path(), text);
            std::string all = std::to_string(status);
            for (const char* name : {"report.out", "plot.out", "trace.out"})
                all += "\n--" + std::string(name) + "\n" + (fileExists(dir.file(name)) ? readFile(dir.file(name)) : "");
            // The report names the temporary directory.
            const size_t path = all.find("Path to file locations");
            return all.erase(path, all.find('\n', path) - path);
        };
        auto memory = [&] {
            const MemoryRun run = runInMemory(text);
            return std::to_string(run.status) + run.report + run.plot + run.trace;
        };
        auto findings = [&] {
            RunHandle run(korval_run_new());
            korval_run_set_input_text(run.get(), "input.dat", text.data(), text.size());
            std::string all;
            const int count = korval_run_check(run.get());
            for (int k = 1; k <= count; ++k) {
                korval_diagnostic d{};
                if (korval_run_diagnostic(run.get(), k, &d) == KORVAL_OK)
                    all += std::to_string(d.line) + " " + d.code + " " + d.text + "\n";
            }
            return all;
        };
        const std::string filesC = inC(files), memoryC = inC(memory), findingsC = inC(findings);
        EXPECT_NE(filesC.find('.'), std::string::npos);
        EXPECT_EQ(files(), filesC);
        EXPECT_EQ(memory(), memoryC);
        EXPECT_EQ(findings(), findingsC);
    }
}

}  // namespace
