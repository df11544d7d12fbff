#include "loader/control/control_api.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "core/formats/limited_reads.h"
#include "loader/changes/argument_probes.h"
#include "loader/control/control_state.h"
#include "loader/control/setting_display.h"
#include "loader/crash/crash_notes.h"
#include "loader/host_table.h"
#include "loader/log.h"
#include "loader/plugin_handle.h"

namespace trevn {
namespace {

constexpr uint64_t kLogTailBytes = 65536;

template <class Body>
int32_t guarded_int(Body body) noexcept {
    return api_guarded<int32_t>(0, 0, body);
}

template <class Body>
uint32_t guarded_count(Body body) noexcept {
    return api_guarded<uint32_t>(0, 0, body);
}

// --- What a caller passes is its own memory: every text, record and out-cell is read and
// written under the guard (the helpers of the host table), and one that cannot be read or
// written is answered as a missing one. ---

// A text a plugin passes (a plugin id, a module key, a hash, a setting's text, an English text
// to translate), copied before anything reads it: into the frame when it is short, as the
// texts that some callers pass every frame are, else onto the heap (up to kMaxTextBytes).
class TextArgument {
public:
    explicit TextArgument(const char* text) {
        size_t length = 0;
        if (copy_c_string(text, short_, sizeof short_, length)) {
            text_ = std::string_view(short_, length);
            read_ = true;
        } else if (std::optional<std::string> copy = plugin_text(text, kMaxTextBytes)) {
            long_ = std::move(*copy);
            text_ = long_;
            read_ = true;
        }
    }
    TextArgument(const TextArgument&) = delete;
    TextArgument& operator=(const TextArgument&) = delete;

    // False for null and for a text that cannot be read.
    bool read() const { return read_; }
    std::string_view view() const { return text_; }
    const char* c_str() const { return text_.data(); }  // NUL-terminated in either place

private:
    char short_[256];
    std::string long_;
    std::string_view text_;
    bool read_ = false;
};

// --- Size words. The caller's record may be shorter than ours, so it is touched only through
// its first bytes. ---

// False when the size word cannot be read.
bool size_word(const void* record, uint32_t& size) {
    return read_plugin_bytes(record, &size, sizeof size);
}

// The room of a record a read fills: a size word that can be read and is at least 4 (below 4
// the read fails without writing). Looked at before the record is filled.
bool room_of(const void* record, uint32_t& room) {
    return size_word(record, room) && room >= 4;
}

// Writes the first `bytes` of the full record, its size word set to that number; false when
// the caller's record cannot be written.
template <class Record>
bool write_prefix(Record* out, Record full, uint32_t bytes) {
    full.size = bytes;
    return write_plugin_bytes(out, &full, bytes);
}

// The common rule: at most the room, at most the record.
template <class Record>
int32_t copy_out(Record* out, const Record& full, uint32_t room) {
    return write_prefix(out, full, std::min<uint32_t>(room, sizeof(Record))) ? 1 : 0;
}

// As copy_out, except that 0 asks for the whole record, so that callers that zero their
// record before the call get all of it. False when the size word cannot be read.
template <class Record>
bool room_or_whole(const Record* out, uint32_t& room) {
    uint32_t size = 0;
    if (!size_word(out, size)) return false;
    room = size == 0 ? sizeof(Record) : size < 4 ? 0 : std::min<uint32_t>(size, sizeof(Record));
    return true;
}

// The answer record of an operation that changes something: zeroed to the caller's size
// before the operation runs, written again with what it says afterwards. One that cannot be
// read or written is refused with 1 before the operation runs, so that nothing changes that
// the caller could not be told of.
template <class Body>
TrevnResult answered(TrevnControlAnswer* out, Body body) noexcept {
    uint32_t room = 0;
    TrevnControlAnswer answer{};
    answer.size = sizeof answer;
    if (out != nullptr &&
        (!room_or_whole(out, room) || (room != 0 && !write_prefix(out, answer, room)))) {
        return TREVN_ERROR_INVALID_ARGUMENT;
    }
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
    if (room != 0) write_prefix(out, answer, room);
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
        uint32_t room = 0;
        if (out == nullptr || !size_word(out, room)) return 0;
        TrevnControlStatus full{};
        full.size = sizeof full;
        if (const ControlState* state = control_state()) state->status(full);
        write_prefix(out, full, room == 0 || room > sizeof full ? sizeof full : room);
        return 1;
    });
}

int32_t op_plugin_at(uint32_t index, TrevnControlPlugin* out) {
    return guarded_int([&] {
        const ControlState* state = control_state();
        uint32_t room = 0;
        if (state == nullptr || out == nullptr || !room_of(out, room)) return 0;
        TrevnControlPlugin full;
        return state->plugin_at(index, full) ? copy_out(out, full, room) : 0;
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
        const TextArgument id(plugin_id);
        return state != nullptr && id.read() ? state->setting_count(id.view()) : 0u;
    });
}

int32_t op_setting_at(const char* plugin_id, uint32_t index, TrevnControlSetting* out) {
    return guarded_int([&] {
        uint32_t room = 0;
        if (out == nullptr || !size_word(out, room)) return 0;
        if (room == 0 || room > sizeof(TrevnControlSetting)) room = sizeof(TrevnControlSetting);
        if (!write_plugin_bytes(out, &room, sizeof room)) return 0;
        const ControlState* state = control_state();
        const TextArgument id(plugin_id);
        if (room < 4 || !id.read() || state == nullptr) return 0;
        TrevnControlSetting full;
        if (!state->setting_at(id.view(), index, full)) return 0;
        return write_prefix(out, full, room) ? 1 : 0;
    });
}

// Both out-cells are looked at before either is written, so that a call that answers 0 has
// written neither.
int32_t op_setting_option(const char* plugin_id, uint32_t setting, uint32_t option,
                          const char** name, const char** label) {
    return guarded_int([&] {
        const ControlState* state = control_state();
        const TextArgument id(plugin_id);
        if (state == nullptr || !id.read()) return 0;
        auto* name_cell = reinterpret_cast<uint64_t*>(name);
        auto* label_cell = reinterpret_cast<uint64_t*>(label);
        if (!probe_writable(name_cell) || !probe_writable(label_cell)) return 0;
        const char* chosen_name = nullptr;
        const char* chosen_label = nullptr;
        if (!state->setting_option(id.view(), setting, option, &chosen_name, &chosen_label)) {
            return 0;
        }
        const bool written =
            (name_cell == nullptr ||
             exchange_plugin_cell(name_cell, reinterpret_cast<uint64_t>(chosen_name))) &&
            (label_cell == nullptr ||
             exchange_plugin_cell(label_cell, reinterpret_cast<uint64_t>(chosen_label)));
        return written ? 1 : 0;
    });
}

int32_t op_setting_text(const char* plugin_id, uint32_t setting, uint32_t which,
                        TrevnControlTextFn fn, void* user) {
    return guarded_int([&] {
        const ControlState* state = control_state();
        const TextArgument id(plugin_id);
        if (state == nullptr || !id.read() || fn == nullptr || which > 2) return 0;
        const LoadedPlugin* record = state->plugin_with_manifest(id.view());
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
TrevnResult change_setting(const void* from, const TextArgument& plugin_id, uint32_t setting,
                           bool argument_missing, TrevnControlAnswer& answer, Store store) {
    ControlState* state = control_state();
    LoadedPlugin* record = state != nullptr && plugin_id.read()
                               ? state->plugin_with_manifest(plugin_id.view())
                               : nullptr;
    if (record == nullptr) {
        set_message(answer, "no such plugin");
        return TREVN_ERROR_NOT_FOUND;
    }
    if (argument_missing) return TREVN_ERROR_INVALID_ARGUMENT;
    if (state->setting_locked(plugin_id.view(), setting)) {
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
        // The record and its text are the caller's: copied first, and a value any part of
        // which cannot be read is a missing one.
        TrevnControlValue copied{};
        const bool record_read =
            value != nullptr && read_plugin_bytes(value, &copied, sizeof copied);
        const TextArgument text(record_read ? copied.text : nullptr);
        const bool value_read = record_read && (copied.text == nullptr || text.read());
        return change_setting(from, TextArgument(plugin_id), setting, !value_read, out,
                              [&](PluginSettings& settings) {
                                  SettingValue typed;
                                  typed.integer = copied.integer;
                                  typed.number = copied.number;
                                  typed.text = text.read() ? std::string(text.view()) : "";
                                  return settings.store(setting, typed);
                              });
    });
}

__attribute__((noinline)) TrevnResult op_set_setting_text(const char* plugin_id, uint32_t setting,
                                                          const char* text,
                                                          TrevnControlAnswer* answer) {
    const void* from = __builtin_return_address(0);
    return answered(answer, [&](TrevnControlAnswer& out) {
        const TextArgument copied(text);
        return change_setting(
            from, TextArgument(plugin_id), setting, !copied.read(), out,
            [&](PluginSettings& settings) { return settings.set_text(setting, copied.view()); });
    });
}

__attribute__((noinline)) TrevnResult op_reset_setting(const char* plugin_id, uint32_t setting,
                                                       TrevnControlAnswer* answer) {
    const void* from = __builtin_return_address(0);
    return answered(answer, [&](TrevnControlAnswer& out) {
        return change_setting(from, TextArgument(plugin_id), setting, false, out,
                              [&](PluginSettings& settings) { return settings.reset(setting); });
    });
}

int32_t op_settings_note(const char* plugin_id, uint32_t index, TrevnControlTextFn fn, void* user) {
    return guarded_int([&] {
        const ControlState* state = control_state();
        const TextArgument id(plugin_id);
        if (state == nullptr || !id.read() || fn == nullptr) return 0;
        const LoadedPlugin* record = state->plugin_with_manifest(id.view());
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
        uint32_t room = 0;
        if (state == nullptr || out == nullptr || !room_or_whole(out, room) || room == 0) return 0;
        const TrevnControlCrash* crash = state->newest_crash();
        if (crash == nullptr) return 0;
        return write_prefix(out, *crash, room) ? 1 : 0;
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
        const TextArgument id(plugin_id);
        if (state == nullptr || !id.read()) return TREVN_ERROR_INVALID_ARGUMENT;
        std::string message;
        const TrevnResult result =
            state->disable_plugin(id.view(), caller_name(*state, from), message);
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
        uint32_t room = 0;
        if (state == nullptr || out == nullptr || !room_of(out, room)) return 0;
        TrevnControlModPlugin full;
        return state->mod_plugin_at(index, full) ? copy_out(out, full, room) : 0;
    });
}

__attribute__((noinline)) TrevnResult op_approve(uint32_t index, const char* hash_shown,
                                                 TrevnControlAnswer* answer) {
    const void* from = __builtin_return_address(0);
    return answered(answer, [&](TrevnControlAnswer& out) {
        ControlState* state = control_state();
        const TextArgument hash(hash_shown);
        if (state == nullptr || !hash.read()) return TREVN_ERROR_INVALID_ARGUMENT;
        std::string message;
        const TrevnResult result =
            state->approve(index, hash.view(), caller_name(*state, from), message);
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
    return api_guarded<const char*>("", "", [&] {
        const ControlState* state = control_state();
        return state != nullptr ? state->language() : "en";
    });
}

int32_t op_plugin_of(TrevnPlugin* handle, TrevnControlPlugin* out) {
    return guarded_int([&] {
        const ControlState* state = control_state();
        uint32_t room = 0;
        // Anything a plugin passes is looked up among the live handles before it is used.
        if (state == nullptr || out == nullptr || !room_of(out, room) || !is_live_handle(handle)) {
            return 0;
        }
        TrevnControlPlugin full;
        return state->plugin_of(handle, full) ? copy_out(out, full, room) : 0;
    });
}

// The translation of the caller's English text, looked up by a copy of it; the caller gets
// back its own pointer when there is none, as when the text cannot be read.
template <class Lookup>
const char* translated_copy(const char* english, Lookup lookup) {
    const TextArgument text(english);
    if (!text.read()) return english;
    const char* found = lookup(text.c_str());
    return found == text.c_str() ? english : found;
}

const char* op_translate(const char* plugin_id, const char* english) {
    return api_guarded<const char*>("", "", [&] {
        const ControlState* state = control_state();
        const TextArgument id(plugin_id);
        if (state == nullptr || !id.read()) return english;
        return translated_copy(english,
                               [&](const char* copy) { return state->translate(id.view(), copy); });
    });
}

const char* op_translate_mod_plugin(uint32_t index, const char* english) {
    return api_guarded<const char*>("", "", [&] {
        const ControlState* state = control_state();
        if (state == nullptr) return english;
        return translated_copy(
            english, [&](const char* copy) { return state->translate_mod_plugin(index, copy); });
    });
}

uint32_t op_module_count(const char* plugin_id) {
    return guarded_count([&] {
        const ControlState* state = control_state();
        const TextArgument id(plugin_id);
        return state != nullptr && id.read() ? state->module_count(id.view()) : 0u;
    });
}

int32_t op_module_at(const char* plugin_id, uint32_t index, TrevnControlModule* out) {
    return guarded_int([&] {
        const ControlState* state = control_state();
        const TextArgument id(plugin_id);
        uint32_t room = 0;
        if (!id.read() || state == nullptr || out == nullptr || !room_of(out, room)) return 0;
        TrevnControlModule full;
        return state->module_at(id.view(), index, full) ? copy_out(out, full, room) : 0;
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
        uint32_t room = 0;
        if (state == nullptr || out == nullptr || !room_of(out, room)) return 0;
        TrevnControlModule full;
        return state->mod_plugin_module_at(index, module, full) ? copy_out(out, full, room) : 0;
    });
}

// The switch as the player's choices stand now.
int32_t fill_switch(ControlState& state, std::string_view target, uint32_t scope,
                    TrevnControlSwitch* out) {
    uint32_t room = 0;
    if (!room_of(out, room)) return 0;
    const std::optional<SwitchTarget> resolved = state.resolve_target(target);
    if (!resolved) return 0;
    TrevnControlSwitch full;
    bool known = false;
    {
        const ControlState::Locked locked(state);
        known = state.switch_state(locked, *resolved, scope, full);
    }
    return known ? copy_out(out, full, room) : 0;
}

int32_t op_switch_state(const char* target, uint32_t scope, TrevnControlSwitch* out) {
    return guarded_int([&] {
        ControlState* state = control_state();
        const TextArgument copied(target);
        if (!copied.read() || state == nullptr || out == nullptr) return 0;
        return fill_switch(*state, copied.view(), scope, out);
    });
}

__attribute__((noinline)) TrevnResult op_set_switch(const char* target, uint32_t scope, int32_t on,
                                                    TrevnControlSwitch* state_out,
                                                    TrevnControlAnswer* answer) {
    const void* from = __builtin_return_address(0);
    ControlState* state = control_state();
    std::optional<TextArgument> copied;
    const TrevnResult result = answered(answer, [&](TrevnControlAnswer& out) {
        copied.emplace(target);
        if (state == nullptr || !copied->read()) return TREVN_ERROR_INVALID_ARGUMENT;
        // A state record that will not be filled refuses the change, as an answer record does.
        uint32_t room = 0;
        if (state_out != nullptr &&
            (!size_word(state_out, room) ||
             (room >= 4 && !probe_writable_bytes(
                               state_out, std::min<uint32_t>(room, sizeof(TrevnControlSwitch)))))) {
            return TREVN_ERROR_INVALID_ARGUMENT;
        }
        std::string message;
        const TrevnResult changed = state->change_switch(copied->view(), scope, on != 0,
                                                         caller_name(*state, from), message);
        return with_message(out, changed, message);
    });
    // Filled after the lock is released, whatever the change came to.
    if (state != nullptr && copied && copied->read() && state_out != nullptr) {
        guarded_int([&] { return fill_switch(*state, copied->view(), scope, state_out); });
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
        const TextArgument id(plugin_id);
        uint32_t room = 0;
        if (!id.read() || state == nullptr || out == nullptr || !room_of(out, room)) return 0;
        TrevnControlDependency full;
        return state->dependency_at(id.view(), index, full) ? copy_out(out, full, room) : 0;
    });
}

int32_t op_next_start_of(const char* plugin_id, TrevnControlNextStart* out) {
    return guarded_int([&] {
        ControlState* state = control_state();
        const TextArgument id(plugin_id);
        uint32_t room = 0;
        if (!id.read() || state == nullptr || out == nullptr || !room_of(out, room)) return 0;
        TrevnControlNextStart full;
        return state->next_start_of(id.view(), full) ? copy_out(out, full, room) : 0;
    });
}

int32_t op_next_start_at(uint32_t index, TrevnControlNextStart* out) {
    return guarded_int([&] {
        ControlState* state = control_state();
        uint32_t room = 0;
        if (state == nullptr || out == nullptr || !room_of(out, room)) return 0;
        TrevnControlNextStart full;
        return state->next_start_at(index, full) ? copy_out(out, full, room) : 0;
    });
}

TrevnResult op_set_crash_note(TrevnPlugin* self, TrevnCrashNoteFn note, void* user) {
    return api_guarded<TrevnResult>(TREVN_ERROR_OUT_OF_MEMORY, TREVN_ERROR_INTERNAL, [&] {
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
