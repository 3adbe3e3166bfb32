// Short status lines and the input echo for the host's console.
#pragma once

#include <string_view>

namespace korval {

void consoleLine(std::string_view text);

}  // namespace korval
