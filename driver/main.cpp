/*
 * Marks the run interactive when stdin is a terminal, sets the output directory to the
 * executable's own, then runs the builder.
 */
#include <unistd.h>

#include <iostream>

#include "driver/form_load.hpp"
#include "driver/platform.hpp"

int main() {
    sb::RunState st;
    st.interactive = ::isatty(STDIN_FILENO) != 0;
    try {
        st.OutputDir = sb::executable_dir();
    } catch (const sb::FileSystemError& failure) {
        std::cerr << failure.message() << std::endl;
        return 1;
    }
    return sb::run_builder(st);
}
