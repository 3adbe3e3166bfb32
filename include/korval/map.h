/* Settlement maps of a whole site (libkorval).
 *
 * A map is a rectangular grid of nodes over the plan of a run's problem.
 * Every node is a settlement point of its own, with one start layer for all
 * of them, and its total settlement is computed through the engine's own
 * stress and settlement path, in batches of up to 150 nodes (the points one
 * problem holds): a node's value is to the last bit what a run of the same
 * problem with that node as its only point gives. The map keeps each node's
 * total settlement and whether a sublayer's final pressure under it lay
 * outside its tabulated curve's range, not the sublayers' detail, so its
 * memory is five bytes a node.
 *
 *     korval_map *map = korval_map_new();
 *     korval_map_grid grid = {0.0, 0.0, 60.0, 30.0, 0.5, 0, 0, 0};
 *     if (korval_map_compute(map, run, &grid, NULL, NULL) == KORVAL_MAP_DONE) {
 *         const float *s = korval_map_settlements(map);  // s[j * nx + i]
 *         ...
 *     } else
 *         fprintf(stderr, "%s\n", korval_map_error_text(map));
 *     korval_map_free(map);
 *
 * Conventions are those of api.h. The run must have been executed and have
 * ended normally (status 0); its thread count is the map's.
 */
#ifndef KORVAL_MAP_H
#define KORVAL_MAP_H

#include <stddef.h>
#include <stdint.h>

#include "korval/api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The most nodes one map may have. */
#define KORVAL_MAP_MAX_NODES 4000000

typedef struct korval_map korval_map;

/* The grid. Node (i, j), i = 0 .. nx-1 along x and j = 0 .. ny-1 along y,
 * stands at x0 + i * dx, y0 + j * dy, rounded once to the nearest float:
 * - spacing > 0: dx = dy = spacing, and as many nodes as fit from (x0, y0)
 *   up to (x1, y1) (the last row and column may stop short of x1 and y1);
 * - spacing == 0: nx and ny nodes (2 or more each) from corner to corner,
 *   dx = (x1 - x0) / (nx - 1) and dy = (y1 - y0) / (ny - 1).
 * x0 < x1 and y0 < y1, all finite. start_layer is the layer every node
 * starts from (1 .. the problem's layer count), or 0 for the start layer
 * most of the problem's points use (the smallest of equally common ones;
 * layer 1 when no point has a start layer within the profile). */
typedef struct korval_map_grid {
    double x0, y0, x1, y1;
    double spacing;
    int32_t nx, ny;
    int32_t start_layer;
} korval_map_grid;

/* What korval_map_compute returns besides a negative korval_error. */
enum korval_map_outcome {
    KORVAL_MAP_DONE = 0,      /* every node computed */
    KORVAL_MAP_CANCELLED = 1, /* the progress callback asked to stop: the map holds no nodes */
    KORVAL_MAP_OVER_BUDGET = 2 /* korval_map_compute_plan: the map would cost more than the plan view
                                  allows; nothing was computed, the error text says what it would cost */
};

/* Called on the thread that called korval_map_compute, after every few
 * batches and once at the end, with the nodes done so far and the nodes in
 * all. A nonzero return cancels the map: the batches under way finish and
 * nothing of them is kept. */
typedef int (*korval_map_progress_fn)(int64_t done, int64_t total, void *user);

/* A new, empty map. NULL when memory runs out. */
KORVAL_API korval_map *korval_map_new(void);
/* Frees the map; NULL is allowed. */
KORVAL_API void korval_map_free(korval_map *map);

/* Computes the map of the run's problem over the grid, replacing what the
 * map held. Returns KORVAL_MAP_DONE, KORVAL_MAP_CANCELLED, or:
 * - KORVAL_ERROR_NULL: map, run or grid is NULL;
 * - KORVAL_ERROR_ARGUMENT: a grid parameter is out of its range; the error
 *   text names it ("spacing", "extent", "nodes", "start layer");
 * - KORVAL_ERROR_STATE: the run was not executed, or ended early (statuses
 *   11 to 15); the error text says why;
 * - KORVAL_ERROR_NO_MEMORY.
 * Parameters are checked before any work. On any outcome but
 * KORVAL_MAP_DONE the map is left empty (0 x 0 nodes). */
KORVAL_API int korval_map_compute(korval_map *map, const korval_run *run, const korval_map_grid *grid,
                                  korval_map_progress_fn progress, void *user);

/* The same for rows first_row .. first_row + row_count - 1 of the grid
 * only (0-based): the nodes stand where they stand in the whole grid and
 * get the same bits, so that parts of one map can be computed apart (on
 * other machines) and put together. The map then holds row_count rows.
 * KORVAL_ERROR_ARGUMENT ("rows") for rows outside the grid. */
KORVAL_API int korval_map_compute_rows(korval_map *map, const korval_run *run, const korval_map_grid *grid,
                                       int32_t first_row, int32_t row_count, korval_map_progress_fn progress,
                                       void *user);

/* The node counts of a grid over the run's problem, with the checks of
 * korval_map_compute (the error text goes to map), computing nothing: to
 * split a map's rows before computing them. */
KORVAL_API int korval_map_grid_size(korval_map *map, const korval_run *run, const korval_map_grid *grid, int32_t *nx,
                                    int32_t *ny);

/* The reason of the last korval_map_compute that did not end with
 * KORVAL_MAP_DONE, in one line; "" otherwise. Never NULL (for a NULL map,
 * ""). */
KORVAL_API const char *korval_map_error_text(const korval_map *map);

/* What the map holds. */
typedef struct korval_map_info {
    int32_t nx, ny;          /* 0 x 0 when empty */
    int32_t start_layer;     /* the start layer the nodes used */
    int32_t unit_system;     /* the problem's: 1 U.S. (feet, inches), 2 S.I. (metres, millimetres) */
    int64_t out_of_range_nodes; /* nodes with a final pressure outside a curve's range */
} korval_map_info;
KORVAL_API int korval_map_get_info(const korval_map *map, korval_map_info *info);

/* The nodes' coordinates (nx values of x, ny values of y), their total
 * settlements (nx * ny values, row by row: node (i, j) at j * nx + i, in
 * inches or millimetres) and their flags (1: a final pressure outside a
 * tabulated curve's range, 0 otherwise). NULL for an empty map. Valid until
 * the next korval_map_compute or korval_map_free. */
KORVAL_API const float *korval_map_x(const korval_map *map);
KORVAL_API const float *korval_map_y(const korval_map *map);
KORVAL_API const float *korval_map_settlements(const korval_map *map);
KORVAL_API const uint8_t *korval_map_out_of_range(const korval_map *map);

/* The plan extent of a run's problem (executed with status 0, or read):
 * the smallest rectangle holding every loaded area's footprint and every
 * settlement point, widened by margin (0 or more) on each side; a side
 * that is still of no length (margin 0 and a single spot or a line) is
 * widened by half a length unit each way. extent receives x0, y0, x1, y1.
 * KORVAL_ERROR_ARGUMENT for a negative or non-finite margin,
 * KORVAL_ERROR_STATE when the run holds no problem. */
KORVAL_API int korval_map_site_extent(const korval_run *run, double margin, double extent[4]);

/* The grid `korval map` takes when told nothing else: the site's extent
 * (korval_map_site_extent) widened by margin, or by a quarter of its larger
 * side when margin is negative; nodes every spacing, or, for a spacing of
 * 0 or less, every 1, 2, 2.5 or 5 times a power of ten that gives about 100
 * nodes along the longer side; the extent then widened to whole multiples
 * of the spacing; start_layer 0. KORVAL_ERROR_ARGUMENT for a margin or a
 * spacing that is not a finite number, KORVAL_ERROR_STATE as for
 * korval_map_site_extent. */
KORVAL_API int korval_map_site_grid(const korval_run *run, double margin, double spacing, korval_map_grid *grid);

/* The map the plan view of a run draws (korval_draw_run, korval_report_html
 * and korval run compute it the same way), when it costs little. Its cost
 * is counted as nodes x (loaded areas of both groups + 2) x depth points
 * (two per sublayer and one more): the stress of every area at every depth
 * point, and each node's own sums (averages, settlements) about as much as
 * two areas. It may not pass KORVAL_PLAN_MAP_BUDGET (about 25 ms on one
 * thread of a 2020s x86 core; circles cost a few times what rectangles
 * do). The grid: the site's extent (korval_map_site_extent) widened by an
 * eighth of its longer side on each side, then to whole multiples of the
 * spacing; the spacing is the finest of 1, 1.2, 1.5, 2, 2.5, 3, 4, 5, 6
 * and 8 times a power of ten that keeps both sides at most
 * KORVAL_PLAN_MAP_MOST_ALONG nodes and the cost within the budget; start
 * layer 0 (the one most points use). When even KORVAL_PLAN_MAP_LEAST_ALONG
 * nodes along the longer side cost more, nothing is computed and
 * KORVAL_MAP_OVER_BUDGET is returned, the map left empty and its error text
 * saying what the map would cost. Otherwise as korval_map_compute (no
 * progress callback; the run's thread count): the nodes are exactly those
 * of korval_map_compute over the same grid. */
#define KORVAL_PLAN_MAP_BUDGET 800000
#define KORVAL_PLAN_MAP_MOST_ALONG 50
#define KORVAL_PLAN_MAP_LEAST_ALONG 16
KORVAL_API int korval_map_compute_plan(korval_map *map, const korval_run *run);

/* The grid korval_map_compute_plan would compute, and its cost (nodes x
 * (areas + 2) x depth points): KORVAL_OK, or KORVAL_MAP_OVER_BUDGET with the
 * coarsest grid it tried in grid and the error text in map; errors as
 * korval_map_compute_plan. Nothing is computed. */
KORVAL_API int korval_map_plan_grid(korval_map *map, const korval_run *run, korval_map_grid *grid, double *cost);

/* The map's picture into out->plan (korval/pictures.h): filled bands
 * between round levels of the nodes' settlements (marching squares over the
 * grid), the levels' labelled contours, the loaded areas' footprints (2:1
 * areas dashed), the problem's own points with their values, the largest
 * settlement and the largest angular distortion over the map (the steepest
 * slope between adjacent nodes) and a colour bar, in the problem's units.
 * The run is the one the map was computed from. KORVAL_ERROR_STATE for a
 * run that did not end normally or an empty map; options as for
 * korval_draw_run (the plan view). With the run's plan map
 * (korval_map_compute_plan) it is the plan view korval_draw_run draws, byte
 * for byte. */
struct korval_picture_options;
struct korval_drawing;
KORVAL_API int korval_draw_map(const korval_run *run, const korval_map *map,
                               const struct korval_picture_options *options, struct korval_drawing *out);

#ifdef __cplusplus
}
#endif

#endif
