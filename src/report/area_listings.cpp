#include "report/area_listings.h"

#include <string_view>

#include "text/field_format.h"

namespace korval {

namespace {

constexpr int IdentifiersPerLine = 10;

void writeListing(OutputChannel& file, const ProblemData& data, std::string_view heading, const int* positions, int count) {
    for (int i = 0; i < 4; ++i) file.writeLine("");
    file.writeLine(Line().x(12).a(heading));
    file.writeLine("");
    // Ten identifiers a line; only the first line is indented.
    for (int first = 0; first < count; first += IdentifiersPerLine) {
        Line line;
        if (first == 0) line.x(10);
        for (int k = first; k < count && k < first + IdentifiersPerLine; ++k) {
            if (k > first) line.x(2);
            line.a(data.areas[static_cast<size_t>(positions[k])].areaId.view(), 4);
        }
        file.writeLine(line);
    }
}

}  // namespace

void writeAreaListings(const ProblemData& data, const AreaCheckLists& lists, OutputChannel& report, OutputChannel& trace) {
    constexpr std::string_view ShapeHeading = "THE SHAPE IS INCORRECT FOR THESE LOADED AREAS:";
    constexpr std::string_view BoundaryHeading = "THE FOLLOWING LOADED AREAS ARE NOT LOCATED AT A BOUNDARY LAYER:";
    if (lists.badShapeCount > 0) {
        for (OutputChannel* file : {&report, &trace})
            writeListing(*file, data, ShapeHeading, lists.badShape.data() + 1, lists.badShapeCount);
    }
    if (lists.notAtBoundaryCount > 0) {
        for (OutputChannel* file : {&report, &trace})
            writeListing(*file, data, BoundaryHeading, lists.notAtBoundary.data() + 1, lists.notAtBoundaryCount);
    }
    report.writeLine("1");
}

}  // namespace korval
