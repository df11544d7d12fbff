#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/trevn_toml.h"
#include "core/formats/trevn_toml_edit.h"

namespace trevn {

struct Manifest;
struct SettingsSchema;
struct ValuesFileLine;

// Levels of the loader's log that notes about retired settings carry.
inline constexpr std::int32_t kNoteInfo = 1;
inline constexpr std::int32_t kNoteWarning = 2;

// One line for the loader's log.
struct LogNote {
    std::int32_t level = kNoteInfo;
    std::string text;

    friend bool operator==(const LogNote&, const LogNote&) = default;
};

// A retired value whose meaning was already written into trevn.toml while the values file
// could not be rewritten: the setting's name and the value as TOML text.
struct MovedValue {
    std::string name;
    std::string value;

    friend bool operator==(const MovedValue&, const MovedValue&) = default;
};

// The records of retired-moved.toml: per plugin id, the values already carried over.
using RetiredMovedRecords = std::map<std::string, std::vector<MovedValue>, std::less<>>;

// What one plugin's retired settings mean at this start.
struct RetiredDecision {
    std::vector<ListEdit> edits;  // what trevn.toml needs, in decision order
    bool rewrite_values = false;  // the values file loses its retired values
    std::string values_text;      // the values file without them; empty removes the file
    std::string values_read;      // the values file as decided upon, without a byte-order mark
    std::string removed_text;     // "name = value, ..." for the log
    std::vector<LogNote> notes;
    std::vector<MovedValue> to_record;  // recorded when the values file cannot be rewritten
    bool clear_record = false;          // the plugin's retired-moved.toml entries are done
};

// Decides for one plugin. choices is the plan's own copy of trevn.toml's lists and is
// changed in place so that this start sees the switches; writes_allowed is false at a
// benchmark start, which switches the modules for that start only.
RetiredDecision resolve_retired_settings(const Manifest& manifest, const SettingsSchema& schema,
                                         const std::optional<std::string>& values_text,
                                         TrevnToml& choices, bool writes_allowed,
                                         const std::vector<MovedValue>& moved);

// Carries one decision out and answers the notes to log. The flags, when given, must start
// true; a failure to write trevn.toml clears both, a failure to rewrite the values file the
// second. The values file is rewritten under its cross-process lock and only while it still
// holds the text the decision was made from. pairs, when given, is the plugin's record and is
// emptied or replaced as the outcome requires.
std::vector<LogNote> move_retired_settings(const RetiredDecision& decision,
                                           const std::filesystem::path& values_path,
                                           const std::filesystem::path& trevn_toml_path,
                                           bool* trevn_toml_written, std::vector<MovedValue>* pairs,
                                           bool* values_written);

// <trevn folder>\data\trevn\retired-moved.toml
std::filesystem::path retired_moved_path(const std::filesystem::path& trevn_folder);

// The file's text; empty when no plugin has a recorded value.
std::string retired_moved_text(const RetiredMovedRecords& records);

// No records for a file that is missing, unreadable, too large, not TOML or of another
// format.
RetiredMovedRecords parse_retired_moved(std::string_view text);
RetiredMovedRecords read_retired_moved(const std::filesystem::path& path);

// Writes the file, or removes it when no plugin has a recorded value.
bool save_retired_moved(const std::filesystem::path& path, const RetiredMovedRecords& records,
                        std::string& error);

// A value that meant something and whose name and exact value text were recorded before.
bool was_moved_before(const std::vector<MovedValue>& pairs, const ValuesFileLine& value);

}  // namespace trevn
