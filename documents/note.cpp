/*
 * Builds a line list, ends it with no line added, and writes it as the route notes document.
 */
#include "documents/companion_documents.hpp"
#include "driver/file_names.hpp"

namespace sb {

LineList route_notes_lines() {
    LineList lines;
    lines.end();
    return lines;
}

void dati_note(RunState& st) { WriteDocument(st, output_path(st, OutputFile::RouteNotes), route_notes_lines()); }

}  // namespace sb
