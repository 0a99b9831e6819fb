#include "tool/compile_session.hpp"

#include <algorithm>
#include <system_error>

#include "compile/compile_step.hpp"
#include "compile/reader.hpp"
#include "compile/reader_advice.hpp"
#include "format/description_source.hpp"
#include "model/file_names.hpp"
#include "platform/encoding.hpp"

namespace sb::tool {
namespace {

// Line and column (in characters) of a byte offset of UTF-8 text.
std::pair<int, int> place_of(std::string_view utf8, std::size_t offset) {
    int line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b == '\n' || (b == '\r' && (i + 1 >= utf8.size() || utf8[i + 1] != '\n'))) {
            ++line;
            column = 1;
        } else if ((b & 0xC0) != 0x80 && b != '\r') {
            ++column;
        }
    }
    return {line, column};
}

// The description as the reader takes it: Windows-1252. A UTF-8 one is
// converted, with a note; a character Windows-1252 cannot hold is an error
// and stands as "?" so that the rest still reads.
std::optional<std::string> as_cp1252(DescriptionInput& in, Encoding encoding, std::vector<Diagnostic>& out,
                                     bool& failed) {
    if (!in.bytes) return std::nullopt;
    std::string_view bytes = *in.bytes;
    const bool utf8 = encoding == Encoding::Utf8 || (encoding == Encoding::Auto && looks_like_utf8(bytes));
    if (!utf8) return std::move(in.bytes);
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    else if (std::none_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return std::move(in.bytes);  // plain ASCII reads the same either way

    Diagnostic note;
    note.severity = Severity::Note;
    note.code = ConvertedFromUtf8;
    note.message = "descrizione in UTF-8: convertita in Windows-1252 prima della lettura";
    note.file = in.name;
    out.push_back(note);

    std::string text;
    std::size_t from = 0;
    while (from < bytes.size()) {
        std::size_t bad = 0;
        const std::string_view rest = bytes.substr(from);
        if (auto converted = utf8_to_cp1252(rest, bad)) {
            if (text.empty()) text = std::move(*converted);
            else text += *converted;
            break;
        }
        // The part before the bad character is valid: convert it, then step over the character.
        std::size_t unused = 0;
        if (bad > 0) text += utf8_to_cp1252(rest.substr(0, bad), unused).value_or("");
        const std::size_t at = from + bad;
        const auto lead = static_cast<unsigned char>(bytes[at]);
        std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        length = std::min(length, bytes.size() - at);
        // A well-formed character Windows-1252 lacks, or a byte that is no UTF-8 at all.
        const bool well_formed = length > 1 && std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(at + 1),
                                                           bytes.begin() + static_cast<std::ptrdiff_t>(at + length),
                                                           [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; });
        if (!well_formed) length = 1;
        const auto [line, column] = place_of(bytes, at);
        Diagnostic d;
        d.code = EncodingError;
        static const char hex[] = "0123456789ABCDEF";
        d.message = well_formed ? "il carattere «" + std::string(bytes.substr(at, length)) +
                                      "» non esiste in Windows-1252: il file conterrà «?»"
                                : std::string("il byte 0x") + hex[lead >> 4] + hex[lead & 15] +
                                      " non è UTF-8 valido: il file conterrà «?»";
        d.file = in.name;
        d.line = line;
        d.column = column;
        out.push_back(d);
        failed = true;
        text += '?';
        from = at + length;
    }
    in.bytes.reset();  // the converted text alone is kept
    return text;
}

bool from_rules(const Diagnostic& d) { return d.code >= 11 && d.code <= 13; }

}  // namespace

std::optional<Encoding> encoding_named(std::string_view name) {
    if (name == "auto") return Encoding::Auto;
    if (name == "windows-1252" || name == "cp1252") return Encoding::Windows1252;
    if (name == "utf-8" || name == "utf8") return Encoding::Utf8;
    return std::nullopt;
}

std::optional<std::string> take_encoding(const std::optional<std::string>& given, Encoding& encoding) {
    const auto named = encoding_named(given.value_or("auto"));
    if (!named) return "codifica sconosciuta \"" + *given + "\": si accettano auto, utf-8 e windows-1252";
    encoding = *named;
    return std::nullopt;
}

std::vector<std::filesystem::path> binary_paths(const ScenarioFiles& st, bool plan) {
    std::vector<std::filesystem::path> paths;
    if (plan) paths.push_back(output_path(st, OutputFile::TrackPlanFile));
    paths.push_back(output_path(st, OutputFile::ScenarioFile));
    paths.push_back(output_path(st, OutputFile::SegmentFile));
    return paths;
}

std::optional<std::string> replaces_description(const ScenarioFiles& st, bool plan,
                                                const std::filesystem::path& route,
                                                const std::filesystem::path& service) {
    for (const auto& out : binary_paths(st, plan))
        for (const auto* description : {&route, &service}) {
            std::error_code ec;
            if (std::filesystem::equivalent(out, *description, ec) && !ec)
                return "il file binario \"" + utf8_of(out) + "\" sostituirebbe la descrizione \"" +
                       utf8_of(*description) + "\": scegliere un'altra cartella o un altro nome";
        }
    return std::nullopt;
}

std::size_t CompileOutcome::count(Severity s) const {
    return static_cast<std::size_t>(
        std::count_if(diagnostics.begin(), diagnostics.end(), [s](const Diagnostic& d) { return d.severity == s; }));
}

CompileOutcome compile_descriptions(RunState& st, DescriptionInput route, DescriptionInput service, bool plan,
                                    Encoding encoding) {
    CompileOutcome outcome;
    std::vector<Diagnostic> encoding_notes;
    bool unconvertible = false;
    // Each text is held once, in the outcome; both runs read it where it lies.
    std::optional<std::string_view> route_text, service_text;
    if (auto text = as_cp1252(route, encoding, encoding_notes, unconvertible)) {
        outcome.route_text = std::move(*text);
        route_text = outcome.route_text;
    }
    if (auto text = as_cp1252(service, encoding, encoding_notes, unconvertible)) {
        outcome.service_text = std::move(*text);
        service_text = outcome.service_text;
    }
    outcome.route_name = route.name;
    outcome.service_name = service.name;
    outcome.route_lines = LineIndex(outcome.route_text);
    outcome.service_lines = LineIndex(outcome.service_text);

    // The faithful run: the tables and the files, and the rules' errors.
    Diagnostics faithful;
    {
        BorrowedDescription r(route.name, route_text), s(service.name, service_text);
        Descriptions d{r, s, &faithful, false};
        try {
            memorizza_percorso(st, plan, d);
            outcome.status = st.ErrorCode == 0 ? 0 : 2;
        } catch (const RunEnd& end) {
            outcome.status = end.status;
            outcome.end_message = end.message;
            if (end.errore) outcome.errore = static_cast<int>(*end.errore);
        }
    }

    // The recovering reading: every independent mistake of the descriptions.
    Diagnostics recovering;
    {
        RunState scratch;
        scratch.ScenarioName = st.ScenarioName;
        scratch.TrainNumber = st.TrainNumber;
        scratch.WritePlan = plan ? 1 : 0;
        BorrowedDescription r(route.name, route_text), s(service.name, service_text);
        Descriptions d{r, s, &recovering, true};
        memorizza_dati(scratch, d);
    }

    std::vector<Diagnostic> all = encoding_notes;
    all.insert(all.end(), recovering.list().begin(), recovering.list().end());
    for (const Diagnostic& d : faithful.list()) {
        if (from_rules(d)) {
            all.push_back(d);
            continue;
        }
        // The faithful run's error is the recovering run's first at that place; keep it if it is not.
        if (d.severity != Severity::Error) continue;
        const bool known = std::any_of(all.begin(), all.end(), [&](const Diagnostic& o) {
            return o.code == d.code && o.file == d.file && o.line == d.line;
        });
        if (!known) all.push_back(d);
    }
    if (outcome.errore) {
        Diagnostic d;
        d.code = *outcome.errore;
        const auto found = faithful.origins.find(1);
        const std::string file = found != faithful.origins.end() ? found->second.file : std::string();
        const std::string what = st.Segments.exists && st.Segments.contains(1)
                                     ? describe_occupant(&faithful, st.Segments, 1, file)
                                     : std::string("un oggetto");
        d.message = "il segmento 1 (i primi 25 m del percorso) contiene " + what + ", che occupa il campo riservato " +
                    (*outcome.errore == 1250 ? "al timbro" : "al codice di controllo") +
                    ": spostarlo oltre i 25 m; nessun file binario scritto";
        d.position = 0;  // segment 1
        if (found != faithful.origins.end()) {
            d.file = found->second.file;
            d.line = found->second.line;
            d.column = found->second.column;
            d.end_column = found->second.end_column;
        }
        all.push_back(d);
    }
    if (unconvertible && outcome.status == 0) outcome.status = 2;

    // File order: the route, the service, then what belongs to no file.
    const auto rank = [&](const Diagnostic& d) {
        if (d.file == route.name) return 0;
        if (d.file == service.name) return 1;
        return 2;
    };
    std::stable_sort(all.begin(), all.end(), [&](const Diagnostic& a, const Diagnostic& b) {
        if (rank(a) != rank(b)) return rank(a) < rank(b);
        if (a.line != b.line) return a.line < b.line;
        return a.line > 0 && a.column < b.column;
    });
    outcome.diagnostics = std::move(all);
    return outcome;
}

std::string_view source_line(const CompileOutcome& outcome, const Diagnostic& d) {
    if (d.line <= 0) return {};
    if (d.file == outcome.route_name) return outcome.route_lines.line(outcome.route_text, d.line);
    if (d.file == outcome.service_name) return outcome.service_lines.line(outcome.service_text, d.line);
    return {};
}

}  // namespace sb::tool
