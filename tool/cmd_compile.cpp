#include "tool/commands.hpp"

namespace sb::tool {

int cmd_compile(const Args&) { return usage_error("comando \"compile\" non ancora disponibile"); }

}  // namespace sb::tool
