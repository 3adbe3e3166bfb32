/*
 * Streams a run as one JSON document into an OutputWriter through the small Json helper, which
 * writes keys, integers, reals (the writer's own spelling, "null" for a value that is not a
 * number) and escaped strings with no copy of the document held. writeResultsJson reads the
 * problem once and decides whether it was read and whether the run computed (status 0 and read).
 * It then calls the section writers in a fixed order: diagnostics, warnings, points, areas,
 * derived values, map, files. Each section but the last ends with ",\n", and files closes the
 * top-level object. Each section lists only what those two flags allow, and a list stops at the
 * first entry the run will not give.
 */
#include "results_json.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string_view>

#include "korval/pictures.h"
#include "scene_from_run.h"
#include "utf8_text.h"

namespace korval::cli {

using namespace korval::pictures;  // the values the pictures derive from a run

namespace {

struct Units {
    const char* length;
    const char* pressure;
    const char* settlement;
    const char* force;
};

// Unit system 2 gives the metric names; any other value, including the 0 of a problem that was not
// read, gives ft, ksf, in and kip.
Units unitsOf(int system) { return system == 2 ? Units{"m", "kPa", "mm", "kN"} : Units{"ft", "ksf", "in", "kip"}; }

const char* rangeName(int range) {
    // Any range code other than the two named ones is written as "inside".
    return range == KORVAL_ABOVE_RANGE ? "above" : range == KORVAL_BELOW_RANGE ? "below" : "inside";
}

const char* shapeName(int code) {
    // Every shape that is neither a circle nor two-to-one is written as "rectangle".
    switch (korval_shape_of(code)) {
        case KORVAL_CIRCLE: return "circle";
        case KORVAL_TWO_TO_ONE: return "two_to_one";
        default: return "rectangle";
    }
}

// Only trailing spaces go: "A1  " becomes "A1", and leading spaces stay.
std::string trimmed(const char* text) {
    std::string s(text);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The document's pieces, written straight into the writer.
struct Json {
    // A reference only: the writer must outlive the Json that writes into it.
    OutputWriter& w;
    void text(std::string_view t) { w.put(t); }
    void real(float v) { w.putReal(v, "null"); }
    // A value the scenes hold as a double that is a float of the run (exactly).
    void realOfRun(double v) { real(static_cast<float>(v)); }
    void integer(long long v) { w.putInteger(v); }
    void string(const std::string& s) { w.put(jsonString(s)); }
    // ", "key": ", or the first key of an object after its brace.
    void key(const char* name, bool first = false) {
        // The first key leaves out the comma, since the caller has just written the opening brace.
        w.put(first ? "\"" : ", \"");
        w.put(name);
        w.put("\": ");
    }
};

void writeDiagnostics(Json& j, const std::vector<Diagnostic>& diagnostics) {
    j.text("  \"diagnostics\": [");
    for (size_t i = 0; i < diagnostics.size(); ++i) {
        const Diagnostic& d = diagnostics[i];
        j.text(i > 0 ? ",\n    {" : "\n    {");
        j.key("file", true), j.string(d.file);
        j.key("line"), j.integer(d.line);
        j.key("severity"), j.string(severityName(d.severity));
        j.key("code"), j.string(d.code);
        j.key("text"), j.string(d.text);
        j.text("}");
    }
    // An empty list closes on the same line as "[],"; otherwise the bracket gets its own indented
    // line.
    j.text(diagnostics.empty() ? "],\n" : "\n  ],\n");
}

void writeWarnings(Json& j, korval_run* run, int warnings) {
    j.text("  \"warnings\": [");
    for (int i = 1; i <= warnings; ++i) {
        korval_warning x{};
        // Warnings are numbered from 1, and the list stops at the first one the run will not give.
        if (korval_run_warning(run, i, &x) != KORVAL_OK) break;
        j.text(i > 1 ? ",\n    {" : "\n    {");
        j.key("point", true), j.integer(x.point);
        j.key("sublayer"), j.integer(x.sublayer);
        j.key("curve"), j.integer(x.curve);
        j.key("final_pressure"), j.real(x.final_pressure);
        j.key("curve_pressure"), j.real(x.curve_pressure);
        j.key("side"), j.string(rangeName(x.range));
        j.text("}");
    }
    j.text(warnings > 0 ? "\n  ],\n" : "],\n");
}

void writePoints(Json& j, korval_run* run, int points, int sublayerCount, bool computed) {
    // The sublayers are the same for every point: read once.
    std::vector<korval_sublayer> sublayers;
    for (int s = 1; s <= sublayerCount; ++s) {
        korval_sublayer sub{};
        // A sublayer that cannot be read ends the list, so that sublayer and all later ones are
        // missing from every point.
        if (korval_run_sublayer(run, s, &sub) != KORVAL_OK) break;
        sublayers.push_back(sub);
    }
    j.text("  \"points\": [");
    for (int p = 1; p <= points; ++p) {
        korval_point point{};
        if (korval_run_point(run, p, &point) != KORVAL_OK) break;
        j.text(p > 1 ? ",\n    {" : "\n    {");
        j.key("position", true), j.integer(p);
        j.key("number"), j.integer(point.point_number);
        j.key("x"), j.real(point.x);
        j.key("y"), j.real(point.y);
        j.key("start_layer"), j.integer(point.start_layer);
        j.key("first_sublayer"), j.integer(point.first_sublayer);
        j.key("total_settlement");
        // Before a computed run the totals are not results, so null takes their place.
        if (computed) j.real(point.total_settlement);
        else j.text("null");
        j.text(",\n     \"sublayers\": [");
        // Marks whether a sublayer object has been written yet, so only the first one goes without
        // a leading comma.
        bool any = false;
        for (size_t i = 0; i < sublayers.size(); ++i) {
            const int s = static_cast<int>(i) + 1;
            const korval_sublayer& sub = sublayers[i];
            korval_point_sublayer ps{};
            if (korval_run_point_sublayer(run, p, s, &ps) != KORVAL_OK) break;
            j.text(any ? ",\n      {" : "\n      {");
            any = true;
            j.key("sublayer", true), j.integer(s);
            j.key("depth"), j.real(sub.center_depth);
            j.key("top"), j.real(sub.top_depth);
            j.key("bottom"), j.real(sub.bottom_depth);
            j.key("layer"), j.integer(sub.layer);
            j.key("curve"), j.integer(sub.curve);
            j.key("overburden"), j.real(sub.overburden_pressure);
            j.key("stress_increase"), j.real(ps.average_stress_increase);
            j.key("final_pressure"), j.real(ps.final_pressure);
            j.key("initial_strain"), j.real(sub.initial_strain);
            j.key("final_strain"), j.real(ps.final_strain);
            j.key("settlement"), j.real(ps.settlement);
            j.key("range"), j.string(rangeName(ps.range));
            j.text("}");
        }
        j.text(sublayerCount > 0 ? "\n     ]}" : "]}");
    }
    j.text(points > 0 ? "\n  ],\n" : "],\n");
}

void writeAreas(Json& j, korval_run* run, int areas) {
    j.text("  \"areas\": [");
    int listed = 0;
    for (int a = 1; a <= areas; ++a) {
        korval_area area{};
        if (korval_run_area(run, a, &area) != KORVAL_OK) break;
        // An area of group 1 gets an id and a slope, with its four depth fields null. Every other
        // area gets its depths and null for the id and slope.
        const bool first = area.group == 1;
        // Counts the objects written, so only the first one goes without a leading comma.
        j.text(listed++ > 0 ? ",\n    {" : "\n    {");
        j.key("position", true), j.integer(a);
        j.key("group"), j.integer(area.group);
        j.key("id");
        if (first) j.string(trimmed(area.area_id));
        else j.text("null");
        j.key("shape"), j.string(shapeName(area.shape_code));
        j.key("shape_code"), j.integer(area.shape_code);
        j.key("center_x"), j.real(area.center_x);
        j.key("center_y"), j.real(area.center_y);
        j.key("length_x"), j.real(area.length_x);
        j.key("length_y"), j.real(area.length_y);
        j.key("slope");
        if (first) j.real(area.slope);
        else j.text("null");
        j.key("load"), j.real(area.load);
        j.key("elevation"), j.real(area.elevation);
        if (first) {
            // Closes this area's object and skips the depth fields written for the other groups.
            j.text(", \"upper_depth\": null, \"lower_depth\": null, \"spread_level\": null, \"spread_depth\": null}");
            continue;
        }
        j.key("upper_depth"), j.real(area.upper_depth);
        j.key("lower_depth"), j.real(area.lower_depth);
        j.key("spread_level"), j.integer(area.spread_level);
        // spreadDepthOf gives a double, which is narrowed back to float and written like the run's
        // other reals.
        j.key("spread_depth"), j.realOfRun(spreadDepthOf(area));
        j.text("}");
    }
    j.text(listed > 0 ? "\n  ],\n" : "],\n");
}

// What the pictures derive from the data: each curve's pressure range,
// the layer boundaries and the load levels.
void writeDerived(Json& j, korval_run* run, int curves, bool read, bool computed) {
    j.text("  \"curves\": [");
    for (int c = 1; c <= curves; ++c) {
        korval_curve curve{};
        if (korval_run_curve(run, c, &curve) != KORVAL_OK) break;
        double low = 0.0, high = 0.0;
        // Reports whether the curve has a tabulated pressure range; when it has none,
        // pressure_range is null.
        const bool tabulated = curvePressureRange(run, c, low, high);
        j.text(c > 1 ? ",\n    {" : "\n    {");
        j.key("position", true), j.integer(c);
        j.key("number"), j.integer(curve.label);
        j.key("pair_count"), j.integer(curve.pair_count);
        j.key("pressure_range");
        if (tabulated) {
            j.text("["), j.realOfRun(low), j.text(", "), j.realOfRun(high), j.text("]");
        } else {
            j.text("null");
        }
        j.text("}");
    }
    j.text(curves > 0 ? "\n  ],\n" : "],\n");

    // Layer boundaries come only from a computed run, while load levels need only the problem to
    // have been read.
    const std::vector<SceneLayerBoundary> boundaries =
        computed ? layerBoundariesFromRun(run) : std::vector<SceneLayerBoundary>();
    j.text("  \"layer_boundaries\": [");
    for (size_t i = 0; i < boundaries.size(); ++i) {
        j.text(i > 0 ? ", {" : "{");
        j.key("layer", true), j.integer(boundaries[i].layer);
        j.key("depth"), j.realOfRun(boundaries[i].depth);
        j.text("}");
    }
    // The boundaries stay on one line, so this list always closes as "],".
    j.text("],\n");
    const std::vector<SceneLoadLevel> levels = read ? loadLevelsFromRun(run) : std::vector<SceneLoadLevel>();
    j.text("  \"load_levels\": [");
    for (size_t i = 0; i < levels.size(); ++i) {
        j.text(i > 0 ? ",\n    {" : "\n    {");
        j.key("depth", true), j.realOfRun(levels[i].depth);
        j.key("label"), j.string(levels[i].label);
        j.text("}");
    }
    j.text(levels.empty() ? "],\n" : "\n  ],\n");
}

// The plan view's map: the grid, every node's total settlement and flag,
// row by row (settlement[j][i] at x[i], y[j]), or why there is none.
void writeMapNodes(Json& j, const korval_map* map) {
    // The info's nx and ny size the four arrays. Settlements and flags are row-major: with nx = 3,
    // node i = 2 of row 1 sits at 1*3+2 = 5.
    korval_map_info info{};
    korval_map_get_info(map, &info);
    const float* xs = korval_map_x(map);
    const float* ys = korval_map_y(map);
    const float* values = korval_map_settlements(map);
    const uint8_t* flags = korval_map_out_of_range(map);
    const size_t nx = static_cast<size_t>(info.nx), ny = static_cast<size_t>(info.ny);
    j.text("{");
    j.key("computed", true), j.text("true");
    j.key("start_layer"), j.integer(info.start_layer);
    j.key("nx"), j.integer(info.nx);
    j.key("ny"), j.integer(info.ny);
    j.key("out_of_range_nodes"), j.integer(info.out_of_range_nodes);
    j.text(",\n    \"x\": [");
    // A comma goes before every value after the first one.
    for (size_t i = 0; i < nx; ++i) j.text(i > 0 ? ", " : ""), j.real(xs[i]);
    j.text("],\n    \"y\": [");
    for (size_t k = 0; k < ny; ++k) j.text(k > 0 ? ", " : ""), j.real(ys[k]);
    j.text("],\n    \"settlement\": [");
    for (size_t row = 0; row < ny; ++row) {
        j.text(row > 0 ? ",\n      [" : "\n      [");
        for (size_t i = 0; i < nx; ++i) j.text(i > 0 ? ", " : ""), j.real(values[row * nx + i]);
        j.text("]");
    }
    j.text("],\n    \"out_of_range\": [");
    for (size_t row = 0; row < ny; ++row) {
        j.text(row > 0 ? ",\n      [" : "\n      [");
        // Any nonzero flag byte is written as true.
        for (size_t i = 0; i < nx; ++i) j.text(i > 0 ? ", " : ""), j.text(flags[row * nx + i] != 0 ? "true" : "false");
        j.text("]");
    }
    j.text("]}");
}

void writeMap(Json& j, korval_run* run, const RunSummary& summary, bool computed) {
    j.text("  \"map\": ");
    // Before a computed run there is no map, only null.
    if (!computed) {
        j.text("null,\n");
        return;
    }
    struct Free {
        void operator()(korval_map* m) const { korval_map_free(m); }
    };
    // Owns a map computed here and frees it when writeMap returns; it stays empty when the summary
    // lends the picture's map.
    std::unique_ptr<korval_map, Free> own;
    const korval_map* map = summary.planMap;
    int outcome = summary.planMapOutcome;
    if (map == nullptr) {
        own.reset(korval_map_new());
        // If no map can be made, the outcome becomes out of memory and map stays null, so the
        // fixed reason below is written.
        outcome = own ? korval_map_compute_plan(own.get(), run) : KORVAL_ERROR_NO_MEMORY;
        map = own.get();
    }
    if (outcome == KORVAL_MAP_DONE) {
        writeMapNodes(j, map);
    } else {
        j.text("{");
        j.key("computed", true), j.text("false");
        // The map's own error text is used only when it is not empty.
        j.key("reason"), j.string(map != nullptr && *korval_map_error_text(map) != '\0' ? korval_map_error_text(map)
                                                                                         : "the map could not be computed");
        j.text("}");
    }
    j.text(",\n");
}

void writeFiles(Json& j, const std::vector<OutputFile>& files) {
    j.text("  \"files\": [");
    for (size_t i = 0; i < files.size(); ++i) {
        j.text(i > 0 ? ",\n    {" : "\n    {");
        j.key("kind", true), j.string(files[i].kind);
        j.key("path"), j.string(files[i].path);
        j.key("written"), j.text(files[i].written ? "true" : "false");
        j.text("}");
    }
    // Files is the last section, so it closes the top-level object without a trailing comma.
    j.text(files.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

}  // namespace

std::string jsonReal(float value) {
    // NaN and infinities go out as null before any formatting.
    if (!std::isfinite(value)) return "null";
    char text[KORVAL_REAL_TEXT_SIZE];
    const int length = korval_real_text(value, text, sizeof text);
    // A negative length from korval_real_text gives an empty string.
    return std::string(text, static_cast<size_t>(length > 0 ? length : 0));
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    // Each branch moves i forward itself, since a UTF-8 sequence can take several bytes.
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
            ++i;
        } else if (const size_t n = utf8SequenceLength(text, i); n > 0) {
            out.append(text, i, n);
            i += n;
        } else {
            out += "\\ufffd";
            ++i;
        }
    }
    return out + "\"";
}

int calculationReport(const korval_run* run, const RunSummary& summary, const std::string& date, korval_buffer& out) {
    std::vector<korval_diagnostic> findings;
    findings.reserve(summary.diagnostics.size());
    for (const Diagnostic& d : summary.diagnostics)
        findings.push_back({d.file.c_str(), d.line, d.severity, d.code.c_str(), d.text.c_str()});
    korval_picture_options options{};
    options.input_name = summary.input.c_str();
    options.date = date.c_str();
    return korval_report_html(run, findings.data(), static_cast<int>(findings.size()), &options, &out);
}

bool writeResultsJson(korval_run* run, const RunSummary& summary, OutputWriter& to) {
    Json j{to};
    korval_problem problem{};
    // read: the problem was fetched. computed also needs the run to have ended with status 0.
    const bool read = korval_run_problem(run, &problem) == KORVAL_OK;
    const bool computed = summary.status == 0 && read;
    // If the problem was not read, it stays zero-initialized and the units fall back to the
    // non-metric names.
    const Units u = unitsOf(problem.unit_system);
    j.text("{\n  \"schema\": \"korval-run/1\",\n");
    j.text("  \"korval_version\": "), j.string(korval_version());
    j.text(",\n  \"input\": "), j.string(summary.input);
    j.text(",\n  \"status\": "), j.integer(summary.status);
    j.text(",\n  \"status_text\": "), j.string(summary.statusText);
    j.text(",\n  \"title\": [");
    // When the problem was not read, the title is an empty array.
    if (read) j.string(trimmed(problem.title_line1)), j.text(", "), j.string(trimmed(problem.title_line2));
    j.text("],\n  \"date\": "), j.string(summary.date);
    j.text(",\n  \"units\": {");
    j.key("system", true), j.integer(problem.unit_system);
    j.key("length"), j.string(u.length);
    j.key("pressure"), j.string(u.pressure);
    j.key("settlement"), j.string(u.settlement);
    j.key("force"), j.string(u.force);
    j.text("},\n");
    writeDiagnostics(j, summary.diagnostics);
    // Warnings are listed only for a computed run; otherwise a count of 0 gives an empty list.
    writeWarnings(j, run, computed ? korval_run_warning_count(run) : 0);
    // The point count is clamped to 0..150, and sublayers are listed only after a computed run.
    writePoints(j, run, read ? std::max(0, std::min(problem.point_count, 150)) : 0, computed ? problem.sublayer_count : 0,
                computed);
    // Both kinds of area are listed together, each count taken as 0 when it is negative.
    writeAreas(j, run, read ? std::max(0, problem.area_count) + std::max(0, problem.two_to_one_area_count) : 0);
    writeDerived(j, run, read ? std::max(0, problem.curve_count) : 0, read, computed);
    writeMap(j, run, summary, computed);
    writeFiles(j, summary.files);
    // Reports only whether writing failed; finishing the writer is left to the caller.
    return !to.failed();
}

bool writeResultsJson(korval_run* run, const RunSummary& summary, std::FILE* to) {
    OutputWriter writer;
    writer.openStream(to, "the JSON document");
    // Its result is not needed here, since finish reports any failure of the open, the writes or
    // the flush.
    writeResultsJson(run, summary, writer);
    return writer.finish();
}

}  // namespace korval::cli
