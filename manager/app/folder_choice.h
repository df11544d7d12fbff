#pragma once
#include <filesystem>
#include <optional>

#include "core/formats/language.h"

namespace trevn::manager {

// What the in-game overlay's settings in a game folder (its settings.toml and the player's
// values in trevn/data/trevn-overlay) say. Nothing when they cannot be read or name nothing.

// The language of the overlay's `language` setting; none for "game".
std::optional<i18n::Language> overlay_language_setting(const std::filesystem::path& game_folder);

// The player's answer to the release question: `release_check` "on" or "off".
std::optional<bool> overlay_release_answer(const std::filesystem::path& game_folder);

}  // namespace trevn::manager
