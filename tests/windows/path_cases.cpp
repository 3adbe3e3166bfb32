// The Windows path splitter and name comparison, case by case, run under
// Wine: the drive, directory, base name and extension the report shows.
// Prints each failing case; exits 1 when any failed.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/path.h"

namespace {

// One row of expectations: the name handed to splitPath and the four parts it should yield, each
// compared after trailing blanks are trimmed.
struct Case {
    std::string name;
    std::string drive, directory, baseName, extension;
};

// Parts are compared without trailing blanks, so a part the splitter pads with blanks still
// matches its expected text.
std::string trimmed(std::string_view text) { return std::string(korval::trimTrailingBlanks(text)); }

}  // namespace

int main() {
    // Relative names in the cases resolve against this directory. Returning 2 when it cannot be
    // set keeps that apart from the 0 or 1 the cases give.
    if (!SetCurrentDirectoryA("C:\\windows")) return 2;
    const std::string x252(252, 'x');
    // "C:\" is 3 characters, the x's 252 and ".dat" 4, making 259 in all.
    const std::string long259 = "C:\\" + x252 + ".dat";  // 259 characters
    const Case cases[] = {
        {"C:\\PROJECTS\\FOOTING\\SQUARE.DAT", "C:", "\\PROJECTS\\FOOTING\\", "SQUARE", ".DAT"},
        {"\\\\SERVER\\SHARE\\FOOTING\\SQUARE.DAT", "", "\\\\SERVER\\SHARE\\FOOTING\\", "SQUARE", ".DAT"},
        {"C:/PROJECTS/./A/../FOOTING/X.OUT", "C:", "\\PROJECTS\\FOOTING\\", "X", ".OUT"},
        {"C:\\P\\NAME.LONGEXT", "C:", "\\P\\", "NAME", ".LONG"},
        {"C:\\P\\NOEXT", "C:", "\\P\\", "NOEXT", ""},
        {"C:\\P\\A.B.C", "C:", "\\P\\", "A.B", ".C"},
        {"C:\\SQUARE.DAT", "C:", "\\", "SQUARE", ".DAT"},
        {"report.out   ", "C:", "\\windows\\", "report", ".out"},
        {"..\\users\\plot.out", "C:", "\\users\\", "plot", ".out"},
        {long259, "C:", "\\", x252, ".dat"},
        {long259 + "x", "C:", "\\", x252, ".datx"},  // 260: still within the limit
        {long259 + "xx", "", "", "", ""},  // 261: beyond it, all parts blank
        {"", "", "", "", ""},
    };
    int failed = 0;
    // Every failing part of every case is printed, not only the first failure.
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        const Case& c = cases[k];
        const korval::PathParts parts = korval::splitPath(c.name);
        const std::string want[4] = {c.drive, c.directory, c.baseName, c.extension};
        const std::string got[4] = {trimmed(parts.drive.view()), trimmed(parts.directory.view()),
                                    trimmed(parts.baseName.view()), trimmed(parts.extension.view())};
        for (int p = 0; p < 4; ++p)
            if (got[p] != want[p]) {
                // %.40s caps the name at 40 characters so the long cases stay readable; k + 1
                // numbers cases from one, and p runs from 0 for the drive to 3 for the extension.
                std::printf("case %zu (%.40s): part %d is '%s', expected '%s'\n", k + 1, c.name.c_str(), p,
                            got[p].c_str(), want[p].c_str());
                failed = 1;
            }
    }
    // Pairs of names with whether sameAbsoluteName should take them as one; the second pair holds
    // bytes outside ASCII.
    const struct {
        const char *a, *b;
        bool same;
    } names[] = {{"C:\\A\\REPORT.OUT", "c:\\a\\report.out", true},
                 {"C:\\A\\R\xC9SULTAT.OUT", "C:\\A\\r\xE9sultat.out", true},
                 {"C:\\A\\REPORT.OUT", "C:\\A\\REPORT.OUT2", false}};
    for (const auto& n : names)
        if (korval::sameAbsoluteName(n.a, n.b) != n.same) {
            std::printf("sameAbsoluteName(%s, %s) is not %d\n", n.a, n.b, n.same);
            failed = 1;
        }
    // The exit code is failed, 0 when every case and pair passed and 1 otherwise.
    std::printf(failed ? "path cases: FAILED\n" : "path cases: passed\n");
    return failed;
}
