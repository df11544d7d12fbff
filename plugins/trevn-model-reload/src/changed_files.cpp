#include "changed_files.h"

#include <algorithm>

#include "core/base/text.h"

namespace model_reload {

std::vector<ChangedFile> changed_files(const Stamps& baseline, const Stamps& current) {
    std::vector<ChangedFile> changed;
    // Both maps are in key order: one walk over the two, as this runs on the game's main
    // thread after a reload.
    auto before = baseline.begin();
    for (const auto& [key, stamp] : current) {
        while (before != baseline.end() && before->first < key) ++before;
        if (before != baseline.end() && before->first == key && before->second == stamp) continue;
        if (const std::optional<FileKind> kind = classify_file(key.second)) {
            changed.push_back({key.first, key.second, *kind});
        }
    }
    std::stable_sort(changed.begin(), changed.end(),
                     [](const ChangedFile& a, const ChangedFile& b) {
                         if (a.kind != b.kind) return a.kind < b.kind;
                         return less_ignoring_case(a.path, b.path);
                     });
    return changed;
}

void refresh(std::mutex& state_mutex, WatchState& state, const RefreshHost& host) {
    bool known = false;
    std::vector<WatchedMod> mods;
    {
        const std::lock_guard lock(state_mutex);
        known = state.mods_known;
        if (known) mods = state.watched.mods;
    }
    if (!known) {
        WatchedMods watched = watched_mods(host.user_folder());
        std::vector<std::string> names;
        for (const WatchedMod& mod : watched.mods) names.push_back(mod.name);
        if (host.log) {
            for (const std::string& note : watched.notes) host.log(TREVN_LOG_WARNING, note);
            for (std::size_t kind = 0; kind < kNoteKinds; ++kind) {
                if (watched.more[kind] == 0) continue;
                host.log(TREVN_LOG_WARNING,
                         more_notes_line(static_cast<NoteKind>(kind), watched.more[kind]));
            }
            host.log(TREVN_LOG_INFO,
                     "watching " + std::to_string(names.size()) +
                         " mods: " + (names.empty() ? std::string("none") : trevn::joined(names)));
        }
        mods = watched.mods;
        const std::lock_guard lock(state_mutex);
        state.note_count = watched.note_count;
        state.watched = std::move(watched);
        state.mod_names = std::move(names);
        state.mods_known = true;
    }
    bool over_limit = false;
    Stamps stamps = scan_files(mods, host.limit, &over_limit);
    // The game's main thread takes the mutex at the end of a reload: it must not wait behind a
    // comparison or a free of up to a scan limit's records, so both happen here, and only
    // swaps under the mutex.
    std::shared_ptr<const Stamps> baseline;
    {
        const std::lock_guard lock(state_mutex);
        if (state.baseline_taken) baseline = state.baseline;
    }
    if (baseline == nullptr) baseline = std::make_shared<const Stamps>(stamps);
    if (host.probe) host.probe("compare");
    std::vector<ChangedFile> changed = changed_files(*baseline, stamps);
    for (;;) {
        std::shared_ptr<const Stamps> newer;
        {
            const std::lock_guard lock(state_mutex);
            if (!state.baseline_taken) {
                state.baseline = baseline;
                state.baseline_taken = true;
            } else if (state.baseline != baseline) {
                newer = state.baseline;
            }
            if (newer == nullptr) {
                state.over_limit = over_limit;
                state.current.swap(stamps);
                ++state.scan_number;
                state.changed.swap(changed);
                if (host.with_current) host.with_current();
            }
        }
        if (newer == nullptr) break;
        // A reload ended meanwhile and moved the baseline: compare again with the new one.
        // Only the worker queues reloads, so this happens at most once.
        baseline = std::move(newer);
        changed = changed_files(*baseline, stamps);
    }
    // The old scan and list (in `stamps` and `changed` now) are freed here, without the mutex.
    if (host.probe) host.probe("free");
}

}  // namespace model_reload
