// The plan dialog: every step an install, repair, update or uninstall would take, shown
// before anything happens; the run of a confirmed plan with its outcome; and the failure
// message every page uses, with the offer to restart as administrator.
#include <imgui.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/base/text.h"
#include "manager/app/manager_app.h"
#include "manager/app/page_widgets.h"
#include "manager/app/trevn_page.h"
#include "manager/neighbours.h"
#include "manager/shell/shell.h"
#include "manager/shell/shortcut.h"
#include "ui/i18n/texts.h"
#include "ui/widgets.h"

namespace trevn::manager {
namespace {

constexpr ImGuiWindowFlags kPlanDialogFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings;

}  // namespace

void ManagerApp::show_failure(std::string title, std::string text, bool access_refused) {
    if (access_refused) {
        text += "\n\n";
        text += i18n::tr(
            "Windows refused access to the game folder. The Manager can start again as "
            "administrator and retry.");
    }
    // The flag is written for both outcomes, so an offer of administrator rights from an earlier
    // failure does not stay on this message.
    show_message(std::move(title), std::move(text));
    message_offers_admin = access_refused;
}

// Searches for the game again instead of relying on game_running, which can be out of date by the
// time the player confirms. On true the message is already shown and the caller has only to stop.
bool ManagerApp::game_started_meanwhile() {
    if (!neighbours().find_running_game(game_folder).running) return false;
    game_running = true;
    show_message(i18n::tr("Nothing changed"),
                 i18n::tr("EU4 is running from this folder. Close it first."));
    return true;
}

void ManagerApp::draw_plan_dialog() {
    // This points into the snapshot, so it must not be used once run_plan has refreshed it.
    const InstallState* state =
        snapshot && snapshot->install_state ? &*snapshot->install_state : nullptr;
    const bool usable = plan && package && state != nullptr;
    // With 1.4 installed, a package of 1.4 makes this a repair, while a package of 1.5 is titled
    // and confirmed as an install. An uninstall is never a repair, even at equal versions.
    const bool repair = usable && !plan_uninstall && state->state == InstallState::installed &&
                        state->version == package->version;
    std::string title;
    if (usable) {
        title = plan_uninstall ? std::string(i18n::tr("Uninstall Trevn"))
                : repair       ? i18n::format("Repair Trevn {0}", {package->version})
                               : i18n::format("Install Trevn {0}", {package->version});
    }
    center_next_dialog(40.0f);
    // The fixed id after ### keeps this the same popup whatever title the heading shows. EndPopup
    // is due only when this call returns true, so the early return here skips it.
    if (!ImGui::BeginPopupModal("###plan", nullptr, kPlanDialogFlags)) return;
    draw_heading(title);
    // The plan, the package or the install state can be gone while the popup is open. The dialog
    // then closes itself, and EndPopup is still required because the popup was begun.
    if (!usable) {
        plan.reset();
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }

    if (plan_uninstall) {
        bool changed = ui::checkbox(i18n::tr("Remove my data too"), &remove_data);
        draw_hint(i18n::tr("Your plugins, their settings and data, crash reports and logs."));
        if (remove_data) {
            ui::notice("remove-everything", ui::notice_caution,
                       i18n::tr("They are deleted, not moved to the Recycle Bin: this cannot be "
                                "undone. Installing Trevn again starts without them."));
        }
        if (state->legacy_backup) {
            const std::string& loader = state->legacy_backup->loader;
            const std::string label =
                i18n::format("Restore {0} from the backup", {loader}) + "###restore";
            // The compound assignment evaluates the checkbox even when changed is already true. A
            // short-circuiting || would leave it undrawn in the frame the first box is clicked.
            changed |= ui::checkbox(label.c_str(), &restore_backup);
            if (restore_backup && loader != "version.dll") {
                ui::dim_text(
                    i18n::format("Saves made with Oru may show garbled text in {0}.", {loader}));
            }
        }
        // The options are part of the plan, so a changed tick makes a new one before the steps are
        // listed. What the player reads and what run_plan executes are thus the same plan. A
        // restore is asked for only when a backup exists, whatever restore_backup holds.
        if (changed) {
            plan = neighbours().plan_uninstall(*package, *state, remove_data,
                                               restore_backup && state->legacy_backup.has_value());
        }
        ImGui::Spacing();
    }

    if (!plan->refusal.empty()) ui::notice("refused", ui::notice_error, plan->refusal);
    for (const std::string& note : plan->notes) ui::bullet_text(note);
    const std::size_t count = plan->steps.size();
    if (count == 0 && plan->refusal.empty()) ImGui::TextUnformatted(i18n::tr("Nothing to change."));
    if (count > 0) {
        ui::dim_text(i18n::format("In {0}", {utf8_from_wide(game_folder)}));
        const std::string label =
            i18n::format_count("{0} change|{0} changes", static_cast<std::int64_t>(count));
        if (tree_node_first_shown("changes", label, count <= 8)) {
            for (const InstallStep& step : plan->steps) ui::bullet_text(plan_step_line(step));
            ImGui::TreePop();
        }
    }

    // The caption varies with the action and the language, while the part after ### keeps the
    // button's id constant.
    const std::string confirm = std::string(plan_uninstall ? i18n::tr("Uninstall")
                                            : repair       ? i18n::tr("Repair")
                                                           : i18n::tr("Install")) +
                                "###confirm";
    const std::string cancel = std::string(i18n::tr("Cancel")) + "###cancel";
    const char* captions[] = {confirm.c_str(), cancel.c_str()};
    align_buttons_right(captions);
    // An empty or refused plan cannot be confirmed, nor can one while changes are locked. Cancel
    // is drawn after EndDisabled, so the dialog can still be left.
    ImGui::BeginDisabled(count == 0 || !plan->refusal.empty() || changes_locked());
    const bool confirmed = ui::primary_button(confirm.c_str());
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button(cancel.c_str())) {
        plan.reset();
        ImGui::CloseCurrentPopup();
    }
    // The click is acted on only after both buttons are drawn, since run_plan takes the plan away.
    // Nothing after this block may read it.
    if (confirmed) {
        ImGui::CloseCurrentPopup();
        run_plan();
    }
    ImGui::EndPopup();
}

void ManagerApp::run_plan() {
    std::optional<InstallPlan> taken = std::move(plan);
    // A moved-from optional still holds a value, so it is reset explicitly. From here the plan
    // exists only in taken and cannot be run a second time.
    plan.reset();
    const bool uninstall = plan_uninstall;
    if (!taken || !package) return;
    // This is the last check before files change. When it stops the run the plan is already used
    // up, so a later attempt needs a new one.
    if (game_started_meanwhile()) return;

    const InstallOutcome outcome =
        neighbours().run_install_plan(package->archive, *taken, game_folder, own_path);
    // Refreshing before the outcome is looked at covers failures too, since a run that stopped
    // halfway has also changed the folder.
    refresh();
    if (!outcome.ok) {
        std::string text = outcome.error;
        // A failure after two finished steps adds this sentence; one at the very first step shows
        // the error alone.
        if (outcome.steps_done > 0) {
            text += "\n\n";
            text += i18n::tr("The steps before it are done; run it again once the cause is fixed.");
        }
        show_failure(uninstall ? i18n::tr("Trevn was not fully uninstalled")
                               : i18n::tr("Trevn was not fully installed"),
                     std::move(text), outcome.access_refused);
        return;
    }
    if (!uninstall) {
        show_message(i18n::tr("Done"),
                     i18n::format("Trevn {0} is installed. Start the game to load your plugins.",
                                  {package->version}));
        return;
    }
    const std::filesystem::path folder_manager =
        std::filesystem::path(game_folder) / L"TrevnManager.exe";
    neighbours().remove_shortcut_if_ours(neighbours().start_menu_shortcut_path(), folder_manager);
    start_menu_checked_for.clear();
    if (outcome.remove_after_exit) {
        const bool started = neighbours().start_removal_copy(folder_manager);
        show_message(i18n::tr("Done"),
                     started ? i18n::tr("Trevn is uninstalled. The Manager closes now and removes "
                                        "its copy in the game folder.")
                             : i18n::tr("Trevn is uninstalled. Delete TrevnManager.exe in the game "
                                        "folder yourself once the Manager is closed."));
        // Windows does not let a running program's file be deleted, so the Manager has to exit in
        // both cases: for the started copy to remove it, or for the player to do so by hand.
        quit_after_message = true;
        return;
    }
    show_message(i18n::tr("Done"), i18n::tr("Trevn is uninstalled. The game starts vanilla."));
}

}  // namespace trevn::manager
