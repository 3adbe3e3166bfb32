#include "data/input_reader.h"
namespace korval {
ReadResult readInputData(ProblemData&, InputFile&) { return {}; }
float sublayersOfLayer(float) { return 0.0f; }
}  // namespace korval
