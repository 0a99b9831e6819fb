/*
 * Builds a random route and service description pair from a seed. A Gen wraps one mt19937 and
 * every section writer draws from it in a fixed order, so a seed always yields the same pair on a
 * given standard library. Each writer appends CR LF lines to a Text: the route gets its general
 * section, curves, gradients, mountain zones and signboards; the service gets its general section,
 * adhesion, speed limits, stations, then slowdowns, signals and reduction points. Positions and
 * values are chosen to land on segment boundaries, between them, or at limits.
 */
#include "description_generator.hpp"

#include <algorithm>
#include <random>
#include <vector>

namespace sb::test {
namespace {

class Gen {
public:
    explicit Gen(std::uint32_t seed) : rng_(seed) {}
    // Both ends are included: in(0, 2) yields 0, 1 or 2.
    long long in(long long lo, long long hi) { return std::uniform_int_distribution<long long>(lo, hi)(rng_); }
    // True when a draw from 1 to 100 is at most percent, so chance(40) holds for 40 of the 100
    // values.
    bool chance(int percent) { return in(1, 100) <= percent; }
    template <typename T>
    const T& pick(const std::vector<T>& v) { return v[static_cast<std::size_t>(in(0, static_cast<long long>(v.size()) - 1))]; }
    // A position near `around`: on a segment boundary, halfway between two, or anywhere.
    long long position(long long lo, long long hi) {
        // Three equally likely forms of p: for p = 1237 they are 1200, 1225 and 1237.
        const long long p = in(lo, hi);
        switch (in(0, 2)) {
            case 0: return p - p % 50;
            case 1: return p - p % 50 + 25;
            default: return p;
        }
    }

private:
    std::mt19937 rng_;
};

std::string n(long long v) { return std::to_string(v); }

// Document under construction; line() returns *this so that calls chain.
struct Text {
    std::string s;
    Text& line(const std::string& l) {
        s += l + "\r\n";
        return *this;
    }
};

// Covers parentheses, quoted text with a comma, leading and trailing spaces, an empty quoted text
// and a byte above 0x7F.
std::string board_text(Gen& g) {
    static const std::vector<std::string> texts = {
        "(F)", "(P.L.      )(Km 153+284)", "\"(Sottovia, vecchio)\"", "\"  (Ponte)  \"", "Cippo \"12\"", "(Galleria)",
        "\"\"", "CANICATT\xEC"};
    return g.pick(texts);
}

void route_general(Gen& g, long long length, Text& t) {
    t.line("- descrizione generata").line("[generale]").line("lunghezza percorso,    " + n(length));
    const char* names[] = {"uno", "due", "tre"};
    for (const char* name : names) {
        // A start of 0 in 40 % of draws, otherwise a multiple of 50 up to the length.
        long long start = g.chance(40) ? 0 : g.in(0, length / 50) * 50;
        if (g.chance(10)) start = 1000;  // ties for the greatest start
        t.line(std::string("progressiva chilometrica ") + name + ",    " + n(start) + ",    " + n(g.in(0, 4000) * 50) +
               ",    " + n(g.in(0, 1)));
    }
    // sfondo uno may be negative; the other two stay in 0 to 3.
    t.line("sfondo uno,    " + n(g.in(-5, 30000))).line("sfondo due,    " + n(g.in(0, 3)));
    t.line("sfondo tre,    " + n(g.in(0, 3)));
    // The repetition end is 0 in 40 % of draws, otherwise 50 to 2000 m past the start.
    const long long start = g.in(0, 20) * 50, end = g.chance(40) ? 0 : start + g.in(1, 40) * 50;
    t.line(std::string("ripetizione segnali ") + (g.chance(50) ? "4" : "9") + " codici,    " + n(start) + ",    " + n(end));
}

void curves(Gen& g, long long length, Text& t) {
    t.line("[curve]");
    // Curves may begin at metre 0, 1, 2 or 100.
    long long at = g.pick(std::vector<long long>{0, 1, 2, 100});
    const int count = static_cast<int>(g.in(0, 12));
    // Stops after count curves or once the cursor passes 6000 m beyond the route length.
    for (int i = 0; i < count && at < length + 6000; ++i) {
        // A multiple of 50, sometimes plus 1 to 49 so that the curve ends off a boundary: 3 * 50 +
        // 17 gives 167.
        const long long len = g.in(1, 12) * 50 + (g.chance(20) ? g.in(1, 49) : 0);
        // "s" or "d" followed by 1 to 6, for example "curvas4".
        const std::string kind = std::string(g.chance(50) ? "s" : "d") + n(g.in(1, 6));
        t.line("curva" + kind + ",  " + n(at) + ",  " + n(len));
        // Touching, overlapping (the next one starts behind the cursor), or apart.
        const long long step = g.pick(std::vector<long long>{0, 0, -30, 50, 200, 600});
        // A step of 0 makes curves touch and -30 makes them overlap; the clamp keeps the cursor
        // from going below metre 0.
        at = std::max<long long>(0, at + len + step);
    }
    // In 15 % of draws one curve lies wholly 6500 m past the route length.
    if (g.chance(15)) t.line("curvad3,  " + n(length + 6500) + ",  " + n(g.in(1, 400)));  // into the run-out
}

// Writes a line at 0, then one every 50 to 2000 m while below the length. Values are drawn in
// lo..hi and multiplied by scale, so adhesion gives 60 to 100.
void profile(Gen& g, const std::string& keyword, long long length, long long last, long long lo, long long hi,
             long long scale, Text& t) {
    long long at = 0;
    t.line(keyword + ",  0,  " + n(g.in(lo, hi) * scale));
    while ((at += g.in(1, 40) * 50) < length) t.line(keyword + ",  " + n(g.position(at, at)) + ",  " + n(g.in(lo, hi) * scale));
    // Changes in the last segments: the reader's fills there are the hard part.
    if (g.chance(30))
        for (long long p = 50 * last - 250; p <= 50 * last - 100; p += 50)
            if (g.chance(60)) t.line(keyword + ",  " + n(p) + ",  " + n(g.in(lo, hi) * scale));
    // A line at 50 written after all the others, so it falls outside position order.
    if (g.chance(10)) t.line(keyword + ",  50,  " + n(g.in(lo, hi) * scale));
}

void zones(Gen& g, long long length, Text& t) {
    t.line("[montagne]");
    // Zones start within the first 1000 m, last 50 to 1500 m, and are spaced at least 100 m apart.
    long long at = g.in(0, 20) * 50;
    const int count = static_cast<int>(g.in(0, 6));
    for (int i = 0; i < count && at < length; ++i) {
        const long long len = g.in(1, 30) * 50;
        t.line("montagna,   " + n(at) + ",  " + n(at + len) + ",  " + n(g.pick(std::vector<long long>{1, 2, 3, 5, 11, 12, 13, 14})));
        at += len + g.pick(std::vector<long long>{100, 150, 200, 500, 1500});
    }
}

void boards(Gen& g, long long length, Text& t) {
    t.line("[cartelli]");
    // Up to three speed indicators; one field is empty half the time and another is always empty
    // (",  ,").
    for (int i = static_cast<int>(g.in(0, 3)); i > 0; --i)
        t.line("indicatori_vmax,  " + n(g.position(100, length)) + ",  " + n(g.in(0, 30) * 5) + ",  " +
               n(g.in(0, 30) * 5) + ",  " + n(g.in(0, 30) * 5) + ",  " + n(g.in(0, 3)) + ",  " +
               (g.chance(50) ? "" : n(g.in(0, 20) * 5)) + ",  ,  " + n(g.in(0, 99)) + ",  " + n(g.in(0, 3)));
    t.line("[indicazioni]");
    for (int i = static_cast<int>(g.in(0, 4)); i > 0; --i)
        t.line("cartello_indicatore,  " + n(g.position(100, length)) + ",   " + board_text(g));
}

struct Station {
    long long position, end;
};

void service_general(Gen& g, Text& t) {
    // Car count, braked mass percentage, sand and a clock time of hours, minutes and seconds.
    t.line("- servizio generato").line("[generale]").line("numero vetture,    " + n(g.in(1, 12)));
    t.line("percentuale massa frenata,    " + n(g.in(50, 150))).line("sabbia,    " + n(g.in(0, 300)));
    t.line("orologio,    " + n(g.in(0, 23)) + "    " + n(g.in(0, 59)) + "    " + n(g.in(0, 59)));
}

std::string signal(Gen& g, long long position) {
    // sx * 3 + dx beyond 25 wraps the approach codes' byte.
    const long long sx = g.chance(90) ? g.in(0, 3) : g.pick(std::vector<long long>{-2, 45, 90}), dx = g.in(0, 2);
    return "segnale,  " + n(position) + ",  " + n(sx) + ", " + n(g.in(0, 9)) + ", " + n(g.in(0, 9)) + ", " +
           n(g.in(0, 3)) + ", " + n(g.in(0, 2)) + ",  " + n(dx) + ", " + n(g.in(0, 9)) + ", " + n(g.in(0, 9)) + ", " +
           n(g.in(0, 3)) + ", " + n(g.pick(std::vector<long long>{0, 0, 50, 101, 180, 300}));
}

void stations(Gen& g, long long length, Text& t) {
    t.line("[stazioni]");
    // previous_end starts far below 0, so the first station never counts as too close.
    long long at = g.in(0, 10) * 50, previous_end = -100000;
    const std::vector<long long> kinds = {5, 6, 7, 8, 11, 12, 21, 22, 30};
    const std::vector<std::string> names = {"CANICATT\xEC", "GROTTE", "\"AGRIGENTO, C.le\"", "\" ARAGONA \"", "X"};
    // Up to four stations, each at least 800 m before the route end.
    for (int i = static_cast<int>(g.in(0, 4)); i > 0 && at + 800 < length; --i) {
        const long long kind = g.pick(kinds), len = g.in(2, 8) * 100, byte3 = g.in(0, 1);
        // At 2000 with len 400 and byte3 1, the extent is 1800 to 2250; kinds 5 and 6 give 1600 to
        // 2150, kinds 7 and 8 give 1600 to 2400.
        long long start = at - len / 2, end = at + len / 2 + (byte3 ? 50 : 0);
        if (kind == 5 || kind == 6) start = at - len, end = at + 150;
        if (kind == 7 || kind == 8) start = at - len, end = at + len;
        // A station that would start within 350 m of the last one's end is skipped; the cursor
        // moves 500 m on and the attempt is used up.
        if (start - 350 < previous_end) {
            at += 500;
            continue;
        }
        // A signal on the segment the marker will take, read before the station.
        if (kind < 25 && end > 200 && g.chance(25)) t.line(signal(g, 50 * ((end - 50) / 50) - 50));
        t.line("stazione,  " + n(at) + ", " + n(kind) + ",  " + n(len) + ", " + n(g.in(0, 1)) + ", " + n(g.in(0, 1)) +
               ", " + n(byte3) + ", " + n(g.in(0, 5)) + "," + n(g.in(0, 5)) + "," + n(g.in(0, 3)) + ", " + n(g.in(0, 9)) +
               "," + n(g.in(0, 9)) + "," + n(g.in(0, 9)) + ", " + n(g.in(0, 60)) + ", " + n(g.in(0, 23)) + "," +
               n(g.in(0, 59)) + "," + n(g.in(0, 59)) + ", " + g.pick(names));
        // Only stations actually written set the spacing for the next one.
        previous_end = end;
        at += g.in(20, 80) * 50;
    }
}

void objects(Gen& g, long long length, Text& t) {
    t.line("[rallentamenti]");
    // Zero to two slowdowns, with lengths from 20 m, less than one segment, up to 900 m.
    for (int i = static_cast<int>(g.in(0, 2)); i > 0; --i)
        t.line("rallentamento,  " + n(g.position(200, length)) + ",  " + n(g.pick(std::vector<long long>{30, 60, 109, 110, 120})) +
               ",  " + n(g.pick(std::vector<long long>{20, 49, 150, 400, 900})) + ", " + n(g.in(0, 2)) + ", " +
               n(g.in(0, 1)) + ", " + n(g.pick(std::vector<long long>{0, 0, 3, -2})));
    t.line("[segnali]");
    for (int i = static_cast<int>(g.in(0, 5)); i > 0; --i) t.line(signal(g, g.position(0, length)));
    // 180 appears twice in the list so it is drawn more often; 70000 is far outside the others.
    for (int i = static_cast<int>(g.in(0, 3)); i > 0; --i)
        t.line("abbattimento,  " + n(g.position(100, length)) + ",  " + n(g.pick(std::vector<long long>{180, 180, 120, 0, 270, 70000})));
}

}  // namespace

DescriptionPair generate_descriptions(std::uint32_t seed) {
    // The calls below must keep this order, as every draw comes from g.
    Gen g(seed);
    // The route length falls between 3000 and 15000 m.
    const long long length = g.in(3000, 15000);
    // For length 3000 this is (3000 + 7025) / 50 = 200 in integer division.
    const long long last = (length + 7000 + 25) / 50;  // N, near enough for placing lines
    Text route, service;
    route_general(g, length, route);
    curves(g, length, route);
    route.line("[pendenze]");
    profile(g, "pendenza", length, last, -30, 30, 1, route);
    zones(g, length, route);
    boards(g, length, route);
    route.line("[fine]");
    service_general(g, service);
    service.line("[aderenze]");
    profile(g, "aderenza", length, last, 12, 20, 5, service);
    service.line("[vel_limite]");
    profile(g, "velocita", length, last, 6, 30, 5, service);
    stations(g, length, service);
    objects(g, length, service);
    // The service ends with an empty codes section before its end marker.
    service.line("[codici]").line("[fine]");
    return {route.s, service.s};
}

}  // namespace sb::test
