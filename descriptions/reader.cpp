/*
 * Accepts a run state and descriptions and returns without touching either.
 */
#include "descriptions/reader.hpp"

namespace sb {

void memorizza_dati(RunState&, Descriptions&) {}

}  // namespace sb
