#include "plugins/common/plugin_texts.h"

#include <gtest/gtest.h>

namespace trevn::i18n {
namespace {

constexpr PluginTextRow kTable[] = {
    {"Done", "Terminé", "Erledigt", "Hecho", "完成", "完成", "完了", "완료", "Gotowe"},
    {"{0} of {1}", "{0} sur {1}", "{0} von {1}", "{0} de {1}", "{1} 中的 {0}", "{1} 中的 {0}",
     "{1} 件中 {0} 件", "{1}개 중 {0}개", "{0} z {1}"},
    {"Done", "second row", "second row", "second row", "second row", "second row", "second row",
     "second row", "second row"},
};

TEST(PluginTexts, LanguageCodesPickTheirColumnsExactly) {
    struct Case {
        const char* code;
        int column;
    };
    const Case cases[] = {{"fr", 1},      {"de", 2},  {"es", 3}, {"zh-Hans", 4},
                          {"zh-Hant", 5}, {"ja", 6},  {"ko", 7}, {"pl", 8},
                          {"en", 0},      {"", 0},    {"FR", 0}, {"zh-hans", 0},
                          {"zh", 0},      {"pl ", 0}, {"pt", 0}, {"it", 0}};
    for (const Case& c : cases) EXPECT_EQ(language_index(c.code), c.column) << c.code;
}

TEST(PluginTexts, LookupTakesTheFirstRowOfTheEnglishTextAndFallsBackToEnglish) {
    EXPECT_EQ(lookup_plugin_text(kTable, 8, "Done"), "Gotowe");
    EXPECT_EQ(lookup_plugin_text(kTable, 6, "Done"), "完了");
    EXPECT_EQ(lookup_plugin_text(kTable, 0, "Done"), "Done");
    EXPECT_EQ(lookup_plugin_text(kTable, 2, "Not in the table"), "Not in the table");
    EXPECT_EQ(lookup_plugin_text(kTable, 2, "done"), "done");  // byte for byte
    EXPECT_EQ(lookup_plugin_text(kTable, 9, "Done"), "Done");
    EXPECT_EQ(lookup_plugin_text(kTable, -1, "Done"), "Done");
}

TEST(PluginTexts, PlaceholdersTakeTheirArgumentsOrVanish) {
    struct Case {
        int column;
        const char* english;
        std::vector<std::string> arguments;
        const char* expected;
    };
    const Case cases[] = {
        {0, "{0} of {1}", {"3", "7"}, "3 of 7"},
        {4, "{0} of {1}", {"3", "7"}, "7 中的 3"},
        {0, "{0} of {1}", {"3"}, "3 of "},
        {0, "{0} of {1}", {}, " of "},
        {0, "{0} of {1} {2}", {"a"}, "a of  "},
        // Arguments are not read again for placeholders.
        {0, "{0} of {1}", {"{1}", "x"}, "{1} of x"},
        // Lone braces, two digits and other text after a brace are copied.
        {0, "a { b } {x} {10} {0", {"A"}, "a { b } {x} {10} {0"},
        {0, "{9}{0}", {"z"}, "z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(translate_plugin_text(kTable, c.column, c.english, c.arguments), c.expected)
            << c.english;
    }
}

// Korean: the table's hedged particles agree with the argument before them; an argument is
// shown as it stands, hedge-like pieces and all.
TEST(PluginTexts, KoreanParticlesOfTheTableFitTheirArguments) {
    constexpr PluginTextRow kKoreanTable[] = {
        {"Opened {0}", "", "", "", "", "", "", "{0}을(를) 열었습니다", ""},
        {"{0} to {1}", "", "", "", "", "", "", "{0}에서 {1}(으)로", ""},
    };
    struct Case {
        const char* english;
        std::vector<std::string> arguments;
        const char* expected;
    };
    const Case cases[] = {
        {"Opened {0}", {"trevn.log"}, "trevn.log를 열었습니다"},
        {"Opened {0}", {"fast-map"}, "fast-map을 열었습니다"},
        {"Opened {0}", {"error.log을(를)"}, "error.log을(를)을 열었습니다"},
        {"{0} to {1}", {"a", "trevn/backup/1"}, "a에서 trevn/backup/1로"},
        {"{0} to {1}", {"a", "모델"}, "a에서 모델로"},
        {"{0} to {1}", {"a"}, "a에서 로"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(translate_plugin_text(kKoreanTable, 7, c.english, c.arguments), c.expected)
            << c.english;
    }
}

}  // namespace
}  // namespace trevn::i18n
