#include "status_words.h"

#include "korval.h"

namespace korval::pictures {

std::string statusText(int status) {
    switch (status) {
        case StatusNormal: return "0 (normal end: the analysis is complete)";
        case StatusRequestRejected: return "1 (request rejected: the request code was not 4)";
        case StatusCurveTooLong: return "11 (a compressibility curve declares more than 48 pairs)";
        case StatusLoadedAreaErrors: return "12 (loaded-area errors: see the listings in the report)";
        case StatusZeroPressure: return "13 (a compressibility curve has a pressure of 0.0: see Table 3)";
        case StatusInputError: return "14 (input error: the job or input data file could not be read; see the message)";
        case StatusOutputError: return "15 (output error: a report, plot or trace file could not be written)";
        case StatusBusy: return "16 (busy: another run of the engine was in progress; nothing was done)";
        default: return std::to_string(status) + " (unknown status)";
    }
}

}  // namespace korval::pictures
