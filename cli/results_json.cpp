#include "results_json.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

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

Units unitsOf(int system) { return system == 2 ? Units{"m", "kPa", "mm", "kN"} : Units{"ft", "ksf", "in", "kip"}; }

const char* rangeName(int range) {
    return range == KORVAL_ABOVE_RANGE ? "above" : range == KORVAL_BELOW_RANGE ? "below" : "inside";
}

const char* shapeName(int code) {
    switch (korval_shape_of(code)) {
        case KORVAL_CIRCLE: return "circle";
        case KORVAL_TWO_TO_ONE: return "two_to_one";
        default: return "rectangle";
    }
}

// A value the scenes hold as a double that is a float of the run (exactly).
std::string jsonFloat(double value) { return jsonReal(static_cast<float>(value)); }

std::string trimmed(const char* text) {
    std::string s(text);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

std::string jsonReal(float value) {
    if (!std::isfinite(value)) return "null";
    char buffer[32];
    for (int precision = 1; precision <= 9; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, static_cast<double>(value));
        if (std::strtof(buffer, nullptr) == value) break;
    }
    return buffer;
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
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

bool writeResultsJson(korval_run* run, const RunSummary& summary, std::FILE* to) {
    std::string j;
    korval_problem problem{};
    const bool read = korval_run_problem(run, &problem) == KORVAL_OK;
    const bool computed = summary.status == 0 && read;
    const Units u = unitsOf(problem.unit_system);
    j += "{\n  \"schema\": \"korval-run/1\",\n";
    j += "  \"korval_version\": " + jsonString(korval_version()) + ",\n";
    j += "  \"input\": " + jsonString(summary.input) + ",\n";
    j += "  \"status\": " + std::to_string(summary.status) + ",\n";
    j += "  \"status_text\": " + jsonString(summary.statusText) + ",\n";
    j += "  \"title\": [" + (read ? jsonString(trimmed(problem.title_line1)) + ", " + jsonString(trimmed(problem.title_line2)) : std::string()) + "],\n";
    j += "  \"date\": " + jsonString(summary.date) + ",\n";
    j += "  \"units\": {\"system\": " + std::to_string(problem.unit_system) + ", \"length\": " + jsonString(u.length) +
         ", \"pressure\": " + jsonString(u.pressure) + ", \"settlement\": " + jsonString(u.settlement) +
         ", \"force\": " + jsonString(u.force) + "},\n";

    j += "  \"diagnostics\": [";
    for (size_t i = 0; i < summary.diagnostics.size(); ++i) {
        const Diagnostic& d = summary.diagnostics[i];
        j += std::string(i > 0 ? "," : "") + "\n    {\"file\": " + jsonString(d.file) + ", \"line\": " + std::to_string(d.line) +
             ", \"severity\": " + jsonString(severityName(d.severity)) + ", \"code\": " + jsonString(d.code) +
             ", \"text\": " + jsonString(d.text) + "}";
    }
    j += summary.diagnostics.empty() ? "],\n" : "\n  ],\n";

    j += "  \"warnings\": [";
    const int warnings = computed ? korval_run_warning_count(run) : 0;
    for (int w = 1; w <= warnings; ++w) {
        korval_warning x{};
        if (korval_run_warning(run, w, &x) != KORVAL_OK) break;
        j += std::string(w > 1 ? "," : "") + "\n    {\"point\": " + std::to_string(x.point) + ", \"sublayer\": " +
             std::to_string(x.sublayer) + ", \"curve\": " + std::to_string(x.curve) + ", \"final_pressure\": " +
             jsonReal(x.final_pressure) + ", \"curve_pressure\": " + jsonReal(x.curve_pressure) + ", \"side\": " +
             jsonString(rangeName(x.range)) + "}";
    }
    j += warnings > 0 ? "\n  ],\n" : "],\n";

    j += "  \"points\": [";
    const int points = read ? std::max(0, std::min(problem.point_count, 150)) : 0;
    const int sublayers = computed ? problem.sublayer_count : 0;
    for (int p = 1; p <= points; ++p) {
        korval_point point{};
        if (korval_run_point(run, p, &point) != KORVAL_OK) break;
        j += std::string(p > 1 ? "," : "") + "\n    {\"position\": " + std::to_string(p) + ", \"number\": " +
             std::to_string(point.point_number) + ", \"x\": " + jsonReal(point.x) + ", \"y\": " + jsonReal(point.y) +
             ", \"start_layer\": " + std::to_string(point.start_layer) + ", \"first_sublayer\": " +
             std::to_string(point.first_sublayer) + ", \"total_settlement\": " +
             (computed ? jsonReal(point.total_settlement) : std::string("null")) + ",\n     \"sublayers\": [";
        for (int s = 1; s <= sublayers; ++s) {
            korval_sublayer sub{};
            korval_point_sublayer ps{};
            if (korval_run_sublayer(run, s, &sub) != KORVAL_OK || korval_run_point_sublayer(run, p, s, &ps) != KORVAL_OK)
                break;
            j += std::string(s > 1 ? "," : "") + "\n      {\"sublayer\": " + std::to_string(s) + ", \"depth\": " +
                 jsonReal(sub.center_depth) + ", \"top\": " + jsonReal(sub.top_depth) + ", \"bottom\": " +
                 jsonReal(sub.bottom_depth) + ", \"layer\": " + std::to_string(sub.layer) + ", \"curve\": " +
                 std::to_string(sub.curve) + ", \"overburden\": " + jsonReal(sub.overburden_pressure) +
                 ", \"stress_increase\": " + jsonReal(ps.average_stress_increase) + ", \"final_pressure\": " +
                 jsonReal(ps.final_pressure) + ", \"initial_strain\": " + jsonReal(sub.initial_strain) +
                 ", \"final_strain\": " + jsonReal(ps.final_strain) + ", \"settlement\": " + jsonReal(ps.settlement) +
                 ", \"range\": " + jsonString(rangeName(ps.range)) + "}";
        }
        j += sublayers > 0 ? "\n     ]}" : "]}";
    }
    j += points > 0 ? "\n  ],\n" : "],\n";

    j += "  \"areas\": [";
    const int areas = read ? std::max(0, problem.area_count) + std::max(0, problem.two_to_one_area_count) : 0;
    int listed = 0;
    for (int a = 1; a <= areas; ++a) {
        korval_area area{};
        if (korval_run_area(run, a, &area) != KORVAL_OK) break;
        const bool first = area.group == 1;
        j += std::string(listed++ > 0 ? "," : "") + "\n    {\"position\": " + std::to_string(a) + ", \"group\": " +
             std::to_string(area.group) + ", \"id\": " + (first ? jsonString(trimmed(area.area_id)) : std::string("null")) +
             ", \"shape\": " + jsonString(shapeName(area.shape_code)) + ", \"shape_code\": " +
             std::to_string(area.shape_code) + ", \"center_x\": " + jsonReal(area.center_x) + ", \"center_y\": " +
             jsonReal(area.center_y) + ", \"length_x\": " + jsonReal(area.length_x) + ", \"length_y\": " +
             jsonReal(area.length_y) + ", \"slope\": " + (first ? jsonReal(area.slope) : std::string("null")) +
             ", \"load\": " + jsonReal(area.load) + ", \"elevation\": " + jsonReal(area.elevation) +
             ", \"upper_depth\": " + (first ? std::string("null") : jsonReal(area.upper_depth)) +
             ", \"lower_depth\": " + (first ? std::string("null") : jsonReal(area.lower_depth)) +
             ", \"spread_level\": " + (first ? std::string("null") : std::to_string(area.spread_level)) +
             ", \"spread_depth\": " + (first ? std::string("null") : jsonFloat(spreadDepthOf(area))) + "}";
    }
    j += listed > 0 ? "\n  ],\n" : "],\n";

    // What the pictures derive from the data: each curve's pressure range,
    // the layer boundaries and the load levels.
    j += "  \"curves\": [";
    const int curves = read ? std::max(0, problem.curve_count) : 0;
    for (int c = 1; c <= curves; ++c) {
        korval_curve curve{};
        if (korval_run_curve(run, c, &curve) != KORVAL_OK) break;
        double low = 0.0, high = 0.0;
        const bool tabulated = curvePressureRange(run, c, low, high);
        j += std::string(c > 1 ? "," : "") + "\n    {\"position\": " + std::to_string(c) + ", \"number\": " +
             std::to_string(curve.label) + ", \"pair_count\": " + std::to_string(curve.pair_count) +
             ", \"pressure_range\": " +
             (tabulated ? "[" + jsonFloat(low) + ", " + jsonFloat(high) + "]" : std::string("null")) + "}";
    }
    j += curves > 0 ? "\n  ],\n" : "],\n";
    const std::vector<SceneLayerBoundary> boundaries = computed ? layerBoundariesFromRun(run) : std::vector<SceneLayerBoundary>();
    j += "  \"layer_boundaries\": [";
    for (size_t i = 0; i < boundaries.size(); ++i)
        j += std::string(i > 0 ? ", " : "") + "{\"layer\": " + std::to_string(boundaries[i].layer) + ", \"depth\": " +
             jsonFloat(boundaries[i].depth) + "}";
    j += "],\n";
    const std::vector<SceneLoadLevel> levels = read ? loadLevelsFromRun(run) : std::vector<SceneLoadLevel>();
    j += "  \"load_levels\": [";
    for (size_t i = 0; i < levels.size(); ++i)
        j += std::string(i > 0 ? "," : "") + "\n    {\"depth\": " + jsonFloat(levels[i].depth) + ", \"label\": " +
             jsonString(levels[i].label) + "}";
    j += levels.empty() ? "],\n" : "\n  ],\n";

    j += "  \"files\": [";
    for (size_t i = 0; i < summary.files.size(); ++i) {
        const OutputFile& f = summary.files[i];
        j += std::string(i > 0 ? "," : "") + "\n    {\"kind\": " + jsonString(f.kind) + ", \"path\": " + jsonString(f.path) +
             ", \"written\": " + (f.written ? "true" : "false") + "}";
    }
    j += summary.files.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return std::fwrite(j.data(), 1, j.size(), to) == j.size() && std::fflush(to) == 0;
}

}  // namespace korval::cli
