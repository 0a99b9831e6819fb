#pragma once
// The shipped route and service descriptions.

#include "format/document_writer.hpp"
#include "model/run_state.hpp"

namespace sb {

LineList route_description_lines();    // 245 lines
LineList service_description_lines();  // 71 lines

// Write them as ScenarioName + "_linea.txt" and ScenarioName + "_" + TrainNumber + "-.txt".
void dati_linea(RunState& st, Durability durability = Durability::Flushed);
void dati_treno(RunState& st, Durability durability = Durability::Flushed);

}  // namespace sb
