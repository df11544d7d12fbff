// One benchmark start: the game's environment block, the process, the loader's start record
// followed through the start, the close request and the end of a game that does not quit,
// and what the start left behind.
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <set>

#include "core/base/text.h"
#include "core/base/unique_handle.h"
#include "core/plan/crash_summaries.h"
#include "manager/benchmark/series_runner.h"
#include "manager/environment/process_list.h"
#include "ui/i18n/texts.h"

namespace trevn::manager {
namespace {

using Clock = SeriesRunner::Clock;

// The text before the first '=' that is not the first character: Windows' per-drive entries
// ("=C:=C:\games") keep their leading '=' in the name.
std::wstring_view entry_name(std::wstring_view entry) {
    // An entry without such a '=' is its own name, since substr with npos takes the whole text.
    return entry.substr(0, entry.find(L'=', 1));
}

struct CloseRequest {
    DWORD process_id = 0;
};

// Returning TRUE keeps the enumeration going, so all matching windows are asked. The message is
// posted, not sent, so a hung window cannot block the caller.
BOOL CALLBACK ask_to_close(HWND window, LPARAM context) {
    const auto* request = reinterpret_cast<const CloseRequest*>(context);
    DWORD owner_process = 0;
    GetWindowThreadProcessId(window, &owner_process);
    if (owner_process == request->process_id && GetWindow(window, GW_OWNER) == nullptr) {
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
    return TRUE;
}

// Asks every top-level window of the process without an owner to close, as a player
// closing the game would.
void post_close(DWORD process_id) {
    CloseRequest request{process_id};
    // EnumWindows returns after the last callback, so the pointer to the local request stays valid
    // throughout.
    EnumWindows(ask_to_close, reinterpret_cast<LPARAM>(&request));
}

// The participants of the record that loaded and are not done yet, in record order.
std::vector<std::string> still_measuring(const StartRecord& record) {
    std::vector<std::string> ids;
    for (const StartRecordPlugin& plugin : record.plugins) {
        if (plugin.state == "loaded" && plugin.participant && !plugin.done)
            ids.push_back(plugin.id);
    }
    return ids;
}

// The first crash report that was not there before the start, as the series keeps it.
std::optional<StartCrash> new_crash(const std::filesystem::path& folder,
                                    const std::vector<std::string>& before, bool has_record) {
    // New means absent from the names listed before the launch. The first new name in list order
    // decides: if its summary cannot be read, no crash is reported.
    const std::set<std::string> known(before.begin(), before.end());
    for (const std::string& name : list_crash_reports(folder)) {
        if (known.count(name) != 0) continue;
        const std::optional<CrashSummary> summary = read_crash_summary(folder, name);
        if (!summary) return std::nullopt;
        StartCrash crash;
        crash.attribution = summary->level;
        if (!summary->plugins_involved.empty()) crash.plugin = summary->plugins_involved.front();
        // Without a start record the game is taken not to have reached the menu, even if the
        // report does not say so.
        crash.before_menu = summary->before_game_ready || !has_record;
        return crash;
    }
    return std::nullopt;
}

bool passed(Clock::time_point now, Clock::time_point since, std::int64_t limit_ms) {
    return now - since > std::chrono::milliseconds(limit_ms);
}

}  // namespace

std::wstring current_environment_block() {
    std::wstring block;
    if (wchar_t* current = GetEnvironmentStringsW()) {
        // Each entry ends with a NUL and an empty one ends the block, so the walk stops on the
        // final NUL and the copy takes it along: "A=1", NUL, "B=2", NUL, NUL is 9 characters. If
        // Windows gives no block, the result is empty.
        const wchar_t* end = current;
        while (*end != L'\0') end += std::wcslen(end) + 1;
        block.assign(current, static_cast<std::size_t>(end - current) + 1);
        FreeEnvironmentStringsW(current);
    }
    return block;
}

// Inherited SteamAppId and TREVN_BENCHMARK entries are dropped first, so the new block holds one
// value for this start and, without steam, no SteamAppId at all. An empty current block still
// gives a valid one.
std::wstring start_environment(std::wstring_view current_block, std::int32_t arm,
                               std::string_view plugin_id, bool steam) {
    std::vector<std::wstring> entries;
    while (!current_block.empty()) {
        const std::size_t end = current_block.find(L'\0');
        const std::wstring_view entry = current_block.substr(0, end);
        if (entry.empty()) break;
        const std::wstring_view name = entry_name(entry);
        if (!same_name_ignoring_case(name, L"SteamAppId") &&
            !same_name_ignoring_case(name, L"TREVN_BENCHMARK")) {
            entries.emplace_back(entry);
        }
        if (end == std::wstring_view::npos) break;
        current_block.remove_prefix(end + 1);
    }
    if (steam) entries.emplace_back(L"SteamAppId=236850");
    // Gives for example TREVN_BENCHMARK=without:my_plugin.
    entries.push_back(L"TREVN_BENCHMARK=" + wide_from_utf8(arm_name(arm)) + L":" +
                      wide_from_utf8(plugin_id));
    // The order Windows keeps a block in.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const std::wstring& a, const std::wstring& b) {
                         // The names are copied because entry_name returns a view into the entry
                         // with no NUL at its end, which _wcsicmp needs.
                         return _wcsicmp(std::wstring(entry_name(a)).c_str(),
                                         std::wstring(entry_name(b)).c_str()) < 0;
                     });
    std::wstring block;
    for (const std::wstring& entry : entries) {
        block += entry;
        block += L'\0';
    }
    // The extra NUL after the last entry's own marks the end of the block.
    block += L'\0';
    return block;
}

// Blocks until the game has ended or the series is aborted, and reports its progress through the
// runner. The outcome is gathered after the game's end; a failed launch or an abort returns it
// empty.
StartOutcome run_start(SeriesRunner& runner, std::int32_t arm,
                       const SeriesEnvironment& environment_at_series_start) {
    const SeriesRunnerConfig& config = runner.config();
    StartOutcome outcome;
    runner.set_phase(kPhaseStarting, Clock::now());
    const std::filesystem::path crashes = config.game_folder / L"trevn" / L"crashes";
    const std::filesystem::path record_path =
        config.game_folder / L"trevn" / L"data" / L"trevn" / L"benchmark-start.json";
    // Must be taken before the launch, or a crash report of this start would pass for an old one.
    const std::vector<std::string> crashes_before = list_crash_reports(crashes);

    std::wstring environment =
        start_environment(current_environment_block(), arm, config.plugin_id, config.steam);
    // Kept in a writable string because CreateProcessW may modify the command line it is given.
    std::wstring command = L"\"" + config.exe_path.wstring() + L"\"";
    const std::wstring folder = config.game_folder.wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION created{};
    // The flag is required with a wide-character block; without it Windows would read the block as
    // ANSI text.
    if (!CreateProcessW(config.exe_path.c_str(), command.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT, environment.data(), folder.c_str(), &startup,
                        &created)) {
        // Read before anything else, as later calls may overwrite the last error.
        const DWORD error = GetLastError();
        runner.locked()->error = i18n::format("eu4.exe could not be started (Windows error {0})",
                                              {std::to_string(error)});
        return outcome;
    }
    UniqueHandle process(created.hProcess);
    CloseHandle(created.hThread);
    const DWORD process_id = created.dwProcessId;
    // Windows reuses process ids, so the creation time goes with the id to tell this process from
    // an earlier one.
    const std::uint64_t creation = process_creation_time(process.get());
    const Clock::time_point launch = Clock::now();
    runner.set_phase(kPhaseLoading, launch);

    std::optional<Clock::time_point> ready;
    std::optional<Clock::time_point> close_asked;
    bool ended = false;  // the record said "end": it is not read again
    // The wait is also the poll interval: a timeout means the game still runs, and its exit ends
    // the loop at once.
    while (WaitForSingleObject(process.get(), config.poll_ms) == WAIT_TIMEOUT) {
        if (runner.locked()->abort_flag) return outcome;  // the game keeps running
        if (!ended && config.before_record_read) config.before_record_read();
        const Clock::time_point now = Clock::now();
        if (!ended) {
            if (const std::optional<StartRecord> record =
                    read_start_record_file(record_path, process_id, creation)) {
                const bool first = !ready;
                // The first readable record marks the game as ready, and the quit wait runs from
                // this moment, not from the launch.
                if (first) ready = now;
                ended = record->write == "end";
                if (ended) {
                    // Straight to quitting when the first record read is already the last.
                    runner.set_phase(kPhaseQuitting, now);
                } else {
                    const SeriesRunner::Locked state = runner.locked();
                    if (first) {
                        state->phase = kPhaseReady;
                        state->phase_started = now;
                    }
                    // After the close request the phase is no longer kPhaseReady, so records still
                    // being read leave the measuring list alone.
                    if (state->phase == kPhaseReady) state->measuring = still_measuring(*record);
                }
            }
        }
        // Three limits follow one another: launch to first record, first record to close request,
        // close request to termination. Plugins still measuring do not extend them, and a game
        // whose record said "end" but which stays open is asked to close as well.
        if (!ready) {
            if (passed(now, launch, config.ready_limit_ms)) {
                TerminateProcess(process.get(), 1);
                outcome.timed_out = true;
                break;
            }
        } else if (!close_asked) {
            if (passed(now, *ready, config.quit_wait_ms)) {
                post_close(process_id);
                close_asked = now;
                runner.set_phase(kPhaseQuitting, now);
            }
        } else if (passed(now, *close_asked, config.kill_wait_ms)) {
            TerminateProcess(process.get(), 1);
            outcome.quit_failed = true;
            break;
        }
    }
    // TerminateProcess returns before the process is gone, so its end is awaited for up to 10
    // seconds. After a normal exit this returns at once.
    WaitForSingleObject(process.get(), 10000);
    process.reset();

    // Read once more because the game may have written its last record after the final poll.
    outcome.record = read_start_record_file(record_path, process_id, creation);
    outcome.crash = new_crash(crashes, crashes_before, outcome.record.has_value());
    if (config.environment) {
        // Compared with the state at the start of the series, not of this start. The outcome
        // carries just the flag, which makes classify_start discard the start; the description
        // goes to the runner.
        std::string change = what_changed(environment_at_series_start, config.environment());
        if (!change.empty()) {
            outcome.environment_changed = true;
            runner.locked()->changed = std::move(change);
        }
    }
    return outcome;
}

}  // namespace trevn::manager
