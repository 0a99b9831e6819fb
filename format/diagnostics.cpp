#include "format/diagnostics.hpp"

#include <algorithm>

#include "platform/encoding.hpp"

namespace sb {

const char* severity_name(Severity s) {
    switch (s) {
        case Severity::Error: return "errore";
        case Severity::Warning: return "avviso";
        case Severity::Note: return "nota";
    }
    return "errore";
}

std::size_t Diagnostics::count(Severity s) const {
    return static_cast<std::size_t>(
        std::count_if(list_.begin(), list_.end(), [s](const Diagnostic& d) { return d.severity == s; }));
}

std::string format_diagnostic(const Diagnostic& d, std::string_view source_line) {
    std::string out;
    if (!d.file.empty()) {
        out.append(d.file).append(":");
        if (d.line > 0) out.append(std::to_string(d.line)).append(":").append(std::to_string(std::max(d.column, 1))).append(":");
        out.append(" ");
    }
    out.append(severity_name(d.severity));
    if (d.code != 0) out.append(" ").append(std::to_string(d.code));
    out.append(": ").append(d.message).append("\n");
    if (d.line <= 0 || source_line.empty()) return out;

    const QuotedLine quoted = quote_line(d, source_line);
    out += quoted.text + "\n" + quoted.marks + "\n";
    return out;
}

QuotedLine quote_line(const Diagnostic& d, std::string_view source_line) {
    // Control characters would move the caret; tabs are kept so that it lines up.
    std::string text(source_line);
    for (char& c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) c = '?';
    std::string marks;
    const std::size_t before = std::min<std::size_t>(d.column > 1 ? static_cast<std::size_t>(d.column - 1) : 0, text.size());
    for (std::size_t i = 0; i < before; ++i) marks += text[i] == '\t' ? '\t' : ' ';
    marks += '^';
    if (d.end_column > d.column + 1) marks.append(static_cast<std::size_t>(d.end_column - d.column - 1), '~');
    return {to_utf8(text), marks};
}

}  // namespace sb
