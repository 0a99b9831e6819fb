#pragma once
// Every text file of the system: a list of lines closed by EndMarker,
// written as Windows-1252 with CR LF after every line.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "model/run_state.hpp"

namespace sb {

inline constexpr std::string_view EndMarker = "riferimento fine del file";
constexpr int LineSlots = 1001;

// A fresh list of 1001 empty slots; `add` fills them in document order.
class LineList {
public:
    // Appends a Windows-1252 line.
    void add(std::string_view line);
    // Appends a line written as UTF-8 in the program's source.
    void add_utf8(std::string_view line);
    // Puts EndMarker after the last line.
    void end() { add(EndMarker); }

    std::array<Text, LineSlots>& slots() { return slots_; }
    const std::array<Text, LineSlots>& slots() const { return slots_; }

private:
    std::array<Text, LineSlots> slots_{};
    int next_ = 0;
};

// The file's bytes: each slot before EndMarker followed by CR LF.
std::string document_bytes(const LineList& lines);

// Replaces the file at `path` with the lines; the old file stays when it fails.
void WriteDocument(RunState& st, const std::filesystem::path& path, const LineList& lines,
                   Durability durability = Durability::Flushed);

}  // namespace sb
