#pragma once
// The smallest complete pair of descriptions an author can start from: a 5 km
// line with one curve, a train with a station at each end and one signal.

#include "format/document_writer.hpp"
#include "model/run_state.hpp"

namespace sb {

LineList minimal_route_lines();
LineList minimal_service_lines();
// Their names when the author gives none: "minimo_linea.txt" and "minimo_1-.txt".
void set_minimal_names(RunState& st);

}  // namespace sb
