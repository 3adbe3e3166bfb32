#include "report/plot_records.h"

#include "text/field_format.h"

namespace korval {

void writeAreaBlockHeader(OutputChannel& plot, int32_t lastAreaOfBlock) {
    plot.writeLine("LDS");
    plot.writeLine(Line().freeInt(lastAreaOfBlock));
}

Line& appendAreaValues(Line& line, const LoadedArea& area) {
    return line.x(1)
        .i(area.shape, 3)
        .x(2)
        .f(area.centerX, 9, 2)
        .f(area.centerY, 9, 2)
        .f(area.lengthX, 7, 2)
        .f(area.lengthY, 8, 2)
        .f(area.slope, 7, 3)
        .x(4)
        .f(area.load, 7, 3)
        .f(area.elevation, 8, 2);
}

void writeAreaRecords(OutputChannel& plot, const LoadedArea& area) {
    plot.writeLine(area.areaId.view());
    Line values;
    plot.writeLine(appendAreaValues(values, area));
}

void writePointCountRecord(OutputChannel& plot, int32_t pointCount) { plot.writeLine(Line().freeInt(pointCount)); }

void writePointRecords(OutputChannel& plot, int position, const SettlementPoint& point, float totalSettlement) {
    plot.writeLine(Line().a("# ").i(position, 2));
    plot.writeLine(Line().freeReal(point.x).freeReal(point.y).freeReal(totalSettlement));
}

void writeClosingRecord(OutputChannel& plot) { plot.writeLine("END"); }

}  // namespace korval
