// The authors' reference of the description format keeps up with the reader:
// every keyword it recognises and every error text it can report is in it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "compile/error_messages.hpp"
#include "format/keywords.hpp"
#include "tests/test_support.hpp"

namespace sb {
namespace {

std::string reference() {
    return test::slurp(std::filesystem::path(SB_SOURCE_DIR) / "docs" / "formato-descrizioni.md");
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
    for (const std::string_view word : keyword_words())
        EXPECT_NE(doc.find("`" + std::string(word) + "`"), std::string::npos) << word;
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
    EXPECT_NE(doc.find("| Avviso | Causa | Rimedio |"), std::string::npos);
}

}  // namespace
}  // namespace sb
