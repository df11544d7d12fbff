#include "core/formats/retired_move.h"

#include "core/base/text.h"
#include "core/formats/toml_library.h"

#include <algorithm>
#include <set>
#include <utility>

#include "core/base/file_lock.h"
#include "core/formats/files.h"
#include "core/formats/limited_reads.h"
#include "core/formats/manifest.h"
#include "core/formats/player_settings.h"
#include "core/formats/settings_schema.h"
#include "core/formats/toml_helpers.h"

namespace trevn {
namespace {

constexpr std::string_view kRetiredMovedHeader =
    "# Retired settings (ADR 0013, point 4) whose move into trevn.toml was written while the "
    "player's\n"
    "# data/<id>/settings.toml could not be: the next start only removes these values from it "
    "again, and\n"
    "# leaves the module's switch as trevn.toml has it. Trevn writes this file; do not edit it.\n";

constexpr std::int64_t kRetiredMovedFormat = 1;

std::vector<std::string>* list_named(TrevnToml& choices, std::string_view list) {
    if (list == "disabled_plugins") return &choices.disabled_plugins;
    if (list == "allow_ironman") return &choices.allow_ironman;
    if (list == "allow_multiplayer") return &choices.allow_multiplayer;
    if (list == "enabled_modules") return &choices.enabled_modules;
    if (list == "disabled_modules") return &choices.disabled_modules;
    return nullptr;
}

// Applies one edit to the plan's copy of the lists; false when the list already was so.
bool apply_to_choices(TrevnToml& choices, const ListEdit& edit) {
    std::vector<std::string>* list = list_named(choices, edit.list);
    if (list == nullptr) return false;
    const bool present = std::find(list->begin(), list->end(), edit.item) != list->end();
    if (present == edit.add) return false;
    if (edit.add) {
        list->push_back(edit.item);
    } else {
        std::erase(*list, edit.item);
    }
    return true;
}

bool means_something(const ValuesFileLine& value) {
    return value.in_off || value.in_on || value.in_ironman || value.in_multiplayer;
}

struct Group {
    std::string tag;
    std::vector<ListEdit> edits;
};

void note(RetiredDecision& decision, std::int32_t level, std::string text) {
    decision.notes.push_back(LogNote{level, std::move(text)});
}

// Writes the values file without its retired values. The player may have stored a setting
// since the decision read the file, and that write carried the retired values over: the
// file is read again under its lock and rewritten only while it is what was decided upon.
bool rewrite_values_file(const RetiredDecision& decision, const std::filesystem::path& path,
                         std::string& error) {
    const FileLock lock(path);
    if (!lock.held()) {
        error = lock.error();
        return false;
    }
    std::string now;
    const FileRead read = read_text_file_state(path, now);
    if (read.state == FileReadState::unreadable) {
        error = "cannot read " + generic_path_text(path) + " (error " + std::to_string(read.error) +
                ")";
        return false;
    }
    if (read.state != FileReadState::read || now != decision.values_read) {
        error = "it changed since this start read it";
        return false;
    }
    return write_or_remove_file(path, decision.values_text, error);
}

}  // namespace

bool was_moved_before(const std::vector<MovedValue>& pairs, const ValuesFileLine& value) {
    if (!means_something(value)) return false;
    for (const MovedValue& pair : pairs) {
        if (pair.name == value.name && pair.value == value.value) return true;
    }
    return false;
}

RetiredDecision resolve_retired_settings(const Manifest& manifest, const SettingsSchema& schema,
                                         const std::optional<std::string>& values_text,
                                         TrevnToml& choices, bool writes_allowed,
                                         const std::vector<MovedValue>& moved) {
    RetiredDecision decision;
    if (schema.retired.empty()) return decision;
    if (!values_text) {
        decision.clear_record = writes_allowed && !moved.empty();
        return decision;
    }

    std::string_view text = *values_text;
    if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
    std::string error;
    RetiredValuesSplit split = split_retired_values(schema, text, error);
    if (!split.ok) {
        note(decision, kNoteWarning, "retired settings not moved from settings.toml: " + error);
        return decision;
    }
    if (split.lines.empty()) {
        decision.clear_record = writes_allowed && !moved.empty();
        return decision;
    }

    std::set<std::string, std::less<>> modules_off;
    for (const ValuesFileLine& value : split.lines) {
        if (value.in_off && !was_moved_before(moved, value)) modules_off.insert(value.module);
    }

    const std::string verb = writes_allowed ? " meant" : " means";
    for (const ValuesFileLine& value : split.lines) {
        const ModuleDecl* module = find_module(manifest, value.module);
        const std::string key = manifest.id + "." + value.module;
        const std::string description = "retired setting " + value.name + " = " + value.value +
                                        " (settings.toml line " + std::to_string(value.line) + ")";
        if (was_moved_before(moved, value)) {
            note(decision, kNoteInfo,
                 description +
                     " was moved into trevn.toml before, when settings.toml could not be "
                     "written: module " +
                     key + " stays as trevn.toml has it");
            continue;
        }
        const bool default_on = module == nullptr || module->default_on;

        std::vector<Group> groups;
        if (value.in_off) groups.push_back({"off", set_module_switches(key, false, default_on)});
        if (value.in_on) {
            if (modules_off.contains(value.module)) {
                note(decision, kNoteInfo,
                     description + verb + " module " + key +
                         " on, but another retired setting of the module" + verb +
                         " off, which wins");
            } else {
                groups.push_back({"on", set_module_switches(key, true, default_on)});
            }
        }
        if (value.in_ironman) {
            groups.push_back({"allowed in ironman", {ListEdit{"allow_ironman", key, true}}});
        }
        if (value.in_multiplayer) {
            groups.push_back(
                {"allowed in multiplayer", {ListEdit{"allow_multiplayer", key, true}}});
        }

        for (const Group& group : groups) {
            std::string changes;
            for (const ListEdit& edit : group.edits) {
                if (!apply_to_choices(choices, edit)) continue;
                decision.edits.push_back(edit);
                if (!changes.empty()) changes += " and ";
                changes += (edit.add ? "added it to " : "took it out of ") + edit.list;
            }
            const std::string start = description + verb + " module " + key + " " + group.tag;
            if (changes.empty()) {
                note(decision, kNoteInfo, start + "; trevn.toml has it so already");
            } else if (writes_allowed) {
                note(decision, kNoteInfo,
                     start + ": " + changes + " in trevn.toml, " + group.tag + " from this start");
            } else {
                note(decision, kNoteInfo,
                     start + " at this benchmark start; trevn.toml is not written");
            }
        }
    }

    if (!writes_allowed) {
        decision.edits.clear();
        note(decision, kNoteInfo,
             "a benchmark start writes neither trevn.toml nor settings.toml: the retired "
             "setting(s) stay for the next start");
        return decision;
    }

    decision.rewrite_values = true;
    decision.values_text = std::move(split.rest);
    decision.values_read = std::string(text);
    for (const ValuesFileLine& value : split.lines) {
        if (!decision.removed_text.empty()) decision.removed_text += ", ";
        decision.removed_text += value.name + " = " + value.value;
        if (means_something(value)) decision.to_record.push_back({value.name, value.value});
    }
    return decision;
}

std::vector<LogNote> move_retired_settings(const RetiredDecision& decision,
                                           const std::filesystem::path& values_path,
                                           const std::filesystem::path& trevn_toml_path,
                                           bool* trevn_toml_written, std::vector<MovedValue>* pairs,
                                           bool* values_written) {
    std::vector<LogNote> notes;
    if (!decision.edits.empty()) {
        std::string error;
        if (!edit_trevn_toml(trevn_toml_path, decision.edits, error)) {
            if (trevn_toml_written != nullptr) *trevn_toml_written = false;
            if (values_written != nullptr) *values_written = false;
            // The decision's own notes describe changes that were not written.
            notes.push_back(
                {kNoteWarning, "retired settings not moved: cannot write trevn.toml (" + error +
                                   "); their modules are switched as they say at this start "
                                   "only, and the values stay for the next start"});
            return notes;
        }
    }
    notes = decision.notes;
    if (decision.clear_record && pairs != nullptr) pairs->clear();
    if (!decision.rewrite_values) return notes;

    std::string error;
    if (rewrite_values_file(decision, values_path, error)) {
        if (pairs != nullptr) pairs->clear();
        std::string text =
            "removed the retired setting(s) " + decision.removed_text + " from settings.toml";
        if (decision.values_text.empty()) text += " (nothing else was in it: the file is removed)";
        notes.push_back({kNoteInfo, std::move(text)});
        return notes;
    }
    if (values_written != nullptr) *values_written = false;
    if (pairs != nullptr && !decision.to_record.empty()) {
        *pairs = decision.to_record;
        notes.push_back(
            {kNoteWarning, "cannot remove the retired settings from settings.toml: " + error +
                               "; recorded in data/trevn/retired-moved.toml, so a later start "
                               "only tries again to remove them and keeps the switches "
                               "trevn.toml has"});
    } else {
        notes.push_back(
            {kNoteWarning, "cannot remove the retired settings from settings.toml: " + error});
    }
    return notes;
}

std::filesystem::path retired_moved_path(const std::filesystem::path& trevn_folder) {
    return trevn_folder / L"data" / L"trevn" / L"retired-moved.toml";
}

std::string retired_moved_text(const RetiredMovedRecords& records) {
    std::string text;
    for (const auto& [id, pairs] : records) {
        if (pairs.empty()) continue;
        std::vector<MovedValue> sorted = pairs;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const MovedValue& a, const MovedValue& b) { return a.name < b.name; });
        text += "\n[moved." + toml_quote(id) + "]\n";
        for (const MovedValue& pair : sorted) {
            text += toml_quote(pair.name) + " = " + toml_quote(pair.value) + "\n";
        }
    }
    if (text.empty()) return text;
    return std::string(kRetiredMovedHeader) + "format = " + std::to_string(kRetiredMovedFormat) +
           "\n" + text;
}

RetiredMovedRecords parse_retired_moved(std::string_view text) {
    RetiredMovedRecords records;
    toml::table document;
    try {
        document = parse_toml(text);
    } catch (const toml::parse_error&) {
        return records;
    }
    const toml::node* format = document.get("format");
    if (format == nullptr) return records;
    bool is_one = false;
    if (const auto* integer = format->as_integer()) is_one = integer->get() == kRetiredMovedFormat;
    if (const auto* number = format->as_floating_point()) is_one = number->get() == 1.0;
    if (const auto* flag = format->as_boolean()) is_one = flag->get();
    if (!is_one) return records;

    const toml::table* moved = document["moved"].as_table();
    if (moved == nullptr) return records;
    for (const TableKey& plugin : table_keys(*moved)) {
        const toml::table* values = plugin.value->as_table();
        if (values == nullptr) continue;
        std::vector<MovedValue> pairs;
        for (const TableKey& key : table_keys(*values)) {
            if (const auto* value = key.value->as_string()) {
                pairs.push_back({key.name, value->get()});
            }
        }
        if (!pairs.empty()) records[plugin.name] = std::move(pairs);
    }
    return records;
}

RetiredMovedRecords read_retired_moved(const std::filesystem::path& path) {
    const std::optional<std::string> text = read_file_limited(path, kTextFileLimit);
    if (!text) return {};
    return parse_retired_moved(*text);
}

bool save_retired_moved(const std::filesystem::path& path, const RetiredMovedRecords& records,
                        std::string& error) {
    return write_or_remove_file(path, retired_moved_text(records), error);
}

}  // namespace trevn
