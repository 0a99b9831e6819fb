#include "compile/placement.hpp"

#include <algorithm>
#include <array>

namespace sb {

namespace {

// Record fields are narrower than the arithmetic: values are worked out in
// 64 bits and then wrapped, so an odd description never overflows anything.
std::int16_t low16(long long v) { return static_cast<std::int16_t>(v); }
std::uint8_t low8(long long v) { return static_cast<std::uint8_t>(v); }

}  // namespace

bool memo_montagna(RunState& st, std::int32_t inizio, std::int32_t fine, std::int32_t& tipo) {
    // The zone lists hold 80 zones; an 81st is refused before anything changes.
    if (st.ZoneCount >= MaxZones) {
        set_error(st, 23);
        return true;
    }
    bool marked = false;
    if (tipo > 10) {
        marked = true;
        tipo -= 10;
    }
    ++st.ZoneCount;
    const int z = st.ZoneCount;
    st.ZoneStart[z] = inizio;
    st.ZoneEnd[z] = fine;
    if (z > 1) {
        const long long gap = static_cast<long long>(st.ZoneStart[z]) - st.ZoneEnd[z - 1];
        if (!fits_long(gap)) return false;
        if (gap <= 150) tipo = 3;
    }

    SegmentTable& seg = st.Segments;
    if (!seg.exists) return true;
    const long long first = nearest_div(inizio, SegmentLength);
    const long long last = nearest_div(static_cast<long long>(fine) - SegmentLength, SegmentLength);
    // ZoneKind is one byte and no narrowing is meant: a zone that writes a
    // segment with a type beyond it is a read failure.
    if (first <= last && (tipo < 0 || tipo > 255)) return false;
    // Segments outside the table are skipped; c still counts from the zone's
    // own first segment, so the markers inside stay where they would be.
    const long long lo = std::max<long long>(first, 0);
    const long long hi = std::min<long long>(last, seg.last());
    for (long long s = lo; s <= hi; ++s) {
        const long long c = s - first + 1;
        seg[s].ZoneKind = low8(tipo);
        if (marked && c % 4 == 0 && seg[s].Kind == NoObject) seg[s].Kind = ZoneMarker;
    }
    return true;
}

bool memo_rallentamento(RunState& st, std::int32_t posizione, std::int16_t v, std::int32_t l, std::int16_t f_tt,
                        std::int32_t f_ta, std::int32_t d_v) {
    SegmentTable& seg = st.Segments;
    const long long p = posizione;
    if (!fits_long(p + l) || !fits_long(p - 1200)) return false;
    const long long S = nearest_div(p + SegmentLength, SegmentLength);
    const long long E = nearest_div(p + l + SegmentLength, SegmentLength);
    const long long W = nearest_div(p - 1200 + SegmentLength, SegmentLength);
    const long long A = nearest_div(p - 1200, SegmentLength);
    const bool warned = posizione > 1500;

    if (warned && !seg.is_free(W)) {
        set_error(st, 17);
        return true;
    }
    if (!warned) f_ta = 0;
    if (!seg.is_free(S)) {
        set_error(st, 18);
        return true;
    }
    if (!seg.is_free(E)) {
        set_error(st, 19);
        return true;
    }

    // End before start: a slowdown within one segment keeps the start.
    seg[E].Kind = SlowdownEnd;
    if (d_v != 0) seg[E].ValueB = low16(d_v);
    seg[S].Kind = SlowdownStart;
    if (d_v != 0) seg[S].ValueB = low16(d_v);
    if (warned) {
        seg[W].Kind = SlowdownWarning;
        if (d_v != 0) seg[W].ValueB = low16(d_v);
        seg[W].ValueA = v;
    }
    seg[S].ValueA = v;
    seg[E].ValueA = v;
    seg[S].ValueC = f_tt;
    seg[E].ValueC = f_tt;

    if (f_ta == 0) return true;
    // Start, end and board stay written when the markers do not fit.
    for (long long i = 0; i <= 3; ++i) {
        if (!seg.is_free(A - i)) {
            set_error(st, 20);
            return true;
        }
    }
    for (long long i = 0; i <= 3; ++i) {
        seg[A - i].Kind = SlowdownApproach;
        seg[A - i].ValueA = low16(i + 1);
        if (d_v != 0) seg[A - i].ValueB = low16(i + 1);
    }
    return true;
}

void memo_segnale(RunState& st, std::int32_t posizione, std::int32_t sx, std::int32_t s1, std::int32_t s2,
                  std::int32_t s3, std::int32_t rapp, std::int32_t dx, std::int32_t d1, std::int32_t d2,
                  std::int32_t d3, std::int32_t& tempo) {
    SegmentTable& seg = st.Segments;
    const long long S = segment_of(posizione);
    if (!seg.is_free(S)) {
        set_error(st, 16);
        return;
    }
    SegmentRecord& r = seg[S];
    r.Kind = SignalSegment;
    const long long indication = static_cast<long long>(sx) * 3 + dx;
    r.ValueD = low16(static_cast<long long>(rapp) * 10 + indication);
    r.ValueA = low16(static_cast<long long>(s1) * 10 + d1);
    r.ValueB = low16(static_cast<long long>(s2) * 10 + d2);
    r.ValueC = low16(static_cast<long long>(s3) * 10 + d3);
    if (tempo >= 1 && tempo <= 100) tempo = 101;
    r.SignalTime = sx == 2 ? low8(tempo) : 0;
    // Codes that would fall before the first record have nowhere to go.
    for (long long n = 1; n <= 4; ++n) {
        const long long t = S - 2 * n;
        if (t < 0) break;
        seg[t].ApproachMark = low8(indication * 10 + n);
    }
}

bool memo_indicatori_v_max(RunState& st, std::int32_t posizione, std::int32_t vas, std::int32_t vbs,
                           std::int32_t vcs, std::int16_t strisces, std::int32_t vad, std::int32_t vbd,
                           std::int32_t vcd, std::int16_t strisced) {
    SegmentTable& seg = st.Segments;
    const long long S = segment_of(posizione);
    if (!seg.is_free(S)) {
        set_error(st, 21);
        return true;
    }
    // vd / 5 + vs * 20 taken as one exact fraction.
    const auto board = [](std::int32_t vs, std::int32_t vd) {
        return nearest_div(static_cast<long long>(vd) + 100LL * vs, 5);
    };
    // The stripes are 16-bit on both steps of their sum.
    const long long stripes = static_cast<long long>(strisces) * 10;
    if (!fits_int(stripes)) return false;
    const std::array<long long, 4> values = {board(vas, vad), board(vbs, vbd), board(vcs, vcd), stripes + strisced};
    for (const long long x : values)
        if (!fits_int(x)) return false;
    SegmentRecord& r = seg[S];
    r.Kind = SpeedBoard;
    r.ValueA = static_cast<std::int16_t>(values[0]);
    r.ValueB = static_cast<std::int16_t>(values[1]);
    r.ValueC = static_cast<std::int16_t>(values[2]);
    r.ValueD = static_cast<std::int16_t>(values[3]);
    return true;
}

bool progressive_ordina(RunState& st) {
    struct Reference {
        std::int32_t start, km, flag;
    };
    auto& slots = st.Scenario;
    const auto read = [&](int slot) { return Reference{slots[slot].Num1, slots[slot].Num2, slots[slot].Num3}; };
    const Reference T = read(KmReferenceTre), D = read(KmReferenceDue), U = read(KmReferenceUno);
    const Reference none{0, 0, 0};

    std::array<Reference, 3> order{none, none, none};
    const long long two = static_cast<long long>(T.start) + D.start;
    if (!fits_long(two) || !fits_long(two + U.start)) return false;
    if (two + U.start != 0) {
        // Listed in the order that wins a tie for the second place.
        const std::array<Reference, 3> byTie = {U, D, T};
        int top = -1;
        for (int c = 0; c < 3; ++c) {
            const int o1 = (c + 1) % 3, o2 = (c + 2) % 3;
            if (byTie[c].start > byTie[o1].start && byTie[c].start > byTie[o2].start) top = c;
        }
        if (top >= 0) {
            int a = -1, b = -1;
            for (int c = 0; c < 3; ++c) {
                if (c == top) continue;
                (a < 0 ? a : b) = c;
            }
            // a precedes b in tie order, so b only wins with a strictly greater start.
            if (byTie[b].start > byTie[a].start) std::swap(a, b);
            order = {byTie[top], byTie[a], byTie[b]};
        }
    } else if (U.km > 0) {
        order = {U, D, T};
    } else if (D.km > 0) {
        order = {D, T, U};
    } else if (T.km > 0) {
        order = {T, D, U};
    }

    for (int i = 0; i < 3; ++i) {
        ScenarioEntry& e = slots[KmReferenceTre + i];
        e.Num1 = order[i].start;
        e.Num2 = order[i].km;
        e.Num3 = order[i].flag;
    }
    // Only once all three are in place: a value that cannot take its 100 leaves them reordered.
    for (int i = 0; i < 3; ++i) {
        ScenarioEntry& e = slots[KmReferenceTre + i];
        if (e.Num3 != 1) continue;
        const long long raised = static_cast<long long>(e.Num2) + 100;
        if (!fits_long(raised)) return false;
        e.Num2 = static_cast<std::int32_t>(raised);
    }
    return true;
}

}  // namespace sb
