#include "builder/form_load.hpp"
#include "platform/console.hpp"
#include "platform/process.hpp"

int main() {
    sb::prepare_console_output();
    sb::RunState st;
    st.interactive = sb::input_is_interactive();
    try {
        st.OutputDir = sb::executable_dir();
    } catch (const sb::FileSystemError& failure) {
        sb::show_failure(failure.message(), st.interactive);
        return 1;
    }
    return sb::run_builder(st);
}
