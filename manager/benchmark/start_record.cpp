/*
 * Reads the loader's JSON record of one start into typed structs and refuses the whole record when
 * a required part is missing or of the wrong kind. Optional parts become empty text or an absent
 * value instead. parse_start_record walks the root and hands each plugin to parse_plugin_entry,
 * which in turn reads the schema fields and the open cost. read_start_record_file puts a size
 * limit before this and a check of the writing process after it.
 */
#include "manager/benchmark/start_record.h"

#include <utility>

#include "core/formats/limited_reads.h"
#include "manager/json/json_reader.h"

namespace trevn::manager {
namespace {

// int_value is read only after this check, so a fraction or a text is not taken for a whole
// number.
bool is_integer(const JsonValue& value) {
    return value.kind == JsonKind::Number && value.integer;
}

// A missing or mistyped flag stays "not known", which is kept apart from false.
std::optional<bool> optional_bool(const JsonValue& value) {
    if (value.kind != JsonKind::Bool) return std::nullopt;
    return value.boolean;
}

// Only name and kind are required. Options that are not an array are ignored, while an array with
// an element that is not text refuses the field. On false the field may be partly filled and has
// to be dropped.
bool parse_schema_field(const JsonValue& value, BenchmarkFieldSchema& field) {
    if (value.kind != JsonKind::Object) return false;
    const JsonValue& name = value.get("name");
    const JsonValue& kind = value.get("kind");
    if (name.kind != JsonKind::String || kind.kind != JsonKind::String) return false;
    field.name = name.text;
    field.kind = kind.text;
    field.unit = string_or_empty(value.get("unit"));
    field.label = string_or_empty(value.get("label"));
    const JsonValue& options = value.get("options");
    if (options.kind == JsonKind::Array) {
        for (const JsonValue& option : options.items) {
            if (option.kind != JsonKind::String) return false;
            field.options.push_back(option.text);
        }
    }
    return true;
}

}  // namespace

// The pointer leads into this record's plugins, so it is valid only while the record lives and the
// list is unchanged.
const StartRecordPlugin* StartRecord::find_plugin(std::string_view id) const {
    for (const StartRecordPlugin& plugin : plugins) {
        if (plugin.id == id) return &plugin;
    }
    return nullptr;
}

std::string string_or_empty(const JsonValue& value) {
    return value.kind == JsonKind::String ? value.text : std::string();
}

bool parse_open_cost(const JsonValue& value, std::optional<OpenCost>& cost) {
    // Emptied first, so that neither null nor a refused value leaves an older cost behind.
    cost.reset();
    if (value.kind == JsonKind::Null) return true;
    if (value.kind != JsonKind::Object) return false;
    const JsonValue& files = value.get("files");
    const JsonValue& ms = value.get("ms");
    // The sign is checked before the cast to unsigned, where -1 would become 18446744073709551615.
    if (!is_integer(files) || files.int_value < 0 || ms.kind != JsonKind::Number) return false;
    cost = OpenCost{static_cast<std::uint64_t>(files.int_value), ms.number};
    return true;
}

bool parse_plugin_entry(const JsonValue& value, StartRecordPlugin& entry) {
    if (value.kind != JsonKind::Object) return false;
    const JsonValue& id = value.get("id");
    const JsonValue& state = value.get("state");
    if (id.kind != JsonKind::String || state.kind != JsonKind::String) return false;
    entry.id = id.text;
    entry.version = string_or_empty(value.get("version"));
    entry.state = state.text;
    entry.by = string_or_empty(value.get("by"));
    entry.reason = string_or_empty(value.get("reason"));
    const JsonValue& participant = value.get("participant");
    entry.participant = participant.kind == JsonKind::Bool && participant.boolean;
    // Entries of other plugins end here with defaults in the remaining fields, so a faulty schema
    // in one of them does not refuse the record.
    if (!entry.participant) return true;

    const JsonValue& done = value.get("done");
    entry.done = done.kind == JsonKind::Bool && done.boolean;
    entry.learning = string_or_empty(value.get("learning"));
    if (!parse_open_cost(value.get("open_cost"), entry.open_cost)) return false;
    const JsonValue& schema = value.get("schema");
    const JsonValue& fields = value.get("fields");
    // A participant needs both, though the schema may be an empty array. The field values are kept
    // as they come; nothing here compares them with the schema.
    if (schema.kind != JsonKind::Array || fields.kind != JsonKind::Object) return false;
    for (const JsonValue& element : schema.items) {
        BenchmarkFieldSchema field;
        if (!parse_schema_field(element, field)) return false;
        entry.schema.push_back(std::move(field));
    }
    entry.fields = fields;
    return true;
}

std::optional<StartRecord> parse_start_record(std::string_view text, std::string& error) {
    std::optional<JsonValue> parsed = parse_json(text, error);
    if (!parsed) return std::nullopt;
    const JsonValue& root = *parsed;
    // Looked up before root is known to be an object, so this relies on get() working on a value
    // of another kind. The same holds for the lookups in arm, timing and labels below.
    const JsonValue& format = root.get("format");
    if (root.kind != JsonKind::Object || !is_integer(format) || format.int_value != 1) {
        error = "not a start record of format 1";
        return std::nullopt;
    }

    StartRecord record;
    record.write = string_or_empty(root.get("write"));
    record.loader_version = string_or_empty(root.get("trevn"));

    const JsonValue& arm = root.get("arm");
    const JsonValue& with = arm.get("with");
    const JsonValue& plugin = arm.get("plugin");
    if (with.kind != JsonKind::Bool || plugin.kind != JsonKind::String) {
        error = "the record has no arm";
        return std::nullopt;
    }
    record.arm_with = with.boolean;
    record.arm_plugin = plugin.text;

    const JsonValue& process_id = root.get("process_id");
    if (!is_integer(process_id)) {
        error = "the record has no process id";
        return std::nullopt;
    }
    // Converted to unsigned and then cut to 32 bits, the width of a Windows process id, so ids
    // above 2147483647 come through unchanged.
    record.process_id =
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(process_id.int_value));

    const JsonValue& timing = root.get("timing");
    const JsonValue& creation = timing.get("creation_filetime");
    if (!is_integer(creation)) {
        error = "the record has no creation time";
        return std::nullopt;
    }
    record.creation_filetime = static_cast<std::uint64_t>(creation.int_value);
    const JsonValue& time_ms = timing.get("time_ms");
    // No refusal without a number: the start was then not measured, but the record still counts.
    if (time_ms.kind == JsonKind::Number) record.time_ms = time_ms.number;

    const JsonValue& plugins = root.get("plugins");
    if (plugins.kind != JsonKind::Array) {
        error = "the record has no plugins";
        return std::nullopt;
    }
    record.plugins.reserve(plugins.items.size());
    for (const JsonValue& element : plugins.items) {
        StartRecordPlugin entry;
        // One unreadable entry refuses the record, so a caller does not get a plugin list with
        // silent gaps.
        if (!parse_plugin_entry(element, entry)) {
            error = "a plugin entry of the record is not readable";
            return std::nullopt;
        }
        record.plugins.push_back(std::move(entry));
    }

    // An absent cost passes and stays absent; only a malformed one is refused.
    if (!parse_open_cost(root.get("game_first_opens"), record.game_first_opens)) {
        error = "game_first_opens is not readable";
        return std::nullopt;
    }

    const JsonValue& labels = root.get("labels");
    // Without a labels object both labels stay unknown. The input flag lies at the root, beside
    // labels and not in it.
    record.first_start_since_boot = optional_bool(labels.get("first_start_since_boot"));
    record.definitions_changed = optional_bool(labels.get("definitions_changed"));
    record.input_during_start = optional_bool(root.get("input_during_start"));
    return record;
}

std::optional<StartRecord> read_start_record_file(const std::filesystem::path& path,
                                                  std::uint32_t process_id,
                                                  std::uint64_t creation_filetime) {
    // A missing file, one over the limit, broken JSON and a record of another process all give the
    // same empty result; the error text is dropped here.
    const std::optional<std::string> text = read_file_limited(path, kStartRecordLimit);
    if (!text) return std::nullopt;
    std::string error;
    std::optional<StartRecord> record = parse_start_record(*text, error);
    // Both are compared because Windows reuses process ids: an old record could carry the same id,
    // but not with the same creation time.
    if (!record || record->process_id != process_id ||
        record->creation_filetime != creation_filetime) {
        return std::nullopt;
    }
    return record;
}

}  // namespace trevn::manager
