#include "report/trace_records.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "text/field_format.h"

namespace korval {

namespace {

// The 3-column fields of every position are formatted once, so that the
// up to 22,500 records of a full problem cost no formatting each.
class ProgressRecord {
public:
    explicit ProgressRecord(int largestPosition) {
        const std::string prefix = Line().x(5).a("COMPUTING AREA").str();
        const std::string middle = " AT POINT";
        static_assert(PrefixLength + FieldWidth + MiddleLength + FieldWidth == LineLength);
        std::memcpy(line_.data(), prefix.data(), PrefixLength);
        std::memcpy(line_.data() + PrefixLength + FieldWidth, middle.data(), MiddleLength);
        for (int p = 1; p <= largestPosition; ++p) {
            const std::string field = formatInteger(p, FieldWidth);
            std::memcpy(fields_[static_cast<size_t>(p)].data(), field.data(), FieldWidth);
        }
    }

    std::string_view of(int area, int point) {
        std::memcpy(line_.data() + PrefixLength, fields_[static_cast<size_t>(area)].data(), FieldWidth);
        std::memcpy(line_.data() + PrefixLength + FieldWidth + MiddleLength, fields_[static_cast<size_t>(point)].data(),
                    FieldWidth);
        return {line_.data(), LineLength};
    }

    static constexpr int MaxPosition = std::max(MaxAreas, MaxPoints);

private:
    static constexpr size_t PrefixLength = 19;  // 5 blanks and "COMPUTING AREA"
    static constexpr size_t MiddleLength = 9;   // " AT POINT"
    static constexpr size_t FieldWidth = 3;
    static constexpr size_t LineLength = 34;

    std::array<char, LineLength> line_{};
    std::array<std::array<char, FieldWidth>, MaxPosition + 1> fields_{};
};

}  // namespace

void writeProgressRecords(OutputChannel& trace, const ControlParameters& control) {
    const int areas = std::min(totalAreaCount(control), MaxAreas);
    const int points = std::min(loopCount(control.pointCount), MaxPoints);
    if (areas == 0 || points == 0) return;
    ProgressRecord record(std::max(areas, points));
    for (int i = 1; i <= areas; ++i)
        for (int j = 1; j <= points; ++j) trace.writeLine(record.of(i, j));
}

}  // namespace korval
