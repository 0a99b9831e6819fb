#pragma once
// The one set of names of the objects a segment can carry: the English name
// of the kind, and the Italian words diagnostics, inspect and plot use.

#include <cstdint>

namespace sb {

struct SegmentKindNames {
    std::uint8_t kind;
    const char* id;       // "SignalSegment"
    const char* name;     // "segnale"
    const char* article;  // "un segnale": the name as a sentence uses it
};

// The names of a kind; nullptr for a byte that is no kind.
const SegmentKindNames* segment_kind_names(std::uint8_t kind);

}  // namespace sb
