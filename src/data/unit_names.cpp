/*
 * Two constant name tables. Only code UnitSystemSI gets the S.I. names; any other code gets the
 * U.S. names.
 */
#include "data/unit_names.h"

#include "data/problem_data.h"

namespace korval {

namespace {
constexpr UnitNames US{"ft", "ksf", "in", "kip", "lb/ft3", "ft2"};
constexpr UnitNames SI{"m", "kPa", "mm", "kN", "kN/m3", "m2"};
}  // namespace

const UnitNames& unitNames(int32_t unitSystem) { return unitSystem == UnitSystemSI ? SI : US; }

}  // namespace korval
