#pragma once
// The watched files saved since the last reload, and the refresh that keeps them current.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "change_scan.h"
#include "file_kinds.h"
#include "trevn/trevn.h"
#include "watched_mods.h"

namespace model_reload {

struct ChangedFile {
    std::uint64_t mod = 0;  // index of the watched mod
    std::string path;       // relative to the mod's folder, as the scan spelled it
    FileKind kind = FileKind::model_texture;
    friend bool operator==(const ChangedFile&, const ChangedFile&) = default;
};

// The files of `current` that are new or differ from `baseline`, by kind, then by path with
// ASCII case ignored; equal ones keep their scan order. Files gone since are not listed.
std::vector<ChangedFile> changed_files(const Stamps& baseline, const Stamps& current);

// What the refresh keeps; the caller's state mutex guards all of it.
struct WatchState {
    bool mods_known = false;
    WatchedMods watched;
    std::vector<std::string> mod_names;
    std::size_t note_count = 0;  // enabled mods that cannot be watched
    bool baseline_taken = false;
    bool over_limit = false;
    // Replaced whole, never changed in place: the worker compares a scan with it without the
    // mutex, holding its own reference, while a reload's end may put another in its place.
    std::shared_ptr<const Stamps> baseline = std::make_shared<const Stamps>();
    Stamps current;
    std::uint64_t scan_number = 0;  // counts the scans that replaced `current`
    std::vector<ChangedFile> changed;
};

struct RefreshHost {
    std::function<std::filesystem::path()> user_folder;
    std::function<void(TrevnLogLevel level, const std::string& line)> log;
    std::size_t limit = kScanLimit;
    // For tests: called on the refresh's thread at the moments the state mutex must be free,
    // as it compares a scan with the baseline ("compare") and as it lets the replaced scan and
    // list go ("free"). Empty in the game.
    std::function<void(const char* moment)> probe;
    // Called with the state mutex held, the moment the scan's stamps and changed files have
    // become the current ones: what must agree with them (an answer, a reload's plan) is made
    // here, before a reload's end on the game's main thread can move the baseline again.
    std::function<void()> with_current;
};

// Finds the watched mods once (logging every note and the list), scans them, takes the
// baseline at the first scan and recomputes the changed files. Runs without the mutex held
// and takes it only for short copies and swaps: the comparison and the freeing of the last
// scan happen outside it.
void refresh(std::mutex& state_mutex, WatchState& state, const RefreshHost& host);

}  // namespace model_reload
