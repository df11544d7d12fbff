/*
 * Checks how a plugin's English text becomes the text of the player's language. A language code
 * gives a column, the English text finds the row, and the cell found there has its placeholders
 * filled from the arguments. Counts choose among the forms of a cell first, and Korean particles
 * are fitted to the argument before them. Where a code, row or cell is missing, the result falls
 * back to English. Each test passes its own column and table, so no language is set beforehand and
 * the tests share only constant data.
 */
#include "plugins/common/plugin_texts.h"

#include <gtest/gtest.h>

namespace trevn::i18n {
namespace {

// The columns are English, French, German, Spanish, Simplified Chinese, Traditional Chinese,
// Japanese, Korean and Polish, 0 to 8. Column 0 is also the key. The last row repeats the key
// "Done", so "second row" would show up if a lookup went past the first match.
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
    // A code must match exactly: another case, a trailing blank or a bare "zh" gives column 0, as
    // an unknown language does.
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
    // Columns 9 and -1 lie just outside the row, and must give the English text instead of reading
    // past its cells.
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
    // The digit names the argument, not its place: the Chinese cell puts {1} first, so "3" and "7"
    // give "7 中的 3". A placeholder without an argument vanishes but the blanks around it stay,
    // hence the two at the end of "a of  ". Texts without a row are filled the same way.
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
    // Only column 7 is asked for, so the other translations are left empty.
    constexpr PluginTextRow kKoreanTable[] = {
        {"Opened {0}", "", "", "", "", "", "", "{0}을(를) 열었습니다", ""},
        {"{0} to {1}", "", "", "", "", "", "", "{0}에서 {1}(으)로", ""},
    };
    struct Case {
        const char* english;
        std::vector<std::string> arguments;
        const char* expected;
    };
    // 을 follows a final consonant and 를 a vowel; (으)로 becomes 로 after a vowel or a final ㄹ, as in
    // 모델. Latin names and digits go by how they are read: "log" takes 를, "map" takes 을, and 1,
    // read 일, takes 로. With no argument before it, the particle comes out as 로.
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

// A count takes the form its language's rule gives it; the count is written by the caller.
TEST(PluginTexts, CountsTakeTheFormOfTheirLanguage) {
    // The French and Spanish forms are spelt as the English ones: the rule is still French.
    constexpr PluginTextRow kCounts[] = {
        {"{0} message|{0} messages", "{0} message|{0} messages", "{0} Meldung|{0} Meldungen",
         "{0} mensaje|{0} mensajes", "{0} 条消息", "{0} 則訊息", "{0} 件", "메시지 {0}개",
         "{0} komunikat|{0} komunikaty|{0} komunikatów"},
        {"{0}: {1} time|{0}: {1} times", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         nullptr, nullptr},
    };
    // The count only picks the form; the number shown comes from the arguments. That is why 1234
    // can appear as "1 234".
    struct Case {
        int column;
        const char* english;
        std::int64_t count;
        std::vector<std::string> arguments;
        const char* expected;
    };
    // English takes the first form for 1 and -1, French for 0 as well. Polish has three: one for
    // 1, one for numbers ending in 2 to 4 except 12 to 14, and one for the rest, so 22 gives
    // "komunikaty" but 12 and 25 give "komunikatów". A cell without a bar serves whatever the
    // count.
    const Case cases[] = {
        {0, "{0} message|{0} messages", 1, {"1"}, "1 message"},
        {0, "{0} message|{0} messages", 0, {"0"}, "0 messages"},
        {0, "{0} message|{0} messages", -1, {"-1"}, "-1 message"},
        {1, "{0} message|{0} messages", 0, {"0"}, "0 message"},
        {1, "{0} message|{0} messages", 2, {"2"}, "2 messages"},
        {2, "{0} message|{0} messages", 1, {"1"}, "1 Meldung"},
        {2, "{0} message|{0} messages", 0, {"0"}, "0 Meldungen"},
        {3, "{0} message|{0} messages", 1, {"1"}, "1 mensaje"},
        {4, "{0} message|{0} messages", 1, {"1"}, "1 条消息"},
        {6, "{0} message|{0} messages", 12, {"12"}, "12 件"},
        {7, "{0} message|{0} messages", 5, {"5"}, "메시지 5개"},
        {8, "{0} message|{0} messages", 1, {"1"}, "1 komunikat"},
        {8, "{0} message|{0} messages", 3, {"3"}, "3 komunikaty"},
        {8, "{0} message|{0} messages", 12, {"12"}, "12 komunikatów"},
        {8, "{0} message|{0} messages", 22, {"22"}, "22 komunikaty"},
        {8, "{0} message|{0} messages", 25, {"25"}, "25 komunikatów"},
        // The count as the window writes it, its digits grouped.
        {8, "{0} message|{0} messages", 1234, {"1 234"}, "1 234 komunikaty"},
        // A cell without a text, or no row, keeps the English forms and the English rule.
        {1, "{0}: {1} time|{0}: {1} times", 0, {"Script", "0"}, "Script: 0 times"},
        {8, "{0} file|{0} files", 2, {"2"}, "2 files"},
        {8, "{0} file|{0} files", 1, {"1"}, "1 file"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(translate_plugin_count(kCounts, c.column, c.english, c.count, c.arguments),
                  c.expected)
            << c.column << " " << c.count;
    }
}

TEST(PluginTexts, ListsAreJoinedAsTheirLanguageJoinsThem) {
    const std::vector<std::string> mods = {"Anbennar", "Extended Timeline"};
    EXPECT_EQ(joined_in_column(0, mods), "Anbennar, Extended Timeline");
    EXPECT_EQ(joined_in_column(1, mods), "Anbennar, Extended Timeline");
    // Chinese enumerates names with U+3001, as Japanese does; U+FF0C separates clauses.
    EXPECT_EQ(joined_in_column(4, mods),
              "Anbennar\xE3\x80\x81"
              "Extended Timeline");
    // The literal is split because a \x escape takes in every hex digit that follows it, and the E
    // of "Extended" is one.
    EXPECT_EQ(joined_in_column(5, mods),
              "Anbennar\xE3\x80\x81"
              "Extended Timeline");
    EXPECT_EQ(joined_in_column(6, mods),
              "Anbennar\xE3\x80\x81"
              "Extended Timeline");
    EXPECT_EQ(joined_in_column(7, mods), "Anbennar, Extended Timeline");
    // The separator stands only between names: one name comes back bare, and an empty list gives
    // an empty text.
    EXPECT_EQ(joined_in_column(6, {"Anbennar"}), "Anbennar");
    EXPECT_EQ(joined_in_column(6, {}), "");
}

}  // namespace
}  // namespace trevn::i18n
