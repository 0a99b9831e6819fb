/*
 * Maps each segment kind byte to its English identifier, its Italian name and its Italian phrase
 * with article, by searching one fixed table.
 */
#include "model/segment_kinds.hpp"

#include <array>

#include "model/tables.hpp"

namespace sb {
namespace {

// Twelve entries, one per SegmentKind value; bytes 7 to 9 and any above 14 match none and so give
// nullptr.
constexpr std::array<SegmentKindNames, 12> names = {{
    {NoObject, "NoObject", "nessun oggetto", "nessun oggetto"},
    {SignalSegment, "SignalSegment", "segnale", "un segnale"},
    {SlowdownEnd, "SlowdownEnd", "fine rallentamento", "la fine di un rallentamento"},
    {SlowdownStart, "SlowdownStart", "inizio rallentamento", "l'inizio di un rallentamento"},
    {SlowdownWarning, "SlowdownWarning", "avviso di rallentamento", "l'avviso di un rallentamento"},
    {SlowdownApproach, "SlowdownApproach", "preavviso di rallentamento", "un preavviso di rallentamento"},
    {SpeedBoard, "SpeedBoard", "indicatori di velocità", "gli indicatori di velocità"},
    {StationMark, "StationMark", "stazione", "il segnale di una stazione"},
    {ZoneMarker, "ZoneMarker", "contrassegno di zona di montagna", "un contrassegno di zona di montagna"},
    {ReductionPoint, "ReductionPoint", "punto di riduzione", "un punto di riduzione"},
    {PlainReductionPoint, "PlainReductionPoint", "punto di riduzione senza valore", "un punto di riduzione senza valore"},
    {SignboardSegment, "SignboardSegment", "cartello indicatore", "un cartello indicatore"},
}};

}  // namespace

// A linear scan of twelve entries; the pointer it returns is into the static table and stays valid
// for the whole program.
const SegmentKindNames* segment_kind_names(std::uint8_t kind) {
    for (const SegmentKindNames& n : names)
        if (n.kind == kind) return &n;
    return nullptr;
}

}  // namespace sb
