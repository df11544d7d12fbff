#pragma once
// The benchmarks folder: every report kept as <stamp>.json (the newest 10 stay), a sent
// report marked by an empty <stamp>.sent beside it and never rewritten; and the random ids
// that name series.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace trevn::manager {

// Reports kept at most: the newest stay.
inline constexpr std::size_t kKeptReports = 10;
// A kept report larger than this is listed without being read.
inline constexpr std::uint64_t kKeptReportLimit = 1048576;

struct KeptReport {
    std::filesystem::path path;
    std::string name;  // the file name without ".json", UTF-8
    std::string compared_id;
    std::string compared_version;
    std::string state;
    std::string stop_reason;
    bool sent = false;
    bool readable = false;  // read and parsed as a report of format 1
};

// <game folder>/trevn/data/trevn/benchmarks; nothing is created.
std::filesystem::path reports_folder(const std::filesystem::path& game_folder);

// The local time now as "2026-12-12T14-03-11".
std::string report_file_stamp();

// Writes the report as <stamp>.json, or <stamp>-2.json, -3, ... when the name or its sent
// marker is taken, then removes the kept reports beyond the newest 10 with their markers.
// The path is set before the write; on failure false with the write's error, nothing pruned.
bool keep_report(const std::filesystem::path& folder, std::string_view stamp,
                 std::string_view report_text, std::filesystem::path& path, std::string& error);

// Every ".json" file of the folder, newest first; one that cannot be read or is no report
// stays in the list, not readable.
std::vector<KeptReport> read_reports(const std::filesystem::path& folder);

// The report's path ending in ".sent".
std::filesystem::path sent_marker_path(const std::filesystem::path& report);

// Writes the empty sent marker; false with the write's error.
bool mark_report_sent(const std::filesystem::path& report, std::string& error);

// Writes the text over a report that was not sent; a sent one is refused and stays as it
// was sent.
bool rewrite_kept_report(const std::filesystem::path& report, std::string_view report_text,
                         std::string& error);

// Fills the buffer with random bytes; false when it could not.
using RandomFill = std::function<bool(std::uint8_t* buffer, std::size_t size)>;

// A version-4 UUID in lower-case text (8-4-4-4-12), or empty when the source fails.
std::string new_series_id(const RandomFill& random);

}  // namespace trevn::manager
