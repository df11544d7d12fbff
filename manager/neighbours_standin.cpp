// First bodies of the services that the manager's shell uses from the installation, catalog,
// network, game-environment, plugins-page and benchmark code. Each answers honestly what it
// can: an operation that is not there yet says so (a refusal, an error text, nothing found)
// and never reports a success it did not have. Each of these bodies goes when its real one
// lands.
#include <windows.h>

#include <shlobj.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/base/text.h"
#include "core/base/unique_handle.h"
#include "core/formats/files.h"
#include "core/formats/messages.h"
#include "core/formats/version.h"
#include "core/image/build_identity.h"
#include "core/image/image_hash.h"
#include "manager/app/manager_app.h"
#include "manager/benchmark/benchmark_tab.h"
#include "manager/environment/diagnosis.h"
#include "manager/environment/discovery.h"
#include "manager/environment/game_folder.h"
#include "manager/environment/problem_report.h"
#include "manager/environment/running_game.h"
#include "manager/environment/system_facts.h"
#include "manager/install/catalog.h"
#include "manager/install/install_plan.h"
#include "manager/install/mod_approval.h"
#include "manager/install/package.h"
#include "manager/install/plugin_zip.h"
#include "manager/plugins/plugins_page.h"
#include "ui/fitted_child.h"
#include "ui/i18n/texts.h"
#include "ui/plugins_view.h"
#include "ui/widgets.h"

namespace trevn {

SettingsSchema load_settings_schema(const std::filesystem::path& path) {
    std::string text;
    if (!read_text_file(path, text)) {
        SettingsSchema schema;
        schema.error = "cannot read " + generic_path_text(path);
        return schema;
    }
    return parse_settings_schema(text);
}

}  // namespace trevn

namespace trevn::ui {

int count_waiting(const PluginsView&) {
    return 0;
}

namespace {

ImU32 kind_colour(int kind) {
    switch (kind) {
        case notice_ok:
            return IM_COL32(0x6A, 0xB0, 0x4C, 0xFF);
        case notice_caution:
            return IM_COL32(0xE0, 0xA8, 0x3A, 0xFF);
        case notice_error:
            return IM_COL32(0xD9, 0x53, 0x4F, 0xFF);
        default:
            return IM_COL32(0x8A, 0x85, 0x7E, 0xFF);
    }
}

}  // namespace

void begin_notice(const char* id, int kind) {
    begin_fitted_child(id, true, ImGuiWindowFlags_NoScrollbar);
    const float size = ImGui::GetFontSize();
    draw_status_icon(ImGui::GetWindowDrawList(), ImGui::GetCursorScreenPos(), size,
                     kind == notice_note    ? 1
                     : kind == notice_ok    ? 0
                     : kind == notice_error ? 3
                                            : 2);
    ImGui::Dummy(ImVec2(size, size));
    ImGui::SameLine();
    ImGui::BeginGroup();
}

void end_notice(int kind) {
    ImGui::EndGroup();
    const ImVec2 min = ImGui::GetWindowPos();
    const ImVec2 max(min.x + 3, min.y + ImGui::GetWindowHeight());
    ImGui::GetWindowDrawList()->AddRectFilled(min, max, kind_colour(kind));
    ImGui::EndChild();
}

void bullet_text(std::string_view text) {
    ImGui::Bullet();
    wrapped_text(text);
}

bool checkbox(const char* label, bool* value) {
    return ImGui::Checkbox(label, value);
}

void dim_text(std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    wrapped_text(text);
    ImGui::PopStyleColor();
}

void draw_dot(ImDrawList* draw_list, ImVec2 centre, float radius) {
    draw_list->AddCircleFilled(centre, radius, IM_COL32(0xE8, 0x85, 0x3D, 0xFF));
}

void draw_status_icon(ImDrawList* draw_list, ImVec2 position, float size, int kind) {
    const float width = std::max(1.5f, size * 0.12f);
    const ImVec2 c(position.x + size / 2, position.y + size / 2);
    const float r = size * 0.4f;
    switch (kind) {
        case 0:
            draw_list->AddLine(ImVec2(c.x - r, c.y), ImVec2(c.x - r / 3, c.y + r * 0.7f),
                               kind_colour(notice_ok), width);
            draw_list->AddLine(ImVec2(c.x - r / 3, c.y + r * 0.7f), ImVec2(c.x + r, c.y - r * 0.7f),
                               kind_colour(notice_ok), width);
            break;
        case 1:
            draw_list->AddCircle(c, r, kind_colour(notice_note), 0, width);
            break;
        case 2:
            draw_list->AddTriangle(ImVec2(c.x, c.y - r), ImVec2(c.x + r, c.y + r),
                                   ImVec2(c.x - r, c.y + r), kind_colour(notice_caution), width);
            break;
        default:
            draw_list->AddLine(ImVec2(c.x - r, c.y - r), ImVec2(c.x + r, c.y + r),
                               kind_colour(notice_error), width);
            draw_list->AddLine(ImVec2(c.x + r, c.y - r), ImVec2(c.x - r, c.y + r),
                               kind_colour(notice_error), width);
            break;
    }
}

bool link_button(const char* label) {
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0xE8, 0x85, 0x3D, 0xFF));
    ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
    const bool clicked = ImGui::SmallButton(label);
    ImGui::PopStyleColor(2);
    return clicked;
}

bool primary_button(const char* caption, ImVec2 size) {
    ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0xE8, 0x85, 0x3D, 0xFF));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, IM_COL32(0xF0, 0x9A, 0x57, 0xFF));
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0x12, 0x11, 0x10, 0xFF));
    const bool pressed = ImGui::Button(caption, size);
    ImGui::PopStyleColor(3);
    return pressed;
}

void status_line(int kind, std::string_view text, ImU32 colour) {
    const float size = ImGui::GetFontSize();
    draw_status_icon(ImGui::GetWindowDrawList(), ImGui::GetCursorScreenPos(), size,
                     kind == notice_note      ? 1
                     : kind == notice_caution ? 2
                                              : kind);
    ImGui::Dummy(ImVec2(size, size));
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    wrapped_text(text);
    ImGui::PopStyleColor();
}

void wrapped_text(std::string_view text) {
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
}

}  // namespace trevn::ui

namespace trevn::manager {

// Installation, plugin zips and catalog.

InstallPlan plan_install(const Package&, const InstallState&, const std::filesystem::path&,
                         const std::filesystem::path&, bool, const std::string&) {
    InstallPlan plan;
    plan.refusal = "installing is not built yet";
    return plan;
}

InstallPlan plan_uninstall(const Package&, const InstallState&, bool, bool) {
    InstallPlan plan;
    plan.refusal = "uninstalling is not built yet";
    return plan;
}

InstallOutcome run_install_plan(const Package&, const InstallPlan&, const std::filesystem::path&,
                                const std::filesystem::path&) {
    InstallOutcome outcome;
    outcome.error = "installing is not built yet";
    return outcome;
}

PluginZipCheck check_plugin_zip(const ZipArchive&, const std::filesystem::path&,
                                const std::filesystem::path&, const std::vector<std::string>&) {
    PluginZipCheck check;
    check.refusal = "checking plugin zips is not built yet";
    return check;
}

ZipInstallOutcome install_plugin_zip(const ZipArchive&, const PluginZipCheck&,
                                     const std::filesystem::path&) {
    ZipInstallOutcome outcome;
    outcome.error = "installing plugin zips is not built yet";
    return outcome;
}

bool approve_mod_plugin(const std::filesystem::path&, const std::filesystem::path&,
                        const Diagnosis&, const DiagnosedModPlugin&, std::string& error) {
    error = "approving mod plugins is not built yet";
    return false;
}

// Game environment and diagnosis.

Diagnosis diagnose_installation(const std::filesystem::path&, const std::filesystem::path&,
                                const std::optional<BuildLookup>&) {
    Diagnosis diagnosis;
    diagnosis.failure = "the diagnosis is not built yet";
    return diagnosis;
}

std::optional<LastStart> read_last_start(const std::filesystem::path&) {
    return std::nullopt;  // reading last-start.toml in the manager is not built yet
}

std::string make_problem_report(const ProblemReportFacts&) {
    return "### Trevn problem report\n\nThe problem report is not built yet.\n";
}

// Plugins page.

bool draw_nav_item(const NavEntry& entry, bool selected, bool narrow) {
    const char* caption = i18n::tr(entry.label);
    std::string text = narrow ? std::string(caption, std::min<std::size_t>(std::strlen(caption), 1))
                              : std::string(caption);
    if (entry.count > 0) text += " (" + std::to_string(entry.count) + ")";
    text += "##";
    text += entry.label;
    ImGui::SetCursorPosX(std::round(ImGui::GetFontSize() * (narrow ? 8.0f : 12.0f) / 17.0f));
    const bool clicked = ImGui::Selectable(text.c_str(), selected, 0, ImVec2(0, nav_item_height()));
    if (narrow && ImGui::IsItemHovered()) {
        ImGui::SetTooltip("%s", entry.hover_text.empty() ? caption : entry.hover_text.c_str());
    }
    return clicked;
}

void draw_play_icon(ImDrawList* draw_list, ImVec2 centre, float size, ImU32 colour) {
    const float h = size / 2;
    draw_list->AddTriangleFilled(ImVec2(centre.x - h * 0.8f, centre.y - h),
                                 ImVec2(centre.x + h, centre.y),
                                 ImVec2(centre.x - h * 0.8f, centre.y + h), colour);
}

float nav_item_height() {
    return ImGui::GetFrameHeight() * 1.4f;
}

std::string mod_label(const DiagnosedModPlugin& plugin) {
    const std::string where = plugin.workshop_id.empty()
                                  ? std::string("local mod")
                                  : i18n::substitute("Workshop {0}", {plugin.workshop_id});
    return i18n::substitute("mod '{0}' ({1})", std::vector<std::string>{plugin.mod_name, where});
}

void ManagerApp::draw_plugins_confirm() {}

void ManagerApp::draw_plugins_page() {
    ui::dim_text("The Plugins page is not built yet.");
}

void ManagerApp::rebuild_plugins() {
    plugins_view = ui::PluginsView{};
}

void ManagerApp::settle_pending_changes() {}

// Benchmark page.

BenchmarkTab::BenchmarkTab(HWND window, ManagerSettings& settings)
    : window_(window), settings_(&settings) {}

bool BenchmarkTab::busy() const {
    return false;  // no series can run yet
}

void BenchmarkTab::draw(const BenchmarkContext&) {
    ui::dim_text("The Benchmark page is not built yet.");
}

void BenchmarkTab::start() {}

void BenchmarkTab::take_send_outcome(const std::filesystem::path&, const SendOutcome&) {}

}  // namespace trevn::manager
