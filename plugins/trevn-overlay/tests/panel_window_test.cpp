// The panel window drawn headless over a scripted trevn.control: the status header, the
// restart with its confirmation, the Crashes and Log tabs, and the main-menu badge.
#include "panel_window.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "badge.h"
#include "crashes_tab.h"
#include "frame_steps.h"
#include "log_tab.h"
#include "notices.h"
#include "overlay_fixture.h"
#include "overlay_state.h"
#include "panel_service.h"
#include "plugin_panels.h"
#include "scripted_control.h"
#include "status_header.h"
#include "ui/tests/imgui_harness.h"
#include "ui/tests/page_capture.h"
#include "ui/tests/plugins/item_hooks.h"
#include "ui_state.h"

namespace overlay::testing {
namespace {

// trevn-game's restart as a table of 88 bytes has it: each call's flags, and the answer.
std::vector<std::uint32_t> g_restarts;
// The game's table holds plain function pointers, which cannot carry a test's own data. The answer
// and the recorded flags are therefore globals, and the Panel constructor resets both.
TrevnResult g_restart_answer = TREVN_OK;

TrevnResult record_restart(TrevnPlugin*, std::uint32_t flags) {
    g_restarts.push_back(flags);
    return g_restart_answer;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The overlay's own UI context stays current for the other tests once these are done.
struct PanelKeepsUiContext {
    // Remembers the context that is current at construction and makes it current again at
    // destruction.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ~PanelKeepsUiContext() { ImGui::SetCurrentContext(previous); }
};

class Panel : public OverlayTest {
protected:
    // Points the overlay's state at the scripted control and game tables, which are members of
    // this fixture, then opens the panel and starts recording the drawn items that find_item looks
    // up.
    Panel() {
        state().control.store(&scripted.table);
        game.table.restart = record_restart;
        state().game.store(&game.table);
        state().panel_open.set();
        trevn::test::record_items();
        g_restarts.clear();
        g_restart_answer = TREVN_OK;
    }

    // The panel as the frame draws it, its snapshot read again in every frame.
    static void draw_panel() {
        // Without this the window could go on showing an older snapshot, and a change a test makes
        // to scripted would not be seen in its next frame.
        ui_state().view_dirty = true;
        draw_panel_window();
    }
    std::string frame_text() { return trevn::test::captured_frame(gui, draw_panel); }
    void frame() { gui.frame(draw_panel); }
    // Finds the item among those recorded in the last frame, so a frame with that item must have
    // been drawn before. A missing item ends only this helper: the failure is recorded, but the
    // calling test goes on.
    void click(const char* label) {
        const trevn::test::RecordedItem* item = trevn::test::find_item(label);
        ASSERT_NE(item, nullptr) << label;
        gui.click(item->rect.GetCenter(), draw_panel);
    }
    // The ids stand in the order of drawing, which the tests rely on when they compare whole lists
    // or look at the first one.
    static std::vector<std::string> notice_ids() {
        std::vector<std::string> ids;
        for (const trevn::ui::NoticeRecord& record : trevn::ui::notices_drawn()) {
            ids.push_back(record.id);
        }
        return ids;
    }

    // Must stay declared before gui: it then reads the current context before the harness sets up
    // its own, and, since members are destroyed in reverse, puts it back after the harness is
    // gone.
    PanelKeepsUiContext keep;
    trevn::test::ImGuiHarness gui{1280.0f, 800.0f};
    ScriptedControl scripted;
    // A table of 88 bytes is long enough to hold the restart slot; NoRestartWithoutTheSlot uses
    // one of 64 bytes, which is not.
    FakeGame game{88};
};

TEST_F(Panel, HeaderShowsVersionsAndTheBuildAsThePlayerReadsIt) {
    scripted.game_build = "eu4-1.37.5-steam-win64";
    EXPECT_TRUE(contains(frame_text(), "Trevn 1.27.0, game build Steam 1.37.5"));
    // With no build at all the header says "unknown", which differs from a build whose form is not
    // recognised: that one is shown as it is.
    scripted.game_build.reset();
    EXPECT_TRUE(contains(frame_text(), "Trevn 1.27.0, game build unknown"));

    struct Case {
        const char* build;
        const char* label;
    };
    for (const Case& c :
         {Case{"eu4-1.37.5-steam-win64", "Steam 1.37.5"},
          Case{"eu4-1.37.5.2-gog-win64", "GOG 1.37.5.2"},
          Case{"eu4-double-win64", "eu4-double-win64"},
          Case{"eu4-1.37.5-win64", "eu4-1.37.5-win64"}, Case{"eu4-1.37.5", "eu4-1.37.5"},
          Case{"eu4-", "eu4-"}, Case{"ck3-1.0-steam-win64", "ck3-1.0-steam-win64"}, Case{"", ""}}) {
        EXPECT_EQ(build_label(c.build), c.label) << c.build;
    }
}

TEST_F(Panel, RestartIsLockedInAMultiplayerSession) {
    scripted.status.in_session = 1;
    scripted.status.multiplayer = 1;
    // Opened by hand, as if the session had turned multiplayer while the player was being asked;
    // drawing the panel has to close it.
    ui_state().restart_confirm_open = true;
    frame();
    EXPECT_FALSE(ui_state().restart_confirm_open) << "an open confirmation closes";
    const trevn::test::RecordedItem* button = trevn::test::find_item("Restart game...");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->disabled);
    const ImVec2 at = button->rect.GetCenter();  // the items are recorded again in each frame
    gui.click(at, draw_panel);
    EXPECT_FALSE(ui_state().restart_confirm_open);

    // The pointer rests on the button for a whole frame before the text is captured, as ImGui
    // needs a frame to settle what is hovered. The hint has to show although the button is
    // disabled.
    ImGui::GetIO().MousePos = at;
    frame();
    const std::string hovered = frame_text();
    EXPECT_TRUE(contains(hovered, "Leave the multiplayer game first.")) << hovered;

    // In a single-player session the button opens the confirmation.
    scripted.status.multiplayer = 0;
    // ImGui's own value for no mouse, so that the earlier hovering does not carry over into this
    // part.
    ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    frame();
    click("Restart game...");
    EXPECT_TRUE(ui_state().restart_confirm_open);
    frame();
    EXPECT_TRUE(trevn::test::find_item("Restart game...")->disabled) << "while it is open";
}

TEST_F(Panel, TheConfirmationBySessionAndWhatTheRestartAsks) {
    // The text follows from the session and ironman: outside a session nothing is lost, an ironman
    // campaign is saved, and any other campaign loses its progress. Only this last case shows the
    // "campaign" box. The flags are 0 outside a session and 1 in both kinds of session.
    struct Case {
        std::uint32_t in_session;
        std::uint32_t ironman;
        const char* says;
        bool campaign_box;
        std::uint32_t flags;
    };
    const Case cases[] = {
        {0, 0, "The game closes and starts again, with the same mods and launch options.", false,
         0},
        {1, 1, "Your ironman campaign is saved, as at Exit to Menu, and the game starts again.",
         false, 1},
        {1, 0, "progress since your last save is lost", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        // The check below expects exactly one call, so those of the case before must go.
        g_restarts.clear();
        scripted.status.in_session = c.in_session;
        scripted.status.ironman = c.ironman;
        // Set again for each case, because "Restart now" closes the confirmation.
        ui_state().restart_confirm_open = true;
        const std::string text = frame_text();
        EXPECT_TRUE(contains(text, c.says)) << text;
        const std::vector<std::string> ids = notice_ids();
        EXPECT_EQ(std::count(ids.begin(), ids.end(), "campaign"), c.campaign_box ? 1 : 0);
        click("Restart now");
        EXPECT_EQ(g_restarts, std::vector<std::uint32_t>{c.flags});
        EXPECT_FALSE(ui_state().restart_confirm_open);
        EXPECT_EQ(ui_state().panel_message, "The game restarts.");
        EXPECT_FALSE(ui_state().panel_message_error);
    }

    // A refusal is said, and the confirmation closes all the same; Cancel only closes.
    g_restart_answer = TREVN_ERROR_UNSUPPORTED;
    ui_state().restart_confirm_open = true;
    frame();
    click("Restart now");
    EXPECT_EQ(ui_state().panel_message, "The game cannot restart now.");
    EXPECT_TRUE(ui_state().panel_message_error);
    EXPECT_FALSE(ui_state().restart_confirm_open);
    g_restarts.clear();
    ui_state().restart_confirm_open = true;
    frame();
    // Items are recorded under their full label, with the id part that ImGui does not draw.
    click("Cancel##restart");
    EXPECT_FALSE(ui_state().restart_confirm_open);
    EXPECT_TRUE(g_restarts.empty());
}

// Whether a restart can be offered is judged by the size the game's table states. A table of 64
// bytes ends before the slot, so neither the button nor the confirmation may appear, even with the
// confirmation marked as open.
TEST_F(Panel, NoRestartWithoutTheSlot) {
    FakeGame old_game{64};
    state().game.store(&old_game.table);
    ui_state().restart_confirm_open = true;
    const std::string text = frame_text();
    EXPECT_EQ(trevn::test::find_item("Restart game..."), nullptr);
    EXPECT_EQ(trevn::test::find_item("Restart now"), nullptr);
    EXPECT_FALSE(contains(text, "The game closes")) << text;
    // No table at all is treated like a short one. This also takes the pointer to old_game out of
    // the state before that local object ends.
    state().game.store(nullptr);
    frame();
    EXPECT_EQ(trevn::test::find_item("Restart game..."), nullptr);
}

TEST_F(Panel, StartNotesReleaseAndSession) {
    struct Case {
        std::uint32_t safe_mode;
        std::uint32_t unfinished;
        const char* latest;  // nullptr: not known
        std::vector<std::string> boxes;
    };
    // The version running is 1.27.0, so only v1.28.0 brings the "release" box; the same version
    // and the older v1.26.3 bring none.
    const Case cases[] = {
        {1, 3, nullptr, {"safe-mode"}},  // safe mode wins over unfinished starts
        {0, 2, nullptr, {"unfinished"}}, {0, 0, nullptr, {}},   {0, 0, "v1.28.0", {"release"}},
        {0, 0, "v1.27.0", {}},           {0, 0, "v1.26.3", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unfinished);
        scripted.status.safe_mode = c.safe_mode;
        scripted.status.unfinished_starts = c.unfinished;
        // Whether a release is known is a flag of its own, set here together with the tag.
        ui_state().latest_release_known = c.latest != nullptr;
        ui_state().latest_release_tag = c.latest != nullptr ? c.latest : "";
        const std::string text = frame_text();
        // Compares the whole list, so a box too many fails as well as a missing one.
        EXPECT_EQ(notice_ids(), c.boxes) << text;
        if (c.unfinished == 2) {
            EXPECT_TRUE(contains(text, "2 earlier starts ended before the game was ready."));
        }
    }

    scripted.status.in_session = 1;
    scripted.status.ironman = 1;
    scripted.status.multiplayer = 1;
    // The fields are changed in place from here on. Each frame_text reads the status anew, so
    // every check sees just the values set before it.
    scripted.status.gameplay_count = 1;
    scripted.gameplay_fingerprint = "ABCD-EFGH-IJKL-MNOP";
    EXPECT_TRUE(contains(frame_text(),
                         "In an ironman multiplayer game; 1 gameplay plugin acts "
                         "(ABCD-EFGH-IJKL-MNOP)."));
    scripted.status.ironman = 0;
    scripted.status.multiplayer = 0;
    scripted.status.gameplay_count = 0;
    EXPECT_TRUE(contains(frame_text(), "In a single-player game; no gameplay plugin acts."));
    // The code for a game started now is looked for once the session is over; within a session the
    // line showed the fingerprint of the running game.
    scripted.status.in_session = 0;
    std::strcpy(scripted.status.multiplayer_fingerprint, "QRST-UVWX-YZ12-3456");
    EXPECT_TRUE(
        contains(frame_text(), "Multiplayer code for a game started now: QRST-UVWX-YZ12-3456"));
    scripted.status.plugins_loaded = 0;
    EXPECT_TRUE(contains(frame_text(), "Plugins are still loading."));
}

TEST_F(Panel, WarningsShowAndHide) {
    // A single line at WARN level, so the note has to say "1 warning" in the singular and keep the
    // line itself folded away.
    scripted.log_problems = {"[  12.0 ms] WARN  [sample] something odd"};
    std::string text = frame_text();
    EXPECT_TRUE(contains(text, "This start left 1 warning.")) << text;
    EXPECT_FALSE(contains(text, "something odd"));
    // The note stands below the rows, in the room they leave it from the frame after it came,
    // and grows into more room in the frame after it folds out.
    frame();
    // ImGui takes the id from "###" onwards, so the button stays the same item while its word
    // changes from Show to Hide.
    click("Show###warnings");
    EXPECT_TRUE(ui_state().show_warnings);
    frame();
    text = frame_text();
    EXPECT_TRUE(contains(text, "something odd"));
    EXPECT_NE(trevn::test::find_item("Hide###warnings"), nullptr);
    click("Hide###warnings");
    EXPECT_FALSE(ui_state().show_warnings);
}

TEST_F(Panel, TheMessageLineAndItsOk) {
    set_panel_message("Something was refused.", true);
    frame();
    // The message has to be drawn above every other notice.
    EXPECT_EQ(notice_ids().front(), "message");
    // Kind 2 is what a message set as an error is drawn with.
    EXPECT_EQ(trevn::ui::notices_drawn().front().kind, 2);
    click("OK");
    EXPECT_TRUE(ui_state().panel_message.empty());
}

TEST_F(Panel, ClosingTheWindowClosesThePanel) {
    frame();
    const ImGuiWindow* window = ImGui::FindWindowByName("Trevn###trevn-panel");
    ASSERT_NE(window, nullptr);
    // The first size of the window, which fits the 1280 by 800 screen of the harness without being
    // cut down.
    EXPECT_FLOAT_EQ(window->Size.x, 880.0f);
    EXPECT_FLOAT_EQ(window->Size.y, 640.0f);
    const ImRect close = window->TitleBarRect();
    // ImGui puts the close button at the right end of the title bar, one font size wide and one
    // frame padding from the edge. Its centre is therefore half a font size plus that padding to
    // the left of the edge.
    gui.click(ImVec2(close.Max.x - ImGui::GetFontSize() * 0.5f - ImGui::GetStyle().FramePadding.x,
                     close.GetCenter().y),
              draw_panel);
    EXPECT_FALSE(state().panel_open.get());
}

// On a screen smaller than the panel's first size, and after the screen shrinks under a panel
// the player moved to its corner, the whole panel stands inside the screen: its title bar and
// close button within reach.
TEST_F(Panel, StaysInsideTheScreen) {
    // The whole rectangle has to fit, and an edge that just touches the border of the screen still
    // counts as inside.
    const auto inside = [](const ImGuiWindow* window, ImVec2 screen) {
        return window->Pos.x >= 0.0f && window->Pos.y >= 0.0f &&
               window->Pos.x + window->Size.x <= screen.x &&
               window->Pos.y + window->Size.y <= screen.y;
    };
    // Set before the first frame, so the panel has to open on a screen smaller than its usual 880
    // by 640.
    ImGui::GetIO().DisplaySize = ImVec2(800.0f, 600.0f);
    frame();
    frame();
    ImGuiWindow* window = ImGui::FindWindowByName("Trevn###trevn-panel");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(inside(window, ImVec2(800.0f, 600.0f)))
        << window->Pos.x << "," << window->Pos.y << " " << window->Size.x << " x "
        << window->Size.y;

    ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 800.0f);
    frame();
    // Places the window's lower right corner exactly in that of the screen, the spot that suffers
    // most when the screen shrinks.
    ImGui::SetWindowPos(window, ImVec2(1280.0f - window->Size.x, 800.0f - window->Size.y));
    frame();
    // The window's right edge was at 1280 and its bottom at 800, so it now reaches 256 beyond the
    // new width and 32 beyond the new height. Two frames are given for bringing it back.
    ImGui::GetIO().DisplaySize = ImVec2(1024.0f, 768.0f);
    frame();
    frame();
    EXPECT_TRUE(inside(window, ImVec2(1024.0f, 768.0f)))
        << window->Pos.x << "," << window->Pos.y << " " << window->Size.x << " x "
        << window->Size.y;
}

// The Crashes and Log tabs, each in a window of its own.
class PanelTabs : public Panel {
protected:
    // Fixed position and size keep the tab's items on the harness's screen and give every frame
    // the same layout, so a rectangle recorded in one frame is still right for a click in the
    // next.
    static void in_window(void (*body)()) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(900, 700));
        ImGui::Begin("tab");
        body();
        ImGui::End();
    }
    static void draw_crashes() {
        // The tab is drawn here without the panel window, so the snapshot is read again by hand,
        // which lets changes to scripted show at once.
        refresh_snapshot(true);
        in_window(draw_crashes_tab);
    }
    std::string crashes_text() { return trevn::test::captured_frame(gui, draw_crashes); }
    // Differs from click in what it draws: the frames of the click have to contain the Crashes
    // tab, or the button would not be there to receive it.
    void click_in_crashes(const std::string& label) {
        const trevn::test::RecordedItem* item = trevn::test::find_item(label);
        ASSERT_NE(item, nullptr) << label;
        gui.click(item->rect.GetCenter(), draw_crashes);
    }

    // Static, because the harness is given draw_log as a plain function without a fixture object;
    // tests set the time here before each frame.
    static inline std::uint64_t now = 0;
    static void draw_log() {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(900, 700));
        ImGui::Begin("tab");
        // Takes the time as an argument, so it does not fit in_window, which calls a body without
        // arguments.
        draw_log_tab_at(now);
        ImGui::End();
    }
};

TEST_F(PanelTabs, CrashReportNamesAndDisableButtons) {
    ScriptedPlugin alpha;
    alpha.id = "alpha";
    alpha.name = "Alpha Helper";
    alpha.state = "failed";
    ScriptedPlugin beta;
    beta.id = "beta";
    beta.off_next_start = true;
    scripted.plugins = {alpha, beta};
    ScriptedCrash crash;
    // Three ids with three outcomes: alpha is a plugin of this start and gets a button, gone is
    // not listed and gets none, and beta is already off for the next start and gets a line of text
    // instead.
    crash.plugins = "alpha, gone, beta";
    crash.before_game_ready = true;
    crash.issues = "https://github.com/example/alpha/issues";
    crash.text = "# Crash report\nEXCEPTION_ACCESS_VIOLATION\n";
    scripted.crash = crash;

    std::string text = crashes_text();
    EXPECT_TRUE(contains(text, "Report crash-2024-01-02-030405, before the game was ready"));
    // Ids are replaced by names where one is known: alpha becomes "Alpha Helper", while gone and
    // beta stay as they are.
    EXPECT_TRUE(contains(text, "Plugins involved: Alpha Helper, gone, beta")) << text;
    EXPECT_TRUE(contains(text, "Report it at https://github.com/example/alpha/issues"));
    EXPECT_TRUE(contains(text, "beta: disabled from the next start"));
    EXPECT_NE(trevn::test::find_item("Disable alpha at the next start##disable-alpha"), nullptr);
    EXPECT_EQ(trevn::test::find_item("Disable gone at the next start##disable-gone"), nullptr)
        << "not a plugin of this start";
    EXPECT_EQ(trevn::test::find_item("Disable beta at the next start##disable-beta"), nullptr);

    // Copying the report only fills the clipboard.
    scripted.clear_calls();
    click_in_crashes("Copy report");
    EXPECT_EQ(ui_state().clipboard_out, crash.text);
    EXPECT_TRUE(ui_state().copy_requested);
    EXPECT_EQ(ui_state().panel_message, "The report is in the clipboard. Nothing is uploaded.");
    // The calls were cleared just before the click, so this shows that copying the report disables
    // nothing.
    EXPECT_EQ(scripted.count("disable_plugin"), 0u);

    click_in_crashes("Disable alpha at the next start##disable-alpha");
    EXPECT_EQ(scripted.count("disable_plugin alpha"), 1u);
    // Drawn again after the click: alpha's button has given way to the same line that beta had
    // from the start.
    text = crashes_text();
    EXPECT_TRUE(contains(text, "alpha: disabled from the next start")) << text;
}

TEST_F(PanelTabs, CrashNotesWithoutDisableButtons) {
    ScriptedPlugin alpha;
    alpha.id = "alpha";
    scripted.plugins = {alpha};
    EXPECT_TRUE(contains(crashes_text(), "No crash report from an earlier start."));

    // The crash read first in the process stays: a new one needs a fresh process.
    reset_snapshot_and_notices();
    ScriptedCrash crash;
    // With this level the report and the plugin are still named, but no button to disable it is
    // offered.
    crash.level = "plugin_on_stack";
    crash.plugins = "alpha";
    scripted.crash = crash;
    const std::string text = crashes_text();
    EXPECT_TRUE(contains(text, "Report crash-2024-01-02-030405")) << text;
    EXPECT_FALSE(contains(text, "before the game was ready"));
    EXPECT_TRUE(contains(text, "Plugin involved: alpha")) << "the id when it has no name";
    EXPECT_EQ(trevn::test::find_item("Disable alpha at the next start##disable-alpha"), nullptr);
}

TEST_F(PanelTabs, LogReadOnFirstViewOnRefreshAndWhileFollowing) {
    scripted.log_tail = "[  1.0 ms] info  [trevn] start\n[  2.0 ms] WARN  [trevn] odd\n";
    now = 5000;
    gui.frame(draw_log);
    EXPECT_EQ(scripted.count("log_tail 400"), 1u);
    EXPECT_EQ(ui_state().log_lines.size(), 2u);
    // A WARN line is given level 2.
    EXPECT_EQ(ui_state().log_lines[1].level, 2);
    struct Step {
        std::uint64_t at;
        bool follow;
        std::size_t reads;
    };
    // The first read was at 5000. At 7000, exactly 2000 later, nothing is read yet; at 7001 the
    // second read comes. At 20000 the time is long past but following is off, so the third read
    // waits for 20001, when it is on again.
    for (const Step& step : {Step{6000, true, 1}, Step{7000, true, 1}, Step{7001, true, 2},
                             Step{20000, false, 2}, Step{20001, true, 3}}) {
        SCOPED_TRACE(step.at);
        now = step.at;
        ui_state().log_follow = step.follow;
        gui.frame(draw_log);
        EXPECT_EQ(scripted.count("log_tail 400"), step.reads);
    }
    // With following off, and only 1 ms after the last read, the fourth read can come from nothing
    // but the button.
    ui_state().log_follow = false;
    scripted.log_tail = "[  3.0 ms] ERROR [trevn] new\n";
    now = 20002;
    const trevn::test::RecordedItem* refresh = trevn::test::find_item("Refresh");
    ASSERT_NE(refresh, nullptr);
    gui.click(refresh->rect.GetCenter(), draw_log);
    EXPECT_EQ(scripted.count("log_tail 400"), 4u);
    // A refresh replaces the lines that were shown and does not add to them.
    ASSERT_EQ(ui_state().log_lines.size(), 1u);
    EXPECT_EQ(ui_state().log_lines[0].text, "[  3.0 ms] ERROR [trevn] new");

    const trevn::test::RecordedItem* copy = trevn::test::find_item("Copy");
    ASSERT_NE(copy, nullptr);
    gui.click(copy->rect.GetCenter(), draw_log);
    // Copy gives the log as it was read, with its final line break, not the lines as they were
    // split for showing.
    EXPECT_EQ(ui_state().clipboard_out, scripted.log_tail);
}

class Badge : public Panel {
protected:
    // Runs after the Panel constructor, which opens the panel, so the badge tests start with it
    // closed.
    Badge() { state().panel_open.clear(); }
    static inline std::uint64_t now = 1000;
    static void draw_badge() { draw_menu_badge(now); }
};

// Frames less than 1000 apart share one reading: that of 1000 serves until 1999, and at 2000,
// exactly 1000 later, the status is read again. The next reading is due at 3000.
TEST_F(Badge, StatusReadAtMostOncePerSecond) {
    for (const auto& [at, reads] : std::vector<std::pair<std::uint64_t, std::size_t>>{
             {1000, 1}, {1500, 1}, {1999, 1}, {2000, 2}, {2999, 2}, {3000, 3}}) {
        now = at;
        gui.frame(draw_badge);
        EXPECT_EQ(scripted.count("status"), reads) << at;
    }
}

TEST_F(Badge, IconPositionAndTooltip) {
    TrevnControlStatus status{};
    struct Icon {
        std::uint32_t failed;
        std::int32_t waiting;
        int kind;
    };
    // A failed plugin wins over waiting ones: 1 failed gives icon 3 with or without plugins
    // waiting, waiting alone gives 2, and neither gives 0.
    for (const Icon& c : {Icon{1, 2, 3}, Icon{1, 0, 3}, Icon{0, 2, 2}, Icon{0, 0, 0}}) {
        status.failed_count = c.failed;
        EXPECT_EQ(badge_icon(status, c.waiting), c.kind) << c.failed << " " << c.waiting;
    }
    struct Place {
        float height;
        float y;
    };
    // The badge is centred in height but never closer than 12 to the top. Height 800 gives (800 -
    // 30) / 2 = 385 and height 60 gives 15; height 20 would give -5, so 12 is used instead.
    for (const Place& c : {Place{800, 385}, Place{54, 12}, Place{20, 12}, Place{60, 15}}) {
        const ImVec2 at = badge_position(c.height, 120, 30);
        EXPECT_FLOAT_EQ(at.x, 12.0f);
        EXPECT_FLOAT_EQ(at.y, c.y) << c.height;
    }

    status = TrevnControlStatus{};
    EXPECT_EQ(badge_tooltip_lines(status, 0, false, ""),
              (std::vector<std::string>{"0 loaded, 0 failed, 0 skipped",
                                        "Click to open the Trevn panel."}));
    status.loaded_count = 5;
    status.failed_count = 1;
    // The plugins that are not loading are the ones the tooltip calls skipped.
    status.not_loading_count = 2;
    EXPECT_EQ(badge_tooltip_lines(status, 1, false, "Ctrl+Shift+F12"),
              (std::vector<std::string>{
                  "5 loaded, 1 failed, 2 skipped", "1 plugin waits for this game version",
                  "Click to open the Trevn panel, or press Ctrl+Shift+F12."}));
    // With the panel open, the last line offers to close it and leaves the shortcut out, although
    // one is given.
    EXPECT_EQ(badge_tooltip_lines(status, 0, true, "Ctrl+Shift+F12").back(),
              "Click to close the Trevn panel.");
}

TEST_F(Badge, AtTheLeftEdgeAndAClickFlipsThePanel) {
    now = 1000;
    gui.frame(draw_badge);
    const ImGuiWindow* window = ImGui::FindWindowByName("##trevn-menu-badge");
    ASSERT_NE(window, nullptr);
    EXPECT_FLOAT_EQ(window->Pos.x, 12.0f);
    // The middle of a screen 800 high is 400; one pixel of leeway allows for rounding.
    EXPECT_NEAR(window->Pos.y + window->Size.y * 0.5f, 400.0f, 1.0f);
    EXPECT_TRUE(contains(trevn::test::captured_frame(gui, draw_badge), "Trevn 1.27.0"));

    const trevn::test::RecordedItem* badge = trevn::test::find_item("badge");
    ASSERT_NE(badge, nullptr);
    const ImVec2 at = badge->rect.GetCenter();
    // Cleared so that the flag taken after the click is the click's own, telling that a new frame
    // is wanted.
    state().dirty.clear();
    gui.click(at, draw_badge);
    EXPECT_TRUE(state().panel_open.get());
    EXPECT_TRUE(state().dirty.take());
    // The badge stays in place when the panel opens, so the same point closes it again.
    gui.click(at, draw_badge);
    EXPECT_FALSE(state().panel_open.get());
}

TEST_F(Badge, WithoutTheLoaderItReadsAQuestionMark) {
    state().control.store(nullptr);
    now = 1000;
    gui.frame(draw_badge);
    // Size 0 marks a status that was never filled in, which is how the badge knows that it has no
    // version to show.
    EXPECT_EQ(ui_state().badge_status.size, 0u);
    const std::string text = trevn::test::captured_frame(gui, draw_badge);
    EXPECT_TRUE(contains(text, "Trevn ?")) << text;
}

// On a small screen the badge stands where a plugin's window would first stand: the window's
// title and first rows keep clear of it, and where the player moves the window over it, the
// badge stays in front.
TEST_F(Badge, StaysInFrontOfPluginWindowsAndClearOfTheirTitles) {
    ImGui::GetIO().DisplaySize = ImVec2(800.0f, 600.0f);
    now = 1000;
    // The main menu after the start: its notices are out (none here).
    ui_state().start_notices_posted = true;
    TrevnOverlayPanel* panel = nullptr;
    ASSERT_EQ(panel_api().create_panel("Inspector", &panel), TREVN_OK);
    // Enough rows to make the window taller than the title and three rows that are measured below.
    std::vector<TrevnPanelRow> rows(20, panel_row(TREVN_PANEL_ROW_TEXT, "A row of a province"));
    ASSERT_EQ(panel_api().set_rows(panel, rows.data(), static_cast<std::uint32_t>(rows.size()),
                                   sizeof(TrevnPanelRow)),
              TREVN_OK);
    ASSERT_EQ(panel_api().set_open(panel, 1), TREVN_OK);
    // Draws in the order a frame needs: the badge, then the plugin windows with the registry's
    // mutex held by the caller, then the ordering. keep_windows_in_order comes last, when both
    // windows exist in this frame, and after the mutex is released.
    const auto draw = [] {
        draw_menu_badge(now);
        {
            const std::lock_guard hold(state().panels.mutex);
            draw_open_plugin_panels();
        }
        keep_windows_in_order();
    };
    // The window comes once its size held still a moment.
    gui.frames(20, draw);
    ImGuiWindow* badge = ImGui::FindWindowByName("##trevn-menu-badge");
    // The id ends in the panel's index, 0 for the first one created.
    ImGuiWindow* window = ImGui::FindWindowByName("Inspector###trevn-panel-0");
    ASSERT_NE(badge, nullptr);
    ASSERT_NE(window, nullptr);
    // The title bar is one font size plus the frame padding above and below it; three rows with
    // their spacing follow.
    const float rows_height = ImGui::GetFontSize() + 2.0f * ImGui::GetStyle().FramePadding.y +
                              3.0f * ImGui::GetFrameHeightWithSpacing();
    // Cut to the window's own height, so that a low window is not judged by space below it.
    const ImRect readable(window->Pos,
                          ImVec2(window->Pos.x + window->Size.x,
                                 window->Pos.y + std::min(window->Size.y, rows_height)));
    // Only the title and the first rows must keep clear of the badge; rows further down may lie
    // under it.
    EXPECT_FALSE(readable.Overlaps(badge->Rect()))
        << "the window's title and first rows at " << window->Pos.x << "," << window->Pos.y
        << " lie under the badge at " << badge->Pos.x << "," << badge->Pos.y;
    const auto badge_in_front = [&] {
        // Windows that do not touch pass at once. For those that do, a higher display index means
        // nearer to the front.
        return !window->Rect().Overlaps(badge->Rect()) ||
               ImGui::FindWindowDisplayIndex(badge) > ImGui::FindWindowDisplayIndex(window);
    };
    EXPECT_TRUE(badge_in_front());

    // Dragged by the player over the badge, the window stays there, behind the badge.
    ASSERT_NO_FATAL_FAILURE(
        drag_window_to(window, ImVec2(6.0f, badge->Pos.y - 40.0f), [&] { gui.frame(draw); }));
    gui.frames(3, draw);
    // Makes sure that the drag really ended over the badge. Without an overlap the next check
    // would pass without saying anything about the order.
    ASSERT_TRUE(window->Rect().Overlaps(badge->Rect()));
    EXPECT_TRUE(badge_in_front());
}

}  // namespace
}  // namespace overlay::testing
