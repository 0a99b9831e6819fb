/*
 * Builds the slowdown order form, Modulo M. 3, for train 823 as fixed ASCII lines and writes it to
 * the scenario's slowdown-order file. slowdown_order_lines adds the rows in print order and closes
 * the list: heading, table header, the one filled row, two crossed-out rows, the free rows, the
 * closing rule and the legend. dati_rallentamenti passes the list to WriteDocument at
 * output_path's SlowdownOrder path.
 */
#include "content/companion_documents.hpp"
#include "model/file_names.hpp"

namespace sb {

// The form as the station hands it out, slips included: "Rallentamneto", the
// legend order A, B, D, C, I and the blanks after the second crossed-out row.
LineList slowdown_order_lines() {
    LineList lines;
    // The form opens with an empty line.
    lines.add("");
    lines.add("                               Modulo M. 3");
    lines.add("                           ORDINE DI RALLENTAMENTO");
    lines.add(" ________________________________________________________________________________");
    lines.add("  Linea  CANICATTI-AGRIGENTO C.");
    lines.add("");
    lines.add("  Si ordina al macchinista del treno 823 di effettuare i seguenti rallentamenti");
    lines.add("  _______________________________________________________________________________");
    // These header rows share the column boundaries of every data row below, so a column widened
    // here must be widened in all of them.
    lines.add(" |   |                            |Inizio dopo |          |         |            |");
    lines.add(" | N.|      FRA LE STAZIONI       | il cippo   | Velocita'|Lunghezza|Prescrizioni|");
    lines.add(" |   |   (o nelle Stazioni di)    |chilometrico|          |   metri | specifiche |");
    lines.add(" |___|____________________________|____________|__________|_________|____________|");
    lines.add(" | 01|       GROTTE               |  134.312   |    30    |   150   |A-I         |");
    lines.add(" |* *|* * * * * * * * * * * * * * |* * * * * * |* * * * * |* * * * *|* * * * * * |");
    // The same crossed-out row as above, followed by trailing blanks that stay in the file.
    lines.add(" |* *|* * * * * * * * * * * * * * |* * * * * * |* * * * * |* * * * *|* * * * * * |                          ");
    // With 22 free rows the form comes to 8 heading lines, 4 header lines, 3 filled rows, 22 free
    // rows and 10 closing lines: 47, the count the header gives.
    for (int row = 0; row < 22; ++row) {  // rows left free for the station to fill in
        lines.add(" |   |                            |            |          |         |            |");
    }
    lines.add(" |___|____________________________|____________|__________|_________|____________|");
    lines.add("");
    lines.add("              Prescrizioni specifiche");
    lines.add(" A - Da rispettare con tutto il treno (per i treni viaggiatori)");
    lines.add(" B - Interessa anche la stazione di.......");
    lines.add(" D - Rallentamneto N. ... e N. ...  sono contigui");
    lines.add(" C - Da rispettare dalle ore ....  alle ore ..... di tutti");
    lines.add("     i giorni esclusi i seguenti:.........");
    lines.add(" I - Interessa anche il primo binario della stazione di Grotte");
    // The legend ends with a single-blank line, not an empty one.
    lines.add(" ");
    lines.end();
    return lines;
}

void dati_rallentamenti(RunState& st, Durability durability) {
    WriteDocument(st, output_path(st, OutputFile::SlowdownOrder), slowdown_order_lines(), durability);
}

}  // namespace sb
