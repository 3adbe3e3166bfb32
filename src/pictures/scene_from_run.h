// The pictures' scenes from a run's results, through the C API: loads,
// positions, units and titles as the run holds them, never from fixed-width
// fields that may hold asterisks.
#pragma once

#include <string>
#include <vector>

#include "korval/api.h"
#include "korval/map.h"
#include "plot_scene.h"

namespace korval::pictures {

// The heading of a run's pictures: the problem's title lines, the input's
// name as the user gave it, and the date of the run.
SceneHeading sceneHeadingFromRun(const korval_run* run, const std::string& inputName, const std::string& runDate);

// Both groups of areas and every point with its total; after a normal run.
PlanScene planSceneFromRun(const korval_run* run, SceneHeading heading);

// A computed map's nodes, values and flags as the scene holds them.
void sceneMapOf(const korval_map* map, SceneMap& out);

// The plan view's map of a run that ended normally (korval_map_compute_plan:
// within its budget, through the engine's own path) into scene.map, or why
// there is none into scene.mapNote. Throws std::bad_alloc when memory runs
// out.
void addPlanMap(const korval_run* run, PlanScene& scene);

// The parts of the scenes that are derived from the run's data rather than
// read from it; the JSON document carries them as they are, so that a
// picture drawn from it is the run's own.
//
// The depth from which a 2:1 area's load spreads, as the engine takes it
// (korval_spread_depth); NaN for an area of the first group or an unknown
// spread level.
double spreadDepthOf(const korval_area& area);
// The bottom of every layer that has sublayers, top to bottom; none before
// the run has cut the profile.
std::vector<SceneLayerBoundary> layerBoundariesFromRun(const korval_run* run);
// The distinct levels the first group's areas act at and the depths the
// 2:1 areas spread from, in depth order, each labelled with what acts there.
std::vector<SceneLoadLevel> loadLevelsFromRun(const korval_run* run);
// The pressures of a tabulated curve's first and last pair (curve by
// position); false, with both unknown, for a slope curve.
bool curvePressureRange(const korval_run* run, int curve, double& low, double& high);

// Every point's sublayers with their pressures, curve ranges and settlements,
// the layer boundaries and the load levels; after a normal run.
ProfileScene profileSceneFromRun(const korval_run* run, SceneHeading heading);

}  // namespace korval::pictures
