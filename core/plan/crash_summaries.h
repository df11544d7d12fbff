#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/messages.h"

namespace trevn {

// The few keys of one crash report (trevn/crashes/<name>.json) that safe mode and the crash
// notice need. Missing keys give empty values and false.
struct CrashSummary {
    std::string name;  // the file name without ".json"
    std::string time;
    std::string level;  // the attribution level word
    std::string summary;
    std::vector<std::string> plugins_involved;  // the principal one first
    std::string url;                            // of the first issues entry
    bool before_game_ready = false;

    // The crash lay in the plugin's code or in one of its changes; being on the stack only
    // does not count.
    bool involves(std::string_view id) const;
};

// The largest crash report that is read.
inline constexpr std::uint64_t kCrashReportLimit = 1048576;

// The report names in a folder, newest (by creation time) first; equal times by name, the
// greater first. Names with a non-ASCII character are left out.
std::vector<std::string> list_crash_reports(const std::filesystem::path& folder);

// Reads <folder>/<name>.json; none when it is missing, unreadable or too large.
std::optional<CrashSummary> read_crash_summary(const std::filesystem::path& folder,
                                               std::string_view name);

// The keys of one report text; name stays empty. Keys are found only as the crash writer
// lays them out: one member a line, indented by two blanks, a blank after the colon.
CrashSummary parse_crash_summary(std::string_view text);

// The newest readable reports of crashes before the game was ready, at most max of them.
std::vector<CrashSummary> recent_crash_reports(const std::filesystem::path& folder,
                                               std::uint32_t max);

// The safe_mode_crash message for a kept plugin that the first involving summary names, or
// an empty message when none involves it.
i18n::Message safe_mode_crash_message(std::string_view id,
                                      const std::vector<CrashSummary>& summaries);

// The index just after `\n  "key": ` in the text, or none.
std::optional<std::size_t> find_json_key(std::string_view text, std::string_view key);
// The string that stands right after the key, or empty text.
std::string json_string_member(std::string_view text, std::string_view key);
// Reads the JSON string whose opening quote is at pos and moves pos past its closing quote;
// none (pos unchanged) when no complete string stands there.
std::optional<std::string> json_string_at(std::string_view text, std::size_t& pos);

}  // namespace trevn
