// The C functions of include/korval/pictures.h: the pictures' scenes filled
// from a run, a JSON document or a plot data file, drawn, and handed over as
// bytes the caller frees. Nothing escapes as an exception.
#include "korval/pictures.h"

#include "korval/map.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "plan_view.h"
#include "plot_file.h"
#include "plot_scene.h"
#include "profile_view.h"
#include "report_html.h"
#include "scene_from_json.h"
#include "scene_from_run.h"

using namespace korval::pictures;

namespace {

// A call's outcome and its message, thrown inside and turned into a code
// at the boundary.
struct Failure {
    // The KORVAL_ERROR_ code that the C function returns; guarded() hands it back unchanged.
    int code;
    // Goes to the drawing's message buffer with a newline added; if that copy runs out of memory,
    // the code is still returned with no message.
    std::string message;
};

// Uses malloc so that the caller can release the bytes with korval_buffer_free, which calls free.
// The text always ends with a NUL that length does not count, so empty text still gives a one-byte
// buffer rather than a null pointer. A failed allocation throws std::bad_alloc, which guarded()
// turns into KORVAL_ERROR_NO_MEMORY.
void setBuffer(korval_buffer& buffer, std::string_view text) {
    char* data = static_cast<char*>(std::malloc(text.size() + 1));
    if (data == nullptr) throw std::bad_alloc();
    if (!text.empty()) std::memcpy(data, text.data(), text.size());
    data[text.size()] = '\0';
    buffer.data = data;
    buffer.length = text.size();
}

// free of a null pointer does nothing, so a zeroed buffer or one already emptied may be passed
// again.
void emptyBuffer(korval_buffer& buffer) {
    std::free(buffer.data);
    buffer.data = nullptr;
    buffer.length = 0;
}

// Clears the units and counts as well as the three buffers; the Failure path in guarded() empties
// only the buffers.
void emptyDrawing(korval_drawing& d) {
    emptyBuffer(d.plan);
    emptyBuffer(d.profiles);
    emptyBuffer(d.message);
    d.units = 0;
    d.area_count = 0;
    d.point_count = 0;
}

// Any value other than Si maps to the U.S. code.
int unitsCode(SceneUnits units) { return units == SceneUnits::Si ? KORVAL_UNITS_SI : KORVAL_UNITS_US; }

// pictures is used later as bit flags (plan view, depth profiles), and this range check admits
// only the three values the message names. Null options mean the defaults and need no further
// checks.
void checkOptions(int pictures, const korval_picture_options* options) {
    if (pictures < KORVAL_PLAN_VIEW || pictures > KORVAL_BOTH_PICTURES)
        throw Failure{KORVAL_ERROR_ARGUMENT, "pictures must be 1 (plan view), 2 (depth profiles) or 3 (both)"};
    if (options == nullptr) return;
    if (options->units < 0 || options->units > KORVAL_UNITS_SI)
        throw Failure{KORVAL_ERROR_ARGUMENT, "units must be 0 (the source's), 1 (U.S.) or 2 (S.I.)"};
    if (options->title_line_count < 0) throw Failure{KORVAL_ERROR_ARGUMENT, "title_line_count is negative"};
    if (options->title_line_count > 0 && options->title_lines == nullptr)
        throw Failure{KORVAL_ERROR_NULL, "title_lines is NULL"};
}

// A page of the depth profiles: 1 or more, and within the count when they
// are drawn.
void checkPage(int page, std::size_t pages, int pictures) {
    // With page counts from 1, a plan view alone accepts any page of 1 or more. Once the profiles
    // are asked for, the page must also be within the count. Example: with 3 pages, page 4 and
    // pictures 2 fail with "... they have 3 pages (1 to 3)", while pictures 1 passes.
    if (page < 1 || ((pictures & KORVAL_DEPTH_PROFILES) && static_cast<std::size_t>(page) > pages))
        throw Failure{KORVAL_ERROR_ARGUMENT, "page " + std::to_string(page) + " of the depth profiles does not exist: they have " +
                                                 std::to_string(pages) + " page" + (pages == 1 ? "" : "s") + " (1 to " +
                                                 std::to_string(pages) + ")"};
}

// The options' heading over the source's own.
void applyHeading(const korval_picture_options* options, SceneHeading& heading, bool inputName = true) {
    // Title lines replace the source's lines only when a count above 0 is given, and a null entry
    // becomes an empty line. inputName is false for runs, whose input name already went through
    // sceneHeadingFromRun.
    if (options == nullptr) return;
    if (options->title_line_count > 0) {
        heading.titleLines.clear();
        for (int i = 0; i < options->title_line_count; ++i)
            heading.titleLines.emplace_back(options->title_lines[i] != nullptr ? options->title_lines[i] : "");
    }
    if (inputName && options->input_name != nullptr) heading.inputName = options->input_name;
    if (options->date != nullptr) heading.runDate = options->date;
}

// This name appears in error messages and, for plot data, as the heading's input name.
std::string sourceName(const korval_picture_options* options, const char* fallback) {
    return options != nullptr && options->source_name != nullptr ? options->source_name : fallback;
}

// The units asked for, when they contradict the source's.
void checkUnits(const korval_picture_options* options, SceneUnits units, const std::string& source) {
    // Accepts null options, the source's units (0), or units equal to the source's; only a real
    // contradiction throws.
    if (options == nullptr || options->units == KORVAL_UNITS_OF_SOURCE || options->units == unitsCode(units)) return;
    const SceneUnits asked = options->units == KORVAL_UNITS_SI ? SceneUnits::Si : SceneUnits::Us;
    throw Failure{KORVAL_ERROR_ARGUMENT, "the units asked for, " + std::string(sceneUnitLabels(asked).name) +
                                             ", contradict " + source + ", whose run used " +
                                             sceneUnitLabels(units).name};
}

// Records only the units and counts, not the picture; guarded() keeps these on a Failure, so the
// caller can still read them. The counts are narrowed to int.
void drawPlan(const PlanScene& plan, korval_drawing& out) {
    out.units = unitsCode(plan.units);
    out.area_count = static_cast<int>(plan.areas.size());
    out.point_count = static_cast<int>(plan.points.size());
}

// The heading of a run's pictures, after checking that it has results to
// draw and that the options' units agree with its own.
SceneHeading headingOfRun(const korval_run* run, const korval_picture_options* options, korval_drawing& out) {
    // out.units is set before checkUnits, so a units error still reports the run's units.
    if (korval_run_status(run) != KORVAL_STATUS_NORMAL)
        throw Failure{KORVAL_ERROR_STATE, "the run has not ended normally: it holds no results to draw"};
    korval_problem problem{};
    // Read but not run: nothing is computed, which the first point's first
    // sublayer tells (a run may end normally with no point or no sublayer:
    // its pictures show the areas alone).
    korval_point_sublayer probe{};
    // Only KORVAL_ERROR_STATE from the probe means "not executed"; any other outcome, such as a
    // missing point, lets the run through.
    if (korval_run_problem(run, &problem) != KORVAL_OK ||
        korval_run_point_sublayer(run, 1, 1, &probe) == KORVAL_ERROR_STATE)
        throw Failure{KORVAL_ERROR_STATE, "the run has not been executed: it holds no results to draw"};
    // A unit_system of 2 is taken as S.I. and any other value as U.S.
    const SceneUnits units = problem.unit_system == 2 ? SceneUnits::Si : SceneUnits::Us;
    out.units = unitsCode(units);
    checkUnits(options, units, "the run");
    // The input's name as the run's own heading takes it (well-formed
    // UTF-8), the title lines and the date as given.
    SceneHeading heading =
        sceneHeadingFromRun(run, options != nullptr && options->input_name != nullptr ? options->input_name : "", "");
    // Passes false so that options->input_name does not overwrite the name as sceneHeadingFromRun
    // normalised it.
    applyHeading(options, heading, false);
    return heading;
}

// Runs body and turns every exception into a return code, so nothing crosses the C boundary.
template <typename Body>
int guarded(korval_drawing* out, Body&& body) noexcept {
    try {
        body();
        return KORVAL_OK;
    } catch (const Failure& f) {
        korval_buffer message{};
        try {
            // The message is built in a local buffer first, so the old message can be freed and
            // replaced afterwards.
            setBuffer(message, f.message + "\n");
        } catch (...) {
        }
        // Units and counts stay for the caller's message; pictures never
        // come with an error.
        emptyBuffer(out->plan);
        emptyBuffer(out->profiles);
        emptyBuffer(out->message);
        out->message = message;
        return f.code;
    } catch (const std::bad_alloc&) {
        // Out of memory clears everything, including the units and counts, unlike a Failure.
        emptyDrawing(*out);
        return KORVAL_ERROR_NO_MEMORY;
    } catch (...) {
        // Nothing else is thrown by the drawing; should it be, the caller
        // learns that no picture was made.
        emptyDrawing(*out);
        // Any other exception is reported as KORVAL_ERROR_NO_MEMORY.
        return KORVAL_ERROR_NO_MEMORY;
    }
}

// The scenes of a run's JSON document, checked against the options and
// headed as they say; a document that cannot be drawn is refused.
RunScenes documentScenes(const char* text, size_t length, int pictures, const korval_picture_options* options,
                         korval_drawing& out) {
    // Checks the options before parsing, so bad arguments are refused without reading the text.
    checkOptions(pictures, options);
    const std::string name = sourceName(options, "document");
    RunScenes scenes;
    std::string error;
    // A null text arrives here only with length 0, since the callers refuse anything else, and is
    // read as an empty document.
    if (!scenesFromJson(std::string_view(text == nullptr ? "" : text, length), name, scenes, error))
        throw Failure{KORVAL_ERROR_REFUSED, error};
    // Done before checkUnits so that a units contradiction still leaves the document's units and
    // counts in out.
    drawPlan(scenes.plan, out);
    checkUnits(options, scenes.plan.units, name);
    applyHeading(options, scenes.plan.heading);
    applyHeading(options, scenes.profiles.heading);
    return scenes;
}

}  // namespace

extern "C" {

// A null pointer is ignored.
KORVAL_API void korval_buffer_free(korval_buffer* buffer) {
    if (buffer != nullptr) emptyBuffer(*buffer);
}

// A null pointer is ignored.
KORVAL_API void korval_drawing_free(korval_drawing* drawing) {
    if (drawing != nullptr) emptyDrawing(*drawing);
}

KORVAL_API int korval_draw_run(const korval_run* run, int pictures, const korval_picture_options* options,
                               korval_drawing* out) {
    // Page 1, with no page count returned.
    return korval_draw_run_page(run, pictures, 1, options, out, nullptr);
}

KORVAL_API int korval_draw_run_page(const korval_run* run, int pictures, int page, const korval_picture_options* options,
                                    korval_drawing* out, int* page_count) {
    // out is zeroed before anything else, so each return leaves it either empty or filled by this
    // call.
    if (out == nullptr) return KORVAL_ERROR_NULL;
    *out = korval_drawing{};
    if (page_count != nullptr) *page_count = 0;
    if (run == nullptr) return KORVAL_ERROR_NULL;
    return guarded(out, [&] {
        checkOptions(pictures, options);
        const SceneHeading heading = headingOfRun(run, options, *out);
        korval_problem problem{};
        korval_run_problem(run, &problem);
        // A negative point count is read as 0 before the pages are counted.
        const std::size_t pages = profilePageCount(static_cast<std::size_t>(std::max(problem.point_count, 0)));
        // Set before checkPage, so a caller that asks for a missing page still learns how many
        // pages there are.
        if (page_count != nullptr) *page_count = static_cast<int>(pages);
        checkPage(page, pages, pictures);
        // The profiles first: the larger picture fails first when memory is short.
        if (pictures & KORVAL_DEPTH_PROFILES)
            setBuffer(out->profiles, renderProfiles(profileSceneFromRun(run, heading), static_cast<std::size_t>(page)));
        // The plan scene is built whatever pictures asks for, because drawPlan needs its units and
        // counts.
        PlanScene plan = planSceneFromRun(run, heading);
        drawPlan(plan, *out);
        if (pictures & KORVAL_PLAN_VIEW) {
            // The run's map is added only when the plan view is drawn.
            addPlanMap(run, plan);
            setBuffer(out->plan, renderPlanView(plan));
        }
    });
}


KORVAL_API int korval_draw_document(const char* text, size_t length, int pictures,
                                    const korval_picture_options* options, korval_drawing* out) {
    return korval_draw_document_page(text, length, pictures, 1, options, out, nullptr);
}

KORVAL_API int korval_draw_document_page(const char* text, size_t length, int pictures, int page,
                                         const korval_picture_options* options, korval_drawing* out, int* page_count) {
    if (out == nullptr) return KORVAL_ERROR_NULL;
    *out = korval_drawing{};
    if (page_count != nullptr) *page_count = 0;
    // A null text is allowed with length 0 and read as an empty document.
    if (text == nullptr && length > 0) return KORVAL_ERROR_NULL;
    return guarded(out, [&] {
        RunScenes scenes = documentScenes(text, length, pictures, options, *out);
        const std::size_t pages = profilePageCount(scenes.profiles.points.size());
        if (page_count != nullptr) *page_count = static_cast<int>(pages);
        checkPage(page, pages, pictures);
        if (pictures & KORVAL_DEPTH_PROFILES) {
            setBuffer(out->profiles, renderProfiles(scenes.profiles, static_cast<std::size_t>(page)));
            // The profile scene is dropped once its picture exists, so its data is not kept while
            // the plan view is rendered.
            scenes.profiles = ProfileScene();
        }
        if (pictures & KORVAL_PLAN_VIEW) setBuffer(out->plan, renderPlanView(scenes.plan));
    });
}

KORVAL_API int korval_draw_document_pages(const char* text, size_t length, int pictures,
                                          const korval_picture_options* options, korval_page_fn each, void* user,
                                          korval_drawing* out) {
    if (out == nullptr) return KORVAL_ERROR_NULL;
    *out = korval_drawing{};
    // The page callback is required only when the profiles are asked for.
    if ((text == nullptr && length > 0) || (each == nullptr && (pictures & KORVAL_DEPTH_PROFILES))) return KORVAL_ERROR_NULL;
    return guarded(out, [&] {
        RunScenes scenes = documentScenes(text, length, pictures, options, *out);
        if (pictures & KORVAL_PLAN_VIEW) setBuffer(out->plan, renderPlanView(scenes.plan));
        if (!(pictures & KORVAL_DEPTH_PROFILES)) return;
        const std::size_t pages = profilePageCount(scenes.profiles.points.size());
        for (std::size_t page = 1; page <= pages; ++page) {
            const std::string svg = renderProfiles(scenes.profiles, page);
            // svg lives only for this iteration, so the callback must copy the bytes it keeps. A
            // nonzero return stops the remaining pages, and the call still returns KORVAL_OK.
            if (each(static_cast<int>(page), static_cast<int>(pages), svg.c_str(), svg.size(), user) != 0) break;
        }
    });
}

KORVAL_API int korval_draw_plot_data(const char* text, size_t length, const korval_picture_options* options,
                                     korval_drawing* out) {
    if (out == nullptr) return KORVAL_ERROR_NULL;
    *out = korval_drawing{};
    if (text == nullptr && length > 0) return KORVAL_ERROR_NULL;
    return guarded(out, [&] {
        // Options are checked as for a plan view alone, since plot data gives no profiles.
        checkOptions(KORVAL_PLAN_VIEW, options);
        if (options == nullptr || options->units == KORVAL_UNITS_OF_SOURCE)
            throw Failure{KORVAL_ERROR_ARGUMENT,
                          "the units are required: a plot data file does not say which unit system its run used"};
        const std::string name = sourceName(options, "plot data");
        PlotData data;
        std::string error;
        if (!parsePlotText(std::string_view(text == nullptr ? "" : text, length), name, data, error))
            throw Failure{KORVAL_ERROR_REFUSED, error};
        SceneHeading heading;
        heading.inputName = name;
        // A given input_name overrides the source name set just above.
        applyHeading(options, heading);
        const PlanScene plan =
            planSceneFromPlotData(data, options->units == KORVAL_UNITS_SI ? SceneUnits::Si : SceneUnits::Us, heading);
        drawPlan(plan, *out);
        std::string warnings;
        // Warnings are joined one per line into the message, which then comes with a successful
        // drawing.
        for (const std::string& w : data.warnings) warnings += w + "\n";
        if (!warnings.empty()) setBuffer(out->message, warnings);
        setBuffer(out->plan, renderPlanView(plan));
    });
}

KORVAL_API int korval_draw_map(const korval_run* run, const korval_map* map, const korval_picture_options* options,
                               korval_drawing* out) {
    if (out == nullptr) return KORVAL_ERROR_NULL;
    *out = korval_drawing{};
    if (run == nullptr || map == nullptr) return KORVAL_ERROR_NULL;
    return guarded(out, [&] {
        checkOptions(KORVAL_PLAN_VIEW, options);
        // The checks and the heading of korval_draw_run: the plan view of a
        // run with its own map is that picture with this map.
        const SceneHeading heading = headingOfRun(run, options, *out);
        korval_map_info info{};
        korval_map_get_info(map, &info);
        // A grid needs at least 2 nodes along each axis to have a cell.
        if (info.nx < 2 || info.ny < 2) throw Failure{KORVAL_ERROR_STATE, "the map holds no nodes"};
        PlanScene plan = planSceneFromRun(run, heading);
        // The given map replaces whatever plan.map holds; addPlanMap is not called here, unlike
        // korval_draw_run.
        sceneMapOf(map, plan.map);
        drawPlan(plan, *out);
        setBuffer(out->plan, renderPlanView(plan));
    });
}

KORVAL_API int korval_report_html(const korval_run* run, const korval_diagnostic* findings, int finding_count,
                                  const korval_picture_options* options, korval_buffer* out) {
    if (out == nullptr) return KORVAL_ERROR_NULL;
    *out = korval_buffer{};
    if (run == nullptr || (findings == nullptr && finding_count > 0)) return KORVAL_ERROR_NULL;
    // Checked after the null checks, so a null findings with a negative count returns the argument
    // error.
    if (finding_count < 0) return KORVAL_ERROR_ARGUMENT;
    // A local drawing lets guarded() be reused; the report is carried in its plan buffer.
    korval_drawing drawing{};
    const int code = guarded(&drawing, [&] {
        checkOptions(KORVAL_BOTH_PICTURES, options);
        SceneHeading heading = headingOfRun(run, options, drawing);
        std::vector<ReportFinding> list;
        for (int i = 0; i < finding_count; ++i) {
            const korval_diagnostic& d = findings[i];
            // Null code or text become empty strings.
            list.push_back({d.line, d.severity, d.code != nullptr ? d.code : "", d.text != nullptr ? d.text : ""});
        }
        setBuffer(drawing.plan, calculationReportHtml(run, heading, list));
    });
    if (code == KORVAL_OK) {
        *out = drawing.plan;
        // Cleared so that emptyDrawing below does not free the bytes now owned by out. On failure,
        // the drawing's message is freed and only the code reaches the caller.
        drawing.plan = korval_buffer{};
    }
    emptyDrawing(drawing);
    return code;
}

}  // extern "C"
