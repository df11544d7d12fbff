// The approval of a mod's plugin from the manager: the mods are read again, and only the
// very files the player was shown are approved.
#include "manager/install/mod_approval.h"

#include <set>

#include "core/plan/approved_copies.h"
#include "core/plan/mod_plugins.h"
#include "manager/environment/diagnosis.h"
#include "ui/i18n/texts.h"

namespace trevn::manager {

bool approve_mod_plugin(const std::filesystem::path& game_folder,
                        const std::filesystem::path& user_folder, const Diagnosis& diagnosis,
                        const ModPluginRow& plugin, std::string& error) {
    const std::filesystem::path trevn_folder = game_folder / L"trevn";
    std::set<std::string> local_ids;
    for (const FolderPluginCheck& check : diagnosis.folder_plugins) local_ids.insert(check.name);
    const ModDiscovery now = discover_mod_plugins(trevn_folder, user_folder, local_ids);
    const ModPlugin* found = nullptr;
    for (const ModPlugin& candidate : now.plugins) {
        if (candidate.id == plugin.id && candidate.mod.entry == plugin.mod) found = &candidate;
    }
    if (found == nullptr) {
        error = i18n::tr("the mod no longer has this plugin, or it is not enabled; check again");
        return false;
    }
    // The fingerprint of the files now against the one the player was shown.
    if (found->hash.empty() || found->hash != plugin.folder_hash) {
        error = i18n::tr("the plugin's files changed since they were shown; check again");
        return false;
    }
    return trevn::approve_mod_plugin(trevn_folder, *found, plugin.folder_hash, "", error);
}

}  // namespace trevn::manager
