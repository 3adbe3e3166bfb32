// The one sequencer of a run: it decides what is computed and what is
// written when, in the legacy engine's order.
#include "engine/run.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/soil_profile.h"
#include "engine/job_file_reader.h"
#include "korval.h"
#include "platform/file_identity.h"
#include "platform/path.h"
#include "report/area_listings.h"
#include "report/average_stress_table.h"
#include "report/input_tables.h"
#include "report/plot_records.h"
#include "report/report_frame.h"
#include "report/settlement_table.h"
#include "report/trace_records.h"
#include "report/warning_blocks.h"
#include "settlement/settlement.h"
#include "stress/average_stress.h"
#include "stress/stress_increase.h"

namespace korval {

namespace {

// Upper case, as every report message is; text quoted from the file stays
// as it was written.
std::string upper(std::string text) {
    bool quoted = false;
    for (char& c : text) {
        if (c == '\'') quoted = !quoted;
        if (!quoted && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// The report's block for a run that cannot go on, in the frame of the
// zero-pressure message.
void writeErrorBlock(OutputChannel& report, std::string_view heading, std::string_view detail) {
    if (!report.isOpen()) return;
    report.writeLine("");
    report.writeLine("");
    report.writeLine("************ERROR**************");
    report.writeLine(heading);
    report.writeLine(detail);
    report.writeLine("");
    report.writeLine("");
}

// The report's message for a run that cannot go on; the console gets the
// same in one line.
void reportError(RunContext& context, const std::string& heading, const std::string& detail) {
    writeErrorBlock(context.report, heading, detail);
    context.errorText.assign(heading).append(" ").append(detail);
    context.console.line(context.errorText);
}

std::string fileName(const FixedText<FileNameWidth>& name) { return std::string(trimTrailingBlanks(name.view())); }

void reportInputError(RunContext& context, const std::string& file, const InputError& error) {
    std::string where = error.line > 0 ? "LINE " + std::to_string(error.line) : "END OF FILE";
    reportError(context, "INPUT DATA ERROR IN FILE " + file + ", " + where + ", " + upper(error.record) + ":",
                "EXPECTED " + upper(error.expected) + ", FOUND " + upper(error.found));
}

// Tells the host how far the stresses are, when it asked; a callback that
// throws gets no more reports, and the run goes on.
void reportProgress(RunContext& context, int done, int total) noexcept {
    if (context.progress == nullptr) return;
    try {
        context.progress(done, total, context.progressUser);
    } catch (...) {
        context.progress = nullptr;
    }
}

// The stresses of every point. For a host that follows the progress they
// are computed in about 50 batches of points, each in a store of its own
// that holds the batch's points only; a point's stresses are the same bits
// whichever points are computed beside it, as with threads.
void computeStresses(RunContext& context) {
    ProblemData& data = *context.data;
    const int points = std::min(loopCount(data.control.pointCount), MaxPoints);
    if (context.progress == nullptr || points == 0) {
        computeStressIncrease(data, context.threads);
        return;
    }
    const int depthPoints = std::min(loopCount(data.control.depthPointCount), MaxDepthPoints);
    const int batchSize = std::max({1, (points + 49) / 50, std::min(context.threads, points)});
    auto batch = std::make_unique<ProblemData>(data);
    for (int first = 1; first <= points; first += batchSize) {
        const int count = std::min(batchSize, points - first + 1);
        for (int k = 1; k <= count; ++k) batch->points[static_cast<size_t>(k)] = data.points[static_cast<size_t>(first + k - 1)];
        batch->control.pointCount = count;
        computeStressIncrease(*batch, context.threads);
        for (int k = 1; k <= count; ++k)
            std::copy_n(batch->stressIncrease[static_cast<size_t>(k)].begin() + 1, depthPoints,
                        data.stressIncrease[static_cast<size_t>(first + k - 1)].begin() + 1);
        reportProgress(context, first + count - 1, points);
    }
}

// Phases 5 to 11: returns the status of the analysis.
int32_t analyse(RunContext& context, const std::string& inputName) {
    ProblemData& data = *context.data;
    context.read = readInputData(data, context.input, context.console, context.origin.get());
    context.phase = RunPhase::Read;
    switch (context.read.outcome) {
        case ReadOutcome::CurveTooLong:
            return StatusCurveTooLong;
        case ReadOutcome::LoadedAreaErrors:
            writeAreaListings(data, context.read.lists, context.report, context.trace);
            return StatusLoadedAreaErrors;
        case ReadOutcome::InputError:
            reportInputError(context, inputName, context.read.error);
            return StatusInputError;
        case ReadOutcome::Complete:
            break;
    }
    prepareSoilProfile(data);
    context.phase = RunPhase::Prepared;
    // A curve pressure of exactly 0.0 ends the run once Table 3 shows it.
    const CurvePair zeroPressure = firstZeroPressure(data);
    writeInputSummary(data, context.report, context.plot, zeroPressure);
    if (zeroPressure.curve != 0) return StatusZeroPressure;

    computeStresses(context);
    writeProgressRecords(context.trace, data.control);
    computeAverageStress(data);
    writeAverageStressTable(data, context.report);
    computeSettlements(data, context.warnings, context.detail.get());
    context.phase = RunPhase::Computed;
    // Each block goes to the report and then to the trace file.
    for (const PressureRangeWarning& warning : context.warnings) {
        writeWarningBlock(context.report, warning);
        writeWarningBlock(context.trace, warning);
    }
    writePointCountRecord(context.plot, data.control.pointCount);
    writeSettlementTable(data, context.report, context.plot);
    writeClosingRecord(context.plot);
    return StatusNormal;
}

// Phase 12: closes the four files in their order. A file that could not be
// written turns the status into an output error, whatever it was.
int32_t closeFiles(RunContext& context, int32_t status) {
    context.input.close();
    OutputChannel* outputs[] = {&context.report, &context.plot, &context.trace};
    for (OutputChannel* file : outputs) {
        const bool wasOpen = file->isOpen();
        if (!file->close() && wasOpen) {
            context.errorText = "OUTPUT FILE " + file->name() + " COULD NOT BE WRITTEN: " + file->errorText();
            context.console.line(context.errorText);
            status = StatusOutputError;
        }
    }
    return status;
}

bool openOutput(RunContext& context, OutputKind kind, const std::string& name) {
    OutputChannel& channel = context.output(kind);
    if (context.outputInMemory[static_cast<size_t>(kind)]) {
        channel.openMemory(name);
        return true;
    }
    return channel.open(name);
}

bool openInput(RunContext& context, const std::string& name) {
    if (context.inputInMemory) {
        context.input.openMemory(name, context.inputText);
        return true;
    }
    return context.input.open(name);
}

// The files of a run must be different files, and the outputs files that
// can be written without blocking: an output that is the input data file,
// the job file or another output would destroy it or mix two outputs in
// one. Files are compared by identity (device and inode, through links), and
// outputs that do not exist yet by their absolute names. Returns the
// message for a refused set; empty when the set is sound. Nothing is opened.
std::string unsafeFileSet(const RunContext& context) {
    struct Named {
        const char* role;
        std::string name;
        FileIdentity id;
        std::string absolute;
    };
    std::vector<Named> inputs;
    if (!context.inputInMemory) inputs.push_back({"INPUT DATA FILE", fileName(context.job.inputFileName), {}, {}});
    if (!context.jobFileName.empty()) inputs.push_back({"JOB FILE", context.jobFileName, {}, {}});
    const char* roles[] = {"REPORT FILE", "PLOT FILE", "TRACE FILE"};
    const FixedText<FileNameWidth>* names[] = {&context.job.reportFileName, &context.job.plotFileName,
                                                &context.job.traceFileName};
    std::vector<Named> outputs;
    for (size_t k = 0; k < 3; ++k)
        if (!context.outputInMemory[k]) outputs.push_back({roles[k], fileName(*names[k]), {}, {}});
    for (Named& f : inputs) f.id = identifyFile(f.name);
    for (Named& f : outputs) {
        f.id = identifyFile(f.name);
        f.absolute = makeAbsolute(f.name);
    }
    for (size_t k = 0; k < outputs.size(); ++k) {
        const Named& out = outputs[k];
        if (out.id.exists && !out.id.regular && !out.id.characterDevice)
            return out.role + std::string(" ") + out.name + " IS NOT A REGULAR FILE: NOTHING WAS WRITTEN";
        for (const Named& in : inputs)
            if (out.id.sameFileAs(in.id))
                return out.role + std::string(" ") + out.name + " IS THE " + in.role + " " + in.name +
                       ": NOTHING WAS WRITTEN";
        for (size_t j = 0; j < k; ++j) {
            const Named& other = outputs[j];
            // A device such as /dev/null may take several outputs.
            const bool same = out.id.exists ? out.id.sameFileAs(other.id) && !out.id.characterDevice
                                            : !out.absolute.empty() && sameAbsoluteName(out.absolute, other.absolute);
            if (same)
                return out.role + std::string(" ") + out.name + " IS THE " + other.role + " " + other.name +
                       ": NOTHING WAS WRITTEN";
        }
    }
    return {};
}

void startRun(RunContext& context, bool readOnly = false) {
    for (OutputKind kind : {OutputKind::Report, OutputKind::Plot, OutputKind::Trace}) context.output(kind).reset();
    context.input.close();
    if (readOnly)
        clearInputRecords(*context.data);
    else
        clearProblemData(*context.data);
    context.read = ReadResult{};
    context.warnings.clear();
    context.phase = RunPhase::None;
    context.status = StatusNormal;
    context.errorText.clear();
}

}  // namespace

RunContext::RunContext()
    : data(std::make_unique<ProblemData>()),
      origin(std::make_unique<InputOrigin>()),
      detail(std::make_unique<SettlementDetail>()) {}

// Room for the message of a run abandoned for want of memory.
RunContext::RunContext(const RunRequest& request) : RunContext() {
    static_cast<RunRequest&>(*this) = request;
    errorText.reserve(96);
}

OutputChannel& RunContext::output(OutputKind kind) {
    switch (kind) {
        case OutputKind::Plot: return plot;
        case OutputKind::Trace: return trace;
        case OutputKind::Report: break;
    }
    return report;
}

int32_t runAnalysis(RunContext& context) {
    startRun(context);
    // Before anything is created or written.
    const std::string refusal = unsafeFileSet(context);
    if (!refusal.empty()) {
        context.errorText = refusal;
        context.console.line(refusal);
        return context.status = StatusOutputError;
    }
    // Phase 3: the report and its opening block.
    const std::string reportName = fileName(context.job.reportFileName);
    if (!openOutput(context, OutputKind::Report, reportName)) {
        context.errorText = "REPORT FILE " + reportName + " CANNOT BE OPENED: " + context.report.errorText();
        context.console.line(context.errorText);
        return context.status = StatusOutputError;
    }
    writeOpeningBlock(context.report, context.job, context.dateGiven ? context.date : readLocalDateTime());

    // Phase 4: the other files, in their order.
    int32_t status = StatusNormal;
    const std::string inputName = fileName(context.job.inputFileName);
    if (!openInput(context, inputName)) {
        reportError(context, "INPUT DATA FILE " + inputName + " CANNOT BE READ:", upper(context.input.errorText()));
        status = StatusInputError;
    } else if (context.namesRead < 4) {
        reportError(context, "JOB FILE names.dat:", "THE PLOT AND TRACE FILE NAMES COULD NOT BE READ");
        status = StatusInputError;
    } else if (!openOutput(context, OutputKind::Plot, fileName(context.job.plotFileName))) {
        reportError(context, "PLOT FILE " + context.plot.name() + " CANNOT BE OPENED:",
                    upper(context.plot.errorText()));
        status = StatusOutputError;
    } else if (!openOutput(context, OutputKind::Trace, fileName(context.job.traceFileName))) {
        reportError(context, "TRACE FILE " + context.trace.name() + " CANNOT BE OPENED:",
                    upper(context.trace.errorText()));
        status = StatusOutputError;
    }
    if (status != StatusNormal) return context.status = closeFiles(context, status);
    context.console.line("          EXECUTION IN PROGRESS");
    context.console.line("");

    status = analyse(context, inputName);

    // Phase 12.
    if (status == StatusNormal) writePageBreak(context.report);
    return context.status = closeFiles(context, status);
}

int32_t readOnly(RunContext& context) {
    startRun(context, true);
    const std::string inputName = fileName(context.job.inputFileName);
    if (!openInput(context, inputName)) {
        context.errorText = "INPUT DATA FILE " + inputName + " CANNOT BE READ: " + upper(context.input.errorText());
        context.read.outcome = ReadOutcome::InputError;
        context.read.error.found = context.input.errorText();
        return context.status = StatusInputError;
    }
    ReadOptions options;
    options.readToTheEnd = true;
    options.keepText = true;
    context.read = readInputData(*context.data, context.input, Console::none(), context.origin.get(), options);
    context.input.close();
    context.phase = RunPhase::Read;
    switch (context.read.outcome) {
        case ReadOutcome::CurveTooLong: return context.status = StatusCurveTooLong;
        case ReadOutcome::LoadedAreaErrors: return context.status = StatusLoadedAreaErrors;
        case ReadOutcome::InputError: {
            const InputError& error = context.read.error;
            const std::string where = error.line > 0 ? "LINE " + std::to_string(error.line) : "END OF FILE";
            context.errorText = "INPUT DATA ERROR IN FILE " + inputName + ", " + where + ", " + upper(error.record) +
                                ": EXPECTED " + upper(error.expected) + ", FOUND " + upper(error.found);
            return context.status = StatusInputError;
        }
        case ReadOutcome::Complete: break;
    }
    return context.status = StatusNormal;
}

int32_t endOutOfMemory(RunContext& context) noexcept { return endAbandoned(context, "OUT OF MEMORY"); }

int32_t endAbandoned(RunContext& context, const char* reason) noexcept {
    static constexpr std::string_view heading = "THE RUN COULD NOT BE COMPLETED:";
    // The message first, into the room the run set aside for it, so that
    // it is there even when nothing more can be allocated.
    try {
        context.errorText.assign(heading).append(" ").append(reason);
    } catch (...) {
    }
    try {
        writeErrorBlock(context.report, heading, reason);
        context.console.line(context.errorText);
    } catch (...) {
    }
    try {
        return context.status = closeFiles(context, StatusInputError);
    } catch (...) {
        context.input.close();
        context.report.close();
        context.plot.close();
        context.trace.close();
        return context.status = StatusInputError;
    }
}

int32_t runJob(RunContext& context) {
    // Phase 2: the job file.
    context.job = JobFile{};
    context.jobFileName = "names.dat";
    InputChannel jobFile;
    if (!jobFile.open("names.dat")) {
        context.console.line("JOB FILE names.dat CANNOT BE READ: " + jobFile.errorText());
        return StatusInputError;
    }
    JobReadResult jobRead = readJobFile(jobFile, context.job);
    if (jobRead.outcome == JobReadOutcome::Error) {
        context.console.line("JOB FILE ERROR: " + jobRead.message);
        return StatusInputError;
    }
    if (jobRead.outcome == JobReadOutcome::NamesFailed) context.console.line("DATA ERRORS");
    // Nothing is opened under a name that this run did not read.
    if (jobRead.namesRead < 2) {
        context.console.line("JOB FILE ERROR: names.dat: the report file name could not be read");
        return StatusInputError;
    }
    // The legacy engine closes the job file after opening the other files;
    // nothing depends on the moment, so it closes before the report opens.
    jobFile.close();
    context.namesRead = jobRead.namesRead;
    return runAnalysis(context);
}

}  // namespace korval
