/*
 * Builds the pictures' scenes (heading, plan view with its settlement map, and per-point sublayer
 * profiles) straight from a finished run through the korval C API, giving the same fields the JSON
 * reader fills from a run's document. Every reader first fetches the run's problem for its counts,
 * then asks for areas, points, sublayers and curves by 1-based position, and stops at the first
 * call that fails. A failing problem read leaves a scene with only its heading. The heading is
 * built once and moved into both scenes.
 */
#include "scene_from_run.h"

#include <map>
#include <memory>
#include <new>
#include <string_view>

#include "utf8_text.h"

namespace korval::pictures {

namespace {

// Texts of the input, trailing blanks removed, as the JSON document holds them.
std::string trimmed(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // Only trailing spaces are removed, not tabs; the text is then made valid UTF-8.
    return utf8Repaired(text);
}

SceneShape shapeOf(const korval_area& area) {
    // Any shape code that is neither a circle nor 2:1 is drawn as a rectangle.
    switch (korval_shape_of(area.shape_code)) {
        case KORVAL_CIRCLE: return SceneShape::Circle;
        case KORVAL_TWO_TO_ONE: return SceneShape::TwoToOne;
        default: return SceneShape::Rectangle;
    }
}

int areaCount(const korval_problem& p) {
    // Negative counts add nothing, so a loop up to this bound never runs on bad counts.
    return (p.area_count > 0 ? p.area_count : 0) + (p.two_to_one_area_count > 0 ? p.two_to_one_area_count : 0);
}

}  // namespace

void sceneMapOf(const korval_map* map, SceneMap& out) {
    out = SceneMap{};
    korval_map_info info{};
    // On a failed info call or fewer than two nodes along either side, the map stays empty.
    if (korval_map_get_info(map, &info) != KORVAL_OK || info.nx < 2 || info.ny < 2) return;
    const float* xs = korval_map_x(map);
    const float* ys = korval_map_y(map);
    const float* values = korval_map_settlements(map);
    const uint8_t* flags = korval_map_out_of_range(map);
    // The product is formed in size_t so that nx times ny is not computed in int; values and flags
    // each hold one entry per node.
    const size_t nodes = static_cast<size_t>(info.nx) * static_cast<size_t>(info.ny);
    out.xs.assign(xs, xs + info.nx);
    out.ys.assign(ys, ys + info.ny);
    out.values.assign(values, values + nodes);
    out.outOfRange.assign(flags, flags + nodes);
    out.startLayer = info.start_layer;
}

void addPlanMap(const korval_run* run, PlanScene& scene) {
    struct Free {
        void operator()(korval_map* m) const { korval_map_free(m); }
    };
    // The deleter frees the map on every way out, including the throws below.
    const std::unique_ptr<korval_map, Free> map(korval_map_new());
    if (!map) throw std::bad_alloc();
    const int outcome = korval_map_compute_plan(map.get(), run);
    if (outcome == KORVAL_ERROR_NO_MEMORY) throw std::bad_alloc();
    if (outcome == KORVAL_MAP_DONE) {
        sceneMapOf(map.get(), scene.map);
        scene.mapNote.clear();
        return;
    }
    scene.map = SceneMap{};
    const std::string why = korval_map_error_text(map.get());
    scene.mapNote = why.empty() ? std::string("the map could not be computed") : why;
}

double spreadDepthOf(const korval_area& area) {
    float depth = 0.0f;
    // Unknown when the engine cannot give the depth, which drops the area from the load levels.
    return korval_spread_depth(&area, &depth) == KORVAL_OK ? depth : Unknown;
}

std::vector<SceneLayerBoundary> layerBoundariesFromRun(const korval_run* run) {
    std::vector<SceneLayerBoundary> boundaries;
    korval_problem problem{};
    if (korval_run_problem(run, &problem) != KORVAL_OK) return boundaries;
    std::vector<korval_sublayer> sublayers;
    // Read once, in order; a failed read ends the list early.
    for (int s = 1; s <= problem.sublayer_count; ++s) {
        korval_sublayer sub{};
        if (korval_run_sublayer(run, s, &sub) != KORVAL_OK) break;
        sublayers.push_back(sub);
    }
    // The bottom of every layer that has sublayers.
    for (size_t s = 0; s < sublayers.size(); ++s)
        if (s + 1 == sublayers.size() || sublayers[s + 1].layer != sublayers[s].layer)
            boundaries.push_back({sublayers[s].bottom_depth, sublayers[s].layer});
    return boundaries;
}

std::vector<SceneLoadLevel> loadLevelsFromRun(const korval_run* run) {
    std::vector<SceneLoadLevel> loadLevels;
    korval_problem problem{};
    if (korval_run_problem(run, &problem) != KORVAL_OK) return loadLevels;
    // The areas acting at each level, and where 2:1 loads spread from.
    std::map<double, std::string> levels;
    int spreadNumber = 0;
    for (int i = 1; i <= areaCount(problem); ++i) {
        korval_area a{};
        if (korval_run_area(run, i, &a) != KORVAL_OK) break;
        // Group 1 areas are listed by name at their elevation; all others are 2:1 spreads listed
        // at their spread depth. Areas A and B at 0 and one spread at 3.5 give "A, B" and "2:1
        // spread from E1".
        if (a.group == 1) {
            std::string& label = levels[a.elevation];
            label += (label.empty() ? "" : ", ") + trimmed(a.area_id);
        } else {
            const double depth = spreadDepthOf(a);
            if (!known(depth)) continue;
            std::string& label = levels[depth];
            // The E number counts only spreads whose depth is known.
            label += (label.empty() ? "2:1 spread from E" : ", E") + std::to_string(++spreadNumber);
        }
    }
    for (const auto& [depth, label] : levels) loadLevels.push_back({depth, label});
    return loadLevels;
}

bool curvePressureRange(const korval_run* run, int curve, double& low, double& high) {
    low = high = Unknown;
    korval_curve c{};
    if (korval_run_curve(run, curve, &c) != KORVAL_OK || c.pair_count < 2) return false;
    korval_curve_pair first{}, last{};
    // The range ends at pair 48 at most: a curve of 60 pairs takes pairs 1 and 48.
    const int n = c.pair_count < 48 ? c.pair_count : 48;
    if (korval_run_curve_pair(run, curve, 1, &first) != KORVAL_OK || korval_run_curve_pair(run, curve, n, &last) != KORVAL_OK)
        return false;
    low = first.pressure;
    high = last.pressure;
    return true;
}

SceneHeading sceneHeadingFromRun(const korval_run* run, const std::string& inputName, const std::string& runDate) {
    SceneHeading heading;
    heading.inputName = utf8Repaired(inputName);
    // The date is kept as given; only the input name is made valid UTF-8.
    heading.runDate = runDate;
    korval_problem problem{};
    if (korval_run_problem(run, &problem) == KORVAL_OK) {
        for (const char* line : {problem.title_line1, problem.title_line2}) {
            std::string text = trimmed(line);
            if (!text.empty()) heading.titleLines.push_back(text);
        }
    }
    return heading;
}

PlanScene planSceneFromRun(const korval_run* run, SceneHeading heading) {
    PlanScene scene;
    scene.heading = std::move(heading);
    korval_problem problem{};
    if (korval_run_problem(run, &problem) != KORVAL_OK) return scene;
    scene.units = problem.unit_system == 2 ? SceneUnits::Si : SceneUnits::Us;
    for (int i = 1; i <= areaCount(problem); ++i) {
        korval_area a{};
        if (korval_run_area(run, i, &a) != KORVAL_OK) break;
        SceneArea area;
        area.id = utf8Repaired(a.area_id);
        area.shape = shapeOf(a);
        area.centerX = a.center_x;
        area.centerY = a.center_y;
        area.lengthX = a.length_x;
        area.lengthY = a.length_y;
        // Slope matters only for rectangles; other shapes get 0.
        area.slope = area.shape == SceneShape::Rectangle ? a.slope : 0.0;
        area.load = a.load;
        area.level = a.elevation;
        if (area.shape == SceneShape::TwoToOne) {
            // 2:1 areas follow the others in position, so with three other areas, position 5 is
            // E2.
            area.id = "E" + std::to_string(i - (problem.area_count > 0 ? problem.area_count : 0));
            area.spreadLevel = a.spread_level;
            area.spreadDepth = spreadDepthOf(a);
        }
        scene.areas.push_back(area);
    }
    for (int p = 1; p <= problem.point_count; ++p) {
        korval_point point{};
        if (korval_run_point(run, p, &point) != KORVAL_OK) break;
        scene.points.push_back({point.point_number, point.x, point.y, point.total_settlement});
    }
    return scene;
}

ProfileScene profileSceneFromRun(const korval_run* run, SceneHeading heading) {
    ProfileScene scene;
    scene.heading = std::move(heading);
    korval_problem problem{};
    if (korval_run_problem(run, &problem) != KORVAL_OK) return scene;
    scene.units = problem.unit_system == 2 ? SceneUnits::Si : SceneUnits::Us;

    std::vector<korval_sublayer> sublayers;
    for (int s = 1; s <= problem.sublayer_count; ++s) {
        korval_sublayer sub{};
        if (korval_run_sublayer(run, s, &sub) != KORVAL_OK) break;
        sublayers.push_back(sub);
    }
    scene.layerBoundaries = layerBoundariesFromRun(run);
    scene.loadLevels = loadLevelsFromRun(run);

    // The curves' pressure ranges, by curve position.
    std::vector<std::pair<double, double>> ranges(static_cast<size_t>(problem.curve_count > 0 ? problem.curve_count : 0) + 1,
                                                  {Unknown, Unknown});
    std::vector<bool> tabulated(ranges.size(), false);
    for (int c = 1; c <= problem.curve_count; ++c)
        tabulated[static_cast<size_t>(c)] =
            curvePressureRange(run, c, ranges[static_cast<size_t>(c)].first, ranges[static_cast<size_t>(c)].second);

    for (int p = 1; p <= problem.point_count; ++p) {
        korval_point point{};
        if (korval_run_point(run, p, &point) != KORVAL_OK) break;
        ScenePointProfile profile;
        profile.number = point.point_number;
        profile.x = point.x;
        profile.y = point.y;
        profile.total = point.total_settlement;
        profile.firstCountedSublayer = point.first_sublayer > 1 ? point.first_sublayer : 1;
        for (size_t s = 0; s < sublayers.size(); ++s) {
            korval_point_sublayer ps{};
            // A failed read ends this point's rows, so a profile may hold fewer rows than there
            // are sublayers.
            if (korval_run_point_sublayer(run, p, static_cast<int>(s) + 1, &ps) != KORVAL_OK) break;
            const korval_sublayer& sub = sublayers[s];
            SceneSublayer row;
            row.topDepth = sub.top_depth;
            row.centerDepth = sub.center_depth;
            row.bottomDepth = sub.bottom_depth;
            row.layer = sub.layer;
            row.overburden = sub.overburden_pressure;
            row.stressIncrease = ps.average_stress_increase;
            row.finalPressure = ps.final_pressure;
            // A curve number outside 1 to curve_count falls to slot 0, so the row gets no range.
            const size_t c = sub.curve > 0 && static_cast<size_t>(sub.curve) < ranges.size() ? static_cast<size_t>(sub.curve) : 0;
            row.hasCurveRange = c > 0 && tabulated[c];
            if (row.hasCurveRange) {
                row.curveLow = ranges[c].first;
                row.curveHigh = ranges[c].second;
            }
            row.settlement = ps.settlement;
            // Both above and below the curve's range count as out of range.
            row.outOfRange = ps.range != KORVAL_INSIDE_RANGE;
            profile.sublayers.push_back(row);
        }
        scene.points.push_back(std::move(profile));
    }
    return scene;
}

}  // namespace korval::pictures
