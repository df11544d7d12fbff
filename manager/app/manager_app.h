#pragma once
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/formats/language.h"
#include "core/formats/translations.h"
#include "core/image/last_start.h"
#include "core/plan/crash_summaries.h"
#include "manager/benchmark/benchmark_tab.h"
#include "manager/environment/diagnosis.h"
#include "manager/environment/game_folder.h"
#include "manager/environment/problem_report.h"
#include "manager/install/catalog.h"
#include "manager/install/install_plan.h"
#include "manager/install/package.h"
#include "manager/install/plugin_zip.h"
#include "manager/install/zip_archive.h"
#include "net/release_check.h"
#include "manager/plugins/plugin_rows.h"
#include "manager/settings/manager_settings.h"
#include "ui/i18n/texts.h"
#include "ui/log_line.h"
#include "ui/plugins_model.h"

namespace trevn::manager {

struct NavItem;

// The manager's one application object: every page and dialog is an operation of it and
// every piece of state between frames is one of its fields. Window thread only; background
// work comes back through the futures, which poll_tasks() takes once a frame.
struct ManagerApp {
    // The managed game folder as one refresh found it, built off the window thread and
    // replaced as a whole.
    struct Snapshot {
        GameFolder game;
        std::optional<InstallState> install_state;  // only for a usable folder
        std::optional<Diagnosis> diagnosis;         // only when the folder holds trevn/
        std::optional<LastStartRecord> last_start;        // only when last-start.toml was read
        std::vector<std::string> crash_reports;     // names, newest first
        // This manager runs from the game folder (by file identity); taken here, not per frame.
        bool manager_in_folder = false;
    };

    // What a refresh's worker gets: copies, and the package, which never changes.
    struct SnapshotInput {
        std::filesystem::path game_folder;
        const Package* package = nullptr;
        std::filesystem::path own_path;
        std::string build_override;  // empty when there is none
    };

    // What installed_summary() answers.
    struct InstalledSummary {
        std::vector<InstalledPlugin> plugins;  // of trevn/plugins with a readable manifest
        std::vector<std::string> mod_plugins;  // ids of the plugins enabled mods carry
        std::string loader_version;            // empty unless the loader is installed
        std::string build_id;
    };

    // A plugin folder and a language code: the key of a plugin's cached translations.
    using PluginTextKey = std::pair<std::wstring, std::string>;

    ManagerApp(HWND window, std::optional<Package> package, std::string package_error,
               std::wstring game_folder, std::optional<std::string> build_override);
    ManagerApp(const ManagerApp&) = delete;
    ManagerApp& operator=(const ManagerApp&) = delete;

    // The package comes before every task future: workers read it until their future is
    // destroyed, and members are destroyed in reverse order.
    HWND window;
    std::optional<Package> package;
    std::string package_error;
    std::wstring own_path;
    ManagerSettings settings;
    BenchmarkTab benchmark;
    bool benchmark_was_busy = false;
    std::vector<std::filesystem::path> steam_folders;
    std::optional<std::filesystem::path> gog_folder;
    std::wstring game_folder;
    bool gog_install = false;
    std::wstring steam_start_folder;  // the Steam folder Steam starts instead of this one
    // Running as administrator (after "Restart as administrator"): the manager does what the
    // player asked of it and starts no game, so that neither the game nor any plugin runs
    // with those rights.
    bool elevated = false;
    bool launcher_notice = false;     // Play opened the GOG launcher
    std::optional<Snapshot> snapshot;
    std::uint64_t snapshot_generation = 0;
    std::future<Snapshot> refresh_task;
    bool game_running = false;
    std::chrono::steady_clock::time_point last_running_check{};
    std::uint64_t game_started_at = 0;  // file time of the newest game process seen running
    std::vector<std::filesystem::path> running_elsewhere;
    bool trevn_missed = false;  // the game ran and ended without the loader writing its log
    std::wstring start_menu_checked_for;
    bool start_menu_entry = false;
    bool plan_uninstall = false;
    std::optional<InstallPlan> plan;
    bool replace_other_loader = false;
    bool remove_data = false;
    bool restore_backup = false;
    std::optional<ZipArchive> zip_archive;
    std::string zip_name;
    std::optional<PluginZipCheck> zip_check;
    bool install_anyway = false;
    std::optional<ui::PluginsView> plugins_view;
    std::vector<PluginRecord> plugin_records;  // index for index with plugins_view's rows
    ui::PluginsTab plugins_tab;
    // The text typed in a string or key setting's editor, by "<row id>/<setting key>".
    std::map<std::string, std::string> setting_buffers;
    std::map<PluginTextKey, TranslationsResult> plugin_texts;
    std::string selected_crash;
    std::string dialog_request;  // a dialog asked for on the command line
    std::map<std::string, std::optional<CrashSummary>> crash_summaries;
    std::string crash_text;
    std::string log_text;
    std::vector<ui::LogLine> log_lines;  // views into log_text
    ui::LogFilters log_filters;
    std::optional<std::vector<CatalogPlugin>> catalog;
    std::string catalog_error;
    bool catalog_from_network = false;
    bool catalog_with_release_check = false;
    std::future<CatalogFetch> catalog_task;
    std::optional<CatalogPlugin> download_entry;
    std::future<ZipDownload> download_task;
    bool open_download = false;
    std::future<net::ReleaseCheck> release_task;
    std::optional<net::ReleaseCheck> release;
    std::string message_title;
    std::string message_text;
    bool message_offers_admin = false;
    bool open_message = false;
    bool open_plan = false;
    bool open_zip = false;
    bool open_approve = false;
    std::optional<ModPluginRow> approve_candidate;
    bool quit_after_message = false;
    std::optional<std::string> build_override;
    std::string page = "Trevn";  // the selected page by its English label
    bool log_previous_start = false;
    bool log_shows_report = false;
    bool report_copied = false;
    bool quit_requested = false;  // the window closes after this frame; stays set

    // One frame of the whole window's UI.
    void draw_frame();
    // A file dropped on the window, its whole path.
    void on_dropped_file(const std::wstring& path);
    // The longest dropped path taken, in UTF-16 units.
    static constexpr std::size_t kLongestDroppedPath = 1040;

    // Background tasks and the snapshot.
    void refresh();
    static Snapshot build_snapshot(const SnapshotInput& input);
    void poll_tasks();
    void start_online_checks();
    void answer_release_question(bool check);
    bool changes_locked() const;
    // A refresh runs, or a chosen folder still waits for its first snapshot.
    bool refresh_pending() const;

    // The game folder.
    void set_game_folder(const std::wstring& folder);
    void draw_folder_dialog();
    void follow_folder_language(const std::wstring& folder);

    // Sidebar, pages and banner.
    void draw_layout(bool narrow);
    void draw_page();
    void draw_status_banner();
    void draw_benchmark_page();
    void draw_benchmark_tab();
    std::string steam_elsewhere_text() const;
    bool play_disabled() const;
    // Why an elevated manager starts no game.
    std::string elevated_text() const;
    std::string play_hover_text(bool narrow) const;
    // The game folder and, when the snapshot names it, eu4.exe's build: the folder line's
    // hover text.
    std::string folder_hover_text() const;
    // "Steam" or "GOG", then the build's short name when the snapshot names a build.
    std::string folder_line_text() const;
    bool folder_problem() const;

    // Dialogs and what pages share.
    void draw_dialogs();
    // A dialog is open or waits to open: what would fill another waits too.
    bool dialog_busy() const;
    void show_message(std::string title, std::string text);
    // The message dialog for a failure; a refusal of access by Windows adds the note and the
    // offer to restart as administrator.
    void show_failure(std::string title, std::string text, bool access_refused);
    // Checks once more, right before a change, whether the game runs from the folder; when it
    // does, the pages lock and the message says that nothing changed.
    bool game_started_meanwhile();
    void open_plan_dialog(bool uninstall);
    void check_zip(ZipArchive archive, std::string name, const CatalogPlugin* entry);
    InstalledSummary installed_summary() const;
    std::vector<const CatalogPlugin*> catalog_updates() const;
    const std::string& plugin_text(const std::wstring& plugin_folder, const std::string& english);
    void set_log_text(std::string text);

    // Pages and dialogs of their own.
    void draw_trevn_page();
    void draw_catalog_page();
    void draw_crashes_page();
    void draw_log_page();
    void draw_about_page();
    void draw_plan_dialog();
    void draw_zip_dialog();
    void draw_download_dialog();
    void draw_approve_dialog();
    void finish_download(ZipDownload download);
    void run_plan();
    void open_plugin_zip(const std::filesystem::path& path);
    void install_checked_zip();
    // The approve dialog's "Approve": writes the approval of approve_candidate.
    void approve_selected();

    // What the Catalog page's buttons do.
    void get_current_list();
    void ask_download(const CatalogPlugin& entry);
    void start_download();

    // The Crashes page: the crash folder, a report's cached summary, and the selection, which
    // follows the listed reports and loads the selected report's text.
    std::filesystem::path crash_folder() const;
    const std::optional<CrashSummary>& crash_summary(const std::string& name);
    void select_crash(const std::string& name);
    void follow_crash_selection();

    // The Log page: the read of the chosen log, a source button pressed, whether a source is
    // drawn selected, and the problem report with the facts it is made of.
    void read_log();
    void press_log_source(bool previous);
    bool log_source_selected(bool previous) const;
    void copy_problem_report();
    ProblemReportFacts problem_report_facts() const;
    std::string problem_report() const;

    // The About page's "Check now".
    void start_release_check();

    // The Plugins page and the host of its tab.
    class PluginsHost;
    void draw_plugins_confirm();
    void draw_plugins_page();
    // The rows again from the snapshot, with the values in effect carried over.
    void rebuild_plugins();
    // The starting game applies what the files say: nothing waits for a next start.
    void settle_pending_changes();
    void apply_plugin_edits(const std::vector<ui::Edit>& edits, ui::OnRefusal on_refusal);
    // Checks and writes one row's values file; false when nothing was written.
    bool save_plugin_settings(std::size_t row);
    void draw_setting_editor(std::size_t row, std::size_t setting);
    void draw_plugin_facts(std::size_t row);
    void draw_mod_state(std::size_t row);
    void draw_plugin_notes(std::size_t row);
    void draw_playset_note();
    void ask_remove(const std::string& folder);
    void remove_plugin_folder(const std::string& folder);
    // The player's way out of a values file that cannot be used: after a confirmation it is
    // removed, and the plugin's settings are its defaults again.
    void ask_reset_values_file(std::size_t row);
    void reset_values_file(const std::string& plugin, const std::filesystem::path& path);
    // Why a plugin's settings cannot be changed while its values file cannot be used.
    std::string values_file_notice(const PluginRecord& record) const;
    void revoke_mod_approval(const ModPluginRow& plugin);
    // The diagnosis the page works from: present and not failed, else null.
    const Diagnosis* usable_diagnosis() const;

private:
    void draw_folder_candidate(const char* store, const std::filesystem::path& folder,
                               bool& first_row);
    void draw_nav_entry(NavItem entry, bool locked, bool narrow);
    void draw_play_button(bool narrow, float pad);
    void draw_folder_line(bool narrow, float pad);
    void draw_message_dialog();
    void serve_dialog_request();
    void watch_running_game();
};

// The page labels in the sidebar's order.
inline constexpr const char* kPageLabels[] = {
    i18n::text_key("Trevn"),     i18n::text_key("Plugins"), i18n::text_key("Catalog"),
    i18n::text_key("Benchmark"), i18n::text_key("Crashes"), i18n::text_key("Log"),
    i18n::text_key("About")};

// The build id's short name for the sidebar: the game version of an id "eu4-<version>-...",
// any other id whole.
std::string build_short_name(std::string_view build_id);

// The spellings of a folder that a text may use: its long form (the path as given when that
// cannot be found) and its short 8.3 form when that differs; none for an empty path.
std::vector<std::filesystem::path> folder_spellings(const std::filesystem::path& folder);

// A crash report's summary as the Crashes page reads it: none when its .json is missing, too
// large, or not a JSON object.
std::optional<CrashSummary> read_page_crash_summary(const std::filesystem::path& folder,
                                                    const std::string& name);

// The upload's answer that the command line's "send-<name>" stands for: "unreadable", or an
// HTTP status with an optional "-tomorrow".
SendOutcome made_up_send_outcome(std::string_view name);

}  // namespace trevn::manager
