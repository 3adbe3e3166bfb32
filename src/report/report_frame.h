// What every page of the report shares: the opening block, the page break,
// the title block, the page headers and the unit-dependent labels.
#pragma once

#include <string_view>

#include "data/job_file.h"
#include "data/problem_data.h"
#include "platform/clock.h"
#include "platform/channel.h"

namespace korval {

struct UnitLabels {
    std::string_view length;              // 2 columns
    std::string_view stress;              // 3
    std::string_view unitWeight;          // 8
    std::string_view unitWeightHeading1;  // 4
    std::string_view unitWeightHeading2;  // 7
    std::string_view settlement;          // 11
    std::string_view total;               // 10
};

// The S.I. labels for code 2, the U.S. labels for every other code.
const UnitLabels& unitLabels(int32_t unitSystem);

// Six blanks on a table's first page, "(CONT)" on its later pages.
std::string_view continuationLabel(bool laterPage);

enum class PageHeader {
    A,  // page break, title block
    B   // page break, a line "1", title block
};

void writePageBreak(OutputChannel& report);
void writeTitleBlock(OutputChannel& report, const ControlParameters& control);
void writePageHeader(OutputChannel& report, const ControlParameters& control, PageHeader variant);

// Banner, user lines, file names and the date and time block.
void writeOpeningBlock(OutputChannel& report, const JobFile& job, const LocalDateTime& now);

}  // namespace korval
