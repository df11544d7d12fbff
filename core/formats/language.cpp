/*
 * Settles the language for a start by asking sources in a fixed order and stopping at the first
 * usable answer. Small parsers turn each source's own spelling into a Language and give none for a
 * name they do not know, so an unknown name falls through to the next source instead of raising an
 * error. choose_language reads the system languages and hands them to pick_language, which takes
 * them as an argument and so can be run with made-up values. The only shared state is the atomic
 * override, which pick_language reads once, before the other sources.
 */
#include "core/formats/language.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <utility>

#include "core/base/text.h"
#include "core/base/unique_handle.h"

namespace trevn::i18n {
namespace {

// The settings.txt reading looks only at the start of the file: the language line is near
// the top, and the game's file never grows anywhere near this size.
constexpr DWORD kSettingsReadLimit = 65536;

// -1 while no override is set, else the language's value.
std::atomic<std::int32_t> g_override{-1};

// The result is a view into the caller's text, so it must not outlive that text. '\r' is dropped
// only at the end, where a line cut at '\n' from a CRLF file still carries one.
std::string_view trim_name(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// Changes only the bytes A to Z, whatever the C locale is, so the bytes of a UTF-8 character pass
// through unchanged.
std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// Whether name is prefix exactly, or prefix followed by "-" and anything.
bool is_or_extends(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix)) return false;
    // The size test comes first and keeps the index in range. With prefix "zh", both "zh" and
    // "zh-tw" match, while "zhx" does not.
    return name.size() == prefix.size() || name[prefix.size()] == '-';
}

// The first bytes of a file, at most limit of them; none when it cannot be opened. A read
// that fails midway gives what was read until then.
std::optional<std::string> read_file_start(const std::filesystem::path& path, DWORD limit) {
    // Sharing for read, write and delete lets another program keep the file open, save it or
    // replace it during the read.
    const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::nullopt;
    std::string bytes(limit, '\0');
    DWORD total = 0;
    // ReadFile may deliver fewer bytes than asked, so the loop goes on until the limit is reached;
    // success with 0 bytes means the end of the file.
    while (total < limit) {
        DWORD got = 0;
        if (!ReadFile(file.get(), bytes.data() + total, limit - total, &got, nullptr) || got == 0) {
            break;
        }
        total += got;
    }
    // Cuts off the zero fill behind the bytes that were really read.
    bytes.resize(total);
    return bytes;
}

std::optional<Language> language_from_environment() {
    // Room for 15 characters and the terminator: a longer value does not fit and is passed
    // over (the call then answers the size it would need, 17 or more).
    wchar_t buffer[16] = {};
    const DWORD length = GetEnvironmentVariableW(L"TREVN_LANGUAGE", buffer, 16);
    // Length 0 stands for a variable that is unset or empty. A value that fits but names no known
    // language also gives none, and pick_language then moves on.
    if (length < 1 || length > 15) return std::nullopt;
    return language_from_game_setting(utf8_from_wide(std::wstring_view(buffer, length)));
}

}  // namespace

const char* language_code(Language language) {
    switch (language) {
        case Language::french:
            return "fr";
        case Language::german:
            return "de";
        case Language::spanish:
            return "es";
        case Language::chinese_simplified:
            return "zh-Hans";
        case Language::chinese_traditional:
            return "zh-Hant";
        case Language::japanese:
            return "ja";
        case Language::korean:
            return "ko";
        case Language::polish:
            return "pl";
        default:
            return "en";
    }
}

void set_language_override(std::optional<Language> language) {
    // None is stored as -1, which pick_language takes as no override. The enum's values start at
    // 0, so a real language cannot be mistaken for it.
    g_override.store(language ? static_cast<std::int32_t>(*language) : -1);
}

std::optional<Language> language_from_game_setting(std::string_view text) {
    std::string name = ascii_lower(trim_name(text));
    // With '_' turned into '-' after lowering, one table row serves several spellings: "zh_Hans"
    // becomes "zh-hans" and "L_French" becomes "l-french". The table must therefore hold
    // lower-case names with hyphens.
    for (char& c : name) {
        if (c == '_') c = '-';
    }
    static constexpr std::array<std::pair<std::string_view, Language>, 13> kNames = {{
        {"en", Language::english},
        {"l-english", Language::english},
        {"fr", Language::french},
        {"l-french", Language::french},
        {"de", Language::german},
        {"l-german", Language::german},
        {"es", Language::spanish},
        {"l-spanish", Language::spanish},
        {"zh-hans", Language::chinese_simplified},
        {"zh-hant", Language::chinese_traditional},
        {"ja", Language::japanese},
        {"ko", Language::korean},
        {"pl", Language::polish},
    }};
    // The whole name has to match, so "fr-FR" gives none although "fr" is known.
    for (const auto& [known, language] : kNames) {
        if (name == known) return language;
    }
    return std::nullopt;
}

std::optional<Language> read_settings_language(std::string_view text) {
    // A UTF-8 byte order mark left in place would keep the first line from starting with
    // "language".
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    for (;;) {
        // On a last line without a line feed, end is npos and substr takes all that remains, so
        // that line is read too before the loop stops.
        const std::size_t end = text.find('\n');
        const std::string_view line = trim_name(text.substr(0, end));
        if (line.starts_with("language")) {
            std::string_view rest = line.substr(8);
            while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) {
                rest.remove_prefix(1);
            }
            // A longer key such as "language_x" also passes the prefix test above, but its rest
            // starts with "_x" and not '=', so the search goes on with the next line.
            if (rest.starts_with('=')) {
                std::string_view value = rest.substr(1);
                while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
                    value.remove_prefix(1);
                }
                // The size test keeps a lone quote from counting as both the opening and the
                // closing one. For language="l_french" the value becomes l_french.
                if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                    value = value.substr(1, value.size() - 2);
                }
                // The first line with "language" and '=' decides, and later ones are not looked
                // at. The "l_" test is case-sensitive and keeps out plain codes: "fr" gives none
                // here, though language_from_game_setting would accept it.
                if (value.size() >= 2 && value.starts_with("l_")) {
                    return language_from_game_setting(value);
                }
                return std::nullopt;
            }
        }
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return std::nullopt;
}

std::optional<Language> language_from_steam(std::string_view text) {
    // Blanks around the name are dropped, but case counts: "Japanese" gives none.
    const std::string_view name = trim_name(text);
    if (name == "schinese") return Language::chinese_simplified;
    if (name == "tchinese") return Language::chinese_traditional;
    if (name == "japanese") return Language::japanese;
    if (name == "koreana" || name == "korean") return Language::korean;
    return std::nullopt;
}

std::optional<Language> language_from_windows(std::string_view text) {
    const std::string name = ascii_lower(trim_name(text));
    if (is_or_extends(name, "ja")) return Language::japanese;
    if (is_or_extends(name, "ko")) return Language::korean;
    if (is_or_extends(name, "zh")) {
        // The Traditional Chinese forms have to be tried before the fallback below, which takes
        // every other "zh" name. "zh-Hant-TW" matches "zh-hant", while "zh-CN" and plain "zh" end
        // up as simplified.
        for (const std::string_view traditional : {"zh-hant", "zh-tw", "zh-hk", "zh-mo"}) {
            if (is_or_extends(name, traditional)) return Language::chinese_traditional;
        }
        return Language::chinese_simplified;
    }
    return std::nullopt;
}

SystemLanguages read_system_languages() {
    SystemLanguages system;
    wchar_t steam[64] = {};
    // The registry call counts in bytes, not characters. A value too long for the buffer makes the
    // call fail, and steam then stays empty.
    DWORD size = sizeof steam;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Valve\\Steam", L"Language", RRF_RT_REG_SZ,
                     nullptr, steam, &size) == ERROR_SUCCESS) {
        system.steam = utf8_from_wide(steam);
    }
    wchar_t locale[LOCALE_NAME_MAX_LENGTH] = {};
    const int length = LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), locale,
                                        LOCALE_NAME_MAX_LENGTH, 0);
    // The length includes the terminator, so the loop stops one short of it. 0 means the call
    // failed, and windows stays empty.
    if (length > 1) {
        for (int i = 0; i < length - 1; ++i) {
            system.windows.push_back(locale[i] < 128 ? static_cast<char>(locale[i]) : '?');
        }
    }
    return system;
}

LanguageChoice pick_language(const std::filesystem::path& user_folder, bool cjk_text_plugin_loads,
                             const SystemLanguages& system) {
    const std::int32_t forced = g_override.load();
    if (forced >= 0) return {static_cast<Language>(forced), "--lang"};

    if (const auto language = language_from_environment()) return {*language, "TREVN_LANGUAGE"};

    bool english_in_settings = false;
    if (!user_folder.empty()) {
        if (const auto text = read_file_start(user_folder / L"settings.txt", kSettingsReadLimit)) {
            if (const auto language = read_settings_language(*text)) {
                // English in settings.txt does not end the search, since the system languages
                // below may still name another one. It is only remembered, so that the final
                // fallback can report where English came from.
                if (*language != Language::english) return {*language, "settings.txt"};
                english_in_settings = true;
            }
        }
    }

    if (cjk_text_plugin_loads) {
        // Steam goes before Windows: with "schinese" from Steam and "ja-JP" from Windows, the
        // choice is simplified Chinese.
        if (const auto language = language_from_steam(system.steam)) return {*language, "Steam"};
        if (const auto language = language_from_windows(system.windows)) {
            return {*language, "Windows"};
        }
    }
    // Polish stands outside the block above because it does not depend on the plugin. It comes
    // after that block, so with the plugin loading and Windows set to Japanese, Japanese wins over
    // Polish from Steam.
    if (trim_name(system.steam) == "polish") return {Language::polish, "Steam"};
    return {Language::english, english_in_settings ? "settings.txt" : "default"};
}

LanguageChoice choose_language(const std::filesystem::path& user_folder,
                               bool cjk_text_plugin_loads) {
    return pick_language(user_folder, cjk_text_plugin_loads, read_system_languages());
}

}  // namespace trevn::i18n
