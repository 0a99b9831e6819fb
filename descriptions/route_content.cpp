/*
 * Builds a line list, ends it without adding any line, and writes it out as the route description
 * file.
 */
#include "descriptions/description_content.hpp"
#include "driver/file_names.hpp"

namespace sb {

LineList route_description_lines() {
    LineList lines;
    lines.end();
    return lines;
}

void dati_linea(RunState& st) {
    WriteDocument(st, output_path(st, OutputFile::RouteDescription), route_description_lines());
}

}  // namespace sb
