#include "status_text.h"

#include "status_words.h"

namespace korval::cli {

std::string statusText(int status) { return pictures::statusText(status); }

}  // namespace korval::cli
