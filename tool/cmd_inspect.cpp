#include "tool/commands.hpp"

namespace sb::tool {

int cmd_inspect(const Args&) { return usage_error("comando \"inspect\" non ancora disponibile"); }

}  // namespace sb::tool
