/*
 * Maps a units name to SceneUnits and gives, for either system, the library's unit names plus the
 * display name and settlement-per-length factor.
 */
#include "plot_scene.h"

#include <cctype>

#include "korval/api.h"

namespace korval::pictures {

bool parseSceneUnits(const std::string& text, SceneUnits& units) {
    std::string t;
    // Lowercasing a copy lets "US", "Us" and "us" all match; units is written only on a match, so
    // false leaves it unchanged.
    for (char c : text) t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (t == "us") {
        units = SceneUnits::Us;
        return true;
    }
    if (t == "si") {
        units = SceneUnits::Si;
        return true;
    }
    return false;
}

SceneUnitLabels sceneUnitLabels(SceneUnits units) {
    // The library's names of the units, as every host spells them.
    const int system = units == SceneUnits::Si ? 2 : 1;
    const auto name = [system](int kind) { return korval_unit_name(system, kind); };
    // The last value is 1000 for Si and 12 for Us.
    return {name(KORVAL_UNIT_LENGTH),
            name(KORVAL_UNIT_SETTLEMENT),
            name(KORVAL_UNIT_PRESSURE),
            name(KORVAL_UNIT_FORCE),
            name(KORVAL_UNIT_UNIT_WEIGHT),
            units == SceneUnits::Si ? "S.I. units" : "U.S. units",
            units == SceneUnits::Si ? 1000.0 : 12.0};
}

}  // namespace korval::pictures
