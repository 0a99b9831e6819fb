#pragma once
// Where the lines of a description start, found in one pass so that quoting
// the line under each of any number of diagnostics costs no more than the
// lines quoted. Only every few lines is remembered, so that the index of a
// file of blank lines stays a fraction of the file's size.

#include <cstddef>
#include <string_view>
#include <vector>

namespace sb {

class LineIndex {
public:
    // An empty index finds every line by scanning from the start: right, but slow.
    LineIndex() = default;
    explicit LineIndex(std::string_view text);

    // Line `line` (1-based) of `text`, the text the index was built on, without
    // its line end (CR LF, LF or a lone CR, as the reader counts them); empty
    // when the text has fewer lines.
    std::string_view line(std::string_view text, int line) const;

    std::size_t marks() const { return marks_.size(); }

private:
    struct Mark {
        int line;
        std::size_t offset;
    };
    std::vector<Mark> marks_;
};

}  // namespace sb
