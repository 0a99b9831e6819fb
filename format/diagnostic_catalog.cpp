/*
 * A fixed table of diagnostic kinds, each with an id, a code, a severity, a message template and
 * two further texts (what triggers it, what to do). The numbered reader errors all share the
 * Numbered id and differ by code. StationOutOfOrder reuses code 22, and the named kinds carry
 * group codes or 1250 and 1251. Lookups go by id through diagnostic_kind or by number through
 * numbered_kind. fill_template substitutes {NAME} placeholders by position, shortening long
 * arguments, and make_diagnostic joins the filled message with severity, code and a source
 * position.
 */
#include "format/diagnostic_catalog.hpp"

#include <algorithm>
#include <array>
#include <vector>
#include <utility>

namespace sb {
namespace {

// Short names keep each table row compact. Most kinds are errors; warnings mark kinds such as
// unknown section headers, out-of-day times, positions past the route end or replaced approach
// codes, and the only note is the UTF-8 conversion notice. In each run of adjacent entries sharing
// a code, only the first fills the two further texts; the rest leave them empty.
constexpr Severity E = Severity::Error, W = Severity::Warning, N = Severity::Note;
// Every numbered entry takes this id, so the id alone cannot tell them apart and numbered_kind
// selects them by code. The numbered codes run 1–13, 15–25 and 101–103, and 14 has no entry.
constexpr Diag Num = Diag::Numbered;

// Severity follows what reaches the binary files: an error when something the
// author wrote does not reach them as written (or reaches them as an object
// the route cannot have), a warning when it reaches them as written but is
// probably not meant, a note to inform.
constexpr std::array kinds = std::to_array<DiagnosticKind>({
    {Num, 1, E, "lunghezza del percorso oltre 1000000 m o negativa",
     "la riga `lunghezza percorso` dà più di 1000000 m o un valore negativo", "una lunghezza da 0 a 1000000 m"},
    {Num, 2, E, "una progressiva chilometrica (posizione o valore) non è multipla di 50",
     "posizione o valore di una riga `progressiva chilometrica`, dopo l'ordinamento e il +100 del verso 1, non "
     "multiplo di 50",
     "posizione e valore multipli di 50 (con verso 1, il valore scritto + 100)"},
    {Num, 3, E, "inizio della ripetizione segnali non multiplo di 50", "primo campo della riga `ripetizione segnali`",
     "un multiplo di 50"},
    {Num, 4, E, "fine della ripetizione segnali non multipla di 50", "secondo campo della riga `ripetizione segnali`",
     "un multiplo di 50 (0 per nessuna ripetizione)"},
    {Num, 5, E, "ripetizione segnali senza numero di codici (4 o 9) nella parola chiave",
     "il campo parola chiave della riga non contiene né `4` né `9`",
     "scrivere `ripetizione segnali 4 codici` o `ripetizione segnali 9 codici`"},
    {Num, 6, E, "cartello indicatore su un segmento già occupato", "il segmento del cartello porta già un oggetto",
     "spostare il cartello di almeno 50 m, o spostare l'altro oggetto"},
    {Num, 7, E, "abbattimento su un segmento già occupato", "il segmento della riga `abbattimento` porta già un oggetto",
     "spostare l'abbattimento su un segmento libero"},
    {Num, 8, E, "posizione della stazione non multipla di 50", "primo campo della riga `stazione`", "un multiplo di 50"},
    {Num, 9, E, "lunghezza della stazione non multipla di 100", "terzo campo della riga `stazione`",
     "un multiplo di 100"},
    {Num, 10, E, "troppe stazioni e cartelli indicatori insieme (al massimo 78)",
     "più di 78 righe `stazione` e `cartello_indicatore` insieme", "togliere stazioni o cartelli"},
    {Num, 11, E, "nessun posto per l'abbattimento davanti al segnale prima di un avviso di rallentamento",
     "i due segmenti prima di un segnale che sta fino a 1000 m prima di un avviso di rallentamento sono occupati, e "
     "nessuno dei due è un punto di riduzione",
     "liberare uno dei 100 m prima del segnale, o spostare il segnale"},
    {Num, 12, E, "nessun posto per l'abbattimento prima dell'inizio del rallentamento",
     "i tre segmenti di una delle finestre 250–350, 550–650, 900–1000 m prima dell'inizio sono tutti occupati",
     "liberare un segmento in quella finestra, o spostare il rallentamento"},
    {Num, 13, E, "nessun posto per l'abbattimento lungo il rallentamento o prima del segnale successivo",
     "un punto ogni 400 m lungo un rallentamento sotto i 110 km/h, o quello prima del primo segnale entro 600 m dopo "
     "la fine, non trova un segmento libero",
     "liberare i segmenti vicini, o spostare il segnale o il rallentamento"},
    {Num, 15, E, "posizione oltre la fine della tabella dei segmenti",
     "una posizione oltre lunghezza + 6900 m (stazione: oltre lunghezza + 6200 m)",
     "correggere la posizione o allungare la linea"},
    {Num, 16, E, "segnale su un segmento già occupato",
     "il segmento del segnale porta già un oggetto, o la posizione è prima dell'inizio della linea",
     "spostare il segnale o l'altro oggetto"},
    {Num, 17, E, "avviso di rallentamento su un segmento già occupato",
     "il segmento 1200 m prima dell'inizio del rallentamento è occupato, o è prima dell'inizio della linea",
     "spostare il rallentamento o l'oggetto che sta lì"},
    {Num, 18, E, "inizio del rallentamento su un segmento già occupato",
     "il segmento dell'inizio è occupato, o è prima dell'inizio della linea", "spostare il rallentamento"},
    {Num, 19, E, "fine del rallentamento su un segmento già occupato",
     "il segmento della fine (posizione + `l`) è occupato", "cambiare posizione o lunghezza"},
    {Num, 20, E, "segmenti dei preavvisi di rallentamento già occupati",
     "uno dei segmenti da 1250 a 1400 m prima dell'inizio è occupato", "liberarli, spostare il rallentamento, o `f_ta` 0"},
    {Num, 21, E, "indicatori di velocità su un segmento già occupato",
     "il segmento della riga `indicatori_vmax` è occupato, o è prima dell'inizio della linea",
     "spostare gli indicatori o l'altro oggetto"},
    {Num, 22, E, "stazione a meno di 350 m dalla zona della stazione precedente",
     "l'inizio della zona è meno di 350 m dopo la fine della zona precedente, o le stazioni non sono in ordine di "
     "posizione (il messaggio dice quale dei due)",
     "stazioni in ordine di linea e abbastanza distanti, o zone più corte"},
    {Diag::StationOutOfOrder, 22, E,
     "stazione fuori ordine: a {P}, prima della stazione precedente «{NOME}» a {Q} (riga {N}); le stazioni vanno "
     "scritte in ordine di posizione",
     {}, {}},
    {Num, 23, E, "più di 80 zone di montagna", "più di 80 righe `montagna`", "unire o togliere zone"},
    {Num, 24, E, "zona della stazione che termina entro i primi 100 m",
     "la zona di una stazione di tipo sotto 25 finisce a 100 m o prima",
     "spostare la stazione più avanti o allungarne la zona"},
    {Num, 25, E,
     "errore di lettura: campo mancante, numero non valido o fuori intervallo, lunghezza del percorso mancante, curva "
     "oltre la fine della planimetria o file illeggibile",
     "un campo che non c'è (fine del file), un numero non intero o fuori dal suo intervallo, la riga `lunghezza "
     "percorso` mancante, una curva oltre lunghezza + 7000 m, una descrizione vuota o illeggibile, la descrizione del "
     "servizio mancante",
     "completare la riga, correggere il numero, aggiungere la lunghezza, accorciare la curva"},
    {Num, 101, E, "descrizione della linea mancante", "il file della linea non esiste",
     "controllare il percorso dato a `--route`"},
    {Num, 102, E, "descrizione della linea senza la sezione [generale]",
     "nessun campo contiene `[generale]` prima dell'ultimo", "aggiungere `[generale]` in testa"},
    {Num, 103, E, "curva senza classe (cifra da 1 a 6) o planimetria oltre 1000000 m",
     "una riga `curva` senza cifra di classe, o curve che portano la planimetria oltre 1000000 m",
     "aggiungere la classe (`curvad4`), accorciare le curve"},

    {Diag::UnknownKeywordNear, UnknownKeyword, E, "parola chiave sconosciuta «{TESTO}»: forse «{PAROLA}»? La riga viene ignorata",
     "Il campo parola chiave all'inizio della riga non contiene nessuna parola chiave della sua parte della "
     "descrizione (per esempio `stazone`, `segnal`, `pendenzza`): la riga non arriva ai file. Anche una riga della "
     "sezione `[generale]` scritta con maiuscole (`Progressiva chilometrica uno`), che lì contano. Le parole proposte "
     "sono quelle della stessa parte della descrizione.",
     "Correggere la parola chiave; nella sezione `[generale]` scrivere `progressiva`, `sfondo`, `ripetizione`, "
     "`segnali`, `uno`, `due`, `tre` in minuscolo; o fare della riga un commento con `-`."},
    {Diag::UnknownKeywordIgnored, UnknownKeyword, E, "parola chiave sconosciuta «{TESTO}»: la riga viene ignorata", {}, {}},
    {Diag::GeneralKeywordCase, UnknownKeyword, E,
     "parola chiave «{TESTO}» non riconosciuta: nella sezione [generale] le parole vanno scritte in minuscolo; la "
     "riga viene ignorata",
     {}, {}},
    {Diag::LineOfAnotherSection, LineOfAnotherSection, E,
     "riga di «{PAROLA}» fuori posto: è una riga {PARTE} e qui viene ignorata",
     "Una riga di un'altra parte delle descrizioni: `pendenza` o `cartello_indicatore` dentro `[generale]`, "
     "`sfondo` dopo la sezione `[generale]`, `stazione` o `velocita` nella descrizione della linea, `pendenza` nel "
     "servizio. *PARTE* è `della sezione [generale] della linea`, `delle caratteristiche della linea (dopo la "
     "sezione [generale])` o `della descrizione del servizio`. Quando la sezione `[generale]` non è chiusa da "
     "un'intestazione, le righe che seguono restano dentro di essa e vanno perse: il primo messaggio lo dice.",
     "Spostare la riga nella descrizione e nella sezione giuste; chiudere la sezione `[generale]` con `[curve]`."},
    {Diag::GeneralSectionOpen, LineOfAnotherSection, E,
     "riga di «{PAROLA}» dentro la sezione [generale]: manca l'intestazione che la chiude (per esempio «[curve]») "
     "prima di questa riga, e fino alla prossima intestazione le righe vengono ignorate",
     {}, {}},
    {Diag::UnknownSectionNear, UnknownSection, W, "intestazione di sezione sconosciuta «{TESTO}»: forse «[{NOME}]»?",
     "Un'intestazione di sezione che il formato non conosce (`[pendenz]`). Le intestazioni raggruppano soltanto le "
     "righe, ma un errore di battitura in `[generale]` fa perdere l'intera sezione, o l'intera linea.",
     "Usare le intestazioni del formato: linea `[generale]`, `[curve]`, `[pendenze]`, `[montagne]`, `[cartelli]`, "
     "`[indicazioni]`, `[fine]`; servizio `[generale]`, `[aderenze]`, `[vel_limite]`, `[stazioni]`, "
     "`[rallentamenti]`, `[segnali]`, `[codici]`, `[fine]`."},
    {Diag::UnknownSectionListed, UnknownSection, W,
     "intestazione di sezione sconosciuta «{TESTO}»: le intestazioni di questa descrizione sono {ELENCO}", {}, {}},
    {Diag::GeneralHeaderNear, UnknownSection, W,
     "intestazione «{TESTO}»: forse «[generale]»? Senza di essa la descrizione {QUALE} non si legge", {}, {}},
    {Diag::LineLostToText, KeywordAsText, E,
     "manca un campo: al posto del testo è stato letto «{TESTO}» dalla riga {N}, e quella riga va persa; i campi di "
     "«{PAROLA}» sono: {CAMPI}",
     "Alla riga manca un campo: il testo che la chiude (nome di stazione, testo di cartello) viene preso dalla riga "
     "successiva, che va persa. Il messaggio sta alla fine della riga a cui manca il campo ed elenca i campi "
     "attesi in ordine.",
     "Contare i campi della riga (una `stazione` ne ha 17 dopo la parola chiave) e aggiungere quello mancante."},
    {Diag::ValueStoredAsAnother, ValueStoredAsAnother, E, "il valore {V} non entra in {CAMPO}: il file conterrà {W}",
     "Un valore che i file binari non possono contenere così com'è e che verrà scritto come un altro: pendenza fuori "
     "da −100 … 155 ‰ (un byte di pendenza + 100: 200 ‰ diventa −56 ‰), aderenza fuori da 0 … 255, valore di "
     "`abbattimento` o `d_v` oltre i 16 bit, somme dei campi di un `segnale` oltre i 16 bit, tempo del segnale o "
     "codici di preavviso oltre un byte.",
     "Riportare il valore nell'intervallo del campo."},
    {Diag::TimeOutOfDay, TimeOutOfDay, W,
     "orario fuori dal giorno: {V} non è compreso tra 0 e {L} (gli orari vanno da 00:00:00 a 23:59:59)",
     "Ore fuori da 0 … 23, o minuti e secondi fuori da 0 … 59, in `orologio` o nell'orario di una `stazione` (per "
     "esempio 11:73). Il file conserva il valore scritto.",
     "Scrivere l'orario tra 00:00:00 e 23:59:59."},
    {Diag::DecimalComma, DecimalComma, E,
     "virgola decimale? «{NUMERO}» sono due campi: i numeri sono interi e la virgola separa i campi",
     "Un campo in più dopo l'ultimo valore di una riga, sulla stessa riga: non arriva ai file. Se è un numero "
     "attaccato al precedente da una virgola (`80,5`) è una virgola decimale: i numeri del formato sono interi e la "
     "virgola separa i campi. Il messaggio elenca i campi della riga in ordine, e dice quando un testo è finito al "
     "posto di un numero o un numero al posto di un testo.",
     "Togliere il campo in più; scrivere i numeri interi (metri, km/h, per mille)."},
    {Diag::ExtraField, DecimalComma, E,
     "campo in più «{TESTO}» dopo l'ultimo valore della riga: viene letto come una parola chiave e ignorato; i campi "
     "di «{PAROLA}» sono: {CAMPI}{DOVE}",
     {}, {}},
    {Diag::BeyondRouteEnd, BeyondRouteEnd, W, "la posizione {P} m è oltre la fine del percorso ({L} m)",
     "Una posizione oltre la fine del percorso (`lunghezza percorso`), ancora dentro i 7000 m di coda della tabella "
     "dei segmenti.",
     "Controllare la posizione o la lunghezza del percorso."},
    {Diag::SlowdownEndLost, ObjectLost, E,
     "rallentamento lungo {L} m: inizio e fine cadono nello stesso segmento e la fine va persa",
     "Un oggetto scritto che non arriva ai file perché un altro lo sostituisce: la fine di un `rallentamento` così "
     "corto che inizio e fine cadono nello stesso segmento di 50 m; il segnale di una stazione (nel segmento prima "
     "della fine della sua zona) che cade sul segmento di un segnale, di un cartello o di un altro oggetto e lo "
     "sostituisce senza altro errore.",
     "Allungare il rallentamento ad almeno 50 m; spostare la stazione o l'oggetto che sta nel segmento del suo "
     "segnale."},
    {Diag::ObjectReplacedByStation, ObjectLost, E,
     "il segnale della stazione «{NOME}» cade nel segmento {S} ({DA} m), che porta già {OGGETTO}: lo sostituisce, e "
     "quello va perso",
     {}, {}},
    {Diag::CommentLooksRead, CommentWithKeyword, E,
     "la riga sembra un commento ma contiene «{PAROLA}» e viene letta come dati: un commento si scrive con un "
     "trattino «-» nel primo campo",
     "Un commento letto come una riga di dati: una riga che sembra un commento (`//`, `#`, `;`, `'`, `*`, `rem`) ma "
     "contiene una parola chiave, o un commento con `-` oltre il numero di commenti di fila che il lettore salta "
     "(vedi [Parole chiave e commenti](#3-parole-chiave-e-commenti)). Se la riga non ha i campi della parola chiave, "
     "li prende dalla riga dopo, che va persa.",
     "Un commento si scrive con un trattino `-` nel primo campo (per esempio `-- nota --`), senza parole chiave e "
     "non più di due di fila (dieci nella sezione `[generale]`)."},
    {Diag::CommentTooMany, CommentWithKeyword, E,
     "troppi commenti di seguito: questo contiene «{PAROLA}» e viene letto come dati (si saltano al più due "
     "commenti di fila, dieci nella sezione [generale])",
     {}, {}},
    {Diag::CommentSwallowsLine, CommentWithKeyword, E,
     "il commento «{TESTO}» contiene «{PAROLA}» e viene letto come una riga di quel tipo: i suoi campi sono presi "
     "dalla riga {N}, che va persa; un commento si scrive con un trattino «-» nel primo campo (per esempio "
     "«-- {ESEMPIO}»)",
     {}, {}},
    {Diag::HeaderReadAsLine, HeaderReadAsLine, E,
     "l'intestazione «{TESTO}» contiene «{PAROLA}» e viene letta come una riga di quel tipo, che prende i campi "
     "delle righe dopo: {CONSIGLIO}",
     "Un'intestazione di sezione che contiene una parola chiave (`[segnale]`, `[stazione]`, `[curva]`) non è "
     "un'intestazione per il lettore: è una riga di dati senza campi, che prende quelli delle righe successive.",
     "Usare le intestazioni del formato (`[segnali]`, `[stazioni]`, `[curve]`, …)."},
    {Diag::TextLooksLikeKeyword, TextLooksLikeKeyword, W,
     "il testo «{TESTO}» è una parola chiave del formato: probabilmente manca un campo prima di esso",
     "Un testo memorizzato (nome di stazione, testo di cartello) che comincia con una parola chiave: arriva ai file "
     "così com'è, ma di solito vuol dire che alla riga manca un campo.",
     "Contare i campi della riga e aggiungere quello mancante, o cambiare il testo."},
    {Diag::NegativePosition, NegativeValue, E,
     "posizione negativa: {P} m è prima dell'inizio della linea (0 m); {EFFETTO}",
     "Una posizione o una lunghezza negativa: un oggetto prima dell'inizio della linea non arriva ai file dove è "
     "scritto, e una lunghezza negativa fa una zona, una curva o un rallentamento alla rovescia.",
     "Posizioni da 0 (meglio da 25 m) alla fine della linea; lunghezze positive."},
    {Diag::NegativeLength, NegativeValue, E, "{CHE} negativa: {L} m; {EFFETTO}", {}, {}},
    {Diag::ProfileGoesBack, ProfileGoesBack, E,
     "riga «{PAROLA}» a {P} m dopo una a {PRIMA} m (riga {N}): le righe vanno in ordine di posizione; questa vale "
     "solo per il segmento dopo quello già scritto, e il profilo che segue è sbagliato",
     "Una riga di profilo (`pendenza`, `velocita`, `aderenza`) con una posizione minore di quella della riga "
     "precedente dello stesso tipo: il profilo si scrive in avanti, e quella riga non arriva ai file dove è scritta.",
     "Mettere le righe in ordine di posizione."},
    {Diag::EmptyText, EmptyText, W, "{CHE} vuoto: {EFFETTO}",
     "Un nome di stazione o un testo di cartello vuoto, o un nome di stazione che è un numero: arriva ai file così, "
     "ma di solito vuol dire un campo in più o in meno.",
     "Scrivere il nome; contare i campi della riga."},
    {Diag::NumericName, EmptyText, W,
     "il nome della stazione è il numero «{NOME}»: probabilmente alla riga c'è un campo in più prima del nome; i "
     "campi di «stazione» sono: {CAMPI}",
     {}, {}},
    {Diag::ServiceWithoutGeneral, ServiceWithoutGeneral, E,
     "descrizione del servizio senza la sezione [generale]: il lettore ignora tutto ciò che precede «[generale]», "
     "quindi nessuna riga del servizio arriva ai file (nessuna stazione, nessun segnale)",
     "Nessun campo della descrizione del servizio contiene `[generale]`: il lettore ignora ogni riga.",
     "Aggiungere `[generale]` in testa alla descrizione del servizio."},
    {Diag::OverlappingCurve, OverlappingCurve, E,
     "la curva comincia a {P} m, prima della fine della precedente a {FINE} m (riga {N}): la planimetria la comincia "
     "a {FINE} m e la curva gira di meno",
     "Una `curva` che comincia prima della fine della precedente: la planimetria la fa cominciare dove finisce "
     "l'altra, e ne toglie i metri sovrapposti.",
     "Far cominciare la curva dopo la fine della precedente, o unire le due curve."},
    {Diag::RepeatedGeneralLine, RepeatedGeneralLine, E,
     "seconda riga «{PAROLA}» nella sezione [generale] (la prima alla riga {N}): vale quest'ultima, e i valori della "
     "prima vanno persi",
     "Una riga della sezione `[generale]` scritta due volte: vale l'ultima.", "Tenere una riga sola."},
    {Diag::ApproachCodeLost, ApproachCodeReplaced, W,
     "il codice di preavviso {C} nel segmento {S} (di un segnale o di una stazione vicini) viene sostituito da quello "
     "di questo segnale e va perso",
     "Un `segnale` i cui codici di avvicinamento (100, 200, 300 e 400 m prima di esso) sostituiscono quelli di un "
     "segnale o di una stazione vicini: il segnale arriva ai file come scritto, ma il treno riceve i codici del "
     "segnale più vicino.",
     "Se non è voluto, distanziare i segnali (o segnale e stazione) di almeno 400 m."},
    {Diag::LineWithoutFields, LineWithoutFields, E,
     "la riga «{TESTO}» non ha campi dopo la parola chiave: i suoi valori sono presi dalla riga {N}, che va persa; i "
     "campi si separano con una virgola (per esempio «{PAROLA}, …»)",
     "Una riga di dati con la sola parola chiave: i valori separati da spazi, punti e virgola o altro restano nel "
     "campo parola chiave, e la riga prende i suoi valori dalla riga dopo.",
     "Separare la parola chiave e i valori con virgole."},
    {Diag::ConvertedFromUtf8, ConvertedFromUtf8, N, "descrizione in UTF-8: convertita in Windows-1252 prima della lettura",
     "La descrizione è in UTF-8 (con o senza BOM) ed è stata convertita in Windows-1252 prima della lettura (vedi la "
     "codifica in [I due file](#1-i-due-file)).",
     "Nessuno; `--encoding windows-1252` la legge byte per byte."},
    {Diag::UnconvertibleCharacter, EncodingError, E,
     "il carattere «{CARATTERE}» non esiste in Windows-1252: il file conterrà «?»",
     "In una descrizione letta come UTF-8, un carattere che Windows-1252 non può rappresentare (per esempio `Ő`) o un "
     "byte che non è UTF-8 valido; nel file viene scritto `?`. Non cambia il codice di errore.",
     "Sostituire il carattere, o leggere il file con la sua codifica (`--encoding windows-1252`)."},
    {Diag::InvalidUtf8Byte, EncodingError, E, "il byte 0x{HEX} non è UTF-8 valido: il file conterrà «?»", {}, {}},
    {Diag::Utf16File, Utf16File, E,
     "la descrizione è in UTF-16 (il Blocco note la chiama «Unicode»): il lettore non la può leggere; salvarla con "
     "la codifica «UTF-8» o «ANSI»",
     "Un file salvato in UTF-16: ogni carattere ha un byte 0 accanto, e il lettore non trova nessuna riga.",
     "Nel Blocco note, «Salva con nome», codifica «UTF-8» o «ANSI»."},
    {Diag::MixedEncoding, MixedEncoding, E,
     "codifiche mescolate: il file è UTF-8 ma il byte 0x{HEX} non lo è, quindi è stato letto tutto come "
     "Windows-1252 e i caratteri accentati in UTF-8 diventano due caratteri ciascuno (per esempio «{ESEMPIO}»); "
     "salvare il file tutto in UTF-8 o tutto in Windows-1252",
     "Una descrizione in UTF-8 con un byte che non è UTF-8 (di solito un carattere scritto in Windows-1252): il file "
     "viene letto come Windows-1252 e i suoi caratteri UTF-8 arrivano ai file come coppie di caratteri.",
     "Correggere il carattere indicato e salvare il file in una sola codifica."},
    {Diag::ReservedStamp, 1250, E,
     "il segmento 1 (i primi 25 m del percorso) contiene {OGGETTO}, che occupa il campo riservato al timbro: "
     "spostarlo oltre i 25 m; nessun file binario scritto",
     "un oggetto nel segmento 1 (primi 25 m) occupa il campo del timbro; `scenario_builder` mostra `Errore n. 1250`",
     "spostare segnali, rallentamenti e cartelli da 25 m in poi"},
    {Diag::ReservedCheckCode, 1251, E,
     "il segmento 1 (i primi 25 m del percorso) contiene {OGGETTO}, che occupa il campo riservato al codice di "
     "controllo: spostarlo oltre i 25 m; nessun file binario scritto",
     "un oggetto nel segmento 1 occupa il campo del codice di controllo; `scenario_builder` mostra `Errore n. 1251`",
     "come per 1250"},
});

}  // namespace

// The whole table in declaration order, for callers that list every kind. The span views an array
// with static storage, so it stays valid for the whole run.
std::span<const DiagnosticKind> diagnostic_kinds() { return kinds; }

// Linear search by id where the first match wins, so asking for Diag::Numbered, which all numbered
// entries share, yields the code-1 entry.
const DiagnosticKind& diagnostic_kind(Diag id) {
    for (const DiagnosticKind& k : kinds)
        if (k.id == id) return k;
    // Falling back on the first entry keeps the returned reference valid even for an id absent
    // from the table.
    return kinds.front();  // unreachable: every Diag but Numbered has its entry
}

// Below 1250, only Numbered entries qualify, so 22 yields the numbered station-spacing entry and
// never StationOutOfOrder, which shares that code. From 1250 up, any entry with the code
// qualifies, which is how 1250 and 1251 reach ReservedStamp and ReservedCheckCode.
const DiagnosticKind* numbered_kind(int code) {
    for (const DiagnosticKind& k : kinds)
        if (k.code == code && (k.id == Diag::Numbered || code >= 1250)) return &k;
    // No entry carries this number, for example 14 or 0, which no numbered entry has.
    return nullptr;
}

namespace {

// A quoted text is cut past this many bytes (at a character's start): a field
// of megabytes would otherwise be copied into every message that names it.
constexpr std::size_t MaxArgument = 300;

// Returns an argument of up to MaxArgument bytes whole. A longer one is cut without splitting a
// UTF-8 sequence, and an ellipsis marks the cut.
std::string shown_argument(std::string_view arg) {
    if (arg.size() <= MaxArgument) return std::string(arg);
    // Steps back while the byte at cut is a UTF-8 continuation byte (10xxxxxx), so the cut lands
    // on a character's first byte. Example: if bytes 299–300 of a long argument are 'è' (0xC3
    // 0xA8), arg[300] is a continuation byte, cut becomes 299, and 299 bytes are kept.
    std::size_t cut = MaxArgument;
    while (cut > 0 && (static_cast<unsigned char>(arg[cut]) & 0xC0) == 0x80) --cut;
    // The ellipsis takes three UTF-8 bytes, so the result can reach 303 bytes. If bytes 1 to 300
    // are all continuation bytes, cut reaches 0 and only the ellipsis is shown.
    return std::string(arg.substr(0, cut)) + "…";
}

}  // namespace

// Arguments are matched by the order in which distinct names first appear, not by the names
// themselves. In OverlappingCurve's message, {P}, {FINE}, {N} and the second {FINE} take arguments
// 0, 1, 2 and again 1. A placeholder with no matching argument becomes empty, and extra arguments
// are ignored.
std::string fill_template(std::string_view text, std::initializer_list<std::string_view> args) {
    // A name met again takes the argument it took the first time.
    std::vector<std::string_view> names;
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only an opening brace starts a search, and the name runs to the next '}' anywhere later
        // in the text. A '{' with no later '}' is therefore copied as plain text.
        const std::size_t close = text[i] == '{' ? text.find('}', i) : std::string_view::npos;
        // Every character that does not open a placeholder, including a lone '}', is copied
        // unchanged, so text without braces comes back as it was.
        if (close == std::string_view::npos) {
            out += text[i];
            continue;
        }
        // For "{NOME}" starting at i, close is i + 5 and the name is the four letters between the
        // braces.
        const std::string_view name = text.substr(i + 1, close - i - 1);
        auto at = std::find(names.begin(), names.end(), name);
        // A new name is appended, so its index equals the number of distinct names seen before it,
        // which is the argument position it takes.
        if (at == names.end()) at = names.insert(names.end(), name);
        const auto index = static_cast<std::size_t>(at - names.begin());
        // Each argument passes through shown_argument, so a field of megabytes adds only about 300
        // bytes per placeholder.
        if (index < args.size()) out += shown_argument(*(args.begin() + index));
        // Setting i to the closing brace lets the loop's ++i resume right after the placeholder.
        i = close;
    }
    return out;
}

// Only the filled message text, with no severity, code or position.
std::string diagnostic_text(Diag id, std::initializer_list<std::string_view> args) {
    return fill_template(diagnostic_kind(id).message, args);
}

// Severity and code come from the catalogue entry, and the message is its template filled with
// args. The file name is moved in, and line and the column range are stored as given.
Diagnostic make_diagnostic(Diag id, std::initializer_list<std::string_view> args, std::string file, int line,
                           int column, int end_column) {
    const DiagnosticKind& k = diagnostic_kind(id);
    Diagnostic d;
    d.severity = k.severity;
    d.code = k.code;
    d.message = fill_template(k.message, args);
    d.file = std::move(file);
    d.line = line;
    d.column = column;
    d.end_column = end_column;
    return d;
}

}  // namespace sb
