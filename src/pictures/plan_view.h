// The plan view: a PlanScene drawn as a standalone SVG document.
//
// The problem's title lines head it and a footer names the input file, the
// date of the run and the units. Loaded areas are drawn to scale (rotated
// rectangles, circles, 2:1 areas as dashed footprints), shaded by their load;
// settlement points as markers coloured by their total and labelled with
// their number and value; contours of the total through a triangulation of
// the points; a colour bar; axes with equal scales, Y up. Under the frame the
// maximum settlement and the largest differential settlement and angular
// distortion between neighbouring points, then notes of what could not be
// drawn or labelled. Same scene, same bytes.
#pragma once

#include <string>
#include <vector>

#include "plan_layout.h"
#include "plot_scene.h"

namespace korval::pictures {

std::string renderPlanView(const PlanScene& scene);

// The sentences written under the frame: the maximum settlement, the largest
// differential settlement between neighbouring points with its angular
// distortion, and the largest angular distortion when another pair has it.
std::vector<std::string> planResultLines(const PlanScene& scene, const PlanLayout& layout);

}  // namespace korval::pictures
