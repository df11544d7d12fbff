/*
 * Holds a plugin's settings as two lists, the saved values and those in effect, plus one slot per
 * setting whose atomics are read without the lock. set_up fills them from defaults, the values
 * file and the environment and must run before any other call. A store then checks the value,
 * changes both lists and the slot under the lock, writes the file and calls the subscribers.
 * Counters of stored and written changes tell whether the file is behind.
 */
#include "loader/plugin_settings.h"

#include <windows.h>

#include "core/base/text.h"
#include "core/formats/key_names.h"
#include "core/formats/player_settings.h"

namespace trevn {
namespace {

// Files the text under the variable unless it is there already.
void add_setting_variable(std::map<std::string, std::vector<std::string>>& filed,
                          const std::string& variable, const std::string& text) {
    // The first use of a variable creates its empty list. A name that is both declared and retired
    // in one plugin gives the same text twice and is filed once, so it does not count as shared
    // with itself.
    std::vector<std::string>& texts = filed[variable];
    for (const std::string& existing : texts) {
        if (existing == text) return;
    }
    texts.push_back(text);
}

// "a", "a and b", "a, b and c".
std::string list_text(const std::vector<std::string>& texts) {
    std::string joined;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i != 0) joined += i + 1 == texts.size() ? " and " : ", ";
        joined += texts[i];
    }
    return joined;
}

std::string shared_note(const std::string& variable, const std::string& names) {
    return variable + " is the variable of " + names +
           ", so it cannot say which one it sets; ignored";
}

}  // namespace

// Files every declared and retired setting under its variable name and keeps the variables with
// two or more settings. The value kept is ready for a message, such as "a.x and b.y". The schema
// pointers must not be null.
SharedSettingVariables shared_setting_variables(
    const std::vector<std::pair<std::string, const SettingsSchema*>>& plugins) {
    std::map<std::string, std::vector<std::string>> filed;
    for (const auto& [id, schema] : plugins) {
        for (const SettingDecl& decl : schema->settings) {
            add_setting_variable(filed, setting_env_name(id, decl.name), id + "." + decl.name);
        }
        for (const RetiredSetting& retired : schema->retired) {
            add_setting_variable(filed, setting_env_name(id, retired.name),
                                 id + "." + retired.name);
        }
    }
    SharedSettingVariables shared;
    for (const auto& [variable, texts] : filed) {
        if (texts.size() >= 2) shared.emplace(variable, list_text(texts));
    }
    return shared;
}

// Tells a variable that is not set, which gives nullopt, from one set to nothing, which gives an
// empty string.
std::optional<std::string> environment_text(std::string_view name) {
    const std::wstring wide(name.begin(), name.end());  // ASCII names, widened byte by byte
    // A call that succeeds with length 0 need not reset the last error, so an older code could be
    // taken for "not found".
    SetLastError(ERROR_SUCCESS);
    const DWORD needed = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (needed == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    // The first call counts the terminator and the second does not: for "on" needed is 3 and
    // length is 2, so the resize below drops the extra character.
    std::wstring value(needed, L'\0');
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(wide.c_str(), value.data(), needed);
    // The variable can be removed between the two calls.
    if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    // Set in between to a longer value: what was read is cut at the room there was.
    value.resize(length < needed ? length : needed - 1);
    return utf8_from_wide(value);
}

// Keeps only the field that belongs to the declared type and leaves the others at their defaults.
// Bool, Int, Enum and Key all live in the integer.
SettingValue typed_value(const SettingDecl& decl, const SettingValue& value) {
    SettingValue typed;
    switch (decl.type) {
        case SettingType::Float:
            typed.number = value.number;
            break;
        case SettingType::String:
            typed.text = value.text;
            break;
        default:
            typed.integer = value.integer;
            break;
    }
    return typed;
}

// Takes no lock, so it has to finish before other threads use the object. The environment changes
// only the value in effect: with default 5, 7 in the file and 9 in the variable, saved_ holds 7
// and in_effect_ 9, and a later write of the file does not pick up the 9.
std::vector<SettingsLogLine> PluginSettings::set_up(SettingsSchema schema,
                                                    std::filesystem::path values_file,
                                                    const std::string& plugin_id,
                                                    const EnvironmentLookup& environment,
                                                    const SharedSettingVariables& shared) {
    std::vector<SettingsLogLine> lines;
    schema_ = std::move(schema);
    values_file_ = std::move(values_file);
    const size_t count = schema_.settings.size();
    in_effect_.assign(count, SettingValue{});
    saved_.assign(count, SettingValue{});
    slots_.clear();
    // Each slot is allocated on its own, since atomics cannot be moved when a vector grows.
    for (size_t i = 0; i < count; ++i) slots_.push_back(std::make_unique<SettingSlot>());
    // A warning goes to the caller's log lines and also stays in notes_; the text is copied for
    // the first and moved into the second.
    auto note = [&](std::string text) {
        lines.push_back({TREVN_LOG_WARNING, text});
        notes_.push_back(std::move(text));
    };
    auto lookup = [&](const std::string& name) {
        return environment ? environment(name) : environment_text(name);
    };

    const PlayerSettingValues file = load_setting_values(schema_, values_file_);
    for (const std::string& problem : file.notes) {
        note("data/" + plugin_id + "/settings.toml, " + problem);
    }
    for (size_t i = 0; i < count; ++i) {
        const SettingDecl& decl = schema_.settings[i];
        // The file may leave a setting out; the declared default then becomes the saved value.
        const bool in_file = i < file.values.size() && file.values[i].has_value();
        saved_[i] = typed_value(decl, in_file ? *file.values[i] : decl.default_value);
        in_effect_[i] = saved_[i];
        const std::string variable = setting_env_name(plugin_id, decl.name);
        if (const std::optional<std::string> text = lookup(variable)) {
            // Tested before the text is parsed: a shared variable is ignored even if its text
            // would suit this setting.
            if (const auto found = shared.find(variable); found != shared.end()) {
                note(shared_note(variable, found->second));
            } else {
                std::string error;
                if (const std::optional<SettingValue> value =
                        parse_setting_text(decl, *text, error)) {
                    in_effect_[i] = typed_value(decl, *value);
                    lines.push_back({TREVN_LOG_INFO, "setting " + decl.name + " = " +
                                                         setting_value_text(decl, in_effect_[i]) +
                                                         " from " + variable + " (environment)"});
                } else {
                    note(variable + ": " + error + "; ignored");
                }
            }
        }
        // Filled once per setting, after file and environment have settled the value.
        fill_slot(static_cast<TrevnSetting>(i));
    }
    for (const RetiredSetting& retired : schema_.retired) {
        const std::string variable = setting_env_name(plugin_id, retired.name);
        // A retired setting has no slot or value, so a variable that is set for it leads only to a
        // warning.
        if (!lookup(variable)) continue;
        if (const auto found = shared.find(variable); found != shared.end()) {
            note(shared_note(variable, found->second));
        } else {
            note(variable + ": " + retired.name +
                 " is a retired setting, replaced by the switch of module " + plugin_id + "." +
                 retired.module + " (enabled_modules or disabled_modules in trevn.toml); ignored");
        }
    }
    return lines;
}

// Takes the lock because store reads the flag under it.
void PluginSettings::mark_not_running() {
    std::lock_guard hold(lock_);
    not_running_ = true;
}

// Copies the value in effect into the atomics the slot_ readers use. After set_up the caller must
// hold lock_, since in_effect_ and owned_texts are guarded by nothing else.
void PluginSettings::fill_slot(TrevnSetting id) {
    const SettingDecl& decl = schema_.settings[id];
    const SettingValue& value = in_effect_[id];
    SettingSlot& slot = *slots_[id];
    switch (decl.type) {
        case SettingType::Bool:
        case SettingType::Int:
            slot.integer.store(value.integer);
            // Lets slot_float answer for an Int setting too: 3 is also kept as 3.0.
            slot.number.store(static_cast<double>(value.integer));
            break;
        case SettingType::Float:
            slot.number.store(value.number);
            break;
        case SettingType::Enum:
            slot.integer.store(value.integer);
            // The option names live in the schema, which never changes after the set-up.
            if (value.integer >= 0 && static_cast<uint64_t>(value.integer) < decl.values.size()) {
                slot.text.store(decl.values[static_cast<size_t>(value.integer)].name.c_str());
            }
            break;
        case SettingType::String:
        case SettingType::Key:
            slot.integer.store(value.integer);
            // Each new text is added and the old ones are kept, because a plugin may still hold a
            // pointer it got from slot_string. The list grows by one with each change, and the
            // pointer is published only once its text exists.
            slot.owned_texts.push_back(std::make_unique<std::string>(
                decl.type == SettingType::String ? value.text : key_chord_text(value.integer)));
            slot.text.store(slot.owned_texts.back()->c_str());
            break;
    }
}

// Returns a copy made under the lock, as the value can contain a string that store may be
// replacing.
std::optional<SettingValue> PluginSettings::value_in_effect(TrevnSetting id) const {
    std::lock_guard hold(lock_);
    if (id >= in_effect_.size()) return std::nullopt;
    return in_effect_[id];
}

// Can differ from the value in effect: after a store to a restart setting, under an environment
// override, or for a plugin that is not running.
std::optional<SettingValue> PluginSettings::saved_value(TrevnSetting id) const {
    std::lock_guard hold(lock_);
    if (id >= saved_.size()) return std::nullopt;
    return saved_[id];
}

// Checks the value, stores it under the lock, writes the file and then calls the subscribers on
// the calling thread. Nothing changes when the id or the value is refused. The status reports the
// store itself, written whether the file followed.
SettingStoreResult PluginSettings::store(TrevnSetting id, const SettingValue& value) {
    SettingStoreResult result;
    if (id >= slots_.size()) {
        result.status = TREVN_ERROR_NOT_DECLARED;
        result.text = "setting " + std::to_string(id) + " is not declared";
        return result;
    }
    const SettingDecl& decl = schema_.settings[id];
    const SettingValue typed = typed_value(decl, value);
    if (const std::string problem = check_setting_value(decl, typed); !problem.empty()) {
        result.status = TREVN_ERROR_INVALID_ARGUMENT;
        result.text = decl.name + ": " + problem;
        return result;
    }
    std::vector<std::pair<TrevnSettingFn, void*>> subscribers;
    {
        std::lock_guard hold(lock_);
        saved_[id] = typed;
        ++stored_;
        // A restart setting, or any setting of a plugin that is not running, is only saved, so its
        // slot and its subscribers see nothing.
        if (!decl.restart && !not_running_) {
            in_effect_[id] = typed;
            fill_slot(id);
            result.applied = true;
            // Copied so that the callbacks run without lock_ held; a callback that reads or stores
            // a setting would otherwise wait on its own thread.
            subscribers = slots_[id]->subscribers;
        }
    }
    // Not written is still stored: the answer says so, with the reason.
    if (!values_file_.empty()) result.written = write_values_file(result.text);
    for (const auto& [callback, context] : subscribers) callback(id, context);
    result.subscribers_called = subscribers.size();
    return result;
}

bool PluginSettings::write_values_file(std::string& error) {
    // Lets one writer at a time reach the file. It is taken before lock_, and code that needs both
    // must keep that order.
    const std::lock_guard writing(write_lock_);
    std::vector<SettingValue> values;
    uint64_t change = 0;
    {
        const std::lock_guard hold(lock_);
        // Another writer may have covered this change already: if two threads store changes 4 and
        // 5 and the first copies saved_ after both, the second finds 5 equal to 5 and writes
        // nothing.
        if (written_ == stored_) return true;
        values = saved_;
        change = stored_;
    }
    // Runs without lock_, so slow file access does not hold up stores and reads. On failure
    // written_ stays behind, and the next attempt writes again.
    if (!save_setting_value(schema_, values, values_file_, error)) return false;
    const std::lock_guard hold(lock_);
    // Takes the number copied with the values, not the current stored_: a change 6 stored while 5
    // was being written must still count as unsaved.
    written_ = change;
    return true;
}

// Without a values file there is nothing to write, which counts as success.
bool PluginSettings::save_unsaved(std::string& error) {
    if (values_file_.empty()) return true;
    return write_values_file(error);
}

bool PluginSettings::has_unsaved() const {
    if (values_file_.empty()) return false;
    const std::lock_guard hold(lock_);
    return written_ != stored_;
}

SettingStoreResult PluginSettings::set_text(TrevnSetting id, std::string_view text) {
    // An unknown id is handed on to store, which refuses it with its usual message before it looks
    // at the value.
    if (id >= slots_.size()) return store(id, SettingValue{});
    const SettingDecl& decl = schema_.settings[id];
    std::string error;
    const std::optional<SettingValue> value = parse_setting_text(decl, text, error);
    if (!value) {
        SettingStoreResult result;
        result.status = TREVN_ERROR_INVALID_ARGUMENT;
        result.text = decl.name + ": " + error;
        return result;
    }
    return store(id, *value);
}

// The default goes through store like any value, so it is written to the file and reported to
// subscribers.
SettingStoreResult PluginSettings::reset(TrevnSetting id) {
    if (id >= slots_.size()) return store(id, SettingValue{});
    return store(id, schema_.settings[id].default_value);
}

TrevnResult PluginSettings::subscribe(TrevnSetting id, TrevnSettingFn callback, void* context) {
    if (id >= slots_.size()) return TREVN_ERROR_NOT_DECLARED;
    // The value of a restart setting does not change during a run, so a callback on it would not
    // be called.
    if (schema_.settings[id].restart) return TREVN_ERROR_WRONG_KIND;
    if (callback == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    std::lock_guard hold(lock_);
    slots_[id]->subscribers.emplace_back(callback, context);
    return TREVN_OK;
}

void PluginSettings::drop_subscriptions() {
    std::lock_guard hold(lock_);
    for (const auto& slot : slots_) slot->subscribers.clear();
}

// The slot_ readers take no lock and read one atomic each. A wrong id or type gives false here
// rather than an error.
bool PluginSettings::slot_bool(TrevnSetting id) const {
    if (id >= slots_.size() || schema_.settings[id].type != SettingType::Bool) return false;
    return slots_[id]->integer.load() != 0;
}

int64_t PluginSettings::slot_int(TrevnSetting id) const {
    if (id >= slots_.size()) return 0;
    const SettingType type = schema_.settings[id].type;
    // Bool, Enum and Key pass as well as Int, since each keeps its value in the integer.
    if (type == SettingType::Float || type == SettingType::String) return 0;
    return slots_[id]->integer.load();
}

double PluginSettings::slot_float(TrevnSetting id) const {
    if (id >= slots_.size()) return 0.0;
    const SettingType type = schema_.settings[id].type;
    // Int is accepted because fill_slot keeps the number in step with the integer.
    if (type != SettingType::Float && type != SettingType::Int) return 0.0;
    return slots_[id]->number.load();
}

// Does not look at the type: Bool, Int and Float slots get no text from fill_slot and answer with
// their initial one. The pointer outlives later changes, as owned_texts keeps the older strings.
const char* PluginSettings::slot_string(TrevnSetting id) const {
    if (id >= slots_.size()) return "";
    return slots_[id]->text.load();
}

}  // namespace trevn
