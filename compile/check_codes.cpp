#include "compile/check_codes.hpp"

namespace sb {

Text CheckText(const RunState&) { return {}; }
std::int32_t codice_gara_st(const RunState&) { return 0; }
std::int16_t codice_gara_og(const RunState&) { return 0; }
void stamp_tables(RunState&) {}

}  // namespace sb
