#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/formats/manifest.h"
#include "core/formats/settings_schema.h"

namespace trevn::i18n {

// One finding of the check of a plugin's translations/ folder. The texts stay English.
struct TranslationProblem {
    std::string file;        // relative to the plugin folder, "/" between parts: "translations" or
                             // "translations/<name>"
    std::uint32_t line = 0;  // 0 when it concerns the whole file
    std::string text;
    bool counts_as_problem = true;  // false: only a note
};

// The plugin's texts a translation file can translate, distinct and non-empty, in the order
// they first appear: the description, each module's name, description and group, then
// (with a schema) each setting's label, description, group and option labels.
std::vector<std::string> collect_plugin_texts(const Manifest& manifest,
                                              const SettingsSchema* schema);

// Judges <plugin folder>/translations against the plugin's texts: entries that are no
// translation files of a language Trevn shows, files that cannot be read or parsed, entries
// whose English text is not a text of the plugin, and missing texts and languages. Missing
// translations are problems only when missing_counts is set, otherwise notes. Findings come
// in the order of the sorted folder entries, then the missing languages.
std::vector<TranslationProblem> check_plugin_translations(
    const std::filesystem::path& plugin_folder, const std::vector<std::string>& texts,
    bool missing_counts);

}  // namespace trevn::i18n
