#pragma once
// The three fixed documents left for the driver beside the scenario files.

#include "format/document_writer.hpp"
#include "model/run_state.hpp"

namespace sb {

LineList route_notes_lines();      // 37 lines
LineList slowdown_order_lines();   // 47 lines
LineList timetable_sheet_lines();  // 30 lines

void dati_note(RunState& st, Durability durability = Durability::Flushed);           // ..._note.txt
void dati_rallentamenti(RunState& st, Durability durability = Durability::Flushed);  // ..._rallentamenti.txt
void dati_scheda(RunState& st, Durability durability = Durability::Flushed);         // ..._scheda_treno.txt

}  // namespace sb
