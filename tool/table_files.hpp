#pragma once
// Reading a compiled scenario's binary files for a command, through its file layer.

#include <filesystem>
#include <optional>
#include <string>

#include "model/binary_decode.hpp"
#include "platform/file_layer.hpp"

namespace sb::tool {

// The whole file into `bytes`, or the Italian reason it cannot be used (`what`
// names it: "il file dei segmenti"); a file bigger than any build writes is
// refused before it is read.
std::optional<std::string> read_table(FileLayer& files, const std::filesystem::path& file, FileKind kind,
                                      const char* what, std::string& bytes);

}  // namespace sb::tool
