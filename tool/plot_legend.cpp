/*
 * Appends the legend panel to an SVG string and returns the height it used. The panel holds up to
 * three groups of sample symbols, with the plan group present only when a plan is drawn. Each
 * group is a column with a title, and each entry pairs a small swatch, built from the same classes
 * the panels use, with its label. A closing note explains tooltips and merged symbols.
 */
#include <algorithm>
#include <utility>

#include "tool/plot_common.hpp"
#include "tool/plot_panels.hpp"
#include "tool/svg_writer.hpp"

namespace sb::tool::plot {

double draw_legend(std::string& out, double top, bool with_plan) {
    struct Entry {
        std::string swatch;  // drawn in a 28 × 14 box at the origin
        const char* label;
    };
    // Each pair is a group title and its entries; the order here is the column order, from left to
    // right.
    std::vector<std::pair<const char*, std::vector<Entry>>> groups;
    if (with_plan)
        groups.push_back(
            {"Planimetria",
             {{"<path class=\"linea\" d=\"M2 7H26\"/>", "linea"},
              {"<path class=\"prolungamento\" d=\"M2 7H26\"/>", "prolungamento oltre la fine"},
              {"<path class=\"linea\" d=\"M2 7H26\"/><path class=\"fine-linea\" d=\"M14 -2V16\"/>", "fine della linea"},
              {"<path class=\"linea\" d=\"M2 7H26\"/><path class=\"tacca\" d=\"M8 2V12M20 2V12\"/>",
               "tacche di progressiva"},
              {"<path class=\"linea\" d=\"M2 7H26\"/><path class=\"freccia\" d=\"M10 3L16 7L10 11\"/>",
               "senso di marcia"},
              {"<circle class=\"punto-stazione\" cx=\"14\" cy=\"7\" r=\"4\"/>", "stazione"}}});
    groups.push_back(
        {"Profilo",
         {{"<rect class=\"quota-area\" x=\"2\" y=\"7\" width=\"24\" height=\"7\"/><path class=\"quota\" d=\"M2 7H26\"/>",
           "altimetria (somma delle pendenze)"},
          {"<path class=\"pendenza\" d=\"M2 10H12V4H26\"/>", "pendenza (‰)"},
          {"<path class=\"velocita\" d=\"M2 4H14V10H26\"/>", "velocità di linea (km/h)"},
          {"<path class=\"aderenza\" d=\"M2 10H16V5H26\"/>", "aderenza"},
          {"<rect class=\"zona\" x=\"2\" y=\"0\" width=\"24\" height=\"14\"/>", "zona di montagna"},
          {"<rect class=\"prolungamento-area\" x=\"2\" y=\"0\" width=\"24\" height=\"14\"/><path "
           "class=\"fine-linea-profilo\" d=\"M2 0V14\"/>",
           "fine della linea e prolungamento"},
          {"<g class=\"stazione\"><line x1=\"14\" y1=\"0\" x2=\"14\" y2=\"14\"/></g>", "stazione con orario (hh:mm)"}}});
    groups.push_back(
        {"Oggetti",
         {{"<g class=\"segnale\"><path d=\"M14 15V5\"/><circle cx=\"14\" cy=\"3\" r=\"3.5\"/></g>", "segnale"},
          {"<path class=\"avviso\" d=\"M14 1L20 13L8 13Z\"/>", "avviso di rallentamento"},
          {"<rect class=\"rallentamento\" x=\"4\" y=\"4\" width=\"20\" height=\"6\"/>",
           "rallentamento (dall'inizio alla fine, km/h)"},
          {"<path class=\"preavviso\" d=\"M10 2V12M14 2V12M18 2V12\"/>", "preavvisi di rallentamento"},
          {"<rect class=\"indicatore\" x=\"10\" y=\"2\" width=\"8\" height=\"10\"/>", "indicatori di velocità (km/h)"},
          {"<path class=\"abbattimento\" d=\"M14 1L19 7L14 13L9 7Z\"/>", "abbattimento (punto di riduzione dell'autore)"},
          {"<path class=\"riduzione-aggiunta\" d=\"M14 1L19 7L14 13L9 7Z\"/>",
           "punto di riduzione aggiunto dalla compilazione (180)"},
          {"<rect class=\"cartello\" x=\"10\" y=\"3\" width=\"8\" height=\"7\"/>", "cartello"}}});

    constexpr double Column = 330, Row = 22;
    std::size_t rows = 0;
    for (const auto& g : groups) rows = std::max(rows, g.second.size());
    // The height fits the longest group: 44 px of heading, one 22 px row per entry and 40 px for
    // the note. Oggetti has 8 entries, so the panel is 44 + 176 + 40 = 260 px whether or not the
    // plan group is present.
    const double height = 44 + static_cast<double>(rows) * Row + 40;
    // The frame starts half a pixel in and is one pixel smaller than the panel, so it spans
    // PanelWidth by height.
    out += "<g id=\"legenda\">\n<rect class=\"pannello\" x=\"" + num(Margin + 0.5) + "\" y=\"" + num(top + 0.5) +
           "\" width=\"" + num(PanelWidth - 1) + "\" height=\"" + num(height - 1) + "\"/>\n";
    text_at(out, Margin + 12, top + 22, "nome-pannello", "Legenda");
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const double gx = Margin + 12 + static_cast<double>(g) * Column;
        // Group titles share one baseline, 42 px below the panel top; entries start 10 px lower.
        text_at(out, gx, top + 42, "banda-nome", groups[g].first);
        for (std::size_t e = 0; e < groups[g].second.size(); ++e) {
            const double ey = top + 52 + static_cast<double>(e) * Row;
            // Each swatch is written in its own 28 × 14 coordinates, and the translate moves it
            // into place.
            out += "<g transform=\"translate(" + num(gx) + ' ' + num(ey) + ")\">" + groups[g].second[e].swatch +
                   "</g>\n";
            // Labels start 36 px right of the swatch origin, 8 px clear of its box, and are
            // XML-escaped. Swatches are inserted as raw markup.
            text_at(out, gx + 36, ey + 11, "", xml(groups[g].second[e].label));
        }
    }
    // The note sits 14 px above the panel's bottom edge, inside the 40 px reserved for it.
    text_at(out, Margin + 12, top + height - 14, "nota",
            xml("Passando con il mouse su un simbolo se ne leggono i dettagli; simboli più vicini di 4 pixel sono "
                "riuniti in uno solo, che li elenca; disegnando un tratto più corto si separano."));
    out += "</g>\n";
    return height;
}

}  // namespace sb::tool::plot
