/*
 * Throws RunEnd with status 3 and the number, which errore_prompt formats.
 */
#include "compile/errore.hpp"

namespace sb {

void errore(ErroreNumber a) { throw RunEnd{3, {}, a}; }

std::string errore_prompt(ErroreNumber a) { return " Errore n. " + std::to_string(static_cast<int>(a)); }

}  // namespace sb
