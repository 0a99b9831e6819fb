#include "tool/commands.hpp"

namespace sb::tool {

int cmd_plot(const Args&) { return usage_error("comando \"plot\" non ancora disponibile"); }

}  // namespace sb::tool
