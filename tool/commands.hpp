#pragma once
// The companion tool's commands; each takes the arguments after its name
// and returns the process exit status. Its options are declared once, in its `CommandSpec`.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_layer.hpp"
#include "tool/options.hpp"

namespace sb::tool {

// The whole command line after the program name; every file the command reads
// or writes goes through `files`.
int run_tool(const Args& args, FileLayer& files);

int cmd_descriptions(const Args& args, FileLayer& files);
int cmd_compile(const Args& args, FileLayer& files);
int cmd_inspect(const Args& args, FileLayer& files);
int cmd_plot(const Args& args, FileLayer& files);
int cmd_serve(const Args& args, FileLayer& files);
int cmd_decompile(const Args& args, FileLayer& files);

extern const CommandSpec descriptions_spec;
extern const CommandSpec compile_spec;
extern const CommandSpec inspect_spec;
extern const CommandSpec plot_spec;
extern const CommandSpec serve_spec;
extern const CommandSpec decompile_spec;

struct Command {
    std::string_view name;
    int (*run)(const Args&, FileLayer&);
    const CommandSpec& command_line;
    std::string_view summary;  // its line in the tool's own help
};

// Every command, in the order the tool's help lists them.
std::span<const Command> commands();

// The shipped scenario's name and train number, shown as the defaults in help texts.
HelpDefaults help_defaults();

// Prints "scenario_tool: <message>" and the usage hint; returns 1.
int usage_error(const std::string& message);

}  // namespace sb::tool
