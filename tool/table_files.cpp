/*
 * Checks that a table file exists, is not a folder and is not larger than its kind allows, then
 * reads it whole through the file layer. Each failure becomes one Italian sentence naming the
 * file.
 */
#include "tool/table_files.hpp"

#include <system_error>

#include "platform/encoding.hpp"
#include "platform/file_layer.hpp"

namespace sb::tool {

namespace fs = std::filesystem;

std::optional<std::string> read_table(FileLayer& files, const fs::path& file, FileKind kind, const char* what,
                                      std::string& bytes) {
    std::error_code ec;
    const auto status = fs::status(file, ec);
    if (!fs::exists(status)) return std::string("manca ") + what + " \"" + utf8_of(file) + "\"";
    if (fs::is_directory(status)) return std::string(what) + " \"" + utf8_of(file) + "\" è una cartella";
    const auto size = fs::file_size(file, ec);
    // When the size cannot be read, ec is set and the size check is skipped, so read_all reports
    // the failure instead.
    if (!ec && size > max_file_bytes(kind))
        return std::string(what) + " \"" + utf8_of(file) + "\" è troppo grande (" + std::to_string(size) +
               " byte, al massimo " + std::to_string(max_file_bytes(kind)) + ")";
    if (const int err = files.read_all(file, bytes)) return FileSystemError{FileAction::Read, file, err}.message();
    return std::nullopt;
}

}  // namespace sb::tool
