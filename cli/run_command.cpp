#include "run_command.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "check_command.h"
#include "korval.h"
#include "korval/api.h"
#include "korval/pictures.h"
#include "picture_file.h"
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

// The points' totals from the run's results, in the problem's units.
void printTotals(korval_run* run, std::FILE* to) {
    korval_problem problem{};
    if (korval_run_problem(run, &problem) != KORVAL_OK) return;
    const bool si = problem.unit_system == 2;
    if (problem.point_count <= 0) {
        std::fprintf(to, "No settlement points.\n");
        return;
    }
    const char* length = si ? "m" : "ft";
    const char* settlement = si ? "mm" : "in";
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
    const char* unit = problem.unit_system == 2 ? "KPA" : "KSF";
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

// Two names of one file: the same path once made absolute and normal, or
// the same file on disk.
bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal()) return true;
    return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

// Removes an earlier run's output; a directory or a special file is left
// for the engine to refuse.
void removeOutput(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (!ec && (fs::is_regular_file(status) || fs::is_symlink(status))) fs::remove(path, ec);
}

// Written: a regular file that holds something (the engine creates its
// files before it reads the input, and a run that ends early leaves some
// of them empty).
bool written(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec) && fs::file_size(path, ec) > 0 && !ec;
}

// The date of the run as the pictures show it: SOURCE_DATE_EPOCH in UTC
// when set, as the report does, or the local time now.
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
    if ((utc ? gmtime_r(&when, &parts) : localtime_r(&when, &parts)) == nullptr) return "";
    char text[32];
    std::strftime(text, sizeof text, utc ? "%Y-%m-%d %H:%M UTC" : "%Y-%m-%d %H:%M", &parts);
    return text;
}

// True when path names one of files (the same device and inode).
bool isOneOf(const fs::path& path, const std::vector<fs::path>& files) {
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) return false;
    for (const fs::path& file : files) {
        struct stat other {};
        if (::stat(file.c_str(), &other) == 0 && other.st_dev == target.st_dev && other.st_ino == target.st_ino)
            return true;
    }
    return false;
}

// The plan view and the depth profiles from the run's results; a picture
// never replaces one of the run's own files.
void drawPictures(korval_run* run, const std::string& inputName, const std::string& date, const fs::path& planFile,
                  const fs::path& profilesFile, const std::vector<fs::path>& runFiles) {
    korval_picture_options options{};
    options.input_name = inputName.c_str();
    options.date = date.c_str();
    const auto draw = [&](int which, const fs::path& path, std::string& error) {
        korval_drawing drawing{};
        bool ok = korval_draw_run(run, which, &options, &drawing) == KORVAL_OK;
        const korval_buffer& svg = which == KORVAL_PLAN_VIEW ? drawing.plan : drawing.profiles;
        if (!ok) error = "not enough memory to draw " + path.string();
        else ok = writeSvgFile(path.string(), std::string_view(svg.data, svg.length), error);
        korval_drawing_free(&drawing);
        return ok;
    };
    struct Picture {
        const char* what;
        const fs::path& path;
        std::function<bool(std::string&)> write;
    };
    const Picture pictures[] = {
        {"plan view", planFile, [&](std::string& error) { return draw(KORVAL_PLAN_VIEW, planFile, error); }},
        {"depth profiles", profilesFile, [&](std::string& error) { return draw(KORVAL_DEPTH_PROFILES, profilesFile, error); }},
    };
    std::cout << "\n";
    for (const Picture& picture : pictures) {
        if (isOneOf(picture.path, runFiles)) {
            std::cerr << "korval: the " << picture.what << " " << picture.path.string()
                      << " would replace a file of the run; not drawn\n";
            continue;
        }
        std::string error;
        if (picture.write(error))
            std::cout << "Picture:     " << picture.path.string() << " (" << picture.what << ")\n";
        else
            std::cerr << "korval: " << error << "\n";
    }
}

}  // namespace

int runCommand(const RunOptions& options) {
    std::error_code ec;
    const fs::path input = fs::absolute(options.input, ec);
    const fs::file_status kind = ec ? fs::file_status() : fs::status(input, ec);
    if (ec || !fs::is_regular_file(kind)) {
        std::cerr << "korval: input data file " << options.input
                  << (ec || !fs::exists(kind) ? " not found" : " is not a regular file (a FIFO, a device or a directory)")
                  << "\n";
        return StatusInputError;
    }
    const fs::path outputDir = options.outputDir.empty() ? input.parent_path() : fs::absolute(options.outputDir, ec);
    if (ec) {
        std::cerr << "korval: output directory " << options.outputDir << ": " << ec.message() << "\n";
        return StatusOutputError;
    }
    const std::string stem = input.stem().string();
    const fs::path report = outputDir / (stem + ".rpt");
    const fs::path plot = outputDir / (stem + ".plt");
    const fs::path trace = outputDir / (stem + ".trc");
    const fs::path picture = outputDir / (stem + ".svg");
    const fs::path profiles = outputDir / (stem + ".profiles.svg");
    const bool jsonToStdout = options.json == "-";
    const fs::path jsonFile = options.json.empty() || jsonToStdout ? fs::path() : fs::absolute(options.json, ec);
    const fs::path csvDir = options.csvDir.empty() ? fs::path() : fs::absolute(options.csvDir, ec);
    const fs::path pointsCsv = csvDir.empty() ? fs::path() : csvDir / "points.csv";
    const fs::path sublayersCsv = csvDir.empty() ? fs::path() : csvDir / "sublayers.csv";

    std::vector<OutputFile> files = {{"report", report.string()}, {"plot", plot.string()}, {"trace", trace.string()}};
    if (options.drawPlot) {
        files.push_back({"picture", picture.string()});
        files.push_back({"profiles", profiles.string()});
    }
    if (!jsonFile.empty()) files.push_back({"json", jsonFile.string()});
    if (!csvDir.empty()) {
        files.push_back({"points_csv", pointsCsv.string()});
        files.push_back({"sublayers_csv", sublayersCsv.string()});
    }
    // Before anything is removed or written: the input must not be one of
    // its own outputs, nor the JSON document one of the engine's files.
    for (const OutputFile& f : files)
        if (sameFile(input, f.path)) {
            std::cerr << "korval: the input " << options.input << " is also this run's " << f.kind << " file "
                      << f.path << "; rename the input or give -o DIR\n";
            return 2;
        }
    for (const fs::path& engineFile : {report, plot, trace})
        if (!jsonFile.empty() && sameFile(jsonFile, engineFile)) {
            std::cerr << "korval: --json " << options.json << " is also this run's file " << engineFile.string() << "\n";
            return 2;
        }

    fs::create_directories(outputDir, ec);
    if (ec) {
        std::cerr << "korval: cannot create the output directory " << outputDir.string() << ": " << ec.message() << "\n";
        return StatusOutputError;
    }
    if (!csvDir.empty()) {
        fs::create_directories(csvDir, ec);
        if (ec) {
            std::cerr << "korval: cannot create the CSV directory " << csvDir.string() << ": " << ec.message() << "\n";
            return StatusOutputError;
        }
    }

    RunHandle run(korval_run_new());
    if (!run) {
        std::cerr << "korval: out of memory\n";
        return StatusOutputError;
    }
    // The names go to the engine as they are, never through a job file: a
    // name the job record could not hold is refused, not cut.
    const struct {
        int which;
        const fs::path& path;
    } outputs[] = {{KORVAL_REPORT, report}, {KORVAL_PLOT, plot}, {KORVAL_TRACE, trace}};
    if (korval_run_set_input_file(run.get(), input.c_str()) != KORVAL_OK) {
        std::cerr << "korval: the input file name " << input.string()
                  << " is longer than 255 characters or holds control characters\n";
        return StatusInputError;
    }
    for (const auto& output : outputs)
        if (korval_run_set_output(run.get(), output.which, output.path.c_str(), KORVAL_TO_FILE) != KORVAL_OK) {
            std::cerr << "korval: the output file name " << output.path.string()
                      << " is longer than 255 characters or holds control characters\n";
            return StatusOutputError;
        }
    korval_run_set_text(run.get(), KORVAL_VERSION_TEXT, options.versionText.c_str());
    korval_run_set_text(run.get(), KORVAL_USER_LINE1, options.userLine1.c_str());
    korval_run_set_text(run.get(), KORVAL_USER_LINE2, options.userLine2.c_str());
    korval_run_set_user_number(run.get(), options.userNumber);

    // The checks first: errors and warnings on stderr (errors only when
    // quiet, notes too when verbose), shown by the name the user gave.
    RunSummary summary;
    summary.input = options.input;
    if (!collectFindings(run.get(), summary.diagnostics)) {
        std::cerr << "korval: the input could not be checked (out of memory)\n";
        return StatusOutputError;
    }
    int checkWarnings = 0;
    bool inputErrorShown = false;
    for (Diagnostic& d : summary.diagnostics) {
        d.file = options.input;
        if (d.severity == KORVAL_WARNING) ++checkWarnings;
        if ((d.severity == KORVAL_NOTE && !options.verbose) || (options.quiet && d.severity != KORVAL_ERROR)) continue;
        if (d.code == "input-error") inputErrorShown = true;
        std::cerr << findingLine(d) << "\n";
    }

    // Outputs of an earlier run of the same stem never stay beside this
    // run's results.
    for (const OutputFile& f : files) removeOutput(f.path);

    // The engine's echo of the input is a diagnostic: stderr, on request.
    korval_run_set_console_fd(run.get(), options.verbose ? 2 : -1);
    korval_run_set_threads(run.get(), options.threads);
    const int status = korval_run_execute(run.get());
    // One date for the pictures and the JSON document, which can draw them again.
    const std::string date = runDate();
    if (status < 0) {
        std::cerr << "korval: the run could not be made (out of memory)\n";
        return StatusOutputError;
    }
    if ((status == StatusInputError && !inputErrorShown) || status == StatusOutputError)
        std::cerr << "korval: " << korval_run_error_text(run.get()) << "\n";
    int rangeWarnings = 0;
    const std::string ranges = status == StatusNormal ? pressureRangeSummary(run.get(), rangeWarnings) : "";
    if (!ranges.empty() && !options.quiet) std::cerr << "korval: warning: " << ranges << "\n";

    std::FILE* out = jsonToStdout ? stderr : stdout;
    // The pictures, from the run's results: their lines go where the
    // summary goes.
    if (status == StatusNormal && options.drawPlot) {
        std::streambuf* saved = std::cout.rdbuf();
        std::ostringstream silent;
        if (options.quiet) std::cout.rdbuf(silent.rdbuf());
        else if (jsonToStdout) std::cout.rdbuf(std::cerr.rdbuf());
        drawPictures(run.get(), options.input, date, picture, profiles, {input, report, plot, trace});
        std::cout.flush();
        std::cout.rdbuf(saved);
    }
    std::string csvError;
    if (status == StatusNormal && !csvDir.empty() &&
        !writeResultsCsv(run.get(), pointsCsv.string(), sublayersCsv.string(), csvError))
        std::cerr << "korval: " << csvError << "\n";

    summary.status = status;
    summary.statusText = statusText(status);
    summary.date = date;
    for (OutputFile& f : files) {
        f.written = f.kind == "json" || written(f.path);
        // An empty file this run created in place of an earlier run's
        // output is not left behind.
        if (!f.written && status != StatusNormal) removeOutput(f.path);
    }
    int exitStatus = status;
    summary.files = files;
    if (!options.json.empty()) {
        bool ok = false;
        if (jsonToStdout) {
            ok = writeResultsJson(run.get(), summary, stdout);
        } else if (std::FILE* f = std::fopen(jsonFile.c_str(), "wb")) {
            ok = writeResultsJson(run.get(), summary, f);
            ok = std::fclose(f) == 0 && ok;
        }
        if (!ok) {
            std::cerr << "korval: cannot write the JSON document " << options.json << "\n";
            if (!jsonFile.empty()) removeOutput(jsonFile);
            if (exitStatus == StatusNormal) exitStatus = StatusOutputError;
        }
        for (OutputFile& f : files)
            if (f.kind == "json") f.written = ok;
        summary.files = files;
    }

    if (!options.quiet) {
        std::fprintf(out, "\nStatus:      %s\n", statusText(status).c_str());
        const struct {
            const char* kind;
            const char* label;
        } labels[] = {{"report", "Report:      "}, {"plot", "Plot data:   "}, {"trace", "Trace:       "},
                      {"picture", "Picture:     "}, {"json", "JSON:        "}, {"points_csv", "Points CSV:  "},
                      {"sublayers_csv", "Sublayers:   "}};
        for (const auto& label : labels)
            for (const OutputFile& f : files)
                if (f.kind == label.kind)
                    std::fprintf(out, "%s%s%s\n", label.label, f.path.c_str(), f.written ? "" : " (not written)");
        if (jsonToStdout) std::fprintf(out, "JSON:        standard output\n");
        if (status == StatusNormal) printTotals(run.get(), out);
        std::fflush(out);
    }
    if (exitStatus == StatusNormal && options.strict && (checkWarnings > 0 || rangeWarnings > 0)) return 1;
    return exitStatus;
}

}  // namespace korval::cli
