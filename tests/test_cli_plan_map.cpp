// The plan view's own map: its grid is the finest round one within the
// budget, its nodes are what runs of their own give, a site that would cost
// more gets no contours and a legend that says how to get them, and the
// run's JSON document carries the map so that the picture drawn from it is
// the run's own; a document's map that a run could not have written is
// refused, naming the key.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "korval/api.h"
#include "korval/map.h"
#include "korval/pictures.h"
#include "results_json.h"
#include "svg_elements.h"
#include "test_support.h"

using namespace korval::testing;

namespace {

struct MapDeleter {
    void operator()(korval_map* map) const { korval_map_free(map); }
};
using MapHandle = std::unique_ptr<korval_map, MapDeleter>;

struct Drawing : korval_drawing {
    Drawing() : korval_drawing{} {}
    ~Drawing() { korval_drawing_free(this); }
    std::string planText() const { return plan.data ? std::string(plan.data, plan.length) : std::string(); }
    std::string messageText() const { return message.data ? std::string(message.data, message.length) : std::string(); }
};

// A small site in U.S. units: a 6 x 4 footing turned by a slope of 0.4 on
// a tabulated curve, and a 2:1 area beside it; points start in layer 2.
// The points are written where POINTS stands.
std::string site(const std::string& points, int pointCount) {
    return "PLAN MAP SITE\n"
           "A FOOTING AND A 2:1 AREA\n"
           "1\n"
           "3 2 " + std::to_string(pointCount) + " 1\n"
           "1 2.0 110.0 1 1.0\n"
           "2 9.5 120.0 1 1.0\n"
           "3 20.0 125.0 2 1.0\n"
           "1 3\n"
           "CLAY\n"
           "0.2 0.25\n"
           "0.6 1.0\n"
           "2.0 4.0\n"
           "2 1\n"
           "SAND\n"
           "0.8\n" +
           points +
           "F1\n"
           "1 0.0 0.0 6.0 4.0 0.4 3.0 2.0\n"
           "1\n"
           "2\n"
           "1 9.0 -2.0 6.0 4.0 2.0 0.0 4.0 60.0\n";
}

std::string sitePoints() { return "1 0.0 0.0 2\n2 9.0 -2.0 2\n"; }

// 30 footings on a 6 x 5 grid over 50 ft of one layer (100 sublayers, 201
// depth points): every node costs (30 + 2) x 201 = 6432, and 16 x 14 of
// them cost 1.4 million, more than the plan view's budget.
std::string heavySite() {
    std::string text = "HEAVY SITE\nTHIRTY FOOTINGS, 100 SUBLAYERS\n1\n1 1 2 30\n1 50.0 120.0 1 1.0\n1 1\nSLOPE\n0.5\n";
    text += "1 0.0 0.0 1\n2 12.0 10.0 1\n";
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 6; ++i) {
            char line[96];
            std::snprintf(line, sizeof line, "F%d\n1 %.1f %.1f 4.0 4.0 0.0 3.0 0.0\n", j * 6 + i + 1, 12.0 * i, 10.0 * j);
            text += line;
        }
    return text + "0\n1\n";
}

RunHandle executed(const std::string& input) {
    RunHandle run(korval_run_new());
    const MemoryRun result = runInMemory(run.get(), input);
    EXPECT_EQ(result.status, 0) << result.report;
    return run;
}

uint32_t bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

std::string realText(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
    return text;
}

float parseFloat(const std::string& text) {
    float v = 0.0f;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    EXPECT_TRUE(r.ec == std::errc() && r.ptr == text.data() + text.size()) << "'" << text << "'";
    return v;
}

// The document korval run --json writes for the run.
std::string documentOf(korval_run* run, const std::string& input) {
    korval::cli::RunSummary summary;
    summary.input = input;
    summary.statusText = "0 (normal end: the analysis is complete)";
    summary.date = "2026-12-13 12:00 UTC";
    TempDir dir;
    std::FILE* f = std::fopen(dir.file("run.json").c_str(), "wb");
    EXPECT_NE(f, nullptr);
    EXPECT_TRUE(korval::cli::writeResultsJson(run, summary, f));
    std::fclose(f);
    return readFile(dir.file("run.json"));
}

std::string planOfRun(korval_run* run, const char* input) {
    korval_picture_options options{};
    options.input_name = input;
    options.date = "2026-12-13 12:00 UTC";
    Drawing d;
    EXPECT_EQ(korval_draw_run(run, KORVAL_PLAN_VIEW, &options, &d), KORVAL_OK) << d.messageText();
    return d.planText();
}

// How many elements of a class the picture holds (a map's paths are too
// long for the regular expressions of svgElements).
size_t countOf(const std::string& svg, const std::string& cls) {
    size_t n = 0;
    const std::string key = "class=\"" + cls + "\"";
    for (size_t at = svg.find(key); at != std::string::npos; at = svg.find(key, at + 1)) ++n;
    return n;
}

// Loaded areas of both groups, and two more for each node's own sums.
int areasOf(korval_run* run) {
    korval_problem p{};
    korval_run_problem(run, &p);
    return p.area_count + p.two_to_one_area_count + 2;
}

int depthPointsOf(korval_run* run) {
    korval_problem p{};
    korval_run_problem(run, &p);
    return 2 * p.sublayer_count + 1;
}

// The node counts over the site widened by an eighth of its longer side,
// then to whole multiples of the spacing.
bool gridAt(korval_run* run, double spacing, int32_t& nx, int32_t& ny) {
    double s[4];
    if (korval_map_site_extent(run, 0.0, s) != KORVAL_OK) return false;
    const double m = std::max(s[2] - s[0], s[3] - s[1]) / 8.0;
    korval_map_grid g{};
    g.spacing = spacing;
    g.x0 = std::floor((s[0] - m) / spacing) * spacing;
    g.y0 = std::floor((s[1] - m) / spacing) * spacing;
    g.x1 = std::ceil((s[2] + m) / spacing) * spacing;
    g.y1 = std::ceil((s[3] + m) / spacing) * spacing;
    MapHandle map(korval_map_new());
    return korval_map_grid_size(map.get(), run, &g, &nx, &ny) == KORVAL_OK;
}

// The next finer step of the series 1, 1.2, 1.5, 2, 2.5, 3, 4, 5, 6, 8.
double finerStep(double spacing) {
    static const double series[] = {1.0, 1.2, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0};
    const double p = std::pow(10.0, std::floor(std::log10(spacing) + 1e-9));
    const double m = spacing / p;
    for (int k = 9; k >= 0; --k)
        if (series[k] < m * (1 - 1e-9)) return series[k] * p;
    return 8.0 * p / 10.0;
}

TEST(PlanMap, FinestRoundGridWithinTheBudgetAndEveryNodeAsItsOwnRun) {
    RunHandle run = executed(site(sitePoints(), 2));
    MapHandle map(korval_map_new());
    korval_map_grid grid{};
    double cost = 0.0;
    ASSERT_EQ(korval_map_plan_grid(map.get(), run.get(), &grid, &cost), KORVAL_OK) << korval_map_error_text(map.get());
    int32_t nx = 0, ny = 0;
    ASSERT_TRUE(gridAt(run.get(), grid.spacing, nx, ny));
    const double perNode = double(areasOf(run.get())) * depthPointsOf(run.get());
    EXPECT_EQ(cost, double(nx) * ny * perNode);
    EXPECT_LE(cost, KORVAL_PLAN_MAP_BUDGET);
    EXPECT_LE(std::max(nx, ny), KORVAL_PLAN_MAP_MOST_ALONG);
    EXPECT_GE(std::max(nx, ny), KORVAL_PLAN_MAP_LEAST_ALONG);
    // The next finer step of the series would pass the budget or the most
    // nodes along a side.
    int32_t fx = 0, fy = 0;
    ASSERT_TRUE(gridAt(run.get(), finerStep(grid.spacing), fx, fy));
    EXPECT_TRUE(double(fx) * fy * perNode > KORVAL_PLAN_MAP_BUDGET || std::max(fx, fy) > KORVAL_PLAN_MAP_MOST_ALONG)
        << "spacing " << grid.spacing << " is not the finest: " << fx << " x " << fy << " nodes fit";

    ASSERT_EQ(korval_map_compute_plan(map.get(), run.get()), KORVAL_MAP_DONE) << korval_map_error_text(map.get());
    korval_map_info info{};
    ASSERT_EQ(korval_map_get_info(map.get(), &info), KORVAL_OK);
    ASSERT_EQ(info.nx, nx);
    ASSERT_EQ(info.ny, ny);
    EXPECT_EQ(info.start_layer, 2);
    const float* xs = korval_map_x(map.get());
    const float* ys = korval_map_y(map.get());
    const float* s = korval_map_settlements(map.get());
    // Every fifth node, the corners' row and column among them, against a
    // run of the same problem whose only point is that node.
    int compared = 0;
    for (int j = 0; j < info.ny; j += 5)
        for (int i = 0; i < info.nx; i += 5) {
            RunHandle alone = executed(site("1 " + realText(xs[i]) + " " + realText(ys[j]) + " 2\n", 1));
            korval_point p{};
            ASSERT_EQ(korval_run_point(alone.get(), 1, &p), KORVAL_OK);
            ASSERT_EQ(p.x, xs[i]);
            ASSERT_EQ(p.y, ys[j]);
            EXPECT_EQ(bits(s[size_t(j) * size_t(info.nx) + size_t(i)]), bits(p.total_settlement))
                << "node (" << xs[i] << ", " << ys[j] << ")";
            ++compared;
        }
    EXPECT_GE(compared, 9);

    // The plan view draws that map: its grid, its bands and its lines.
    const std::string svg = planOfRun(run.get(), "site.dat");
    EXPECT_NE(svg.find("Map: " + std::to_string(nx) + " x " + std::to_string(ny) + " nodes, every "), std::string::npos);
    EXPECT_GT(countOf(svg, "map-band"), 0u);
    EXPECT_GT(countOf(svg, "contour"), 0u);
    EXPECT_TRUE(svgTexts(svg, "no-contours").empty());
    EXPECT_EQ(svg.find("No contours"), std::string::npos);
}

TEST(PlanMap, OverTheBudgetNoContoursAndTheLegendSaysHowToGetThem) {
    RunHandle run = executed(heavySite());
    MapHandle map(korval_map_new());
    korval_map_grid grid{};
    double cost = 0.0;
    ASSERT_EQ(korval_map_plan_grid(map.get(), run.get(), &grid, &cost), KORVAL_MAP_OVER_BUDGET);
    EXPECT_GT(cost, KORVAL_PLAN_MAP_BUDGET);
    const std::string why = korval_map_error_text(map.get());
    EXPECT_NE(why.find("nodes x (30 areas + 2) x 201 depth points is more than 800000"), std::string::npos) << why;
    // Nothing is computed, and the map is left empty.
    ASSERT_EQ(korval_map_compute_plan(map.get(), run.get()), KORVAL_MAP_OVER_BUDGET);
    korval_map_info info{};
    ASSERT_EQ(korval_map_get_info(map.get(), &info), KORVAL_OK);
    EXPECT_EQ(info.nx, 0);
    EXPECT_EQ(korval_map_settlements(map.get()), nullptr);
    EXPECT_EQ(korval_map_error_text(map.get()), why);

    const std::string svg = planOfRun(run.get(), "heavy.dat");
    EXPECT_EQ(countOf(svg, "map-band"), 0u);
    EXPECT_EQ(countOf(svg, "contour"), 0u);
    EXPECT_EQ(svgTexts(svg, "no-contours"), (std::vector<std::string>{"No contours:", "settlements are known", "at the points only.",
                                                                      "A map computes them:", "korval map INPUT"}));
    EXPECT_NE(svg.find("No contours, differential settlements or angular distortions: a map of the site would cost more"),
              std::string::npos);
    EXPECT_EQ(svg.find("differential settlement between"), std::string::npos);

    // The calculation report says the same, in the plan view's words.
    korval_buffer page{};
    ASSERT_EQ(korval_report_html(run.get(), nullptr, 0, nullptr, &page), KORVAL_OK);
    const std::string html(page.data, page.length);
    korval_buffer_free(&page);
    EXPECT_NE(html.find("<li>No contours, differential settlements or angular distortions: " + why), std::string::npos);
    EXPECT_EQ(html.find("neighbouring"), std::string::npos);
}

TEST(PlanMap, TheDocumentCarriesTheMapAndRedrawsThePlanViewByteForByte) {
    struct Case {
        const char* what;
        std::string input;
        bool computed;
    } cases[] = {{"a site within the budget", site(sitePoints(), 2), true}, {"a site over it", heavySite(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunHandle run = executed(c.input);
        const std::string document = documentOf(run.get(), "site.dat");
        const nlohmann::json doc = nlohmann::json::parse(document);
        ASSERT_TRUE(doc.contains("map"));
        const nlohmann::json& m = doc["map"];
        ASSERT_EQ(m["computed"].get<bool>(), c.computed);
        MapHandle map(korval_map_new());
        const int outcome = korval_map_compute_plan(map.get(), run.get());
        if (c.computed) {
            ASSERT_EQ(outcome, KORVAL_MAP_DONE);
            korval_map_info info{};
            korval_map_get_info(map.get(), &info);
            ASSERT_EQ(m["nx"].get<int>(), info.nx);
            ASSERT_EQ(m["ny"].get<int>(), info.ny);
            ASSERT_EQ(m["x"].size(), size_t(info.nx));
            ASSERT_EQ(m["settlement"].size(), size_t(info.ny));
            // Every value as the map holds it, to the bit.
            const std::string text = document.substr(document.find("\"settlement\": [", document.find("\"map\"")));
            const float* s = korval_map_settlements(map.get());
            for (int j = 0; j < info.ny; ++j)
                for (int i = 0; i < info.nx; ++i) {
                    const std::string written = m["settlement"][size_t(j)][size_t(i)].dump();
                    EXPECT_EQ(bits(parseFloat(written)), bits(s[size_t(j) * size_t(info.nx) + size_t(i)]))
                        << "node " << i << ", " << j << ": " << written;
                    EXPECT_EQ(m["out_of_range"][size_t(j)][size_t(i)].get<bool>(),
                              korval_map_out_of_range(map.get())[size_t(j) * size_t(info.nx) + size_t(i)] != 0);
                }
        } else {
            ASSERT_EQ(outcome, KORVAL_MAP_OVER_BUDGET);
            EXPECT_EQ(m["reason"].get<std::string>(), korval_map_error_text(map.get()));
        }
        Drawing again;
        ASSERT_EQ(korval_draw_document(document.data(), document.size(), KORVAL_PLAN_VIEW, nullptr, &again), KORVAL_OK)
            << again.messageText();
        EXPECT_TRUE(again.planText() == planOfRun(run.get(), "site.dat")) << "the plan view drawn again differs";
    }
}

TEST(PlanMap, ADocumentsMapThatNoRunWroteIsRefusedNamingTheKey) {
    RunHandle run = executed(site(sitePoints(), 2));
    const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(documentOf(run.get(), "site.dat"));
    auto draw = [](const nlohmann::ordered_json& d, Drawing& out) {
        const std::string text = d.dump(1);
        return korval_draw_document(text.data(), text.size(), KORVAL_PLAN_VIEW, nullptr, &out);
    };

    // A document from before the plan view computed a map: drawn, with no
    // contours, saying why.
    nlohmann::ordered_json old = doc;
    old.erase("map");
    Drawing oldDrawing;
    ASSERT_EQ(draw(old, oldDrawing), KORVAL_OK) << oldDrawing.messageText();
    EXPECT_EQ(countOf(oldDrawing.planText(), "contour"), 0u);
    EXPECT_NE(oldDrawing.planText().find("the document holds no map"), std::string::npos);

    const struct Case {
        const char* what;
        std::function<void(nlohmann::ordered_json&)> change;
        const char* message;
    } cases[] = {
        {"no computed flag", [](auto& m) { m.erase("computed"); }, "key 'map.computed' is missing"},
        {"no reason", [](auto& m) { m = {{"computed", false}}; }, "key 'map.reason' is missing"},
        {"positions that go back", [](auto& m) { std::swap(m["x"][0], m["x"][1]); }, "key 'map.x[1]' holds a position not above"},
        {"one position", [](auto& m) { m["y"] = {1.0}; }, "key 'map.y' holds 1 values; expected 2 to 50"},
        {"more nodes along a side than a run maps", [](auto& m) {
             nlohmann::ordered_json xs = nlohmann::ordered_json::array();
             for (int i = 0; i < 51; ++i) xs.push_back(i);
             m["x"] = xs;
         }, "key 'map.x' holds 51 values; expected 2 to 50"},
        {"a row missing", [](auto& m) { m["settlement"].erase(m["settlement"].size() - 1); }, "key 'map.settlement' holds"},
        {"a value missing", [](auto& m) { m["settlement"][1].erase(0); }, "key 'map.settlement[1]' holds"},
        {"a flag that is a number", [](auto& m) { m["out_of_range"][0][2] = 1; }, "key 'map.out_of_range[0][2]' holds a number"},
        {"a map that is a list", [](auto& m) { m = nlohmann::ordered_json::array(); }, "key 'map' holds an array"},
    };
    for (const Case& c : cases) {
        nlohmann::ordered_json changed = doc;
        c.change(changed["map"]);
        Drawing d;
        EXPECT_EQ(draw(changed, d), KORVAL_ERROR_REFUSED) << c.what;
        EXPECT_NE(d.messageText().find(c.message), std::string::npos) << c.what << ": " << d.messageText();
        EXPECT_EQ(d.plan.data, nullptr) << c.what;
    }
    // More values than the largest plan view map holds: refused while read.
    nlohmann::ordered_json huge = doc;
    huge["map"]["settlement"] = nlohmann::ordered_json::array();
    for (int j = 0; j < 120; ++j) huge["map"]["settlement"].push_back(std::vector<double>(60, 1.0));
    Drawing d;
    EXPECT_EQ(draw(huge, d), KORVAL_ERROR_REFUSED);
    EXPECT_NE(d.messageText().find("key 'map' holds more than 5200 values"), std::string::npos) << d.messageText();
}

}  // namespace
