// The C API of maps (korval/map.h): checks first, then the map through
// engine/map; nothing thrown leaves the library.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <new>
#include <string>

#include "engine/api_handle.h"
#include "engine/map.h"
#include "korval/map.h"
#include "platform/fp_environment.h"

// Handle of one map: nodes and values exist only after a compute that finished, and every compute,
// grid-size or plan-grid call empties it first, so a failed call leaves no stale nodes. The error
// text stays until the next such call.
struct korval_map {
    korval::MapNodes nodes;
    korval::MapValues values;
    int32_t unitSystem = 0;
    // Number of nodes whose out-of-range flag is exactly 1, counted once when a compute finishes.
    int64_t outOfRange = 0;
    std::string error;

    // The error text is left alone; callers clear it or set it separately, so a catch block can
    // empty the map and then write its message.
    void clear() {
        nodes = korval::MapNodes{};
        values = korval::MapValues{};
        unitSystem = 0;
        outOfRange = 0;
    }
    // Emptiness is judged by the settlements alone; every accessor below returns NULL while this
    // holds.
    bool empty() const { return values.settlement.empty(); }
};

namespace {

// Keeps the C header's node limit equal to the engine's, so a grid accepted by one is never
// refused by the other.
static_assert(KORVAL_MAP_MAX_NODES == korval::MaxMapNodes);

// The store of the handle's last korval_run_execute, or the reason there is
// none that a map can use.
const korval::RunContext* executedRun(const korval_run* run, std::string& why) {
    // While the handle is busy its last result is not looked at. A run under way, such as one
    // calling back into its console, is treated as having no executed run.
    const korval::ApiRun* last = run->busy ? nullptr : run->last.get();
    if (last == nullptr || last->kind != korval::ApiRun::Kind::Execute) {
        why = run->busy ? "run: the run is under way (a map cannot be made from its own console callback)"
                        : "run: the run has not been executed; a map needs a run that ended normally";
        return nullptr;
    }
    // A run that stopped after reading or preparing fails here too: only status 0 with the
    // settlements computed gives a usable store.
    if (last->status != 0 || last->context.phase != korval::RunPhase::Computed) {
        // The run's own message for statuses 14 and 15; the endings of the
        // rules have none of their own.
        const char* ending = last->status == 11   ? "a curve declares more than 48 pairs"
                             : last->status == 12 ? "loaded areas failed the shape or level check"
                             : last->status == 13 ? "a curve holds a pressure of exactly 0.0"
                                                  : "it ended before the settlements were computed";
        // For example, status 12 with no error text of its own gives "run: the run ended with
        // status 12 (loaded areas failed the shape or level check); a map needs a run that ended
        // normally".
        why = "run: the run ended with status " + std::to_string(last->status) + " (" +
              (last->context.errorText.empty() ? std::string(ending) : last->context.errorText) +
              "); a map needs a run that ended normally";
        return nullptr;
    }
    return &last->context;
}

// The problem as read by the last execute, read or check of the handle.
const korval::ProblemData* readProblem(const korval_run* run) {
    const korval::ApiRun* last = run->busy ? nullptr : run->last.get();
    // Any call that got past reading qualifies, so an input-only read can supply a site extent
    // even though it cannot be mapped.
    if (last == nullptr || last->context.phase < korval::RunPhase::Read) return nullptr;
    return last->context.data.get();
}

// Areas' footprints and points; false when there is neither.
bool siteBounds(const korval::ProblemData& d, double& x0, double& y0, double& x1, double& y1) {
    bool any = false;
    auto take = [&](double x, double y) {
        // Non-finite coordinates are skipped. If every coordinate is non-finite, `any` stays false
        // and the caller reports no site.
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        // The first finite coordinate seeds all four bounds, so the min and max calls that follow
        // leave them unchanged.
        if (!any) {
            x0 = x1 = x;
            y0 = y1 = y;
            any = true;
        }
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    };
    // Counts are capped at the array sizes; points and areas are indexed from 1.
    const int points = std::min(korval::loopCount(d.control.pointCount), korval::MaxPoints);
    for (int p = 1; p <= points; ++p) take(d.points[static_cast<size_t>(p)].x, d.points[static_cast<size_t>(p)].y);
    const int areas = std::min(korval::totalAreaCount(d.control), korval::MaxAreas);
    for (int i = 1; i <= areas; ++i) {
        const korval::LoadedArea& a = d.areas[static_cast<size_t>(i)];
        const double cx = a.centerX, cy = a.centerY;
        switch (korval::shapeOf(a.shape)) {
            case korval::Circle: {
                // A circle's lengthX is taken as its diameter, so its box is a square of that side
                // about the centre.
                const double r = 0.5 * std::fabs(static_cast<double>(a.lengthX));
                take(cx - r, cy - r);
                take(cx + r, cy + r);
                break;
            }
            case korval::TwoToOneArea: {
                const double hx = 0.5 * std::fabs(static_cast<double>(a.lengthX));
                const double hy = 0.5 * std::fabs(static_cast<double>(a.lengthY));
                take(cx - hx, cy - hy);
                take(cx + hx, cy + hy);
                break;
            }
            // The slope is used as a tangent: c and s are the cosine and sine of its angle. With
            // slope 1, both are about 0.7071 and the rectangle is turned 45 degrees. All four
            // corners are taken, so the sign of the half sides does not matter.
            case korval::Rectangle: {
                // Side x turned by the slope's angle.
                const double root = std::sqrt(static_cast<double>(a.slope) * a.slope + 1.0);
                const double c = 1.0 / root, s = a.slope / root;
                const double hx = 0.5 * a.lengthX, hy = 0.5 * a.lengthY;
                for (int sx : {-1, 1})
                    for (int sy : {-1, 1}) take(cx + sx * hx * c - sy * hy * s, cy + sx * hx * s + sy * hy * c);
                break;
            }
        }
    }
    return any;
}

korval::MapRequest requestOf(const korval_map_grid& grid) {
    korval::MapRequest request;
    request.x0 = grid.x0;
    request.y0 = grid.y0;
    request.x1 = grid.x1;
    request.y1 = grid.y1;
    request.spacing = grid.spacing;
    request.nx = grid.nx;
    request.ny = grid.ny;
    request.startLayer = grid.start_layer;
    return request;
}

// The plan view's map: the grid and what it costs, or why there is none.
struct PlanGrid {
    korval_map_grid grid{};
    double cost = 0.0;
    bool fits = false;
};

// Nodes x (areas + 2) x depth points: the stress of every area at every
// depth point, and about as much again twice for each node's own sums (the
// sublayers' averages and their settlements through the curves), which
// weigh most where there are few areas.
double planMapCost(const korval::ProblemData& d, const korval::MapNodes& nodes) {
    // The two added to the area count stand for each node's two own passes. For example, 100 x 100
    // nodes, 3 areas and 20 depth points cost 10000 x 5 x 20 = 1,000,000.
    const double areas = std::min(korval::totalAreaCount(d.control), korval::MaxAreas) + 2;
    const double depthPoints = std::min(korval::loopCount(d.control.depthPointCount), korval::MaxDepthPoints);
    return static_cast<double>(nodes.count()) * areas * depthPoints;
}

// The finest round spacing within the budget, over the site widened by an
// eighth of its longer side (the plan view shows the site; korval map, with
// a quarter, shows more of the ground around it), then widened to whole
// multiples of the spacing, as korval_map_site_grid does.
bool choosePlanGrid(const korval::ProblemData& d, const double site[4], PlanGrid& out, std::string& error) {
    // For a site from 0 to 80 in x and 0 to 40 in y, the margin is 10. The extent becomes -10 to
    // 90 by -10 to 50, and the longer side is 100.
    const double margin = 0.125 * std::max(site[2] - site[0], site[3] - site[1]);
    const double x0 = site[0] - margin, y0 = site[1] - margin, x1 = site[2] + margin, y1 = site[3] + margin;
    const double longer = std::max(x1 - x0, y1 - y0);
    if (!std::isfinite(longer) || !(longer > 0.0)) {
        error = "extent: the site's extent is not a finite area";
        return false;
    }
    // Steps are these mantissas times a power of ten; wrapping past 8 returns to 1 at the next
    // decade.
    static const double mantissas[] = {1.0, 1.2, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0};
    // From the finest step that can keep the longer side within the most
    // nodes, coarser and coarser until fewer than the least remain.
    const double finest = longer / (KORVAL_PLAN_MAP_MOST_ALONG - 1);
    // The decade at or below the finest step; the loop below then moves to the first round step
    // not finer than it.
    double power = std::pow(10.0, std::floor(std::log10(finest)));
    std::size_t m = 0;
    // The relative tolerance lets a finest step that is already round, up to rounding error,
    // choose itself rather than the next coarser one.
    while (mantissas[m] * power < finest * (1.0 - 1e-12)) {
        if (++m == std::size(mantissas)) m = 0, power *= 10.0;
    }
    for (;;) {
        const double spacing = mantissas[m] * power;
        korval::MapRequest request;
        request.spacing = spacing;
        // Snapping the bounds outward to multiples of the spacing can add up to one node on each
        // side. For that reason the node counts are checked after mapNodes rather than predicted
        // from the longer side.
        request.x0 = std::floor(x0 / spacing) * spacing;
        request.y0 = std::floor(y0 / spacing) * spacing;
        request.x1 = std::ceil(x1 / spacing) * spacing;
        request.y1 = std::ceil(y1 / spacing) * spacing;
        korval::MapNodes nodes;
        // A request that mapNodes refuses ends the search with its message, for example one over
        // the engine's node limit.
        if (!korval::mapNodes(d, request, nodes, error)) return false;
        const int64_t nx = static_cast<int64_t>(nodes.xs.size()), ny = static_cast<int64_t>(nodes.ys.size());
        out.grid = korval_map_grid{};
        out.grid.x0 = request.x0;
        out.grid.y0 = request.y0;
        out.grid.x1 = request.x1;
        out.grid.y1 = request.y1;
        out.grid.spacing = spacing;
        out.cost = planMapCost(d, nodes);
        // Both axes must be within the most nodes along, and the cost within the budget. A grid
        // too costly, or too fine on either axis, moves on to the next coarser step.
        const bool few = nx <= KORVAL_PLAN_MAP_MOST_ALONG && ny <= KORVAL_PLAN_MAP_MOST_ALONG;
        if (few && out.cost <= KORVAL_PLAN_MAP_BUDGET) {
            out.fits = true;
            return true;
        }
        // The next coarser step; stop once it would leave too few nodes.
        if (++m == std::size(mantissas)) m = 0, power *= 10.0;
        // The search gives up only when the next step would leave fewer than the least nodes along
        // the longer side and the current grid is within the axis limit. It then still returns
        // true, with fits false, the grid and cost of the last step tried, and the reason in
        // error.
        if (longer / (mantissas[m] * power) + 1.0 < KORVAL_PLAN_MAP_LEAST_ALONG && few) {
            const int areas = std::min(korval::totalAreaCount(d.control), korval::MaxAreas);
            const int depthPoints = std::min(korval::loopCount(d.control.depthPointCount), korval::MaxDepthPoints);
            // snprintf truncates at 400 bytes, so an overlong message is cut rather than
            // overflowing.
            char text[400];
            std::snprintf(text, sizeof text,
                          "a map of the site would cost more than the plan view allows: even %lld x %lld nodes x "
                          "(%d area%s + 2) x %d depth points is more than %d",
                          static_cast<long long>(nx), static_cast<long long>(ny), areas, areas == 1 ? "" : "s",
                          depthPoints, KORVAL_PLAN_MAP_BUDGET);
            error = text;
            out.fits = false;
            return true;
        }
    }
}

// The plan view's grid of an executed run; KORVAL_OK with fits false when
// it is over the budget.
int planGridOf(korval_map* map, const korval_run* run, PlanGrid& plan) {
    // A plan grid needs an executed run, just as a compute does, even though the extent alone
    // would only need a read.
    const korval::RunContext* context = executedRun(run, map->error);
    if (context == nullptr) return KORVAL_ERROR_STATE;
    double site[4];
    // The extent is taken with no margin, because choosePlanGrid adds its own eighth.
    const int code = korval_map_site_extent(run, 0.0, site);
    if (code != KORVAL_OK) {
        // Any failure of the extent is reported with this one message.
        map->error = "extent: the problem has neither loaded areas nor settlement points";
        return code;
    }
    // Only a refused request is an error; a grid over the budget comes back as KORVAL_OK with fits
    // false.
    if (!choosePlanGrid(*context->data, site, plan, map->error)) return KORVAL_ERROR_ARGUMENT;
    return KORVAL_OK;
}

}  // namespace

extern "C" {

// Allocation failure is turned into NULL so that nothing thrown crosses the C boundary.
KORVAL_API korval_map* korval_map_new(void) {
    try {
        return new korval_map;
    } catch (...) {
        return nullptr;
    }
}

KORVAL_API void korval_map_free(korval_map* map) { delete map; }

KORVAL_API int korval_map_compute(korval_map* map, const korval_run* run, const korval_map_grid* grid,
                                  korval_map_progress_fn progress, void* user) {
    // A first row of 0 with a row count of -1 is the one pair that means the whole grid.
    return korval_map_compute_rows(map, run, grid, 0, -1, progress, user);
}

KORVAL_API int korval_map_compute_rows(korval_map* map, const korval_run* run, const korval_map_grid* grid,
                                       int32_t firstRow, int32_t rowCount, korval_map_progress_fn progress,
                                       void* user) {
    // With no handle there is nowhere to put a message, so only the code reports it.
    if (map == nullptr) return KORVAL_ERROR_NULL;
    // The handle is emptied before any check, so every failure below leaves it empty, with the
    // message in error.
    map->clear();
    map->error.clear();
    if (run == nullptr || grid == nullptr) {
        map->error = run == nullptr ? "run: NULL" : "grid: NULL";
        return KORVAL_ERROR_NULL;
    }
    try {
        const korval::RunContext* context = executedRun(run, map->error);
        if (context == nullptr) return KORVAL_ERROR_STATE;
        korval::MapNodes nodes;
        if (!korval::mapNodes(*context->data, requestOf(*grid), nodes, map->error)) return KORVAL_ERROR_ARGUMENT;
        // Every row unless told (rowCount -1 from korval_map_compute).
        const int64_t rows = static_cast<int64_t>(nodes.ys.size());
        // Any other pair must name rows inside the grid. For a 10-row grid, first row 8 with count
        // 3 gives 11 > 10 and fails as "rows: 8 + 3 is outside the grid's 10 rows". First row 2
        // with count -1 fails because the count is below 1.
        if (rowCount != -1 || firstRow != 0) {
            if (firstRow < 0 || rowCount < 1 || static_cast<int64_t>(firstRow) + rowCount > rows) {
                map->error = "rows: " + std::to_string(firstRow) + " + " + std::to_string(rowCount) +
                             " is outside the grid's " + std::to_string(rows) + " rows";
                return KORVAL_ERROR_ARGUMENT;
            }
            // Only the chosen rows' y values are kept, and xs are untouched. The values then hold
            // rowCount rows, and korval_map_get_info reports that many as ny.
            nodes.ys = std::vector<float>(nodes.ys.begin() + firstRow, nodes.ys.begin() + firstRow + rowCount);
        }

        // A guard whose lifetime spans the computation and ends on every return or throw below.
        const korval::FloatingPointEnvironment ieee;
        korval::MapValues values;
        korval::MapProgress report;
        if (progress != nullptr)
            report = [progress, user](int64_t done, int64_t total) { return progress(done, total, user) == 0; };
        if (!korval::computeMap(*context->data, nodes, context->threads, report, values)) {
            map->error = "the map was cancelled: it holds no nodes";
            return KORVAL_MAP_CANCELLED;
        }
        // Results are moved in only after computeMap succeeds, so the handle is either whole or
        // empty.
        map->nodes = std::move(nodes);
        map->values = std::move(values);
        map->unitSystem = context->data->control.unitSystem;
        map->outOfRange = std::count(map->values.outOfRange.begin(), map->values.outOfRange.end(), uint8_t{1});
        return KORVAL_MAP_DONE;
    } catch (const std::bad_alloc&) {
        map->clear();
        map->error = "out of memory: the map holds no nodes";
        return KORVAL_ERROR_NO_MEMORY;
    } catch (...) {
        map->clear();
        map->error = "the map could not be computed: it holds no nodes";
        return KORVAL_ERROR_STATE;
    }
}

KORVAL_API int korval_map_grid_size(korval_map* map, const korval_run* run, const korval_map_grid* grid, int32_t* nx,
                                    int32_t* ny) {
    if (map == nullptr) return KORVAL_ERROR_NULL;
    map->clear();
    map->error.clear();
    // Unlike korval_map_compute, these NULL arguments leave no message in error.
    if (run == nullptr || grid == nullptr || nx == nullptr || ny == nullptr) return KORVAL_ERROR_NULL;
    try {
        const korval::RunContext* context = executedRun(run, map->error);
        if (context == nullptr) return KORVAL_ERROR_STATE;
        korval::MapNodes nodes;
        if (!korval::mapNodes(*context->data, requestOf(*grid), nodes, map->error)) return KORVAL_ERROR_ARGUMENT;
        *nx = static_cast<int32_t>(nodes.xs.size());
        *ny = static_cast<int32_t>(nodes.ys.size());
        return KORVAL_OK;
    } catch (const std::bad_alloc&) {
        return KORVAL_ERROR_NO_MEMORY;
    } catch (...) {
        return KORVAL_ERROR_STATE;
    }
}

KORVAL_API const char* korval_map_error_text(const korval_map* map) {
    // The text belongs to the handle and changes with the next call that sets or clears it.
    return map == nullptr ? "" : map->error.c_str();
}

KORVAL_API int korval_map_get_info(const korval_map* map, korval_map_info* info) {
    if (map == nullptr || info == nullptr) return KORVAL_ERROR_NULL;
    *info = korval_map_info{};
    // The info is zeroed first, so an empty map returns KORVAL_OK with every field 0.
    if (map->empty()) return KORVAL_OK;
    info->nx = static_cast<int32_t>(map->nodes.xs.size());
    info->ny = static_cast<int32_t>(map->nodes.ys.size());
    info->start_layer = map->nodes.startLayer;
    info->unit_system = map->unitSystem;
    info->out_of_range_nodes = map->outOfRange;
    return KORVAL_OK;
}

// The arrays belong to the handle and change with its next compute, plan or free. The lengths are
// nx for x, ny for y, and nx * ny for settlements and flags, row by row.
KORVAL_API const float* korval_map_x(const korval_map* map) {
    return map == nullptr || map->empty() ? nullptr : map->nodes.xs.data();
}
KORVAL_API const float* korval_map_y(const korval_map* map) {
    return map == nullptr || map->empty() ? nullptr : map->nodes.ys.data();
}
KORVAL_API const float* korval_map_settlements(const korval_map* map) {
    return map == nullptr || map->empty() ? nullptr : map->values.settlement.data();
}
KORVAL_API const uint8_t* korval_map_out_of_range(const korval_map* map) {
    return map == nullptr || map->empty() ? nullptr : map->values.outOfRange.data();
}

KORVAL_API int korval_map_site_extent(const korval_run* run, double margin, double extent[4]) {
    if (run == nullptr || extent == nullptr) return KORVAL_ERROR_NULL;
    // A negative margin is refused here, whereas korval_map_site_grid reads it as asking for the
    // default.
    if (!std::isfinite(margin) || margin < 0.0) return KORVAL_ERROR_ARGUMENT;
    const korval::ProblemData* data = readProblem(run);
    if (data == nullptr) return KORVAL_ERROR_STATE;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!siteBounds(*data, x0, y0, x1, y1)) return KORVAL_ERROR_STATE;
    x0 -= margin;
    y0 -= margin;
    x1 += margin;
    y1 += margin;
    // A zero-width extent, such as a single point with no margin, is widened by half a unit on
    // each side, so its width is 1. This also keeps the spacing computed from it above zero.
    if (!(x0 < x1)) {
        x0 -= 0.5;
        x1 += 0.5;
    }
    if (!(y0 < y1)) {
        y0 -= 0.5;
        y1 += 0.5;
    }
    extent[0] = x0;
    extent[1] = y0;
    extent[2] = x1;
    extent[3] = y1;
    return KORVAL_OK;
}

KORVAL_API int korval_map_site_grid(const korval_run* run, double margin, double spacing, korval_map_grid* grid) {
    if (run == nullptr || grid == nullptr) return KORVAL_ERROR_NULL;
    if (!std::isfinite(margin) || !std::isfinite(spacing)) return KORVAL_ERROR_ARGUMENT;
    double site[4];
    int code = korval_map_site_extent(run, 0.0, site);
    if (code != KORVAL_OK) return code;
    // A negative margin means a quarter of the longer side of the bare site.
    if (margin < 0.0) margin = 0.25 * std::max(site[2] - site[0], site[3] - site[1]);
    code = korval_map_site_extent(run, margin, site);
    if (code != KORVAL_OK) return code;
    // A spacing of zero or below asks for an automatic one. For a longer side of 430, rough is 4.3
    // and p is 1. Of 5, 2.5, 2 and 1, only 5 reaches 4.3, so the spacing is 5. Going from large to
    // small, the last step that qualifies is the smallest.
    if (!(spacing > 0.0)) {
        // A round step, the smallest of 1, 2, 2.5 and 5 times a power of
        // ten that is not below a hundredth of the longer side.
        const double rough = std::max(site[2] - site[0], site[3] - site[1]) / 100.0;
        const double p = std::pow(10.0, std::floor(std::log10(rough)));
        spacing = 10.0 * p;
        for (double m : {5.0, 2.5, 2.0, 1.0})
            if (m * p >= rough * (1.0 - 1e-9)) spacing = m * p;
    }
    *grid = korval_map_grid{};
    grid->spacing = spacing;
    // The bounds are snapped outward, so the grid covers the extent with nodes on multiples of the
    // spacing.
    grid->x0 = std::floor(site[0] / spacing) * spacing;
    grid->y0 = std::floor(site[1] / spacing) * spacing;
    grid->x1 = std::ceil(site[2] / spacing) * spacing;
    grid->y1 = std::ceil(site[3] / spacing) * spacing;
    return KORVAL_OK;
}

// Returns KORVAL_OK, KORVAL_MAP_OVER_BUDGET with the grid and cost still filled in and the reason
// in error, or an error code.
KORVAL_API int korval_map_plan_grid(korval_map* map, const korval_run* run, korval_map_grid* grid, double* cost) {
    if (map == nullptr) return KORVAL_ERROR_NULL;
    map->clear();
    map->error.clear();
    if (run == nullptr || grid == nullptr || cost == nullptr) return KORVAL_ERROR_NULL;
    try {
        PlanGrid plan;
        const int code = planGridOf(map, run, plan);
        if (code != KORVAL_OK) return code;
        *grid = plan.grid;
        *cost = plan.cost;
        return plan.fits ? static_cast<int>(KORVAL_OK) : static_cast<int>(KORVAL_MAP_OVER_BUDGET);
    } catch (const std::bad_alloc&) {
        map->error = "out of memory";
        return KORVAL_ERROR_NO_MEMORY;
    } catch (...) {
        return KORVAL_ERROR_STATE;
    }
}

// An over-budget plan stops here with its code and nothing computed. Otherwise the plan grid is
// computed with no progress callback, and korval_map_compute empties the handle again first.
KORVAL_API int korval_map_compute_plan(korval_map* map, const korval_run* run) {
    if (map == nullptr) return KORVAL_ERROR_NULL;
    korval_map_grid grid{};
    double cost = 0.0;
    const int code = korval_map_plan_grid(map, run, &grid, &cost);
    if (code != KORVAL_OK) return code;
    return korval_map_compute(map, run, &grid, nullptr, nullptr);
}

}  // extern "C"
