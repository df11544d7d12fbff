/*
 * Tests how a text reaches the player in a language: the lookup of translations, the choice of a
 * plural form, the filling of placeholders, the rendering of messages, and the choice of a
 * language from a setting or the environment. The English text is itself the key of the lookup, so
 * a text without a translation can still be shown. Functions whose names end in _in are given the
 * language, while tr, format and render use the process-wide current one. Tests that change that
 * state hold a LanguageScope, so that later tests do not inherit it.
 */
#include "ui/i18n/texts.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace trevn::i18n {
namespace {

// Restores the process-wide language state a test changes.
class LanguageScope {
public:
    LanguageScope() : saved_(current_language()) {}
    // The current language goes back to what it was, while the override and the variable are
    // cleared whatever they held before: a null value deletes the variable.
    ~LanguageScope() {
        set_current_language(saved_);
        set_language_override(std::nullopt);
        SetEnvironmentVariableW(L"TREVN_LANGUAGE", nullptr);
    }

private:
    Language saved_;
};

TEST(Translate, MissingTextIsTheSamePointer) {
    static const char kMissing[] = "A text no table holds";
    for (const Language language : {Language::english, Language::french, Language::japanese,
                                    Language::polish, static_cast<Language>(99)}) {
        // On char pointers EXPECT_EQ compares addresses, not characters. The fallback is the
        // caller's own pointer, also for a value outside the enum (99), so the result lives only
        // as long as the text passed in.
        EXPECT_EQ(translate(language, kMissing), kMissing);
    }
    EXPECT_EQ(translate(Language::french, nullptr), nullptr);
}

TEST(Translate, KnownTextInEachLanguage) {
    static const char kSafeMode[] = "safe mode";
    EXPECT_EQ(translate(Language::english, kSafeMode), kSafeMode);
    EXPECT_STREQ(translate(Language::french, kSafeMode), "mode sans échec");
    EXPECT_STREQ(translate(Language::german, kSafeMode), "abgesicherter Modus");
    EXPECT_STREQ(translate(Language::japanese, kSafeMode), "セーフモード");
    EXPECT_STREQ(translate(Language::polish, kSafeMode), "tryb awaryjny");
}

TEST(Translate, TablesAreBuiltOnceAndEnglishHasNone) {
    // Equal addresses show that the second call returns the same table instead of building
    // another.
    EXPECT_EQ(&text_table(Language::korean), &text_table(Language::korean));
    EXPECT_TRUE(text_table(Language::english).texts.empty());
    // A value outside the enum shares the English table, which is empty, so its lookups find
    // nothing and fall back to the English text.
    EXPECT_EQ(&text_table(Language::english), &text_table(static_cast<Language>(42)));
    EXPECT_FALSE(text_table(Language::chinese_traditional).texts.empty());
}

TEST(Tr, FollowsTheCurrentLanguage) {
    LanguageScope scope;
    set_current_language(Language::spanish);
    EXPECT_STREQ(tr("local mod"), "mod local");
    set_current_language(Language::korean);
    EXPECT_STREQ(tr("local mod"), "로컬 모드");
    // The particle fits the name filled in as a reader says it: "a.toml" ends as 토믈, "mod.zip"
    // as 집, "x.mod" as 모드.
    EXPECT_EQ(format("cannot read {0}", {"a.toml"}), "a.toml을 읽을 수 없습니다");
    EXPECT_EQ(format("cannot read {0}", {"mod.zip"}), "mod.zip을 읽을 수 없습니다");
    // 모드 ends in a vowel and takes 를; the two names above end in a consonant and take 을.
    EXPECT_EQ(format("cannot read {0}", {"x.mod"}), "x.mod를 읽을 수 없습니다");
}

// Polish has three forms: 0 for one, 1 for numbers ending in 2 to 4 except 12 to 14, and 2 for the
// rest. So 22 and 104 take form 1, but 112 takes form 2 because it ends in 12.
TEST(PluralIndex, Rules) {
    struct Case {
        Language language;
        std::int64_t count;
        int form;
    };
    const Case cases[] = {
        {Language::polish, 1, 0},
        {Language::polish, 2, 1},
        {Language::polish, 5, 2},
        {Language::polish, 12, 2},
        {Language::polish, 22, 1},
        {Language::polish, 0, 2},
        {Language::polish, 112, 2},
        {Language::polish, 104, 1},
        {Language::polish, -1, 0},
        {Language::polish, -3, 1},
        {Language::french, 0, 0},
        {Language::french, 1, 0},
        {Language::french, 2, 1},
        {Language::french, -1, 0},
        {Language::english, 0, 1},
        {Language::english, 1, 0},
        {Language::english, -1, 0},
        {Language::german, 1, 0},
        {Language::spanish, 7, 1},
        {Language::japanese, 0, 0},
        {Language::japanese, 1, 0},
        {Language::japanese, 1000, 0},
        {Language::korean, 5, 0},
        {Language::chinese_simplified, 2, 0},
        {Language::chinese_traditional, 2, 0},
        // The magnitude of the most negative count does not fit a signed count.
        {Language::english, INT64_MIN, 1},
        {Language::french, INT64_MIN, 1},
        {Language::polish, INT64_MIN, 2},
        {Language::polish, INT64_MAX, 2},
        {static_cast<Language>(77), 1, 0},
        {static_cast<Language>(77), 3, 1},
    };
    for (const Case& c : cases) {
        // The sign does not count: -3 takes the form of 3. INT64_MIN has the magnitude
        // 9223372036854775808, which ends in 08 and so takes form 2 in Polish. The unknown
        // language 77 gives the English results.
        EXPECT_EQ(plural_index(c.language, c.count), c.form)
            << "language " << static_cast<int>(c.language) << " count " << c.count;
    }
}

TEST(PluralForm, PicksTheFormOrTheLast) {
    EXPECT_EQ(plural_form("a|b|c", 0), "a");
    EXPECT_EQ(plural_form("a|b|c", 1), "b");
    EXPECT_EQ(plural_form("a|b|c", 2), "c");
    EXPECT_EQ(plural_form("a|b", 2), "b");  // too few forms: the last
    EXPECT_EQ(plural_form("only", 1), "only");
    EXPECT_EQ(plural_form("", 0), "");
}

TEST(FormatCount, EnglishFormsAndCounts) {
    const char* templ = "{0} change|{0} changes";
    EXPECT_EQ(format_count_in(Language::english, templ, 3), "3 changes");
    EXPECT_EQ(format_count_in(Language::english, templ, 1), "1 change");
    // The sign is left out when the form is chosen but kept in the number shown.
    EXPECT_EQ(format_count_in(Language::english, templ, -1), "-1 change");
    EXPECT_EQ(format_count_in(Language::english, templ, 0), "0 changes");
    EXPECT_EQ(format_count_in(Language::english, templ, INT64_MIN), "-9223372036854775808 changes");
    // The count fills {0} and the arguments follow from {1}. Count 2 picks "{0} {2}s", where {2}
    // is "y", the second argument; "x" belongs to the form not chosen.
    const std::string_view args[] = {"x", "y"};
    EXPECT_EQ(format_count_in(Language::english, "{0} {1}|{0} {2}s", 2, args), "2 ys");
}

// The plural rule must belong to the language of the text actually shown. The French rule would
// pick form 0 for a count of 0 and give "0 widget".
TEST(FormatCount, TextWithoutTranslationUsesTheEnglishRule) {
    // French puts 0 in the first form; a text French lacks keeps the English rule instead.
    EXPECT_EQ(format_count_in(Language::french, "{0} widget|{0} widgets", 0), "0 widgets");
    EXPECT_EQ(format_count_in(Language::japanese, "{0} widget|{0} widgets", 1), "1 widget");
}

// A doubled brace gives one brace and the rest stays plain text. A placeholder has a single digit,
// so {10} stays as written although an eleventh argument exists, and so does {2} when there are
// only two arguments. Lone braces are copied.
TEST(Substitute, PlaceholderForms) {
    const std::vector<std::string> eleven = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"};
    EXPECT_EQ(substitute("{{0}", eleven), "{0}");
    EXPECT_EQ(substitute("{10}", eleven), "{10}");
    EXPECT_EQ(substitute("{2} {0}", std::vector<std::string>{"a", "b"}), "{2} a");
    EXPECT_EQ(substitute("}{", std::vector<std::string>{"a"}), "}{");
}

TEST(Render, MessagesInEveryLanguage) {
    // An id the catalog lacks is shown itself, followed by its texts with spaces between them, so
    // the details are not lost in any language tried here.
    const Message unknown = coded_with_texts("no_such_id", {"first", "second"});
    for (std::uint32_t value = 0; value <= 8; ++value) {
        EXPECT_EQ(render_in(static_cast<Language>(value), unknown), "no_such_id first second");
    }
    const Message literal = literal_message("safe mode");
    EXPECT_EQ(render_in(Language::french, literal), "safe mode");  // literals stay as they are

    // Arguments are messages too, each rendered in the same language before it goes into the
    // template. "{0} (also {1})" gets the translated safe mode as {0} and the unchanged literal as
    // {1}.
    const Message nested =
        coded_message("crash_also", {coded_message("safe_mode"), literal_message("x, y")});
    EXPECT_EQ(render_in(Language::french, nested), "mode sans échec (aussi x, y)");
    EXPECT_EQ(render_in(Language::english, nested), "safe mode (also x, y)");
}

TEST(Render, CurrentLanguage) {
    LanguageScope scope;
    set_current_language(Language::german);
    EXPECT_EQ(render(coded_message("crash_none")), "kein Plugin beteiligt");
}

TEST(MessageTemplate, CatalogLookup) {
    EXPECT_STREQ(message_template("safe_mode"), "safe mode");
    EXPECT_STREQ(message_template("crash_also"), "{0} (also {1})");
    // An id must match whole: the beginning of a known one gives null.
    EXPECT_EQ(message_template("safe_mod"), nullptr);
    EXPECT_EQ(message_template(""), nullptr);
}

TEST(LanguageFromSetting, Names) {
    struct Case {
        const char* value;
        std::optional<Language> language;
    };
    const Case cases[] = {
        {"game", std::nullopt},     {"zh_hans", Language::chinese_simplified},
        {"zh-hans", std::nullopt},  {"zh_hant", Language::chinese_traditional},
        {"en", Language::english},  {"pl", Language::polish},
        {"FR", std::nullopt},       {" fr", std::nullopt},
        {"l_french", std::nullopt}, {"", std::nullopt},
    };
    // Names match exactly, with no allowance for case, a leading space or a hyphen in place of the
    // underscore. "game" gives no language, just as an unknown name does, so the result alone does
    // not tell the two apart.
    for (const Case& c : cases) EXPECT_EQ(language_from_setting(c.value), c.language) << c.value;
}

TEST(LanguageFromEnvironment, OverrideThenVariable) {
    LanguageScope scope;
    SetEnvironmentVariableW(L"TREVN_LANGUAGE", L"ja");
    EXPECT_EQ(language_from_environment(), Language::japanese);
    // Trailing spaces are dropped here, so two letters and 13 spaces still read as Polish. One
    // character more and the whole value is refused, not cut short.
    SetEnvironmentVariableW(L"TREVN_LANGUAGE", L"pl             ");  // 15 characters
    EXPECT_EQ(language_from_environment(), Language::polish);
    SetEnvironmentVariableW(L"TREVN_LANGUAGE", L"pl              ");  // 16 characters
    EXPECT_EQ(language_from_environment(), std::nullopt);
    // An empty value sets the variable to nothing, which differs from deleting it with a null
    // pointer.
    SetEnvironmentVariableW(L"TREVN_LANGUAGE", L"");
    EXPECT_EQ(language_from_environment(), std::nullopt);
    SetEnvironmentVariableW(L"TREVN_LANGUAGE", L"ko");
    // The override comes last because it wins over the variable: with "ko" still set the answer is
    // German, and set earlier it would hide the checks above.
    set_language_override(Language::german);
    EXPECT_EQ(language_from_environment(), Language::german);
}

}  // namespace
}  // namespace trevn::i18n
