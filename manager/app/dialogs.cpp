// The dialog dispatch, the message dialog, and what the pages share of the application
// object: plans, zip checks, the installed summary, plugin texts and the log text.
#include <windows.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "manager/app/manager_app.h"
#include "manager/app/page_widgets.h"
#include "manager/neighbours.h"
#include "manager/shell/removal.h"
#include "manager/shell/shell.h"
#include "ui/log_view.h"
#include "ui/widgets.h"

namespace trevn::manager {

bool ManagerApp::dialog_busy() const {
    if (open_plan || open_zip || open_approve || open_download || open_message) return true;
    const ImGuiContext* context = ImGui::GetCurrentContext();
    return context != nullptr && context->OpenPopupStack.Size > 0;
}

void ManagerApp::draw_dialogs() {
    // Pages ask for a dialog with a request; it opens here, at one level of the popup stack,
    // where a second dialog would close the first. So a request waits while anything is open
    // at that level (a dialog, the Plugins tab's confirmation, a combo's list), and of several
    // waiting the first in this order opens: a finished download never closes a plan or an
    // approval the player is reading.
    if (!ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) {
        const std::pair<bool*, const char*> requests[] = {{&open_plan, "###plan"},
                                                          {&open_zip, "###zip"},
                                                          {&open_approve, "###approve"},
                                                          {&open_download, "###download"},
                                                          {&open_message, "###message"}};
        for (const auto& [request, id] : requests) {
            if (!*request) continue;
            ImGui::OpenPopup(id);
            *request = false;
            break;
        }
    }

    draw_plan_dialog();
    draw_zip_dialog();
    draw_download_dialog();
    draw_approve_dialog();
    draw_plugins_confirm();
    draw_message_dialog();
}

void ManagerApp::draw_message_dialog() {
    center_next_dialog(36.0f);
    if (!ImGui::BeginPopupModal("###message", nullptr,
                                ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings)) {
        return;
    }
    draw_heading(message_title);
    ui::wrapped_text(message_text);
    const std::string ok = std::string(i18n::tr("OK")) + "###ok";
    bool closed = false;
    if (message_offers_admin) {
        const std::string restart = std::string(i18n::tr("Restart as administrator")) + "###admin";
        const char* captions[] = {restart.c_str(), ok.c_str()};
        align_buttons_right(captions);
        if (ui::primary_button(restart.c_str())) {
            if (restart_elevated(game_folder)) quit_requested = true;
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        closed = ImGui::Button(ok.c_str());
    } else {
        const char* captions[] = {ok.c_str()};
        align_buttons_right(captions);
        closed = ui::primary_button(ok.c_str());
    }
    if (closed) {
        ImGui::CloseCurrentPopup();
        if (quit_after_message) quit_requested = true;
    }
    ImGui::EndPopup();
}

void ManagerApp::show_message(std::string title, std::string text) {
    message_title = std::move(title);
    message_text = std::move(text);
    message_offers_admin = false;
    open_message = true;
}

void ManagerApp::open_plan_dialog(bool uninstall) {
    // The callers make sure both are there; without them there is nothing to plan.
    if (!package || !snapshot || !snapshot->install_state) return;
    const InstallState& state = *snapshot->install_state;
    plan = uninstall
               ? neighbours().plan_uninstall(*package, state, remove_data,
                                             restore_backup && state.legacy_backup.has_value())
               : neighbours().plan_install(*package, state, game_folder, own_path,
                                           replace_other_loader, std::string());
    plan_uninstall = uninstall;
    open_plan = true;
}

void ManagerApp::check_zip(ZipArchive archive, std::string name, const CatalogPlugin* entry) {
    zip_check = check_plugin_zip(archive, game_folder, temp_folder(),
                                 package ? package->plugins : std::vector<std::string>());
    if (entry != nullptr && zip_check->refusal.empty()) {
        zip_check->refusal = compare_zip_with_catalog(*entry, zip_check->id, zip_check->version);
    }
    zip_archive = std::move(archive);
    zip_name = std::move(name);
    install_anyway = false;
    open_zip = true;
}

ManagerApp::InstalledSummary ManagerApp::installed_summary() const {
    InstalledSummary summary;
    if (!snapshot) return summary;
    if (snapshot->diagnosis) {
        for (const FolderPluginCheck& check : snapshot->diagnosis->folder_plugins) {
            if (const auto& manifest = check.report.manifest) {
                summary.plugins.emplace_back(manifest->id, manifest->version.to_string());
            }
        }
        for (const ModPluginRow& row : snapshot->diagnosis->mod_plugins) {
            summary.mod_plugins.push_back(row.id);
        }
    }
    if (snapshot->install_state && snapshot->install_state->state == InstallState::installed) {
        summary.loader_version = snapshot->install_state->version;
    }
    summary.build_id = snapshot->game.build_id;
    return summary;
}

std::vector<const CatalogPlugin*> ManagerApp::catalog_updates() const {
    if (!catalog || !snapshot || !snapshot->diagnosis) return {};
    const InstalledSummary summary = installed_summary();
    return manager::catalog_updates(*catalog, summary.build_id, summary.loader_version,
                                    summary.plugins, summary.mod_plugins);
}

const std::string& ManagerApp::plugin_text(const std::wstring& plugin_folder,
                                           const std::string& english) {
    const i18n::Language language = i18n::current_language();
    if (english.empty() || plugin_folder.empty() || language == i18n::Language::english) {
        return english;
    }
    // A folder whose translations cannot be read is remembered as such until the next
    // snapshot, so that its file is not read again every frame.
    PluginTextKey key{plugin_folder, i18n::language_code(language)};
    auto found = plugin_texts.find(key);
    if (found == plugin_texts.end()) {
        TranslationsResult result = load_plugin_translations(plugin_folder, key.second);
        found = plugin_texts.emplace(std::move(key), std::move(result)).first;
    }
    if (const auto& table = found->second.translations) {
        const auto text = table->texts.find(english);
        if (text != table->texts.end()) return text->second;
    }
    return english;
}

void ManagerApp::set_log_text(std::string text) {
    log_text = std::move(text);
    log_lines = ui::split_log_lines(log_text);
}

}  // namespace trevn::manager
