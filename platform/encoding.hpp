#pragma once
// The one place where text crosses between Windows-1252 (inside the program
// and in every file it writes) and UTF-8 (file names, terminal, source code).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sb {

// UTF-8 to Windows-1252; nullopt when the text is not valid UTF-8 or holds a
// character that Windows-1252 cannot hold.
std::optional<std::string> to_cp1252(std::string_view utf8);
// A description an editor may have saved as UTF-8: valid UTF-8 that holds at
// least one multi-byte sequence, or starts with the byte-order mark.
bool looks_like_utf8(std::string_view bytes);
// UTF-8 (a leading byte-order mark dropped) to Windows-1252. `bad` receives
// the byte offset in `utf8` of the first character that is malformed or
// that Windows-1252 cannot hold; nullopt then.
std::optional<std::string> utf8_to_cp1252(std::string_view utf8, std::size_t& bad);

// Windows-1252 to UTF-8; the five undefined bytes map to U+FFFD.
std::string to_utf8(std::string_view cp1252);

// Windows-1252 text from a UTF-8 literal of the program's own; an unmappable
// character there is a programming error (std::logic_error).
std::string w1252(std::string_view utf8_literal);

// File names are UTF-8 inside the program; a path holds them in the system's
// own form (UTF-16 on Windows), so crossing goes through these two.
std::filesystem::path path_from_utf8(std::string_view utf8);
std::string utf8_of(const std::filesystem::path& path);

// Lower case in Windows-1252, as the check codes need it.
char lower_cp1252(char c);
std::string lower_cp1252(std::string_view text);

}  // namespace sb
