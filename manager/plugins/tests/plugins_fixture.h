#pragma once
// A game folder with Trevn's folder, plugins of the player's own, standard ones and a plugin
// from a mod of the game's user folder, opened by the manager's application object with the
// real diagnosis, rows and Plugins page; every other neighbour faked as the shell's tests do.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "core/base/text.h"
#include "core/tests/pe_builder.h"
#include "manager/app/manager_app.h"
#include "manager/environment/diagnosis.h"
#include "manager/environment/running_game.h"
#include "manager/install/mod_approval.h"
#include "manager/neighbours.h"
#include "manager/tests/app_fixture.h"
#include "ui/plugins_model.h"

namespace trevn::test {

// A plugin.toml of the fixture: an id, a version, an entry and what follows.
inline std::string plugin_manifest(const std::string& id, const std::string& extra = {}) {
    return "id = \"" + id + "\"\nname = \"Plugin " + id +
           "\"\nversion = \"1.0.0\"\napi = 2\nentry = \"plugin.dll\"\naffects_gameplay = false\n" +
           extra;
}

inline constexpr const char kAlphaManifest[] = R"(authors = ["Ann", "Bo"]
repository = "https://example.org/alpha"
settings = "settings.toml"

[[modules]]
id = "borders"
name = "Borders"
affects_gameplay = true
allow_ironman = "opt-in"

[[modules]]
id = "quiet"
name = "Quiet"
affects_gameplay = false
default = false
)";

// Setting indices: 0 speed, 1 show, 2 mode, 3 title, 4 hotkey, 5 scale.
inline constexpr const char kAlphaSettings[] = R"([setting.speed]
type = "int"
default = 3
min = 1
max = 10
label = "Speed"

[setting.show]
type = "bool"
default = true
label = "Show"

[setting.mode]
type = "enum"
default = "a"
values = [{ name = "a", label = "Aye" }, { name = "b" }]
label = "Mode"

[setting.title]
type = "string"
default = "hello"
label = "Title"

[setting.hotkey]
type = "key"
default = ""
label = "Hotkey"

[setting.scale]
type = "float"
default = 1.5
min = 0.5
max = 4.0
step = 0.25
label = "Scale"
)";

// The player's trevn.toml, with a comment and a layout that every edit must keep.
inline constexpr const char kTrevnToml[] =
    "# My choices: the manager keeps this comment.\n"
    "enabled = true\n"
    "disabled_plugins = []\n"
    "disabled_modules = [\"alpha.quiet\"]\n";

class PluginsFixture : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        manager::Neighbours& n = manager::neighbours();
        n.rebuild_plugins = &manager::ManagerApp::rebuild_plugins;
        n.settle_pending_changes = &manager::ManagerApp::settle_pending_changes;
        n.count_waiting = [](const ui::PluginsView& view) {
            return static_cast<int>(ui::count_waiting(view));
        };
        n.diagnose_installation = [this](const std::filesystem::path& folder,
                                         const std::filesystem::path&,
                                         const std::optional<manager::BuildLookup>& lookup) {
            return manager::diagnose_installation(folder, user(), lookup);
        };
        n.find_running_game = manager::find_running_game;
        n.explore_folder = [this](const std::filesystem::path& folder) {
            explored.push_back(folder);
        };
        n.open_https_link = [this](std::string_view link) { opened.emplace_back(link); };
        write_game();
    }

    void TearDown() override {
        stop_game();
        AppTest::TearDown();
    }

    std::filesystem::path game() const { return temp / L"game"; }
    std::filesystem::path user() const { return temp / L"user"; }
    std::filesystem::path trevn_toml() const { return game() / L"trevn" / L"trevn.toml"; }
    std::filesystem::path values(const wchar_t* id) const {
        return game() / L"trevn" / L"data" / id / L"settings.toml";
    }

    void write_game() {
        // eu4.exe must be a program: the diagnosis reads it, and the running-game tests run it.
        std::filesystem::create_directories(game());
        std::filesystem::copy_file(beside_program(L"trevn_sleeper.exe"), game() / L"eu4.exe");
        temp.write(L"game/trevn/trevn.toml", kTrevnToml);
        temp.write(L"game/trevn/plugins/alpha/plugin.toml",
                   plugin_manifest("alpha", kAlphaManifest));
        temp.write(L"game/trevn/plugins/alpha/plugin.dll", plugin_entry_dll({"KERNEL32.dll"}));
        temp.write(L"game/trevn/plugins/alpha/settings.toml", kAlphaSettings);
        temp.write(L"game/trevn/plugins/beta/plugin.toml", plugin_manifest("beta"));
        temp.write(L"game/trevn/plugins/beta/plugin.dll", plugin_entry_dll({"KERNEL32.dll"}));
        temp.write(L"game/trevn/plugins/trevn-game/plugin.toml", plugin_manifest("trevn-game"));
        temp.write(L"game/trevn/plugins/trevn-game/plugin.dll", plugin_entry_dll({"KERNEL32.dll"}));
        // A standard plugin whose manifest does not read sits among the player's own.
        temp.write(L"game/trevn/plugins/trevn-map/plugin.toml", "id = = broken");
        // One mod with one plugin.
        temp.write(L"user/dlc_load.json",
                   R"({"enabled_mods":["mod/first.mod"],"disabled_dlcs":[]})");
        temp.write(L"user/mod/first.mod", "name=\"First mod\"\npath=\"mod/first\"\n");
        temp.write(L"user/mod/first/descriptor.mod", "name=\"First mod\"\n");
        temp.write(L"user/mod/first/trevn/delta/plugin.toml",
                   plugin_manifest("delta", "repository = \"http://example.org/delta\"\n"));
        temp.write(L"user/mod/first/trevn/delta/plugin.dll", plugin_entry_dll({"KERNEL32.dll"}));
    }

    // The application over the fixture, its first snapshot taken and its rows built.
    std::unique_ptr<manager::ManagerApp> open_app() {
        manager::Package package;
        package.version = "1.27.0";
        package.plugins = {"trevn-game", "trevn-map"};
        auto app = std::make_unique<manager::ManagerApp>(nullptr, std::move(package), "",
                                                         game().wstring(), std::nullopt);
        settle(*app);
        return app;
    }

    // The fixture's plugin from a mod approved as the approval dialog approves it, and the
    // folder looked at again.
    void approve_delta(manager::ManagerApp& app) {
        std::string error;
        ASSERT_TRUE(manager::approve_mod_plugin(game(), user(), *app.snapshot->diagnosis,
                                                app.snapshot->diagnosis->mod_plugins[0], error))
            << error;
        app.refresh();
        settle(app);
    }

    static std::filesystem::path beside_program(const wchar_t* name) {
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        return std::filesystem::path(path).parent_path() / name;
    }

    static std::string read(const std::filesystem::path& path) {
        return TempFolder::read(path).value_or("<missing>");
    }

    // A text kept with the tests.
    static std::string expected(const char* name) {
        return read(std::filesystem::path(TREVN_PLUGINS_EXPECTED) / name);
    }

    static std::size_t row_of(const manager::ManagerApp& app, std::string_view id) {
        return ui::index_by_id(*app.plugins_view, id);
    }

    // eu4.exe of the fixture started, as the game would run from the folder.
    void start_game() {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::wstring command = L"\"" + (game() / L"eu4.exe").wstring() + L"\" 60000";
        ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   game().c_str(), &startup, &game_process_));
        CloseHandle(game_process_.hThread);
        // Wine can take long to start a program on a busy machine.
        for (int i = 0; i < 1200 && !manager::game_running(game()); ++i) Sleep(50);
        ASSERT_TRUE(manager::game_running(game()));
    }

    void stop_game() {
        if (game_process_.hProcess == nullptr) return;
        TerminateProcess(game_process_.hProcess, 0);
        WaitForSingleObject(game_process_.hProcess, 10000);
        CloseHandle(game_process_.hProcess);
        game_process_ = {};
    }

    std::vector<std::filesystem::path> explored;
    std::vector<std::string> opened;

private:
    PROCESS_INFORMATION game_process_{};
};

}  // namespace trevn::test

namespace trevn::manager {
// The settings of kAlphaSettings by index.
inline constexpr std::size_t kSpeed = 0, kShow = 1, kMode = 2, kTitle = 3, kHotkey = 4, kScale = 5;
}  // namespace trevn::manager
