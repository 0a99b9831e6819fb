#include "tool/names.hpp"

#include "platform/encoding.hpp"

namespace sb::tool {

std::optional<std::string> take_name(const std::optional<std::string>& utf8, const std::string& what, Text& target) {
    if (!utf8) return std::nullopt;
    if (utf8->empty()) return what + " non può essere vuoto";
    // A newline would split the one-path-per-line output; no control character belongs in a file name.
    for (const char c : *utf8)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return what + " non può contenere caratteri di controllo (a capo, tabulazione e simili)";
    if (utf8->find('/') != std::string::npos) return what + " \"" + *utf8 + "\" non può contenere \"/\"";
    const auto text = to_cp1252(*utf8);
    if (!text) return what + " \"" + *utf8 + "\" contiene caratteri non rappresentabili in Windows-1252";
    target = *text;
    return std::nullopt;
}

}  // namespace sb::tool
