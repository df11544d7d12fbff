/*
 * Takes a snapshot of one game start from the loader's state and turns it into JSON text for a
 * file. make_benchmark_record gathers the timings, labels and plugin outcomes, merging what a
 * plugin and its modules reported; benchmark_record_json then works from that record alone, and
 * write_benchmark_record stores its text. The put_ helpers append to one shared string and never
 * look back at it, so the order of calls is the order of the output and each caller supplies the
 * commas between them. What was not measured is mostly written as null, which keeps it apart from
 * a real zero or false.
 */
#include "loader/benchmark/benchmark_record.h"

#include <windows.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/base/utf8.h"
#include "core/formats/files.h"
#include "core/plan/resolve.h"
#include "loader/startup.h"

namespace trevn {
namespace {

// Any kind without a case of its own comes out as "flag", so a newly added kind needs a case here
// or readers would take its values for booleans.
const char* kind_name(uint32_t kind) {
    switch (kind) {
        case TREVN_BENCHMARK_INT:
            return "int";
        case TREVN_BENCHMARK_NUMBER:
            return "number";
        case TREVN_BENCHMARK_ENUM:
            return "enum";
        default:
            return "flag";
    }
}

// Null for unit 0 (and for any unit the service would not have taken).
const char* unit_name(uint32_t unit) {
    switch (unit) {
        case TREVN_BENCHMARK_UNIT_MS:
            return "ms";
        case TREVN_BENCHMARK_UNIT_COUNT:
            return "count";
        case TREVN_BENCHMARK_UNIT_BYTES:
            return "bytes";
        case TREVN_BENCHMARK_UNIT_MB:
            return "mb";
        case TREVN_BENCHMARK_UNIT_PERCENT:
            return "percent";
        default:
            return nullptr;
    }
}

// The record's texts come from plugins and the environment: made valid UTF-8 first, so that
// strict readers take the file, then escaped.
void put_string(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : valid_utf8(text)) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the test
        // below 0x20; the cast keeps such bytes out of the control escapes.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    out += '"';
}

// Names go through put_string as well, since a plugin's field name may hold a quote or a
// backslash.
void put_member(std::string& out, std::string_view name) {
    put_string(out, name);
    out += ':';
}

// Three outcomes: the first test asks whether there is a value at all, the second reads it. An
// empty optional gives null, not false.
void put_bool(std::string& out, std::optional<bool> value) {
    out += !value ? "null" : *value ? "true" : "false";
}

void put_opens(std::string& out, uint64_t files, double ms) {
    out += "{\"files\":" + std::to_string(files) + ",\"ms\":" + json_number(ms) + "}";
}

void put_timing(std::string& out, const BenchmarkRecord& record) {
    // A ready_qpc of 0 means the ready point has not been reached; everything measured up to it is
    // then null.
    const bool ready = record.ready_qpc != 0;
    // A creation time of 0 is unknown: a time measured from 1601 would count as a start.
    const bool created = record.creation_filetime != 0;
    double creation_to_entry = 0.0;
    // The subtraction is skipped when the entry lies before the creation, as after a clock change,
    // and the span stays 0. FILETIME counts 100 ns units, 10000 to the millisecond: a difference
    // of 25000 gives 2.5 ms.
    if (record.entry_filetime >= record.creation_filetime) {
        creation_to_entry =
            static_cast<double>(record.entry_filetime - record.creation_filetime) / 10000.0;
    }
    double entry_to_ready = 0.0;
    // Guards the division. With a frequency of 10000000, 25000000 ticks give 2500 ms. Without a
    // ready point the result means nothing, and both places that use it below test ready first.
    if (record.qpc_frequency > 0) {
        entry_to_ready = static_cast<double>(record.ready_qpc - record.entry_qpc) * 1000.0 /
                         static_cast<double>(record.qpc_frequency);
    }
    out += "{\"qpc_frequency\":" + std::to_string(record.qpc_frequency);
    out += ",\"entry_qpc\":" + std::to_string(record.entry_qpc);
    out += ",\"ready_qpc\":" + (ready ? std::to_string(record.ready_qpc) : "null");
    out += ",\"creation_filetime\":" + std::to_string(record.creation_filetime);
    out += ",\"entry_filetime\":" + std::to_string(record.entry_filetime);
    out += ",\"creation_to_entry_ms\":" + (created ? json_number(creation_to_entry) : "null");
    out += ",\"entry_to_ready_ms\":" + (ready ? json_number(entry_to_ready) : "null");
    // The total from process creation to ready adds two spans taken from different clocks, so it
    // needs both ends known: 2500 ms and 2.5 ms give 2502.5.
    out += ",\"time_ms\":" +
           (ready && created ? json_number(entry_to_ready + creation_to_entry) : "null");
    out += '}';
}

// The type held by the value decides the form, not field.kind; the field only supplies the option
// names. An enum value is an index into them: with options "low" and "high", 1 is written as
// "high" and 2, being past the end, as null.
void put_value(std::string& out, const BenchmarkFieldDecl& field, const BenchmarkValue& value) {
    if (const auto* integer = std::get_if<int64_t>(&value)) {
        out += std::to_string(*integer);
    } else if (const auto* number = std::get_if<double>(&value)) {
        out += json_number(*number);
    } else if (const auto* option = std::get_if<uint32_t>(&value)) {
        if (*option < field.options.size()) {
            put_string(out, field.options[*option]);
        } else {
            out += "null";
        }
    } else if (const auto* flag = std::get_if<bool>(&value)) {
        out += *flag ? "true" : "false";
    } else {
        out += "null";
    }
}

// Begins with a comma, so the caller must have an object open with at least one member in it. The
// schema and the fields that follow it run over the same list in the same order.
void put_participant(std::string& out, const BenchmarkParticipant& participant) {
    out += ",\"participant\":true,\"done\":";
    out += participant.done ? "true" : "false";
    out += ",\"learning\":";
    if (participant.learning.empty()) {
        out += "null";
    } else {
        put_string(out, participant.learning);
    }
    out += ",\"open_cost\":";
    if (participant.open_cost) {
        put_opens(out, participant.open_cost->files, participant.open_cost->ms);
    } else {
        out += "null";
    }
    out += ",\"schema\":[";
    for (size_t i = 0; i < participant.fields.size(); ++i) {
        const BenchmarkFieldDecl& field = participant.fields[i];
        if (i != 0) out += ',';
        out += "{\"name\":";
        put_string(out, field.name);
        out += ",\"kind\":";
        put_string(out, kind_name(field.kind));
        out += ",\"unit\":";
        if (const char* unit = unit_name(field.unit)) {
            put_string(out, unit);
        } else {
            out += "null";
        }
        out += ",\"label\":";
        if (field.label.empty()) {
            out += "null";
        } else {
            put_string(out, field.label);
        }
        if (field.kind == TREVN_BENCHMARK_ENUM) {
            out += ",\"options\":[";
            for (size_t o = 0; o < field.options.size(); ++o) {
                if (o != 0) out += ',';
                put_string(out, field.options[o]);
            }
            out += ']';
        }
        out += '}';
    }
    out += "],\"fields\":{";
    for (size_t i = 0; i < participant.fields.size(); ++i) {
        if (i != 0) out += ',';
        put_member(out, participant.fields[i].name);
        // values may be shorter than fields; a default-constructed value then stands in, so that
        // every declared field still has its member.
        const BenchmarkValue empty;
        put_value(out, participant.fields[i],
                  i < participant.values.size() ? participant.values[i] : empty);
    }
    out += '}';
}

void put_plugin(std::string& out, const BenchmarkPluginEntry& entry) {
    out += "{\"id\":";
    put_string(out, entry.id);
    if (!entry.version.empty()) {
        out += ",\"version\":";
        put_string(out, entry.version);
    }
    out += ",\"state\":";
    put_string(out, entry.state ? plugin_state_name(*entry.state) : "pending");
    // An empty state compares unequal to every PluginState, so a pending plugin gets neither "by"
    // nor "reason".
    if (entry.state == PluginState::disabled) {
        out += ",\"by\":";
        put_string(out, entry.by_arm ? "arm" : "player");
    }
    if (entry.state == PluginState::skipped) {
        out += ",\"reason\":";
        put_string(out, entry.reason);
    }
    if (entry.participant) {
        put_participant(out, *entry.participant);
    } else {
        out += ",\"participant\":false";
    }
    out += '}';
}

// What a plugin reported, over its own handle and its modules' (a module declares fields
// with its own handle): fields in the order of the handles, the plugin's first, a name
// already taken left out; done once every one of them is; the first learning reason; the
// open costs added up. None when no handle of the plugin takes part.
std::optional<BenchmarkParticipant> participant_of(
    const LoadedPlugin& plugin, const std::vector<BenchmarkParticipant>& participants) {
    std::vector<const TrevnPlugin*> handles = {plugin.handle.get()};
    for (const ModuleEntry& module : plugin.modules) {
        if (module.handle != nullptr) handles.push_back(module.handle);
    }
    std::optional<BenchmarkParticipant> merged;
    for (const TrevnPlugin* handle : handles) {
        for (const BenchmarkParticipant& participant : participants) {
            if (participant.plugin != handle) continue;
            if (!merged) {
                // The first report found is copied whole and is the base that later handles add
                // to; its own fields are not checked for repeated names.
                merged = participant;
                break;
            }
            for (size_t i = 0; i < participant.fields.size(); ++i) {
                const std::string& name = participant.fields[i].name;
                // If the plugin declares "count" and its module "count" and "size", the plugin's
                // "count" stays and only "size" is added.
                const bool taken = std::any_of(
                    merged->fields.begin(), merged->fields.end(),
                    [&](const BenchmarkFieldDecl& field) { return field.name == name; });
                if (taken) continue;
                merged->fields.push_back(participant.fields[i]);
                merged->values.push_back(i < participant.values.size() ? participant.values[i]
                                                                       : BenchmarkValue{});
            }
            merged->done = merged->done && participant.done;
            if (merged->learning.empty()) merged->learning = participant.learning;
            if (participant.open_cost) {
                // Starting from an empty cost lets a module's cost count when the plugin itself
                // gave none. With no cost from any handle, open_cost stays empty and is written as
                // null.
                BenchmarkOpenCost total = merged->open_cost.value_or(BenchmarkOpenCost{});
                total.files += participant.open_cost->files;
                total.ms += participant.open_cost->ms;
                merged->open_cost = total;
            }
            break;
        }
    }
    return merged;
}

// Answers 0 on failure, which put_timing treats as an unknown creation time.
uint64_t process_creation_filetime() {
    FILETIME creation{}, exit{}, kernel{}, user{};
    if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user)) return 0;
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined. High 1 and low 5 give 4294967301.
    return (uint64_t{creation.dwHighDateTime} << 32) | creation.dwLowDateTime;
}

}  // namespace

std::string json_number(double value) {
    std::string text = std::signbit(value) ? "-" : "";
    char digits[64];
    const auto result = std::to_chars(digits, digits + sizeof digits, std::fabs(value));
    // to_chars writes no NUL, so the end of the digits is result.ptr.
    text.append(digits, result.ptr);
    return text;
}

std::filesystem::path benchmark_start_path(const LoaderState& state) {
    return loader_data_folder(state) / L"benchmark-start.json";
}

BenchmarkRecord make_benchmark_record(std::string_view write, const LoaderState& state) {
    BenchmarkRecord record;
    record.write = std::string(write);
    record.loader_version = kLoaderVersion;
    if (state.benchmark_arm) {
        record.arm_with = state.benchmark_arm->with;
        record.arm_plugin = state.benchmark_arm->plugin;
    }
    record.process_id = GetCurrentProcessId();
    record.qpc_frequency = state.counter_frequency;
    record.entry_qpc = state.start_counter;
    record.ready_qpc = state.benchmark.ready_counter;
    record.entry_filetime = state.start_time;
    record.creation_filetime = process_creation_filetime();

    std::vector<BenchmarkParticipant> participants;
    // Fetched once before the loop, so that all plugins are matched against the same list. Without
    // the service it stays empty and no plugin counts as a participant.
    if (state.benchmark.service) participants = state.benchmark.service->participants();
    if (state.plugin_manager) {
        for (const std::unique_ptr<LoadedPlugin>& loaded : state.plugin_manager->records()) {
            BenchmarkPluginEntry entry;
            entry.id = loaded->manifest.id;
            const PluginOutcome* outcome = loaded->outcome();
            // Without an outcome the state stays empty, which put_plugin writes as "pending".
            if (outcome != nullptr) entry.state = outcome->state;
            // Only a plugin with a handle can have reported fields; for one without, the outcome
            // tells who or what kept it from loading.
            if (loaded->handle) {
                entry.version = loaded->manifest.version.to_string();
                entry.participant = participant_of(*loaded, participants);
            } else if (outcome != nullptr) {
                entry.by_arm = outcome->by_arm;
                entry.reason = reason_class_name(outcome->reason_class);
            }
            record.plugins.push_back(std::move(entry));
        }
    }
    // Left empty when the opens were not timed, so the file shows null and not zero files.
    if (state.benchmark.first_opens_timed) {
        const auto [files, ms] = state.benchmark.first_opens.read(state.counter_frequency);
        record.game_first_opens = BenchmarkGameOpens{files, ms};
    }
    record.first_start_since_boot = state.benchmark.first_start_since_boot;
    record.definitions_changed = state.benchmark.definitions_changed;
    record.input_during_start = state.benchmark.input_during_start;
    return record;
}

std::string benchmark_record_json(const BenchmarkRecord& record) {
    std::string out = "{\"format\":1,\"write\":";
    put_string(out, record.write);
    out += ",\"trevn\":";
    put_string(out, record.loader_version);
    out += ",\"arm\":{\"with\":";
    out += record.arm_with ? "true" : "false";
    out += ",\"plugin\":";
    put_string(out, record.arm_plugin);
    out += "},\"process_id\":" + std::to_string(record.process_id);
    out += ",\n\"timing\":";
    put_timing(out, record);
    out += ",\n\"plugins\":[";
    for (size_t i = 0; i < record.plugins.size(); ++i) {
        if (i != 0) out += ',';
        // The line feeds are plain whitespace to a JSON reader; they put each plugin on a line of
        // its own.
        out += '\n';
        put_plugin(out, record.plugins[i]);
    }
    out += "],\n\"game_first_opens\":";
    if (record.game_first_opens) {
        put_opens(out, record.game_first_opens->files, record.game_first_opens->ms);
    } else {
        out += "null";
    }
    out += ",\n\"labels\":{\"first_start_since_boot\":";
    put_bool(out, record.first_start_since_boot);
    out += ",\"definitions_changed\":";
    put_bool(out, record.definitions_changed);
    // The brace closes "labels" first, so "input_during_start" is a member of the outermost
    // object.
    out += "},\"input_during_start\":";
    put_bool(out, record.input_during_start);
    out += "}\n";
    return out;
}

// The whole text is built before the file is touched; the answer and the error text are those of
// write_file_atomic.
bool write_benchmark_record(const BenchmarkRecord& record, const std::filesystem::path& path,
                            std::string& error) {
    return write_file_atomic(path, benchmark_record_json(record), error);
}

}  // namespace trevn
