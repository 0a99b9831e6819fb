// What the reader tells about keyword fields: misspelled keywords, lines of
// another part, headers and comments read as lines.

#include <algorithm>
#include <array>
#include <vector>

#include "compile/reader_advice.hpp"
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

std::vector<std::string_view> headers_of(Stage stage) {
    if (stage == Stage::Service) return {service_headers.begin(), service_headers.end()};
    return {route_headers.begin(), route_headers.end()};
}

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

std::size_t limit_for(std::string_view word) { return word.size() >= 7 ? 2 : 1; }

bool near_miss(std::string_view written, std::string_view word) {
    // Lengths further apart than the limit are further apart in distance too: a
    // long field is never measured letter by letter against each keyword.
    const std::size_t limit = limit_for(word);
    if (written.size() > word.size() + limit || word.size() > written.size() + limit) return false;
    return written.size() >= 4 && distance(written, word) <= limit;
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

// The keyword the field contains (case-blind), if any.
const Spelling* contained_keyword(std::string_view low) {
    for (const auto& s : spellings)
        if (s.word.size() >= 5 && low.find(s.word) != std::string_view::npos) return &s;
    if (low.find("curva") != std::string_view::npos) return &spellings[7];
    return nullptr;
}

// The nearest keyword of `stage` to any word of the field: only the keywords
// of the part at hand, since one of another part would be ignored there too.
std::string_view suggestion_for(std::string_view low, Stage stage) {
    std::string_view best;
    std::size_t best_distance = 99;
    for (const std::string& w : words_of(low))
        for (const auto& s : spellings) {
            if (s.stage != stage || !near_miss(w, s.word)) continue;
            const std::size_t d = distance(w, s.word);
            if (d < best_distance) best = s.keyword, best_distance = d;
        }
    return best;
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

// The comment's words without the marks that begin it.
std::string comment_words(std::string_view text) {
    std::size_t from = text.find_first_not_of(" \t");
    if (from == std::string_view::npos) return {};
    if (lowered(text.substr(from, 4)) == "rem ") from += 4;
    from = text.find_first_not_of("/#;'* \t", from);
    return from == std::string_view::npos ? std::string() : std::string(text.substr(from));
}

// "[name]" without its brackets, lowered; nullopt when the field is no header.
std::optional<std::string> header_name(std::string_view low) {
    const std::size_t first = low.find_first_not_of(" \t");
    if (first == std::string_view::npos || low[first] != '[') return std::nullopt;
    const std::size_t close_at = low.find(']', first);
    return std::string(low.substr(first + 1, close_at == std::string_view::npos ? std::string_view::npos
                                                                                 : close_at - first - 1));
}

std::optional<std::string_view> near_header(std::string_view name, Stage stage) {
    for (const auto h : headers_of(stage))
        if (near_miss(name, h)) return h;
    return std::nullopt;
}

}  // namespace

void ReaderAdvice::unmatched_keyword(Stage stage, std::string_view whole, const FieldPlace& at, bool plan) {
    if (!sink_ || !at.first_on_line) return;
    // No keyword line reaches this far: a field of megabytes is looked at, and copied, no further.
    const Text field(whole.substr(0, std::min<std::size_t>(whole.size(), 1024)));
    const std::string low = lowered(field);
    const std::size_t first = low.find_first_not_of(" \t");
    if (first == std::string::npos || is_number(low) || looks_like_comment(low)) return;

    if (const auto name = header_name(low)) {
        const auto known = headers_of(stage);
        if (std::find(known.begin(), known.end(), *name) != known.end()) return;
        if (const auto near = near_header(*name, stage)) {
            report(Diag::UnknownSectionNear, at, {to_utf8(field), *near});
            return;
        }
        std::string list;
        for (const auto h : known) list += (list.empty() ? "[" : " [") + std::string(h) + "]";
        report(Diag::UnknownSectionListed, at, {to_utf8(field), list});
        return;
    }

    // A line of another part of the descriptions, which this part ignores.
    if (const Spelling* other = contained_keyword(low)) {
        // Curves are read only while the plan is built.
        if (other->keyword == "curva" && !plan && stage == Stage::Features) return;
        if (other->stage == stage && stage == Stage::General) {
            // Only letter case kept it from matching the general section's exact words, or a word is missing.
            const bool case_only = std::any_of(general_keywords.begin(), general_keywords.end(), [&](const auto& g) {
                return low.find(g.keyword.words[0]) != std::string::npos && low.find(g.keyword.words[1]) != std::string::npos;
            });
            if (case_only) report(Diag::GeneralKeywordCase, at, {to_utf8(field)});
            else report(Diag::UnknownKeywordNear, at, {to_utf8(field), other->keyword});
            return;
        }
        if (other->stage == stage) return;
        // The first line of the route's features inside [generale]: its closing header is missing.
        const bool open_general = stage == Stage::General && other->stage == Stage::Features && !general_open_told_;
        if (open_general) general_open_told_ = true;
        report(open_general ? Diag::GeneralSectionOpen : Diag::LineOfAnotherSection, at,
               {other->keyword, stage_place(other->stage)});
        return;
    }

    const std::string_view suggestion = suggestion_for(low, stage);
    if (suggestion.empty()) report(Diag::UnknownKeywordIgnored, at, {to_utf8(field)});
    else report(Diag::UnknownKeywordNear, at, {to_utf8(field), suggestion});
}

void ReaderAdvice::header_read_as_line(Stage stage, std::string_view field, const FieldPlace& at, std::string_view kind) {
    const std::string name = header_name(lowered(field)).value_or("");
    const auto near = near_header(name, stage);
    const std::string advice = near ? "forse «[" + std::string(*near) + "]»?" : "un'intestazione non contiene parole chiave";
    report(Diag::HeaderReadAsLine, at, {to_utf8(field), kind, advice});
}

void ReaderAdvice::line_start(Stage stage, std::string_view field, const FieldPlace& at, std::string_view kind,
                              const FieldPlace& next) {
    if (!sink_ || kind.empty() || !at.first_on_line) return;
    if (header_name(lowered(field))) {
        header_read_as_line(stage, field, at, kind);
        told_line_ = at.line;
        return;
    }
    if (next.line == at.line || next.line == 0) return;
    if (is_comment(field)) return;  // one comment too many: told as such once the line is read
    if (!looks_like_comment(field)) {
        // Values written without commas stay in the keyword field: the line reads the next one's.
        report(Diag::LineWithoutFields, at, {to_utf8(field), std::to_string(next.line), kind});
        return;
    }
    const std::string words = to_utf8(comment_words(field));
    report(Diag::CommentSwallowsLine, at,
           {to_utf8(field), kind, next.line > 0 ? std::to_string(next.line) : "successiva", words});
    told_line_ = at.line;
}

void ReaderAdvice::matched_keyword(std::string_view field, const FieldPlace& at, std::string_view kind) {
    if (!sink_ || !at.first_on_line || told_line_ == at.line) return;
    if (is_comment(field)) {
        // Only so many comment fields in a row are skipped; the next one is a keyword field.
        report(Diag::CommentTooMany, at, {kind});
        return;
    }
    if (looks_like_comment(field)) report(Diag::CommentLooksRead, at, {kind});
}

void ReaderAdvice::general_header_missing(const Text& field, const FieldPlace& at, std::string_view which) {
    if (sink_) report(Diag::GeneralHeaderNear, at, {to_utf8(field), which});
}

bool ReaderAdvice::near_general_header(const Text& field) {
    const std::string low = lowered(field);
    const std::size_t open = low.find('['), close_at = low.find(']');
    if (open == std::string::npos || close_at == std::string::npos || close_at < open) return false;
    return near_miss(low.substr(open + 1, close_at - open - 1), "generale");
}

bool ReaderAdvice::starts_with_keyword(const Text& text) {
    const std::string low = lowered(text);
    const Spelling* k = contained_keyword(low);
    return k && low.find_first_not_of(" \t") == low.find(k->word);
}

bool ReaderAdvice::plain_number(std::string_view text) { return is_number(text); }

}  // namespace sb
