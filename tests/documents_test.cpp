#include <gtest/gtest.h>

#include "test_support.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "content/companion_documents.hpp"
#include "platform/encoding.hpp"

namespace sb {
namespace {

std::uint64_t fnv1a64(const std::string& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// Splits a file's bytes at CR LF; every line, the last included, must end with it.
std::vector<std::string> file_lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "last line without CR LF";
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::size_t count_byte(const std::string& bytes, unsigned char b) {
    return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), static_cast<char>(b)));
}

// A lone CR or LF, or a UTF-8 lead byte, means a line was stored wrongly.
void expect_clean_cp1252(const std::string& bytes) {
    EXPECT_EQ(count_byte(bytes, '\r'), count_byte(bytes, '\n'));
    EXPECT_EQ(count_byte(bytes, 0xC3), 0u) << "UTF-8 left in the file";
    EXPECT_EQ(count_byte(bytes, 0xC2), 0u) << "UTF-8 left in the file";
}

// The two documents copied from paper forms, checked whole: size and checksum
// catch a single changed blank anywhere.
struct FixedDocument {
    const char* name;
    LineList (*lines)();
    std::size_t line_count;
    std::size_t size;
    std::uint64_t fnv;
};

const FixedDocument fixed_documents[] = {
    {"scheda", timetable_sheet_lines, 30, 2641, 0xe19ab09673aaccfbULL},
    {"rallentamenti", slowdown_order_lines, 47, 3298, 0xb0d9ab8a29f886aaULL},
};

TEST(DocumentsFixed, SizeLinesAndChecksum) {
    for (const FixedDocument& doc : fixed_documents) {
        SCOPED_TRACE(doc.name);
        const std::string bytes = document_bytes(doc.lines());
        EXPECT_EQ(file_lines(bytes).size(), doc.line_count);
        EXPECT_EQ(bytes.size(), doc.size);
        EXPECT_EQ(fnv1a64(bytes), doc.fnv);
        expect_clean_cp1252(bytes);
    }
}

TEST(DocumentsTimetable, EveryLineHasItsLength) {
    constexpr std::array<std::size_t, 30> lengths = {
        0,  0,  96, 97, 97, 97, 97, 72, 96, 97, 98, 98, 97, 95, 97,
        96, 96, 96, 97, 96, 97, 97, 96, 96, 96, 96, 96, 96, 96, 0,
    };
    const auto lines = file_lines(document_bytes(timetable_sheet_lines()));
    ASSERT_EQ(lines.size(), lengths.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].size(), lengths[i]) << "line " << i + 1;
    }
}

TEST(DocumentsTimetable, BoundariesAndCodePage) {
    const std::string bytes = document_bytes(timetable_sheet_lines());
    EXPECT_EQ(bytes.substr(0, 4), "\r\n\r\n");
    EXPECT_EQ(bytes.substr(bytes.size() - 5), "|\r\n\r\n");

    const auto lines = file_lines(bytes);
    EXPECT_EQ(lines[4].substr(52, 13), "Scheda n\xB0 3/3");
    EXPECT_EQ(lines[6].substr(3, 8), "Validit\xE0");
    EXPECT_EQ(count_byte(bytes, 0xB0), 1u);
    EXPECT_EQ(count_byte(bytes, 0xE0), 1u);
    EXPECT_EQ(lines[7], " | Dal: 30.09.2001   |    |AGRIGENTO CENTRALE |     A: AGRIGENTO C.     ");
    for (std::size_t n : {11u, 12u, 15u, 19u, 21u, 22u}) {
        const std::string& line = lines[n - 1];
        EXPECT_EQ(line.substr(line.size() - 2), "| ") << "line " << n;
    }
    EXPECT_EQ(lines[23], "  | 75  | 60  |124.740 \\|   ARAGONA C...........| 11.48   11.50 |1.0|  /   |                   |");
    EXPECT_EQ(lines[25], "  |     |     |134.384  |\\  AGRIGENTO BASSA     |     12.01     |1.5|  /   |          2        |");
}

TEST(DocumentsTimetable, GridBarsStandWhereTheColumnsAre) {
    const auto lines = file_lines(document_bytes(timetable_sheet_lines()));
    const std::vector<std::size_t> frame = {2, 8, 14, 48, 64, 68, 75, 95};
    for (std::size_t n = 15; n <= 29; ++n) {
        const std::string& line = lines[n - 1];
        std::vector<std::size_t> bars;
        for (std::size_t i = 0; i < line.size(); ++i)
            if (line[i] == '|') bars.push_back(i);
        std::vector<std::size_t> expected = frame;
        if (n <= 17) expected.insert(expected.end(), {79, 91});
        if (n >= 18 && n <= 28) expected.push_back(n == 28 ? 25 : 24);
        if (n == 19 || n == 28) expected.push_back(23);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(bars, expected) << "line " << n;
    }
}

TEST(DocumentsSlowdown, TableRowsLegendAndEnd) {
    const std::string bytes = document_bytes(slowdown_order_lines());
    EXPECT_EQ(bytes.substr(bytes.size() - 3), " \r\n");
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));

    const auto lines = file_lines(bytes);
    ASSERT_EQ(lines.size(), 47u);
    const std::string empty_row = " |   |                            |            |          |         |            |";
    for (std::size_t n = 16; n <= 37; ++n) EXPECT_EQ(lines[n - 1], empty_row) << "line " << n;
    EXPECT_EQ(lines[14], lines[13] + std::string(26, ' '));
    EXPECT_EQ(lines[3], " " + std::string(80, '_'));
    EXPECT_EQ(lines[7], "  " + std::string(79, '_'));
    EXPECT_EQ(lines[6], "  Si ordina al macchinista del treno 823 di effettuare i seguenti rallentamenti");
    EXPECT_EQ(lines[12], " | 01|       GROTTE               |  134.312   |    30    |   150   |A-I         |");

    std::string legend;
    for (std::size_t n = 41; n <= 46; ++n) legend += lines[n - 1].substr(0, 3);
    EXPECT_EQ(legend, " A  B  D  C     I ");
    EXPECT_EQ(lines[42], " D - Rallentamneto N. ... e N. ...  sono contigui");
    EXPECT_EQ(lines[46], " ");
}

// The lines of the notes that are written word for word.
struct QuotedLine {
    int number;
    const char* text;  // UTF-8
};

const QuotedLine quoted_notes[] = {
    {1, "        Regione Sicilia"},
    {2, "Linea Canicattì-Agrigento C.le"},
    {3, " "},
    {6, "Il tratto di linea è impegnativo per le pendenze alcune fino al 24-30 per mille e per l'aderenza."},
    {8, "Agrigento Bassa, qui si puo partire salendo per Agrigento Centale o scendendo per Porto Empedocle"},
    {10, "Le stazioni in cui ferma il nostro treno sono le stesse effettuate dai regionali ad eccezione di "},
    {13, "La linea Canicatti-Aragona Caldare e a Blocco elettrico automatico non atto alle ripetizione in macchina dei "
         "segnali."},
    {14, "La linea Aragona Caldare-Agrigento C.le Blocco elettrico manuale."},
    {15, "Esercizio con C.T.C. da Canicatti ad Aragona C.(sede D.C.O. ad Agrigento C.)."},
    {18, ""},
    {19, "Treno Simulato:"},
    {20, "E 823 'Freccia del sud' Milano C.le-Agrigento C.le."},
    {21, ""},
    {22, "Il nostro treno come detto sopra è l'823 Milano C.le(13.55)-Agrigento C.le(12.05)."},
    {23, "Effettuato da Messina-Catania con 656 caimano, e da Catania-Caltanissetta-Canicattì-Agrigento con 636 "
         "rapp.21/65."},
    {25, "E' composto da 7 carrozze così disposte 2 cuccette 1 prima classe e le rimanenti di 2da,"},
    {26, "quello simulato ha 8 carrozze tipico nel periodo estivo o di eccessiva affluenza. "},
    {28, "Come ho detto in questa tratta è l'unico treno rimasto con l'E 636 e il vic.834 Ag-Mi. "},
    {29, "Gli altri treni sono effettuati con ALe 582 alcune rimpiazzate per mancanza macchine da ALn 668 gr."},
    {30, "1500 1600 del(1966-1970) e gr.3000. E 2 regionali da Aln 668 1500-1600. Prima c'era ogni giorno il merci "},
    {31, "oggi rimasto solo il venerdi sempre con 636."},
    {33, "Sono graditi consigli e suggerimenti. Buon lavoro. "},
    {34, ""},
};

TEST(DocumentsNotes, QuotedLinesAreExact) {
    const auto lines = file_lines(document_bytes(route_notes_lines()));
    ASSERT_EQ(lines.size(), 37u);
    for (const QuotedLine& q : quoted_notes) {
        EXPECT_EQ(lines[static_cast<std::size_t>(q.number - 1)], w1252(q.text)) << "line " << q.number;
    }
}

// The long paragraphs: their opening words, about their length, one line each,
// and the trailing blanks stated for them (none elsewhere).
struct Paragraph {
    int number;
    const char* opening;  // UTF-8
    std::size_t length;
    std::size_t trailing_blanks;
};

const Paragraph paragraphs[] = {
    {4, "Il tracciato misura 42,2 Km.", 367, 1},
    {5, "Il nostro treno quindi arriva dal binario di destra a Canicattì", 357, 0},
    {7, "Arrivati ad Aragona Caldare vi è una variazione di progressiva chilometrica", 227, 0},
    {9, "località marina attraversando questa linea", 273, 0},
    {11, "Agrigento Bassa. Le stazioni sono tutte da un paio di anni impresenziate", 209, 0},
    {12, "Nella simulazione le stazioni con fabbricato viaggiatori", 199, 2},
    {16, "La planimetria è il più reale possibile", 314, 0},
    {24, "Il nostro treno, effettuato da Caltanissetta dai macchinisti", 215, 0},
    {27, "Effettuato con l'E 636 del(1940)", 274, 0},
    {32, "Arrivati ad Agrigento dopo una sosta di circa 3h e mezzo", 183, 0},
};

TEST(DocumentsNotes, LongParagraphsOpenAsGivenAndStayOnOneLine) {
    const auto lines = file_lines(document_bytes(route_notes_lines()));
    ASSERT_EQ(lines.size(), 37u);
    for (const Paragraph& p : paragraphs) {
        const std::string& line = lines[static_cast<std::size_t>(p.number - 1)];
        SCOPED_TRACE("line " + std::to_string(p.number));
        const std::string opening = w1252(p.opening);
        EXPECT_EQ(line.substr(0, opening.size()), opening);
        EXPECT_NEAR(static_cast<double>(line.size()), static_cast<double>(p.length), p.length * 0.1);
        const std::size_t last = line.find_last_not_of(' ');
        EXPECT_EQ(line.size() - 1 - last, p.trailing_blanks);
    }
    EXPECT_EQ(std::max_element(lines.begin(), lines.end(),
                               [](const std::string& a, const std::string& b) { return a.size() < b.size(); })
                  ->size(),
              367u);
}

TEST(DocumentsNotes, AcknowledgementSignatureAndCodePage) {
    const std::string bytes = document_bytes(route_notes_lines());
    expect_clean_cp1252(bytes);
    const auto lines = file_lines(bytes);
    ASSERT_EQ(lines.size(), 37u);
    EXPECT_EQ(lines[16].rfind("Un Ringraziamento va al mio amico ", 0), 0u);
    EXPECT_NE(lines[16].find("Racalmuto"), std::string::npos);
    for (std::size_t n = 35; n <= 37; ++n) EXPECT_FALSE(lines[n - 1].empty()) << "line " << n;
    EXPECT_NE(lines[36].find('@'), std::string::npos);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");

    EXPECT_EQ(lines[1].substr(6, 9), "Canicatt\xEC");
    for (unsigned letter : {0xE0u, 0xE8u, 0xECu, 0xF2u, 0xF9u}) {
        EXPECT_GT(count_byte(bytes, static_cast<unsigned char>(letter)), 0u) << std::hex << letter;
    }
}

// A scratch directory removed when the test ends.
class ScratchDir {
public:
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    test::TempDir dir_;
};

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> names_in(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(utf8_of(entry.path().filename()));
    return names;
}

void write_all_three(const std::filesystem::path& dir, const char* train) {
    auto st = std::make_unique<RunState>();
    st->ScenarioName = w1252("Canicattì_ZivuzodazI");
    st->TrainNumber = train;
    st->OutputDir = dir;
    dati_note(*st);
    dati_rallentamenti(*st);
    dati_scheda(*st);
}

TEST(DocumentsFiles, TrainNumberChangesOnlyTheFileNames) {
    ScratchDir usual;
    ScratchDir other;
    write_all_three(usual.path(), "823");
    write_all_three(other.path(), "4711");

    const std::set<std::string> expected_usual = {"Canicattì_ZivuzodazI_823_note.txt",
                                                  "Canicattì_ZivuzodazI_823_rallentamenti.txt",
                                                  "Canicattì_ZivuzodazI_823_scheda_treno.txt"};
    const std::set<std::string> expected_other = {"Canicattì_ZivuzodazI_4711_note.txt",
                                                  "Canicattì_ZivuzodazI_4711_rallentamenti.txt",
                                                  "Canicattì_ZivuzodazI_4711_scheda_treno.txt"};
    ASSERT_EQ(names_in(usual.path()), expected_usual);
    ASSERT_EQ(names_in(other.path()), expected_other);

    const struct {
        const char* suffix;
        LineList (*lines)();
    } files[] = {{"_note.txt", route_notes_lines},
                 {"_rallentamenti.txt", slowdown_order_lines},
                 {"_scheda_treno.txt", timetable_sheet_lines}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.suffix);
        const std::string written = read_file(usual.path() / (std::string("Canicattì_ZivuzodazI_823") + f.suffix));
        EXPECT_EQ(written, document_bytes(f.lines()));
        EXPECT_EQ(read_file(other.path() / (std::string("Canicattì_ZivuzodazI_4711") + f.suffix)), written);
    }
}

}  // namespace
}  // namespace sb
