/*
 * Reads the engine's plot data text into PlotData and turns it into a PlanScene. `Parser` splits
 * the text into lines, then expects an LDS keyword and one or more blocks of a cumulative area
 * count followed by its areas. After that come a point count, its points and END. Area values sit
 * in fixed columns; point values and counts are free-layout tokens. Asterisk fields are recorded
 * as unknown with a warning, while any other mismatch throws a `Failure` carrying the line number.
 * `parsePlotText` catches that throw and turns it into an error message, and
 * `planSceneFromPlotData` copies only the values marked known into the scene.
 */
#include "plot_file.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <sstream>

#include "utf8_text.h"

namespace korval::pictures {
namespace {

// Widths of the free-layout fields the engine writes: a too-wide or
// non-finite value fills the whole field with asterisks.
constexpr std::size_t FreeIntWidth = 12;
// The same width rule applies to reals, which fill 15 columns when they do not fit.
constexpr std::size_t FreeRealWidth = 15;
// Length of the area values record after trailing blanks are removed.
constexpr std::size_t AreaValuesLength = 65;

// Thrown to abandon parsing. line is 1-based and what becomes the error text.
struct Failure {
    int line;
    std::string what;
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string trimRight(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && isBlank(s[n - 1])) --n;
    return std::string(s.substr(0, n));
}

std::string trim(std::string_view s) {
    std::size_t b = 0;
    while (b < s.size() && isBlank(s[b])) ++b;
    return trimRight(s.substr(b));
}

// An empty field does not count as asterisks, so a blank field goes on to parse and fails as a
// number.
bool allAsterisks(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c != '*') return false;
    return true;
}

// A real as the engine writes it: optional sign, digits with an optional
// point, an optional exponent. Not "nan" or "inf", nothing after it.
std::optional<double> parseReal(const std::string& token) {
    if (token.empty()) return std::nullopt;
    std::size_t i = 0;
    if (token[i] == '+' || token[i] == '-') ++i;
    // Requiring a digit or point after the sign keeps words such as "nan" or "inf" out of strtod.
    if (i >= token.size() || !(std::isdigit(static_cast<unsigned char>(token[i])) || token[i] == '.'))
        return std::nullopt;
    const char* begin = token.c_str();
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(begin, &end);
    // The whole token must be consumed. Overflow to infinity or an ERANGE result is rejected.
    if (end != begin + token.size() || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
    // The engine's reals are 32-bit; nothing it writes lies beyond their range.
    if (std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max())) return std::nullopt;
    return v;
}

// An integer: optional sign and digits, within 32 bits.
std::optional<int> parseInt(const std::string& token) {
    std::size_t i = 0;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    if (i == token.size()) return std::nullopt;
    for (std::size_t k = i; k < token.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(token[k]))) return std::nullopt;
    errno = 0;
    long long v = std::strtoll(token.c_str(), nullptr, 10);
    // strtoll range errors and values outside int both yield nothing.
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return std::nullopt;
    return static_cast<int>(v);
}

// Splits a free-layout record into its values. Blanks separate values; a run
// of asterisks is one unknown value, or several when it is a whole number of
// field widths long (adjacent unknown fields run together). A number written
// right after such a run, or a run right after a number, is split off too.
std::vector<std::string> freeTokens(std::string_view line, std::size_t width) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        if (isBlank(line[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        if (line[i] == '*') {
            while (j < line.size() && line[j] == '*') ++j;
            std::size_t run = j - i;
            // Example: width 12 and a run of 24 asterisks give two unknown tokens. Runs of 12 or
            // 20 give one.
            std::size_t count = (run > width && run % width == 0) ? run / width : 1;
            for (std::size_t k = 0; k < count; ++k) tokens.emplace_back(width, '*');
        } else {
            while (j < line.size() && !isBlank(line[j]) && line[j] != '*') ++j;
            tokens.emplace_back(line.substr(i, j - i));
        }
        i = j;
    }
    return tokens;
}

// Holds the split lines and a cursor. next_ is the index of the next line to read, and lineNo_ is
// the number of the last line taken, used in messages.
class Parser {
public:
    Parser(std::string_view text, PlotData& out) : text_(text), out_(out) {}

    void run() {
        splitLines(text_);
        int previousCount = 0;
        expectKeyword("LDS", "LDS");
        while (true) {
            int count = readCount("cumulative area count after LDS");
            if (count < 0) count = 0;  // the engine loops over a negative count as over none
            // Counts are cumulative. Blocks of 3 and then 5 read areas 1–3 and then 4–5, so a
            // smaller count would reread areas.
            if (count < previousCount)
                fail(lineNo_, "area count " + std::to_string(count) + " is less than the previous block's " +
                                  std::to_string(previousCount));
            for (int a = previousCount + 1; a <= count; ++a) readArea(a);
            previousCount = count;
            // Another LDS line opens a further block; anything else is read as the point count.
            if (atEnd() || trim(current()) != "LDS") break;
            advance();
        }
        int pointCount = readCount("point count or LDS");
        if (pointCount < 0) pointCount = 0;
        for (int p = 1; p <= pointCount; ++p) readPoint(p);
        // lineNo_ + 1 is the line after the last one taken, which is where END should be.
        if (atEnd()) fail(lineNo_ + 1, "expected END, found end of file");
        if (trim(current()) != "END") {
            std::string found = quotedText(trim(current()));
            fail(lineNo_ + 1, "expected END after " + std::to_string(pointCount) + " point" +
                                  (pointCount == 1 ? "" : "s") + ", found " + found);
        }
        advance();
        // Trailing blank lines are accepted. The first non-blank line gives a single warning and
        // the rest are not examined.
        while (!atEnd()) {
            if (!trim(current()).empty()) {
                warn(lineNo_ + 1, "text after END ignored");
                break;
            }
            advance();
        }
    }

    // Pairs of line number and message, prefixed with the file name by parsePlotText.
    std::vector<std::pair<int, std::string>> warnings;

private:
    void splitLines(std::string_view text) {
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t nl = text.find('\n', start);
            std::size_t stop = nl == std::string::npos ? text.size() : nl;
            std::string_view line(text.data() + start, stop - start);
            // CRLF line ends are accepted. Text ending in a newline adds no empty last line,
            // because the loop stops once start reaches the end.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (line.size() > MaxPlotLineBytes)
                fail(static_cast<int>(lines_.size()) + 1,
                     "line longer than " + std::to_string(MaxPlotLineBytes) + " characters");
            lines_.emplace_back(line);
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
    }

    [[noreturn]] void fail(int line, std::string what) { throw Failure{line, std::move(what)}; }
    void warn(int line, std::string what) { warnings.emplace_back(line, std::move(what)); }

    bool atEnd() const { return next_ >= lines_.size(); }
    const std::string& current() const { return lines_[next_]; }
    // Moves past the current line; lineNo_ is then that line's number.
    const std::string& advance() {
        lineNo_ = static_cast<int>(next_) + 1;
        return lines_[next_++];
    }
    // The next line for a record described by what; its absence is an error.
    const std::string& take(const std::string& what) {
        // The line number in this message is the one after the last line of the file.
        if (atEnd()) fail(static_cast<int>(next_) + 1, "expected " + what + ", found end of file");
        return advance();
    }

    void expectKeyword(const char* keyword, const std::string& what) {
        const std::string& line = take(what);
        if (trim(line) != keyword) fail(lineNo_, "expected " + what + ", found " + quotedText(trim(line)));
    }

    int readCount(const std::string& what) {
        const std::string& line = take(what);
        std::vector<std::string> tokens = freeTokens(line, FreeIntWidth);
        // Exactly one token is allowed. Asterisks pass this check but then fail parseInt, since a
        // count must be known.
        if (tokens.size() != 1) fail(lineNo_, "expected " + what + ", found " + quotedText(trim(line)));
        std::optional<int> v = parseInt(tokens[0]);
        if (!v) fail(lineNo_, "expected " + what + " (an integer), found " + quotedText(trim(line)));
        return *v;
    }

    // One fixed-column field of the area values record: a number, or
    // asterisks (unknown). Columns are 1-based in messages.
    std::optional<double> fixedField(const std::string& line, std::size_t start, std::size_t width,
                                     const char* name, bool integer, bool& unknown) {
        // The record was checked to be 65 columns, so every field lies inside it.
        std::string field = trim(std::string_view(line).substr(start, width));
        std::string cols = "columns " + std::to_string(start + 1) + "-" + std::to_string(start + width);
        if (allAsterisks(field)) {
            unknown = true;
            return std::nullopt;
        }
        unknown = false;
        if (integer) {
            std::optional<int> v = parseInt(field);
            if (!v) fail(lineNo_, std::string("expected an integer ") + name + " in " + cols + ", found " + quotedText(trim(field)));
            // An integer field is returned as a double, and the caller converts it back.
            return *v;
        }
        std::optional<double> v = parseReal(field);
        if (!v) fail(lineNo_, std::string("expected a number for ") + name + " in " + cols + ", found " + quotedText(trim(field)));
        return v;
    }

    void readArea(int index) {
        PlotArea area;
        std::string which = "area " + std::to_string(index);
        const std::string& idLine = take("identifier of " + which);
        area.line = lineNo_;
        std::string id = trimRight(idLine);
        if (id.size() > 4)
            fail(lineNo_, "expected identifier of " + which + " (4 characters), found " + quotedText(trim(idLine)));
        // Identifiers up to 4 characters are padded with blanks to exactly 4.
        id.resize(4, ' ');
        area.id = id;
        std::string label = "area " + std::to_string(index) + " '" + trim(id) + "'";

        std::string line = trimRight(take("values record of " + which));
        if (line.size() != AreaValuesLength)
            fail(lineNo_, "expected the 65-column values record of " + which + ", found " +
                              std::to_string(line.size()) + " columns: " + quotedText(trim(line)));
        // Together with the eight fields below, these seven blank columns cover all 65 columns of
        // the record.
        for (std::size_t c : {0u, 4u, 5u, 46u, 47u, 48u, 49u})
            if (line[c] != ' ')
                fail(lineNo_, "expected a blank in column " + std::to_string(c + 1) + " of the values record of " +
                                  which + ", found " + quotedText(trim(line)));

        struct Field {
            std::size_t start, width;
            const char* name;
            bool integer;
            double* target;
            bool unknown;
        };
        double shape = 0.0;
        // Starts are 0-based columns. Shape occupies columns 2–4 in the 1-based numbering used in
        // messages.
        Field fields[] = {
            {1, 3, "shape", true, &shape, false},
            {6, 9, "centerX", false, &area.centerX, false},
            {15, 9, "centerY", false, &area.centerY, false},
            {24, 7, "lengthX", false, &area.lengthX, false},
            {31, 8, "lengthY", false, &area.lengthY, false},
            {39, 7, "slope", false, &area.slope, false},
            {50, 7, "load", false, &area.load, false},
            {57, 8, "elevation", false, &area.elevation, false},
        };
        std::string unknownNames;
        for (Field& f : fields) {
            std::optional<double> v = fixedField(line, f.start, f.width, f.name, f.integer, f.unknown);
            if (v) *f.target = *v;
            if (f.unknown) unknownNames += std::string(unknownNames.empty() ? "" : ", ") + f.name;
        }
        bool shapeOk = !fields[0].unknown;
        area.shape = shapeOk ? static_cast<int>(shape) : 0;
        bool center = !fields[1].unknown && !fields[2].unknown;
        bool lx = !fields[3].unknown;
        bool rectExtra = !fields[4].unknown && !fields[5].unknown;
        area.loadKnown = !fields[6].unknown;
        area.elevationKnown = !fields[7].unknown;
        if (!unknownNames.empty())
            warn(lineNo_, label + ": " + unknownNames + " written as asterisks (value did not fit), taken as unknown");
        // An unknown shape code is warned about and treated like an unreadable one, which leaves
        // the geometry unknown.
        if (shapeOk && area.shape != PlotShapeRectangle && area.shape != PlotShapeCircle) {
            warn(lineNo_, label + ": shape code " + std::to_string(area.shape) + " is neither rectangle (1) nor circle (2)");
            area.shape = 0;
            shapeOk = false;
        }
        // A circle needs only centre and lengthX. A rectangle also needs lengthY and slope.
        area.geometryKnown = shapeOk && center && lx && (area.shape == PlotShapeCircle || rectExtra);
        out_.areas.push_back(area);
    }

    void readPoint(int position) {
        PlotPoint point;
        point.position = position;
        std::string which = "point " + std::to_string(position);
        const std::string& marker = take("marker of " + which);
        point.line = lineNo_;
        std::string m = trimRight(marker);
        // The marker must be '#' followed by a blank and then the point's number. Example: point 5
        // is written '#  5'.
        bool ok = m.size() >= 2 && m[0] == '#' && isBlank(m[1]);
        if (ok) {
            std::string number = trim(std::string_view(m).substr(1));
            if (allAsterisks(number)) {
                // Two columns hold positions up to 99; later ones read "**".
                ok = position >= 100;
            } else {
                std::optional<int> v = parseInt(number);
                ok = v && *v == position;
            }
        }
        if (!ok) {
            std::string expected = position < 100 ? "'# " + std::string(position < 10 ? " " : "") +
                                                        std::to_string(position) + "'"
                                                  : "'# **'";
            fail(lineNo_, "expected marker of " + which + " " + expected + ", found " + quotedText(trim(marker)));
        }

        const std::string& values = take("x, y and total settlement of " + which);
        // x, y and total are free-layout reals. Asterisk runs are split on the 15-column width.
        std::vector<std::string> tokens = freeTokens(values, FreeRealWidth);
        if (tokens.size() != 3)
            fail(lineNo_, "expected 3 values (x, y, total settlement) for " + which + ", found " +
                              std::to_string(tokens.size()) + ": " + quotedText(trim(values)));
        static const char* const names[] = {"x", "y", "total settlement"};
        double* targets[] = {&point.x, &point.y, &point.total};
        bool unknown[3] = {false, false, false};
        std::string unknownNames;
        for (int k = 0; k < 3; ++k) {
            if (allAsterisks(tokens[k])) {
                unknown[k] = true;
                unknownNames += std::string(unknownNames.empty() ? "" : ", ") + names[k];
                continue;
            }
            std::optional<double> v = parseReal(tokens[k]);
            if (!v)
                fail(lineNo_, std::string("expected a number for ") + names[k] + " of " + which + ", found " +
                                  quotedText(tokens[k]));
            *targets[k] = *v;
        }
        point.locationKnown = !unknown[0] && !unknown[1];
        point.totalKnown = !unknown[2];
        if (!unknownNames.empty())
            warn(lineNo_, which + ": " + unknownNames + " written as asterisks (not a finite number), taken as unknown");
        out_.points.push_back(point);
    }

    std::string_view text_;
    PlotData& out_;
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
    int lineNo_ = 0;
};

}  // namespace

bool parsePlotText(std::string_view text, const std::string& name, PlotData& out, std::string& error) {
    // out is cleared first and filled only on success, so a failed read leaves it empty rather
    // than partly filled.
    out = PlotData{};
    error.clear();
    PlotData data;
    Parser parser(text, data);
    try {
        parser.run();
    } catch (const Failure& f) {
        error = name + " line " + std::to_string(f.line) + ": " + f.what;
        return false;
    } catch (const std::bad_alloc&) {
        error = name + ": not enough memory to read it";
        return false;
    }
    for (const auto& [line, what] : parser.warnings)
        data.warnings.push_back(name + " line " + std::to_string(line) + ": " + what);
    out = std::move(data);
    return true;
}

PlanScene planSceneFromPlotData(const PlotData& data, SceneUnits units, SceneHeading heading) {
    PlanScene scene;
    scene.heading = std::move(heading);
    scene.units = units;
    // Plot data carries no map, so the scene always says why it has no contours.
    scene.mapNote = "a plot data file holds the points' totals only, no map";
    for (const PlotArea& a : data.areas) {
        SceneArea s;
        s.id = a.id;
        // Every shape other than a circle, including the 0 left for unreadable codes, becomes a
        // rectangle.
        s.shape = a.shape == PlotShapeCircle ? SceneShape::Circle : SceneShape::Rectangle;
        // Geometry is copied only when fully known. Otherwise the SceneArea keeps the values it
        // was created with.
        if (a.geometryKnown) {
            s.centerX = a.centerX;
            s.centerY = a.centerY;
            s.lengthX = a.lengthX;
            s.lengthY = a.lengthY;
            s.slope = a.slope;
        }
        if (a.loadKnown) s.load = a.load;
        if (a.elevationKnown) s.level = a.elevation;
        scene.areas.push_back(s);
    }
    for (const PlotPoint& p : data.points) {
        ScenePoint s;
        s.number = p.position;
        if (p.locationKnown) {
            s.x = p.x;
            s.y = p.y;
        }
        if (p.totalKnown) s.total = p.total;
        scene.points.push_back(s);
    }
    // The reader's warnings travel with the scene as its source notes.
    scene.sourceNotes = data.warnings;
    return scene;
}

}  // namespace korval::pictures
