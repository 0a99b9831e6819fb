/*
 * Builds the shipped route description from constant tables and writes it to the route-description
 * file. route_description_lines writes the [generale] lines as literal text, then one line per
 * table entry for curves, gradients, mountain zones, speed boards and signboards, each in table
 * order, and closes with [fine]. board_text pads a signboard's rows to one width. dati_linea hands
 * the list to WriteDocument at the RouteDescription path. The totals come to 9 + 89 + 97 + 8 + 5 +
 * 36 + 1 = 245 lines, the count the header gives.
 */
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "content/description_content.hpp"
#include "model/file_names.hpp"

namespace sb {
namespace {

// The route from Canicattì to Agrigento Centrale. Each section is a table
// formatted with its keyword's fixed spacing: the file must stay byte-for-byte
// the shipped one. A row's leading comment is the file line of its first entry.

struct Curve {
    std::string_view kind;  // side letter and class digit
    int start;
    int length;
};

constexpr std::array<Curve, 88> curves = {{
    /*  11 */ {"d5", 400, 200}, {"s4", 700, 500}, {"d4", 1450, 200}, {"d4", 1950, 300},
    /*  15 */ {"s5", 2300, 400}, {"d4", 2700, 300}, {"s4", 3150, 300}, {"d4", 3550, 300},
    /*  19 */ {"s3", 3850, 900}, {"s4", 5350, 250}, {"d5", 5600, 650}, {"s5", 6350, 650},
    /*  23 */ {"d4", 7050, 300}, {"s4", 7500, 250}, {"d4", 8150, 200}, {"s2", 8400, 300},
    /*  27 */ {"d5", 8700, 200}, {"d4", 8900, 100}, {"s4", 9250, 200}, {"d4", 9550, 150},
    /*  31 */ {"d5", 10300, 700}, {"d4", 11100, 150}, {"s4", 11500, 300}, {"s4", 11950, 250},
    /*  35 */ {"s3", 12300, 550}, {"d4", 12950, 550}, {"s4", 13500, 300}, {"s5", 14100, 150},
    /*  39 */ {"d3", 14500, 300}, {"d4", 15000, 200}, {"s4", 15250, 450}, {"s5", 15750, 250},
    /*  43 */ {"d4", 16000, 200}, {"d3", 16450, 500}, {"s5", 17000, 150}, {"s6", 17500, 150},
    /*  47 */ {"d4", 17650, 300}, {"s4", 18050, 200}, {"d4", 18250, 300}, {"d2", 18550, 200},
    /*  51 */ {"d4", 19050, 450}, {"s4", 19850, 350}, {"d4", 20200, 850}, {"s4", 21150, 450},
    /*  55 */ {"s4", 21950, 250}, {"d5", 22200, 300}, {"s4", 22850, 350}, {"s3", 23250, 200},
    /*  59 */ {"s5", 23450, 350}, {"d3", 23800, 150}, {"s5", 24000, 100}, {"d4", 24850, 550},
    /*  63 */ {"s5", 25400, 350}, {"d3", 25800, 400}, {"s5", 26200, 150}, {"d4", 26350, 200},
    /*  67 */ {"s5", 26550, 150}, {"d4", 27900, 350}, {"s3", 28250, 500}, {"s4", 28750, 100},
    /*  71 */ {"s5", 28950, 300}, {"d5", 29750, 350}, {"d4", 30750, 300}, {"d5", 32300, 400},
    /*  75 */ {"s4", 33200, 400}, {"d4", 33700, 500}, {"s4", 34700, 300}, {"d4", 35000, 350},
    /*  79 */ {"d4", 35650, 100}, {"s6", 35750, 550}, {"d5", 36300, 250}, {"s5", 36600, 100},
    /*  83 */ {"s4", 36700, 100}, {"s3", 36800, 200}, {"d3", 37000, 200}, {"d4", 37200, 100},
    /*  87 */ {"d4", 37300, 100}, {"s4", 37450, 300}, {"d3", 37750, 200}, {"s3", 37950, 300},
    /*  91 */ {"d4", 38250, 650}, {"d4", 39250, 200}, {"s4", 39450, 200}, {"d3", 40150, 200},
    /*  95 */ {"s4", 40350, 750}, {"d5", 41200, 150}, {"s5", 41400, 300}, {"d5", 41700, 100},
}};

struct Gradient {
    int position;
    // Signed, ranging from -30 to 25 in this table.
    int per_mille;
};

constexpr std::array<Gradient, 96> gradients = {{
    /* 100 */ {0, -1}, {300, 0}, {350, 5}, {400, 15}, {600, 10}, {750, 20},
    /* 106 */ {900, 24}, {2700, 0}, {2800, -5}, {2850, -15}, {2900, -20}, {3750, -15},
    /* 112 */ {3800, -10}, {4450, -5}, {4750, 0}, {5350, 3}, {5650, -8}, {6750, -4},
    /* 118 */ {7000, 10}, {7100, 20}, {8350, 3}, {8800, -2}, {9350, 10}, {10050, -1},
    /* 124 */ {10300, 0}, {11300, 1}, {11400, -3}, {11450, 0}, {11800, -4}, {12750, 8},
    /* 130 */ {13200, -4}, {13450, -6}, {14100, 6}, {14350, 2}, {14500, -3}, {15000, 2},
    /* 136 */ {15200, 3}, {15900, -5}, {16250, -2}, {16650, -3}, {17000, 9}, {17150, 2},
    /* 142 */ {17500, 10}, {17550, 18}, {17850, 5}, {18650, 0}, {18950, -5}, {19650, -3},
    /* 148 */ {19950, -8}, {20100, -20}, {21050, -10}, {21650, 0}, {22000, 3}, {22350, -2},
    /* 154 */ {22900, -5}, {23450, -10}, {24100, -3}, {24900, -8}, {25800, 0}, {25900, 2},
    /* 160 */ {26150, -5}, {28000, -10}, {28700, -20}, {29200, -5}, {29250, 0}, {29650, 1},
    /* 166 */ {29750, 5}, {30000, 0}, {30050, -8}, {32250, -3}, {32700, 0}, {33200, -5},
    /* 172 */ {34750, -10}, {35400, -15}, {35550, -25}, {36250, 10}, {36550, 0}, {36600, -5},
    /* 178 */ {36650, -10}, {36800, -15}, {36900, -30}, {38150, -25}, {38350, -20}, {38600, -10},
    /* 184 */ {38700, -5}, {38900, 0}, {39250, 2}, {39450, 5}, {39750, 10}, {39850, 15},
    /* 190 */ {40150, 25}, {41150, 10}, {41250, 0}, {41450, -5}, {41500, -2}, {41650, 0},
}};

struct MountainZone {
    int start;
    int end;
    // Only 11 and 12 occur.
    int type;
};

constexpr std::array<MountainZone, 7> mountain_zones = {{
    {12350, 12750, 12}, {20750, 21500, 12}, {26600, 26800, 12}, {27500, 27750, 12},
    {38050, 38600, 12}, {39650, 39850, 12}, {40550, 41000, 11},
}};

// Left-hand speeds only; the right-hand ones are left empty in the file.
struct SpeedBoards {
    int position;
    int va;
    int vb;
    int vc;
};

// Each board's line ends with ",  0,  ,  ,  ,  0", which leaves the right-hand fields empty.
constexpr std::array<SpeedBoards, 4> speed_boards = {{
    {30050, 75, 80, 80},
    {37450, 60, 60, 60},
    {39450, 60, 80, 80},
    {41150, 30, 30, 30},
}};

// Rows without their filling blanks; the writer pads them to the board's widest row.
struct Signboard {
    int position;
    // At most three rows; unused slots are empty string_views, which board_text skips.
    std::array<std::string_view, 3> rows;
};

constexpr std::array<Signboard, 35> signboards = {{
    {700, {"F"}},
    {900, {"P.L.", "Km 153+284"}},
    {2200, {"Cippo", "Km 151+997"}},
    {2250, {"Sottovia"}},
    {2300, {"Deviazione", "Sx Agrigento", "Dx Caltanissetta"}},
    {2850, {"Cippo", "Km 151+372"}},
    {4400, {"Sottovia", "Km 149+835"}},
    {6950, {"Sottovia", "Km 147+252"}},
    {9350, {"P.L.", "Km 144+802"}},
    {9700, {"Sottovia"}},
    {13800, {"Cippo", "Km 140+342"}},
    {14750, {"F"}},
    {16200, {"P.L.A.", "Km 137+954"}},
    {17100, {"P.L.", "Km 137+061"}},
    {17950, {"P.L.", "Km 136+217"}},
    {19000, {"P.L.", "Km 135+161"}},
    {19550, {"P.L.", "Km 134+659"}},
    {22400, {"Ponte"}},
    {22850, {"Fine", "Ponte"}},
    {22950, {"Sottovia", "Km 131+273"}},
    {23900, {"P.L.", "Km 130+304"}},
    {25750, {"P.L.A.", "Km 128+484"}},
    {25850, {"Ponte"}},
    {26050, {"Fine", "Ponte"}},
    {27800, {"Ponte"}},
    {27950, {"Fine", "Ponte"}},
    {28300, {"Cippo", "Km 125+929"}},
    {29150, {"Confluenza", "Sx CALTANISSETTA", "Dx PALERMO"}},
    {30750, {"Cavalcavia"}},
    {31100, {"Zona Industriale"}},
    {31300, {"Sottovia"}},
    {36900, {"Sottovia"}},
    {38000, {"Galleria", "S.Giuseppuzzo"}},
    {39300, {"Deviazione", "PORTO EMPEDOCLE", "AGRIGENTO C."}},
    {41250, {"Scalo", "AGRIGENTO C.le"}},
}};

std::string num(int value) { return std::to_string(value); }

std::string board_text(const Signboard& board) {
    std::size_t width = 0;
    // The width is taken in bytes, which equals characters because every row here is ASCII.
    // {"P.L.", "Km 153+284"} gives width 10 and so "(P.L.      )(Km 153+284)".
    for (const auto row : board.rows) width = std::max(width, row.size());
    std::string text;
    for (const auto row : board.rows) {
        // An empty slot has size 0, so skipping it after measuring never changes the width.
        if (row.empty()) continue;
        text += '(';
        text += row;
        text.append(width - row.size(), ' ');
        text += ')';
    }
    return text;
}

}  // namespace

LineList route_description_lines() {
    LineList lines;
    lines.add("[generale]");
    lines.add("lunghezza percorso,    43000");
    lines.add("progressiva chilometrica uno,    0,    154200,    1");
    lines.add("progressiva chilometrica due,    29450,    95300,    0");
    lines.add("progressiva chilometrica tre,    0,    0,    0");
    lines.add("sfondo uno,    27500");
    lines.add("sfondo due,    1");
    lines.add("sfondo tre,    0");
    // The blanks before the second comma have always been there; the reader skips them.
    lines.add("ripetizione segnali 4 codici,    0    ,0");

    lines.add("[curve]");
    for (const auto& c : curves)
        lines.add("curva" + std::string(c.kind) + ",  " + num(c.start) + ",  " + num(c.length));

    lines.add("[pendenze]");
    for (const auto& g : gradients) lines.add("pendenza,  " + num(g.position) + ",   " + num(g.per_mille));

    lines.add("[montagne]");
    for (const auto& z : mountain_zones)
        lines.add("montagna,   " + num(z.start) + ",  " + num(z.end) + ",  " + num(z.type));

    lines.add("[cartelli]");
    for (const auto& b : speed_boards)
        lines.add("indicatori_vmax,  " + num(b.position) + ",  " + num(b.va) + ",  " + num(b.vb) + ",  " +
                  num(b.vc) + ",  0,  ,  ,  ,  0");

    lines.add("[indicazioni]");
    for (const auto& s : signboards)
        lines.add("cartello_indicatore,  " + num(s.position) + ",   " + board_text(s));

    lines.add("[fine]");
    // end closes the list after [fine], so nothing can follow it in the file.
    lines.end();
    return lines;
}

void dati_linea(RunState& st, Durability durability) {
    WriteDocument(st, output_path(st, OutputFile::RouteDescription), route_description_lines(), durability);
}

}  // namespace sb
