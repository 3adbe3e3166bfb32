#include "plot_command.h"

namespace korval::cli {

int plotCommand(const std::string&, const std::string&, const std::string&, const std::string&) { return 1; }

}  // namespace korval::cli
