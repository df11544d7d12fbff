// Installing a plugin from a zip: a dropped or chosen file is opened and checked, the check
// is shown, and only the player's confirmation puts the plugin into trevn/plugins.
#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "manager/app/manager_app.h"
#include "manager/app/page_texts.h"
#include "manager/app/page_widgets.h"
#include "manager/neighbours.h"
#include "manager/plugins/player_problems.h"
#include "manager/shell/shell.h"
#include "ui/i18n/texts.h"
#include "ui/widgets.h"

namespace trevn::manager {
namespace {

// Takes a plugin zip from a dropped file to an installed plugin. on_dropped_file filters by path
// length and extension, open_plugin_zip opens the archive and hands it to check_zip, and
// draw_zip_dialog shows the result held in zip_check until the player decides. A confirmation
// leads to install_checked_zip, which looks again at whether the game or a benchmark is running
// before it writes. zip_check refers into zip_archive, so the two live together and the check is
// always released first.
constexpr ImGuiWindowFlags kZipDialogFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings;
constexpr ImU32 kCheckboxBorder = IM_COL32(117, 111, 102, 255);

// Meant for comparing with an ASCII text only: each character beyond ASCII becomes '?', so it
// can't match by accident. ".ZIP" gives ".zip", while ".zïp" gives ".z?p".
std::string lower_ascii(std::wstring text) {
    std::string out;
    for (const wchar_t c : text) {
        out += c < 0x80 ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : '?';
    }
    return out;
}

// What keeps the checked plugin from loading, in the player's language: the lines of the box
// the player decides in, and of the message after an install anyway.
std::vector<std::string> skip_lines(const PluginZipCheck& check) {
    // Stays empty when neither flag is set, which install_checked_zip takes as a plugin that will
    // load. Both flags may be set; the reason tied to this eu4.exe then comes first.
    std::vector<std::string> lines;
    if (check.would_not_load) {
        lines.push_back(i18n::format("Trevn would not load it with this eu4.exe: {0}",
                                     {i18n::render(check.report.reason)}));
    }
    if (check.cannot_load) {
        for (std::string& text : cannot_load_texts(check.report)) lines.push_back(std::move(text));
    }
    return lines;
}

}  // namespace

// Every path that is refused for its length or its extension ends in a message, while a drop
// during an open dialog is ignored silently.
void ManagerApp::on_dropped_file(const std::wstring& path) {
    // The dialogs are modal: a file dropped while one is open (or waits to open) is not taken.
    if (dialog_busy()) return;
    // Refused whole rather than cut: a cut path would name another file.
    if (path.size() > kLongestDroppedPath) {
        show_message(i18n::tr("Not a zip"),
                     i18n::format("The path of the dropped file is longer than {0} characters. "
                                  "Move the zip to a folder with a shorter path.",
                                  {std::to_string(kLongestDroppedPath)}));
        return;
    }
    // The extension is compared in lower case, so "Plugin.ZIP" is taken as well. The content is
    // not looked at here; open_plugin_zip finds out whether it really is an archive.
    if (lower_ascii(std::filesystem::path(path).filename().extension().wstring()) == ".zip") {
        open_plugin_zip(path);
        return;
    }
    show_message(i18n::tr("Not a zip"),
                 i18n::tr("Drop a plugin's zip (<id>-<version>.zip) here to install it."));
}

// Needs a snapshot with a diagnosis as well as unlocked changes; otherwise the file isn't even
// opened.
void ManagerApp::open_plugin_zip(const std::filesystem::path& path) {
    if (changes_locked() || !snapshot || !snapshot->diagnosis) {
        show_message(i18n::tr("Not now"),
                     lock_reason(neighbours().benchmark_busy(benchmark), game_running));
        return;
    }
    const std::string name = utf8_from_wide(path.filename().wstring());
    std::string error;
    std::optional<ZipArchive> archive = ZipArchive::open_file(path, error);
    if (!archive) {
        show_message(i18n::tr("Not a plugin zip"), name + i18n::tr(": ") + error);
        return;
    }
    // The archive is moved on, so the local one must not be used after this call.
    check_zip(std::move(*archive), name, nullptr);
}

void ManagerApp::draw_zip_dialog() {
    center_next_dialog(40.0f);
    // ImGui wants EndPopup only after a BeginPopupModal that returned true, so this return skips
    // it and every later one must not.
    if (!ImGui::BeginPopupModal("###zip", nullptr, kZipDialogFlags)) return;
    draw_heading(i18n::tr("Install a plugin"));
    // Without a check there is nothing to decide, so the popup closes itself; it must do so
    // between begin and end.
    if (!zip_check) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    // A reference into zip_check: nothing below may read it once the check has been reset by
    // Cancel or by the install.
    const PluginZipCheck& check = *zip_check;
    ui::dim_text(zip_name);
    // Stays false for a refused zip, whose install button is disabled by the refusal itself.
    bool skipped = false;
    if (!check.refusal.empty()) {
        ui::notice("error", ui::notice_error,
                   i18n::format("This zip cannot be installed: {0}", {check.refusal}));
    } else {
        // Static, because the references below may point into it for the rest of the block when
        // the report has no manifest.
        static const Manifest kNoManifest;
        const Manifest& manifest = check.report.manifest ? *check.report.manifest : kNoManifest;
        const std::string& id = check.id.empty() ? manifest.id : check.id;
        // The zip's own translations, read while it was checked; the manifest's texts for a
        // check that has none.
        const std::string& name = check.name.empty() ? manifest.name : check.name;
        // The heading falls back from the checked name to the manifest's name and then to the id.
        const std::string& shown = name.empty() ? id : name;
        const std::string& description =
            check.description.empty() ? manifest.description : check.description;
        ImGui::Text("%s %s", shown.c_str(), check.version.c_str());
        ui::dim_text(
            manifest.authors.empty()
                ? i18n::format("id {0}", {id})
                : i18n::format("id {0}, by {1}", {id, i18n::joined_list(manifest.authors)}));
        if (!description.empty()) ui::wrapped_text(description);
        // The prefix is tested first, so for any other address the link isn't drawn at all.
        if (manifest.repository.starts_with("https://") &&
            ui::link_button(i18n::tr("Open its repository"))) {
            neighbours().open_https_link(manifest.repository);
        }
        ui::notice("native", ui::notice_caution,
                   i18n::tr("A plugin is native code: it runs inside the game with your rights, "
                            "like any program. Install plugins only from authors you trust."));
        ui::bullet_text(manifest.any_affects_gameplay()
                            ? i18n::tr("It changes the game. Trevn keeps it out of ironman and "
                                       "multiplayer games unless you allow it there.")
                            : i18n::tr("It says it does not change the game (affects_gameplay = "
                                       "false)."));
        // A known installed version is named. Version 1.0 in the folder "demo" reads "It replaces
        // version 1.0 in trevn/plugins/demo."; without a version only the folder is given.
        if (!check.installed_folder.empty()) {
            const std::string where = "trevn/plugins/" + check.installed_folder;
            ui::bullet_text(
                check.installed_version.empty()
                    ? i18n::format("It replaces the installed copy in {0}. Its settings and data "
                                   "stay.",
                                   {where})
                    : i18n::format("It replaces version {0} in {1}. Its settings and data stay.",
                                   {check.installed_version, where}));
        }
        if (!check.outside.empty()) {
            ui::dim_text(i18n::format("Not installed (outside the plugin's folder in the zip): {0}",
                                      {i18n::joined_list(check.outside)}));
        }
        // A problem that keeps the plugin from loading on any machine stands in the box the
        // player decides in; the others are listed as a caution.
        std::vector<const cli::CheckProblem*> problems;
        // Problems that carry a text for players are left out of this list. The pointers refer
        // into the report, so they hold only as long as zip_check does.
        for (const cli::CheckProblem& problem : check.report.problems) {
            if (problem.for_players.text == nullptr) problems.push_back(&problem);
        }
        if (!problems.empty()) {
            ui::begin_notice("problems", ui::notice_caution);
            // Without an exe build only the first problem is shown: of three, one line instead of
            // three. The list is not empty here, so index 0 exists.
            const std::size_t shown_count = check.report.exe_build.empty() ? 1 : problems.size();
            for (std::size_t i = 0; i < shown_count; ++i)
                ui::wrapped_text(problem_line(*problems[i]));
            ui::end_notice(ui::notice_caution);
        }
        skipped = check.would_not_load || check.cannot_load;
        if (skipped) {
            ui::begin_notice("skip", ui::notice_error);
            for (const std::string& line : skip_lines(check)) ui::wrapped_text(line);
            ImGui::PushStyleColor(ImGuiCol_Border, kCheckboxBorder);
            ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
            // Drawn before the install button, so a tick takes effect on it in the same frame.
            ui::checkbox(i18n::tr("Install it anyway"), &install_anyway);
            ImGui::PopStyleVar();
            ImGui::PopStyleColor();
            ui::end_notice(ui::notice_error);
        } else if (problems.empty()) {
            ui::status_line(0, i18n::tr("trevn check found no problems with this eu4.exe."),
                            ImGui::GetColorU32(ImGuiCol_Text));
        }
    }

    const std::string install = std::string(i18n::tr("Install")) + "###install";
    const std::string cancel = std::string(i18n::tr("Cancel")) + "###cancel";
    // The captions are the same strings the buttons get, "###" ids included. The array holds bare
    // pointers, so both strings must outlive the alignment call.
    const char* captions[] = {install.c_str(), cancel.c_str()};
    align_buttons_right(captions);
    // A refusal can't be overridden, whereas a plugin that would not load can be installed once
    // the box is ticked. A lock that begins while the dialog is open disables the button too.
    ImGui::BeginDisabled(!check.refusal.empty() || (skipped && !install_anyway) ||
                         changes_locked());
    const bool confirmed = ui::primary_button(install.c_str());
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button(cancel.c_str())) {
        zip_check.reset();
        zip_archive.reset();
        ImGui::CloseCurrentPopup();
    }
    // The popup is closed first, while it is still the current one, and then the install runs,
    // which resets the check and may put up a message of its own.
    if (confirmed) {
        ImGui::CloseCurrentPopup();
        install_checked_zip();
    }
    ImGui::EndPopup();
}

// Runs after the confirmation and tests the conditions again, since the game or a benchmark may
// have started since the zip was checked.
void ManagerApp::install_checked_zip() {
    if (!zip_archive || !zip_check) return;
    if (game_started_meanwhile()) return;
    if (neighbours().benchmark_busy(benchmark)) {
        show_message(i18n::tr("Nothing changed"), lock_reason(true, false));
        return;
    }
    const ZipInstall outcome =
        neighbours().install_plugin_zip(*zip_archive, *zip_check, game_folder);
    // Copied out, because the check it comes from is released before the messages are built.
    const std::string id = zip_check->id;
    // Installed anyway: it is there, but the game will not load it.
    const std::vector<std::string> skipped = skip_lines(*zip_check);
    // The check points into the archive: it goes first.
    zip_check.reset();
    zip_archive.reset();
    // Refreshed after a failure too, before any message is shown.
    refresh();
    if (!outcome.done) {
        show_failure(i18n::tr("The plugin was not installed"), outcome.error,
                     outcome.access_refused);
        return;
    }
    // The folder name comes from the outcome, so the message names the place the installer
    // reports, not one derived from the id.
    const std::string where =
        "trevn/plugins/" + utf8_from_wide(outcome.folder.filename().wstring());
    if (skipped.empty()) {
        show_message(
            i18n::tr("Done"),
            i18n::format("{0} is installed in {1}. It loads when the game starts.", {id, where}));
        return;
    }
    std::string text = i18n::format(
        "{0} is installed in {1}, but it will not load when the game starts.", {id, where});
    // One newline here and one before each reason leave an empty line between the sentence and the
    // list.
    text += '\n';
    for (const std::string& line : skipped) text += "\n" + line;
    show_message(i18n::tr("Done"), std::move(text));
}

}  // namespace trevn::manager
