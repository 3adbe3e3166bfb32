// The pictures' C API (korval/pictures.h): the same pictures from a run, from
// its JSON document and from the command line, byte for byte; and every
// misuse a defined error that leaves nothing to free wrongly.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "korval/api.h"
#include "korval/pictures.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace korval::testing;

namespace {

// A drawing freed with the test.
struct Drawing : korval_drawing {
    // Value-initialising the C base leaves every buffer pointer null, so the destructor can free a
    // drawing that a failing call never filled, and the tests can check `data == nullptr` after an
    // error.
    Drawing() : korval_drawing{} {}
    // This frees at scope end even after the test has already freed the drawing by hand. The
    // `twice` case below shows that a free nulls the pointers, so a later free has nothing left to
    // release.
    ~Drawing() { korval_drawing_free(this); }
    // Copying is deleted so that two objects never free the same library buffers.
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;
};

// A null buffer reads as an empty string rather than being dereferenced. `length` bounds the copy,
// so the text ends where the library says it does, not at the first NUL.
std::string text(const korval_buffer& b) { return b.data ? std::string(b.data, b.length) : std::string(); }

// This must equal the heading date the command line prints under the epoch set below, or the
// byte-for-byte comparisons fail on the heading alone.
const char* const Date = "2023-11-14 22:13 UTC";  // SOURCE_DATE_EPOCH=1700000000 as korval run dates it

#ifdef KORVAL_CLI_PATH
// The command runs through the shell.
int shell(const std::string& command) {
    const int rc = std::system(command.c_str());
    // Only a normal exit gives its exit code; anything else gives -1, so a command killed by a
    // signal is never taken for an exit code of 0.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}
#endif

}  // namespace

#ifdef KORVAL_CLI_PATH
// For every example and fixture that ends normally: korval run draws both
// pictures and writes its JSON document; the library draws the same bytes
// from a run of its own (named and dated as the command line names and dates
// it) and from that document, both pictures at once or one at a time.
TEST(PicturesApi, RunDocumentAndCommandLineDrawTheSameBytes) {
    // The epoch is set before any command runs so the child process inherits it; overwrite is 1,
    // so an epoch already in the environment is replaced.
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    // `drawn` counts the inputs actually compared. The final check of at least 9 keeps the test
    // from passing when every input was skipped.
    int drawn = 0;
    for (const fs::path& input : exampleAndFixtureInputs()) {
        SCOPED_TRACE(input.string());
        RunHandle run(korval_run_new());
        // Inputs whose in-memory run ends with a nonzero status are skipped, since only a run that
        // ends normally has pictures to compare.
        if (runInMemory(run.get(), readFile(input.string())).status != 0) continue;
        ++drawn;
        TempDir dir;
        // The command line writes STEM.svg, STEM.profiles.svg and any further profile pages into
        // the directory, plus the JSON document at run.json; -q keeps its console quiet.
        ASSERT_EQ(shell(std::string(KORVAL_CLI_PATH) + " run '" + input.string() + "' -o '" + dir.path() + "' --json '" +
                        dir.file("run.json") + "' -q"),
                  0);
        const std::string stem = input.stem().string();
        const std::string plan = readFile(dir.file(stem + ".svg"));
        const std::string profiles = readFile(dir.file(stem + ".profiles.svg"));
        // An empty file would make every later equality hold trivially against an empty drawing,
        // so both must have content.
        ASSERT_FALSE(plan.empty() || profiles.empty());

        // Zero-initialised, so every option other than the name and date keeps its default.
        korval_picture_options options{};
        const std::string name = input.string();
        // `name` outlives the drawing calls, because `options` only points into it.
        options.input_name = name.c_str();
        options.date = Date;
        Drawing both;
        ASSERT_EQ(korval_draw_run(run.get(), KORVAL_BOTH_PICTURES, &options, &both), KORVAL_OK);
        EXPECT_TRUE(text(both.plan) == plan) << "plan view from the run";
        EXPECT_TRUE(text(both.profiles) == profiles) << "depth profiles from the run";
        EXPECT_EQ(both.plan.length, plan.size());
        // The library places a NUL one past `length`, so the data can also be used as a C string;
        // `length` itself excludes that NUL.
        EXPECT_EQ(both.plan.data[both.plan.length], '\0');
        Drawing planOnly;
        ASSERT_EQ(korval_draw_run(run.get(), KORVAL_PLAN_VIEW, &options, &planOnly), KORVAL_OK);
        EXPECT_TRUE(text(planOnly.plan) == plan);
        // Asking for the plan view alone leaves the profiles buffer unallocated.
        EXPECT_EQ(planOnly.profiles.data, nullptr);

        // The document carries its own heading: no options needed.
        const std::string document = readFile(dir.file("run.json"));
        Drawing fromDocument;
        // On failure the drawing's message is printed, so the reason the document was refused
        // shows in the test output.
        ASSERT_EQ(korval_draw_document(document.data(), document.size(), KORVAL_BOTH_PICTURES, nullptr, &fromDocument),
                  KORVAL_OK)
            << text(fromDocument.message);
        EXPECT_TRUE(text(fromDocument.plan) == plan) << "plan view from the document";
        EXPECT_TRUE(text(fromDocument.profiles) == profiles) << "depth profiles from the document";
        // The document must report the same units and counts as the run itself, not only the same
        // bytes.
        EXPECT_EQ(fromDocument.units, both.units);
        EXPECT_EQ(fromDocument.point_count, both.point_count);
        EXPECT_EQ(fromDocument.area_count, both.area_count);

        // Every page of the profiles, six points a page: page 1 is the
        // picture above, page K the run's INPUT.profiles-K.svg, from the run
        // and from the document alike; no file beyond the last page.
        const int expectedPages = both.point_count == 0 ? 1 : (both.point_count + 5) / 6;
        // The loop runs one page past the last to check the refusal. For example, 7 points give
        // (7+5)/6 = 2 pages, so pages 1 to 3 are asked for; 0 points still give one page.
        for (int page = 1; page <= expectedPages + 1; ++page) {
            SCOPED_TRACE("page " + std::to_string(page));
            // Page 1 is the unnumbered STEM.profiles.svg; page K from 2 on is STEM.profiles-K.svg.
            const std::string file = dir.file(stem + (page == 1 ? std::string(".profiles.svg") : ".profiles-" + std::to_string(page) + ".svg"));
            Drawing fromRun, fromDoc;
            // The counts start at -1 so the checks below can see that each call wrote the page
            // count.
            int runPages = -1, docPages = -1;
            const int code = korval_draw_run_page(run.get(), KORVAL_DEPTH_PROFILES, page, &options, &fromRun, &runPages);
            // The document must give the same result code as the run for every page, the refused
            // one included.
            EXPECT_EQ(korval_draw_document_page(document.data(), document.size(), KORVAL_DEPTH_PROFILES, page, nullptr, &fromDoc, &docPages), code);
            // The page count is written even when the page asked for is refused.
            EXPECT_EQ(runPages, expectedPages);
            EXPECT_EQ(docPages, expectedPages);
            if (page > expectedPages) {
                EXPECT_EQ(code, KORVAL_ERROR_ARGUMENT);
                EXPECT_EQ(fromRun.profiles.data, nullptr);
                // The refusal names how many pages there are, for the caller's message.
                EXPECT_NE(text(fromRun.message).find("they have " + std::to_string(expectedPages) + " page"), std::string::npos)
                    << text(fromRun.message);
                EXPECT_FALSE(fs::exists(file));
                continue;
            }
            ASSERT_EQ(code, KORVAL_OK) << text(fromRun.message);
            const std::string written = readFile(file);
            EXPECT_FALSE(written.empty());
            EXPECT_TRUE(text(fromRun.profiles) == written);
            EXPECT_TRUE(text(fromDoc.profiles) == written);
        }

        // Every page from the document read once, in order, with the plan view.
        struct Collected {
            // These are the pages received, in order.
            std::vector<std::string> pages;
            // This is the page count the callback last reported.
            int count = 0;
            // The callback asks to stop once this many pages are collected; 1000 is never reached
            // here, so `all` receives every page.
            std::size_t stopAfter = 1000;
        } all, first;
        first.stopAfter = 1;
        // A lambda with no capture converts to the C function pointer. Its state travels through
        // `user`, and it checks that pages arrive numbered from 1 upward, each ending in a NUL.
        const korval_page_fn collect = [](int page, int count, const char* svg, size_t length, void* user) -> int {
            auto& c = *static_cast<Collected*>(user);
            EXPECT_EQ(page, static_cast<int>(c.pages.size()) + 1);
            EXPECT_EQ(svg[length], '\0');
            c.pages.emplace_back(svg, length);
            c.count = count;
            // Returning 1 stops the walk after the current page; returning 0 asks for the next
            // one.
            return c.pages.size() >= c.stopAfter ? 1 : 0;
        };
        Drawing withPlan;
        // With both pictures asked for, the plan view lands in the drawing while every profile
        // page goes only to the callback, so the drawing's profiles stay null.
        ASSERT_EQ(korval_draw_document_pages(document.data(), document.size(), KORVAL_BOTH_PICTURES, nullptr, collect, &all, &withPlan),
                  KORVAL_OK);
        EXPECT_TRUE(text(withPlan.plan) == plan);
        EXPECT_EQ(withPlan.profiles.data, nullptr);
        EXPECT_EQ(all.count, expectedPages);
        ASSERT_EQ(static_cast<int>(all.pages.size()), expectedPages);
        for (int page = 1; page <= expectedPages; ++page)
            EXPECT_TRUE(all.pages[static_cast<std::size_t>(page - 1)] ==
                        readFile(dir.file(stem + (page == 1 ? std::string(".profiles.svg") : ".profiles-" + std::to_string(page) + ".svg"))))
                << page;
        Drawing stopped;
        // Stopping early is not an error: the call still returns KORVAL_OK, having delivered
        // exactly one page.
        EXPECT_EQ(korval_draw_document_pages(document.data(), document.size(), KORVAL_DEPTH_PROFILES, nullptr, collect, &first, &stopped),
                  KORVAL_OK);
        EXPECT_EQ(first.pages.size(), 1u);
        Drawing noCallback;
        // Profiles asked for with no callback to receive them is a null error.
        EXPECT_EQ(korval_draw_document_pages(document.data(), document.size(), KORVAL_DEPTH_PROFILES, nullptr, nullptr, nullptr, &noCallback),
                  KORVAL_ERROR_NULL);
        Drawing planOnlyNoCallback;
        // The plan view alone needs no callback, so a null one is accepted.
        EXPECT_EQ(korval_draw_document_pages(document.data(), document.size(), KORVAL_PLAN_VIEW, nullptr, nullptr, nullptr, &planOnlyNoCallback),
                  KORVAL_OK);
        EXPECT_TRUE(text(planOnlyNoCallback.plan) == plan);
    }
    EXPECT_GE(drawn, 9);
}
#endif

TEST(PicturesApi, MisuseIsADefinedErrorWithNothingToFree) {
    RunHandle run(korval_run_new());
    // `run` is the one run that ends normally. The runs below stand for each state that cannot be
    // drawn: never given input, only read, or failed.
    ASSERT_EQ(runInMemory(run.get(), readFile(std::string(KORVAL_SOURCE_DIR) + "/examples/square_footing.dat")).status, 0);
    RunHandle unrun(korval_run_new());
    RunHandle readOnly(korval_run_new());
    const std::string example = readFile(std::string(KORVAL_SOURCE_DIR) + "/examples/square_footing.dat");
    ASSERT_EQ(korval_run_set_input_text(readOnly.get(), "square_footing.dat", example.data(), example.size()), KORVAL_OK);
    // This run has read its input but was never executed, so drawing it is a state error.
    ASSERT_EQ(korval_run_read(readOnly.get()), 0);
    RunHandle failed(korval_run_new());
    // Text that is not an input ends the run with status 14, which leaves it without results to
    // draw.
    ASSERT_EQ(runInMemory(failed.get(), "NOT AN INPUT\n").status, 14);
    const char* const titles[] = {"A", nullptr};
    korval_picture_options si{}, badUnits{}, negativeTitles{}, nullTitles{}, titled{};
    si.units = KORVAL_UNITS_SI;
    // The value 3 is outside the known unit systems.
    badUnits.units = 3;
    negativeTitles.title_line_count = -1;
    // The count is 1 but `title_lines` is still null, so this is a null error rather than an
    // argument error.
    nullTitles.title_line_count = 1;
    titled.title_lines = titles;
    titled.title_line_count = 2;  // a NULL line is an empty one
    const struct Case {
        const char* what;
        const korval_run* run;
        int pictures;
        const korval_picture_options* options;
        int code;
    } cases[] = {
        {"no run", nullptr, KORVAL_PLAN_VIEW, nullptr, KORVAL_ERROR_NULL},
        {"no picture", run.get(), 0, nullptr, KORVAL_ERROR_ARGUMENT},
        {"an unknown picture", run.get(), 4, nullptr, KORVAL_ERROR_ARGUMENT},
        {"units the run contradicts", run.get(), KORVAL_PLAN_VIEW, &si, KORVAL_ERROR_ARGUMENT},
        {"an unknown unit system", run.get(), KORVAL_PLAN_VIEW, &badUnits, KORVAL_ERROR_ARGUMENT},
        {"a negative title count", run.get(), KORVAL_PLAN_VIEW, &negativeTitles, KORVAL_ERROR_ARGUMENT},
        {"title lines missing", run.get(), KORVAL_PLAN_VIEW, &nullTitles, KORVAL_ERROR_NULL},
        {"a run not executed", unrun.get(), KORVAL_PLAN_VIEW, nullptr, KORVAL_ERROR_STATE},
        {"a run only read", readOnly.get(), KORVAL_BOTH_PICTURES, nullptr, KORVAL_ERROR_STATE},
        {"a run that ended with status 14", failed.get(), KORVAL_PLAN_VIEW, nullptr, KORVAL_ERROR_STATE},
        {"title lines given", run.get(), KORVAL_BOTH_PICTURES, &titled, KORVAL_OK},
    };
    // Each case checks the code and also that a failure leaves no buffer. Profiles appear only
    // when both pictures succeed, since no case here asks for them alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Drawing d;
        EXPECT_EQ(korval_draw_run(c.run, c.pictures, c.options, &d), c.code);
        EXPECT_EQ(d.plan.data != nullptr, c.code == KORVAL_OK);
        EXPECT_EQ(d.profiles.data != nullptr, c.code == KORVAL_OK && c.pictures == KORVAL_BOTH_PICTURES);
    }
    // A null destination drawing is a null error even for a valid run.
    EXPECT_EQ(korval_draw_run(run.get(), KORVAL_PLAN_VIEW, nullptr, nullptr), KORVAL_ERROR_NULL);

    // Pages: none below 1, whichever picture; the count is said whenever
    // the run has results, and is 0 when it has none.
    const struct PageCase {
        const char* what;
        const korval_run* run;
        // `count` is the page count the call is expected to write: 1 for the example run, 0 for
        // the run with no results.
        int pictures, page, code, count;
    } pageCases[] = {
        {"page 0", run.get(), KORVAL_DEPTH_PROFILES, 0, KORVAL_ERROR_ARGUMENT, 1},
        {"a negative page, plan view only", run.get(), KORVAL_PLAN_VIEW, -3, KORVAL_ERROR_ARGUMENT, 1},
        {"page 2 of 1", run.get(), KORVAL_BOTH_PICTURES, 2, KORVAL_ERROR_ARGUMENT, 1},
        {"page 2 when only the plan view is drawn", run.get(), KORVAL_PLAN_VIEW, 2, KORVAL_OK, 1},
        {"page 1", run.get(), KORVAL_DEPTH_PROFILES, 1, KORVAL_OK, 1},
        {"a run not executed", unrun.get(), KORVAL_DEPTH_PROFILES, 1, KORVAL_ERROR_STATE, 0},
    };
    for (const PageCase& c : pageCases) {
        SCOPED_TRACE(c.what);
        Drawing d;
        // Starting at -1 makes the check see whether the count was written at all.
        int count = -1;
        EXPECT_EQ(korval_draw_run_page(c.run, c.pictures, c.page, nullptr, &d, &count), c.code);
        EXPECT_EQ(count, c.count);
        // The bitwise test treats KORVAL_BOTH_PICTURES as including the profiles. A page number
        // below 1 is refused for any picture, but a page past the end is refused only when the
        // profiles are drawn.
        EXPECT_EQ(d.profiles.data != nullptr, c.code == KORVAL_OK && (c.pictures & KORVAL_DEPTH_PROFILES) != 0);
        Drawing noCount;
        // A null count pointer is accepted and changes nothing about the result code.
        EXPECT_EQ(korval_draw_run_page(c.run, c.pictures, c.page, nullptr, &noCount, nullptr), c.code);
    }

    // The units are said even when they contradict, for the caller's message.
    Drawing contradicted;
    // The SI options contradict this U.S.-unit run.
    ASSERT_EQ(korval_draw_run(run.get(), KORVAL_PLAN_VIEW, &si, &contradicted), KORVAL_ERROR_ARGUMENT);
    // The run's own units are still reported on that error, so a caller can word its message.
    EXPECT_EQ(contradicted.units, KORVAL_UNITS_US);
    EXPECT_NE(text(contradicted.message).find("contradict the run, whose run used U.S. units"), std::string::npos)
        << text(contradicted.message);

    // Freeing is harmless on an empty result and twice.
    korval_drawing empty{};
    // Freeing a zeroed drawing or buffer, or a null pointer, is a no-op.
    korval_drawing_free(&empty);
    korval_drawing_free(nullptr);
    korval_buffer none{};
    korval_buffer_free(&none);
    korval_buffer_free(nullptr);
    Drawing twice;
    ASSERT_EQ(korval_draw_run(run.get(), KORVAL_PLAN_VIEW, nullptr, &twice), KORVAL_OK);
    // This free nulls the pointers (checked next), so the second free and the destructor's later
    // free find nothing to release.
    korval_drawing_free(&twice);
    EXPECT_EQ(twice.plan.data, nullptr);
    korval_drawing_free(&twice);
}

// A run may end normally with nothing below the surface (every layer's
// bottom at 0: no sublayer) or no settlement point: it has results all the
// same, and both pictures are drawn (the areas alone).
TEST(PicturesApi, ARunWithoutSublayersOrPointsIsDrawn) {
    std::string input = readFile(std::string(KORVAL_SOURCE_DIR) + "/examples/square_footing.dat");
    const struct {
        const char* what;
        const char* from;
        const char* to;
    } cases[] = {
        {"no sublayer", "1 10.0 120.0 1 1.0", "1 0.0 120.0 1 1.0"},
        {"no point", "2 2 3 1 ", "2 2 0 1 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string changed = input;
        // The text is asserted present first, so a changed example fails here instead of being
        // silently left unedited.
        ASSERT_NE(changed.find(c.from), std::string::npos);
        changed.replace(changed.find(c.from), std::string(c.from).size(), c.to);
        if (std::string(c.what) == "no sublayer") {
            const std::string second = "2 30.0 125.0 2 1.0";
            // The second record gets the same change, so no layer keeps a bottom below 0.
            changed.replace(changed.find(second), second.size(), "2 0.0 125.0 2 1.0");
        } else {
            // This deletes the three records beginning 1, 2 and 3, each from its start through its
            // LF: the length is the position of the next '\n' plus 1, minus the start.
            for (const char* line : {"1 0.0 0.0 1 ", "2 5.0 0.0 1 ", "3 5.0 5.0 1 "})
                changed.erase(changed.find(line), changed.find('\n', changed.find(line)) + 1 - changed.find(line));
        }
        RunHandle run(korval_run_new());
        // The edited input must still end normally for the run to have results.
        ASSERT_EQ(runInMemory(run.get(), changed).status, 0);
        Drawing d;
        ASSERT_EQ(korval_draw_run(run.get(), KORVAL_BOTH_PICTURES, nullptr, &d), KORVAL_OK) << text(d.message);
        EXPECT_NE(text(d.plan).find("<svg"), std::string::npos);
        EXPECT_NE(text(d.plan).find("</svg>"), std::string::npos);
        EXPECT_NE(text(d.profiles).find("</svg>"), std::string::npos);
    }
}

TEST(PicturesApi, DocumentsAndPlotDataRefusedWithAMessage) {
    // This is a small plot data file with CRLF line ends; its fifth line holds asterisks in place
    // of a value.
    const std::string plot = "LDS\r\n           0\r\n           1\r\n# 01\r\n      1.0  2.0  ***\r\nEND\r\n";
    korval_picture_options us{};
    us.units = KORVAL_UNITS_US;
    // `source_name` prefixes the messages, giving "site.plt line N:".
    us.source_name = "site.plt";
    korval_picture_options named{};
    named.source_name = "doc.json";
    const struct Case {
        const char* what;
        bool document;
        std::string text;
        const korval_picture_options* options;
        int code;
        const char* message;  // a part of it
    } cases[] = {
        {"not JSON", true, "{ oops", &named, KORVAL_ERROR_REFUSED, "doc.json line 1: not a JSON document"},
        {"empty", true, "", &named, KORVAL_ERROR_REFUSED, "doc.json line 1: not a JSON document"},
        {"another kind of document", true, "{\"schema\": \"x\"}", nullptr, KORVAL_ERROR_REFUSED,
         "document: schema 'x' is not korval-run/1"},
        {"a plot data file without units", false, plot, nullptr, KORVAL_ERROR_ARGUMENT, "units are required"},
        {"a malformed plot data file", false, "LDS\r\nX\r\n", &us, KORVAL_ERROR_REFUSED, "site.plt line 2:"},
        // A value held as asterisks is drawn without it, and said.
        {"a plot data file with asterisks", false, plot, &us, KORVAL_OK, "site.plt line 5:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Drawing d;
        // Document cases ask for both pictures; plot data goes through its own call, which takes
        // no picture selector.
        const int code = c.document
                             ? korval_draw_document(c.text.data(), c.text.size(), KORVAL_BOTH_PICTURES, c.options, &d)
                             : korval_draw_plot_data(c.text.data(), c.text.size(), c.options, &d);
        EXPECT_EQ(code, c.code);
        EXPECT_NE(text(d.message).find(c.message), std::string::npos) << text(d.message);
        // Every message, even on success, is a single line: its first '\n' is its last character.
        EXPECT_EQ(text(d.message).find('\n'), text(d.message).size() - 1) << "one line, ending in a line end";
        EXPECT_EQ(d.plan.data != nullptr, code == KORVAL_OK);
        // No case here yields depth profiles: the plot data call never gives them, and every
        // document case here is refused.
        EXPECT_EQ(d.profiles.data, nullptr);
    }
    Drawing d;
    // Null text with a nonzero length is a null error.
    EXPECT_EQ(korval_draw_document(nullptr, 3, KORVAL_PLAN_VIEW, nullptr, &d), KORVAL_ERROR_NULL);
    EXPECT_EQ(korval_draw_plot_data(plot.data(), plot.size(), &us, nullptr), KORVAL_ERROR_NULL);
}

TEST(PicturesApi, CalculationReportTakesTheFindingsGivenAndRefusesMisuse) {
    RunHandle run(korval_run_new());
    ASSERT_EQ(runInMemory(run.get(), readFile(std::string(KORVAL_SOURCE_DIR) + "/examples/square_footing.dat")).status, 0);
    RunHandle unrun(korval_run_new());
    // The finding's text holds '<', '>' and '&', so the check below can see them escaped.
    const korval_diagnostic finding{"input.dat", 7, KORVAL_WARNING, "some-check", "A <finding> & its text."};
    const struct Case {
        const char* what;
        const korval_run* run;
        const korval_diagnostic* findings;
        int count;
        int code;
    } cases[] = {
        {"no run", nullptr, nullptr, 0, KORVAL_ERROR_NULL},
        {"findings missing", run.get(), nullptr, 1, KORVAL_ERROR_NULL},
        {"a negative count", run.get(), &finding, -1, KORVAL_ERROR_ARGUMENT},
        {"a run not executed", unrun.get(), nullptr, 0, KORVAL_ERROR_STATE},
        {"no findings", run.get(), nullptr, 0, KORVAL_OK},
        {"a finding", run.get(), &finding, 1, KORVAL_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Zeroed so that freeing after a failed call is harmless.
        korval_buffer page{};
        EXPECT_EQ(korval_report_html(c.run, c.findings, c.count, nullptr, &page), c.code);
        EXPECT_EQ(page.data != nullptr, c.code == KORVAL_OK);
        const std::string html = text(page);
        // The buffer is freed right after it is copied, before any check can return early.
        korval_buffer_free(&page);
        if (c.code != KORVAL_OK) continue;
        // The report page must contain no script element.
        EXPECT_EQ(html.find("<script"), std::string::npos);
        // The finding escaped, with its line and severity; none said when none was given.
        EXPECT_EQ(html.find("line 7, warning: A &lt;finding&gt; &amp; its text. [some-check]") != std::string::npos,
                  c.count == 1);
        // Exactly one of the two texts appears: the finding when one was given, or the no-findings
        // sentence when the count is 0.
        EXPECT_EQ(html.find("found nothing to report") != std::string::npos, c.count == 0);
    }
    // A null output buffer is a null error.
    EXPECT_EQ(korval_report_html(run.get(), nullptr, 0, nullptr, nullptr), KORVAL_ERROR_NULL);
}
