/*
 * Joins a LineList's slots into a file's bytes and replaces the file with them. The list must be
 * closed with end(), because document_bytes stops only at EndMarker.
 */
#include "format/document_writer.hpp"

#include <stdexcept>

#include "platform/encoding.hpp"

namespace sb {

void LineList::add(std::string_view line) {
    // EndMarker takes a slot too, so at most 1000 lines fit.
    if (next_ >= LineSlots) throw std::logic_error("elenco di righe pieno");
    slots_[static_cast<std::size_t>(next_++)] = Text(line);
}

void LineList::add_utf8(std::string_view line) { add(w1252(line)); }

std::string document_bytes(const LineList& lines) {
    std::string bytes;
    for (const Text& line : lines.slots()) {
        if (line == EndMarker) return bytes;
        bytes += line;
        bytes += "\r\n";
    }
    throw std::logic_error("elenco di righe senza marcatore di fine");
}

void WriteDocument(RunState& st, const std::filesystem::path& path, const LineList& lines, Durability durability) {
    replace_file(*st.files, path, document_bytes(lines), durability);
}

}  // namespace sb
