// The depth profiles: a ProfileScene drawn as a standalone SVG document, one
// small panel per settlement point, all on the same depth and pressure
// scales so that the points can be compared at a glance.
//
// Each panel has two tracks against depth (downward from the surface):
// pressures — the overburden pressure, the stress increase, the final
// pressure, and the pressure range of each sublayer's curve shaded — and the
// settlement of the soil at each depth (the counted sublayers below it
// summed, so the total at the top). Layer boundaries, the load levels and
// the first counted sublayer are marked; sublayers whose final pressure left
// their curve's range are flagged in red. The page carries the problem's
// title lines and a footer with the input's name, the run's date and the
// units. Same scene, same bytes.
#pragma once

#include <string>

#include "plot_scene.h"

namespace korval::pictures {

std::string renderProfiles(const ProfileScene& scene);

}  // namespace korval::pictures
