/*
 * Keeps benchmark reports as files named by local time, lists them newest first and removes the
 * oldest beyond a fixed number. keep_report() finds a free name, writes the text and then prunes;
 * read_reports() lists the same folder and reads a few facts from each file. An empty ".sent" file
 * beside a report marks it as uploaded, which blocks a rewrite and keeps its name from being
 * taken. The order lies in the names alone, so report_order() serves both the sorting and the
 * choice of what may be deleted. new_series_id() stands apart and formats random bytes as a UUID.
 */
#include "manager/benchmark/kept_reports.h"

// clang-format off
#include <windows.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <optional>
#include <system_error>

#include "core/base/text.h"
#include "core/formats/files.h"
#include "core/formats/limited_reads.h"
#include "manager/json/json_reader.h"
#include "ui/i18n/texts.h"

namespace trevn::manager {
namespace {

// "2026-12-12T14-03-11": the digits and separators of a stamp.
constexpr std::string_view kStampPattern = "0000-00-00T00-00-00";

// Tests the form and not the date: a '0' in the pattern takes any digit and the other characters
// must match, so "9999-99-99T99-99-99" passes.
bool is_stamp(std::string_view text) {
    if (text.size() != kStampPattern.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kStampPattern[i] == '0' ? !digit : text[i] != kStampPattern[i]) return false;
    }
    return true;
}

// The name's place among kept reports: a stamp name is "<stamp>" or "<stamp>-N", and the
// report without a suffix is the first of its second. Any other name is its own base.
struct ReportOrder {
    // A view into the name given to report_order(), which has to outlive this value.
    std::string_view base;
    std::uint64_t suffix = 1;
    bool stamp = false;
};

ReportOrder report_order(std::string_view name) {
    // The answer for a name that is not of the stamp form, one shorter than a stamp included.
    ReportOrder order{name};
    const std::string_view stamp = name.substr(0, kStampPattern.size());
    if (!is_stamp(stamp)) return order;
    std::string_view rest = name.substr(stamp.size());
    if (rest.empty()) return ReportOrder{stamp, 1, true};
    // A dash and up to nine digits: no suffix counter gets near that.
    if (rest.size() < 2 || rest.size() > 10 || rest.front() != '-') return order;
    // The limits above count the dash, so one to nine digits are left and the sum below cannot
    // overflow. For "-10" it goes from 0 to 1 to 10.
    rest.remove_prefix(1);
    std::uint64_t suffix = 0;
    for (const char c : rest) {
        if (c < '0' || c > '9') return order;
        suffix = suffix * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return ReportOrder{stamp, suffix, true};
}

// Newest first: by stamp, then by suffix (plain name order would put "-2" below the
// report it follows and "-10" below "-2").
bool newer_report(std::string_view a, std::string_view b) {
    const ReportOrder first = report_order(a);
    const ReportOrder second = report_order(b);
    // Stamps have one length and put the year first, so comparing them as text compares their
    // times.
    if (first.base != second.base) return first.base > second.base;
    if (first.suffix != second.suffix) return first.suffix > second.suffix;
    // Reached when different names parse alike, such as a bare stamp and the same stamp with "-1".
    // The name then decides, so the sort order does not depend on how the folder was listed.
    return a > b;
}

bool path_exists(const std::filesystem::path& path) {
    // Folders count as well as files, and any failure to read the attributes gives false.
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

struct ListedReport {
    std::filesystem::path path;
    std::string name;  // without ".json"
};

// The folder's regular files ending exactly in ".json"; what cannot be listed adds nothing.
std::vector<ListedReport> list_report_files(const std::filesystem::path& folder) {
    std::vector<ListedReport> files;
    std::error_code error;
    // The error_code forms keep a missing folder from throwing: it gives an empty list. A step
    // that fails later ends the listing with the files found so far.
    std::filesystem::directory_iterator it(folder, error);
    if (error) return files;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        const std::filesystem::path& path = it->path();
        std::error_code status_error;
        if (!it->is_regular_file(status_error) || path.extension().native() != L".json") continue;
        files.push_back(ListedReport{path, utf8_from_wide(path.stem().native())});
    }
    return files;
}

void prune_reports(const std::filesystem::path& folder, const std::filesystem::path& kept) {
    std::vector<ListedReport> reports;
    for (ListedReport& file : list_report_files(folder)) {
        // Only names of the stamp form are reports this folder keeps: files the player or
        // another tool put here are never removed.
        if (file.path.filename() == kept.filename() || !report_order(file.name).stamp) continue;
        reports.push_back(std::move(file));
    }
    std::sort(reports.begin(), reports.end(), [](const ListedReport& a, const ListedReport& b) {
        return newer_report(a.name, b.name);
    });
    // The report just written is not in this list but takes one of the kKeptReports places, hence
    // the minus one. Being left out, it also survives when the clock was set back and its stamp is
    // older than the rest.
    for (std::size_t i = kKeptReports - 1; i < reports.size(); ++i) {
        DeleteFileW(reports[i].path.c_str());
        // The marker goes with its report. For an unsent report there is none, and the failed
        // delete is ignored.
        DeleteFileW(sent_marker_path(reports[i].path).c_str());
    }
}

// Null unless the member is a JSON string. The pointer leads into the parsed tree and must not
// outlive it.
const std::string* string_member(const JsonValue& value, std::string_view key) {
    const JsonValue& member = value.get(key);
    return member.kind == JsonKind::String ? &member.text : nullptr;
}

void read_report_facts(KeptReport& report) {
    const std::optional<std::string> text = read_file_limited(report.path, kKeptReportLimit);
    if (!text) return;
    std::string error;
    const std::optional<JsonValue> root = parse_json(*text, error);
    if (!root) return;
    const JsonValue& format = root->get("format");
    // Only format 1, written as an integer, is read. A file that stops here or above still appears
    // in read_reports() under its name, without these facts.
    if (format.kind != JsonKind::Number || !format.integer || format.int_value != 1) return;
    const JsonValue& series = root->get("series");
    const JsonValue& compared = series.get("compared");
    const std::string* state = string_member(series, "state");
    const std::string* id = string_member(compared, "id");
    if (state != nullptr) report.state = *state;
    if (id != nullptr) report.compared_id = *id;
    if (const std::string* stop = string_member(series, "stop_reason")) report.stop_reason = *stop;
    if (const std::string* version = string_member(compared, "version")) {
        report.compared_version = *version;
    }
    // The state and the compared id are both required; the stop reason and the version may be
    // missing.
    report.readable = state != nullptr && id != nullptr;
}

}  // namespace

std::filesystem::path reports_folder(const std::filesystem::path& game_folder) {
    return game_folder / L"trevn" / L"data" / L"trevn" / L"benchmarks";
}

std::string report_file_stamp() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[32];
    // Must keep the form of kStampPattern, or pruning would pass these reports over. Dashes stand
    // in the time because Windows file names cannot hold colons.
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u-%02u-%02u", unsigned{now.wYear},
                  unsigned{now.wMonth}, unsigned{now.wDay}, unsigned{now.wHour},
                  unsigned{now.wMinute}, unsigned{now.wSecond});
    return text;
}

bool keep_report(const std::filesystem::path& folder, std::string_view stamp,
                 std::string_view report_text, std::filesystem::path& path, std::string& error) {
    const std::wstring base = wide_from_utf8(stamp);
    // Reports of the same second get "-2", "-3" and so on. If "<stamp>.json" exists and only
    // "<stamp>-2.sent" is left of the second, the new report becomes "<stamp>-3.json".
    for (std::uint64_t n = 1;; ++n) {
        const std::wstring suffix = n == 1 ? L"" : L"-" + std::to_wstring(n);
        path = folder / (base + suffix + L".json");
        // A sent report's name is never reused, even when its report is gone.
        if (!path_exists(path) && !path_exists(sent_marker_path(path))) break;
    }
    // Pruning waits for a successful write, so a failed one costs no older report.
    if (!write_file_atomic(path, report_text, error)) return false;
    prune_reports(folder, path);
    return true;
}

std::vector<KeptReport> read_reports(const std::filesystem::path& folder) {
    std::vector<KeptReport> reports;
    for (ListedReport& file : list_report_files(folder)) {
        KeptReport report;
        // The path is set first, as the marker test and read_report_facts() both work from it.
        report.path = std::move(file.path);
        report.name = std::move(file.name);
        report.sent = path_exists(sent_marker_path(report.path));
        read_report_facts(report);
        reports.push_back(std::move(report));
    }
    std::sort(reports.begin(), reports.end(), [](const KeptReport& a, const KeptReport& b) {
        return newer_report(a.name, b.name);
    });
    return reports;
}

std::filesystem::path sent_marker_path(const std::filesystem::path& report) {
    std::filesystem::path marker = report;
    // Swaps the extension, so "<stamp>.json" gives "<stamp>.sent", which list_report_files()
    // passes over.
    marker.replace_extension(L".sent");
    return marker;
}

bool mark_report_sent(const std::filesystem::path& report, std::string& error) {
    // The file is empty because only its existence is ever tested.
    return write_file_atomic(sent_marker_path(report), {}, error);
}

bool rewrite_kept_report(const std::filesystem::path& report, std::string_view report_text,
                         std::string& error) {
    // Asks the disk and not the page, so a marker the caller does not know of also stops the
    // rewrite.
    if (path_exists(sent_marker_path(report))) {
        error = i18n::tr("the report was sent; it stays as it was sent");
        return false;
    }
    return write_file_atomic(report, report_text, error);
}

std::string new_series_id(const RandomFill& random) {
    std::uint8_t bytes[16] = {};
    // A generator that is unset or fails gives an empty id, which start() reports as an error.
    if (!random || !random(bytes, sizeof bytes)) return {};
    // The masks keep the remaining bits random: 0xAB here becomes 0x4B, and 0xFF in byte 8 becomes
    // 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // the RFC 4122 variant
    std::string id;
    char digits[3];
    for (std::size_t i = 0; i < sizeof bytes; ++i) {
        // Dashes before these bytes give groups of 8, 4, 4, 4 and 12 digits, 36 characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
        std::snprintf(digits, sizeof digits, "%02x", unsigned{bytes[i]});
        id += digits;
    }
    return id;
}

}  // namespace trevn::manager
