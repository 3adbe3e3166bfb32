#include "plot_scene.h"

#include <cctype>

namespace korval::pictures {

bool parseSceneUnits(const std::string& text, SceneUnits& units) {
    std::string t;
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
    if (units == SceneUnits::Si) return {"M", "MILLIMETRES", "KPA", "KN", "S.I. units", 1000.0};
    return {"FT", "INCHES", "KSF", "KIPS", "U.S. units", 12.0};
}

}  // namespace korval::pictures
