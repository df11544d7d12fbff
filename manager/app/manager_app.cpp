/*
 * Sets up the application object and draws the window's frames. The constructor finds the game
 * installations, picks a folder to manage, loads the catalog and starts the online checks if the
 * settings allow them. From then on draw_frame polls the background tasks first, then serves a
 * dialog asked for on the command line, and only then draws, so the pages work from the newest
 * state. Without a package the window shows an error; without a usable folder it offers the folder
 * choice in place of sidebar and pages.
 */
#include "manager/app/manager_app.h"

#include <imgui.h>

#include <charconv>
#include <cmath>

#include "core/base/executable_path.h"
#include "manager/app/page_widgets.h"
#include "manager/benchmark/report_upload.h"
#include "manager/json/json_writer.h"
#include "manager/neighbours.h"
#include "manager/shell/shell.h"
#include "ui/widgets.h"

namespace trevn::manager {
namespace {

constexpr const char kTitle[] = "Trevn Manager 1.27.0";
constexpr const char kReleasesPage[] = "https://github.com/brinmoor/trevn/releases";

// The screenshot mode never asks about releases and never checks for them.
ManagerSettings settings_for(const std::optional<std::string>& build_override) {
    if (!build_override) return load_manager_settings();
    ManagerSettings settings;
    settings.check_releases = false;
    settings.asked_releases = true;
    return settings;
}

}  // namespace

// The folder is the first of these that is there: the one passed in, the manager's own folder if
// it passes the check, the saved one, the single installation found. Members are initialised in
// the order the class declares them, so settings exists before benchmark receives it, and build is
// read before it is moved into build_override.
ManagerApp::ManagerApp(HWND window_handle, std::optional<Package> carried_package,
                       std::string carried_error, std::wstring folder,
                       std::optional<std::string> build)
    : window(window_handle),
      package(std::move(carried_package)),
      package_error(std::move(carried_error)),
      own_path(executable_path()),
      settings(settings_for(build)),
      benchmark(window_handle, settings),
      build_override(std::move(build)) {
    elevated = neighbours().process_elevated();
    const std::filesystem::path steam = neighbours().find_steam_folder();
    if (!steam.empty()) steam_folders = neighbours().find_steam_game_folders(steam);
    gog_folder = neighbours().find_gog_game_folder(nullptr);

    std::wstring chosen = std::move(folder);
    if (chosen.empty() && !own_path.empty()) {
        const std::filesystem::path own_folder = std::filesystem::path(own_path).parent_path();
        if (neighbours().check_game_folder(own_folder).problem.empty()) {
            chosen = own_folder.wstring();
        }
    }
    if (chosen.empty() && !build_override) chosen = settings.game_folder;
    // A single installation is taken without asking; one Steam folder and a GOG folder add up to
    // 2, and the player has to choose.
    if (chosen.empty() && steam_folders.size() + (gog_folder ? 1 : 0) == 1) {
        chosen = gog_folder ? gog_folder->wstring() : steam_folders.front().wstring();
    }

    follow_folder_language(chosen);
    catalog = neighbours().load_builtin_catalog(catalog_error);
    if (!chosen.empty() && package) set_game_folder(chosen);
    if (settings.check_releases) start_online_checks();
}

// A wait of zero seconds only asks whether the task is done; valid() comes first because a future
// without a task must not be waited on. A finished task not yet taken falls through to the
// snapshot test.
bool ManagerApp::refresh_pending() const {
    if (refresh_task.valid() &&
        refresh_task.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return true;
    }
    return !game_folder.empty() && !snapshot;
}

// "429-tomorrow" gives status 429, since from_chars stops at the first character that is no digit,
// and a body with retry set to tomorrow. A name without leading digits leaves the outcome's status
// at its default.
SendOutcome made_up_send_outcome(std::string_view name) {
    SendOutcome outcome;
    if (name == "unreadable") {
        outcome.error = no_readable_answer_text(12150);
        return outcome;
    }
    unsigned status = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), status);
    // A number too large for a status is no status.
    if (error == std::errc() && status <= 999999) outcome.status = static_cast<int>(status);
    JsonValue body = JsonValue::object();
    body.set("message", "");
    if (name.ends_with("-tomorrow")) body.set("retry", "tomorrow");
    outcome.body = dump_json(body, false);
    return outcome;
}

// Runs in each frame and leaves the request in place until the refresh has been taken and a
// snapshot is there, so a request made at start is served late rather than lost. A send request
// also goes through with no folder chosen.
void ManagerApp::serve_dialog_request() {
    const bool refresh_waits = refresh_task.valid();
    if (dialog_request.size() >= 5 && dialog_request.starts_with("send-") && !refresh_waits &&
        (game_folder.empty() || snapshot)) {
        const SendOutcome outcome =
            made_up_send_outcome(std::string_view(dialog_request).substr(5));
        page = "Benchmark";
        neighbours().take_send_outcome(benchmark, game_folder, outcome);
        dialog_request.clear();
    }
    if (!dialog_request.empty() && !refresh_waits && snapshot && snapshot->install_state &&
        package) {
        // Any word other than uninstall opens the install plan; uninstall while Trevn is not
        // installed opens nothing and is dropped.
        if (dialog_request != "uninstall") {
            open_plan_dialog(false);
        } else if (snapshot->install_state->state == InstallState::installed) {
            open_plan_dialog(true);
        }
        dialog_request.clear();
    }
}

void ManagerApp::draw_frame() {
    poll_tasks();
    serve_dialog_request();

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    const ImGuiWindowFlags host_flags =
        ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
        ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
        ImGuiWindowFlags_NoBringToFrontOnFocus;
    ImGui::Begin("Trevn Manager", nullptr, host_flags);
    // Begin has read the three values; popping them now keeps them from the child windows and
    // dialogs.
    ImGui::PopStyleVar(3);

    const float font = ImGui::GetFontSize();
    const bool sidebar = package && !game_folder.empty() && !folder_problem();
    if (sidebar) {
        // At a font size of 17 the limit is 901 pixels: a narrower window gets a sidebar of 56
        // pixels (3.3 x 17, rounded), a wider one 201 (11.8 x 17).
        const bool narrow = font * 53 > viewport->WorkSize.x;
        ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(13, 12, 11, 255));
        ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 0);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, std::round(font * 10 / 17)));
        ImGui::BeginChild("sidebar", ImVec2(std::round(font * (narrow ? 3.3f : 11.8f)), 0), false,
                          ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoScrollbar);
        ImGui::PopStyleVar(2);
        ImGui::PopStyleColor();
        draw_layout(narrow);
        ImGui::EndChild();
        // After EndChild the last item is the sidebar itself; half a pixel inwards puts the line
        // on its last pixel column.
        const float right = ImGui::GetItemRectMax().x - 0.5f;
        ImGui::GetWindowDrawList()->AddLine(ImVec2(right, ImGui::GetItemRectMin().y),
                                            ImVec2(right, ImGui::GetItemRectMax().y), kLineColour,
                                            1.0f);
        ImGui::SameLine(0, 0);
    }

    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding,
                        ImVec2(std::round(1.5f * style.WindowPadding.x),
                               std::round(1.25f * style.WindowPadding.y)));
    ImGui::BeginChild("page", ImVec2(0, 0), false, ImGuiWindowFlags_AlwaysUseWindowPadding);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    if (package && sidebar) {
        draw_page();
    } else if (package) {
        draw_heading(kTitle);
        draw_folder_dialog();
    } else {
        draw_heading(kTitle);
        ui::begin_notice("broken", ui::notice_error);
        const std::string_view args[] = {package_error, kReleasesPage};
        ui::wrapped_text(i18n::format(
            "This TrevnManager.exe is broken: {0}. Download it again from {1}.", args));
        ui::end_notice(ui::notice_error);
    }
    ImGui::EndChild();

    draw_dialogs();
    ImGui::End();
}

}  // namespace trevn::manager
