/*
 * Checks how the program picks its language. Three parsers turn names from the game, Steam and
 * Windows into a Language, read_settings_language finds the language line in settings text, and
 * pick_language weighs the sources and reports which one decided. The override and the
 * TREVN_LANGUAGE variable are process-wide state, so the picking tests set them through scope
 * guards that clear them again. The Steam and Windows names are passed in as arguments, which
 * keeps the results independent of the machine, apart from the last test, which reads the real
 * system.
 */
#include "core/formats/language.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/tests/temp_folder.h"

namespace trevn::i18n {
namespace {

using test::TempFolder;

// Sets TREVN_LANGUAGE (or removes it) for one case and removes it again afterwards, so no
// case sees another's value.
class ScopedLanguageVariable {
public:
    explicit ScopedLanguageVariable(const std::optional<std::wstring>& value) {
        // A null value deletes the variable, while an empty string sets it to empty. The tables
        // need both: nullopt means no variable, L"" means one that is present but says nothing.
        SetEnvironmentVariableW(L"TREVN_LANGUAGE", value ? value->c_str() : nullptr);
    }
    ~ScopedLanguageVariable() { SetEnvironmentVariableW(L"TREVN_LANGUAGE", nullptr); }
    // A copy would remove the variable when it is destroyed, while the first guard is still meant
    // to hold it.
    ScopedLanguageVariable(const ScopedLanguageVariable&) = delete;
    ScopedLanguageVariable& operator=(const ScopedLanguageVariable&) = delete;
};

// Holds the language override for one scope. The destructor clears it and does not bring back an
// earlier override, so guards of this kind must not be nested.
class ScopedOverride {
public:
    explicit ScopedOverride(std::optional<Language> language) { set_language_override(language); }
    ~ScopedOverride() { set_language_override(std::nullopt); }
    ScopedOverride(const ScopedOverride&) = delete;
    ScopedOverride& operator=(const ScopedOverride&) = delete;
};

TEST(Language, CodesAndValuesOutsideTheTable) {
    // Values without a name fall back to "en", so a damaged or newer value still yields a usable
    // code string.
    const struct {
        Language language;
        const char* code;
    } cases[] = {
        {Language::english, "en"},
        {Language::french, "fr"},
        {Language::german, "de"},
        {Language::spanish, "es"},
        {Language::chinese_simplified, "zh-Hans"},
        {Language::chinese_traditional, "zh-Hant"},
        {Language::japanese, "ja"},
        {Language::korean, "ko"},
        {Language::polish, "pl"},
        {static_cast<Language>(9), "en"},
        {static_cast<Language>(0xFFFFFFFFu), "en"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(language_code(c.language), c.code) << static_cast<unsigned>(c.language);
    }
}

TEST(Language, NameParsers) {
    using Parser = std::optional<Language> (*)(std::string_view);
    // The three parsers share a signature, so one table covers them, and parser_name is there only
    // to tell them apart in a failure message. The game parser ignores case and trims blanks, tabs
    // and carriage returns, but not a line feed. It takes "pl" but not "l_polish". The Steam
    // parser is case-sensitive and returns nothing for "polish", although pick_language does
    // accept Polish from Steam. For Windows a script outranks a region: zh-Hans-HK is simplified
    // although zh-HK is traditional. Parts must match whole, so "zh-hkx" is not Hong Kong and
    // "jav" is not Japanese.
    const struct {
        const char* parser_name;
        Parser parser;
        std::string_view text;
        std::optional<Language> expected;
    } cases[] = {
        {"game", language_from_game_setting, "l_english", Language::english},
        {"game", language_from_game_setting, " \tL_French\r", Language::french},
        {"game", language_from_game_setting, "l-german", Language::german},
        {"game", language_from_game_setting, "ES", Language::spanish},
        {"game", language_from_game_setting, "zh_Hans", Language::chinese_simplified},
        {"game", language_from_game_setting, "ZH-HANT", Language::chinese_traditional},
        {"game", language_from_game_setting, "ja", Language::japanese},
        {"game", language_from_game_setting, "ko", Language::korean},
        {"game", language_from_game_setting, "pl", Language::polish},
        {"game", language_from_game_setting, "l_polish", std::nullopt},
        {"game", language_from_game_setting, "zh", std::nullopt},
        {"game", language_from_game_setting, "french", std::nullopt},
        {"game", language_from_game_setting, "fr\n", std::nullopt},
        {"game", language_from_game_setting, "", std::nullopt},
        {"steam", language_from_steam, "schinese", Language::chinese_simplified},
        {"steam", language_from_steam, " tchinese\r", Language::chinese_traditional},
        {"steam", language_from_steam, "japanese", Language::japanese},
        {"steam", language_from_steam, "koreana", Language::korean},
        {"steam", language_from_steam, "korean", Language::korean},
        {"steam", language_from_steam, "Japanese", std::nullopt},
        {"steam", language_from_steam, "polish", std::nullopt},
        {"steam", language_from_steam, "french", std::nullopt},
        {"windows", language_from_windows, "zh-HK", Language::chinese_traditional},
        {"windows", language_from_windows, "zh-TW", Language::chinese_traditional},
        {"windows", language_from_windows, "zh-MO", Language::chinese_traditional},
        {"windows", language_from_windows, "zh-Hant-TW", Language::chinese_traditional},
        {"windows", language_from_windows, "zh-CN", Language::chinese_simplified},
        {"windows", language_from_windows, "zh", Language::chinese_simplified},
        {"windows", language_from_windows, "zh-Hans-HK", Language::chinese_simplified},
        {"windows", language_from_windows, "zh-hkx", Language::chinese_simplified},
        {"windows", language_from_windows, "ja-JP", Language::japanese},
        {"windows", language_from_windows, "JA", Language::japanese},
        {"windows", language_from_windows, "ko-KR", Language::korean},
        {"windows", language_from_windows, "jav", std::nullopt},
        {"windows", language_from_windows, "fr-FR", std::nullopt},
        {"windows", language_from_windows, "", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.parser(c.text), c.expected) << c.parser_name << ": '" << c.text << "'";
    }
}

TEST(Language, SettingsFileLanguageLine) {
    // The first line whose key is exactly language decides, even when its value is unknown: after
    // "german" without its l_ the search ends with nullopt, and the valid l_french line below is
    // not tried. Quotes around the value are optional, as are blanks around the key and the equals
    // sign, and a leading byte-order mark is skipped. A bare "language" without an equals sign
    // does not count as such a line.
    const struct {
        std::string_view text;
        std::optional<Language> expected;
    } cases[] = {
        {"language=\"l_german\"\n", Language::german},
        {"\xEF\xBB\xBFlanguage=l_french\n", Language::french},
        {"  \tlanguage \t= \t\"l_spanish\"\r\nsize=3\n", Language::spanish},
        {"x=1\r\nlanguage=\"l_english\"", Language::english},
        // Only the game's own form counts, and only the first language line.
        {"language=\"german\"\nlanguage=\"l_french\"\n", std::nullopt},
        {"language=\"l_\"\n", std::nullopt},
        {"language=\"\"\n", std::nullopt},
        {"language=l_klingon\n", std::nullopt},
        // Not language lines: they are passed over.
        {"language\nlanguages=\"l_german\"\nLanguage=\"l_german\"\nlanguage=\"l_french\"\n",
         Language::french},
        {"language_old=\"l_german\"\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_settings_language(c.text), c.expected) << c.text;
    }
}

// The order the table pins down: the override, then TREVN_LANGUAGE, then a language other than
// English in settings.txt. After these, Chinese, Japanese or Korean from Steam or Windows counts
// only with the cjk flag, and Polish from Steam counts without it. English in settings.txt is
// weaker than the other languages there: with the flag set, Steam's Chinese wins over it. If
// nothing decides, the result is English from "default".
TEST(Language, PickFollowsTheSourcesInOrder) {
    // 70,000 characters exceed the 65,536 that are searched. Placed before the language line the
    // padding pushes it out of reach; placed after it, it only makes the file large.
    const std::string padding(70000, '#');
    const struct {
        const char* name;
        std::optional<Language> override_language;
        // nullopt leaves the variable unset. The length limit counts the raw value before
        // trimming: l_french and seven tabs make 15 characters and pass, an eighth tab makes 16
        // and the whole value is passed over.
        std::optional<std::wstring> variable;
        // nullopt means that no user folder is given at all, which differs from a folder without
        // the file; that case has its own test below.
        std::optional<std::string> settings;  // settings.txt in the user folder
        // Stands for the text plugin named in the case names. Without it Chinese, Japanese and
        // Korean from Steam or Windows are ignored, but the override can still choose them.
        bool cjk = false;
        // Steam's name comes first, then the Windows one. An empty string means that source has
        // nothing to say.
        SystemLanguages system;
        Language language;
        const char* source;
    } cases[] = {
        {"override beats all",
         Language::korean,
         L"fr",
         "language=\"l_german\"",
         true,
         {"japanese", "ja-JP"},
         Language::korean,
         "--lang"},
        {"variable in the game's form",
         std::nullopt,
         L" L_French\r",
         "language=\"l_german\"",
         true,
         {"japanese", "ja-JP"},
         Language::french,
         "TREVN_LANGUAGE"},
        {"variable of 15 characters",
         std::nullopt,
         L"l_french\t\t\t\t\t\t\t",
         std::nullopt,
         false,
         {},
         Language::french,
         "TREVN_LANGUAGE"},
        {"variable of 16 characters passed over",
         std::nullopt,
         L"l_french\t\t\t\t\t\t\t\t",
         "language=\"l_german\"",
         false,
         {},
         Language::german,
         "settings.txt"},
        {"unknown variable passed over",
         std::nullopt,
         L"klingon",
         "language=\"l_german\"",
         false,
         {},
         Language::german,
         "settings.txt"},
        {"empty variable passed over",
         std::nullopt,
         L"",
         std::nullopt,
         false,
         {},
         Language::english,
         "default"},
        {"settings names English",
         std::nullopt,
         std::nullopt,
         "language=\"l_english\"",
         false,
         {},
         Language::english,
         "settings.txt"},
        {"settings without a language line",
         std::nullopt,
         std::nullopt,
         "size=1\n",
         false,
         {},
         Language::english,
         "default"},
        {"no user folder",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         false,
         {},
         Language::english,
         "default"},
        {"Steam's Chinese after English settings with the text plugin",
         std::nullopt,
         std::nullopt,
         "language=\"l_english\"",
         true,
         {"tchinese", "en-US"},
         Language::chinese_traditional,
         "Steam"},
        {"Steam's Chinese without the text plugin",
         std::nullopt,
         std::nullopt,
         "language=\"l_english\"",
         false,
         {"tchinese", "zh-TW"},
         Language::english,
         "settings.txt"},
        {"settings beat Steam's Chinese",
         std::nullopt,
         std::nullopt,
         "language=\"l_french\"",
         true,
         {"schinese", ""},
         Language::french,
         "settings.txt"},
        {"Windows with the text plugin",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         true,
         {"english", "zh-HK"},
         Language::chinese_traditional,
         "Windows"},
        {"Windows without the text plugin",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         false,
         {"", "ja-JP"},
         Language::english,
         "default"},
        {"Steam's Polish without the flag",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         false,
         {" polish ", ""},
         Language::polish,
         "Steam"},
        {"Windows' Japanese before Steam's Polish",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         true,
         {"polish", "ja-JP"},
         Language::japanese,
         "Windows"},
        {"settings beat Steam's Polish",
         std::nullopt,
         std::nullopt,
         "language=\"l_spanish\"",
         false,
         {"polish", ""},
         Language::spanish,
         "settings.txt"},
        {"language line within the first 64 KiB of a larger file",
         std::nullopt,
         std::nullopt,
         "language=\"l_german\"\n" + padding,
         false,
         {},
         Language::german,
         "settings.txt"},
        {"language line beyond the first 64 KiB",
         std::nullopt,
         std::nullopt,
         padding + "\nlanguage=\"l_german\"\n",
         false,
         {},
         Language::english,
         "default"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both guards need names: an unnamed temporary would be destroyed at the end of its own
        // statement, before pick_language runs. They are cleared at the end of each pass, also for
        // the cases that set nothing.
        const ScopedOverride forced(c.override_language);
        const ScopedLanguageVariable variable(c.variable);
        // Declared outside the if so that the folder outlives the call to pick_language, which
        // reads the file in it.
        TempFolder user;
        // Stays empty when the case has no settings, and pick_language takes an empty path as no
        // user folder.
        std::filesystem::path user_folder;
        if (c.settings) {
            user.write(L"settings.txt", *c.settings);
            user_folder = user.path();
        }
        const LanguageChoice choice = pick_language(user_folder, c.cjk, c.system);
        EXPECT_EQ(choice.language, c.language);
        EXPECT_EQ(choice.source, c.source);
    }
}

// A folder that exists but holds no settings.txt must not end the search: the choice moves on to
// Steam.
TEST(Language, UnreadableSettingsFileIsPassedOver) {
    TempFolder user;  // no settings.txt in it
    // Removes a value the test process may have inherited, which would otherwise win over Steam.
    // No override guard is needed, since the guards above clear theirs.
    const ScopedLanguageVariable variable(std::nullopt);
    const LanguageChoice choice = pick_language(user.path(), false, {"polish", ""});
    EXPECT_EQ(choice.language, Language::polish);
    EXPECT_EQ(choice.source, "Steam");
}

// The answer differs between machines, so only its form is checked: ASCII characters and at most
// 84 of them. An empty name passes too.
TEST(Language, WindowsLanguageIsAscii) {
    const SystemLanguages system = read_system_languages();
    for (const char c : system.windows) {
        // Plain char may be signed, in which case a byte above 0x7F would be negative and slip
        // under 128 without the cast.
        EXPECT_LT(static_cast<unsigned char>(c), 128u) << system.windows;
    }
    EXPECT_LT(system.windows.size(), 85u);
}

}  // namespace
}  // namespace trevn::i18n
