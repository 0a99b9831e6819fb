/*
 * Turns the run's numbered content error into one line of text for the route author.
 */
#include "compile/error_messages.hpp"

#include "format/diagnostic_catalog.hpp"

namespace sb {

std::string error_text(int code) {
    const DiagnosticKind* kind = numbered_kind(code);
    // Codes from 1250 up, or codes with no catalog entry, read as "errore sconosciuto".
    return kind && code < 1250 ? std::string(kind->message) : "errore sconosciuto";
}

std::string describe_error(const RunState& st) {
    std::string text = "Errore " + std::to_string(st.ErrorCode) + ": " + error_text(st.ErrorCode);
    if (st.ErrorHasPosition) text += " (posizione " + std::to_string(st.ErrorPosition) + " m)";
    return text;
}

}  // namespace sb
