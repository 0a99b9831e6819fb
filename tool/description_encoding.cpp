/*
 * Turns a description file's bytes into the Windows-1252 text the reader takes, appending to the
 * caller's list what the encoding gave to tell. readable_description chooses the reading: it flags
 * a UTF-16 look, takes UTF-8 when asked or when auto finds it, and otherwise hands the bytes back
 * unchanged after tell_mixed_encoding reports a first stray byte found beside a well-formed UTF-8
 * sequence. A UTF-8 reading goes through converted, which converts the valid stretches and puts
 * "?" for each character or byte that fails, each with its own diagnostic placed by place_of.
 */
#include "tool/description_encoding.hpp"

#include <algorithm>

#include "format/diagnostic_catalog.hpp"
#include "platform/encoding.hpp"

namespace sb::tool {
namespace {

// Line and column (in characters) of a byte offset of UTF-8 text.
std::pair<int, int> place_of(std::string_view utf8, std::size_t offset) {
    int line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b == '\n' || (b == '\r' && (i + 1 >= utf8.size() || utf8[i + 1] != '\n'))) {
            ++line;
            column = 1;
        } else if ((b & 0xC0) != 0x80 && b != '\r') {
            ++column;
        }
    }
    return {line, column};
}

std::string hex_of(unsigned char b) {
    static const char hex[] = "0123456789ABCDEF";
    // Two upper-case hex digits, high half first: 0xC3 gives "C3".
    return {hex[b >> 4], hex[b & 15]};
}

bool high(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// Length of the UTF-8 sequence that starts at `at`, when it is a well-formed multi-byte one.
std::size_t sequence_at(std::string_view bytes, std::size_t at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    // Leads C2 to DF open two bytes, E0 to EF three and F0 to F4 four; anything else, continuation
    // bytes included, gives 0.
    const std::size_t length = lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    // A sequence cut off by the end of the bytes counts as not well-formed.
    if (length == 0 || at + length > bytes.size()) return 0;
    for (std::size_t i = at + 1; i < at + length; ++i)
        if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) return 0;
    return length;
}

// A file saved as UTF-16: a byte-order mark, or a zero byte beside most characters.
bool looks_like_utf16(std::string_view bytes) {
    if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") return true;
    const std::string_view head = bytes.substr(0, 400);
    const auto zeros = std::count(head.begin(), head.end(), '\0');
    // Without a mark, the first 400 bytes must be at least 4 long and a third or more zeros: 120
    // zeros in 360 bytes is enough.
    return head.size() >= 4 && static_cast<std::size_t>(zeros) * 3 >= head.size();
}

// UTF-8 characters and a byte that is no UTF-8: the file read as Windows-1252 is told about.
void tell_mixed_encoding(const DescriptionInput& in, std::string_view bytes, std::vector<Diagnostic>& told) {
    // The scan keeps the first high byte that starts no well-formed sequence and the first that
    // does, skipping each found sequence so its continuation bytes are not taken for strays, and
    // stops once both are known; nothing is told unless both exist.
    std::optional<std::size_t> stray, sample;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (!high(bytes[i])) continue;
        const std::size_t length = sequence_at(bytes, i);
        if (length == 0 && !stray) stray = i;
        if (length > 0 && !sample) sample = i;
        if (length > 0) i += length - 1;
        if (stray && sample) break;
    }
    if (!stray || !sample) return;
    const std::string example = to_utf8(std::string(bytes.substr(*sample, sequence_at(bytes, *sample))));
    const auto [line, column] = place_of(bytes, *stray);
    told.push_back(make_diagnostic(Diag::MixedEncoding, {hex_of(static_cast<unsigned char>(bytes[*stray])), example},
                                   in.name, line, column));
}

// A character Windows-1252 lacks, or a byte that is no UTF-8, stands as "?".
std::string converted(const DescriptionInput& in, std::string_view bytes, std::vector<Diagnostic>& told) {
    std::string text;
    std::size_t from = 0;
    // Each pass tries the whole remainder; utf8_to_cp1252 either converts it all, ending the loop,
    // or gives in `bad` the offset of the first character it could not take.
    while (from < bytes.size()) {
        std::size_t bad = 0;
        const std::string_view rest = bytes.substr(from);
        if (auto done = utf8_to_cp1252(rest, bad)) {
            if (text.empty()) text = std::move(*done);
            else text += *done;
            break;
        }
        // The part before the bad character is valid: convert it, then step over the character.
        std::size_t unused = 0;
        if (bad > 0) text += utf8_to_cp1252(rest.substr(0, bad), unused).value_or("");
        const std::size_t at = from + bad;
        const auto lead = static_cast<unsigned char>(bytes[at]);
        // The length comes from the lead byte alone, clipped to the bytes left; if a following
        // byte is no continuation, only the lead is stepped over. E.g. E2 41 gives length 1 and an
        // InvalidUtf8Byte for E2, leaving 41 to the next pass.
        std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        length = std::min(length, bytes.size() - at);
        const bool well_formed = length > 1 && std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(at + 1),
                                                           bytes.begin() + static_cast<std::ptrdiff_t>(at + length),
                                                           [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; });
        if (!well_formed) length = 1;
        const auto [line, column] = place_of(bytes, at);
        told.push_back(well_formed ? make_diagnostic(Diag::UnconvertibleCharacter, {bytes.substr(at, length)}, in.name,
                                                     line, column)
                                   : make_diagnostic(Diag::InvalidUtf8Byte, {hex_of(lead)}, in.name, line, column));
        text += '?';
        // `from` grows by at least one byte each pass, so the loop ends.
        from = at + length;
    }
    return text;
}

}  // namespace

// Names are compared exactly, so case matters: "UTF-8" is refused.
std::optional<Encoding> encoding_named(std::string_view name) {
    if (name == "auto") return Encoding::Auto;
    if (name == "windows-1252" || name == "cp1252") return Encoding::Windows1252;
    if (name == "utf-8" || name == "utf8") return Encoding::Utf8;
    return std::nullopt;
}

std::optional<std::string> take_encoding(const std::optional<std::string>& given, Encoding& encoding) {
    // With no value given, "auto" is looked up and always found, so the refusal runs only when
    // `given` holds a value, and then `encoding` is left as it was.
    const auto named = encoding_named(given.value_or("auto"));
    if (!named) return "codifica sconosciuta \"" + *given + "\": si accettano auto, utf-8 e windows-1252";
    encoding = *named;
    return std::nullopt;
}

ReadableDescription readable_description(DescriptionInput& in, Encoding encoding, std::vector<Diagnostic>& told) {
    // A missing file gives a missing text and no diagnostic.
    if (!in.bytes) return {};
    std::string_view bytes = *in.bytes;
    const bool utf16 = looks_like_utf16(bytes);
    if (utf16) told.push_back(make_diagnostic(Diag::Utf16File, {}, in.name));
    const bool utf8 = encoding == Encoding::Utf8 || (encoding == Encoding::Auto && looks_like_utf8(bytes));
    if (!utf8) {
        // Bytes not taken as UTF-8 are checked for mixed encoding only under auto and when not
        // flagged as UTF-16; either way they move out unchanged.
        if (encoding == Encoding::Auto && !utf16) tell_mixed_encoding(in, bytes, told);
        return {std::move(in.bytes), false};
    }
    // A UTF-8 byte-order mark is dropped and forces conversion; without one, text with no high
    // byte returns as it is, with no ConvertedFromUtf8 note.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    else if (std::none_of(bytes.begin(), bytes.end(), high))
        return {std::move(in.bytes), false};  // plain ASCII reads the same either way

    told.push_back(make_diagnostic(Diag::ConvertedFromUtf8, {}, in.name));
    // Counting the list first makes `unconvertible` true exactly when converted added a
    // diagnostic, that is when some "?" was put in.
    const std::size_t before = told.size();
    std::string text = converted(in, bytes, told);
    in.bytes.reset();  // the converted text alone is kept
    return {std::move(text), told.size() > before};
}

}  // namespace sb::tool
