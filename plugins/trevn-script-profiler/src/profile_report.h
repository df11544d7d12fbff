#pragma once
// The report of a finished profiling span: the merged blocks given their owners, merged by
// owner and role into rows, split into the trigger, effect and scripted-trigger lists and
// ranked by time; and its CSV file in the game's logs folder.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "owner_index.h"
#include "thread_records.h"

namespace script_profiler {

enum class SpanStatus : std::uint32_t {
    complete = 1,
    interrupted_session = 2,
    interrupted_exit = 3
};

// What the span end knows besides the blocks.
struct ReportFacts {
    SpanStatus status = SpanStatus::complete;
    std::string first_day;
    std::string last_day;
    std::uint32_t days = 0;
    double wall_seconds = 0;
    double ticks_per_second = 0;
    std::string started;
    std::string version;
    std::string build;
    bool multiplayer = false;
    bool ironman = false;
};

struct ReportRow {
    std::uint32_t list = 0;
    OwnerKind owner_kind = OwnerKind::none;
    std::uint64_t owner = 0;  // 0: none
    std::string name;
    std::int32_t option = 0;
    std::string role;
    std::uint32_t caller_rva = 0;
    std::uint64_t calls = 0;
    std::uint64_t total_ticks = 0;
    std::uint64_t max_ticks = 0;
    std::uint64_t main_ticks = 0;
};

struct Report : ReportFacts {
    std::array<std::vector<ReportRow>, 3> lists;  // triggers, effects, scripted triggers
    std::uint64_t root_calls = 0;
    std::uint64_t nested_triggers = 0;
    std::uint64_t nested_effects = 0;
    std::uint64_t nested_scripted_triggers = 0;
    std::uint64_t dropped_calls = 0;
    std::uint32_t threads = 0;
};

// The CSV report keeps blocks without owner apart by their caller (`keep_unowned_apart`); the
// window's merges them. `may_resolve` is false only at process exit.
Report build_report(const MergedTotals& merged, OwnerIndex& index, const ReportFacts& facts,
                    bool keep_unowned_apart, bool may_resolve);

std::string report_csv(const Report& report);
// A text as a CSV field: quoted (quotes doubled, CR and LF as blanks) when it holds a comma,
// a quote, a CR or a LF.
std::string csv_field(std::string_view text);
// "script_profile_YYYY-MM-DD_hhmmss.csv".
std::string csv_file_name(int year, int month, int day, int hour, int minute, int second);
// What the file system says of a candidate's path: a file or folder is there, nothing is
// there, or the test failed otherwise (access denied, ...).
enum class PathCheck { exists, absent, unknown };
PathCheck check_path(const std::wstring& path);
// The first name of `name`, `name` with "_2" .. "_99" before ".csv", whose path in the
// folder is not known to exist: a path that cannot be tested is taken as it is rather than
// counted as existing. "_99" whether it exists or not.
std::wstring free_csv_name(const std::wstring& folder, const std::wstring& name,
                           PathCheck (*check)(const std::wstring& path) = &check_path);
// The path's folders are made, then the text is written whole (the plugin kit's
// write_file_whole). True when every step succeeded; a failed write or move leaves the ".tmp"
// file behind.
bool write_file_replacing(const std::wstring& path, std::string_view text);

}  // namespace script_profiler
