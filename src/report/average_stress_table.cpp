#include "report/average_stress_table.h"

#include <algorithm>

#include "report/report_frame.h"
#include "text/field_format.h"

namespace korval {

namespace {

constexpr int PointsPerPage = 7;
constexpr int SublayersPerPage = 18;

void writePage(const ProblemData& data, OutputChannel& report, bool laterPage, int firstPoint, int lastPoint,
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

void writeAverageStressTable(const ProblemData& data, OutputChannel& report) {
    const int points = std::min(loopCount(data.control.pointCount), MaxPoints);
    const int sublayers = std::min(loopCount(data.control.sublayerCount), MaxSublayers);
    if (points < 1 || sublayers < 1) return;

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
