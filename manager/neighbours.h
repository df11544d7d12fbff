/*
 * Gathers calls that leave the manager's shell into one struct of replaceable functions, with
 * neighbours() giving the set shared by the whole process. The shell calls through a member, as in
 * neighbours().find_steam_folder(), and reaches either the real function or whatever a test
 * assigned. Since the set is shared, a fake stays in force until it is put back. Nothing here
 * locks, so a member may be replaced only while no other thread calls through it. A member must
 * also stay filled: calling an empty std::function throws.
 */
#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manager/app/manager_app.h"
#include "manager/benchmark/benchmark_tab.h"
#include "manager/environment/diagnosis.h"
#include "manager/environment/discovery.h"
#include "manager/environment/game_folder.h"
#include "manager/environment/running_game.h"
#include "manager/environment/system_facts.h"
#include "manager/install/catalog.h"
#include "manager/install/install_plan.h"
#include "manager/install/mod_approval.h"
#include "manager/install/package.h"
#include "manager/install/plugin_zip.h"
#include "net/release_check.h"
#include "net/requests.h"
#include "manager/shell/removal.h"
#include "manager/shell/shell.h"
#include "manager/shell/shortcut.h"
#include "ui/plugins_model.h"

namespace trevn::manager {

// The services of the installation, catalog, network, game-environment, Plugins-page and
// Benchmark-page code that the manager's shell calls. Each member starts as that code's own
// function; a test puts a fake in its place (and restores it), so the shell can be exercised
// without them.
struct Neighbours {
    // The initializer needs the namespace in front: inside the struct, plain load_package would
    // mean the member itself, not the function it is to hold. The same goes for the members below
    // that share their function's name.
    std::function<std::optional<Package>(std::string& error)> load_package = manager::load_package;
    std::function<std::optional<std::vector<CatalogPlugin>>(std::string& error)>
        load_builtin_catalog = manager::load_builtin_catalog;
    // The function lives in trevn itself rather than in trevn::manager, hence the other qualifier.
    std::function<std::optional<ProductVersion>(const std::filesystem::path&)>
        read_product_version = trevn::read_product_version;
    std::function<GameFolder(const std::filesystem::path&)> check_game_folder =
        manager::check_game_folder;
    // user_agent is a view, so the caller has to keep its text alive until the call returns, also
    // when the call runs on another thread.
    std::function<net::ReleaseCheck(std::wstring_view user_agent)> check_release =
        net::check_release;
    // The real function lets no request start afterwards, so a test that walks through the exit
    // path without a fake would cut off the network for the rest of its process.
    std::function<void()> abort_all_requests = net::abort_all_requests;

    // Installation and catalog.
    std::function<InstallState(const Package&, const std::filesystem::path& game_folder,
                               const std::filesystem::path& manager_path)>
        inspect_installation = manager::inspect_installation;
    // The installation calls chain by their types: inspect_installation gives the InstallState,
    // plan_install or plan_uninstall turns it into an InstallPlan, and run_install_plan takes that
    // plan together with the archive. A fake early in the chain therefore decides what the later
    // calls are given.
    std::function<InstallPlan(const Package&, const InstallState&,
                              const std::filesystem::path& game_folder,
                              const std::filesystem::path& manager_path, bool replace_other_loader,
                              const std::string& backup_date)>
        plan_install = manager::plan_install;
    // remove_data and restore_backup are neighbouring bools: a call with the two swapped still
    // compiles and asks for a different removal.
    std::function<InstallPlan(const Package&, const InstallState&, bool remove_data,
                              bool restore_backup)>
        plan_uninstall = manager::plan_uninstall;
    // The game folder comes first, then the manager's path. Both have the same type, so the
    // compiler does not notice a swap.
    std::function<InstallOutcome(const ZipArchive&, const InstallPlan&,
                                 const std::filesystem::path& game_folder,
                                 const std::filesystem::path& manager_path)>
        run_install_plan = manager::run_install_plan;
    std::function<ZipInstall(const ZipArchive&, const PluginZipCheck&,
                             const std::filesystem::path& game_folder)>
        install_plugin_zip = manager::install_plugin_zip;
    std::function<bool(const std::filesystem::path& game_folder,
                       const std::filesystem::path& user_folder, const Diagnosis&,
                       const ModPluginRow&, std::string& error)>
        approve_mod_plugin = manager::approve_mod_plugin;
    std::function<CatalogFetch()> fetch_catalog = manager::fetch_catalog;
    // Takes the plugin by value, so the download works on its own object and does not depend on
    // the caller's catalog staying unchanged.
    std::function<ZipDownload(CatalogPlugin)> download_plugin_zip = manager::download_plugin_zip;

    // Game environment.
    std::function<std::filesystem::path()> manager_settings_path = net::manager_settings_path;
    std::function<std::filesystem::path()> find_steam_folder = manager::find_steam_folder;
    std::function<std::vector<std::filesystem::path>(const std::filesystem::path& steam)>
        find_steam_game_folders = manager::find_steam_game_folders;
    std::function<std::optional<std::filesystem::path>(std::string* gog_version)>
        find_gog_game_folder = manager::find_gog_game_folder;
    std::function<RunningGame(const std::filesystem::path&)> find_running_game =
        manager::find_running_game;
    // The cast spells out the exact signature to hold. std::function accepts callables of any
    // type, so from the bare name of an overloaded function it could not choose; with the cast,
    // the form with three parameters is taken.
    std::function<Diagnosis(const std::filesystem::path& game_folder,
                            const std::filesystem::path& user_folder,
                            const std::optional<BuildLookup>&)>
        diagnose_installation = static_cast<Diagnosis (*)(
            const std::filesystem::path&, const std::filesystem::path&,
            const std::optional<BuildLookup>&)>(manager::diagnose_installation);
    std::function<std::optional<LastStart>(const std::filesystem::path&)> read_last_start =
        manager::read_last_start;

    // The shell's ways out of the program: clipboard, Explorer, browser.
    std::function<bool(HWND, std::string_view)> copy_to_clipboard = manager::copy_to_clipboard;
    // Returns nothing, as does open_https_link, so the shell cannot learn from these calls whether
    // a window opened.
    std::function<void(const std::filesystem::path&)> explore_folder = manager::explore_folder;
    std::function<void(std::string_view)> open_https_link = manager::open_https_link;
    // The Start menu entry and the copy that removes the manager after it ends.
    std::function<std::filesystem::path()> start_menu_shortcut_path =
        manager::start_menu_shortcut_path;
    std::function<bool(const std::filesystem::path& shortcut, const std::filesystem::path& program,
                       std::string& error)>
        create_shortcut = manager::create_shortcut;
    std::function<void(const std::filesystem::path& shortcut, const std::filesystem::path& program)>
        remove_shortcut_if_ours = manager::remove_shortcut_if_ours;
    std::function<bool(const std::filesystem::path& target)> start_removal_copy =
        manager::start_removal_copy;
    // Whether the manager runs as administrator; then it starts no game.
    std::function<bool()> process_elevated = manager::process_elevated;

    // The Plugins page.
    std::function<void(ManagerApp&)> rebuild_plugins = &ManagerApp::rebuild_plugins;
    // Holds a pointer to a member function. std::function uses the first argument as the object,
    // so settle_pending_changes(app) runs app.settle_pending_changes().
    std::function<void(ManagerApp&)> settle_pending_changes = &ManagerApp::settle_pending_changes;
    std::function<int(const ui::PluginsView&)> count_waiting = ui::count_waiting;

    // The Benchmark page.
    std::function<bool(const BenchmarkTab&)> benchmark_busy = &BenchmarkTab::busy;
    // The tab comes first as the object, then the two arguments of the method itself. It is not
    // const here, unlike in benchmark_busy, because taking an outcome may change the tab.
    std::function<void(BenchmarkTab&, const std::filesystem::path& game_folder, const SendOutcome&)>
        take_send_outcome = &BenchmarkTab::take_send_outcome;
};

// The process-wide set the shell calls through.
Neighbours& neighbours();

}  // namespace trevn::manager
