// The average stress increase of every sublayer under every point, and
// Table 6.
//
// Given: stressIncrease at the top, centre and bottom of every sublayer, the
// points' numbers and first sublayers, the centre depths, the unit system.
// Returns: averageStressIncrease[point][sublayer]; the pages of Table 6 on
// the report.
// Notes:
//  - Simpson's rule in single precision, in the order 4 x centre + top +
//    bottom, then / 6; 0.0 for the sublayers above a point's first sublayer.
//  - Nothing at all, neither averages nor table, without points or without
//    sublayers. Counts are held to the tables' capacities.
//  - Points go across the page seven at a time, sublayers down it eighteen
//    at a time; every group of sublayers of every block of points is a page,
//    block after block. Only the table's first page has blanks where the
//    later ones say "(CONT)".
#include "stress/average_stress.h"

#include <algorithm>

#include "report/field_format.h"
#include "report/report_frame.h"

namespace korval {

namespace {

constexpr int PointsPerPage = 7;
constexpr int SublayersPerPage = 18;

void computeAverages(ProblemData& data, int points, int sublayers) {
    for (int j = 1; j <= points; ++j) {
        const auto& s = data.stressIncrease[static_cast<size_t>(j)];
        auto& average = data.averageStressIncrease[static_cast<size_t>(j)];
        const int first = data.points[static_cast<size_t>(j)].firstSublayer;
        for (int i = 1; i <= sublayers; ++i) {
            const size_t top = static_cast<size_t>(2 * i - 1);
            average[static_cast<size_t>(i)] = i < first ? 0.0f : ((4.0f * s[top + 1] + s[top]) + s[top + 2]) / 6.0f;
        }
    }
}

void writePage(const ProblemData& data, OutputFile& report, bool laterPage, int firstPoint, int lastPoint,
               int firstSublayer, int lastSublayer) {
    const UnitLabels& labels = unitLabels(data.control.unitSystem);
    writePageHeader(report, data.control, PageHeader::B);
    report.writeLine(Line().x(6).a("TABLE 6 = AVERAGE STRESS INCREASE ").a(continuationLabel(laterPage), 6));
    report.writeLine("");
    report.writeLine("");
    report.writeLine(Line().x(6).a("SETTLEMENT"));
    Line numbers;
    numbers.x(7).a("POINT NO.").x(2);
    for (int j = firstPoint; j <= lastPoint; ++j) numbers.x(6).i(data.points[static_cast<size_t>(j)].pointNumber, 2);
    report.writeLine(numbers);
    report.writeLine("");
    report.writeLine(Line().x(8).a("DEPTH, ").a(labels.length, 2).x(20).a("STRESS, ").a(labels.stress, 3));
    for (int i = firstSublayer; i <= lastSublayer; ++i) {
        report.writeLine("");
        Line row;
        row.x(8).f(data.depthPoints[static_cast<size_t>(2 * i)], 7, 2).x(5);
        for (int j = firstPoint; j <= lastPoint; ++j)
            row.f(data.averageStressIncrease[static_cast<size_t>(j)][static_cast<size_t>(i)], 8, 3);
        report.writeLine(row);
    }
}

}  // namespace

void writeAverageStressTable(ProblemData& data, OutputFile& report) {
    const int points = std::min(loopCount(data.control.pointCount), MaxPoints);
    const int sublayers = std::min(loopCount(data.control.sublayerCount), MaxSublayers);
    if (points < 1 || sublayers < 1) return;

    computeAverages(data, points, sublayers);

    bool laterPage = false;
    for (int firstPoint = 1; firstPoint <= points; firstPoint += PointsPerPage) {
        const int lastPoint = std::min(firstPoint + PointsPerPage - 1, points);
        for (int firstSublayer = 1; firstSublayer <= sublayers; firstSublayer += SublayersPerPage) {
            const int lastSublayer = std::min(firstSublayer + SublayersPerPage - 1, sublayers);
            writePage(data, report, laterPage, firstPoint, lastPoint, firstSublayer, lastSublayer);
            laterPage = true;
        }
    }
}

}  // namespace korval
