/*
 * Reads, checks and writes the list of plugin approvals. Reading is all or nothing: the helpers
 * throw Fail at the first broken rule, and parse_trust_toml turns that into an error and a line
 * with no approvals left. Writing renders the approvals to text, parses that text with the same
 * reader, and replaces the file only if it reads back. A change to the stored list goes through
 * update_trust_toml, which holds one file lock across reading, changing and saving.
 */
#include "core/plan/trust_toml.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include "core/formats/toml_library.h"

#include "core/base/file_lock.h"
#include "core/base/text.h"
#include "core/formats/files.h"
#include "core/formats/manifest.h"
#include "core/formats/toml_helpers.h"

namespace trevn {
namespace {

// A rule failure inside the reader, carried to parse_trust_toml's edge.
struct Fail {
    std::string message;
    // 0 means that no line is known; does_not_parse_text then leaves the line out of its message.
    uint32_t line = 0;
};

// A key outside this list fails the whole file. A new field has to be added here as well as in
// read_approval and trust_toml_text, or save_trust_toml rejects its own output when it reads it
// back.
constexpr std::array<std::string_view, 7> kKnownKeys = {
    "id", "version", "mod", "mod_name", "workshop_id", "hash", "approved"};

// The literal is split after \xA7 because a hex escape takes in every hex digit that follows:
// joined to "14" it would no longer be the section sign.
constexpr std::string_view kHeader =
    "# Plugins from mods that the player approved (design \xC2\xA7"
    "14). Trevn writes this\n"
    "# file when a plugin is approved or revoked in the overlay or TrevnManager.exe.\n"
    "# A plugin loads only while its folder hash matches, and only from its\n"
    "# approved copy in trevn/data/trevn/approved/<id>/<hash>/.\n";

uint32_t line_of(const toml::node& node) {
    return node.source().begin.line;
}

// A missing key has no node of its own, so the error points at the line of the table.
const toml::node& required(const toml::table& table, std::string_view key) {
    const toml::node* node = table.get(key);
    if (node == nullptr) throw Fail{"missing key '" + std::string(key) + "'", line_of(table)};
    return *node;
}

std::string string_key(const toml::table& table, std::string_view key) {
    const toml::node& node = required(table, key);
    return with_line<Fail>(line_of(node), [&] { return require_string<Fail>(node, key, true); });
}

// Upper-case digits fail, so a fingerprint has just one accepted spelling and can be compared as
// plain text.
bool is_hash(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::string approved_text(const toml::table& table) {
    const toml::node& node = required(table, "approved");
    const auto* value = node.as_date_time();
    if (value == nullptr) throw Fail{"approved must be a date-time", line_of(node)};
    const toml::date_time& time = value->get();
    // A local date-time has no offset and is refused, and so is +02:00; nothing is converted.
    // +00:00 has 0 minutes, so it passes and comes out ending in Z.
    if (!time.offset || time.offset->minutes != 0) {
        throw Fail{"approved must be in UTC (ending in Z)", line_of(node)};
    }
    // The result has the 20 characters that is_utc_text expects. Fractions of a second are
    // dropped: 12:00:05.7 becomes 12:00:05Z.
    char text[40];
    snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02uZ", unsigned{time.date.year},
             unsigned{time.date.month}, unsigned{time.date.day}, unsigned{time.time.hour},
             unsigned{time.time.minute}, unsigned{time.time.second});
    return text;
}

Approval read_approval(const toml::table& table, const std::vector<Approval>& earlier) {
    const uint32_t line = line_of(table);
    for (const TableKey& key : table_keys(table)) {
        if (std::find(kKnownKeys.begin(), kKnownKeys.end(), key.name) == kKnownKeys.end()) {
            throw Fail{"unknown key '" + key.name + "'", line_of(*key.value)};
        }
    }
    Approval approval;
    approval.line = line;
    approval.id = string_key(table, "id");
    if (!is_plugin_id(approval.id)) {
        if (approval.id == kReservedPluginId) throw Fail{std::string(kReservedIdText), line};
        throw Fail{"id '" + approval.id + "' is not a plugin id", line};
    }
    // TrustToml::find returns the first match, so a second entry for the same id would be ignored
    // without a word; it is an error instead.
    for (const Approval& other : earlier) {
        if (other.id == approval.id) {
            throw Fail{"plugin '" + approval.id + "' is approved twice", line};
        }
    }
    approval.version = string_key(table, "version");
    approval.mod = string_key(table, "mod");
    approval.mod_name = string_key(table, "mod_name");
    approval.workshop_id = string_key(table, "workshop_id");
    approval.hash = string_key(table, "hash");
    if (!is_hash(approval.hash)) {
        throw Fail{"hash of '" + approval.id + "' is not 64 lower-case hex digits", line};
    }
    approval.approved = approved_text(table);
    return approval;
}

// Tests the shape only: 20 characters, with T at index 10 and Z at index 19, as in
// 2024-01-31T08:05:00Z. Wrong digits come out when save_trust_toml parses the new text.
bool is_utc_text(std::string_view text) {
    return text.size() == 20 && text[10] == 'T' && text[19] == 'Z';
}

std::string does_not_parse_text(const std::filesystem::path& file, const TrustToml& old) {
    std::string text = utf8_from_wide(file.wstring()) + " does not parse (" + old.error;
    if (old.line != 0) text += ", line " + std::to_string(old.line);
    return text + "); fix or remove it first";
}

}  // namespace

// Null when the id has no approval. The pointer refers into approvals, so it is good only until
// that vector changes.
const Approval* TrustToml::find(std::string_view id) const {
    for (const Approval& approval : approvals) {
        if (approval.id == id) return &approval;
    }
    return nullptr;
}

TrustToml parse_trust_toml(std::string_view text) {
    TrustToml result;
    // Set before parsing, so a file with an error still counts as there.
    result.present = true;
    try {
        const toml::table doc = parse_toml(text);
        for (const TableKey& key : table_keys(doc)) {
            if (key.name != "plugin") {
                throw Fail{"unknown key '" + key.name + "'", line_of(*key.value)};
            }
        }
        if (const toml::node* plugins = doc.get("plugin")) {
            const toml::array* tables = plugins->as_array();
            // A single [plugin] table is not an array and fails here, as does an empty array. The
            // unchecked as_table() below relies on this test.
            if (tables == nullptr || tables->empty() || !tables->is_array_of_tables()) {
                throw Fail{"plugin must be an array of [[plugin]] tables", line_of(*plugins)};
            }
            for (const toml::node& table : *tables) {
                result.approvals.push_back(read_approval(*table.as_table(), result.approvals));
            }
        }
    } catch (const toml::parse_error& error) {
        // Entries before the faulty one are already in the list. If the third of three fails, the
        // first two go too, so a broken file approves nothing.
        result.approvals.clear();
        result.error = std::string(error.description());
        result.line = error.source().begin.line;
    } catch (const Fail& failure) {
        result.approvals.clear();
        result.error = failure.message;
        result.line = failure.line;
    }
    return result;
}

TrustToml read_trust_toml(const std::filesystem::path& file) {
    std::string text;
    const FileRead read = read_text_file_state(file, text);
    // No error is set for a missing file, which lets save_trust_toml create it at the first
    // approval.
    if (read.state == FileReadState::missing) return {};
    if (read.state == FileReadState::read) return parse_trust_toml(text);

    // A file that is there but cannot be read approves nothing and must not be overwritten:
    // taken for missing, every approved copy would look stale.
    TrustToml result;
    result.present = true;
    result.error = read.state == FileReadState::too_large
                       ? utf8_from_wide(file.wstring()) + " is larger than 16 MB"
                       : "cannot read " + utf8_from_wide(file.wstring()) + " (error " +
                             std::to_string(read.error) + ")";
    return result;
}

std::string trust_toml_text(std::vector<Approval> approvals) {
    // Sorting by id makes the file's order independent of the order in which plugins were
    // approved.
    std::stable_sort(approvals.begin(), approvals.end(),
                     [](const Approval& a, const Approval& b) { return a.id < b.id; });
    std::string text(kHeader);
    for (const Approval& approval : approvals) {
        text += "\n[[plugin]]\n";
        text += "id = " + toml_quote(approval.id) + "\n";
        text += "version = " + toml_quote(approval.version) + "\n";
        text += "mod = " + toml_quote(approval.mod) + "\n";
        text += "mod_name = " + toml_quote(approval.mod_name) + "\n";
        text += "workshop_id = " + toml_quote(approval.workshop_id) + "\n";
        text += "hash = " + toml_quote(approval.hash) + "\n";
        // Written without quotes to stay a TOML date-time; approved_text refuses a string. As the
        // value goes in raw, save_trust_toml checks its shape first.
        text += "approved = " + approval.approved + "\n";
    }
    return text;
}

bool save_trust_toml(const std::filesystem::path& file, const TrustToml& trust,
                     std::string& error) {
    // Nests when the caller already holds it (update_trust_toml).
    const FileLock lock(file);
    if (!lock.held()) {
        error = lock.error();
        return false;
    }
    // Only the state of the old file matters here; its entries are not merged. What trust holds
    // replaces them all, so a caller must start from the current list, as update_trust_toml does.
    const TrustToml old = read_trust_toml(file);
    if (!old.error.empty()) {
        error = does_not_parse_text(file, old);
        return false;
    }
    for (const Approval& approval : trust.approvals) {
        if (!is_utc_text(approval.approved)) {
            error = "approved of '" + approval.id + "' is not a UTC date-time";
            return false;
        }
    }
    const std::string text = trust_toml_text(trust.approvals);
    // Applies the reader's rules to what the caller passed in: two approvals with one id, or a
    // hash in upper case, stop the save and leave the old file as it was.
    const TrustToml reread = parse_trust_toml(text);
    if (!reread.error.empty() || reread.approvals.size() != trust.approvals.size()) {
        error = "the new trust.toml would not read back (" + reread.error + ")";
        return false;
    }
    return write_file_atomic(file, text, error, nullptr);
}

bool update_trust_toml(const std::filesystem::path& file,
                       const std::function<bool(TrustToml& trust, std::string& error)>& change,
                       std::string& error) {
    const FileLock lock(file);
    if (!lock.held()) {
        error = lock.error();
        return false;
    }
    TrustToml trust = read_trust_toml(file);
    if (!trust.error.empty()) {
        error = does_not_parse_text(file, trust);
        return false;
    }
    // The callback runs with the lock held. When it returns false nothing is written, and the
    // error text is whatever it stored.
    if (!change(trust, error)) return false;
    return save_trust_toml(file, trust, error);
}

std::string utc_now_text() {
    SYSTEMTIME now{};
    // Gives UTC, not local time, so the Z in the format is true.
    GetSystemTime(&now);
    char text[40];
    snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02uZ", unsigned{now.wYear},
             unsigned{now.wMonth}, unsigned{now.wDay}, unsigned{now.wHour}, unsigned{now.wMinute},
             unsigned{now.wSecond});
    return text;
}

}  // namespace trevn
