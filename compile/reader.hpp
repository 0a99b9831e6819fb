#pragma once
// Reads the route and then the service description into the tables.

#include "format/description_source.hpp"
#include "model/run_state.hpp"

namespace sb {

// Outcome in st.ErrorCode (0 = both read completely). Never throws for bad content.
void memorizza_dati(RunState& st, Descriptions& descriptions);

}  // namespace sb
