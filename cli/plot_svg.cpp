#include "plot_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "plot_contour.h"

namespace korval::cli {
namespace {

// ---------------------------------------------------------------- numbers

// Coordinates in the document: two decimals at most, no trailing zeros.
std::string num(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s = buf;
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
}

// A value for people: the given decimals, no "-0"; beyond a billion in
// exponent form rather than forty digits.
std::string fixed(double v, int decimals) {
    char buf[64];
    if (std::fabs(v) >= 1e9) {
        std::snprintf(buf, sizeof buf, "%.4g", v);
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%.*f", std::max(0, decimals), v);
    std::string s = buf;
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

// Up to maxDecimals, trailing zeros dropped.
std::string compact(double v, int maxDecimals) {
    std::string s = fixed(v, maxDecimals);
    if (s.find('.') != std::string::npos && s.find('e') == std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

// Decimals that show every multiple of step exactly (step from niceStep).
int decimalsFor(double step) {
    for (int d = 0; d < 8; ++d) {
        double scaled = step * std::pow(10.0, d);
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * scaled) return d;
    }
    return 8;
}

// 1, 2, 2.5 or 5 times a power of ten, the smallest not below rough.
double niceStep(double rough) {
    if (!(rough > 0.0) || !std::isfinite(rough)) return 1.0;
    double p = std::pow(10.0, std::floor(std::log10(rough)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (m * p >= rough * (1.0 - 1e-9)) return m * p;
    return 10.0 * p;
}

// Multiples of step within [lo, hi].
std::vector<double> ticksWithin(double lo, double hi, double step) {
    std::vector<double> ticks;
    double first = std::ceil(lo / step - 1e-9);
    double last = std::floor(hi / step + 1e-9);
    for (double k = first; k <= last && ticks.size() < 100; k += 1.0) {
        double v = k * step;
        if (std::fabs(v) < step * 1e-9) v = 0.0;
        ticks.push_back(v);
    }
    return ticks;
}

// ---------------------------------------------------------------- colours

struct Rgb {
    double r, g, b;
};

std::string hex(Rgb c) {
    auto channel = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); };
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", channel(c.r), channel(c.g), channel(c.b));
    return buf;
}

Rgb fromHex(unsigned v) { return {double((v >> 16) & 0xff), double((v >> 8) & 0xff), double(v & 0xff)}; }

// Piecewise linear through evenly spaced anchors, t in [0, 1].
Rgb ramp(const unsigned* anchors, int count, double t) {
    t = std::clamp(std::isfinite(t) ? t : 0.5, 0.0, 1.0);
    double pos = t * (count - 1);
    int k = std::min(static_cast<int>(std::floor(pos)), count - 2);
    double f = pos - k;
    Rgb a = fromHex(anchors[k]), b = fromHex(anchors[k + 1]);
    return {a.r + f * (b.r - a.r), a.g + f * (b.g - a.g), a.b + f * (b.b - a.b)};
}

// A perceptually even sequential scale from dark violet through teal to
// yellow, readable in grey print and by most colour-blind readers.
const unsigned SettlementAnchors[] = {0x440154, 0x482576, 0x414487, 0x35608d, 0x2a788e, 0x21908c,
                                      0x22a884, 0x43bf71, 0x7ad151, 0xbbdf27, 0xfde725};
constexpr int SettlementAnchorCount = 11;
std::string settlementColour(double t) { return hex(ramp(SettlementAnchors, SettlementAnchorCount, t)); }

// Loads in earth tones, light to dark, so they never compete with the points.
const unsigned LoadAnchors[] = {0xf8efe2, 0xecd4b5, 0xdbb186, 0xbd8a58};
constexpr int LoadAnchorCount = 4;
std::string loadColour(double t) { return hex(ramp(LoadAnchors, LoadAnchorCount, t)); }

// ---------------------------------------------------------------- text

// Advance widths of DejaVu Sans / Helvetica-like faces, in em, rounded up so
// that estimated boxes do not undershoot.
double textWidth(const std::string& s, double size, bool bold = false) {
    double w = 0.0;
    for (unsigned char c : s) {
        if (c >= 0x80 && c < 0xc0) continue;  // UTF-8 continuation byte
        double e;
        if (c >= '0' && c <= '9') e = 0.64;
        else if (c == '.' || c == ',' || c == ':' || c == ' ' || c == '\'' || c == 'i' || c == 'l') e = 0.33;
        else if (c == '-' || c == '(' || c == ')') e = 0.39;
        else if (c == '#' || c == 'M' || c == 'W' || c == 'm' || c == 'w') e = 0.86;
        else if (c >= 'A' && c <= 'Z') e = 0.72;
        else e = 0.62;
        w += e;
    }
    return w * size * (bold ? 1.1 : 1.0);
}

// ---------------------------------------------------------------- label room

struct Box {
    double x0, y0, x1, y1;
};

double overlap(const Box& a, const Box& b) {
    double w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
    double h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
    return (w > 0 && h > 0) ? w * h : 0.0;
}

// Boxes already covered by markers and labels; a new label goes where it
// covers nothing, or where it covers least.
class Room {
public:
    explicit Room(Box frame) : frame_(frame) {}
    double cost(const Box& b) const {
        double c = 0.0;
        for (const Box& t : taken_) c += overlap(b, t);
        double area = (b.x1 - b.x0) * (b.y1 - b.y0);
        c += 4.0 * (area - overlap(b, frame_));  // outside the plot frame
        return c;
    }
    void take(const Box& b) { taken_.push_back(b); }
    // Index of the best candidate; free ones win in the order given.
    std::size_t choose(const std::vector<Box>& candidates, double* bestCost = nullptr) const {
        std::size_t best = 0;
        double bestC = std::numeric_limits<double>::infinity();
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            double c = cost(candidates[k]);
            if (c <= 0.0) {
                best = k;
                bestC = 0.0;
                break;
            }
            if (c < bestC) {
                bestC = c;
                best = k;
            }
        }
        if (bestCost) *bestCost = bestC;
        return best;
    }

private:
    Box frame_;
    std::vector<Box> taken_;
};

// A label of one or two centred lines.
struct LabelLine {
    std::string text;
    double size;
    bool bold;
    const char* fill;
};

struct LabelBlock {
    std::vector<LabelLine> lines;
    double width() const {
        double w = 0.0;
        for (const LabelLine& l : lines) w = std::max(w, textWidth(l.text, l.size, l.bold));
        return w;
    }
    double height() const {
        double h = 0.0;
        for (const LabelLine& l : lines) h += l.size * 1.15;
        return h;
    }
    // Box of the block centred at (cx, cy).
    Box at(double cx, double cy) const {
        double w = width() + 2.0, h = height();
        return {cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
    }
};

// The block's lines, centred in the box, with a white halo that keeps them
// legible over areas and contour lines.
void emitBlock(std::string& out, const LabelBlock& block, const Box& box, const char* cls) {
    double cx = (box.x0 + box.x1) / 2;
    double y = box.y0;
    for (const LabelLine& l : block.lines) {
        double baseline = y + l.size * 0.92;
        out += "<text class=\"" + std::string(cls) + "\" x=\"" + num(cx) + "\" y=\"" + num(baseline) +
               "\" font-size=\"" + num(l.size) + "\"" + (l.bold ? " font-weight=\"bold\"" : "") + " fill=\"" + l.fill +
               "\">" + xmlEscape(l.text) + "</text>\n";
        y += l.size * 1.15;
    }
}

// ---------------------------------------------------------------- geometry

struct Vec {
    double x, y;
};

// Corners of a rectangle lengthX by lengthY centred on the area's centre,
// its lengthX sides at atan(slope) to the X axis, in order around it.
std::vector<Vec> rectangleCorners(const PlotArea& a) {
    double theta = std::atan(a.slope);
    double c = std::cos(theta), s = std::sin(theta);
    double hx = std::fabs(a.lengthX) / 2, hy = std::fabs(a.lengthY) / 2;
    Vec u{c, s}, v{-s, c};
    auto corner = [&](double p, double q) {
        return Vec{a.centerX + p * hx * u.x + q * hy * v.x, a.centerY + p * hx * u.y + q * hy * v.y};
    };
    return {corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1)};
}

bool drawable(const PlotArea& a) { return a.geometryKnown; }

// Extent of an area in data units.
void extendByArea(const PlotArea& a, double& x0, double& y0, double& x1, double& y1) {
    if (a.shape == PlotShapeCircle) {
        double r = std::fabs(a.lengthX) / 2;
        x0 = std::min(x0, a.centerX - r);
        x1 = std::max(x1, a.centerX + r);
        y0 = std::min(y0, a.centerY - r);
        y1 = std::max(y1, a.centerY + r);
        return;
    }
    for (const Vec& p : rectangleCorners(a)) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
}

double lineLength(const std::vector<Vec>& line) {
    double len = 0.0;
    for (std::size_t k = 1; k < line.size(); ++k) len += std::hypot(line[k].x - line[k - 1].x, line[k].y - line[k - 1].y);
    return len;
}

// Point and direction at a fraction of the way along a polyline.
void alongLine(const std::vector<Vec>& line, double fraction, Vec& at, double& angle) {
    double target = lineLength(line) * fraction, run = 0.0;
    for (std::size_t k = 1; k < line.size(); ++k) {
        double seg = std::hypot(line[k].x - line[k - 1].x, line[k].y - line[k - 1].y);
        if (run + seg >= target || k + 1 == line.size()) {
            double f = seg > 0 ? std::clamp((target - run) / seg, 0.0, 1.0) : 0.0;
            at = {line[k - 1].x + f * (line[k].x - line[k - 1].x), line[k - 1].y + f * (line[k].y - line[k - 1].y)};
            // Direction over a stretch of the line, so one short segment does
            // not tilt the label.
            std::size_t a = k >= 3 ? k - 3 : 0, b = std::min(line.size() - 1, k + 2);
            angle = std::atan2(line[b].y - line[a].y, line[b].x - line[a].x) * 180.0 / 3.14159265358979323846;
            if (angle > 90.0) angle -= 180.0;
            if (angle < -90.0) angle += 180.0;
            return;
        }
        run += seg;
    }
    at = line.empty() ? Vec{0, 0} : line.front();
    angle = 0.0;
}

// Wraps words into lines of at most width characters.
std::vector<std::string> wrap(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = text.find(' ', i);
        if (j == std::string::npos) j = text.size();
        std::string word = text.substr(i, j - i);
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        i = j + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string trimmedId(const std::string& id) {
    std::size_t b = id.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    std::size_t e = id.find_last_not_of(' ');
    return id.substr(b, e - b + 1);
}

std::string areaName(const PlotArea& a, std::size_t index) {
    std::string id = trimmedId(a.id);
    return id.empty() ? "area " + std::to_string(index + 1) : id;
}

}  // namespace

// ---------------------------------------------------------------- public

bool parsePlotUnits(const std::string& text, PlotUnits& units) {
    std::string t;
    for (char c : text) t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (t == "us") {
        units = PlotUnits::Us;
        return true;
    }
    if (t == "si") {
        units = PlotUnits::Si;
        return true;
    }
    return false;
}

PlotUnitLabels plotUnitLabels(PlotUnits units) {
    if (units == PlotUnits::Si) return {"M", "MILLIMETRES", "KPA"};
    return {"FT", "INCHES", "KSF"};
}

std::string xmlEscape(const std::string& text) {
    std::string out;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '&': out += "&amp;"; break;
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                case '"': out += "&quot;"; break;
                case '\'': out += "&apos;"; break;
                default: out += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
            }
            ++i;
            continue;
        }
        // A well-formed UTF-8 sequence of a character XML allows passes whole.
        std::size_t len = c >= 0xf0 && c < 0xf5 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
        bool ok = len > 0 && c < 0xf5 && i + len <= n;
        unsigned long cp = len == 2 ? (c & 0x1f) : len == 3 ? (c & 0x0f) : (c & 0x07);
        for (std::size_t k = 1; ok && k < len; ++k) {
            unsigned char d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xc0) != 0x80) ok = false;
            cp = (cp << 6) | (d & 0x3f);
        }
        if (ok) {
            bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
            bool invalid = (cp >= 0xd800 && cp <= 0xdfff) || cp == 0xfffe || cp == 0xffff || cp > 0x10ffff;
            ok = !overlong && !invalid;
        }
        if (ok) {
            out.append(text, i, len);
            i += len;
        } else {
            out += '?';
            ++i;
        }
    }
    return out;
}

std::string renderPlanView(const PlotData& data, const PlotStyle& style) {
    const PlotUnitLabels units = plotUnitLabels(style.units);
    const std::string lengthUnit = units.length, settlementUnit = units.settlement, loadUnit = units.load;

    // ------------------------------------------------ what can be drawn
    std::vector<std::size_t> areaIdx, pointIdx;
    for (std::size_t k = 0; k < data.areas.size(); ++k)
        if (drawable(data.areas[k])) areaIdx.push_back(k);
    for (std::size_t k = 0; k < data.points.size(); ++k)
        if (data.points[k].locationKnown) pointIdx.push_back(k);

    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    for (std::size_t k : areaIdx) extendByArea(data.areas[k], x0, y0, x1, y1);
    for (std::size_t k : pointIdx) {
        x0 = std::min(x0, data.points[k].x);
        x1 = std::max(x1, data.points[k].x);
        y0 = std::min(y0, data.points[k].y);
        y1 = std::max(y1, data.points[k].y);
    }
    if (!(x1 >= x0)) {
        x0 = y0 = 0.0;
        x1 = y1 = 10.0;
    }
    double spanX = x1 - x0, spanY = y1 - y0;
    double span = std::max(spanX, spanY);
    if (!(span > 0.0)) span = std::max(10.0, 0.2 * std::max(std::fabs(x0), std::fabs(y0)));
    // Keep the frame from becoming a sliver when everything lies on a line.
    double minSide = 0.45 * span;
    double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    spanX = std::max(spanX, minSide);
    spanY = std::max(spanY, minSide);
    double pad = 0.08 * span;
    x0 = cx - spanX / 2 - pad;
    x1 = cx + spanX / 2 + pad;
    y0 = cy - spanY / 2 - pad;
    y1 = cy + spanY / 2 + pad;
    spanX = x1 - x0;
    spanY = y1 - y0;

    const double tickStep = niceStep(std::max(spanX, spanY) / 8.0);
    const int tickDecimals = decimalsFor(tickStep);
    const std::vector<double> xTicks = ticksWithin(x0, x1, tickStep), yTicks = ticksWithin(y0, y1, tickStep);

    // ------------------------------------------------ layout in pixels
    // One scale for both axes: a unit is as long across as it is up.
    const double frameMax = 640.0;
    const double scale = frameMax / std::max(spanX, spanY);
    const double frameW = spanX * scale, frameH = spanY * scale;
    double yTickWidth = 0.0;
    for (double t : yTicks) yTickWidth = std::max(yTickWidth, textWidth(fixed(t, tickDecimals), 12));
    const double left = 30.0 + yTickWidth + 14.0 + 16.0;
    const double top = 78.0;
    const double legendX = left + frameW + 44.0;
    auto px = [&](double x) { return left + (x - x0) * scale; };
    auto py = [&](double y) { return top + (y1 - y) * scale; };

    // ------------------------------------------------ settlement range
    double sLo = std::numeric_limits<double>::infinity(), sHi = -sLo, sMaxAbs = 0.0;
    bool anyTotal = false, anyUnknownTotal = false;
    for (std::size_t k : pointIdx) {
        const PlotPoint& p = data.points[k];
        if (!p.totalKnown) {
            anyUnknownTotal = true;
            continue;
        }
        anyTotal = true;
        sLo = std::min(sLo, p.total);
        sHi = std::max(sHi, p.total);
        sMaxAbs = std::max(sMaxAbs, std::fabs(p.total));
    }
    if (!anyTotal) sLo = sHi = 0.0;
    double cLo = sLo, cHi = sHi;
    if (!(cHi > cLo)) {
        double half = std::max(std::fabs(cLo) * 0.1, 1e-3);
        cLo -= half;
        cHi += half;
    }
    const int valueDecimals =
        sMaxAbs > 0 ? std::clamp(2 - static_cast<int>(std::floor(std::log10(sMaxAbs))), 0, 4) : 2;
    auto colourOf = [&](double v) { return settlementColour((v - cLo) / (cHi - cLo)); };

    // ------------------------------------------------ loads
    double lLo = std::numeric_limits<double>::infinity(), lHi = -lLo;
    for (std::size_t k : areaIdx)
        if (data.areas[k].loadKnown) {
            lLo = std::min(lLo, data.areas[k].load);
            lHi = std::max(lHi, data.areas[k].load);
        }
    auto loadShade = [&](double load) { return loadColour(lHi > lLo ? (load - lLo) / (lHi - lLo) : 0.4); };

    // ------------------------------------------------ contours
    SettlementGrid grid;
    std::vector<double> levels;
    double levelStep = 0.0;
    if (detectGrid(data.points, grid)) {
        double gLo = *std::min_element(grid.values.begin(), grid.values.end());
        double gHi = *std::max_element(grid.values.begin(), grid.values.end());
        levels = contourLevels(gLo, gHi, levelStep);
    }
    const int levelDecimals = levelStep > 0 ? decimalsFor(levelStep) : 0;
    struct Contour {
        double level;
        std::vector<std::vector<Vec>> lines;  // pixels
    };
    std::vector<Contour> contours;
    for (double level : levels) {
        Contour c{level, {}};
        for (const ContourLine& line : contourLines(grid, level)) {
            std::vector<Vec> pts;
            for (const ContourPoint& p : line) pts.push_back({px(p.x), py(p.y)});
            if (pts.size() >= 2) c.lines.push_back(std::move(pts));
        }
        if (!c.lines.empty()) contours.push_back(std::move(c));
    }

    // ------------------------------------------------ what is not shown
    std::vector<std::string> notShown, unknownValues;
    for (std::size_t k = 0; k < data.areas.size(); ++k) {
        const PlotArea& a = data.areas[k];
        if (!a.geometryKnown) notShown.push_back("area " + areaName(a, k));
        else if (!a.loadKnown) unknownValues.push_back("load of area " + areaName(a, k));
    }
    for (const PlotPoint& p : data.points) {
        if (!p.locationKnown) notShown.push_back("point " + std::to_string(p.position));
        else if (!p.totalKnown) unknownValues.push_back("settlement of point " + std::to_string(p.position));
    }
    auto listNote = [](std::vector<std::string>& lines, const std::string& head, const std::vector<std::string>& items) {
        if (items.empty()) return;
        std::string text = head;
        std::size_t shown = std::min<std::size_t>(items.size(), 12);
        for (std::size_t k = 0; k < shown; ++k) text += (k ? ", " : " ") + items[k];
        if (shown < items.size()) text += " and " + std::to_string(items.size() - shown) + " more";
        text += ".";
        for (const std::string& l : wrap(text, 110)) lines.push_back(l);
    };

    // ------------------------------------------------ legend size
    const double barTop = top + 46.0;
    const double barHeight = std::clamp(frameH - 190.0, 150.0, 280.0);
    std::vector<double> loadSwatches;
    if (lHi >= lLo) {
        std::vector<double> distinct;
        for (std::size_t k : areaIdx)
            if (data.areas[k].loadKnown) distinct.push_back(data.areas[k].load);
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        if (distinct.size() <= 6) {
            loadSwatches = distinct;
        } else {
            for (int k = 0; k < 6; ++k) loadSwatches.push_back(lLo + (lHi - lLo) * k / 5.0);
        }
        std::reverse(loadSwatches.begin(), loadSwatches.end());  // heaviest on top, as on the colour bar
    }
    double legendBottom = barTop + barHeight + 24.0;
    if (anyUnknownTotal) legendBottom += 22.0;
    if (!contours.empty()) legendBottom += 22.0;
    if (!loadSwatches.empty()) legendBottom += 30.0 + 20.0 * loadSwatches.size();

    const std::string title = style.title.empty() ? "Settlement plan" : style.title;

    // ------------------------------------------------ document
    std::string out;
    out.reserve(65536);

    // Title and a line saying what the picture holds.
    out += "<text class=\"title\" x=\"" + num(left) + "\" y=\"34\" font-size=\"20\" font-weight=\"bold\" fill=\"#1a1a1a\">" +
           xmlEscape(title) + "</text>\n";
    // Counts say "2 of 3" when some could not be drawn.
    auto counted = [](std::size_t drawn, std::size_t all, const char* noun) {
        std::string s = (drawn == all ? "" : std::to_string(drawn) + " of ") + std::to_string(all) + " " + noun;
        return all == 1 ? s : s + "s";
    };
    std::string subtitle = "Plan view: " + counted(areaIdx.size(), data.areas.size(), "loaded area") + ", " +
                           counted(pointIdx.size(), data.points.size(), "settlement point") + "; coordinates in " +
                           lengthUnit + ", settlements in " + settlementUnit + ", loads in " + loadUnit;
    out += "<text class=\"subtitle\" x=\"" + num(left) + "\" y=\"56\" font-size=\"12.5\" fill=\"#555555\">" +
           xmlEscape(subtitle) + "</text>\n";

    // Grid.
    out += "<g class=\"grid\" stroke=\"#e4e4e4\" stroke-width=\"1\">\n";
    for (double t : xTicks)
        out += "<line x1=\"" + num(px(t)) + "\" y1=\"" + num(top) + "\" x2=\"" + num(px(t)) + "\" y2=\"" +
               num(top + frameH) + "\"/>\n";
    for (double t : yTicks)
        out += "<line x1=\"" + num(left) + "\" y1=\"" + num(py(t)) + "\" x2=\"" + num(left + frameW) + "\" y2=\"" +
               num(py(t)) + "\"/>\n";
    out += "</g>\n";

    // Areas, larger ones first so that small ones stay visible on top.
    std::vector<std::size_t> areaOrder = areaIdx;
    auto footprint = [&](const PlotArea& a) {
        return a.shape == PlotShapeCircle ? 0.785398 * a.lengthX * a.lengthX : std::fabs(a.lengthX * a.lengthY);
    };
    std::stable_sort(areaOrder.begin(), areaOrder.end(), [&](std::size_t a, std::size_t b) {
        return footprint(data.areas[a]) > footprint(data.areas[b]);
    });
    out += "<g class=\"areas\" clip-path=\"url(#frame-clip)\" stroke=\"#5c3a1e\" stroke-width=\"1.4\" stroke-linejoin=\"round\">\n";
    for (std::size_t k : areaOrder) {
        const PlotArea& a = data.areas[k];
        std::string fill = a.loadKnown ? loadShade(a.load) : "#ffffff";
        std::string common = " data-id=\"" + xmlEscape(trimmedId(a.id)) + "\" fill=\"" + fill + "\"" +
                             (a.loadKnown ? "" : " stroke-dasharray=\"5 3\"");
        std::string tip = areaName(a, k) + ": " +
                          (a.shape == PlotShapeCircle
                               ? "circle, diameter " + compact(a.lengthX, 2) + " " + lengthUnit
                               : "rectangle " + compact(a.lengthX, 2) + " x " + compact(a.lengthY, 2) + " " +
                                     lengthUnit + ", slope " + compact(a.slope, 3)) +
                          "; centre X " + compact(a.centerX, 2) + ", Y " + compact(a.centerY, 2) + "; load " +
                          (a.loadKnown ? compact(a.load, 3) + " " + loadUnit : "unknown") + "; depth " +
                          (a.elevationKnown ? compact(a.elevation, 2) + " " + lengthUnit : "unknown");
        std::string close = "><title>" + xmlEscape(tip) + "</title></";
        if (a.shape == PlotShapeCircle) {
            out += "<circle class=\"area\"" + common + " cx=\"" + num(px(a.centerX)) + "\" cy=\"" +
                   num(py(a.centerY)) + "\" r=\"" + num(std::fabs(a.lengthX) / 2 * scale) + "\"" + close + "circle>\n";
        } else {
            std::string pts;
            for (const Vec& c : rectangleCorners(a)) pts += (pts.empty() ? "" : " ") + num(px(c.x)) + "," + num(py(c.y));
            out += "<polygon class=\"area\"" + common + " points=\"" + pts + "\"" + close + "polygon>\n";
        }
    }
    out += "</g>\n";

    // Contour lines.
    if (!contours.empty()) {
        out += "<g class=\"contours\" fill=\"none\" stroke=\"#303030\" stroke-width=\"1.1\" stroke-opacity=\"0.75\" "
               "stroke-linejoin=\"round\" clip-path=\"url(#frame-clip)\">\n";
        for (const Contour& c : contours) {
            for (const std::vector<Vec>& line : c.lines) {
                std::string d;
                for (std::size_t k = 0; k < line.size(); ++k) d += (k ? " L" : "M") + num(line[k].x) + "," + num(line[k].y);
                out += "<path class=\"contour\" data-level=\"" + fixed(c.level, levelDecimals) + "\" d=\"" + d + "\"/>\n";
            }
        }
        out += "</g>\n";
    }

    // Label room: markers first, then area labels, point labels and the
    // contour labels, each avoiding what is already there.
    Room room({left, top, left + frameW, top + frameH});
    double nearest = std::numeric_limits<double>::infinity();
    for (std::size_t a = 0; a < pointIdx.size(); ++a) {
        const PlotPoint& p = data.points[pointIdx[a]];
        for (std::size_t b = a + 1; b < pointIdx.size(); ++b) {
            const PlotPoint& q = data.points[pointIdx[b]];
            double d = std::hypot(px(p.x) - px(q.x), py(p.y) - py(q.y));
            if (d > 0) nearest = std::min(nearest, d);
        }
    }
    // Smaller markers and type where points crowd together.
    const double markerR = std::clamp(nearest * 0.3, 2.5, 5.5);
    const double pointFont = std::clamp(nearest / 4.2, 8.0, 11.5);
    for (std::size_t k : pointIdx) {
        const PlotPoint& p = data.points[k];
        room.take({px(p.x) - markerR - 1, py(p.y) - markerR - 1, px(p.x) + markerR + 1, py(p.y) + markerR + 1});
    }

    std::string labels;
    std::size_t omittedLabels = 0;
    for (std::size_t k : areaIdx) {
        const PlotArea& a = data.areas[k];
        LabelBlock block;
        block.lines.push_back({areaName(a, k), 12.0, true, "#3d2410"});
        std::string second = a.loadKnown ? compact(a.load, 3) + " " + loadUnit : "load unknown";
        if (a.elevationKnown && a.elevation != 0.0) second += ", depth " + compact(a.elevation, 2) + " " + lengthUnit;
        block.lines.push_back({second, 10.5, false, "#3d2410"});
        double acx = px(a.centerX), acy = py(a.centerY);
        double inner = (a.shape == PlotShapeCircle ? std::fabs(a.lengthX) : std::min(std::fabs(a.lengthX), std::fabs(a.lengthY))) *
                       scale / 2 * 0.7;
        double bx0 = std::numeric_limits<double>::infinity(), by0 = bx0, bx1 = -bx0, by1 = -bx0;
        if (a.shape == PlotShapeCircle) {
            double r = std::fabs(a.lengthX) / 2 * scale;
            bx0 = acx - r, bx1 = acx + r, by0 = acy - r, by1 = acy + r;
        } else {
            for (const Vec& c : rectangleCorners(a)) {
                bx0 = std::min(bx0, px(c.x)), bx1 = std::max(bx1, px(c.x));
                by0 = std::min(by0, py(c.y)), by1 = std::max(by1, py(c.y));
            }
        }
        double w = block.width() + 2, h = block.height();
        std::vector<Box> candidates;
        if (w / 2 <= inner && h / 2 <= inner) {
            candidates.push_back(block.at(acx, acy));
            candidates.push_back(block.at(acx, acy - inner + h / 2));
            candidates.push_back(block.at(acx, acy + inner - h / 2));
        }
        candidates.push_back(block.at(acx, by0 - h / 2 - 3));
        candidates.push_back(block.at(acx, by1 + h / 2 + 3));
        candidates.push_back(block.at(bx1 + w / 2 + 4, acy));
        candidates.push_back(block.at(bx0 - w / 2 - 4, acy));
        Box chosen = candidates[room.choose(candidates)];
        room.take(chosen);
        emitBlock(labels, block, chosen, "area-label");
    }

    // Contour labels sit on their lines, turned along them. Every level gets
    // its first label before the point labels take the room; a second one,
    // on another line of the level, only where room is left.
    std::string contourLabels;
    std::vector<std::vector<bool>> labelledLine(contours.size());
    auto labelContours = [&](int upTo) {
        for (std::size_t ci = 0; ci < contours.size(); ++ci) {
            const Contour& c = contours[ci];
            std::vector<bool>& done = labelledLine[ci];
            done.resize(c.lines.size(), false);
            int placed = static_cast<int>(std::count(done.begin(), done.end(), true));
            std::string text = fixed(c.level, levelDecimals);
            const double fs = 10.0;
            double w = textWidth(text, fs) + 4, h = fs * 1.2;
            std::vector<std::size_t> order(c.lines.size());
            for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                return lineLength(c.lines[a]) > lineLength(c.lines[b]);
            });
            for (std::size_t li : order) {
                if (placed >= upTo) break;
                const std::vector<Vec>& line = c.lines[li];
                if (done[li]) continue;
                if (lineLength(line) < 2.5 * w) break;
                for (double f : {0.5, 0.35, 0.65, 0.2, 0.8}) {
                    Vec at;
                    double angle;
                    alongLine(line, f, at, angle);
                    double rad = angle * 3.14159265358979323846 / 180.0;
                    double hx = std::fabs(std::cos(rad)) * w / 2 + std::fabs(std::sin(rad)) * h / 2;
                    double hy = std::fabs(std::sin(rad)) * w / 2 + std::fabs(std::cos(rad)) * h / 2;
                    Box box{at.x - hx, at.y - hy, at.x + hx, at.y + hy};
                    if (room.cost(box) > 0.0) continue;
                    room.take(box);
                    contourLabels += "<text class=\"contour-label\" transform=\"translate(" + num(at.x) + "," +
                                     num(at.y) + ") rotate(" + num(angle) + ")\" x=\"0\" y=\"" + num(fs * 0.36) +
                                     "\" font-size=\"" + num(fs) + "\">" + xmlEscape(text) + "</text>\n";
                    done[li] = true;
                    ++placed;
                    break;
                }
            }
        }
    };
    labelContours(1);

    for (std::size_t k : pointIdx) {
        const PlotPoint& p = data.points[k];
        LabelBlock block;
        block.lines.push_back({"#" + std::to_string(p.position), pointFont * 0.9, false, "#444444"});
        block.lines.push_back({p.totalKnown ? fixed(p.total, valueDecimals) : "?", pointFont, true, "#111111"});
        double mx = px(p.x), my = py(p.y);
        double w = block.width() + 2, h = block.height();
        double gap = markerR + 2;
        std::vector<Box> candidates = {
            block.at(mx + gap + w / 2, my),          block.at(mx - gap - w / 2, my),
            block.at(mx, my - gap - h / 2),          block.at(mx, my + gap + h / 2),
            block.at(mx + gap + w / 2, my - h / 2),  block.at(mx - gap - w / 2, my - h / 2),
            block.at(mx + gap + w / 2, my + h / 2),  block.at(mx - gap - w / 2, my + h / 2),
        };
        // A label that would cover another is left out; the marker still
        // carries its values as a tooltip.
        double cost = 0.0;
        Box chosen = candidates[room.choose(candidates, &cost)];
        if (cost > 0.0) {
            ++omittedLabels;
            continue;
        }
        room.take(chosen);
        emitBlock(labels, block, chosen, "point-label");
    }
    labelContours(2);

    if (!contourLabels.empty())
        out += "<g class=\"contour-labels\" text-anchor=\"middle\" fill=\"#202020\" stroke=\"#ffffff\" stroke-width=\"3\" "
               "paint-order=\"stroke\" stroke-linejoin=\"round\">\n" + contourLabels + "</g>\n";

    // Settlement points.
    out += "<g class=\"points\" stroke=\"#1a1a1a\" stroke-width=\"1\">\n";
    for (std::size_t k : pointIdx) {
        const PlotPoint& p = data.points[k];
        out += "<circle class=\"point\" data-position=\"" + std::to_string(p.position) + "\" cx=\"" + num(px(p.x)) +
               "\" cy=\"" + num(py(p.y)) + "\" r=\"" + num(markerR) + "\" fill=\"" +
               (p.totalKnown ? colourOf(p.total) : std::string("#bdbdbd")) + "\"" +
               (p.totalKnown ? "" : " stroke-dasharray=\"2 1.5\"") + "><title>" +
               xmlEscape("Point " + std::to_string(p.position) + ": X " + compact(p.x, 3) + ", Y " + compact(p.y, 3) +
                         " " + lengthUnit + "; total settlement " +
                         (p.totalKnown ? fixed(p.total, valueDecimals + 1) + " " + settlementUnit : "unknown")) +
               "</title></circle>\n";
    }
    out += "</g>\n";

    out += "<g class=\"labels\" text-anchor=\"middle\" stroke=\"#ffffff\" stroke-width=\"3\" paint-order=\"stroke\" "
           "stroke-linejoin=\"round\">\n" + labels + "</g>\n";

    if (areaIdx.empty() && pointIdx.empty())
        out += "<text class=\"empty-note\" x=\"" + num(left + frameW / 2) + "\" y=\"" + num(top + frameH / 2) +
               "\" text-anchor=\"middle\" font-size=\"14\" fill=\"#777777\">Nothing to draw: no loaded area or "
               "settlement point with a readable position.</text>\n";

    // Frame, ticks and axis titles.
    out += "<rect class=\"frame\" x=\"" + num(left) + "\" y=\"" + num(top) + "\" width=\"" + num(frameW) +
           "\" height=\"" + num(frameH) + "\" fill=\"none\" stroke=\"#333333\" stroke-width=\"1.2\"/>\n";
    out += "<g class=\"axes\" font-size=\"12\" fill=\"#333333\">\n";
    // Wide tick labels (site coordinates) are written on every second or
    // third tick only, so that they never run into each other.
    double xLabelWidth = 0.0;
    for (double t : xTicks) xLabelWidth = std::max(xLabelWidth, textWidth(fixed(t, tickDecimals), 12));
    const std::size_t labelEvery =
        std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil((xLabelWidth + 10.0) / (tickStep * scale))));
    for (double t : xTicks) {
        out += "<line class=\"tick-x\" data-value=\"" + fixed(t, tickDecimals) + "\" x1=\"" + num(px(t)) + "\" y1=\"" +
               num(top + frameH) + "\" x2=\"" + num(px(t)) + "\" y2=\"" + num(top + frameH + 6) +
               "\" stroke=\"#333333\"/>\n";
        // Count from the tick at zero where there is one, so 0 keeps its label.
        if (std::fmod(std::round(t / tickStep), static_cast<double>(labelEvery)) == 0.0)
            out += "<text x=\"" + num(px(t)) + "\" y=\"" + num(top + frameH + 20) + "\" text-anchor=\"middle\">" +
                   fixed(t, tickDecimals) + "</text>\n";
    }
    for (double t : yTicks) {
        out += "<line class=\"tick-y\" data-value=\"" + fixed(t, tickDecimals) + "\" x1=\"" + num(left - 6) + "\" y1=\"" +
               num(py(t)) + "\" x2=\"" + num(left) + "\" y2=\"" + num(py(t)) + "\" stroke=\"#333333\"/>\n";
        out += "<text x=\"" + num(left - 9) + "\" y=\"" + num(py(t) + 4.2) + "\" text-anchor=\"end\">" +
               fixed(t, tickDecimals) + "</text>\n";
    }
    out += "<text class=\"axis-title\" x=\"" + num(left + frameW / 2) + "\" y=\"" + num(top + frameH + 42) +
           "\" text-anchor=\"middle\" font-size=\"13\">X (" + lengthUnit + ")</text>\n";
    double yTitleX = left - yTickWidth - 24;
    out += "<text class=\"axis-title\" transform=\"translate(" + num(yTitleX) + "," + num(top + frameH / 2) +
           ") rotate(-90)\" text-anchor=\"middle\" font-size=\"13\">Y (" + lengthUnit + ")</text>\n";
    out += "</g>\n";

    // Legend: the settlement colour bar, then the other keys.
    out += "<g class=\"legend\" font-size=\"12\" fill=\"#333333\">\n";
    out += "<text x=\"" + num(legendX) + "\" y=\"" + num(top + 12) + "\" font-weight=\"bold\">Total settlement</text>\n";
    out += "<text x=\"" + num(legendX) + "\" y=\"" + num(top + 28) + "\">(" + settlementUnit + ")</text>\n";
    const double barW = 18.0;
    out += "<rect class=\"colour-bar\" x=\"" + num(legendX) + "\" y=\"" + num(barTop) + "\" width=\"" + num(barW) +
           "\" height=\"" + num(barHeight) + "\" fill=\"" + (anyTotal ? "url(#settlement-scale)" : "#eeeeee") +
           "\" stroke=\"#333333\" stroke-width=\"0.8\"/>\n";
    auto barY = [&](double v) { return barTop + barHeight * (1.0 - (v - cLo) / (cHi - cLo)); };
    if (anyTotal) {
        double barStep = niceStep((cHi - cLo) / 5.0);
        std::vector<double> barTicks = ticksWithin(cLo, cHi, barStep);
        int barDecimals = decimalsFor(barStep);
        if (!(sHi > sLo)) {
            // One value only: the bar's ends mean nothing, so mark just it.
            barTicks = {sLo};
            barDecimals = valueDecimals;
        } else if (barTicks.size() < 2) {
            barTicks = {cLo, cHi};
            barDecimals = valueDecimals + 1;
        }
        for (double v : barTicks) {
            double y = barY(v);
            out += "<line x1=\"" + num(legendX + barW) + "\" y1=\"" + num(y) + "\" x2=\"" + num(legendX + barW + 5) +
                   "\" y2=\"" + num(y) + "\" stroke=\"#333333\"/>\n";
            out += "<text x=\"" + num(legendX + barW + 8) + "\" y=\"" + num(y + 4) + "\">" + fixed(v, barDecimals) +
                   "</text>\n";
        }
        // The contour levels, marked across the bar.
        for (const Contour& c : contours)
            out += "<line x1=\"" + num(legendX) + "\" y1=\"" + num(barY(c.level)) + "\" x2=\"" + num(legendX + barW) +
                   "\" y2=\"" + num(barY(c.level)) + "\" stroke=\"#ffffff\" stroke-width=\"0.8\"/>\n";
    } else {
        out += "<text x=\"" + num(legendX + barW + 8) + "\" y=\"" + num(barTop + barHeight / 2) + "\">no values</text>\n";
    }
    double ly = barTop + barHeight + 30.0;
    if (anyUnknownTotal) {
        out += "<circle cx=\"" + num(legendX + 9) + "\" cy=\"" + num(ly - 4) + "\" r=\"5.5\" fill=\"#bdbdbd\" "
               "stroke=\"#1a1a1a\" stroke-dasharray=\"2 1.5\"/>\n";
        out += "<text x=\"" + num(legendX + 24) + "\" y=\"" + num(ly) + "\">settlement unknown</text>\n";
        ly += 22.0;
    }
    if (!contours.empty()) {
        out += "<line x1=\"" + num(legendX) + "\" y1=\"" + num(ly - 4) + "\" x2=\"" + num(legendX + barW) + "\" y2=\"" +
               num(ly - 4) + "\" stroke=\"#303030\" stroke-width=\"1.1\"/>\n";
        out += "<text x=\"" + num(legendX + 24) + "\" y=\"" + num(ly) + "\">contour interval " +
               fixed(levelStep, levelDecimals) + "</text>\n";
        ly += 22.0;
    }
    if (!loadSwatches.empty()) {
        ly += 8.0;
        out += "<text x=\"" + num(legendX) + "\" y=\"" + num(ly) + "\" font-weight=\"bold\">Load (" + loadUnit +
               ")</text>\n";
        ly += 10.0;
        int loadDecimals = 3;
        for (double v : loadSwatches) {
            out += "<rect x=\"" + num(legendX) + "\" y=\"" + num(ly) + "\" width=\"" + num(barW) +
                   "\" height=\"13\" fill=\"" + loadShade(v) + "\" stroke=\"#5c3a1e\" stroke-width=\"1\"/>\n";
            out += "<text x=\"" + num(legendX + 24) + "\" y=\"" + num(ly + 11) + "\">" + compact(v, loadDecimals) +
                   "</text>\n";
            ly += 20.0;
        }
    }
    out += "</g>\n";

    // Notes under the plot: what the file could not give, then what the
    // picture leaves out.
    std::vector<std::string> noteLines;
    listNote(noteLines, "Not drawn (position or size unreadable in the plot file):", notShown);
    listNote(noteLines, "Unknown values (drawn grey or unshaded):", unknownValues);
    const std::size_t warningLines = noteLines.size();
    if (omittedLabels > 0)
        for (const std::string& l : wrap((omittedLabels == 1 ? std::string("The label of 1 crowded point is")
                                                             : "Labels of " + std::to_string(omittedLabels) +
                                                                   " crowded points are") +
                                             " left out; every marker shows its values as a tooltip.",
                                         110))
            noteLines.push_back(l);
    const double titleWidth = std::max(textWidth(title, 20, true), textWidth(subtitle, 12.5));
    double width = std::max({legendX + 200.0, left + titleWidth + 30.0, 600.0});
    double noteTop = top + std::max(frameH, legendBottom - top) + 62.0;
    double height = noteTop + 18.0 * noteLines.size() + 14.0;
    for (const std::string& l : noteLines) width = std::max(width, left + textWidth(l, 12) + 20.0);
    width = std::ceil(width);
    height = std::ceil(height);
    if (!noteLines.empty()) {
        out += "<g class=\"notes\" font-size=\"12\">\n";
        double y = noteTop;
        for (std::size_t k = 0; k < noteLines.size(); ++k) {
            out += "<text x=\"" + num(left) + "\" y=\"" + num(y) + "\" fill=\"" +
                   (k < warningLines ? "#8a1c1c" : "#555555") + "\">" + xmlEscape(noteLines[k]) + "</text>\n";
            y += 18.0;
        }
        out += "</g>\n";
    }
    out += "</svg>\n";

    std::string head;
    head += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    head += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(width) + "\" height=\"" + num(height) +
           "\" viewBox=\"0 0 " + num(width) + " " + num(height) +
           "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\">\n";
    head += "<title>" + xmlEscape(title) + "</title>\n";
    head += "<defs>\n<clipPath id=\"frame-clip\"><rect x=\"" + num(left) + "\" y=\"" + num(top) + "\" width=\"" +
           num(frameW) + "\" height=\"" + num(frameH) + "\"/></clipPath>\n";
    head += "<linearGradient id=\"settlement-scale\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\">\n";
    for (int k = 0; k < SettlementAnchorCount; ++k) {
        double t = k / double(SettlementAnchorCount - 1);
        head += "<stop offset=\"" + num(t) + "\" stop-color=\"" + settlementColour(t) + "\"/>\n";
    }
    head += "</linearGradient>\n</defs>\n";
    head += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";

    return head + out;
}

}  // namespace korval::cli
