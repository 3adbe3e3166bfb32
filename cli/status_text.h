// The engine's statuses in words, for people.
#pragma once

#include <string>

namespace korval::cli {

std::string statusText(int status);

}  // namespace korval::cli
