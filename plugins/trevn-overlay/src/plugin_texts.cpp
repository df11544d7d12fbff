/*
 * Keeps the plugins' translations for one language in a table shared behind a mutex, from plugin
 * id to English text to translated text. Loading reads the folders into a table of its own without
 * the lock, then swaps it in together with its language, so a lookup meets either the old table or
 * the new one, whole. A lookup that finds no match at some step gives back the English text.
 */
#include "plugin_texts.h"

#include <map>
#include <mutex>
#include <optional>
#include <system_error>

#include "core/base/text.h"
#include "core/formats/translations.h"

namespace overlay {
namespace {

// At most this many plugin folders are read: a folder full of other things costs no more.
constexpr std::size_t kMaxPluginFolders = 1024;

struct LoadedTexts {
    std::mutex mutex;
    std::optional<trevn::i18n::Language> language;
    std::map<std::string, std::map<std::string, std::string>> by_plugin;
};

LoadedTexts& loaded() {
    static LoadedTexts texts;
    return texts;
}

}  // namespace

void load_plugin_texts(const std::filesystem::path& plugins_folder,
                       trevn::i18n::Language language) {
    std::map<std::string, std::map<std::string, std::string>> by_plugin;
    const std::string code = trevn::i18n::language_code(language);
    if (code != "en" && !plugins_folder.empty()) {
        std::error_code error;
        std::filesystem::directory_iterator folders(plugins_folder, error);
        std::size_t seen = 0;
        for (; !error && folders != std::filesystem::directory_iterator() &&
               seen < kMaxPluginFolders;
             folders.increment(error), ++seen) {
            // Kept apart from `error`: an entry whose kind cannot be read is passed over, while an
            // error of the walk itself ends the loop.
            std::error_code kind_error;
            if (!folders->is_directory(kind_error)) continue;
            // A local plugin's folder is named by its id.
            const std::string id = trevn::utf8_from_wide(folders->path().filename().wstring());
            trevn::TranslationsResult read = trevn::load_plugin_translations(folders->path(), code);
            if (read.translations) by_plugin.emplace(id, std::move(read.translations->texts));
        }
    }
    LoadedTexts& texts = loaded();
    // Language and table change under one lock, because plugin_text compares the language before
    // it looks into the table.
    const std::lock_guard hold(texts.mutex);
    texts.language = language;
    texts.by_plugin = std::move(by_plugin);
}

std::string plugin_text(const std::string& plugin, const std::string& english,
                        trevn::i18n::Language language) {
    LoadedTexts& texts = loaded();
    const std::lock_guard hold(texts.mutex);
    // An empty optional equals no language, so English comes back before the first load and after
    // a reset.
    if (texts.language != language) return english;
    const auto found = texts.by_plugin.find(plugin);
    if (found == texts.by_plugin.end()) return english;
    const auto text = found->second.find(english);
    return text != found->second.end() ? text->second : english;
}

void reset_plugin_texts() {
    LoadedTexts& texts = loaded();
    const std::lock_guard hold(texts.mutex);
    texts.language.reset();
    texts.by_plugin.clear();
}

}  // namespace overlay
