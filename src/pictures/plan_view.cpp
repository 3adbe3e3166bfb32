/*
 * Renders a plan-view settlement picture as one SVG document string. renderPlanView lays out the
 * scene, places the labels, then passes a shared Drawing (scene, layout, labels, one SvgWriter and
 * a count of 2:1 areas) through the draw steps in a fixed order, so each later step paints over
 * the earlier ones: heading, grid with map bands and loaded areas, contours, points and labels,
 * axes, legend. Under the frame it adds result sentences from planResultLines, warnings and notes
 * from noteLines, and a footer, widening the picture to fit each line. The colour ramps, word
 * wrapping and list helpers in the anonymous namespace serve these steps.
 */
#include "plan_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <new>

#include "plan_labels.h"
#include "plan_layout.h"
#include "svg_writer.h"

namespace korval::pictures {
namespace {

// ---------------------------------------------------------------- colours

struct Rgb {
    // Channels on the 0 to 255 scale, kept as doubles so that ramp can blend between anchors
    // before hex rounds them.
    double r, g, b;
};

// Each channel is clamped to 0..255 and rounded, so a blended 127.6 becomes 128 and prints as
// "80"; the 8-byte buffer holds '#', six hex digits and the terminating NUL.
std::string hex(Rgb c) {
    auto channel = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); };
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", channel(c.r), channel(c.g), channel(c.b));
    return buf;
}

// Splits a 0xRRGGBB value: bits 16 to 23 give red, 8 to 15 green and 0 to 7 blue.
Rgb fromHex(unsigned v) { return {double((v >> 16) & 0xff), double((v >> 8) & 0xff), double(v & 0xff)}; }

// Piecewise linear through evenly spaced anchors, t in [0, 1].
Rgb ramp(const unsigned* anchors, int count, double t) {
    // A non-finite t falls back to the middle of the ramp; colourOf relies on this when cHi equals
    // cLo and its quotient is not finite.
    t = std::clamp(std::isfinite(t) ? t : 0.5, 0.0, 1.0);
    double pos = t * (count - 1);
    // The min keeps k at most count - 2 so that k + 1 stays in the table: with 11 anchors, t = 1
    // gives pos 10, k 9 and f 1, which is exactly the last anchor, while t = 0.35 gives pos 3.5
    // and an even mix of anchors 3 and 4.
    int k = std::min(static_cast<int>(std::floor(pos)), count - 2);
    double f = pos - k;
    Rgb a = fromHex(anchors[k]), b = fromHex(anchors[k + 1]);
    return {a.r + f * (b.r - a.r), a.g + f * (b.g - a.g), a.b + f * (b.b - a.b)};
}

// A perceptually even sequential scale from dark violet through teal to
// yellow, readable in grey print and by most colour-blind readers.
const unsigned SettlementAnchors[] = {0x440154, 0x482576, 0x414487, 0x35608d, 0x2a788e, 0x21908c,
                                      0x22a884, 0x43bf71, 0x7ad151, 0xbbdf27, 0xfde725};
// Must equal the number of entries in SettlementAnchors; renderPlanView also uses it to write one
// gradient stop per anchor.
constexpr int SettlementAnchorCount = 11;
std::string settlementColour(double t) { return hex(ramp(SettlementAnchors, SettlementAnchorCount, t)); }

// Loads in earth tones, light to dark, so they never compete with the points.
const unsigned LoadAnchors[] = {0xf8efe2, 0xecd4b5, 0xdbb186, 0xbd8a58};
// The literal 4 is the number of LoadAnchors entries; t = 0 gives the lightest tone and t = 1 the
// darkest.
std::string loadColour(double t) { return hex(ramp(LoadAnchors, 4, t)); }

// Wraps words into lines of at most width characters.
std::vector<std::string> wrap(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t i = 0;
    // Splits at single spaces; a word longer than width is never broken and ends up on a line of
    // its own. With width 10, "alpha beta gamma" gives "alpha beta" (exactly 10) and "gamma".
    // Empty text gives no lines.
    while (i < text.size()) {
        std::size_t j = text.find(' ', i);
        if (j == std::string::npos) j = text.size();
        std::string word = text.substr(i, j - i);
        // A line is flushed only when it already holds something, so the first word always lands
        // even if it alone exceeds width.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        // Doubled spaces yield empty words, which still add a separator, so runs of spaces are
        // kept inside a line.
        if (!line.empty()) line += ' ';
        line += word;
        // Steps past the space; after the last word j is text.size(), so i becomes size + 1 and
        // the loop ends.
        i = j + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// "head a, b, c and 4 more." wrapped.
void listNote(std::vector<std::string>& lines, const std::string& head, const std::vector<std::string>& items) {
    // No items means no sentence at all, not just the head.
    if (items.empty()) return;
    std::string text = head;
    // At most 12 items are named: with 15 items the text ends ", ... and 3 more." before wrapping
    // at 110 characters.
    std::size_t shown = std::min<std::size_t>(items.size(), 12);
    for (std::size_t k = 0; k < shown; ++k) text += std::string(k ? ", " : " ") + items[k];
    if (shown < items.size()) text += std::string(" and ") + std::to_string(items.size() - shown) + " more";
    text += ".";
    for (const std::string& l : wrap(text, 110)) lines.push_back(l);
}

// Only exactly one takes the singular, so 0 gives "0 crowded points".
std::string plural(std::size_t n, const char* noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// Trims space characters only, not tabs; a string of spaces alone becomes empty, which drawHeading
// uses to drop blank title lines.
std::string trimmed(const std::string& s) {
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

void emitLabel(SvgWriter& svg, const PlacedLabel& label, const char* cls) {
    // Lines are centred on the box middle, relying on the enclosing group's text-anchor middle;
    // each baseline sits 0.92 of the font size below the line's top, and the next line starts 1.15
    // sizes lower, so a 10-unit line at y0 100 has its baseline at 109.2 and the next line starts
    // at 111.5.
    double cx = (label.box.x0 + label.box.x1) / 2, y = label.box.y0;
    for (const LabelLine& l : label.lines) {
        double baseline = y + l.size * 0.92;
        if (l.bold)
            svg.text("text", {{"class", cls}, {"x", cx}, {"y", baseline}, {"font-size", l.size}, {"font-weight", "bold"}, {"fill", l.fill}},
                     l.text);
        else
            svg.text("text", {{"class", cls}, {"x", cx}, {"y", baseline}, {"font-size", l.size}, {"fill", l.fill}}, l.text);
        y += l.size * 1.15;
    }
}

// Everything the parts of the drawing share.
struct Drawing {
    // The three references must outlive the Drawing; renderPlanView keeps the scene, layout and
    // labels alive for the whole render.
    const PlanScene& scene;
    const PlanLayout& l;
    const PlanLabels& labels;
    SvgWriter svg;
    // Filled in by drawHeading and read by drawLegend, so the heading has to be drawn first; it is
    // added to, so drawing the heading twice would double it.
    std::size_t spreadAreas = 0;
    // Maps a settlement onto the layout's colour range, cLo to the first anchor and cHi to the
    // last; values outside are clamped by ramp.
    std::string colourOf(double v) const { return settlementColour((v - l.cLo) / (l.cHi - l.cLo)); }
    std::string loadShade(double load) const {
        // With no load spread (lHi not above lLo) every load gets the fixed tone at 0.4 instead of
        // a division by zero.
        return loadColour(l.lHi > l.lLo ? (load - l.lLo) / (l.lHi - l.lLo) : 0.4);
    }
};

struct Heading {
    std::string title, subtitle, documentTitle;
};

// The title lines, or a generic title, and a line saying what the picture holds.
Heading drawHeading(Drawing& d) {
    const PlanScene& scene = d.scene;
    const PlanLayout& l = d.l;
    const SceneUnitLabels& u = d.l.units;
    const std::string lengthUnit = u.length, settlementUnit = u.settlement, loadUnit = u.pressure;
    SvgWriter& svg = d.svg;
    std::vector<std::string> titles;
    // Blank or space-only title lines are skipped, so the first non-blank line becomes the title
    // even if earlier lines are empty.
    for (const std::string& t : scene.heading.titleLines)
        if (!trimmed(t).empty()) titles.push_back(trimmed(t));
    const std::string title = titles.empty() ? "Settlement plan" : titles[0];
    svg.text("text", {{"class", "title"}, {"x", l.left}, {"y", 32.0}, {"font-size", 19.0}, {"font-weight", "bold"}, {"fill", "#1a1a1a"}},
             title);
    if (titles.size() > 1)
        svg.text("text", {{"class", "title"}, {"x", l.left}, {"y", 54.0}, {"font-size", 13.5}, {"fill", "#1a1a1a"}}, titles[1]);
    std::size_t drawnPoints = l.points.size();
    // Adding the comparison counts the 2:1 areas across all scene areas, drawn or not.
    for (const SceneArea& a : scene.areas) d.spreadAreas += a.shape == SceneShape::TwoToOne;
    // Shows the drawn count only when some were left out: 3 of 5 drawn gives "3 of 5 loaded
    // areas", all 5 gives "5 loaded areas".
    auto counted = [](std::size_t drawn, std::size_t all, const char* noun) {
        return (drawn == all ? std::string() : std::to_string(drawn) + " of ") + plural(all, noun);
    };
    // With 4 of 4 areas, one of them 2:1, and 12 of 12 points the line reads "Plan view: 4 loaded
    // areas (1 spreading 2:1), 12 settlement points; coordinates (...)", and the units follow.
    std::string subtitle = std::string("Plan view: ") + counted(l.areas.size(), scene.areas.size(), "loaded area") +
                           (d.spreadAreas ? std::string(" (") + std::to_string(d.spreadAreas) + " spreading 2:1)" : "") + ", " +
                           counted(drawnPoints, scene.points.size(), "settlement point") + "; coordinates (" +
                           lengthUnit + "), settlements (" + settlementUnit + "), loads (" + loadUnit + ")";
    svg.text("text", {{"class", "subtitle"}, {"x", l.left}, {"y", 76.0}, {"font-size", 12.0}, {"fill", "#555555"}}, subtitle);

    // Only the first two titles are drawn, but the document title joins all of them with " - ".
    std::string documentTitle = title;
    for (std::size_t k = 1; k < titles.size(); ++k) documentTitle += " - " + titles[k];
    return {title, subtitle, documentTitle};
}

// A map's bands: each band one path of its cells and cell pieces, outlined
// in its own colour so that no seam shows between pieces.
void drawBands(Drawing& d) {
    const PlanLayout& l = d.l;
    SvgWriter& svg = d.svg;
    svg.begin("g", {{"class", "map-bands"}, {"clip-path", "url(#frame-clip)"}, {"stroke-width", 0.6}, {"stroke-linejoin", "round"}});
    for (const MapBand& band : l.bands) {
        // Bands without polygons add no empty path element.
        if (band.polygons.empty()) continue;
        std::string path;
        // All polygons of a band go into one path with an M ... Z subpath each; their coordinates
        // are already in picture units and are written without px or py.
        for (const std::vector<ContourPoint>& polygon : band.polygons) {
            for (std::size_t k = 0; k < polygon.size(); ++k)
                path += std::string(k ? " L" : "M") + svgNumber(polygon[k].x) + "," + svgNumber(polygon[k].y);
            path += "Z";
        }
        const std::string colour = d.colourOf(band.colourAt);
        // Open-ended bands have a non-finite bound and are tagged "min" or "max" instead of a
        // number; the frame-clip path comes from the defs that renderPlanView writes.
        svg.empty("path", {{"class", "map-band"},
                           {"data-from", std::isfinite(band.lo) ? fixedText(band.lo, l.levelDecimals) : std::string("min")},
                           {"data-to", std::isfinite(band.hi) ? fixedText(band.hi, l.levelDecimals) : std::string("max")},
                           {"fill", colour}, {"stroke", colour}, {"d", path}});
    }
    svg.end("g");
}

// The grid, then the loaded areas to scale.
void drawGridAndAreas(Drawing& d) {
    const PlanScene& scene = d.scene;
    const PlanLayout& l = d.l;
    const SceneUnitLabels& u = d.l.units;
    const std::string lengthUnit = u.length, loadUnit = u.pressure;
    SvgWriter& svg = d.svg;
    svg.begin("g", {{"class", "grid"}, {"stroke", "#e4e4e4"}, {"stroke-width", 1.0}});
    // Grid lines span the whole frame at each tick and are drawn first, so the bands and areas
    // cover them.
    for (double t : l.xTicks) svg.empty("line", {{"x1", l.px(t)}, {"y1", l.top}, {"x2", l.px(t)}, {"y2", l.top + l.frameH}});
    for (double t : l.yTicks) svg.empty("line", {{"x1", l.left}, {"y1", l.py(t)}, {"x2", l.left + l.frameW}, {"y2", l.py(t)}});
    svg.end("g");
    // Map bands come after the grid and before the areas, so the area outlines stay visible over
    // the colour.
    if (l.mapped) drawBands(d);

    // Larger ones first so that small ones stay visible on top; 2:1 areas
    // last, as dashed outlines over the rest.
    std::vector<std::size_t> order = l.areas;
    // Circles use the disc area pi/4 times the diameter squared with lengthX as the diameter,
    // rectangles the absolute product of their sides; 2:1 areas get -1 so that the descending sort
    // puts them after every real footprint.
    auto footprint = [&](const SceneArea& a) {
        double f = a.shape == SceneShape::Circle ? 0.785398 * a.lengthX * a.lengthX : std::fabs(a.lengthX * a.lengthY);
        return a.shape == SceneShape::TwoToOne ? -1.0 : f;
    };
    // stable_sort keeps the layout's order among areas of equal footprint, and among all the 2:1
    // areas.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return footprint(scene.areas[a]) > footprint(scene.areas[b]); });
    svg.begin("g", {{"class", "areas"}, {"clip-path", "url(#frame-clip)"}, {"stroke", "#5c3a1e"}, {"stroke-width", 1.4}, {"stroke-linejoin", "round"}});
    for (std::size_t k : order) {
        const SceneArea& a = scene.areas[k];
        const std::string name = areaName(a, k);
        std::string tip;
        // 2:1 areas carry a total force instead of a pressure, so their tooltip and outline differ
        // and they skip the shading below.
        if (a.shape == SceneShape::TwoToOne) {
            tip = name + ": 2:1 area " + compactText(a.lengthX, 2) + " x " + compactText(a.lengthY, 2) + " " + lengthUnit +
                  std::string("; centre X ") + compactText(a.centerX, 2) + ", Y " + compactText(a.centerY, 2) + "; total force " +
                  (known(a.load) ? compactText(a.load, 3) + " " + u.force : "unknown") + "; spread level " +
                  std::to_string(a.spreadLevel) +
                  (known(a.spreadDepth) ? std::string(", spreading from ") + compactText(a.spreadDepth, 2) + " " + lengthUnit : "");
            std::string pts;
            for (const ContourPoint& c : rectangleCorners(a))
                pts += std::string(pts.empty() ? "" : " ") + svgNumber(l.px(c.x)) + "," + svgNumber(l.py(c.y));
            // Over a map the spread outline is left unfilled so the bands show through; otherwise
            // a faint tint marks it.
            svg.withTip("polygon", {{"class", "spread-area"}, {"data-id", trimmed(a.id)}, {"fill", l.mapped ? "none" : "#c9a27a"}, {"fill-opacity", 0.12},
                                    {"stroke-dasharray", "7 4"}, {"points", pts}},
                        tip);
            continue;
        }
        // Over a map's bands the areas are footprints only.
        std::string fill = l.mapped ? "none" : known(a.load) ? d.loadShade(a.load) : "#ffffff";
        tip = name + ": " +
              (a.shape == SceneShape::Circle ? std::string("circle, diameter ") + compactText(a.lengthX, 2) + " " + lengthUnit
                                             : std::string("rectangle ") + compactText(a.lengthX, 2) + " x " + compactText(a.lengthY, 2) + " " +
                                                   lengthUnit + ", slope " + compactText(a.slope, 3)) +
              std::string("; centre X ") + compactText(a.centerX, 2) + ", Y " + compactText(a.centerY, 2) + "; load " +
              (known(a.load) ? compactText(a.load, 3) + " " + loadUnit : "unknown") + "; depth " +
              (known(a.level) ? compactText(a.level, 2) + " " + lengthUnit : "unknown");
        // An unknown load is marked by a dashed outline instead of shading.
        const char* dash = known(a.load) ? "none" : "5 3";
        if (a.shape == SceneShape::Circle) {
            // lengthX is the diameter, so the radius is half its absolute value times the layout
            // scale.
            svg.withTip("circle", {{"class", "area"}, {"data-id", trimmed(a.id)}, {"fill", fill}, {"stroke-dasharray", dash},
                                   {"cx", l.px(a.centerX)}, {"cy", l.py(a.centerY)}, {"r", std::fabs(a.lengthX) / 2 * l.scale}},
                        tip);
        } else {
            std::string pts;
            for (const ContourPoint& c : rectangleCorners(a))
                pts += std::string(pts.empty() ? "" : " ") + svgNumber(l.px(c.x)) + "," + svgNumber(l.py(c.y));
            svg.withTip("polygon", {{"class", "area"}, {"data-id", trimmed(a.id)}, {"fill", fill}, {"stroke-dasharray", dash}, {"points", pts}},
                        tip);
        }
    }
    svg.end("g");
}

// A map's contour lines and their labels; its steepest slope, joined.
void drawContours(Drawing& d) {
    const PlanLayout& l = d.l;
    SvgWriter& svg = d.svg;
    const PlanLabels& labels = d.labels;
    if (!l.contours.empty()) {
        svg.begin("g", {{"class", "contours"}, {"fill", "none"}, {"stroke", "#303030"}, {"stroke-width", 1.1}, {"stroke-opacity", 0.75},
                        {"stroke-linejoin", "round"}, {"clip-path", "url(#frame-clip)"}});
        for (const PlanContour& c : l.contours)
            for (const std::vector<ContourPoint>& line : c.lines) {
                // Inside this loop d names the path string, not the Drawing; the reserve is an
                // estimate of about 14 characters per point.
                std::string d;
                d.reserve(line.size() * 14);
                for (std::size_t k = 0; k < line.size(); ++k)
                    d += std::string(k ? " L" : "M") + svgNumber(line[k].x) + "," + svgNumber(line[k].y);
                // Contour points are written as is, already in picture units, one path per line
                // with its level as data.
                svg.empty("path", {{"class", "contour"}, {"data-level", fixedText(c.level, l.levelDecimals)}, {"d", d}});
            }
        svg.end("g");
    }

    // The map's steepest slope between adjacent nodes, joined.
    if (l.mapped && l.mapStats.anySlope) {
        const MapStatistics& m = l.mapStats;
        svg.empty("line", {{"class", "steepest"}, {"x1", l.px(m.fromX)}, {"y1", l.py(m.fromY)}, {"x2", l.px(m.toX)}, {"y2", l.py(m.toY)},
                           {"stroke", "#c0392b"}, {"stroke-width", 3.0}, {"stroke-linecap", "round"}});
        svg.empty("circle", {{"class", "steepest-mark"}, {"cx", l.px((m.fromX + m.toX) / 2)}, {"cy", l.py((m.fromY + m.toY) / 2)},
                             {"r", 7.0}, {"fill", "none"}, {"stroke", "#c0392b"}, {"stroke-width", 1.6}});
    }

    if (!labels.contours.empty()) {
        svg.begin("g", {{"class", "contour-labels"}, {"text-anchor", "middle"}, {"fill", "#202020"}, {"stroke", "#ffffff"},
                        {"stroke-width", 3.0}, {"paint-order", "stroke"}, {"stroke-linejoin", "round"}});
        // Each label is moved to its place and turned along its line, then shifted down 0.36 of
        // its size so the text sits centred on the line; the white stroke is painted under the
        // fill to clear the line behind it.
        for (const PlacedContourLabel& c : labels.contours)
            svg.text("text", {{"class", "contour-label"},
                              {"transform", std::string("translate(") + svgNumber(c.x) + "," + svgNumber(c.y) + ") rotate(" + svgNumber(c.angle) + ")"},
                              {"x", 0.0}, {"y", c.size * 0.36}, {"font-size", c.size}},
                     c.text);
        svg.end("g");
    }
}

// Markers, the ring round the maximum, and the labels of points and areas.
void drawPoints(Drawing& d) {
    const PlanScene& scene = d.scene;
    const PlanLayout& l = d.l;
    const SceneUnitLabels& u = d.l.units;
    const std::string lengthUnit = u.length, settlementUnit = u.settlement;
    SvgWriter& svg = d.svg;
    const PlanStatistics& st = l.stats;
    const PlanLabels& labels = d.labels;
    svg.begin("g", {{"class", "points"}, {"stroke", "#1a1a1a"}, {"stroke-width", 1.0}});
    // Only points the layout kept are drawn; k indexes the scene's full point list.
    for (std::size_t k : l.points) {
        const ScenePoint& p = scene.points[k];
        bool t = known(p.total);
        // The tooltip shows one more decimal than the layout's valueDecimals.
        std::string tip = std::string("Point ") + std::to_string(p.number) + ": X " + compactText(p.x, 3) + ", Y " + compactText(p.y, 3) + " " +
                          lengthUnit + "; total settlement " +
                          (t ? fixedText(p.total, l.valueDecimals + 1) + " " + settlementUnit : "unknown");
        // Points without a total are grey and dash-outlined, matching the "settlement unknown"
        // legend row.
        svg.withTip("circle", {{"class", "point"}, {"data-number", p.number}, {"cx", l.px(p.x)}, {"cy", l.py(p.y)}, {"r", l.markerR},
                               {"fill", t ? d.colourOf(p.total) : std::string("#bdbdbd")}, {"stroke-dasharray", t ? "none" : "2 1.5"}},
                    tip);
    }
    svg.end("g");
    // With map values the ring marks the map's maximum; otherwise it rings the point with the
    // largest total, and with neither no ring is drawn.
    if (l.mapped && l.mapStats.any) {
        svg.empty("circle", {{"class", "maximum"}, {"cx", l.px(l.mapStats.maxX)}, {"cy", l.py(l.mapStats.maxY)}, {"r", l.markerR + 3.5},
                             {"fill", "none"}, {"stroke", "#c0392b"}, {"stroke-width", 1.8}});
    } else if (st.anyTotal) {
        const ScenePoint& m = scene.points[st.maxPoint];
        svg.empty("circle", {{"class", "maximum"}, {"cx", l.px(m.x)}, {"cy", l.py(m.y)}, {"r", l.markerR + 3.5}, {"fill", "none"},
                             {"stroke", "#c0392b"}, {"stroke-width", 1.8}});
    }

    // Labels are drawn after the markers and rings so that they lie on top, each with a white
    // halo.
    svg.begin("g", {{"class", "labels"}, {"text-anchor", "middle"}, {"stroke", "#ffffff"}, {"stroke-width", 3.0}, {"paint-order", "stroke"},
                    {"stroke-linejoin", "round"}});
    for (const PlacedLabel& p : labels.points) emitLabel(svg, p, "point-label");
    for (const PlacedLabel& a : labels.areas) emitLabel(svg, a, "area-label");
    svg.end("g");

    // The note appears only when the layout kept no area and no point.
    if (l.areas.empty() && l.points.empty())
        svg.text("text", {{"class", "empty-note"}, {"x", l.left + l.frameW / 2}, {"y", l.top + l.frameH / 2}, {"text-anchor", "middle"},
                          {"font-size", 14.0}, {"fill", "#777777"}},
                 "Nothing to draw: no loaded area or settlement point with a known position.");
}

// The frame, its ticks and the axis titles.
void drawAxes(Drawing& d) {
    const PlanLayout& l = d.l;
    const SceneUnitLabels& u = d.l.units;
    const std::string lengthUnit = u.length;
    SvgWriter& svg = d.svg;
    // The frame is drawn after the map and points, so its outline stays on top.
    svg.empty("rect", {{"class", "frame"}, {"x", l.left}, {"y", l.top}, {"width", l.frameW}, {"height", l.frameH}, {"fill", "none"},
                       {"stroke", "#333333"}, {"stroke-width", 1.2}});
    svg.begin("g", {{"class", "axes"}, {"font-size", 12.0}, {"fill", "#333333"}});
    // Wide tick labels (site coordinates) go on every second or third tick
    // only, so that they never run into each other.
    double xLabelWidth = 0.0;
    for (double t : l.xTicks) xLabelWidth = std::max(xLabelWidth, textWidth(fixedText(t, l.tickDecimals), 12));
    // Labels go on every n-th tick, n being how many tick gaps the widest label plus 10 units
    // needs: a 40-unit label with ticks 25 units apart gives ceil(50 / 25) = 2.
    const double every = std::max(1.0, std::ceil((xLabelWidth + 10.0) / (l.tickStep * l.scale)));
    // Tick indices are rounded from t / tickStep, so -2, 0 and 2 (fmod gives -0, which equals 0)
    // keep labels with every = 2 while the odd ones do not.
    for (double t : l.xTicks) {
        svg.empty("line", {{"class", "tick-x"}, {"data-value", fixedText(t, l.tickDecimals)}, {"x1", l.px(t)}, {"y1", l.top + l.frameH},
                           {"x2", l.px(t)}, {"y2", l.top + l.frameH + 6}, {"stroke", "#333333"}});
        // Counted from the tick at zero, so 0 keeps its label.
        if (std::fmod(std::round(t / l.tickStep), every) == 0.0)
            svg.text("text", {{"x", l.px(t)}, {"y", l.top + l.frameH + 20}, {"text-anchor", "middle"}}, fixedText(t, l.tickDecimals));
    }
    for (double t : l.yTicks) {
        svg.empty("line", {{"class", "tick-y"}, {"data-value", fixedText(t, l.tickDecimals)}, {"x1", l.left - 6}, {"y1", l.py(t)},
                           {"x2", l.left}, {"y2", l.py(t)}, {"stroke", "#333333"}});
        // All y ticks are labelled, right-aligned left of the frame, with 4.2 units bringing the
        // text's middle to the tick.
        svg.text("text", {{"x", l.left - 9}, {"y", l.py(t) + 4.2}, {"text-anchor", "end"}}, fixedText(t, l.tickDecimals));
    }
    svg.text("text", {{"class", "axis-title"}, {"x", l.left + l.frameW / 2}, {"y", l.top + l.frameH + 42}, {"text-anchor", "middle"},
                      {"font-size", 13.0}},
             "X (" + lengthUnit + ")");
    // The Y title is turned upright and set 24 units left of the widest y tick label.
    svg.text("text", {{"class", "axis-title"},
                      {"transform", std::string("translate(") + svgNumber(l.left - l.yTickWidth - 24) + "," + svgNumber(l.top + l.frameH / 2) + ") rotate(-90)"},
                      {"text-anchor", "middle"}, {"font-size", 13.0}},
             "Y (" + lengthUnit + ")");
    svg.end("g");
}

// The colour bar and the keys; returns where the legend ends.
double drawLegend(Drawing& d) {
    const PlanLayout& l = d.l;
    const SceneUnitLabels& u = d.l.units;
    const std::string settlementUnit = u.settlement, loadUnit = u.pressure;
    SvgWriter& svg = d.svg;
    const PlanStatistics& st = l.stats;
    const double lx = l.legendX, barW = 18.0, barTop = l.top + 46.0;
    // The bar follows the frame but stays between 150 and 280 units: frameH 400 gives 210, 300
    // gives 150 and 600 gives 280.
    const double barHeight = std::clamp(l.frameH - 190.0, 150.0, 280.0);
    svg.begin("g", {{"class", "legend"}, {"font-size", 12.0}, {"fill", "#333333"}});
    svg.text("text", {{"x", lx}, {"y", l.top + 12}, {"font-weight", "bold"}}, "Total settlement");
    svg.text("text", {{"x", lx}, {"y", l.top + 28}}, "(" + settlementUnit + ")");
    // Maps cHi to the top of the bar and cLo to its bottom, matching the gradient, which runs from
    // bottom to top.
    auto barY = [&](double v) { return barTop + barHeight * (1.0 - (v - l.cLo) / (l.cHi - l.cLo)); };
    // There is something to scale when either a point has a total or the map produced values.
    const bool anyValue = st.anyTotal || (l.mapped && l.mapStats.any);
    if (l.mapped && l.mapStats.any) {
        // The bands' colours, each over its part of the scale.
        for (const MapBand& band : l.bands) {
            // Open band ends are replaced by the ends of the colour range, and each band is
            // clipped to that range.
            const double top = barY(std::min(std::isfinite(band.hi) ? band.hi : l.cHi, l.cHi));
            const double bottom = barY(std::max(std::isfinite(band.lo) ? band.lo : l.cLo, l.cLo));
            // Bands that collapse to zero height after clipping are skipped.
            if (bottom > top)
                svg.empty("rect", {{"class", "colour-band"}, {"x", lx}, {"y", top}, {"width", barW}, {"height", bottom - top},
                                   {"fill", d.colourOf(band.colourAt)}});
        }
        svg.empty("rect", {{"class", "colour-bar"}, {"x", lx}, {"y", barTop}, {"width", barW}, {"height", barHeight}, {"fill", "none"},
                           {"stroke", "#333333"}, {"stroke-width", 0.8}});
    } else {
        // Without a map the bar is the full gradient when any point has a total, or plain grey
        // when none does.
        svg.empty("rect", {{"class", "colour-bar"}, {"x", lx}, {"y", barTop}, {"width", barW}, {"height", barHeight},
                           {"fill", st.anyTotal ? "url(#settlement-scale)" : "#eeeeee"}, {"stroke", "#333333"}, {"stroke-width", 0.8}});
    }
    if (anyValue) {
        // The step is a nice step for about a fifth of the range, aiming at about five intervals.
        double barStep = niceStep((l.cHi - l.cLo) / 5.0);
        std::vector<double> barTicks = ticksWithin(l.cLo, l.cHi, barStep);
        int barDecimals = decimalsFor(barStep);
        // When the values have no spread, or the colour range differs from the value range, a
        // single tick at sLo is shown with the values' own decimals.
        if (!(l.sHi > l.sLo) || l.cHi - l.cLo != l.sHi - l.sLo) {
            // One value only: the bar's ends mean nothing, so mark just it.
            barTicks = {l.sLo};
            barDecimals = l.valueDecimals;
        } else if (barTicks.size() < 2) {
            // Fewer than two nice ticks inside the range fall back to marking both ends, with one
            // more decimal so they do not print alike.
            barTicks = {l.cLo, l.cHi};
            barDecimals = l.valueDecimals + 1;
        }
        for (double v : barTicks) {
            svg.empty("line", {{"x1", lx + barW}, {"y1", barY(v)}, {"x2", lx + barW + 5}, {"y2", barY(v)}, {"stroke", "#333333"}});
            svg.text("text", {{"x", lx + barW + 8}, {"y", barY(v) + 4}}, fixedText(v, barDecimals));
        }
        // Each contour level is drawn as a white line across the bar so the reader can match lines
        // to colours.
        for (const PlanContour& c : l.contours)
            svg.empty("line", {{"x1", lx}, {"y1", barY(c.level)}, {"x2", lx + barW}, {"y2", barY(c.level)}, {"stroke", "#ffffff"},
                               {"stroke-width", 0.8}});
    } else {
        svg.text("text", {{"x", lx + barW + 8}, {"y", barTop + barHeight / 2}}, "no values");
    }
    // Key rows start 30 units below the bar; each row advances 22, and its symbol is drawn 4 units
    // above the text baseline to line up with it.
    double ly = barTop + barHeight + 30.0;
    auto legendRow = [&](const std::string& text) {
        svg.text("text", {{"x", lx + 24}, {"y", ly}}, text);
        ly += 22.0;
    };
    if (l.anyUnknownTotal) {
        // The key symbols copy the markers' own styles: the grey dashed point, the red ring, the
        // red slope line and the contour stroke.
        svg.empty("circle", {{"cx", lx + 9}, {"cy", ly - 4}, {"r", 5.5}, {"fill", "#bdbdbd"}, {"stroke", "#1a1a1a"}, {"stroke-dasharray", "2 1.5"}});
        legendRow("settlement unknown");
    }
    if (anyValue) {
        svg.empty("circle", {{"cx", lx + 9}, {"cy", ly - 4}, {"r", 7.5}, {"fill", "none"}, {"stroke", "#c0392b"}, {"stroke-width", 1.8}});
        legendRow("maximum settlement");
    }
    if (l.mapped && l.mapStats.anySlope) {
        svg.empty("line", {{"x1", lx}, {"y1", ly - 4}, {"x2", lx + barW}, {"y2", ly - 4}, {"stroke", "#c0392b"}, {"stroke-width", 3.0},
                           {"stroke-linecap", "round"}});
        legendRow("steepest slope");
    }
    if (!l.contours.empty()) {
        svg.empty("line", {{"x1", lx}, {"y1", ly - 4}, {"x2", lx + barW}, {"y2", ly - 4}, {"stroke", "#303030"}, {"stroke-width", 1.1}});
        legendRow("contour interval " + fixedText(l.levelStep, l.levelDecimals));
    }
    // Without a map the legend explains, in four fixed lines, why no contours are drawn.
    if (!l.mapped) {
        // Contours come from computed values only; the points alone give none.
        svg.text("text", {{"class", "no-contours"}, {"x", lx}, {"y", ly}, {"font-weight", "bold"}}, "No contours:");
        ly += 16.0;
        for (const char* line : {"settlements are known", "at the points only.", "A map computes them:", "korval map INPUT"}) {
            svg.text("text", {{"class", "no-contours"}, {"x", lx}, {"y", ly}}, line);
            ly += 16.0;
        }
        ly += 6.0;
    }
    if (d.spreadAreas > 0) {
        svg.empty("rect", {{"x", lx}, {"y", ly - 11}, {"width", barW}, {"height", 13.0}, {"fill", "#c9a27a"}, {"fill-opacity", 0.12},
                           {"stroke", "#5c3a1e"}, {"stroke-dasharray", "7 4"}});
        legendRow("2:1 area (force, " + std::string(u.force) + ")");
    }
    // Load swatches appear only without a map, since over a map areas are drawn unfilled.
    if (!l.loadSwatches.empty() && !l.mapped) {
        ly += 8.0;
        svg.text("text", {{"x", lx}, {"y", ly}, {"font-weight", "bold"}}, "Load (" + loadUnit + ")");
        ly += 10.0;
        for (double v : l.loadSwatches) {
            svg.empty("rect", {{"x", lx}, {"y", ly}, {"width", barW}, {"height", 13.0}, {"fill", d.loadShade(v)}, {"stroke", "#5c3a1e"}});
            svg.text("text", {{"x", lx + 24}, {"y", ly + 11}}, compactText(v, 3));
            ly += 20.0;
        }
    }
    svg.end("g");

    // The y below the last legend item, which renderPlanView compares with the frame's bottom to
    // place the text beneath.
    return ly;
}


// What could not be drawn, then what was left out for room.
void noteLines(Drawing& d, std::vector<std::string>& warnings, std::vector<std::string>& notes) {
    const PlanScene& scene = d.scene;
    const PlanLabels& labels = d.labels;
    std::vector<std::string> notShown, unknownValues;
    // An area that cannot be drawn is listed as not shown; a drawable one with an unknown load is
    // listed under unknown values instead, never in both.
    for (std::size_t k = 0; k < scene.areas.size(); ++k) {
        const SceneArea& a = scene.areas[k];
        if (!drawableArea(a)) notShown.push_back("area " + areaName(a, k));
        else if (!known(a.load)) unknownValues.push_back("load of area " + areaName(a, k));
    }
    // A point lacking either coordinate is not shown; a placed point with no total is drawn grey
    // and listed as unknown.
    for (const ScenePoint& p : scene.points) {
        if (!known(p.x) || !known(p.y)) notShown.push_back("point " + std::to_string(p.number));
        else if (!known(p.total)) unknownValues.push_back("settlement of point " + std::to_string(p.number));
    }
    // Warnings cover missing data and notes cover labels dropped or shortened for room; each list
    // is wrapped at 110 characters.
    listNote(warnings, "Not drawn (position or size unknown):", notShown);
    listNote(warnings, "Unknown values (drawn grey or unshaded):", unknownValues);
    // Counts of crowded or omitted point labels come from the label placer, which also lists the
    // omitted area labels by name.
    if (labels.pointsWithoutNumber > 0)
        for (const std::string& s : wrap(plural(labels.pointsWithoutNumber, "crowded point") +
                                             " labelled with the value only; every marker shows number and value as a tooltip.",
                                         110))
            notes.push_back(s);
    if (labels.pointsOmitted > 0)
        for (const std::string& s : wrap("Labels of " + plural(labels.pointsOmitted, "crowded point") +
                                             " left out; every marker shows number and value as a tooltip.",
                                         110))
            notes.push_back(s);
    if (labels.areasNameOnly > 0)
        notes.push_back(plural(labels.areasNameOnly, "area label") + " show the name alone for room; every area shows its values as a tooltip.");
    listNote(notes, "Area labels left out where they would hide a settlement value:", labels.areasOmitted);
}

}  // namespace

std::string renderPlanView(const PlanScene& scene) {
    // Labels are placed after the layout because their positions depend on it.
    const PlanLayout l = layoutPlan(scene);
    const PlanLabels labels = placePlanLabels(scene, l);
    const SceneUnitLabels& u = l.units;
    const std::string lengthUnit = u.length, settlementUnit = u.settlement, loadUnit = u.pressure;
    // spreadAreas starts at zero and is set by drawHeading.
    Drawing d{scene, l, labels, SvgWriter{}, 0};
    SvgWriter& svg = d.svg;
    // The heading goes first because it counts the 2:1 areas that the legend reads.
    const Heading heading = drawHeading(d);
    const std::string& title = heading.title;
    const std::string& subtitle = heading.subtitle;
    // The order of these calls is the stacking order: grid, bands and areas, then contours, points
    // and labels, then the frame and axes on top.
    drawGridAndAreas(d);
    drawContours(d);
    drawPoints(d);
    drawAxes(d);
    const double lx = l.legendX;
    const double legendBottom = drawLegend(d);
    const std::vector<std::string> results = planResultLines(d.scene, d.l);
    std::vector<std::string> warnings, notes;
    noteLines(d, warnings, notes);

    // Results and notes under the frame, or under the legend when it is longer.
    double y = l.top + std::max(l.frameH, legendBottom - l.top) + 70.0;
    // The width is at least 640, leaves 200 units past the legend's left edge and fits the title
    // and subtitle; each text line below may widen it further.
    double width = std::max({lx + 200.0, 640.0, l.left + textWidth(title, 19, true) + 30.0, l.left + textWidth(subtitle, 12) + 30.0});
    // Text starts 70 units below the lower of the frame's bottom and the legend's end: top 90,
    // frameH 400 and legend ending at 560 give 90 + max(400, 470) + 70 = 630.
    if (!results.empty()) {
        svg.begin("g", {{"class", "results"}, {"font-size", 13.0}, {"fill", "#1a1a1a"}});
        for (const std::string& sentence : results)
            for (const std::string& r : wrap(sentence, 130)) {
                svg.text("text", {{"x", l.left}, {"y", y}}, r);
                width = std::max(width, l.left + textWidth(r, 13) + 20.0);
                y += 19.0;
            }
        svg.end("g");
        y += 8.0;
    }
    // Warnings are drawn in red and notes in grey; source notes count as warnings.
    if (!warnings.empty() || !notes.empty() || !scene.sourceNotes.empty()) {
        svg.begin("g", {{"class", "notes"}, {"font-size", 12.0}});
        auto noteLine = [&](const std::string& s, const char* fill) {
            svg.text("text", {{"x", l.left}, {"y", y}, {"fill", fill}}, s);
            width = std::max(width, l.left + textWidth(s, 12) + 20.0);
            y += 17.0;
        };
        for (const std::string& s : warnings) noteLine(s, "#8a1c1c");
        for (const std::string& s : notes) noteLine(s, "#555555");
        // At most eight source notes are shown in full; the rest are counted in one closing line.
        std::size_t shown = std::min<std::size_t>(scene.sourceNotes.size(), 8);
        for (std::size_t k = 0; k < shown; ++k)
            for (const std::string& s : wrap(scene.sourceNotes[k], 110)) noteLine(s, "#8a1c1c");
        if (shown < scene.sourceNotes.size())
            noteLine(std::string("... and ") + plural(scene.sourceNotes.size() - shown, "more warning") + " from the source.", "#8a1c1c");
        svg.end("g");
    }

    // The footer: where the numbers come from.
    y += 10.0;
    std::string footer = "Input: " + (scene.heading.inputName.empty() ? std::string("not named") : scene.heading.inputName) +
                         " | Run: " + (scene.heading.runDate.empty() ? std::string("date not given") : scene.heading.runDate) +
                         " | " + u.name + ": lengths " + lengthUnit + ", loads " + loadUnit + ", settlements " + settlementUnit;
    // The footer's width counts too, so the picture is never narrower than its widest text line.
    width = std::max(width, l.left + textWidth(footer, 11) + 20.0);
    // The rule stops 20 units short of the right edge.
    svg.empty("line", {{"class", "footer-rule"}, {"x1", l.left}, {"y1", y}, {"x2", width - 20.0}, {"y2", y}, {"stroke", "#bbbbbb"}});
    y += 18.0;
    svg.text("text", {{"class", "footer"}, {"x", l.left}, {"y", y}, {"font-size", 11.0}, {"fill", "#555555"}}, footer);
    // The height leaves 16 units below the footer baseline and is rounded up, like the width.
    const double height = std::ceil(y + 16.0);
    width = std::ceil(width);

    // The clip rectangle is the frame, which the bands, areas and contours refer to as frame-clip.
    std::string defs = std::string("<clipPath id=\"frame-clip\"><rect x=\"") + svgNumber(l.left) + "\" y=\"" + svgNumber(l.top) + "\" width=\"" +
                       svgNumber(l.frameW) + "\" height=\"" + svgNumber(l.frameH) + "\"/></clipPath>\n";
    // The gradient runs from y1 = 1 to y2 = 0, so low values sit at the bottom of the bar as barY
    // expects.
    defs += "<linearGradient id=\"settlement-scale\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\">\n";
    for (int k = 0; k < SettlementAnchorCount; ++k) {
        // One stop per anchor at offsets 0, 0.1, ..., 1, so the bar blends between the same
        // colours the markers use.
        double t = k / double(SettlementAnchorCount - 1);
        defs += std::string("<stop offset=\"") + svgNumber(t) + "\" stop-color=\"" + settlementColour(t) + "\"/>\n";
    }
    defs += "</linearGradient>\n";
    // The defs go into the document with the final size and the joined title.
    return svg.document(width, height, heading.documentTitle, defs);
}

// Builds the sentences shown under the picture, from the map when there is one and from the points
// otherwise.
std::vector<std::string> planResultLines(const PlanScene& scene, const PlanLayout& l) {
    const SceneUnitLabels& u = l.units;
    const std::string lengthUnit = u.length, settlementUnit = u.settlement;
    const PlanStatistics& st = l.stats;
    std::vector<std::string> results;
    if (l.mapped) {
        const SceneMap& map = scene.map;
        const MapStatistics& m = l.mapStats;
        // The spacing comes from the first two nodes on each axis, so a map needs at least two
        // nodes in each direction.
        const double spacing = map.xs[1] - map.xs[0];
        const double spacingY = map.ys[1] - map.ys[0];
        // The Y spacing is named only when it prints differently from the X spacing at three
        // significant places.
        results.push_back("Map: " + std::to_string(map.xs.size()) + " x " + std::to_string(map.ys.size()) + " nodes, every " +
                          compactText(spacing, 3) +
                          (compactText(spacingY, 3) != compactText(spacing, 3) ? " x " + compactText(spacingY, 3) : std::string()) +
                          " " + lengthUnit + (map.startLayer > 0 ? ", settling from layer " + std::to_string(map.startLayer) : std::string()) +
                          "; each node computed as a settlement point of its own.");
        if (m.any)
            results.push_back("Maximum settlement over the map: " + fixedText(m.maxValue, l.valueDecimals + 1) + " " + settlementUnit +
                              " at X " + compactText(m.maxX, 3) + ", Y " + compactText(m.maxY, 3) + ".");
        if (m.anySlope)
            results.push_back("Largest angular distortion over the map: " + distortionText(m.distortion) + ", " +
                              fixedText(m.difference, l.valueDecimals + 1) + " " + settlementUnit + " over " + compactText(m.distance, 3) +
                              " " + lengthUnit + " between the nodes at X " + compactText(m.fromX, 3) + ", Y " + compactText(m.fromY, 3) +
                              " and X " + compactText(m.toX, 3) + ", Y " + compactText(m.toY, 3) + ".");
        if (m.outOfRange > 0)
            results.push_back("Under " + std::to_string(m.outOfRange) + " of the nodes a final pressure lies outside its curve's range " +
                              "(the strain of the nearer end pair was used).");
        // Even with a map, the largest total among the problem's own points is also reported.
        if (st.anyTotal) {
            const ScenePoint& p = scene.points[st.maxPoint];
            results.push_back("Largest settlement of the problem's points: " + fixedText(st.maxTotal, l.valueDecimals + 1) + " " +
                              settlementUnit + " at point " + std::to_string(p.number) + ".");
        }
        return results;
    }
    // Without a map only the largest point total is given, followed by why nothing between points
    // is shown.
    if (st.anyTotal) {
        const ScenePoint& m = scene.points[st.maxPoint];
        results.push_back("Maximum settlement: " + fixedText(st.maxTotal, l.valueDecimals + 1) + " " + settlementUnit + " at point " +
                          std::to_string(m.number) + ".");
    }
    // Between the points nothing was computed: no contours, and no
    // differential settlement or angular distortion, which only a map gives.
    const std::string why = scene.mapNote.empty() ? std::string("no map of the site was computed") : scene.mapNote;
    // The reason is the scene's map note when it has one, else a generic one.
    results.push_back("No contours, differential settlements or angular distortions: " + why +
                      "; korval map INPUT computes a map of the site.");
    return results;
}

}  // namespace korval::pictures
