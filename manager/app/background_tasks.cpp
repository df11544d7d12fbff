// The background tasks of the application object: the game-folder snapshot, the release
// check and the catalog download, and the watch of the running game.
#include <exception>

#include "manager/app/manager_app.h"
#include "manager/neighbours.h"
#include "manager/shell/shell.h"

namespace trevn::manager {
namespace {

using namespace std::chrono_literals;

// A running game is looked for at most this often.
constexpr auto kRunningCheckInterval = 1500ms;

template <class T>
bool finished(const std::future<T>& task) {
    return task.valid() && task.wait_for(0s) == std::future_status::ready;
}

// The text of a task's failure, for the error field of its record.
std::string task_error_text(std::exception_ptr error) {
    std::string what = "?";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    return i18n::format("unexpected error: {0}", {what});
}

ManagerApp::Snapshot problem_snapshot(const std::filesystem::path& folder, std::string problem) {
    ManagerApp::Snapshot snapshot;
    snapshot.game.folder = folder;
    snapshot.game.problem = std::move(problem);
    return snapshot;
}

}  // namespace

void ManagerApp::refresh() {
    if (game_folder.empty() || !package) return;
    // The worker reads the folder the new one would read: wait for it; its result is dropped.
    if (refresh_task.valid()) refresh_task.wait();
    SnapshotInput input{game_folder, &*package, own_path, build_override.value_or("")};
    // Nothing a worker throws may end the manager: the task answers a record either way.
    refresh_task = std::async(std::launch::async, [input = std::move(input)] {
        try {
            return build_snapshot(input);
        } catch (...) {
            return problem_snapshot(input.game_folder, task_error_text(std::current_exception()));
        }
    });
}

ManagerApp::Snapshot ManagerApp::build_snapshot(const SnapshotInput& input) {
    Snapshot snapshot;
    snapshot.game = neighbours().check_game_folder(input.game_folder);
    snapshot.manager_in_folder =
        !input.own_path.empty() && in_folder(input.own_path, input.game_folder);
    if (!snapshot.game.problem.empty()) return snapshot;
    if (!input.build_override.empty()) snapshot.game.build_id = input.build_override;
    if (input.package != nullptr) {
        snapshot.install_state =
            neighbours().inspect_installation(*input.package, input.game_folder, input.own_path);
    }
    const std::filesystem::path trevn = input.game_folder / L"trevn";
    std::error_code error;
    if (std::filesystem::is_directory(trevn, error)) {
        std::optional<BuildLookup> lookup;
        if (!input.build_override.empty()) {
            lookup = [build = input.build_override](std::string_view) { return build; };
        }
        snapshot.diagnosis = neighbours().diagnose_installation(input.game_folder, {}, lookup);
    }
    snapshot.last_start =
        neighbours().read_last_start(trevn / L"data" / L"trevn" / L"last-start.toml");
    snapshot.crash_reports = list_crash_reports(trevn / L"crashes");
    return snapshot;
}

void ManagerApp::poll_tasks() {
    // Task bodies answer records, but a result that is an exception all the same becomes
    // that task's error rather than the end of the manager.
    if (finished(refresh_task)) {
        try {
            snapshot = refresh_task.get();
        } catch (...) {
            snapshot = problem_snapshot(game_folder, task_error_text(std::current_exception()));
        }
        ++snapshot_generation;
        crash_summaries.clear();
        plugin_texts.clear();
        follow_folder_language(game_folder);
        neighbours().rebuild_plugins(*this);
    }
    if (finished(release_task)) {
        try {
            release = release_task.get();
        } catch (...) {
            release = net::ReleaseCheck{};
            release->error = task_error_text(std::current_exception());
        }
    }
    if (finished(catalog_task)) {
        CatalogFetch fetch;
        try {
            fetch = catalog_task.get();
        } catch (...) {
            fetch.error = task_error_text(std::current_exception());
        }
        catalog_error = fetch.error;
        // A failed download keeps the catalog shown.
        if (fetch.plugins) {
            catalog = std::move(fetch.plugins);
            catalog_from_network = true;
        }
    }
    // A finished download fills the zip dialog (or a message): taken once no dialog is open or
    // waiting, so that it replaces neither the dialog the player reads nor what it shows.
    if (finished(download_task) && !dialog_busy()) {
        ZipDownload download;
        try {
            download = download_task.get();
        } catch (...) {
            download.error = task_error_text(std::current_exception());
        }
        finish_download(std::move(download));
    }
    if (!game_folder.empty() && !build_override) watch_running_game();

    const bool busy = neighbours().benchmark_busy(benchmark);
    if (benchmark_was_busy && !busy) refresh();
    benchmark_was_busy = busy;
}

void ManagerApp::watch_running_game() {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_running_check <= kRunningCheckInterval) return;
    last_running_check = now;
    const bool was_running = game_running;
    const RunningGame found = neighbours().find_running_game(game_folder);
    game_running = found.running;
    running_elsewhere = found.elsewhere;
    if (game_running) {
        launcher_notice = false;
        trevn_missed = false;
        if (found.started_at != 0) game_started_at = found.started_at;
        // A start that left no record: what the pages showed as pending now is in effect.
        if (!was_running && snapshot && !snapshot->last_start) {
            neighbours().settle_pending_changes(*this);
        }
        return;
    }
    if (!was_running) return;
    const bool busy = neighbours().benchmark_busy(benchmark);
    if (!busy && !benchmark_was_busy && snapshot && snapshot->install_state &&
        snapshot->install_state->state == InstallState::installed) {
        // The loader writes its log at every start: one older than the game did not run.
        const std::optional<std::uint64_t> written =
            file_write_time(std::filesystem::path(game_folder) / L"trevn" / L"trevn.log");
        trevn_missed = game_started_at != 0 && (!written || *written < game_started_at);
    } else {
        trevn_missed = false;
    }
    game_started_at = 0;
    if (!busy) refresh();
}

void ManagerApp::start_online_checks() {
    // A check or fetch still running answers for this start too: nothing is asked twice.
    if (release_task.valid() || catalog_task.valid()) return;
    release_task = std::async(std::launch::async, [] {
        try {
            return run_release_check();
        } catch (...) {
            net::ReleaseCheck check;
            check.error = task_error_text(std::current_exception());
            return check;
        }
    });
    catalog_with_release_check = true;
    catalog_task = std::async(std::launch::async, [] {
        try {
            return neighbours().fetch_catalog();
        } catch (...) {
            CatalogFetch fetch;
            fetch.error = task_error_text(std::current_exception());
            return fetch;
        }
    });
}

void ManagerApp::answer_release_question(bool check) {
    settings.asked_releases = true;
    settings.check_releases = check;
    std::string error;  // settings_error() keeps it for the banner
    settings.save(error);
    if (check) start_online_checks();
}

bool ManagerApp::changes_locked() const {
    return game_running || refresh_task.valid() || neighbours().benchmark_busy(benchmark);
}

}  // namespace trevn::manager
