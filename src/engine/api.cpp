// The reentrant C API: a handle owns one run context. Every function checks
// its handle and arguments first and catches everything, so that no
// exception leaves the library.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <thread>

#include "data/unit_names.h"
#include "engine/api_handle.h"
#include "engine/run_context.h"
#include "korval/api.h"
#include "platform/fp_environment.h"
#include "platform/path.h"
#include "text/plain_real.h"
#include "stress/influence.h"

namespace {

using korval::RunContext;
using korval::RunPhase;

// Job names are kept in fixed texts of this width, so a longer name would be cut short.
constexpr int NameLimit = korval::FileNameWidth;

// A name a job file could hold: at most 255 characters and no control
// characters, which would split or end a job record.
bool acceptableName(std::string_view name) {
    if (name.empty() || name.size() > static_cast<size_t>(NameLimit)) return false;
    // Only bytes below 32 and byte 127 are refused. Bytes of 128 or more pass, so names with
    // non-ASCII characters are accepted.
    return std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; });
}

// Runs body and turns bad_alloc into KORVAL_ERROR_NO_MEMORY and any other exception into
// KORVAL_ERROR_INTERNAL. Being noexcept, it lets no exception reach a C caller.
template <typename F>
int guarded(F&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return KORVAL_ERROR_NO_MEMORY;
    } catch (...) {
        return KORVAL_ERROR_INTERNAL;
    }
}

// Positions are 1-based and bounded by both the read count and the table capacity. For example,
// with a count of 70 and a capacity of 50, position 60 is refused, so an oversized count never
// indexes past the table.
bool inRange(int position, int count, int capacity) { return position >= 1 && position <= std::min(count, capacity); }

template <int N, size_t M>
void copyText(char (&to)[M], const korval::FixedText<N>& from) {
    // The C field holds the N characters of the fixed text plus a terminator. The static_assert
    // keeps both sizes tied together.
    static_assert(M == static_cast<size_t>(N) + 1);
    std::memcpy(to, from.view().data(), static_cast<size_t>(N));
    to[N] = '\0';
}

// The last run of a handle that may be asked about, or null.
const korval::ApiRun* lastRun(const korval_run* run) { return run->busy ? nullptr : run->last.get(); }

// Both checks rely on the run phases being ordered: reaching a later phase implies all the earlier
// ones.
bool readDone(const korval::ApiRun* r) { return r != nullptr && r->context.phase >= RunPhase::Read; }
bool reached(const korval::ApiRun* r, RunPhase phase) { return r != nullptr && r->context.phase >= phase; }

// An execute that ran out of memory or met an internal fault closes its
// files, the report ending with the message, and ends with status 14.
bool closeAbandoned(korval::ApiRun& r, int result) noexcept {
    // Only an execute has report, plot and trace files to close. For a read this returns false and
    // does nothing.
    if (r.kind != korval::ApiRun::Kind::Execute) return false;
    r.status = korval::endAbandoned(r.context, result == KORVAL_ERROR_NO_MEMORY ? "OUT OF MEMORY" : "INTERNAL ERROR");
    return true;
}

// The failure handler of a read, which has nothing to close.
bool discard(korval::ApiRun&, int) noexcept { return false; }

}  // namespace

extern "C" {

KORVAL_API const char* korval_version(void) { return KORVAL_VERSION_STRING; }

KORVAL_API korval_run* korval_run_new(void) {
    try {
        // The defaults are: the input name taken from the handle's own inputName, three output
        // names, all three outputs kept in memory, and no console. Any exception, out of memory
        // included, gives a null handle.
        auto* run = new korval_run;
        korval::RunRequest& c = run->request;
        c.job.inputFileName.assign(run->inputName);
        c.job.reportFileName.assign("report.out");
        c.job.plotFileName.assign("plot.out");
        c.job.traceFileName.assign("trace.out");
        c.outputInMemory = {true, true, true};
        c.console = korval::Console::none();
        return run;
    } catch (...) {
        return nullptr;
    }
}

// Refused from the handle's own callback: the run is still using it.
KORVAL_API void korval_run_free(korval_run* run) {
    // Deleting while busy would destroy the context the running call is still using. A null handle
    // is simply deleted, which does nothing.
    if (run != nullptr && run->busy) return;
    delete run;
}

KORVAL_API int korval_run_set_text(korval_run* run, int which, const char* text) {
    // Each call here first asks refusal. A nonzero code is returned as it is and the request stays
    // unchanged.
    if (const int r = korval::refusal(run)) return r;
    // A null text becomes empty, so it clears the chosen field.
    const std::string_view value = text != nullptr ? std::string_view(text) : std::string_view();
    korval::JobFile& job = run->request.job;
    switch (which) {
        case KORVAL_VERSION_TEXT: job.versionText.assign(value); return KORVAL_OK;
        case KORVAL_USER_LINE1: job.userLine1.assign(value); return KORVAL_OK;
        case KORVAL_USER_LINE2: job.userLine2.assign(value); return KORVAL_OK;
        default: return KORVAL_ERROR_ARGUMENT;
    }
}

KORVAL_API int korval_run_set_user_number(korval_run* run, int32_t number) {
    if (const int r = korval::refusal(run)) return r;
    run->request.job.userNumber = number;
    return KORVAL_OK;
}

KORVAL_API int korval_run_set_input_file(korval_run* run, const char* path) {
    if (const int r = korval::refusal(run)) return r;
    if (path == nullptr) return KORVAL_ERROR_NULL;
    if (!acceptableName(path)) return KORVAL_ERROR_ARGUMENT;
    return guarded([&] {
        // The full name is kept in the handle, and the job's fixed-width name is assigned from it.
        // Switching to a file drops any input text held in memory.
        run->inputName = path;
        run->request.job.inputFileName.assign(run->inputName);
        run->request.inputInMemory = false;
        run->request.inputText.clear();
        return KORVAL_OK;
    });
}

KORVAL_API int korval_run_set_input_text(korval_run* run, const char* name, const char* text, size_t length) {
    if (const int r = korval::refusal(run)) return r;
    // A null text is allowed only with length 0, which gives an empty input.
    if (text == nullptr && length > 0) return KORVAL_ERROR_NULL;
    const std::string_view shown = name != nullptr ? std::string_view(name) : std::string_view("input.dat");
    if (!acceptableName(shown)) return KORVAL_ERROR_ARGUMENT;
    return guarded([&] {
        // The copy is made before anything changes, so a failed allocation here leaves the
        // handle's input as it was.
        std::string copy = length > 0 ? std::string(text, length) : std::string();
        run->inputName = std::string(shown);
        run->request.job.inputFileName.assign(run->inputName);
        run->request.inputText = std::move(copy);
        run->request.inputInMemory = true;
        return KORVAL_OK;
    });
}

KORVAL_API int korval_run_set_output(korval_run* run, int which, const char* name, int destination) {
    if (const int r = korval::refusal(run)) return r;
    // which is used directly as the index into the three names and the outputInMemory flags, in
    // the order report, plot, trace.
    if (which < KORVAL_REPORT || which > KORVAL_TRACE) return KORVAL_ERROR_ARGUMENT;
    if (destination != KORVAL_TO_FILE && destination != KORVAL_TO_MEMORY) return KORVAL_ERROR_ARGUMENT;
    if (name != nullptr && !acceptableName(name)) return KORVAL_ERROR_ARGUMENT;
    korval::JobFile& job = run->request.job;
    korval::FixedText<korval::FileNameWidth>* names[] = {&job.reportFileName, &job.plotFileName, &job.traceFileName};
    // A null name keeps the current name and changes only the destination.
    if (name != nullptr) names[which]->assign(name);
    run->request.outputInMemory[static_cast<size_t>(which)] = destination == KORVAL_TO_MEMORY;
    return KORVAL_OK;
}

KORVAL_API int korval_run_use_clock(korval_run* run) {
    if (const int r = korval::refusal(run)) return r;
    // Only the flag changes. A date set earlier stays stored but is no longer marked as given.
    run->request.dateGiven = false;
    return KORVAL_OK;
}

KORVAL_API int korval_run_set_date(korval_run* run, int year, int month, int day, int hour, int minute, int second) {
    if (const int r = korval::refusal(run)) return r;
    // The day is checked against 31 for every month, so a date such as 31 February passes.
    if (year < 0 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59)
        return KORVAL_ERROR_ARGUMENT;
    run->request.date = korval::LocalDateTime{year, month, day, hour, minute, second};
    run->request.dateGiven = true;
    return KORVAL_OK;
}

KORVAL_API int korval_run_set_threads(korval_run* run, int threads) {
    if (const int r = korval::refusal(run)) return r;
    if (threads < 0 || threads > 256) return KORVAL_ERROR_ARGUMENT;
    if (threads == 0) {
        // 0 asks for one thread per processor. When the count is unknown, hardware_concurrency
        // gives 0 and one thread is used, and the value is capped at 256.
        const unsigned processors = std::thread::hardware_concurrency();
        threads = processors == 0 ? 1 : static_cast<int>(std::min(processors, 256u));
    }
    run->request.threads = threads;
    return KORVAL_OK;
}

KORVAL_API int korval_run_set_console_fd(korval_run* run, int fd) {
    if (const int r = korval::refusal(run)) return r;
    // This replaces any console set before, whether a descriptor or a callback.
    run->request.console = korval::Console::descriptor(fd);
    return KORVAL_OK;
}

KORVAL_API int korval_run_set_console_callback(korval_run* run, korval_console_fn callback, void* user) {
    if (const int r = korval::refusal(run)) return r;
    run->request.console = korval::Console::callback(callback, user);
    return KORVAL_OK;
}

KORVAL_API int korval_run_set_progress_callback(korval_run* run, korval_progress_fn callback, void* user) {
    if (const int r = korval::refusal(run)) return r;
    run->request.progress = callback;
    // The user pointer is stored only together with a callback, so clearing the callback also
    // clears it.
    run->request.progressUser = callback != nullptr ? user : nullptr;
    return KORVAL_OK;
}

KORVAL_API int korval_run_execute(korval_run* run) {
    if (const int r = korval::refusal(run)) return r;
    // The body stores its status in the run. Should it run out of memory or fail, closeAbandoned
    // closes the files and sets the status.
    return korval::performRun(
        *run, korval::ApiRun::Kind::Execute,
        [](korval::ApiRun& r) {
            // IEEE defaults for the run; the host's settings again on every way out.
            const korval::FloatingPointEnvironment ieee;
            return r.status = korval::runAnalysis(r.context);
        },
        closeAbandoned);
}

KORVAL_API int korval_run_read(korval_run* run) {
    if (const int r = korval::refusal(run)) return r;
    return korval::performRun(
        *run, korval::ApiRun::Kind::Read,
        [](korval::ApiRun& r) {
            const korval::FloatingPointEnvironment ieee;
            // A read goes only as far as reading. Its failure handler does nothing, so no file is
            // closed.
            return r.status = korval::readOnly(r.context);
        },
        discard);
}

KORVAL_API int korval_run_status(const korval_run* run) {
    if (const int r = korval::refusal(run)) return r;
    // A handle that has never run has no status and gets KORVAL_ERROR_STATE.
    return run->last ? run->last->status : KORVAL_ERROR_STATE;
}

KORVAL_API const char* korval_run_output(const korval_run* run, int which, size_t* length) {
    // The length is zeroed first, so every null return leaves it at 0.
    if (length != nullptr) *length = 0;
    if (run == nullptr || which < KORVAL_REPORT || which > KORVAL_TRACE) return nullptr;
    const korval::ApiRun* r = lastRun(run);
    // Only an execute with a non-negative status has outputs. A read never has any.
    if (r == nullptr || r->kind != korval::ApiRun::Kind::Execute || r->status < 0) return nullptr;
    const RunContext& c = r->context;
    const korval::OutputChannel& channel =
        which == KORVAL_REPORT ? c.report : which == KORVAL_PLOT ? c.plot : c.trace;
    // An output sent to a file has no text here, so the answer is null.
    if (!channel.inMemory()) return nullptr;
    if (length != nullptr) *length = channel.text().size();
    return channel.text().c_str();
}

KORVAL_API const char* korval_run_error_text(const korval_run* run) {
    if (run == nullptr || run->busy) return nullptr;
    // The answer is null when the handle is null or busy, and an empty text when the handle has
    // never run.
    return run->last ? run->last->context.errorText.c_str() : "";
}

KORVAL_API int korval_run_input_error(const korval_run* run, korval_input_error* error) {
    if (const int refused = korval::refusal(run)) return refused;
    if (error == nullptr) return KORVAL_ERROR_NULL;
    const korval::ApiRun* last = run->last.get();
    // Both the status and the read outcome must name an input error. The returned pointers point
    // into the last run's own strings.
    if (last == nullptr || last->status != KORVAL_STATUS_INPUT_ERROR ||
        last->context.read.outcome != korval::ReadOutcome::InputError)
        return KORVAL_ERROR_STATE;
    const korval::InputError& e = last->context.read.error;
    error->file = last->inputName.c_str();
    error->line = e.line;
    error->record = e.record.c_str();
    error->expected = e.expected.c_str();
    error->found = e.found.c_str();
    return KORVAL_OK;
}

KORVAL_API int korval_run_problem(const korval_run* run, korval_problem* problem) {
    if (const int refused = korval::refusal(run)) return refused;
    if (problem == nullptr) return KORVAL_ERROR_NULL;
    const korval::ApiRun* last = run->last.get();
    // The problem is there once the run has reached the Read phase, whether it was a read or an
    // execute.
    if (!readDone(last)) return KORVAL_ERROR_STATE;
    const korval::ControlParameters& c = last->context.data->control;
    const korval::InputOrigin& o = *last->context.origin;
    korval_problem p{};
    copyText(p.title_line1, c.titleLine1);
    copyText(p.title_line2, c.titleLine2);
    p.unit_system = c.unitSystem;
    p.layer_count = c.layerCount;
    p.curve_count = c.curveCount;
    p.point_count = c.pointCount;
    p.area_count = c.areaCount;
    p.two_to_one_area_count = c.twoToOneAreaCount;
    p.spread_level = c.spreadLevel;
    // Before the Prepared phase there is no grid, so the sublayer count is given as 0.
    p.sublayer_count = last->context.phase >= RunPhase::Prepared ? c.sublayerCount : 0;
    p.title_line1_line = o.titleLine1;
    p.title_line2_line = o.titleLine2;
    p.unit_system_line = o.unitSystem;
    // These are the four lines on which the counts were read.
    for (int i = 0; i < 4; ++i) p.count_lines[i] = o.counts.of[static_cast<size_t>(i)];
    p.two_to_one_area_count_line = o.twoToOneAreaCount;
    p.spread_level_line = o.spreadLevel;
    *problem = p;
    return KORVAL_OK;
}

KORVAL_API int korval_run_layer(const korval_run* run, int layer, korval_layer* out) {
    if (const int refused = korval::refusal(run)) return refused;
    if (out == nullptr) return KORVAL_ERROR_NULL;
    const korval::ApiRun* last = run->last.get();
    if (!readDone(last)) return KORVAL_ERROR_STATE;
    const korval::ProblemData& d = *last->context.data;
    // The layer is checked against both the read count and MaxLayers. The origin tables are
    // indexed the same way.
    if (!inRange(layer, d.control.layerCount, korval::MaxLayers)) return KORVAL_ERROR_ARGUMENT;
    const auto i = static_cast<size_t>(layer);
    const korval::SoilLayer& l = d.layers[i];
    korval_layer r{};
    r.layer_number = l.layerNumber;
    r.bottom_depth = l.bottomDepth;
    r.unit_weight = l.unitWeight;
    r.unit_weight_as_written = last->context.origin->unitWeightAsWritten[i];
    r.curve = l.curveIndex;
    r.thickness_factor = l.thicknessFactor;
    // These are the five lines from which the layer's values were read.
    for (size_t k = 0; k < 5; ++k) r.lines[k] = last->context.origin->layers[i].of[k];
    *out = r;
    return KORVAL_OK;
}

KORVAL_API int korval_run_curve(const korval_run* run, int curve, korval_curve* out) {
    if (const int refused = korval::refusal(run)) return refused;
    if (out == nullptr) return KORVAL_ERROR_NULL;
    const korval::ApiRun* last = run->last.get();
    if (!readDone(last)) return KORVAL_ERROR_STATE;
    const korval::ProblemData& d = *last->context.data;
    if (!inRange(curve, d.control.curveCount, korval::MaxCurves)) return KORVAL_ERROR_ARGUMENT;
    const auto i = static_cast<size_t>(curve);
    const korval::CompressibilityCurve& c = d.curves[i];
    const korval::InputOrigin::Curve& o = last->context.origin->curves[i];
    korval_curve r{};
    r.label = c.curveLabel;
    r.pair_count = c.pairCount;
    copyText(r.description, c.description);
    r.slope = c.slope;
    r.label_line = o.label;
    r.pair_count_line = o.pairCount;
    r.description_line = o.description;
    r.slope_line = o.slope;
    *out = r;
    return KORVAL_OK;
}

KORVAL_API int korval_run_curve_pair(const korval_run* run, int curve, int pair, korval_curve_pair* out) {
    if (const int refused = korval::refusal(run)) return refused;
    if (out == nullptr) return KORVAL_ERROR_NULL;
    const korval::ApiRun* last = run->last.get();
    if (!readDone(last)) return KORVAL_ERROR_STATE;
    const korval::ProblemData& d = *last->context.data;
    if (!inRange(curve, d.control.curveCount, korval::MaxCurves)) return KORVAL_ERROR_ARGUMENT;
    const korval::CompressibilityCurve& c = d.curves[static_cast<size_t>(curve)];
    // The pair is checked against this curve's own pair count as well as MaxPairsPerCurve.
    if (!inRange(pair, c.pairCount, korval::MaxPairsPerCurve)) return KORVAL_ERROR_ARGUMENT;
    const auto k = static_cast<size_t>(pair);
    const auto& lines = last->context.origin->curves[static_cast<size_t>(curve)].pairs[k];
    *out = korval_curve_pair{c.strain[k], c.pressure[k], lines[0], lines[1]};
    return KORVAL_OK;
}

KORVAL_API int korval_run_point(const korval_run* run, int point, korval_point* out) {
    if (const int refused = korval::refusal(run)) return refused;
    if (out == nullptr) return KORVAL_ERROR_NULL;
    const korval::ApiRun* last = run->last.get();
    if (!readDone(last)) return KORVAL_ERROR_STATE;
    const korval::ProblemData& d = *last->context.data;
    if (!inRange(point, d.control.pointCount, korval::MaxPoints)) return KORVAL_ERROR_ARGUMENT;
    const auto i = static_cast<size_t>(point);
    const korval::SettlementPoint& p = d.points[i];
    korval_point r{};
    r.point_number = p.pointNumber;
    r.x = p.x;
    r.y = p.y;
    r.start_layer = p.startLayer;
    r.first_sublayer = p.firstSublayer;
    // Before the Computed phase no settlement exists, so 0 is given.
    r.total_settlement = last->context.phase >= RunPhase::Computed ? d.totalSettlement[i] : 0.0f;
    for (size_t k = 0; k < 4; ++k) r.lines[k] = last->context.origin->points[i].of[k];
    *out = r;
    return KORVAL_OK;
}

KORVAL_API int korval_shape_of(int32_t code) { return korval::shapeOf(code); }

KORVAL_API int korval_spread_depth(const korval_area* area, float* depth) {
    if (area == nullptr || depth == nullptr) return KORVAL_ERROR_NULL;
    // Only a group 2 area with a spread level of 1, 2 or 3 has a reference depth.
    if (area->group != 2 || area->spread_level < 1 || area->spread_level > 3) return KORVAL_ERROR_ARGUMENT;
    *depth = korval::spreadReferenceDepth(area->spread_level, area->upper_depth, area->lower_depth);
    return KORVAL_OK;
}

KORVAL_API int korval_run_area(const korval_run* run, int area, korval_area* out) {
    if (const int refused = korval::refusal(run)) return refused;
    if (out == nullptr) return KORVAL_ERROR_NULL;
    const korval::ApiRun* last = run->last.get();
    if (!readDone(last)) return KORVAL_ERROR_STATE;
    const korval::ProblemData& d = *last->context.data;
    // Areas are numbered across both groups. Those up to loopCount of areaCount are group 1; the
    // rest belong to group 2.
    if (!inRange(area, korval::totalAreaCount(d.control), korval::MaxAreas)) return KORVAL_ERROR_ARGUMENT;
    const auto i = static_cast<size_t>(area);
    const korval::LoadedArea& a = d.areas[i];
    const bool first = area <= korval::loopCount(d.control.areaCount);
    korval_area r{};
    // Only group 1 areas carry an id, so a group 2 record keeps an empty one.
    if (first) copyText(r.area_id, a.areaId);
    r.group = first ? 1 : 2;
    r.shape_code = a.shape;
    r.center_x = a.centerX;
    r.center_y = a.centerY;
    r.length_x = a.lengthX;
    r.length_y = a.lengthY;
    r.slope = a.slope;
    r.load = a.load;
    r.elevation = a.elevation;
    r.upper_depth = a.upperDepth;
    r.lower_depth = a.lowerDepth;
    r.spread_level = a.spreadLevel;
    for (size_t k = 0; k < 9; ++k) r.lines[k] = last->context.origin->areas[i].of[k];
    *out = r;
    return KORVAL_OK;
}

KORVAL_API int korval_run_sublayer(const korval_run* run, int sublayer, korval_sublayer* out) {
    if (const int refused = korval::refusal(run)) return refused;
    if (out == nullptr) return KORVAL_ERROR_NULL;
    const korval::ApiRun* last = run->last.get();
    // Sublayers exist only once the grid has been prepared.
    if (!reached(last, RunPhase::Prepared)) return KORVAL_ERROR_STATE;
    const korval::ProblemData& d = *last->context.data;
    if (!inRange(sublayer, d.control.sublayerCount, korval::MaxSublayers)) return KORVAL_ERROR_ARGUMENT;
    const korval::Sublayer& s = d.sublayers[static_cast<size_t>(sublayer)];
    *out = korval_sublayer{s.sublayerNumber, s.topDepth,  s.centerDepth,     s.bottomDepth,
                           s.thickness,      s.layer,     s.curveIndex,      s.unitWeight,
                           s.thicknessFactor, s.overburdenPressure, s.initialStrain};
    return KORVAL_OK;
}

KORVAL_API int korval_run_point_sublayer(const korval_run* run, int point, int sublayer, korval_point_sublayer* out) {
    if (const int refused = korval::refusal(run)) return refused;
    if (out == nullptr) return KORVAL_ERROR_NULL;
    const korval::ApiRun* last = run->last.get();
    // The per-point values exist only after the Computed phase.
    if (!reached(last, RunPhase::Computed)) return KORVAL_ERROR_STATE;
    const korval::ProblemData& d = *last->context.data;
    if (!inRange(point, d.control.pointCount, korval::MaxPoints) ||
        !inRange(sublayer, d.control.sublayerCount, korval::MaxSublayers))
        return KORVAL_ERROR_ARGUMENT;
    const auto p = static_cast<size_t>(point);
    const auto s = static_cast<size_t>(sublayer);
    const float average = d.averageStressIncrease[p][s];
    korval_point_sublayer r{};
    r.average_stress_increase = average;
    // The final pressure is the centre's overburden plus the point's average stress increase.
    r.final_pressure = d.sublayers[s].overburdenPressure + average;
    r.final_strain = last->context.detail->finalStrain[p][s];
    r.settlement = d.sublayerSettlement[p][s];
    r.range = last->context.detail->range[p][s];
    *out = r;
    return KORVAL_OK;
}

KORVAL_API int korval_run_warning_count(const korval_run* run) {
    // This returns a count, so a null handle and a run not yet computed both give 0. Only a busy
    // handle gives an error.
    if (run == nullptr) return 0;
    if (run->busy) return KORVAL_ERROR_REENTRANT;
    const korval::ApiRun* last = run->last.get();
    if (!reached(last, RunPhase::Computed)) return 0;
    return static_cast<int>(last->context.warnings.size());
}

KORVAL_API int korval_run_warning(const korval_run* run, int warning, korval_warning* out) {
    if (const int refused = korval::refusal(run)) return refused;
    if (out == nullptr) return KORVAL_ERROR_NULL;
    const korval::ApiRun* last = run->last.get();
    if (!reached(last, RunPhase::Computed)) return KORVAL_ERROR_STATE;
    const auto& warnings = last->context.warnings;
    // Warnings are numbered from 1 for the caller and stored from 0.
    if (warning < 1 || static_cast<size_t>(warning) > warnings.size()) return KORVAL_ERROR_ARGUMENT;
    const korval::PressureRangeWarning& w = warnings[static_cast<size_t>(warning - 1)];
    *out = korval_warning{w.point, w.sublayer, w.curve, w.finalPressure, w.curvePressure,
                          w.side == korval::PressureRangeSide::AboveLargest ? KORVAL_ABOVE_RANGE : KORVAL_BELOW_RANGE};
    return KORVAL_OK;
}

KORVAL_API int korval_real_text(float value, char* text, int size) {
    if (text == nullptr) return KORVAL_ERROR_NULL;
    // The buffer must hold at least KORVAL_REAL_TEXT_SIZE bytes. The returned length does not
    // count the terminator.
    if (size < KORVAL_REAL_TEXT_SIZE) return KORVAL_ERROR_ARGUMENT;
    const std::size_t length = korval::text::plainReal(value, text);
    text[length] = '\0';
    return static_cast<int>(length);
}

}  // extern "C"

// ------------------------------------------------------------ words and numbers

extern "C" {

KORVAL_API const char* korval_status_text(int status) {
    switch (status) {
        case KORVAL_STATUS_NORMAL: return "normal end: the analysis is complete";
        // Codes 1 and 16 have no named constant here and are matched by their value.
        case 1: return "request rejected: the request code was not 4";
        case KORVAL_STATUS_CURVE_TOO_LONG: return "a compressibility curve declares more than 48 pairs";
        case KORVAL_STATUS_LOADED_AREA_ERRORS: return "loaded-area errors: see the listings in the report";
        case KORVAL_STATUS_ZERO_PRESSURE: return "a compressibility curve has a pressure of 0.0: see Table 3";
        case KORVAL_STATUS_INPUT_ERROR:
            return "input error: the job or input data file could not be read; see the message";
        case KORVAL_STATUS_OUTPUT_ERROR: return "output error: a report, plot or trace file could not be written";
        case 16: return "busy: another run of the engine was in progress; nothing was done";
        default: return "unknown status";
    }
}

KORVAL_API const char* korval_error_text(int error) {
    switch (error) {
        case KORVAL_OK: return "no error";
        case KORVAL_ERROR_NULL: return "a NULL handle or pointer";
        case KORVAL_ERROR_ARGUMENT: return "an argument outside its range";
        case KORVAL_ERROR_NO_MEMORY: return "out of memory";
        case KORVAL_ERROR_STATE: return "nothing of the kind is there yet";
        case KORVAL_ERROR_REENTRANT: return "called from the handle's own console callback";
        case KORVAL_ERROR_INTERNAL: return "an internal error of the library";
        default: return "unknown error";
    }
}

KORVAL_API int korval_capacity(int which) {
    switch (which) {
        case KORVAL_CAPACITY_LAYERS: return korval::MaxLayers;
        case KORVAL_CAPACITY_CURVES: return korval::MaxCurves;
        case KORVAL_CAPACITY_PAIRS_PER_CURVE: return korval::MaxPairsPerCurve;
        case KORVAL_CAPACITY_POINTS: return korval::MaxPoints;
        case KORVAL_CAPACITY_AREAS: return korval::MaxAreas;
        case KORVAL_CAPACITY_SUBLAYERS: return korval::MaxSublayers;
        // An unknown capacity kind is answered with the argument error code.
        default: return KORVAL_ERROR_ARGUMENT;
    }
}

KORVAL_API const char* korval_unit_name(int unit_system, int kind) {
    // Every unit system code is accepted, as in unitNames, while an unknown kind gives null.
    const korval::UnitNames& u = korval::unitNames(unit_system);
    switch (kind) {
        case KORVAL_UNIT_LENGTH: return u.length;
        case KORVAL_UNIT_PRESSURE: return u.pressure;
        case KORVAL_UNIT_SETTLEMENT: return u.settlement;
        case KORVAL_UNIT_FORCE: return u.force;
        case KORVAL_UNIT_UNIT_WEIGHT: return u.unitWeight;
        case KORVAL_UNIT_AREA: return u.area;
        default: return nullptr;
    }
}

}  // extern "C"

// The tables at once: loops over the single-item getters, so that they give
// exactly the same records and refusals, and read nothing of the handle
// the getters do not.
namespace {
template <typename Record, typename Get>
int fillTable(Record* out, int capacity, int count, Get get) {
    // A null table is allowed only with capacity 0. That way a caller asks for the count alone,
    // since the loop then does not run.
    if (out == nullptr && capacity != 0) return KORVAL_ERROR_NULL;
    if (capacity < 0) return KORVAL_ERROR_ARGUMENT;
    // At most capacity records are filled, but the full count is returned. For example, with 40
    // records and a capacity of 10, ten records are filled and 40 is returned, so the caller can
    // see the table was cut.
    for (int k = 0; k < count && k < capacity; ++k) {
        const int code = get(k, &out[k]);
        // The first refusal ends the loop and is returned. Records filled before it stay filled.
        if (code != KORVAL_OK) return code;
    }
    return count;
}

// The counts of a run whose results are there (KORVAL_OK), or why not: the
// single-item getter's refusal of the first record tells a run not yet
// that far (KORVAL_ERROR_STATE) from an empty table.
int countsOf(const korval_run* run, bool computed, int* points, int* sublayers) {
    korval_problem p{};
    // The problem getter gives the refusals for a null, busy or unread handle.
    if (const int code = korval_run_problem(run, &p); code != KORVAL_OK) return code;
    korval_sublayer s{};
    korval_point_sublayer ps{};
    const int probe = computed ? korval_run_point_sublayer(run, 1, 1, &ps) : korval_run_sublayer(run, 1, &s);
    // A probe refused with KORVAL_ERROR_ARGUMENT means record 1 is out of range, which is an empty
    // table and is accepted. KORVAL_ERROR_STATE means the run has not got that far.
    if (probe == KORVAL_ERROR_STATE || probe == KORVAL_ERROR_NULL) return probe;
    *points = std::clamp(p.point_count, 0, korval::MaxPoints);
    *sublayers = std::clamp(p.sublayer_count, 0, korval::MaxSublayers);
    return KORVAL_OK;
}
}  // namespace

extern "C" {

KORVAL_API int korval_run_sublayers(const korval_run* run, korval_sublayer* out, int capacity) {
    if (run == nullptr) return KORVAL_ERROR_NULL;
    int points = 0, sublayers = 0;
    if (const int code = countsOf(run, false, &points, &sublayers); code != KORVAL_OK) return code;
    return fillTable(out, capacity, sublayers,
                     [&](int k, korval_sublayer* r) { return korval_run_sublayer(run, k + 1, r); });
}

KORVAL_API int korval_run_point_sublayers(const korval_run* run, int point, korval_point_sublayer* out, int capacity) {
    if (run == nullptr) return KORVAL_ERROR_NULL;
    int points = 0, sublayers = 0;
    if (const int code = countsOf(run, true, &points, &sublayers); code != KORVAL_OK) return code;
    // The point is checked against the clamped point count before any record is read.
    if (point < 1 || point > points) return KORVAL_ERROR_ARGUMENT;
    return fillTable(out, capacity, sublayers,
                     [&](int k, korval_point_sublayer* r) { return korval_run_point_sublayer(run, point, k + 1, r); });
}

KORVAL_API int korval_run_all_point_sublayers(const korval_run* run, korval_point_sublayer* out, int capacity) {
    if (run == nullptr) return KORVAL_ERROR_NULL;
    int points = 0, sublayers = 0;
    if (const int code = countsOf(run, true, &points, &sublayers); code != KORVAL_OK) return code;
    return fillTable(out, capacity, points * sublayers, [&](int k, korval_point_sublayer* r) {
        // Record k maps to point k / sublayers + 1 and sublayer k % sublayers + 1. For example,
        // with 3 sublayers, k = 4 is point 2, sublayer 2. With no sublayers the total is 0, so the
        // loop never divides.
        return korval_run_point_sublayer(run, k / sublayers + 1, k % sublayers + 1, r);
    });
}

}  // extern "C"
