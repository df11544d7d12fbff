#include <gtest/gtest.h>

#include <future>

#include "manager/app/manager_app.h"
#include "manager/tests/app_fixture.h"
#include "ui/tests/imgui_harness.h"

namespace trevn::manager {
namespace {

using test::AppTest;

class Dialogs : public AppTest {
protected:
    // The id of the popup open at the host window's level, or 0.
    static ImGuiID open_popup() {
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        if (g.OpenPopupStack.Size == 0) return 0;
        return g.OpenPopupStack.back().PopupId;
    }
    static ImGuiID popup_id(const char* name) {
        const ImGuiWindow* host = ImGui::FindWindowByName("Trevn Manager");
        return host != nullptr ? ImHashStr(name, 0, host->ID) : 0;
    }
};

// One level of the popup stack holds one dialog, where a second would close the first: a
// request waits while a dialog is open, and of requests made together the first in this order
// opens, each next one when the one before has closed.
TEST_F(Dialogs, RequestsWaitForTheOpenDialogAndOpenInTheirOrder) {
    const auto app = make_app(game_folder(L"game"));
    settle(*app);
    test::ImGuiHarness gui;
    const auto draw = [&] { app->draw_frame(); };
    gui.frame(draw);
    // Each dialog stays open with what it is about.
    app->download_entry = CatalogPlugin{};
    app->plan = InstallPlan{};
    app->zip_check = PluginZipCheck{};
    app->approve_candidate = ModPluginRow{};
    app->snapshot->diagnosis = Diagnosis{};
    const auto any_request = [&] {
        return app->open_plan || app->open_zip || app->open_approve || app->open_download ||
               app->open_message;
    };
    app->open_plan = app->open_zip = app->open_approve = app->open_download = app->open_message =
        true;
    for (const char* id : {"###plan", "###zip", "###approve", "###download", "###message"}) {
        ImGui::GetCurrentContext()->OpenPopupStack.clear();  // the one before closes
        gui.frames(2, draw);
        EXPECT_EQ(open_popup(), popup_id(id)) << id;
    }
    EXPECT_FALSE(any_request());

    // A finished download's dialog, asked for while the message is open, waits for it.
    app->open_download = true;
    gui.frames(3, draw);
    EXPECT_EQ(open_popup(), popup_id("###message"));
    EXPECT_TRUE(app->open_download);
    EXPECT_TRUE(app->dialog_busy());
    ImGui::GetCurrentContext()->OpenPopupStack.clear();
    gui.frame(draw);
    EXPECT_EQ(open_popup(), popup_id("###download"));
    EXPECT_FALSE(any_request());
}

// The result of a download is taken only once no dialog is open or waiting: it would replace
// the one shown, or what a waiting one is to show.
TEST_F(Dialogs, AFinishedDownloadWaitsForTheOpenDialog) {
    const auto app = make_app(game_folder(L"game"));
    settle(*app);
    test::ImGuiHarness gui;
    const auto draw = [&] { app->draw_frame(); };
    app->plan = InstallPlan{};
    app->open_plan = true;
    gui.frames(2, draw);
    ASSERT_EQ(open_popup(), popup_id("###plan"));
    app->download_entry = CatalogPlugin{};
    std::promise<ZipDownload> done;
    app->download_task = done.get_future();
    done.set_value(ZipDownload{{}, "GitHub answered 404"});
    gui.frames(2, draw);
    EXPECT_EQ(open_popup(), popup_id("###plan"));
    EXPECT_TRUE(app->download_task.valid());
    EXPECT_FALSE(app->open_message);
    ImGui::GetCurrentContext()->OpenPopupStack.clear();
    gui.frames(2, draw);
    EXPECT_FALSE(app->download_task.valid());
    EXPECT_EQ(open_popup(), popup_id("###message"));
    EXPECT_EQ(app->message_title, "The plugin was not installed");
}

TEST_F(Dialogs, OkEndsTheProgramWhenTheMessageSaysSo) {
    const auto app = make_app(game_folder(L"game"));
    settle(*app);
    test::ImGuiHarness gui;
    const auto draw = [&] { app->draw_frame(); };
    for (const bool quit : {false, true}) {
        app->show_message("Trevn is uninstalled", "The Manager closes now.");
        app->quit_after_message = quit;
        gui.frames(3, draw);
        const ImGuiWindow* dialog = ImGui::FindWindowByName("###message");
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->Active);
        EXPECT_EQ(open_popup(), popup_id("###message"));
        // OK is the last button of the row, at the dialog's lower right.
        gui.click(ImVec2(dialog->WorkRect.Max.x - 4.0f, dialog->DC.CursorMaxPos.y - 4.0f), draw);
        EXPECT_EQ(open_popup(), 0u) << quit;
        EXPECT_EQ(app->quit_requested, quit);
    }
}

TEST_F(Dialogs, PluginTextsAreReadOncePerFolderAndLanguage) {
    const auto app = make_app();
    const std::filesystem::path plugin = temp / L"plugins" / L"sample";
    const std::string english = "Shows the map";
    i18n::set_current_language(i18n::Language::english);
    EXPECT_EQ(app->plugin_text(plugin.wstring(), english), english);
    EXPECT_TRUE(app->plugin_texts.empty());  // English reads no file

    i18n::set_current_language(i18n::Language::french);
    // No file yet: remembered as no table.
    EXPECT_EQ(app->plugin_text(plugin.wstring(), english), english);
    EXPECT_EQ(app->plugin_texts.size(), 1u);
    temp.write(L"plugins/sample/translations/fr.toml",
               "status = \"checked\"\n[text]\n\"Shows the map\" = \"Montre la carte\"\n");
    EXPECT_EQ(app->plugin_text(plugin.wstring(), english), english);

    // A new snapshot forgets it; the file is read now, a text it lacks stays English.
    app->plugin_texts.clear();
    EXPECT_EQ(app->plugin_text(plugin.wstring(), english), "Montre la carte");
    EXPECT_EQ(app->plugin_text(plugin.wstring(), "Other"), "Other");
    EXPECT_EQ(app->plugin_text(L"", english), english);
    i18n::set_current_language(i18n::Language::german);
    EXPECT_EQ(app->plugin_text(plugin.wstring(), english), english);
    EXPECT_EQ(app->plugin_texts.size(), 2u);
}

TEST_F(Dialogs, CatalogUpdatesNeedTheDiagnosis) {
    neighbours().load_builtin_catalog = [](std::string&) {
        CatalogPlugin map;
        map.id = "trevn-map";
        map.version = "2.0.0";
        CatalogPlugin other;
        other.id = "other";
        other.version = "1.0.0";
        return std::optional<std::vector<CatalogPlugin>>(std::vector<CatalogPlugin>{map, other});
    };
    const auto app = make_app(game_folder(L"game"));
    settle(*app);
    EXPECT_TRUE(app->catalog_updates().empty());

    Diagnosis diagnosis;
    Manifest map;
    map.id = "trevn-map";
    map.version = *Version::parse("1.5.0");
    diagnosis.folder_plugins = {{"trevn-map", {}}, {"other", {}}};
    diagnosis.folder_plugins[0].report.manifest = map;
    diagnosis.mod_plugins.resize(1);
    diagnosis.mod_plugins[0].id = "from-mod";
    app->snapshot->diagnosis = diagnosis;
    const ManagerApp::InstalledSummary summary = app->installed_summary();
    const std::vector<InstalledPlugin> plugins = {{"trevn-map", "1.5.0"}};
    EXPECT_EQ(summary.plugins, plugins);  // only plugins whose manifest was read
    EXPECT_EQ(summary.mod_plugins, std::vector<std::string>{"from-mod"});
    EXPECT_EQ(summary.loader_version, "1.27.0");
    EXPECT_EQ(summary.build_id, "eu4-1.37.5-steam-win64");
    const auto updates = app->catalog_updates();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0]->id, "trevn-map");

    app->snapshot->install_state->state = InstallState::not_installed;
    EXPECT_EQ(app->installed_summary().loader_version, "");
}

}  // namespace
}  // namespace trevn::manager
