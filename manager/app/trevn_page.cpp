// The Trevn page: what the game folder holds of the loader, the one action that fits, the
// release question and notice, the installed facts, the Start menu entry and the uninstall.
// Nothing here changes the game folder: every action opens the plan dialog.
#include "manager/app/trevn_page.h"

#include <imgui.h>

#include <filesystem>
#include <string>

#include "core/base/text.h"
#include "core/formats/messages.h"
#include "core/formats/version.h"
#include "manager/app/manager_app.h"
#include "manager/app/page_texts.h"
#include "manager/app/page_widgets.h"
#include "manager/environment/game_folder.h"
#include "manager/neighbours.h"
#include "net/release_check.h"
#include "manager/shell/shell.h"
#include "manager/shell/shortcut.h"
#include "ui/i18n/texts.h"
#include "ui/plugins_model.h"
#include "ui/widgets.h"

namespace trevn::manager {
namespace {

// Turns the state of the game folder into one verdict, and that verdict into a notice, a button
// label and enabled flags, then draws them with ImGui. The pure functions take an InstallState and
// the package version and touch no widgets; judge_installation feeds both state_notice and
// installation_complete. ManagerApp::draw_trevn_page runs them anew on every drawn frame, so the
// page follows the current snapshot. Clicks on the install and uninstall buttons only open the
// plan dialog, and plan_step_line words a single step of a plan.
constexpr const char kBackupFolder[] = "trevn-legacy-backup";

// Shared by state_notice, where it is the whole notice, and by draw_trevn_page, which adds it
// below a notice that is about something else.
std::string other_loaders_line(const InstallState& state) {
    return i18n::format(
        "{0} is installed in this folder. Trevn replaces it: its files move to {1}, and "
        "uninstalling Trevn can put them back.",
        {state.other_loader_names(), kBackupFolder});
}

}  // namespace

bool installed_is_newer(std::string_view installed, std::string_view package) {
    const auto a = Version::parse(installed);
    const auto b = Version::parse(package);
    // The package goes first, so a negative result means that the package is lower. Installed
    // 1.3.0 with package 1.2.0 answers true; equal versions answer false, as does a text on either
    // side that does not parse.
    return a && b && Version::compare(*b, *a) < 0;
}

// The recorded state decides first. Other loaders change the verdict only when the state is
// neither not_installed nor installed; in those two states the page mentions them in a separate
// line.
Installation judge_installation(const InstallState& state, std::string_view package_version) {
    switch (state.state) {
        case InstallState::not_installed:
            return state.has_trevn_folder ? Installation::not_installed_trevn_folder_kept
                                          : Installation::not_installed;
        case InstallState::installed:
            // The version is compared before the files are looked at, so that files of another
            // release are not reported as damage. The comparison is of the exact text; parsing
            // serves only to tell newer from the rest.
            if (state.version != package_version) {
                return installed_is_newer(state.version, package_version)
                           ? Installation::newer_installed
                           : Installation::other_version;
            }
            // Damage outranks the manager copy: a folder with changed files and without this
            // manager's copy is judged damaged, not manager_copy_not_this.
            if (!state.nothing_to_repair()) return Installation::damaged;
            // The package puts this manager into the game folder: without that copy a repair
            // still has something to do, so the folder is not complete.
            return state.manager_copy_is_this ? Installation::complete
                                              : Installation::manager_copy_not_this;
        // A foreign version.dll leaves the switch here and is judged below by whether its owner is
        // known.
        default:
            break;
    }
    if (!state.other_loaders.empty()) {
        return state.has_trevn_folder ? Installation::other_loader_trevn_kept
                                      : Installation::other_loader;
    }
    return Installation::unknown_version_dll;
}

// Each verdict but unknown_version_dll returns inside the switch; that one breaks out to the text
// at the end. A new verdict without its own case would show that same text about a foreign
// version.dll.
StateNotice state_notice(const InstallState& state, std::string_view package_version) {
    const std::string names = state.other_loader_names();
    const Installation judged = judge_installation(state, package_version);
    switch (judged) {
        case Installation::not_installed_trevn_folder_kept:
            return {ui::notice_note,
                    i18n::tr("Trevn is not installed (no version.dll). The trevn folder still "
                             "has your plugins and settings: installing brings them back.")};
        case Installation::not_installed:
            return {ui::notice_note,
                    i18n::tr("Trevn is not installed. The game starts as usual (vanilla).")};
        case Installation::complete:
            return {ui::notice_ok,
                    i18n::format("Trevn {0} is installed and complete.", {package_version})};
        case Installation::manager_copy_not_this:
            return {ui::notice_note,
                    i18n::format("Trevn {0} is installed. Repairing copies this Manager into the "
                                 "game folder.",
                                 {package_version})};
        // The text ends with a colon because draw_trevn_page puts the expandable file list right
        // below it, under the same conditions that lead to this verdict.
        case Installation::damaged:
            return {ui::notice_caution,
                    i18n::format("Trevn {0} is installed, but some of its files differ from "
                                 "its package:",
                                 {package_version})};
        // Both verdicts share one sentence and differ only in the notice kind: going back to an
        // older release deserves a caution, an ordinary update a note.
        case Installation::newer_installed:
        case Installation::other_version:
            return {judged == Installation::newer_installed ? ui::notice_caution
                                                            : ui::notice_note,
                    i18n::format("Trevn {0} is installed. This Manager carries Trevn {1}.",
                                 {state.version, package_version})};
        // The single argument fills both {0} places, so a translation may repeat or move the names
        // freely.
        case Installation::other_loader_trevn_kept:
            return {ui::notice_caution,
                    i18n::format("{0} replaced Trevn's version.dll. Your plugins and settings are "
                                 "still in the trevn folder: replace {0} again to bring Trevn back.",
                                 {names})};
        case Installation::other_loader:
            return {ui::notice_caution, other_loaders_line(state)};
        case Installation::unknown_version_dll:
            break;
    }
    return {ui::notice_caution,
            i18n::tr("version.dll in the game folder is not Trevn's. Another mod or tool may use "
                     "it: Trevn replaces it only if you say so.")};
}

std::vector<std::string> repair_file_lines(const InstallState& state) {
    std::vector<std::string> lines;
    for (const PackageFile& file : state.missing) {
        // The page takes the number in its label from the size of this list, so a missing
        // trevn/trevn.toml is left out of the count as well as of the lines.
        if (file.path == "trevn/trevn.toml") continue;
        lines.push_back(i18n::format("{0} is missing", {file.path}));
    }
    for (const PackageFile& file : state.differing) {
        lines.push_back(i18n::format("{0} differs", {file.path}));
    }
    for (const std::string& path : state.foreign) {
        lines.push_back(i18n::format("{0} does not belong to Trevn", {path}));
    }
    return lines;
}

// The order matters: a known other loader names the button whatever the state is, and only then do
// the state and the version choose between installing and repairing. A complete installation gets
// "Repair..." too, on a button that trevn_page_actions keeps disabled.
std::string install_button_label(const InstallState& state, std::string_view package_version) {
    if (!state.other_loaders.empty()) {
        return i18n::format("Replace {0}...", {state.other_loader_names()});
    }
    if (state.state != InstallState::installed) {
        return i18n::format("Install Trevn {0}...", {package_version});
    }
    if (state.version == package_version) return i18n::tr("Repair...");
    return i18n::format("Install this Trevn {0}...", {package_version});
}

bool installation_complete(const InstallState& state, std::string_view package_version) {
    return judge_installation(state, package_version) == Installation::complete;
}

TrevnPageActions trevn_page_actions(const InstallState& state, std::string_view package_version,
                                    bool replace_other_loader, bool locked) {
    TrevnPageActions actions;
    // The checkbox is only for a version.dll without a known owner. When the loader is known, the
    // button itself says "Replace ...", so pressing it already is the consent.
    actions.ask_replace =
        state.state == InstallState::foreign_version_dll && state.other_loaders.empty();
    actions.install_label = install_button_label(state, package_version);
    actions.complete = installation_complete(state, package_version);
    // With an unknown version.dll and no tick, the last bracket is false and the button stays
    // disabled; the tick enables it. When ask_replace is false the tick is ignored, so one left
    // over from an earlier state has no effect.
    actions.install_enabled =
        !locked && !actions.complete && (!actions.ask_replace || replace_other_loader);
    // A kept trevn folder or a copy of the manager is enough to offer the uninstall, even when
    // version.dll is already gone.
    const bool nothing_installed = state.state != InstallState::installed &&
                                   !state.has_trevn_folder && !state.has_manager_copy;
    actions.uninstall_enabled = !locked && !nothing_installed;
    return actions;
}

// Call it between BeginTable and EndTable of a table with at least two columns, since it starts
// its own row and selects columns 0 and 1.
void fact_row(std::string_view label, std::string_view value) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::PushStyleColor(ImGuiCol_Text, kHintColour);
    // A string_view need not end with a zero byte, so the length is passed along with the pointer.
    ImGui::Text("%.*s", static_cast<int>(label.size()), label.data());
    ImGui::PopStyleColor();
    ImGui::TableSetColumnIndex(1);
    ui::wrapped_text(value);
}

// Remembers in the window's storage the last frame in which the node was drawn; a gap since then
// counts as a new showing. Call it at most once per frame for an id, because a second call would
// find the current frame stored and set the open state again.
bool tree_node_first_shown(const char* id, const std::string& label, bool open_at_first) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    // The suffix gives the frame number a key of its own, apart from the one under which ImGui
    // keeps the node's open state.
    const ImGuiID seen = ImGui::GetID((std::string(id) + "-shown").c_str());
    const int frame = ImGui::GetFrameCount();
    // Drawn in frames 100 and 101, the node finds 100 stored at frame 101 and keeps what the
    // player chose. Skipped in 102 and drawn in 103, it finds 101 instead of 102 and is reset. The
    // default -2 can't equal frame - 1, as the frame count starts at 0. The call must precede
    // TreeNodeEx, since it applies to the next item.
    if (storage->GetInt(seen, -2) != frame - 1) ImGui::SetNextItemOpen(open_at_first);
    storage->SetInt(seen, frame);
    // The label goes through "%s", so a percent sign in it is plain text, and it has no part in
    // the node's id.
    return ImGui::TreeNodeEx(id, ImGuiTreeNodeFlags_NoAutoOpenOnLog, "%s", label.c_str());
}

void ManagerApp::draw_trevn_page() {
    // Static, so that the reference below stays valid when there is no snapshot or it has no
    // install state yet.
    static const InstallState kNothing;
    const InstallState& state =
        snapshot && snapshot->install_state ? *snapshot->install_state : kNothing;
    const std::string package_version = package ? package->version : std::string();
    const bool same_version =
        state.state == InstallState::installed && state.version == package_version;
    const std::filesystem::path folder(game_folder);
    const std::filesystem::path folder_manager = folder / L"TrevnManager.exe";

    const StateNotice notice = state_notice(state, package_version);
    ui::begin_notice("state", notice.kind);
    ui::wrapped_text(notice.text);
    // With a foreign version.dll the notice above already speaks of the other loaders; in the
    // other states it does not, so the line is added here.
    if (state.state != InstallState::foreign_version_dll && !state.other_loaders.empty()) {
        ui::wrapped_text(other_loaders_line(state));
    }
    if (state.state == InstallState::installed && !same_version &&
        installed_is_newer(state.version, package_version)) {
        ui::wrapped_text(
            i18n::format("The installed Trevn is newer: installing this one would go back to {0}. "
                         "Use the Manager of the newer release instead.",
                         {package_version}));
    }
    if (state.has_manager_copy && !state.manager_copy_is_this && !snapshot->manager_in_folder) {
        ui::dim_text(
            i18n::tr("TrevnManager.exe in the game folder is another version than this one: "
                     "installing replaces it."));
    }
    if (same_version && !state.nothing_to_repair()) {
        const std::vector<std::string> lines = repair_file_lines(state);
        const std::string label =
            i18n::format("Show the files ({0})", {std::to_string(lines.size())});
        // The id is the fixed "files", so the node stays open when the number in its label
        // changes. With three missing files, one of them trevn/trevn.toml, the label says 2.
        if (tree_node_first_shown("files", label, false)) {
            for (const std::string& line : lines) ui::bullet_text(line);
            ImGui::TreePop();
        }
    }
    ui::dim_text(i18n::format(
        "Copies version.dll, the standard plugins ({0}) and this Manager into the game folder. "
        "Your trevn.toml, plugins and their settings stay.",
        {package ? i18n::joined_list(package->plugins) : std::string()}));

    const bool locked = changes_locked();
    // Computed before the checkbox is drawn, so a tick made in this frame enables the install
    // button in the next one.
    const TrevnPageActions actions =
        trevn_page_actions(state, package_version, replace_other_loader, locked);
    // The disabled scope stands outside the condition, so that its begin and end stay paired
    // whether or not the checkbox is drawn.
    ImGui::BeginDisabled(locked);
    if (actions.ask_replace) {
        ui::checkbox(i18n::tr("Replace the other version.dll"), &replace_other_loader);
    }
    ImGui::EndDisabled();
    // ImGui takes the id from "###" onwards, so the button stays the same widget while its label
    // changes between installing, replacing and repairing.
    const std::string label = actions.install_label + "###install";
    ImGui::BeginDisabled(!actions.install_enabled);
    bool pressed = false;
    // Complete implies that install_enabled is false, so this button is drawn disabled and can't
    // report a press; the text beside it says why.
    if (actions.complete) {
        pressed = ImGui::Button(label.c_str());
        const char* nothing = i18n::tr("nothing to repair");
        ui::same_line_if_fits(ImGui::CalcTextSize(nothing).x);
        ui::dim_text(nothing);
    } else {
        pressed = ui::primary_button(label.c_str());
    }
    ImGui::EndDisabled();
    ui::end_notice(notice.kind);
    // Acted on only after the disabled scope and the notice have ended, so the dialog is not
    // requested from inside either. The argument is false for an install and true for the
    // uninstall at the bottom of the page.
    if (pressed) open_plan_dialog(false);

    if (!settings.asked_releases) {
        ImGui::Spacing();
        ui::begin_notice("ask-releases", ui::notice_note);
        ui::wrapped_text(i18n::tr(
            "Should Trevn ask GitHub for new releases when the Manager or the game starts? The "
            "game asks about Trevn; the Manager also reads the list of the team's plugins and "
            "shows which installed ones have an update. Nothing is downloaded or installed until "
            "you click. You can change this in About, and for the game in the Trevn panel's "
            "settings."));
        const bool yes = ImGui::Button(i18n::tr("Yes, check for releases"));
        next_in_row(i18n::tr("No"));
        const bool no = ImGui::Button(i18n::tr("No"));
        ui::end_notice(ui::notice_note);
        // Either answer is passed on, "No" as false; without a click the question is drawn again
        // in the next frame.
        if (yes || no) answer_release_question(yes);
    }

    // Both levels are checked before the tag is read, as either may be empty. The tag is compared
    // with this Manager's own version, not with the Trevn installed in the game folder.
    if (release && release->release && net::is_newer_release(release->release->tag, kManagerVersion)) {
        ImGui::Spacing();
        ui::begin_notice("release", ui::notice_note);
        ui::wrapped_text(i18n::format("Trevn {0} is available.", {release->release->tag}));
        next_in_row(i18n::tr("Open its page"));
        if (ui::link_button(i18n::tr("Open its page"))) {
            neighbours().open_https_link(release->release->page);
        }
        ui::end_notice(ui::notice_note);
    }

    ImGui::Spacing();
    titled_separator(i18n::tr("Installed"));
    // EndTable belongs inside the condition: ImGui allows it only after a BeginTable that returned
    // true.
    if (ImGui::BeginTable("installed", 2, ImGuiTableFlags_NoSavedSettings)) {
        // The label column grows with the font: at a font size of 16 it is 128 pixels wide.
        ImGui::TableSetupColumn("name", ImGuiTableColumnFlags_WidthFixed,
                                ImGui::GetFontSize() * 8.0f);
        ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
        fact_row("Trevn", state.state == InstallState::installed ? state.version : "-");
        // The conditional yields a temporary string in both cases, and binding it to a const
        // reference keeps it alive to the end of the block.
        const std::string& build = snapshot ? snapshot->game.build_id : std::string();
        fact_row("eu4.exe", build.empty() ? "-" : build);
        fact_row(i18n::tr("Folder"), utf8_from_wide(game_folder));
        ImGui::EndTable();
    }

    if (state.has_manager_copy) {
        // The page is drawn every frame, so the shortcut is looked up once per game folder and the
        // answer kept. It counts only if it points to the manager copy in that folder.
        if (game_folder != start_menu_checked_for) {
            start_menu_checked_for = game_folder;
            start_menu_entry =
                shortcut_points_to(neighbours().start_menu_shortcut_path(), folder_manager);
        }
        if (start_menu_entry) {
            ui::status_line(0, i18n::tr("Trevn Manager is in the Start menu."),
                            ImGui::GetColorU32(ImGuiCol_Text));
        } else if (ui::link_button(i18n::tr("Add to the Start menu"))) {
            std::string error;
            if (neighbours().create_shortcut(neighbours().start_menu_shortcut_path(),
                                             folder_manager, error)) {
                // Set by hand, because the lookup above does not run again while the folder stays
                // the same. After a failure the flag stays false and the link remains for another
                // try.
                start_menu_entry = true;
            } else {
                show_failure(i18n::tr("The Start menu entry was not added"), error, false);
            }
        }
    }

    ImGui::Spacing();
    titled_separator(i18n::tr("Uninstall"));
    ui::dim_text(i18n::tr("Without version.dll the game starts vanilla at once."));
    ImGui::BeginDisabled(!actions.uninstall_enabled);
    const bool uninstall = ImGui::Button(i18n::tr("Uninstall Trevn..."));
    ImGui::EndDisabled();
    if (uninstall) open_plan_dialog(true);
}

// Picks a template by the step's kind and fills it with path and target. A move of a.dll to
// b/a.dll reads "move a.dll to b/a.dll" in English; templates without {1} leave the target out.
std::string plan_step_line(const InstallStep& step) {
    const char* templ = nullptr;
    switch (step.kind) {
        case StepKind::write_from_package:
            templ = i18n::tr("write {0}");
            break;
        case StepKind::copy_manager:
            templ = i18n::tr("copy the Manager to {0}");
            break;
        case StepKind::remove:
        case StepKind::remove_file:
            templ = i18n::tr("remove {0}");
            break;
        case StepKind::remove_tree:
            templ = i18n::tr("remove the folder {0}");
            break;
        case StepKind::remove_if_empty:
            templ = i18n::tr("remove {0} if empty");
            break;
        case StepKind::move:
            templ = i18n::tr("move {0} to {1}");
            break;
        case StepKind::write_marker:
            return std::string();
    }
    // A kind without a case above gives an empty line, just as a marker does.
    if (templ == nullptr) return std::string();
    // Filled in the player's language, so that Korean particles after a path agree with it.
    return i18n::substitute_in(i18n::current_language(), templ,
                               std::vector<std::string>{step.path, step.target});
}

}  // namespace trevn::manager
