#include "report/input_tables.h"

#include <algorithm>

#include "text/field_format.h"
#include "report/plot_records.h"
#include "report/report_frame.h"

namespace korval {

namespace {

constexpr int CurvesPerPage = 7;
constexpr int AreasPerPage = 136;

void writeControlAndProfileTables(const ProblemData& data, OutputChannel& report) {
    const ControlParameters& c = data.control;
    const UnitLabels& labels = unitLabels(c.unitSystem);
    writePageHeader(report, c, PageHeader::A);
    report.writeLine(Line().x(6).a("TABLE 1 - PROBLEM CONTROL PARAMETERS"));
    report.writeLine("");
    report.writeLine(Line().x(11).a("COMPUTATION UNITS                   =").i(c.unitSystem, 4));
    report.writeLine(Line().x(11).a("     1 = U.S. GRAVITATIONAL SYSTEM"));
    report.writeLine(Line().x(11).a("     2 = S.I. ABSOLUTE SYSTEM"));
    report.writeLine(Line().x(11).a("NUMBER OF SOIL LAYERS               =").i(c.layerCount, 4));
    report.writeLine(Line().x(11).a("NUMBER OF SOIL COMPRESSIBILITIES    =").i(c.curveCount, 4));
    report.writeLine(Line().x(11).a("NUMBER OF SETTLEMENT POINTS         =").i(c.pointCount, 4));
    report.writeLine(Line().x(11).a("NUMBER OF LOADED AREAS              =").i(c.areaCount, 4));
    for (int i = 0; i < 4; ++i) report.writeLine("");

    report.writeLine(Line().x(6).a("TABLE 2 - SOIL AND LAYER INFORMATION"));
    report.writeLine("");
    report.writeLine(Line()
                         .x(6)
                         .a("SOIL  DEPTH TO   LAYER   LAYER")
                         .x(4)
                         .a(labels.unitWeightHeading1)
                         .x(3)
                         .a("SOIL OVERBURDEN INIT VERTICAL"));
    report.writeLine(Line()
                         .x(3)
                         .a("SUBLAYER  CENTER  THICKNESS")
                         .a(" THICK.")
                         .x(2)
                         .a(labels.unitWeightHeading2)
                         .a(" COMP  PRESSURE   STRAIN (F0)"));
    report.writeLine(Line()
                         .x(7)
                         .a("NO.")
                         .x(5)
                         .a(labels.length)
                         .x(8)
                         .a(labels.length)
                         .x(4)
                         .a("FACTOR ")
                         .a(labels.unitWeight)
                         .a("  NO.")
                         .x(4)
                         .a(labels.stress)
                         .x(11)
                         .a("%"));
    report.writeLine("");
    for (int m = 1; m <= c.sublayerCount; ++m) {
        const Sublayer& sub = data.sublayers[static_cast<size_t>(m)];
        report.writeLine(Line()
                             .x(6)
                             .i(sub.sublayerNumber, 3)
                             .f(sub.centerDepth, 10, 2)
                             .f(sub.thickness, 10, 2)
                             .f(sub.thicknessFactor, 7, 2)
                             .f(sub.unitWeight, 10, 2)
                             .i(sub.curveIndex, 4)
                             .f(sub.overburdenPressure, 10, 3)
                             .x(4)
                             .f(sub.initialStrain, 8, 3, 2));
    }
}

void writeZeroPressureMessage(OutputChannel& report) {
    report.writeLine("");
    report.writeLine("");
    report.writeLine("************ERROR**************");
    report.writeLine("THE VERTICAL PRESSURE SHOULD BE GREATER THAN 0.0");
    report.writeLine("");
    report.writeLine("");
}

// False after the row of the zero-pressure pair, which ends the tables.
bool writeCurve(const ProblemData& data, int j, OutputChannel& report, CurvePair zeroPressure) {
    const CompressibilityCurve& curve = data.curves[static_cast<size_t>(j)];
    report.writeLine("");
    report.writeLine(Line().x(6).a("SOIL COMPRESSIBILITY NO.").i(curve.curveLabel, 3));
    report.writeLine(Line().x(16).a(curve.description.view()));
    report.writeLine("");
    if (curve.pairCount < 2) {
        const float v = curve.slope * 100.0f;
        if (v >= 0.0f)
            report.writeLine(Line().x(13).a("THE SLOPE OF THE F(%)-LOG P CURVE IS ").f(v, 6, 3));
        else
            report.writeLine(Line().x(13).a("THE SLOPE OF THE F(%)-P CURVE IS ").f(-v, 6, 3));
        report.writeLine("");
        return true;
    }
    report.writeLine("");
    report.writeLine("");
    report.writeLine(Line().x(6).a("     F              P"));
    report.writeLine(Line().x(6).a("    (%)          ").a(unitLabels(data.control.unitSystem).stress));
    for (int k = 1; k <= curve.pairCount; ++k) {
        const float pressure = curve.pressure[static_cast<size_t>(k)];
        report.writeLine(Line().x(6).f(curve.strain[static_cast<size_t>(k)] * 100.0f, 10, 3).x(4).f(pressure, 10, 3));
        if (j == zeroPressure.curve && k == zeroPressure.pair) {
            writeZeroPressureMessage(report);
            return false;
        }
    }
    return true;
}

bool writeCurveTable(const ProblemData& data, OutputChannel& report, CurvePair zeroPressure) {
    const int count = data.control.curveCount;
    for (int first = 1; first <= count; first += CurvesPerPage) {
        writePageHeader(report, data.control, PageHeader::A);
        report.writeLine(
            Line().x(6).a("TABLE 3 - SOIL COMPRESSIBILITY SOURCE AND DATA").a(continuationLabel(first > 1)));
        report.writeLine("");
        const int last = std::min(count, first + CurvesPerPage - 1);
        for (int j = first; j <= last; ++j)
            if (!writeCurve(data, j, report, zeroPressure)) return false;
    }
    return true;
}

void writePointTable(const ProblemData& data, OutputChannel& report) {
    const UnitLabels& labels = unitLabels(data.control.unitSystem);
    writePageHeader(report, data.control, PageHeader::A);
    report.writeLine(Line().x(6).a("TABLE 4 - SETTLEMENT POINT DATA"));
    report.writeLine("");
    report.writeLine(Line().x(6).a("POINT   POINT COORDINATES   LAYER"));
    report.writeLine(Line().x(6).a(" NO,       X          Y      NO.*"));
    report.writeLine(Line().x(17).a(labels.length).x(9).a(labels.length));
    report.writeLine("");
    for (int i = 1; i <= data.control.pointCount; ++i) {
        const SettlementPoint& point = data.points[static_cast<size_t>(i)];
        report.writeLine(
            Line().x(7).i(point.pointNumber, 2).x(3).f(point.x, 8, 2).x(2).f(point.y, 8, 2).x(5).i(point.startLayer, 2));
    }
    report.writeLine("");
    report.writeLine(Line().x(6).a("* NUMBER OF SOIL LAYER AT WHICH SETTLEMENT ").a("COMPUTATION BEGINS"));
}

// Table 5, with the plot data file's area records after each row.
void writeAreaTable(const ProblemData& data, OutputChannel& report, OutputChannel& plot) {
    const int count = data.control.areaCount;
    if (count <= 0) {
        writeAreaBlockHeader(plot, 0);
        return;
    }
    const UnitLabels& labels = unitLabels(data.control.unitSystem);
    for (int first = 1; first <= count; first += AreasPerPage) {
        const int last = std::min(count, first + AreasPerPage - 1);
        writePageHeader(report, data.control, PageHeader::B);
        report.writeLine(Line().x(6).a("TABLE 5 - LOADED AREA INFORMATION").x(1).a(continuationLabel(first > 1)));
        report.writeLine("");
        report.writeLine(Line().x(6).a("AREA AREA  LOADED AREA CENTER   AREA DIMEN.   AREA").x(3).a("SUSTAINED   AREA"));
        report.writeLine(Line().x(7).a("ID  SHAPE  X-COORD  Y-COORD   ").a("XLEN    YLEN  SLOPE    LOADING    ELEV"));
        report.writeLine(Line()
                             .x(21)
                             .a(labels.length)
                             .x(7)
                             .a(labels.length)
                             .x(6)
                             .a(labels.length)
                             .x(6)
                             .a(labels.length)
                             .x(14)
                             .a(labels.stress)
                             .x(7)
                             .a(labels.length));
        report.writeLine("");
        writeAreaBlockHeader(plot, last);
        for (int i = first; i <= last; ++i) {
            const LoadedArea& area = data.areas[static_cast<size_t>(i)];
            Line row;
            row.x(6).a(area.areaId.view(), 4);
            report.writeLine(appendAreaValues(row, area));
            writeAreaRecords(plot, area);
        }
    }
}

}  // namespace

void writeInputSummary(const ProblemData& data, OutputChannel& report, OutputChannel& plot, CurvePair zeroPressure) {
    writeControlAndProfileTables(data, report);
    if (!writeCurveTable(data, report, zeroPressure)) return;
    writePointTable(data, report);
    writeAreaTable(data, report, plot);
}

}  // namespace korval
