// korval: the command-line host of the settlement engine. `korval run` runs
// an analysis through the reentrant API (no job file, no change of
// directory); `korval job` runs a job file through IKORVAL, as a classic
// host does.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "korval.h"
#include "check_command.h"
#include "korval/api.h"
#include "map_command.h"
#include "output_file.h"
#include "output_file_os.h"
#include "plot_command.h"
#include "run_command.h"
#include "status_text.h"

namespace {

// Calls the engine with dir as the current directory, as a classic host
// does; the directory the command started in is restored.
int runEngineIn(const std::string& dir) {
    // status keeps StatusInputError unless the lambda runs IKORVAL. error and returned are passed
    // by reference so inDirectory can report a failed entry and a failed return.
    int status = StatusInputError;
    int error = 0;
    bool returned = true;
    // The engine is called inside the lambda, so it runs only while dir is the current directory.
    // When entering fails, error holds the system error code that errorText describes.
    if (!korval::cli::os::inDirectory(dir, [&] { status = IKORVAL(4, 0); }, error, returned)) {
        std::cerr << "korval: cannot enter " << dir << ": " << korval::cli::os::errorText(error) << "\n";
        return StatusInputError;
    }
    // Failing to get back to the starting directory is only reported; the engine's own status is
    // still the exit status.
    if (!returned) std::cerr << "korval: cannot return to the starting directory\n";
    return status;
}

// Refuses a DIR that is not a directory with StatusInputError before the engine is called.
// Otherwise it runs the job in DIR, prints the status text on stdout and returns the engine's
// status as the exit status.
int jobCommand(const std::string& dir) {
    // nodeFollowed follows links, so a link to a directory is accepted as DIR.
    if (korval::cli::os::nodeFollowed(dir).kind != korval::cli::os::NodeKind::Directory) {
        std::cerr << "korval: " << dir << " is not a directory\n";
        return StatusInputError;
    }
    const int status = runEngineIn(dir);
    // The status line is printed for abnormal ends too, not only for a normal one.
    std::cout << "Status: " << korval::cli::statusText(status) << "\n";
    return status;
}

}  // namespace

// Option texts go into the report: no control characters, which would
// break its lines.
const CLI::Validator PrintableText(
    [](std::string& value) {
        // Each byte is compared as unsigned, so bytes below 32 and 127 are refused, while bytes of
        // 128 and up (UTF-8 text) pass; for example "a\tb" is refused because a tab is 9.
        for (char c : value)
            if (static_cast<unsigned char>(c) < 32 || c == 127) return std::string("holds a control character");
        // An empty string tells CLI11 the value is accepted; a non-empty one is the error that the
        // parse reports.
        return std::string();
    },
    "TEXT", "PrintableText");

// hostMain checks the first argument against these names before CLI11 parses. A command added with
// add_subcommand but missing here would be reported as an unknown command.
const char* const Subcommands[] = {"run", "check", "job", "plot", "map"};

// What korval --help says beside the commands: examples and the exit statuses.
void describeProgram(CLI::App& app) {
    // --version prints "korval " followed by korval_version() and then ends the program through
    // CallForVersion in hostMain.
    app.set_version_flag("--version", std::string("korval ") + korval_version());
    // Exactly one subcommand must be given; zero, or a second one, is a parse error with exit
    // status 2.
    app.require_subcommand(1);
    // The exit statuses listed here are the ones main and the commands return. Keep this text in
    // step whenever a status changes.
    app.footer(
        "Examples:\n"
        "  korval check examples/square_footing.dat\n"
        "  korval run examples/square_footing.dat -o out --json out/result.json --csv out\n"
        "  korval job /path/to/dir/with/names.dat\n"
        "  korval plot out/result.json -o out/plan.svg\n"
        "  korval plot out/square_footing.plt -o plan.svg --units us\n"
        "  korval map examples/basement_footings.dat --spacing 0.5 --csv out/grid.csv\n"
        "Exit status:\n"
        "  0   normal end (korval check: no error or warning)\n"
        "  1   korval check: errors or warnings found; korval run --strict: a warning; korval plot: a file\n"
        "      not readable or writable\n"
        "  2   usage error (unknown command or option, bad option value, an input that its own outputs\n"
        "      would overwrite, two outputs that are one file); korval plot: a malformed plot file, or a JSON document refused (not\n"
        "      JSON, another schema, a run that did not end normally, a key missing or of the wrong type)\n"
        "  11  a compressibility curve of more than 48 pairs\n"
        "  12  loaded-area errors (shape or level of a rectangle or circle)\n"
        "  13  a compressibility curve pressure of 0.0\n"
        "  14  input error (missing, unreadable or malformed input, beyond the limits)\n"
        "  15  output error (a file could not be created or written completely, an output that is a FIFO\n"
        "      or a folder, or standard output lost)\n"
        "  16  korval job: another run of the engine was in progress");
}

// Each option is bound to a field of run, and CLI11 writes into that field during app.parse, so
// run must outlive the parse. The subcommand is returned so hostMain can test whether it was the
// one chosen.
CLI::App* addRunCommand(CLI::App& app, korval::cli::RunOptions& run) {
    CLI::App* runApp = app.add_subcommand(
        "run", "Check and analyse an input data file: writes INPUT.rpt (report), INPUT.plt (plot data),\n"
               "INPUT.trc (trace), the plan view INPUT.svg and the depth profiles INPUT.profiles.svg (six\n"
               "points a page; pages 2 and on in INPUT.profiles-2.svg and on) next to the input (or in\n"
               "--output-dir), prints the points' total settlements, and the checks' errors\n"
               "and warnings on stderr. Earlier outputs of the same stem are removed (regular files only; a link\n"
               "is kept, and written through).");
    runApp->add_option("INPUT", run.input, "Input data file")->required();
    runApp->add_option("-o,--output-dir", run.outputDir, "Directory for the report, plot and trace files");
    // capture_default_str records run.versionText as it stands now, as the default shown in help.
    // That is why hostMain sets it before calling addRunCommand.
    runApp->add_option("--version-text", run.versionText, "Version text shown in the report's banner (12 characters)")
        ->check(PrintableText)
        ->capture_default_str();
    runApp->add_option("--user-line1", run.userLine1, "First line of project notes in the report")->check(PrintableText);
    runApp->add_option("--user-line2", run.userLine2, "Second line of project notes in the report")->check(PrintableText);
    runApp->add_option("--user-number", run.userNumber, "User number shown in the report (a 32-bit integer)")
        ->capture_default_str();
    // The leading "!" makes this a negated flag: giving --no-plot sets drawPlot to false.
    runApp->add_flag("!--no-plot", run.drawPlot, "Draw no pictures: neither the plan view INPUT.svg nor the depth profiles INPUT.profiles.svg (the plot data file INPUT.plt is written all the same)");
    runApp->add_flag("-v,--verbose", run.verbose,
                     "Show the checks' notes and the engine's console lines (the input echo) on stderr");
    runApp->add_flag("-q,--quiet", run.quiet, "Print nothing but errors");
    runApp->add_flag("--strict", run.strict,
                     "Exit 1 after a normal end with any warning of the checks or of the pressure ranges");
    runApp->add_option("--json", run.json,
                       "Write the results as JSON (schema korval-run/1, docs/cli.md) to FILE, or to stdout for -")
        ->type_name("FILE|-");
    runApp->add_option("--csv", run.csvDir, "Write points.csv and sublayers.csv into DIR")->type_name("DIR");
    runApp->add_option("--html", run.html,
                       "Write the calculation report (input, findings, totals, pictures, warnings) as one "
                       "self-contained HTML page to FILE")
        ->type_name("FILE");
    // Giving both --quiet and --verbose is a parse error, so it ends with exit status 2.
    runApp->get_option("--quiet")->excludes(runApp->get_option("--verbose"));
    // Values outside 0 to 256 are refused by the parser; 0 is passed on and stands for one thread
    // a processor.
    runApp->add_option("--threads", run.threads,
                       "Threads for the stress computation (0: one a processor); the results are the same")
        ->check(CLI::Range(0, 256))
        ->capture_default_str();
    return runApp;
}

CLI::App* addCheckCommand(CLI::App& app, std::string& checkInput) {
    CLI::App* checkApp = app.add_subcommand(
        "check", "Check an input data file for mistakes the engine accepts without a word; one finding a line,\n"
                 "FILE:LINE: error|warning|note: TEXT. Exit 0 without errors or warnings, 1 with, 2 usage error.");
    // required(): korval check without INPUT is a usage error.
    checkApp->add_option("INPUT", checkInput, "Input data file")->required();
    return checkApp;
}

CLI::App* addJobCommand(CLI::App& app, std::string& jobDir) {
    CLI::App* jobApp = app.add_subcommand(
        "job", "Run the job file names.dat in DIR, as a classic host does (the job file names the four files).");
    // DIR is optional. Its default is the "." that hostMain puts in jobDir before this call, and
    // help shows that default.
    jobApp->add_option("DIR", jobDir, "Directory holding names.dat")->capture_default_str();
    jobApp->footer(
        "names.dat holds eight lines: version text, two lines of notes, a user number, and the names of\n"
        "the input data file, the report, the plot data file and the trace file (relative to DIR).");
    return jobApp;
}

CLI::App* addPlotCommand(CLI::App& app, korval::cli::PlotOptions& plot) {
    CLI::App* plotApp = app.add_subcommand(
        "plot", "Draw a run's JSON document (korval run --json) as the plan view and the depth profiles, or a\n"
                "plot data file as the plan view; SVG. -o OUT.svg is the plan view, the profiles go beside it\n"
                "to OUT.profiles.svg, their pages after the first to OUT.profiles-2.svg and on.");
    plotApp->add_option("FILE", plot.plotFile, "A run's JSON document or plot data file (told apart by content)")->required();
    plotApp->add_option("-o,--output", plot.svgFile,
                        "SVG file of the plan view, or of the one picture asked for (- for stdout: one picture)")
        ->required();
    // IsMember refuses any word but plan, profiles or both; when --picture is not given,
    // plot.pictures keeps its own default.
    plotApp->add_option("--picture", plot.pictures,
                        "Which pictures: plan, profiles or both (default: both from a JSON document, plan from a plot file)")
        ->check(CLI::IsMember({"plan", "profiles", "both"}));
    // PositiveNumber refuses 0 and negative pages at parse time.
    plotApp->add_option("--page", plot.page,
                        "The page of the depth profiles to draw, alone (default: every page; page K after the first "
                        "goes beside the first as NAME-K.svg)")
        ->check(CLI::PositiveNumber);
    plotApp->add_option("--units", plot.units,
                        "Unit system of the run, required for a plot data file: us (ft, ksf, in) or si (m, kPa, mm); a\n"
                        "JSON document says its own");
    // Each --title takes one value, and TakeAll keeps every occurrence in order: --title A --title
    // B gives titleLines {"A", "B"}. Each value is checked for control characters.
    plotApp->add_option("--title", plot.titleLines, "Title line of the drawing (give it twice for two lines)")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(PrintableText);
    plotApp->add_option("--input-name", plot.inputName,
                        "Input file named in the footer (default: the document's input, or the plot file)")
        ->check(PrintableText);
    plotApp->add_option("--date", plot.runDate,
                        "Date of the run shown in the footer (default: the document's date, or the plot file's time)")
        ->check(PrintableText);
    return plotApp;
}

// Builds the parser with every option bound to storage local to this function, rejects a missing
// or unknown first word, parses, and then calls the chosen command. The returned value is the
// process exit status.
int hostMain(int argc, char** argv) {
    CLI::App app{"korval - foundation settlement analysis (Boussinesq stresses, compressibility curves)"};
    describeProgram(app);
    korval::cli::RunOptions run;
    // This is set before addRunCommand, so capture_default_str shows it as the default of
    // --version-text.
    run.versionText = KORVAL_VERSION_STRING;
    CLI::App* runApp = addRunCommand(app, run);
    std::string checkInput;
    CLI::App* checkApp = addCheckCommand(app, checkInput);
    std::string jobDir = ".";
    CLI::App* jobApp = addJobCommand(app, jobDir);
    korval::cli::PlotOptions plot;
    CLI::App* plotApp = addPlotCommand(app, plot);

    // The map options are declared here, and the pointers spacing and margin are kept so that
    // after parsing their count() tells whether the user gave them.
    korval::cli::MapOptions map;
    CLI::App* mapApp = app.add_subcommand(
        "map", "Run an input data file and map the settlement of its site: every node of a grid is a settlement\n"
               "point of its own, computed exactly as a run would. Writes the picture INPUT.map.svg next to the\n"
               "input (or in -o DIR), and the grid as JSON and CSV on request, in the problem's units.");
    mapApp->add_option("INPUT", map.input, "Input data file")->required();
    // The default of map.spacing cannot tell "not given" from a given value, so spacing->count()
    // is used later instead.
    auto* spacing = mapApp->add_option("--spacing", map.spacing, "Distance between nodes (default: about 100 along the longer side)");
    // expected(2) takes exactly NX and NY; giving --nodes together with --spacing is a parse
    // error.
    mapApp->add_option("--nodes", map.nodes, "Nodes along x and y, corner to corner")->expected(2)->type_name("NX NY")
        ->excludes(spacing);
    auto* extent = mapApp->add_option("--extent", map.extent, "Corners of the map")->expected(4)->type_name("X0 Y0 X1 Y1");
    // Giving --margin together with --extent is a parse error.
    auto* margin = mapApp->add_option("--margin", map.margin, "Around the areas and points (default: a quarter of the site's larger side)")
        ->excludes(extent);
    mapApp->add_option("--start-layer", map.startLayer, "Layer the nodes settle from (default: the one most points use)");
    mapApp->add_option("--threads", map.threads, "Threads (0: one a processor); the results are the same")
        ->check(CLI::Range(0, 256))
        ->capture_default_str();
    mapApp->add_option("-o,--output-dir", map.outputDir, "Directory for the picture");
    mapApp->add_option("--json", map.json, "Write the grid as JSON (schema korval-map/1) to FILE, or to stdout for -")
        ->type_name("FILE|-");
    mapApp->add_option("--csv", map.csv, "Write the grid as CSV (x, y, settlement, out_of_range) to FILE")->type_name("FILE");

    // With no argument at all, korval's own message is printed instead of CLI11's, and the status
    // is the usage error 2.
    if (argc < 2) {
        std::cerr << "korval: a command is required (run, check, job, plot or map; see korval --help)\n";
        return 2;
    }
    // A first word that is no command is named as such, not as a missing
    // subcommand.
    if (argc >= 2 && argv[1][0] != '-' &&
        std::none_of(std::begin(Subcommands), std::end(Subcommands), [&](const char* c) { return std::strcmp(c, argv[1]) == 0; })) {
        std::cerr << "korval: unknown command '" << argv[1] << "' (commands: run, check, job, plot, map; see korval --help)\n";
        return 2;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::string what = e.what();
        std::replace(what.begin(), what.end(), '\n', ' ');
        std::cerr << "korval: " << what << " (see korval --help)\n";
        return 2;
    }

    // Since exactly one subcommand is required, at most one of these tests succeeds.
    if (*runApp) return korval::cli::runCommand(run);
    if (*mapApp) {
        // count() > 0 means the option appeared on the command line. checkOptions and gridOf rely
        // on these flags, not on the stored values.
        map.spacingGiven = spacing->count() > 0;
        map.marginGiven = margin->count() > 0;
        return korval::cli::mapCommand(map);
    }
    if (*jobApp) return jobCommand(jobDir);
    if (*checkApp) return korval::cli::checkCommand(checkInput);
    if (*plotApp) {
        // The extension is compared in lower case, so plan.SVG gets no note. plan.png gets the
        // note but is still written as SVG, and "-" (stdout) never gets it.
        std::string extension = korval::cli::os::textOf(korval::cli::os::pathOf(plot.svgFile).extension());
        std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
        if (plot.svgFile != "-" && extension != ".svg")
            std::cerr << "korval plot: note: " << plot.svgFile << " will hold an SVG drawing (korval plot writes SVG only)\n";
        return korval::cli::plotCommand(plot);
    }
    // After a successful parse one of the tests above has returned, so this is reached only if no
    // subcommand was recorded.
    return 0;
}

// The process entry point. It gets the arguments as UTF-8, runs hostMain, turns any exception that
// escapes into a message, and then checks that standard output was written completely.
int main(int argc, char** argv) {
    // Whatever goes wrong ends with a message and a documented status.
    int status = StatusOutputError;
    try {
        // The arguments as UTF-8 on every system.
        std::vector<std::string> arguments = korval::cli::os::startProgram(argc, argv);
        std::vector<char*> words;
        for (std::string& a : arguments) words.push_back(a.data());
        words.push_back(nullptr);
        status = hostMain(static_cast<int>(arguments.size()), words.data());
    } catch (const std::bad_alloc&) {
        std::cerr << "korval: out of memory\n";
    } catch (const std::exception& e) {
        std::cerr << "korval: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "korval: unexpected failure\n";
    }
    // What was printed and lost (a full disk, a closed pipe) is an output
    // error like any other file's.
    if (!korval::cli::standardOutputWritten()) {
        // strerror(errno) describes the last system error at this point.
        std::fprintf(stderr, "korval: cannot write standard output: %s\n", std::strerror(errno));
        if (status == StatusNormal) status = StatusOutputError;
    }
    return status;
}
