#pragma once
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/image/game_image.h"
#include "core/plan/mod_plugins.h"
#include "core/plan/playset.h"
#include "core/plan/plugin_folder.h"

namespace trevn {

// One folder of trevn/plugins/.
struct LocalPlugin {
    std::filesystem::path folder;
    std::string name;  // the manifest's id, or the folder's own name without a manifest
    PluginEntry entry;
};

// One plugin of an enabled mod with its folder as read through the scan's held folder.
struct InventoryModPlugin {
    ModPlugin plugin;
    PluginEntry entry;
};

// One fingerprint folder below an id folder of the approved copies.
struct ApprovedCopy {
    std::string id;    // the id folder's name, without case (approved_folder_key)
    std::string hash;  // the folder's name, without case
    std::filesystem::path folder;
    std::optional<PluginEntry> entry;  // only when the copy was read
    bool broken = false;               // fingerprinted, and its fingerprint is not its name
};

// Every plugin folder a start could load, each read once against the game: the loader's own
// plugins, the plugins of enabled mods and the approved copies. Built once per start; only
// read afterwards, apart from drop_parsed_data.
struct PluginInventory {
    std::filesystem::path trevn_folder;
    std::filesystem::path user_folder;
    std::filesystem::path plugins_folder;
    std::vector<LocalPlugin> local_plugins;
    Playset playset;
    std::vector<std::string> mod_notes;
    std::vector<InventoryModPlugin> mod_plugins;
    std::vector<std::filesystem::path> approved_folders;
    std::vector<ApprovedCopy> approved_copies;

    const ApprovedCopy* find_copy(std::string_view id, std::string_view hash) const;
    // A copy of that id and fingerprint exists and its files are as they were made.
    bool copy_is_sound(std::string_view id, std::string_view hash) const;
    // The files behind plugin id approved with fingerprint hash: the copy's entry when it was
    // read, else the entry of the mod plugin whose folder has that fingerprint; null when
    // neither.
    const PluginEntry* find_source(std::string_view id, std::string_view hash) const;
    // Installed at all: a local plugin of that name or a mod plugin of that id.
    bool has_plugin_id(std::string_view id) const;
    std::set<std::string> folder_plugin_ids() const;
    // Frees the parsed symbols and their verification once they are no longer needed.
    void drop_parsed_data();
};

// Never fails: every problem ends up inside an entry, a note or a flag. With close_later, the
// handles of the files read in the local plugin folders go there instead of being closed now
// (start-up closes them once the game runs).
PluginInventory take_inventory(const std::filesystem::path& trevn_folder,
                               const std::filesystem::path& user_folder, const GameImage& image,
                               DeferredCloses* close_later = nullptr);

}  // namespace trevn
