// The sidebar (Play, the game-folder line, the page entries), the page switch and the status
// banner above every page.
#include <imgui.h>

#include <cmath>
#include <cstring>

#include "core/base/text.h"
#include "core/image/build_identity.h"
#include "manager/app/manager_app.h"
#include "manager/app/page_texts.h"
#include "manager/app/page_widgets.h"
#include "manager/neighbours.h"
#include "manager/plugins/plugins_page.h"
#include "manager/shell/shell.h"
#include "ui/text_fit.h"
#include "ui/widgets.h"

namespace trevn::manager {
namespace {

constexpr const char kTroubleshootingPage[] =
    "https://brinmoor.github.io/trevn/docs/troubleshooting/#if-trevn-does-not-run-at-all";

// Leaves the tooltip unset; draw_layout adds one where an entry needs it.
NavItem nav_entry(const char* label, int icon, unsigned count = 0, bool warning = false) {
    NavItem entry;
    entry.label = label;
    entry.icon = icon;
    entry.count = count;
    entry.attention = warning;
    return entry;
}

void tooltip(const std::string& text) {
    // This asks about the item submitted last, so the call must directly follow its widget. The
    // flag lets a disabled control, such as a blocked Play button, still explain itself.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        // The fixed format keeps a percent sign in a folder name from being read as a format
        // directive.
        ImGui::SetTooltip("%s", text.c_str());
    }
}

}  // namespace

std::string build_short_name(std::string_view build_id) {
    constexpr std::string_view prefix = "eu4-";
    if (!build_id.starts_with(prefix)) return std::string(build_id);
    const std::string_view rest = build_id.substr(prefix.size());
    // For "eu4-1.2-x" the rest is "1.2-x" and the result "1.2". Without a second hyphen find gives
    // npos and the whole rest is kept; an id without the prefix was returned unchanged above.
    return std::string(rest.substr(0, rest.find('-')));
}

// False also means that no snapshot has been read yet, so callers that go on to read the snapshot
// test it separately.
bool ManagerApp::folder_problem() const {
    return snapshot && !snapshot->game.problem.empty();
}

std::string ManagerApp::steam_elsewhere_text() const {
    return i18n::format(
        "Steam starts EU4 from {0}, not from this folder: the Manager cannot start the game "
        "here.",
        {utf8_from_wide(steam_start_folder)});
}

// One reason is enough to block Play. While the folder is still being read folder_problem is
// false, so the missing snapshot alone does not disable the button.
bool ManagerApp::play_disabled() const {
    return elevated || game_running || folder_problem() || neighbours().benchmark_busy(benchmark) ||
           !steam_start_folder.empty();
}

std::string ManagerApp::play_hover_text(bool narrow) const {
    // The order sets which reason is told when several hold: elevation comes before a Steam start
    // from another folder, and both come before the plain description of what the button does.
    std::string text = elevated                      ? elevated_text()
                       : !steam_start_folder.empty() ? steam_elsewhere_text()
                       : gog_install
                           ? i18n::tr("Opens the Paradox launcher, as GOG does. Press Play there.")
                           : i18n::tr("Starts the game through Steam");
    // The narrow button shows an icon and no caption, so its name goes on the first line of the
    // tooltip.
    if (narrow) text = std::string(i18n::tr("Play EU4")) + "\n" + text;
    return text;
}

std::string ManagerApp::folder_hover_text() const {
    std::string text = utf8_from_wide(game_folder);
    if (snapshot && !folder_problem() && !snapshot->game.build_id.empty()) {
        text += "\neu4.exe: " + snapshot->game.build_id;
    }
    return text;
}

std::string ManagerApp::folder_line_text() const {
    std::string text = gog_install ? "GOG" : "Steam";
    // A Steam folder with build "eu4-1.2-x" reads "Steam 1.2". The full id is left to
    // folder_hover_text, and an unknown build leaves the store name alone.
    if (snapshot && !folder_problem() && !snapshot->game.build_id.empty()) {
        text += " " + build_short_name(snapshot->game.build_id);
    }
    return text;
}

void ManagerApp::draw_play_button(bool narrow, float pad) {
    const float font = ImGui::GetFontSize();
    // The path stays empty for a Steam install. Only the GOG branch of the failure messages below
    // names a file.
    const std::filesystem::path program =
        gog_install ? launcher_path(game_folder) : std::filesystem::path();
    // Both forms share the id ###play, so the button stays the same item when the sidebar changes
    // width.
    const std::string caption =
        narrow ? std::string("###play") : std::string(i18n::tr("Play EU4")) + "###play";
    // The caller has already moved the cursor in by pad, so taking pad off the remaining width
    // leaves an equal margin on the right.
    const ImVec2 size(ImGui::GetContentRegionAvail().x - pad,
                      ImGui::GetFrameHeight() + ImGui::GetStyle().FramePadding.y);
    ImGui::BeginDisabled(play_disabled());
    const bool clicked = ui::primary_button(caption.c_str(), size);
    if (narrow) {
        // The rectangle is that of the button just drawn, so it has to be read before another item
        // is submitted. The icon is centred in it and painted on top.
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 max = ImGui::GetItemRectMax();
        draw_play_icon(ImGui::GetWindowDrawList(),
                       ImVec2((min.x + max.x) / 2.0f, (min.y + max.y) / 2.0f), 0.62f * font,
                       IM_COL32(26, 18, 9, 255));
    }
    ImGui::EndDisabled();
    tooltip(play_hover_text(narrow));
    // Elevation is tested again although the disabled button already blocks the click, so this
    // path does not reach start_game with administrator rights.
    if (!clicked || elevated) return;
    const bool started = start_game(program);
    // Only a launcher that did start raises the banner's notice. A failed start or one through
    // Steam clears a notice left from before.
    launcher_notice = started && gog_install;
    if (started) return;
    if (gog_install) {
        show_message(
            i18n::tr("The Paradox launcher did not start"),
            i18n::format("Windows could not open {0}.", {utf8_from_wide(program.wstring())}));
    } else {
        show_message(i18n::tr("Steam did not start"),
                     i18n::tr("Windows could not open steam://rungameid/236850. Is Steam "
                              "installed?"));
    }
}

void ManagerApp::draw_folder_line(bool narrow, float pad) {
    const std::string hover = folder_hover_text();
    const std::string change = std::string(i18n::tr("Change...")) + "###change";
    ImGui::BeginDisabled(game_running || neighbours().benchmark_busy(benchmark));
    bool clicked = false;
    ImGui::SetCursorPosX(pad);
    if (narrow) {
        clicked = ImGui::Button("...###change", ImVec2(ImGui::GetContentRegionAvail().x - pad, 0));
        tooltip(std::string(i18n::tr("Change...")) + "\n" + hover);
    } else {
        const std::string line = folder_line_text();
        ImGui::TextDisabled("%s", line.c_str());
        tooltip(hover);
        // This is the same condition that makes draw_status_banner explain the unknown build in
        // full.
        if (snapshot && !folder_problem() && snapshot->game.build_id.empty()) {
            ImGui::SameLine();
            ui::status_icon(2);  // a warning: the build is not known
        }
        ImGui::SameLine();
        // SameLine has already put the cursor behind the text, so this measures what is really
        // left. With 70 left and a pad of 12, a button 64 wide exceeds 58 and goes to the next
        // line, where the left margin has to be set again.
        if (ui::button_width(change.c_str()) > ImGui::GetContentRegionAvail().x - pad) {
            ImGui::NewLine();
            ImGui::SetCursorPosX(pad);
        }
        clicked = ImGui::SmallButton(change.c_str());
        tooltip(hover);
    }
    ImGui::EndDisabled();
    // The chooser opens only after the disabled block is closed and the widgets are drawn. When it
    // returns no folder, the current one stays.
    if (clicked) {
        if (const auto chosen = choose_game_folder(window, game_folder)) {
            set_game_folder(chosen->wstring());
        }
    }
}

void ManagerApp::draw_layout(bool narrow) {
    // Lengths here are given for a font size of 17 and scale with it: at 34 the wide margin of 12
    // becomes 24. Rounding keeps them on whole pixels.
    const float u = ImGui::GetFontSize() / 17.0f;
    const float pad = std::round((narrow ? 8.0f : 12.0f) * u);
    ImGui::SetCursorPosX(pad);
    draw_play_button(narrow, pad);
    // A folder chosen by the line's button starts a new snapshot; the rest of this frame
    // draws the sidebar without it.
    draw_folder_line(narrow, pad);
    ImGui::Dummy(ImVec2(0.0f, std::round(8.0f * u)));

    const bool locked = neighbours().benchmark_busy(benchmark);
    // Set again in every frame of a running series, so whatever selected another page meanwhile,
    // the Benchmark page comes back.
    if (locked) page = "Benchmark";
    const int waiting = plugins_view ? neighbours().count_waiting(*plugins_view) : 0;
    // The count is signed and is cut off at zero first, because a negative number cast to unsigned
    // would show up as a huge badge.
    const unsigned plugins_count = waiting > 0 ? static_cast<unsigned>(waiting) : 0;
    const auto catalog_count = static_cast<unsigned>(catalog_updates().size());

    // The entries stand close together, so the larger gaps between groups are made with Dummy
    // items. The style holds until the last entry and is popped at the end.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, std::round(2.0f * u)));
    draw_nav_entry(nav_entry(kPageLabels[0], 0), locked, narrow);
    NavItem plugins = nav_entry(kPageLabels[1], 1, plugins_count, true);
    if (plugins_count != 0) {
        plugins.tooltip = i18n::format("Plugins ({0} to approve)", {std::to_string(plugins_count)});
    }
    draw_nav_entry(std::move(plugins), locked, narrow);
    NavItem catalog_entry = nav_entry(kPageLabels[2], 2, catalog_count);
    // The Catalog count gets a tooltip only in the narrow sidebar, while waiting plugins get
    // theirs at both widths.
    if (narrow && catalog_count != 0) {
        catalog_entry.tooltip =
            std::string(i18n::tr("Catalog")) + " (" + std::to_string(catalog_count) + ")";
    }
    draw_nav_entry(std::move(catalog_entry), locked, narrow);
    // The narrow form separates the two groups with a line, where the wide one has room for a
    // caption.
    if (narrow) {
        ImGui::Dummy(ImVec2(0.0f, std::round(4.0f * u)));
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float width = ImGui::GetContentRegionAvail().x;
        ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x + pad, at.y),
                                            ImVec2(at.x + width - pad, at.y), kLineColour, 1.0f);
        ImGui::Dummy(ImVec2(0.0f, std::round(5.0f * u)));
    } else {
        ImGui::Dummy(ImVec2(0.0f, std::round(8.0f * u)));
        ImGui::SetCursorPosX(pad);
        ImGui::TextDisabled("%s", i18n::tr("Tools"));
    }
    draw_nav_entry(nav_entry(kPageLabels[3], 3), locked, narrow);
    draw_nav_entry(nav_entry(kPageLabels[4], 4), locked, narrow);
    draw_nav_entry(nav_entry(kPageLabels[5], 5), locked, narrow);
    // About stands at the bottom of a tall sidebar and right after the others in a short one.
    const float padding_y = std::round(ImGui::GetFontSize() * 10.0f / 17.0f);
    const float bottom = ImGui::GetWindowHeight() - padding_y - nav_item_height();
    // In a window 600 high with a padding of 10 and an entry 34 high, bottom is 556. A cursor at
    // 400 jumps there; one at 580 stays, so About does not cover the entries above it.
    if (bottom > ImGui::GetCursorPosY()) ImGui::SetCursorPosY(bottom);
    draw_nav_entry(nav_entry(kPageLabels[6], 6), locked, narrow);
    ImGui::PopStyleVar();
}

void ManagerApp::draw_nav_entry(NavItem entry, bool locked, bool narrow) {
    // Benchmark stays enabled during a series because it is the page the lock holds the player on.
    ImGui::BeginDisabled(locked && std::strcmp(entry.label, "Benchmark") != 0);
    // The untranslated label doubles as the page's key, so it must match the names draw_page
    // compares with. Entries drawn after a click already see the new page.
    if (draw_nav_item(entry, page == entry.label, narrow)) page = entry.label;
    ImGui::EndDisabled();
}

void ManagerApp::draw_page() {
    draw_status_banner();
    draw_heading(i18n::tr(page.c_str()));
    // The banner above can switch the folder and so drop the snapshot. Testing it only now keeps
    // the pages from being drawn without one in that same frame.
    if (!snapshot) {
        ImGui::TextDisabled("%s", i18n::tr("Reading the game folder..."));
        return;
    }
    if (page == "Catalog") {
        draw_catalog_page();
    } else if (page == "Plugins") {
        draw_plugins_page();
    } else if (page == "Benchmark") {
        draw_benchmark_page();
    } else if (page == "Crashes") {
        draw_crashes_page();
    } else if (page == "Log") {
        draw_log_page();
    } else if (page == "About") {
        draw_about_page();
    } else {
        // A key that matches no page lands here too and is rewritten, so the sidebar can highlight
        // the entry really shown.
        page = "Trevn";
        draw_trevn_page();
    }
}

// Most notices have their own condition and can stack, but benchmark, running game and game
// elsewhere exclude one another. Links in a notice only record the wanted folder in switch_to, so
// the notices after it can still read the snapshot.
void ManagerApp::draw_status_banner() {
    const float top = ImGui::GetCursorPosY();
    const bool busy = neighbours().benchmark_busy(benchmark);
    std::optional<std::wstring> switch_to;

    if (elevated) {
        ui::begin_notice("elevated", ui::notice_caution);
        ui::wrapped_text(elevated_text());
        ui::end_notice(ui::notice_caution);
    }

    if (snapshot && !folder_problem() && snapshot->game.build_id.empty()) {
        ui::begin_notice("unknown-build", ui::notice_caution);
        ui::wrapped_text(
            i18n::tr("eu4.exe is not a build Trevn knows (EU4 updated?): plugins that need game "
                     "addresses are skipped, the others load."));
        if (snapshot->game.gog) {
            ui::wrapped_text(i18n::render(
                i18n::coded_with_texts("build_unknown_gog", {supported_gog_version()})));
            if (!snapshot->game.gog_version.empty()) {
                ui::dim_text(
                    i18n::format("GOG calls this version {0}.", {snapshot->game.gog_version}));
            }
        }
        ui::end_notice(ui::notice_caution);
    }
    if (launcher_notice && !game_running) {
        ui::begin_notice("launcher", ui::notice_note);
        ui::wrapped_text(
            i18n::tr("The Paradox launcher opens: press Play there and Trevn loads with the game. "
                     "On its first start it shows Paradox's EULA before Play. Only you can accept "
                     "it; it comes from the launcher, not from Trevn."));
        ui::end_notice(ui::notice_note);
    }
    // The notice speaks of the folder Trevn is installed in, so it needs a snapshot that confirms
    // an installation there.
    const bool elsewhere_installed = !running_elsewhere.empty() && snapshot &&
                                     snapshot->install_state &&
                                     snapshot->install_state->state == InstallState::installed;
    // The series comes first because it starts the game itself; the notice for a running game
    // would tell the player to close the one being measured.
    if (busy) {
        ui::begin_notice("series", ui::notice_caution);
        ui::wrapped_text(lock_reason(true, false));
        ui::end_notice(ui::notice_caution);
    } else if (game_running) {
        ui::begin_notice("running", ui::notice_caution);
        ui::wrapped_text(
            i18n::tr("EU4 is running from this folder. Close the game to change Trevn, plugins "
                     "or settings; until then the Manager only shows them."));
        ui::end_notice(ui::notice_caution);
    } else if (elsewhere_installed) {
        ui::begin_notice("elsewhere", ui::notice_caution);
        // When the game runs from several folders, only the first is named and offered.
        const std::wstring folder = running_elsewhere.front().wstring();
        ui::wrapped_text(
            i18n::format("EU4 is running from {0}, not from the folder Trevn is installed in.",
                         {utf8_from_wide(folder)}));
        if (ui::link_button(i18n::tr("Switch to that folder"))) switch_to = folder;
        ui::end_notice(ui::notice_caution);
    }
    // This requires running_elsewhere to be empty and the notice above requires the opposite, so a
    // frame never offers two different folders to switch to.
    if (!steam_start_folder.empty() && !game_running && running_elsewhere.empty() && !busy) {
        ui::begin_notice("steam-elsewhere", ui::notice_note);
        ui::wrapped_text(steam_elsewhere_text());
        if (ui::link_button(i18n::tr("Switch to that folder"))) switch_to = steam_start_folder;
        ui::end_notice(ui::notice_note);
    }
    // Held back while the game or a series runs, since the advice is about a run that has ended.
    if (trevn_missed && !game_running && !busy) {
        ui::begin_notice("missed", ui::notice_caution);
        ui::wrapped_text(i18n::tr("The game ran, but Trevn did not load."));
        if (ui::link_button(i18n::tr("What to check"))) open_https_link(kTroubleshootingPage);
        ui::end_notice(ui::notice_caution);
    }
    if (!settings_error().empty()) {
        ui::begin_notice("settings-error", ui::notice_error);
        ui::wrapped_text(
            i18n::format("The Manager's settings were not saved: {0}", {settings_error()}));
        ui::end_notice(ui::notice_error);
    }
    // The cursor has moved only if some notice was drawn, so a page without notices starts without
    // an extra gap.
    if (ImGui::GetCursorPosY() != top) ImGui::Spacing();
    // The switch drops the snapshot this banner read: it comes after the banner.
    if (switch_to) set_game_folder(*switch_to);
}

void ManagerApp::draw_benchmark_page() {
    // Every series starts the game: none from an elevated manager (the banner says why).
    ImGui::BeginDisabled(elevated);
    draw_benchmark_tab();
    ImGui::EndDisabled();
}

std::string ManagerApp::elevated_text() const {
    return i18n::tr(
        "The Manager runs as administrator, so it starts no game: the game and its "
        "plugins would run with those rights too. Close it and start it again "
        "normally to play or to measure.");
}

void ManagerApp::draw_benchmark_tab() {
    // Built anew in every frame. Without a snapshot only the folder, the store flag and the
    // generation are filled in, and the rest keeps its defaults.
    BenchmarkContext context;
    context.game_folder = game_folder;
    context.gog_install = gog_install;
    if (snapshot) {
        // A diagnosis that stopped before it could hash eu4.exe holds nothing else.
        if (snapshot->diagnosis && !snapshot->diagnosis->exe_sha256.empty()) {
            // A borrowed pointer into the snapshot, good only as long as that snapshot exists; it
            // must not be kept beyond the draw call.
            context.diagnosis = &*snapshot->diagnosis;
        }
        // A version is passed on only for a complete installation, so any other install state
        // reaches the benchmark without one.
        if (snapshot->install_state && snapshot->install_state->state == InstallState::installed) {
            context.loader_version = snapshot->install_state->version;
        }
        context.build_id = snapshot->game.build_id;
        context.sha256 = snapshot->game.sha256;
    }
    context.snapshot_generation = snapshot_generation;
    benchmark.draw(context);
}

}  // namespace trevn::manager
