#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace trevn::i18n {

// The languages plugin texts and messages can be shown in.
enum class Language : std::uint32_t {
    english = 0,
    french = 1,
    german = 2,
    spanish = 3,
    chinese_simplified = 4,
    chinese_traditional = 5,
    japanese = 6,
    korean = 7,
    polish = 8,
};

// "en", "fr", "de", "es", "zh-Hans", "zh-Hant", "ja", "ko", "pl"; "en" for any value outside
// the table.
const char* language_code(Language language);

// The player's language for this start and where it came from: "--lang", "TREVN_LANGUAGE",
// "settings.txt", "Steam", "Windows" or "default".
struct LanguageChoice {
    Language language = Language::english;
    std::string source;
};

// What the system says at the moment of the choice. Both are empty when not available.
struct SystemLanguages {
    std::string steam;    // Steam's client language from the registry, such as "schinese"
    std::string windows;  // the user's UI locale name such as "zh-TW", non-ASCII units as '?'
};

// The process-wide override that wins over every other source (the manager's --lang);
// nothing clears it. Set it before the choice runs.
void set_language_override(std::optional<Language> language);

// A language name as a player or the game writes it: a code ("fr", "zh_Hans", ...) or the
// game's name ("l_french"), any ASCII case, blanks around it allowed.
std::optional<Language> language_from_game_setting(std::string_view text);

// The language named by the first language line of the game's settings.txt, only in the
// game's own "l_..." form.
std::optional<Language> read_settings_language(std::string_view text);

// Steam's names of the Chinese, Japanese and Korean client languages.
std::optional<Language> language_from_steam(std::string_view text);

// A Windows locale name of Chinese, Japanese or Korean.
std::optional<Language> language_from_windows(std::string_view text);

SystemLanguages read_system_languages();

// The choice from the override, TREVN_LANGUAGE, the game's settings.txt in the user folder
// (skipped when the folder is empty), then the system languages. Chinese, Japanese and
// Korean come from Steam or Windows only when cjk_text_plugin_loads, since the game cannot
// show them without that plugin.
LanguageChoice pick_language(const std::filesystem::path& user_folder, bool cjk_text_plugin_loads,
                             const SystemLanguages& system);

// pick_language with the system languages read now. Called once per start.
LanguageChoice choose_language(const std::filesystem::path& user_folder,
                               bool cjk_text_plugin_loads);

}  // namespace trevn::i18n
