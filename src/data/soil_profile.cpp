#include "data/soil_profile.h"
namespace korval {
void prepareSoilProfile(ProblemData&) {}
}  // namespace korval
