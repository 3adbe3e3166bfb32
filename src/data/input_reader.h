// The input data file reader: fills ProblemData in the file's record order,
// echoes what it reads to the console, and checks every first-group loaded
// area for its shape and level.
#pragma once

#include <string>

#include "data/problem_data.h"
#include "platform/channel.h"

namespace korval {

// Positions (within the first group) of the areas that failed a check.
struct AreaCheckLists {
    std::array<int, MaxAreas + 1> badShape{};
    int badShapeCount = 0;
    std::array<int, MaxAreas + 1> notAtBoundary{};
    int notAtBoundaryCount = 0;
    bool empty() const { return badShapeCount == 0 && notAtBoundaryCount == 0; }
};

// Where and why the file could not be read.
struct InputError {
    int line = 0;          // 1-based line of the file, 0 at the end of the file
    std::string record;    // e.g. "layer 3"
    std::string expected;  // e.g. "a real number (bottom depth)"
    std::string found;     // e.g. "'1.2.3'" or "the end of the file"
};

enum class ReadOutcome { Complete, CurveTooLong, LoadedAreaErrors, InputError };

struct ReadResult {
    ReadOutcome outcome = ReadOutcome::Complete;
    AreaCheckLists lists;
    InputError error;
};

ReadResult readInputData(ProblemData& data, InputChannel& input);

// The number of sublayers a layer of thickness T is cut into (zero or less
// for no sublayer), computed in single precision.
float sublayersOfLayer(float thickness);

}  // namespace korval
