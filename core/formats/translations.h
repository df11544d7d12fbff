#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace trevn {

// The codes that have a translation file, in this order: "fr", "de", "es", "zh-Hans",
// "zh-Hant", "ja", "ko", "pl". English has none: the plugins' own texts are English.
std::span<const std::string_view> translation_codes();

// One plugin's translations/<code>.toml.
struct PluginTranslations {
    bool checked = false;                        // status "checked"; false for "draft"
    std::map<std::string, std::string> texts;    // English text -> translation
    std::map<std::string, std::uint32_t> lines;  // English text -> line of its key
};

// translations only when the file was read and every check passed; error and line tell
// the first problem. No file at all is no problem.
struct TranslationsResult {
    std::optional<PluginTranslations> translations;
    std::string error;
    std::uint32_t line = 0;
};

// Reads <plugin folder>/translations/<code>.toml. A code without a translation file ("en"),
// a missing file, or anything but a regular file there gives an empty result.
TranslationsResult load_plugin_translations(const std::filesystem::path& plugin_folder,
                                            std::string_view code);

TranslationsResult parse_plugin_translations(std::string_view text);

// The text in double quotes, cut to at most 60 bytes at a character boundary with "..."
// added when longer; for naming an English text in a message.
std::string short_quote(std::string_view text);

}  // namespace trevn
