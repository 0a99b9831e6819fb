// scenario_tool compile, run as a separate process on small descriptions.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content/description_content.hpp"
#include "format/document_writer.hpp"
#include "platform/encoding.hpp"
#include "tests/tool_process.hpp"

namespace sb {
namespace {

using testing_tool::Outcome;
using testing_tool::slurp;
using testing_tool::spit;

// The shipped scenario's name; the naming test checks that it never shows up when other
// descriptions are compiled.
const std::string shipped_name = "Canicattì_ZivuzodazI";

std::string route_with(const std::string& features, const std::string& length = "2000") {
    return "[generale]\r\nlunghezza percorso,    " + length + "\r\n[curve]\r\n" + features + "[fine]\r\n";
}
std::string service_with(const std::string& lines) {
    return "[generale]\r\nvelocita, 0, 80\r\naderenza, 0, 100\r\n" + lines + "[fine]\r\n";
}

// The names a compile leaves, without the folder's lock file.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names = test::names_in(dir);
    // std::erase drops every entry equal to the lock file name, leaving only what the compile
    // wrote.
    std::erase(names, ".scenario.lock");
    return names;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A JSON object on one line and nothing else: braces and brackets balance outside strings.
void expect_one_json_object(const std::string& out) {
    // Stops here on empty output, since front() and the two-byte suffix below need characters.
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.front(), '{') << out;
    // The newline must be the last byte and the only one, so the object fits on one line.
    EXPECT_EQ(out.substr(out.size() - 2), "}\n") << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    int depth = 0;
    bool in_string = false;
    // The scan stops before the final newline. Inside a string a backslash skips the escaped byte,
    // so \" does not end it; outside, depth counts open braces and brackets.
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
        const char c = out[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
            else EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "control byte inside a string";
            continue;
        }
        if (c == '"') in_string = true;
        if (c == '{' || c == '[') ++depth;
        if (c == '}' || c == ']') --depth;
        // Depth may reach zero only at the last byte before the newline; e.g. for {"a":1} and a
        // newline, 8 bytes, the closing brace at index 6 gives i + 2 == 8.
        EXPECT_TRUE(depth > 0 || i + 2 == out.size()) << "text after the object: " << out;
    }
    EXPECT_FALSE(in_string);
    EXPECT_EQ(depth, 0);
    // Every key of the result must be present, even when its value is null or an empty list.
    for (const char* key : {"\"error_code\":", "\"error_position\":", "\"errore\":", "\"message\":", "\"file\":",
                            "\"line\":", "\"column\":", "\"outputs\":["})
        EXPECT_TRUE(contains(out, key)) << key << " missing in " << out;
}

// Relative paths such as linea.txt and out are written into dir_ and passed to the tool as they
// are.
class CompileCommand : public testing_tool::ToolTest {
protected:
    // Writes the two descriptions into the temporary directory and compiles them into "out",
    // named "prova" and "1" unless `extra` names them.
    Outcome compile(const std::string& route, const std::string& service, std::vector<std::string> extra = {}) {
        spit(dir_ / "linea.txt", route);
        spit(dir_ / "servizio.txt", service);
        std::vector<std::string> args = {"compile", "--route", "linea.txt", "--service", "servizio.txt", "--out", "out"};
        // --name and --train default to prova and 1 unless an extra argument starts with that
        // option, which covers both "--train 17" and "--train=17".
        for (const auto& [option, value] : {std::pair{"--name", "prova"}, std::pair{"--train", "1"}})
            if (std::none_of(extra.begin(), extra.end(), [&](const std::string& a) { return a.starts_with(option); }))
                args.insert(args.end(), {option, value});
        // Extra arguments come after the defaults.
        args.insert(args.end(), extra.begin(), extra.end());
        return tool(args);
    }
    // The shipped descriptions as bytes; the tests that write binary files expect them to compile
    // with status 0 and nothing on standard error.
    static std::string shipped_route() { return document_bytes(route_description_lines()); }
    static std::string shipped_service() { return document_bytes(service_description_lines()); }
};

// The compile must never rewrite its inputs, whether it succeeds or stops on a content error or a
// missing length.
TEST_F(CompileCommand, LeavesTheDescriptionsByteIdentical) {
    const struct {
        const char* name;
        std::string route, service;
    } cases[] = {
        {"shipped", shipped_route(), shipped_service()},
        {"bad curve", route_with("curvad,  100,  200\r\n"), service_with("")},
        {"no length", "[generale]\r\nsfondo uno, 1\r\n[fine]\r\n", service_with("")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The outcome is ignored; only the inputs afterwards matter.
        compile(c.route, c.service);
        EXPECT_EQ(slurp(dir_ / "linea.txt"), c.route);
        EXPECT_EQ(slurp(dir_ / "servizio.txt"), c.service);
    }
}

TEST_F(CompileCommand, DiagnosticsNameFileLineAndColumnAndShowTheLine) {
    const struct {
        const char* name;
        std::string route, service;
        std::string expected;  // standard error, UTF-8
    } cases[] = {
        {"curve without class", route_with("curvad,  100,  200\r\n"), service_with(""),
         "linea.txt:4:1: errore 103: curva non costruibile: la parola chiave non contiene una cifra da 1 a 6\n"
         "curvad,  100,  200\n"
         "^~~~~~\n"},
        // The caret counts characters, not bytes: "è" is one byte in the file and two on the terminal.
        {"after a comment field", route_with("è-nota,\tcurvad,  100,  200\r\n"), service_with(""),
         "linea.txt:4:9: errore 103: curva non costruibile: la parola chiave non contiene una cifra da 1 a 6\n"
         "è-nota,\tcurvad,  100,  200\n"
         "       \t^~~~~~\n"},
        // A placement error points at the position and says what is in the way and where there is room.
        {"signboard with a position",
         route_with("cartello_indicatore, 925, (A)\r\n  cartello_indicatore, 975, (B)\r\n"), service_with(""),
         "linea.txt:5:24: errore 6: cartello indicatore su un segmento già occupato: posizione 975 m; nel segmento 20 "
         "c'è già il cartello indicatore «(A)» (riga 4); posizioni libere più vicine: 900 m e 1000 m\n"
         "  cartello_indicatore, 975, (B)\n"
         "                       ^~~\n"},
        {"station in the service", route_with(""),
         service_with("stazione, 175, 12, 600, 0, 0, 0, 1,1,0, 4,1,1, 1, 11,15, 0, PROVA\r\n"),
         "servizio.txt:4:11: errore 8: posizione della stazione non multipla di 50: posizione 175 m\n"
         "stazione, 175, 12, 600, 0, 0, 0, 1,1,0, 4,1,1, 1, 11,15, 0, PROVA\n"
         "          ^~~\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected texts are UTF-8 while the files are written in Windows-1252 through w1252,
        // so the source line shown on standard error comes back as UTF-8.
        const Outcome r = compile(w1252(c.route), w1252(c.service));
        // Status 2 marks content errors, as in ExitStatuses.
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.expected);
    }
}

TEST_F(CompileCommand, JsonIsTheOnlyThingOnStandardOutput) {
    {
        // With --json the diagnostic still reaches standard error as text, while standard output
        // holds only the object.
        const Outcome r = compile(route_with("curvad,  100,  200\r\n"), service_with(""), {"--json"});
        EXPECT_EQ(r.status, 2);
        expect_one_json_object(r.out);
        EXPECT_TRUE(contains(r.out, "\"error_code\":103,\"error_position\":0,\"errore\":null,")) << r.out;
        EXPECT_TRUE(contains(r.out, "\"file\":\"linea.txt\",\"line\":4,\"column\":1,")) << r.out;
        EXPECT_TRUE(contains(r.out, "\"message\":\"errore 103: curva senza classe")) << r.out;
        EXPECT_TRUE(contains(r.err, "linea.txt:4:1: errore 103")) << r.err;
    }
    {
        const Outcome r = compile(route_with("cartello_indicatore, 925, (A)\r\ncartello_indicatore, 975, (B)\r\n"),
                                  service_with(""), {"--json", "--no-plan"});
        EXPECT_EQ(r.status, 2);
        expect_one_json_object(r.out);
        // A placement error carries its metres, 975 here, in error_position; the curve error above
        // has 0.
        EXPECT_TRUE(contains(r.out, "\"error_code\":6,\"error_position\":975,")) << r.out;
        EXPECT_TRUE(contains(r.out, "già occupato (posizione 975 m)")) << r.out;
    }
    {
        // A usage error without --route still prints one JSON object, with status 1.
        const Outcome r = tool({"compile", "--json", "--service", "s.txt", "--out", "out"});
        EXPECT_EQ(r.status, 1);
        expect_one_json_object(r.out);
        EXPECT_TRUE(contains(r.out, "\"message\":\"manca l'opzione --route\"")) << r.out;
    }
}

// Status 0 when clean, 1 for usage, option and name errors, 2 for content errors, 4 when no
// segment table can be built.
TEST_F(CompileCommand, ExitStatuses) {
    const struct {
        const char* name;
        std::string route, service;
        std::vector<std::string> extra;
        int status;
        const char* in_stderr;
    } cases[] = {
        {"clean", route_with(""), service_with(""), {}, 0, ""},
        {"content error", route_with("curvad,  100,  200\r\n"), service_with(""), {}, 2, "errore 103"},
        {"no length line", "[generale]\r\nsfondo uno, 1\r\n[curve]\r\n[fine]\r\n", service_with(""), {}, 4,
         "Nessuna tabella dei segmenti"},
        {"bad option", route_with(""), service_with(""), {"--bogus"}, 1, "opzione sconosciuta \"--bogus\""},
        {"name outside Windows-1252", route_with(""), service_with(""), {"--name", "Ω"}, 1, "Windows-1252"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = compile(c.route, c.service, c.extra);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(contains(r.err, c.in_stderr)) << r.err;
        // A clean compile prints nothing on standard error.
        if (c.status == 0) {
            EXPECT_TRUE(r.err.empty()) << r.err;
        }
    }

    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* in_stderr;
    } usage[] = {
        {"no --route", {"compile", "--service", "s.txt", "--out", "out"}, "manca l'opzione --route"},
        {"stray operand", {"compile", "x"}, "argomento inatteso \"x\""},
    };
    // Cleared first so that each usage case shows that no output folder gets created.
    fs::remove_all(dir_ / "out");
    for (const auto& c : usage) {
        SCOPED_TRACE(c.name);
        const Outcome r = tool(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(contains(r.err, c.in_stderr)) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_FALSE(fs::exists(dir_ / "out"));
    }
    // A missing route is the reader's 101 and leaves no table to write.
    const Outcome missing =
        tool({"compile", "--route", "nessuno.txt", "--service", "nessuno.txt", "--out", "out", "--name", "n", "--train=1"});
    // Status 4, like the route without a length line, rather than the usage status 1.
    EXPECT_EQ(missing.status, 4);
    EXPECT_TRUE(contains(missing.err, "errore 101")) << missing.err;
}

// A plain file where the output folder should be gives status 1 and keeps its bytes.
TEST_F(CompileCommand, OutputDirectoryThatIsAFileIsAFileSystemError) {
    spit(dir_ / "out", "x");
    const Outcome r = compile(route_with(""), service_with(""));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "Impossibile creare la cartella")) << r.err;
    EXPECT_EQ(slurp(dir_ / "out"), "x");
}

// With --out "." the output <name>_823.dat would be the route description itself; the tool refuses
// with status 1 and the description keeps its bytes.
TEST_F(CompileCommand, RefusesToWriteOverADescription) {
    const std::string route = route_with("");
    spit(dir_ / (shipped_name + "_823.dat"), route);
    spit(dir_ / "servizio.txt", service_with(""));
    const Outcome r =
        tool({"compile", "--route", shipped_name + "_823.dat", "--service", "servizio.txt", "--out", ".", "--name",
              shipped_name, "--train", "823"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "sostituirebbe la descrizione")) << r.err;
    EXPECT_EQ(slurp(dir_ / (shipped_name + "_823.dat")), route);
}

// Warning 206 alone gives status 0; either spelling of the flag turns it into status 2, yet the
// three files are still written, and without warnings the flag leaves status 0.
TEST_F(CompileCommand, WarningsAsErrorsEndWithTwoAfterWriting) {
    const std::string route = route_with(""), service = service_with("orologio, 25, 0, 0\r\n");
    const Outcome plain = compile(route, service);
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_TRUE(contains(plain.err, "servizio.txt:4:11: avviso 206: orario fuori dal giorno")) << plain.err;
    for (const char* flag : {"--avvisi-come-errori", "--warnings-as-errors"}) {
        SCOPED_TRACE(flag);
        // Removed before each run so the count of three shows files from this run only.
        fs::remove_all(dir_ / "out");
        const Outcome strict = compile(route, service, {flag});
        EXPECT_EQ(strict.status, 2);
        EXPECT_EQ(names_in(dir_ / "out").size(), 3u);
    }
    EXPECT_EQ(compile(route_with(""), service_with(""), {"--avvisi-come-errori"}).status, 0);
}

// UTF-8 is detected and converted with note 301; forcing Windows-1252 reads it without a note;
// forcing UTF-8 on a Windows-1252 file reports the bad byte as error 401 with «?» in its place; an
// unknown encoding is a usage error.
TEST_F(CompileCommand, EncodingOfTheDescriptions) {
    const std::string utf8_service = service_with("stazione, 1000, 22, 400, 0,0,0, 0,0,0, 4,1,1, 0, 0,0,0, PATERNÒ\r\n");
    const struct {
        const char* name;
        std::string service;
        std::vector<std::string> extra;
        int status;
        std::string err;
    } cases[] = {
        {"detected", utf8_service, {}, 0,
         "servizio.txt: nota 301: descrizione in UTF-8: convertita in Windows-1252 prima della lettura\n"},
        {"forced Windows-1252", utf8_service, {"--encoding", "windows-1252"}, 0, ""},
        {"forced UTF-8 on a Windows-1252 file", w1252(utf8_service), {"--encoding=utf-8"}, 2,
         "servizio.txt: nota 301: descrizione in UTF-8: convertita in Windows-1252 prima della lettura\n"
         "servizio.txt:4:63: errore 401: il byte 0xD2 non è UTF-8 valido: il file conterrà «?»\n"
         "stazione, 1000, 22, 400, 0,0,0, 0,0,0, 4,1,1, 0, 0,0,0, PATERN?\n"
         "                                                              ^\n"},
        {"unknown encoding", utf8_service, {"--encoding", "latin9"}, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = compile(route_with(""), c.service, c.extra);
        EXPECT_EQ(r.status, c.status) << r.err;
        // Usage errors are checked by status alone.
        if (c.status != 1) {
            EXPECT_EQ(r.err, c.err);
        }
    }
}

TEST_F(CompileCommand, JsonCarriesEveryDiagnostic) {
    const Outcome r = compile(route_with("pendenzza, 100, 5\r\ncurvad,  100,  200\r\n"), service_with(""), {"--json"});
    EXPECT_EQ(r.status, 2);
    expect_one_json_object(r.out);
    EXPECT_TRUE(contains(r.out, "\"diagnostics\":[{\"severity\":\"errore\",\"code\":201,\"message\":\"parola chiave "
                                "sconosciuta «pendenzza»: forse «pendenza»? La riga viene ignorata\",\"file\":\"linea.txt\",\"line\":4,"
                                "\"column\":1,\"end_column\":10},{\"severity\":\"errore\",\"code\":103,"))
        << r.out;
    // A usage diagnostic has code 0 and null file, line and columns.
    const Outcome usage = tool({"compile", "--json", "--route", "l.txt"});
    EXPECT_EQ(usage.status, 1);
    EXPECT_TRUE(contains(usage.out, "\"diagnostics\":[{\"severity\":\"errore\",\"code\":0,\"message\":\"manca "
                                    "l'opzione --service\",\"file\":null,\"line\":null,\"column\":null,"
                                    "\"end_column\":null}]"))
        << usage.out;
}

// ---- these need the compile subsystem (placement, check codes, binary files) ----

TEST_F(CompileCommand, WritesTheBinaryFilesUnderTheirNames) {
    const struct {
        const char* name;
        std::vector<std::string> extra;
        std::vector<std::string> files;
    } cases[] = {
        {"given names", {}, {"prova_1.dat", "prova_1.sim", "prova_linea.dat"}},
        {"no plan", {"--no-plan"}, {"prova_1.dat", "prova_1.sim"}},
        {"other names", {"--name", "Prova è", "--train=17"}, {"Prova è_17.dat", "Prova è_17.sim", "Prova è_linea.dat"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_ / "out");
        const Outcome r = compile(shipped_route(), shipped_service(), c.extra);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.err.empty()) << r.err;
        // The plan file <name>_linea.dat is absent with --no-plan, and names with a space and an
        // accent reach the disk unchanged.
        EXPECT_EQ(names_in(dir_ / "out"), c.files);
        // Standard output lists exactly the files written, one per line.
        std::vector<std::string> printed;
        for (std::size_t start = 0; start < r.out.size();) {
            const auto nl = r.out.find('\n', start);
            // Each printed line is a path; only its file name is compared, so the out folder
            // prefix and the separator do not matter.
            printed.push_back(utf8_of(path_from_utf8(r.out.substr(start, nl - start)).filename()));
            start = nl + 1;
        }
        std::sort(printed.begin(), printed.end());
        EXPECT_EQ(printed, c.files) << r.out;
    }
}

// Without --name and --train the files take the descriptions' names, never the shipped scenario's.
TEST_F(CompileCommand, NamesComeFromTheDescriptionsOrTheCommandRefuses) {
    // The scenario name comes from a route named NAME_linea.txt and the train number from a
    // service named NAME_NUMBER-.txt; e.g. cuneo_limone_4321-.txt gives 4321 unless --train 9
    // overrides it.
    const struct {
        const char* route;
        const char* service;
        std::vector<std::string> extra;
        std::vector<std::string> files;  // none: refused with status 1
        const char* refusal;
    } cases[] = {
        {"cuneo_limone_linea.txt", "cuneo_limone_4321-.txt", {},
         {"cuneo_limone_4321.dat", "cuneo_limone_4321.sim", "cuneo_limone_linea.dat"}, ""},
        {"cuneo_limone_linea.txt", "cuneo_limone_4321-.txt", {"--train", "9"},
         {"cuneo_limone_9.dat", "cuneo_limone_9.sim", "cuneo_limone_linea.dat"}, ""},
        {"mia_linea.txt", "servizio.txt", {}, {},
         "\"servizio.txt\" non ha la forma mia_NUMERO-.txt: indicare il numero del treno con --train"},
        {"linea.txt", "linea_1-.txt", {}, {},
         "\"linea.txt\" non ha la forma NOME_linea.txt: indicare il nome dello scenario con --name e il numero del "
         "treno con --train"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        fs::remove_all(dir_ / "out");
        spit(dir_ / c.route, shipped_route());
        spit(dir_ / c.service, shipped_service());
        std::vector<std::string> args = {"compile", "--route", c.route, "--service", c.service, "--out", "out"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Outcome r = tool(args);
        EXPECT_EQ(r.status, c.files.empty() ? 1 : 0) << r.err;
        EXPECT_EQ(names_in(dir_ / "out"), c.files);
        EXPECT_TRUE(contains(r.err, c.refusal)) << r.err;
        // Neither output nor diagnostics may mention the shipped scenario's name, even though its
        // descriptions are the ones compiled.
        EXPECT_FALSE(contains(r.out + r.err, shipped_name));
    }
}

TEST_F(CompileCommand, ContentErrorStillWritesTheBinaryFiles) {
    const Outcome r = compile(route_with("curvad,  100,  200\r\n"), service_with(""), {"--json"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(names_in(dir_ / "out").size(), 3u);
    const std::string separator = fs::path::preferred_separator == '/' ? "/" : "\\\\";  // as JSON writes it
    // The plan file comes first in outputs.
    EXPECT_TRUE(contains(r.out, "\"outputs\":[\"out" + separator + "prova_linea.dat\",")) << r.out;
}

// An object in the first 25 m, the field reserved for the stamp, gives status 3 with the code in
// errore and no file written.
TEST_F(CompileCommand, ObjectInTheFirstSegmentEndsWithErroreAndNoBinaryFile) {
    const Outcome r =
        compile(route_with(""), service_with("segnale, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0\r\n"), {"--json"});
    EXPECT_EQ(r.status, 3) << r.err;
    expect_one_json_object(r.out);
    EXPECT_TRUE(contains(r.out, "\"errore\":1250,")) << r.out;
    EXPECT_TRUE(contains(r.out, "\"outputs\":[]")) << r.out;
    // Said once, at the line of the object in the way.
    EXPECT_EQ(r.err,
              "servizio.txt:4:10: errore 1250: il segmento 1 (i primi 25 m del percorso) contiene il segnale a 0 m "
              "(riga 4), che occupa il campo riservato al timbro: spostarlo oltre i 25 m; nessun file binario scritto\n"
              "segnale, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0\n"
              "         ^\n");
    // The folder holds nothing beyond the lock file that names_in drops.
    EXPECT_TRUE(names_in(dir_ / "out").empty());
}

}  // namespace
}  // namespace sb
