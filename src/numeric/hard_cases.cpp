// The tables of hard cases; see hard_cases.h.
#include "numeric/hard_cases.h"

#include <algorithm>

namespace korval::numeric {

namespace {

constexpr HardCase AtanTable[] = {
#include "numeric/hard_cases_atan.inc"
};

constexpr HardCase Log10Table[] = {
#include "numeric/hard_cases_log10.inc"
};

}  // namespace

const std::span<const HardCase> AtanHardCases{AtanTable};
const std::span<const HardCase> Log10HardCases{Log10Table};

bool hardCaseValue(std::span<const HardCase> table, uint32_t input, float& value) {
    const auto it = std::lower_bound(table.begin(), table.end(), input,
                                     [](const HardCase& c, uint32_t v) { return c.input < v; });
    if (it == table.end() || it->input != input) return false;
    value = it->value;
    return true;
}

}  // namespace korval::numeric
