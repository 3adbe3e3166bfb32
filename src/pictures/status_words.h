// The engine's statuses in words, for people: the one table, which the
// command line's status lines and the JSON reader's refusals both use.
#pragma once

#include <string>

namespace korval::pictures {

std::string statusText(int status);

}  // namespace korval::pictures
