// The promises of a handle under reuse and misuse: each execute, read and
// check starts from nothing, every text handed out stays valid whatever the
// setters do until the next run, and a console callback cannot reach into
// its own handle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "korval/api.h"
#include "test_support.h"

using namespace korval::testing;

namespace {

std::string fixture(const std::string& name) { return readFile(std::string(KORVAL_TEST_DATA) + "/e2e/" + name + "/input.dat"); }

// A malformed unit weight on line 5: status 14 with every text of an input
// error.
const std::string Malformed = "T1\nT2\n1\n1 1 1 0\n1 5.0 1.2.3 1 1.0\n";

enum class Call { Execute, Read, Check };

// One run of a handle: its whole description and the call. Every kind sets
// every part of the description, so that a handle reused for it is
// described exactly as a fresh one.
struct RunKind {
    const char* name;
    Call call;
    std::string input;
    int ending;               // the status it ends with
    bool reportToMissingDir;  // the report cannot be opened: status 15
};

std::vector<RunKind> runKinds() {
    const std::string normal = fixture("warnings_us");  // status 0, with warnings
    // A curve of 50 pairs, then a complete problem: 11 for a run and a read.
    std::string longCurve = "T\nT\n1\n1 2 1 0\n1 5.0 120.0 2 1.0\n1 50\nLONG\n";
    for (int k = 1; k <= 50; ++k) longCurve += std::to_string(k) + " " + std::to_string(k * 10) + "\n";
    longCurve += "2 1\nSHORT\n1.5\n1 0 0 1\n0\n1\n";
    const std::string areaErrors = fixture("end_area_errors");
    return {
        {"execute 0", Call::Execute, normal, 0, false},
        {"execute 11", Call::Execute, longCurve, 11, false},
        {"execute 12", Call::Execute, areaErrors, 12, false},
        {"execute 13", Call::Execute, fixture("end_zero_pressure"), 13, false},
        {"execute 14", Call::Execute, Malformed, 14, false},
        {"execute 15", Call::Execute, normal, 15, true},
        {"read 0", Call::Read, normal, 0, false},
        {"read 11", Call::Read, longCurve, 11, false},
        {"read 12", Call::Read, areaErrors, 12, false},
        {"read 14", Call::Read, Malformed, 14, false},
        {"check 0", Call::Check, normal, 0, false},
        {"check 11", Call::Check, longCurve, 11, false},
        {"check 12", Call::Check, areaErrors, 12, false},
        {"check 14", Call::Check, Malformed, 14, false},
    };
}

const std::string MissingDir = "/nonexistent-korval-dir/sub/report.rpt";

int perform(korval_run* run, const RunKind& kind) {
    EXPECT_EQ(korval_run_set_input_text(run, "problem.dat", kind.input.data(), kind.input.size()), KORVAL_OK);
    EXPECT_EQ(korval_run_set_output(run, KORVAL_REPORT, kind.reportToMissingDir ? MissingDir.c_str() : "report.out",
                                    kind.reportToMissingDir ? KORVAL_TO_FILE : KORVAL_TO_MEMORY),
              KORVAL_OK);
    EXPECT_EQ(korval_run_set_output(run, KORVAL_PLOT, "plot.out", KORVAL_TO_MEMORY), KORVAL_OK);
    EXPECT_EQ(korval_run_set_output(run, KORVAL_TRACE, "trace.out", KORVAL_TO_MEMORY), KORVAL_OK);
    EXPECT_EQ(korval_run_set_date(run, 2025, 1, 2, 3, 4, 5), KORVAL_OK);
    switch (kind.call) {
        case Call::Execute: return korval_run_execute(run);
        case Call::Read: return korval_run_read(run);
        case Call::Check: {
            const int found = korval_run_check(run);
            EXPECT_GE(found, 0) << kind.name;
            return korval_run_status(run);
        }
    }
    return -100;
}

template <typename T>
std::string bytesOf(const T& value) {
    const auto* p = reinterpret_cast<const unsigned char*>(&value);
    std::string hex;
    char two[3];
    for (size_t k = 0; k < sizeof value; ++k) {
        std::snprintf(two, sizeof two, "%02x", p[k]);
        hex += two;
    }
    return hex;
}

std::string text(const char* t) { return t == nullptr ? "<NULL>" : "'" + std::string(t) + "'"; }

// Everything the accessors say about a handle, one line each; positions one
// past every count are asked too.
std::string everyAccessor(const korval_run* run) {
    std::ostringstream s;
    s << "status " << korval_run_status(run) << "\nerror " << text(korval_run_error_text(run)) << "\n";
    for (int which : {KORVAL_REPORT, KORVAL_PLOT, KORVAL_TRACE}) {
        size_t n = 99;
        const char* out = korval_run_output(run, which, &n);
        s << "output " << which << " " << n << " " << (out == nullptr ? "<NULL>" : std::string(out, n)) << "\n";
    }
    korval_input_error e{};
    const int erc = korval_run_input_error(run, &e);
    s << "input error " << erc;
    if (erc == KORVAL_OK)
        s << " " << text(e.file) << " " << e.line << " " << text(e.record) << " " << text(e.expected) << " "
          << text(e.found);
    s << "\n";
    korval_problem p{};
    const int prc = korval_run_problem(run, &p);
    s << "problem " << prc << " " << (prc == KORVAL_OK ? bytesOf(p) : "") << "\n";
    auto each = [&s](const char* what, int last, auto get) {
        for (int i = 1; i <= last; ++i) s << what << " " << i << " " << get(i) << "\n";
    };
    each("layer", KORVAL_MAX_LAYERS + 1, [run](int i) {
        korval_layer v{};
        const int rc = korval_run_layer(run, i, &v);
        return std::to_string(rc) + (rc == KORVAL_OK ? " " + bytesOf(v) : "");
    });
    each("curve", KORVAL_MAX_CURVES + 1, [run](int i) {
        korval_curve v{};
        int rc = korval_run_curve(run, i, &v);
        std::string line = std::to_string(rc) + (rc == KORVAL_OK ? " " + bytesOf(v) : "");
        for (int k = 1; rc == KORVAL_OK && k <= KORVAL_MAX_PAIRS_PER_CURVE + 1; ++k) {
            korval_curve_pair pair{};
            const int prc2 = korval_run_curve_pair(run, i, k, &pair);
            line += " " + std::to_string(prc2) + (prc2 == KORVAL_OK ? ":" + bytesOf(pair) : "");
        }
        return line;
    });
    each("point", KORVAL_MAX_POINTS + 1, [run](int i) {
        korval_point v{};
        const int rc = korval_run_point(run, i, &v);
        return std::to_string(rc) + (rc == KORVAL_OK ? " " + bytesOf(v) : "");
    });
    each("area", KORVAL_MAX_AREAS + 1, [run](int i) {
        korval_area v{};
        const int rc = korval_run_area(run, i, &v);
        return std::to_string(rc) + (rc == KORVAL_OK ? " " + bytesOf(v) : "");
    });
    int sublayers = 0;
    each("sublayer", KORVAL_MAX_SUBLAYERS + 1, [run, &sublayers](int i) {
        korval_sublayer v{};
        const int rc = korval_run_sublayer(run, i, &v);
        if (rc == KORVAL_OK) sublayers = i;
        return std::to_string(rc) + (rc == KORVAL_OK ? " " + bytesOf(v) : "");
    });
    const int points = prc == KORVAL_OK ? std::min(std::max(p.point_count, 0), KORVAL_MAX_POINTS) : 0;
    for (int i = 1; i <= points + 1; ++i)
        for (int m = 1; m <= sublayers + 1; ++m) {
            korval_point_sublayer v{};
            const int rc = korval_run_point_sublayer(run, i, m, &v);
            s << "point sublayer " << i << " " << m << " " << rc << " " << (rc == KORVAL_OK ? bytesOf(v) : "") << "\n";
        }
    const int warnings = korval_run_warning_count(run);
    s << "warnings " << warnings << "\n";
    each("warning", warnings + 1, [run](int i) {
        korval_warning v{};
        const int rc = korval_run_warning(run, i, &v);
        return std::to_string(rc) + (rc == KORVAL_OK ? " " + bytesOf(v) : "");
    });
    for (int i = 1;; ++i) {
        korval_diagnostic d{};
        const int rc = korval_run_diagnostic(run, i, &d);
        s << "diagnostic " << i << " " << rc;
        if (rc != KORVAL_OK) break;
        s << " " << text(d.file) << " " << d.line << " " << d.severity << " " << text(d.code) << " " << text(d.text)
          << "\n";
    }
    return s.str();
}

// Every sequence of two runs on one handle: afterwards every accessor says
// what it says on a fresh handle that made only the second run.
TEST(ApiState, EveryPairOfRunsLeavesOnlyTheSecond) {
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    const std::vector<RunKind> kinds = runKinds();
    int sequences = 0;
    for (const RunKind& second : kinds) {
        RunHandle fresh(korval_run_new());
        ASSERT_EQ(perform(fresh.get(), second), second.ending) << second.name;
        const std::string expected = everyAccessor(fresh.get());
        for (const RunKind& first : kinds) {
            RunHandle reused(korval_run_new());
            ASSERT_EQ(perform(reused.get(), first), first.ending) << first.name;
            ASSERT_EQ(perform(reused.get(), second), second.ending) << first.name << ", then " << second.name;
            const std::string got = everyAccessor(reused.get());
            EXPECT_EQ(got, expected) << first.name << ", then " << second.name;
            ++sequences;
        }
    }
    std::printf("%d sequences of two runs (%zu kinds: execute ending 0, 11, 12, 13, 14, 15; read and check "
                "ending 0, 11, 12, 14)\n",
                sequences, kinds.size());
}

// ------------------------------------------------------------- lifetimes

struct Setter {
    const char* name;
    std::function<int(korval_run*)> call;
};

void silent(const char*, size_t, void*) {}

std::vector<Setter> everySetter() {
    static const std::string other = "OTHER\nINPUT\n1\n";
    return {
        {"set_text", [](korval_run* r) { return korval_run_set_text(r, KORVAL_USER_LINE1, "A NEW USER LINE"); }},
        {"set_user_number", [](korval_run* r) { return korval_run_set_user_number(r, 77); }},
        {"set_input_file",
         [](korval_run* r) { return korval_run_set_input_file(r, "a-much-longer-input-file-name-than-before.dat"); }},
        {"set_input_text",
         [](korval_run* r) {
             return korval_run_set_input_text(r, "another-rather-long-input-name-of-the-text.dat", other.data(),
                                              other.size());
         }},
        {"set_output", [](korval_run* r) { return korval_run_set_output(r, KORVAL_REPORT, "elsewhere.rpt", KORVAL_TO_FILE); }},
        {"use_clock", [](korval_run* r) { return korval_run_use_clock(r); }},
        {"set_date", [](korval_run* r) { return korval_run_set_date(r, 1999, 12, 31, 23, 59, 59); }},
        {"set_console_fd", [](korval_run* r) { return korval_run_set_console_fd(r, -1); }},
        {"set_console_callback", [](korval_run* r) { return korval_run_set_console_callback(r, silent, nullptr); }},
        {"set_threads", [](korval_run* r) { return korval_run_set_threads(r, 3); }},
        {"set_progress_callback",
         [](korval_run* r) { return korval_run_set_progress_callback(r, [](int32_t, int32_t, void*) {}, nullptr); }},
    };
}

// A text a getter handed out, and a copy of what it said then.
struct Handed {
    const char* pointer;
    size_t length;
    std::string copy;
};

struct Getter {
    const char* name;
    Call call;  // the run that gives it texts
    std::function<std::vector<Handed>(const korval_run*)> get;
};

Handed handed(const char* p) { return {p, p == nullptr ? 0 : std::strlen(p), p == nullptr ? "" : p}; }

std::vector<Getter> everyGetter() {
    return {
        {"error_text", Call::Execute, [](const korval_run* r) { return std::vector<Handed>{handed(korval_run_error_text(r))}; }},
        {"output", Call::Execute,
         [](const korval_run* r) {
             std::vector<Handed> texts;
             for (int which : {KORVAL_REPORT, KORVAL_PLOT, KORVAL_TRACE}) {
                 size_t n = 0;
                 const char* t = korval_run_output(r, which, &n);
                 texts.push_back({t, n, t == nullptr ? "" : std::string(t, n)});
             }
             return texts;
         }},
        {"input_error", Call::Execute,
         [](const korval_run* r) {
             korval_input_error e{};
             EXPECT_EQ(korval_run_input_error(r, &e), KORVAL_OK);
             return std::vector<Handed>{handed(e.file), handed(e.record), handed(e.expected), handed(e.found)};
         }},
        {"diagnostic", Call::Check,
         [](const korval_run* r) {
             korval_diagnostic d{};
             EXPECT_EQ(korval_run_diagnostic(r, 1, &d), KORVAL_OK);
             return std::vector<Handed>{handed(d.file), handed(d.code), handed(d.text)};
         }},
    };
}

// Every setter after every getter: the texts handed out still hold what
// they held (under the address sanitizer, a freed one is reported).
TEST(ApiLifetime, EverySetterAfterEveryGetterKeepsTheTexts) {
    const std::string name(200, 'n');  // a name well past any short-string room
    for (const Getter& getter : everyGetter()) {
        for (const Setter& setter : everySetter()) {
            RunHandle run(korval_run_new());
            ASSERT_EQ(korval_run_set_input_text(run.get(), name.c_str(), Malformed.data(), Malformed.size()), KORVAL_OK);
            if (getter.call == Call::Execute)
                ASSERT_EQ(korval_run_execute(run.get()), KORVAL_STATUS_INPUT_ERROR);
            else
                ASSERT_GE(korval_run_check(run.get()), 1);
            const std::vector<Handed> texts = getter.get(run.get());
            ASSERT_EQ(setter.call(run.get()), KORVAL_OK) << setter.name;
            for (const Handed& t : texts) {
                ASSERT_NE(t.pointer, nullptr) << getter.name;
                EXPECT_EQ(std::string(t.pointer, t.length), t.copy) << getter.name << " after " << setter.name;
            }
            // And the getter still says the same.
            const std::vector<Handed> again = getter.get(run.get());
            ASSERT_EQ(again.size(), texts.size());
            for (size_t k = 0; k < texts.size(); ++k)
                EXPECT_EQ(again[k].copy, texts[k].copy) << getter.name << " after " << setter.name;
        }
    }
}

// ------------------------------------------------------------- callbacks

struct Reentry {
    korval_run* self = nullptr;
    korval_run* other = nullptr;  // a handle of its own: usable from the callback
    std::string otherInput;
    int calls = 0;
    std::vector<std::string> refusedWrongly;
    int otherStatus = -100;
};

// Every function of the API on the callback's own handle, from inside the
// callback: each must be refused.
void reenter(const char*, size_t, void* user) {
    auto& r = *static_cast<Reentry*>(user);
    if (r.calls++ > 0) return;
    korval_run* h = r.self;
    auto expect = [&r](const char* what, int got) {
        if (got != KORVAL_ERROR_REENTRANT) r.refusedWrongly.push_back(std::string(what) + " gave " + std::to_string(got));
    };
    const std::string text = "X\nY\n";
    expect("set_text", korval_run_set_text(h, KORVAL_USER_LINE1, "x"));
    expect("set_user_number", korval_run_set_user_number(h, 1));
    expect("set_input_file", korval_run_set_input_file(h, "x.dat"));
    expect("set_input_text", korval_run_set_input_text(h, "x.dat", text.data(), text.size()));
    expect("set_output", korval_run_set_output(h, KORVAL_REPORT, "x.rpt", KORVAL_TO_FILE));
    expect("use_clock", korval_run_use_clock(h));
    expect("set_date", korval_run_set_date(h, 2000, 1, 1, 0, 0, 0));
    expect("set_console_fd", korval_run_set_console_fd(h, 1));
    expect("set_console_callback", korval_run_set_console_callback(h, silent, nullptr));
    expect("set_threads", korval_run_set_threads(h, 2));
    expect("set_progress_callback", korval_run_set_progress_callback(h, nullptr, nullptr));
    expect("execute", korval_run_execute(h));
    expect("read", korval_run_read(h));
    expect("check", korval_run_check(h));
    expect("status", korval_run_status(h));
    korval_input_error e{};
    expect("input_error", korval_run_input_error(h, &e));
    korval_problem p{};
    expect("problem", korval_run_problem(h, &p));
    korval_layer l{};
    expect("layer", korval_run_layer(h, 1, &l));
    korval_curve c{};
    expect("curve", korval_run_curve(h, 1, &c));
    korval_curve_pair cp{};
    expect("curve_pair", korval_run_curve_pair(h, 1, 1, &cp));
    korval_point pt{};
    expect("point", korval_run_point(h, 1, &pt));
    korval_area a{};
    expect("area", korval_run_area(h, 1, &a));
    korval_sublayer s{};
    expect("sublayer", korval_run_sublayer(h, 1, &s));
    korval_point_sublayer ps{};
    expect("point_sublayer", korval_run_point_sublayer(h, 1, 1, &ps));
    expect("warning_count", korval_run_warning_count(h));
    korval_warning w{};
    expect("warning", korval_run_warning(h, 1, &w));
    korval_diagnostic d{};
    expect("diagnostic", korval_run_diagnostic(h, 1, &d));
    size_t n = 5;
    if (korval_run_output(h, KORVAL_REPORT, &n) != nullptr || n != 0) r.refusedWrongly.push_back("output");
    if (korval_run_error_text(h) != nullptr) r.refusedWrongly.push_back("error_text");
    korval_run_free(h);  // refused: the run goes on with the handle
    // Another handle is free to use.
    korval_run_set_input_text(r.other, "other.dat", r.otherInput.data(), r.otherInput.size());
    r.otherStatus = korval_run_execute(r.other);
}

void throws(const char*, size_t, void* user) {
    ++*static_cast<int*>(user);
    throw std::runtime_error("a host's callback that throws");
}

MemoryRun describedRun(korval_run* run, const std::string& input) {
    korval_run_set_date(run, 2025, 1, 2, 3, 4, 5);
    return runInMemory(run, input);
}

TEST(ApiCallback, CallsOnItsOwnHandleAreRefusedAndChangeNothing) {
    const std::string input = fixture("warnings_us");
    RunHandle quiet(korval_run_new());
    const MemoryRun expected = describedRun(quiet.get(), input);
    ASSERT_EQ(expected.status, 0);

    RunHandle run(korval_run_new());
    RunHandle other(korval_run_new());
    Reentry r;
    r.self = run.get();
    r.other = other.get();
    r.otherInput = fixture("end_zero_pressure");
    ASSERT_EQ(korval_run_set_console_callback(run.get(), reenter, &r), KORVAL_OK);
    const MemoryRun got = describedRun(run.get(), input);
    EXPECT_GT(r.calls, 1);
    EXPECT_EQ(r.refusedWrongly, std::vector<std::string>{});
    EXPECT_EQ(r.otherStatus, KORVAL_STATUS_ZERO_PRESSURE);
    EXPECT_EQ(got.status, expected.status);
    EXPECT_EQ(got.report, expected.report);
    EXPECT_EQ(got.plot, expected.plot);
    EXPECT_EQ(got.trace, expected.trace);
    // Outside the callback the handle answers again.
    EXPECT_EQ(korval_run_status(run.get()), 0);
    EXPECT_STREQ(korval_run_error_text(run.get()), "");
}

TEST(ApiCallback, AThrowingCallbackIsDroppedAndTheRunGoesOn) {
    const std::string input = fixture("warnings_us");
    RunHandle quiet(korval_run_new());
    const MemoryRun expected = describedRun(quiet.get(), input);

    int calls = 0;
    RunHandle run(korval_run_new());
    ASSERT_EQ(korval_run_set_console_callback(run.get(), throws, &calls), KORVAL_OK);
    const MemoryRun got = describedRun(run.get(), input);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got.status, expected.status);
    EXPECT_EQ(got.report, expected.report);
    EXPECT_EQ(got.trace, expected.trace);
    // The next run gets its callback again, once.
    EXPECT_EQ(describedRun(run.get(), input).status, expected.status);
    EXPECT_EQ(calls, 2);
}

// ------------------------------------------------------------- progress

// A problem of many points under rectangles (one turned), a circle and a
// 2:1 area, so that every kind of area is computed batch by batch.
std::string manyPoints(int points) {
    std::ostringstream text;
    text << "MANY POINTS\nPROGRESS\n1\n2 1 " << points << " 3\n1 4.0 120.0 1 1.0\n2 40.0 120.0 1 1.0\n1 4\nCLAY\n"
         << "0.01 0.01\n1.0 2.0\n4.0 20.0\n12.0 400.0\n";
    for (int j = 1; j <= points; ++j) text << j << " " << (j % 13) * 1.5 - 9.0 << " " << (j / 13) * 1.25 - 7.0 << " 1\n";
    text << "A1\n1 0.0 0.0 8.0 6.0 0.0 2.5 0.0\nA2\n1 -6.0 4.0 3.0 5.0 0.6 1.5 4.0\nA3\n2 5.0 -3.0 4.0 4.0 0.0 3.0 0.0\n";
    text << "1\n1\n9 2.0 2.0 3.0 3.0 0.0 0.0 20.0 50.0\n";
    return text.str();
}

struct Progress {
    std::vector<std::pair<int32_t, int32_t>> reports;
};

void recordProgress(int32_t done, int32_t total, void* user) {
    static_cast<Progress*>(user)->reports.emplace_back(done, total);
}

// With or without progress and with any number of threads, a run writes the
// same bytes; the reports rise to the number of points, about 50 of them,
// and a run that stops before its stresses reports nothing.
TEST(ApiProgress, ReportsRiseToThePointsAndChangeNoByte) {
    struct Case {
        const char* name;
        std::string input;
        int points;  // 0: the run ends before its stresses
        int threads;
    };
    const std::vector<Case> cases = {
        {"one point", fixture("example_us"), 1, 1},
        {"warnings", fixture("warnings_us"), -1, 1},
        {"zero pressure: no stresses", fixture("end_zero_pressure"), 0, 1},
        {"150 points", manyPoints(150), 150, 1},
        {"150 points, 3 threads", manyPoints(150), 150, 3},
        {"7 points, 4 threads", manyPoints(7), 7, 4},
        {"60 points", manyPoints(60), 60, 1},
    };
    for (const Case& c : cases) {
        RunHandle plain(korval_run_new());
        const MemoryRun expected = describedRun(plain.get(), c.input);
        Progress progress;
        RunHandle followed(korval_run_new());
        ASSERT_EQ(korval_run_set_threads(followed.get(), c.threads), KORVAL_OK);
        ASSERT_EQ(korval_run_set_progress_callback(followed.get(), recordProgress, &progress), KORVAL_OK);
        const MemoryRun got = describedRun(followed.get(), c.input);
        EXPECT_EQ(got.status, expected.status) << c.name;
        EXPECT_EQ(got.report, expected.report) << c.name;
        EXPECT_EQ(got.plot, expected.plot) << c.name;
        EXPECT_EQ(got.trace, expected.trace) << c.name;
        if (c.points == 0) {
            EXPECT_TRUE(progress.reports.empty()) << c.name;
            continue;
        }
        ASSERT_FALSE(progress.reports.empty()) << c.name;
        const int32_t total = progress.reports.back().second;
        if (c.points > 0) {
            EXPECT_EQ(total, c.points) << c.name;
        }
        EXPECT_EQ(progress.reports.back().first, total) << c.name;
        EXPECT_LE(progress.reports.size(), 50u) << c.name;
        EXPECT_GE(progress.reports.size(), std::min<size_t>(static_cast<size_t>(total / c.threads), 25u)) << c.name;
        for (size_t i = 0; i < progress.reports.size(); ++i) {
            EXPECT_EQ(progress.reports[i].second, total) << c.name;
            if (i > 0) {
                EXPECT_GT(progress.reports[i].first, progress.reports[i - 1].first) << c.name;
            }
        }
    }
}

void progressThrows(int32_t, int32_t, void* user) {
    ++*static_cast<int*>(user);
    throw std::runtime_error("a host's progress callback that throws");
}

// The reentry rules of the console callback hold for the progress callback.
void progressReenters(int32_t, int32_t, void* user) { reenter("", 0, user); }

TEST(ApiProgress, AThrowingOrReenteringCallbackChangesNothing) {
    const std::string input = manyPoints(40);
    RunHandle plain(korval_run_new());
    const MemoryRun expected = describedRun(plain.get(), input);
    ASSERT_EQ(expected.status, 0);

    int calls = 0;
    RunHandle run(korval_run_new());
    ASSERT_EQ(korval_run_set_progress_callback(run.get(), progressThrows, &calls), KORVAL_OK);
    MemoryRun got = describedRun(run.get(), input);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got.report, expected.report);
    EXPECT_EQ(got.trace, expected.trace);

    RunHandle other(korval_run_new());
    Reentry r;
    r.self = run.get();
    r.other = other.get();
    r.otherInput = fixture("end_zero_pressure");
    ASSERT_EQ(korval_run_set_progress_callback(run.get(), progressReenters, &r), KORVAL_OK);
    got = describedRun(run.get(), input);
    EXPECT_EQ(r.calls, 40);
    EXPECT_EQ(r.refusedWrongly, std::vector<std::string>{});
    EXPECT_EQ(r.otherStatus, KORVAL_STATUS_ZERO_PRESSURE);
    EXPECT_EQ(got.report, expected.report);
    EXPECT_EQ(got.plot, expected.plot);

    // Taken away again, nothing is reported.
    calls = 0;
    ASSERT_EQ(korval_run_set_progress_callback(run.get(), nullptr, &calls), KORVAL_OK);
    EXPECT_EQ(describedRun(run.get(), input).report, expected.report);
    EXPECT_EQ(korval_run_set_progress_callback(nullptr, progressThrows, nullptr), KORVAL_ERROR_NULL);
}

}  // namespace
