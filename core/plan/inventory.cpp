/*
 * Gathers plugin folders from three places into one PluginInventory: the loader's plugins folder,
 * the enabled mods and the approved copies. take_inventory fills the mod plugins before it looks
 * at the copies, because examine_copy compares each copy with them to decide whether it must be
 * hashed and read. The lookups then search the filled lists by id and hash, and the pointers they
 * return go into those lists, so they hold only while the lists stay unchanged.
 */
#include "core/plan/inventory.h"

#include <algorithm>
#include <optional>

#include "core/base/text.h"
#include "core/formats/files.h"
#include "core/plan/approved_copies.h"
#include "core/plan/held_folder.h"
#include "core/plan/trust_toml.h"

namespace trevn {
namespace {

std::string last_name(const std::filesystem::path& folder) {
    return utf8_from_wide(folder.filename().native());
}

// Clears the symbols and their check only; the manifest and the rest of the entry stay usable.
void drop_parsed(PluginEntry& entry) {
    entry.symbols.reset();
    entry.symbol_check = SymbolCheck{};
}

// Settles the cheap questions first: a copy is fingerprinted only when some mod plugin has its id
// and trust.toml approves exactly its hash. Otherwise it comes back without an entry, and broken
// stays false because nothing was compared.
ApprovedCopy examine_copy(const std::filesystem::path& folder, std::string id,
                          const std::vector<InventoryModPlugin>& mod_plugins,
                          const TrustToml& trust, const GameImage& image) {
    ApprovedCopy copy;
    copy.id = std::move(id);
    copy.hash = approved_folder_key(last_name(folder));
    copy.folder = folder;

    bool claimed = false;
    bool same_as_mod = false;
    for (const InventoryModPlugin& mod : mod_plugins) {
        if (mod.plugin.id != copy.id) continue;
        claimed = true;
        // An empty mod hash matches nothing. The loop goes on after a match, since several mods
        // can carry the same id and a later one may have the copy's hash.
        if (!mod.plugin.hash.empty() && mod.plugin.hash == copy.hash) same_as_mod = true;
    }
    // A trust file with an error approves nothing, so every copy then returns unread.
    const Approval* approval = trust.error.empty() ? trust.find(copy.id) : nullptr;
    const bool approved = approval != nullptr && approval->hash == copy.hash;
    // Copies nobody can load are neither hashed nor read.
    if (!claimed || !approved) return copy;

    const HeldFolder held(folder);
    // copy.hash was taken from the folder's name, so a file changed since the copy was made shows
    // as a mismatch, and the copy then gets no entry.
    copy.broken = held.fingerprint.hash != copy.hash;
    // A copy with the mod's current files is described by the mod's own entry.
    if (!copy.broken && !same_as_mod) copy.entry = read_plugin_folder(held, image);
    return copy;
}

}  // namespace

// Both parts are compared exactly with keys made by approved_folder_key, so callers must pass them
// in that form.
const ApprovedCopy* PluginInventory::find_copy(std::string_view id, std::string_view hash) const {
    for (const ApprovedCopy& copy : approved_copies) {
        if (copy.id == id && copy.hash == hash) return &copy;
    }
    return nullptr;
}

bool PluginInventory::copy_is_sound(std::string_view id, std::string_view hash) const {
    const ApprovedCopy* copy = find_copy(id, hash);
    return copy != nullptr && !copy->broken;
}

// A copy that was skipped, is broken or equals a mod's current files has no entry, so the search
// goes on to the mod plugins. A copy with the same id and hash as a mod's folder is thus answered
// with the mod's entry.
const PluginEntry* PluginInventory::find_source(std::string_view id, std::string_view hash) const {
    if (const ApprovedCopy* copy = find_copy(id, hash); copy != nullptr && copy->entry) {
        return &*copy->entry;
    }
    for (const InventoryModPlugin& mod : mod_plugins) {
        if (mod.plugin.id == id && !mod.plugin.hash.empty() && mod.plugin.hash == hash) {
            return &mod.entry;
        }
    }
    return nullptr;
}

// Approved copies do not count: one left behind by a removed mod does not make its id installed.
bool PluginInventory::has_plugin_id(std::string_view id) const {
    return std::any_of(local_plugins.begin(), local_plugins.end(),
                       [id](const LocalPlugin& local) { return local.name == id; }) ||
           std::any_of(mod_plugins.begin(), mod_plugins.end(),
                       [id](const InventoryModPlugin& mod) { return mod.plugin.id == id; });
}

std::set<std::string> PluginInventory::folder_plugin_ids() const {
    std::set<std::string> ids;
    for (const LocalPlugin& local : local_plugins) ids.insert(local.name);
    return ids;
}

// Pointers from find_source stay valid, but the entries behind them lose their symbols, so this
// must come after the last use of those.
void PluginInventory::drop_parsed_data() {
    for (LocalPlugin& local : local_plugins) drop_parsed(local.entry);
    for (InventoryModPlugin& mod : mod_plugins) drop_parsed(mod.entry);
    for (ApprovedCopy& copy : approved_copies) {
        if (copy.entry) drop_parsed(*copy.entry);
    }
}

PluginInventory take_inventory(const std::filesystem::path& trevn_folder,
                               const std::filesystem::path& user_folder, const GameImage& image,
                               DeferredCloses* close_later) {
    PluginInventory inventory;
    inventory.trevn_folder = trevn_folder;
    inventory.user_folder = user_folder;
    inventory.plugins_folder = trevn_folder / L"plugins";

    for (const std::filesystem::path& folder : list_subfolders(inventory.plugins_folder)) {
        LocalPlugin local;
        local.folder = folder;
        local.entry = read_plugin_folder(folder, image, close_later);
        local.name =
            local.entry.manifest.manifest ? local.entry.manifest.manifest->id : last_name(folder);
        inventory.local_plugins.push_back(std::move(local));
    }

    // The scan holds each plugin folder only while the callback runs: the entry is read
    // from exactly the bytes that were fingerprinted.
    std::vector<PluginEntry> entries;
    // The loop below pairs entries[i] with discovery.plugins[i], so the callback must add exactly
    // one entry per call; skipping one would give every later plugin its neighbour's entry.
    ModDiscovery discovery =
        scan_mod_plugins(user_folder, [&](const ModPlugin&, const HeldFolder& held) {
            entries.push_back(read_plugin_folder(held, image));
        });
    inventory.playset = std::move(discovery.playset);
    inventory.mod_notes = std::move(discovery.notes);
    for (std::size_t i = 0; i < discovery.plugins.size(); ++i) {
        InventoryModPlugin mod;
        mod.plugin = std::move(discovery.plugins[i]);
        if (i < entries.size()) mod.entry = std::move(entries[i]);
        inventory.mod_plugins.push_back(std::move(mod));
    }

    // trust.toml matters only to approved copies: without any, it is not read.
    std::optional<TrustToml> trust;
    // Two levels: a folder per id, and in it a folder per fingerprint. An id folder without copies
    // is still listed in approved_folders.
    for (const std::filesystem::path& id_folder : list_subfolders(approved_root(trevn_folder))) {
        inventory.approved_folders.push_back(id_folder);
        const std::string id = approved_folder_key(last_name(id_folder));
        for (const std::filesystem::path& folder : list_subfolders(id_folder)) {
            if (!trust) trust = read_trust_toml(trevn_folder / L"trust.toml");
            inventory.approved_copies.push_back(
                examine_copy(folder, id, inventory.mod_plugins, *trust, image));
        }
    }
    return inventory;
}

}  // namespace trevn
