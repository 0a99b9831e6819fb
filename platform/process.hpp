#pragma once
// The running program itself.

#include <filesystem>

namespace sb {

// The directory that holds the running executable; throws FileSystemError.
std::filesystem::path executable_dir();

}  // namespace sb
