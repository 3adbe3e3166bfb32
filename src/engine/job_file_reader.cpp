#include "engine/job_file_reader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/path.h"

namespace korval {

namespace {

const char* const FileNameFields[] = {"input data file name", "report file name", "plot data file name",
                                      "trace file name"};

std::string shown(const std::string& text) {
    std::string cut = text.size() > 40 ? text.substr(0, 40) + "..." : text;
    return "'" + cut + "'";
}

}  // namespace

bool readUserNumber(const std::string& record, int32_t& value) {
    size_t start = record.find_first_not_of(" \t");
    if (start == std::string::npos) return false;
    size_t end = record.find_first_of(" \t,", start);
    std::string token = record.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t digits = (token[0] == '+' || token[0] == '-') ? 1 : 0;
    if (digits >= token.size() || token.find_first_not_of("0123456789", digits) != std::string::npos) return false;
    errno = 0;
    long long parsed = std::strtoll(token.c_str(), nullptr, 10);
    if (errno != 0 || parsed < INT32_MIN || parsed > INT32_MAX) return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

JobReadResult readJobFile(InputChannel& file, JobFile& job) {
    JobReadResult result;
    std::string records[8];
    int recordsRead = 0;
    for (int r = 0; r < 8; ++r, ++recordsRead) {
        InputChannel::ReadResult read = file.readLine(records[r]);
        if (read == InputChannel::ReadResult::Line) continue;
        if (read == InputChannel::ReadResult::Error && r >= 4) {
            result.outcome = JobReadOutcome::NamesFailed;
            break;
        }
        result.outcome = JobReadOutcome::Error;
        result.message = "names.dat line " + std::to_string(r + 1) + ": expected " +
                         (r >= 4 ? std::string("the ") + FileNameFields[r - 4] : std::string("record ") + std::to_string(r + 1)) +
                         ", found " + (read == InputChannel::ReadResult::End ? "the end of the file" : "a read error: " + file.errorText());
        return result;
    }
    job.versionText.assign(records[0]);
    job.userLine1.assign(records[1]);
    job.userLine2.assign(records[2]);
    if (!readUserNumber(records[3], job.userNumber)) {
        result.outcome = JobReadOutcome::Error;
        result.message = "names.dat line 4: expected an integer user number, found " + shown(records[3]);
        return result;
    }
    FixedText<FileNameWidth>* names[] = {&job.inputFileName, &job.reportFileName, &job.plotFileName, &job.traceFileName};
    const int available = recordsRead - 4;
    for (int n = 0; n < 4; ++n) {
        if (n >= available) {
            // Records after a failed read stay unread and keep no name.
            for (int rest = n; rest < 4; ++rest) names[rest]->assign("");
            break;
        }
        // A name is never cut: a cut name would send the run to another
        // file. Nor may it hold a control character.
        const std::string_view name = trimTrailingBlanks(records[4 + n]);
        if (name.size() > static_cast<size_t>(FileNameWidth)) {
            result.outcome = JobReadOutcome::Error;
            result.message = "names.dat line " + std::to_string(5 + n) + ": expected the " + FileNameFields[n] +
                             " of at most 255 characters, found one of " + std::to_string(name.size());
            return result;
        }
        if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; })) {
            result.outcome = JobReadOutcome::Error;
            result.message = "names.dat line " + std::to_string(5 + n) + ": expected the " + FileNameFields[n] +
                             ", found a name holding a control character";
            return result;
        }
        names[n]->assign(name);
        if (trimTrailingBlanks(names[n]->view()).empty()) {
            result.outcome = JobReadOutcome::Error;
            result.message = "names.dat line " + std::to_string(5 + n) + ": expected the " + FileNameFields[n] +
                             ", found a blank line";
            return result;
        }
        result.namesRead = n + 1;
    }
    return result;
}

}  // namespace korval
