#pragma once
// The manager's own edits of trevn.toml and of a plugin's values file, made while the game is
// not running: the core's writers, with every failure handed back to the player.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/manifest.h"
#include "core/formats/retired_move.h"
#include "core/formats/settings_schema.h"
#include "core/formats/trevn_toml.h"

namespace trevn::manager {

// Adds the value to, or removes it from, one list of trevn.toml, leaving the rest of the
// text as it is. False with error when the file was not changed.
bool write_module_switch(const std::filesystem::path& trevn_toml_path, std::string_view key,
                         std::string_view value, bool add, std::string& error);

// Moves what one plugin's retired settings mean into trevn.toml before the manager writes
// its values file, as a start would. A refusal is settled false with a note of level 2.
std::vector<LogNote> move_retired_settings(const Manifest& manifest, const SettingsSchema& schema,
                                           const std::filesystem::path& values_path,
                                           const std::filesystem::path& trevn_toml_path,
                                           bool* trevn_toml_written, bool* settled);

// The same with trevn.toml already read (and changed as the move changes it). An empty
// record path, or writes not allowed, keeps no record of moved values.
std::vector<LogNote> move_plugin_retired_settings(
    const Manifest& manifest, const SettingsSchema& schema,
    const std::filesystem::path& values_path, const std::filesystem::path& trevn_toml_path,
    TrevnToml& toml, bool writes_allowed, bool* trevn_toml_written,
    const std::filesystem::path& record_path, bool* settled);

}  // namespace trevn::manager
