#include "profile_view.h"

#include <algorithm>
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

// Panel geometry, in pixels from the panel's corner.
constexpr double DepthLabelWidth = 44.0;
constexpr double PressureWidth = 176.0;
constexpr double TrackGap = 16.0;
constexpr double SettlementWidth = 84.0;
constexpr double PanelWidth = DepthLabelWidth + PressureWidth + TrackGap + SettlementWidth + 24.0;
constexpr double TrackTop = 74.0;  // below the header, axis titles and tick labels

std::string trimmed(const std::string& s) {
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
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

// A scale of 0 to at least top, ending on a round tick.
struct Axis {
    double top = 1.0, step = 1.0;
    int decimals = 0;
    std::vector<double> ticks;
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

// The scales every panel shares, and the panels' arrangement.
struct Scales {
    Axis depth, pressure, settlement;
    double trackHeight;
    std::size_t columns;
};

// One panel: the point it shows, where its tracks lie and how values map
// onto them.
struct Panel {
    SvgWriter& svg;
    const ProfileScene& scene;
    const ScenePointProfile& p;
    const Scales& sc;
    bool firstInRow;
    double ox, oy, px0, px1, sx0, sx1, y0, y1;
    double dy(double d) const { return y0 + std::clamp(d / sc.depth.top, 0.0, 1.0) * sc.trackHeight; }
    double px(double v) const { return px0 + std::clamp(v / sc.pressure.top, 0.0, 1.0) * PressureWidth; }
    double sx(double v) const { return sx0 + std::clamp(v / sc.settlement.top, 0.0, 1.0) * SettlementWidth; }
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
    const double ox = panel.ox, oy = panel.oy, px0 = panel.px0, px1 = panel.px1, sx0 = panel.sx0, sx1 = panel.sx1, y0 = panel.y0, y1 = panel.y1;
    auto dy = [&](double d) { return panel.dy(d); };
    auto px = [&](double v) { return panel.px(v); };
    auto sx = [&](double v) { return panel.sx(v); };
    svg.begin("g", {{"class", "profile"}, {"data-number", p.number}});
    std::size_t flagged = 0;
    for (const SceneSublayer& s : p.sublayers) flagged += s.outOfRange;
    std::string head = std::string("Point ") + std::to_string(p.number);
    if (known(p.x) && known(p.y)) head += std::string("  (") + compactText(p.x, 2) + ", " + compactText(p.y, 2) + ")";
    svg.text("text", {{"class", "panel-title"}, {"x", px0}, {"y", oy + 14}, {"font-size", 12.5}, {"font-weight", "bold"}, {"fill", "#1a1a1a"}},
             head);
    svg.text("text", {{"class", "panel-total"}, {"x", px0}, {"y", oy + 30}, {"font-size", 11.5}, {"fill", "#1a1a1a"}},
             "total " + (known(p.total) ? fixedText(p.total, 3) + " " + settl : std::string("unknown")));
    if (flagged > 0)
        svg.text("text", {{"class", "panel-flags"}, {"x", sx1}, {"y", oy + 30}, {"font-size", 11.0}, {"text-anchor", "end"}, {"fill", FlagColour}},
                 std::to_string(flagged) + " out of range");

    // Axes: titles, ticks and grid.
    svg.text("text", {{"x", (px0 + px1) / 2}, {"y", oy + 48}, {"font-size", 10.5}, {"text-anchor", "middle"}, {"fill", "#333333"}},
             "pressure (" + pres + ")");
    svg.text("text", {{"x", (sx0 + sx1) / 2}, {"y", oy + 48}, {"font-size", 10.5}, {"text-anchor", "middle"}, {"fill", "#333333"}},
             std::string("settlement (") + settl + ")");
    svg.begin("g", {{"class", "grid"}, {"stroke", "#e6e6e6"}, {"stroke-width", 1.0}});
    for (double t : pressure.ticks) svg.empty("line", {{"x1", px(t)}, {"y1", y0}, {"x2", px(t)}, {"y2", y1}});
    for (double t : settlement.ticks) svg.empty("line", {{"x1", sx(t)}, {"y1", y0}, {"x2", sx(t)}, {"y2", y1}});
    for (double t : depth.ticks) {
        svg.empty("line", {{"x1", px0}, {"y1", dy(t)}, {"x2", px1}, {"y2", dy(t)}});
        svg.empty("line", {{"x1", sx0}, {"y1", dy(t)}, {"x2", sx1}, {"y2", dy(t)}});
    }
    svg.end("g");
    svg.begin("g", {{"class", "ticks"}, {"font-size", 9.5}, {"fill", "#444444"}});
    // Every second pressure tick is labelled where the labels are wide.
    const std::size_t pressureEvery = textWidth(fixedText(pressure.top, pressure.decimals), 9.5) + 6 >
                                              PressureWidth / std::max<std::size_t>(pressure.ticks.size(), 1)
                                          ? 2
                                          : 1;
    // The labels at the tracks' facing ends lean inwards, so that the
    // last pressure and the first settlement never run together.
    for (std::size_t t = 0; t < pressure.ticks.size(); ++t)
        if (t % pressureEvery == 0)
            svg.text("text", {{"x", px(pressure.ticks[t])}, {"y", oy + 64},
                              {"text-anchor", t + 1 == pressure.ticks.size() ? "end" : t == 0 ? "start" : "middle"}},
                     fixedText(pressure.ticks[t], pressure.decimals));
    for (std::size_t t = 0; t < settlement.ticks.size(); t += settlement.ticks.size() > 3 ? 2 : 1)
        svg.text("text", {{"x", sx(settlement.ticks[t])}, {"y", oy + 64},
                          {"text-anchor", t == 0 ? "start" : t + 1 == settlement.ticks.size() ? "end" : "middle"}},
                 fixedText(settlement.ticks[t], settlement.decimals));
    for (double t : depth.ticks)
        svg.text("text", {{"class", "depth-tick"}, {"x", px0 - 5}, {"y", dy(t) + 3.5}, {"text-anchor", "end"}}, fixedText(t, depth.decimals));
    svg.end("g");
    if (panel.firstInRow)
        svg.text("text", {{"class", "axis-title"}, {"transform", std::string("translate(") + svgNumber(ox + 9) + "," + svgNumber((y0 + y1) / 2) + ") rotate(-90)"},
                          {"text-anchor", "middle"}, {"font-size", 11.0}, {"fill", "#333333"}},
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
    auto profileLine = [&](const char* cls, const char* colour, double width, auto value) {
        std::string d;
        bool pen = false;
        for (const SceneSublayer& s : p.sublayers) {
            double v = value(s);
            if (!known(v) || !known(s.centerDepth)) {
                pen = false;
                continue;
            }
            d += std::string(pen ? " L" : (d.empty() ? "M" : " M")) + svgNumber(px(v)) + "," + svgNumber(dy(s.centerDepth));
            pen = true;
        }
        if (!d.empty())
            svg.empty("path", {{"class", cls}, {"d", d}, {"fill", "none"}, {"stroke", colour}, {"stroke-width", width}, {"stroke-linejoin", "round"}});
    };
    profileLine("overburden", OverburdenColour, 1.6, [](const SceneSublayer& s) { return s.overburden; });
    profileLine("stress-increase", StressColour, 1.6, [](const SceneSublayer& s) { return s.stressIncrease; });
    profileLine("final-pressure", FinalColour, 2.2, [](const SceneSublayer& s) { return s.finalPressure; });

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
            svg.text("text", {{"class", "settlement-unknown"}, {"x", (sx0 + sx1) / 2}, {"y", y0 + 16}, {"font-size", 9.5},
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
    const double px0 = panel.px0, px1 = panel.px1, sx0 = panel.sx0, sx1 = panel.sx1, y0 = panel.y0;
    auto dy = [&](double d) { return panel.dy(d); };
    // Layer boundaries and load levels across both tracks.
    for (const SceneLayerBoundary& b : scene.layerBoundaries) {
        if (!known(b.depth) || b.depth <= 0.0) continue;
        for (auto [a, c] : {std::pair{px0, px1}, std::pair{sx0, sx1}})
            svg.empty("line", {{"class", "layer-boundary"}, {"x1", a}, {"y1", dy(b.depth)}, {"x2", c}, {"y2", dy(b.depth)}, {"stroke", "#9a9a9a"},
                               {"stroke-dasharray", "4 3"}});
        svg.text("text", {{"class", "layer-label"}, {"x", sx1 + 3}, {"y", dy(b.depth) - 3}, {"font-size", 9.0}, {"fill", "#777777"}},
                 std::string("L") + std::to_string(b.layer));
    }
    for (const SceneLoadLevel& l : scene.loadLevels) {
        if (!known(l.depth)) continue;
        svg.empty("line", {{"class", "load-level"}, {"x1", px0}, {"y1", dy(l.depth)}, {"x2", sx1}, {"y2", dy(l.depth)}, {"stroke", LoadColour},
                           {"stroke-width", 1.4}, {"stroke-dasharray", "8 3 2 3"}});
        if (panel.firstInRow && !l.label.empty())
            svg.text("text", {{"class", "load-label"}, {"x", px0 + 4}, {"y", dy(l.depth) + 11}, {"font-size", 9.5}, {"fill", LoadColour},
                              {"stroke", "#ffffff"}, {"stroke-width", 2.5}, {"paint-order", "stroke"}},
                     l.label);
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

    svg.empty("rect", {{"class", "track"}, {"x", px0}, {"y", y0}, {"width", PressureWidth}, {"height", trackHeight}, {"fill", "none"}, {"stroke", "#333333"}});
    svg.empty("rect", {{"class", "track"}, {"x", sx0}, {"y", y0}, {"width", SettlementWidth}, {"height", trackHeight}, {"fill", "none"}, {"stroke", "#333333"}});
    svg.end("g");
}

// One point's panel with its corner at (ox, oy); returns how many of its
// sublayers are flagged out of range.
std::size_t drawPanel(SvgWriter& svg, const ProfileScene& scene, const Scales& sc, std::size_t k, double ox, double oy) {
    const double px0 = ox + DepthLabelWidth, px1 = px0 + PressureWidth;
    const double sx0 = px1 + TrackGap;
    const double y0 = oy + TrackTop;
    Panel panel{svg, scene, scene.points[k], sc, k % sc.columns == 0, ox, oy, px0, px1, sx0, sx0 + SettlementWidth, y0, y0 + sc.trackHeight};
    const std::size_t flagged = drawPanelHead(panel);
    drawPressures(panel);
    drawSettlement(panel);
    drawMarks(panel);
    return flagged;
}

}  // namespace

std::string renderProfiles(const ProfileScene& scene) {
    const SceneUnitLabels u = sceneUnitLabels(scene.units);
    const std::string len = u.length, pres = u.pressure, settl = u.settlement;
    SvgWriter svg;

    // ------------------------------------------------ shared scales
    double maxDepth = largest(scene, [](const SceneSublayer& s) { return s.bottomDepth; });
    for (const SceneLayerBoundary& b : scene.layerBoundaries)
        if (std::isfinite(b.depth)) maxDepth = std::max(maxDepth, b.depth);
    const Axis depth = roundAxis(maxDepth, 8);
    double maxPressure = std::max({largest(scene, [](const SceneSublayer& s) { return s.finalPressure; }),
                                   largest(scene, [](const SceneSublayer& s) { return s.overburden; }),
                                   largest(scene, [](const SceneSublayer& s) { return s.stressIncrease; })});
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
    const Axis settlement = roundAxis(maxSettlement, 4);

    const std::size_t n = scene.points.size();
    const std::size_t columns = std::clamp<std::size_t>(n, 1, 4);
    const double trackHeight = n <= 8 ? 380.0 : 280.0;
    const double panelHeight = TrackTop + trackHeight + 34.0;
    const double left = 24.0, pageTop = 150.0;

    // ------------------------------------------------ heading and key
    std::vector<std::string> titles;
    for (const std::string& t : scene.heading.titleLines)
        if (!trimmed(t).empty()) titles.push_back(trimmed(t));
    const std::string title = titles.empty() ? "Settlement with depth" : titles[0];
    svg.text("text", {{"class", "title"}, {"x", left}, {"y", 32.0}, {"font-size", 19.0}, {"font-weight", "bold"}, {"fill", "#1a1a1a"}}, title);
    if (titles.size() > 1)
        svg.text("text", {{"class", "title"}, {"x", left}, {"y", 54.0}, {"font-size", 13.5}, {"fill", "#1a1a1a"}}, titles[1]);
    const std::string subtitle = std::string("Depth profiles of ") + std::to_string(n) + " settlement point" + (n == 1 ? "" : "s") +
                                 "; depths (" + len + ") below the surface, pressures (" + pres + "), settlements (" + settl +
                                 "); every panel on the same scales";
    svg.text("text", {{"class", "subtitle"}, {"x", left}, {"y", 76.0}, {"font-size", 12.0}, {"fill", "#555555"}}, subtitle);

    svg.begin("g", {{"class", "key"}, {"font-size", 11.5}, {"fill", "#333333"}});
    double kx = left, ky = 104.0;
    auto keyLine = [&](const char* colour, const char* dash, double width, const std::string& text) {
        svg.empty("line", {{"x1", kx}, {"y1", ky - 4}, {"x2", kx + 22}, {"y2", ky - 4}, {"stroke", colour}, {"stroke-width", width}, {"stroke-dasharray", dash}});
        svg.text("text", {{"x", kx + 28}, {"y", ky}}, text);
        kx += 28 + textWidth(text, 11.5) + 18;
    };
    keyLine(OverburdenColour, "none", 1.6, "overburden pressure");
    keyLine(StressColour, "none", 1.6, "stress increase");
    keyLine(FinalColour, "none", 2.2, "final pressure");
    svg.empty("rect", {{"x", kx}, {"y", ky - 10}, {"width", 22.0}, {"height", 12.0}, {"fill", RangeColour}, {"fill-opacity", 0.55}});
    svg.text("text", {{"x", kx + 28}, {"y", ky}}, "pressure range of the curve");
    kx += 28 + textWidth("pressure range of the curve", 11.5) + 18;
    svg.empty("path", {{"d", std::string("M") + svgNumber(kx + 11) + "," + svgNumber(ky - 9) + " l5,8 h-10 z"}, {"fill", FlagColour}});
    svg.text("text", {{"x", kx + 28}, {"y", ky}, {"fill", FlagColour}}, "final pressure outside that range");
    kx = left, ky += 20.0;
    keyLine(SettlementColour, "none", 2.2, "settlement of the soil at that depth (counted sublayers below it)");
    keyLine("#9a9a9a", "4 3", 1.0, "layer boundary");
    keyLine(LoadColour, "8 3 2 3", 1.4, "load level");
    svg.empty("rect", {{"x", kx}, {"y", ky - 10}, {"width", 22.0}, {"height", 12.0}, {"fill", "#d0d0d0"}, {"fill-opacity", 0.6}});
    svg.text("text", {{"x", kx + 28}, {"y", ky}}, "not counted for the point");
    svg.end("g");

    if (n == 0)
        svg.text("text", {{"class", "empty-note"}, {"x", left}, {"y", pageTop + 30}, {"font-size", 14.0}, {"fill", "#777777"}},
                 "No settlement points: nothing to draw.");

    // ------------------------------------------------ panels
    std::size_t flaggedTotal = 0;
    const Scales scales{depth, pressure, settlement, trackHeight, columns};
    for (std::size_t k = 0; k < n; ++k)
        flaggedTotal += drawPanel(svg, scene, scales, k, left + static_cast<double>(k % columns) * PanelWidth,
                                  pageTop + static_cast<double>(k / columns) * panelHeight);

    // ------------------------------------------------ footer
    const std::size_t rows = n == 0 ? 1 : (n + columns - 1) / columns;
    double y = pageTop + static_cast<double>(rows) * panelHeight + 10.0;
    double width = std::max({left + static_cast<double>(columns) * PanelWidth + 10.0, left + textWidth(title, 19, true) + 30.0,
                             left + textWidth(subtitle, 12) + 30.0, 900.0});
    if (flaggedTotal > 0) {
        svg.text("text", {{"class", "flag-note"}, {"x", left}, {"y", y}, {"font-size", 12.0}, {"fill", FlagColour}},
                 std::to_string(flaggedTotal) + " sublayer" + (flaggedTotal == 1 ? "" : "s") +
                     " with a final pressure outside the curve's range: their strain comes from the curve's end.");
        y += 20.0;
    }
    std::string footer = "Input: " + (scene.heading.inputName.empty() ? std::string("not named") : scene.heading.inputName) + " | Run: " +
                         (scene.heading.runDate.empty() ? std::string("date not given") : scene.heading.runDate) + " | " + u.name +
                         ": depths " + len + ", pressures " + pres + ", settlements " + settl;
    width = std::ceil(std::max(width, left + textWidth(footer, 11) + 20.0));
    svg.empty("line", {{"class", "footer-rule"}, {"x1", left}, {"y1", y}, {"x2", width - 20.0}, {"y2", y}, {"stroke", "#bbbbbb"}});
    y += 18.0;
    svg.text("text", {{"class", "footer"}, {"x", left}, {"y", y}, {"font-size", 11.0}, {"fill", "#555555"}}, footer);
    std::string docTitle = title;
    for (std::size_t k = 1; k < titles.size(); ++k) docTitle += " - " + titles[k];
    return svg.document(width, std::ceil(y + 16.0), docTitle + " - depth profiles", "");
}

}  // namespace korval::pictures
