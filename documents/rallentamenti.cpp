/*
 * Builds a line list, ends it with no line added, and writes it as the slowdown order document.
 */
#include "documents/companion_documents.hpp"
#include "driver/file_names.hpp"

namespace sb {

LineList slowdown_order_lines() {
    LineList lines;
    lines.end();
    return lines;
}

void dati_rallentamenti(RunState& st) { WriteDocument(st, output_path(st, OutputFile::SlowdownOrder), slowdown_order_lines()); }

}  // namespace sb
