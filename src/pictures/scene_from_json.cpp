#include "scene_from_json.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <new>
#include <nlohmann/json.hpp>
#include <vector>

#include "korval/map.h"
#include "status_words.h"
#include "utf8_text.h"

namespace korval::pictures {

namespace {

// Reals read as float, with the C library's strtof: the document writes each
// of the run's floats as the shortest text that reads back as the same float,
// and a double read rounded again to float could land on its neighbour.
using Json = nlohmann::basic_json<std::map, std::vector, std::string, bool, std::int64_t, std::uint64_t, float>;

// A document refused: what is wrong, without the file's name.
struct Refusal {
    std::string what;
};

// The place of a value in the document, as a path of keys and indexes.
std::string at(const std::string& path, const char* key) { return path.empty() ? key : path + "." + key; }
std::string at(const std::string& path, std::size_t index) { return path + "[" + std::to_string(index) + "]"; }

// What a value is, in words.
std::string kindOf(const Json& value) {
    if (value.is_null()) return "null";
    if (value.is_number()) return "a number";
    if (value.is_array()) return "an array";
    if (value.is_object()) return "an object";
    return std::string("a ") + value.type_name();
}

[[noreturn]] void wrongType(const Json& value, const std::string& path, const char* expected) {
    throw Refusal{"key '" + path + "' holds " + kindOf(value) + "; expected " + expected};
}

const Json& member(const Json& object, const std::string& path, const char* key, const char* expected) {
    const auto it = object.find(key);
    if (it == object.end()) {
        // Keys that documents of earlier versions of the schema did not have yet.
        const std::string name = key;
        const bool later = name == "date" || name == "curves" || name == "layer_boundaries" || name == "load_levels" ||
                           name == "spread_depth";
        throw Refusal{"key '" + at(path, key) + "' is missing (expected " + expected + ")" +
                      (later ? "; a document written by an earlier korval lacks it: run the input again with korval run --json" : "")};
    }
    return *it;
}

const Json& objectAt(const Json& object, const std::string& path, const char* key) {
    const Json& value = member(object, path, key, "an object");
    if (!value.is_object()) wrongType(value, at(path, key), "an object");
    return value;
}

const Json& arrayAt(const Json& object, const std::string& path, const char* key) {
    const Json& value = member(object, path, key, "an array");
    if (!value.is_array()) wrongType(value, at(path, key), "an array");
    return value;
}

// Each element of an array that must hold objects.
const Json& elementObject(const Json& array, const std::string& path, std::size_t index) {
    const Json& value = array[index];
    if (!value.is_object()) wrongType(value, at(path, index), "an object");
    return value;
}

std::string text(const Json& object, const std::string& path, const char* key) {
    const Json& value = member(object, path, key, "a string");
    if (!value.is_string()) wrongType(value, at(path, key), "a string");
    return value.get<std::string>();
}

int integer(const Json& value, const std::string& path) {
    if (!value.is_number_integer()) wrongType(value, path, "an integer");
    if (value.is_number_unsigned() ? value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
                                   : value.get<std::int64_t>() < std::numeric_limits<std::int32_t>::min() ||
                                         value.get<std::int64_t>() > std::numeric_limits<std::int32_t>::max())
        throw Refusal{"key '" + path + "' holds an integer beyond 32 bits"};
    return static_cast<int>(value.get<std::int64_t>());
}

int integer(const Json& object, const std::string& path, const char* key) {
    return integer(member(object, path, key, "an integer"), at(path, key));
}

// A real of the run; null is a value that was not a finite number.
double real(const Json& value, const std::string& path) {
    if (value.is_null()) return Unknown;
    if (!value.is_number()) wrongType(value, path, "a number or null");
    return value.get<double>();
}

double real(const Json& object, const std::string& path, const char* key) {
    return real(member(object, path, key, "a number or null"), at(path, key));
}

SceneShape shape(const Json& object, const std::string& path) {
    const std::string name = text(object, path, "shape");
    if (name == "rectangle") return SceneShape::Rectangle;
    if (name == "circle") return SceneShape::Circle;
    if (name == "two_to_one") return SceneShape::TwoToOne;
    throw Refusal{"key '" + at(path, "shape") + "' holds " + quotedText(name) + "; expected rectangle, circle or two_to_one"};
}

bool outOfRange(const Json& object, const std::string& path) {
    const std::string name = text(object, path, "range");
    if (name == "inside") return false;
    if (name == "above" || name == "below") return true;
    throw Refusal{"key '" + at(path, "range") + "' holds " + quotedText(name) + "; expected inside, above or below"};
}

SceneHeading heading(const Json& doc) {
    SceneHeading h;
    h.inputName = text(doc, "", "input");
    h.runDate = text(doc, "", "date");
    const Json& title = arrayAt(doc, "", "title");
    for (std::size_t i = 0; i < title.size(); ++i) {
        if (!title[i].is_string()) wrongType(title[i], at("title", i), "a string");
        // Blank title lines are left out of the pictures.
        if (const std::string line = title[i].get<std::string>(); !line.empty()) h.titleLines.push_back(line);
    }
    return h;
}

std::vector<SceneArea> areas(const Json& doc) {
    std::vector<SceneArea> out;
    const Json& list = arrayAt(doc, "", "areas");
    int spreadAreas = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string path = at("areas", i);
        const Json& a = elementObject(list, "areas", i);
        SceneArea area;
        area.shape = shape(a, path);
        area.centerX = real(a, path, "center_x");
        area.centerY = real(a, path, "center_y");
        area.lengthX = real(a, path, "length_x");
        area.lengthY = real(a, path, "length_y");
        area.load = real(a, path, "load");
        area.level = real(a, path, "elevation");
        if (area.shape == SceneShape::TwoToOne) {
            // The 2:1 areas have no identifier of their own: E1, E2, ... in order.
            area.id = "E" + std::to_string(++spreadAreas);
            area.spreadLevel = integer(a, path, "spread_level");
            area.spreadDepth = real(a, path, "spread_depth");
        } else {
            area.id = text(a, path, "id");
            if (area.shape == SceneShape::Rectangle) area.slope = real(a, path, "slope");
        }
        out.push_back(area);
    }
    return out;
}

// The pressure range of each curve by position; hasRange false for a slope curve.
struct CurveRange {
    bool hasRange = false;
    double low = Unknown;
    double high = Unknown;
};

std::vector<CurveRange> curveRanges(const Json& doc) {
    std::vector<CurveRange> out;
    const Json& list = arrayAt(doc, "", "curves");
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string path = at("curves", i);
        const Json& range = member(elementObject(list, "curves", i), path, "pressure_range", "an array of two numbers or null");
        CurveRange c;
        if (!range.is_null()) {
            if (!range.is_array() || range.size() != 2) wrongType(range, at(path, "pressure_range"), "an array of two numbers or null");
            c.hasRange = true;
            c.low = real(range[0], at(at(path, "pressure_range"), std::size_t{0}));
            c.high = real(range[1], at(at(path, "pressure_range"), std::size_t{1}));
        }
        out.push_back(c);
    }
    return out;
}

// A point as read; each sublayer's curve (by position) is kept beside it, as
// the curves may follow the points in the document.
struct ReadPoint {
    ScenePointProfile profile;
    std::vector<int> curves;
};

ReadPoint pointProfile(const Json& p, const std::string& path) {
    ReadPoint read;
    ScenePointProfile& profile = read.profile;
    profile.number = integer(p, path, "number");
    profile.x = real(p, path, "x");
    profile.y = real(p, path, "y");
    profile.total = real(p, path, "total_settlement");
    const int first = integer(p, path, "first_sublayer");
    profile.firstCountedSublayer = first > 1 ? first : 1;
    const Json& list = arrayAt(p, path, "sublayers");
    const std::string listPath = at(path, "sublayers");
    profile.sublayers.reserve(list.size());
    for (std::size_t s = 0; s < list.size(); ++s) {
        const std::string subPath = at(listPath, s);
        const Json& sub = elementObject(list, listPath, s);
        SceneSublayer row;
        row.topDepth = real(sub, subPath, "top");
        row.centerDepth = real(sub, subPath, "depth");
        row.bottomDepth = real(sub, subPath, "bottom");
        row.layer = integer(sub, subPath, "layer");
        row.overburden = real(sub, subPath, "overburden");
        row.stressIncrease = real(sub, subPath, "stress_increase");
        row.finalPressure = real(sub, subPath, "final_pressure");
        read.curves.push_back(integer(sub, subPath, "curve"));
        row.settlement = real(sub, subPath, "settlement");
        row.outOfRange = outOfRange(sub, subPath);
        profile.sublayers.push_back(row);
    }
    return read;
}

// Each sublayer takes its curve's pressure range.
void applyCurveRanges(ReadPoint& point, const std::vector<CurveRange>& curves) {
    for (std::size_t s = 0; s < point.profile.sublayers.size(); ++s) {
        const int curve = point.curves[s];
        if (curve < 1 || static_cast<std::size_t>(curve) > curves.size()) continue;
        const CurveRange& range = curves[static_cast<std::size_t>(curve - 1)];
        if (!range.hasRange) continue;
        SceneSublayer& row = point.profile.sublayers[s];
        row.hasCurveRange = true;
        row.curveLow = range.low;
        row.curveHigh = range.high;
    }
}

// The most nodes along a side of the map a run's document holds: the plan
// view's map keeps both sides within this.
constexpr std::size_t MaxMapAlong = KORVAL_PLAN_MAP_MOST_ALONG;

// One row of the map's nodes, nx values read by each.
template <typename Read>
void mapRows(const Json& map, const char* key, std::size_t nx, std::size_t ny, Read read) {
    const Json& rows = arrayAt(map, "map", key);
    const std::string path = at("map", key);
    if (rows.size() != ny)
        throw Refusal{"key '" + path + "' holds " + std::to_string(rows.size()) + " rows; expected " + std::to_string(ny) +
                      ", one for each value of map.y"};
    for (std::size_t j = 0; j < ny; ++j) {
        const Json& row = rows[j];
        if (!row.is_array()) wrongType(row, at(path, j), "an array");
        if (row.size() != nx)
            throw Refusal{"key '" + at(path, j) + "' holds " + std::to_string(row.size()) + " values; expected " +
                          std::to_string(nx) + ", one for each value of map.x"};
        for (std::size_t i = 0; i < nx; ++i) read(row[i], at(at(path, j), i));
    }
}

// Node positions along one side: increasing, finite.
std::vector<double> mapAxis(const Json& map, const char* key) {
    const Json& list = arrayAt(map, "map", key);
    const std::string path = at("map", key);
    if (list.size() < 2 || list.size() > MaxMapAlong)
        throw Refusal{"key '" + path + "' holds " + std::to_string(list.size()) + " values; expected 2 to " +
                      std::to_string(MaxMapAlong) + " node positions, as a run's plan view computes"};
    std::vector<double> out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const double v = real(list[i], at(path, i));
        if (!known(v) || (!out.empty() && !(v > out.back())))
            throw Refusal{"key '" + at(path, i) + "' holds " + (known(v) ? "a position not above the one before it" : "null") +
                          "; expected increasing node positions"};
        out.push_back(v);
    }
    return out;
}

// The plan view's map as the run computed it, or why there is none.
void readMap(const Json& doc, PlanScene& plan) {
    const auto it = doc.find("map");
    if (it == doc.end()) {
        plan.mapNote = "the document holds no map (a korval from before the plan view computed one wrote it)";
        return;
    }
    const Json& map = *it;
    if (!map.is_object()) wrongType(map, "map", "an object");
    const Json& computed = member(map, "map", "computed", "true or false");
    if (!computed.is_boolean()) wrongType(computed, "map.computed", "true or false");
    if (!computed.get<bool>()) {
        plan.mapNote = text(map, "map", "reason");
        return;
    }
    SceneMap m;
    m.startLayer = integer(map, "map", "start_layer");
    m.xs = mapAxis(map, "x");
    m.ys = mapAxis(map, "y");
    m.values.reserve(m.xs.size() * m.ys.size());
    mapRows(map, "settlement", m.xs.size(), m.ys.size(),
            [&](const Json& v, const std::string& path) { m.values.push_back(real(v, path)); });
    mapRows(map, "out_of_range", m.xs.size(), m.ys.size(), [&](const Json& v, const std::string& path) {
        if (!v.is_boolean()) wrongType(v, path, "true or false");
        m.outOfRange.push_back(v.get<bool>() ? 1 : 0);
    });
    plan.map = std::move(m);
}

void readScenes(const Json& doc, std::vector<ReadPoint>& points, RunScenes& out) {
    if (!doc.is_object()) wrongType(doc, "(the document)", "an object");
    const auto schema = doc.find("schema");
    if (schema == doc.end() || !schema->is_string())
        throw Refusal{"no key 'schema'; expected a korval run document (korval run --json), schema korval-run/1"};
    if (schema->get<std::string>() != "korval-run/1")
        throw Refusal{"schema " + quotedText(schema->get<std::string>()) + " is not korval-run/1, the schema this korval reads"};
    const int status = integer(doc, "", "status");
    if (status != 0)
        throw Refusal{"the run ended with status " + statusText(status) + "; the document holds no results to draw"};

    const SceneHeading h = heading(doc);
    const SceneUnits units = integer(objectAt(doc, "", "units"), "units", "system") == 2 ? SceneUnits::Si : SceneUnits::Us;
    const std::vector<CurveRange> curves = curveRanges(doc);

    PlanScene plan;
    plan.heading = h;
    plan.units = units;
    plan.areas = areas(doc);
    readMap(doc, plan);

    ProfileScene profiles;
    profiles.heading = h;
    profiles.units = units;
    const Json& boundaries = arrayAt(doc, "", "layer_boundaries");
    for (std::size_t i = 0; i < boundaries.size(); ++i) {
        const std::string path = at("layer_boundaries", i);
        const Json& b = elementObject(boundaries, "layer_boundaries", i);
        profiles.layerBoundaries.push_back({real(b, path, "depth"), integer(b, path, "layer")});
    }
    const Json& levels = arrayAt(doc, "", "load_levels");
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const std::string path = at("load_levels", i);
        const Json& l = elementObject(levels, "load_levels", i);
        profiles.loadLevels.push_back({real(l, path, "depth"), text(l, path, "label")});
    }
    // The points were read as the document went by (DocumentReader); the
    // key must still be there, an array.
    arrayAt(doc, "", "points");
    profiles.points.reserve(points.size());
    for (ReadPoint& point : points) {
        applyCurveRanges(point, curves);
        const ScenePointProfile& p = point.profile;
        plan.points.push_back({p.number, p.x, p.y, p.total});
        profiles.points.push_back(std::move(point.profile));
        point = ReadPoint();
    }
    out.plan = std::move(plan);
    out.profiles = std::move(profiles);
}

// How deep a document may nest: a run's document nests five levels (the
// document, points, a point, its sublayers, a sublayer); the limit leaves
// room and refuses, before any parsing, a text that nests without end.
constexpr int MaxNesting = 64;

// The first line at which text nests deeper than MaxNesting, 0 when none:
// brackets inside strings do not count.
std::size_t lineTooDeep(std::string_view text) {
    int depth = 0;
    std::size_t line = 1;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') ++line;
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > MaxNesting) return line;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return 0;
}

// At most what a run can produce, so that a document's size bounds the work
// and the memory of drawing it.
struct CountLimit {
    const char* key;
    std::size_t limit;
    const char* what;
};
constexpr CountLimit TopLimits[] = {
    {"points", 150, "settlement points"},     {"areas", 150, "loaded areas in both groups"},
    {"curves", 50, "compressibility curves"}, {"layer_boundaries", 31, "layers"},
    {"load_levels", 300, "load levels"},      {"title", 2, "title lines"},
};
constexpr std::size_t MaxSublayers = 775;

// The keys the pictures take; the rest of a document (its warnings,
// findings and file list, or keys of later versions) is skipped unread.
bool keyRead(const std::string& key) {
    for (const char* k : {"schema", "status", "title", "input", "date", "units", "areas", "curves", "layer_boundaries",
                          "load_levels", "points", "map"})
        if (key == k) return true;
    return false;
}

// The parser's callback: keeps what the pictures need, refuses counts beyond
// a run's, and turns each point into its scene as soon as it has been read,
// so that the document's largest part (the points' sublayers) never stands
// in memory as JSON values all at once.
class DocumentReader {
public:
    bool operator()(int depth, nlohmann::detail::parse_event_t event, Json& parsed) {
        using Event = nlohmann::detail::parse_event_t;
        if (depth == 1 && event == Event::key) {
            key_ = parsed.get<std::string>();
            elements_ = 0;
            return keyRead(key_);
        }
        // An element of a top-level array starts.
        if (depth == 2 && (event == Event::object_start || event == Event::array_start || event == Event::value)) {
            for (const CountLimit& l : TopLimits)
                if (key_ == l.key && ++elements_ > l.limit)
                    throw Refusal{"key '" + key_ + "' holds more than " + std::to_string(l.limit) + " " + l.what +
                                  ", more than a run can produce"};
            sublayers_ = 0;
        }
        // The map's values: at most what the plan view's largest map holds.
        if (key_ == "map" && depth >= 3 &&
            (event == Event::object_start || event == Event::array_start || event == Event::value) &&
            ++mapValues_ > MaxMapValues)
            throw Refusal{"key 'map' holds more than " + std::to_string(MaxMapValues) +
                          " values, more than a run's plan view map"};
        if (depth == 1 && event == Event::array_start && key_ == "points") pointsArray_ = true;
        if (key_ != "points" || !pointsArray_) return true;
        if (depth == 4 && (event == Event::object_start || event == Event::array_start || event == Event::value) &&
            ++sublayers_ > MaxSublayers)
            throw Refusal{"key '" + at(at("points", elements_ - 1), "sublayers") + "' holds more than " +
                          std::to_string(MaxSublayers) + " sublayers, more than a run can produce"};
        if (depth == 2 && event == Event::value) wrongType(parsed, at("points", elements_ - 1), "an object");
        if (depth == 2 && event == Event::object_end) {
            points.push_back(pointProfile(parsed, at("points", elements_ - 1)));
            return false;
        }
        return true;
    }

    std::vector<ReadPoint> points;

private:
    std::string key_;
    std::size_t elements_ = 0;
    std::size_t sublayers_ = 0;
    std::size_t mapValues_ = 0;
    bool pointsArray_ = false;
    // x and y, and settlement and out_of_range with a value for every node
    // and an array for every row.
    static constexpr std::size_t MaxMapValues = 2 * MaxMapAlong + 2 * (MaxMapAlong * MaxMapAlong + MaxMapAlong);
};

// The parser's own words, without its exception's name and position.
std::string syntaxError(const nlohmann::json::parse_error& e, std::string_view text, const std::string& name) {
    std::size_t line = 1;
    const std::size_t end = e.byte > 0 && e.byte <= text.size() ? e.byte - 1 : text.size();
    for (std::size_t k = 0; k < end; ++k)
        if (text[k] == '\n') ++line;
    std::string what = e.what();
    if (const std::size_t column = what.find(", column "); column != std::string::npos)
        if (const std::size_t colon = what.find(": ", column); colon != std::string::npos) what.erase(0, colon + 2);
    return name + " line " + std::to_string(line) + ": not a JSON document (" + what + ")";
}

}  // namespace

bool looksLikeJson(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    return first != std::string::npos && text[first] == '{';
}

bool scenesFromJson(std::string_view text, const std::string& name, RunScenes& out, std::string& error) {
    out = RunScenes();
    error.clear();
    try {
        if (const std::size_t line = lineTooDeep(text); line > 0) {
            error = name + " line " + std::to_string(line) + ": nested deeper than " + std::to_string(MaxNesting) +
                    " levels; a korval run document nests five";
            return false;
        }
        DocumentReader reader;
        const Json doc = Json::parse(text.begin(), text.end(), std::ref(reader));
        readScenes(doc, reader.points, out);
        return true;
    } catch (const Refusal& r) {
        error = name + ": " + r.what;
    } catch (const nlohmann::json::parse_error& e) {
        error = syntaxError(e, text, name);
    } catch (const std::bad_alloc&) {
        error = name + ": not enough memory to read the document";
    } catch (const std::exception& e) {
        error = name + ": cannot read the document: " + e.what();
    }
    out = RunScenes();
    return false;
}

}  // namespace korval::pictures
