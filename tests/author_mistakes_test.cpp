// Mistakes a new route author makes, each told at its own line with its real
// cause: nothing the author wrote is lost without an error, and the binary
// files stay those of a run that tells nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile/compile_step.hpp"
#include "format/description_source.hpp"
#include "format/diagnostic_catalog.hpp"
#include "model/file_names.hpp"
#include "tool/compile_session.hpp"
#include "tool/memory_files.hpp"

namespace sb {
namespace {

// E and W shorten the severities in the table below, and L and S are the file names that compile
// passes along with the texts, so each expected diagnostic names the file it belongs to by the
// same string.
const Severity E = Severity::Error, W = Severity::Warning;
const std::string L = "linea.txt", S = "servizio.txt";

std::string route_with(const std::string& features) {
    return "[generale]\r\nlunghezza percorso, 43000\r\n[curve]\r\n" + features + "[fine]\r\n";
}
std::string service_with(const std::string& lines) { return "[generale]\r\n" + lines + "[fine]\r\n"; }
// With "1000" and "400" the fixed text up to the last comma is 55 characters, so the name starts
// at column 56. The name is appended with no separator, so callers pass its leading space
// themselves. Thus the empty name is told at column 56, and " 0" has its digit at column 57.
std::string station(const std::string& position, const std::string& length, const std::string& name) {
    return "stazione, " + position + ", 22, " + length + ", 0,0,0, 0,0,0, 4,1,1, 0, 0,0,0," + name + "\r\n";
}
// The fields of a segnale line after its position, ending the line with CRLF so it can be followed
// by further lines.
const std::string signal = "2,4,1,0,0,0,0,0,0,0\r\n";

// One expected diagnostic: words only has to occur somewhere in the message. Line and column 0
// stand for diagnostics about the whole file, as in the empty and UTF-16 route cases.
struct Told {
    Severity severity;
    int code;
    std::string file;
    int line, column;
    std::string words;  // in the message
};

// One case: what labels it in SCOPED_TRACE, and told must list every diagnostic, because the test
// requires the counts to match exactly.
struct Mistake {
    const char* what;
    std::string route, service;
    std::vector<Told> told;  // every diagnostic, in order
};

// The default route has no features and the default service one velocita line, so each case
// changes only the text it is about. A few codes are written as bare numbers; they are compared
// with the diagnostic's code just like the named ones.
std::vector<Mistake> mistakes() {
    const std::string route = route_with(""), service = service_with("velocita, 0, 80\r\n");
    return {
        {"misspelled station keyword", route, service_with("stazone, 1000, 22, 400, 0,0,0, 0,0,0, 4,1,1, 0, 0,0,0, A\r\n"),
         {{E, UnknownKeyword, S, 2, 1, "forse «stazione»? La riga viene ignorata"}}},
        {"a service keyword suggested in the service", route, service_with("segnle, 1000, " + signal),
         {{E, UnknownKeyword, S, 2, 1, "forse «segnale»?"}}},
        {"a general keyword missing a word", "[generale]\r\nlunghezza, 4000\r\nlunghezza percorso, 4000\r\n[fine]\r\n",
         service, {{E, UnknownKeyword, L, 2, 1, "forse «lunghezza percorso»?"}}},
        {"route without the header that closes [generale]",
         "[generale]\r\nlunghezza percorso, 4000\r\ncurvad4, 100, 200\r\npendenza, 100, 5\r\n[fine]\r\n", service,
         {{E, LineOfAnotherSection, L, 3, 1, "manca l'intestazione che la chiude"},
          {E, LineOfAnotherSection, L, 4, 1, "fuori posto"}}},
        {"a general line written twice",
         "[generale]\r\nlunghezza percorso, 43000\r\nlunghezza percorso, 4000\r\n[curve]\r\n[fine]\r\n", service,
         {{E, RepeatedGeneralLine, L, 3, 1, "seconda riga «lunghezza percorso» nella sezione [generale] (la prima alla riga 2)"}}},
        {"gradient stored as another", route_with("pendenza, 100, 200\r\n"), service,
         {{E, ValueStoredAsAnother, L, 4, 16, "il file conterrà -56"}}},
        {"adhesion stored as another", route, service_with("aderenza, 0, 300\r\n"),
         {{E, ValueStoredAsAnother, S, 2, 14, "il file conterrà 44"}}},
        {"station without its name takes the next line", route,
         service_with("stazione, 1000, 22, 400, 0,0,0, 0,0,0, 4,1,1, 0, 0,0,0\r\nvelocita, 0, 80\r\n"),
         {{E, KeywordAsText, S, 2, 55, "i campi di «stazione» sono: posizione, tipo, lunghezza"}}},
        {"station with a field too few", route,
         service_with("stazione, 1000, 22, 400, 0,0,0, 0,0,0, 4,1,1, 0, 0,0, ROCCAVIONE\r\n"),
         {{E, 25, S, 2, 55, "«ROCCAVIONE» non è un numero intero compreso tra -2147483648 e 2147483647; se manca un "
                             "campo prima di questo, i campi di «stazione» sono: posizione, tipo"}}},
        {"station with a field too many", route, service_with(station("1000", "400", " 0, ROCCAVIONE")),
         {{E, DecimalComma, S, 2, 60, "il testo «0» è un numero: c'è un campo in più prima di esso"}}},
        {"station named with a number", route, service_with(station("1000", "400", " 0")),
         {{W, EmptyText, S, 2, 57, "il nome della stazione è il numero «0»"}}},
        {"station with an empty name", route, service_with(station("1000", "400", "")),
         {{W, EmptyText, S, 2, 56, "nome della stazione vuoto"}}},
        {"station of negative length", route, service_with(station("11650", "-300", " A")),
         {{E, NegativeValue, S, 2, 22, "lunghezza della stazione negativa: -300 m"}}},
        {"slowdown of negative length", route, service_with("rallentamento, 19900, 30, -200, 1, 1, 0\r\n"),
         {{E, NegativeValue, S, 2, 27, "lunghezza del rallentamento negativa: -200 m"}}},
        {"curve of negative length", route_with("curvad4, 1000, -400\r\n"), service,
         {{E, NegativeValue, L, 4, 16, "lunghezza della curva negativa: -400 m"}}},
        {"gradient at a negative position", route_with("pendenza, -500, 5\r\n"), service,
         {{E, NegativeValue, L, 4, 11, "posizione negativa: -500 m è prima dell'inizio della linea"}}},
        {"speed at a negative position", route, service_with("velocita, -100, 80\r\n"),
         {{E, NegativeValue, S, 2, 11, "posizione negativa"}}},
        {"signal at a negative position", route, service_with("segnale, -6800, " + signal),
         {{E, 16, S, 2, 10, "posizione negativa: -6800 m è prima dell'inizio della linea"}}},
        {"gradient lines out of order", route_with("pendenza, 30800, 5\r\npendenza, 30000, 3\r\n"), service,
         {{E, ProfileGoesBack, L, 5, 11, "a 30000 m dopo una a 30800 m (riga 4)"}}},
        {"adhesion lines out of order", route, service_with("aderenza, 900, 100\r\naderenza, 500, 90\r\n"),
         {{E, ProfileGoesBack, S, 3, 11, "le righe vanno in ordine di posizione"}}},
        {"overlapping curves", route_with("curvad4, 1000, 300\r\ncurvas4, 1200, 300\r\n"), service,
         {{E, OverlappingCurve, L, 5, 10, "prima della fine della precedente a 1300 m (riga 4): la planimetria la comincia a 1300 m"}}},
        {"stations out of order", route, service_with(station("15000", "400", " A") + station("14000", "400", " B")),
         {{E, 22, S, 3, 11, "stazione fuori ordine: a 14000 m, prima della stazione precedente «A» a 15000 m (riga 2)"}}},
        {"station marker replacing a signal", route,
         service_with("segnale, 8610, " + signal + station("8500", "400", " C")),
         {{E, ObjectLost, S, 3, 11, "che porta già il segnale a 8610 m (riga 2): lo sostituisce"}}},
        {"a comment with a keyword swallows the next line", route_with("# curva in uscita da Cuneo\r\ncurvad4, 100, 200\r\n"),
         service,
         {{E, CommentWithKeyword, L, 4, 1, "i suoi campi sono presi dalla riga 5, che va persa"},
          {E, 25, L, 4, 27, "al suo posto è stato letto «curvad4» dalla riga 5; i campi di «curva» sono: inizio, lunghezza"}}},
        {"a header read as a line", route, service_with("[segnale]\r\nsegnale, 1000, " + signal),
         {{E, HeaderReadAsLine, S, 2, 1, "forse «[segnali]»?"},
          {E, 25, S, 2, 10, "al suo posto è stato letto «segnale» dalla riga 3"}}},
        {"values without commas", route_with("pendenza; 100; 5\r\npendenza, 200, 5\r\n"), service,
         {{E, LineWithoutFields, L, 4, 1, "i suoi valori sono presi dalla riga 5, che va persa"},
          {E, 25, L, 4, 17, "i campi di «pendenza» sono: posizione, pendenza"}}},
        {"a clock written as a time of day", route, service_with("orologio, 11:30:00\r\n"),
         {{E, 25, S, 2, 11, "un orario si scrive in tre campi separati da virgole: ore, minuti, secondi"}}},
        {"a decimal point", route, service_with("velocita, 0, 80.5\r\n"),
         {{E, 25, S, 2, 14, "i numeri sono interi"}}},
        {"service without [generale]", route, "velocita, 0, 80\r\n[fine]\r\n",
         {{E, ServiceWithoutGeneral, S, 0, 0, "nessuna riga del servizio arriva ai file"}}},
        {"route length out of range", "[generale]\r\nlunghezza percorso, 99999999999\r\n[fine]\r\n", service,
         {{E, 25, L, 2, 21, "«99999999999» è fuori dall'intervallo del campo"},
          {E, 25, L, 2, 21, "la riga «lunghezza percorso» non si è potuta leggere"}}},
        {"empty route", "", service, {{E, 25, L, 0, 0, "la descrizione è vuota"}}},
        {"UTF-8 with one stray Windows-1252 byte", route,
         service_with(station("1000", "400", " Localit\xC3\xA0 Tetti") + station("5000", "400", " Citt\xE0")),
         {{E, MixedEncoding, S, 3, 61, "il byte 0xE0 non lo è"}}},
        {"UTF-16 route", std::string("\xFF\xFE[\0g\0", 6), service,
         {{E, Utf16File, L, 0, 0, "UTF-16"}, {E, 102, L, 0, 0, "senza la sezione [generale]"}}},
    };
}

// The bytes of the scenario and segment files are left empty when the run did not write that file.
struct Compiled {
    tool::CompileOutcome outcome;
    std::string sim, dat;
};

// The same texts are compiled along two paths into in-memory files. With told set, they go through
// tool::compile_descriptions, which collects diagnostics. Without it, memorizza_percorso is called
// directly. Both use the same scenario name, train number and output folder, so output_path names
// the same files in each.
Compiled compile(const std::string& route, const std::string& service, bool told) {
    RunState st;
    st.ScenarioName = "Prova";
    st.TrainNumber = "1";
    st.OutputDir = "memoria";
    tool::MemoryFiles files;
    st.files = &files;
    Compiled c;
    if (told) {
        c.outcome = tool::compile_descriptions(st, {L, route}, {S, service}, true, tool::Encoding::Auto);
    } else {
        // The plain path wraps the same texts under the same names, so both runs read identical
        // input.
        BorrowedDescription r(L, route), s(S, service);
        Descriptions d{r, s};
        // The plain path has no outcome to fill, so a run that ends early just falls through to
        // read whatever it wrote before ending.
        try {
            memorizza_percorso(st, true, d);
        } catch (const RunEnd&) {
        }
    }
    // written returns null for a file never written; the string then stays empty, so "not written"
    // compares equal between the two runs.
    if (const std::string* b = files.written(output_path(st, OutputFile::ScenarioFile))) c.sim = *b;
    if (const std::string* b = files.written(output_path(st, OutputFile::SegmentFile))) c.dat = *b;
    return c;
}

// The formatted text of every diagnostic is gathered first, so any failing expectation prints the
// whole list that was produced.
TEST(AuthorMistakes, EachIsToldAtItsLineWithItsCause) {
    for (const Mistake& m : mistakes()) {
        SCOPED_TRACE(m.what);
        const auto& told = compile(m.route, m.service, true).outcome.diagnostics;
        std::string all;
        for (const Diagnostic& d : told) all += format_diagnostic(d);
        // This is an ASSERT rather than an EXPECT so that the case stops before indexing past the
        // end of either list.
        ASSERT_EQ(told.size(), m.told.size()) << all;
        for (std::size_t i = 0; i < told.size(); ++i) {
            const Diagnostic& d = told[i];
            const Told& e = m.told[i];
            EXPECT_EQ(d.severity, e.severity) << all;
            EXPECT_EQ(d.code, e.code) << all;
            EXPECT_EQ(d.file, e.file) << all;
            EXPECT_EQ(d.line, e.line) << all;
            EXPECT_EQ(d.column, e.column) << all;
            // Only a fragment of the message is checked, so wording around it can change without
            // breaking the case.
            EXPECT_NE(d.message.find(e.words), std::string::npos) << all;
        }
    }
}

// An error of the tool's own ends compile with status 2; the builder's status is its own.
TEST(AuthorMistakes, AnErrorEndsWithTwoAndTheFilesAreThoseOfARunThatTellsNothing) {
    // Diagnostics must not change the output: the told run and the plain run must write
    // byte-identical files.
    for (const Mistake& m : mistakes()) {
        SCOPED_TRACE(m.what);
        const Compiled told = compile(m.route, m.service, true), plain = compile(m.route, m.service, false);
        EXPECT_EQ(told.sim, plain.sim);
        EXPECT_EQ(told.dat, plain.dat);
        const bool error = told.outcome.count(Severity::Error) > 0;
        if (told.outcome.builder_status == 0) {
            // The two station-name cases produce only warnings, so they expect 0; every other case
            // has an error and expects 2.
            EXPECT_EQ(told.outcome.status, error ? 2 : 0);
        }
    }
}

}  // namespace
}  // namespace sb
