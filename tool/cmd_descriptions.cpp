#include "tool/commands.hpp"

namespace sb::tool {

int cmd_descriptions(const Args&) { return usage_error("comando \"descriptions\" non ancora disponibile"); }

}  // namespace sb::tool
