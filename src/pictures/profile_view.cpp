#include "profile_view.h"

#include <algorithm>
#include <tuple>
#include <vector>
#include <cmath>
#include <exception>
#include <limits>
#include <new>

#include "plan_layout.h"
#include "svg_writer.h"

namespace korval::pictures {
namespace {

// Colours of the quantities, the same in every panel and in the key.
constexpr const char* OverburdenColour = "#6b6b6b";
constexpr const char* StressColour = "#d9822b";
constexpr const char* FinalColour = "#1f4e9c";
constexpr const char* RangeColour = "#9fd3a8";
constexpr const char* SettlementColour = "#6a3d9a";
constexpr const char* FlagColour = "#c0392b";
constexpr const char* LoadColour = "#8c5a2b";

// The page: 760 units wide, two columns of panels. Printed 184 mm wide (the
// calculation report's text column on A4 or Letter) a unit is 0.242 mm, so
// the smallest text, 10.5 units, is 7.2 pt.
constexpr double PageWidth = 760.0;
constexpr double Left = 22.0;
constexpr double ContentWidth = PageWidth - 2.0 * Left;
constexpr std::size_t Columns = 2;
constexpr double SmallText = 10.5;  // ticks, layer and load labels
constexpr double BodyText = 11.5;   // key, axis titles, notes, footer

// Panel geometry, in units from the panel's corner: depth labels, the
// pressure track, the stress increase track, the settlement track, and room
// for the layers' labels on the right.
constexpr double PanelWidth = ContentWidth / Columns;
constexpr double DepthLabelWidth = 44.0;
constexpr double PressureWidth = 134.0;
constexpr double TrackGap = 12.0;
constexpr double IncreaseWidth = 66.0;
constexpr double SettlementWidth = 70.0;
constexpr double TrackTop = 76.0;  // below the header, two lines of axis titles and the tick labels
constexpr double PanelBottom = 20.0;
constexpr double MaxPageHeight = 970.0;

std::string trimmed(const std::string& s) {
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Text broken at blanks into lines no wider than width (a word wider than
// that stands on a line of its own).
std::vector<std::string> wrapped(const std::string& text, double width, double size, bool bold = false) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = text.find(' ', i);
        if (j == std::string::npos) j = text.size();
        const std::string word = text.substr(i, j - i);
        i = j + 1;
        if (word.empty()) continue;
        const std::string longer = line.empty() ? word : line + " " + word;
        if (!line.empty() && textWidth(longer, size, bold) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

// Text cut to width, ending in an ellipsis when it was cut.
std::string fitted(const std::string& text, double width, double size) {
    if (textWidth(text, size) <= width) return text;
    std::string cut = text;
    while (!cut.empty() && textWidth(cut + "...", size) > width) {
        cut.pop_back();
        while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xc0) == 0x80) cut.pop_back();
        if (!cut.empty() && static_cast<unsigned char>(cut.back()) >= 0xc0) cut.pop_back();
    }
    return cut + "...";
}

// The largest finite value of f over every sublayer of every point.
template <typename F>
double largest(const ProfileScene& scene, F f) {
    double m = 0.0;
    for (const ScenePointProfile& p : scene.points)
        for (const SceneSublayer& s : p.sublayers)
            if (double v = f(s); std::isfinite(v)) m = std::max(m, v);
    return m;
}

// A scale of bottom (0, or below it for negative values) to top, ending on
// round ticks.
struct Axis {
    double bottom = 0.0, top = 1.0, step = 1.0;
    int decimals = 0;
    std::vector<double> ticks;
    double fraction(double v) const { return std::clamp((v - bottom) / (top - bottom), 0.0, 1.0); }
};

Axis roundAxis(double top, int wantTicks) {
    Axis a;
    if (!(top > 0.0) || !std::isfinite(top)) top = 1.0;
    // Of two round steps, the one whose last tick overshoots the least.
    double coarse = niceStep(top / wantTicks), fine = niceStep(top / (wantTicks * 1.5));
    a.step = std::ceil(fine == 0.0 ? 0.0 : top / fine - 1e-9) * fine < std::ceil(top / coarse - 1e-9) * coarse ? fine : coarse;
    a.top = std::ceil(top / a.step - 1e-9) * a.step;
    if (!std::isfinite(a.top) || a.top <= 0.0) a.top = top;
    a.decimals = decimalsFor(a.step);
    a.ticks = ticksWithin(0.0, a.top, a.step);
    return a;
}

// A scale over lo .. hi that holds 0, on round ticks; for a decrease as well
// as an increase of stress.
Axis roundRange(double lo, double hi, int wantTicks) {
    if (!std::isfinite(lo) || lo > 0.0) lo = 0.0;
    if (!std::isfinite(hi) || hi < 0.0) hi = 0.0;
    if (lo == 0.0) return roundAxis(hi, wantTicks);
    Axis a;
    const double span = hi - lo;
    a.step = niceStep(span / wantTicks);
    a.bottom = std::floor(lo / a.step + 1e-9) * a.step;
    a.top = std::ceil(hi / a.step - 1e-9) * a.step;
    if (!std::isfinite(a.bottom) || !std::isfinite(a.top) || !(a.top > a.bottom)) {
        a.bottom = lo, a.top = hi > lo ? hi : lo + 1.0;
    }
    a.decimals = decimalsFor(a.step);
    a.ticks = ticksWithin(a.bottom, a.top, a.step);
    return a;
}

// The ticks of a horizontal axis that get a label: the first and the last
// (the scale's ends), and every k-th between them, k as small as keeps the
// labels apart.
std::vector<std::size_t> labelledTicks(const Axis& a, double width) {
    std::vector<std::size_t> out;
    const std::size_t n = a.ticks.size();
    if (n == 0) return out;
    double widest = 0.0;
    for (double t : a.ticks) widest = std::max(widest, textWidth(fixedText(t, a.decimals), SmallText));
    const double spacing = n > 1 ? width / static_cast<double>(n - 1) : width;
    const double apart = widest + 8.0;
    std::size_t k = 1;
    while (k < n && static_cast<double>(k) * spacing < apart) ++k;
    out.push_back(0);
    for (std::size_t t = k; t + 1 < n; t += k)
        if (static_cast<double>(n - 1 - t) * spacing >= apart) out.push_back(t);
    if (n > 1 && static_cast<double>(n - 1 - out.back()) * spacing >= apart) out.push_back(n - 1);
    return out;
}

// The scales every panel of every page shares, and the panels' height.
struct Scales {
    Axis depth, pressure, settlement;
    double trackHeight;
};

// One panel: the point it shows, where its tracks lie and how values map
// onto them.
struct Panel {
    SvgWriter& svg;
    const ProfileScene& scene;
    const ScenePointProfile& p;
    const Scales& sc;
    Axis increase;  // the panel's own
    bool firstInRow;
    double ox, oy, px0, px1, ix0, ix1, sx0, sx1, y0, y1;
    double dy(double d) const { return y0 + sc.depth.fraction(d) * sc.trackHeight; }
    double px(double v) const { return px0 + sc.pressure.fraction(v) * PressureWidth; }
    double ix(double v) const { return ix0 + increase.fraction(v) * IncreaseWidth; }
    double sx(double v) const { return sx0 + sc.settlement.fraction(v) * SettlementWidth; }
};

// The point, its total and its flags; the axes, their ticks and the grid.
// Returns how many sublayers are flagged.
std::size_t drawPanelHead(Panel& panel) {
    SvgWriter& svg = panel.svg;
    const ProfileScene& scene = panel.scene;
    const ScenePointProfile& p = panel.p;
    const SceneUnitLabels u = sceneUnitLabels(scene.units);
    const std::string len = u.length, pres = u.pressure, settl = u.settlement;
    const Axis &depth = panel.sc.depth, &pressure = panel.sc.pressure, &settlement = panel.sc.settlement;
    const Axis& increase = panel.increase;
    const double ox = panel.ox, oy = panel.oy, px0 = panel.px0, px1 = panel.px1, ix0 = panel.ix0, ix1 = panel.ix1;
    const double sx0 = panel.sx0, sx1 = panel.sx1, y0 = panel.y0, y1 = panel.y1;
    auto dy = [&](double d) { return panel.dy(d); };
    svg.begin("g", {{"class", "profile"}, {"data-number", p.number}});
    std::size_t flagged = 0;
    for (const SceneSublayer& s : p.sublayers) flagged += s.outOfRange;
    std::string head = std::string("Point ") + std::to_string(p.number);
    if (known(p.x) && known(p.y)) head += std::string("  (") + compactText(p.x, 2) + ", " + compactText(p.y, 2) + ")";
    svg.text("text", {{"class", "panel-title"}, {"x", px0}, {"y", oy + 14}, {"font-size", 13.0}, {"font-weight", "bold"}, {"fill", "#1a1a1a"}},
             head);
    svg.text("text", {{"class", "panel-total"}, {"x", px0}, {"y", oy + 30}, {"font-size", BodyText}, {"fill", "#1a1a1a"}},
             "total " + (known(p.total) ? fixedText(p.total, 3) + " " + settl : std::string("unknown")));
    if (flagged > 0)
        svg.text("text", {{"class", "panel-flags"}, {"x", sx1}, {"y", oy + 30}, {"font-size", BodyText}, {"text-anchor", "end"}, {"fill", FlagColour}},
                 std::to_string(flagged) + " out of range");

    // Axis titles on two lines, the quantity over its unit, each track's
    // in the colour of its line.
    const struct {
        double x0, x1;
        const char* quantity;
        std::string unit;
        const char* colour;
    } titles[] = {{px0, px1, "pressure", "(" + pres + ")", "#333333"},
                  {ix0, ix1, "increase", "(" + pres + ")", StressColour},
                  {sx0, sx1, "settlement", "(" + settl + ")", SettlementColour}};
    for (const auto& t : titles) {
        svg.text("text", {{"class", "axis-title"}, {"x", (t.x0 + t.x1) / 2}, {"y", oy + 46}, {"font-size", BodyText}, {"text-anchor", "middle"}, {"fill", t.colour}},
                 t.quantity);
        svg.text("text", {{"class", "axis-unit"}, {"x", (t.x0 + t.x1) / 2}, {"y", oy + 58}, {"font-size", SmallText}, {"text-anchor", "middle"}, {"fill", t.colour}},
                 t.unit);
    }

    svg.begin("g", {{"class", "grid"}, {"stroke", "#e6e6e6"}, {"stroke-width", 1.0}});
    for (double t : pressure.ticks) svg.empty("line", {{"x1", panel.px(t)}, {"y1", y0}, {"x2", panel.px(t)}, {"y2", y1}});
    for (double t : increase.ticks) svg.empty("line", {{"x1", panel.ix(t)}, {"y1", y0}, {"x2", panel.ix(t)}, {"y2", y1}});
    for (double t : settlement.ticks) svg.empty("line", {{"x1", panel.sx(t)}, {"y1", y0}, {"x2", panel.sx(t)}, {"y2", y1}});
    for (double t : depth.ticks)
        for (auto [a, b] : {std::pair{px0, px1}, std::pair{ix0, ix1}, std::pair{sx0, sx1}})
            svg.empty("line", {{"x1", a}, {"y1", dy(t)}, {"x2", b}, {"y2", dy(t)}});
    svg.end("g");

    // Tick labels: the first leans right and the last left, so that the
    // labels of neighbouring tracks never run together.
    svg.begin("g", {{"class", "ticks"}, {"font-size", SmallText}, {"fill", "#444444"}});
    auto tickLabels = [&](const Axis& a, double width, auto x, const char* cls) {
        for (std::size_t t : labelledTicks(a, width))
            svg.text("text", {{"class", cls}, {"x", x(a.ticks[t])}, {"y", oy + 71},
                              {"text-anchor", t == 0 ? "start" : t + 1 == a.ticks.size() ? "end" : "middle"}},
                     fixedText(a.ticks[t], a.decimals));
    };
    tickLabels(pressure, PressureWidth, [&](double v) { return panel.px(v); }, "pressure-tick");
    tickLabels(increase, IncreaseWidth, [&](double v) { return panel.ix(v); }, "increase-tick");
    tickLabels(settlement, SettlementWidth, [&](double v) { return panel.sx(v); }, "settlement-tick");
    const double depthSpacing = depth.ticks.size() > 1 ? panel.sc.trackHeight / static_cast<double>(depth.ticks.size() - 1) : 1e9;
    const std::size_t depthEvery = depthSpacing < SmallText + 3.0 ? 2 : 1;
    for (std::size_t t = 0; t < depth.ticks.size(); t += depthEvery)
        svg.text("text", {{"class", "depth-tick"}, {"x", px0 - 5}, {"y", dy(depth.ticks[t]) + 3.5}, {"text-anchor", "end"}},
                 fixedText(depth.ticks[t], depth.decimals));
    svg.end("g");
    if (panel.firstInRow)
        svg.text("text", {{"class", "axis-title"}, {"transform", std::string("translate(") + svgNumber(ox + 10) + "," + svgNumber((y0 + y1) / 2) + ") rotate(-90)"},
                          {"text-anchor", "middle"}, {"font-size", BodyText}, {"fill", "#333333"}},
                 "depth (" + len + ")");

    return flagged;
}

// Curve ranges, the three pressures, and the flags.
void drawPressures(Panel& panel) {
    SvgWriter& svg = panel.svg;
    const ScenePointProfile& p = panel.p;
    const double px1 = panel.px1;
    auto dy = [&](double d) { return panel.dy(d); };
    auto px = [&](double v) { return panel.px(v); };
    // Curve ranges, shaded sublayer by sublayer.
    svg.begin("g", {{"class", "curve-ranges"}, {"fill", RangeColour}, {"fill-opacity", 0.55}});
    for (const SceneSublayer& s : p.sublayers) {
        if (!s.hasCurveRange || !known(s.curveLow) || !known(s.curveHigh) || !known(s.topDepth) || !known(s.bottomDepth)) continue;
        double a = px(std::min(s.curveLow, s.curveHigh)), b = px(std::max(s.curveLow, s.curveHigh));
        if (b - a <= 0.0) continue;
        svg.empty("rect", {{"class", "curve-range"}, {"x", a}, {"y", dy(s.topDepth)}, {"width", b - a}, {"height", dy(s.bottomDepth) - dy(s.topDepth)}});
    }
    svg.end("g");

    // Pressures through the sublayers' centres; an unknown value breaks the line.
    auto profileLine = [&](const char* cls, const char* colour, double width, auto value, auto x) {
        std::string d;
        bool pen = false;
        for (const SceneSublayer& s : p.sublayers) {
            double v = value(s);
            if (!known(v) || !known(s.centerDepth)) {
                pen = false;
                continue;
            }
            d += std::string(pen ? " L" : (d.empty() ? "M" : " M")) + svgNumber(x(v)) + "," + svgNumber(dy(s.centerDepth));
            pen = true;
        }
        if (!d.empty())
            svg.empty("path", {{"class", cls}, {"d", d}, {"fill", "none"}, {"stroke", colour}, {"stroke-width", width}, {"stroke-linejoin", "round"}});
    };
    auto ix = [&](double v) { return panel.ix(v); };
    profileLine("overburden", OverburdenColour, 1.6, [](const SceneSublayer& s) { return s.overburden; }, px);
    profileLine("final-pressure", FinalColour, 2.2, [](const SceneSublayer& s) { return s.finalPressure; }, px);
    // The stress increase in its own track, on the panel's own scale; a
    // decrease of stress (a negative load) to the left of its zero line.
    if (panel.increase.bottom < 0.0)
        svg.empty("line", {{"class", "increase-zero"}, {"x1", ix(0.0)}, {"y1", panel.y0}, {"x2", ix(0.0)}, {"y2", panel.y1}, {"stroke", "#999999"}});
    profileLine("stress-increase", StressColour, 2.0, [](const SceneSublayer& s) { return s.stressIncrease; }, ix);

    // Flags where the final pressure left the curve's range.
    for (const SceneSublayer& s : p.sublayers) {
        if (!s.outOfRange || !known(s.centerDepth)) continue;
        double fx = known(s.finalPressure) ? px(s.finalPressure) : px1, fy = dy(s.centerDepth);
        svg.empty("path", {{"class", "out-of-range"}, {"d", std::string("M") + svgNumber(fx) + "," + svgNumber(fy - 4) + " l4.5,7 h-9 z"}, {"fill", FlagColour}});
    }

}

// The sublayers not counted, and the settlement of the soil at each depth.
void drawSettlement(Panel& panel) {
    SvgWriter& svg = panel.svg;
    const ScenePointProfile& p = panel.p;
    const double sx0 = panel.sx0, sx1 = panel.sx1, y0 = panel.y0;
    auto dy = [&](double d) { return panel.dy(d); };
    auto sx = [&](double v) { return panel.sx(v); };
    // Sublayers above the first counted one do not settle with the point.
    if (p.firstCountedSublayer > 1 && !p.sublayers.empty()) {
        std::size_t last = std::min<std::size_t>(p.sublayers.size(), static_cast<std::size_t>(p.firstCountedSublayer) - 1);
        double top = p.sublayers.front().topDepth, bottom = p.sublayers[last - 1].bottomDepth;
        if (std::isfinite(top) && std::isfinite(bottom) && bottom > top)
            svg.empty("rect", {{"class", "not-counted"}, {"x", sx0}, {"y", dy(top)}, {"width", SettlementWidth}, {"height", dy(bottom) - dy(top)},
                               {"fill", "#d0d0d0"}, {"fill-opacity", 0.6}});
    }

    // The settlement of the soil at each depth: the counted sublayers
    // below it summed, from nothing at the bottom to the total at the top.
    {
        std::vector<std::pair<double, double>> pts;  // depth, settlement
        double sum = 0.0;
        bool ok = true;
        for (std::size_t j = p.sublayers.size(); j-- > 0;) {
            const SceneSublayer& s = p.sublayers[j];
            if (!known(s.topDepth) || !known(s.bottomDepth)) continue;
            if (pts.empty()) pts.push_back({s.bottomDepth, 0.0});
            if (static_cast<int>(j) + 1 >= p.firstCountedSublayer) {
                if (!known(s.settlement)) ok = false;
                else sum += s.settlement;
            }
            if (!std::isfinite(sum)) ok = false;
            if (!ok) break;
            pts.push_back({s.topDepth, sum});
        }
        if (!ok)
            svg.text("text", {{"class", "settlement-unknown"}, {"x", (sx0 + sx1) / 2}, {"y", y0 + 16}, {"font-size", SmallText},
                              {"text-anchor", "middle"}, {"fill", "#777777"}},
                     "not known");
        if (ok && pts.size() >= 2) {
            std::string d;
            for (std::size_t j = 0; j < pts.size(); ++j) d += std::string(j ? " L" : "M") + svgNumber(sx(pts[j].second)) + "," + svgNumber(dy(pts[j].first));
            svg.empty("path", {{"class", "settlement"}, {"d", d}, {"fill", "none"}, {"stroke", SettlementColour}, {"stroke-width", 2.2},
                               {"stroke-linejoin", "round"}});
        }
    }

}

// Layer boundaries, load levels, the first counted sublayer, the tracks' frames.
void drawMarks(Panel& panel) {
    SvgWriter& svg = panel.svg;
    const ProfileScene& scene = panel.scene;
    const ScenePointProfile& p = panel.p;
    const SceneUnitLabels u = sceneUnitLabels(scene.units);
    const std::string len = u.length;
    const double trackHeight = panel.sc.trackHeight;
    const double px0 = panel.px0, px1 = panel.px1, ix0 = panel.ix0, ix1 = panel.ix1, sx0 = panel.sx0, sx1 = panel.sx1, y0 = panel.y0;
    auto dy = [&](double d) { return panel.dy(d); };
    // Layer boundaries and load levels across the tracks.
    for (const SceneLayerBoundary& b : scene.layerBoundaries) {
        if (!known(b.depth) || b.depth <= 0.0) continue;
        for (auto [a, c] : {std::pair{px0, px1}, std::pair{ix0, ix1}, std::pair{sx0, sx1}})
            svg.empty("line", {{"class", "layer-boundary"}, {"x1", a}, {"y1", dy(b.depth)}, {"x2", c}, {"y2", dy(b.depth)}, {"stroke", "#9a9a9a"},
                               {"stroke-dasharray", "4 3"}});
        svg.text("text", {{"class", "layer-label"}, {"x", sx1 + 3}, {"y", dy(b.depth) - 3}, {"font-size", SmallText}, {"fill", "#777777"}},
                 std::string("L") + std::to_string(b.layer));
    }
    for (const SceneLoadLevel& l : scene.loadLevels) {
        if (!known(l.depth)) continue;
        svg.empty("line", {{"class", "load-level"}, {"x1", px0}, {"y1", dy(l.depth)}, {"x2", sx1}, {"y2", dy(l.depth)}, {"stroke", LoadColour},
                           {"stroke-width", 1.4}, {"stroke-dasharray", "8 3 2 3"}});
        if (panel.firstInRow && !l.label.empty())
            svg.text("text", {{"class", "load-label"}, {"x", px0 + 4}, {"y", dy(l.depth) + 12}, {"font-size", SmallText}, {"fill", LoadColour},
                              {"stroke", "#ffffff"}, {"stroke-width", 2.5}, {"paint-order", "stroke"}},
                     fitted(l.label, PressureWidth - 8.0, SmallText));
    }
    // The top of the first counted sublayer.
    if (p.firstCountedSublayer >= 1 && static_cast<std::size_t>(p.firstCountedSublayer) <= p.sublayers.size()) {
        const SceneSublayer& f = p.sublayers[static_cast<std::size_t>(p.firstCountedSublayer) - 1];
        if (known(f.topDepth)) {
            svg.empty("path", {{"class", "first-counted"}, {"d", std::string("M") + svgNumber(sx0 - 7) + "," + svgNumber(dy(f.topDepth) - 5) + " l7,5 l-7,5 z"},
                               {"fill", SettlementColour}});
            svg.withTip("line", {{"x1", sx0}, {"y1", dy(f.topDepth)}, {"x2", sx1}, {"y2", dy(f.topDepth)}, {"stroke", SettlementColour}, {"stroke-width", 1.2}},
                        std::string("first counted sublayer: ") + std::to_string(p.firstCountedSublayer) + ", from " + compactText(f.topDepth, 2) + " " + len);
        }
    }

    for (auto [x, w, cls] : {std::tuple{px0, PressureWidth, "track"}, std::tuple{ix0, IncreaseWidth, "track increase-track"},
                             std::tuple{sx0, SettlementWidth, "track"}})
        svg.empty("rect", {{"class", cls}, {"x", x}, {"y", y0}, {"width", w}, {"height", trackHeight}, {"fill", "none"}, {"stroke", "#333333"}});
    svg.end("g");
}

// One point's panel with its corner at (ox, oy); returns how many of its
// sublayers are flagged out of range.
std::size_t drawPanel(SvgWriter& svg, const ProfileScene& scene, const Scales& sc, std::size_t k, bool firstInRow, double ox, double oy) {
    const ScenePointProfile& p = scene.points[k];
    const double px0 = ox + DepthLabelWidth, px1 = px0 + PressureWidth;
    const double ix0 = px1 + TrackGap, ix1 = ix0 + IncreaseWidth;
    const double sx0 = ix1 + TrackGap;
    const double y0 = oy + TrackTop;
    // The stress increase on the panel's own scale: next to an overburden
    // of hundreds, an increase of a few tens would be a sliver on the
    // pressure scale.
    double lo = 0.0, hi = 0.0;
    for (const SceneSublayer& s : p.sublayers)
        if (known(s.stressIncrease)) lo = std::min(lo, s.stressIncrease), hi = std::max(hi, s.stressIncrease);
    Panel panel{svg, scene, p, sc, roundRange(lo, hi, 3), firstInRow, ox, oy, px0, px1, ix0, ix1, sx0, sx0 + SettlementWidth, y0, y0 + sc.trackHeight};
    const std::size_t flagged = drawPanelHead(panel);
    drawPressures(panel);
    drawSettlement(panel);
    drawMarks(panel);
    return flagged;
}

// The key to the lines and marks, laid out in rows across the page from y;
// returns the baseline of its last row.
double drawKey(SvgWriter& svg, double y) {
    svg.begin("g", {{"class", "key"}, {"font-size", BodyText}, {"fill", "#333333"}});
    double kx = Left;
    auto place = [&](const std::string& text) {
        const double w = 28 + textWidth(text, BodyText) + 16;
        if (kx > Left && kx + w - 16 > Left + ContentWidth) kx = Left, y += 18.0;
        const double x = kx;
        kx += w;
        return x;
    };
    auto keyLine = [&](const char* colour, const char* dash, double width, const std::string& text) {
        const double x = place(text);
        svg.empty("line", {{"x1", x}, {"y1", y - 4}, {"x2", x + 22}, {"y2", y - 4}, {"stroke", colour}, {"stroke-width", width}, {"stroke-dasharray", dash}});
        svg.text("text", {{"x", x + 28}, {"y", y}}, text);
    };
    auto keyBox = [&](const char* colour, double opacity, const std::string& text) {
        const double x = place(text);
        svg.empty("rect", {{"x", x}, {"y", y - 10}, {"width", 22.0}, {"height", 12.0}, {"fill", colour}, {"fill-opacity", opacity}});
        svg.text("text", {{"x", x + 28}, {"y", y}}, text);
    };
    keyLine(OverburdenColour, "none", 1.6, "overburden pressure");
    keyLine(FinalColour, "none", 2.2, "final pressure");
    keyBox(RangeColour, 0.55, "curve's pressure range");
    {
        const std::string text = "final pressure outside it";
        const double x = place(text);
        svg.empty("path", {{"d", std::string("M") + svgNumber(x + 11) + "," + svgNumber(y - 9) + " l5,8 h-10 z"}, {"fill", FlagColour}});
        svg.text("text", {{"x", x + 28}, {"y", y}, {"fill", FlagColour}}, text);
    }
    keyLine(StressColour, "none", 2.0, "stress increase (each panel's own scale)");
    keyLine(SettlementColour, "none", 2.2, "settlement of the soil at that depth");
    keyLine("#9a9a9a", "4 3", 1.0, "layer boundary");
    keyLine(LoadColour, "8 3 2 3", 1.4, "load level");
    keyBox("#d0d0d0", 0.6, "not counted for the point");
    svg.end("g");
    return y;
}

}  // namespace

std::size_t profilePageCount(std::size_t pointCount) {
    return pointCount == 0 ? 1 : (pointCount + ProfilePanelsPerPage - 1) / ProfilePanelsPerPage;
}

std::string renderProfiles(const ProfileScene& scene, std::size_t page) {
    const SceneUnitLabels u = sceneUnitLabels(scene.units);
    const std::string len = u.length, pres = u.pressure, settl = u.settlement;
    SvgWriter svg;

    const std::size_t n = scene.points.size();
    const std::size_t pages = profilePageCount(n);
    page = std::clamp<std::size_t>(page, 1, pages);
    const std::size_t first = (page - 1) * ProfilePanelsPerPage, last = std::min(n, first + ProfilePanelsPerPage);

    // ------------------------------------------------ heading and key
    std::vector<std::string> titles;
    for (const std::string& t : scene.heading.titleLines)
        if (!trimmed(t).empty()) titles.push_back(trimmed(t));
    const std::string title = titles.empty() ? "Settlement with depth" : titles[0];
    double y = 12.0;
    for (const std::string& line : wrapped(title, ContentWidth, 17.0, true)) {
        y += 22.0;
        svg.text("text", {{"class", "title"}, {"x", Left}, {"y", y}, {"font-size", 17.0}, {"font-weight", "bold"}, {"fill", "#1a1a1a"}}, line);
    }
    for (std::size_t k = 1; k < titles.size(); ++k)
        for (const std::string& line : wrapped(titles[k], ContentWidth, 13.0)) {
            y += 18.0;
            svg.text("text", {{"class", "title"}, {"x", Left}, {"y", y}, {"font-size", 13.0}, {"fill", "#1a1a1a"}}, line);
        }
    // What the page holds on a line of its own, then what is the same on
    // every page.
    std::string subtitle = std::string("Depth profiles of ") + std::to_string(n) + " settlement point" + (n == 1 ? "" : "s");
    if (pages > 1)
        subtitle += ": page " + std::to_string(page) + " of " + std::to_string(pages) + ", panel" +
                    (last - first == 1 ? " " + std::to_string(first + 1) : "s " + std::to_string(first + 1) + " to " + std::to_string(last));
    y += 22.0;
    svg.text("text", {{"class", "subtitle"}, {"x", Left}, {"y", y}, {"font-size", 13.0}, {"fill", "#1a1a1a"}}, subtitle);
    const std::string scalesNote = "Depths (" + len + ") below the surface, pressures (" + pres + "), settlements (" + settl + ")" +
                                   "; depth, pressure and settlement on the same scales in every panel" + (pages > 1 ? " of every page" : "") + ".";
    for (const std::string& line : wrapped(scalesNote, ContentWidth, BodyText)) {
        y += 16.0;
        svg.text("text", {{"class", "scales-note"}, {"x", Left}, {"y", y}, {"font-size", BodyText}, {"fill", "#555555"}}, line);
    }
    y = drawKey(svg, y + 24.0);
    const double pageTop = y + 14.0;

    // ------------------------------------------------ scales every page shares
    // Tracks as tall as a page of the problem's rows allows: a page is at
    // most 970 units high, 1.28 times its width, so that printed 184 mm
    // wide it fits the report's 236 mm. The heading takes the same height on
    // every page, so every page has the same tracks.
    const std::size_t rows = std::clamp<std::size_t>((std::min(n, ProfilePanelsPerPage) + Columns - 1) / Columns, 1, 3);
    const double footerReserve = 80.0;  // a line of flags, the rule and two lines of footer
    const double fits = std::floor((MaxPageHeight - pageTop - footerReserve) / static_cast<double>(rows)) - TrackTop - PanelBottom;
    const double trackHeight = std::clamp(fits, 130.0, rows == 1 ? 330.0 : rows == 2 ? 240.0 : 170.0);
    double maxDepth = largest(scene, [](const SceneSublayer& s) { return s.bottomDepth; });
    for (const SceneLayerBoundary& b : scene.layerBoundaries)
        if (std::isfinite(b.depth)) maxDepth = std::max(maxDepth, b.depth);
    const Axis depth = roundAxis(maxDepth, trackHeight >= 240.0 ? 8 : 5);
    double maxPressure = std::max({largest(scene, [](const SceneSublayer& s) { return s.finalPressure; }),
                                   largest(scene, [](const SceneSublayer& s) { return s.overburden; })});
    const Axis pressure = roundAxis(maxPressure, 4);
    double maxSettlement = 0.0;
    for (const ScenePointProfile& p : scene.points) {
        double sum = 0.0;
        for (std::size_t k = 0; k < p.sublayers.size(); ++k)
            if (static_cast<int>(k) + 1 >= p.firstCountedSublayer && std::isfinite(p.sublayers[k].settlement))
                sum += p.sublayers[k].settlement;
        if (std::isfinite(sum)) maxSettlement = std::max(maxSettlement, sum);
        if (std::isfinite(p.total)) maxSettlement = std::max(maxSettlement, p.total);
    }
    const Axis settlement = roundAxis(maxSettlement, 3);
    const Scales scales{depth, pressure, settlement, trackHeight};


    if (n == 0)
        svg.text("text", {{"class", "empty-note"}, {"x", Left}, {"y", pageTop + 30}, {"font-size", 14.0}, {"fill", "#777777"}},
                 "No settlement points: nothing to draw.");

    // ------------------------------------------------ panels
    const double panelHeight = TrackTop + trackHeight + PanelBottom;
    std::size_t flaggedTotal = 0;
    for (std::size_t k = first; k < last; ++k) {
        const std::size_t slot = k - first;
        flaggedTotal += drawPanel(svg, scene, scales, k, slot % Columns == 0, Left + static_cast<double>(slot % Columns) * PanelWidth,
                                  pageTop + static_cast<double>(slot / Columns) * panelHeight);
    }

    // ------------------------------------------------ footer
    const std::size_t rowsHere = last > first ? (last - first + Columns - 1) / Columns : 1;
    y = pageTop + static_cast<double>(rowsHere) * panelHeight + 4.0;
    if (flaggedTotal > 0) {
        const std::string note = std::to_string(flaggedTotal) + " sublayer" + (flaggedTotal == 1 ? "" : "s") +
                                 " with a final pressure outside the curve's range" + (pages > 1 ? " on this page" : "") +
                                 ": their strain comes from the curve's end.";
        for (const std::string& line : wrapped(note, ContentWidth, BodyText)) {
            y += 16.0;
            svg.text("text", {{"class", "flag-note"}, {"x", Left}, {"y", y}, {"font-size", BodyText}, {"fill", FlagColour}}, line);
        }
    }
    y += 10.0;
    const std::string footer = "Input: " + (scene.heading.inputName.empty() ? std::string("not named") : scene.heading.inputName) +
                               " | Run: " + (scene.heading.runDate.empty() ? std::string("date not given") : scene.heading.runDate) + " | " +
                               u.name + ": depths " + len + ", pressures " + pres + ", settlements " + settl;
    svg.empty("line", {{"class", "footer-rule"}, {"x1", Left}, {"y1", y}, {"x2", Left + ContentWidth}, {"y2", y}, {"stroke", "#bbbbbb"}});
    for (const std::string& line : wrapped(footer, ContentWidth, BodyText)) {
        y += 17.0;
        svg.text("text", {{"class", "footer"}, {"x", Left}, {"y", y}, {"font-size", BodyText}, {"fill", "#555555"}}, line);
    }
    std::string docTitle = title;
    for (std::size_t k = 1; k < titles.size(); ++k) docTitle += " - " + titles[k];
    docTitle += " - depth profiles";
    if (pages > 1) docTitle += ", page " + std::to_string(page) + " of " + std::to_string(pages);
    return svg.document(PageWidth, std::ceil(y + 14.0), docTitle, "");
}

}  // namespace korval::pictures
