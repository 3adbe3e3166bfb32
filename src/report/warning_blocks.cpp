#include "report/warning_blocks.h"

#include "text/field_format.h"

namespace korval {

void writeWarningBlock(OutputChannel& file, const PressureRangeWarning& warning) {
    file.writeLine("");
    file.writeLine("");
    file.writeLine("*********** WARNING *************");
    file.writeLine(Line().a(" THE CALCULATED STRESS ").f(warning.finalPressure, 10, 4));
    if (warning.side == PressureRangeSide::AboveLargest)
        file.writeLine(Line().a(" IS HIGHER THAN THE LARGEST PRESSURE").f(warning.curvePressure, 10, 4));
    else
        file.writeLine(Line().a(" IS SMALLER THAN THE SMALLEST PRESSURE").f(warning.curvePressure, 10, 4));
    file.writeLine(Line().a(" ON THE SOIL COMPRESSIBILITY CURVE NUMBER").i(warning.curve, 5));
    file.writeLine(" ADD NEW PRESSURE DATA.");
    file.writeLine("");
}

}  // namespace korval
