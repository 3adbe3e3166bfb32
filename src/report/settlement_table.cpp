// Table 7, the computed settlements, and the point records of the plot file.
//
// Given: the points, the sublayers' centre depths, the sublayer and total
// settlements.
// Writes: the table to the report, the points' records to the plot file.
// Notes:
//  - Points go across the page in blocks of 7, sublayers down the page in
//    pages of 18 within each block. The total line of a block follows its
//    last row on the same page; with no sublayers a block is only an empty
//    line and its total line, with no page header.
//  - The continuation label turns to "(CONT)" after the table's first page,
//    for every later page of whichever block.
//  - The plot file gets each block's point records right after the block,
//    so it lists the points in the order of the table.
#include "report/settlement_table.h"

#include <algorithm>

#include "text/field_format.h"
#include "report/plot_records.h"
#include "report/report_frame.h"

namespace korval {

namespace {

constexpr int PointsPerBlock = 7;
constexpr int SublayersPerPage = 18;

struct PointBlock {
    int first;  // position of the block's first point
    int last;   // position of its last point
};

void writePage(const ProblemData& data, OutputChannel& report, const PointBlock& block, int firstSublayer,
               int lastSublayer, bool laterPage) {
    const UnitLabels& labels = unitLabels(data.control.unitSystem);
    writePageHeader(report, data.control, PageHeader::A);
    report.writeLine(Line()
                         .x(6)
                         .a("TABLE 7 - COMPUTED SETTLEMENT IN ")
                         .a(labels.settlement, 11)
                         .a(continuationLabel(laterPage), 6));
    report.writeLine("");
    report.writeLine("");
    report.writeLine(Line().x(6).a("SETTLEMENT"));
    Line numbers;
    numbers.x(7).a("POINT NO.").x(2);
    for (int p = block.first; p <= block.last; ++p) numbers.x(6).i(data.points[static_cast<size_t>(p)].pointNumber, 2);
    report.writeLine(numbers);
    report.writeLine("");
    report.writeLine(Line().x(8).a("DEPTH, ").a(labels.length, 2));
    for (int s = firstSublayer; s <= lastSublayer; ++s) {
        report.writeLine("");
        Line row;
        row.x(8).f(data.sublayers[static_cast<size_t>(s)].centerDepth, 7, 3).x(5);
        for (int p = block.first; p <= block.last; ++p)
            row.f(data.sublayerSettlement[static_cast<size_t>(p)][static_cast<size_t>(s)], 8, 3);
        report.writeLine(row);
    }
}

void writeTotalLine(const ProblemData& data, OutputChannel& report, const PointBlock& block) {
    report.writeLine("");
    Line totals;
    totals.x(10).a(unitLabels(data.control.unitSystem).total, 10);
    for (int p = block.first; p <= block.last; ++p) totals.f(data.totalSettlement[static_cast<size_t>(p)], 8, 3);
    report.writeLine(totals);
}

}  // namespace

void writeSettlementTable(const ProblemData& data, OutputChannel& report, OutputChannel& plot) {
    const int points = std::min(loopCount(data.control.pointCount), MaxPoints);
    const int sublayers = std::min(loopCount(data.control.sublayerCount), MaxSublayers);
    bool laterPage = false;

    for (int first = 1; first <= points; first += PointsPerBlock) {
        const PointBlock block{first, std::min(first + PointsPerBlock - 1, points)};
        for (int top = 1; top <= sublayers; top += SublayersPerPage) {
            writePage(data, report, block, top, std::min(top + SublayersPerPage - 1, sublayers), laterPage);
            laterPage = true;
        }
        writeTotalLine(data, report, block);
        for (int p = block.first; p <= block.last; ++p)
            writePointRecords(plot, p, data.points[static_cast<size_t>(p)], data.totalSettlement[static_cast<size_t>(p)]);
    }
}

}  // namespace korval
