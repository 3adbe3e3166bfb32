// The depth profiles: a ProfileScene drawn as standalone SVG pages, one
// panel per settlement point, at most six panels (two columns of three) a
// page, so that a page printed on A4 or Letter is legible: the page is 760
// units wide and no text is smaller than 10.5 units, which is 7 pt when the
// page is printed 184 mm wide.
//
// Each panel has three tracks against depth (downward from the surface):
// pressures — the overburden pressure, the final pressure and the pressure
// range of each sublayer's curve shaded —, the stress increase on a scale of
// the panel's own (under a large overburden it would be a sliver on the
// pressure scale), and the settlement of the soil at each depth (the
// counted sublayers below it summed, so the total at the top). Depth,
// pressure and settlement are on the same scales in every panel of every
// page, so that the points can be compared at a glance. Layer boundaries,
// the load levels and the first counted sublayer are marked; sublayers whose
// final pressure left their curve's range are flagged in red. Every page
// carries the problem's title lines, the key and a footer with the input's
// name, the run's date and the units. Same scene, same bytes.
#pragma once

#include <cstddef>
#include <string>

#include "plot_scene.h"

namespace korval::pictures {

inline constexpr std::size_t ProfilePanelsPerPage = 6;

// The pages the depth profiles of pointCount points take: at least one (a
// problem without points gets a page saying so).
std::size_t profilePageCount(std::size_t pointCount);

// Page page (1 .. profilePageCount) of the depth profiles: the points
// (page - 1) * 6 + 1 to page * 6 in the scene's order. A page beyond the
// last is drawn as the last.
std::string renderProfiles(const ProfileScene& scene, std::size_t page = 1);

}  // namespace korval::pictures
