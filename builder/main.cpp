/*
 * Builder entry point: prepares the console and interrupt handling, sets the output folder to the
 * executable's directory, and returns run_builder's status as the exit code.
 */
#include "builder/form_load.hpp"
#include "platform/console.hpp"
#include "platform/interruption.hpp"
#include "platform/process.hpp"

int main() {
    sb::prepare_console_output();
    sb::catch_interruptions();
    sb::RunState st(sb::system_files());
    const bool interactive = sb::input_is_interactive();
    try {
        // If the executable's directory cannot be found, the run ends with status 1 before any
        // output is touched.
        st.OutputDir = sb::executable_dir();
    } catch (const sb::FileSystemError& failure) {
        sb::show_failure(failure.message(), interactive);
        return 1;
    }
    int status = 1;
    try {
        status = sb::run_builder(st, interactive);
    } catch (const sb::Interrupted& stop) {
        sb::end_as_interrupted(stop.signal);
    }
    // A signal that was recorded but not thrown as Interrupted still ends the process as
    // interrupted.
    if (const int signal = sb::interruption()) sb::end_as_interrupted(signal);
    return status;
}
