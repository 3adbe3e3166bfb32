#include "run_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

#include "check_command.h"
#include "korval.h"
#include "korval/api.h"
#include "korval/map.h"
#include "output_file.h"
#include "output_file_os.h"
#include "korval/pictures.h"
#include "plot_command.h"
#include "results_csv.h"
#include "results_json.h"
#include "status_text.h"

namespace fs = std::filesystem;

namespace korval::cli {

namespace {

struct RunDeleter {
    void operator()(korval_run* run) const { korval_run_free(run); }
};
using RunHandle = std::unique_ptr<korval_run, RunDeleter>;

struct MapDeleter {
    void operator()(korval_map* map) const { korval_map_free(map); }
};
using MapHandle = std::unique_ptr<korval_map, MapDeleter>;

// The plan view's map, computed once for the picture and the JSON document.
struct PlanMap {
    MapHandle map;
    int outcome = KORVAL_ERROR_STATE;
};

// The points' totals from the run's results, in the problem's units.
void printTotals(korval_run* run, std::FILE* to) {
    korval_problem problem{};
    if (korval_run_problem(run, &problem) != KORVAL_OK) return;
    if (problem.point_count <= 0) {
        std::fprintf(to, "No settlement points.\n");
        return;
    }
    const char* length = korval_unit_name(problem.unit_system, KORVAL_UNIT_LENGTH);
    const char* settlement = korval_unit_name(problem.unit_system, KORVAL_UNIT_SETTLEMENT);
    std::fprintf(to, "\n  Point  %12s  %12s  %16s\n", (std::string("X (") + length + ")").c_str(),
                 (std::string("Y (") + length + ")").c_str(), (std::string("Settlement (") + settlement + ")").c_str());
    for (int p = 1; p <= problem.point_count; ++p) {
        korval_point point{};
        if (korval_run_point(run, p, &point) != KORVAL_OK) break;
        if (std::isfinite(point.total_settlement))
            std::fprintf(to, "  %5d  %12.3f  %12.3f  %16.3f\n", point.point_number, point.x, point.y,
                         point.total_settlement);
        else
            std::fprintf(to, "  %5d  %12.3f  %12.3f  %16s\n", point.point_number, point.x, point.y, "(not a number)");
    }
}

// How many final pressures left their curve's range, on which curves, and
// the one furthest outside (by the ratio of the pressures).
std::string pressureRangeSummary(korval_run* run, int& count) {
    count = korval_run_warning_count(run);
    if (count <= 0) return "";
    korval_problem problem{};
    korval_run_problem(run, &problem);
    const char* unit = korval_unit_name(problem.unit_system, KORVAL_UNIT_PRESSURE);
    std::set<int> curves;
    korval_warning worst{};
    double worstRatio = -1.0;
    for (int i = 1; i <= count; ++i) {
        korval_warning w{};
        if (korval_run_warning(run, i, &w) != KORVAL_OK) break;
        curves.insert(w.curve);
        const double f = w.final_pressure, c = w.curve_pressure;
        double ratio = w.range == KORVAL_ABOVE_RANGE ? (c > 0.0 ? f / c : HUGE_VAL) : (f > 0.0 ? c / f : HUGE_VAL);
        if (std::isnan(ratio)) ratio = HUGE_VAL;
        if (ratio > worstRatio) {
            worstRatio = ratio;
            worst = w;
        }
    }
    std::ostringstream text;
    text << count << " final pressure" << (count == 1 ? " lies" : "s lie") << " outside the range of curve"
         << (curves.size() == 1 ? " " : "s ");
    bool first = true;
    for (int c : curves) text << (first ? "" : ", ") << c, first = false;
    korval_point point{};
    korval_run_point(run, worst.point, &point);
    text << " (the report lists them); the furthest: " << jsonReal(worst.final_pressure) << " " << unit << " at point "
         << point.point_number << ", sublayer " << worst.sublayer << ", "
         << (worst.range == KORVAL_ABOVE_RANGE ? "above" : "below") << " curve " << worst.curve << "'s "
         << (worst.range == KORVAL_ABOVE_RANGE ? "largest" : "smallest") << " pressure "
         << jsonReal(worst.curve_pressure) << " " << unit;
    return text.str();
}

// What the diagnostics say: stderr, one line each, after "korval: ".
void diagnostic(const std::string& text) {
    const std::string line = "korval: " + text + "\n";
    std::fputs(line.c_str(), stderr);
}

// One file the run is to write: who writes it, where, and whether it was.
struct Output {
    const char* kind;   // the JSON document's name of it
    const char* label;  // the summary's
    bool engineWrites;
    Destination to;
    bool written = false;
};

// Every name of the run, planned before anything is touched.
struct RunPlan {
    Destination input;
    fs::path outputDir;
    fs::path csvDir;
    bool jsonToStdout = false;
    std::vector<Output> outputs;

    Output* find(const char* kind) {
        for (Output& o : outputs)
            if (std::string(o.kind) == kind) return &o;
        return nullptr;
    }
};

// The run's names: the engine's three files and the pictures in the output
// folder, the JSON document and the CSV files where they were asked for.
int planPaths(const RunOptions& options, RunPlan& plan) {
    std::error_code ec;
    const fs::path input = fs::absolute(os::pathOf(options.input), ec);
    const fs::file_status kind = ec ? fs::file_status() : fs::status(input, ec);
    if (ec || !fs::is_regular_file(kind)) {
        diagnostic("input data file " + options.input +
                   (ec || !fs::exists(kind) ? " not found" : " is not a regular file (a FIFO, a device or a directory)"));
        return StatusInputError;
    }
    plan.input = planDestination(os::textOf(input));
    plan.input.name = options.input;
    plan.outputDir = options.outputDir.empty() ? input.parent_path() : fs::absolute(os::pathOf(options.outputDir), ec);
    if (ec) {
        diagnostic("output directory " + options.outputDir + ": " + ec.message());
        return StatusOutputError;
    }
    plan.jsonToStdout = options.json == "-";
    plan.csvDir = options.csvDir.empty() ? fs::path() : fs::absolute(os::pathOf(options.csvDir), ec);
    const std::string stem = os::textOf(input.stem());
    auto add = [&](const char* kind, const char* label, bool engine, const fs::path& path, const std::string& name) {
        Output o{kind, label, engine, planDestination(os::textOf(path))};
        o.to.name = name.empty() ? os::textOf(path) : name;
        plan.outputs.push_back(o);
    };
    add("report", "Report:      ", true, plan.outputDir / os::pathOf(stem + ".rpt"), "");
    add("plot", "Plot data:   ", true, plan.outputDir / os::pathOf(stem + ".plt"), "");
    add("trace", "Trace:       ", true, plan.outputDir / os::pathOf(stem + ".trc"), "");
    if (options.drawPlot) {
        add("picture", "Picture:     ", false, plan.outputDir / os::pathOf(stem + ".svg"), "");
        add("profiles", "Profiles:    ", false, plan.outputDir / os::pathOf(stem + ".profiles.svg"), "");
    }
    if (!options.json.empty() && !plan.jsonToStdout)
        add("json", "JSON:        ", false, fs::absolute(os::pathOf(options.json), ec), "");
    if (!options.html.empty()) add("html", "HTML report: ", false, fs::absolute(os::pathOf(options.html), ec), "");
    if (!plan.csvDir.empty()) {
        add("points_csv", "Points CSV:  ", false, plan.csvDir / "points.csv", "");
        add("sublayers_csv", "Sublayers:   ", false, plan.csvDir / "sublayers.csv", "");
    }
    return StatusNormal;
}

// Before anything is removed or written: no output is the input or another
// output under any name (a link, a link to its folder, a hard link), and
// every file the host writes can be written without waiting.
int checkPaths(const RunPlan& plan) {
    for (const Output& o : plan.outputs)
        if (sameDestination(plan.input, o.to)) {
            diagnostic("the input " + plan.input.name + " is also this run's " + o.kind + " file " + o.to.name +
                       "; rename the input or give -o DIR");
            return 2;
        }
    for (size_t i = 0; i < plan.outputs.size(); ++i)
        for (size_t k = i + 1; k < plan.outputs.size(); ++k)
            if (sameDestination(plan.outputs[i].to, plan.outputs[k].to)) {
                diagnostic("the " + std::string(plan.outputs[k].kind) + " file " + plan.outputs[k].to.name +
                           " is also this run's " + plan.outputs[i].kind + " file " + plan.outputs[i].to.name +
                           "; give it another name");
                return 2;
            }
    for (const Output& o : plan.outputs)
        if (!o.engineWrites && o.to.kind == Destination::Kind::Refused) {
            diagnostic(refusalText(o.to) + "; nothing was written");
            return StatusOutputError;
        }
    return StatusNormal;
}

int createFolders(const RunPlan& plan) {
    std::error_code ec;
    for (const fs::path& dir : {plan.outputDir, plan.csvDir}) {
        if (dir.empty()) continue;
        fs::create_directories(dir, ec);
        if (ec) {
            diagnostic("cannot create the " + std::string(dir == plan.outputDir ? "output" : "CSV") + " directory " +
                       os::textOf(dir) + ": " + ec.message());
            return StatusOutputError;
        }
    }
    return StatusNormal;
}

// The names go to the engine as they are, never through a job file: a name
// the job record could not hold is refused, not cut.
int setUpRun(const RunOptions& options, RunPlan& plan, korval_run* run) {
    if (korval_run_set_input_file(run, plan.input.target.c_str()) != KORVAL_OK) {
        diagnostic("the input file name " + plan.input.target +
                   " is longer than 255 characters or holds control characters");
        return StatusInputError;
    }
    const struct {
        int which;
        const char* kind;
    } engineFiles[] = {{KORVAL_REPORT, "report"}, {KORVAL_PLOT, "plot"}, {KORVAL_TRACE, "trace"}};
    for (const auto& file : engineFiles) {
        const std::string& name = plan.find(file.kind)->to.name;
        if (korval_run_set_output(run, file.which, name.c_str(), KORVAL_TO_FILE) != KORVAL_OK) {
            diagnostic("the output file name " + name + " is longer than 255 characters or holds control characters");
            return StatusOutputError;
        }
    }
    korval_run_set_text(run, KORVAL_VERSION_TEXT, options.versionText.c_str());
    korval_run_set_text(run, KORVAL_USER_LINE1, options.userLine1.c_str());
    korval_run_set_text(run, KORVAL_USER_LINE2, options.userLine2.c_str());
    korval_run_set_user_number(run, options.userNumber);
    // The engine's echo of the input is a diagnostic: stderr, on request.
    korval_run_set_console_fd(run, options.verbose ? 2 : -1);
    korval_run_set_threads(run, options.threads);
    return StatusNormal;
}

struct Findings {
    int warnings = 0;
    bool inputErrorShown = false;
};

// The checks first: errors and warnings on stderr (errors only when quiet,
// notes too when verbose), shown by the name the user gave.
bool printFindings(korval_run* run, const RunOptions& options, RunSummary& summary, Findings& findings) {
    if (!collectFindings(run, summary.diagnostics)) {
        diagnostic("the input could not be checked (out of memory)");
        return false;
    }
    for (Diagnostic& d : summary.diagnostics) {
        d.file = options.input;
        if (d.severity == KORVAL_WARNING) ++findings.warnings;
        if ((d.severity == KORVAL_NOTE && !options.verbose) || (options.quiet && d.severity != KORVAL_ERROR)) continue;
        if (d.code == "input-error") findings.inputErrorShown = true;
        const std::string line = findingLine(d) + "\n";
        std::fputs(line.c_str(), stderr);
    }
    return true;
}

// Outputs of an earlier run of the same stem never stay beside this run's
// results: the engine's files go before the run (it writes them anew); the
// host's, which a run that does not end normally leaves undrawn, after it.
// Only regular files under their own names: never a link or anything else.
void removeEarlierOutputs(const RunPlan& plan, bool engineFiles) {
    for (const Output& o : plan.outputs)
        if (o.engineWrites == engineFiles && std::string(o.kind) != "json") removeEarlierOutput(o.to);
}

// What the engine's end means, on stderr; the pressure-range summary.
void printRunEnd(korval_run* run, const RunOptions& options, int status, const Findings& findings, int& rangeWarnings) {
    if ((status == StatusInputError && !findings.inputErrorShown) || status == StatusOutputError)
        diagnostic(korval_run_error_text(run));
    const std::string ranges = status == StatusNormal ? pressureRangeSummary(run, rangeWarnings) : "";
    if (!ranges.empty() && !options.quiet) diagnostic("warning: " + ranges);
}

// After a run that did not end normally, the engine's files count as
// written when they hold something (the engine creates its files before it
// reads the input, and a run that ends early leaves some of them empty)
// and are not the file its output error names (a full disk cuts a file,
// which then holds something all the same); an empty one is not left behind.
void noteEngineFiles(korval_run* run, RunPlan& plan, int status) {
    const std::string error = status == StatusOutputError ? korval_run_error_text(run) : "";
    for (Output& o : plan.outputs) {
        if (!o.engineWrites) continue;
        std::error_code ec;
        const fs::path file = os::pathOf(o.to.target);
        // After a normal end every file is complete, even an empty one (a
        // trace of a problem without loaded areas or points holds nothing).
        if (status == StatusNormal)
            o.written = fs::exists(file, ec) && !ec;
        else
            o.written = fs::is_regular_file(file, ec) && fs::file_size(file, ec) > 0 && !ec &&
                        error.find(o.to.name) == std::string::npos;
        if (!o.written && status != StatusNormal) removeEarlierOutput(planDestination(o.to.name));
    }
}

// The depth profiles' page after the first: INPUT.profiles-2.svg and on,
// beside INPUT.profiles.svg.
fs::path profilePagePath(const RunPlan& plan, int page) {
    return plan.outputDir / os::pathOf(os::textOf(os::pathOf(plan.input.target).stem()) + ".profiles-" + std::to_string(page) + ".svg");
}

// The most pages the depth profiles of a problem can take.
constexpr int MostProfilePages = (KORVAL_MAX_POINTS + KORVAL_PROFILE_PANELS_PER_PAGE - 1) / KORVAL_PROFILE_PANELS_PER_PAGE;

// Pages of the depth profiles an earlier run of the same stem left beyond
// this run's (all of them after the first when this run draws none), so
// that no page of another run stays beside this run's pictures.
void removeEarlierProfilePages(const RunPlan& plan, int pages) {
    for (int page = std::max(pages, 1) + 1; page <= MostProfilePages; ++page)
        removeEarlierOutput(planDestination(os::textOf(profilePagePath(plan, page))));
}

// The names of the depth profiles' pages after the first, planned now that
// the run says how many there are, listed after the first page; returns
// where the second stands in the outputs.
std::size_t planProfilePages(RunPlan& plan, int pages) {
    const std::size_t at = static_cast<std::size_t>(plan.find("profiles") - plan.outputs.data()) + 1;
    for (int page = pages; page >= 2; --page) {
        const fs::path path = profilePagePath(plan, page);
        Output o{"profiles", "Profiles:    ", false, planDestination(os::textOf(path))};
        o.to.name = os::textOf(path);
        plan.outputs.insert(plan.outputs.begin() + static_cast<std::ptrdiff_t>(at), o);
    }
    return at;
}

// Whether an output may be written: not the input nor another output under
// any name, and a file that can be written without waiting.
bool safeToWrite(const RunPlan& plan, const Output& picture) {
    if (sameDestination(plan.input, picture.to)) {
        diagnostic("the input " + plan.input.name + " is also this run's " + picture.kind + " file " + picture.to.name +
                   "; it was not written");
        return false;
    }
    for (const Output& o : plan.outputs)
        if (&o != &picture && sameDestination(o.to, picture.to)) {
            diagnostic("the " + std::string(picture.kind) + " file " + picture.to.name + " is also this run's " + o.kind +
                       " file " + o.to.name + "; it was not written");
            return false;
        }
    if (picture.to.kind == Destination::Kind::Refused) {
        diagnostic(refusalText(picture.to) + "; it was not written");
        return false;
    }
    return true;
}

// The plan view and every page of the depth profiles from the run's
// results; the plan view over its map when one was computed (the picture
// korval_draw_run draws, without computing the map again).
void drawPictures(korval_run* run, RunPlan& plan, const PlanMap& planMap, const std::string& inputName,
                  const std::string& date) {
    if (plan.find("picture") == nullptr || plan.find("profiles") == nullptr) return;
    korval_picture_options options{};
    options.input_name = inputName.c_str();
    options.date = date.c_str();
    int pages = 1;
    auto draw = [&](std::size_t at, int which, int page) {
        Output& picture = plan.outputs[at];
        korval_drawing drawing{};
        std::string error = "not enough memory to draw " + picture.to.name;
        const int drawn = which == KORVAL_PLAN_VIEW && planMap.outcome == KORVAL_MAP_DONE
                              ? korval_draw_map(run, planMap.map.get(), &options, &drawing)
                              : korval_draw_run_page(run, which, page, &options, &drawing, &pages);
        if (drawn == KORVAL_OK) {
            const korval_buffer& svg = which == KORVAL_PLAN_VIEW ? drawing.plan : drawing.profiles;
            picture.written = writeWholeFile(picture.to, std::string_view(svg.data, svg.length), error);
        } else if (drawing.message.length > 0) {
            error = picture.to.name + ": " + std::string(drawing.message.data, drawing.message.length - 1);
        } else {
            error = picture.to.name + ": " + korval_error_text(drawn);
        }
        korval_drawing_free(&drawing);
        if (!picture.written) diagnostic(error);
    };
    auto indexOf = [&](const char* kind) { return static_cast<std::size_t>(plan.find(kind) - plan.outputs.data()); };
    draw(indexOf("picture"), KORVAL_PLAN_VIEW, 1);
    draw(indexOf("profiles"), KORVAL_DEPTH_PROFILES, 1);
    // The pages after the first are checked as the others were before the
    // run: a page that would replace the input or another output is not written.
    const std::size_t firstExtra = planProfilePages(plan, pages);
    for (int page = 2; page <= pages; ++page) {
        const std::size_t at = firstExtra + static_cast<std::size_t>(page - 2);
        if (safeToWrite(plan, plan.outputs[at])) draw(at, KORVAL_DEPTH_PROFILES, page);
    }
    removeEarlierProfilePages(plan, pages);
}

// The calculation report: the run's input, the findings of the checks
// (collected before the run, which reads the input again), the results and
// both pictures in one page.
void writeHtmlReport(korval_run* run, RunPlan& plan, const RunSummary& summary) {
    Output* html = plan.find("html");
    if (html == nullptr) return;
    korval_buffer page{};
    std::string error = "not enough memory to write the HTML report " + html->to.name;
    if (calculationReport(run, summary, summary.date, page) == KORVAL_OK)
        html->written = writeWholeFile(html->to, std::string_view(page.data, page.length), error);
    korval_buffer_free(&page);
    if (!html->written) diagnostic(error);
}

void writeCsvFiles(korval_run* run, RunPlan& plan) {
    Output* points = plan.find("points_csv");
    Output* sublayers = plan.find("sublayers_csv");
    if (points == nullptr || sublayers == nullptr) return;
    std::string error;
    points->written = writePointsCsv(run, points->to, error);
    if (!points->written) diagnostic(error);
    sublayers->written = writeSublayersCsv(run, sublayers->to, error);
    if (!sublayers->written) diagnostic(error);
}

// The document lists every file with whether it was written; itself as
// written, since a reader holds it only when it was.
bool writeJson(korval_run* run, const RunOptions& options, RunPlan& plan, RunSummary& summary) {
    if (options.json.empty()) return true;
    Output* json = plan.find("json");
    if (json != nullptr) json->written = true;
    summary.files.clear();
    for (const Output& o : plan.outputs) summary.files.push_back({o.kind, o.to.name, o.written});
    OutputWriter writer;
    const bool opened = json != nullptr ? writer.open(json->to) : writer.openStream(stdout, "standard output");
    if (opened) writeResultsJson(run, summary, writer);
    const bool ok = writer.finish();
    if (!ok) diagnostic(writer.error() + " (the JSON document)");
    if (json != nullptr) json->written = ok;
    return ok;
}

// The summary: where the results went, with every file that was not
// written marked, and the points' totals.
void printSummary(korval_run* run, const RunOptions& options, const RunPlan& plan, int status) {
    if (options.quiet) return;
    std::FILE* out = plan.jsonToStdout ? stderr : stdout;
    std::fprintf(out, "\nStatus:      %s\n", statusText(status).c_str());
    for (const Output& o : plan.outputs)
        std::fprintf(out, "%s%s%s\n", o.label, o.to.name.c_str(), o.written ? "" : " (not written)");
    if (plan.jsonToStdout) std::fprintf(out, "JSON:        standard output\n");
    if (status == StatusNormal) printTotals(run, out);
}

// The engine's status; else 15 when a file of the host was not written
// completely; else 1 with --strict and a warning.
int exitStatus(int status, const RunPlan& plan, bool jsonWritten, const RunOptions& options, int warnings) {
    if (status != StatusNormal) return status;
    if (!jsonWritten) return StatusOutputError;
    for (const Output& o : plan.outputs)
        if (!o.written) return StatusOutputError;
    if (options.strict && warnings > 0) return 1;
    return StatusNormal;
}

}  // namespace

std::string runDate() {
    std::time_t when = std::time(nullptr);
    bool utc = false;
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != '\0') {
        char* end = nullptr;
        const long long value = std::strtoll(epoch, &end, 10);
        if (*end == '\0' && value >= 0) {
            when = static_cast<std::time_t>(value);
            utc = true;
        }
    }
    std::tm parts{};
    if (!os::calendarTime(when, utc, parts)) return "";
    char text[32];
    std::strftime(text, sizeof text, utc ? "%Y-%m-%d %H:%M UTC" : "%Y-%m-%d %H:%M", &parts);
    return text;
}

int runCommand(const RunOptions& options) {
    RunPlan plan;
    if (const int status = planPaths(options, plan); status != StatusNormal) return status;
    if (const int status = checkPaths(plan); status != StatusNormal) return status;
    if (const int status = createFolders(plan); status != StatusNormal) return status;
    RunHandle run(korval_run_new());
    if (!run) {
        diagnostic("out of memory");
        return StatusOutputError;
    }
    if (const int status = setUpRun(options, plan, run.get()); status != StatusNormal) return status;
    RunSummary summary;
    summary.input = options.input;
    Findings findings;
    if (!printFindings(run.get(), options, summary, findings)) return StatusOutputError;

    removeEarlierOutputs(plan, true);
    const int status = korval_run_execute(run.get());
    if (status < 0) {
        diagnostic(std::string("the run could not be made: ") + korval_error_text(status));
        return StatusOutputError;
    }
    // One date for the pictures and the JSON document, which can draw them again.
    summary.date = runDate();
    summary.status = status;
    summary.statusText = statusText(status);
    int rangeWarnings = 0;
    printRunEnd(run.get(), options, status, findings, rangeWarnings);
    noteEngineFiles(run.get(), plan, status);
    PlanMap planMap;
    if (status == StatusNormal && (plan.find("picture") != nullptr || !options.json.empty())) {
        planMap.map.reset(korval_map_new());
        if (planMap.map) planMap.outcome = korval_map_compute_plan(planMap.map.get(), run.get());
        summary.planMap = planMap.map.get();
        summary.planMapOutcome = planMap.outcome;
    }
    if (status == StatusNormal) {
        drawPictures(run.get(), plan, planMap, options.input, summary.date);
        writeCsvFiles(run.get(), plan);
        writeHtmlReport(run.get(), plan, summary);
    } else {
        removeEarlierOutputs(plan, false);
        if (options.drawPlot) removeEarlierProfilePages(plan, 1);
    }
    const bool jsonWritten = writeJson(run.get(), options, plan, summary);
    printSummary(run.get(), options, plan, status);
    return exitStatus(status, plan, jsonWritten, options, findings.warnings + rangeWarnings);
}

}  // namespace korval::cli
