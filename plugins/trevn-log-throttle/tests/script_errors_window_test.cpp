// The script-errors window on the test kit's host and fake panel service: turned on, its
// passes run by the test as its thread would run them after a wake, its buttons pressed, and
// the threads it would start taken by the test (no thread runs, nothing sleeps).
#include "script_errors_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <new>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "playset_fixture.h"
#include "plugin_state.h"
#include "plugins/common/tests/fake_panel.h"
#include "plugins/common/tests/plugin_host.h"

namespace log_throttle {
namespace {

using trevn::kit::testing::FakePanelService;
using trevn::kit::testing::PluginHost;

constexpr TrevnSetting kPanelSetting = 4;
constexpr const char* kTitle = "Script errors";

class ScriptErrorsWindowTest : public ::testing::Test {
protected:
    PluginHost host;
    FakePanelService panels;
    testing::TempTree tree;
    alignas(8) void* destroy_slot = nullptr;
    alignas(8) void* write_slot = nullptr;
    // The bodies of the threads the window started, in order.
    std::vector<std::function<void()>> threads;
    bool threads_start = true;
    std::vector<std::wstring> opened;
    bool shell_opens = true;
    std::vector<std::wstring> copied;
    bool clipboard_takes = true;
    std::chrono::steady_clock::time_point clock_{};

    ScriptErrorsWindowTest() {
        renew_plugin_state();
        host.addresses[0] = &destroy_slot;
        host.addresses[1] = &write_slot;
        host.strings[3] = "error.log";
        host.offered[{TREVN_OVERLAY_PANEL_SERVICE, TREVN_OVERLAY_PANEL_VERSION}] = &panels.table;
        tree.write("game/events/a.txt", "namespace = test\n");
        ScriptErrorsWindow& w = window();
        w.start_thread = [this](std::function<void()> body) {
            if (!threads_start) return false;
            threads.push_back(std::move(body));
            return true;
        };
        w.read_layers = [this] {
            return std::vector<PlaysetLayer>{{"game", tree.path("game"), {}}};
        };
        w.open_link_in_shell = [this](const std::wstring& link) {
            opened.push_back(link);
            return shell_opens;
        };
        // A clock that moves 7 ms at every reading.
        w.now = [this] {
            clock_ += std::chrono::milliseconds(7);
            return clock_;
        };
        w.copy_text = [this](const std::wstring& text) {
            copied.push_back(text);
            return clipboard_takes;
        };
    }
    ~ScriptErrorsWindowTest() override {
        plugin_state().write_swap.remove();
        plugin_state().destroy_swap.remove();
    }

    static ScriptErrorsWindow& window() { return plugin_state().window; }

    void load(bool panel) {
        host.bools[kPanelSetting] = panel;
        ASSERT_EQ(host.load(), TREVN_OK);
    }
    void line(const std::string& message, bool only_counted = false) {
        plugin_state().messages.add_line("error.log", "effect.cpp", 77, message, only_counted);
    }
    // The rows of the window's panel, each "text: label | value" or "button <action>/<arg>: x".
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        const auto panel = panels.find(kTitle);
        if (!panel) return out;
        for (const trevn::kit::StoredPanelRow& row : panel->rows) {
            std::string text = row.kind == 2 ? "button " + std::to_string(row.id >> 56) + "/" +
                                                   std::to_string(row.id & kArgumentMask)
                               : row.kind == 1 ? "text"
                                               : "separator";
            text += ": " + row.text;
            if (row.has_value) text += " | " + row.value;
            out.push_back(text);
        }
        return out;
    }
    bool has_row(const std::string& row) const {
        const std::vector<std::string> all = rows();
        return std::find(all.begin(), all.end(), row) != all.end();
    }
    int set_rows_calls() const {
        const auto panel = panels.find(kTitle);
        return panel ? panel->set_rows_calls : 0;
    }
    // A window with one message, events/a.txt line 12, selected.
    void select_one_message() {
        load(true);
        host.deliver("trevn.plugins_loaded", nullptr);
        line("Error in file: events/a.txt line: 12, Context: \"province event 'test.1'\"");
        window_pass(window());
        on_button(window(), button_id(kActionMessage, 1));
        window_pass(window());
    }
    bool logged(const std::string& text) const {
        for (const std::string& l : host.lines()) {
            if (l.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

TEST_F(ScriptErrorsWindowTest, StartsAfterThePluginsLoadedWhileOnAndOpensOnce) {
    load(true);
    EXPECT_TRUE(plugin_state().messages.counting());
    EXPECT_TRUE(
        logged("the script errors panel is on: it counts every message of the throttled "
               "logs from now on"));
    EXPECT_TRUE(threads.empty());
    host.deliver("trevn.plugins_loaded", nullptr);
    ASSERT_EQ(threads.size(), 1u);

    window_pass(window());
    const auto panel = panels.find(kTitle);
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->open);
    EXPECT_NE(panel->callback, nullptr);
    // On at load: no note that earlier lines are missing.
    EXPECT_EQ(rows(),
              (std::vector<std::string>{
                  "text: Messages | 0, 0 times", "button 1/0: Show only new (0)",
                  "button 2/0: Mark all seen", "separator: ", "text: No message in the log yet."}));

    // Closed by the player: it stays closed and nothing is rebuilt.
    panels.set_open_by_player(kTitle, false);
    line("Unknown country 'ABC'");
    const int calls = set_rows_calls();
    window_pass(window());
    EXPECT_FALSE(panels.find(kTitle)->open);
    EXPECT_EQ(set_rows_calls(), calls);

    // Off closes it; on again opens it at the next pass, with what came meanwhile.
    panels.set_open_by_player(kTitle, true);
    host.change_bool(kPanelSetting, false);
    window_pass(window());
    EXPECT_FALSE(panels.find(kTitle)->open);
    host.change_bool(kPanelSetting, true);
    EXPECT_TRUE(window().wake.take());
    window_pass(window());
    EXPECT_TRUE(panels.find(kTitle)->open);
    EXPECT_TRUE(has_row("button 3/1: > Script: triggers and effects: 1 message, 1 time, 1 new"))
        << ::testing::PrintToString(rows());
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(panels.panels().size(), 1u);
}

TEST_F(ScriptErrorsWindowTest, TurnedOnLaterItSaysSoAndAThreadThatCannotStartIsTriedAgain) {
    load(false);
    host.deliver("trevn.plugins_loaded", nullptr);
    EXPECT_TRUE(threads.empty());
    EXPECT_FALSE(plugin_state().messages.counting());

    threads_start = false;
    host.change_bool(kPanelSetting, true);
    EXPECT_TRUE(threads.empty());
    EXPECT_TRUE(logged("the script errors panel: cannot start its thread"));
    threads_start = true;
    host.change_bool(kPanelSetting, true);
    EXPECT_EQ(threads.size(), 1u);

    window_pass(window());
    EXPECT_TRUE(
        has_row("text: Counted since the panel was turned on: earlier lines are not in it."));
}

TEST_F(ScriptErrorsWindowTest, ButtonsChangeTheViewAndAnUnchangedCounterBuildsNothing) {
    load(true);
    host.deliver("trevn.plugins_loaded", nullptr);
    line("Undefined event target: my_target");
    line("Undefined event target in tooltip: my_target");
    line("Some message, file: events/a.txt line: 12");
    window_pass(window());
    EXPECT_TRUE(has_row("button 3/0: v With a file and line: 1 message, 1 time, 1 new"));
    EXPECT_TRUE(
        has_row("button 4/3:     > * 1  events/a.txt:12: Some message, file: "
                "events/a.txt line: 12"))
        << ::testing::PrintToString(rows());

    // Nothing changed: nothing is built or handed over.
    const int calls = set_rows_calls();
    window_pass(window());
    EXPECT_EQ(set_rows_calls(), calls);

    // A message line selects it and shows its file in the playset.
    on_button(window(), button_id(kActionMessage, 3));
    EXPECT_TRUE(window().wake.take());
    window_pass(window());
    EXPECT_TRUE(
        has_row("button 4/3:     v * 1  events/a.txt:12: Some message, file: "
                "events/a.txt line: 12"));
    EXPECT_TRUE(has_row("text:         File | events/a.txt:12 in game"))
        << ::testing::PrintToString(rows());
    EXPECT_TRUE(has_row("button 5/0:         Open in VS Code"));

    // Group 2 opens; "Mark all seen" leaves nothing new, and only-new hides every group.
    on_button(window(), button_id(kActionGroup, 2));
    window_pass(window());
    EXPECT_TRUE(has_row("button 3/2: v Undefined event targets: 1 message, 2 times, 1 new"));
    on_button(window(), button_id(kActionMarkSeen));
    on_button(window(), button_id(kActionOnlyNew));
    window_pass(window());
    EXPECT_TRUE(has_row("text: Everything so far is marked seen."));
    EXPECT_TRUE(has_row("button 1/0: Show every message"));
    EXPECT_FALSE(has_row("button 3/2: v Undefined event targets: 1 message, 2 times"));
    // A new line of a message makes it new again; only-new leaves out its seen tooltip line.
    line("Undefined event target: my_target", true);
    window_pass(window());
    EXPECT_TRUE(has_row("button 3/2: v Undefined event targets: 1 message, 2 times, 1 new"))
        << ::testing::PrintToString(rows());
    // Pressing the selected line again clears the selection; an action then does nothing.
    on_button(window(), button_id(kActionMessage, 3));
    on_button(window(), button_id(kActionOpen));
    on_button(window(), button_id(9));
    window_pass(window());
    EXPECT_EQ(threads.size(), 1u);
}

TEST_F(ScriptErrorsWindowTest, OpeningCopyingAndSearchingTheSelectedMessage) {
    select_one_message();
    const std::string full_path = trevn::utf8_from_wide(tree.path("game")) + "\\events\\a.txt";

    // Open: the link goes to the shell on a thread of its own; the status says how it went.
    for (const bool opens : {true, false}) {
        shell_opens = opens;
        on_button(window(), button_id(kActionOpen));
        window_pass(window());
        ASSERT_EQ(threads.size(), 2u);
        threads.back()();
        threads.pop_back();
        ASSERT_FALSE(opened.empty());
        EXPECT_EQ(trevn::utf8_from_wide(opened.back()), vscode_link(full_path, 12));
        window_pass(window());
        EXPECT_TRUE(has_row(opens ? "text: Opened events/a.txt:12"
                                  : "text: No program opened events/a.txt:12."))
            << ::testing::PrintToString(rows());
    }
    EXPECT_TRUE(logged("the script errors panel opens " + vscode_link(full_path, 12)));

    // Copy: on the window's thread; a clipboard that does not take it says so.
    for (const bool takes : {true, false}) {
        clipboard_takes = takes;
        const std::size_t before = copied.size();
        on_button(window(), button_id(kActionCopy));
        EXPECT_EQ(copied.size(), before);
        window_pass(window());
        ASSERT_EQ(copied.size(), before + 1);
        EXPECT_EQ(trevn::utf8_from_wide(copied.back()), full_path + ":12");
        window_pass(window());
        EXPECT_TRUE(has_row(std::string(takes ? "text: Copied " : "text: Could not copy ") +
                            full_path + ":12"));
    }

    // Find: searching, then found; a second press starts nothing.
    EXPECT_TRUE(has_row("button 7/0:         Find 'test.1' in events"));
    on_button(window(), button_id(kActionFind));
    window_pass(window());
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_TRUE(has_row("text:         Searching events..."));
    on_button(window(), button_id(kActionFind));
    window_pass(window());
    EXPECT_EQ(threads.size(), 2u);
    threads.back()();
    EXPECT_TRUE(window().wake.take());
    window_pass(window());
    EXPECT_TRUE(has_row("text:         Found | 0 uses in 0 files (7 ms)"))
        << ::testing::PrintToString(rows());
    EXPECT_TRUE(logged("the script errors panel: 'test.1' has 0 uses in 0 files (7 ms)"));

    // A search thread that cannot start offers the button again.
    threads.clear();
    threads_start = false;
    line("Undefined event target: other");
    window_pass(window());
    on_button(window(), button_id(kActionGroup, 2));
    window_pass(window());
    const std::vector<std::string> all = rows();
    const auto target_line = std::find_if(all.begin(), all.end(), [](const std::string& row) {
        return row.find("event_target:other") != std::string::npos;
    });
    ASSERT_NE(target_line, all.end()) << ::testing::PrintToString(all);
    const std::uint64_t key = std::stoull(target_line->substr(9, target_line->find(':') - 9));
    on_button(window(), button_id(kActionMessage, key));
    on_button(window(), button_id(kActionFind));
    window_pass(window());
    EXPECT_TRUE(logged("the script errors panel: cannot start a thread to search for 'other'"));
    EXPECT_TRUE(has_row("button 7/0:         Find 'other' in the playset's script"))
        << ::testing::PrintToString(rows());
}

// The status line says what the player's last press came to. An open answers from its own
// thread whenever the shell returns, so its answer can come after a later press has spoken.
struct LateAnswer {
    const char* name;
    // "open", "copy", "mark": a press and the pass that applies it; "answer <n> opens|fails":
    // the thread of the n-th open runs now, the shell opening the link or not, then a pass.
    std::vector<std::string> steps;
    // The status row at the end; "Copied" stands for the copy's text.
    std::string status;
};

void PrintTo(const LateAnswer& answer, std::ostream* out) {
    *out << answer.name;
}

class LateAnswers : public ScriptErrorsWindowTest,
                    public ::testing::WithParamInterface<LateAnswer> {};

TEST_P(LateAnswers, AnAnswerNeverReplacesWhatALaterPressSaid) {
    select_one_message();
    ASSERT_EQ(threads.size(), 1u);  // the window's own
    const std::string full_path = trevn::utf8_from_wide(tree.path("game")) + "\\events\\a.txt";
    for (const std::string& step : GetParam().steps) {
        SCOPED_TRACE(step);
        if (step.rfind("answer ", 0) == 0) {
            const std::size_t open = std::stoul(step.substr(7));
            ASSERT_LT(1 + open, threads.size());
            shell_opens = step.find("opens") != std::string::npos;
            threads[1 + open]();
        } else {
            on_button(window(), button_id(step == "open"   ? kActionOpen
                                          : step == "copy" ? kActionCopy
                                                           : kActionMarkSeen));
        }
        window_pass(window());
    }
    const std::string status =
        GetParam().status == "Copied" ? "Copied " + full_path + ":12" : GetParam().status;
    EXPECT_TRUE(has_row("text: " + status)) << ::testing::PrintToString(rows());
}

INSTANTIATE_TEST_SUITE_P(
    OpensCopiesAndMarks, LateAnswers,
    ::testing::Values(
        LateAnswer{"OpenAnsweredAfterALaterCopy", {"open", "copy", "answer 0 opens"}, "Copied"},
        LateAnswer{"OpenAnsweredAfterALaterMark",
                   {"open", "mark", "answer 0 fails"},
                   "Everything so far is marked seen."},
        LateAnswer{"TwoOpensAnsweredLastFirst",
                   {"open", "open", "answer 1 opens", "answer 0 fails"},
                   "Opened events/a.txt:12"},
        LateAnswer{"TwoOpensAnsweredInTurn",
                   {"open", "open", "answer 0 opens", "answer 1 fails"},
                   "No program opened events/a.txt:12."},
        LateAnswer{"ACopyThenAnOpenAnsweredLate",
                   {"copy", "open", "answer 0 fails"},
                   "No program opened events/a.txt:12."}),
    [](const ::testing::TestParamInfo<LateAnswer>& info) { return info.param.name; });

TEST_F(ScriptErrorsWindowTest, APressDoesNotWaitForTheWindowThread) {
    load(true);
    host.deliver("trevn.plugins_loaded", nullptr);
    line("Undefined event target: my_target");
    window_pass(window());
    std::future<void> pressed;
    {
        // The window thread holds its mutex, as while it classifies a large batch.
        const ScriptErrorsWindow::Locked busy(window());
        pressed =
            std::async(std::launch::async, [] { on_button(window(), button_id(kActionMarkSeen)); });
        ASSERT_EQ(pressed.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    }
    pressed.get();
    EXPECT_TRUE(window().wake.take());
    window_pass(window());
    EXPECT_TRUE(has_row("text: Everything so far is marked seen."))
        << ::testing::PrintToString(rows());
}

// With only new messages shown, an event target's details come from its first new entry: the
// search is started, shown and stored for the line, whichever entry shows it; a search whose
// thread cannot even be made offers its button again.
TEST_F(ScriptErrorsWindowTest, FindWorksOnTheEntryTheDetailsShow) {
    load(true);
    host.deliver("trevn.plugins_loaded", nullptr);
    line("Undefined event target: my_target");
    line("Undefined event target in tooltip: my_target");
    window_pass(window());
    on_button(window(), button_id(kActionMarkSeen));
    window_pass(window());
    line("Undefined event target in tooltip: my_target", true);
    on_button(window(), button_id(kActionOnlyNew));
    on_button(window(), button_id(kActionGroup, 2));
    window_pass(window());
    const std::vector<std::string> all = rows();
    const auto target_line = std::find_if(all.begin(), all.end(), [](const std::string& row) {
        return row.find("event_target:my_target") != std::string::npos;
    });
    ASSERT_NE(target_line, all.end()) << ::testing::PrintToString(all);
    const std::uint64_t key = std::stoull(target_line->substr(9, target_line->find(':') - 9));
    on_button(window(), button_id(kActionMessage, key));
    window_pass(window());
    const std::string find_row = "button 7/0:         Find 'my_target' in the playset's script";
    ASSERT_TRUE(has_row(find_row)) << ::testing::PrintToString(rows());

    window().start_thread = [](std::function<void()>) -> bool { throw std::bad_alloc(); };
    on_button(window(), button_id(kActionFind));
    window_pass(window());
    EXPECT_TRUE(has_row(find_row)) << ::testing::PrintToString(rows());
    EXPECT_TRUE(logged("the script errors panel: cannot start a thread to search for 'my_target'"));

    window().start_thread = [this](std::function<void()> body) {
        threads.push_back(std::move(body));
        return true;
    };
    const std::size_t started = threads.size();
    on_button(window(), button_id(kActionFind));
    window_pass(window());
    ASSERT_EQ(threads.size(), started + 1);
    EXPECT_TRUE(
        has_row("text:         Searching events, common, decisions, missions and "
                "history/countries..."))
        << ::testing::PrintToString(rows());
    threads.back()();
    window_pass(window());
    EXPECT_TRUE(has_row("text:         Found | 0 uses in 0 files (7 ms)"))
        << ::testing::PrintToString(rows());
    // Every message shown again: the line's first entry shows the same search.
    on_button(window(), button_id(kActionOnlyNew));
    window_pass(window());
    EXPECT_TRUE(has_row("text:         Found | 0 uses in 0 files (7 ms)"))
        << ::testing::PrintToString(rows());
}

// The window in the overlay's language: its title, its rows and what a press changes.
TEST_F(ScriptErrorsWindowTest, TheWindowSpeaksTheOverlaysLanguage) {
    panels.language = "de";
    load(true);
    host.deliver("trevn.plugins_loaded", nullptr);
    line("Undefined event target: my_target");
    window_pass(window());
    ASSERT_TRUE(panels.find("Skriptfehler"));
    EXPECT_FALSE(panels.find(kTitle));
    ASSERT_TRUE(panels.press("Skriptfehler", button_id(kActionMarkSeen)));
    window_pass(window());
    std::vector<std::string> texts;
    const auto panel = panels.find("Skriptfehler");
    for (const trevn::kit::StoredPanelRow& row : panel->rows) {
        texts.push_back(row.text + (row.has_value ? " | " + row.value : ""));
    }
    EXPECT_EQ(texts.front(), "Meldungen | 1, 1-mal") << ::testing::PrintToString(texts);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Alle als gesehen markieren"), texts.end())
        << ::testing::PrintToString(texts);
}

// A panel table without a slot the window calls counts as missing: the game never calls a
// null slot.
TEST_F(ScriptErrorsWindowTest, APanelTableWithoutASlotCountsAsMissing) {
    panels.table.set_open = nullptr;
    load(true);
    EXPECT_TRUE(logged("no trevn-overlay.panel: the script errors panel is not available"));
    host.deliver("trevn.plugins_loaded", nullptr);
    EXPECT_TRUE(threads.empty());
    EXPECT_FALSE(plugin_state().messages.counting());
}

TEST_F(ScriptErrorsWindowTest, ARefusedPanelTurnsTheWindowOff) {
    for (int i = 0; i < TREVN_PANEL_MAX_PANELS; ++i) {
        TrevnOverlayPanel* other = nullptr;
        ASSERT_EQ(panels.table.create_panel(("other " + std::to_string(i)).c_str(), &other),
                  TREVN_OK);
    }
    load(true);
    host.deliver("trevn.plugins_loaded", nullptr);
    window_pass(window());
    EXPECT_FALSE(window().on.load());
    EXPECT_TRUE(logged("the script errors panel: the overlay has no room for another panel"));
    EXPECT_FALSE(panels.find(kTitle));
}

TEST_F(ScriptErrorsWindowTest, WithoutThePanelServiceTheSettingDoesNothing) {
    host.offered.clear();
    load(true);
    EXPECT_TRUE(logged("no trevn-overlay.panel: the script errors panel is not available"));
    EXPECT_FALSE(plugin_state().messages.counting());
    host.deliver("trevn.plugins_loaded", nullptr);
    host.change_bool(kPanelSetting, true);
    EXPECT_TRUE(threads.empty());
    EXPECT_FALSE(plugin_state().messages.counting());
}

}  // namespace
}  // namespace log_throttle
