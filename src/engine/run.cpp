#include "engine/run.h"

#include <algorithm>
#include <string>
#include <vector>

#include "data/input_reader.h"
#include "data/job_file.h"
#include "data/soil_profile.h"
#include "engine/job_file_reader.h"
#include "korval.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/path.h"
#include "platform/channel.h"
#include "report/area_listings.h"
#include "report/input_tables.h"
#include "report/plot_records.h"
#include "report/report_frame.h"
#include "report/average_stress_table.h"
#include "report/trace_records.h"
#include "report/warning_blocks.h"
#include "settlement/settlement.h"
#include "report/settlement_table.h"
#include "stress/average_stress.h"
#include "stress/stress_increase.h"

namespace korval {

namespace {

struct RunFiles {
    InputChannel input;
    OutputChannel report;
    OutputChannel plot;
    OutputChannel trace;
};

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

// The report's message for a run that cannot go on, in the frame of the
// zero-pressure message; the console gets the same in one line.
void reportError(OutputChannel& report, const std::string& heading, const std::string& detail) {
    if (report.isOpen()) {
        report.writeLine("");
        report.writeLine("");
        report.writeLine("************ERROR**************");
        report.writeLine(heading);
        report.writeLine(detail);
        report.writeLine("");
        report.writeLine("");
    }
    consoleLine(heading + " " + detail);
}

std::string fileName(const FixedText<FileNameWidth>& name) { return std::string(trimTrailingBlanks(name.view())); }

void reportInputError(OutputChannel& report, const std::string& file, const InputError& error) {
    std::string where = error.line > 0 ? "LINE " + std::to_string(error.line) : "END OF FILE";
    reportError(report, "INPUT DATA ERROR IN FILE " + file + ", " + where + ", " + upper(error.record) + ":",
                "EXPECTED " + upper(error.expected) + ", FOUND " + upper(error.found));
}

// Phases 5 to 11: returns the status of the analysis.
int32_t analyse(ProblemData& data, RunFiles& files, const std::string& inputName) {
    ReadResult read = readInputData(data, files.input);
    switch (read.outcome) {
        case ReadOutcome::CurveTooLong:
            return StatusCurveTooLong;
        case ReadOutcome::LoadedAreaErrors:
            writeAreaListings(data, read.lists, files.report, files.trace);
            return StatusLoadedAreaErrors;
        case ReadOutcome::InputError:
            reportInputError(files.report, inputName, read.error);
            return StatusInputError;
        case ReadOutcome::Complete:
            break;
    }
    prepareSoilProfile(data);
    if (!writeInputSummary(data, files.report, files.plot)) return StatusZeroPressure;
    computeStressIncrease(data);
    writeProgressRecords(files.trace, data.control);
    computeAverageStress(data);
    writeAverageStressTable(data, files.report);
    std::vector<PressureRangeWarning> warnings;
    computeSettlements(data, warnings);
    // Each block goes to the report and then to the trace file.
    for (const PressureRangeWarning& warning : warnings) {
        writeWarningBlock(files.report, warning);
        writeWarningBlock(files.trace, warning);
    }
    writePointCountRecord(files.plot, data.control.pointCount);
    writeSettlementTable(data, files.report, files.plot);
    writeClosingRecord(files.plot);
    return StatusNormal;
}

// Phase 12: closes the four files in their order. A file that could not be
// written turns the status into an output error, whatever it was.
int32_t closeFiles(RunFiles& files, int32_t status) {
    files.input.close();
    OutputChannel* outputs[] = {&files.report, &files.plot, &files.trace};
    for (OutputChannel* file : outputs) {
        const bool wasOpen = file->isOpen();
        if (!file->close() && wasOpen) {
            consoleLine("OUTPUT FILE " + file->name() + " COULD NOT BE WRITTEN: " + file->errorText());
            status = StatusOutputError;
        }
    }
    return status;
}

}  // namespace

int32_t runJob(ProblemData& data) {
    clearProblemData(data);

    // Phase 2: the job file.
    static JobFile job;
    job = JobFile{};
    InputChannel jobFile;
    if (!jobFile.open("names.dat")) {
        consoleLine("JOB FILE names.dat CANNOT BE READ: " + jobFile.errorText());
        return StatusInputError;
    }
    JobReadResult jobRead = readJobFile(jobFile, job);
    if (jobRead.outcome == JobReadOutcome::Error) {
        consoleLine("JOB FILE ERROR: " + jobRead.message);
        return StatusInputError;
    }
    if (jobRead.outcome == JobReadOutcome::NamesFailed) consoleLine("DATA ERRORS");

    // Phase 3: the report and its opening block. Nothing is opened under a
    // name that this run did not read.
    RunFiles files;
    if (jobRead.namesRead < 2) {
        consoleLine("JOB FILE ERROR: names.dat: the report file name could not be read");
        return StatusInputError;
    }
    const std::string reportName = fileName(job.reportFileName);
    if (!files.report.open(reportName)) {
        consoleLine("REPORT FILE " + reportName + " CANNOT BE OPENED: " + files.report.errorText());
        return StatusOutputError;
    }
    writeOpeningBlock(files.report, job, readLocalDateTime());

    // Phase 4: the other files, in their order; then the job file closes.
    int32_t status = StatusNormal;
    const std::string inputName = fileName(job.inputFileName);
    if (!files.input.open(inputName)) {
        reportError(files.report, "INPUT DATA FILE " + inputName + " CANNOT BE READ:", upper(files.input.errorText()));
        status = StatusInputError;
    } else if (jobRead.namesRead < 4) {
        reportError(files.report, "JOB FILE names.dat:", "THE PLOT AND TRACE FILE NAMES COULD NOT BE READ");
        status = StatusInputError;
    } else if (!files.plot.open(fileName(job.plotFileName))) {
        reportError(files.report, "PLOT FILE " + files.plot.name() + " CANNOT BE OPENED:", upper(files.plot.errorText()));
        status = StatusOutputError;
    } else if (!files.trace.open(fileName(job.traceFileName))) {
        reportError(files.report, "TRACE FILE " + files.trace.name() + " CANNOT BE OPENED:", upper(files.trace.errorText()));
        status = StatusOutputError;
    }
    jobFile.close();
    if (status != StatusNormal) return closeFiles(files, status);
    consoleLine("          EXECUTION IN PROGRESS");
    consoleLine("");

    status = analyse(data, files, inputName);

    // Phase 12.
    if (status == StatusNormal) writePageBreak(files.report);
    return closeFiles(files, status);
}

}  // namespace korval
