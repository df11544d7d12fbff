#pragma once
// last-start.txt: the boot and start times that every start leaves for the next one, which
// tells from them whether the computer rebooted in between (a cold start for the benchmark).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace trevn {

struct LoaderState;

// FILETIMEs in 100-nanosecond units, tick_ms in milliseconds since boot.
struct LastStartTimes {
    uint64_t boot_filetime = 0;
    uint64_t tick_ms = 0;
    uint64_t entry_filetime = 0;
};

// A start's times: the boot time is derived as entry filetime - tick ms x 10000.
LastStartTimes last_start_times(uint64_t entry_filetime, uint64_t tick_ms);

// The file's values; none when it cannot be read or lacks one of the three keys. Lines may
// come in any order, end in CR LF and carry other keys; a value is the unsigned decimal
// number at its start ("123abc" is 123), none without a leading digit or above 2^64 - 1.
std::optional<LastStartTimes> parse_last_start(const std::filesystem::path& path);
std::optional<LastStartTimes> parse_last_start_text(const std::string& text);

// The comment line and the three keys, LF line ends, a final LF.
std::string format_last_start(const LastStartTimes& times);

// True when the tick count went back, or the boot times differ by more than 120 s.
bool is_first_start_since_boot(const LastStartTimes& previous, const LastStartTimes& current);

// trevn/data/trevn/last-start.txt of the state's loader folder.
std::filesystem::path last_start_times_path(const LoaderState& state);

// The main-phase thread's two steps: the previous start's times into the state before the
// main phase, this start's times into the file after it.
void read_previous_start(LoaderState& state);
void write_this_start(const LoaderState& state);

}  // namespace trevn
