/*
 * Builds a line list, ends it with no line added, and writes it as the timetable sheet document.
 */
#include "documents/companion_documents.hpp"
#include "driver/file_names.hpp"

namespace sb {

LineList timetable_sheet_lines() {
    LineList lines;
    lines.end();
    return lines;
}

void dati_scheda(RunState& st) { WriteDocument(st, output_path(st, OutputFile::TimetableSheet), timetable_sheet_lines()); }

}  // namespace sb
