// korval: the command-line host of the settlement engine. `korval run` runs
// an analysis through the reentrant API (no job file, no change of
// directory); `korval job` runs a job file through IKORVAL, as a classic
// host does.
#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "korval.h"
#include "check_command.h"
#include "korval/api.h"
#include "plot_command.h"
#include "plot_file.h"
#include "status_text.h"

namespace fs = std::filesystem;

namespace {

struct RunOptions {
    std::string input;
    std::string outputDir;
    std::string versionText = KORVAL_VERSION_STRING;
    std::string userLine1;
    std::string userLine2;
    int userNumber = 0;
    bool drawPlot = true;
    bool verbose = false;
};

struct RunDeleter {
    void operator()(korval_run* run) const { korval_run_free(run); }
};
using RunHandle = std::unique_ptr<korval_run, RunDeleter>;

// The points' totals from the run's results, in the problem's units.
void printTotals(korval_run* run) {
    korval_problem problem{};
    if (korval_run_problem(run, &problem) != KORVAL_OK) return;
    const bool si = problem.unit_system == 2;
    if (problem.point_count <= 0) {
        std::cout << "No settlement points.\n";
        return;
    }
    const char* length = si ? "m" : "ft";
    const char* settlement = si ? "mm" : "in";
    std::printf("\n  Point  %12s  %12s  %16s\n", (std::string("X (") + length + ")").c_str(),
                (std::string("Y (") + length + ")").c_str(), (std::string("Settlement (") + settlement + ")").c_str());
    for (int p = 1; p <= problem.point_count; ++p) {
        korval_point point{};
        if (korval_run_point(run, p, &point) != KORVAL_OK) break;
        if (std::isfinite(point.total_settlement))
            std::printf("  %5d  %12.3f  %12.3f  %16.3f\n", point.point_number, point.x, point.y, point.total_settlement);
        else
            std::printf("  %5d  %12.3f  %12.3f  %16s\n", point.point_number, point.x, point.y, "(not a number)");
    }
}

int runCommand(const RunOptions& options) {
    std::error_code ec;
    const fs::path input = fs::absolute(options.input, ec);
    if (ec || !fs::is_regular_file(input, ec)) {
        std::cerr << "korval: input data file " << options.input << " not found\n";
        return StatusInputError;
    }
    const fs::path outputDir = options.outputDir.empty() ? input.parent_path() : fs::absolute(options.outputDir, ec);
    if (ec) {
        std::cerr << "korval: output directory " << options.outputDir << ": " << ec.message() << "\n";
        return StatusOutputError;
    }
    fs::create_directories(outputDir, ec);
    if (ec) {
        std::cerr << "korval: cannot create the output directory " << outputDir.string() << ": " << ec.message()
                  << "\n";
        return StatusOutputError;
    }
    const std::string stem = input.stem().string();
    const fs::path report = outputDir / (stem + ".rpt");
    const fs::path plot = outputDir / (stem + ".plt");
    const fs::path trace = outputDir / (stem + ".trc");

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
    // The engine's echo of the input is a diagnostic: stderr, on request.
    korval_run_set_console_fd(run.get(), options.verbose ? 2 : -1);

    const int status = korval_run_execute(run.get());
    if (status < 0) {
        std::cerr << "korval: the run could not be made (out of memory)\n";
        return StatusOutputError;
    }
    if (status == StatusInputError || status == StatusOutputError) std::cerr << "korval: " << korval_run_error_text(run.get()) << "\n";

    std::cout << "\nStatus:      " << korval::cli::statusText(status) << "\n"
              << "Report:      " << report.string() << "\n"
              << "Plot data:   " << plot.string() << "\n"
              << "Trace:       " << trace.string() << "\n";
    if (status == StatusNormal) {
        printTotals(run.get());
        korval_problem problem{};
        if (options.drawPlot && korval_run_problem(run.get(), &problem) == KORVAL_OK) {
            const fs::path picture = outputDir / (stem + ".svg");
            std::cout << "\n";
            korval::cli::plotCommand(plot.string(), picture.string(), problem.unit_system == 2 ? "si" : "us", "");
        }
    }
    return status;
}

// Calls the engine with dir as the current directory, as a classic host
// does; the directory the command started in is restored.
int runEngineIn(const fs::path& dir) {
    const int home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (::chdir(dir.c_str()) != 0) {
        std::cerr << "korval: cannot enter " << dir.string() << ": " << std::strerror(errno) << "\n";
        if (home >= 0) ::close(home);
        return StatusInputError;
    }
    const int status = IKORVAL(4, 0);
    if (home >= 0) {
        if (::fchdir(home) != 0) std::cerr << "korval: cannot return to the starting directory\n";
        ::close(home);
    }
    return status;
}

int jobCommand(const std::string& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        std::cerr << "korval: " << dir << " is not a directory\n";
        return StatusInputError;
    }
    const int status = runEngineIn(dir);
    std::cout << "Status: " << korval::cli::statusText(status) << "\n";
    return status;
}

}  // namespace

int hostMain(int argc, char** argv) {
    CLI::App app{"korval - foundation settlement analysis (Boussinesq stresses, compressibility curves)"};
    app.set_version_flag("--version", std::string("korval ") + korval_version());
    app.require_subcommand(1);
    app.footer(
        "Examples:\n"
        "  korval run examples/square_footing.dat -o out\n"
        "  korval job /path/to/dir/with/names.dat\n"
        "  korval plot out/square_footing.plt -o plan.svg\n"
        "Exit status: 0 normal end; otherwise the engine's status (1 request rejected, 11 curve of more than\n"
        "48 pairs, 12 loaded-area errors, 13 zero curve pressure, 14 input error, 15 output error);\n"
        "korval plot: 2 malformed plot file, 1 file not readable or writable.");

    RunOptions run;
    CLI::App* runApp = app.add_subcommand(
        "run", "Analyse an input data file: writes INPUT.rpt (report), INPUT.plt (plot data), INPUT.trc (trace)\n"
               "and the plan view INPUT.svg next to the input (or in --output-dir), and prints the points'\n"
               "total settlements.");
    runApp->add_option("INPUT", run.input, "Input data file")->required();
    runApp->add_option("-o,--output-dir", run.outputDir, "Directory for the report, plot and trace files");
    runApp->add_option("--version-text", run.versionText, "Version text shown in the report's banner (12 characters)")
        ->capture_default_str();
    runApp->add_option("--user-line1", run.userLine1, "First line of project notes in the report");
    runApp->add_option("--user-line2", run.userLine2, "Second line of project notes in the report");
    runApp->add_option("--user-number", run.userNumber, "User number shown in the report")->capture_default_str();
    runApp->add_flag("!--no-plot", run.drawPlot, "Do not draw the plan view INPUT.svg");
    runApp->add_flag("-v,--verbose", run.verbose, "Show the engine's console lines (the input echo) on stderr");

    std::string jobDir = ".";
    CLI::App* jobApp = app.add_subcommand(
        "job", "Run the job file names.dat in DIR, as a classic host does (the job file names the four files).");
    jobApp->add_option("DIR", jobDir, "Directory holding names.dat")->capture_default_str();
    jobApp->footer(
        "names.dat holds eight lines: version text, two lines of notes, a user number, and the names of\n"
        "the input data file, the report, the plot data file and the trace file (relative to DIR).");

    std::string checkInput;
    CLI::App* checkApp = app.add_subcommand(
        "check", "Check an input data file for mistakes the engine accepts without a word; one finding a line,\n"
                 "FILE:LINE: error|warning|note: TEXT. Exit 0 without errors or warnings, 1 with, 2 usage error.");
    checkApp->add_option("INPUT", checkInput, "Input data file")->required();

    std::string plotFile, svgFile, units = "us", title;
    CLI::App* plotApp = app.add_subcommand("plot", "Draw a plot data file as an SVG plan view of the areas and settlements.");
    plotApp->add_option("PLOTFILE", plotFile, "Plot data file written by a run")->required();
    plotApp->add_option("-o,--output", svgFile, "SVG file to write")->required();
    plotApp->add_option("--units", units, "Unit system of the run: us (ft, KSF, in) or si (m, KPA, mm)")
        ->check(CLI::IsMember({"us", "si"}))
        ->capture_default_str();
    plotApp->add_option("--title", title, "Title of the drawing");

    CLI11_PARSE(app, argc, argv);

    if (*runApp) return runCommand(run);
    if (*jobApp) return jobCommand(jobDir);
    if (*checkApp) return korval::cli::checkCommand(checkInput);
    if (*plotApp) return korval::cli::plotCommand(plotFile, svgFile, units, title);
    return 0;
}

int main(int argc, char** argv) {
    // Whatever goes wrong ends with a message and a documented status.
    try {
        return hostMain(argc, argv);
    } catch (const std::bad_alloc&) {
        std::cerr << "korval: out of memory\n";
    } catch (const std::exception& e) {
        std::cerr << "korval: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "korval: unexpected failure\n";
    }
    return StatusOutputError;
}
