#pragma once
// The companion tool's commands; each takes the arguments after its name
// and returns the process exit status.

#include <string>
#include <vector>

namespace sb::tool {

using Args = std::vector<std::string>;

int run_tool(const Args& args);  // the whole command line after the program name

int cmd_descriptions(const Args& args);
int cmd_compile(const Args& args);
int cmd_inspect(const Args& args);
int cmd_plot(const Args& args);
int cmd_serve(const Args& args);

// Prints "scenario_tool: <message>" and the usage hint; returns 1.
int usage_error(const std::string& message);

}  // namespace sb::tool
