#pragma once
// The descriptions as the reader takes them: Windows-1252 bytes. A UTF-8
// file is converted with a note; a UTF-16 file or one whose UTF-8 holds a
// stray byte is read as it is and told about, since the files built from it
// must stay those the builder would build.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/diagnostics.hpp"

namespace sb::tool {

enum class Encoding { Auto, Windows1252, Utf8 };
// "auto", "windows-1252", "utf-8"; nullopt for anything else.
std::optional<Encoding> encoding_named(std::string_view name);
// The --encoding option's value into `encoding` (auto when not given), or why it is refused.
std::optional<std::string> take_encoding(const std::optional<std::string>& given, Encoding& encoding);

struct DescriptionInput {
    std::string name;                  // as shown to the author (UTF-8)
    std::optional<std::string> bytes;  // as on disk; nullopt: missing
};

struct ReadableDescription {
    std::optional<std::string> text;  // Windows-1252; nullopt: missing
    bool unconvertible = false;       // a character had to stand as "?"
};

// The description in Windows-1252, with what its encoding gave to tell in `told`.
// Bytes read as they are move out of `in`, so that the text is held once.
ReadableDescription readable_description(DescriptionInput& in, Encoding encoding, std::vector<Diagnostic>& told);

}  // namespace sb::tool
