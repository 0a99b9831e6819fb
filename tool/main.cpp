#include "platform/process.hpp"
#include "tool/commands.hpp"

int main(int argc, char** argv) {
    sb::prepare_console_output();
    return sb::tool::run_tool(sb::command_line_arguments(argc, argv));
}
