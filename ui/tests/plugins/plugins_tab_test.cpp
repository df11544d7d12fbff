// The Plugins tab drawn in a UI context without a device and clicked as a player would: the
// mouse moved onto an item found by its label, pressed one frame and released the next. The
// host records what it is asked; the texts of each frame are read from the library's log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ui/font_files.h"
#include "ui/i18n/texts.h"
#include "ui/plugins_model.h"
#include "ui/plugins_tab.h"
#include "ui/tests/imgui_harness.h"
#include "ui/tests/plugins/item_hooks.h"
#include "ui/tests/program_fonts.h"
#include "ui/text_fit.h"
#include "ui/widgets.h"

namespace trevn::ui {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Drives the tab through whole frames and checks three things: the text it wrote, the items it
// laid out and the edits it asked its host to apply. A test fills `view`, draws, finds an item by
// its path of ids, clicks it and looks at what the host recorded. The host never carries an edit
// out, so a test that wants to see its effect changes `view` itself and draws again. The tab keeps
// its selection, search, filters and confirmation between frames. Tests that change the language,
// which is shared by the whole program, put the earlier one back.
struct Applied {
    std::vector<Edit> edits;
    OnRefusal on_refusal;
};

// One call of the setting editor, with indexes into the view's rows and that row's settings. The
// list of these tells which settings a frame showed and which of them were disabled.
struct Edited {
    std::size_t row;
    std::size_t setting;
    bool disabled;
};

// Answers the tab's questions from plain fields that a test sets, and writes down its requests.
// Edits are only recorded, so the same switch can be clicked again without any change to the view.
class RecordingHost : public PluginsHost {
public:
    bool busy = false;
    bool game = false;
    bool switchable = true;
    std::string lock;
    bool actions = false;
    bool show_empty = false;
    std::string note;  // a side note after every editor
    std::vector<Applied> applied;
    std::vector<Edited> edited;
    // `frame()` does not empty this list, so a reader that wants one frame's heights clears it
    // first.
    std::vector<float> note_heights;  // of each side note drawn

    bool read_only() override { return busy; }
    void apply_edits(const std::vector<Edit>& edits, OnRefusal on_refusal) override {
        applied.push_back({edits, on_refusal});
    }
    bool can_switch(std::size_t) override { return switchable; }
    std::string switch_lock_reason(std::size_t) override { return lock; }
    void edit_setting(std::size_t row, std::size_t setting, bool disabled) override {
        edited.push_back({row, setting, disabled});
        ImGui::InvisibleButton("##editor", ImVec2(ImGui::CalcItemWidth(), ImGui::GetFrameHeight()));
        if (!note.empty()) {
            side_note(note);
            // This reads the size of the last item drawn, so it has to follow `side_note`
            // directly. A height above one line means that the note was broken.
            note_heights.push_back(ImGui::GetItemRectSize().y);
        }
    }
    std::string value_text(std::size_t, std::size_t, const std::string& value) override {
        // The brackets show that a text went through the host: "default: <1>" and not the raw
        // value.
        return "<" + value + ">";
    }
    bool in_game() override { return game; }
    bool has_header_actions(std::size_t) override { return actions; }
    float header_actions_width(std::size_t) override { return 80; }
    // The width is the same 80 that `header_actions_width` reports, so the space the tab reserves
    // agrees with what is drawn.
    void draw_header_actions(std::size_t) override { ImGui::Button("Remove", ImVec2(80, 0)); }
    void draw_facts(std::size_t) override {}
    void draw_notes(std::size_t) override {}
    bool show_empty_group(int) override { return show_empty; }
    void draw_group_note(int, const GroupCounts&) override {}

    // Editor calls of the last frame only.
    std::vector<Edited> take_edited() { return std::exchange(edited, {}); }
};

// The version is set because row tooltips and the header show it after the name. `next` and `now`
// agree, so nothing is pending.
PluginRow plugin(std::string id, std::int32_t group = RowGroup::yours, bool on = true) {
    PluginRow row;
    row.id = id;
    row.name = "Name of " + id;
    row.version = "1.0.0";
    row.group = group;
    row.next.on = row.now.on = on;
    row.loads = on;
    row.state = on ? RowState::loads : RowState::off;
    return row;
}

// The second argument is the module here. With the default fixed at "1", any other value makes the
// setting changed, though not pending.
SettingRow setting(std::string key, std::string module = "", std::string value = "1") {
    SettingRow row;
    row.key = key;
    row.label = "Label " + key;
    row.module = module;
    row.default_value = "1";
    row.value = row.value_now = value;
    return row;
}

ModuleRow module(std::string id, bool on = true) {
    ModuleRow row;
    row.id = id;
    row.name = "Module " + id;
    row.next.on = row.now.on = on;
    return row;
}

constexpr int kEscape = 0x1B;  // the virtual-key code the Win32 backend maps Escape to

// Members are built in the order they stand: the harness comes first, since the constructor's body
// already needs the UI context, and it is destroyed last, after the tab and the host.
class PluginsTabTest : public ::testing::Test {
protected:
    test::ImGuiHarness harness;
    RecordingHost host;
    PluginsTab tab;
    PluginsView view;
    std::string text;  // what the last frame wrote, as the library logs it

    PluginsTabTest() : PluginsTabTest(1040.0f) {}
    // The width decides the tab's layout, so the narrow fixtures below differ from this one in
    // nothing else.
    explicit PluginsTabTest(float width) : harness(width, 720.0f) {
        // Item recording has to be on before the first frame, or the searches by path would have
        // nothing to look in.
        test::record_items();
        ImGuiIO& io = ImGui::GetIO();
        // The library looks keys up through this map. Without the entry, setting
        // `KeysDown[kEscape]` would not count as Escape.
        io.KeyMap[ImGuiKey_Escape] = kEscape;
        // The library's log of drawn text ends with each top-level window (a tooltip too) and
        // hands what it holds to the clipboard.
        io.ClipboardUserData = &text;
        // A plain function pointer cannot capture, so the string arrives through
        // `ClipboardUserData`. It appends instead of assigning, because one frame can hand over
        // its log several times. Carriage returns are dropped so that expected texts can use "\n"
        // on any platform.
        io.SetClipboardTextFn = [](void* user, const char* logged) {
            for (; *logged != '\0'; ++logged) {
                if (*logged != '\r') static_cast<std::string*>(user)->push_back(*logged);
            }
        };
    }

    void draw() {
        text.clear();
        // The depth of 0 keeps logging from opening tree nodes by itself, which would show content
        // that a player has closed.
        ImGui::LogToClipboard(0);
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
        tab.draw(view, host);
        ImGui::End();
        // The end of the page window has closed the log, so it is started again for the
        // confirmation drawn next.
        ImGui::LogToClipboard(0);
        tab.draw_confirm(host);
        // Hands over what is still held, so that `text` is complete when the frame is done.
        ImGui::LogFinish();
    }
    void frame() {
        // Cleared before each frame, so `edited` holds one entry for each editor drawn in the last
        // frame and its size can be compared.
        host.edited.clear();
        harness.frame([this] { draw(); });
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) frame();
    }
    // Draws a frame before it searches, so a change just made to `view`, `host` or `tab` is
    // already in the item found.
    const test::RecordedItem* item(std::string_view path) {
        frame();
        return test::find_item(path);
    }
    // Moves the mouse onto the item, presses and releases; false when it is not there.
    bool click(std::string_view path) {
        const test::RecordedItem* found = item(path);
        if (found == nullptr) return false;
        host.edited.clear();
        // The harness draws its frames through `draw`, not `frame`, so editor calls from the whole
        // click add up. A test that counts editors draws one more frame first.
        harness.click(found->rect.GetCenter(), [this] { draw(); });
        return true;
    }
    // The mouse rests on the item for two frames; the text of the second is kept.
    bool hover(std::string_view path, ImVec2 offset = ImVec2(0, 0)) {
        const test::RecordedItem* found = item(path);
        if (found == nullptr) return false;
        const ImVec2 centre = found->rect.GetCenter();
        // The offset reaches places beside an item, such as the text to the right of a switch.
        ImGui::GetIO().MousePos = ImVec2(centre.x + offset.x, centre.y + offset.y);
        frames(2);
        // The library reads this position as no mouse at all. No frame follows, so `text` still
        // holds the tooltip.
        ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        return true;
    }
    // Looks through the texts reported by `texts_drawn()`, not through the log in `text`.
    bool drawn_text(std::string_view part) {
        for (const DrawnText& drawn : texts_drawn()) {
            if (drawn.text.find(part) != std::string::npos) return true;
        }
        return false;
    }
};

// List.

TEST_F(PluginsTabTest, AnEmptyViewShowsOnlyYourPluginsWithItsNote) {
    frames(2);
    EXPECT_TRUE(tab.selected.empty());
    EXPECT_THAT(text, HasSubstr("Your plugins (0)"));
    EXPECT_THAT(text, HasSubstr("No plugins are installed."));
    EXPECT_THAT(text, Not(HasSubstr("From mods")));
    EXPECT_THAT(text, Not(HasSubstr("Comes with Trevn")));
    // With no row there is no selection, and so no plugin switch to find.
    EXPECT_EQ(test::find_item("##on"), nullptr);  // the detail stays empty

    host.show_empty = true;
    // The two groups that are hidden when empty now show a heading with 0, because the host asks
    // for it.
    frame();
    EXPECT_THAT(text, HasSubstr("From mods (0)"));
    EXPECT_THAT(text, HasSubstr("Comes with Trevn (0)"));
}

TEST_F(PluginsTabTest, DefaultSelectionAndRowsOfOneIdSelectedApart) {
    view.rows = {plugin("s", RowGroup::standard), plugin("p", RowGroup::from_mods),
                 plugin("p", RowGroup::from_mods)};
    frame();
    // The default passes over the standard plugin, though it is listed first, and takes the first
    // one from mods.
    EXPECT_EQ(tab.selected, "p");
    // The item's id holds the row's key, so two rows with the same id and name can be clicked
    // apart.
    ASSERT_TRUE(click("##entry-p|2"));
    EXPECT_EQ(tab.selected, "p|2");
    ASSERT_TRUE(click("##entry-p"));
    EXPECT_EQ(tab.selected, "p");

    // A selection that vanished with a rebuild falls back to the default.
    tab.selected = "gone";
    // The new row is the last in the view and is still chosen, so a plugin of the player's own
    // comes before those from mods.
    view.rows.push_back(plugin("own"));
    frame();
    EXPECT_EQ(tab.selected, "own");
}

TEST_F(PluginsTabTest, ChipsWithoutRowsHideUnlessActive) {
    view.rows = {plugin("a"), plugin("b", RowGroup::yours, false)};
    frame();
    // The path is made of the filter's bit, 16 for off, and the chip's label with its count. A
    // changed count therefore changes the path to look for.
    EXPECT_NE(test::find_item("#16/Off (1)##chip"), nullptr);
    EXPECT_EQ(test::find_item("#1/Needs attention (0)##chip"), nullptr);
    EXPECT_EQ(test::find_item("#2/Changes the game (0)##chip"), nullptr);

    ASSERT_TRUE(click("#16/Off (1)##chip"));
    EXPECT_EQ(tab.filters, Filter::off);
    EXPECT_THAT(text, HasSubstr("1 of 2 plugins"));
    // While a filter or a search is active, the heading gives the number found instead of the
    // plain number of rows.
    EXPECT_THAT(text, HasSubstr("Your plugins (1 found)"));

    // The last off plugin is switched on: the active chip stays, with 0, to be switched off.
    view.rows[1].next.on = true;
    view.rows[1].state = RowState::loads;
    ASSERT_TRUE(click("#16/Off (0)##chip"));
    EXPECT_EQ(tab.filters, 0u);
    // It goes once the mouse has left the list.
    ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    frames(2);
    EXPECT_EQ(test::find_item("#16/Off (0)##chip"), nullptr);
}

// An answer that changes what the chips count (a refused switch puts a plugin back on) while
// the mouse rests on the list: no chip comes or goes, so no row under the mouse moves; once
// the mouse leaves the list, the chips follow the counts again.
TEST_F(PluginsTabTest, ChipsStayWhileTheMouseIsOverTheList) {
    view.rows = {plugin("a"), plugin("b", RowGroup::yours, false), plugin("c")};
    const test::RecordedItem* row = item("##entry-c");
    ASSERT_NE(row, nullptr);
    // The mouse stays here while frames are drawn, unlike with `hover`, which takes it away again.
    ImGui::GetIO().MousePos = row->rect.GetCenter();
    frames(2);
    view.rows[1].next.on = true;
    view.rows[1].state = RowState::loads;
    frames(2);
    // The chip is not active and counts 0. It is kept only because the mouse is over the list.
    EXPECT_NE(test::find_item("#16/Off (0)##chip"), nullptr);
    ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    frames(2);
    EXPECT_EQ(test::find_item("#16/Off (0)##chip"), nullptr);
    view.rows[1].next.on = false;
    view.rows[1].state = RowState::off;
    frame();
    // With the mouse away, a count that rises again brings the chip back in the next frame.
    EXPECT_NE(test::find_item("#16/Off (1)##chip"), nullptr);
}

TEST_F(PluginsTabTest, ASearchFoundInASettingDescriptionAddsAThirdLine) {
    view.rows = {plugin("a"), plugin("b")};
    view.rows[1].settings = {setting("k")};
    // Neither the name nor the label holds the word, so the row could not explain the hit without
    // the extra line.
    view.rows[1].settings[0].description = "Tunes the zeppelin.";
    frame();
    // Copied as a number before the next frame is drawn, to be compared with the taller row.
    const float two_lines = test::find_item("##entry-b")->rect.GetHeight();
    EXPECT_FALSE(drawn_text("found in setting"));

    tab.search = "ZEPPELIN";
    frame();
    EXPECT_EQ(test::find_item("##entry-a"), nullptr);
    const test::RecordedItem* row = test::find_item("##entry-b");
    ASSERT_NE(row, nullptr);
    // The row grows by exactly one line of text. The plugin without a match has left the list.
    EXPECT_FLOAT_EQ(row->rect.GetHeight() - two_lines, ImGui::GetFontSize());
    EXPECT_TRUE(drawn_text("found in setting: Label k"));
    EXPECT_THAT(text, HasSubstr("1 of 2 plugins"));
}

TEST_F(PluginsTabTest, ASearchMatchingNothingShowsNoGroups) {
    view.rows = {plugin("a"), plugin("b", RowGroup::standard)};
    tab.search = "nothing like it";
    frame();
    EXPECT_THAT(text, HasSubstr("0 of 2 plugins"));
    EXPECT_THAT(text, HasSubstr("No plugin matches \"nothing like it\"."));
    // The part of a label after "###" alone makes its id, so a heading is found whatever its count
    // or language.
    EXPECT_EQ(test::find_item("###own"), nullptr);
    EXPECT_EQ(test::find_item("###trevn"), nullptr);

    // With a filter active as well, the message must say so, since clearing the search alone might
    // not bring the rows back.
    tab.filters = Filter::changes_game;
    frame();
    EXPECT_THAT(text, HasSubstr("No plugin matches \"nothing like it\" with these filters."));
    // One button clears both the text and the bits. The groups return with their plain counts.
    ASSERT_TRUE(click("Clear the search and filters"));
    EXPECT_TRUE(tab.search.empty());
    EXPECT_EQ(tab.filters, 0u);
    frame();
    EXPECT_NE(test::find_item("###own"), nullptr);
    EXPECT_THAT(text, HasSubstr("Your plugins (1)"));
}

TEST_F(PluginsTabTest, ComesWithTrevnStartsClosedAndHoldsItsSelection) {
    view.rows = {plugin("a"), plugin("s", RowGroup::standard)};
    frame();
    EXPECT_NE(test::find_item("##entry-a"), nullptr);
    EXPECT_EQ(test::find_item("##entry-s"), nullptr);

    // The group is closed, but a selected row must be visible, so the group opens for it.
    tab.selected = "s";
    frame();
    ASSERT_NE(test::find_item("##entry-s"), nullptr);
    ASSERT_TRUE(click("###trevn"));  // collapsing has no effect while it holds the selection
    frame();
    EXPECT_NE(test::find_item("##entry-s"), nullptr);

    // A search holds groups open too.
    tab.selected = "a";
    // "s" is no longer selected, so this click does close the group.
    ASSERT_TRUE(click("###trevn"));
    frame();
    EXPECT_EQ(test::find_item("##entry-s"), nullptr);
    // The text matches "s" alone. A closed group would hide the only row found.
    tab.search = "Name of s";
    frame();
    EXPECT_NE(test::find_item("##entry-s"), nullptr);
}

TEST_F(PluginsTabTest, HeadingsCountWarningsAndErrors) {
    view.rows = {plugin("a"), plugin("b"), plugin("c"), plugin("s", RowGroup::standard)};
    view.rows[0].state = RowState::cannot_load;
    view.rows[1].state = RowState::needs;
    view.rows[1].needed = "c";
    view.rows[2].state = RowState::cannot_load;
    frame();
    // The first number after the count is the warnings, the second the errors: "b" waits for a
    // need, while "a" and "c" cannot load.
    EXPECT_THAT(text, HasSubstr("Your plugins (3) 1 2\n"));
    // A group with neither shows nothing after its count, which the line end proves.
    EXPECT_THAT(text, HasSubstr("Comes with Trevn (1)\n"));
    EXPECT_THAT(text, HasSubstr("Needs attention (3)"));
}

TEST_F(PluginsTabTest, CtrlFFocusesTheSearchAndEscapeClearsIt) {
    view.rows = {plugin("a")};
    tab.search = "Name";
    frame();
    // The shortcut needs the keyboard focus in the tab's window, and a click on a row gives it.
    ASSERT_TRUE(click("##entry-a"));  // the tab's window has focus
    const test::RecordedItem* field = item("##find");
    ASSERT_NE(field, nullptr);
    // The id is copied out, because more frames are drawn before it is compared.
    const ImGuiID find_id = field->id;
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = true;
    io.KeysDown['F'] = true;
    frames(2);
    io.KeysDown['F'] = false;
    io.KeyCtrl = false;
    frame();
    EXPECT_EQ(ImGui::GetActiveID(), find_id);
    // The key press that moves the focus must not type into the field or replace what is there.
    EXPECT_EQ(tab.search, "Name");

    // Pressed for one frame and released for the next, as a real key would be. It clears the text
    // and also takes the focus away.
    io.KeysDown[kEscape] = true;
    frame();
    io.KeysDown[kEscape] = false;
    frame();
    EXPECT_TRUE(tab.search.empty());
    EXPECT_NE(ImGui::GetActiveID(), find_id);
}

TEST_F(PluginsTabTest, RowTooltipAddsTheStatusOnlyWhenCut) {
    view.rows = {plugin("a"), plugin("b")};
    // Two hundred wide letters fit no pane of this width, so the row has to cut the name.
    view.rows[1].name = std::string(200, 'N');
    ASSERT_TRUE(hover("##entry-a"));
    EXPECT_THAT(text, HasSubstr("Name of a 1.0.0\na"));
    EXPECT_THAT(text, Not(HasSubstr("\n\non")));
    ASSERT_TRUE(hover("##entry-b"));
    // A cut row adds its status after an empty line. The row that fits ends with the id, as its
    // status can be read in the list.
    EXPECT_THAT(text, HasSubstr(std::string(200, 'N') + " 1.0.0\nb\n\non"));
}

TEST(RowSummaryText, LabelsAndParts) {
    test::ImGuiHarness harness;
    struct Case {
        // The fields are label, argument, modules on, modules, settings, changed settings and
        // whether it changes the game.
        RowSummary summary;
        const char* expected;
    };
    // For label 0 the text picks by what the plugin has. Modules come before settings, so {2 on, 3
    // modules, 5 settings} gives "2 of 3 modules on" without the 5. The note on changing the game
    // appears when there is neither. The number changed is added when it is not 0. The other
    // labels ignore the counts.
    const Case cases[] = {
        {{0, "", 0, 0, 0, 0, false}, "on"},
        {{0, "", 0, 0, 0, 0, true}, "changes the game"},
        {{0, "", 2, 3, 5, 0, true}, "2 of 3 modules on"},
        {{0, "", 0, 0, 1, 0, false}, "1 setting"},
        {{0, "", 0, 0, 4, 2, false}, "4 settings \xC2\xB7 2 changed"},
        {{0, "", 1, 1, 4, 1, false}, "1 of 1 module on \xC2\xB7 1 changed"},
        {{1, "", 0, 0, 0, 0, false}, "off"},
        {{2, "Base", 0, 0, 0, 0, false}, "off: needs Base"},
        {{3, "base-id", 0, 0, 0, 0, false}, "off: needs base-id, which is not installed"},
        {{4, "", 0, 0, 0, 0, false}, "cannot load"},
        {{5, "", 0, 0, 0, 0, false}, "failed"},
        {{6, "", 0, 0, 0, 0, false}, "waits for approval"},
        {{7, "2.1.0", 0, 0, 0, 0, false}, "update 2.1.0 waits for approval"},
        {{8, "", 3, 3, 0, 0, true}, "kept out of ironman"},
        {{9, "", 0, 0, 0, 0, true}, "kept out of multiplayer"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(row_summary_text(c.summary), c.expected) << c.summary.label;
    }
    // Each count takes its language's form: not "1 de 1 módulos", "1 cambiado(s)".
    struct Translated {
        i18n::Language language;
        RowSummary summary;
        const char* expected;
    };
    // The form follows the number it belongs to. In German, 0 of 1 takes the singular of the
    // total, "Modul". In Polish, 4 and 5 take different plural forms within one text.
    const Translated translated[] = {
        {i18n::Language::spanish,
         {0, "", 1, 1, 4, 1, false},
         "1 de 1 m\u00F3dulo activado \u00B7 1 cambiado"},
        {i18n::Language::spanish,
         {0, "", 2, 3, 5, 2, true},
         "2 de 3 m\u00F3dulos activados \u00B7 2 cambiados"},
        {i18n::Language::french,
         {0, "", 1, 1, 4, 1, false},
         "1 sur 1 module activ\u00E9 \u00B7 1 modifi\u00E9"},
        {i18n::Language::german,
         {0, "", 0, 1, 4, 1, false},
         "0 von 1 Modul eingeschaltet \u00B7 1 ge\u00E4ndert"},
        {i18n::Language::polish, {0, "", 0, 0, 4, 5, false}, "4 ustawienia \u00B7 5 zmienionych"},
    };
    // The language outlives the test, so it is remembered here and set back after the loop.
    const i18n::Language before = i18n::current_language();
    for (const Translated& c : translated) {
        i18n::set_current_language(c.language);
        EXPECT_EQ(row_summary_text(c.summary), c.expected) << i18n::language_code(c.language);
    }
    i18n::set_current_language(before);
}

// Detail.

TEST_F(PluginsTabTest, SwitchingOnAppliesOrConfirmsAndSwitchingOffNeverConfirms) {
    view.rows = {plugin("a", RowGroup::yours, false), plugin("b", RowGroup::yours, false)};
    view.rows[1].needs = {"a"};
    view.rows[1].state = RowState::needs;
    view.rows[1].needed = "a";
    tab.selected = "a";
    // "a" needs nothing, so the click goes to the host at once, without a question.
    ASSERT_TRUE(click("a/##on"));
    ASSERT_EQ(host.applied.size(), 1u);
    EXPECT_EQ(host.applied[0].edits, toggle_edits(view.rows[0], "", 0, true));
    EXPECT_EQ(host.applied[0].on_refusal, OnRefusal::stop_at_first);

    tab.selected = "b";
    ASSERT_TRUE(click("b/##on"));
    // Still one request: "b" needs "a", which is off, so the tab asks before it turns on two
    // plugins.
    EXPECT_EQ(host.applied.size(), 1u);
    ASSERT_TRUE(tab.confirm);
    EXPECT_EQ(tab.confirm->title, "Turn on 2 plugins");
    tab.close_confirm();

    // b on and a needed by it: off at once, with the note on what it stops.
    view.rows[0].next.on = view.rows[1].next.on = true;
    view.rows[0].state = view.rows[1].state = RowState::loads;
    tab.selected = "a";
    frame();
    EXPECT_THAT(text, HasSubstr("Needed by Name of b. Turning it off stops it too"));
    ASSERT_TRUE(click("a/##on"));
    ASSERT_EQ(host.applied.size(), 2u);
    EXPECT_EQ(host.applied[1].edits, toggle_edits(view.rows[0], "", 0, false));
    EXPECT_EQ(host.applied[1].on_refusal, OnRefusal::stop_at_first);
    // Switching off does not ask, although "b" stops too. The note beside the switch has said so
    // already.
    EXPECT_FALSE(tab.confirm);
}

TEST_F(PluginsTabTest, ThePluginsThatNeedOneAreNamedOnceInTheirPluralForm) {
    view.rows = {plugin("a", RowGroup::yours, true), plugin("b", RowGroup::yours, true),
                 plugin("c", RowGroup::yours, true)};
    // Two plugins depend on "a", which calls for the plural sentence and for a list of names.
    view.rows[1].needs = view.rows[2].needs = {"a"};
    for (auto& row : view.rows) row.state = RowState::loads;
    tab.selected = "a";
    frame();
    EXPECT_THAT(text, HasSubstr("Needed by Name of b, Name of c."));
    EXPECT_THAT(text, HasSubstr("stops them too"));
    // The singular wording has to be absent, not merely joined by the plural one.
    EXPECT_THAT(text, Not(HasSubstr("stops it too")));

    const i18n::Language before = i18n::current_language();
    i18n::set_current_language(i18n::Language::polish);
    frame();
    EXPECT_THAT(text, HasSubstr("tamte wtyczki"));
    EXPECT_THAT(text, Not(HasSubstr("ta zachowa")));
    i18n::set_current_language(i18n::Language::chinese_simplified);
    frame();
    // The list is named once, with the language's enumeration comma between its names.
    EXPECT_THAT(text, HasSubstr("Name of b、Name of c 需要它"));
    i18n::set_current_language(before);
}

TEST_F(PluginsTabTest, ReadOnlyOrALockDisablesTheSwitchAndTheLockIsShown) {
    view.rows = {plugin("a")};
    struct Case {
        bool busy;
        bool switchable;
        const char* lock;
    };
    // Three separate reasons disable the switch: the host is read-only, it refuses this row, or it
    // gives a reason for a lock. Each case sets the other two to harmless values.
    for (const Case& c : {Case{true, true, ""}, Case{false, false, ""},
                          Case{false, true, "Locked while a multiplayer game runs."}}) {
        host.busy = c.busy;
        host.switchable = c.switchable;
        host.lock = c.lock;
        const test::RecordedItem* on = item("a/##on");
        ASSERT_NE(on, nullptr);
        EXPECT_TRUE(on->disabled);
        // The item is found and clicked, but a disabled switch must not reach the host.
        ASSERT_TRUE(click("a/##on"));
        EXPECT_TRUE(host.applied.empty());
    }
    // The host still has the lock of the last case, so its reason must now be on the page.
    frame();
    EXPECT_THAT(text, HasSubstr("Locked while a multiplayer game runs."));
    // The tooltip shows over the switch and over its text, though it is disabled.
    for (const float right : {0.0f, 40.0f}) {
        ASSERT_TRUE(hover("a/##on", ImVec2(right, 0)));
        EXPECT_NE(ImGui::FindWindowByName("##Tooltip_00"), nullptr);
        // The library keeps a tooltip's window after its first use, so finding it proves little.
        // `Active` says that it was shown in the last frame.
        EXPECT_TRUE(ImGui::FindWindowByName("##Tooltip_00")->Active) << right;
    }
}

TEST_F(PluginsTabTest, ADuplicateRowLeavesItsSettingsToTheFirst) {
    view.rows = {plugin("p"), plugin("p", RowGroup::from_mods, false)};
    // Both rows show the same changed setting, but it can be edited and reset through the first
    // row alone.
    for (PluginRow& row : view.rows) row.settings = {setting("k", "", "5")};
    tab.selected = "p|2";
    frame();
    EXPECT_EQ(test::find_item("p/Reset to defaults..."), nullptr);  // the setting is not its own
    // An opt-in belongs to the row itself, so the second row now has one thing to reset and the
    // button appears.
    view.rows[1].next.ironman = true;
    frame();
    EXPECT_THAT(text, HasSubstr("Its settings are changed in the first entry of Name of p, under "
                                "\"Your plugins\"."));
    const auto edited = host.take_edited();
    ASSERT_EQ(edited.size(), 1u);
    // The editor is still drawn, so the value can be read here, but not changed.
    EXPECT_TRUE(edited[0].disabled);
    ASSERT_TRUE(click("p/Reset to defaults..."));
    ASSERT_TRUE(tab.confirm);
    for (const Edit& edit : tab.confirm->edits) EXPECT_EQ(edit.kind, EditKind::switch_);
    // One edit, which clears the ironman opt-in. The setting with "5" against "1" is left out,
    // though the row lists it.
    EXPECT_EQ(tab.confirm->edits, (std::vector<Edit>{make_switch_edit("p", "", 1, false)}));

    // The first row's reset holds the setting.
    tab.close_confirm();
    tab.selected = "p";
    ASSERT_TRUE(click("p/Reset to defaults..."));
    ASSERT_TRUE(tab.confirm);
    EXPECT_EQ(tab.confirm->edits, reset_plugin_edits(view.rows[0]));
    EXPECT_EQ(tab.confirm->title, "Reset Name of p to defaults");
}

TEST_F(PluginsTabTest, TheSixNeedsTextsAndTurnOnNamesOnlyTheOthers) {
    // The three flags choose the text: whether the needed plugin has a row, whether it is switched
    // on, and whether another plugin stands between.
    struct Case {
        bool installed;
        bool needed_on;
        bool chain;
        const char* expected;
    };
    const Case cases[] = {
        {false, false, false, "Needs base, which is not installed, so it does not load."},
        {false, false, true,
         "Needs base (through Name of mid), which is not installed, so it does not load."},
        {true, false, false, "Needs Name of base, which is off, so it does not load."},
        {true, false, true,
         "Needs Name of base (through Name of mid), which is off, so it does not load."},
        {true, true, false, "Needs Name of base, which does not load, so it does not load either."},
        {true, true, true,
         "Needs Name of base (through Name of mid), which does not load, so it does not load "
         "either."},
    };
    for (const Case& c : cases) {
        view.rows = {plugin("top")};
        view.rows[0].state = c.installed ? RowState::needs : RowState::needs_missing;
        view.rows[0].needed = "base";
        if (c.chain) {
            // `through` names the plugins on the way. The needs must tell the same story for the
            // plan: "top" needs "mid" and "mid" needs "base".
            view.rows[0].through = {"mid"};
            view.rows[0].needs = {"mid"};
            view.rows.push_back(plugin("mid", RowGroup::yours, false));
            view.rows.back().needs = {"base"};
        } else {
            view.rows[0].needs = {"base"};
        }
        if (c.installed) {
            view.rows.push_back(plugin("base", RowGroup::yours, c.needed_on));
            // A needed plugin that is on but cannot load is a different case from one that is off,
            // because turning it on would not help.
            if (c.needed_on) view.rows.back().state = RowState::cannot_load;
        }
        tab.selected = "top";
        frame();
        EXPECT_THAT(text, HasSubstr(c.expected)) << c.expected;
        EXPECT_EQ(test::ImGuiHarness::notices("needs").size(), 1u);
        // The others to turn on: the chain's plugin that is off and the needed one when off.
        std::vector<std::string> ids;
        for (const auto& [id, by] : plan_turn_on(view, "top").turn_on) {
            if (id != "top") ids.push_back(id);
        }
        // With a chain, "mid" is off and counts once. "base" counts when it is installed and off.
        // The fourth case has both, so two ids; the fifth has neither, so none.
        EXPECT_EQ(ids.size(), (c.chain ? 1u : 0u) + (c.installed && !c.needed_on ? 1u : 0u));
        const std::string others = names_of(view, ids, ", ");
        if (others.empty()) {
            // With no other plugin to turn on, the button must not be offered.
            EXPECT_THAT(text, Not(HasSubstr("Turn on "))) << c.expected;
        } else {
            EXPECT_THAT(text, HasSubstr("Turn on " + others + "...")) << c.expected;
            EXPECT_THAT(text, Not(HasSubstr("Name of top..."))) << c.expected;
        }
    }
    // The view left by the last case still has "mid" switched off, so its notice has the button.
    ASSERT_TRUE(click("needs/#1/###turn-on"));
    ASSERT_TRUE(tab.confirm);
    EXPECT_EQ(tab.confirm->edits, turn_on_edits(view, plan_turn_on(view, "top")));
}

TEST_F(PluginsTabTest, CannotLoadNamesItsReason) {
    view.rows = {plugin("a")};
    view.rows[0].state = RowState::cannot_load;
    frame();
    // Without a reason the sentence ends with a full stop, so no colon is left hanging.
    EXPECT_THAT(text, HasSubstr("It cannot load."));
    view.rows[0].reason = "its symbols do not match";
    frame();
    EXPECT_THAT(text, HasSubstr("It cannot load: its symbols do not match"));
    EXPECT_EQ(test::ImGuiHarness::notices("cannot-load").size(), 1u);
}

TEST_F(PluginsTabTest, HeaderWithoutButtonsHasNoBar) {
    view.rows = {plugin("a")};
    frame();
    // The bar separates the header's buttons from the rest. With nothing to reset and no actions
    // from the host there is nothing to separate.
    EXPECT_THAT(text, Not(HasSubstr("|")));
    EXPECT_EQ(test::find_item("a/Reset to defaults..."), nullptr);
    host.actions = true;
    frame();
    EXPECT_THAT(text, HasSubstr("|"));
    EXPECT_NE(test::find_item("a/Remove"), nullptr);
}

// 560 wide instead of 1040: still room for the list and the detail, but not for a long name beside
// the header's buttons.
class NarrowTab : public PluginsTabTest {
protected:
    NarrowTab() : PluginsTabTest(560.0f) {}
};

TEST_F(NarrowTab, ALongNameTakesItsOwnLineAndItsTooltip) {
    view.rows = {plugin("a")};
    // A changed setting is what makes the reset button appear in the header.
    view.rows[0].settings = {setting("k", "", "3")};
    view.rows[0].name = "A plugin with a name much longer than the narrow pane leaves room for";
    frame();
    const test::RecordedItem* reset = test::find_item("a/Reset to defaults...");
    const test::RecordedItem* on = test::find_item("a/##on");
    ASSERT_NE(reset, nullptr);
    ASSERT_NE(on, nullptr);
    const ImGuiWindow* detail = on->window;
    // Where the pane places its first item, so the heights below can be measured from the top of
    // its content.
    const float top = detail->DC.CursorStartPos.y;
    // The name has the first line; the button and the switch share the next, right-aligned.
    EXPECT_GT(reset->rect.Min.y, top + ImGui::GetFrameHeight() / 2);
    EXPECT_EQ(on->rect.Min.y, reset->rect.Min.y);
    // The room kept after the switch is that of "Off", though the plugin is on and the shorter
    // "On" stands there. The switch therefore ends where it would with the longer word.
    EXPECT_NEAR(on->rect.Max.x + ImGui::GetStyle().ItemSpacing.x + ImGui::CalcTextSize("Off").x,
                detail->WorkRect.Max.x, 1.0f);
    bool cut = false;
    for (const DrawnText& drawn : texts_drawn())
        cut |= drawn.cut && drawn.text.starts_with("A plugin");
    EXPECT_TRUE(cut);
    // Hovering the cut name shows name and version.
    const float y = top + 4;
    // 60 pixels in and 4 below the top lies on the name's line, left of the buttons. The name is
    // looked for by position, not as a recorded item.
    ImGui::GetIO().MousePos = ImVec2(detail->Pos.x + 60, y);
    frames(2);
    ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    EXPECT_THAT(text, HasSubstr(view.rows[0].name + " 1.0.0"));
}

// Module and setting rows.

TEST_F(PluginsTabTest, ModuleRowsOpenWithChangedSettingsAndFlipOnAClick) {
    view.rows = {plugin("a")};
    view.rows[0].modules = {module("m1"), module("m2")};
    // "k1" is changed and "k2" is not, so only "m1" has a reason to start open.
    view.rows[0].settings = {setting("k1", "m1", "9"), setting("k2", "m2")};
    frame();
    auto edited = host.take_edited();
    // A closed module draws no editors, so the recorded calls tell which modules are open. Here it
    // is "m1", with setting 0.
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited[0].setting, 0u);
    EXPECT_THAT(text, HasSubstr("Modules (2)"));

    // Opens "m2", so both editors are drawn. The click on "m1" after it closes that one and leaves
    // setting 1.
    ASSERT_TRUE(click("m2/##row"));
    frame();
    edited = host.take_edited();
    ASSERT_EQ(edited.size(), 2u);
    ASSERT_TRUE(click("m1/##row"));
    frame();
    edited = host.take_edited();
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited[0].setting, 1u);
    // Opening and closing is a matter of display and must not reach the host.
    EXPECT_TRUE(host.applied.empty());

    // The switch over the strip switches; it does not flip the strip.
    ASSERT_TRUE(click("m2/##on"));
    ASSERT_EQ(host.applied.size(), 1u);
    EXPECT_EQ(host.applied[0].edits, toggle_edits(view.rows[0], "m2", 0, false));
    EXPECT_EQ(host.applied[0].on_refusal, OnRefusal::stop_at_first);
    frame();
    // "m2" is still open after its switch was clicked. Had the click also reached the strip
    // beneath, no editor would be left.
    EXPECT_EQ(host.take_edited().size(), 1u);
}

TEST_F(PluginsTabTest, NamedModuleGroupsCloseFromThirteenModules) {
    // The limit lies between the two: a group of 12 starts open and one of 13 closed.
    for (const std::size_t count : {12u, 13u}) {
        // The passes use different plugin ids, so the second does not meet the plugin drawn in the
        // first.
        view.rows = {plugin(count == 12 ? "few" : "many")};
        for (std::size_t i = 0; i < count; ++i) {
            view.rows[0].modules.push_back(module("m" + std::to_string(i)));
            view.rows[0].modules.back().group = "Group";
        }
        // One module off makes the two numbers of the heading differ: 11 of 12, then 12 of 13.
        view.rows[0].modules[0].next.on = false;
        frame();
        EXPECT_THAT(text, HasSubstr("Group  " + std::to_string(count - 1) + " of " +
                                    std::to_string(count) + " on"));
        // A module's row is drawn only while its group is open, so its absence shows that the
        // group is closed. The heading's counts are there either way.
        EXPECT_EQ(test::find_item("m0/##row") != nullptr, count == 12) << count;
    }
}

TEST_F(PluginsTabTest, ModuleResetLinkNeedsTwoEdits) {
    view.rows = {plugin("a")};
    view.rows[0].modules = {module("m")};
    view.rows[0].settings = {setting("k1", "m", "9"), setting("k2", "m")};
    frame();
    // With one changed setting the module's link stays away; the setting's own note already shows
    // the change.
    EXPECT_EQ(test::find_item("m/###reset"), nullptr);
    EXPECT_THAT(text, HasSubstr("changed \xC2\xB7 default: <1>"));
    // A second changed setting brings the link, and the number in its text is the number of edits
    // it will ask about.
    view.rows[0].settings[1].value = "7";
    ASSERT_TRUE(click("m/###reset"));
    EXPECT_THAT(text, HasSubstr("Reset settings (2)..."));
    ASSERT_TRUE(tab.confirm);
    EXPECT_EQ(tab.confirm->title, "Reset the settings of Module m");
    EXPECT_EQ(tab.confirm->edits, reset_module_settings_edits(view.rows[0], "m"));
}

TEST_F(PluginsTabTest, AnOffModuleKeepsItsSettingsReadableButDisabled) {
    view.rows = {plugin("a")};
    view.rows[0].modules = {module("m", false)};
    view.rows[0].settings = {setting("k1", "m", "9")};
    frame();
    EXPECT_THAT(text, HasSubstr("Settings (1), kept while it is off"));
    // The setting is changed, but unlike in a module that is on, this does not open the list.
    EXPECT_TRUE(host.take_edited().empty());
    ASSERT_TRUE(click("m/###kept"));
    frame();
    const auto edited = host.take_edited();
    ASSERT_EQ(edited.size(), 1u);
    // Opening the kept settings shows their values, and the editor is disabled because the module
    // is off.
    EXPECT_TRUE(edited[0].disabled);
}

TEST_F(PluginsTabTest, WhereItRunsFollowsTheAuthorsFlags) {
    view.rows = {plugin("a")};
    view.rows[0].changes_game = true;
    // The author allows ironman alone. The multiplayer permission keeps its default, which is no.
    view.rows[0].allows_ironman = true;
    frame();
    EXPECT_THAT(text, HasSubstr("Where it runs"));
    EXPECT_THAT(text, HasSubstr("Runs in normal games. Kept out of ironman unless you allow it. "
                                "Its author keeps it out of multiplayer."));
    // Everywhere includes multiplayer, so it is refused for the same reason and gives the same
    // explanation.
    const char* disabled[] = {"where/#2/+ Multiplayer", "where/#3/Everywhere"};
    for (const char* path : disabled) {
        const test::RecordedItem* button = item(path);
        ASSERT_NE(button, nullptr) << path;
        EXPECT_TRUE(button->disabled) << path;
        ASSERT_TRUE(hover(path));
        EXPECT_THAT(text, HasSubstr("Its author keeps it out of multiplayer.")) << path;
        // Clicking a disabled choice does nothing; the empty list of requests is checked after the
        // loop.
        ASSERT_TRUE(click(path));
    }
    EXPECT_FALSE(item("where/#1/+ Ironman")->disabled);
    // The current choice is enabled, but it differs in no switch, so nothing is sent for it
    // either.
    ASSERT_TRUE(click("where/#0/Normal games"));  // the current choice
    EXPECT_TRUE(host.applied.empty());
    ASSERT_TRUE(click("where/#1/+ Ironman"));
    ASSERT_EQ(host.applied.size(), 1u);
    EXPECT_EQ(host.applied[0].edits, where_it_runs_edits(view.rows[0], "", WhereItRuns::ironman));
    EXPECT_EQ(host.applied[0].on_refusal, OnRefusal::stop_at_first);
}

TEST(WhereItRunsText, SwitchesAndAuthorPermissions) {
    test::ImGuiHarness harness;
    struct Case {
        bool ironman, multiplayer, allows_ironman, allows_multiplayer;
        const char* expected;
    };
    // The first sentence lists where the plugin runs, and one more follows for each kind it is
    // kept out of, ironman before multiplayer. What the author forbids is worded differently from
    // what the player can still allow.
    const Case cases[] = {
        {true, true, true, true, "Runs in normal games, ironman and multiplayer."},
        {true, false, true, true,
         "Runs in normal games and ironman. Kept out of multiplayer unless you allow it."},
        {false, true, true, true,
         "Runs in normal games and multiplayer. Kept out of ironman unless you allow it."},
        {false, false, true, true,
         "Runs in normal games. Kept out of ironman unless you allow it. Kept out of multiplayer "
         "unless you allow it."},
        {false, false, false, false,
         "Runs in normal games. Its author keeps it out of ironman. Its author keeps it out of "
         "multiplayer."},
        {true, false, true, false,
         "Runs in normal games and ironman. Its author keeps it out of multiplayer."},
    };
    for (const Case& c : cases) {
        // The on switch is true in each case; the table varies the opt-ins and the author's
        // permissions.
        EXPECT_EQ(where_it_runs_text(Switches{true, c.ironman, c.multiplayer}, c.allows_ironman,
                                     c.allows_multiplayer),
                  c.expected);
    }
}

TEST_F(PluginsTabTest, GameTextsAndTheMultiplayerLockOnlyInGame) {
    view.rows = {plugin("a")};
    view.rows[0].modules = {module("m")};
    // Planned off but still on in the running state, so the module has a change that waits.
    view.rows[0].modules[0].next.on = false;
    view.rows[0].settings = {setting("k", "", "4")};
    // The plan says "4" and the game runs with "3". Both are needed before the text "now: <3>"
    // makes sense.
    view.rows[0].settings[0].value_now = "3";
    view.rows[0].settings[0].locked = true;
    frame();
    EXPECT_THAT(text, Not(HasSubstr("now:")));
    EXPECT_THAT(text, Not(HasSubstr("locked in a multiplayer game")));
    EXPECT_FALSE(drawn_text("at the next start"));
    auto edited = host.take_edited();
    ASSERT_EQ(edited.size(), 1u);
    // The lock counts in a game only: here the same locked setting can be edited.
    EXPECT_FALSE(edited[0].disabled);

    // The host says that a game runs and the view says which kind. The test sets both so that they
    // agree.
    host.game = true;
    view.game = GameKind::multiplayer;
    frame();
    EXPECT_THAT(text, HasSubstr("locked in a multiplayer game"));
    EXPECT_THAT(text, HasSubstr("now: <3>"));
    EXPECT_TRUE(drawn_text("at the next start"));
    edited = host.take_edited();
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_TRUE(edited[0].disabled);
    // Reset is an edit too, so the lock has to stop it along with the editor.
    EXPECT_TRUE(item("#0/Reset")->disabled);
}

TEST_F(PluginsTabTest, ResetOfASettingAppliesTheRestOnRefusal) {
    view.rows = {plugin("a")};
    view.rows[0].settings = {setting("k", "", "4")};
    ASSERT_TRUE(click("#0/Reset"));
    ASSERT_EQ(host.applied.size(), 1u);
    EXPECT_EQ(host.applied[0].edits, reset_setting_edits(view.rows[0], "k"));
    // A reset sends what it can even if one edit is refused. The switches use `stop_at_first`
    // instead, because their edits build on one another.
    EXPECT_EQ(host.applied[0].on_refusal, OnRefusal::apply_rest);
}

// 400 wide, where headings, module switches and the notes of a setting no longer fit on one line.
class NarrowerTab : public PluginsTabTest {
protected:
    NarrowerTab() : PluginsTabTest(400.0f) {}
};

TEST_F(NarrowerTab, AGroupHeadingTooLongPutsItsCountUnderItsWholeName) {
    const i18n::Language before = i18n::current_language();
    i18n::set_current_language(i18n::Language::german);
    view.rows = {plugin("s1", RowGroup::standard), plugin("s2", RowGroup::standard),
                 plugin("s3", RowGroup::standard)};
    // The search makes the count longer, "(3 gefunden)" for "(3)", and holds the group open.
    tab.search = "s";
    frame();
    // "Mit Trevn geliefert (3 gefunden)" does not fit the list: the count goes under the name.
    const test::RecordedItem* heading = test::find_item("###trevn");
    ASSERT_NE(heading, nullptr);
    // The line break is part of the label, while the id after "###" stays the same, so the group
    // keeps its open state.
    EXPECT_EQ(heading->label, "Mit Trevn geliefert\n(3 gefunden)###trevn");
    // Half a pixel is allowed for rounding in the layout.
    EXPECT_LE(heading->rect.Max.x, heading->window->WorkRect.Max.x + 0.5f);
    EXPECT_GE(heading->rect.GetHeight(), 2.0f * ImGui::GetFontSize());
    i18n::set_current_language(before);
}

// The tab alone in a page as large as the display.
void draw_tab_page(PluginsTab& tab, const PluginsView& view, PluginsHost& host) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    tab.draw(view, host);
    ImGui::End();
}

// The fonts the programs draw with, with the characters of the group headings.
void use_program_fonts() {
    // Collected from the translated headings themselves, so a new wording brings its own
    // characters along.
    std::vector<std::uint32_t> characters;
    for (int code = 1; code <= 8; ++code) {
        const auto language = static_cast<i18n::Language>(code);
        for (const char* key :
             {"Your plugins", "From mods", "Comes with Trevn", "{0} found|{0} found"}) {
            const std::string_view text = i18n::translate(language, key);
            // `decode_utf8` sets `n` to the length of the character it read, and the loop moves on
            // by that many bytes.
            for (std::size_t at = 0, n = 1; at < text.size(); at += n) {
                characters.push_back(decode_utf8(text, at, n));
            }
        }
    }
    // The namespace is needed: the bare name would mean this function, which takes no arguments.
    test::use_program_fonts(characters);
}

// Where a heading breaks depends on its language and the width, so blanks and line ends are
// removed from both sides before they are compared.
std::string without_blanks(std::string text) {
    std::erase(text, ' ');
    std::erase(text, '\n');
    return text;
}

// Every group's heading shows its name and its count whole in every language, in the tab's
// panes of the tests' widths and the overlay's panel at 1280 x 800 (880 wide), with a search
// and without, warnings and errors beside it: broken into lines where its language allows,
// never cut, and nothing of it past the pane's edge.
TEST(GroupHeadings, ShowTheirNameAndCountWholeInEveryLanguage) {
    const i18n::Language before = i18n::current_language();
    // Faults are gathered instead of failing at the first, so one run names each language, width
    // and group that goes wrong.
    std::string faults;
    for (const float width : {400.0f, 560.0f, 880.0f, 1040.0f}) {
        // A new context for each width, so no layout or open state carries over from the one
        // before.
        test::ImGuiHarness harness(width, 720.0f);
        use_program_fonts();
        test::record_items();
        RecordingHost host;
        PluginsTab tab;
        PluginsView view;
        // The numbers of rows, 8, 3 and 4, must agree with the `Group` table below, which expects
        // them in the headings.
        for (int i = 0; i < 8; ++i) view.rows.push_back(plugin("y" + std::to_string(i)));
        for (int i = 0; i < 3; ++i) {
            view.rows.push_back(plugin("m" + std::to_string(i), RowGroup::from_mods));
        }
        for (int i = 0; i < 4; ++i) {
            view.rows.push_back(plugin("s" + std::to_string(i), RowGroup::standard));
        }
        // A warning and an error beside "Your plugins".
        view.rows[0].state = RowState::cannot_load;
        view.rows[1].state = RowState::waits_for_approval;
        const auto draw = [&] { draw_tab_page(tab, view, host); };
        for (int code = 0; code <= 8; ++code) {
            const auto language = static_cast<i18n::Language>(code);
            i18n::set_current_language(language);
            for (const bool filtering : {false, true}) {
                // Each row is called "Name of ...", so this search finds them all. The counts stay
                // the same and only their wording changes.
                tab.search = filtering ? "Name" : "";
                // The second frame is drawn with the sizes the first one measured.
                harness.frames(2, draw);
                const std::string at = std::string(i18n::language_code(language)) + " " +
                                       std::to_string(static_cast<int>(width)) +
                                       (filtering ? " found" : "");
                struct Group {
                    const char* id;
                    const char* name;
                    std::size_t rows;
                };
                for (const Group& group :
                     {Group{"###own", "Your plugins", 8}, Group{"###mods", "From mods", 3},
                      Group{"###trevn", "Comes with Trevn", 4}}) {
                    const test::RecordedItem* heading = test::find_item(group.id);
                    if (heading == nullptr) {
                        faults += at + ": no heading " + group.id + "\n";
                        continue;
                    }
                    // Cuts the label at "###", which leaves the part a player sees.
                    const std::string shown = heading->label.substr(0, heading->label.find("###"));
                    const std::string count =
                        filtering ? i18n::format_count("{0} found|{0} found",
                                                       static_cast<std::int64_t>(group.rows))
                                  : std::to_string(group.rows);
                    const std::string whole =
                        std::string(i18n::tr(group.name)) + " (" + count + ")";
                    if (without_blanks(shown) != without_blanks(whole)) {
                        faults += at + ": \"" + shown + "\" for \"" + whole + "\"\n";
                    }
                }
                // Nothing the list laid out reaches past its right edge.
                const std::vector<ImGuiWindow*> lists = test::ImGuiHarness::children("list");
                // `CursorMaxPos` is the furthest point that any item reached, so this also covers
                // rows and chips, not just the headings.
                if (lists.size() != 1 ||
                    lists[0]->DC.CursorMaxPos.x > lists[0]->WorkRect.Max.x + 0.5f) {
                    faults += at + ": the list's items reach past its edge\n";
                }
            }
        }
    }
    i18n::set_current_language(before);
    // The whole list of faults is printed when this fails.
    EXPECT_EQ(faults, "");
}

TEST_F(NarrowerTab, TheModuleSwitchDropsItsTextAndNotesMoveDown) {
    view.rows = {plugin("a")};
    view.rows[0].name = "A";
    view.rows[0].modules = {module("m")};
    view.rows[0].settings = {setting("k", "", "4")};
    host.note = "a side note";
    frame();
    const test::RecordedItem* on = test::find_item("m/##on");
    ASSERT_NE(on, nullptr);
    // The right edge of the pane's content. A switch that ends there leaves no room for a word
    // after it.
    const float right = on->window->WorkRect.Max.x;
    EXPECT_NEAR(on->rect.Max.x, right, 1.0f);  // no "On" after it
    const test::RecordedItem* editor = test::find_item("#0/##editor");
    const test::RecordedItem* reset = test::find_item("#0/Reset");
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(reset, nullptr);
    // The button starts below the bottom of the field, so the notes have moved to a line of their
    // own.
    EXPECT_GT(reset->rect.Min.y, editor->rect.Max.y);
}

TEST_F(PluginsTabTest, AWidePaneKeepsTheModuleSwitchTextAndTheNotesOnTheLine) {
    view.rows = {plugin("a")};
    view.rows[0].modules = {module("m")};
    view.rows[0].settings = {setting("k", "", "4")};
    host.note = "a side note";
    frame();
    const test::RecordedItem* on = test::find_item("m/##on");
    const test::RecordedItem* header = test::find_item("a/##on");
    ASSERT_NE(on, nullptr);
    ASSERT_NE(header, nullptr);
    EXPECT_FLOAT_EQ(on->rect.Min.x, header->rect.Min.x);  // lined up with the header's switch
    // At least 10 pixels remain to the right of the switch, which is where its word stands.
    EXPECT_LT(on->rect.Max.x, on->window->WorkRect.Max.x - 10);
    const test::RecordedItem* editor = test::find_item("#0/##editor");
    const test::RecordedItem* reset = test::find_item("#0/Reset");
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(reset, nullptr);
    // The button starts above the bottom of the field, so the two share a line.
    EXPECT_LT(reset->rect.Min.y, editor->rect.Max.y);
    EXPECT_FLOAT_EQ(editor->rect.GetWidth(), 12.0f * ImGui::GetFontSize());
}

// The tab in the harness's pane with a plugin selected whose one setting, labelled `label`,
// is changed (its notes are long), drawn until it holds still: the items of the last frame are
// recorded and `host` holds that frame's label heights.
void draw_one_changed_setting(test::ImGuiHarness& harness, RecordingHost& host,
                              const std::string& label) {
    test::record_items();
    // The host writes this note after the editor, in the place of a setting's label, so its height
    // shows whether the label was broken.
    host.note = label;
    PluginsTab tab;
    PluginsView view;
    view.rows = {plugin("a")};
    view.rows[0].settings = {setting("k", "", "4")};
    view.rows[0].settings[0].label = label;
    const auto draw = [&] { draw_tab_page(tab, view, host); };
    harness.frames(2, draw);
    // The list has grown over the two settling frames. It is emptied so that the last frame's
    // height stands alone.
    host.note_heights.clear();
    harness.frame(draw);
}

// A setting's notes ("(?)", "changed · default: ...", Reset) stand beside its editor only when
// its label keeps room for its word there; else they go below. At no width of the pane is the
// label squeezed to a few characters a line ("\u8A00" / "\u8A9E").
TEST(SettingRows, ALabelKeepsItsWordBesideItsNotes) {
    int beside = 0;
    int below = 0;
    // Steps of 6 pixels give 101 widths, close enough together to meet the point where the layout
    // changes.
    for (float width = 440.0f; width <= 1040.0f; width += 6.0f) {
        test::ImGuiHarness harness(width, 720.0f);
        RecordingHost host;
        draw_one_changed_setting(harness, host, "Language");
        ASSERT_FALSE(host.note_heights.empty()) << width;
        const test::RecordedItem* editor = test::find_item("#0/##editor");
        const test::RecordedItem* reset = test::find_item("#0/Reset");
        ASSERT_NE(editor, nullptr);
        ASSERT_NE(reset, nullptr);
        // A pane too narrow for the editor and its label at all breaks the label anyway.
        const float label = ImGui::CalcTextSize(host.note.c_str()).x;
        // The room from the start of the field to the edge of the pane, which field, gap and label
        // have to share.
        const float line = editor->window->WorkRect.Max.x - editor->rect.Min.x;
        if (line < editor->rect.GetWidth() + ImGui::GetStyle().ItemInnerSpacing.x + label) continue;
        // No higher than one line of text, so the word was not broken.
        EXPECT_LE(host.note_heights.back(), ImGui::GetTextLineHeight() + 0.5f)
            << "the label broke into lines at a pane " << width << " wide";
        (reset->rect.Min.y < editor->rect.Max.y ? beside : below) += 1;
        // Notes that move below start where they fit, never past the pane's edge.
        EXPECT_LE(reset->rect.Max.x, reset->window->WorkRect.Max.x + 0.5f) << width;
    }
    // The widths cover both layouts.
    EXPECT_GT(beside, 0);
    EXPECT_GT(below, 0);
}

// A Japanese label of two characters is one word: where the field can give up width for it,
// it stays whole beside the field in a narrow pane, never "\u8A00" / "\u8A9E".
TEST(SettingRows, AShortJapaneseLabelStaysWholeInANarrowPane) {
    int checked = 0;
    // This starts much narrower than the test above, since a label of two characters needs less
    // room.
    for (float width = 200.0f; width <= 520.0f; width += 2.0f) {
        test::ImGuiHarness harness(width, 720.0f);
        RecordingHost host;
        draw_one_changed_setting(harness, host, "\u8A00\u8A9E");
        // A pane too narrow shows no detail beside the list.
        if (host.note_heights.empty()) continue;
        const test::RecordedItem* editor = test::find_item("#0/##editor");
        ASSERT_NE(editor, nullptr);
        const ImGuiStyle& style = ImGui::GetStyle();
        const float fs = ImGui::GetFontSize();
        // The least room in which all can stand on one line: a field shrunk to 8 font sizes, the
        // label, "(?)" and the gaps. A wide pane gives the field 12, so it can yield 4 before the
        // label has to break.
        const float room = 8.0f * fs + style.ItemInnerSpacing.x +
                           ImGui::CalcTextSize(host.note.c_str()).x + style.ItemSpacing.x +
                           ImGui::CalcTextSize("(?)").x;
        if (editor->window->WorkRect.Max.x - editor->rect.Min.x < room) continue;
        ++checked;
        EXPECT_LE(host.note_heights.back(), ImGui::GetTextLineHeight() + 0.5f)
            << "the label broke in two at a pane " << width << " wide";
    }
    // Guards against a run in which every width was skipped.
    EXPECT_GT(checked, 0);
}

TEST_F(PluginsTabTest, AnyBytesInTheTextsOfPluginsDrawAndSearch) {
    // Names, versions, descriptions, labels and groups come from plugins' files.
    std::mt19937 random(11);
    // Pieces that could be mistaken for something else: printf conversions, the library's "##" and
    // "###" marks, the "{0}" of translated texts, line ends, and bytes that form no complete UTF-8
    // character.
    const char* pieces[] = {"%s", "%n", "##",   "###",      "\xE3\x81", "\xFF", "\n",  "\\",
                            " ",  "a",  "\xC3", "\xF0\x9F", "|",        "{0}",  "\x80"};
    const auto bytes = [&] {
        std::string text;
        // From 0 to 23 pieces, so empty texts turn up as well.
        const int length = static_cast<int>(random() % 24);
        for (int i = 0; i < length; ++i) text += pieces[random() % std::size(pieces)];
        return text;
    };
    for (int round = 0; round < 30; ++round) {
        view.rows.clear();
        for (int r = 0; r < 3; ++r) {
            // One row for each group, the middle one off. The ids stay plain so that the selection
            // below can name a row.
            PluginRow row = plugin("p" + std::to_string(r), r, r != 1);
            row.name = bytes();
            row.version = bytes();
            row.description = bytes();
            row.changes_game = true;
            row.modules = {module(bytes()), module(bytes(), false)};
            row.modules[0].group = bytes();
            row.modules[1].description = bytes();
            // The first setting belongs to the first module, whatever its id came out as. The
            // second has no module and is drawn with the plugin's own.
            row.settings = {setting(bytes(), row.modules[0].id, bytes()), setting(bytes())};
            row.settings[1].section = bytes();
            row.settings[1].label = bytes();
            row.settings[1].advanced = true;
            view.rows.push_back(row);
        }
        view.rows[2].state = RowState::needs;
        // No row is likely to have such an id, so the notice has to print it as it stands.
        view.rows[2].needed = bytes();
        view.rows[2].through = {bytes()};
        tab.search = bytes();
        // Each row is selected in turn, so its detail is drawn too and not just its entry in the
        // list.
        tab.selected = "p" + std::to_string(round % 3);
        host.game = round % 2 == 0;
        frames(2);
        // Drawing to the end without a failure is the whole demand. The test stops at the first
        // bad round and prints its number.
        ASSERT_FALSE(HasFailure()) << round;
    }
}

}  // namespace
}  // namespace trevn::ui
