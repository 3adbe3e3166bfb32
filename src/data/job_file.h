// The eight records of the job file "names.dat".
#pragma once

#include <cstdint>

#include "text/fixed_text.h"

namespace korval {

inline constexpr int FileNameWidth = 255;

struct JobFile {
    FixedText<12> versionText;
    FixedText<256> userLine1;
    FixedText<256> userLine2;
    int32_t userNumber = 0;
    FixedText<FileNameWidth> inputFileName;
    FixedText<FileNameWidth> reportFileName;
    FixedText<FileNameWidth> plotFileName;
    FixedText<FileNameWidth> traceFileName;
};

}  // namespace korval
