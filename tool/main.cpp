#include "platform/file_layer.hpp"
#include "platform/interruption.hpp"
#include "platform/process.hpp"
#include "tool/commands.hpp"

int main(int argc, char** argv) {
    sb::prepare_console_output();
    sb::catch_interruptions();
    int status = 1;
    try {
        status = sb::tool::run_tool(sb::command_line_arguments(argc, argv), sb::system_files());
    } catch (const sb::Interrupted& stop) {
        sb::end_as_interrupted(stop.signal);
    }
    // A signal that came after the last file operation still ends the run as a signal does.
    if (const int signal = sb::interruption()) sb::end_as_interrupted(signal);
    return status;
}
