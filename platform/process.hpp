#pragma once
// The running program itself.

#include <filesystem>
#include <string>
#include <vector>

namespace sb {

// The directory that holds the running executable; throws FileSystemError.
std::filesystem::path executable_dir();

// The arguments after the program's name, as UTF-8 whatever the system's own form.
std::vector<std::string> command_line_arguments(int argc, char** argv);

// Makes standard output and error take UTF-8 bytes unchanged, as they are written.
void prepare_console_output();

}  // namespace sb
