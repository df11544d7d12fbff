/*
 * Gives the app a plugin candidate and checks what the approval popup says, when its button works
 * and what follows an approval. show sets the candidate and the open flag, draws until the popup
 * is up and returns the text of one more frame. Approvals go to a fake that records the plugin id
 * and succeeds when approve_error is empty; the last test calls the real function instead. The
 * outcome test calls approve_selected directly, without drawing.
 */
#include <gtest/gtest.h>

#include "manager/tests/app_fixture.h"
#include "ui/tests/imgui_harness.h"
#include "manager/tests/item_probe.h"
#include "ui/tests/page_capture.h"

namespace trevn::manager {
namespace {

using test::captured_frame;
using test::has;

class ApproveDialog : public test::AppTest {
protected:
    // The base runs first: it saves the table that TearDown restores and installs the common
    // fakes, to which this adds one.
    void SetUp() override {
        AppTest::SetUp();
        neighbours().approve_mod_plugin = [this](const std::filesystem::path&,
                                                 const std::filesystem::path&, const Diagnosis&,
                                                 const ModPluginRow& row, std::string& error) {
            // Recorded before the result is decided, so refused approvals are counted too.
            approved.push_back(row.id);
            error = approve_error;
            return approve_error.empty();
        };
    }
    std::unique_ptr<ManagerApp> approve_app() {
        // Written before the app is made, because its first refresh reads the game folder.
        temp.write(L"game/trevn/trevn.toml", "");
        return answered_app(game_folder(L"game"));
    }
    // A pending plugin with its details filled in; tests change single fields of the returned
    // copy. The Workshop id 42 matters to the impersonation test.
    static ModPluginRow candidate() {
        ModPluginRow row;
        row.id = "mod-map";
        row.mod_name = "Big Map";
        row.mod = "mod/ugc_42.mod";
        row.workshop_id = "42";
        row.state = ApprovalState::pending;
        row.folder_hash = std::string(64, 'a');
        row.version = "2.0.0";
        Manifest manifest;
        manifest.id = "mod-map";
        manifest.name = "Mod Map";
        manifest.authors = {"Cy"};
        manifest.repository = "https://example.org/mod-map";
        row.report.manifest = manifest;
        return row;
    }
    std::string show(ManagerApp& app, ModPluginRow row) {
        app.approve_candidate = std::move(row);
        app.open_approve = true;
        // Two frames let the popup open and settle its layout; the text is then taken from a
        // third.
        gui.frames(2, [&] { app.draw_frame(); });
        return captured_frame(gui, [&] { app.draw_frame(); });
    }

    test::ImGuiHarness gui{1040.0f, 1400.0f};
    std::vector<std::string> approved;
    std::string approve_error;
};

TEST_F(ApproveDialog, FactsModulesAndAddresses) {
    const auto app = approve_app();
    ModPluginRow row = candidate();
    ModuleDecl module;
    module.id = "colours";
    module.default_on = false;
    row.report.manifest->modules = {module};
    row.report.has_symbols = true;
    // One address and one module check the singular wording; the update test uses 3 addresses for
    // the plural.
    row.report.symbol_count = 1;
    std::string text = show(*app, row);
    for (const std::string& part : std::vector<std::string>{"Approve a plugin from a mod", "Mod Map 2.0.0", "id mod-map, by Cy",
          "from mod 'Big Map' (Workshop 42)", "Open its repository",
          "Approve plugins only from authors you trust.",
          "It says it does not change the game (affects_gameplay = false).",
          "1 module; the approval covers it:",
          "mod-map.colours: does not change the game. Off until you turn it on.",
          "1 game address declared in symbols.toml", "Hash of its files: " + std::string(64, 'a')}) {
        EXPECT_TRUE(has(text, part)) << part << "\n" << text;
    }
    // The fixture's catalog has one entry, with the id built-in, so nothing in it shares the id
    // mod-map.
    EXPECT_FALSE(has(text, "impersonated")) << text;

    // The same app shows a second candidate with an emptier report, so no line of the first may
    // remain.
    row.report.has_symbols = false;
    row.report.manifest->modules.clear();
    text = show(*app, row);
    EXPECT_TRUE(has(text, "It declares no game addresses (no symbols.toml).")) << text;
    EXPECT_FALSE(has(text, "the approval covers")) << text;
}

TEST_F(ApproveDialog, AnUpdateDescribesTheNewFiles) {
    const auto app = approve_app();
    ModPluginRow row = candidate();
    row.state = ApprovalState::update_pending;
    row.approved_version = "1.5.0";
    // row.report is left as it was. The changed name, the count 3 and the reason are set just in
    // update_report, so finding them shows which of the two reports was drawn.
    cli::CheckReport update;
    update.manifest = *row.report.manifest;
    update.manifest->name = "Mod Map Two";
    update.has_symbols = true;
    update.symbol_count = 3;
    update.reason = i18n::literal_message("its symbols do not fit this build");
    row.update_report = update;
    const std::string text = show(*app, row);
    EXPECT_TRUE(has(text, "Mod Map Two 2.0.0")) << text;
    EXPECT_TRUE(has(text, "3 game addresses declared in symbols.toml")) << text;
    EXPECT_TRUE(has(text, "It replaces the approved 1.5.0 from the next start.")) << text;
    EXPECT_TRUE(has(text, "Trevn would still skip it: its symbols do not fit this build")) << text;

    // With update_report empty the text has to come from row.report, which gives no reason for
    // skipping the plugin.
    row.update_report.reset();
    row.state = ApprovalState::conflict;
    const std::string conflict = show(*app, row);
    EXPECT_TRUE(has(conflict, "Other enabled mods have a plugin with this id")) << conflict;
    EXPECT_FALSE(has(conflict, "would still skip")) << conflict;
}

TEST_F(ApproveDialog, ImpersonationOnlyWithACatalog) {
    const auto app = approve_app();
    // Without a catalog there is nothing to compare the candidate with, so no warning may appear.
    app->catalog.reset();
    EXPECT_TRUE(test::ImGuiHarness::notices("impersonated").empty());
    std::string text = show(*app, candidate());
    EXPECT_TRUE(test::ImGuiHarness::notices("impersonated").empty()) << text;

    CatalogPlugin entry;
    entry.id = "mod-map";
    entry.name = "Mod Map";
    // The id and name match the candidate, but this link ends in 99 while the candidate came from
    // item 42. That mismatch is what the warning reports.
    entry.workshop = "https://steamcommunity.com/sharedfiles/filedetails/?id=99";
    app->catalog = std::vector<CatalogPlugin>{entry};
    text = show(*app, candidate());
    EXPECT_EQ(test::ImGuiHarness::notices("impersonated").size(), 1u) << text;
    EXPECT_TRUE(has(text, "It presents itself as Mod Map, but it is not the Workshop item")) << text;
}

TEST_F(ApproveDialog, ApproveIsDisabledWhileRefreshingAndCancelStillWorks) {
    const auto app = approve_app();
    show(*app, candidate());
    const auto draw = [&] { app->draw_frame(); };
    std::promise<ManagerApp::Snapshot> pending;
    // A future whose promise is not fulfilled keeps the app refreshing for as long as the test
    // needs.
    app->refresh_task = pending.get_future();
    auto approve = test::probe_button_row(gui, draw, "###approve", "###approve-button");
    ASSERT_TRUE(approve);
    EXPECT_TRUE(approve->disabled);
    const auto cancel = test::probe_button_row(gui, draw, "###approve", "###cancel");
    ASSERT_TRUE(cancel);
    gui.click(cancel->at, draw);
    EXPECT_FALSE(app->approve_candidate);
    EXPECT_TRUE(approved.empty());
    // Fulfilled and cleared, so that no unfinished refresh stays in app at the end of the test.
    pending.set_value({});
    app->refresh_task = {};
}

TEST_F(ApproveDialog, ApprovalOutcomes) {
    const auto app = approve_app();
    // The fake now reports a game, so approve_selected must stop before the approval call; the
    // candidate is dropped all the same.
    running.running = true;
    app->approve_candidate = candidate();
    app->approve_selected();
    EXPECT_EQ(app->message_title, "Nothing changed");
    EXPECT_FALSE(app->approve_candidate);
    EXPECT_TRUE(approved.empty());
    running.running = false;
    // Changing running alters what the fake will answer, not what the app remembers, and no poll
    // comes in between to update it.
    app->game_running = false;
    app->message_title.clear();

    // A failed approval passes this text on unchanged and still starts a refresh, since the row
    // shown may be out of date.
    approve_error = "the plugin's files changed since they were shown; check again";
    app->approve_candidate = candidate();
    app->approve_selected();
    EXPECT_EQ(app->message_title, "The plugin was not approved");
    EXPECT_EQ(app->message_text, approve_error);
    EXPECT_FALSE(app->message_offers_admin);
    EXPECT_TRUE(app->refresh_task.valid());
    // The refresh is taken before the next approval, as the approve button is disabled while one
    // runs.
    settle(*app);

    approve_error.clear();
    app->message_title.clear();
    app->open_message = false;
    app->approve_candidate = candidate();
    app->approve_selected();
    // Two calls: the refused one above and this one. The attempt during the running game added
    // none.
    EXPECT_EQ(approved.size(), 2u);
    EXPECT_FALSE(app->open_message);
    EXPECT_TRUE(app->refresh_task.valid());
    EXPECT_FALSE(app->approve_candidate);
    settle(*app);
}

TEST_F(ApproveDialog, TheRealApprovalRefusesAPluginNoEnabledModCarries) {
    temp.write(L"game/trevn/trevn.toml", "");
    temp.write(L"user/dlc_load.json", "{\"enabled_mods\": [], \"disabled_dlcs\": []}");
    std::string error;
    // Called directly and not through neighbours(), so the fake is bypassed. enabled_mods is
    // empty, so no mod can carry mod-map, and the refusal must leave trust.toml unwritten.
    EXPECT_FALSE(manager::approve_mod_plugin(temp / L"game", temp / L"user", Diagnosis{},
                                             candidate(), error));
    EXPECT_EQ(error, "the mod no longer has this plugin, or it is not enabled; check again");
    EXPECT_FALSE(test::TempFolder::exists(temp / L"game" / L"trevn" / L"trust.toml"));
}

}  // namespace
}  // namespace trevn::manager
