/*
 * Builds ManagerApp objects for tests and puts lambdas into the table that manager::neighbours()
 * returns. The lambdas read the fixture's fields when they are called, so a test steers the app by
 * changing a field, and they count calls in other fields. A new app starts a refresh in the
 * background; settle waits and polls until its result is taken, and app_on_page and answered_app
 * do that before they hand the app over. The lambdas point to the fixture, so an app must not
 * outlive it.
 */
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "core/tests/temp_folder.h"
#include "manager/app/manager_app.h"
#include "manager/neighbours.h"
#include "ui/i18n/texts.h"

namespace trevn::test {

// The application object with its neighbours faked: a game folder is usable when it holds an
// eu4.exe, and everything else answers what the fields below say. Settings live in a temp
// folder. Every fake and the UI language are put back afterwards.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied before the first replacement: n below refers to the same table, so a later copy
        // would hold the fakes.
        saved_ = manager::neighbours();
        saved_language_ = i18n::current_language();
        manager::Neighbours& n = manager::neighbours();
        n.manager_settings_path = [this] { return settings_file(); };
        n.process_elevated = [] { return false; };
        // The path is made up and is not opened here: the next fake ignores its argument and
        // returns steam_folders as it stands.
        n.find_steam_folder = [this] { return steam_folders.empty() ? L"" : L"Z:\\steam"; };
        n.find_steam_game_folders = [this](const std::filesystem::path&) { return steam_folders; };
        n.find_gog_game_folder = [this](std::string*) { return gog_folder; };
        n.check_game_folder = [this](const std::filesystem::path& folder) {
            ++folder_checks;
            manager::GameFolder game;
            game.folder = folder;
            if (!TempFolder::exists(folder / L"eu4.exe")) {
                game.problem = "there is no eu4.exe in this folder";
                return game;
            }
            game.exe_regular = true;
            game.sha256 = "00FF";
            // Folder checks can run in a refresh task while the test thread goes on, hence the
            // lock and the atomic counter. With builds set to first, second, third, three checks
            // give those names in turn and a fourth gives third again. An empty list leaves
            // build_id as it was.
            std::lock_guard lock(builds_mutex);
            if (!builds.empty()) {
                game.build_id = builds.front();
                if (builds.size() > 1) builds.erase(builds.begin());
            }
            return game;
        };
        n.inspect_installation = [this](const manager::Package&, const std::filesystem::path&,
                                        const std::filesystem::path&) {
            manager::InstallState state;
            state.state =
                installed ? manager::InstallState::installed : manager::InstallState::not_installed;
            // The same version as the package in make_app, so an installed loader is neither older
            // nor newer than it.
            state.version = installed ? "1.27.0" : "";
            return state;
        };
        n.diagnose_installation = [](const std::filesystem::path&, const std::filesystem::path&,
                                     const std::optional<manager::BuildLookup>&) {
            return manager::Diagnosis{};
        };
        n.read_last_start = [](const std::filesystem::path&) { return std::nullopt; };
        n.find_running_game = [this](const std::filesystem::path&) {
            ++running_checks;
            return running;
        };
        // Answers like a failed fetch without using the network. A test that needs a downloaded
        // catalog replaces this entry after SetUp.
        n.fetch_catalog = [] {
            manager::CatalogFetch fetch;
            fetch.error = "offline";
            return fetch;
        };
        n.check_release = [](std::wstring_view) {
            net::ReleaseCheck check;
            check.error = "offline";
            return check;
        };
        // The recognisable id lets a test tell the built-in catalog from a downloaded one.
        n.load_builtin_catalog = [](std::string&) {
            manager::CatalogPlugin entry;
            entry.id = "built-in";
            return std::optional<std::vector<manager::CatalogPlugin>>(
                std::vector<manager::CatalogPlugin>{entry});
        };
        n.rebuild_plugins = [this](manager::ManagerApp& app) {
            ++rebuilds;
            app.plugins_view = ui::PluginsView{};
        };
        n.settle_pending_changes = [this](manager::ManagerApp&) { ++settles; };
        n.count_waiting = [this](const ui::PluginsView&) { return waiting; };
        n.benchmark_busy = [this](const manager::BenchmarkTab&) { return busy; };
        n.take_send_outcome = [this](manager::BenchmarkTab&, const std::filesystem::path&,
                                     const manager::SendOutcome& outcome) {
            send_outcomes.push_back(outcome);
        };
        // The call is counted and answered with a default plan, so a test can see that planning
        // was reached.
        n.plan_install = [this](const manager::Package&, const manager::InstallState&,
                                const std::filesystem::path&, const std::filesystem::path&, bool,
                                const std::string&) {
            ++install_plans;
            return manager::InstallPlan{};
        };
        n.plan_uninstall = [this](const manager::Package&, const manager::InstallState&, bool,
                                  bool) {
            ++uninstall_plans;
            return manager::InstallPlan{};
        };
    }

    // Runs after the test body, whose local app is gone by then, and before the fields that the
    // fakes point to are destroyed.
    void TearDown() override {
        manager::neighbours() = saved_;
        i18n::set_current_language(saved_language_);
        i18n::set_language_override(std::nullopt);
    }

    std::filesystem::path settings_file() const { return temp / L"local" / L"manager.toml"; }

    // A folder that the fakes take for a game folder.
    std::wstring game_folder(const wchar_t* name) {
        // The check_game_folder fake looks for this file's presence; it does not read the two
        // bytes.
        temp.write(std::filesystem::path(name) / L"eu4.exe", "MZ");
        return (temp / name).wstring();
    }

    std::unique_ptr<manager::ManagerApp> make_app(std::wstring folder = {},
                                                  std::optional<std::string> build = {}) {
        manager::Package package;
        package.version = "1.27.0";
        return std::make_unique<manager::ManagerApp>(nullptr, std::move(package), "",
                                                     std::move(folder), std::move(build));
    }

    // The application once its first refreshes are taken, showing `page`.
    std::unique_ptr<manager::ManagerApp> app_on_page(std::wstring folder, const char* page) {
        auto app = make_app(std::move(folder));
        // Settled before the page is set, so the first snapshot is in place when the test draws.
        settle(*app);
        app->page = page;
        return app;
    }

    // The application once its first refreshes are taken, the question about release checks
    // already answered.
    std::unique_ptr<manager::ManagerApp> answered_app(std::wstring folder) {
        auto app = make_app(std::move(folder));
        settle(*app);
        app->settings.asked_releases = true;
        return app;
    }

    // Waits for the refreshes to finish and takes their results, as frames would.
    static void settle(manager::ManagerApp& app) {
        // A loop, because a poll can take one result and leave another refresh task behind. The
        // wait keeps it from spinning, and an app with no refresh under way returns at once.
        while (app.refresh_task.valid()) {
            app.refresh_task.wait();
            app.poll_tasks();
        }
    }

    // The next poll looks at the running game again.
    static void watch_now(manager::ManagerApp& app) { app.last_running_check = {}; }

    TempFolder temp;
    std::vector<std::filesystem::path> steam_folders;
    std::optional<std::filesystem::path> gog_folder;
    // Guards builds inside the folder check. A test assigns builds without the lock, so it should
    // do that before an app is made or after settle.
    std::mutex builds_mutex;
    std::vector<std::string> builds{"eu4-1.37.5-steam-win64"};  // one per check; the last stays
    // Atomic because the installation is inspected while a snapshot is built, which may be on
    // another thread.
    std::atomic<bool> installed{true};
    manager::RunningGame running;
    bool busy = false;
    int waiting = 0;
    std::atomic<int> folder_checks{0};
    int running_checks = 0;
    int rebuilds = 0;
    int settles = 0;
    int install_plans = 0;
    int uninstall_plans = 0;
    std::vector<manager::SendOutcome> send_outcomes;

private:
    manager::Neighbours saved_;
    i18n::Language saved_language_ = i18n::Language::english;
};

}  // namespace trevn::test
