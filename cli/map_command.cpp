/*
 * Runs an input and maps the settlement over a grid of nodes, then writes the map's picture and,
 * when asked, its JSON and CSV files. mapCommand runs the steps in a fixed order: check the
 * options, plan every output path, run the input through the reentrant API with its files kept in
 * memory, build the grid, compute the map, draw the picture, write the files. Each step returns a
 * status, and the first one that is not normal ends the command. So usage errors and path clashes
 * are reported before anything is computed, and nothing is written before the map and its picture
 * exist. The run and the map are owned by unique_ptrs that call the library's free functions; the
 * drawing is freed by hand on both of its paths.
 */
#include "map_command.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "korval.h"
#include "korval/api.h"
#include "korval/map.h"
#include "korval/pictures.h"
#include "output_file.h"
#include "output_file_os.h"
#include "results_json.h"
#include "run_command.h"
#include "status_text.h"

namespace fs = std::filesystem;

namespace korval::cli {

namespace {

// Deleters for the unique_ptrs in mapCommand, so each handle is freed on every return path.
struct RunFree {
    void operator()(korval_run* r) const { korval_run_free(r); }
};
struct MapFree {
    void operator()(korval_map* m) const { korval_map_free(m); }
};

// 1, 2, 2.5 or 5 times a power of ten, the smallest not below rough.
double roundStep(double rough) {
    const double p = std::pow(10.0, std::floor(std::log10(rough)));
    for (double m : {1.0, 2.0, 2.5, 5.0})
        if (m * p >= rough * (1.0 - 1e-9)) return m * p;
    return 10.0 * p;
}

// volatile sig_atomic_t lets onInterrupt set it from the signal handler. computeMap clears it
// before each computation, and onProgress reads it.
volatile std::sig_atomic_t interrupted = 0;
extern "C" void onInterrupt(int) { interrupted = 1; }

// A bar on stderr when it is a terminal and the map has taken a second.
struct ProgressBar {
    bool terminal = false;
    bool shown = false;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last{};

    // Draws only on a terminal, only after the first second, and then at most every 100 ms.
    // Example: done 250 of total 1000 fills 30*250/1000 = 7 of 30 places and shows 25%. A total of
    // 0 shows a full bar and 100%. Products are taken in int64 before the cast.
    void update(int64_t done, int64_t total) {
        if (!terminal) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - start < std::chrono::seconds(1) || (shown && now - last < std::chrono::milliseconds(100))) return;
        last = now;
        shown = true;
        const int width = 30;
        const int filled = total > 0 ? static_cast<int>(width * done / total) : width;
        std::fprintf(stderr, "\rkorval map: [%s%s] %3d%% %lld/%lld nodes", std::string(static_cast<size_t>(filled), '#').c_str(),
                     std::string(static_cast<size_t>(width - filled), '.').c_str(),
                     total > 0 ? static_cast<int>(100 * done / total) : 100, static_cast<long long>(done),
                     static_cast<long long>(total));
        std::fflush(stderr);
    }
    void finish() {
        // Overwrites the bar with 72 spaces and returns the cursor, so later messages start on a
        // clean line; nothing is printed if the bar was never shown.
        if (shown) std::fprintf(stderr, "\r%*s\r", 72, "");
    }
};

// Used as the progress callback of korval_map_compute, with the ProgressBar as user. It returns 1
// once SIGINT has set interrupted, and 0 otherwise.
int onProgress(int64_t done, int64_t total, void* user) {
    static_cast<ProgressBar*>(user)->update(done, total);
    return interrupted ? 1 : 0;
}

// The option a library refusal is about.
std::string optionOf(const std::string& message, bool extentGiven) {
    if (message.rfind("spacing:", 0) == 0) return "--spacing";
    if (message.rfind("nodes:", 0) == 0) return "--nodes";
    if (message.rfind("start layer:", 0) == 0) return "--start-layer";
    if (message.rfind("extent:", 0) == 0) return extentGiven ? "--extent" : "--margin";
    return "korval map";
}

// The grid as JSON, streamed: a value that is not a finite number is null.
void writeMapJson(OutputWriter& w, const std::string& input, const korval_map* map, const korval_map_info& info) {
    const float* xs = korval_map_x(map);
    const float* ys = korval_map_y(map);
    const float* s = korval_map_settlements(map);
    const uint8_t* flags = korval_map_out_of_range(map);
    w.put("{\n  \"schema\": \"korval-map/1\",\n  \"input\": ");
    w.put(jsonString(input));
    w.put(",\n  \"units\": {\"system\": ");
    w.putInteger(info.unit_system);
    w.put(", \"length\": "), w.put(jsonString(korval_unit_name(info.unit_system, KORVAL_UNIT_LENGTH)));
    w.put(", \"settlement\": "), w.put(jsonString(korval_unit_name(info.unit_system, KORVAL_UNIT_SETTLEMENT)));
    w.put("},\n");
    w.put("  \"start_layer\": ");
    w.putInteger(info.start_layer);
    w.put(",\n  \"nx\": ");
    w.putInteger(info.nx);
    w.put(",\n  \"ny\": ");
    w.putInteger(info.ny);
    w.put(",\n  \"out_of_range_nodes\": ");
    w.putInteger(info.out_of_range_nodes);
    auto list = [&](const float* v, int n) {
        w.put('[');
        for (int k = 0; k < n; ++k) {
            if (k) w.put(", ");
            // The second argument "null" is written in place of a value that is not a finite
            // number, as the function comment says.
            w.putReal(v[k], "null");
        }
        w.put(']');
    };
    w.put(",\n  \"x\": ");
    list(xs, info.nx);
    w.put(",\n  \"y\": ");
    list(ys, info.ny);
    // Row by row: settlement[j][i] is the node at (x[i], y[j]).
    w.put(",\n  \"settlement\": [");
    for (int r = 0; r < info.ny; ++r) {
        w.put(r ? ",\n    " : "\n    ");
        // Row r starts at r * nx in the flat array. The product is taken in size_t, so large grids
        // do not overflow int.
        list(s + static_cast<size_t>(r) * static_cast<size_t>(info.nx), info.nx);
    }
    w.put("\n  ],\n  \"out_of_range\": [");
    for (int r = 0; r < info.ny; ++r) {
        // The flags use the same row-major layout as settlement, with a non-zero byte written as
        // true.
        w.put(r ? ",\n    [" : "\n    [");
        for (int i = 0; i < info.nx; ++i) {
            if (i) w.put(", ");
            w.put(flags[static_cast<size_t>(r) * static_cast<size_t>(info.nx) + static_cast<size_t>(i)] ? "true" : "false");
        }
        w.put(']');
    }
    w.put("\n  ]\n}\n");
}

// The grid as CSV, streamed, a node a line.
void writeMapCsv(OutputWriter& w, const korval_map* map, const korval_map_info& info) {
    const float* xs = korval_map_x(map);
    const float* ys = korval_map_y(map);
    const float* s = korval_map_settlements(map);
    const uint8_t* flags = korval_map_out_of_range(map);
    const std::string length = korval_unit_name(info.unit_system, KORVAL_UNIT_LENGTH);
    w.put("x_" + length + ",y_" + length + ",settlement_" + korval_unit_name(info.unit_system, KORVAL_UNIT_SETTLEMENT) +
          ",out_of_range\n");
    for (int r = 0; r < info.ny; ++r)
        for (int i = 0; i < info.nx; ++i) {
            const size_t n = static_cast<size_t>(r) * static_cast<size_t>(info.nx) + static_cast<size_t>(i);
            w.putReal(xs[i], "");
            w.put(',');
            w.putReal(ys[r], "");
            w.put(',');
            w.putReal(s[n], "");
            w.put(flags[n] ? ",1\n" : ",0\n");
        }
}

// Whole or not at all, through the host's one writer.
bool writeFile(const std::string& path, std::string_view text, std::string& error) {
    // The path is resolved through planDestination first, so the picture goes through the same
    // destination rules that planFiles checked.
    return writeWholeFile(planDestination(path), text, error);
}

// The options' own ranges: nothing is run for a usage error.
int checkOptions(const MapOptions& o) {
    if (o.spacingGiven && !o.nodes.empty()) {
        std::cerr << "korval map: --spacing and --nodes exclude each other\n";
        return 2;
    }
    if (!o.extent.empty() && o.marginGiven) {
        std::cerr << "korval map: --extent and --margin exclude each other\n";
        return 2;
    }
    if (o.spacingGiven && !(std::isfinite(o.spacing) && o.spacing > 0.0)) {
        std::cerr << "korval map: --spacing: a finite number greater than 0 is needed; got " << o.spacing << "\n";
        return 2;
    }
    if (!o.nodes.empty() && (o.nodes.size() != 2 || o.nodes[0] < 2 || o.nodes[1] < 2)) {
        std::cerr << "korval map: --nodes: two counts of at least 2 are needed (NX NY)\n";
        return 2;
    }
    // The product is taken in int64, so large counts such as 50000 x 50000 are compared correctly
    // instead of overflowing int.
    if (!o.nodes.empty() && static_cast<int64_t>(o.nodes[0]) * o.nodes[1] > KORVAL_MAP_MAX_NODES) {
        std::cerr << "korval map: --nodes: at most " << KORVAL_MAP_MAX_NODES << " nodes in all; " << o.nodes[0] << " x "
                  << o.nodes[1] << " asked for\n";
        return 2;
    }
    if (!o.extent.empty()) {
        bool finite = o.extent.size() == 4;
        for (double v : o.extent) finite = finite && std::isfinite(v);
        // The extent must have four finite values and must not be empty or flipped along either
        // axis. This also makes the longer side that gridOf passes to roundStep positive.
        if (!finite || !(o.extent[0] < o.extent[2]) || !(o.extent[1] < o.extent[3])) {
            std::cerr << "korval map: --extent: four finite numbers X0 Y0 X1 Y1 with X0 < X1 and Y0 < Y1 are needed\n";
            return 2;
        }
    }
    if (o.marginGiven && !(std::isfinite(o.margin) && o.margin >= 0.0)) {
        std::cerr << "korval map: --margin: a finite number of 0 or more is needed\n";
        return 2;
    }
    if (o.startLayer < 0) {
        std::cerr << "korval map: --start-layer: a layer number (1 or more) is needed; got " << o.startLayer << "\n";
        return 2;
    }
    return StatusNormal;
}

// Every name of the map, planned before anything is run or touched.
struct MapPlan {
    fs::path input;
    fs::path outputDir;
    fs::path picture;
    bool jsonToStdout = false;
    fs::path jsonFile;  // empty: none, or standard output
    fs::path csvFile;   // empty: none
};

// The files the map writes: none of them is the input or another of them,
// and each can be written without waiting.
int planFiles(const MapOptions& o, MapPlan& plan) {
    std::error_code ec;
    plan.input = fs::absolute(os::pathOf(o.input), ec);
    // fs::status follows links, so a link to a regular file is accepted as the input.
    const fs::file_status kind = ec ? fs::file_status() : fs::status(plan.input, ec);
    if (ec || !fs::is_regular_file(kind)) {
        std::cerr << "korval map: input data file " << o.input
                  << (ec || !fs::exists(kind) ? " not found" : " is not a regular file (a FIFO, a device or a directory)")
                  << "\n";
        return StatusInputError;
    }
    // Without -o, the picture goes beside the input.
    plan.outputDir = o.outputDir.empty() ? plan.input.parent_path() : fs::absolute(os::pathOf(o.outputDir), ec);
    plan.picture = plan.outputDir / os::pathOf(os::textOf(plan.input.stem()) + ".map.svg");
    plan.jsonToStdout = o.json == "-";
    plan.jsonFile = o.json.empty() || plan.jsonToStdout ? fs::path() : fs::absolute(os::pathOf(o.json), ec);
    plan.csvFile = o.csv.empty() ? fs::path() : fs::absolute(os::pathOf(o.csv), ec);
    struct Output {
        const char* what;
        fs::path path;
    };
    std::vector<Output> outputs{{"picture", plan.picture}};
    if (!plan.jsonFile.empty()) outputs.push_back({"JSON", plan.jsonFile});
    if (!plan.csvFile.empty()) outputs.push_back({"CSV", plan.csvFile});
    const Destination inputFile = planDestination(os::textOf(plan.input));
    // Each output is compared with the input and with every output before it, so each pair is
    // checked once and the first clash found is the one reported.
    for (size_t k = 0; k < outputs.size(); ++k) {
        const Destination out = planDestination(os::textOf(outputs[k].path));
        if (out.kind == Destination::Kind::Refused) {
            std::cerr << "korval map: " << refusalText(out) << "\n";
            return 2;
        }
        if (sameDestination(out, inputFile)) {
            std::cerr << "korval map: the input " << o.input << " is also the map's " << outputs[k].what << " file "
                      << os::textOf(outputs[k].path) << "\n";
            return 2;
        }
        for (size_t m = 0; m < k; ++m)
            if (sameDestination(planDestination(os::textOf(outputs[m].path)), out)) {
                std::cerr << "korval map: the map's " << outputs[k].what << " file " << os::textOf(outputs[k].path)
                          << " is also its " << outputs[m].what << " file\n";
                return 2;
            }
    }
    return StatusNormal;
}

// The run: its files stay in memory, only the map's files are written.
int runInput(const MapOptions& o, const MapPlan& plan, korval_run* run) {
    if (korval_run_set_input_file(run, os::textOf(plan.input).c_str()) != KORVAL_OK) {
        std::cerr << "korval map: the input's name " << os::textOf(plan.input) << " is longer than 255 characters\n";
        return StatusInputError;
    }
    korval_run_set_threads(run, o.threads);
    const int status = korval_run_execute(run);
    if (status != KORVAL_STATUS_NORMAL) {
        const std::string why = status > 0 ? korval_run_error_text(run) : "";
        std::cerr << "korval map: " << o.input << ": the run ended with status " << statusText(status)
                  << (why.empty() ? "" : ": " + why) << "; no map\n";
        return status > 0 ? status : StatusInputError;
    }
    return StatusNormal;
}

// The grid the options describe, over the site of the run's problem when
// no extent is given.
int gridOf(const MapOptions& o, korval_run* run, korval_map_grid& grid) {
    grid = korval_map_grid{};
    if (!o.extent.empty()) {
        grid.x0 = o.extent[0], grid.y0 = o.extent[1], grid.x1 = o.extent[2], grid.y1 = o.extent[3];
        grid.spacing = o.spacingGiven ? o.spacing : 0.0;
        // About a hundred nodes along the longer side of the extent given.
        if (o.nodes.empty() && !o.spacingGiven) grid.spacing = roundStep(std::max(grid.x1 - grid.x0, grid.y1 - grid.y0) / 100.0);
    } else {
        const int code = korval_map_site_grid(run, o.marginGiven ? o.margin : -1.0, o.spacingGiven ? o.spacing : 0.0, &grid);
        if (code != KORVAL_OK) {
            // Any refusal of the site grid is reported as a site with neither loaded areas nor
            // points.
            std::cerr << "korval map: " << o.input << " holds no loaded area and no point: give --extent\n";
            return 2;
        }
    }
    if (!o.nodes.empty()) {
        // --nodes wins over any spacing chosen above: the spacing is zeroed and the counts are set
        // directly.
        grid.spacing = 0.0;
        grid.nx = o.nodes[0];
        grid.ny = o.nodes[1];
    }
    grid.start_layer = o.startLayer;
    return StatusNormal;
}

// The map, with a progress bar on a terminal and an interrupt that cancels it.
int computeMap(const MapOptions& o, korval_run* run, const korval_map_grid& grid, korval_map* map) {
    ProgressBar bar;
    bar.terminal = os::isTerminal(stderr);
    interrupted = 0;
    auto previous = std::signal(SIGINT, onInterrupt);
    const int outcome = korval_map_compute(map, run, &grid, onProgress, &bar);
    // When installing the handler failed, SIG_ERR came back instead of the old handler, so the
    // default handler is put back.
    std::signal(SIGINT, previous == SIG_ERR ? SIG_DFL : previous);
    // The bar is cleared before any message below, so the two do not share a line.
    bar.finish();
    if (outcome == KORVAL_MAP_CANCELLED) {
        std::cerr << "korval map: interrupted; nothing was written\n";
        return 130;
    }
    if (outcome != KORVAL_MAP_DONE) {
        const std::string message = korval_map_error_text(map);
        if (outcome == KORVAL_ERROR_ARGUMENT) {
            std::cerr << "korval map: " << optionOf(message, !o.extent.empty()) << ": "
                      << message.substr(message.find(':') + 2) << "\n";
            return 2;
        }
        std::cerr << "korval map: " << message << "\n";
        return StatusInputError;
    }
    return StatusNormal;
}

// The map's picture, named and dated as korval run names and dates its
// pictures. The picture is drawn before anything is written: a map that
// cannot be drawn writes nothing.
bool drawPicture(const MapOptions& o, korval_run* run, korval_map* map, korval_drawing& drawing) {
    const std::string date = runDate();
    korval_picture_options options{};
    options.input_name = o.input.c_str();
    options.date = date.c_str();
    const int drawn = korval_draw_map(run, map, &options, &drawing);
    if (drawn != KORVAL_OK) {
        std::cerr << "korval map: the map could not be drawn"
                  << (drawing.message.data ? std::string(": ") + drawing.message.data : std::string("\n"));
        return false;
    }
    return true;
}

// The picture, the JSON document and the CSV file; what could not be
// written is said, and the others are written all the same.
int writeFiles(const MapOptions& o, const MapPlan& plan, const korval_map* map, const korval_map_info& info,
               const korval_drawing& drawing) {
    std::string error;
    std::error_code ec;
    fs::create_directories(plan.outputDir, ec);
    int result = StatusNormal;
    if (!writeFile(os::textOf(plan.picture), std::string_view(drawing.plan.data, drawing.plan.length), error)) {
        std::cerr << "korval map: " << error << "\n";
        result = StatusOutputError;
    }
    if (!o.json.empty()) {
        OutputWriter w;
        const bool opened =
            plan.jsonToStdout ? w.openStream(stdout, "standard output") : w.open(planDestination(os::textOf(plan.jsonFile)));
        if (opened) writeMapJson(w, o.input, map, info);
        // finish is called even when open failed, so a file that could not be opened is reported
        // through error() as well.
        if (!w.finish()) {
            std::cerr << "korval map: " << w.error() << "\n";
            result = StatusOutputError;
        }
    }
    if (!plan.csvFile.empty()) {
        OutputWriter w;
        if (w.open(planDestination(os::textOf(plan.csvFile)))) writeMapCsv(w, map, info);
        if (!w.finish()) {
            std::cerr << "korval map: " << w.error() << "\n";
            result = StatusOutputError;
        }
    }
    return result;
}

// What was mapped and where the picture went, unless stdout carries the JSON.
void printSummary(const MapOptions& o, const MapPlan& plan, const korval_map_info& info) {
    // When the JSON goes to stdout, nothing else is printed there, so stdout holds only the JSON
    // document.
    if (plan.jsonToStdout) return;
    std::cout << "Map of " << o.input << ": " << info.nx << " x " << info.ny << " nodes from layer " << info.start_layer
              << ", in " << korval_unit_name(info.unit_system, KORVAL_UNIT_LENGTH) << " and "
              << korval_unit_name(info.unit_system, KORVAL_UNIT_SETTLEMENT) << "\n";
    if (info.out_of_range_nodes > 0)
        std::cout << "Nodes with a final pressure outside a curve's range: " << info.out_of_range_nodes << "\n";
    std::cout << "Picture: " << os::textOf(plan.picture) << "\n";
}

}  // namespace

// Runs the steps in order and returns the first status that is not normal, or the result of
// writing the files.
int mapCommand(const MapOptions& o) {
    if (const int status = checkOptions(o); status != StatusNormal) return status;
    MapPlan plan;
    if (const int status = planFiles(o, plan); status != StatusNormal) return status;
    std::unique_ptr<korval_run, RunFree> run(korval_run_new());
    std::unique_ptr<korval_map, MapFree> map(korval_map_new());
    // Either allocation failing ends the command before any run.
    if (!run || !map) {
        std::cerr << "korval map: out of memory\n";
        return StatusInputError;
    }
    if (const int status = runInput(o, plan, run.get()); status != StatusNormal) return status;
    korval_map_grid grid{};
    if (const int status = gridOf(o, run.get(), grid); status != StatusNormal) return status;
    if (const int status = computeMap(o, run.get(), grid, map.get()); status != StatusNormal) return status;
    korval_map_info info{};
    // info is read once, after the map is computed, and then shared by the writers and the
    // summary.
    korval_map_get_info(map.get(), &info);
    korval_drawing drawing{};
    if (!drawPicture(o, run.get(), map.get(), drawing)) {
        // The drawing is freed on failure too, since korval_draw_map may have filled its message.
        korval_drawing_free(&drawing);
        return StatusOutputError;
    }
    const int result = writeFiles(o, plan, map.get(), info, drawing);
    korval_drawing_free(&drawing);
    // The summary is printed even when a file could not be written; the returned result still
    // reports that failure.
    printSummary(o, plan, info);
    return result;
}

}  // namespace korval::cli
