// TEMPORARY stand-in until the placement procedures land.
#include "compile/placement.hpp"
#include "compile/rounding.hpp"
namespace sb {
long long segment_of(long long p) { return nearest_div(p + 50, 50); }
void memo_montagna(RunState&, std::int32_t, std::int32_t, std::int32_t&) {}
void memo_rallentamento(RunState&, std::int32_t, std::int16_t, std::int32_t, std::int16_t, std::int32_t, std::int32_t) {}
void memo_segnale(RunState&, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                  std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t&) {}
bool memo_indicatori_v_max(RunState&, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int16_t,
                           std::int32_t, std::int32_t, std::int32_t, std::int16_t) { return true; }
void progressive_ordina(RunState&) {}
}
