/* The pictures of a run as SVG text, and its calculation report as one HTML
 * page (libkorval).
 *
 * Two pictures: the plan view (loaded areas to scale, settlement points
 * coloured and labelled by their total settlement; contours and the largest
 * angular distortion from a map of computed values only: a run's own,
 * korval_map_compute_plan in korval/map.h, when it costs little, or none,
 * never interpolated between the points) and the depth profiles
 * (one panel per point: pressures, the stress increase and the settlement
 * against depth), which come a page at a time: at most
 * KORVAL_PROFILE_PANELS_PER_PAGE points a page, so that a page printed on
 * A4 or Letter stays legible. They are drawn from a run after korval_run_execute ended
 * with status 0, from a run's JSON document (the one `korval run --json`
 * writes), or, the plan view alone, from a plot data file's text. The same
 * data and options give the same bytes, whichever the source: a run, its
 * JSON document, the command line or Python.
 *
 *     korval_drawing d;
 *     if (korval_draw_run(run, KORVAL_PLAN_VIEW, NULL, &d) == KORVAL_OK)
 *         fwrite(d.plan.data, 1, d.plan.length, file);
 *     korval_drawing_free(&d);
 *
 * Conventions (those of api.h, and):
 * - Nothing here reads or writes a file: texts come in as bytes and go out
 *   as bytes in memory.
 * - Text the library returns is allocated by the library and belongs to the
 *   caller, who frees it with korval_buffer_free or korval_drawing_free (and
 *   with nothing else). Every function first empties its result, so that
 *   freeing it is right after any call, failed or not; freeing twice, or a
 *   result emptied with {0}, is harmless.
 * - A returned text is NUL-terminated; length does not count the NUL.
 * - Every function is safe with NULL pointers (KORVAL_ERROR_NULL) and never
 *   throws or aborts; running out of memory is KORVAL_ERROR_NO_MEMORY.
 */
#ifndef KORVAL_PICTURES_H
#define KORVAL_PICTURES_H

#include <stddef.h>

#include "korval/api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Which pictures to draw: one, or both (a bit set). */
enum korval_picture { KORVAL_PLAN_VIEW = 1, KORVAL_DEPTH_PROFILES = 2, KORVAL_BOTH_PICTURES = 3 };

/* The unit systems, as korval_problem.unit_system codes them. */
enum korval_units { KORVAL_UNITS_OF_SOURCE = 0, KORVAL_UNITS_US = 1, KORVAL_UNITS_SI = 2 };

/* A document or a plot data file refused: not JSON, another schema, a run
 * that did not end normally, a key missing or of the wrong type, a count
 * beyond what a run can produce, a malformed plot data file. The drawing's
 * message says why in one line naming the source, its line where there is
 * one, and what was expected. */
#define KORVAL_ERROR_REFUSED (-20)

/* What the pictures show besides the data. Every member may be left 0 or
 * NULL: the source's own is used. Texts are UTF-8; bytes that are not
 * well-formed UTF-8 are shown as U+FFFD. */
typedef struct korval_picture_options {
    /* The title lines heading the pictures (blank ones are left out);
     * title_line_count 0: the problem's own title lines (none for a plot
     * data file: a generic title). */
    const char *const *title_lines;
    int title_line_count;
    /* The input's name in the footer; NULL: the document's, for a plot data
     * file source_name, none for a run. */
    const char *input_name;
    /* The date of the run in the footer, as text (e.g. "2026-12-13 14:05");
     * NULL: the document's own; none for a run or a plot data file. */
    const char *date;
    /* KORVAL_UNITS_US or _SI. A run and a document say their own, and a
     * value here that contradicts it is KORVAL_ERROR_ARGUMENT (the drawing's
     * units then say the source's). A plot data file does not say which unit
     * system its run used: there it is required. */
    int units;
    /* What names a document or a plot data file in messages (its file
     * name); NULL: "document" or "plot data". */
    const char *source_name;
} korval_picture_options;

/* Bytes the library allocated for the caller. */
typedef struct korval_buffer {
    char *data; /* NUL-terminated; NULL when empty */
    size_t length;
} korval_buffer;

/* Frees buffer->data and empties the buffer; NULL is allowed. */
KORVAL_API void korval_buffer_free(korval_buffer *buffer);

/* What a drawing call gives: the pictures asked for (an empty buffer for
 * one not asked for), and a message: why the source was refused, or the
 * warnings of a plot data file (values it held as asterisks), one per line
 * ending in '\n'; empty when there is nothing to say. The units and the
 * counts are the source's, for a caller's summary (also set with
 * KORVAL_ERROR_ARGUMENT for contradicting units). */
typedef struct korval_drawing {
    korval_buffer plan;
    korval_buffer profiles;
    korval_buffer message;
    int units;       /* KORVAL_UNITS_US or _SI; 0 when not known */
    int area_count;  /* loaded areas in the plan view, both groups */
    int point_count; /* settlement points */
} korval_drawing;

/* Frees every buffer of the drawing and empties it; NULL is allowed. */
KORVAL_API void korval_drawing_free(korval_drawing *drawing);

/* The pictures of a run (pictures: a korval_picture bit set) into out.
 * KORVAL_ERROR_STATE unless the run was executed and ended with status 0; KORVAL_ERROR_ARGUMENT for pictures outside 1..3, units other
 * than 0, 1 or 2, a negative title_line_count, or units that contradict the
 * run's. The run is only read. The plan view computes the run's plan map
 * (korval_map_compute_plan), with the run's thread count, and draws its
 * contours from it; over the budget it draws none and says why. */
KORVAL_API int korval_draw_run(const korval_run *run, int pictures, const korval_picture_options *options,
                               korval_drawing *out);

/* The depth profiles' pages: page 1 holds the first six points (in the
 * order of the input), page 2 the next six, and so on; a problem without
 * points has one page that says so. Every page has the same depth, pressure
 * and settlement scales. korval_draw_run and korval_draw_document give
 * page 1; korval_draw_run_page and korval_draw_document_page give any page
 * and the count. */
#define KORVAL_PROFILE_PANELS_PER_PAGE 6

/* The pictures of a run as korval_draw_run draws them, with page (1 ..
 * the page count) of the depth profiles in out->profiles. page_count (NULL
 * allowed) receives the count of the depth profiles' pages whenever the run
 * holds results, also when page is outside it. KORVAL_ERROR_ARGUMENT, with
 * a message, for a page below 1 or, when the depth profiles are asked for,
 * beyond the count; otherwise as korval_draw_run. */
KORVAL_API int korval_draw_run_page(const korval_run *run, int pictures, int page,
                                    const korval_picture_options *options, korval_drawing *out, int *page_count);

/* The pictures of a run's JSON document: the length bytes at text (no NUL
 * needed). The document gives the heading (title lines, input name, date)
 * unless options say otherwise, so that the pictures are those its run drew,
 * byte for byte. KORVAL_ERROR_REFUSED, with a message, for a document
 * refused; a document nested deeper than 64 levels, or holding more points,
 * areas, sublayers, curve pairs, curves or layers than a run can produce
 * (150 points, 150 areas of each group, 775 sublayers under a point, 48
 * pairs, 50 curves, 31 layers), is refused. KORVAL_ERROR_ARGUMENT as for a
 * run. */
KORVAL_API int korval_draw_document(const char *text, size_t length, int pictures,
                                    const korval_picture_options *options, korval_drawing *out);

/* A document's pictures as korval_draw_document draws them, with page of
 * the depth profiles; page and page_count as for korval_draw_run_page (the
 * count is set once the document has been read). Each call reads the
 * document again. */
KORVAL_API int korval_draw_document_page(const char *text, size_t length, int pictures, int page,
                                         const korval_picture_options *options, korval_drawing *out,
                                         int *page_count);

/* Called with each page of the depth profiles in turn: its number (1 ..
 * page_count) and its SVG text (length bytes, NUL-terminated, valid during
 * the call only). A nonzero return stops the pages. */
typedef int (*korval_page_fn)(int page, int page_count, const char *svg, size_t length, void *user);

/* A document's pictures with every page of the depth profiles, the
 * document read once (korval_draw_document_page reads it for every page,
 * which for a large document costs far more than the drawing): the plan
 * view, when asked for, in out->plan; when KORVAL_DEPTH_PROFILES is asked
 * for, each page goes to each (with user), page 1 first, and
 * out->profiles stays empty. The pages are drawn after the plan view;
 * nothing goes to each when the document is refused. Errors as
 * korval_draw_document; KORVAL_ERROR_NULL for a NULL each when the depth
 * profiles are asked for. */
KORVAL_API int korval_draw_document_pages(const char *text, size_t length, int pictures,
                                          const korval_picture_options *options, korval_page_fn each, void *user,
                                          korval_drawing *out);

/* The plan view of a plot data file's text (the first group's areas and the
 * points; a plot data file holds no depth profiles). options->units is
 * required (KORVAL_ERROR_ARGUMENT without it). KORVAL_ERROR_REFUSED, with a
 * message naming the line, for a malformed file; values the file held as
 * asterisks are left out of the drawing and named in the picture's notes
 * and in the message. A plot data file holds no map: no contours. */
KORVAL_API int korval_draw_plot_data(const char *text, size_t length, const korval_picture_options *options,
                                     korval_drawing *out);

/* The calculation report of a run as one self-contained HTML page (UTF-8;
 * also well-formed XML): the heading (title lines, input name, date, units),
 * the results (the totals, and the plan view's sentences: its map's largest
 * settlement and angular distortion, or the maximum settlement and why
 * there is no map), the pressure-range warnings, the
 * findings of the checks, the input as read (layers, curves, points, areas,
 * each table with its units), the plan view and the depth profiles inline,
 * and a pointer to the verification manual. No script, no style sheet or
 * picture from elsewhere, no link to follow; it prints on A4 and Letter
 * alike (the pictures on pages of their own, every page of the depth
 * profiles included).
 *
 * The checks read the input again, so they are made before the run: pass
 * the findings korval_run_check gave then (copied; NULL with count 0 when
 * there were none). Errors as korval_draw_run; KORVAL_ERROR_NULL for NULL
 * findings with a count above 0. Options as for a run (input name, date,
 * title lines). */
KORVAL_API int korval_report_html(const korval_run *run, const korval_diagnostic *findings, int finding_count,
                                  const korval_picture_options *options, korval_buffer *out);

#ifdef __cplusplus
}
#endif

#endif /* KORVAL_PICTURES_H */
