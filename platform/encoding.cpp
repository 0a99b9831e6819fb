/*
 * Converts text between UTF-8 and Windows-1252 one code point at a time. In one direction, decode
 * reads a UTF-8 sequence and byte_of turns its code point into one Windows-1252 byte. In the
 * other, each byte becomes a code point through the same high_control table and append_utf8 writes
 * it out. Conversions into Windows-1252 give up on the first malformed sequence or unmappable
 * character rather than putting anything in its place. The path helpers carry UTF-8 bytes to and
 * from std::filesystem as char8_t strings, and lower_cp1252 folds case one byte at a time.
 */
#include "platform/encoding.hpp"

#include <array>
#include <cstdint>
#include <stdexcept>

namespace sb {
namespace {

// Code points of bytes 0x80 to 0x9F; 0 where Windows-1252 defines nothing.
constexpr std::array<char32_t, 32> high_control = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Code points below 0x80 and from 0xA0 to 0xFF equal their bytes; anything else is looked up in
// the 32-entry table, and a match gives 0x80 plus its index.
std::optional<unsigned char> byte_of(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<unsigned char>(cp);
    for (std::size_t i = 0; i < high_control.size(); ++i)
        if (high_control[i] != 0 && high_control[i] == cp) return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

// Writes at most three bytes, which covers every code point below 0x10000; every value to_utf8
// passes, U+FFFD included, is in that range.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 sequence at `i`; nullopt when malformed or overlong.
std::optional<char32_t> decode(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    // extra is the number of continuation bytes the lead byte announces; a lone continuation byte
    // or a lead byte from 0xF8 up gives -1.
    const int extra = b0 < 0x80 ? 0 : (b0 & 0xE0) == 0xC0 ? 1 : (b0 & 0xF0) == 0xE0 ? 2 : (b0 & 0xF8) == 0xF0 ? 3 : -1;
    // Rejects a sequence cut off by the end of s before any continuation byte is read.
    if (extra < 0 || s.size() - i <= static_cast<std::size_t>(extra)) return std::nullopt;
    // Worked example: é is C3 A9, the mask 0x3F >> 1 = 0x1F keeps 0x03 of C3, and (0x03 << 6) |
    // (0xA9 & 0x3F) gives 0xE9.
    char32_t cp = extra == 0 ? b0 : (b0 & (0x3F >> extra));
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (b & 0x3F);
    }
    constexpr std::array<char32_t, 4> smallest = {0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms (C0 80 decodes to 0, below the 0x80 a two-byte form needs), values
    // past U+10FFFF and UTF-16 surrogates.
    if (cp < smallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    // i advances only on success, so a caller still holds the offset of the failing sequence.
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

}  // namespace

std::optional<std::string> to_cp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto cp = decode(utf8, i);
        if (!cp) return std::nullopt;
        const auto b = byte_of(*cp);
        if (!b) return std::nullopt;
        out += static_cast<char>(*b);
    }
    return out;
}

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// A leading mark answers true without checking the rest; empty input and pure ASCII answer false,
// since such bytes read the same in both encodings.
bool looks_like_utf8(std::string_view bytes) {
    if (bytes.substr(0, 3) == byte_order_mark) return true;
    bool multibyte = false;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t at = i;
        if (!decode(bytes, i)) return false;
        if (i - at > 1) multibyte = true;
    }
    return multibyte;
}

std::optional<std::string> utf8_to_cp1252(std::string_view utf8, std::size_t& bad) {
    // The mark is skipped, but offsets stored in bad still count from the start of utf8.
    std::size_t i = utf8.substr(0, 3) == byte_order_mark ? 3 : 0;
    std::string out;
    out.reserve(utf8.size());
    while (i < utf8.size()) {
        const std::size_t at = i;
        const auto cp = decode(utf8, i);
        const auto b = cp ? byte_of(*cp) : std::nullopt;
        if (!b) {
            bad = at;
            return std::nullopt;
        }
        out += static_cast<char>(*b);
    }
    return out;
}

std::string to_utf8(std::string_view cp1252) {
    std::string out;
    out.reserve(cp1252.size() + cp1252.size() / 8);
    for (const char ch : cp1252) {
        const auto b = static_cast<unsigned char>(ch);
        char32_t cp = b;
        // The five undefined bytes become U+FFFD, so this direction never fails.
        if (b >= 0x80 && b < 0xA0) cp = high_control[b - 0x80] ? high_control[b - 0x80] : 0xFFFD;
        append_utf8(out, cp);
    }
    return out;
}

std::string w1252(std::string_view utf8_literal) {
    auto text = to_cp1252(utf8_literal);
    if (!text) throw std::logic_error("testo non rappresentabile in Windows-1252");
    return *text;
}

std::filesystem::path path_from_utf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8_of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

char lower_cp1252(char c) {
    const auto b = static_cast<unsigned char>(c);
    // ASCII capitals and the capitals from 0xC0 to 0xDE, 0xD7 excepted, sit 0x20 below their
    // lower-case forms: 'A' at 0x41 becomes 0x61.
    if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7)) return static_cast<char>(b + 0x20);
    switch (b) {
        // These capitals of the 0x80 block have their lower-case forms outside the 0x20 rule, so
        // each is listed.
        case 0x8A: return static_cast<char>(0x9A);  // Š
        case 0x8C: return static_cast<char>(0x9C);  // Œ
        case 0x8E: return static_cast<char>(0x9E);  // Ž
        case 0x9F: return static_cast<char>(0xFF);  // Ÿ
        default: return c;
    }
}

std::string lower_cp1252(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower_cp1252(c);
    return out;
}

}  // namespace sb
