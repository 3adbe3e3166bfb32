// The input data file reader: fills ProblemData in the file's record order,
// echoes what it reads to the console, checks every first-group loaded area
// for its shape and level, and notes the line every value came from.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/problem_data.h"
#include "data/record_reader.h"
#include "platform/channel.h"
#include "platform/console.h"

namespace korval {

// Positions (within the first group) of the areas that failed a check.
struct AreaCheckLists {
    std::array<int, MaxAreas + 1> badShape{};
    int badShapeCount = 0;
    std::array<int, MaxAreas + 1> notAtBoundary{};
    int notAtBoundaryCount = 0;
    bool empty() const { return badShapeCount == 0 && notAtBoundaryCount == 0; }
};

// The lines of the values of one record, in the record's order; 0 for a
// value that was not read.
struct ValueLines {
    std::array<int32_t, 10> of{};
};

// Where every value of the input data file stood, and the values the
// reader converts as they were written, for a checker that points at them.
struct InputOrigin {
    int32_t titleLine1 = 0;
    int32_t titleLine2 = 0;
    int32_t unitSystem = 0;
    ValueLines counts;  // layers, curves, points, first-group areas
    // Number, bottom depth, unit weight, curve, thickness factor.
    std::array<ValueLines, MaxLayers + 1> layers{};
    // The unit weight as written (S.I. weights are stored as mass density).
    std::array<float, MaxLayers + 1> unitWeightAsWritten{};
    struct Curve {
        int32_t label = 0;
        int32_t pairCount = 0;
        int32_t description = 0;
        int32_t slope = 0;
        std::array<std::array<int32_t, 2>, MaxPairsPerCurve + 1> pairs{};  // strain, pressure
    };
    std::array<Curve, MaxCurves + 1> curves{};
    // Number, x, y, start layer.
    std::array<ValueLines, MaxPoints + 1> points{};
    // First group: identifier, shape, centre x, centre y, length x, length y,
    // slope, load, elevation. Second group: number, centre x, centre y,
    // length x, length y, elevation, upper depth, lower depth, total load.
    std::array<ValueLines, MaxAreas + 1> areas{};
    int32_t twoToOneAreaCount = 0;
    int32_t spreadLevel = 0;
    // With ReadOptions::keepText: every line read, as written (lines[0] is
    // line 1; text records cut to their fields keep their whole line here),
    // and where every value stood in them.
    std::vector<std::string> lines;
    std::vector<ValueSpan> values;
};

enum class ReadOutcome { Complete, CurveTooLong, LoadedAreaErrors, InputError };

struct ReadResult {
    ReadOutcome outcome = ReadOutcome::Complete;
    AreaCheckLists lists;
    InputError error;
};

struct ReadOptions {
    // A run stops at a curve of more than 48 pairs and, after the first
    // group of areas, at areas that failed their checks. A checker reads on
    // to the end instead (a long curve's pairs past the 48th are read and
    // dropped) and still gets the outcome the run would have had.
    bool readToTheEnd = false;
    // Keep the lines and the places of the values in InputOrigin.
    bool keepText = false;
};

ReadResult readInputData(ProblemData& data, InputChannel& input, const Console& console,
                         InputOrigin* origin = nullptr, ReadOptions options = {});

// The first sublayer counted under a point that starts at startLayer: the
// nearest integer, halves away from zero, to twice the depth of the
// boundary above the start layer; 0 for a start layer outside the profile.
// The reader sets it for every point; a map sets it for its nodes.
int32_t firstSublayerOf(const ProblemData& data, int32_t startLayer);

}  // namespace korval
