/*
 * Turns a Diagnostic into the text shown to the author: a place prefix when one is known, the
 * severity word, the code and the message, then optionally the quoted line with a caret row.
 * quote_line measures the marks in bytes of the Windows-1252 line and converts the text to UTF-8
 * only after that.
 */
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
        // A column of 0 or less prints as 1, so a line without a column still gives
        // "file:line:1:".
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
    // A long line is shown as a window around the column, so that a line of
    // megabytes costs each of its diagnostics no more than a short one.
    constexpr std::size_t Window = 400, Lead = 100;
    const std::size_t column = d.column > 1 ? static_cast<std::size_t>(d.column - 1) : 0;
    std::size_t from = 0;
    std::string text;
    if (source_line.size() > Window) {
        // The window starts Lead bytes before the column but never runs past the line's end; e.g.
        // a 1000-byte line at column 951 gives from = min(850, 600) = 600.
        from = std::min(column > Lead ? column - Lead : 0, source_line.size() - Window);
        if (from > 0) text = "...";
        text.append(source_line.substr(from, Window));
        if (from + Window < source_line.size()) text += "...";
    } else {
        text.assign(source_line);
    }
    const std::size_t shift = from > 0 ? 3 : 0;  // the leading "..."
    // Control characters would move the caret; tabs are kept so that it lines up.
    for (char& c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) c = '?';
    std::string marks;
    // The caret's offset is the column's distance from the window start plus the dots, capped so a
    // column past the end lands just after the text.
    const std::size_t before = std::min(column - std::min(column, from) + shift, text.size());
    for (std::size_t i = 0; i < before; ++i) marks += i >= shift && text[i] == '\t' ? '\t' : ' ';
    marks += '^';
    if (d.end_column > d.column + 1) {
        const std::size_t span = static_cast<std::size_t>(d.end_column - d.column - 1);
        // Tildes stop at the end of the quoted text; e.g. column 5 with end_column 9 draws '^~~~'.
        marks.append(std::min(span, text.size() > before + 1 ? text.size() - before - 1 : 0), '~');
    }
    return {to_utf8(text), marks};
}

}  // namespace sb
