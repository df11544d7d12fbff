#pragma once
// The worker thread of the model reload and the reload work on the game's main thread. The
// worker scans the mods' files, keeps the window and turns a reload request into a work item;
// the game's main thread runs the item between frames, while nothing else in the game touches
// its mesh types, and records the result.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "change_scan.h"
#include "plugin_state.h"
#include "reload_plan.h"
#include "reload_steps.h"
#include "watched_mods.h"

namespace model_reload {

// A reload handed to the game's main thread, owned by reload_work once it is queued.
struct WorkItem {
    PluginState* state = nullptr;
    // The commands taken as the scan the plan was made from began: the reload answers the
    // reload commands among them. One taken since may follow a save that scan did not read.
    std::uint64_t answers_up_to = 0;
    Stamps stamps;  // the baseline once the reload ran: the scan the plan was made from
    std::vector<Step> steps;
    std::vector<WatchedMod> mods;  // a step's mod index is a place in this list
    // The changed files against `stamps` at that scan, made on the worker so that the game's
    // frame only moves them in; `scan_number` says which scan they belong to.
    std::vector<ChangedFile> changed_after;
    std::uint64_t scan_number = 0;
    // For each step of type 5, the baseline's stamp of its file before this reload (none for a
    // file new since): a .gfx file the reload leaves for later keeps it.
    std::vector<std::optional<FileStamp>> gfx_baselines;
    // The new baseline, made from `stamps`, and after the swap the old one, which the worker
    // frees.
    std::shared_ptr<const Stamps> swapped_baseline;
};

// Changed files one reload takes: a modder saves a few at a time; beyond this the reload takes
// the first ones, with a warning, and the rest stay listed for the next reload, so that one
// reload stays within a frame of the game.
inline constexpr std::size_t kMaxFilesPerReload = 300;

// The plan of at most kMaxFilesPerReload of the changed files (a warning names the cap when
// there are more), with the baseline it leaves and the files that stay changed after it.
// Needs the state mutex.
void plan_item(const WatchState& watch, WorkItem& item);

// A .gfx file whose step the reload's budget, spent by the files before it, left unread:
// its stamp goes back to the one of the baseline before the reload, and it stays listed
// among the changed files, so that the next reload takes it.
void keep_deferred_files_changed(const ReloadResult& result, WorkItem& item);

// Starts the worker thread once per process; logs a warning when it cannot.
void start_worker(PluginState& state);
// The worker's body: a pass after every wake-up, and a second after the end of the last pass.
[[noreturn]] void worker_thread(PluginState& state);
// What the worker does when its wait ends at `now`, `woken` or not: a pass when woken or when
// a second has passed since the last one ended. Answers when the next wait ends, on the
// state's clock.
std::chrono::steady_clock::time_point worker_round(PluginState& state, bool woken,
                                                   std::chrono::steady_clock::time_point now);
// One pass of the worker at the time `now`; the control thread is woken for the answers it
// made.
void worker_pass(PluginState& state, std::chrono::steady_clock::time_point now);

// The watched mods found once, their files scanned and the changed files made anew;
// `with_current` runs under the state mutex as the scan becomes the current one.
void refresh_files(PluginState& state, std::function<void()> with_current = {});
// A reload request: answered at once, or queued as reload_work.
void reload_command(PluginState& state);
// Queued with run_on_main_thread; `context` is the WorkItem, which it destroys.
void reload_work(void* context) noexcept;

// The steps' access to the item's files: the mods' folders, then the game's folder.
ReloadInput make_reload_input(const WorkItem& item, const std::wstring& game_folder);

// The answer of a finished reload: "done" or "faulted", then each line, each ending in "\n";
// what the mods wrote into a line is escaped, so that it stays one line.
std::string reload_answer(bool faulted, const std::vector<std::string>& lines);

}  // namespace model_reload
