#include "report/report_frame.h"

#include <string>

#include "platform/path.h"
#include "text/field_format.h"

namespace korval {

namespace {

constexpr UnitLabels UsLabels{"FT", "KSF", "LB/FT**3", "UNIT", "WEIGHT ", "INCHES     ", "TOTAL(In.)"};
constexpr UnitLabels SiLabels{"M ", "KPA", " KG/M**3", "MASS", "DENSITY", "MILLIMETRES", "TOTAL(mm) "};

constexpr std::string_view MonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                           "July",    "August",   "September", "October", "November", "December"};

std::string rule(char c) { return std::string(73, c); }

std::string joinedName(const PathParts& parts) {
    return std::string(trimTrailingBlanks(parts.baseName.view())) + std::string(trimTrailingBlanks(parts.extension.view()));
}

}  // namespace

const UnitLabels& unitLabels(int32_t unitSystem) { return unitSystem == UnitSystemSI ? SiLabels : UsLabels; }

std::string_view continuationLabel(bool laterPage) { return laterPage ? "(CONT)" : "      "; }

void writePageBreak(OutputChannel& report) { report.writeLine("\f"); }

void writeTitleBlock(OutputChannel& report, const ControlParameters& control) {
    const std::string stars(42, '*');
    const std::string side = "*" + std::string(40, ' ') + "*";
    report.writeLine(Line().x(18).a(stars));
    report.writeLine(Line().x(18).a(side));
    report.writeLine(Line().x(18).a("*     FOUNDATION SETTLEMENT ANALYSIS     *"));
    report.writeLine(Line().x(18).a(side));
    report.writeLine(Line().x(18).a(stars));
    report.writeLine("");
    report.writeLine("");
    report.writeLine(Line().x(6).a(control.titleLine1.view()));
    report.writeLine(Line().x(8).a(control.titleLine2.view()));
    report.writeLine("");
    report.writeLine("");
}

void writePageHeader(OutputChannel& report, const ControlParameters& control, PageHeader variant) {
    writePageBreak(report);
    if (variant == PageHeader::B) report.writeLine("1");
    writeTitleBlock(report, control);
}

void writeOpeningBlock(OutputChannel& report, const JobFile& job, const LocalDateTime& now) {
    // The input data file's name goes through a 256-character field first.
    FixedText<256> inputName;
    inputName.assign(job.inputFileName.view());
    const PathParts input = splitPath(inputName.view());
    const PathParts output = splitPath(job.reportFileName.view());
    const PathParts plot = splitPath(job.plotFileName.view());

    report.writeLine(Line().x(5).a(rule('=')));
    report.writeLine("");
    report.writeLine(Line().x(20).a("  KORVAL for Windows, Version ").a(job.versionText.view(), 12));
    report.writeLine("");
    report.writeLine(Line().x(20).a("User Number      : ").i(job.userNumber, 10));
    report.writeLine("");
    report.writeLine(Line().x(20).a("   A Program for Analysis of Foundation Settlement "));
    report.writeLine(Line().x(20).a("Settlement engine rewritten in modern C++"));
    report.writeLine(Line().x(20).a("Free software; see LICENSE for the terms."));
    report.writeLine("");
    report.writeLine(Line().x(5).a(rule('=')));
    report.writeLine("");
    report.writeLine("");
    report.writeLine(Line().x(5).a("Project description and notes:"));
    report.writeLine("");
    report.writeLine(Line().x(5).a(trimTrailingBlanks(job.userLine1.view())));
    report.writeLine(Line().x(5).a(trimTrailingBlanks(job.userLine2.view())));
    report.writeLine("");
    report.writeLine(Line()
                         .x(5)
                         .a("Path to file locations      : ")
                         .a(trimTrailingBlanks(input.drive.view()))
                         .a(trimTrailingBlanks(input.directory.view())));
    report.writeLine(Line().x(5).a("Name of input data file     : ").a(joinedName(input)));
    report.writeLine(Line().x(5).a("Name of output file         : ").a(joinedName(output)));
    report.writeLine(Line().x(5).a("Name of plot output file    : ").a(joinedName(plot)));
    report.writeLine("");
    report.writeLine(Line().x(5).a(rule('-')));
    report.writeLine(Line().x(26).a("Time and Date of Analysis"));
    report.writeLine(Line().x(5).a(rule('-')));
    report.writeLine("");
    const std::string_view month = now.month >= 1 && now.month <= 12 ? MonthNames[now.month - 1] : std::string_view{};
    report.writeLine(Line()
                         .x(15)
                         .a("Date:  ")
                         .a(month)
                         .x(1)
                         .i(now.day, 2, 2)
                         .a(", ")
                         .i(now.year, 4)
                         .x(5)
                         .a("Time:  ")
                         .i(now.hour, 2, 2)
                         .a(":")
                         .i(now.minute, 2, 2)
                         .a(":")
                         .i(now.second, 2, 2));
}

}  // namespace korval
