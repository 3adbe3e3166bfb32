// The pictures' scenes from a run's results, through the C API: loads,
// positions, units and titles as the run holds them, never from fixed-width
// fields that may hold asterisks.
#pragma once

#include <string>

#include "korval/api.h"
#include "plot_scene.h"

namespace korval::cli {

// The heading of a run's pictures: the problem's title lines, the input's
// name as the user gave it, and the date of the run.
SceneHeading sceneHeadingFromRun(const korval_run* run, const std::string& inputName, const std::string& runDate);

// Both groups of areas and every point with its total; after a normal run.
PlanScene planSceneFromRun(const korval_run* run, SceneHeading heading);

// Every point's sublayers with their pressures, curve ranges and settlements,
// the layer boundaries and the load levels; after a normal run.
ProfileScene profileSceneFromRun(const korval_run* run, SceneHeading heading);

}  // namespace korval::cli
