#include "status_words.h"

#include "korval/api.h"

namespace korval::pictures {

// The words are the library's, so that every host says the same.
std::string statusText(int status) { return std::to_string(status) + " (" + korval_status_text(status) + ")"; }

}  // namespace korval::pictures
