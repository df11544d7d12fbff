// The manager's Plugins page under the headless UI: its actions, its banners in their order,
// the tab with the manager's host, and the sidebar entries with their icons.
#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <string>
#include <thread>

#include "manager/cli/tests/check_fixtures.h"
#include "manager/install/mod_approval.h"
#include "manager/plugins/plugins_host.h"
#include "manager/plugins/plugins_page.h"
#include "manager/plugins/tests/plugins_fixture.h"
#include "manager/tests/item_probe.h"
#include "ui/i18n/texts.h"
#include "ui/tests/page_capture.h"

namespace trevn::manager {
namespace {

using test::ImGuiHarness;

// Base of the page tests. SetUp opens no app: a test first shapes the folder and replaces the
// neighbours it needs, then calls open_app(), so that the first diagnosis already sees them.
class ManagerPluginsPage : public test::PluginsFixture {
protected:
    void SetUp() override {
        PluginsFixture::SetUp();
        // The notice records of another test's context can carry this context's frame
        // numbers: every test counts its frames from a number of its own.
        static int tests = 0;
        // The counter is static and so lives across the tests of one process: the first test draws
        // 100 empty frames, the second 200, the third 300, each in its own context.
        for (int i = 0, n = 100 * ++tests; i < n; ++i) gui.frame([] {});
    }

    // Returns the drawing of one frame. It reads app when it is called, not when it is made, so
    // app must be set before the first frame is run. The window's fixed place and size keep the
    // probes' coordinates valid, and the confirm dialogs are drawn after End() because they are
    // not part of the page's window.
    std::function<void()> page() {
        return [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1000, 700));
            ImGui::Begin("Page", nullptr, ImGuiWindowFlags_NoTitleBar);
            app->draw_plugins_page();
            ImGui::End();
            app->draw_plugins_confirm();
        };
    }

    // Whether the action of that label is drawn disabled.
    std::optional<bool> disabled(const char* label) {
        // One frame first, so that the page's window exists and has its layout before the probe
        // looks for the item.
        gui.frame(page());
        const auto found =
            test::probe_item(gui, page(), "Page", label, ImVec2(0, 14), ImVec2(900, 14));
        if (!found) {
            const ImGuiContext& g = *ImGui::GetCurrentContext();
            // ADD_FAILURE records the failure and goes on, since a function that returns a value
            // cannot use the fatal ASSERT macros. The hovered window, the open popups and the
            // active id tell what may have covered the action.
            ADD_FAILURE() << label << " not found; hovered window "
                          << (g.HoveredWindow ? g.HoveredWindow->Name : "none") << " popups "
                          << g.OpenPopupStack.Size << " active " << g.ActiveId << " nav "
                          << (g.NavWindow ? g.NavWindow->Name : "none");
            // An empty optional equals neither optional(true) nor optional(false), so the caller's
            // comparison fails as well, whichever state it expected.
            return std::nullopt;
        }
        return found->disabled;
    }

    // The page's banners drawn in the last frame, top first; the tab's own notices left out.
    std::vector<std::string> notice_ids() {
        // A copy, which can be filtered and sorted without touching the records of the UI.
        std::vector<ui::NoticeRecord> drawn = ui::notices_drawn();
        std::erase_if(drawn, [](const ui::NoticeRecord& record) {
            return record.id == "waiting" || record.id == "pending" || record.id == "cannot-load";
        });
        // Sorted by the top edge, so that the tests check the order on the screen and not the
        // order in which the records were made.
        std::sort(
            drawn.begin(), drawn.end(),
            [](const ui::NoticeRecord& a, const ui::NoticeRecord& b) { return a.min.y < b.min.y; });
        std::vector<std::string> ids;
        for (const ui::NoticeRecord& record : drawn) ids.push_back(record.id);
        return ids;
    }

    // Declared before app: members are destroyed in reverse order, so the app goes while the ImGui
    // context still exists. The size matches the window that page() draws.
    ImGuiHarness gui{1000, 700};
    // Null until the test calls open_app(); page() uses it without a check.
    std::unique_ptr<ManagerApp> app;
};

TEST_F(ManagerPluginsPage, WithoutTrevnOnlyTheActionsAndTheNote) {
    // Removed before the app opens. The snapshot is then there but holds no diagnosis, and from
    // that follow the single banner and the absent plugins view.
    std::filesystem::remove_all(game() / L"trevn");
    app = open_app();
    ASSERT_TRUE(app->snapshot);
    EXPECT_FALSE(app->snapshot->diagnosis);
    const std::string text = test::captured_frame(gui, page());
    EXPECT_TRUE(test::has(text, "Trevn is not installed in this folder: no plugins load.")) << text;
    EXPECT_EQ(notice_ids(), std::vector<std::string>{"no-trevn"});
    EXPECT_FALSE(app->plugins_view);
    // Installing needs Trevn in the folder; checking again stays possible, as the player may
    // install it while the page is open.
    EXPECT_EQ(disabled("Install a plugin from a zip..."), std::optional<bool>(true));
    EXPECT_EQ(disabled("Check again"), std::optional<bool>(false));
}

TEST_F(ManagerPluginsPage, AFailedDiagnosisSaysSoAndDrawsNoTab) {
    // Stands in for the real diagnosis and ignores its arguments: the folder itself is in order,
    // so what the page shows comes from fail() alone.
    neighbours().diagnose_installation = [](const std::filesystem::path&,
                                            const std::filesystem::path&,
                                            const std::optional<BuildLookup>&) {
        Diagnosis diagnosis;
        diagnosis.fail("cannot read eu4.exe: not a 64-bit PE file");
        return diagnosis;
    };
    app = open_app();
    const std::string text = test::captured_frame(gui, page());
    EXPECT_TRUE(
        test::has(text, "Cannot check the plugins: cannot read eu4.exe: not a 64-bit PE file"))
        << text;
    EXPECT_EQ(notice_ids(), std::vector<std::string>{"cannot-check"});
    // The fixture's plugin alpha is still on the disk; its absence from the text shows that no tab
    // is drawn from a failed diagnosis.
    EXPECT_FALSE(test::has(text, "alpha")) << text;
    EXPECT_FALSE(app->plugins_view);
}

TEST_F(ManagerPluginsPage, TheBannersInTheirOrderAboveTheTab) {
    installed = false;
    temp.write(L"game/trevn/trevn.toml", "enabled = false\n");
    // Runs the real diagnosis first, with the test's user folder, and then adds to its result. The
    // tab below the banners therefore still has real rows, among them the plugin of First mod.
    neighbours().diagnose_installation = [this](const std::filesystem::path& folder,
                                                const std::filesystem::path&,
                                                const std::optional<BuildLookup>& lookup) {
        Diagnosis diagnosis = diagnose_installation(folder, user(), lookup);
        diagnosis.problems = {{"C:/game/trevn/plugins/x/plugin.toml", 12, "text"},
                              {"C:/users/me/dlc_load.json", 0, "not JSON"}};
        diagnosis.safe_mode = true;
        // A copy to make, a retired move and a stale copy, one of each: they share the one banner
        // "next-start-writes", each with its own sentence in it.
        CopyToMake copy;
        copy.id = "delta";
        diagnosis.plan.copies_to_make.push_back(copy);
        RetiredMove move;
        move.id = "gamma";
        diagnosis.plan.retired_moves.push_back(move);
        diagnosis.plan.stale_copies.push_back("C:/old");
        return diagnosis;
    };
    app = open_app();
    // Set by hand on the opened app, so that no game process is needed for the "running" banner.
    app->game_running = true;
    const std::string text = test::captured_frame(gui, page());
    // The order is part of what is tested: notice_ids() sorts by height, so a banner that moves
    // fails here even when its text is unchanged.
    EXPECT_EQ(notice_ids(),
              (std::vector<std::string>{"problems", "disabled", "safe-mode", "next-start-writes",
                                        "not-installed", "running", "playset"}));
    for (const char* line :
         {"plugin.toml:12: text", "dlc_load.json: not JSON",
          "trevn.toml says enabled = false: no plugin loads.",
          "The next start would be in safe mode",
          "The next start first makes the approved copy of delta.",
          "The next start first turns the old settings of gamma into module switches in "
          "trevn.toml.",
          "The next start first removes approved copies that are no longer approved.",
          "version.dll is not Trevn's or missing: nothing below loads until Trevn is installed.",
          "The game is running: change plugins in the game's overlay, or here after it closes.",
          "First mod"}) {
        EXPECT_TRUE(test::has(text, line)) << line << "\n" << text;
    }
    // Problems are named by their file name alone; the folder given with the first one must not
    // reach the page.
    EXPECT_FALSE(test::has(text, "C:/game")) << text;
    // Nothing changes while the game runs.
    EXPECT_EQ(disabled("Install a plugin from a zip..."), std::optional<bool>(true));
}

TEST_F(ManagerPluginsPage, CheckAgainWaitsForTheRefreshThatRuns) {
    app = open_app();
    gui.frame(page());
    // The probe gives the item's position as well as its state, and the click below uses that
    // position.
    const auto folder_link = test::probe_item(gui, page(), "Page", "Open the plugins folder",
                                              ImVec2(0, 14), ImVec2(900, 14));
    ASSERT_TRUE(folder_link);
    gui.click(folder_link->at, page());
    // The fixture notes the folders to be opened, so the whole list is compared: one click must
    // ask for exactly one folder.
    EXPECT_EQ(explored, std::vector<std::filesystem::path>{game() / L"trevn" / L"plugins"});
    EXPECT_EQ(disabled("Check again"), std::optional<bool>(false));
    EXPECT_EQ(disabled("Install a plugin from a zip..."), std::optional<bool>(false));
    // Shared by this thread and the one that runs the diagnosis, hence atomic. The diagnosis holds
    // a reference to it, so it must live until that diagnosis has ended.
    std::atomic<bool> release{false};
    // Replaced after open_app(), which would otherwise wait for a release that has not come. It
    // holds the refresh open for as long as the test needs to look at the page.
    neighbours().diagnose_installation =
        [this, &release](const std::filesystem::path& folder, const std::filesystem::path&,
                         const std::optional<BuildLookup>& lookup) {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return diagnose_installation(folder, user(), lookup);
        };
    app->refresh();
    // An EXPECT and not an ASSERT: leaving the test here would skip the release, and the diagnosis
    // would go on waiting on a variable that is gone.
    EXPECT_EQ(disabled("Check again"), std::optional<bool>(true));
    release = true;
    // The release lets the diagnosis end; settle() then brings its result into the app, and the
    // action is free again.
    settle(*app);
    EXPECT_EQ(disabled("Check again"), std::optional<bool>(false));
}

TEST_F(ManagerPluginsPage, TheTabShowsTheHostsFactsAndTheModsBox) {
    app = open_app();
    // The selection is set directly, without a click on the row; the next frame draws the detail
    // of that plugin.
    app->plugins_tab.selected = "alpha";
    std::string text = test::captured_frame(gui, page());
    EXPECT_TRUE(test::has(text, "id alpha, by Ann, Bo")) << text;
    EXPECT_TRUE(test::has(text, "Remove...")) << text;
    EXPECT_TRUE(test::has(text, "Open the plugins folder")) << text;

    app->plugins_tab.selected = "delta";
    text = test::captured_frame(gui, page());
    EXPECT_TRUE(test::has(text, "id delta · from mod 'First mod' (local mod)")) << text;
    EXPECT_TRUE(test::has(text, "waits for approval: does not load")) << text;
    EXPECT_TRUE(test::has(text, "Approve...")) << text;
    // A plugin from a mod is approved here, not removed: its files belong to the mod, so Remove...
    // is offered for alpha but not for delta.
    EXPECT_FALSE(test::has(text, "Remove...")) << text;
    // Its repository is no https:// link: nothing to open.
    EXPECT_FALSE(test::has(text, "Open its repository")) << text;
}

// The mod of a plugin is named by one text with the name as its argument, so that the noun
// takes the case its preposition asks for in every language.
TEST_F(ManagerPluginsPage, APluginFromAModNamesItsModInTheLanguagesGrammar) {
    app = open_app();
    app->plugins_tab.selected = "delta";
    struct Case {
        i18n::Language language;
        const char* line;
    };
    // The Japanese line shows why the name is an argument: its word for "from" stands after the
    // name, where a text put in front of the name could not place it.
    const Case cases[] = {
        {i18n::Language::polish, "z moda \u201EFirst mod\u201D (mod lokalny)"},
        {i18n::Language::german, "aus dem Mod \u201EFirst mod\u201C (lokaler Mod)"},
        {i18n::Language::french, "du mod \u00AB\u202FFirst mod\u202F\u00BB (mod local)"},
        {i18n::Language::spanish, "del mod \u00ABFirst mod\u00BB (mod local)"},
        {i18n::Language::japanese,
         "MOD\u300CFirst mod\u300D\uFF08\u30ED\u30FC\u30AB\u30EB MOD\uFF09\u304B\u3089"},
        {i18n::Language::english, "from mod 'First mod' (local mod)"},
    };
    // The language is shared by the whole process, so it is put back after the loop. The checks
    // inside are EXPECTs, which do not leave the test before that happens.
    const i18n::Language before = i18n::current_language();
    for (const Case& c : cases) {
        // The app is not opened again between the cases: the line must follow the language with
        // the next frames drawn.
        i18n::set_current_language(c.language);
        const std::string text = test::captured_frame(gui, page());
        EXPECT_TRUE(test::has(text, c.line)) << i18n::language_code(c.language) << ": " << text;
    }
    i18n::set_current_language(before);
}

// A DLL that no player's game can load is told in the player's language, as an error: a plugin
// of the player's own that is on cannot load (the error icon and its reason in the error box,
// not a green check with a caution), one he switched off keeps its switch and shows the reason
// as an error too; a plugin from a mod tells it in its approval box, and once approved its box
// no longer says it loads.
TEST_F(ManagerPluginsPage, ADllThatCannotLoadIsToldInThePlayersLanguageAsAnError) {
    // A well-formed DLL whose machine field is set to 0xAA64, the PE value for ARM64. This gives
    // the reason about the wrong architecture, while gamma and delta hold plain text and give the
    // reason about no DLL at all.
    temp.write(L"game/trevn/plugins/beta/plugin.dll",
               cli::test::built_for(test::plugin_entry_dll({"KERNEL32.dll"}), 0xAA64));
    temp.write(L"game/trevn/plugins/gamma/plugin.toml", test::plugin_manifest("gamma"));
    temp.write(L"game/trevn/plugins/gamma/plugin.dll", "a placeholder a download left\n");
    // Switches gamma off before the app opens, so that the same unusable file is seen once behind
    // a switch that is off.
    temp.write(L"game/trevn/trevn.toml", "disabled_plugins = [\"gamma\"]\n");
    temp.write(L"user/mod/first/trevn/delta/plugin.dll", "a placeholder a download left\n");
    // The player's language, as --lang sets it: the rows are built in it.
    i18n::set_language_override(i18n::Language::german);
    app = open_app();
    // Fatal, because every text compared below is German and would fail for the wrong reason in
    // another language.
    ASSERT_EQ(i18n::current_language(), i18n::Language::german);
    struct Case {
        const char* plugin;
        const char* line;
        const char* notice;  // the box the line stands in
        int kind;
        bool on;  // the player's switch, as he left it
        int icon;
        bool approve;          // the plugin from the mod is approved first
        const char* headline;  // of the approval box, drawn as an error; null: none
    };
    const char* not_a_dll = "plugin.dll ist keine DLL, daher kann Trevn das Plugin nicht laden.";
    // The order matters: delta comes first as a plugin that waits, with its reason inside the
    // caution box, and then approved, with a box of its own for the error. The approval stays, so
    // the two cases cannot be swapped.
    const Case cases[] = {
        {"beta",
         "plugin.dll ist f\u00FCr ARM64-Windows gebaut, nicht wie das Spiel f\u00FCr x64-Windows, "
         "daher kann Trevn das Plugin nicht laden.",
         "cannot-load", ui::notice_error, true, 3, false, nullptr},
        {"gamma", not_a_dll, "unloadable", ui::notice_error, false, 1, false, nullptr},
        {"delta", not_a_dll, "mod-state", ui::notice_caution, true, 2, false, nullptr},
        {"delta", not_a_dll, "cannot-load", ui::notice_error, true, 3, true,
         "genehmigt, aber kann nicht laden"},
    };
    for (const Case& c : cases) {
        if (c.approve) {
            // An ASSERT that fails inside a helper leaves only the helper; this wrapper makes such
            // a failure end the test too.
            ASSERT_NO_FATAL_FAILURE(approve_delta(*app));
        }
        app->plugins_tab.selected = c.plugin;
        const std::string text = test::captured_frame(gui, page());
        EXPECT_TRUE(test::has(text, c.line)) << c.plugin << ": " << text;
        // The English wording must not appear, which would mean that the reason reached the page
        // untranslated.
        EXPECT_FALSE(test::has(text, "cannot load")) << c.plugin << ": " << text;
        const std::vector<ui::NoticeRecord> boxes = ImGuiHarness::notices(c.notice);
        ASSERT_EQ(boxes.size(), 1u) << c.plugin;
        EXPECT_EQ(boxes.front().kind, c.kind) << c.plugin;
        // The reason must not stand a second time as a mere warning beside the error.
        EXPECT_TRUE(ImGuiHarness::notices("warnings").empty()) << c.plugin;
        // After the approval the mod's box itself turns from caution to error, which is checked by
        // its kind as well as by its headline.
        if (c.headline != nullptr) {
            EXPECT_TRUE(test::has(text, c.headline)) << c.plugin << ": " << text;
            const std::vector<ui::NoticeRecord> box = ImGuiHarness::notices("mod-state");
            ASSERT_EQ(box.size(), 1u) << c.plugin;
            EXPECT_EQ(box.front().kind, ui::notice_error) << c.plugin;
        }

        // The row is looked up in each pass, not kept from an earlier one, since the approval
        // between the passes changes the plugin's state.
        const ui::PluginRow& row = app->plugins_view->rows[row_of(*app, c.plugin)];
        // The switch holds what the player wants, not whether the plugin can load: beta stays on
        // although its DLL is refused, and gamma stays off.
        EXPECT_EQ(row.next.on, c.on) << c.plugin;
        EXPECT_EQ(ui::row_status(*app->plugins_view, row).icon, c.icon) << c.plugin;
        // The detail's heading shows that icon, and no green check.
        const std::vector<ImGuiWindow*> detail = ImGuiHarness::children("detail");
        ASSERT_FALSE(detail.empty()) << c.plugin;
        EXPECT_TRUE(ImGuiHarness::draws_colour(detail.front(), test::status_icon_colour(c.icon)))
            << c.plugin;
        EXPECT_FALSE(ImGuiHarness::draws_colour(detail.front(), test::status_icon_colour(0)))
            << c.plugin;
    }
}

// Moves the mouse down the middle-left of a notice box until the button of that label in it
// is hovered; its position, or none.
std::optional<ImVec2> find_in_notice(ImGuiHarness& gui, const std::function<void()>& draw,
                                     const char* notice, int kind, const char* label) {
    // Draws once, so that the notice records and the windows belong to the current layout.
    gui.frame(draw);
    const std::vector<ui::NoticeRecord> boxes = ImGuiHarness::notices(notice);
    if (boxes.empty()) return std::nullopt;
    const ui::NoticeRecord box = boxes.front();
    // The innermost window holding the box: the seed of the ids drawn in it.
    ImGuiWindow* holder = nullptr;
    // Nested windows can all contain the box, for example the page and a child in it; the one with
    // the smallest area is the innermost. Windows that were not drawn stay in ImGui's list and are
    // skipped by their Active flag.
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        const ImRect rect = window->Rect();
        if (!window->Active || !rect.Contains(ImRect(box.min, box.max))) continue;
        if (holder == nullptr || holder->Rect().GetArea() > rect.GetArea()) holder = window;
    }
    if (holder == nullptr) return std::nullopt;
    // Rebuilds the button's id as ImGui chains it: the window's id seeds the hash of the notice's
    // id, that seeds the hash of the kind, and that the hash of the label. If the notice pushes
    // its ids in another order or with another kind, no id matches and the result is none.
    ImGuiID seed = ImHashStr(notice, 0, holder->ID);
    seed = ImHashData(&kind, sizeof(kind), seed);
    const ImGuiID id = ImHashStr(label, 0, seed);
    ImGuiIO& io = ImGui::GetIO();
    // Goes down in steps of 2 pixels, 40 pixels in from the left edge, and draws a frame at each,
    // as ImGui works out the hovered item while drawing. A button that does not reach that column
    // is not found.
    for (float y = box.min.y; y < box.max.y; y += 2.0f) {
        io.MousePos = ImVec2(box.min.x + 40.0f, y);
        gui.frame(draw);
        if (ImGui::GetCurrentContext()->HoveredId == id) return io.MousePos;
    }
    return std::nullopt;
}

TEST_F(ManagerPluginsPage, ApproveInTheModsBoxOpensTheDialogWithThatPlugin) {
    // Passes the approval on to the real function with the test's user folder, so that the
    // approval is really written and the next diagnosis can read it.
    neighbours().approve_mod_plugin =
        [this](const std::filesystem::path& folder, const std::filesystem::path&,
               const Diagnosis& diagnosis, const ModPluginRow& row, std::string& error) {
            return approve_mod_plugin(folder, user(), diagnosis, row, error);
        };
    app = open_app();
    app->plugins_tab.selected = "delta";
    // The kind is part of the button's id, so it must be the one the box has while the plugin
    // waits for approval.
    const auto at = find_in_notice(gui, page(), "mod-state", ui::notice_caution, "Approve...");
    ASSERT_TRUE(at);
    gui.click(*at, page());
    // The click only chooses the plugin and asks for the dialog; nothing is approved yet. Fatal,
    // since the candidate is read below.
    ASSERT_TRUE(app->approve_candidate);
    EXPECT_TRUE(app->open_approve);
    EXPECT_EQ(app->approve_candidate->id, "delta");
    EXPECT_EQ(app->approve_candidate->mod_name, "First mod");

    // Called directly in place of the dialog's own button. A failure would open a message, so its
    // text is printed with the check.
    app->approve_selected();
    EXPECT_FALSE(app->open_message) << app->message_text;
    // The new state comes from a fresh diagnosis, which must be finished before the snapshot is
    // read.
    settle(*app);
    EXPECT_EQ(app->snapshot->diagnosis->mod_plugins[0].state, ApprovalState::approved);
    app->plugins_tab.selected = "delta";
    const std::string text = test::captured_frame(gui, page());
    EXPECT_TRUE(test::has(text, "approved: loads")) << text;
    // In effect only from the next start: the game has not run since.
    EXPECT_TRUE(test::has(text, "1 change waits for the next start.")) << text;
    EXPECT_TRUE(test::has(text, "Revoke the approval")) << text;
    // The text is compared up to the date, which differs with each run.
    EXPECT_TRUE(test::has(text, "Approved: 1.0.0 on ")) << text;
}

TEST_F(ManagerPluginsPage, TheFromModsGroupFollowsThePlayset) {
    app = open_app();
    // The host keeps to the same app through both refreshes below, so each answer must come from
    // the app's present state and not from the time the host was made.
    ManagerApp::PluginsHost host(*app);
    // With the fixture's playset the group from mods is shown even when empty; the player's own
    // group is not.
    EXPECT_TRUE(host.show_empty_group(ui::RowGroup::from_mods));
    EXPECT_FALSE(host.show_empty_group(ui::RowGroup::yours));
    // An empty playset: the empty group goes.
    temp.write(L"user/dlc_load.json", R"({"enabled_mods":[],"disabled_dlcs":[]})");
    app->refresh();
    // refresh() does its work in the background; without this wait the next check could still see
    // the old playset.
    settle(*app);
    EXPECT_FALSE(host.show_empty_group(ui::RowGroup::from_mods));
    // No dlc_load.json: shown with its note.
    std::filesystem::remove(user() / L"dlc_load.json");
    app->refresh();
    settle(*app);
    EXPECT_TRUE(host.show_empty_group(ui::RowGroup::from_mods));
    // The note is drawn alone in a small window, so the text found can come from nothing else on
    // the page.
    const std::string text = test::captured_frame(gui, [&] {
        ImGui::Begin("Note");
        host.draw_group_note(ui::RowGroup::from_mods, {});
        ImGui::End();
    });
    // The message is checked in two halves, around the folder's path, which differs with each run.
    EXPECT_TRUE(test::has(text, "No dlc_load.json in ")) << text;
    EXPECT_TRUE(test::has(text, ": no mods are enabled.")) << text;
}

TEST(ManagerNavigation, ItemHeightIsRoundedToWholePixels) {
    ImGuiHarness gui;
    struct Case {
        float padding;
        float height;
    };
    // The heights are compared exactly, so a fraction of a pixel fails. The paddings 3.3 and 3.1
    // are close together but fall on different whole heights, 25 and 24.
    const Case cases[] = {{4.0f, 27.0f}, {3.3f, 25.0f}, {3.1f, 24.0f}};
    for (const Case& c : cases) {
        gui.frame([&] {
            ImGui::GetStyle().FramePadding.y = c.padding;
            EXPECT_EQ(nav_item_height(), c.height) << c.padding;
        });
    }
}

TEST(ManagerNavigation, IconsZeroToSixDrawAndOthersDoNot) {
    ImGuiHarness gui;
    gui.frame([&] {
        ImGui::Begin("Icons");
        ImDrawList* list = ImGui::GetWindowDrawList();
        // Runs one step past each end of the range: -1 and 7 must add nothing.
        for (int icon = -1; icon <= 7; ++icon) {
            // The icons share one draw list, so each is judged by whether the vertex count grows
            // during its own call.
            const int before = list->VtxBuffer.Size;
            draw_nav_icon(list, ImVec2(10, 10), 32.0f, icon, IM_COL32_WHITE);
            EXPECT_EQ(list->VtxBuffer.Size > before, icon >= 0 && icon <= 6) << icon;
        }
        const int before = list->VtxBuffer.Size;
        draw_play_icon(list, ImVec2(50, 50), 16.0f, IM_COL32_WHITE);
        EXPECT_GT(list->VtxBuffer.Size, before);
        ImGui::End();
    });
}

TEST(ManagerNavigation, EntriesShowCountsMarkersAndTooltips) {
    ImGuiHarness gui(400, 300);
    NavItem item;
    item.label = "Plugins";
    item.icon = 1;
    item.count = 2;
    item.attention = true;
    item.tooltip = "Plugins (2 to approve)";
    // The flags are captured by reference: the same drawing turns into the compact or disabled
    // form when they change.
    bool compact = false;
    bool disabled = false;
    bool clicked = false;
    const auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(compact ? 60.0f : 220.0f, 200));
        ImGui::Begin("Side", nullptr, ImGuiWindowFlags_NoTitleBar);
        ImGui::BeginDisabled(disabled);
        // A click spans several frames and is reported in one of them, so the result is gathered.
        // The call must stand left of the ||: on the right it would be skipped once clicked is
        // true, and the entry would no longer be drawn.
        clicked = draw_nav_item(item, true, compact) || clicked;
        ImGui::EndDisabled();
        ImGui::End();
    };
    std::string text = test::captured_frame(gui, draw);
    EXPECT_TRUE(test::has(text, "Plugins")) << text;
    ImGuiWindow* side = ImGui::FindWindowByName("Side");
    EXPECT_TRUE(ImGuiHarness::draws_colour(side, IM_COL32(229, 192, 75, 255)));  // count, marker
    EXPECT_TRUE(ImGuiHarness::draws_colour(side, IM_COL32(232, 133, 61, 255)));  // the bar
    gui.click(ImVec2(100, 20), draw);
    EXPECT_TRUE(clicked);

    // Compact and disabled: still hovered, and the tooltip shows the tooltip text.
    compact = true;
    disabled = true;
    // Inside the compact window, which is now 60 pixels wide.
    ImGui::GetIO().MousePos = ImVec2(30, 20);
    // One frame with the new width and mouse position first, since ImGui finds the hovered window
    // from the layout of the frame before; the tooltip is then read from the next ones.
    gui.frame(draw);
    text = test::captured_frame(gui, draw);
    EXPECT_TRUE(test::has(text, "Plugins (2 to approve)")) << text;
    // ImGui's position for no mouse, so that nothing stays hovered.
    ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
}

}  // namespace
}  // namespace trevn::manager
