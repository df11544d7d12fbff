#pragma once
// The plugins' own texts (setting labels, descriptions, option names) in the overlay's language
// when the player chose one for the overlay other than the game's: read from each plugin's
// translation file, since the loader translates only into the game's language. Loaded when the
// language is chosen, off the game's frame; read by the frame.
#include <filesystem>
#include <string>

#include "core/formats/language.h"

namespace overlay {

// Reads translations/<code>.toml of every plugin folder in `plugins_folder` (trevn/plugins) for
// the language, replacing what was loaded before; English, or a folder that cannot be read,
// leaves none (every text then shows in English).
void load_plugin_texts(const std::filesystem::path& plugins_folder,
                       trevn::i18n::Language language);

// The plugin's translation of the English text into the language loaded last; the English
// text itself when that plugin has none for it, or when nothing was loaded for `language`.
std::string plugin_text(const std::string& plugin, const std::string& english,
                        trevn::i18n::Language language);

// Forgets what was loaded; for the tests.
void reset_plugin_texts();

}  // namespace overlay
