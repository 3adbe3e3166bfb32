#include "report/area_listings.h"
namespace korval {
void writeAreaListings(const ProblemData&, const AreaCheckLists&, OutputFile&, OutputFile&) {}
}  // namespace korval
