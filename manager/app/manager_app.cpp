#include "manager/app/manager_app.h"

#include <imgui.h>

#include <chrono>
#include <cmath>
#include <cstring>

#include "manager/neighbours.h"
#include "manager/plugins/plugins_page.h"
#include "manager/shell/shell.h"
#include "ui/style.h"

namespace trevn::manager {
namespace {

float rounded(float value) {
    return std::round(value);  // halves away from zero
}

bool known_page(const std::string& label) {
    for (const char* known : kPageLabels) {
        if (label == known) return true;
    }
    return false;
}

}  // namespace

ManagerApp::ManagerApp(HWND window_handle, std::optional<Package> carried_package,
                       std::string carried_error, std::wstring folder,
                       std::optional<std::string> build)
    : window(window_handle),
      package(std::move(carried_package)),
      package_error(std::move(carried_error)),
      own_path(own_exe_path()),
      build_override(std::move(build)) {
    if (package && !folder.empty()) {
        game_folder = std::move(folder);
        start_refresh();
    }
}

bool ManagerApp::refresh_pending() const {
    if (refresh_task.valid() &&
        refresh_task.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return true;
    }
    return !game_folder.empty() && !snapshot;
}

void ManagerApp::start_refresh() {
    // The worker gets its own copy of the folder; the result comes back through the future.
    refresh_task = std::async(std::launch::async, [folder = std::filesystem::path(game_folder)] {
        return Snapshot{neighbours().check_game_folder(folder)};
    });
}

void ManagerApp::poll_tasks() {
    if (refresh_task.valid() &&
        refresh_task.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        snapshot = refresh_task.get();
        ++snapshot_generation;
    }
}

void ManagerApp::on_dropped_file(const std::wstring&) {
    // Installing a dropped plugin zip comes with the zip dialog.
}

void ManagerApp::draw_frame() {
    poll_tasks();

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
    ImGui::PopStyleVar(3);

    const float font = ImGui::GetFontSize();
    const bool narrow = font * 53 > viewport->WorkSize.x;
    draw_sidebar(rounded(font * (narrow ? 3.3f : 11.8f)));
    ImGui::SameLine(0, 0);

    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleVar(
        ImGuiStyleVar_WindowPadding,
        ImVec2(rounded(1.5f * style.WindowPadding.x), rounded(1.25f * style.WindowPadding.y)));
    ImGui::BeginChild("page", ImVec2(0, 0), false, ImGuiWindowFlags_AlwaysUseWindowPadding);
    draw_page();
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();

    ImGui::End();
}

void ManagerApp::draw_sidebar(float width) {
    const float font = ImGui::GetFontSize();
    const bool narrow = width < font * 5;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(13, 12, 11, 255));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, rounded(font * 10 / 17)));
    ImGui::BeginChild("sidebar", ImVec2(width, 0), false,
                      ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoScrollbar);
    const std::string current = known_page(page) ? page : std::string("Trevn");
    const float indent = rounded(font * 0.8f);
    ImGui::Indent(indent);
    for (const char* label : kPageLabels) {
        if (draw_nav_item(NavEntry{label, 0, false}, current == label, narrow)) page = label;
    }
    ImGui::Unindent(indent);
    const ImVec2 min = ImGui::GetWindowPos();
    const float right = min.x + ImGui::GetWindowWidth() - 0.5f;
    ImGui::GetWindowDrawList()->AddLine(ImVec2(right, min.y),
                                        ImVec2(right, min.y + ImGui::GetWindowHeight()),
                                        IM_COL32(44, 41, 38, 255), 1.0f);
    ImGui::EndChild();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
}

void ManagerApp::draw_page() {
    // A label that names no page shows the installation page.
    const char* label = known_page(page) ? page.c_str() : "Trevn";
    for (const char* known : kPageLabels) {
        if (std::strcmp(known, label) == 0) label = known;
    }
    if (ui::heading_font != nullptr) ImGui::PushFont(ui::heading_font);
    ImGui::TextUnformatted(i18n::tr(label));
    if (ui::heading_font != nullptr) ImGui::PopFont();
}

}  // namespace trevn::manager
