#pragma once
// Stamps and check codes computed from the train number and scenario name.

#include <cstdint>

#include "model/run_state.hpp"

namespace sb {

constexpr std::int16_t SimStamp = 610;
constexpr std::int16_t DatStamp = 5121;

Text CheckText(const RunState& st);
std::int32_t codice_gara_st(const RunState& st);
std::int16_t codice_gara_og(const RunState& st);

// Checks the reserved fields (errore 1250 / 1251) and writes stamps and codes.
void stamp_tables(RunState& st);

}  // namespace sb
