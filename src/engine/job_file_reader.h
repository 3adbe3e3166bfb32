// Reading the job file "names.dat".
#pragma once

#include <string>

#include "data/job_file.h"
#include "platform/channel.h"

namespace korval {

enum class JobReadOutcome {
    Complete,
    NamesFailed,  // a file-name record could not be read: "DATA ERRORS", later names unread
    Error         // the file ends early, a record is malformed, or a name is blank
};

struct JobReadResult {
    JobReadOutcome outcome = JobReadOutcome::Complete;
    int namesRead = 0;    // file-name records read, 0 to 4
    std::string message;  // for Error: the file, the line and what was expected
};

JobReadResult readJobFile(InputChannel& file, JobFile& job);

// Record 4: the first value of the record as a decimal integer, the rest of
// the record ignored. False when there is no value or it is not an integer
// that fits 32 bits.
bool readUserNumber(const std::string& record, int32_t& value);

}  // namespace korval
