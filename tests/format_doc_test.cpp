// The authors' reference of the description format keeps up with the reader:
// every keyword it recognises, and every code `compile` can tell, with its
// severity, its cause and its remedy as the diagnostics table defines them.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/diagnostic_catalog.hpp"
#include "format/keywords.hpp"
#include "tests/test_support.hpp"

namespace sb {
namespace {

std::string reference() {
    return test::slurp(std::filesystem::path(SB_SOURCE_DIR) / "docs" / "formato-descrizioni.md");
}

// A message as the reference shows it: the fixed words in `code`, each {NAME} as *NAME*.
std::string shown(std::string_view message) {
    std::string out, literal;
    const auto flush = [&] {
        if (literal.empty()) return;
        out += '`';  // appended: GCC 12 warns wrongly (-Wrestrict) on "`" + a string
        out += literal;
        out += '`';
        literal.clear();
    };
    for (std::size_t i = 0; i < message.size(); ++i) {
        const std::size_t close = message[i] == '{' ? message.find('}', i) : std::string_view::npos;
        if (close == std::string_view::npos) {
            literal += message[i];
            continue;
        }
        flush();
        out += '*';
        out += message.substr(i + 1, close - i - 1);
        out += '*';
        i = close;
    }
    flush();
    return out;
}

// The reference's table of every code, as the diagnostics table makes it.
std::string expected_table() {
    std::string table = "| Codice | Gravità | Messaggio | Causa | Rimedio |\n|---|---|---|---|---|\n";
    const auto kinds = diagnostic_kinds();
    for (std::size_t i = 0; i < kinds.size();) {
        const DiagnosticKind& first = kinds[i];
        std::string messages;
        for (; i < kinds.size() && kinds[i].code == first.code; ++i)
            messages += (messages.empty() ? std::string() : std::string("; o ")) + shown(kinds[i].message);
        table += "| " + std::to_string(first.code) + " | " + severity_name(first.severity) + " | " + messages + " | " +
                 std::string(first.cause) + " | " + std::string(first.remedy) + " |\n";
    }
    return table;
}

std::vector<std::string_view> keyword_words() {
    std::vector<std::string_view> words = {"[generale]"};
    const auto add = [&](const Keyword& k) {
        for (const std::string_view w : k.words)
            if (!w.empty()) words.push_back(w);
    };
    for (const auto& g : general_keywords) add(g.keyword);
    for (const auto& s : service_keywords) add(s.keyword);
    for (const Keyword& k : {gradient_keyword, curve_keyword, mountain_keyword, speed_board_keyword, signboard_keyword})
        add(k);
    return words;
}

TEST(FormatReference, NamesEveryKeywordTheReaderRecognises) {
    const std::string doc = reference();
    ASSERT_FALSE(doc.empty());
    for (const std::string_view word : keyword_words()) {
        std::string quoted = "`";  // appended: GCC 12 warns wrongly (-Wrestrict) on "`" + a temporary
        quoted += word;
        quoted += '`';
        EXPECT_NE(doc.find(quoted), std::string::npos) << word;
    }
    for (const auto& c : curve_classes) EXPECT_NE(doc.find("| `" + std::string(1, c.digit) + "` |"), std::string::npos) << c.digit;
}

// Every code the programs can tell is in the reference with its severity, cause
// and remedy, exactly as the table defines it; a code the table lacks cannot be
// in the reference. When the table changes, the row to paste is printed.
TEST(FormatReference, TheTableOfCodesIsTheDiagnosticsTable) {
    const std::string doc = reference();
    const std::string expected = expected_table();
    const std::size_t from = doc.find("| Codice | Gravità |");
    ASSERT_NE(from, std::string::npos);
    const std::size_t to = doc.find("\n\n", from);
    const std::string written = doc.substr(from, to == std::string::npos ? std::string::npos : to - from + 1);
    EXPECT_EQ(written, expected) << "the table for docs/formato-descrizioni.md:\n" << expected;
}

// The entries of a code stand together, in the order of the codes; each code has
// one severity, and its cause and remedy are written once, on its first message.
TEST(FormatReference, EachCodeHasOneSeverityCauseAndRemedy) {
    const auto kinds = diagnostic_kinds();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        SCOPED_TRACE(kinds[i].code);
        const bool first = i == 0 || kinds[i - 1].code != kinds[i].code;
        if (i > 0) {
            EXPECT_LE(kinds[i - 1].code, kinds[i].code);
        }
        if (!first) {
            EXPECT_EQ(kinds[i].severity, kinds[i - 1].severity);
        }
        EXPECT_EQ(!kinds[i].cause.empty(), first);
        EXPECT_EQ(!kinds[i].remedy.empty(), first);
    }
}

// Every numbered error the compile steps can set has its entry.
TEST(FormatReference, EveryNumberTheCompileSetsIsInTheTable) {
    const std::regex literal(R"((?:set_error\(st_?, |reject_(?:route|service)\(|line_error\(|error\(|return )(\d+)\b)");
    for (const auto& file : std::filesystem::directory_iterator(std::filesystem::path(SB_SOURCE_DIR) / "compile")) {
        const std::string text = test::slurp(file.path());
        for (std::sregex_iterator m(text.begin(), text.end(), literal), end; m != end; ++m) {
            const int code = std::stoi((*m)[1]);
            if (code < 1 || code > 103) continue;  // not an error number
            if (code == 14 || (code > 25 && code < 101)) continue;
            EXPECT_NE(numbered_kind(code), nullptr) << file.path() << ": " << code;
        }
    }
    for (const int code : {1250, 1251}) EXPECT_NE(numbered_kind(code), nullptr) << code;
}

}  // namespace
}  // namespace sb
