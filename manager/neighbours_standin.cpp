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
#include "manager/environment/running_game.h"
#include "manager/environment/system_facts.h"
#include "manager/install/catalog.h"
#include "manager/install/mod_approval.h"
#include "manager/install/package.h"
#include "manager/plugins/plugins_page.h"
#include "ui/fitted_child.h"
#include "ui/i18n/texts.h"
#include "ui/plugins_model.h"
#include "ui/widgets.h"

namespace trevn::manager {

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

std::string mod_label(const ModPluginRow& plugin) {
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
