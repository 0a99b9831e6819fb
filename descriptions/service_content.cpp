/*
 * Builds a line list, ends it without adding any line, and writes it out as the service
 * description file.
 */
#include "descriptions/description_content.hpp"
#include "driver/file_names.hpp"

namespace sb {

LineList service_description_lines() {
    LineList lines;
    lines.end();
    return lines;
}

void dati_treno(RunState& st) {
    WriteDocument(st, output_path(st, OutputFile::ServiceDescription), service_description_lines());
}

}  // namespace sb
