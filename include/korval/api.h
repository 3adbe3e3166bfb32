/* The reentrant C API of the korval settlement engine (libkorval).
 *
 * A run is an opaque handle. Describe it as a job file would (version text,
 * two user lines, a user number, the input and the report, plot and trace
 * names), run it, and read its status, its outputs and its results as data.
 * Each output is written to its file, with the engine's rules (CR LF line
 * ends; a file the run never writes keeps its contents), or kept in memory
 * with exactly the bytes the file would hold.
 *
 *     korval_run *run = korval_run_new();
 *     korval_run_set_input_file(run, "footing.dat");
 *     korval_run_set_output(run, KORVAL_REPORT, "footing.rpt", KORVAL_TO_MEMORY);
 *     int status = korval_run_execute(run);        // 0, 11, 12, 13, 14 or 15
 *     size_t n;
 *     const char *report = korval_run_output(run, KORVAL_REPORT, &n);
 *     korval_run_free(run);
 *
 * Conventions:
 * - Every function is safe to call with a NULL handle: it returns
 *   KORVAL_ERROR_NULL (or NULL, or 0 where it returns a count).
 * - No exception and no abort crosses this boundary; running out of memory
 *   is KORVAL_ERROR_NO_MEMORY, a fault of the library itself
 *   KORVAL_ERROR_INTERNAL. A run's worker threads are all joined before the
 *   call returns, whatever happened.
 * - Different handles may be used on different threads at the same time; one
 *   handle must not be used by two threads at once.
 * - Positions (layers, curves, points, areas, sublayers, warnings) are
 *   1-based, as in the report's tables.
 * - Texts returned by the API belong to the handle and stay valid until the
 *   next korval_run_execute, korval_run_read or korval_run_check on it, or
 *   korval_run_free, whatever else is called in between (the setters
 *   change only what the next run will do).
 * - Each korval_run_execute, korval_run_read and korval_run_check starts
 *   from nothing: no result, error, warning or finding of an earlier one
 *   shows through.
 * - Structures are filled whole; their layout only ever grows at the end
 *   with a new major version.
 * - File names are bytes as the system takes them; on Windows they are
 *   UTF-8 (the library passes them to the system as UTF-16).
 */
#ifndef KORVAL_API_H
#define KORVAL_API_H

#include <stddef.h>
#include <stdint.h>

/* KORVAL_VERSION_MAJOR, _MINOR, _PATCH and _STRING, made by the build. */
#include "korval/version.h"

/* The capacities of a problem: what a run holds (korval_capacity gives the
 * same numbers to hosts that cannot read this header). */
#define KORVAL_MAX_LAYERS 31
#define KORVAL_MAX_CURVES 50
#define KORVAL_MAX_PAIRS_PER_CURVE 48
#define KORVAL_MAX_POINTS 150
#define KORVAL_MAX_AREAS 150 /* both groups together */
#define KORVAL_MAX_SUBLAYERS 775

#if defined(_WIN32)
#if defined(KORVAL_API_BUILDING)
#define KORVAL_API __declspec(dllexport)
#else
#define KORVAL_API __declspec(dllimport)
#endif
#else
#define KORVAL_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------- statuses */

/* What a run ends with: the legacy statuses and the engine's own. */
enum korval_status {
    KORVAL_STATUS_NORMAL = 0,              /* the analysis ran to its end */
    KORVAL_STATUS_CURVE_TOO_LONG = 11,     /* a curve declares more than 48 pairs */
    KORVAL_STATUS_LOADED_AREA_ERRORS = 12, /* first-group areas failed the shape or level check */
    KORVAL_STATUS_ZERO_PRESSURE = 13,      /* a curve holds a pressure of exactly 0.0 */
    KORVAL_STATUS_INPUT_ERROR = 14,        /* the input is missing, unreadable, malformed or beyond capacity */
    KORVAL_STATUS_OUTPUT_ERROR = 15        /* an output file could not be created or written */
};

/* What a call of the API itself returns when it cannot do what was asked
 * (always negative, so never mistaken for a status). */
enum korval_error {
    KORVAL_OK = 0,
    KORVAL_ERROR_NULL = -1,      /* the handle or a required pointer is NULL */
    KORVAL_ERROR_ARGUMENT = -2,  /* an argument is outside its range */
    KORVAL_ERROR_NO_MEMORY = -3, /* memory ran out (a run: see below; a setter: nothing changed) */
    KORVAL_ERROR_STATE = -4,     /* nothing of the kind asked for is there yet (e.g. results before a run) */
    KORVAL_ERROR_REENTRANT = -5, /* called on a handle from its own console callback: refused, nothing changed */
    KORVAL_ERROR_INTERNAL = -6   /* a fault of the library itself (please report it); the handle holds no results */
};

/* A korval_run_execute, korval_run_read or korval_run_check that ends with
 * KORVAL_ERROR_NO_MEMORY or KORVAL_ERROR_INTERNAL leaves no results of an
 * earlier call behind. An execute that got as far as its files closes them,
 * the report ending with the message; korval_run_status then gives 14 and
 * korval_run_error_text "THE RUN COULD NOT BE COMPLETED: OUT OF MEMORY" (or
 * "... INTERNAL ERROR"). The description set by the setters is kept, and
 * the handle is ready for the next run. A setter that ends with
 * KORVAL_ERROR_NO_MEMORY changes nothing. */

/* The library's version, "MAJOR.MINOR.PATCH"; never NULL. */
KORVAL_API const char *korval_version(void);

/* ------------------------------------------------------ describing a run */

typedef struct korval_run korval_run;

enum korval_text { KORVAL_VERSION_TEXT = 0, KORVAL_USER_LINE1 = 1, KORVAL_USER_LINE2 = 2 };
enum korval_output { KORVAL_REPORT = 0, KORVAL_PLOT = 1, KORVAL_TRACE = 2 };
enum korval_destination { KORVAL_TO_FILE = 0, KORVAL_TO_MEMORY = 1 };

/* A new run with an empty description: no input, the outputs named
 * "report.out", "plot.out" and "trace.out" and kept in memory, the console
 * silent, the date from the clock. NULL when memory runs out. */
KORVAL_API korval_run *korval_run_new(void);

/* Frees the handle and everything it holds; NULL is allowed. Called from
 * the handle's own console callback it does nothing (the run still uses the
 * handle). */
KORVAL_API void korval_run_free(korval_run *run);

/* The banner's version text (cut at 12 characters) and user lines (cut at
 * 256), as records 1 to 3 of a job file. NULL sets an empty text. */
KORVAL_API int korval_run_set_text(korval_run *run, int which, const char *text);

/* The banner's user number. */
KORVAL_API int korval_run_set_user_number(korval_run *run, int32_t number);

/* The input data file to read. The name must be at most 255 characters, as
 * in a job file; KORVAL_ERROR_ARGUMENT otherwise. */
KORVAL_API int korval_run_set_input_file(korval_run *run, const char *path);

/* The input data as text in memory (copied; it may hold any bytes). name
 * (at most 255 characters) stands for the file in the banner and in
 * messages; NULL means "input.dat". */
KORVAL_API int korval_run_set_input_text(korval_run *run, const char *name, const char *text, size_t length);

/* Where an output goes. name (at most 255 characters; NULL keeps the
 * current one) is the file written with KORVAL_TO_FILE, and the name the
 * banner prints for the report and plot files in either case. */
KORVAL_API int korval_run_set_output(korval_run *run, int which, const char *name, int destination);

/* The report's date and time: the clock (the default; SOURCE_DATE_EPOCH,
 * when set, gives that instant in UTC), or the given instant as it is to be
 * printed (month 1-12, day 1-31, hour 0-23, minute and second 0-59). */
KORVAL_API int korval_run_use_clock(korval_run *run);
KORVAL_API int korval_run_set_date(korval_run *run, int year, int month, int day, int hour, int minute, int second);

/* The console lines of the run (status lines and the input echo): to a
 * file descriptor (-1: nowhere, the default), or to a callback that gets
 * each line without its line end (text is not NUL-terminated, and valid
 * only during the call).
 *
 * The callback runs on the thread that called korval_run_execute, in the
 * middle of the run. It may copy the text, write it somewhere, and use other
 * handles; any call of the API on its own handle is refused
 * (KORVAL_ERROR_REENTRANT, NULL for korval_run_output and
 * korval_run_error_text, and korval_run_free does nothing) and changes
 * nothing. It must return normally: no longjmp out of it. A C++ callback
 * that throws is caught where the engine calls it; it then gets no more
 * lines of that run, and the run goes on to its usual end. */
typedef void (*korval_console_fn)(const char *text, size_t length, void *user);
KORVAL_API int korval_run_set_console_fd(korval_run *run, int fd);
KORVAL_API int korval_run_set_console_callback(korval_run *run, korval_console_fn callback, void *user);

/* The number of threads the run's stress computation may use (the points
 * are split between them; the calling thread is one of them): 1, the
 * default, up to 256; 0 for one a processor. The results are the same to the
 * last bit whatever the number. */
KORVAL_API int korval_run_set_threads(korval_run *run, int threads);

/* The progress of a run's stress computation, the longest part of a large
 * run: callback(done, total, user) after each batch of settlement points
 * whose stresses are computed, done rising to total (the points the run
 * computes; nothing is reported for a run without points, or one that ends
 * before its stresses). NULL, the default, reports nothing. A run reports
 * its progress in about 50 steps, each after the stresses of a batch of
 * points, computed apart from the rest with the same bits; the results are
 * the same whether progress is reported or not.
 *
 * The callback runs on the thread that called korval_run_execute, under the
 * rules of the console callback: any call on its own handle is refused, it
 * must return normally, and a C++ callback that throws gets no more reports
 * of that run, which goes on to its usual end. A later addition to the
 * API: no other function or structure changed with it, so a host built
 * before it runs unchanged. */
typedef void (*korval_progress_fn)(int32_t done, int32_t total, void *user);
KORVAL_API int korval_run_set_progress_callback(korval_run *run, korval_progress_fn callback, void *user);

/* ------------------------------------------------------------ running it */

/* Runs the analysis as IKORVAL does, and returns its status (0, 11, 12, 13,
 * 14 or 15), or a negative korval_error. The results of an earlier run of
 * the handle are replaced. */
KORVAL_API int korval_run_execute(korval_run *run);

/* Reads the input data only: nothing is written and the console gets
 * nothing. Unlike a run it reads the file to its end past a curve of more
 * than 48 pairs (its pairs past the 48th are dropped) and past first-group
 * areas that fail their checks. Returns 0 for a complete read, 11 or 12 for
 * the ending a run would meet, 14 when the file cannot be read (see
 * korval_run_input_error), or a negative korval_error. The problem as read
 * is then available through the functions below. */
KORVAL_API int korval_run_read(korval_run *run);

/* The status of the last korval_run_execute, korval_run_read or
 * korval_run_check, or KORVAL_ERROR_STATE before any (and after one that
 * ended with a negative korval_error before its run got going). */
KORVAL_API int korval_run_status(const korval_run *run);

/* An output kept in memory: its text, exactly as the file would hold it
 * (CR LF line ends; "" when the run wrote nothing to it), and its length in
 * bytes in *length when length is not NULL. NULL for an output written to a
 * file, and before a korval_run_execute. */
KORVAL_API const char *korval_run_output(const korval_run *run, int which, size_t *length);

/* The message of a run that could not go on (statuses 14 and 15), as the
 * report and the console got it; "" otherwise. NULL only for a NULL handle
 * or from the handle's own callback. */
KORVAL_API const char *korval_run_error_text(const korval_run *run);

/* An input that could not be read (status 14), as data. line is the line of
 * the file (0: the end of the file was met); the texts are never NULL. */
typedef struct korval_input_error {
    const char *file;     /* the input's name */
    int32_t line;
    const char *record;   /* e.g. "layer 3" */
    const char *expected; /* e.g. "a real number (bottom depth)" */
    const char *found;    /* e.g. "'1.2.3'" or "the end of the file" */
} korval_input_error;
KORVAL_API int korval_run_input_error(const korval_run *run, korval_input_error *error);

/* ------------------------------------------------------ the problem as read
 * Available after korval_run_read, or after korval_run_execute once the
 * input was read (also for statuses 11 and 12, up to where the run stopped).
 * The line fields give the line of the input data file each value stood on
 * (0: not read). */

typedef struct korval_problem {
    char title_line1[69]; /* 68 characters, blank-padded, NUL-terminated */
    char title_line2[69];
    int32_t unit_system;  /* 1 U.S. gravitational, 2 S.I. absolute, as read (any other code runs as U.S.) */
    int32_t layer_count;  /* the counts as read; a count of zero or less means none */
    int32_t curve_count;
    int32_t point_count;
    int32_t area_count;          /* first group: rectangles and circles */
    int32_t two_to_one_area_count; /* second group: 2:1 areas */
    int32_t spread_level;
    int32_t sublayer_count;      /* after the profile was cut; 0 before */
    int32_t title_line1_line, title_line2_line, unit_system_line;
    int32_t count_lines[4];      /* layers, curves, points, first-group areas */
    int32_t two_to_one_area_count_line, spread_level_line;
} korval_problem;
KORVAL_API int korval_run_problem(const korval_run *run, korval_problem *problem);

typedef struct korval_layer {
    int32_t layer_number;
    float bottom_depth;
    float unit_weight;            /* as stored: S.I. weights become mass density (x 101.972) */
    float unit_weight_as_written; /* as the file gives it */
    int32_t curve;                /* position of its compressibility curve */
    float thickness_factor;
    int32_t lines[5];             /* number, bottom depth, unit weight, curve, thickness factor */
} korval_layer;
KORVAL_API int korval_run_layer(const korval_run *run, int layer, korval_layer *out);

typedef struct korval_curve {
    int32_t label;       /* the curve number as written */
    int32_t pair_count;  /* as declared; fewer than 2 means a slope curve */
    char description[61];
    float slope;         /* a fraction (the file gives percent) */
    int32_t label_line, pair_count_line, description_line, slope_line;
} korval_curve;
KORVAL_API int korval_run_curve(const korval_run *run, int curve, korval_curve *out);

typedef struct korval_curve_pair {
    float strain;   /* a fraction (the file gives percent) */
    float pressure;
    int32_t strain_line, pressure_line;
} korval_curve_pair;
/* pair 1 .. min(pair_count, 48). */
KORVAL_API int korval_run_curve_pair(const korval_run *run, int curve, int pair, korval_curve_pair *out);

typedef struct korval_point {
    int32_t point_number;
    float x, y;
    int32_t start_layer;
    int32_t first_sublayer;     /* the first sublayer counted in its settlement */
    float total_settlement;     /* inches (U.S.) or millimetres (S.I.); after a run that computed it */
    int32_t lines[4];           /* number, x, y, start layer */
} korval_point;
KORVAL_API int korval_run_point(const korval_run *run, int point, korval_point *out);

enum korval_shape { KORVAL_RECTANGLE = 1, KORVAL_CIRCLE = 2, KORVAL_TWO_TO_ONE = 3 };

/* The shape a shape code stands for: 2 a circle, 3 a 2:1 area, every other
 * code a rectangle, as in the stress computation. */
KORVAL_API int korval_shape_of(int32_t code);

typedef struct korval_area {
    char area_id[5];      /* first group: the 4-character identifier; second group: "" */
    int32_t group;        /* 1 or 2 */
    int32_t shape_code;   /* as read (second group: 3) */
    float center_x, center_y;
    float length_x, length_y; /* a circle's diameter is length_x */
    float slope;          /* rectangles: the tangent of the turn of side x */
    float load;           /* first group: the pressure; second group: the total force */
    float elevation;      /* depth of the loaded level below the surface */
    float upper_depth, lower_depth; /* second group only */
    int32_t spread_level;           /* second group only */
    /* First group: identifier, shape, centre x, centre y, length x, length
     * y, slope, load, elevation. Second group: number, centre x, centre y,
     * length x, length y, elevation, upper depth, lower depth, total load. */
    int32_t lines[9];
} korval_area;

/* The depth from which a 2:1 area's load spreads, as the stress computation
 * takes it: the upper depth (spread level 1), two thirds of the way down to
 * the lower depth cut down to a whole half unit (level 2), or the lower
 * depth (level 3). KORVAL_ERROR_ARGUMENT for an area of the first group or
 * another spread level. Since 1.2. */
KORVAL_API int korval_spread_depth(const korval_area *area, float *depth);
/* area 1 .. area_count + two_to_one_area_count: the first group, then the second. */
KORVAL_API int korval_run_area(const korval_run *run, int area, korval_area *out);

/* -------------------------------------------------------- results of a run
 * Available after a korval_run_execute that got past the profile's
 * preparation (sublayers) or the whole computation (the rest);
 * KORVAL_ERROR_STATE otherwise. */

typedef struct korval_sublayer {
    int32_t sublayer_number;
    float top_depth, center_depth, bottom_depth, thickness;
    int32_t layer;               /* position of the soil layer it was cut from */
    int32_t curve;
    float unit_weight;
    float thickness_factor;
    float overburden_pressure;   /* at its centre */
    float initial_strain;        /* a fraction */
} korval_sublayer;
KORVAL_API int korval_run_sublayer(const korval_run *run, int sublayer, korval_sublayer *out);

enum korval_range { KORVAL_INSIDE_RANGE = 0, KORVAL_ABOVE_RANGE = 1, KORVAL_BELOW_RANGE = 2 };

typedef struct korval_point_sublayer {
    float average_stress_increase; /* 0.0 above the point's first sublayer */
    float final_pressure;          /* overburden pressure + average stress increase */
    /* Tabulated curve: the strain at the final pressure (a fraction). Slope
     * curve: the strain change the slope gives. */
    float final_strain;
    float settlement;              /* inches or millimetres; 0.0 above the first sublayer */
    int32_t range;                 /* korval_range: where the final pressure lies on a tabulated curve */
} korval_point_sublayer;
KORVAL_API int korval_run_point_sublayer(const korval_run *run, int point, int sublayer,
                                         korval_point_sublayer *out);

/* The pressure-range warnings, in the order the report lists them. */
typedef struct korval_warning {
    int32_t point;           /* position of the settlement point */
    int32_t sublayer;
    int32_t curve;           /* position of the curve */
    float final_pressure;
    float curve_pressure;    /* the end of the curve's range that was passed */
    int32_t range;           /* KORVAL_ABOVE_RANGE or KORVAL_BELOW_RANGE */
} korval_warning;
/* The number of warnings (0 before a run). */
KORVAL_API int korval_run_warning_count(const korval_run *run);
KORVAL_API int korval_run_warning(const korval_run *run, int warning, korval_warning *out);

/* ------------------------------------------------------------ the checks
 * Mistakes the engine accepts without a word (it must, for old hosts and
 * stored runs) but that give a plausible wrong answer: a unit system other
 * than 1 or 2, layer bottoms out of order, unit weights in the wrong unit,
 * unsorted curve pressures, a decimal comma, a 2:1 load given as a pressure,
 * and more. Each finding names the line of the value it is about. */

enum korval_severity { KORVAL_NOTE = 0, KORVAL_WARNING = 1, KORVAL_ERROR = 2 };

typedef struct korval_diagnostic {
    const char *file;  /* the input's name */
    int32_t line;      /* the line of the value the finding is about; 0: the end of the file */
    int32_t severity;  /* korval_severity; errors are what the reader rejects or what ends a run */
    const char *code;  /* a short stable name of the check, e.g. "unit-system" */
    const char *text;  /* one sentence, without the file, line and severity */
} korval_diagnostic;

/* Reads the input as korval_run_read does and checks it. Returns the number
 * of findings (0 or more), or a negative korval_error. The findings are in
 * the order of their lines. */
KORVAL_API int korval_run_check(korval_run *run);

/* Finding 1 .. the count korval_run_check returned. */
KORVAL_API int korval_run_diagnostic(const korval_run *run, int diagnostic, korval_diagnostic *out);

/* ------------------------------------------- words and numbers (since 1.3) */

/* A status in words, e.g. "normal end: the analysis is complete" for 0;
 * also the legacy entry point's 1 and 16. "unknown status" for any other
 * number. Never NULL; static text. */
KORVAL_API const char *korval_status_text(int status);

/* A korval_error in words, e.g. "out of memory" for KORVAL_ERROR_NO_MEMORY;
 * "unknown error" for any other number. Never NULL; static text. */
KORVAL_API const char *korval_error_text(int error);

/* The capacities as numbers: the KORVAL_MAX_ values above. */
enum korval_capacity_kind {
    KORVAL_CAPACITY_LAYERS = 0,
    KORVAL_CAPACITY_CURVES = 1,
    KORVAL_CAPACITY_PAIRS_PER_CURVE = 2,
    KORVAL_CAPACITY_POINTS = 3,
    KORVAL_CAPACITY_AREAS = 4,
    KORVAL_CAPACITY_SUBLAYERS = 5
};
/* The capacity of the kind asked for, or KORVAL_ERROR_ARGUMENT. */
KORVAL_API int korval_capacity(int which);

/* The units of a problem's numbers, as the library's hosts name them to a
 * user (JSON, CSV, the pictures, the calculation report, the checks'
 * messages); the report, plot and trace files keep their own labels. */
enum korval_unit_kind {
    KORVAL_UNIT_LENGTH = 0,      /* "ft" or "m": coordinates, sizes, depths */
    KORVAL_UNIT_PRESSURE = 1,    /* "ksf" or "kPa": loads of rectangles and circles, stresses */
    KORVAL_UNIT_SETTLEMENT = 2,  /* "in" or "mm" */
    KORVAL_UNIT_FORCE = 3,       /* "kip" or "kN": a 2:1 area's total load */
    KORVAL_UNIT_UNIT_WEIGHT = 4, /* "lb/ft3" or "kN/m3": a layer's unit weight as the input gives it */
    KORVAL_UNIT_AREA = 5         /* "ft2" or "m2" */
};
/* The name of a unit of the unit system (korval_problem.unit_system: 2
 * S.I., any other code U.S., as a run computes it). Static text; NULL for
 * a kind outside the list. */
KORVAL_API const char *korval_unit_name(int unit_system, int kind);

/* ------------------------------------------------------- tables at once
 * Whole tables in one call, for hosts that pay for every foreign call (an
 * interpreter's ctypes): the same records the single-item getters give, in
 * order, into the caller's array. Each returns the number of records the
 * table holds, writing min(that, capacity) of them; out may be NULL when
 * capacity is 0 (to ask for the size). A negative korval_error as the
 * single-item getters return it. */

/* The sublayers 1 .. the sublayer count. */
KORVAL_API int korval_run_sublayers(const korval_run *run, korval_sublayer *out, int capacity);

/* The results of one point's sublayers 1 .. the sublayer count. */
KORVAL_API int korval_run_point_sublayers(const korval_run *run, int point, korval_point_sublayer *out,
                                          int capacity);

/* Every point's sublayer results, point after point: record
 * (point - 1) * sublayer count + (sublayer - 1). */
KORVAL_API int korval_run_all_point_sublayers(const korval_run *run, korval_point_sublayer *out, int capacity);

/* ------------------------------------------------ reals as text (since 1.3)
 * A real as the library's hosts show it (JSON, CSV, messages): the shortest
 * digits that read back as the same float, plain decimal notation for
 * magnitudes from 1e-6 up to (not including) 1e15, exponent notation
 * outside ("1e-07", "3.4028235e+38"); zero of either sign is "0"; NaN and
 * the infinities are "nan", "inf", "-inf". Independent of the locale.
 * Writes at most KORVAL_REAL_TEXT_SIZE bytes with the terminating NUL and
 * returns the length, or KORVAL_ERROR_NULL when text is NULL and
 * KORVAL_ERROR_ARGUMENT when size is below KORVAL_REAL_TEXT_SIZE. */
#define KORVAL_REAL_TEXT_SIZE 25
KORVAL_API int korval_real_text(float value, char *text, int size);

#ifdef __cplusplus
}
#endif

#endif
