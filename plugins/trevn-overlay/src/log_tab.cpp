/*
 * Draws the Log tab from text cached in the UI state, reading the log again only on the first
 * draw, on Refresh, or at intervals while following.
 */
#include "log_tab.h"

#include <windows.h>

#include <imgui.h>

#include "notices.h"
#include "overlay_state.h"
#include "ui/i18n/texts.h"
#include "ui/log_view.h"
#include "ui/widgets.h"
#include "ui_state.h"

namespace overlay {
namespace {

// The loader answers at most the last 64 KB of its log.
constexpr std::uint32_t kTailLines = 400;
constexpr std::uint64_t kFollowMs = 2000;

}  // namespace

void draw_log_tab() {
    draw_log_tab_at(GetTickCount64());
}

void draw_log_tab_at(std::uint64_t now) {
    UiState& ui = ui_state();
    const std::string follow = std::string(trevn::i18n::tr("Follow")) + "###follow";
    trevn::ui::checkbox(follow.c_str(), &ui.log_follow);
    ImGui::SameLine();
    const bool refresh = trevn::ui::link_button(trevn::i18n::tr("Refresh"));
    ImGui::SameLine();
    // Copies the text of the last read, since this runs before any refresh in the same frame.
    if (trevn::ui::link_button(trevn::i18n::tr("Copy"))) copy_to_clipboard(ui.log_text);

    // A read time of 0 means nothing was read yet. After a read at 10000, following reads again at
    // 12001, not at 12000.
    if (ui.log_read_ms == 0 || refresh || (ui.log_follow && now - ui.log_read_ms > kFollowMs)) {
        // The lines point into the text: both change together.
        ui.log_text = state().read_log_tail(kTailLines);
        ui.log_lines = trevn::ui::split_log_lines(ui.log_text);
        ui.log_read_ms = now;
        ui.log_scroll = ui.log_follow || refresh;
    }
    trevn::ui::log_filter_buttons(ui.log_lines, ui.log_filter);
    trevn::ui::log_view("log", ui.log_lines, ui.log_filter, ui.log_scroll);
    // The scroll request lasts one frame, leaving the player free to scroll between reads.
    ui.log_scroll = false;
}

}  // namespace overlay
