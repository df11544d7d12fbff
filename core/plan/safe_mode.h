#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace trevn {

// What the marker file said at the start of this process.
struct UnfinishedStarts {
    std::uint32_t count = 0;  // starts in a row that ended before the game was ready (0-1000)
    bool safe_mode = false;   // count is 2 or more
};

// The most starts the marker counts; a larger number in the file reads as this.
inline constexpr std::uint32_t kMaxUnfinishedStarts = 1000;
// From this many unfinished starts in a row on, the next start runs in safe mode.
inline constexpr std::uint32_t kSafeModeAfter = 2;

// The leading digits of the marker (at most 15 bytes read), capped at 1000; 0 when the file
// is missing, unreadable or begins with anything else.
UnfinishedStarts read_unfinished_starts(const std::filesystem::path& path);

// Counts the starts in a row that ended before the game was ready, in the file
// unfinished-starts.txt ("%u\n"; no file means 0). One per loader process. begin counts
// this start in advance; reaching the ready game clears the count, and an orderly exit
// before that puts the old count back, so only crashes, hangs and killed processes stay
// counted. A safe-mode start clears the count at once and never arms.
struct StartMarker {
    std::filesystem::path path;
    std::uint32_t restore_count = 0;
    // Game ready and exit run on different threads; whichever takes the flag first writes,
    // the other does nothing.
    std::atomic<bool> armed{false};

    UnfinishedStarts begin(const std::filesystem::path& marker_file);
    // still_counts: a crash report was started in this process before the game was ready.
    void on_ready(bool still_counts);
    void on_exit();
    // Writes the count, or deletes the file for 0. Errors are ignored.
    void write(std::uint32_t count) const;
};

// The two plugins a safe-mode start still loads: trevn-game and trevn-overlay.
bool kept_in_safe_mode(std::string_view id);

}  // namespace trevn
