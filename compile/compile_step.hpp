#pragma once
// The compile step: read the descriptions, post-process, stamp, write.

#include <cstdint>

#include "format/description_source.hpp"
#include "model/run_state.hpp"

namespace sb {

// `j` asks for the track plan and its file. Throws RunEnd (status 3 after `errore`,
// 4 when no table exists) and FileSystemError; a content error only sets ErrorCode.
void memorizza_percorso(RunState& st, bool j, Descriptions& descriptions);

// The rules that add reduction points, over segments 1 to N - 2.
// Errors 11 to 13 also go to `diagnostics` when given.
void post_processing(RunState& st, Diagnostics* diagnostics = nullptr);

}  // namespace sb
