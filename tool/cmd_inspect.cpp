/*
 * Implements the inspect command, which shows one compiled scenario binary as text or as a single
 * JSON object. cmd_inspect resolves the operand, and a folder goes through file_in_folder to the
 * chosen scenario's file. It settles the kind from --kind, from the folder default or from the
 * file name, then reads the bytes with a size cap. It decodes them with that kind's decoder and
 * passes the table to show_segments, show_scenario or show_plan. For a segment file, a sibling
 * .sim file is decoded when present, only to lend names to the objects. Each show function has a
 * JSON branch that writes one object and returns, and a text branch that prints a header and one
 * line for each record with content.
 */
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "platform/encoding.hpp"
#include "platform/file_layer.hpp"
#include "tool/commands.hpp"
#include "tool/inspect_words.hpp"
#include "tool/json.hpp"
#include "tool/names.hpp"
#include "tool/options.hpp"
#include "tool/scenario_discovery.hpp"
#include "model/binary_decode.hpp"
#include "model/segment_kinds.hpp"

namespace sb::tool {
namespace {

// std::to_chars with no format gives the shortest text that reads back as the same double, which
// fits easily in 32 characters.
std::string shortest(double v) {
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}

// Three fixed decimals for coordinates and lengths in the text output, so 12.3456 prints as
// "12.346".
std::string fixed3(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", v);
    return buffer;
}

// Fields as one JSON object: numbers, or texts where the field is one.
void json_values(JsonWriter& w, const char* key, const std::vector<Value>& values) {
    w.key(key).begin_object();
    for (const auto& v : values) {
        w.key(v.name);
        // A field that carries a text is written as a JSON string; every other field is written as
        // its number.
        if (v.text) w.value(*v.text);
        else w.value(v.number);
    }
    w.end_object();
}

// Adds keys to the object the caller already opened, without opening its own, and writes an empty
// name as JSON null.
void json_object(JsonWriter& w, const ObjectView& v) {
    w.key("nome");
    if (v.name.empty()) w.null();
    else w.value(v.name);
    w.key("posizione_m").value(v.position_m);
    json_values(w, "campi", v.fields);
}

// "title (field=value, ...)", or nothing for a record without an object.
std::string object_text(const ObjectView& v) {
    if (v.title.empty()) return {};
    std::string out = v.title;
    const char* separator = " (";
    for (const auto& f : v.fields) {
        out += separator + field_text(f);
        separator = ", ";
    }
    // With no fields the " (" separator is never appended, so no closing parenthesis is added
    // either. Fields a=1 and b=2 under title T give "T (a=1, b=2)".
    return v.fields.empty() ? out : out + ")";
}

// The parts of one output line, joined by "; ".
struct LineParts {
    std::string line;
    void add(const std::string& part) {
        // Empty parts are dropped, so a missing object, property list or raw list never leaves a
        // stray "; ".
        if (part.empty()) return;
        line += (line.empty() ? "" : "; ") + part;
    }
};

// ---- segments ---------------------------------------------------------------

// The record's fields under the names the JSON output has always used.
std::vector<RawField> segment_raw_fields(const SegmentRecord& r) {
    return {{"ValueA", r.ValueA},           {"ValueB", r.ValueB},         {"ValueC", r.ValueC},
            {"ValueD", r.ValueD},           {"SignalTime", r.SignalTime}, {"ApproachMark", r.ApproachMark},
            {"ZoneKind", r.ZoneKind},       {"SpeedStep", r.SpeedStep},   {"GradientCode", r.GradientCode},
            {"AdhesionCode", r.AdhesionCode}};
}

// Which segments a listing shows: every one that holds anything, or only those that hold an object.
struct SegmentFilter {
    bool objects_only = false;
    // Any nonzero Kind counts as an object. With --solo-oggetti a segment whose only content is
    // properties is hidden.
    bool shows(const SegmentRecord& r) const { return objects_only ? r.Kind != 0 : holds_anything(r); }
};

void show_segments(const std::string& file, const std::vector<SegmentRecord>& records,
                   const std::optional<std::string>& names_from, const ScenarioTable* scenario, bool json,
                   SegmentFilter filter) {
    // Both totals are counted over every record before filtering, so the header reports the whole
    // file even when --solo-oggetti hides segments.
    std::size_t used = 0, objects = 0;
    for (const auto& r : records) {
        used += holds_anything(r) ? 1 : 0;
        objects += r.Kind != 0 ? 1 : 0;
    }
    if (json) {
        JsonWriter w(std::cout);
        w.begin_object().key("file").value(file).key("kind").value("dat");
        w.key("records").value(static_cast<long long>(records.size()));
        w.key("nomi_da").value(names_from);
        w.key("segments").begin_array();
        for (std::size_t s = 0; s < records.size(); ++s) {
            const auto& r = records[s];
            if (!filter.shows(r)) continue;
            w.begin_object().key("segment").value(static_cast<long long>(s));
            // Segment s starts at (s - 1) * SegmentLength, so segment 1 starts at 0 and segment 0
            // gets a negative start; for s = 3 the start is 2 * SegmentLength.
            w.key("start_m").value((static_cast<long long>(s) - 1) * SegmentLength);
            w.key("Kind").value(r.Kind);
            const SegmentKindNames* names = segment_kind_names(r.Kind);
            // An unknown Kind still gets kind_name and label keys, as nulls, so every segment
            // object carries the same keys.
            if (names) w.key("kind_name").value(names->id).key("label").value(names->name);
            else w.key("kind_name").null().key("label").null();
            for (const auto& f : segment_raw_fields(r)) w.key(f.name).value(f.value);
            // scenario is nullptr when no sibling .sim was decoded, and segment_object is then
            // called without names.
            json_object(w, segment_object(records, s, scenario));
            json_values(w, "proprieta", segment_properties(records, s));
            w.end_object();
        }
        w.end_array().end_object();
        std::cout << '\n';
        return;
    }
    std::cout << "File dei segmenti: " << file << '\n'
              << records.size() << " record (segmenti 0-" << records.size() - 1 << "), " << used
              << " con contenuto";
    if (filter.objects_only) std::cout << ", " << objects << " con un oggetto (elencati solo questi)";
    std::cout << '\n';
    if (names_from) std::cout << "nomi delle stazioni e testi dei cartelli da: " << *names_from << '\n';
    for (std::size_t s = 0; s < records.size(); ++s) {
        if (!filter.shows(records[s])) continue;
        LineParts parts;
        parts.add(object_text(segment_object(records, s, scenario)));
        std::string properties;
        for (const auto& p : segment_properties(records, s)) properties += (properties.empty() ? "" : ", ") + property_text(p);
        parts.add(properties);
        std::string raw;
        for (const auto& f : segment_raw(records[s]))
            if (f.value != 0) raw += (raw.empty() ? "grezzi: " : ", ") + std::string(f.name) + '=' + std::to_string(f.value);
        parts.add(raw);
        std::cout << "segmento " << s << ": " << parts.line << '\n';
    }
}

// ---- scenario ---------------------------------------------------------------

struct SlotField {
    const char* name;
    long long value;
};

// The JSON keys for a slot's numeric fields, in the order they are written.
std::vector<SlotField> slot_numbers(const ScenarioEntry& e) {
    return {{"Flag", e.Flag},   {"Num1", e.Num1},   {"Num2", e.Num2},   {"Num3", e.Num3},   {"Tag", e.Tag},
            {"Word1", e.Word1}, {"Word2", e.Word2}, {"Word3", e.Word3}, {"Word4", e.Word4}, {"Word5", e.Word5},
            {"Byte1", e.Byte1}, {"Byte2", e.Byte2}, {"Byte3", e.Byte3}, {"Byte4", e.Byte4}, {"Num4", e.Num4}};
}

// The record's numbers in file order, the text in its place between etichetta and parola1.
std::string slot_raw_text(const ScenarioEntry& e) {
    std::string raw;
    const auto add = [&](const std::string& part) { raw += (raw.empty() ? "grezzi: " : ", ") + part; };
    for (const auto& f : slot_raw(e)) {
        // The quoted text is inserted just before parola1 and only when it is not empty, whatever
        // parola1's own value is.
        if (std::string_view(f.name) == "parola1" && !e.text.empty()) add("testo=" + quoted(e.text));
        if (f.value != 0) add(std::string(f.name) + '=' + std::to_string(f.value));
    }
    return raw;
}

void show_scenario(const std::string& file, const ScenarioTable& table, bool json) {
    std::size_t used = 0;
    // used counts every slot with content, and it is the same set the listing below shows.
    for (const auto& e : table) used += holds_anything(e) ? 1 : 0;
    if (json) {
        JsonWriter w(std::cout);
        w.begin_object().key("file").value(file).key("kind").value("sim");
        w.key("slots").begin_array();
        for (std::size_t s = 0; s < table.size(); ++s) {
            const auto& e = table[s];
            if (!holds_anything(e)) continue;
            // Each slot's role comes from slot_role, which is given both its index and its
            // contents.
            w.begin_object().key("slot").value(static_cast<long long>(s)).key("role").value(slot_role(s, e));
            for (const auto& f : slot_numbers(e)) w.key(f.name).value(f.value);
            // The slot text is converted to UTF-8 before it goes into the JSON string.
            w.key("Text").value(to_utf8(e.text));
            json_object(w, slot_object(s, e));
            w.end_object();
        }
        w.end_array().end_object();
        std::cout << '\n';
        return;
    }
    std::cout << "File dello scenario: " << file << '\n' << table.size() << " slot, " << used << " con contenuto\n";
    for (std::size_t s = 0; s < table.size(); ++s) {
        const auto& e = table[s];
        if (!holds_anything(e)) continue;
        LineParts parts;
        parts.add(object_text(slot_object(s, e)));
        parts.add(slot_raw_text(e));
        std::cout << "slot " << s << ": " << parts.line << '\n';
    }
}

// ---- plan -------------------------------------------------------------------

void show_plan(const std::string& file, const DecodedPlan& plan, bool json, bool points) {
    // The summary is computed once and serves both the JSON and the text branch.
    const PlanSummary s = summarize_plan(plan);
    // An Empty coordinate becomes JSON null; every other state, 16-bit or double, is written as
    // its number.
    const auto value_or_null = [&](PlanState state, double v, JsonWriter& w) {
        if (state == PlanState::Empty) w.null();
        else w.value(v);
    };
    if (json) {
        JsonWriter w(std::cout);
        w.begin_object().key("file").value(file).key("kind").value("plan");
        w.key("metres").value(static_cast<long long>(s.metres));
        // last_metre is metres - 1, which is -1 for a plan with no metres.
        w.key("last_metre").value(static_cast<long long>(s.metres) - 1);
        // x and y are tallied separately by storage state: empty, 16-bit integer or double.
        for (const auto& [name, c] : {std::pair{"x", s.x}, std::pair{"y", s.y}}) {
            w.key(name).begin_object();
            w.key("empty").value(static_cast<long long>(c.empty));
            w.key("int16").value(static_cast<long long>(c.int16));
            w.key("double").value(static_cast<long long>(c.doubles));
            w.end_object();
        }
        w.key("point_count").value(static_cast<long long>(s.points));
        w.key("bounding_box");
        // The bounding box is null unless at least one metre has both x and y present.
        if (s.points == 0) {
            w.null();
        } else {
            w.begin_object().key("min_x").value(s.min_x).key("max_x").value(s.max_x);
            w.key("min_y").value(s.min_y).key("max_y").value(s.max_y).end_object();
        }
        w.key("length_m").value(s.length);
        w.key("final_heading_degrees").value(s.final_heading_degrees);
        if (points) {
            w.key("points").begin_array();
            for (std::size_t m = 0; m < s.metres; ++m) {
                // Each metre becomes a three-element array [metre, x, y] with nulls for empty
                // coordinates.
                w.begin_array().value(static_cast<long long>(m));
                value_or_null(plan.x_state[m], plan.x[m], w);
                value_or_null(plan.y_state[m], plan.y[m], w);
                w.end_array();
            }
            w.end_array();
        }
        w.end_object();
        std::cout << '\n';
        return;
    }
    std::cout << "Planimetria: " << file << '\n'
              << "metri: " << s.metres << " (0-" << s.metres - 1 << ")\n";
    for (const auto& [name, c] : {std::pair{"x", s.x}, std::pair{"y", s.y}})
        std::cout << name << ": vuoti " << c.empty << ", interi a 16 bit " << c.int16 << ", double " << c.doubles
                  << '\n';
    std::cout << "punti (x e y presenti): " << s.points << '\n';
    if (s.points > 0)
        std::cout << "riquadro: x da " << fixed3(s.min_x) << " a " << fixed3(s.max_x) << ", y da " << fixed3(s.min_y)
                  << " a " << fixed3(s.max_y) << '\n';
    std::cout << "lunghezza della linea: " << fixed3(s.length) << " m\n";
    // The final heading is optional; it is absent when the plan has fewer than two consecutive
    // points.
    if (s.final_heading_degrees)
        std::cout << "direzione finale: " << fixed3(*s.final_heading_degrees)
                  << " gradi (da +y, positivi verso +x)\n";
    else
        std::cout << "direzione finale: non definita (meno di due punti consecutivi)\n";
    if (!points) return;
    // The text listing shows "-" for an empty coordinate and the shortest round-trip text for the
    // others.
    const auto shown = [](PlanState state, double v) { return state == PlanState::Empty ? std::string("-") : shortest(v); };
    for (std::size_t m = 0; m < s.metres; ++m)
        std::cout << "metro " << m << ": " << shown(plan.x_state[m], plan.x[m]) << ' '
                  << shown(plan.y_state[m], plan.y[m]) << '\n';
}

// Reads the file whole, refusing one bigger than any build writes before reading it.
std::optional<std::string> read_scenario_file(FileLayer& files, const std::string& file, FileKind kind,
                                              std::string& bytes) {
    const std::filesystem::path path = path_from_utf8(file);
    std::error_code ec;
    // When file_size fails, ec is set and the size cap is skipped; read_all then reports its own
    // error for that path.
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > max_file_bytes(kind))
        return "\"" + file + "\": file troppo grande (" + std::to_string(size) + " byte) per un file di tipo " +
               kind_word(kind) + " (al massimo " + std::to_string(max_file_bytes(kind)) + " byte)";
    // A read failure is turned into the same message text that FileSystemError gives elsewhere.
    if (const int err = files.read_all(path, bytes)) return FileSystemError{FileAction::Read, path, err}.message();
    return std::nullopt;
}

// The scenario file compiled with a segment file: same name, ".sim" for ".dat".
// It only lends names, so one that is missing or unreadable is passed over.
std::optional<std::string> sibling_scenario(FileLayer& files, const std::string& file, ScenarioTable& table) {
    // A name shorter than four characters has no extension to swap.
    if (file.size() < 4) return std::nullopt;
    std::string sim = file.substr(0, file.size() - 4);
    const std::string tail = file.substr(file.size() - 4);
    // Whatever the last four characters are, they are replaced: "A_1.DAT" becomes "A_1.SIM", and
    // any other ending, ".dat" included, gets ".sim".
    sim += tail == ".DAT" ? ".SIM" : ".sim";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path_from_utf8(sim), ec)) return std::nullopt;
    std::string bytes;
    // Any size, read or decode failure returns nothing, so the segment listing goes on without
    // names.
    if (read_scenario_file(files, sim, FileKind::Scenario, bytes)) return std::nullopt;
    auto d = decode_scenario(bytes);
    if (!d.ok()) return std::nullopt;
    // table is only filled on success, and the returned path is printed as the source of the
    // names.
    table = std::move(d.table);
    return sim;
}

// The file a folder stands for: the chosen file of the one scenario compiled in it.
// Returns the message for the command's failure, or nothing with `file` set.
std::optional<std::string> file_in_folder(const Options& options, FileKind kind, std::string& file) {
    std::optional<Text> name, train;
    // given_names validates --name and --train; its message becomes the command's failure.
    if (auto bad = given_names(options, name, train)) return bad;
    const auto choice = choose_scenario(path_from_utf8(file), name, train);
    // Without a single matching scenario, the problem text from choose_scenario is returned as the
    // command's failure.
    if (!choice.found) return choice.problem;
    const FoundScenario& found = *choice.found;
    // A scenario may have no plan file, so asking a folder for the plan kind can fail even when
    // the scenario itself was found.
    if (kind == FileKind::Plan && !found.plan)
        return "lo scenario \"" + to_utf8(found.id.name) + "\" nella cartella \"" + file +
               "\" non ha la planimetria (" + to_utf8(found.id.name) + "_linea.dat)";
    // file is overwritten with the chosen file's path, so the caller then treats it like a plain
    // file operand.
    file = utf8_of(kind == FileKind::Plan ? *found.plan : kind == FileKind::Scenario ? found.scenario : found.segments);
    return std::nullopt;
}

}  // namespace

constexpr OptionSpec inspect_options[] = {
    {"--kind", "TIPO", "tipo del file, quando il nome non basta: dat, sim o plan"},
    FolderNameOption,
    FolderTrainOption,
    {"--points", {}, "per la planimetria, elenca anche ogni punto"},
    {"--solo-oggetti", {},
     "per il file dei segmenti, elenca solo i segmenti che\n"
     "contengono un oggetto (segnale, stazione, cartello...)",
     "--objects-only"},
    {"--json", {}, "stampa un solo oggetto JSON"},
};

const CommandSpec inspect_spec{
    "Uso: scenario_tool inspect FILE|CARTELLA [--kind dat|sim|plan] [--name NOME]\n"
    "                        [--train NUMERO] [--points] [--solo-oggetti] [--json]\n\n"
    "Mostra il contenuto di un file binario dello scenario compilato.\n"
    "Il tipo si riconosce dal nome: \"_linea.dat\" è la planimetria, \".sim\" il file\n"
    "dello scenario, ogni altro \".dat\" il file dei segmenti. Data una CARTELLA, mostra\n"
    "il file dei segmenti (o quello scelto con --kind) dell'unico scenario compilato\n"
    "che vi si trova; se ce ne sono più d'uno, li elenca.\n\n",
    inspect_options,
    {},
    16,
};

int cmd_inspect(const Args& args, FileLayer& files) {
    Options options(inspect_spec);
    if (const auto mistake = options.parse(args)) return usage_error(*mistake);
    if (options.help()) {
        std::cout << help_text(inspect_spec, help_defaults());
        return 0;
    }
    if (options.operands().empty()) return usage_error("manca il FILE da mostrare");
    if (options.operands().size() > 1) return usage_error("argomento inatteso \"" + options.operands()[1] + "\"");
    std::string file = options.operands().front();
    std::error_code ec;
    // With an error_code, a path that does not exist simply counts as not a folder; the kind then
    // comes from its name and the read reports the error.
    const bool folder = std::filesystem::is_directory(path_from_utf8(file), ec);
    if (!folder && (options.has("--name") || options.has("--train")))
        return usage_error("--name e --train valgono solo quando si indica una CARTELLA");

    std::optional<FileKind> kind;
    // The kind comes from --kind first; otherwise a folder defaults to segments and a plain file
    // is judged by its name.
    if (const auto word = options.get("--kind")) {
        kind = kind_from_word(*word);
        if (!kind) return usage_error("tipo \"" + *word + "\" sconosciuto: usare dat, sim o plan");
    } else if (folder) {
        kind = FileKind::Segments;
    } else {
        kind = kind_from_name(utf8_of(path_from_utf8(file).filename()));
        if (!kind)
            return usage_error("dal nome \"" + file + "\" non si capisce il tipo del file: usare --kind dat|sim|plan");
    }
    if (folder) {
        // file_in_folder uses the resolved kind, so --kind picks which of the scenario's files is
        // shown.
        if (const auto problem = file_in_folder(options, *kind, file)) {
            std::cerr << "scenario_tool inspect: " << *problem << std::endl;
            return 1;
        }
    }
    const bool points = options.has("--points");
    // --points and --solo-oggetti are checked after the kind is resolved, so a folder's default
    // segments kind counts too.
    if (points && *kind != FileKind::Plan) return usage_error("--points vale solo per la planimetria (--kind plan)");
    if (options.has("--solo-oggetti") && *kind != FileKind::Segments)
        return usage_error("--solo-oggetti vale solo per il file dei segmenti (--kind dat)");
    const bool json = options.has("--json");

    std::string bytes;
    if (const auto failure = read_scenario_file(files, file, *kind, bytes)) {
        std::cerr << failure.value() << std::endl;
        return 1;
    }
    // Every decode failure is reported with the file and its kind, with exit status 1.
    const auto malformed = [&](const std::string& error) {
        std::cerr << "\"" << file << "\": file di tipo " << kind_word(*kind) << " non valido: " << error << std::endl;
        return 1;
    };
    switch (*kind) {
        case FileKind::Segments: {
            const auto d = decode_segments(bytes);
            if (!d.ok()) return malformed(d.error);
            // names starts value-initialized and is passed on only when sibling_scenario found and
            // decoded a .sim file.
            ScenarioTable names{};
            const auto names_from = sibling_scenario(files, file, names);
            const SegmentFilter filter{options.has("--solo-oggetti")};
            show_segments(file, d.table, names_from, names_from ? &names : nullptr, json, filter);
            break;
        }
        case FileKind::Scenario: {
            const auto d = decode_scenario(bytes);
            if (!d.ok()) return malformed(d.error);
            show_scenario(file, d.table, json);
            break;
        }
        case FileKind::Plan: {
            const auto d = decode_plan(bytes);
            if (!d.ok()) return malformed(d.error);
            show_plan(file, d.table, json, points);
            break;
        }
    }
    // Flushing before testing the stream makes a failed write to stdout give exit status 1.
    std::cout.flush();
    return std::cout ? 0 : 1;
}

}  // namespace sb::tool
