#pragma once
#include <windows.h>

#include <cstdint>
#include <future>
#include <optional>
#include <string>

#include "manager/environment/game_folder.h"
#include "manager/install/package.h"
#include "ui/i18n/texts.h"
#include "ui/plugins_view.h"

namespace trevn::manager {

// The manager's one application object: every page and dialog is an operation of it and
// every piece of state between frames is one of its fields.
struct ManagerApp {
    // The managed game folder as one refresh found it, built off the window thread.
    struct Snapshot {
        GameFolder folder;
    };

    ManagerApp(HWND window, std::optional<Package> package, std::string package_error,
               std::wstring game_folder, std::optional<std::string> build_override);
    ManagerApp(const ManagerApp&) = delete;
    ManagerApp& operator=(const ManagerApp&) = delete;

    HWND window;
    std::optional<Package> package;
    std::string package_error;
    std::wstring own_path;
    std::wstring game_folder;
    std::optional<Snapshot> snapshot;
    std::uint64_t snapshot_generation = 0;
    std::future<Snapshot> refresh_task;
    std::optional<ui::PluginsView> plugins_view;
    ui::PluginsTab plugins_tab;
    std::string dialog_request;
    std::optional<std::string> build_override;
    std::string page = "Trevn";  // the selected page by its English label
    bool quit_requested = false;

    // One frame of the whole window's UI.
    void draw_frame();
    // A file dropped on the window.
    void on_dropped_file(const std::wstring& path);

    // Whether a refresh is running or a chosen folder still waits for its first snapshot.
    bool refresh_pending() const;

    // The Plugins page.
    void draw_plugins_confirm();
    void draw_plugins_page();
    void rebuild_plugins();
    void settle_pending_changes();

private:
    void start_refresh();
    void poll_tasks();
    void draw_sidebar(float width);
    void draw_page();
};

// The page labels in the sidebar's order.
inline constexpr const char* kPageLabels[] = {
    i18n::text_key("Trevn"),     i18n::text_key("Plugins"), i18n::text_key("Catalog"),
    i18n::text_key("Benchmark"), i18n::text_key("Crashes"), i18n::text_key("Log"),
    i18n::text_key("About")};

}  // namespace trevn::manager
