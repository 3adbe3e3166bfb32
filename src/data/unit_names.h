// The names of the units a problem's numbers are in, as every host of the
// library spells them to a user: the JSON and CSV results, the pictures, the
// calculation report, the checks' messages and the Python package. One
// table, so that a pressure is "kPa" wherever a user reads it. The report,
// plot and trace files keep their own upper-case labels (report/); those
// files' bytes never change.
//
// Given a unit system code as read; 2 is S.I., every other code computes
// as U.S. and is named so.
#pragma once

#include <cstdint>

namespace korval {

struct UnitNames {
    const char* length;      // coordinates, sizes, depths: ft, m
    const char* pressure;    // loads of rectangles and circles, stresses: ksf, kPa
    const char* settlement;  // in, mm
    const char* force;       // a 2:1 area's total load (pressure x area): kip, kN
    const char* unitWeight;  // as the input gives it: lb/ft3, kN/m3
    const char* area;        // a footprint: ft2, m2
};

const UnitNames& unitNames(int32_t unitSystem);

}  // namespace korval
