#pragma once
// Reading a compiled scenario's binary files from the disk for a command.

#include <filesystem>
#include <optional>
#include <string>

#include "model/binary_decode.hpp"

namespace sb::tool {

// The whole file into `bytes`, or the Italian reason it cannot be used (`what`
// names it: "il file dei segmenti"); a file bigger than any build writes is
// refused before it is read.
std::optional<std::string> read_table(const std::filesystem::path& file, FileKind kind, const char* what,
                                      std::string& bytes);

}  // namespace sb::tool
