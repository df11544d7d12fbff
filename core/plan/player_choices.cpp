/*
 * Gathers what the player has decided before a start is planned: trevn.toml, trust.toml, the
 * record of moved retired settings, and the raw settings.toml of certain plugins. The one-argument
 * overload reads trevn.toml and hands it to the other, which does the rest. That one walks the
 * inventory's local plugins, mod plugins and approved copies in turn and feeds each id with
 * retired settings to one shared helper. The inventory must therefore be filled first.
 */
#include "core/plan/player_choices.h"

#include <utility>

#include "core/formats/files.h"
#include "core/formats/player_settings.h"
#include "core/plan/inventory.h"
#include "core/plan/plugin_folder.h"

namespace trevn {
namespace {

// A schema that parsed but does not fit the manifest still counts here, because settings_ok is not
// asked.
bool has_retired_settings(const PluginEntry& entry) {
    return entry.manifest.manifest.has_value() && entry.settings.has_value() &&
           !entry.settings->retired.empty();
}

// The first visit of an id wins; values files are read only for plugins that need them.
void read_values_file(PlayerChoices& choices, const std::filesystem::path& trevn_folder,
                      const std::string& id) {
    if (choices.settings_texts.contains(id)) return;
    // The key is created before the read, so a missing or unreadable file also counts as visited.
    // If a local plugin and an approved copy share an id, the second visit returns at once.
    std::optional<std::string>& text = choices.settings_texts[id];
    std::string read_text;
    const FileRead read =
        read_text_file_state(plugin_data_folder(trevn_folder, id) / L"settings.toml", read_text);
    if (read.state == FileReadState::read) {
        text = std::move(read_text);
    } else if (read.state == FileReadState::too_large) {
        choices.settings_unreadable[id] = "it is larger than 16 MB";
    } else if (read.state == FileReadState::unreadable) {
        choices.settings_unreadable[id] =
            "it cannot be read (error " + std::to_string(read.error) + ")";
    }
}

}  // namespace

PlayerChoices load_player_choices(const PluginInventory& inventory) {
    return load_player_choices(inventory, read_trevn_toml(inventory.trevn_folder / L"trevn.toml"));
}

PlayerChoices load_player_choices(const PluginInventory& inventory, TrevnToml trevn_toml) {
    PlayerChoices choices;
    choices.trevn_toml = std::move(trevn_toml);
    choices.trust = read_trust_toml(inventory.trevn_folder / L"trust.toml");
    choices.retired_moved = read_retired_moved(retired_moved_path(inventory.trevn_folder));
    for (const LocalPlugin& local : inventory.local_plugins) {
        if (has_retired_settings(local.entry)) {
            read_values_file(choices, inventory.trevn_folder, local.name);
        }
    }
    for (const InventoryModPlugin& mod : inventory.mod_plugins) {
        if (has_retired_settings(mod.entry)) {
            read_values_file(choices, inventory.trevn_folder, mod.plugin.id);
        }
    }
    for (const ApprovedCopy& copy : inventory.approved_copies) {
        if (copy.entry && has_retired_settings(*copy.entry)) {
            read_values_file(choices, inventory.trevn_folder, copy.id);
        }
    }
    return choices;
}

}  // namespace trevn
