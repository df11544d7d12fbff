// The Plugins tab's confirmations, its two notices and the approval box, drawn in a UI context
// without a device and clicked through the mouse, with a host that records what it is asked.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ui/tests/imgui_harness.h"
#include "ui/plugins_model.h"
#include "ui/widgets.h"

namespace trevn::ui {
namespace {

struct Applied {
    std::vector<Edit> edits;
    OnRefusal on_refusal;
};

// Stands in for the game side. It stores requests without carrying them out, so the rows of the
// view stay as the test set them after a click.
class RecordingHost : public PluginsHost {
public:
    bool busy = false;
    std::vector<Applied> applied;
    std::function<void()> inside_apply;

    bool read_only() override { return busy; }
    void apply_edits(const std::vector<Edit>& edits, OnRefusal on_refusal) override {
        // Stored before the callback runs, so inside_apply already finds its own call in applied.
        applied.push_back({edits, on_refusal});
        if (inside_apply) inside_apply();
    }
    bool can_switch(std::size_t) override { return true; }
    std::string switch_lock_reason(std::size_t) override { return {}; }
    void edit_setting(std::size_t, std::size_t, bool) override {}
    // Puts the two indices into the text, so an expected line such as "<1:1 7>" also proves which
    // row and setting the tab asked about.
    std::string value_text(std::size_t row, std::size_t setting,
                           const std::string& value) override {
        return "<" + std::to_string(row) + ":" + std::to_string(setting) + " " + value + ">";
    }
    bool in_game() override { return false; }
    bool has_header_actions(std::size_t) override { return false; }
    float header_actions_width(std::size_t) override { return 0; }
    void draw_header_actions(std::size_t) override {}
    void draw_facts(std::size_t) override {}
    void draw_notes(std::size_t) override {}
    bool show_empty_group(int) override { return false; }
    void draw_group_note(int, const GroupCounts&) override {}
};

// Next and present state are equal, so a fresh row has no pending change until a test makes them
// differ.
PluginRow plugin(std::string id, bool on = true) {
    PluginRow row;
    row.id = id;
    row.name = "Name of " + id;
    row.version = "1.0.0";
    row.next.on = row.now.on = on;
    row.state = on ? RowState::loads : RowState::off;
    return row;
}

// Here too value and value_now agree, so nothing is pending.
SettingRow setting(std::string key, std::string value) {
    SettingRow row;
    row.key = key;
    row.label = "Label " + key;
    row.default_value = "1";
    row.value = row.value_now = value;
    return row;
}

class PluginsConfirm : public ::testing::Test {
protected:
    test::ImGuiHarness harness;
    RecordingHost host;
    PluginsTab tab;
    PluginsView view;

    void draw_page() {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
        // The selection is handed over explicitly; a click on a waiting row shows up in
        // tab.selected.
        PluginsTab::draw_waiting(tab.selected, view);
        tab.draw_pending(view, host);
        ImGui::End();
        // Drawn after End, so the confirmation lies outside the page window and its id scope.
        tab.draw_confirm(host);
    }

    // Moves the mouse over the area until the item of that id is under it, then clicks it.
    bool click(ImGuiID id, ImVec2 min, ImVec2 max) {
        ImGuiIO& io = ImGui::GetIO();
        const auto draw = [this] { draw_page(); };
        // Scans from the bottom edge upwards in steps of 5 by 4 pixels, drawing a frame at each
        // point, since ImGui works out the hovered item while drawing. An item smaller than a step
        // can be missed.
        for (float y = max.y - 2; y > min.y; y -= 4) {
            for (float x = min.x + 2; x < max.x; x += 5) {
                io.MousePos = ImVec2(x, y);
                harness.frame(draw);
                if (ImGui::GetCurrentContext()->HoveredId == id) {
                    // Press and release need a frame each, because an ImGui button by default
                    // fires on release over the item it was pressed on. The true returned below
                    // means that the item was found and clicked, not that it reacted: a disabled
                    // one counts too.
                    io.MouseDown[0] = true;
                    harness.frame(draw);
                    io.MouseDown[0] = false;
                    harness.frame(draw);
                    // ImGui's value for no mouse, so that later frames hover nothing.
                    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
                    return true;
                }
            }
        }
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        return false;
    }

    // ImGui takes a window's id from the "###" part on, so this finds the confirmation whatever
    // title stands before it.
    ImGuiWindow* confirm_window() { return ImGui::FindWindowByName("###confirm"); }

    bool click_in_confirm(const std::string& label) {
        ImGuiWindow* window = confirm_window();
        // ImGui keeps a window's data after it closes, so finding it isn't enough; Active tells
        // whether it was drawn in the last frame.
        if (window == nullptr || !window->Active) return false;
        return click(window->GetID(label.c_str()), window->Pos,
                     ImVec2(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y));
    }

    // An item inside a notice box of the page: the box's id and kind are pushed around it.
    bool click_in_notice(const char* notice, int kind, const std::string& label) {
        ImGuiWindow* page = ImGui::FindWindowByName("page");
        // Repeats the id stack by hand: page, notice name, kind as an int, then the whole label
        // including any "##" part. With a wrong kind or label the id matches no item and click()
        // returns false after the full scan.
        const ImGuiID box = ImHashStr(notice, 0, page->ID);
        const ImGuiID inner = ImHashData(&kind, sizeof(int), box);
        const ImGuiID id = ImHashStr(label.c_str(), 0, inner);
        // The area comes from notices already drawn, so a frame must have been drawn before this
        // is called.
        const auto drawn = test::ImGuiHarness::notices(notice);
        if (drawn.empty()) return false;
        return click(id, drawn[0].min, drawn[0].max);
    }

    // Opens and shows the confirmation of the tab.
    void show() {
        // ImGui measures an auto-sized window in its first frame before showing it, so a second
        // frame is drawn before anything is clicked.
        harness.frames(2, [this] { draw_page(); });
    }
};

TEST_F(PluginsConfirm, EditLinesNameTheirModuleOrPluginAndValuesThroughTheHost) {
    view.rows = {plugin("a"), plugin("b")};
    ModuleRow module;
    module.id = "m";
    module.name = "Module M";
    view.rows[1].modules = {module};
    view.rows[1].settings = {setting("s", "2"), setting("t", "3")};
    // Six edits give four lines. The third argument selects the mode named in the line: none for
    // 0, ironman for 1, multiplayer for 2. The unknown module "gone" falls back to its plugin's
    // name, while the unknown setting "vanished" and the unknown plugin "nobody" get no line.
    const std::vector<Edit> edits = {
        make_switch_edit("b", "m", 0, false),
        make_switch_edit("b", "gone", 1, true),
        make_switch_edit("a", "", 2, false),
        make_setting_edit(view.rows[1], view.rows[1].settings[1], "7"),
        make_setting_edit(view.rows[1], setting("vanished", "1"), "5"),
        make_switch_edit("nobody", "", 0, true),
    };
    tab.confirm_edits(view, host, "Reset?", "Reset", edits);
    ASSERT_TRUE(tab.confirm);
    EXPECT_TRUE(tab.open_popup);
    EXPECT_EQ(tab.confirm->lines, (std::vector<std::string>{
                                      "Module M: off (now on)",
                                      "Name of b in ironman: allowed (now not allowed)",
                                      "Name of a in multiplayer: not allowed (now allowed)",
                                      "Label t: <1:1 7> (now <1:1 3>)",
                                  }));
    EXPECT_EQ(tab.confirm->edits, edits);
    EXPECT_EQ(tab.confirm->on_refusal, OnRefusal::apply_rest);

    show();
    ASSERT_TRUE(click_in_confirm("Reset"));
    ASSERT_EQ(host.applied.size(), 1u);
    EXPECT_EQ(host.applied[0].edits, edits);  // all of them, also those without a line
    EXPECT_EQ(host.applied[0].on_refusal, OnRefusal::apply_rest);
    EXPECT_FALSE(tab.confirm);
}

TEST_F(PluginsConfirm, TurnOnWithAMissingNeedIsSingularAndSwitchesOnWhatExists) {
    view.rows = {plugin("a", false), plugin("b", false)};
    view.rows[0].needs = {"b", "missing"};
    tab.confirm_turn_on(view, plan_turn_on(view, "a"));
    ASSERT_TRUE(tab.confirm);
    // Only plugins that exist are counted: a and b make 2, and "missing" adds a line but not to
    // the number. The needed plugin is listed before the one that needs it.
    EXPECT_EQ(tab.confirm->title, "Turn on 2 plugins");
    EXPECT_EQ(tab.confirm->lines,
              (std::vector<std::string>{"Name of b, needed by Name of a", "Name of a",
                                        "missing is not installed: install it first."}));

    PluginsView single;
    single.rows = {plugin("x", false)};
    single.rows[0].needs = {"absent"};
    // Replaces the confirmation that is still open; no close is needed in between.
    tab.confirm_turn_on(single, plan_turn_on(single, "x"));
    EXPECT_EQ(tab.confirm->title, "Turn on 1 plugin");
    EXPECT_EQ(tab.confirm->button, "Turn on 1 plugin");
    EXPECT_EQ(tab.confirm->lines, (std::vector<std::string>{
                                      "Name of x", "absent is not installed: install it first."}));
    EXPECT_EQ(tab.confirm->on_refusal, OnRefusal::stop_at_first);

    view = single;
    show();
    ASSERT_TRUE(click_in_confirm("Turn on 1 plugin"));
    ASSERT_EQ(host.applied.size(), 1u);
    // The absent need had a line of its own but yields no edit.
    EXPECT_EQ(host.applied[0].edits, std::vector<Edit>{make_switch_edit("x", "", 0, true)});
    EXPECT_EQ(host.applied[0].on_refusal, OnRefusal::stop_at_first);
}

TEST_F(PluginsConfirm, TheConfirmButtonIsDisabledWhenReadOnlyOrEmpty) {
    view.rows = {plugin("a")};
    struct Case {
        const char* what;
        bool busy;
        bool has_edits;
        bool has_action;
        bool applies;
    };
    // The last column is true when the host isn't busy and there are edits or an action to run.
    const Case cases[] = {
        {"edits", false, true, false, true},
        {"read only", true, true, false, false},
        {"nothing to apply", false, false, false, false},
        {"an action alone", false, false, true, true},
        {"an action while read only", true, false, true, false},
    };
    for (const Case& c : cases) {
        // A new host per case empties applied, so the sum below counts this case alone.
        host = RecordingHost{};
        host.busy = c.busy;
        int actions = 0;
        Confirm confirm;
        confirm.title = "Title";
        confirm.button = "Go";
        if (c.has_edits) confirm.edits = {make_switch_edit("a", "", 0, false)};
        if (c.has_action) confirm.action = [&actions] { ++actions; };
        tab.open_confirm(std::move(confirm));
        show();
        // The click has to land even where the button is disabled; otherwise the expectations
        // below would pass just because nothing was pressed.
        ASSERT_TRUE(click_in_confirm("Go")) << c.what;
        // Adds up both ways of applying: one edit request or one run of the action gives 1, a
        // disabled button 0.
        EXPECT_EQ(host.applied.size() + static_cast<std::size_t>(actions), c.applies ? 1u : 0u)
            << c.what;
        EXPECT_EQ(static_cast<bool>(tab.confirm), !c.applies) << c.what;
        if (c.has_action) EXPECT_TRUE(host.applied.empty()) << c.what;
        // Where nothing was applied the confirmation is still open. It is closed here, and the
        // frames that follow let the popup go before the next case opens its own.
        tab.close_confirm();
        show();
    }
}

TEST_F(PluginsConfirm, CancelClosesWithoutApplying) {
    view.rows = {plugin("a")};
    tab.confirm_edits(view, host, "Title", "Go", {make_switch_edit("a", "", 0, false)});
    show();
    ASSERT_TRUE(click_in_confirm("Cancel"));
    EXPECT_TRUE(host.applied.empty());
    EXPECT_FALSE(tab.confirm);
}

TEST_F(PluginsConfirm, AConfirmationOpenedWhileApplyingSurvives) {
    view.rows = {plugin("a")};
    // Runs inside apply_edits, while the click on the first confirmation is still being handled.
    // If the tab cleared its confirmation after the host returned, the second one would be lost.
    host.inside_apply = [this] {
        Confirm next;
        next.title = "Second";
        next.button = "Again";
        next.edits = {make_switch_edit("a", "", 0, true)};
        tab.open_confirm(std::move(next));
    };
    tab.confirm_edits(view, host, "First", "Go", {make_switch_edit("a", "", 0, false)});
    show();
    ASSERT_TRUE(click_in_confirm("Go"));
    ASSERT_TRUE(tab.confirm);
    EXPECT_EQ(tab.confirm->title, "Second");
    // Without this the second click would open yet another confirmation.
    host.inside_apply = nullptr;
    show();
    ASSERT_TRUE(click_in_confirm("Again"));
    ASSERT_EQ(host.applied.size(), 2u);
    // The first confirmation switched a off and the second switches it on, so this tells whose
    // edits were sent.
    EXPECT_TRUE(host.applied[1].edits[0].on);
}

TEST_F(PluginsConfirm, PendingNoticeUndoesOnlyWhatItCan) {
    view.rows = {plugin("a"), plugin("b")};
    // Two pending changes: a goes from on to off, and the setting of b from 3 to 4.
    view.rows[0].next.on = false;
    view.rows[1].settings = {setting("s", "4")};
    view.rows[1].settings[0].value_now = "3";
    harness.frame([this] { draw_page(); });
    ASSERT_EQ(test::ImGuiHarness::notices("pending").size(), 1u);

    host.busy = true;
    // The button is still there to be clicked while the host is busy, but it must ask for nothing.
    ASSERT_TRUE(click_in_notice("pending", notice_note, "Undo them"));
    EXPECT_TRUE(host.applied.empty());
    host.busy = false;
    ASSERT_TRUE(click_in_notice("pending", notice_note, "Undo them"));
    ASSERT_EQ(host.applied.size(), 1u);
    // The host changed nothing in the view, so undo_edits() computed now equals what the button
    // worked out when it was clicked.
    EXPECT_EQ(host.applied[0].edits, undo_edits(view));
    EXPECT_EQ(host.applied[0].on_refusal, OnRefusal::apply_rest);

    // An approval alone: the singular text, and nothing to undo here.
    view.rows = {plugin("m")};
    view.rows[0].approved_next = true;
    harness.frame([this] { draw_page(); });
    ASSERT_EQ(test::ImGuiHarness::notices("pending").size(), 1u);
    // The notice is drawn, so false here means that the whole box was scanned without finding the
    // button.
    EXPECT_FALSE(click_in_notice("pending", notice_note, "Undo them"));

    view.rows[0].approved_next = false;
    harness.frame([this] { draw_page(); });
    EXPECT_TRUE(test::ImGuiHarness::notices("pending").empty());
}

TEST_F(PluginsConfirm, WaitingRowsOfOneNameSelectTheirOwnKeys) {
    // Both p rows have the same id and name, so their visible labels are equal. The second gets
    // the key "p|2", and the "##wait-" part of the label keeps the two buttons apart.
    view.rows = {plugin("p"), plugin("p"), plugin("q")};
    view.rows[0].state = view.rows[1].state = RowState::waits_for_approval;
    view.rows[1].name = view.rows[0].name;
    // This row waits because of its update, not its state, and its label shows the new version
    // 2.0.0 instead of 1.0.0.
    view.rows[2].update_version = "2.0.0";
    harness.frame([this] { draw_page(); });
    ASSERT_EQ(test::ImGuiHarness::notices("waiting").size(), 1u);

    // Each click has to change the selection left by the one before, so a click without effect
    // can't pass.
    ASSERT_TRUE(click_in_notice("waiting", notice_caution, "Name of p 1.0.0##wait-p|2"));
    EXPECT_EQ(tab.selected, "p|2");
    ASSERT_TRUE(click_in_notice("waiting", notice_caution, "Name of p 1.0.0##wait-p"));
    EXPECT_EQ(tab.selected, "p");
    ASSERT_TRUE(click_in_notice("waiting", notice_caution, "Name of q 2.0.0##wait-q"));
    EXPECT_EQ(tab.selected, "q");

    view.rows = {plugin("r")};
    harness.frame([this] { draw_page(); });
    EXPECT_TRUE(test::ImGuiHarness::notices("waiting").empty());
}

TEST_F(PluginsConfirm, ModStateButtonsAnswerTheirActions) {
    // The same buttons are checked in both layouts, which differ in the id scope around them.
    for (const bool compact : {false, true}) {
        ModStateView box;
        box.compact = compact;
        box.kind = 1;
        box.headline = "Waits for your approval";
        box.lines = {"a line"};
        box.repository = "https://example.org/x";
        box.can_approve = true;
        box.is_update = true;
        box.can_revoke = true;
        std::int32_t answer = 0;
        // Captures box by reference, so the changes made to it further down show in the next frame
        // drawn.
        const auto draw = [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(500, 400));
            ImGui::Begin("facts");
            const std::int32_t result = box.draw();
            // draw() returns 0 in a frame without a click, so a result is kept here and not
            // overwritten by later frames.
            if (result != 0) answer = result;
            ImGui::End();
        };
        const auto press = [&](const char* label) {
            answer = 0;
            ImGuiWindow* window = ImGui::FindWindowByName("facts");
            ImGuiID id = 0;
            // Compact buttons sit directly in the window's scope. Otherwise the box's name and
            // kind are hashed in between, and kind has to equal box.kind, which is 1.
            if (compact) {
                id = window->GetID(label);
            } else {
                const ImGuiID box_id = ImHashStr("mod-state", 0, window->ID);
                const int kind = 1;
                id = ImHashStr(label, 0, ImHashData(&kind, sizeof(int), box_id));
            }
            ImGuiIO& io = ImGui::GetIO();
            for (float y = 2; y < 200 && answer == 0; y += 4) {
                for (float x = 2; x < 500 && answer == 0; x += 6) {
                    io.MousePos = ImVec2(x, y);
                    harness.frame(draw);
                    if (ImGui::GetCurrentContext()->HoveredId != id) continue;
                    io.MouseDown[0] = true;
                    harness.frame(draw);
                    io.MouseDown[0] = false;
                    harness.frame(draw);
                    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
                    return answer;
                }
            }
            // Keeps a button that wasn't found (-1) apart from one that was clicked but gave no
            // answer (0).
            return -1;
        };
        harness.frame(draw);
        EXPECT_EQ(press("Approve the update..."), ModStateAction::approve) << compact;
        EXPECT_EQ(press("Revoke the approval"), ModStateAction::revoke) << compact;
        EXPECT_EQ(press("Open its repository"), ModStateAction::open_repository) << compact;
        box.disabled = true;
        // 0 and not -1: the disabled button is still drawn and can be hovered, but a click on it
        // has no result.
        EXPECT_EQ(press("Revoke the approval"), 0) << compact;
        // Without an update the same action is offered under the shorter label "Approve...".
        box.is_update = false;
        box.disabled = false;
        EXPECT_EQ(press("Approve..."), ModStateAction::approve) << compact;
    }
}

}  // namespace
}  // namespace trevn::ui
