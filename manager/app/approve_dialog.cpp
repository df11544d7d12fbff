// The dialog shown before a plugin that an enabled mod carries is approved: who made it,
// which mod brings it, what it changes, the hash of its files, and the warnings.
#include <imgui.h>

#include <filesystem>
#include <string>

#include "core/base/text.h"
#include "core/plan/user_folder.h"
#include "manager/app/manager_app.h"
#include "manager/app/page_texts.h"
#include "manager/app/page_widgets.h"
#include "manager/neighbours.h"
#include "manager/plugins/plugins_page.h"
#include "manager/shell/shell.h"
#include "ui/i18n/texts.h"
#include "ui/widgets.h"

namespace trevn::manager {

namespace {

// With no saved settings ImGui keeps no position or size for this dialog in its ini file, so the
// placement made before each BeginPopupModal holds.
constexpr ImGuiWindowFlags kApproveDialogFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings;

}  // namespace

// Runs every frame and does nothing while the popup is closed. It only reads approve_candidate and
// the snapshot; the two ways out are Cancel, which drops the candidate, and Approve, which hands
// over to approve_selected().
void ManagerApp::draw_approve_dialog() {
    center_next_dialog(40.0f);
    if (!ImGui::BeginPopupModal("###approve", nullptr, kApproveDialogFlags)) return;
    draw_heading(i18n::tr("Approve a plugin from a mod"));
    // poll_tasks() can replace the snapshot while the dialog is open, and the new one may hold no
    // diagnosis to approve against. EndPopup is still due on this path, because BeginPopupModal
    // returned true.
    if (!approve_candidate || !snapshot || !snapshot->diagnosis) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    const ModPluginRow& candidate = *approve_candidate;
    // The mod's new files when an update waits for approval, else the files it loads from.
    const cli::CheckReport& entry =
        candidate.update_report ? *candidate.update_report : candidate.report;
    // The folder has to match the report chosen above: a waiting update takes folder_text, and so
    // does a plugin without a copy; otherwise the copy's folder is used. Names and descriptions
    // below are then looked up for the same files the report describes.
    const std::string& entry_folder = candidate.update_report || candidate.copy_folder_text.empty()
                                          ? candidate.folder_text
                                          : candidate.copy_folder_text;
    const std::wstring plugin_folder = wide_from_utf8(entry_folder);
    Manifest manifest;
    if (entry.manifest) manifest = *entry.manifest;
    // A report may come without a manifest. The row's id fills the gap, so the heading and the id
    // line are not blank.
    if (manifest.id.empty()) manifest.id = candidate.id;

    const std::string& shown = manifest.name.empty() ? manifest.id : manifest.name;
    // The name comes from the mod, so it is passed as an argument and never as the format string:
    // a percent sign in it stays plain text.
    ImGui::Text("%s %s", shown.c_str(), candidate.version.c_str());
    ui::dim_text(
        manifest.authors.empty()
            ? i18n::format("id {0}", {manifest.id})
            : i18n::format("id {0}, by {1}", {manifest.id, i18n::joined_list(manifest.authors)}));
    ui::dim_text(from_mod_label(candidate));
    if (!manifest.description.empty()) {
        ui::wrapped_text(plugin_text(plugin_folder, manifest.description));
    }
    if (manifest.repository.starts_with("https://") &&
        ui::link_button(i18n::tr("Open its repository"))) {
        neighbours().open_https_link(manifest.repository);
    }

    ImGui::Spacing();
    ui::notice("native", ui::notice_caution,
               i18n::tr("A plugin is native code: it runs inside the game with your rights, like "
                        "any program. Approve plugins only from authors you trust."));
    // The second text says "It says" because the answer rests on the plugin's own manifest.
    ui::bullet_text(manifest.any_affects_gameplay()
                        ? i18n::tr("It changes the game. Trevn keeps it out of ironman and "
                                   "multiplayer games unless you allow it there.")
                        : i18n::tr("It says it does not change the game (affects_gameplay = "
                                   "false)."));
    if (!manifest.modules.empty()) {
        // The bar separates the singular from the plural form: 1 gives "1 module; the approval
        // covers it:", 3 gives "3 modules; one approval covers all of them:".
        ui::bullet_text(i18n::format_count(
            "{0} module; the approval covers it:|{0} modules; one approval covers all of them:",
            static_cast<std::int64_t>(manifest.modules.size())));
        ImGui::Indent();
        for (const ModuleDecl& module : manifest.modules) {
            const std::string display =
                module.name.empty() ? std::string() : plugin_text(plugin_folder, module.name);
            std::string line = module_gameplay_text(manifest, module, display);
            if (!module.default_on) {
                line += " ";
                line += i18n::tr("Off until you turn it on.");
            }
            ui::bullet_text(line);
        }
        ImGui::Unindent();
    }
    // A symbols.toml that declares nothing still counts as present: it reads "0 game addresses
    // declared", not "no symbols.toml".
    ui::bullet_text(
        entry.has_symbols
            ? i18n::format_count(
                  "{0} game address declared in symbols.toml|{0} game addresses declared in "
                  "symbols.toml",
                  static_cast<std::int64_t>(entry.symbol_count))
            : std::string(i18n::tr("It declares no game addresses (no symbols.toml).")));
    ui::bullet_text(i18n::format("Hash of its files: {0}", {candidate.folder_hash}));

    // This only warns and leaves Approve enabled. Without a loaded catalog there is nothing to
    // compare with, so no notice appears.
    if (catalog) {
        if (const CatalogPlugin* found = find_catalog_plugin(
                *catalog, manifest.id, manifest.name, manifest.repository, candidate.workshop_id)) {
            ui::notice("impersonated", ui::notice_error,
                       i18n::format("It presents itself as {0}, but it is not the Workshop item "
                                    "the catalog lists for {0}. Its name, authors and repository "
                                    "are what the mod says: Trevn cannot check them.",
                                    {found->name}));
        }
    }
    if (candidate.state == ApprovalState::update_pending) {
        ui::bullet_text(i18n::format("It replaces the approved {0} from the next start.",
                                     {candidate.approved_version}));
    } else if (candidate.state == ApprovalState::conflict) {
        ui::bullet_text(i18n::tr(
            "Other enabled mods have a plugin with this id; this approval picks this one."));
    }
    // A reason to skip the plugin does not block the approval either; the player is told that
    // approving alone will not make it load.
    if (!entry.reason.empty()) {
        ui::notice("skip", ui::notice_error,
                   i18n::format("Trevn would still skip it: {0}", {i18n::render(entry.reason)}));
    }

    // ImGui takes the ID only from the part after ###, so the buttons keep their identity when the
    // translated caption changes. Both strings must outlive captions, which holds pointers into
    // them.
    const std::string approve = std::string(i18n::tr("Approve")) + "###approve-button";
    const std::string cancel = std::string(i18n::tr("Cancel")) + "###cancel";
    const char* captions[] = {approve.c_str(), cancel.c_str()};
    align_buttons_right(captions);
    // Locked while the game runs, a refresh is under way or a benchmark is busy. Cancel stays
    // outside the disabled block, so the dialog can be left at any time.
    ImGui::BeginDisabled(changes_locked());
    const bool approved = ui::primary_button(approve.c_str());
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button(cancel.c_str())) {
        approve_candidate.reset();
        ImGui::CloseCurrentPopup();
    }
    // Acted on only after both buttons are drawn, since approve_selected() empties
    // approve_candidate, which the references above point into.
    if (approved) {
        ImGui::CloseCurrentPopup();
        approve_selected();
    }
    ImGui::EndPopup();
}

void ManagerApp::approve_selected() {
    if (!approve_candidate || !snapshot || !snapshot->diagnosis) return;
    // Taken out before anything can fail, so one click approves at most once. Every later exit
    // leaves no candidate behind, and the player has to choose the plugin again.
    const ModPluginRow candidate = std::move(*approve_candidate);
    approve_candidate.reset();
    // The running game is looked for only every 1500 ms, so the lock that the button showed may be
    // out of date by now.
    if (game_started_meanwhile()) return;
    std::string error;
    const std::filesystem::path folder(game_folder);
    const bool done = neighbours().approve_mod_plugin(folder, find_user_folder(folder),
                                                      *snapshot->diagnosis, candidate, error);
    // Runs after a failure as well, so that the pages are rebuilt from what is on disk. Changes
    // stay locked until poll_tasks() takes the new snapshot.
    refresh();
    if (!done) show_failure(i18n::tr("The plugin was not approved"), error, false);
}

}  // namespace trevn::manager
