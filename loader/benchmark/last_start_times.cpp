/*
 * Keeps a small text file of times from one start to the next and decides from two such sets
 * whether the computer was restarted between them. The main-phase thread must read the old file
 * before it writes the new one, or the start would be compared with itself. The parsed values go
 * into the loader's state, followed by a flag that tells the benchmark thread they are ready.
 */
#include "loader/benchmark/last_start_times.h"

#include <string_view>

#include "core/base/text.h"
#include "core/formats/files.h"
#include "loader/log.h"
#include "loader/startup.h"

namespace trevn {
namespace {

// 120 seconds in 100-nanosecond units: two starts whose derived boot times differ by more
// did not share a boot (the tick count and the clock drift apart by far less).
constexpr uint64_t kSameBootWindow = 1200000000ull;

// The unsigned decimal number at the start of the text; none without a first digit or when
// it exceeds 64 bits.
std::optional<uint64_t> leading_number(std::string_view text) {
    // Signs and leading blanks are refused as well, since only a digit may come first.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') break;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, so the value never wraps: after 1844674407370955161 a digit 5
        // still fits and gives 2^64 - 1, while a digit 6 is refused.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

// One millisecond is 10,000 units: an entry of 1,000,000,000,000 with 60,000 ms of uptime gives a
// boot time of 999,400,000,000.
LastStartTimes last_start_times(uint64_t entry_filetime, uint64_t tick_ms) {
    return {entry_filetime - tick_ms * 10000, tick_ms, entry_filetime};
}

std::optional<LastStartTimes> parse_last_start_text(const std::string& text) {
    std::optional<uint64_t> boot, tick, entry;
    size_t start = 0;
    // The last line may lack its line feed: `end` then becomes the text's size and `start` one
    // more, which ends the loop. An empty text passes through once as an empty line.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t equals = line.find('=');
        // This also skips the comment line that format_last_start writes, which must therefore
        // hold no equals sign.
        if (equals == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, equals);
        const std::optional<uint64_t> value = leading_number(line.substr(equals + 1));
        // An unreadable value is passed over without clearing an earlier one; of several readable
        // lines with the same key the last one wins.
        if (!value) continue;
        if (key == "boot_filetime") boot = value;
        if (key == "tick_ms") tick = value;
        if (key == "entry_filetime") entry = value;
    }
    if (!boot || !tick || !entry) return std::nullopt;
    return LastStartTimes{*boot, *tick, *entry};
}

std::optional<LastStartTimes> parse_last_start(const std::filesystem::path& path) {
    std::string text;
    if (!read_text_file(path, text)) return std::nullopt;
    return parse_last_start_text(text);
}

std::string format_last_start(const LastStartTimes& times) {
    return "# Written by Trevn at every start, for the start-up benchmark's cold-start labels.\n"
           "boot_filetime=" +
           std::to_string(times.boot_filetime) + "\ntick_ms=" + std::to_string(times.tick_ms) +
           "\nentry_filetime=" + std::to_string(times.entry_filetime) + "\n";
}

// A smaller tick count proves a restart. The boot times catch the case where the new uptime is
// already longer: 60,000 ms before and 90,000 ms now, but a boot one day later.
bool is_first_start_since_boot(const LastStartTimes& previous, const LastStartTimes& current) {
    if (current.tick_ms < previous.tick_ms) return true;
    // The smaller is taken from the larger because the values are unsigned and would wrap. A gap
    // of exactly 120 seconds still counts as the same boot.
    const uint64_t apart = current.boot_filetime > previous.boot_filetime
                               ? current.boot_filetime - previous.boot_filetime
                               : previous.boot_filetime - current.boot_filetime;
    return apart > kSameBootWindow;
}

std::filesystem::path last_start_times_path(const LoaderState& state) {
    return loader_data_folder(state) / L"last-start.txt";
}

// The flag is set even when there was no usable file; it says that the reading is over, not that
// times were found. Its release store must stay last, as it makes the optional visible to the
// benchmark thread.
void read_previous_start(LoaderState& state) {
    state.benchmark.previous_start = parse_last_start(last_start_times_path(state));
    state.benchmark.previous_taken.store(true, std::memory_order_release);
}

// Runs in every start, armed or not, so that a later benchmark has something to compare with. A
// failure is only logged, and this start goes on.
void write_this_start(const LoaderState& state) {
    const std::filesystem::path path = last_start_times_path(state);
    std::string error;
    const std::string text =
        format_last_start(last_start_times(state.start_time, state.start_ticks64));
    if (!write_file_atomic(path, text, error)) {
        log_warning("cannot write " + utf8_from_wide(path.wstring()) + ": " + error);
    }
}

}  // namespace trevn
