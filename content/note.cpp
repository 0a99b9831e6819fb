/*
 * Builds the route notes document, a free-text account of the line and of the simulated train, and
 * writes it to the scenario's notes file. route_notes_lines adds a fixed sequence of lines through
 * add_utf8 and closes the list. dati_note hands that list to WriteDocument at the path output_path
 * gives for OutputFile::RouteNotes, with the durability chosen. The text takes nothing from
 * RunState; only the path does.
 */
#include "content/companion_documents.hpp"
#include "model/file_names.hpp"

namespace sb {

// One paragraph per line, never wrapped: the reader's editor wraps them. The
// author's own spelling and trailing blanks are kept as he wrote them.
LineList route_notes_lines() {
    LineList lines;
    // The leading blanks indent the region heading and belong to the text.
    lines.add_utf8("        Regione Sicilia");
    lines.add_utf8("Linea Canicattì-Agrigento C.le");
    // A single blank, not an empty line: the file keeps one space here.
    lines.add_utf8(" ");
    // add_utf8 takes the line as UTF-8 text, which the accented letters in these paragraphs need.
    lines.add_utf8("Il tracciato misura 42,2 Km. Da Canicattì fino a poco oltre il cippo chilometrico 151.997 la linea è a doppio binario; a Canicattì il segnale di partenza è integrato da un indicatore di direzione, con la cifra 1 per il binario di sinistra, verso Agrigento, e la cifra 2 per il binario di destra, verso Caltanissetta e Catania. Oltre quel cippo si va a binario unico. ");
    lines.add_utf8("Il nostro treno quindi arriva dal binario di destra a Canicattì e vi sosta 13 minuti, il tempo per sganciare la locomotiva, spostarla e metterla in testa al treno per Agrigento. Canicattì è inoltre una stazione passante: la linea prosegue oltre verso Gela, Ragusa, Modica e Siracusa, però da qui in avanti è a semplice binario e non è neppure elettrificata.");
    lines.add_utf8("Il tratto di linea è impegnativo per le pendenze alcune fino al 24-30 per mille e per l'aderenza.");
    lines.add_utf8("Arrivati ad Aragona Caldare vi è una variazione di progressiva chilometrica, in quanto qui la linea si innesta su quella che parte da Palermo (km 0); segue una forte discesa, da percorrere a 60 km/h, all'imbocco della galleria.");
    // This sentence runs on into the next entry; the two stay separate lines in the file.
    lines.add_utf8("Agrigento Bassa, qui si puo partire salendo per Agrigento Centale o scendendo per Porto Empedocle");
    lines.add_utf8("località marina attraversando questa linea, che scende passando per la zona archeologica e accanto ai celebri templi ed è ormai quasi abbandonata. Salendo invece il nostro treno raggiunge Agrigento Centrale, stazione di testa e ultima stazione dell'intero percorso di oggi.");
    // The trailing blank is kept, and the sentence ends on the next line.
    lines.add_utf8("Le stazioni in cui ferma il nostro treno sono le stesse effettuate dai regionali ad eccezione di ");
    lines.add_utf8("Agrigento Bassa. Le stazioni sono tutte da un paio di anni impresenziate, eccetto Canicattì, dove è ancora il capostazione a dare la partenza; restano presenziate Aragona, Agrigento Bassa e Agrigento Centrale.");
    // Both trailing blanks are written out as they stand.
    lines.add_utf8("Nella simulazione le stazioni con fabbricato viaggiatori sulla destra ne sono prive, perché i fabbricati si possono mettere solo a sinistra del binario; allo stesso modo mancano i segnali a destra.  ");
    lines.add_utf8("La linea Canicatti-Aragona Caldare e a Blocco elettrico automatico non atto alle ripetizione in macchina dei segnali.");
    lines.add_utf8("La linea Aragona Caldare-Agrigento C.le Blocco elettrico manuale.");
    lines.add_utf8("Esercizio con C.T.C. da Canicatti ad Aragona C.(sede D.C.O. ad Agrigento C.).");
    lines.add_utf8("La planimetria è il più reale possibile: l'ho ricavata chilometro per chilometro viaggiando sulla linea, con l'aiuto della prefazione all'orario generale di servizio. Stazioni, passaggi a livello, segnali, gallerie e la scheda treno corrispondono alla realtà, così come le velocità e le pendenze tratto per tratto.");
    lines.add_utf8("Un Ringraziamento va al mio amico Gaetano Sciortapane, che mi ha aiutato a rilevare il tratto da Canicattì a Racalmuto.");
    // Empty lines set the train section and the closing lines apart from the route account.
    lines.add_utf8("");
    lines.add_utf8("Treno Simulato:");
    lines.add_utf8("E 823 'Freccia del sud' Milano C.le-Agrigento C.le.");
    lines.add_utf8("");
    lines.add_utf8("Il nostro treno come detto sopra è l'823 Milano C.le(13.55)-Agrigento C.le(12.05).");
    lines.add_utf8("Effettuato da Messina-Catania con 656 caimano, e da Catania-Caltanissetta-Canicattì-Agrigento con 636 rapp.21/65.");
    lines.add_utf8("Il nostro treno, effettuato da Caltanissetta dai macchinisti del turno regionale del deposito di Caltanissetta, è ormai l'unico treno a lunga percorrenza rimasto sulla linea, dopo la soppressione di altri due treni.");
    lines.add_utf8("E' composto da 7 carrozze così disposte 2 cuccette 1 prima classe e le rimanenti di 2da,");
    lines.add_utf8("quello simulato ha 8 carrozze tipico nel periodo estivo o di eccessiva affluenza. ");
    lines.add_utf8("Effettuato con l'E 636 del(1940), locomotiva che per le forti pendenze e i raggi di curvatura ridotti resta la più adatta a questa linea; in passato si è fatta anche una prova con l'E 656, subito abbandonata, mentre dell'arrivo dell'E 464 per ora si sente solamente parlare.");
    lines.add_utf8("Come ho detto in questa tratta è l'unico treno rimasto con l'E 636 e il vic.834 Ag-Mi. ");
    lines.add_utf8("Gli altri treni sono effettuati con ALe 582 alcune rimpiazzate per mancanza macchine da ALn 668 gr.");
    // Like the lines above, this entry continues the previous sentence and ends mid-sentence
    // itself.
    lines.add_utf8("1500 1600 del(1966-1970) e gr.3000. E 2 regionali da Aln 668 1500-1600. Prima c'era ogni giorno il merci ");
    lines.add_utf8("oggi rimasto solo il venerdi sempre con 636.");
    lines.add_utf8("Arrivati ad Agrigento dopo una sosta di circa 3h e mezzo, lo stesso personale e la stessa locomotiva ripartono col treno 834 per Canicattì e Caltanissetta, di cui c'è già lo scenario.");
    lines.add_utf8("Sono graditi consigli e suggerimenti. Buon lavoro. ");
    // One empty line before the three closing lines.
    lines.add_utf8("");
    lines.add_utf8("Calogero Ferlisi");
    lines.add_utf8("Serralunga Sicula (AG)");
    lines.add_utf8("calogero.ferlisi@example.com");
    // From the first heading to the last line there are 37 entries, the count the header gives.
    lines.end();
    return lines;
}

void dati_note(RunState& st, Durability durability) {
    // The list is rebuilt on each call. The durability defaults to Flushed, as declared in the
    // header.
    WriteDocument(st, output_path(st, OutputFile::RouteNotes), route_notes_lines(), durability);
}

}  // namespace sb
