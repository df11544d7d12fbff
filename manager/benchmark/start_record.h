#pragma once
// benchmark-start.json as the manager reads it: the loader's record of one benchmark start,
// written when the game is ready and again when the participants are done.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manager/json/json_value.h"

namespace trevn::manager {

// The record is read every 250 ms while a start runs: this bounds one read.
inline constexpr std::uint64_t kStartRecordLimit = 4194304;

// Files opened and the milliseconds spent opening them.
struct OpenCost {
    std::uint64_t files = 0;
    double ms = 0.0;
};

// One field a participating plugin declared.
struct BenchmarkFieldSchema {
    std::string name;
    std::string kind;
    std::string unit;                  // empty when the record has none
    std::string label;                 // empty when the record has none
    std::vector<std::string> options;  // an enum field's
};

// One element of the record's "plugins".
struct StartRecordPlugin {
    std::string id;
    std::string version;
    std::string state;   // "loaded", "disabled", "skipped", "failed", "pending"
    std::string by;      // "arm" when the benchmark arm turned the plugin off
    std::string reason;  // a start-reason id, such as "safe_mode"
    bool participant = false;
    // Read only for participants.
    bool done = false;
    std::string learning;
    std::optional<OpenCost> open_cost;
    std::vector<BenchmarkFieldSchema> schema;
    JsonValue fields;  // the record's object, unchanged
};

struct StartRecord {
    std::string write;           // "ready" or "end"
    std::string loader_version;  // "trevn"
    bool arm_with = false;
    std::string arm_plugin;
    std::uint32_t process_id = 0;
    std::uint64_t creation_filetime = 0;
    std::optional<double> time_ms;  // none when the start was not measured
    std::vector<StartRecordPlugin> plugins;
    std::optional<OpenCost> game_first_opens;
    std::optional<bool> first_start_since_boot;
    std::optional<bool> definitions_changed;
    std::optional<bool> input_during_start;

    // The first entry with this id (byte comparison), or null.
    const StartRecordPlugin* find_plugin(std::string_view id) const;
};

// The value's text when it is a string, else empty.
std::string string_or_empty(const JsonValue& value);

// An optional cost: null (or absent) leaves it absent; otherwise an object with an integer
// "files" of at least 0 and a number "ms". False when the value is neither.
bool parse_open_cost(const JsonValue& value, std::optional<OpenCost>& cost);

// One element of "plugins"; false when it is not readable.
bool parse_plugin_entry(const JsonValue& value, StartRecordPlugin& entry);

// The record of a text, or none with the reason in error (the JSON reader's own message when
// the text is not JSON). Any bytes are safe to give it.
std::optional<StartRecord> parse_start_record(std::string_view text, std::string& error);

// The record in the file, only when it is readable, at most kStartRecordLimit bytes, and
// written by the process with this id and creation time: a record of an earlier start is
// taken as absent.
std::optional<StartRecord> read_start_record_file(const std::filesystem::path& path,
                                                  std::uint32_t process_id,
                                                  std::uint64_t creation_filetime);

}  // namespace trevn::manager
