/*
 * Builds one self-contained HTML calculation report from a finished run. The report holds the
 * heading, results, pressure-range warnings, the checks' findings, the input as read and a
 * verification note, then the plan view and every depth-profile page as inline SVG.
 * calculationReportHtml reads the problem once, then builds a PlanScene and its layout, which feed
 * both the results list with the totals table and the plan picture. A ProfileScene's page count
 * decides how many profile sections follow. Every table goes through Table, which opens on
 * construction and closes when it leaves scope, so each table lives in its own block; text passes
 * through esc and numbers through num.
 */
#include "report_html.h"

#include <cmath>
#include <string_view>

#include "plan_layout.h"
#include "plan_view.h"
#include "profile_view.h"
#include "scene_from_run.h"
#include "svg_writer.h"
#include "utf8_text.h"

namespace korval::pictures {

namespace {

// The page is well-formed XML as well as HTML, so that a program can read it
// with any XML parser; text goes through the pictures' one escaping.
std::string esc(std::string_view text) { return xmlEscape(text); }

// A number as the report's tables show values read: up to 4 decimals, no
// trailing zeros; "not a number" for a value that is not finite.
std::string num(double v, int decimals = 4) { return std::isfinite(v) ? compactText(v, decimals) : "not a number"; }

// Only trailing spaces are stripped, so leading ones stay: "A1   " becomes "A1" and " A1 " becomes
// " A1". The remainder is then passed through utf8Repaired before it is escaped and written.
std::string trimmed(const char* text) {
    std::string_view t(text);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    return utf8Repaired(t);
}

// A picture drawn inline: without its XML declaration and namespace (the
// HTML parser gives an svg element its namespace), and with its ids made its
// own, so that two pictures on one page do not share a clip path or a
// gradient.
std::string inlineSvg(std::string svg, const std::string& prefix) {
    // A leading XML declaration is removed together with the newline that ends it, so the svg
    // element becomes the first thing in the string.
    if (svg.rfind("<?xml", 0) == 0) svg.erase(0, svg.find('\n') + 1);
    const std::string ns = " xmlns=\"http://www.w3.org/2000/svg\"";
    // Only the first occurrence is removed, which is the one on the root element when the
    // declaration has already gone.
    if (const std::size_t at = svg.find(ns); at != std::string::npos) svg.erase(at, ns.size());
    std::string out;
    out.reserve(svg.size() + 256);
    // One pass copies the text and prefixes each id definition and each url(#…) reference, so both
    // ends of a reference change together: with prefix "plan-", id="clip1" and url(#clip1) become
    // id="plan-clip1" and url(#plan-clip1).
    for (std::size_t i = 0; i < svg.size();) {
        // The id is rewritten only at the start or after a space, so an attribute merely ending in
        // "id", such as data-id, keeps its value.
        if (svg.compare(i, 4, "id=\"") == 0 && (i == 0 || svg[i - 1] == ' ')) {
            out += "id=\"" + prefix;
            i += 4;
        } else if (svg.compare(i, 5, "url(#") == 0) {
            out += "url(#" + prefix;
            i += 5;
        } else {
            out += svg[i++];
        }
    }
    return out;
}

// Holds a reference to the page being written and writes into it directly. The constructor writes
// the caption and header row, escaped, and the destructor closes the table. Rows must therefore be
// added while the object lives, and nothing else should be appended to the page until its scope
// ends.
struct Table {
    std::string& out;
    Table(std::string& o, const std::string& cls, const std::string& caption, std::initializer_list<std::string> heads)
        : out(o) {
        out += "<table class=\"" + cls + "\">\n<caption>" + esc(caption) + "</caption>\n<thead><tr>";
        for (const std::string& h : heads) out += "<th>" + esc(h) + "</th>";
        out += "</tr></thead>\n<tbody>\n";
    }
    // Cells: numbers right-aligned, a cell that starts with '\t' as text.
    void row(std::initializer_list<std::string> cells) {
        out += "<tr>";
        for (const std::string& c : cells) {
            // The tab marker is dropped and the class makes the cell left-aligned through the
            // style sheet; an empty string gives an empty cell.
            if (!c.empty() && c[0] == '\t') out += "<td class=\"text\">" + esc(c.substr(1)) + "</td>";
            else out += "<td>" + esc(c) + "</td>";
        }
        out += "</tr>\n";
    }
    ~Table() { out += "</tbody>\n</table>\n"; }
};

// Print layout: the body is at most 184 mm wide, the width the profile pages are designed for.
// Each .picture section starts a new printed page, and its SVG scales to the full width.
const char* const Style = R"(<style>
@page { size: auto; margin: 14mm 13mm 16mm 13mm; }
html { font-family: "DejaVu Sans", Helvetica, Arial, sans-serif; font-size: 9.5pt; line-height: 1.35; color: #111; }
body { margin: 0 auto; max-width: 184mm; padding: 0 2mm; }
h1 { font-size: 15pt; margin: 0 0 2pt; }
h1 + h1 { font-size: 12pt; font-weight: normal; }
h2 { font-size: 12pt; margin: 14pt 0 4pt; padding-bottom: 2pt; border-bottom: 1px solid #777; break-after: avoid; }
h3 { font-size: 10.5pt; margin: 10pt 0 3pt; break-after: avoid; }
dl.heading { display: grid; grid-template-columns: max-content auto; gap: 1pt 10pt; margin: 6pt 0; }
dl.heading dt { font-weight: bold; }
dl.heading dd { margin: 0; }
table { border-collapse: collapse; margin: 3pt 0 8pt; font-size: 8.5pt; }
caption { text-align: left; font-weight: bold; padding-bottom: 2pt; }
th, td { border: 1px solid #aaa; padding: 1.5pt 5pt; text-align: right; vertical-align: top; }
th { background: #eee; font-weight: bold; }
td.text { text-align: left; }
thead { display: table-header-group; }
tr { break-inside: avoid; }
ul.results li { margin: 2pt 0; }
li.error { color: #a00000; }
li.warning { color: #7a4b00; }
.picture { break-before: page; break-inside: avoid; margin: 0; }
.picture svg { display: block; width: 100%; height: auto; max-height: 236mm; }
p.small { font-size: 8pt; color: #444; }
</style>
)";

}  // namespace

// Sections are appended in a fixed order to one string. Reads that fail end a table early rather
// than stopping the report, so a partly readable run still yields a whole page.
std::string calculationReportHtml(const korval_run* run, const SceneHeading& heading,
                                  const std::vector<ReportFinding>& findings) {
    korval_problem problem{};
    korval_run_problem(run, &problem);
    // Only unit_system 2 selects SI; every other value falls back to US units.
    const SceneUnits units = problem.unit_system == 2 ? SceneUnits::Si : SceneUnits::Us;
    const SceneUnitLabels u = sceneUnitLabels(units);
    const std::string length = u.length, pressure = u.pressure, settlement = u.settlement, force = u.force;
    const std::string weight = u.unitWeight;

    PlanScene plan = planSceneFromRun(run, heading);
    addPlanMap(run, plan);
    const PlanLayout layout = layoutPlan(plan);
    // Without title lines the document title and the single h1 both fall back to "Settlement
    // analysis".
    std::string title = heading.titleLines.empty() ? "Settlement analysis" : heading.titleLines.front();

    std::string h;
    h += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n";
    h += "<title>" + esc(title) + " - calculation report</title>\n";
    h += Style;
    h += "</head>\n<body>\n";

    // The heading.
    h += "<header>\n";
    if (heading.titleLines.empty()) h += "<h1>Settlement analysis</h1>\n";
    for (const std::string& line : heading.titleLines) h += "<h1>" + esc(line) + "</h1>\n";
    h += "<dl class=\"heading\">\n";
    h += "<dt>Input</dt><dd>" + esc(heading.inputName.empty() ? "(not named)" : heading.inputName) + "</dd>\n";
    h += "<dt>Date of the run</dt><dd>" + esc(heading.runDate.empty() ? "(not given)" : heading.runDate) + "</dd>\n";
    h += std::string("<dt>Units</dt><dd>") + u.name + ": lengths and depths " + length + ", pressures " + pressure +
         ", settlements " + settlement + ", unit weights " + weight + ", 2:1 loads " + force + "</dd>\n";
    h += std::string("<dt>Engine</dt><dd>korval ") + esc(korval_version()) + "</dd>\n";
    h += "</dl>\n</header>\n";

    // The results.
    h += "<section id=\"results\">\n<h2>Results</h2>\n<ul class=\"results\">\n";
    for (const std::string& line : planResultLines(plan, layout)) h += "<li>" + esc(line) + "</li>\n";
    if (plan.points.empty()) h += "<li>No settlement points.</li>\n";
    h += "</ul>\n";
    if (!plan.points.empty()) {
        // The totals get one decimal more than the plan layout's value decimals: with
        // valueDecimals 2 a total is shown to 3 decimals.
        Table t(h, "totals", "Total settlements",
                {"Point", "X (" + length + ")", "Y (" + length + ")", "Settlement (" + settlement + ")"});
        for (const ScenePoint& p : plan.points)
            t.row({std::to_string(p.number), num(p.x), num(p.y), num(p.total, layout.valueDecimals + 1)});
    }
    h += "</section>\n";

    // The pressure-range warnings.
    h += "<section id=\"warnings\">\n<h2>Pressure-range warnings</h2>\n";
    // Warnings are read by index 1 .. count; the loop stops at the first read that fails, so the
    // table can hold fewer rows than the count in the sentence above it.
    const int warningCount = korval_run_warning_count(run);
    if (warningCount <= 0) {
        h += "<p>Every final pressure lies within the range of its sublayer's curve.</p>\n";
    } else {
        // The verb follows the count: 1 gives "1 final pressure lies", 3 gives "3 final pressures
        // lie".
        h += "<p>" + std::to_string(warningCount) + " final pressure" + (warningCount == 1 ? " lies" : "s lie") +
             " outside the pressure range of the sublayer's curve: the settlement there rests on an extrapolation of "
             "the curve.</p>\n";
        Table t(h, "warnings", "Final pressures outside their curve's range",
                {"Point", "Sublayer", "Curve", "Final pressure (" + pressure + ")", "Curve's limit (" + pressure + ")",
                 "Side"});
        for (int i = 1; i <= warningCount; ++i) {
            korval_warning w{};
            if (korval_run_warning(run, i, &w) != KORVAL_OK) break;
            korval_point point{};
            // The warning's point index is turned into the point's own number for display.
            korval_run_point(run, w.point, &point);
            t.row({std::to_string(point.point_number), std::to_string(w.sublayer), std::to_string(w.curve),
                   num(w.final_pressure), num(w.curve_pressure),
                   w.range == KORVAL_ABOVE_RANGE ? "\tabove the largest pressure" : "\tbelow the smallest pressure"});
        }
    }
    h += "</section>\n";

    // The checks' findings.
    h += "<section id=\"findings\">\n<h2>Findings of the checks</h2>\n";
    if (findings.empty()) {
        h += "<p>The checks of the input found nothing to report.</p>\n";
    } else {
        h += "<ul class=\"findings\">\n";
        for (const ReportFinding& f : findings) {
            // Error and warning items take their colours from the style sheet; any other severity
            // is shown as a note without a class of its own. A finding without a positive line
            // number is placed at the end of the file.
            const char* severity = f.severity == KORVAL_ERROR ? "error" : f.severity == KORVAL_WARNING ? "warning" : "note";
            h += std::string("<li class=\"") + severity + "\">" + (f.line > 0 ? "line " + std::to_string(f.line) : "end of file") +
                 ", " + severity + ": " + esc(f.text) + " [" + esc(f.code) + "]</li>\n";
        }
        h += "</ul>\n";
    }
    h += "</section>\n";

    // The input as read.
    h += "<section id=\"input\">\n<h2>The input as read</h2>\n";
    {
        Table t(h, "layers", "Soil layers",
                {"Layer", "Bottom depth (" + length + ")", "Unit weight (" + weight + ")", "Curve", "Thickness factor"});
        // Layers, curves, pairs and points are all numbered from 1, and each loop stops at the
        // first read that fails.
        for (int i = 1; i <= problem.layer_count; ++i) {
            korval_layer l{};
            if (korval_run_layer(run, i, &l) != KORVAL_OK) break;
            t.row({std::to_string(l.layer_number), num(l.bottom_depth), num(l.unit_weight_as_written),
                   std::to_string(l.curve), num(l.thickness_factor)});
        }
    }
    h += "<h3>Compressibility curves</h3>\n";
    for (int c = 1; c <= problem.curve_count; ++c) {
        korval_curve curve{};
        if (korval_run_curve(run, c, &curve) != KORVAL_OK) break;
        const std::string name = "Curve " + std::to_string(c) + " (label " + std::to_string(curve.label) + "): " +
                                 trimmed(curve.description);
        // A curve with fewer than two pairs is given by its slope alone, shown in percent: a slope
        // of 0.02 reads "2". A negative slope is worded per pressure unit, any other per log cycle
        // of pressure.
        if (curve.pair_count < 2) {
            h += "<p><b>" + esc(name) + "</b>: a slope of " + num(curve.slope * 100.0) +
                 (curve.slope < 0 ? " % strain per " + pressure : std::string(" % strain per log cycle of pressure")) +
                 ".</p>\n";
            continue;
        }
        Table t(h, "curve", name, {"Pair", "Strain (%)", "Pressure (" + pressure + ")"});
        // At most 48 pairs are listed, whatever pair_count says.
        const int pairs = curve.pair_count > 48 ? 48 : curve.pair_count;
        for (int p = 1; p <= pairs; ++p) {
            korval_curve_pair pair{};
            if (korval_run_curve_pair(run, c, p, &pair) != KORVAL_OK) break;
            t.row({std::to_string(p), num(pair.strain * 100.0), num(pair.pressure)});
        }
    }
    {
        Table t(h, "points", "Settlement points",
                {"Point", "X (" + length + ")", "Y (" + length + ")", "Start layer"});
        for (int p = 1; p <= problem.point_count; ++p) {
            korval_point point{};
            if (korval_run_point(run, p, &point) != KORVAL_OK) break;
            t.row({std::to_string(point.point_number), num(point.x), num(point.y), std::to_string(point.start_layer)});
        }
    }
    // Negative counts are treated as zero. The 2:1 areas follow the first group in the run's
    // numbering.
    const int firstGroup = problem.area_count > 0 ? problem.area_count : 0;
    const int secondGroup = problem.two_to_one_area_count > 0 ? problem.two_to_one_area_count : 0;
    if (firstGroup > 0) {
        Table t(h, "areas", "Loaded areas: rectangles and circles",
                {"Area", "Shape", "X (" + length + ")", "Y (" + length + ")", "Length X (" + length + ")",
                 "Length Y (" + length + ")", "Slope", "Pressure (" + pressure + ")", "Level (" + length + ")"});
        for (int a = 1; a <= firstGroup; ++a) {
            korval_area area{};
            if (korval_run_area(run, a, &area) != KORVAL_OK) break;
            // For a circle the Length Y and Slope cells are left empty.
            const bool circle = korval_shape_of(area.shape_code) == KORVAL_CIRCLE;
            t.row({"\t" + trimmed(area.area_id), circle ? "\tcircle" : "\trectangle", num(area.center_x), num(area.center_y),
                   num(area.length_x), circle ? "" : num(area.length_y), circle ? "" : num(area.slope), num(area.load),
                   num(area.elevation)});
        }
    }
    if (secondGroup > 0) {
        Table t(h, "areas", "Loaded areas spread at 2:1 (spread level " + std::to_string(problem.spread_level) + ")",
                {"Area", "X (" + length + ")", "Y (" + length + ")", "Length X (" + length + ")",
                 "Length Y (" + length + ")", "Level (" + length + ")", "Upper depth (" + length + ")",
                 "Lower depth (" + length + ")", "Spreads from (" + length + ")", "Total load (" + force + ")"});
        for (int a = firstGroup + 1; a <= firstGroup + secondGroup; ++a) {
            korval_area area{};
            if (korval_run_area(run, a, &area) != KORVAL_OK) break;
            // The 2:1 areas are labelled from E1: with 3 areas in the first group, run areas 4 and
            // 5 appear as E1 and E2.
            t.row({"\tE" + std::to_string(a - firstGroup), num(area.center_x), num(area.center_y), num(area.length_x),
                   num(area.length_y), num(area.elevation), num(area.upper_depth), num(area.lower_depth),
                   num(spreadDepthOf(area)), num(area.load)});
        }
    }
    // The note appears only when both groups are empty.
    if (firstGroup + secondGroup == 0) h += "<p>No loaded areas.</p>\n";
    h += "</section>\n";

    h += "<section id=\"verification\">\n<h2>Verification</h2>\n<p>The engine's results are compared with closed-form and hand-worked "
         "textbook answers in its verification manual (docs/verification.md of the korval sources, regenerated and "
         "checked by its test suite), which states every tolerance and its reason.</p>\n";
    h += "<p class=\"small\">Written by korval " + esc(korval_version()) +
         ". The report file of the run (INPUT.rpt) remains the record of the calculation; this page presents it.</p>\n";
    h += "</section>\n";

    // The pictures, each on a page of its own.
    h += "<section id=\"plan-view\" class=\"picture\">\n<h2>Plan view</h2>\n";
    // Each picture gets its own id prefix ("plan-", "profiles-", "profiles-2-", …), so clip paths
    // and gradients of different pictures cannot collide on one page.
    h += inlineSvg(renderPlanView(plan), "plan-");
    h += "</section>\n";
    // Every page of the depth profiles, each printed on a page of its own.
    const ProfileScene profiles = profileSceneFromRun(run, heading);
    // profilePageCount is at least 1, so a depth-profile section is written even for a problem
    // without points.
    const std::size_t pages = profilePageCount(profiles.points.size());
    for (std::size_t page = 1; page <= pages; ++page) {
        // Page 1 keeps the plain id "depth-profiles" and page 2 becomes "depth-profiles-2". The
        // "page n of m" heading suffix is added only when there is more than one page.
        const std::string suffix = page == 1 ? "" : "-" + std::to_string(page);
        h += "<section id=\"depth-profiles" + suffix + "\" class=\"picture\">\n<h2>Depth profiles" +
             (pages > 1 ? ", page " + std::to_string(page) + " of " + std::to_string(pages) : std::string()) + "</h2>\n";
        h += inlineSvg(renderProfiles(profiles, page), "profiles" + suffix + "-");
        h += "</section>\n";
    }

    h += "</body>\n</html>\n";
    return h;
}

}  // namespace korval::pictures
