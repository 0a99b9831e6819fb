/*
 * Answers the process queries on POSIX, reading the executable's folder through the /proc/self/exe
 * link and passing the arguments on as bytes.
 */
#include <system_error>

#include "platform/file_layer.hpp"
#include "platform/process.hpp"

namespace sb {

std::filesystem::path executable_dir() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) throw FileSystemError{FileAction::Read, "/proc/self/exe", ec.value()};
    return exe.parent_path();
}

std::vector<std::string> command_line_arguments(int argc, char** argv) {
    // With argc 0 the list is empty.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void prepare_console_output() {}

}  // namespace sb
