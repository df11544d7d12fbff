/*
 * Finds crash reports on disk, picks a few members out of each by text search instead of a full
 * JSON parse, and builds the safe mode message from them. recent_crash_reports drives the reading:
 * list_crash_reports gives the names in order, read_crash_summary loads each under the size limit,
 * and parse_crash_summary fills the struct. Each member lookup goes through find_json_key, so a
 * change in the writer's spacing makes members look absent without an error.
 * safe_mode_crash_message takes the first summary that fits, so its answer depends on the order it
 * is given.
 */
#include "core/plan/crash_summaries.h"

#include <windows.h>

#include <algorithm>

#include "core/base/text.h"
#include "core/base/utf8.h"
#include "core/formats/crash_attribution.h"
#include "core/formats/limited_reads.h"
#include "core/plan/json_scanner.h"

namespace trevn {
namespace {

// The handle is stored before it is tested, so the destructor must skip the invalid value of a
// failed search.
struct FindCloser {
    HANDLE handle;
    ~FindCloser() {
        if (handle != INVALID_HANDLE_VALUE) FindClose(handle);
    }
};

// Stops at the first element that is not a complete string and keeps what came before: ["a", 5,
// "b"] gives only a.
std::vector<std::string> string_array(std::string_view text, std::size_t pos) {
    std::vector<std::string> items;
    JsonScanner scanner{text, pos + 1};  // past the opening bracket
    for (;;) {
        scanner.skip_whitespace();
        std::optional<std::string> item = json_string_at(text, scanner.pos);
        if (!item) break;
        items.push_back(std::move(*item));
        scanner.skip_whitespace();
        if (scanner.peek() != ',') break;
        ++scanner.pos;
    }
    return items;
}

std::string first_issue_url(std::string_view text, std::size_t pos) {
    // The first closing bracket bounds the search, so an empty array does not pick up a url from a
    // later part of the report.
    const std::size_t close = text.find(']', pos);
    constexpr std::string_view kUrl = "\"url\": ";
    const std::size_t url = text.find(kUrl, pos);
    if (url == std::string_view::npos) return {};
    if (close != std::string_view::npos && url > close) return {};
    std::size_t at = url + kUrl.size();
    return json_string_at(text, at).value_or(std::string());
}

}  // namespace

// A report without a level involves nobody, even when its list names the id.
bool CrashSummary::involves(std::string_view id) const {
    if (level != "in_plugin_code" && level != "in_plugin_change") return false;
    return std::find(plugins_involved.begin(), plugins_involved.end(), id) !=
           plugins_involved.end();
}

std::vector<std::string> list_crash_reports(const std::filesystem::path& folder) {
    struct Report {
        std::string name;
        std::uint64_t created;
    };
    std::vector<Report> reports;
    WIN32_FIND_DATAW found{};
    const FindCloser find{FindFirstFileW((folder / L"*.json").c_str(), &found)};
    // A missing folder and one without reports both end here with an empty list.
    if (find.handle == INVALID_HANDLE_VALUE) return {};
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        std::wstring_view name(found.cFileName);
        // ".json" is five characters, so a shorter or equal name would leave nothing to call the
        // report.
        if (name.size() <= 5) continue;
        name.remove_suffix(5);
        if (std::any_of(name.begin(), name.end(), [](wchar_t c) { return c >= 128; })) continue;
        const std::uint64_t created = (std::uint64_t{found.ftCreationTime.dwHighDateTime} << 32) |
                                      found.ftCreationTime.dwLowDateTime;
        reports.push_back(Report{utf8_from_wide(name), created});
    } while (FindNextFileW(find.handle, &found));

    std::sort(reports.begin(), reports.end(), [](const Report& a, const Report& b) {
        if (a.created != b.created) return a.created > b.created;
        return a.name > b.name;
    });
    std::vector<std::string> names;
    names.reserve(reports.size());
    for (Report& report : reports) names.push_back(std::move(report.name));
    return names;
}

std::optional<CrashSummary> read_crash_summary(const std::filesystem::path& folder,
                                               std::string_view name) {
    const std::optional<std::string> text =
        read_file_limited(folder / (wide_from_utf8(name) + L".json"), kCrashReportLimit);
    if (!text) return std::nullopt;
    CrashSummary summary = parse_crash_summary(*text);
    summary.name = std::string(name);
    return summary;
}

CrashSummary parse_crash_summary(std::string_view text) {
    CrashSummary summary;
    summary.time = json_string_member(text, "time");
    summary.level = json_string_member(text, "level");
    summary.summary = json_string_member(text, "summary");
    if (const auto at = find_json_key(text, "before_game_ready")) {
        // A text that ends inside the word compares unequal, so a cut-off report counts as false.
        summary.before_game_ready = text.compare(*at, 4, "true") == 0;
    }
    // The key may be the last thing in a cut-off text, so the index is checked before the bracket
    // is read.
    if (const auto at = find_json_key(text, "plugins_involved");
        at && *at < text.size() && text[*at] == '[') {
        summary.plugins_involved = string_array(text, *at);
    }
    if (const auto at = find_json_key(text, "issues");
        at && *at < text.size() && text[*at] == '[') {
        summary.url = first_issue_url(text, *at);
    }
    return summary;
}

std::vector<CrashSummary> recent_crash_reports(const std::filesystem::path& folder,
                                               std::uint32_t max) {
    std::vector<CrashSummary> kept;
    // The count is tested only after a push, so without this a max of 0 would still keep one.
    if (max == 0) return kept;
    for (const std::string& name : list_crash_reports(folder)) {
        std::optional<CrashSummary> summary = read_crash_summary(folder, name);
        // Skipped reports do not count towards max: with max 3 and two skipped on the way, five
        // files are read.
        if (!summary || !summary->before_game_ready) continue;
        kept.push_back(std::move(*summary));
        if (kept.size() >= max) break;
    }
    return kept;
}

i18n::Message safe_mode_crash_message(std::string_view id,
                                      const std::vector<CrashSummary>& summaries) {
    for (const CrashSummary& summary : summaries) {
        if (!summary.involves(id)) continue;
        // The level cannot be empty here, since involves accepts only two fixed words, so the
        // message has some text.
        const std::string& text = summary.summary.empty() ? summary.level : summary.summary;
        return i18n::coded_message(
            "safe_mode_crash",
            {crash_attribution_message(summary.level, summary.plugins_involved, text),
             i18n::literal_message(summary.name)});
    }
    return {};
}

// The line break and exact indent keep deeper members of the same name from matching. For time the
// pattern has 11 characters, so a match at index 1 returns 12, where the value begins.
std::optional<std::size_t> find_json_key(std::string_view text, std::string_view key) {
    std::string pattern = "\n  \"";
    pattern += key;
    pattern += "\": ";
    const std::size_t at = text.find(pattern);
    if (at == std::string_view::npos) return std::nullopt;
    return at + pattern.size();
}

std::string json_string_member(std::string_view text, std::string_view key) {
    std::optional<std::size_t> at = find_json_key(text, key);
    if (!at) return {};
    // A value that is not a string reads the same as a missing key: empty text.
    return json_string_at(text, *at).value_or(std::string());
}

std::optional<std::string> json_string_at(std::string_view text, std::size_t& pos) {
    return read_json_string(text, pos, JsonStrings::lenient);
}

}  // namespace trevn
