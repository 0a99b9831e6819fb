#pragma once
// Everything a compile tells the route author, kept in order: errors,
// warnings and notes, each tied to a place in a description. One formatter
// serves the builder and the tool; format/diagnostic_catalog.hpp defines them.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sb {

enum class Severity { Error, Warning, Note };

// "errore", "avviso", "nota".
const char* severity_name(Severity s);

struct Diagnostic {
    Severity severity = Severity::Error;
    int code = 0;         // 0: no number (a usage mistake, a note)
    std::string message;  // Italian, UTF-8
    std::string file;     // as shown to the author (UTF-8); empty: the run as a whole
    int line = 0;         // 1-based; 0: no line
    int column = 0;       // 1-based, in characters of the line as shown
    int end_column = 0;   // one past the last column of the span; 0: a single caret
    // The route position in metres the diagnostic concerns, when the compile knows
    // it; the preview scrolls its drawing there. The text forms leave it out.
    std::optional<long long> position;
};


// Where the object in a segment came from: what it is, its line, and whether
// the build added it itself (markers, warning boards, reduction points).
struct Origin {
    std::string what;  // Italian, UTF-8
    std::string file;
    int line = 0;
    int column = 0, end_column = 0;  // the field that holds the position
    bool added = false;
};

class Diagnostics {
public:
    // Objects by segment, kept while a compile runs.
    std::map<long long, Origin> origins;

    void add(Diagnostic d) { list_.push_back(std::move(d)); }
    const std::vector<Diagnostic>& list() const { return list_; }
    std::vector<Diagnostic>& list() { return list_; }
    std::size_t count(Severity s) const;
    bool empty() const { return list_.empty(); }
    // Marks the end of the reading: what follows comes from the steps after it.
    void end_reading() { reading_end_ = list_.size(); }
    std::size_t reading_end() const { return reading_end_; }

private:
    std::vector<Diagnostic> list_;
    std::size_t reading_end_ = static_cast<std::size_t>(-1);
};

// A source line as shown under a diagnostic: the line (UTF-8, control
// characters as '?') and the caret or ~~~ under the span.
struct QuotedLine {
    std::string text;
    std::string marks;
};
QuotedLine quote_line(const Diagnostic& d, std::string_view source_line);

// "file:line:col: errore 16: message", then, when `source_line` is given
// (Windows-1252, as in the description), the line and a caret or ~~~ under
// the span. Ends with a newline.
std::string format_diagnostic(const Diagnostic& d, std::string_view source_line = {});

}  // namespace sb
