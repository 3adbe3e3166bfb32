// The plan view: a PlanScene drawn as a standalone SVG document.
//
// The problem's title lines head it and a footer names the input file, the
// date of the run and the units. Loaded areas are drawn to scale (rotated
// rectangles, circles, 2:1 areas as dashed footprints); settlement points as
// markers coloured by their total and labelled with their number and value;
// a colour bar; axes with equal scales, Y up. Contours come from a map of
// computed values alone (the scene's map): filled bands, labelled isolines,
// the steepest slope between adjacent nodes. Without a map no contours are
// drawn and the legend says how to get them; nothing is interpolated between
// the problem's points. Under the frame the maximum settlement, the map's
// figures or why there is no map, then notes of what could not be drawn or
// labelled. Same scene, same bytes.
#pragma once

#include <string>
#include <vector>

#include "plan_layout.h"
#include "plot_scene.h"

namespace korval::pictures {

std::string renderPlanView(const PlanScene& scene);

// The sentences written under the frame (and in the calculation report):
// with a map, its grid, its largest settlement, its largest angular
// distortion (the steepest slope between adjacent nodes) and the largest
// settlement of the problem's points; without one, the maximum settlement
// of the points and why there are no contours, differential settlements or
// angular distortions.
std::vector<std::string> planResultLines(const PlanScene& scene, const PlanLayout& layout);

}  // namespace korval::pictures
