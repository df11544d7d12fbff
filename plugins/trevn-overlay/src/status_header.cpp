/*
 * Draws the lines above the panel's plugin list from the loader status kept in the shared UI
 * state, plus the warnings note and the restart confirmation. draw_status_header runs the parts in
 * a fixed order, and each part decides from the status whether it has something to show. The
 * restart button and its confirmation meet through one flag in the UI state: the button sets it,
 * and the dialog acts on it and clears it. The restart itself goes through the game plugin's
 * function table, which is looked up again on every draw.
 */
#include "status_header.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "frame_steps.h"
#include "net/release_check.h"
#include "notices.h"
#include "overlay_state.h"
#include "plugin_panels.h"
#include "release_check.h"
#include "ui/i18n/texts.h"
#include "ui/widgets.h"
#include "ui_state.h"

namespace overlay {
namespace {

// The restart slot lies at byte 80: a table of 88 bytes or more has it.
constexpr std::uint64_t kRestartTableSize = 88;
// A status written this far holds the fingerprint of a game started now.
constexpr std::uint32_t kStartFingerprintSize = 93;

// Gives the table only when its declared size covers the restart slot and the slot is filled. A
// table of 80 bytes ends where the slot begins, so it yields null without the slot being read. The
// button and the dialog both ask here, so neither appears without a callable function.
const TrevnGameApi* restart_api() {
    const TrevnGameApi* game = state().game.load();
    return game != nullptr && game->size >= kRestartTableSize && game->restart != nullptr ? game
                                                                                          : nullptr;
}

// A status of size 0 counts as not filled in, and its pointers are not used. That case, a null
// pointer and an empty text all come back as an empty string, so callers test just for empty.
std::string text_of(const TrevnControlStatus& status, const char* text) {
    return status.size > 0 && text != nullptr && text[0] != '\0' ? text : std::string();
}

// The length search stops at N, so an array filled to its last byte with no terminator is still
// read within its bounds.
template <std::size_t N>
std::string fixed_text(const char (&text)[N]) {
    return std::string(text, strnlen(text, N));
}

void draw_restart_button(const TrevnControlStatus& status) {
    UiState& ui = ui_state();
    const bool locked = status.in_session != 0 && status.multiplayer != 0;
    // The dialog does not check for multiplayer itself, so a confirmation opened before such a
    // game began has to be closed here.
    if (locked) ui.restart_confirm_open = false;
    const std::string label = trevn::i18n::tr("Restart game...");
    const ImGuiStyle& style = ImGui::GetStyle();
    const float width = ImGui::CalcTextSize(label.c_str()).x + 2.0f * style.FramePadding.x;
    ImGui::SameLine();
    // Wraps when the rest of the row cannot hold the button and three item spacings: with a width
    // of 100 and a spacing of 8, fewer than 124 free pixels move it to a new line.
    if (width + 3.0f * style.ItemSpacing.x > ImGui::GetContentRegionAvail().x) ImGui::NewLine();
    // Pushes the button to the right edge; the floor of 0 keeps one wider than the row from moving
    // left.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() +
                         std::max(ImGui::GetContentRegionAvail().x - width, 0.0f));
    ImGui::BeginDisabled(locked || ui.restart_confirm_open);
    if (ImGui::Button(label.c_str())) ui.restart_confirm_open = true;
    ImGui::EndDisabled();
    // A disabled item does not count as hovered by default, so the flag is needed for the tooltip
    // to explain the lock.
    if (locked && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::SetTooltip("%s", trevn::i18n::tr("Leave the multiplayer game first."));
    }
}

// At most one notice appears: safe mode hides the milder note, since its own text already gives
// the count.
void draw_start_problems(const TrevnControlStatus& status) {
    if (status.safe_mode != 0) {
        trevn::ui::begin_notice("safe-mode", 2);
        trevn::ui::wrapped_text(
            trevn::i18n::format("Safe mode: the last {0} starts ended before the game was ready.",
                                {std::to_string(status.unfinished_starts)}));
        trevn::ui::end_notice(2);
    } else if (status.unfinished_starts > 0) {
        trevn::ui::begin_notice("unfinished", 1);
        trevn::ui::wrapped_text(trevn::i18n::format_count(
            "{0} earlier start ended before the game was ready.|{0} earlier starts ended before "
            "the game was ready.",
            status.unfinished_starts));
        trevn::ui::end_notice(1);
    }
}

void draw_release(const TrevnControlStatus& status) {
    const UiState& ui = ui_state();
    const std::string running = text_of(status, status.loader_version);
    // Without a known running version there is nothing to compare with, so no release is
    // announced.
    if (!ui.latest_release_known || running.empty() ||
        !trevn::net::is_newer_release(ui.latest_release_tag, running)) {
        return;
    }
    trevn::ui::begin_notice("release", 3);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(
        trevn::i18n::format("Trevn {0} is available.", {ui.latest_release_tag}).c_str());
    ImGui::SameLine();
    if (trevn::ui::link_button(trevn::i18n::tr("Open its page"))) {
        open_release_page(ui.latest_release_link);
    }
    ImGui::SameLine();
    const std::string copy = std::string(trevn::i18n::tr("Copy link")) + "##release";
    if (trevn::ui::link_button(copy.c_str())) copy_to_clipboard(ui.latest_release_link);
    trevn::ui::end_notice(3);
}

void draw_session(const TrevnControlStatus& status) {
    if (status.in_session == 0) {
        // A shorter status does not reach the end of the fingerprint field, so the field is not
        // read.
        if (status.size >= kStartFingerprintSize) {
            const std::string code = fixed_text(status.multiplayer_fingerprint);
            if (!code.empty()) {
                trevn::ui::dim_text(
                    trevn::i18n::format("Multiplayer code for a game started now: {0}", {code}));
            }
        }
        return;
    }
    struct Texts {
        const char* acting;
        const char* none;
    };
    using trevn::i18n::text_key;
    // These hold untranslated keys, which is why they can be constants; the translation is looked
    // up at each draw.
    static constexpr Texts kIronmanMultiplayer{
        text_key("In an ironman multiplayer game; {0} gameplay plugin acts ({1}).|In an ironman "
                 "multiplayer game; {0} gameplay plugins act ({1})."),
        text_key("In an ironman multiplayer game; no gameplay plugin acts.")};
    static constexpr Texts kIronman{
        text_key("In an ironman game; {0} gameplay plugin acts ({1}).|In an ironman game; {0} "
                 "gameplay plugins act ({1})."),
        text_key("In an ironman game; no gameplay plugin acts.")};
    static constexpr Texts kMultiplayer{
        text_key("In a multiplayer game; {0} gameplay plugin acts ({1}).|In a multiplayer game; "
                 "{0} gameplay plugins act ({1})."),
        text_key("In a multiplayer game; no gameplay plugin acts.")};
    static constexpr Texts kSinglePlayer{
        text_key("In a single-player game; {0} gameplay plugin acts ({1}).|In a single-player "
                 "game; {0} gameplay plugins act ({1})."),
        text_key("In a single-player game; no gameplay plugin acts.")};
    const Texts& texts = status.ironman != 0
                             ? (status.multiplayer != 0 ? kIronmanMultiplayer : kIronman)
                             : (status.multiplayer != 0 ? kMultiplayer : kSinglePlayer);
    if (status.gameplay_count > 0) {
        const std::string code = fixed_text(status.gameplay_fingerprint);
        // The view points into `code`, which must stay alive until the text is formatted.
        const std::string_view args[] = {code};
        trevn::ui::wrapped_text(
            trevn::i18n::format_count(texts.acting, status.gameplay_count, args));
    } else {
        trevn::ui::wrapped_text(trevn::i18n::tr(texts.none));
    }
}

}  // namespace

std::string build_label(const std::string& build) {
    constexpr std::string_view kPrefix = "eu4-";
    if (!build.starts_with(kPrefix)) return build;
    // The search starts after the prefix, or it would stop at the prefix's own dash. In
    // "eu4-1.37.5-steam-win64" it finds index 10, so the version is the 6 characters from index 4
    // and the store part is "steam-win64".
    const std::size_t dash = build.find('-', kPrefix.size());
    if (dash == std::string::npos) return build;
    const std::string version = build.substr(kPrefix.size(), dash - kPrefix.size());
    const std::string_view store = std::string_view(build).substr(dash + 1);
    if (store.starts_with("steam")) return "Steam " + version;
    if (store.starts_with("gog")) return "GOG " + version;
    return build;
}

void draw_status_header() {
    const UiState& ui = ui_state();
    const TrevnControlStatus& status = ui.status;
    std::string version = text_of(status, status.loader_version);
    if (version.empty()) version = "?";
    const std::string build = text_of(status, status.game_build);
    const std::string build_text = build.empty() ? trevn::i18n::tr("unknown") : build_label(build);
    ImGui::AlignTextToFramePadding();
    trevn::ui::dim_text(trevn::i18n::format("Trevn {0}, game build {1}", {version, build_text}));
    draw_panel_list();
    if (restart_api() != nullptr) draw_restart_button(status);
    // Comes after the button, so a click opens the confirmation in the same frame and a
    // multiplayer lock has already closed it.
    draw_restart_dialog();
    draw_start_problems(status);
    draw_release(status);
    draw_session(status);
    // A status not yet read is all zeros and would also look like plugins still loading; the size
    // check tells the two apart.
    if (status.size > 0 && status.plugins_loaded == 0) {
        trevn::ui::dim_text(trevn::i18n::tr("Plugins are still loading."));
    }
}

void draw_start_warnings() {
    UiState& ui = ui_state();
    if (ui.log_problems.empty()) return;
    trevn::ui::begin_notice("warnings", 1);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(
        trevn::i18n::format_count("This start left {0} warning.|This start left {0} warnings.",
                                  static_cast<std::int64_t>(ui.log_problems.size()))
            .c_str());
    ImGui::SameLine();
    // With "###" the widget's id comes from that suffix alone, so it stays the same when the label
    // changes between Hide and Show.
    const std::string toggle =
        std::string(ui.show_warnings ? trevn::i18n::tr("Hide") : trevn::i18n::tr("Show")) +
        "###warnings";
    if (trevn::ui::link_button(toggle.c_str())) ui.show_warnings = !ui.show_warnings;
    if (ui.show_warnings) {
        for (const std::string& line : ui.log_problems) trevn::ui::wrapped_text(line);
    }
    trevn::ui::end_notice(1);
}


void draw_restart_dialog() {
    UiState& ui = ui_state();
    const TrevnGameApi* game = restart_api();
    if (game == nullptr || !ui.restart_confirm_open) return;
    const TrevnControlStatus& status = ui.status;
    const bool in_session = status.in_session != 0;
    // Ironman matters just within a session: in_session 1 with ironman 0 gives the warning about
    // lost progress, while in_session 0 gives the plain text whatever ironman says.
    if (!in_session) {
        trevn::ui::wrapped_text(
            trevn::i18n::tr("The game closes and starts again, with the same mods and launch "
                            "options."));
    } else if (status.ironman != 0) {
        trevn::ui::wrapped_text(trevn::i18n::tr(
            "Your ironman campaign is saved, as at Exit to Menu, and the game starts again."));
    } else {
        trevn::ui::begin_notice("campaign", 1);
        trevn::ui::wrapped_text(
            trevn::i18n::tr("Your campaign closes as at Exit to Menu: progress since your last "
                            "save is lost. To keep it, save first in the game's menu."));
        trevn::ui::end_notice(1);
    }
    if (trevn::ui::primary_button(trevn::i18n::tr("Restart now"))) {
        // Cleared before the call, so the confirmation closes whether the restart is accepted or
        // refused; the panel message then tells which.
        ui.restart_confirm_open = false;
        // Flag 1 asks trevn-game to close the running campaign first.
        const TrevnResult result = game->restart(trevn::Host{}.handle(), in_session ? 1u : 0u);
        if (result == TREVN_OK) {
            set_panel_message(trevn::i18n::tr("The game restarts."), false);
        } else {
            set_panel_message(trevn::i18n::tr("The game cannot restart now."), true);
        }
    }
    ImGui::SameLine();
    // The suffix after "##" is not displayed; it sets this button's id apart from another one
    // labelled Cancel in the same window.
    const std::string cancel = std::string(trevn::i18n::tr("Cancel")) + "##restart";
    if (ImGui::Button(cancel.c_str())) ui.restart_confirm_open = false;
}

}  // namespace overlay
