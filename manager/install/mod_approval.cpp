// The approval of a mod's plugin from the manager: the mods are read again, and only the
// very files the player was shown are approved.
#include "manager/install/mod_approval.h"

#include <set>

#include "core/base/text.h"
#include "core/formats/manifest.h"
#include "core/plan/approved_copies.h"
#include "core/plan/mod_plugins.h"
#include "core/plan/trust_toml.h"
#include "manager/environment/diagnosis.h"
#include "manager/install/game_paths.h"
#include "ui/i18n/texts.h"

namespace trevn::manager {
namespace {

// An approval writes trust.toml and the plugin's approved copies: like the install plans, it
// goes through no folder that is a link.
std::string approval_link(const std::filesystem::path& game_folder, const std::string& id) {
    const std::filesystem::path trevn_folder = game_folder / L"trevn";
    std::string link = link_refusal_for(game_folder, trevn_folder / L"trust.toml");
    if (link.empty() && is_plugin_id(id)) {
        link = link_refusal_for(game_folder, approved_root(trevn_folder) / wide_from_utf8(id) /
                                                 L"copy");
    }
    return link;
}

}  // namespace

bool can_approve(const ModPluginRow& plugin) {
    if (plugin.state == ApprovalState::shadowed || plugin.state == ApprovalState::invalid) {
        return false;
    }
    if (!plugin.problem_text.empty() || plugin.folder_hash.empty()) return false;
    // The files to approve: the mod's new ones when an update waits.
    const cli::CheckReport& files = plugin.update_report ? *plugin.update_report : plugin.report;
    if (!files.manifest) return false;
    return plugin.approved_hash.empty() || plugin.approved_hash != plugin.folder_hash;
}

bool approve_mod_plugin(const std::filesystem::path& game_folder,
                        const std::filesystem::path& user_folder, const Diagnosis& diagnosis,
                        const ModPluginRow& plugin, std::string& error) {
    const std::filesystem::path trevn_folder = game_folder / L"trevn";
    if (std::string link = approval_link(game_folder, plugin.id); !link.empty()) {
        error = std::move(link);
        return false;
    }
    std::set<std::string> local_ids;
    for (const FolderPluginCheck& check : diagnosis.folder_plugins) local_ids.insert(check.name);
    const ModDiscovery now = discover_mod_plugins(trevn_folder, user_folder, local_ids);
    const ModPlugin* found = nullptr;
    for (const ModPlugin& candidate : now.plugins) {
        if (candidate.id == plugin.id && candidate.mod.entry == plugin.mod) {
            found = &candidate;
            break;
        }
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

namespace trevn::manager {

bool revoke_approval(const std::filesystem::path& game_folder, const ModPluginRow& plugin,
                     std::string& error) {
    const std::filesystem::path trevn_folder = game_folder / L"trevn";
    if (std::string link = approval_link(game_folder, plugin.id); !link.empty()) {
        error = std::move(link);
        return false;
    }
    const TrustToml trust = read_trust_toml(trevn_folder / L"trust.toml");
    // A file that does not read is left to the core, which refuses with its own words.
    if (trust.error.empty()) {
        const Approval* approval = trust.find(plugin.id);
        if (approval == nullptr || approval->mod != plugin.mod) {
            error =
                i18n::format("no approval binds {0} to mod '{1}'", {plugin.id, plugin.mod_name});
            return false;
        }
    }
    return trevn::revoke_approval(trevn_folder, plugin.id, "", error);
}

}  // namespace trevn::manager
