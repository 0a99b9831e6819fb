/*
 * Builds the Italian diagnostics a compile run yields and writes them as a JSON array.
 * diagnostics_of_run gives at most two entries: the run state's error, with file, line, column,
 * quoted source line and position where known, and the compile step's early end, whose message
 * comes from errore_explanation when its status is 3. write_diagnostics_json writes the same
 * fields for every entry.
 */
#include "tool/diagnostics.hpp"

#include "compile/error_messages.hpp"
#include "format/field_reader.hpp"
#include "platform/encoding.hpp"
#include "tool/json.hpp"

namespace sb::tool {

bool route_code(int code) { return (code >= 1 && code <= 6) || (code >= 101 && code <= 103); }

std::string errore_explanation(int number) {
    switch (number) {
        case 1250:
            return "il segmento 1 (primi 25 m del percorso) contiene un oggetto che occupa il campo riservato al "
                   "timbro; nessun file binario scritto";
        case 1251:
            return "il segmento 1 (primi 25 m del percorso) contiene un oggetto che occupa il campo riservato al "
                   "codice di controllo; nessun file binario scritto";
        // Any other number gets only the note that no binary file was written.
        default: return "nessun file binario scritto";
    }
}

std::string quoted_line(std::string_view bytes, int line) {
    std::string text(FieldReader::line_text(bytes, line));
    for (char& c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) c = '?';
    return to_utf8(text);
}

std::vector<Diagnostic> diagnostics_of_run(const RunState& st, const SourceText& route, const SourceText& service,
                                           const std::optional<RunEnd>& ended) {
    std::vector<Diagnostic> list;
    if (st.ErrorCode != 0) {
        Diagnostic d;
        d.code = st.ErrorCode;
        d.message = error_text(st.ErrorCode);
        const SourcePlace& place = st.ErrorSource;
        // With no file in the error's place, route codes are laid on the route description and
        // every other code on no file.
        d.file = !place.file.empty() ? place.file : route_code(st.ErrorCode) ? route.path : std::string();
        if (!place.file.empty() && place.line > 0) {
            d.line = place.line;
            d.column = place.column;
            // The line is quoted only when the place's file equals one of the two descriptions'
            // paths; line and column are set either way.
            const SourceText* source = place.file == route.path ? &route : place.file == service.path ? &service : nullptr;
            if (source) d.source_line = quoted_line(source->bytes, place.line);
        }
        if (st.ErrorHasPosition) d.position = static_cast<double>(st.ErrorPosition);
        list.push_back(std::move(d));
    }
    if (ended) {
        Diagnostic d;
        d.code = ended->errore;
        // Status 3 builds the message from the errore number; any other status keeps the step's
        // own message, and an empty message adds no entry.
        d.message = ended->status == 3 ? "Errore n. " + std::to_string(ended->errore) + ": " +
                                              errore_explanation(ended->errore) :
                                          ended->message;
        if (ended->status == 3) d.position = 0;  // segment 1
        if (!d.message.empty()) list.push_back(std::move(d));
    }
    return list;
}

void write_diagnostics_json(std::ostream& out, const std::vector<Diagnostic>& list) {
    JsonWriter w(out);
    w.begin_array();
    for (const auto& d : list) {
        w.begin_object();
        // Severity goes out in Italian: "errore" for Error, "avviso" for any other.
        w.key("severity").value(d.severity == Severity::Error ? "errore" : "avviso");
        w.key("code").value(d.code);
        w.key("message").value(d.message);
        w.key("file").value(d.file);
        w.key("line").value(d.line);
        w.key("column").value(d.column);
        w.key("end_column").value(d.end_column);
        w.key("source_line").value(d.source_line);
        w.key("position").value(d.position);
        w.end_object();
    }
    w.end_array();
}

}  // namespace sb::tool
