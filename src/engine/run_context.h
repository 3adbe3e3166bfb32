// Everything one run works on: what the job describes, the four channels,
// the console, the problem store and the results. A context belongs to one
// run at a time; contexts on different threads are independent.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/input_reader.h"
#include "data/job_file.h"
#include "data/problem_data.h"
#include "platform/channel.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "settlement/settlement.h"

namespace korval {

enum class OutputKind { Report = 0, Plot = 1, Trace = 2 };

// How far a run got: what of the store and the results can be trusted.
enum class RunPhase {
    None,      // nothing read
    Read,      // the problem as read (possibly up to an ending)
    Prepared,  // sublayers, overburden pressures and initial strains
    Computed   // stresses, averages, settlements and warnings
};

// What a run is asked to do: the job, where the input comes from and the
// outputs go, the date, the console and the threads. A host keeps one and
// hands a copy to each run, so that nothing of a run outlives it.
struct RunRequest {
    // What the job file describes. The four names are used as the job file
    // uses them: the input is read from its name unless a text is given,
    // and each output is written to its name unless kept in memory; the
    // names of the input, report and plot files are printed in the banner.
    JobFile job;
    int namesRead = 4;  // file-name records of the job file that could be read
    std::string jobFileName;  // the job file the names came from, if any: never written
    bool inputInMemory = false;
    std::string inputText;
    std::array<bool, 3> outputInMemory{};
    // The date of the report: the clock (or SOURCE_DATE_EPOCH), or a given one.
    bool dateGiven = false;
    LocalDateTime date;
    Console console = Console::none();
    // Told the points whose stresses are computed, batch by batch; none by
    // default. Cleared for the rest of the run when it throws.
    using ProgressCallback = void (*)(int32_t done, int32_t total, void* user);
    ProgressCallback progress = nullptr;
    void* progressUser = nullptr;
    // Threads for the stress computation of this run (the points are split
    // between them); the results do not depend on the number.
    int threads = 1;
};

struct RunContext : RunRequest {
    RunContext();
    // A new run of the request, with an empty store.
    explicit RunContext(const RunRequest& request);

    // The channels of the run.
    InputChannel input;
    OutputChannel report;
    OutputChannel plot;
    OutputChannel trace;
    OutputChannel& output(OutputKind kind);

    // The store and the results.
    std::unique_ptr<ProblemData> data;
    std::unique_ptr<InputOrigin> origin;
    std::unique_ptr<SettlementDetail> detail;
    ReadResult read;
    std::vector<PressureRangeWarning> warnings;
    RunPhase phase = RunPhase::None;
    int32_t status = 0;
    // For a run that could not go on: the message the report and the
    // console got, in one line.
    std::string errorText;
};

// Phases 3 to 12 of a run: the job is described by the context (IKORVAL
// reads it from names.dat first). Returns the status.
int32_t runAnalysis(RunContext& context);

// Ends a run that ran out of memory: the report, when open, ends with the
// message, the console gets it too, and the files close in their order.
// Returns 14.
int32_t endOutOfMemory(RunContext& context) noexcept;
// The same for any reason a run cannot be completed ("OUT OF MEMORY",
// "INTERNAL ERROR").
int32_t endAbandoned(RunContext& context, const char* reason) noexcept;

// Reads the input data without running: no file is opened for writing and
// the console gets nothing. Returns 0 for a complete read, 11 or 12 for the
// ending a run would have met (the file is read to its end anyway), 14 when
// it cannot be read.
int32_t readOnly(RunContext& context);

}  // namespace korval
