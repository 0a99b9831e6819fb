/*
 * Builds the timetable sheet for train 823, Canicattì to Agrigento C., as fixed text lines and
 * writes it to the scenario's timetable-sheet file. timetable_sheet_lines adds every line through
 * add_utf8 in print order and closes the list. dati_scheda passes the list to WriteDocument at
 * output_path's TimetableSheet path with the durability given. The 30 entries, from the two
 * opening empty lines to the closing one, match the header's count.
 */
#include "content/companion_documents.hpp"
#include "model/file_names.hpp"

namespace sb {

// The driver compares this sheet with the printed one, so every blank counts:
// the short line 8 and the trailing blanks of some rows are part of it.
LineList timetable_sheet_lines() {
    LineList lines;
    // The sheet opens with two empty lines.
    lines.add_utf8("");
    lines.add_utf8("");
    lines.add_utf8("  ___________________      ___________________                           _______________________");
    lines.add_utf8(" |  Fascicolo Linee  |    |      Treno        |                         | Sigla di Composizione |");
    // The degree sign here, and the accented letters below, are why every line goes through
    // add_utf8.
    lines.add_utf8(" |     SICILIA       |    |       823         |     Scheda n° 3/3       |        V140 B         |");
    lines.add_utf8(" |___________________|    |___________________|                         |         105%          |");
    lines.add_utf8(" | Validità          |    | Termine Scheda    |    Da: CANICATTI        |_______________________|");
    // This eighth line has no closing border on the right, because the box beside it closed on the
    // line above.
    lines.add_utf8(" | Dal: 30.09.2001   |    |AGRIGENTO CENTRALE |     A: AGRIGENTO C.     ");
    lines.add_utf8(" |___________________|    |___________________|                          _______________________");
    lines.add_utf8("  ______________________ _____________________                          | Int. alla Sigla |     |");
    lines.add_utf8(" | Classificazione      |   Massa Bloccata    |                         |     E 636       |     | ");
    lines.add_utf8(" |         E            |       360T          |                         |     21/65       |     | ");
    lines.add_utf8(" |______________________|_____________________|                         |_________________|_____|");
    lines.add_utf8("   ____________________________________________________________________________________________");
    lines.add_utf8("  | Vel.| Vel.|  Prog                           |               |Rec|Bin.Dx|SRS| Simbologia|SRS| ");
    lines.add_utf8("  | Max.|Marc.|   Km.           Localita'       |     Orario    |   |V. Max| SX|           | DX|");
    lines.add_utf8("  |_____|_____|_________________________________|_______________|___|______|___|___________|___|");
    // The stops follow in travel order with chainage, arrival and departure. Canicattì, for
    // example, arrives at 11.03 and leaves at 11.15.
    lines.add_utf8("  | 80  | 80  |160.858_/|   CANICATTI...........| 11.03   11.15 |3.5|  /   |          1        |");
    lines.add_utf8("  |     |     |154.207 ||                       |               |   |  /   |                   | ");
    lines.add_utf8("  |     |     |144.984  |   CASTROFILIPPO       |     11.24     |0.5|  /   |                   |");
    lines.add_utf8("  |     | 75  |136.849  |   RACALMUTO...........| 11.31   11.33 |   |  /   |                   | ");
    lines.add_utf8("  |     | 80  |134.477  |   GROTTE..............| 11.37   11.39 |   |  /   |                   | ");
    lines.add_utf8("  |     |     |129.699  |   COMITINI ZOLFARE    |     11.43     |   |  /   |                   |");
    // "\\" is the C++ escape for one backslash, which draws part of the branch mark beside the
    // chainage.
    lines.add_utf8("  | 75  | 60  |124.740 \\|   ARAGONA C...........| 11.48   11.50 |1.0|  /   |                   |");
    // The chainage goes from 124.740 to 133.351 here, the change at Aragona Caldare that the route
    // notes describe.
    lines.add_utf8("  | 60  |     |133.351  |  Imb.G.Giusepp.       |               |   |  /   |                   |");
    lines.add_utf8("  |     |     |134.384  |\\  AGRIGENTO BASSA     |     12.01     |1.5|  /   |          2        |");
    lines.add_utf8("  | 30  | 30  |         |  S.Prot.Agrig. C.     |               |   |  /   |                   |");
    // "|_|" closes the chainage diagram at the last station, which has an arrival time only.
    lines.add_utf8("  |     |     |137.354 |_|  AGRIGENTO C.........| 12.05         |   |  /   |                   |");
    // The bottom rule merges the last four columns into one, as the rows above do.
    lines.add_utf8("  |_____|_____|_________________________________|_______________|___|______|___________________|");
    lines.add_utf8("");
    lines.end();
    return lines;
}

void dati_scheda(RunState& st, Durability durability) {
    WriteDocument(st, output_path(st, OutputFile::TimetableSheet), timetable_sheet_lines(), durability);
}

}  // namespace sb
