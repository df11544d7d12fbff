/*
 * Changes trevn.toml and a plugin's values file through the core's edit functions. A module switch
 * is a single list edit. Moving retired settings takes more steps: the values file and the record
 * of earlier moves are read, a decision is resolved on a copy of the TOML, the decision is carried
 * out on the files, and the record is saved last and only when changed. The two out flags may be
 * null; they report on trevn.toml and on the move as a whole.
 */
#include "manager/environment/manager_edits.h"

#include "core/formats/limited_reads.h"
#include "core/formats/trevn_toml_edit.h"

namespace trevn::manager {
namespace {

// A values file larger than this is no player's file; it is handed on as no text.
constexpr std::uint64_t kValuesFileLimit = 0x1000000;

void set(bool* flag, bool value) {
    if (flag != nullptr) *flag = value;
}

}  // namespace

bool write_module_switch(const std::filesystem::path& trevn_toml_path, std::string_view key,
                         std::string_view value, bool add, std::string& error) {
    return edit_trevn_toml(trevn_toml_path, {ListEdit{std::string(key), std::string(value), add}},
                           error);
}

std::vector<LogNote> move_retired_settings(const Manifest& manifest, const SettingsSchema& schema,
                                           const std::filesystem::path& values_path,
                                           const std::filesystem::path& trevn_toml_path,
                                           bool* trevn_toml_written, bool* settled) {
    TrevnToml toml = read_trevn_toml(trevn_toml_path);
    return move_plugin_retired_settings(manifest, schema, values_path, trevn_toml_path, toml, true,
                                        trevn_toml_written,
                                        retired_moved_path(trevn_toml_path.parent_path()), settled);
}

std::vector<LogNote> move_plugin_retired_settings(
    const Manifest& manifest, const SettingsSchema& schema,
    const std::filesystem::path& values_path, const std::filesystem::path& trevn_toml_path,
    TrevnToml& toml, bool writes_allowed, bool* trevn_toml_written,
    const std::filesystem::path& record_path, bool* settled) {
    set(trevn_toml_written, true);
    set(settled, true);
    // With nothing retired, both flags already say success and no file is read or written below.
    if (schema.retired.empty()) return {};

    const std::optional<std::string> values_text = read_file_limited(values_path, kValuesFileLimit);
    const bool record_in_use = !record_path.empty() && writes_allowed;
    RetiredMovedRecords records;
    if (record_in_use) records = read_retired_moved(record_path);
    // Copied before the lookup below, which may add an empty entry, so that the later comparison
    // sees only real changes.
    const RetiredMovedRecords records_before = records;
    // The reference points into records and must not be used once the erase further down has
    // removed the entry.
    std::vector<MovedValue>& entry = records[manifest.id];

    // The decision works on a copy; the caller's toml takes it over only at the end.
    TrevnToml working = toml;
    const RetiredDecision decision =
        resolve_retired_settings(manifest, schema, values_text, working, writes_allowed, entry);
    bool trevn_toml_ok = true;
    bool values_removed = true;
    std::vector<LogNote> notes =
        move_retired_settings(decision, values_path, trevn_toml_path, &trevn_toml_ok,
                              record_in_use ? &entry : nullptr, &values_removed);
    set(trevn_toml_written, trevn_toml_ok);

    // A failed save matters to settled only when the values should have left the values file and
    // did not: then the saved record is what keeps a later start from moving them again.
    bool record_failed = false;
    if (record_in_use) {
        // An entry added only to be looked up is no change.
        if (records[manifest.id].empty()) records.erase(manifest.id);
        // Comparing the written forms avoids saving a file whose text would stay the same.
        if (retired_moved_text(records) != retired_moved_text(records_before)) {
            std::string error;
            if (!save_retired_moved(record_path, records, error)) {
                record_failed = true;
                notes.push_back({kNoteWarning, "cannot write data/trevn/retired-moved.toml: " +
                                                   error +
                                                   "; a later start moves the values still in "
                                                   "settings.toml again"});
            }
        }
    }
    set(settled, trevn_toml_ok &&
                     (values_removed || !decision.rewrite_values || (record_in_use && !record_failed)));
    toml = std::move(working);
    return notes;
}

}  // namespace trevn::manager
