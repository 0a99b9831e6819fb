#include "compile/reader_advice.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "compile/error_messages.hpp"
#include "format/keywords.hpp"
#include "platform/encoding.hpp"

namespace sb {
namespace {

// A keyword as an author writes it, and the part of a description it belongs to.
struct Spelling {
    std::string_view word;     // one word to compare with what the author wrote
    std::string_view keyword;  // the keyword to suggest
    Stage stage;
};
constexpr std::array<Spelling, 24> spellings = {{
    {"lunghezza", "lunghezza percorso", Stage::General},
    {"percorso", "lunghezza percorso", Stage::General},
    {"progressiva", "progressiva", Stage::General},
    {"sfondo", "sfondo", Stage::General},
    {"ripetizione", "ripetizione segnali", Stage::General},
    {"segnali", "ripetizione segnali", Stage::General},
    {"pendenza", "pendenza", Stage::Features},
    {"curva", "curva", Stage::Features},
    {"montagna", "montagna", Stage::Features},
    {"indicatori", "indicatori_vmax", Stage::Features},
    {"indicatori_vmax", "indicatori_vmax", Stage::Features},
    {"cartello", "cartello_indicatore", Stage::Features},
    {"cartello_indicatore", "cartello_indicatore", Stage::Features},
    {"frenata", "percentuale massa frenata", Stage::Service},
    {"massa", "percentuale massa frenata", Stage::Service},
    {"vetture", "numero vetture", Stage::Service},
    {"velocita", "velocita", Stage::Service},
    {"aderenza", "aderenza", Stage::Service},
    {"orologio", "orologio", Stage::Service},
    {"sabbia", "sabbia", Stage::Service},
    {"segnale", "segnale", Stage::Service},
    {"rallentamento", "rallentamento", Stage::Service},
    {"abbattimento", "abbattimento", Stage::Service},
    {"stazione", "stazione", Stage::Service},
}};

constexpr std::array<std::string_view, 7> route_headers = {"generale", "curve",      "pendenze", "montagne",
                                                            "cartelli", "indicazioni", "fine"};
constexpr std::array<std::string_view, 8> service_headers = {"generale",      "aderenze", "vel_limite", "stazioni",
                                                              "rallentamenti", "segnali",  "codici",     "fine"};

// Optimal string alignment distance, enough for one or two slips of the pen.
std::size_t distance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

bool near_miss(std::string_view written, std::string_view word) {
    if (written.size() < 4) return false;
    const std::size_t limit = word.size() >= 7 ? 2 : 1;
    return distance(written, word) <= limit;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower_cp1252(c);
    return out;
}

std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> out;
    std::string word;
    for (const char c : text) {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) out.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) out.push_back(word);
    return out;
}

bool is_number(std::string_view text) {
    if (text.empty()) return false;
    std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// The stage whose keywords the field contains (case-blind), if any.
const Spelling* contained_keyword(std::string_view low) {
    for (const auto& s : spellings)
        if (s.word.size() >= 5 && low.find(s.word) != std::string_view::npos) return &s;
    if (low.find("curva") != std::string_view::npos) return &spellings[7];
    return nullptr;
}

const char* stage_place(Stage s) {
    switch (s) {
        case Stage::General: return "della sezione [generale] della linea";
        case Stage::Features: return "delle caratteristiche della linea (dopo la sezione [generale])";
        case Stage::Service: return "della descrizione del servizio";
    }
    return "";
}

bool looks_like_comment(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return false;
    const std::string_view t = text.substr(first);
    return t.rfind("//", 0) == 0 || t[0] == '#' || t[0] == ';' || t[0] == '\'' || t[0] == '*' ||
           lowered(t.substr(0, 4)) == "rem ";
}

std::string metres(long long m) { return std::to_string(m) + " m"; }

}  // namespace

const char* kind_name(std::uint8_t kind) {
    switch (kind) {
        case SignalSegment: return "un segnale";
        case SlowdownEnd: return "la fine di un rallentamento";
        case SlowdownStart: return "l'inizio di un rallentamento";
        case SlowdownWarning: return "l'avviso di un rallentamento";
        case SlowdownApproach: return "un preavviso di rallentamento";
        case SpeedBoard: return "gli indicatori di velocità";
        case StationMark: return "la marca di una stazione";
        case ZoneMarker: return "una marca di zona di montagna";
        case ReductionPoint: return "un punto di abbattimento";
        case PlainReductionPoint: return "un abbattimento";
        case SignboardSegment: return "un cartello indicatore";
        default: return "un oggetto";
    }
}

Diagnostic ReaderAdvice::at_place(Severity severity, int code, const FieldPlace& at, std::string message) const {
    Diagnostic d;
    d.severity = severity;
    d.code = code;
    d.message = std::move(message);
    d.file = file_;
    d.line = at.line;
    d.column = at.column;
    d.end_column = at.end_column;
    return d;
}

namespace {
// The headline of a code whose general text lists several causes that the detail tells apart.
std::string headline(std::int32_t code, const std::string& detail) {
    if (detail.empty()) return error_text(code);
    if (code == 25) return "errore di lettura: " + detail;
    if (code == 103) return "curva non costruibile: " + detail;
    return error_text(code) + ": " + detail;
}
}  // namespace

void ReaderAdvice::error(std::int32_t code, const FieldPlace& at, const std::string& detail,
                         std::optional<long long> position) {
    if (!sink_) return;
    Diagnostic d = at_place(Severity::Error, code, at, headline(code, detail));
    d.position = position;
    sink_->add(std::move(d));
}

void ReaderAdvice::file_error(std::int32_t code, const std::string& detail) {
    if (!sink_) return;
    sink_->add(at_place(Severity::Error, code, {}, headline(code, detail)));
}

void ReaderAdvice::warn(int code, const FieldPlace& at, const std::string& message,
                        std::optional<long long> position) {
    if (!sink_) return;
    Diagnostic d = at_place(Severity::Warning, code, at, message);
    d.position = position;
    sink_->add(std::move(d));
}

std::string ReaderAdvice::field_text(const FieldPlace& at) const {
    if (!lines_) lines_.emplace(bytes_);
    const std::string_view line = lines_->line(bytes_, at.line);
    if (at.column < 1 || static_cast<std::size_t>(at.column - 1) > line.size()) return {};
    const std::size_t from = static_cast<std::size_t>(at.column - 1);
    const std::size_t to = std::min(line.size(), static_cast<std::size_t>(std::max(at.end_column - 1, at.column - 1)));
    return to_utf8(Text(line.substr(from, to - from)));
}

void ReaderAdvice::unmatched_keyword(Stage stage, const Text& field, const FieldPlace& at, bool plan) {
    if (!sink_ || !at.first_on_line) return;
    const std::string low = lowered(field);
    const std::size_t first = low.find_first_not_of(" \t");
    if (first == std::string::npos || is_number(low) || looks_like_comment(low)) return;

    if (low[first] == '[') {
        const std::size_t close_at = low.find(']', first);
        const std::string name = low.substr(first + 1, close_at == std::string::npos ? std::string::npos : close_at - first - 1);
        const bool route = stage != Stage::Service;
        const auto& known = route ? std::vector<std::string_view>(route_headers.begin(), route_headers.end())
                                  : std::vector<std::string_view>(service_headers.begin(), service_headers.end());
        if (std::find(known.begin(), known.end(), name) != known.end()) return;
        std::string hint = ": le intestazioni di questa descrizione sono";
        for (const auto h : known) hint += " [" + std::string(h) + "]";
        for (const auto h : known)
            if (near_miss(name, h)) {
                hint = ": forse «[" + std::string(h) + "]»?";
                break;
            }
        warn(UnknownSection, at, "intestazione di sezione sconosciuta «" + to_utf8(field) + "»" + hint);
        return;
    }

    // A line of another part of the descriptions, which this part ignores.
    if (const Spelling* other = contained_keyword(low)) {
        // Curves are read only while the plan is built.
        if (other->keyword == "curva" && !plan && stage == Stage::Features) return;
        if (other->stage == stage && stage == Stage::General) {
            // Only letter case kept it from matching (the general section's exact words).
            warn(UnknownKeyword, at,
                 "parola chiave «" + to_utf8(field) + "» non riconosciuta: nella sezione [generale] le parole "
                 "vanno scritte in minuscolo; la riga viene ignorata");
            return;
        }
        if (other->stage == stage) return;
        warn(LineOfAnotherSection, at,
             "riga di «" + std::string(other->keyword) + "» fuori posto: è una riga " + stage_place(other->stage) +
                 " e qui viene ignorata");
        return;
    }

    std::string suggestion;
    for (const std::string& w : words_of(low))
        for (const auto& s : spellings)
            if (suggestion.empty() && near_miss(w, s.word)) suggestion = std::string(s.keyword);
    std::string message = "parola chiave sconosciuta «" + to_utf8(field) + "»";
    message += suggestion.empty() ? ": la riga viene ignorata" : ": forse «" + suggestion + "»?";
    warn(UnknownKeyword, at, message);
}

void ReaderAdvice::matched_keyword(const Text& field, const FieldPlace& at, std::string_view kind) {
    if (!sink_ || !at.first_on_line) return;
    if (is_comment(field)) {
        // Only so many comment fields in a row are skipped; the next one is a keyword field.
        warn(CommentWithKeyword, at,
             "troppi commenti di seguito: questo contiene «" + std::string(kind) +
                 "» e viene letto come dati (si saltano al più due commenti di fila, dieci nella sezione [generale])");
        return;
    }
    if (!looks_like_comment(field)) return;
    warn(CommentWithKeyword, at,
         "la riga sembra un commento ma contiene «" + std::string(kind) +
             "» e viene letta come dati: un commento si scrive con un trattino «-» nel primo campo");
}

void ReaderAdvice::general_header_missing(const Text& field, const FieldPlace& at) {
    if (!sink_) return;
    warn(UnknownSection, at,
         "intestazione «" + to_utf8(field) + "»: forse «[generale]»? Senza di essa la descrizione della linea non si legge");
}

bool ReaderAdvice::near_general_header(const Text& field) {
    const std::string low = lowered(field);
    const std::size_t open = low.find('['), close_at = low.find(']');
    if (open == std::string::npos || close_at == std::string::npos || close_at < open) return false;
    return near_miss(low.substr(open + 1, close_at - open - 1), "generale");
}

void ReaderAdvice::stored_text(const Text& text, const FieldPlace& at, const FieldPlace& keyword,
                               const FieldPlace& before) {
    if (!sink_) return;
    const std::string low = lowered(text);
    const Spelling* k = contained_keyword(low);
    if (at.line != keyword.line) {
        // Told where the field is missing: after the last value of the keyword's line.
        FieldPlace end = before.line == keyword.line ? before : keyword;
        end.column = end.end_column;
        end.end_column = end.column + 1;
        warn(KeywordAsText, end,
             "manca un campo: al posto del testo è stato letto «" + to_utf8(text) + "» dalla riga " +
                 std::to_string(at.line) + ", e quella riga va persa");
        return;
    }
    if (!k || low.find_first_not_of(" \t") != low.find(k->word)) return;
    warn(KeywordAsText, at,
         "il testo «" + to_utf8(text) + "» è una parola chiave del formato: probabilmente manca un campo prima di esso");
}

void ReaderAdvice::stored_as(const FieldPlace& at, long long written, long long stored, std::string_view where) {
    if (!sink_ || written == stored) return;
    warn(ValueStoredAsAnother, at,
         "il valore " + std::to_string(written) + " non entra in " + std::string(where) + ": il file conterrà " +
             std::to_string(stored));
}

void ReaderAdvice::extra_field(const FieldPlace& at, const FieldPlace& last_value) {
    if (!sink_ || at.first_on_line || at.line != last_value.line) return;
    const std::string text = field_text(at);
    if (is_number(text) && last_value.end_column + 1 == at.column)
        warn(DecimalComma, at,
             "virgola decimale? «" + field_text(last_value) + "," + text +
                 "» sono due campi: i numeri sono interi e la virgola separa i campi");
    else
        warn(DecimalComma, at,
             "campo in più «" + text + "» dopo l'ultimo valore della riga: viene letto come una parola chiave e "
             "ignorato");
}

void ReaderAdvice::origin(long long segment, std::string what, const FieldPlace& at, bool added) {
    if (!sink_) return;
    sink_->origins[segment] = Origin{std::move(what), file_, at.line, at.column, at.end_column, added};
}

std::string describe_occupant(const Diagnostics* sink, const SegmentTable& seg, long long s, const std::string& file) {
    const Origin* from = nullptr;
    if (sink) {
        const auto found = sink->origins.find(s);
        if (found != sink->origins.end() && !found->second.what.empty()) from = &found->second;
    }
    if (!from) return kind_name(seg[s].Kind);
    std::string text = from->what;
    if (from->line > 0)
        text += from->file == file ? " (riga " + std::to_string(from->line) + ")"
                                   : " (" + from->file + ":" + std::to_string(from->line) + ")";
    if (from->added) text += ", aggiunto dalla compilazione";
    return text;
}

std::string ReaderAdvice::occupied(const SegmentTable& seg, long long s, long long offset) const {
    std::string text;
    if (seg.contains(s)) {
        text = "nel segmento " + std::to_string(s) + " c'è già " + describe_occupant(sink_, seg, s, file_);
    } else {
        text = "il segmento " + std::to_string(s) + " è fuori dalla tabella dei segmenti";
    }
    // Nearest positions on either side that would land on a free segment.
    long long below = -1, above = -1;
    for (long long d = 1; d <= seg.last() && (below < 0 || above < 0); ++d) {
        if (below < 0 && s - d >= 1 && seg.is_free(s - d)) below = s - d;
        if (above < 0 && s + d <= seg.last() && seg.is_free(s + d)) above = s + d;
        if (s - d < 1 && s + d > seg.last()) break;
    }
    std::vector<std::string> free;
    if (below >= 0) free.push_back(metres((below - 1) * SegmentLength + offset));
    if (above >= 0) free.push_back(metres((above - 1) * SegmentLength + offset));
    if (!free.empty()) {
        text += "; posizioni libere più vicine: " + free[0];
        if (free.size() > 1) text += " e " + free[1];
    }
    return text;
}

}  // namespace sb
