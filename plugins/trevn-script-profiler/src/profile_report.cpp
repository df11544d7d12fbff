/*
 * Turns the merged block totals of a span into ranked rows, and those rows into CSV text and a
 * file. build_report asks the OwnerIndex who owns each block, sums blocks with the same key into
 * one row and sorts each list by time. report_csv only formats such a report, using the tick rate
 * stored in it. The path helpers find a name for the file and hand the text on to be written. No
 * state is kept here between calls; what lookups learn stays in the index that is passed in.
 */
#include "profile_report.h"

#include <windows.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <map>
#include <tuple>

#include "core/formats/files.h"
#include "plugins/common/whole_file.h"

namespace script_profiler {
namespace {

using RowKey = std::tuple<std::uint32_t, std::uint64_t, std::uint32_t, std::string, std::string>;

// A value outside the enum takes the default branch and is written as interrupted_exit, so the
// status field always holds a word.
const char* status_word(SpanStatus status) {
    switch (status) {
        case SpanStatus::complete:
            return "complete";
        case SpanStatus::interrupted_session:
            return "interrupted_session";
        default:
            return "interrupted_exit";
    }
}

// Every value above 1 reads as scripted_trigger, matching build_report, which puts list values of
// 2 and more into the third list.
const char* list_word(std::uint32_t list) {
    return list == 0 ? "trigger" : list == 1 ? "effect" : "scripted_trigger";
}

// Appends printf-style text of any length: the first snprintf only measures, the second writes
// into the grown string. The arguments go through C varargs, so callers pass plain numbers and C
// strings, not std::string objects.
template <class... Args>
void append_format(std::string& out, const char* format, Args... args) {
    const int size = std::snprintf(nullptr, 0, format, args...);
    if (size <= 0) return;
    const std::size_t at = out.size();
    // snprintf also writes a final NUL, so room for it is added and then cut off again: 5
    // characters appended to a string of 10 grow it to 16, then shrink it to 15.
    out.resize(at + static_cast<std::size_t>(size) + 1);
    std::snprintf(out.data() + at, static_cast<std::size_t>(size) + 1, format, args...);
    out.resize(at + static_cast<std::size_t>(size));
}

// Existence tests whose failure means the path is not there.
bool means_absent(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_BAD_NETPATH || error == ERROR_INVALID_NAME || error == ERROR_DIRECTORY ||
           error == ERROR_BAD_PATHNAME;
}

}  // namespace

// GetLastError is read right after the failed call, before another API call can change its value.
PathCheck check_path(const std::wstring& path) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return PathCheck::exists;
    return means_absent(GetLastError()) ? PathCheck::absent : PathCheck::unknown;
}

// Each block ends in exactly one row, found by its key of list, owner, caller, role and name. The
// index is not const: with may_resolve a lookup can read game memory and remember the answer, so
// the state mutex must be held.
Report build_report(const MergedTotals& merged, OwnerIndex& index, const ReportFacts& facts,
                    bool keep_unowned_apart, bool may_resolve) {
    Report report;
    static_cast<ReportFacts&>(report) = facts;
    report.nested_triggers = merged.nested_triggers;
    report.nested_effects = merged.nested_effects;
    report.nested_scripted_triggers = merged.nested_scripted_triggers;
    report.dropped_calls = merged.dropped_calls;
    report.threads = merged.threads;
    std::map<RowKey, ReportRow> rows;
    for (const MergedBlock& block : merged.blocks) {
        report.root_calls += block.calls;
        // There are three lists, so a value such as 5 goes into the last one instead of indexing
        // past the array.
        const std::uint32_t list = std::min<std::uint32_t>(block.list, 2);
        // The answer is a reference handed out by the index; the row copies what it needs before
        // the next lookup.
        const OwnerInfo& answer = index.lookup(block.key, list, may_resolve);
        const bool owned = answer.owner_kind != OwnerKind::none;
        // Every use of a scripted trigger of one name falls into one row, whatever object the
        // game made for it.
        const std::uint64_t owner =
            owned && answer.owner_kind != OwnerKind::scripted_trigger ? answer.owner : 0;
        // Without an owner only the caller tells blocks apart: unowned triggers called from 0x1000
        // and 0x2000 give two rows when kept apart, else one.
        const std::uint32_t caller = !owned && keep_unowned_apart ? block.caller_rva : 0;
        // The option number is not in the key, because an option's owner is the option object
        // itself, which already separates the options of one event.
        RowKey key{list, owner, caller, owned ? answer.role : std::string(),
                   owned ? answer.name : std::string()};
        auto [at, added] = rows.try_emplace(std::move(key));
        ReportRow& row = at->second;
        // The descriptive fields come from the first block of the row. For a scripted trigger,
        // owner is thus the first object met; for merged unowned blocks, caller_rva is just the
        // first caller.
        if (added) {
            row.list = list;
            row.owner_kind = answer.owner_kind;
            row.owner = answer.owner;
            row.name = answer.name;
            row.option = answer.option;
            row.role = owned ? answer.role : list == 1 ? "effect" : "trigger";
            row.caller_rva = owned ? 0 : block.caller_rva;
        }
        row.calls += block.calls;
        row.total_ticks += block.total_ticks;
        row.main_ticks += block.main_ticks;
        row.max_ticks = std::max(row.max_ticks, block.max_ticks);
    }
    // Rows enter the lists in key order, and the stable sort keeps that order for rows equal in
    // both time and calls.
    for (auto& [key, row] : rows) report.lists[row.list].push_back(std::move(row));
    for (auto& list : report.lists) {
        std::stable_sort(list.begin(), list.end(), [](const ReportRow& a, const ReportRow& b) {
            if (a.total_ticks != b.total_ticks) return a.total_ticks > b.total_ticks;
            return a.calls > b.calls;
        });
    }
    return report;
}

// The text a,"b" becomes "a,""b""", and a CR LF pair becomes two blanks, so a record stays on one
// line.
std::string csv_field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') {
            out += "\"\"";
        } else if (c == '\r' || c == '\n') {
            out += ' ';
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string report_csv(const Report& report) {
    std::string out;
    append_format(out,
                  "# format=1 plugin=trevn-script-profiler version=%s build=%s status=%s "
                  "started=%s first_day=%s last_day=%s days=%u wall_s=%.3f threads=%u "
                  "root_calls=%llu nested_triggers=%llu nested_effects=%llu "
                  "nested_scripted_triggers=%llu dropped_calls=%llu multiplayer=%d ironman=%d\n",
                  report.version.c_str(), report.build.c_str(), status_word(report.status),
                  report.started.c_str(), report.first_day.c_str(), report.last_day.c_str(),
                  report.days, report.wall_seconds, report.threads,
                  static_cast<unsigned long long>(report.root_calls),
                  static_cast<unsigned long long>(report.nested_triggers),
                  static_cast<unsigned long long>(report.nested_effects),
                  static_cast<unsigned long long>(report.nested_scripted_triggers),
                  static_cast<unsigned long long>(report.dropped_calls), report.multiplayer ? 1 : 0,
                  report.ironman ? 1 : 0);
    out +=
        "# Root blocks only (the outermost block on a thread), merged by owner and role; times "
        "summed over all threads, main_thread_ms is the part on the game's main thread. A "
        "trigger root inside an effect counts in both lists. scripted_trigger rows: every call "
        "of a scripted trigger by name, the outermost on its thread, also inside other blocks, "
        "so their time is in the trigger list too. caller_rva: for blocks without an owner, "
        "where eu4.exe called them.\n";
    // The row format in the loop below must give its twelve values in this order.
    out +=
        "list,rank,owner,name,option,role,calls,total_ms,mean_us,max_us,main_thread_ms,"
        "caller_rva\n";
    const double rate = report.ticks_per_second;
    // A rate of 0 gives times of 0 instead of a division by zero. At 10,000,000 ticks per second,
    // 25,000 ticks are 2.5 ms; over 10 calls that is a mean of 250 us.
    const auto ms = [rate](std::uint64_t ticks) {
        return rate > 0 ? static_cast<double>(ticks) * 1000.0 / rate : 0.0;
    };
    for (std::uint32_t list = 0; list < 3; ++list) {
        std::size_t rank = 0;
        for (const ReportRow& row : report.lists[list]) {
            ++rank;
            const double total_ms = ms(row.total_ticks);
            const double mean_us =
                row.calls != 0 ? total_ms * 1000.0 / static_cast<double>(row.calls) : 0.0;
            const std::string option = row.option >= 1 ? std::to_string(row.option) : "";
            char rva[16] = "";
            if (row.owner_kind == OwnerKind::none) {
                std::snprintf(rva, sizeof rva, "0x%X", row.caller_rva);
            }
            // The temporary strings live until the end of this statement, so their c_str pointers
            // stay valid for both passes of append_format.
            append_format(out, "%s,%zu,%s,%s,%s,%s,%llu,%.4f,%.3f,%.3f,%.4f,%s\n", list_word(list),
                          rank, std::string(owner_kind_word(row.owner_kind)).c_str(),
                          csv_field(row.name).c_str(), option.c_str(), csv_field(row.role).c_str(),
                          static_cast<unsigned long long>(row.calls), total_ms, mean_us,
                          ms(row.max_ticks) * 1000.0, ms(row.main_ticks), rva);
        }
    }
    return out;
}

// Zero padding, which turns 9:05:02 into 090502, makes the names sort by time.
std::string csv_file_name(int year, int month, int day, int hour, int minute, int second) {
    char name[64];
    std::snprintf(name, sizeof name, "script_profile_%04d-%02d-%02d_%02d%02d%02d.csv", year, month,
                  day, hour, minute, second);
    return name;
}

// With a.csv and a_2.csv present the answer is a_3.csv. The result is the name alone, without the
// folder.
std::wstring free_csv_name(const std::wstring& folder, const std::wstring& name,
                           PathCheck (*check)(const std::wstring& path)) {
    const auto exists = [&folder, check](const std::wstring& file) {
        return check(folder.empty() ? file : folder + L"\\" + file) == PathCheck::exists;
    };
    if (!exists(name)) return name;
    // The last four characters are taken to be ".csv" without a test; a shorter name is kept
    // whole.
    const std::wstring stem = name.size() >= 4 ? name.substr(0, name.size() - 4) : name;
    for (int number = 2;; ++number) {
        std::wstring candidate = stem + L"_" + std::to_wstring(number) + L".csv";
        if (number >= 99 || !exists(candidate)) return candidate;
    }
}

// An error while making the folders is dropped here; the result returned is that of the write
// alone.
bool write_file_replacing(const std::wstring& path, std::string_view text) {
    const std::filesystem::path target(path);
    std::error_code ignored;
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), ignored);
    return trevn::plugin_kit::write_file_whole(path, text);
}

}  // namespace script_profiler
