#include "panel_window.h"

#include <imgui.h>

#include <string>

#include "frame_steps.h"
#include "overlay_state.h"
#include "plugin_panels.h"
#include "trevn/trevn.hpp"
#include "ui/i18n/texts.h"
#include "ui/widgets.h"
#include "ui_state.h"

namespace overlay {
namespace {

// The loader's version and the game's build, as the status header begins.
void draw_versions() {
    const TrevnHost& host = trevn::Host::table();
    const std::string version = host.version != nullptr ? host.version : "?";
    const std::string build = host.game != nullptr && host.game->build != nullptr
                                  ? host.game->build
                                  : trevn::i18n::tr("unknown");
    ImGui::AlignTextToFramePadding();
    trevn::ui::dim_text(trevn::i18n::format("Trevn {0}, game build {1}", {version, build}));
    draw_panel_list();
}

}  // namespace

void draw_panel_window() {
    State& s = state();
    refresh_snapshot(ui_state().view_dirty);
    const float scale = static_cast<float>(s.scale.load());
    // Centred when it first appears in the process; afterwards the player's place and size.
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_FirstUseEver,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(880.0f * scale, 640.0f * scale), ImGuiCond_FirstUseEver);
    bool open = true;
    if (ImGui::Begin("Trevn###trevn-panel", &open,
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings)) {
        draw_versions();
    }
    ImGui::End();
    if (!open) s.panel_open.clear();
}

}  // namespace overlay
