#include "loader/control/control_api.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "core/formats/limited_reads.h"
#include "loader/control/control_state.h"
#include "loader/control/crash_note_seam.h"
#include "loader/control/setting_display.h"
#include "loader/host_table.h"
#include "loader/log.h"
#include "loader/plugin_handle.h"

namespace trevn {
namespace {

constexpr uint64_t kLogTailBytes = 65536;

// Runs the body of an operation; an exception of the loader's code becomes the operation's
// failure answer: `on_memory` for an allocation failure, `on_other` for any other one.
template <class T, class Body>
T guarded(T on_memory, T on_other, Body body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        log_api_failure_once(true);
        return on_memory;
    } catch (...) {
        log_api_failure_once(false);
        return on_other;
    }
}

template <class Body>
int32_t guarded_int(Body body) noexcept {
    return guarded<int32_t>(0, 0, body);
}

template <class Body>
uint32_t guarded_count(Body body) noexcept {
    return guarded<uint32_t>(0, 0, body);
}

// --- Size words. The caller's record may be shorter than ours, so it is touched only through
// its first bytes. ---

uint32_t size_word(const void* record) {
    uint32_t size = 0;
    std::memcpy(&size, record, sizeof size);
    return size;
}

// Writes the first `bytes` of the full record and sets the size word to that number.
void write_prefix(void* out, const void* full, uint32_t bytes) {
    std::memcpy(out, full, bytes);
    std::memcpy(out, &bytes, sizeof bytes);
}

// The common rule: a size word below 4 fails without writing; otherwise at most the record.
template <class Record>
int32_t copy_out(Record* out, const Record& full) {
    const uint32_t room = size_word(out);
    if (room < 4) return 0;
    write_prefix(out, &full, std::min<uint32_t>(room, sizeof(Record)));
    return 1;
}

// As copy_out, except that 0 asks for the whole record, so that callers that zero their
// record before the call get all of it.
template <class Record>
uint32_t room_or_whole(const Record* out) {
    const uint32_t room = size_word(out);
    if (room == 0) return sizeof(Record);
    return room < 4 ? 0 : std::min<uint32_t>(room, sizeof(Record));
}

// The answer record of an operation that changes something: zeroed to the caller's size
// before the operation runs, written again with what it says afterwards.
template <class Body>
TrevnResult answered(TrevnControlAnswer* out, Body body) noexcept {
    const uint32_t room = out != nullptr ? room_or_whole(out) : 0;
    TrevnControlAnswer answer{};
    answer.size = sizeof answer;
    if (room != 0) write_prefix(out, &answer, room);
    TrevnResult result = TREVN_OK;
    try {
        result = body(answer);
    } catch (const std::bad_alloc&) {
        log_api_failure_once(true);
        answer = TrevnControlAnswer{};
        result = TREVN_ERROR_OUT_OF_MEMORY;
    } catch (...) {
        log_api_failure_once(false);
        answer = TrevnControlAnswer{};
        result = TREVN_ERROR_INTERNAL;
    }
    if (room != 0) write_prefix(out, &answer, room);
    return result;
}

// Longer texts are cut at 255 bytes.
void set_message(TrevnControlAnswer& answer, const std::string& text) {
    const size_t length = std::min(text.size(), sizeof answer.message - 1);
    std::memcpy(answer.message, text.data(), length);
    answer.message[length] = '\0';
}

// The answer of the operations that change the player's files.
TrevnResult with_message(TrevnControlAnswer& answer, TrevnResult result,
                         const std::string& message) {
    answer.ok = result == TREVN_OK ? 1 : 0;
    set_message(answer, message);
    return result;
}

void give_text(TrevnControlTextFn fn, void* user, const std::string& text) {
    fn(user, text.c_str(), text.size());
}

// The plugin whose code called the slot; it is named in the log line of a change.
std::string caller_name(const ControlState& state, const void* return_address) {
    return state.caller_of(return_address);
}

// --- The operations, in slot order. ---

void op_status(TrevnControlStatus* out) {
    guarded_int([&] {
        if (out == nullptr) return 0;
        const uint32_t room = size_word(out);
        TrevnControlStatus full{};
        full.size = sizeof full;
        if (const ControlState* state = control_state()) state->status(full);
        write_prefix(out, &full, room == 0 || room > sizeof full ? sizeof full : room);
        return 1;
    });
}

int32_t op_plugin_at(uint32_t index, TrevnControlPlugin* out) {
    return guarded_int([&] {
        const ControlState* state = control_state();
        if (state == nullptr || out == nullptr || size_word(out) < 4) return 0;
        TrevnControlPlugin full;
        return state->plugin_at(index, full) ? copy_out(out, full) : 0;
    });
}

int32_t op_log_problem(uint32_t index, TrevnControlTextFn fn, void* user) {
    return guarded_int([&] {
        if (control_state() == nullptr || fn == nullptr) return 0;
        const std::vector<std::string> problems = log_problems(log_object());
        if (index >= problems.size()) return 0;
        give_text(fn, user, problems[index]);
        return 1;
    });
}

uint32_t op_setting_count(const char* plugin_id) {
    return guarded_count([&] {
        const ControlState* state = control_state();
        return state != nullptr && plugin_id != nullptr ? state->setting_count(plugin_id) : 0u;
    });
}

int32_t op_setting_at(const char* plugin_id, uint32_t index, TrevnControlSetting* out) {
    return guarded_int([&] {
        if (out == nullptr) return 0;
        uint32_t room = size_word(out);
        if (room == 0 || room > sizeof(TrevnControlSetting)) room = sizeof(TrevnControlSetting);
        std::memcpy(out, &room, sizeof room);
        const ControlState* state = control_state();
        if (room < 4 || plugin_id == nullptr || state == nullptr) return 0;
        TrevnControlSetting full;
        if (!state->setting_at(plugin_id, index, full)) return 0;
        write_prefix(out, &full, room);
        return 1;
    });
}

int32_t op_setting_option(const char* plugin_id, uint32_t setting, uint32_t option,
                          const char** name, const char** label) {
    return guarded_int([&] {
        const ControlState* state = control_state();
        if (state == nullptr || plugin_id == nullptr) return 0;
        return state->setting_option(plugin_id, setting, option, name, label) ? 1 : 0;
    });
}

int32_t op_setting_text(const char* plugin_id, uint32_t setting, uint32_t which,
                        TrevnControlTextFn fn, void* user) {
    return guarded_int([&] {
        const ControlState* state = control_state();
        if (state == nullptr || plugin_id == nullptr || fn == nullptr || which > 2) return 0;
        const LoadedPlugin* record = state->plugin_with_manifest(plugin_id);
        if (record == nullptr) return 0;
        const PluginSettings& settings = record->settings;
        if (setting >= settings.size()) return 0;
        const SettingDecl& decl = settings.schema().settings[setting];
        std::optional<SettingValue> value;
        if (which == TREVN_VALUE_IN_EFFECT) value = settings.value_in_effect(setting);
        if (which == TREVN_VALUE_SAVED) value = settings.saved_value(setting);
        if (which == TREVN_VALUE_DEFAULT) value = decl.default_value;
        if (!value) return 0;
        give_text(fn, user, value_display_text(decl, *value));
        return 1;
    });
}

// The three setting operations: the plugin must be one of this start's, with a manifest;
// a gameplay setting is locked while a multiplayer game runs; the plugin's settings object
// does the rest and its answer is the caller's.
template <class Store>
TrevnResult change_setting(const void* from, const char* plugin_id, uint32_t setting,
                           bool argument_missing, TrevnControlAnswer& answer, Store store) {
    ControlState* state = control_state();
    LoadedPlugin* record =
        state != nullptr && plugin_id != nullptr ? state->plugin_with_manifest(plugin_id) : nullptr;
    if (record == nullptr) {
        set_message(answer, "no such plugin");
        return TREVN_ERROR_NOT_FOUND;
    }
    if (argument_missing) return TREVN_ERROR_INVALID_ARGUMENT;
    if (state->setting_locked(plugin_id, setting)) {
        set_message(answer, "locked in a multiplayer game");
        return TREVN_ERROR_WRONG_PHASE;
    }
    const SettingStoreResult result = store(record->settings);
    answer.applied = result.applied ? 1 : 0;
    answer.ok = result.written ? 1 : 0;
    answer.notified =
        static_cast<uint32_t>(std::min<uint64_t>(result.subscribers_called, UINT32_MAX));
    set_message(answer, result.text);
    if (result.status == TREVN_OK) {
        // Any plugin may change another's settings: the line says which one did.
        const SettingDecl& decl = record->settings.schema().settings[setting];
        const std::optional<SettingValue> saved = record->settings.saved_value(setting);
        const std::string line = "setting " + decl.name + " of " + record->manifest.id +
                                 " set to " +
                                 (saved ? value_display_text(decl, *saved) : std::string()) +
                                 " by " + caller_name(*state, from);
        if (result.written) {
            log_info(line);
        } else {
            log_warning(line + "; settings.toml not written: " + result.text);
        }
    }
    return result.status;
}

__attribute__((noinline)) TrevnResult op_set_setting(const char* plugin_id, uint32_t setting,
                                                     const TrevnControlValue* value,
                                                     TrevnControlAnswer* answer) {
    const void* from = __builtin_return_address(0);
    return answered(answer, [&](TrevnControlAnswer& out) {
        return change_setting(from, plugin_id, setting, value == nullptr, out,
                              [&](PluginSettings& settings) {
                                  SettingValue typed;
                                  typed.integer = value->integer;
                                  typed.number = value->number;
                                  typed.text = value->text != nullptr ? value->text : "";
                                  return settings.store(setting, typed);
                              });
    });
}

__attribute__((noinline)) TrevnResult op_set_setting_text(const char* plugin_id, uint32_t setting,
                                                          const char* text,
                                                          TrevnControlAnswer* answer) {
    const void* from = __builtin_return_address(0);
    return answered(answer, [&](TrevnControlAnswer& out) {
        return change_setting(
            from, plugin_id, setting, text == nullptr, out,
            [&](PluginSettings& settings) { return settings.set_text(setting, text); });
    });
}

__attribute__((noinline)) TrevnResult op_reset_setting(const char* plugin_id, uint32_t setting,
                                                       TrevnControlAnswer* answer) {
    const void* from = __builtin_return_address(0);
    return answered(answer, [&](TrevnControlAnswer& out) {
        return change_setting(from, plugin_id, setting, false, out,
                              [&](PluginSettings& settings) { return settings.reset(setting); });
    });
}

int32_t op_settings_note(const char* plugin_id, uint32_t index, TrevnControlTextFn fn, void* user) {
    return guarded_int([&] {
        const ControlState* state = control_state();
        if (state == nullptr || plugin_id == nullptr || fn == nullptr) return 0;
        const LoadedPlugin* record = state->plugin_with_manifest(plugin_id);
        if (record == nullptr) return 0;
        const std::vector<std::string>& notes = record->settings.notes();
        if (index >= notes.size()) return 0;
        give_text(fn, user, notes[index]);
        return 1;
    });
}

int32_t op_newest_crash(TrevnControlCrash* out) {
    return guarded_int([&] {
        ControlState* state = control_state();
        if (state == nullptr || out == nullptr) return 0;
        const uint32_t room = room_or_whole(out);
        if (room == 0) return 0;
        const TrevnControlCrash* crash = state->newest_crash();
        if (crash == nullptr) return 0;
        write_prefix(out, crash, room);
        return 1;
    });
}

uint32_t op_log_tail(uint32_t lines, TrevnControlTextFn fn, void* user) {
    return guarded_count([&] {
        const ControlState* state = control_state();
        if (state == nullptr || fn == nullptr) return 0u;
        const std::string text = read_file_tail(
            std::filesystem::path(state->loader_folder()) / L"trevn.log", lines, kLogTailBytes);
        give_text(fn, user, text);
        uint32_t count = static_cast<uint32_t>(std::count(text.begin(), text.end(), '\n'));
        if (!text.empty() && text.back() != '\n') ++count;
        return count;
    });
}

__attribute__((noinline)) TrevnResult op_disable_plugin(const char* plugin_id,
                                                        TrevnControlAnswer* answer) {
    const void* from = __builtin_return_address(0);
    return answered(answer, [&](TrevnControlAnswer& out) {
        ControlState* state = control_state();
        if (state == nullptr || plugin_id == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
        std::string message;
        const TrevnResult result =
            state->disable_plugin(plugin_id, caller_name(*state, from), message);
        return with_message(out, result, message);
    });
}

uint32_t op_mod_plugin_count() {
    return guarded_count([&] {
        const ControlState* state = control_state();
        return state != nullptr ? state->mod_plugin_count() : 0u;
    });
}

int32_t op_mod_plugin_at(uint32_t index, TrevnControlModPlugin* out) {
    return guarded_int([&] {
        const ControlState* state = control_state();
        if (state == nullptr || out == nullptr || size_word(out) < 4) return 0;
        TrevnControlModPlugin full;
        return state->mod_plugin_at(index, full) ? copy_out(out, full) : 0;
    });
}

__attribute__((noinline)) TrevnResult op_approve(uint32_t index, const char* hash_shown,
                                                 TrevnControlAnswer* answer) {
    const void* from = __builtin_return_address(0);
    return answered(answer, [&](TrevnControlAnswer& out) {
        ControlState* state = control_state();
        if (state == nullptr || hash_shown == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
        std::string message;
        const TrevnResult result =
            state->approve(index, hash_shown, caller_name(*state, from), message);
        return with_message(out, result, message);
    });
}

__attribute__((noinline)) TrevnResult op_revoke(uint32_t index, TrevnControlAnswer* answer) {
    const void* from = __builtin_return_address(0);
    return answered(answer, [&](TrevnControlAnswer& out) {
        ControlState* state = control_state();
        if (state == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
        std::string message;
        const TrevnResult result = state->revoke(index, caller_name(*state, from), message);
        return with_message(out, result, message);
    });
}

const char* op_language() {
    return guarded<const char*>("", "", [&] {
        const ControlState* state = control_state();
        return state != nullptr ? state->language() : "en";
    });
}

int32_t op_plugin_of(TrevnPlugin* handle, TrevnControlPlugin* out) {
    return guarded_int([&] {
        const ControlState* state = control_state();
        // Anything a plugin passes is looked up among the live handles before it is used.
        if (state == nullptr || out == nullptr || size_word(out) < 4 || !is_live_handle(handle)) {
            return 0;
        }
        TrevnControlPlugin full;
        return state->plugin_of(handle, full) ? copy_out(out, full) : 0;
    });
}

const char* op_translate(const char* plugin_id, const char* english) {
    return guarded<const char*>("", "", [&] {
        const ControlState* state = control_state();
        if (state == nullptr || plugin_id == nullptr) return english;
        return state->translate(plugin_id, english);
    });
}

const char* op_translate_mod_plugin(uint32_t index, const char* english) {
    return guarded<const char*>("", "", [&] {
        const ControlState* state = control_state();
        return state != nullptr ? state->translate_mod_plugin(index, english) : english;
    });
}

uint32_t op_module_count(const char* plugin_id) {
    return guarded_count([&] {
        const ControlState* state = control_state();
        return state != nullptr && plugin_id != nullptr ? state->module_count(plugin_id) : 0u;
    });
}

int32_t op_module_at(const char* plugin_id, uint32_t index, TrevnControlModule* out) {
    return guarded_int([&] {
        const ControlState* state = control_state();
        if (plugin_id == nullptr || state == nullptr || out == nullptr || size_word(out) < 4) {
            return 0;
        }
        TrevnControlModule full;
        return state->module_at(plugin_id, index, full) ? copy_out(out, full) : 0;
    });
}

uint32_t op_mod_plugin_module_count(uint32_t index) {
    return guarded_count([&] {
        const ControlState* state = control_state();
        return state != nullptr ? state->mod_plugin_module_count(index) : 0u;
    });
}

int32_t op_mod_plugin_module_at(uint32_t index, uint32_t module, TrevnControlModule* out) {
    return guarded_int([&] {
        const ControlState* state = control_state();
        if (state == nullptr || out == nullptr || size_word(out) < 4) return 0;
        TrevnControlModule full;
        return state->mod_plugin_module_at(index, module, full) ? copy_out(out, full) : 0;
    });
}

// The switch as the player's choices stand now.
int32_t fill_switch(ControlState& state, const char* target, uint32_t scope,
                    TrevnControlSwitch* out) {
    if (size_word(out) < 4) return 0;
    const std::optional<SwitchTarget> resolved = state.resolve_target(target);
    if (!resolved) return 0;
    TrevnControlSwitch full;
    bool known = false;
    {
        const ControlState::Locked locked(state);
        known = state.switch_state(locked, *resolved, scope, full);
    }
    return known ? copy_out(out, full) : 0;
}

int32_t op_switch_state(const char* target, uint32_t scope, TrevnControlSwitch* out) {
    return guarded_int([&] {
        ControlState* state = control_state();
        if (target == nullptr || state == nullptr || out == nullptr) return 0;
        return fill_switch(*state, target, scope, out);
    });
}

__attribute__((noinline)) TrevnResult op_set_switch(const char* target, uint32_t scope, int32_t on,
                                                    TrevnControlSwitch* state_out,
                                                    TrevnControlAnswer* answer) {
    const void* from = __builtin_return_address(0);
    ControlState* state = control_state();
    const TrevnResult result = answered(answer, [&](TrevnControlAnswer& out) {
        if (state == nullptr || target == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
        std::string message;
        const TrevnResult changed =
            state->change_switch(target, scope, on != 0, caller_name(*state, from), message);
        return with_message(out, changed, message);
    });
    // Filled after the lock is released, whatever the change came to.
    if (state != nullptr && target != nullptr && state_out != nullptr) {
        guarded_int([&] { return fill_switch(*state, target, scope, state_out); });
    }
    return result;
}

int32_t op_last_start_text(TrevnControlTextFn fn, void* user) {
    return guarded_int([&] {
        const ControlState* state = control_state();
        if (state == nullptr || fn == nullptr || state->last_start_text().empty()) return 0;
        give_text(fn, user, state->last_start_text());
        return 1;
    });
}

int32_t op_dependency_at(const char* plugin_id, uint32_t index, TrevnControlDependency* out) {
    return guarded_int([&] {
        const ControlState* state = control_state();
        if (plugin_id == nullptr || state == nullptr || out == nullptr || size_word(out) < 4) {
            return 0;
        }
        TrevnControlDependency full;
        return state->dependency_at(plugin_id, index, full) ? copy_out(out, full) : 0;
    });
}

int32_t op_next_start_of(const char* plugin_id, TrevnControlNextStart* out) {
    return guarded_int([&] {
        ControlState* state = control_state();
        if (plugin_id == nullptr || state == nullptr || out == nullptr || size_word(out) < 4) {
            return 0;
        }
        TrevnControlNextStart full;
        return state->next_start_of(plugin_id, full) ? copy_out(out, full) : 0;
    });
}

int32_t op_next_start_at(uint32_t index, TrevnControlNextStart* out) {
    return guarded_int([&] {
        ControlState* state = control_state();
        if (state == nullptr || out == nullptr || size_word(out) < 4) return 0;
        TrevnControlNextStart full;
        return state->next_start_at(index, full) ? copy_out(out, full) : 0;
    });
}

TrevnResult op_set_crash_note(TrevnPlugin* self, TrevnCrashNoteFn note, void* user) {
    return guarded<TrevnResult>(TREVN_ERROR_OUT_OF_MEMORY, TREVN_ERROR_INTERNAL, [&] {
        // Anything a plugin passes is looked up among the live handles before it is used.
        if (!is_live_handle(self) || self->record == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
        return set_crash_note(self, note, user) ? TREVN_OK : TREVN_ERROR_ALREADY_EXISTS;
    });
}

constexpr TrevnControlApi kTable = {
    sizeof(TrevnControlApi),
    op_status,
    op_plugin_at,
    op_log_problem,
    op_setting_count,
    op_setting_at,
    op_setting_option,
    op_setting_text,
    op_set_setting,
    op_set_setting_text,
    op_reset_setting,
    op_settings_note,
    op_newest_crash,
    op_log_tail,
    op_disable_plugin,
    op_mod_plugin_count,
    op_mod_plugin_at,
    op_approve,
    op_revoke,
    op_language,
    op_plugin_of,
    op_translate,
    op_translate_mod_plugin,
    op_module_count,
    op_module_at,
    op_mod_plugin_module_count,
    op_mod_plugin_module_at,
    op_switch_state,
    op_set_switch,
    op_last_start_text,
    op_dependency_at,
    op_next_start_of,
    op_next_start_at,
    op_set_crash_note,
};

}  // namespace

const TrevnControlApi* control_api_table() {
    return &kTable;
}

}  // namespace trevn
