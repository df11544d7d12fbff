#include "notices.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/formats/limited_reads.h"
#include "core/tests/temp_folder.h"
#include "frame_steps.h"
#include "link_thread.h"
#include "overlay_fixture.h"
#include "overlay_state.h"
#include "panel_service.h"
#include "plugin_panels.h"
#include "scripted_control.h"
#include "ui/style.h"
#include "ui/tests/plugins/item_hooks.h"
#include "ui_state.h"
#include "window_places.h"

namespace overlay::testing {
namespace {

Notice notice_of(const std::string& id, std::vector<NoticeAction> actions = {}) {
    Notice notice;
    notice.id = id;
    notice.title = "Title of " + id;
    notice.lines = {"A line of " + id};
    notice.actions = std::move(actions);
    return notice;
}

NoticeAction disable(const std::string& plugin) {
    return NoticeAction{
        action_disable_plugin, plugin, "Disable " + plugin + " at the next start", {}};
}

std::vector<std::wstring>& opened_links() {
    static std::vector<std::wstring> links;
    return links;
}

void record_link(const std::wstring& link) {
    opened_links().push_back(link);
}

class Notices : public OverlayTest {
protected:
    Notices() {
        state().control.store(&scripted.table);
        // The start's notices are out: these tests queue the notices they draw themselves.
        ui_state().start_notices_posted = true;
        opened_links().clear();
        link_opener = record_link;
    }
    ~Notices() override { link_opener = open_link_on_thread; }

    void queue(Notice notice, std::uint64_t posted = 0) {
        ui_state().start_notices.push_back(QueuedNotice{std::move(notice), posted, false});
    }

    ScriptedControl scripted;
};

TEST_F(Notices, HowLongAQueuedNoticeShows) {
    State& s = state();
    QueuedNotice queued{notice_of("not-loaded"), 10000, false};
    struct Case {
        std::int64_t seconds;
        bool keep;
        bool notifications;
        std::uint64_t now;
        bool shown;
    };
    const Case cases[] = {
        {30, false, true, 10000, true},
        {30, false, true, 39999, true},
        {30, false, true, 40000, false},
        {0, false, true, 10000 + 86400000, true},  // 0 keeps it until it is closed
        {600, false, true, 10000 + 599999, true},
        {600, false, true, 10000 + 600000, false},
        {30, true, true, 10000 + 86400000, true},  // kept notices never expire...
        {30, true, false, 10000, false},           // ...but hide while notices are off
        {0, false, false, 10000, false},
    };
    for (const Case& c : cases) {
        s.notification_seconds.store(c.seconds);
        s.notifications.store(c.notifications);
        queued.notice.keep = c.keep;
        EXPECT_EQ(queued_notice_shown(queued, c.now), c.shown)
            << c.seconds << " s, keep " << c.keep << ", at " << c.now;
    }
    s.notifications.store(true);
    queued.closed = true;
    EXPECT_FALSE(queued_notice_shown(queued, 10000));
}

TEST_F(Notices, WhatMakesTheOverlayDrawAFrame) {
    State& s = state();
    UiState& ui = ui_state();
    EXPECT_FALSE(wants_frame(0));
    queue(notice_of("not-loaded"), 1000);
    EXPECT_TRUE(wants_frame(1000));
    EXPECT_FALSE(wants_frame(31000)) << "expired";
    ui.session_notices = {notice_of("ironman")};
    ui.session_closed = {false};
    EXPECT_TRUE(wants_frame(31000));
    ui.session_closed = {true};
    EXPECT_FALSE(wants_frame(31000));
    s.panels.open_count.store(1);
    EXPECT_TRUE(wants_frame(31000));
    s.panels.open_count.store(0);
    s.key_capture.set();
    EXPECT_TRUE(wants_frame(31000));
    s.key_capture.clear();
    s.panel_open.set();
    EXPECT_TRUE(wants_frame(31000));
}

TEST_F(Notices, AnAcceptedDisableRemovesThatPluginsButtonsEverywhere) {
    ScriptedPlugin alpha;
    alpha.id = "alpha";
    scripted.plugins = {alpha};
    queue(notice_of("crash", {disable("alpha"), disable("beta"),
                              NoticeAction{action_open_panel, {}, "Crash report", {}}}));
    queue(notice_of("other", {disable("alpha")}));
    const std::size_t refreshes = scripted.count("status");
    disable_plugin_next_start("alpha");
    EXPECT_EQ(scripted.count("disable_plugin alpha"), 1u);
    EXPECT_EQ(scripted.count("status"), refreshes + 1) << "the snapshot is read again";
    const UiState& ui = ui_state();
    const Notice& crash = ui.start_notices[0].notice;
    ASSERT_EQ(crash.actions.size(), 2u);
    EXPECT_EQ(crash.actions[0].plugin, "beta");
    EXPECT_EQ(crash.actions[1].label, "Crash report");
    EXPECT_EQ(crash.lines.back(), "alpha is disabled from the next start.");
    EXPECT_TRUE(ui.start_notices[1].notice.actions.empty());
    EXPECT_EQ(ui.start_notices[1].notice.lines.size(), 1u) << "only the crash notice says so";
    EXPECT_EQ(ui.panel_message,
              "alpha is disabled from the next start (disabled_plugins in trevn.toml).");
    EXPECT_FALSE(ui.panel_message_error);
    EXPECT_TRUE(ui.plugins[0].off_next);
}

TEST_F(Notices, ARefusedDisableChangesNoNotice) {
    scripted.answers["disable_plugin"] =
        ScriptedAnswer{TREVN_ERROR_CONFLICT, false, "the overlay needs it"};
    queue(notice_of("crash", {disable("alpha")}));
    disable_plugin_next_start("alpha");
    const UiState& ui = ui_state();
    EXPECT_EQ(ui.start_notices[0].notice.actions.size(), 1u);
    EXPECT_EQ(ui.start_notices[0].notice.lines.size(), 1u);
    EXPECT_EQ(ui.panel_message, "Cannot disable alpha: the overlay needs it");
    EXPECT_TRUE(ui.panel_message_error);
}

TEST_F(Notices, OpeningThePanelPicksTheTab) {
    State& s = state();
    UiState& ui = ui_state();
    struct Case {
        const char* id;
        bool crash_known;
        std::int32_t tab;
    };
    for (const Case c :
         {Case{"crash", false, 2}, Case{"safe-mode", true, 2}, Case{"safe-mode", false, 1},
          Case{"not-loaded", true, 1}, Case{"approvals", false, 1}}) {
        s.panel_open.clear();
        ui.crash_read = true;  // as after the start notices
        if (c.crash_known) {
            ui.crash = CrashFacts{};
        } else {
            ui.crash.reset();
        }
        const std::size_t refreshes = scripted.count("status");
        run_notice_action(notice_of(c.id), NoticeAction{action_open_panel, {}, "Details", {}});
        EXPECT_TRUE(s.panel_open.get()) << c.id;
        EXPECT_EQ(ui.tab_request, c.tab) << c.id << " " << c.crash_known;
        EXPECT_EQ(scripted.count("status"), refreshes + 1) << "forced refresh";
    }
    // An action of a kind this overlay does not know opens the panel too.
    s.panel_open.clear();
    run_notice_action(notice_of("x"), NoticeAction{99, {}, "?", {}});
    EXPECT_TRUE(s.panel_open.get());
}

TEST_F(Notices, ReviewSelectsTheFirstPluginThatWaits) {
    UiState& ui = ui_state();
    // The refresh of the action builds the view: an approved plugin, one that waits for
    // approval and one whose update waits.
    ScriptedModPlugin fine;
    fine.id = "fine";
    fine.approval = "approved";
    fine.approved_hash = "AB";
    ScriptedModPlugin waits;
    waits.id = "waits";
    ScriptedModPlugin update = fine;
    update.id = "waits-too";
    update.approval = "update-pending";
    update.version = "2.0.0";
    scripted.mod_plugins = {fine, waits, update};
    run_notice_action(notice_of("approvals"), NoticeAction{action_open_panel, {}, "Review", {}});
    EXPECT_EQ(ui.plugins_tab.selected, "waits");
    scripted.mod_plugins[1] = fine;
    scripted.mod_plugins[1].id = "waits";
    run_notice_action(notice_of("approvals"), NoticeAction{action_open_panel, {}, "Review", {}});
    EXPECT_EQ(ui.plugins_tab.selected, "waits-too");
}

TEST_F(Notices, LinksAndCopies) {
    UiState& ui = ui_state();
    const std::string page = "https://github.com/brinmoor/trevn/releases/tag/v1.28.0";
    ui.latest_release_known = false;  // nothing to remember in a file here
    queue(notice_of("release"));
    run_notice_action(ui.start_notices[0].notice,
                      NoticeAction{action_open_page, {}, "Open its page", page});
    EXPECT_EQ(opened_links(),
              std::vector<std::wstring>{L"https://github.com/brinmoor/trevn/releases/tag/v1.28.0"});
    EXPECT_TRUE(ui.start_notices[0].closed) << "opening the page dismisses the notice";
    for (const std::string& link :
         {std::string("https://github.com/brinmoor/trevn/releases"),
          std::string("https://github.com/brinmoor/trevn-fork/releases/x"),
          std::string("http://github.com/brinmoor/trevn/releases/x"),
          std::string("https://example.com/brinmoor/trevn/releases/x"),
          std::string("file:///C:/windows/system32/calc.exe")}) {
        run_notice_action(notice_of("release"), NoticeAction{action_open_page, {}, "Open", link});
    }
    EXPECT_EQ(opened_links().size(), 1u);
    run_notice_action(notice_of("release"), NoticeAction{action_copy_link, {}, "Copy link", page});
    EXPECT_EQ(ui.clipboard_out, page);
    EXPECT_TRUE(ui.copy_requested);
}

// Frames of the notices in a UI context of their own, without a device: the library's font,
// the overlay's style, a 1280 x 800 display.
class NoticeFrames : public Notices {
protected:
    void open_inspector_after_two_windows();
    NoticeFrames() {
        previous_ = ImGui::GetCurrentContext();
        heading_ = trevn::ui::heading_font;
        context_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1280.0f, 800.0f);
        io.DeltaTime = 1.0f / 60.0f;
        io.Fonts->AddFontDefault();
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        trevn::ui::heading_font = nullptr;
        trevn::ui::apply_style();
    }
    ~NoticeFrames() override {
        ImGui::DestroyContext(context_);
        ImGui::SetCurrentContext(previous_);
        trevn::ui::heading_font = heading_;
    }

    void frame(std::uint64_t now = 0) {
        ImGui::NewFrame();
        draw_notices(now);
        ImGui::Render();
    }
    void click(ImVec2 at) {
        click_at(at, [this] { frame(); });
    }
    static ImGuiWindow* shown(const std::string& name) {
        ImGuiWindow* window = ImGui::FindWindowByName(name.c_str());
        return window != nullptr && window->Active ? window : nullptr;
    }
    // The notices shown, top first.
    std::vector<std::string> shown_notices() {
        std::vector<ImGuiWindow*> windows;
        for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
            if (window->Active && std::string_view(window->Name).starts_with("##notice-")) {
                windows.push_back(window);
            }
        }
        std::stable_sort(
            windows.begin(), windows.end(),
            [](const ImGuiWindow* a, const ImGuiWindow* b) { return a->Pos.y < b->Pos.y; });
        std::vector<std::string> names;
        for (const ImGuiWindow* window : windows) names.push_back(window->Name);
        return names;
    }
    // The middle of the first button of a notice's row of actions.
    static ImVec2 first_action(const ImGuiWindow* window) {
        const ImGuiStyle& style = ImGui::GetStyle();
        const float indent = ImGui::GetFontSize() + 2.0f * style.ItemInnerSpacing.x;
        return ImVec2(window->Pos.x + style.WindowPadding.x + indent + 4.0f,
                      window->Pos.y + window->Size.y - style.WindowPadding.y -
                          ImGui::GetFrameHeight() / 2.0f);
    }
    // The middle of its close button, on the title's line.
    static ImVec2 close_button(const ImGuiWindow* window) {
        return ImVec2(
            window->ContentRegionRect.Max.x - ImGui::GetFrameHeight() + 4.0f,
            window->Pos.y + ImGui::GetStyle().WindowPadding.y + ImGui::GetFontSize() / 2.0f);
    }

private:
    ImGuiContext* previous_ = nullptr;
    ImGuiContext* context_ = nullptr;
    ImFont* heading_ = nullptr;
};

// Each notice's window has a name of its own, the same in every frame it is drawn: its id and
// where it is kept, apart from any other notice of that id, whatever the notices above it do.
TEST_F(NoticeFrames, StackedAtTheTopRightEachUnderANameOfItsOwn) {
    UiState& ui = ui_state();
    ui.session_notices = {notice_of("ironman")};
    ui.session_closed = {false};
    queue(notice_of("not-loaded"));
    queue(notice_of("not-loaded"));
    frame();
    frame();
    EXPECT_EQ(shown_notices(),
              (std::vector<std::string>{"##notice-ironman-session-0", "##notice-not-loaded-queue-0",
                                        "##notice-not-loaded-queue-1"}));
    const ImGuiWindow* first = shown("##notice-ironman-session-0");
    const ImGuiWindow* second = shown("##notice-not-loaded-queue-0");
    const ImGuiWindow* third = shown("##notice-not-loaded-queue-1");
    ASSERT_TRUE(first && second && third);
    for (const ImGuiWindow* window : {first, second, third}) {
        EXPECT_FLOAT_EQ(window->Size.x, 440.0f);
        EXPECT_FLOAT_EQ(window->Pos.x + window->Size.x, 1280.0f - 12.0f);
    }
    EXPECT_FLOAT_EQ(first->Pos.y, 12.0f);
    EXPECT_FLOAT_EQ(second->Pos.y, first->Pos.y + first->Size.y + 8.0f);
    EXPECT_FLOAT_EQ(third->Pos.y, second->Pos.y + second->Size.y + 8.0f);

    // The ironman notice cannot be closed; the first queued one can, and the one below it moves
    // up under its own name: the same window.
    click(close_button(first));
    EXPECT_FALSE(ui.session_closed[0]);
    click(close_button(second));
    EXPECT_TRUE(ui.start_notices[0].closed);
    frame();
    EXPECT_EQ(shown_notices(), (std::vector<std::string>{"##notice-ironman-session-0",
                                                         "##notice-not-loaded-queue-1"}));
    EXPECT_EQ(shown("##notice-not-loaded-queue-1"), third);
    EXPECT_FLOAT_EQ(third->Pos.y, second->Pos.y);
    EXPECT_FALSE(ui.start_notices[1].closed);
}

TEST_F(NoticeFrames, TheMultiplayerNoticeClosesForThisSession) {
    UiState& ui = ui_state();
    Notice multiplayer = notice_of("multiplayer");
    multiplayer.closable = true;
    ui.session_notices = {multiplayer};
    ui.session_closed = {false};
    frame();
    frame();
    click(close_button(shown("##notice-multiplayer-session-0")));
    EXPECT_TRUE(ui.session_closed[0]);
    frame();
    EXPECT_TRUE(shown_notices().empty());
}

TEST_F(NoticeFrames, ExpiredAndHiddenNoticesAreNotDrawn) {
    State& s = state();
    Notice kept = notice_of("unknown-build");
    kept.keep = true;
    queue(notice_of("not-loaded"), 1000);
    queue(kept, 1000);
    frame(1000);
    EXPECT_EQ(shown_notices().size(), 2u);
    frame(31000);
    EXPECT_EQ(shown_notices(), std::vector<std::string>{"##notice-unknown-build-queue-1"});
    s.notifications.store(false);
    frame(31000);
    EXPECT_TRUE(shown_notices().empty());
    // Shown again when notices are turned back on, and for longer when the time is raised.
    s.notifications.store(true);
    s.notification_seconds.store(60);
    frame(31000);
    EXPECT_EQ(shown_notices().size(), 2u);
}

TEST_F(NoticeFrames, AButtonRunsItsAction) {
    ScriptedPlugin alpha;
    alpha.id = "alpha";
    scripted.plugins = {alpha};
    queue(notice_of("crash",
                    {disable("alpha"), NoticeAction{action_open_panel, {}, "Crash report", {}}}));
    frame();
    frame();
    click(first_action(shown("##notice-crash-queue-0")));
    EXPECT_EQ(scripted.count("disable_plugin alpha"), 1u);
    const Notice& crash = ui_state().start_notices[0].notice;
    ASSERT_EQ(crash.actions.size(), 1u);
    EXPECT_EQ(crash.actions[0].label, "Crash report");
    EXPECT_EQ(crash.lines.back(), "alpha is disabled from the next start.");
    // The next button now stands first, under one more line: the window takes its new size
    // over two frames.
    frame();
    frame();
    click(first_action(shown("##notice-crash-queue-0")));
    EXPECT_TRUE(state().panel_open.get());
    EXPECT_EQ(ui_state().tab_request, 2);
}

TEST_F(NoticeFrames, ClosingTheReleaseNoticeRemembersTheRelease) {
    const trevn::test::TempFolder data;
    state().data_dir = data.path().wstring();
    UiState& ui = ui_state();
    ui.latest_release_tag = "v1.28.0";
    ui.latest_release_known = true;
    queue(notice_of("release"));
    frame();
    frame();
    click(close_button(shown("##notice-release-queue-0")));
    EXPECT_TRUE(ui.start_notices[0].closed);
    frame();
    EXPECT_TRUE(shown_notices().empty());
    EXPECT_EQ(trevn::read_file_limited(data.path() / "release-notice.txt", 100),
              std::optional<std::string>("v1.28.0\n"));
}

// A notice of many lines and two buttons, as long as the translated start notices get.
Notice long_notice(const std::string& id, int lines) {
    Notice notice = notice_of(
        id, {NoticeAction{action_open_panel, {}, "Review " + id, {}}, disable("plugin-of-" + id)});
    notice.lines.clear();
    for (int i = 0; i < lines; ++i) {
        notice.lines.push_back(
            "A line long enough to be wrapped once at least in a notice that is "
            "four hundred and forty pixels wide, number " +
            std::to_string(i));
    }
    return notice;
}

TEST_F(NoticeFrames, AColumnTallerThanTheScreenFoldsItsTopNotices) {
    UiState& ui = ui_state();
    ui.session_notices = {long_notice("ironman", 4)};
    ui.session_closed = {false};
    for (const char* id : {"crash", "not-loaded", "approvals", "release-question"}) {
        queue(long_notice(id, 4));
    }
    trevn::test::record_items();
    const auto inside = [](const ImRect& rect) {
        return rect.Min.x >= 0.0f && rect.Min.y >= 0.0f && rect.Max.x <= 1280.0f - 12.0f &&
               rect.Max.y <= 800.0f - 12.0f;
    };
    const auto check_column = [&] {
        for (int i = 0; i < 4; ++i) frame();
        std::vector<std::string> whole;
        for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
            if (!window->Active || !std::string_view(window->Name).starts_with("##notice-")) {
                continue;
            }
            EXPECT_TRUE(inside(window->Rect()))
                << window->Name << " ends at " << window->Rect().Max.y;
        }
        // Every button drawn stands whole on the screen.
        for (const trevn::test::RecordedItem& item : trevn::test::recorded_items()) {
            if (item.label.starts_with("Review ")) {
                EXPECT_TRUE(inside(item.rect)) << item.label;
                whole.push_back(item.label);
            }
        }
        return whole;
    };
    // The newest stay whole; the session's notice and the oldest fold to their titles.
    const std::vector<std::string> first = check_column();
    ASSERT_FALSE(first.empty());
    EXPECT_LT(first.size(), 5u);
    EXPECT_EQ(first.back(), "Review release-question");
    EXPECT_EQ(std::count(first.begin(), first.end(), "Review ironman"), 0);

    // Each folded notice unfolds with its "+" and then shows its buttons on the screen.
    for (const char* id : {"ironman", "crash", "not-loaded", "approvals"}) {
        SCOPED_TRACE(id);
        const std::vector<std::string> before = check_column();
        if (std::count(before.begin(), before.end(), std::string("Review ") + id) != 0) continue;
        const trevn::test::RecordedItem* unfold = nullptr;
        for (const trevn::test::RecordedItem& item : trevn::test::recorded_items()) {
            if (item.label == "+" && item.window != nullptr &&
                std::string_view(item.window->Name).starts_with(std::string("##notice-") + id)) {
                unfold = &item;
            }
        }
        ASSERT_NE(unfold, nullptr);
        click(unfold->rect.GetCenter());
        const std::vector<std::string> after = check_column();
        EXPECT_EQ(std::count(after.begin(), after.end(), std::string("Review ") + id), 1);
    }
}

TEST_F(NoticeFrames, ButtonsThatDoNotFitOneRowTakeAnother) {
    queue(notice_of(
        "release-question",
        {NoticeAction{action_check_releases, {}, "Ja, nach neuen Versionen suchen", {}},
         NoticeAction{action_no_release_checks, {}, "Nein, nie nach Versionen fragen", {}},
         NoticeAction{action_open_panel, {}, "Einstellungen", {}}}));
    trevn::test::record_items();
    frame();
    frame();
    const ImGuiWindow* window = shown("##notice-release-question-queue-0");
    ASSERT_NE(window, nullptr);
    int buttons = 0;
    for (const trevn::test::RecordedItem& item : trevn::test::recorded_items()) {
        if (item.window != window || item.label.empty() || item.label == "x") continue;
        ++buttons;
        EXPECT_LE(item.rect.Max.x, window->ContentRegionRect.Max.x + 0.5f) << item.label;
    }
    EXPECT_EQ(buttons, 3);
}

// The ids of the notices drawn folded in the last frame (their button "+"), and of those that
// offer to fold again ("-").
std::vector<std::string> notices_with_button(const char* label) {
    std::vector<std::string> ids;
    for (const trevn::test::RecordedItem& item : trevn::test::recorded_items()) {
        if (item.label != label || item.window == nullptr) continue;
        std::string name = item.window->Name;
        name = name.substr(std::string("##notice-").size());
        // The id, without where the notice is kept ("-queue-3", "-session-0").
        name.erase(name.rfind('-'));
        ids.push_back(name.substr(0, name.rfind('-')));
    }
    return ids;
}

Notice with_kind(Notice notice, std::int32_t kind) {
    notice.kind = kind;
    return notice;
}

TEST_F(NoticeFrames, NoticesThatInformFoldBeforeThoseThatWarnOrAsk) {
    // Oldest first within each kind: the start's notices came before the session's. Queued
    // notices stay until closed, whatever their age.
    state().notification_seconds.store(0);
    UiState& ui = ui_state();
    ui.session_notices = {with_kind(long_notice("ironman", 4), 1), long_notice("multiplayer", 4)};
    ui.session_closed = {false, false};
    ui.session_posted_ms = 5000;
    queue(long_notice("approvals", 4), 1000);
    queue(with_kind(long_notice("not-loaded", 4), 1), 1000);
    Notice question = long_notice("release-question", 4);
    question.actions = {NoticeAction{action_check_releases, {}, "Yes, check for releases", {}},
                        NoticeAction{action_no_release_checks, {}, "No", {}}};
    queue(question, 6000);
    trevn::test::record_items();
    for (int i = 0; i < 3; ++i) frame();
    const std::vector<std::string> order{"approvals", "multiplayer", "not-loaded", "ironman",
                                         "release-question"};
    const std::vector<std::string> folded = notices_with_button("+");
    ASSERT_FALSE(folded.empty());
    // Those folded are the first of the order, and the ironman notice and the question stay
    // whole here.
    const auto first_ones = order.begin() + static_cast<std::ptrdiff_t>(folded.size());
    for (const std::string& id : folded) {
        EXPECT_NE(std::find(order.begin(), first_ones, id), first_ones)
            << id << " folded before a notice ahead of it in the order";
    }
    EXPECT_EQ(std::count(folded.begin(), folded.end(), "ironman"), 0);
    EXPECT_EQ(std::count(folded.begin(), folded.end(), "release-question"), 0);
}

TEST_F(NoticeFrames, AFoldedTitleKeepsItsSecondLine) {
    // The oldest note folds; its title, too long for one line, keeps its verb on the second.
    Notice crashed = long_notice("safe-mode", 4);
    crashed.title = "Das Spiel ist beim letzten Mal nach dem Laden der Plugins abgestürzt";
    queue(crashed);
    for (const char* id : {"crash", "not-loaded", "approvals"}) queue(long_notice(id, 5));
    trevn::test::record_items();
    for (int i = 0; i < 3; ++i) frame();
    const std::vector<std::string> folded = notices_with_button("+");
    ASSERT_FALSE(folded.empty());
    ASSERT_EQ(folded.front(), "safe-mode");
    // Two lines of the title, not one cut: the folded window is two lines high.
    const ImGuiWindow* window = shown("##notice-safe-mode-queue-0");
    ASSERT_NE(window, nullptr);
    EXPECT_FLOAT_EQ(window->Size.y,
                    2.0f * ImGui::GetStyle().WindowPadding.y + 2.0f * ImGui::GetFontSize());
}

TEST_F(NoticeFrames, ANoticeFoldsInTheFrameTheSessionChangesIn) {
    // A column that fits; then a session change brings a long ironman notice: the column folds
    // in that very frame, and no notice or button reaches below the screen in any frame.
    UiState& ui = ui_state();
    ui.session_notices = {notice_of("ironman")};
    ui.session_closed = {false};
    for (const char* id : {"crash", "not-loaded", "approvals", "release-question"}) {
        queue(long_notice(id, 1));
    }
    trevn::test::record_items();
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_TRUE(notices_with_button("+").empty());
    ui.session_notices = {with_kind(long_notice("ironman", 6), 1)};
    ui.session_closed = {false};
    ui.session_posted_ms = 100;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        frame();
        for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
            if (!window->Active || window->Hidden ||
                !std::string_view(window->Name).starts_with("##notice-")) {
                continue;
            }
            EXPECT_LE(window->Rect().Max.y, 800.0f - 12.0f) << window->Name;
        }
        for (const trevn::test::RecordedItem& item : trevn::test::recorded_items()) {
            if (item.label.starts_with("Review ") || item.label.starts_with("Disable ")) {
                EXPECT_LE(item.rect.Max.y, 800.0f - 12.0f) << item.label;
            }
        }
    }
    EXPECT_FALSE(notices_with_button("+").empty());
}

TEST_F(NoticeFrames, EveryUnfoldedNoticeFoldsAgain) {
    // The ironman notice has no close button: unfolded, it folds again with its "-".
    UiState& ui = ui_state();
    ui.session_notices = {with_kind(long_notice("ironman", 5), 1)};
    ui.session_closed = {false};
    for (const char* id : {"crash", "not-loaded", "approvals"}) {
        queue(with_kind(long_notice(id, 5), 1));
    }
    trevn::test::record_items();
    for (int i = 0; i < 3; ++i) frame();
    const auto button_of = [](const char* label, const std::string& id) {
        for (const trevn::test::RecordedItem& item : trevn::test::recorded_items()) {
            if (item.label == label && item.window != nullptr &&
                std::string_view(item.window->Name).starts_with("##notice-" + id + "-")) {
                return item.rect.GetCenter();
            }
        }
        return ImVec2(-FLT_MAX, -FLT_MAX);
    };
    // The oldest warning, the ironman notice, folds first; unfolded, it folds again.
    const auto folded = [] {
        const std::vector<std::string> ids = notices_with_button("+");
        return std::count(ids.begin(), ids.end(), "ironman");
    };
    ASSERT_EQ(folded(), 1);
    click(button_of("+", "ironman"));
    frame();
    EXPECT_EQ(folded(), 0);
    ASSERT_GT(button_of("-", "ironman").x, 0.0f) << "the ironman notice cannot fold again";
    click(button_of("-", "ironman"));
    frame();
    EXPECT_EQ(folded(), 1);
}

// The frame's order of drawing: the notices, the plugins' windows, (when given) a window of its
// own standing for the overlay's panel, and the order of them all kept.
void draw_column_and_windows(const std::function<void()>& panel = {}, std::uint64_t now = 0) {
    ImGui::NewFrame();
    draw_notices(now);
    {
        const std::lock_guard hold(state().panels.mutex);
        draw_open_plugin_panels();
    }
    if (panel) panel();
    keep_windows_in_order();
    ImGui::Render();
}

void windows_come() {
    frames_until_windows_come([] { draw_column_and_windows(); });
}

int display_index(const std::string& name) {
    ImGuiWindow* window = ImGui::FindWindowByName(name.c_str());
    return window != nullptr && window->Active ? ImGui::FindWindowDisplayIndex(window) : -1;
}

ImGuiWindow* panel_window(std::uint32_t index) {
    ImGuiWindow* window =
        ImGui::FindWindowByName(("###trevn-panel-" + std::to_string(index)).c_str());
    return window != nullptr && window->Active ? window : nullptr;
}

// The window the player's press at a point lands on: the one in front there (children count
// as their window).
const ImGuiWindow* window_at(ImVec2 point) {
    const ImGuiWindow* found = nullptr;
    for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (window->Active && !window->Hidden && window->RootWindow == window &&
            window->Rect().Contains(point)) {
            found = window;
        }
    }
    return found;
}

// A point of a window that nothing stands in front of, left of its close button: where the
// player presses it.
ImVec2 point_in_front(const ImGuiWindow* window) {
    for (float y = window->Pos.y + 4.0f; y < window->Pos.y + window->Size.y - 4.0f; y += 8.0f) {
        for (float x = window->Pos.x + 8.0f; x < window->Pos.x + window->Size.x - 40.0f;
             x += 8.0f) {
            if (window_at(ImVec2(x, y)) == window) return ImVec2(x, y);
        }
    }
    ADD_FAILURE() << window->Name << " lies under other windows all over";
    return ImVec2(-FLT_MAX, -FLT_MAX);
}

// The middle of a plugin window's close button, at its title's right end.
ImVec2 close_of(const ImGuiWindow* window) {
    return ImVec2(window->Pos.x + window->Size.x - window->TitleBarHeight() / 2.0f,
                  window->Pos.y + window->TitleBarHeight() / 2.0f);
}

// The overlay's windows of the last frame, back to front: a notice by its id, a plugin window by
// its title, "panel" and "popup".
std::vector<std::string> stack() {
    std::vector<std::string> names;
    for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (!window->Active || window->Hidden || window->RootWindow != window) continue;
        std::string name = window->Name;
        if (name.starts_with("##notice-")) {
            name = name.substr(std::string("##notice-").size());
            name.erase(name.rfind('-'));
            names.push_back(name.substr(0, name.rfind('-')));
        } else if (name == "Trevn###trevn-panel") {
            names.push_back("panel");
        } else if (name.find("###trevn-panel-") != std::string::npos) {
            names.push_back(name.substr(0, name.find("###")));
        } else if (name.find("###confirm") != std::string::npos) {
            names.push_back("popup");
        }
    }
    return names;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// The notices and the plugin windows stand in the order in which they came and the player
// pressed them, frame after frame: a notice that comes stands in front of the windows there; a
// press on a window under a notice brings it, and its close button, in front of the notice until
// the next press; a notice drawn again higher up as the one above it times out is the same
// notice and keeps its place. The open panel stands in front of them all, and its popup in front
// of the panel, also when a plugin opens a window meanwhile.
TEST_F(NoticeFrames, WindowsAndNoticesStandInTheOrderTheyCameAndWerePressed) {
    const TrevnOverlayPanelApi& api = panel_api();
    std::vector<TrevnOverlayPanel*> panels;
    for (const char* title : {"Inspector", "Map legend", "Trade"}) {
        TrevnOverlayPanel* panel = nullptr;
        ASSERT_EQ(api.create_panel(title, &panel), TREVN_OK);
        const std::string text(title == std::string("Inspector") ? 150 : 20, 'w');
        const TrevnPanelRow row = panel_row(TREVN_PANEL_ROW_TEXT, text.c_str());
        ASSERT_EQ(api.set_rows(panel, &row, 1, sizeof row), TREVN_OK);
        panels.push_back(panel);
    }
    // Notices of many lines, without buttons: a press on one lands on its text.
    const auto tall = [](const std::string& id, bool keep) {
        Notice notice = long_notice(id, 4);
        notice.actions.clear();
        notice.keep = keep;
        return notice;
    };
    std::uint64_t now = 0;
    bool panel_open = false;
    bool popup = false;
    const auto draw = [&] {
        draw_column_and_windows(
            [&] {
                if (!panel_open) return;
                ImGui::SetNextWindowPos(ImVec2(300.0f, 360.0f));
                ImGui::SetNextWindowSize(ImVec2(460.0f, 400.0f));
                ImGui::Begin("Trevn###trevn-panel", nullptr,
                             ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoBringToFrontOnFocus);
                ImGui::TextUnformatted("Trevn");
                if (popup && !ImGui::IsPopupOpen("###confirm")) ImGui::OpenPopup("###confirm");
                if (ImGui::BeginPopupModal("Disable it?###confirm", nullptr,
                                           ImGuiWindowFlags_AlwaysAutoResize)) {
                    ImGui::TextUnformatted("It is disabled from the next start.");
                    ImGui::EndPopup();
                }
                ImGui::End();
            },
            now);
    };
    const auto press = [&](ImVec2 at) { click_at(at, draw); };
    const auto shown_window = [](const char* title) {
        for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
            if (window->Active && std::string_view(window->Name).starts_with(title)) return window;
        }
        return static_cast<ImGuiWindow*>(nullptr);
    };
    const auto press_on = [&](const char* title) {
        const ImGuiWindow* window = shown_window(title);
        ASSERT_NE(window, nullptr) << title;
        press(point_in_front(window));
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> stack;
    };
    const Step steps[] = {
        {"two windows open and are placed in the order of their slots",
         [&] {
             ASSERT_EQ(api.set_open(panels[0], 1), TREVN_OK);
             ASSERT_EQ(api.set_open(panels[1], 1), TREVN_OK);
             for (int i = 0; i < 30; ++i) draw();
         },
         {"Inspector", "Map legend"}},
        {"the player drags the inspector to the right, where notices come",
         [&] {
             drag_window_to(shown_window("Inspector"), ImVec2(700.0f, 150.0f), draw);
             for (int i = 0; i < 3; ++i) draw();
         },
         {"Map legend", "Inspector"}},
        {"notices come in front of the windows, over the inspector's close button",
         [&] {
             queue(tall("approvals", false));
             queue(tall("waiting-for-build", true));
             draw();
             const ImGuiWindow* inspector = shown_window("Inspector");
             ASSERT_NE(inspector, nullptr);
             const ImGuiWindow* over = window_at(close_of(inspector));
             ASSERT_NE(over, nullptr);
             EXPECT_TRUE(std::string_view(over->Name).starts_with("##notice-")) << over->Name;
         },
         {"Map legend", "Inspector", "approvals", "waiting-for-build"}},
        {"a press on the inspector brings it in front of the notices, its close button too",
         [&] {
             press_on("Inspector");
             for (int i = 0; i < 30; ++i) draw();
             const ImGuiWindow* inspector = shown_window("Inspector");
             EXPECT_EQ(window_at(close_of(inspector)), inspector);
         },
         {"Map legend", "approvals", "waiting-for-build", "Inspector"}},
        {"a press on a notice brings it in front",
         [&] { press_on("##notice-waiting-for-build"); },
         {"Map legend", "approvals", "Inspector", "waiting-for-build"}},
        {"and one on the inspector again",
         [&] { press_on("Inspector"); },
         {"Map legend", "approvals", "waiting-for-build", "Inspector"}},
        {"the first notice times out: the one below moves up, where it stood in the order",
         [&] {
             now = 31000;
             for (int i = 0; i < 3; ++i) draw();
         },
         {"Map legend", "waiting-for-build", "Inspector"}},
        {"the panel opens in front of everything",
         [&] {
             panel_open = true;
             for (int i = 0; i < 3; ++i) draw();
         },
         {"Map legend", "waiting-for-build", "Inspector", "panel"}},
        {"a press on a window brings it in front of the others, behind the panel",
         [&] { press_on("Map legend"); },
         {"waiting-for-build", "Inspector", "Map legend", "panel"}},
        {"the panel's popup comes in front of it, and stays there as a plugin opens a window",
         [&] {
             popup = true;
             draw();
             ASSERT_EQ(api.set_open(panels[2], 1), TREVN_OK);
             for (int i = 0; i < 30; ++i) draw();
         },
         {"waiting-for-build", "Inspector", "Map legend", "Trade", "panel", "popup"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        if (::testing::Test::HasFatalFailure()) return;
        EXPECT_EQ(joined(stack()), joined(step.stack));
        for (int i = 0; i < 5; ++i) draw();
        EXPECT_EQ(joined(stack()), joined(step.stack)) << "five frames later";
    }
}

// A plugin window of the size the standard plugins' windows take: a button as wide as the
// window and rows under it.
struct FeatureWindow {
    const char* title;
    int width_chars;
    int rows;
};

// Gives a feature window the rows of that shape.
void set_feature_rows(TrevnOverlayPanel* panel, const FeatureWindow& shape,
                      std::vector<std::string>& texts) {
    texts.push_back(std::string(static_cast<std::size_t>(shape.width_chars), 'w'));
    std::vector<TrevnPanelRow> rows{panel_row(TREVN_PANEL_ROW_BUTTON, texts.back().c_str())};
    for (int i = 0; i < shape.rows; ++i) {
        rows.push_back(panel_row(TREVN_PANEL_ROW_TEXT, "A row", "its value"));
    }
    EXPECT_EQ(panel_api().set_rows(panel, rows.data(), static_cast<std::uint32_t>(rows.size()),
                                   sizeof(TrevnPanelRow)),
              TREVN_OK);
}

TrevnOverlayPanel* open_feature_window(const FeatureWindow& shape,
                                       std::vector<std::string>& texts) {
    TrevnOverlayPanel* panel = nullptr;
    EXPECT_EQ(panel_api().create_panel(shape.title, &panel), TREVN_OK);
    set_feature_rows(panel, shape, texts);
    return panel;
}

// What the player must be able to read of every open plugin window: its title bar and first
// three rows (with `first_rows` false, its title bar with its close button only) lie under no
// window in front of it and under no notice, inside the screen.
void expect_windows_readable(bool first_rows = true, int count = 5) {
    const ImVector<ImGuiWindow*>& windows = ImGui::GetCurrentContext()->Windows;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float title = ImGui::GetFontSize() + 2.0f * ImGui::GetStyle().FramePadding.y;
    const float rows = title + (first_rows ? 3.0f * ImGui::GetFrameHeightWithSpacing() : 0.0f);
    int checked = 0;
    for (int i = 0; i < windows.Size; ++i) {
        const ImGuiWindow* window = windows[i];
        if (!window->Active || window->Hidden ||
            std::string_view(window->Name).find("###trevn-panel-") == std::string_view::npos) {
            continue;
        }
        ++checked;
        const ImRect readable(window->Pos,
                              ImVec2(window->Pos.x + window->Size.x,
                                     window->Pos.y + std::min(window->Size.y, rows)));
        EXPECT_GE(readable.Min.x, 0.0f) << window->Name;
        EXPECT_GE(readable.Min.y, 0.0f) << window->Name;
        EXPECT_LE(window->Rect().Max.x, display.x) << window->Name;
        EXPECT_LE(window->Rect().Max.y, display.y) << window->Name;
        for (int j = 0; j < windows.Size; ++j) {
            const ImGuiWindow* other = windows[j];
            if (j == i || !other->Active || other->Hidden || other->ParentWindow != nullptr) {
                continue;
            }
            const bool notice = std::string_view(other->Name).starts_with("##notice-");
            if (!notice && j < i) continue;  // behind it
            EXPECT_FALSE(readable.Overlaps(other->Rect()))
                << other->Name << " lies over the title or first rows of " << window->Name;
        }
    }
    EXPECT_EQ(checked, count);
    if (::testing::Test::HasFailure()) {
        for (const ImGuiWindow* window : windows) {
            if (!window->Active || window->ParentWindow != nullptr) continue;
            std::printf("%s at (%g, %g) size %g x %g\n", window->Name, window->Pos.x,
                        window->Pos.y, window->Size.x, window->Size.y);
        }
    }
}

TEST_F(NoticeFrames, FeatureWindowsStayReadableBesideTheNotices) {
    // The four notices of a start with problems beside the five feature windows, the last
    // opened later, as from the panel's list, at 1280 x 800.
    for (const char* id : {"crash", "not-loaded", "approvals", "waiting-for-build"}) {
        queue(long_notice(id, 2));
    }
    std::vector<std::string> texts;
    texts.reserve(8);
    for (const FeatureWindow& shape :
         {FeatureWindow{"Map legend", 30, 10}, FeatureWindow{"Script errors", 55, 4},
          FeatureWindow{"Inspector", 95, 10}, FeatureWindow{"Model reload", 48, 3}}) {
        ASSERT_EQ(panel_api().set_open(open_feature_window(shape, texts), 1), TREVN_OK);
    }
    TrevnOverlayPanel* profiler =
        open_feature_window(FeatureWindow{"Script profiler", 65, 6}, texts);
    for (int i = 0; i < 4; ++i) draw_column_and_windows();
    ASSERT_EQ(panel_api().set_open(profiler, 1), TREVN_OK);
    windows_come();
    expect_windows_readable();

    // A window the player moved stays where the player left it, whatever opens later.
    ImGuiWindow* moved = panel_window(0);
    ASSERT_NE(moved, nullptr);
    drag_window_to(moved, ImVec2(500.0f, 500.0f), [] { draw_column_and_windows(); });
    draw_column_and_windows();
    ASSERT_EQ(panel_api().set_open(profiler, 0), TREVN_OK);
    draw_column_and_windows();
    ASSERT_EQ(panel_api().set_open(profiler, 1), TREVN_OK);
    windows_come();
    EXPECT_EQ(moved->Pos.x, 500.0f);
    EXPECT_EQ(moved->Pos.y, 500.0f);
}

// The feature windows the plugins open at the start come from the plugins' own threads, in any
// order; the inspector then grows from one line to a province's rows once a game runs.
TEST_F(NoticeFrames, WindowsOpenedTogetherStayReadableWhicheverOpenedFirst) {
    open_inspector_after_two_windows();
}

// The model reload window and script errors open first, then a small inspector that grows
// once a game runs.
void NoticeFrames::open_inspector_after_two_windows() {
    for (const char* id : {"crash", "not-loaded", "approvals", "waiting-for-build"}) {
        queue(long_notice(id, 2));
    }
    std::vector<std::string> texts;
    texts.reserve(16);
    TrevnOverlayPanel* inspector = nullptr;
    for (const FeatureWindow& shape :
         {FeatureWindow{"Model reload", 48, 3}, FeatureWindow{"Script errors", 55, 4},
          FeatureWindow{"Inspector", 12, 0}}) {
        TrevnOverlayPanel* panel = open_feature_window(shape, texts);
        ASSERT_EQ(panel_api().set_open(panel, 1), TREVN_OK);
        inspector = panel;
    }
    for (int i = 0; i < 4; ++i) draw_column_and_windows();
    // A game runs: the inspector shows a province, as tall as a window may be.
    texts.push_back(std::string(95, 'w'));
    std::vector<TrevnPanelRow> rows{panel_row(TREVN_PANEL_ROW_BUTTON, texts.back().c_str())};
    for (int i = 0; i < 40; ++i) rows.push_back(panel_row(TREVN_PANEL_ROW_TEXT, "A row", "value"));
    ASSERT_EQ(panel_api().set_rows(inspector, rows.data(), static_cast<std::uint32_t>(rows.size()),
                                   sizeof(TrevnPanelRow)),
              TREVN_OK);
    for (int i = 0; i < 4; ++i) draw_column_and_windows();
    ASSERT_EQ(panel_api().set_open(open_feature_window(FeatureWindow{"Map legend", 30, 3}, texts), 1),
              TREVN_OK);
    for (int i = 0; i < 4; ++i) draw_column_and_windows();
    ASSERT_EQ(
        panel_api().set_open(open_feature_window(FeatureWindow{"Script profiler", 65, 4}, texts), 1),
        TREVN_OK);
    windows_come();
    // The inspector placed at the size it grew to: the titles of the windows and its own stay
    // clear.
    expect_windows_readable(false);
}

// The window ticked comes in front of the other plugin windows (one of which its plugin opened
// as the player worked in the panel) and behind the panel, whose list stays in reach.
TEST_F(NoticeFrames, AWindowTickedInThePanelsListComesInFrontOfTheOthersBehindThePanel) {
    queue(long_notice("not-loaded", 2));
    queue(long_notice("approvals", 2));
    // Three windows before it in the cascade, one of which its plugin opens while the player works
    // in the panel.
    std::vector<TrevnOverlayPanel*> others;
    const TrevnPanelRow row = panel_row(TREVN_PANEL_ROW_TEXT, "A row");
    for (const char* title : {"A", "B", "C"}) {
        TrevnOverlayPanel* panel = nullptr;
        ASSERT_EQ(panel_api().create_panel(title, &panel), TREVN_OK);
        ASSERT_EQ(panel_api().set_rows(panel, &row, 1, sizeof row), TREVN_OK);
        others.push_back(panel);
    }
    std::vector<std::string> texts;
    TrevnOverlayPanel* profiler =
        open_feature_window(FeatureWindow{"Script profiler", 70, 10}, texts);
    ASSERT_NE(profiler, nullptr);
    state().panel_open.set();
    // The overlay's panel in the middle of the screen, with its list of plugin windows.
    const auto draw = [] {
        draw_column_and_windows([] {
            ImGui::SetNextWindowPos(ImVec2(200.0f, 80.0f));
            ImGui::SetNextWindowSize(ImVec2(880.0f, 640.0f));
            ImGui::Begin("Trevn###trevn-panel");
            ImGui::TextUnformatted("Trevn 1.0");
            draw_panel_list();
            ImGui::End();
        });
    };
    trevn::test::record_items();
    draw();
    ASSERT_EQ(panel_api().set_open(others[0], 1), TREVN_OK);
    draw();
    const trevn::test::RecordedItem* tick = nullptr;
    for (const trevn::test::RecordedItem& item : trevn::test::recorded_items()) {
        if (item.label == "Script profiler") tick = &item;
    }
    ASSERT_NE(tick, nullptr);
    click_at(tick->rect.GetCenter(), draw);
    for (int i = 0; i < 60 && display_index("Script profiler###trevn-panel-3") < 0; ++i) draw();
    ASSERT_TRUE(profiler->open);
    const int panel = display_index("Trevn###trevn-panel");
    const int window = display_index("Script profiler###trevn-panel-3");
    const int other = display_index("A###trevn-panel-0");
    ASSERT_GE(panel, 0);
    ASSERT_GE(window, 0);
    ASSERT_GE(other, 0);
    EXPECT_LT(window, panel) << "the window the player opened lies in front of the panel";
    EXPECT_LT(other, panel) << "the window its plugin opened lies in front of the panel";
    EXPECT_GT(window, other) << "the window the player opened lies behind another";
}

// The four notices of a start with problems, queued until closed, and the feature windows
// their plugins open together, drawn for more than half a second of frames: the windows count
// as seen.
std::vector<TrevnOverlayPanel*> open_beside_four_notices(const std::vector<FeatureWindow>& shapes,
                                                         std::vector<std::string>& texts) {
    for (const char* id : {"crash", "not-loaded", "approvals", "waiting-for-build"}) {
        ui_state().start_notices.push_back(QueuedNotice{long_notice(id, 2), 0, false});
    }
    std::vector<TrevnOverlayPanel*> panels;
    for (const FeatureWindow& shape : shapes) {
        panels.push_back(open_feature_window(shape, texts));
        EXPECT_EQ(panel_api().set_open(panels.back(), 1), TREVN_OK);
    }
    for (int i = 0; i < 40; ++i) draw_column_and_windows();
    return panels;
}

// Windows the player has seen stay where they are when the inspector behind them fills with a
// province's rows: none of them covers its title, and the rows it grew under them stay covered
// rather than the windows jumping away.
TEST_F(NoticeFrames, SeenWindowsKeepTheirPlacesWhenAnotherGrows) {
    std::vector<std::string> texts;
    const std::vector<TrevnOverlayPanel*> panels = open_beside_four_notices(
        {FeatureWindow{"Inspector", 60, 1}, FeatureWindow{"Map legend", 30, 3},
         FeatureWindow{"Model reload", 48, 3}, FeatureWindow{"Script errors", 55, 4}},
        texts);
    std::vector<ImVec2> before;
    for (std::uint32_t i = 1; i < 4; ++i) {
        ASSERT_NE(panel_window(i), nullptr);
        before.push_back(panel_window(i)->Pos);
    }
    set_feature_rows(panels[0], FeatureWindow{"Inspector", 60, 40}, texts);
    for (int i = 0; i < 10; ++i) draw_column_and_windows();
    ASSERT_NE(panel_window(0), nullptr);
    EXPECT_GT(panel_window(0)->Size.y, 400.0f) << "the inspector did not grow";
    for (std::uint32_t i = 1; i < 4; ++i) {
        SCOPED_TRACE(panel_window(i)->Name);
        EXPECT_EQ(panel_window(i)->Pos.x, before[i - 1].x);
        EXPECT_EQ(panel_window(i)->Pos.y, before[i - 1].y);
    }
    expect_windows_readable(false, 4);
}

// The titles of the windows drawn in front of another lie over no part of its title bar, and
// each window stands where it stood.
void expect_titles_clear_and_places(const std::vector<std::pair<std::uint32_t, ImVec2>>& places) {
    const ImVector<ImGuiWindow*>& windows = ImGui::GetCurrentContext()->Windows;
    const float title = ImGui::GetFontSize() + 2.0f * ImGui::GetStyle().FramePadding.y;
    for (int i = 0; i < windows.Size; ++i) {
        const ImGuiWindow* window = windows[i];
        if (!window->Active || window->ParentWindow != nullptr ||
            std::string_view(window->Name).find("###trevn-panel-") == std::string_view::npos) {
            continue;
        }
        const ImRect bar(window->Pos, ImVec2(window->Pos.x + window->Size.x, window->Pos.y + title));
        for (int j = i + 1; j < windows.Size; ++j) {
            if (!windows[j]->Active || windows[j]->ParentWindow != nullptr) continue;
            EXPECT_FALSE(bar.Overlaps(windows[j]->Rect()))
                << windows[j]->Name << " lies over the title of " << window->Name;
        }
    }
    for (const auto& [index, at] : places) {
        const ImGuiWindow* window = panel_window(index);
        ASSERT_NE(window, nullptr) << index;
        EXPECT_EQ(window->Pos.x, at.x) << window->Name << " moved";
        EXPECT_EQ(window->Pos.y, at.y) << window->Name << " moved";
    }
}

// In each of that many frames: the titles clear and the windows where they stood.
void expect_places_hold(const std::vector<std::pair<std::uint32_t, ImVec2>>& places, int frames) {
    for (int frame = 0; frame < frames; ++frame) {
        SCOPED_TRACE(frame);
        draw_column_and_windows();
        expect_titles_clear_and_places(places);
        if (::testing::Test::HasFailure()) break;
    }
}

std::vector<std::pair<std::uint32_t, ImVec2>> places_now(const std::vector<std::uint32_t>& indices) {
    std::vector<std::pair<std::uint32_t, ImVec2>> places;
    for (const std::uint32_t index : indices) {
        if (const ImGuiWindow* window = panel_window(index)) places.emplace_back(index, window->Pos);
    }
    return places;
}

// Closing the notices one by one moves no window.
TEST_F(NoticeFrames, ClosingNoticesMovesNoWindow) {
    ImGui::GetIO().DisplaySize = ImVec2(1024.0f, 768.0f);
    std::vector<std::string> texts;
    open_beside_four_notices(
        {FeatureWindow{"Map legend", 30, 10}, FeatureWindow{"Script errors", 32, 2},
         FeatureWindow{"Inspector", 40, 12}, FeatureWindow{"Model reload", 70, 3},
         FeatureWindow{"Script profiler", 80, 6}},
        texts);
    const auto before = places_now({0, 1, 2, 3, 4});
    ASSERT_EQ(before.size(), 5u);
    std::vector<QueuedNotice>& queue = ui_state().start_notices;
    for (const char* closing : {"the first", "the last", "the others"}) {
        SCOPED_TRACE(closing);
        if (std::string(closing) == "the first") queue.front().closed = true;
        if (std::string(closing) == "the last") queue.back().closed = true;
        if (std::string(closing) == "the others") {
            for (QueuedNotice& notice : queue) notice.closed = true;
        }
        for (int frame = 0; frame < 5; ++frame) {
            draw_column_and_windows();
            expect_titles_clear_and_places(before);
        }
    }
    // Every window at its own size all along.
    for (std::uint32_t i = 0; i < 5; ++i) {
        const ImGuiWindow* window = panel_window(i);
        ASSERT_NE(window, nullptr);
        const ImVec2 own = ui_state().plugin_windows.windows[i].own;
        EXPECT_EQ(window->Size.x, own.x) << window->Name;
        EXPECT_EQ(window->Size.y, own.y) << window->Name;
    }
}

// A window a plugin opens a few frames after the player opened one, too large to stand off it
// anywhere on the screen, comes in front of it at its own size; the player's window stays where
// it is, at its own size.
TEST_F(NoticeFrames, AWindowAPluginOpensLeavesThePlayersWhereItIs) {
    ImGui::GetIO().DisplaySize = ImVec2(1024.0f, 768.0f);
    std::vector<std::string> texts;
    texts.reserve(8);
    TrevnOverlayPanel* first = open_feature_window(FeatureWindow{"Province notes", 90, 3}, texts);
    {
        const std::lock_guard hold(state().panels.mutex);
        state().panels.set_open(*first, true, true);
    }
    for (int i = 0; i < 40; ++i) draw_column_and_windows();
    ASSERT_NE(panel_window(0), nullptr);
    const ImRect before = panel_window(0)->Rect();
    ASSERT_EQ(panel_api().set_open(open_feature_window(FeatureWindow{"Atlas", 95, 24}, texts), 1),
              TREVN_OK);
    for (int frame = 0; frame < 60 && (frame < 10 || panel_window(1) == nullptr); ++frame) {
        SCOPED_TRACE(frame);
        draw_column_and_windows();
        const ImGuiWindow* window = panel_window(0);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->Pos.x, before.Min.x);
        EXPECT_EQ(window->Pos.y, before.Min.y);
        EXPECT_EQ(window->Size.x, before.GetWidth());
        EXPECT_EQ(window->Size.y, before.GetHeight());
    }
    const ImGuiWindow* atlas = panel_window(1);
    ASSERT_NE(atlas, nullptr);
    EXPECT_TRUE(atlas->Rect().Overlaps(before)) << "the windows stand apart: nothing to show";
    EXPECT_GT(ImGui::FindWindowDisplayIndex(const_cast<ImGuiWindow*>(atlas)),
              ImGui::FindWindowDisplayIndex(panel_window(0)))
        << "the window that came is behind the one the player reads";
    EXPECT_EQ(atlas->Size.y, ui_state().plugin_windows.windows[1].own.y);
}

// At 800 x 600 beside the four notices, the player ticks the script profiler in the panel's
// list while reading the inspector: the window that appears gives way; the inspector stays where
// it is at the size it has been read at, in every frame.
TEST_F(NoticeFrames, AWindowTickedOpenLeavesTheOneBeingReadAsItIs) {
    ImGui::GetIO().DisplaySize = ImVec2(800.0f, 600.0f);
    std::vector<std::string> texts;
    texts.reserve(16);
    const std::vector<TrevnOverlayPanel*> panels = open_beside_four_notices(
        {FeatureWindow{"Inspector", 8, 1}, FeatureWindow{"Map legend", 30, 3},
         FeatureWindow{"Model reload", 48, 3}, FeatureWindow{"Script errors", 55, 4}},
        texts);
    // A province's rows, read for a while.
    set_feature_rows(panels[0], FeatureWindow{"Inspector", 60, 20}, texts);
    for (int i = 0; i < 60; ++i) draw_column_and_windows();
    const ImGuiWindow* inspector = panel_window(0);
    ASSERT_NE(inspector, nullptr);
    const ImRect read = inspector->Rect();
    TrevnOverlayPanel* profiler =
        open_feature_window(FeatureWindow{"Script profiler", 90, 6}, texts);
    {
        const std::lock_guard hold(state().panels.mutex);
        state().panels.set_open(*profiler, true, true);
    }
    for (int frame = 0; frame < 60; ++frame) {
        SCOPED_TRACE(frame);
        draw_column_and_windows();
        inspector = panel_window(0);
        ASSERT_NE(inspector, nullptr);
        EXPECT_EQ(inspector->Pos.x, read.Min.x);
        EXPECT_EQ(inspector->Pos.y, read.Min.y);
        EXPECT_EQ(inspector->Size.x, read.GetWidth());
        EXPECT_EQ(inspector->Size.y, read.GetHeight());
        if (HasFailure()) break;
    }
    ASSERT_NE(panel_window(4), nullptr) << "the profiler is not drawn";
}

// At 1024 x 768 with the notices kept until closed, the approvals notice folded: closing the
// crash notice frees room in the column, but a folded notice unfolds only where the column then
// stays clear of the title of a window placed below it; that window does not move.
TEST_F(NoticeFrames, ANoticeUnfoldsIntoNoTitleOfAWindowBelowTheNotices) {
    ImGui::GetIO().DisplaySize = ImVec2(1024.0f, 768.0f);
    state().notification_seconds.store(0);
    UiState& ui = ui_state();
    // The approvals notice folds first: the others warn.
    queue(with_kind(long_notice("crash", 2), 2));
    queue(with_kind(long_notice("not-loaded", 2), 1));
    queue(with_kind(long_notice("waiting-for-build", 2), 1));
    queue(long_notice("approvals", 5));
    // A window whose title is too wide for the room left of the notices: it stands below them,
    // across their column.
    std::vector<std::string> texts;
    texts.reserve(8);
    trevn::test::record_items();
    ASSERT_EQ(panel_api().set_open(
                  open_feature_window(FeatureWindow{"Model reload: the meshes, model textures, "
                                                    "animations and .gfx mesh entries you saved",
                                                    60, 3},
                                      texts),
                  1),
              TREVN_OK);
    for (int i = 0; i < 40; ++i) draw_column_and_windows();
    const std::vector<std::string> folded = notices_with_button("+");
    ASSERT_EQ(std::count(folded.begin(), folded.end(), "approvals"), 1)
        << "the approvals notice is not folded";
    const ImGuiWindow* window = panel_window(0);
    const ImGuiWindow* approvals = shown("##notice-approvals-queue-3");
    ASSERT_TRUE(window && approvals);
    ASSERT_GT(window->Rect().Max.x, approvals->Pos.x) << "the window stands beside the notices";
    ASSERT_GT(window->Pos.y, approvals->Rect().Max.y);
    const auto before = places_now({0});
    ui.start_notices.front().closed = true;
    expect_places_hold(before, 10);
}

}  // namespace
}  // namespace overlay::testing
