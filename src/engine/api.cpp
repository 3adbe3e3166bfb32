// The reentrant C API: a handle owns one run context. Every function checks
// its handle and arguments first and catches everything, so that no
// exception leaves the library.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <thread>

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

constexpr int NameLimit = korval::FileNameWidth;

// A name a job file could hold: at most 255 characters and no control
// characters, which would split or end a job record.
bool acceptableName(std::string_view name) {
    if (name.empty() || name.size() > static_cast<size_t>(NameLimit)) return false;
    return std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; });
}

template <typename F>
int guarded(F&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return KORVAL_ERROR_NO_MEMORY;
    } catch (...) {
        return KORVAL_ERROR_STATE;
    }
}

bool inRange(int position, int count, int capacity) { return position >= 1 && position <= std::min(count, capacity); }

template <int N, size_t M>
void copyText(char (&to)[M], const korval::FixedText<N>& from) {
    static_assert(M == static_cast<size_t>(N) + 1);
    std::memcpy(to, from.view().data(), static_cast<size_t>(N));
    to[N] = '\0';
}

bool readDone(const korval_run* run) { return run->context.phase >= RunPhase::Read; }

}  // namespace

extern "C" {

KORVAL_API const char* korval_version(void) { return KORVAL_VERSION_STRING; }

KORVAL_API korval_run* korval_run_new(void) {
    try {
        auto* run = new korval_run;
        RunContext& c = run->context;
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

KORVAL_API void korval_run_free(korval_run* run) { delete run; }

KORVAL_API int korval_run_set_text(korval_run* run, int which, const char* text) {
    if (run == nullptr) return KORVAL_ERROR_NULL;
    const std::string_view value = text != nullptr ? std::string_view(text) : std::string_view();
    korval::JobFile& job = run->context.job;
    switch (which) {
        case KORVAL_VERSION_TEXT: job.versionText.assign(value); return KORVAL_OK;
        case KORVAL_USER_LINE1: job.userLine1.assign(value); return KORVAL_OK;
        case KORVAL_USER_LINE2: job.userLine2.assign(value); return KORVAL_OK;
        default: return KORVAL_ERROR_ARGUMENT;
    }
}

KORVAL_API int korval_run_set_user_number(korval_run* run, int32_t number) {
    if (run == nullptr) return KORVAL_ERROR_NULL;
    run->context.job.userNumber = number;
    return KORVAL_OK;
}

KORVAL_API int korval_run_set_input_file(korval_run* run, const char* path) {
    if (run == nullptr || path == nullptr) return KORVAL_ERROR_NULL;
    if (!acceptableName(path)) return KORVAL_ERROR_ARGUMENT;
    return guarded([&] {
        run->inputName = path;
        run->context.job.inputFileName.assign(run->inputName);
        run->context.inputInMemory = false;
        run->context.inputText.clear();
        return KORVAL_OK;
    });
}

KORVAL_API int korval_run_set_input_text(korval_run* run, const char* name, const char* text, size_t length) {
    if (run == nullptr || (text == nullptr && length > 0)) return KORVAL_ERROR_NULL;
    const std::string_view shown = name != nullptr ? std::string_view(name) : std::string_view("input.dat");
    if (!acceptableName(shown)) return KORVAL_ERROR_ARGUMENT;
    return guarded([&] {
        std::string copy = length > 0 ? std::string(text, length) : std::string();
        run->inputName = std::string(shown);
        run->context.job.inputFileName.assign(run->inputName);
        run->context.inputText = std::move(copy);
        run->context.inputInMemory = true;
        return KORVAL_OK;
    });
}

KORVAL_API int korval_run_set_output(korval_run* run, int which, const char* name, int destination) {
    if (run == nullptr) return KORVAL_ERROR_NULL;
    if (which < KORVAL_REPORT || which > KORVAL_TRACE) return KORVAL_ERROR_ARGUMENT;
    if (destination != KORVAL_TO_FILE && destination != KORVAL_TO_MEMORY) return KORVAL_ERROR_ARGUMENT;
    if (name != nullptr && !acceptableName(name)) return KORVAL_ERROR_ARGUMENT;
    korval::JobFile& job = run->context.job;
    korval::FixedText<korval::FileNameWidth>* names[] = {&job.reportFileName, &job.plotFileName, &job.traceFileName};
    if (name != nullptr) names[which]->assign(name);
    run->context.outputInMemory[static_cast<size_t>(which)] = destination == KORVAL_TO_MEMORY;
    return KORVAL_OK;
}

KORVAL_API int korval_run_use_clock(korval_run* run) {
    if (run == nullptr) return KORVAL_ERROR_NULL;
    run->context.dateGiven = false;
    return KORVAL_OK;
}

KORVAL_API int korval_run_set_date(korval_run* run, int year, int month, int day, int hour, int minute, int second) {
    if (run == nullptr) return KORVAL_ERROR_NULL;
    if (year < 0 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59)
        return KORVAL_ERROR_ARGUMENT;
    run->context.date = korval::LocalDateTime{year, month, day, hour, minute, second};
    run->context.dateGiven = true;
    return KORVAL_OK;
}

KORVAL_API int korval_run_set_threads(korval_run* run, int threads) {
    if (run == nullptr) return KORVAL_ERROR_NULL;
    if (threads < 0 || threads > 256) return KORVAL_ERROR_ARGUMENT;
    if (threads == 0) {
        const unsigned processors = std::thread::hardware_concurrency();
        threads = processors == 0 ? 1 : static_cast<int>(std::min(processors, 256u));
    }
    run->context.threads = threads;
    return KORVAL_OK;
}

KORVAL_API int korval_run_set_console_fd(korval_run* run, int fd) {
    if (run == nullptr) return KORVAL_ERROR_NULL;
    run->context.console = korval::Console::descriptor(fd);
    return KORVAL_OK;
}

KORVAL_API int korval_run_set_console_callback(korval_run* run, korval_console_fn callback, void* user) {
    if (run == nullptr) return KORVAL_ERROR_NULL;
    run->context.console = korval::Console::callback(callback, user);
    return KORVAL_OK;
}

KORVAL_API int korval_run_execute(korval_run* run) {
    if (run == nullptr) return KORVAL_ERROR_NULL;
    const int result = guarded([&] {
        run->status = KORVAL_ERROR_STATE;
        run->executed = true;
        run->findings.clear();
        // IEEE defaults for the run; the host's settings again on every way out.
        const korval::FloatingPointEnvironment ieee;
        run->status = korval::runAnalysis(run->context);
        return run->status;
    });
    // A run that ran out of memory still closes its files, its report
    // ending with the message.
    if (result == KORVAL_ERROR_NO_MEMORY) korval::endOutOfMemory(run->context);
    return result;
}

KORVAL_API int korval_run_read(korval_run* run) {
    if (run == nullptr) return KORVAL_ERROR_NULL;
    return guarded([&] {
        run->status = KORVAL_ERROR_STATE;
        run->executed = false;
        run->findings.clear();
        const korval::FloatingPointEnvironment ieee;
        run->status = korval::readOnly(run->context);
        return run->status;
    });
}

KORVAL_API int korval_run_status(const korval_run* run) { return run == nullptr ? KORVAL_ERROR_NULL : run->status; }

KORVAL_API const char* korval_run_output(const korval_run* run, int which, size_t* length) {
    if (length != nullptr) *length = 0;
    if (run == nullptr || which < KORVAL_REPORT || which > KORVAL_TRACE) return nullptr;
    const RunContext& c = run->context;
    const korval::OutputChannel& channel =
        which == KORVAL_REPORT ? c.report : which == KORVAL_PLOT ? c.plot : c.trace;
    if (!run->executed || !channel.inMemory() || run->status < 0) return nullptr;
    if (length != nullptr) *length = channel.text().size();
    return channel.text().c_str();
}

KORVAL_API const char* korval_run_error_text(const korval_run* run) {
    if (run == nullptr) return nullptr;
    return run->context.errorText.c_str();
}

KORVAL_API int korval_run_input_error(const korval_run* run, korval_input_error* error) {
    if (run == nullptr || error == nullptr) return KORVAL_ERROR_NULL;
    if (run->status != KORVAL_STATUS_INPUT_ERROR || run->context.read.outcome != korval::ReadOutcome::InputError)
        return KORVAL_ERROR_STATE;
    const korval::InputError& e = run->context.read.error;
    error->file = run->inputName.c_str();
    error->line = e.line;
    error->record = e.record.c_str();
    error->expected = e.expected.c_str();
    error->found = e.found.c_str();
    return KORVAL_OK;
}

KORVAL_API int korval_run_problem(const korval_run* run, korval_problem* problem) {
    if (run == nullptr || problem == nullptr) return KORVAL_ERROR_NULL;
    if (!readDone(run)) return KORVAL_ERROR_STATE;
    const korval::ControlParameters& c = run->context.data->control;
    const korval::InputOrigin& o = *run->context.origin;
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
    p.sublayer_count = run->context.phase >= RunPhase::Prepared ? c.sublayerCount : 0;
    p.title_line1_line = o.titleLine1;
    p.title_line2_line = o.titleLine2;
    p.unit_system_line = o.unitSystem;
    for (int i = 0; i < 4; ++i) p.count_lines[i] = o.counts.of[static_cast<size_t>(i)];
    p.two_to_one_area_count_line = o.twoToOneAreaCount;
    p.spread_level_line = o.spreadLevel;
    *problem = p;
    return KORVAL_OK;
}

KORVAL_API int korval_run_layer(const korval_run* run, int layer, korval_layer* out) {
    if (run == nullptr || out == nullptr) return KORVAL_ERROR_NULL;
    if (!readDone(run)) return KORVAL_ERROR_STATE;
    const korval::ProblemData& d = *run->context.data;
    if (!inRange(layer, d.control.layerCount, korval::MaxLayers)) return KORVAL_ERROR_ARGUMENT;
    const auto i = static_cast<size_t>(layer);
    const korval::SoilLayer& l = d.layers[i];
    korval_layer r{};
    r.layer_number = l.layerNumber;
    r.bottom_depth = l.bottomDepth;
    r.unit_weight = l.unitWeight;
    r.unit_weight_as_written = run->context.origin->unitWeightAsWritten[i];
    r.curve = l.curveIndex;
    r.thickness_factor = l.thicknessFactor;
    for (size_t k = 0; k < 5; ++k) r.lines[k] = run->context.origin->layers[i].of[k];
    *out = r;
    return KORVAL_OK;
}

KORVAL_API int korval_run_curve(const korval_run* run, int curve, korval_curve* out) {
    if (run == nullptr || out == nullptr) return KORVAL_ERROR_NULL;
    if (!readDone(run)) return KORVAL_ERROR_STATE;
    const korval::ProblemData& d = *run->context.data;
    if (!inRange(curve, d.control.curveCount, korval::MaxCurves)) return KORVAL_ERROR_ARGUMENT;
    const auto i = static_cast<size_t>(curve);
    const korval::CompressibilityCurve& c = d.curves[i];
    const korval::InputOrigin::Curve& o = run->context.origin->curves[i];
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
    if (run == nullptr || out == nullptr) return KORVAL_ERROR_NULL;
    if (!readDone(run)) return KORVAL_ERROR_STATE;
    const korval::ProblemData& d = *run->context.data;
    if (!inRange(curve, d.control.curveCount, korval::MaxCurves)) return KORVAL_ERROR_ARGUMENT;
    const korval::CompressibilityCurve& c = d.curves[static_cast<size_t>(curve)];
    if (!inRange(pair, c.pairCount, korval::MaxPairsPerCurve)) return KORVAL_ERROR_ARGUMENT;
    const auto k = static_cast<size_t>(pair);
    const auto& lines = run->context.origin->curves[static_cast<size_t>(curve)].pairs[k];
    *out = korval_curve_pair{c.strain[k], c.pressure[k], lines[0], lines[1]};
    return KORVAL_OK;
}

KORVAL_API int korval_run_point(const korval_run* run, int point, korval_point* out) {
    if (run == nullptr || out == nullptr) return KORVAL_ERROR_NULL;
    if (!readDone(run)) return KORVAL_ERROR_STATE;
    const korval::ProblemData& d = *run->context.data;
    if (!inRange(point, d.control.pointCount, korval::MaxPoints)) return KORVAL_ERROR_ARGUMENT;
    const auto i = static_cast<size_t>(point);
    const korval::SettlementPoint& p = d.points[i];
    korval_point r{};
    r.point_number = p.pointNumber;
    r.x = p.x;
    r.y = p.y;
    r.start_layer = p.startLayer;
    r.first_sublayer = p.firstSublayer;
    r.total_settlement = run->context.phase >= RunPhase::Computed ? d.totalSettlement[i] : 0.0f;
    for (size_t k = 0; k < 4; ++k) r.lines[k] = run->context.origin->points[i].of[k];
    *out = r;
    return KORVAL_OK;
}

KORVAL_API int korval_shape_of(int32_t code) { return korval::shapeOf(code); }

KORVAL_API int korval_spread_depth(const korval_area* area, float* depth) {
    if (area == nullptr || depth == nullptr) return KORVAL_ERROR_NULL;
    if (area->group != 2 || area->spread_level < 1 || area->spread_level > 3) return KORVAL_ERROR_ARGUMENT;
    *depth = korval::spreadReferenceDepth(area->spread_level, area->upper_depth, area->lower_depth);
    return KORVAL_OK;
}

KORVAL_API int korval_run_area(const korval_run* run, int area, korval_area* out) {
    if (run == nullptr || out == nullptr) return KORVAL_ERROR_NULL;
    if (!readDone(run)) return KORVAL_ERROR_STATE;
    const korval::ProblemData& d = *run->context.data;
    if (!inRange(area, korval::totalAreaCount(d.control), korval::MaxAreas)) return KORVAL_ERROR_ARGUMENT;
    const auto i = static_cast<size_t>(area);
    const korval::LoadedArea& a = d.areas[i];
    const bool first = area <= korval::loopCount(d.control.areaCount);
    korval_area r{};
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
    for (size_t k = 0; k < 9; ++k) r.lines[k] = run->context.origin->areas[i].of[k];
    *out = r;
    return KORVAL_OK;
}

KORVAL_API int korval_run_sublayer(const korval_run* run, int sublayer, korval_sublayer* out) {
    if (run == nullptr || out == nullptr) return KORVAL_ERROR_NULL;
    if (run->context.phase < RunPhase::Prepared) return KORVAL_ERROR_STATE;
    const korval::ProblemData& d = *run->context.data;
    if (!inRange(sublayer, d.control.sublayerCount, korval::MaxSublayers)) return KORVAL_ERROR_ARGUMENT;
    const korval::Sublayer& s = d.sublayers[static_cast<size_t>(sublayer)];
    *out = korval_sublayer{s.sublayerNumber, s.topDepth,  s.centerDepth,     s.bottomDepth,
                           s.thickness,      s.layer,     s.curveIndex,      s.unitWeight,
                           s.thicknessFactor, s.overburdenPressure, s.initialStrain};
    return KORVAL_OK;
}

KORVAL_API int korval_run_point_sublayer(const korval_run* run, int point, int sublayer, korval_point_sublayer* out) {
    if (run == nullptr || out == nullptr) return KORVAL_ERROR_NULL;
    if (run->context.phase < RunPhase::Computed) return KORVAL_ERROR_STATE;
    const korval::ProblemData& d = *run->context.data;
    if (!inRange(point, d.control.pointCount, korval::MaxPoints) ||
        !inRange(sublayer, d.control.sublayerCount, korval::MaxSublayers))
        return KORVAL_ERROR_ARGUMENT;
    const auto p = static_cast<size_t>(point);
    const auto s = static_cast<size_t>(sublayer);
    const float average = d.averageStressIncrease[p][s];
    korval_point_sublayer r{};
    r.average_stress_increase = average;
    r.final_pressure = d.sublayers[s].overburdenPressure + average;
    r.final_strain = run->context.detail->finalStrain[p][s];
    r.settlement = d.sublayerSettlement[p][s];
    r.range = run->context.detail->range[p][s];
    *out = r;
    return KORVAL_OK;
}

KORVAL_API int korval_run_warning_count(const korval_run* run) {
    if (run == nullptr || run->context.phase < RunPhase::Computed) return 0;
    return static_cast<int>(run->context.warnings.size());
}

KORVAL_API int korval_run_warning(const korval_run* run, int warning, korval_warning* out) {
    if (run == nullptr || out == nullptr) return KORVAL_ERROR_NULL;
    if (run->context.phase < RunPhase::Computed) return KORVAL_ERROR_STATE;
    const auto& warnings = run->context.warnings;
    if (warning < 1 || static_cast<size_t>(warning) > warnings.size()) return KORVAL_ERROR_ARGUMENT;
    const korval::PressureRangeWarning& w = warnings[static_cast<size_t>(warning - 1)];
    *out = korval_warning{w.point, w.sublayer, w.curve, w.finalPressure, w.curvePressure,
                          w.side == korval::PressureRangeSide::AboveLargest ? KORVAL_ABOVE_RANGE : KORVAL_BELOW_RANGE};
    return KORVAL_OK;
}

KORVAL_API int korval_real_text(float value, char* text, int size) {
    if (text == nullptr) return KORVAL_ERROR_NULL;
    if (size < KORVAL_REAL_TEXT_SIZE) return KORVAL_ERROR_ARGUMENT;
    const std::size_t length = korval::text::plainReal(value, text);
    text[length] = '\0';
    return static_cast<int>(length);
}

}  // extern "C"
