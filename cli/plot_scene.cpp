#include "plot_scene.h"

#include <cctype>

namespace korval::cli {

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

PlanScene planSceneFromPlotData(const PlotData& data, SceneUnits units, SceneHeading heading) {
    PlanScene scene;
    scene.heading = std::move(heading);
    scene.units = units;
    for (const PlotArea& a : data.areas) {
        SceneArea s;
        s.id = a.id;
        s.shape = a.shape == PlotShapeCircle ? SceneShape::Circle : SceneShape::Rectangle;
        if (a.geometryKnown) {
            s.centerX = a.centerX;
            s.centerY = a.centerY;
            s.lengthX = a.lengthX;
            s.lengthY = a.lengthY;
            s.slope = a.slope;
        }
        if (a.loadKnown) s.load = a.load;
        if (a.elevationKnown) s.level = a.elevation;
        scene.areas.push_back(s);
    }
    for (const PlotPoint& p : data.points) {
        ScenePoint s;
        s.number = p.position;
        if (p.locationKnown) {
            s.x = p.x;
            s.y = p.y;
        }
        if (p.totalKnown) s.total = p.total;
        scene.points.push_back(s);
    }
    scene.sourceNotes = data.warnings;
    return scene;
}

}  // namespace korval::cli
