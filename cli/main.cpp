// korval: the command-line host of the settlement engine. It calls IKORVAL
// through the shared library exactly as any other host would.
#include <CLI/CLI.hpp>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "korval.h"
#include "plot_command.h"
#include "plot_file.h"
#include "status_text.h"

namespace fs = std::filesystem;

namespace {

struct RunOptions {
    std::string input;
    std::string outputDir;
    std::string versionText = "1.0.0";
    std::string userLine1;
    std::string userLine2;
    int userNumber = 0;
    bool drawPlot = true;
};

// Calls the engine with dir as the current directory.
int runEngineIn(const fs::path& dir) {
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    const int status = IKORVAL(4, 0);
    fs::current_path(previous);
    return status;
}

// The unit system as Table 1 of the report states it.
bool reportUsesSI(const fs::path& report) {
    std::ifstream in(report, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        const auto at = line.find("COMPUTATION UNITS");
        if (at != std::string::npos) return line.find("=   2") != std::string::npos;
    }
    return false;
}

void printTotals(const fs::path& plotFile, bool si) {
    korval::cli::PlotData plot;
    std::string error;
    if (!korval::cli::readPlotFile(plotFile.string(), plot, error)) {
        std::cout << "The plot file could not be read: " << error << "\n";
        return;
    }
    if (plot.points.empty()) {
        std::cout << "No settlement points.\n";
        return;
    }
    const char* length = si ? "m" : "ft";
    const char* settlement = si ? "mm" : "in";
    std::printf("\n  Point  %12s  %12s  %16s\n", (std::string("X (") + length + ")").c_str(),
                (std::string("Y (") + length + ")").c_str(), (std::string("Settlement (") + settlement + ")").c_str());
    for (const auto& point : plot.points) {
        if (point.totalKnown)
            std::printf("  %5d  %12.3f  %12.3f  %16.3f\n", point.position, point.x, point.y, point.total);
        else
            std::printf("  %5d  %12.3f  %12.3f  %16s\n", point.position, point.x, point.y, "(not a number)");
    }
}

int runCommand(const RunOptions& options) {
    std::error_code ec;
    const fs::path input = fs::absolute(options.input, ec);
    if (ec || !fs::is_regular_file(input)) {
        std::cerr << "korval: input data file " << options.input << " not found\n";
        return StatusInputError;
    }
    const fs::path outputDir = fs::absolute(options.outputDir.empty() ? input.parent_path() : fs::path(options.outputDir));
    fs::create_directories(outputDir, ec);
    const std::string stem = input.stem().string();
    const fs::path report = outputDir / (stem + ".rpt");
    const fs::path plot = outputDir / (stem + ".plt");
    const fs::path trace = outputDir / (stem + ".trc");

    std::string pattern = (fs::temp_directory_path() / "korval-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::cerr << "korval: cannot create a temporary directory\n";
        return StatusOutputError;
    }
    const fs::path work = pattern;
    {
        std::ofstream job(work / "names.dat", std::ios::binary);
        job << options.versionText << "\r\n"
            << options.userLine1 << "\r\n"
            << options.userLine2 << "\r\n"
            << options.userNumber << "\r\n"
            << input.string() << "\r\n"
            << report.string() << "\r\n"
            << plot.string() << "\r\n"
            << trace.string() << "\r\n";
    }
    const int status = runEngineIn(work);
    fs::remove_all(work, ec);

    std::cout << "\nStatus:      " << korval::cli::statusText(status) << "\n"
              << "Report:      " << report.string() << "\n"
              << "Plot data:   " << plot.string() << "\n"
              << "Trace:       " << trace.string() << "\n";
    if (status == StatusNormal) {
        const bool si = reportUsesSI(report);
        printTotals(plot, si);
        if (options.drawPlot) {
            const fs::path picture = outputDir / (stem + ".svg");
            std::cout << "\n";
            korval::cli::PlotOptions drawing;
            drawing.plotFile = plot.string();
            drawing.svgFile = picture.string();
            drawing.units = si ? "si" : "us";
            drawing.inputName = options.input;
            drawing.keep = {input.string(), report.string(), trace.string()};
            korval::cli::plotCommand(drawing);
        }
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

int main(int argc, char** argv) {
    CLI::App app{"korval - foundation settlement analysis (Boussinesq stresses, compressibility curves)"};
    app.set_version_flag("--version", "korval 1.0.0");
    app.require_subcommand(1);
    app.footer(
        "Examples:\n"
        "  korval run examples/square_footing.dat -o out\n"
        "  korval job /path/to/dir/with/names.dat\n"
        "  korval plot out/square_footing.plt -o plan.svg --units us\n"
        "Exit status: 0 normal end; otherwise the engine's status (1 request rejected, 11 curve of more than\n"
        "48 pairs, 12 loaded-area errors, 13 zero curve pressure, 14 input error, 15 output error);\n"
        "korval plot: 2 usage error (no --units) or malformed plot file, 1 file not readable or writable\n"
        "or the output is the plot file.");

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

    std::string jobDir = ".";
    CLI::App* jobApp = app.add_subcommand(
        "job", "Run the job file names.dat in DIR, as a classic host does (the job file names the four files).");
    jobApp->add_option("DIR", jobDir, "Directory holding names.dat")->capture_default_str();
    jobApp->footer(
        "names.dat holds eight lines: version text, two lines of notes, a user number, and the names of\n"
        "the input data file, the report, the plot data file and the trace file (relative to DIR).");

    korval::cli::PlotOptions plot;
    CLI::App* plotApp = app.add_subcommand("plot", "Draw a plot data file as an SVG plan view of the areas and settlements.");
    plotApp->add_option("PLOTFILE", plot.plotFile, "Plot data file written by a run")->required();
    plotApp->add_option("-o,--output", plot.svgFile, "SVG file to write (- for standard output)")->required();
    plotApp->add_option("--units", plot.units, "Unit system of the run, required: us (ft, KSF, in) or si (m, KPA, mm)");
    plotApp->add_option("--title", plot.titleLines, "Title line of the drawing (give it twice for two lines)")->expected(1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    plotApp->add_option("--input-name", plot.inputName, "Input file named in the footer (default: the plot file)");
    plotApp->add_option("--date", plot.runDate, "Date of the run shown in the footer (default: the plot file's time)");

    CLI11_PARSE(app, argc, argv);

    if (*runApp) return runCommand(run);
    if (*jobApp) return jobCommand(jobDir);
    if (*plotApp) return korval::cli::plotCommand(plot);
    return 0;
}
