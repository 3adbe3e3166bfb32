// Running out of memory at every allocation of a run. The program replaces
// the global allocation functions with counting ones that can be told to
// fail the Nth allocation (once, or from the Nth on); the API is compiled
// into the program, so every allocation of a run goes through them, on the
// calling thread and on the workers. For every N from the first to the last
// allocation of a run, with one thread and with several, each call must end
// in a defined way, leave nothing allocated behind once the handle is freed,
// and leave the handle good for a normal run.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include "korval/api.h"

namespace {

std::atomic<bool> armed{false};
std::atomic<bool> persistent{false};  // fail every allocation from the Nth on
std::atomic<long> counted{0};
std::atomic<long> failAt{0};
std::atomic<long> failures{0};
std::atomic<long> live{0};  // allocations not yet freed

void* allocate(std::size_t size, std::size_t alignment) {
    if (armed.load(std::memory_order_relaxed)) {
        const long n = counted.fetch_add(1, std::memory_order_relaxed) + 1;
        const long at = failAt.load(std::memory_order_relaxed);
        if (n == at || (persistent.load(std::memory_order_relaxed) && n > at)) {
            failures.fetch_add(1, std::memory_order_relaxed);
            return nullptr;
        }
    }
    if (size == 0) size = 1;
    void* p = alignment > alignof(std::max_align_t)
                  ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                  : std::malloc(size);
    if (p != nullptr) live.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void release(void* p) noexcept {
    if (p == nullptr) return;
    live.fetch_sub(1, std::memory_order_relaxed);
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* p = allocate(size, 0)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, std::align_val_t a) {
    if (void* p = allocate(size, static_cast<std::size_t>(a))) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t a) { return operator new(size, a); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace {

// Counts (and, with failAt > 0, fails) the allocations of its lifetime.
class Armed {
public:
    explicit Armed(long at, bool fromThereOn = false) {
        counted = 0;
        failures = 0;
        failAt = at;
        persistent = fromThereOn;
        armed = true;
    }
    ~Armed() { armed = false; }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;
};

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A tank of five points (a circle's working space, several threads) and a
// problem that ends with an input error (the error's texts).
const std::string Tank = readWhole(std::string(KORVAL_SOURCE_DIR) + "/examples/circular_tank.dat");
const std::string Broken = "T1\nT2\n1\n1 1 1 0\n1 5.0 1.2.3 1 1.0\n";

enum class Call { Execute, Read, Check };
const char* name(Call c) { return c == Call::Execute ? "execute" : c == Call::Read ? "read" : "check"; }

// What a normal run gives: the status (or findings) and the report.
struct Outcome {
    int result = 0;
    std::string report;
};

struct Description {
    const std::string* input;
    int threads;
};

// Describes the run; false when a setter ran out of memory (and then it
// must have changed nothing: the caller describes the run again).
bool describe(korval_run* run, const Description& d) {
    int rc[] = {korval_run_set_input_text(run, "tank.dat", d.input->data(), d.input->size()),
                korval_run_set_output(run, KORVAL_REPORT, "tank.rpt", KORVAL_TO_MEMORY),
                korval_run_set_date(run, 2024, 5, 6, 7, 8, 9), korval_run_set_threads(run, d.threads),
                korval_run_set_text(run, KORVAL_USER_LINE1, "A USER LINE THAT IS LONGER THAN THE SHORT STRING ROOM")};
    bool all = true;
    for (int r : rc) {
        EXPECT_TRUE(r == KORVAL_OK || r == KORVAL_ERROR_NO_MEMORY) << r;
        all = all && r == KORVAL_OK;
    }
    return all;
}

int perform(korval_run* run, Call call) {
    switch (call) {
        case Call::Execute: return korval_run_execute(run);
        case Call::Read: return korval_run_read(run);
        case Call::Check: return korval_run_check(run);
    }
    return 0;
}

std::string reportOf(const korval_run* run) {
    size_t n = 0;
    const char* text = korval_run_output(run, KORVAL_REPORT, &n);
    return text != nullptr ? std::string(text, n) : std::string();
}

Outcome normalRun(korval_run* run, Call call) {
    Outcome o;
    o.result = perform(run, call);
    o.report = reportOf(run);
    return o;
}

struct Tally {
    long allocations = 0;  // of the run without failures
    long completed = 0;    // the failure was absorbed (a worker left its range to the caller)
    long noMemory = 0;     // the call ended with KORVAL_ERROR_NO_MEMORY
    long setterFailed = 0; // a setter (or korval_run_new) ran out of memory
};

const std::string OutOfMemory = "THE RUN COULD NOT BE COMPLETED: OUT OF MEMORY";

// Checks the handle after a call that ran out of memory.
void expectDefinedEnd(korval_run* run, Call call, bool fromThereOn, const std::string& where) {
    const int status = korval_run_status(run);
    const std::string error = korval_run_error_text(run);
    korval_problem problem{};
    if (call == Call::Execute && status == KORVAL_STATUS_INPUT_ERROR) {
        // The run got going: its files are closed and the message is there
        // (in the report too, unless no memory at all could be had).
        EXPECT_EQ(error, OutOfMemory) << where;
        const std::string report = reportOf(run);
        if (!report.empty() && !fromThereOn) {
            EXPECT_NE(report.find("************ERROR**************\r\nTHE RUN COULD NOT BE COMPLETED:\r\nOUT OF MEMORY\r\n"),
                      std::string::npos)
                << where;
        }
    } else {
        // Nothing of the call nor of an earlier one is left.
        EXPECT_EQ(status, KORVAL_ERROR_STATE) << where;
        EXPECT_EQ(error, "") << where;
        EXPECT_EQ(korval_run_problem(run, &problem), KORVAL_ERROR_STATE) << where;
        korval_diagnostic d{};
        EXPECT_EQ(korval_run_diagnostic(run, 1, &d), KORVAL_ERROR_ARGUMENT) << where;
        EXPECT_EQ(korval_run_output(run, KORVAL_REPORT, nullptr), nullptr) << where;
    }
}

// Every N from the first allocation of a call to its last: once, or from
// N on. The handle is made, described and run with the failure armed (once)
// or only the call (from N on); then a normal run on the same handle must
// give the normal outcome, and freeing the handle must leave nothing.
Tally sweep(Call call, const Description& d, bool fromThereOn) {
    Tally tally;
    Outcome expected;
    long total = 0;
    {
        korval_run* run = korval_run_new();
        if (!describe(run, d)) ADD_FAILURE();
        {
            // The count of the call alone, for failures from N on.
            const Armed count(0);
            expected.result = perform(run, call);
            total = counted.load();
        }
        expected.report = reportOf(run);
        korval_run_free(run);
    }
    {
        // The count of a whole sequence (new, describe, call) for the once mode.
        const Armed count(0);
        korval_run* run = korval_run_new();
        describe(run, d);
        perform(run, call);
        korval_run_free(run);
        if (!fromThereOn) total = counted.load();
    }
    tally.allocations = total;
    const ::testing::TestResult& results = *::testing::UnitTest::GetInstance()->current_test_info()->result();
    const int failedBefore = results.total_part_count();
    for (long n = 1; n <= total; ++n) {
        const std::string where = std::string(name(call)) + ", threads " + std::to_string(d.threads) +
                                  (fromThereOn ? ", failing from allocation " : ", failing allocation ") +
                                  std::to_string(n) + " of " + std::to_string(total);
        const long before = live.load();
        korval_run* run = nullptr;
        int result = 0;
        bool setterFailed = false;
        {
            const Armed failing(fromThereOn ? 0 : n);
            run = korval_run_new();
            if (run == nullptr) {
                ++tally.setterFailed;
                continue;
            }
            if (!describe(run, d)) {
                setterFailed = true;
                // Once: the failure is spent; describing again must work.
                EXPECT_TRUE(describe(run, d)) << where;
            }
            if (fromThereOn) {
                counted = 0;
                failAt = n;
                persistent = true;
            }
            result = perform(run, call);
        }
        if (setterFailed) {
            // The failure was spent in a setter: the run is a normal one.
            ++tally.setterFailed;
            EXPECT_EQ(result, expected.result) << where;
            EXPECT_EQ(reportOf(run), expected.report) << where;
        } else if (result == KORVAL_ERROR_NO_MEMORY) {
            ++tally.noMemory;
            expectDefinedEnd(run, call, fromThereOn, where);
        } else {
            ++tally.completed;
            EXPECT_EQ(result, expected.result) << where;
            EXPECT_EQ(reportOf(run), expected.report) << where;
        }
        {
            // The same handle, nothing failing: the normal outcome.
            const Outcome again = normalRun(run, call);
            EXPECT_EQ(again.result, expected.result) << where;
            EXPECT_EQ(again.report, expected.report) << where;
        }
        korval_run_free(run);
        // (A failure recorded above holds memory of the test framework.)
        if (results.total_part_count() == failedBefore) {
            EXPECT_EQ(live.load(), before) << where << ": allocations left behind";
        }
        if (results.total_part_count() > failedBefore) break;  // one case is enough to see
    }
    return tally;
}

struct Case {
    Call call;
    const std::string* input;
    int threads;
};

class AllocationFailure : public ::testing::TestWithParam<Case> {};

TEST_P(AllocationFailure, EveryAllocationOnceAndFromThereOn) {
    const Case& c = GetParam();
    const Description d{c.input, c.threads};
    for (bool fromThereOn : {false, true}) {
        const Tally t = sweep(c.call, d, fromThereOn);
        EXPECT_GT(t.allocations, 0);
        EXPECT_EQ(t.completed + t.noMemory + t.setterFailed, t.allocations);
        std::printf("%s, %s input, threads %d, %s: %ld allocations failed in turn: %ld ended with "
                    "KORVAL_ERROR_NO_MEMORY, %ld completed normally, %ld in korval_run_new or a setter\n",
                    name(c.call), c.input == &Tank ? "tank" : "broken", c.threads,
                    fromThereOn ? "from N on" : "once", t.allocations, t.noMemory, t.completed, t.setterFailed);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, AllocationFailure,
                         ::testing::Values(Case{Call::Execute, &Tank, 1}, Case{Call::Execute, &Tank, 4},
                                           Case{Call::Execute, &Broken, 1}, Case{Call::Read, &Tank, 1},
                                           Case{Call::Check, &Tank, 1}, Case{Call::Check, &Broken, 1}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(name(info.param.call)) + (info.param.input == &Tank ? "_tank" : "_broken") +
                                    "_threads" + std::to_string(info.param.threads);
                         });

}  // namespace
