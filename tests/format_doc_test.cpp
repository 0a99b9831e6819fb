// The authors' reference of the description format keeps up with the reader:
// every keyword it recognises, every error text it can report and every
// warning or note code of `compile` is in it.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compile/error_messages.hpp"
#include "format/keywords.hpp"
#include "tests/test_support.hpp"

namespace sb {
namespace {

std::string reference() {
    return test::slurp(std::filesystem::path(SB_SOURCE_DIR) / "docs" / "formato-descrizioni.md");
}

// Warning, note and encoding codes as the diagnostics header defines them, with
// their severity: read from the header so that a code added there without a
// row in the reference fails here.
std::vector<std::pair<int, std::string>> advice_codes() {
    const std::string header = test::slurp(std::filesystem::path(SB_SOURCE_DIR) / "format" / "diagnostics.hpp");
    std::vector<std::pair<int, std::string>> codes;
    const auto collect = [&](const std::string& start, const std::string& severity) {
        const std::size_t from = header.find(start);
        if (from == std::string::npos) {
            ADD_FAILURE() << "not in format/diagnostics.hpp: " << start;
            return;
        }
        const std::string block = header.substr(from, header.find(';', from) - from);
        const std::regex value(R"(=\s*(\d+))");
        for (std::sregex_iterator m(block.begin(), block.end(), value), end; m != end; ++m)
            codes.emplace_back(std::stoi((*m)[1]), severity);
    };
    collect("enum WarningCode", "avviso");
    collect("enum NoteCode", "nota");
    collect("constexpr int EncodingError", "errore");
    return codes;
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

TEST(FormatReference, ListsEveryErrorWithItsText) {
    const std::string doc = reference();
    for (const auto& e : error_code_texts()) {
        const std::string row = "| " + std::to_string(e.code) + " | " + e.text + " |";
        EXPECT_NE(doc.find(row), std::string::npos) << row;
    }
    for (const char* reserved : {"| 1250 | `Errore n. 1250` |", "| 1251 | `Errore n. 1251` |"})
        EXPECT_NE(doc.find(reserved), std::string::npos) << reserved;
}

TEST(FormatReference, ListsEveryWarningAndNoteWithItsSeverity) {
    const std::string doc = reference();
    const auto codes = advice_codes();
    const std::size_t table = doc.find("| Codice | Gravità | Messaggio | Causa | Rimedio |");
    ASSERT_NE(table, std::string::npos);
    for (const auto& [code, severity] : codes) {
        const std::string row = "| " + std::to_string(code) + " | " + severity + " |";
        EXPECT_NE(doc.find(row, table), std::string::npos) << row;
    }
}

}  // namespace
}  // namespace sb
