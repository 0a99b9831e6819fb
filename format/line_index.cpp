#include "format/line_index.hpp"

#include <algorithm>

namespace sb {
namespace {

// A mark at least this often, in lines and in bytes: a lookup scans fewer
// than MarkLines line ends and MarkBytes bytes before its line starts.
constexpr int MarkLines = 64;
constexpr std::size_t MarkBytes = 4096;

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

// The offset just past the line end at or after `at`, or npos at the end of the text.
std::size_t next_line_start(std::string_view text, std::size_t at) {
    while (at < text.size() && !is_line_end(text[at])) ++at;
    if (at >= text.size()) return std::string_view::npos;
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
    return at + 1;
}

}  // namespace

LineIndex::LineIndex(std::string_view text) {
    marks_.push_back({1, 0});
    int line = 1;
    for (std::size_t at = next_line_start(text, 0); at != std::string_view::npos; at = next_line_start(text, at)) {
        ++line;
        const Mark& last = marks_.back();
        if (line - last.line >= MarkLines || at - last.offset >= MarkBytes) marks_.push_back({line, at});
    }
}

std::string_view LineIndex::line(std::string_view text, int line) const {
    if (line < 1) return {};
    Mark from{1, 0};
    const auto after = std::upper_bound(marks_.begin(), marks_.end(), line,
                                        [](int l, const Mark& m) { return l < m.line; });
    if (after != marks_.begin()) from = *std::prev(after);
    std::size_t start = from.offset;
    for (int l = from.line; l < line; ++l) {
        start = next_line_start(text, start);
        if (start == std::string_view::npos) return {};
    }
    std::size_t stop = start;
    while (stop < text.size() && !is_line_end(text[stop])) ++stop;
    return text.substr(start, stop - start);
}

}  // namespace sb
