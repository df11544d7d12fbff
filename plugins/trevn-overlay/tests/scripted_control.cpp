/*
 * Plays the loader's side of the trevn.control table for tests: plain C slots reach the one live
 * ScriptedControl through g_active and answer from what the test put there. Each slot logs its
 * call before anything else, so refused calls show up in the log too. Slots that give a record
 * build it whole on the stack, then copy out as much as the sizes allow. The disable, approve,
 * revoke and switch slots update the scripted data when the answer accepts, then return through
 * answer(), so later reads see the change. Texts in the records point into the ScriptedControl's
 * own strings.
 */
#include "scripted_control.h"

#include <algorithm>
#include <cstring>

namespace overlay::testing {
namespace scripted_slots {
namespace {

// Set by the constructor and cleared by the destructor of the instance it points to. The slots
// have no context argument, so this pointer is their one way to the test's data.
ScriptedControl* g_active = nullptr;

// Requires a living ScriptedControl: the pointer is dereferenced without a check, so a table
// copied out of an instance must not be called once that instance is gone.
ScriptedControl& active() {
    return *g_active;
}

// Takes the string by value and moves it into the log, as the callers build it on the spot. The
// text is a slot name followed by arguments parted by single spaces; tests compare these strings
// exactly, so changing the format breaks them.
void log_call(std::string call) {
    active().calls.push_back(std::move(call));
}

// The C records carry their yes/no fields as 32-bit words, so each bool goes through here to
// become exactly 1 or 0.
std::uint32_t flag(bool on) {
    return on ? 1u : 0u;
}

// Writes a record as a loader whose own record is `written` bytes long: at most the room the
// caller gave, the size word set to what was written. A size word of 3 or less gets nothing,
// and a record written at size 0 is one the loader refuses (the slot answers 0).
template <class Record>
bool write_record(const Record& full, std::uint32_t written, Record* out) {
    // The caller's size word is read before the copy below overwrites it. A caller that leaves it
    // at 0 is refused here; slot_setting_at avoids that by filling the word in first.
    if (out == nullptr || out->size <= 3 || written == 0) return false;
    const std::size_t room = std::min<std::size_t>(out->size, sizeof(Record));
    // The smallest of three sizes wins: the caller's room, the record type and the scripted
    // length. With room for 112 bytes and written at 88, 88 bytes are copied and bytes 88 to 111
    // keep what the caller had there, so a reader has to go by the returned size word.
    const std::size_t bytes = std::min<std::size_t>(room, written);
    std::memcpy(out, &full, bytes);
    // Must follow the copy, which has just put the full record's size into this field. The reader
    // learns from the new value which trailing fields it was really given.
    out->size = static_cast<std::uint32_t>(bytes);
    return true;
}

// Shared by the modules of loaded plugins and those of plugins from mods. The record borrows the
// module's strings, so the argument has to be the stored module and not a temporary copy; the
// pointers go stale when the test replaces or resizes the list that holds it.
TrevnControlModule module_record(const ScriptedModule& module) {
    TrevnControlModule record{};
    record.size = sizeof record;
    record.key = module.key.c_str();
    record.id = module.id.c_str();
    record.name = module.name.c_str();
    record.description = module.description.c_str();
    record.affects_gameplay = flag(module.affects_gameplay);
    record.ironman_opt_in = flag(module.ironman_opt_in);
    record.multiplayer_opt_in = flag(module.multiplayer_opt_in);
    record.default_on = flag(module.default_on);
    record.state = module.state.c_str();
    record.on = flag(module.on);
    record.suspended = flag(module.suspended);
    record.group = module.group.c_str();
    return record;
}

// Gives the first plugin with this id, or null for an unknown or null id. The result is not const
// because slot_disable_plugin writes through it, and it points into the vector, so it must not be
// kept across a change to the plugins.
ScriptedPlugin* plugin_by_id(const char* id) {
    for (ScriptedPlugin& plugin : active().plugins) {
        if (id != nullptr && plugin.id == id) return &plugin;
    }
    return nullptr;
}

// The common ending of the editing slots. The slot name is the key into the scripted answers; a
// slot without an entry gets a default ScriptedAnswer, which is TREVN_OK with ok set and an empty
// message.
TrevnResult answer(const char* slot, TrevnControlAnswer* out) {
    // Runs before the lookup below, so the hook may still change the answer that is given. State
    // changes are already made by then, because the slots test accepted() before they call this
    // function.
    if (active().before_answer) active().before_answer(slot);
    const auto found = active().answers.find(slot);
    const ScriptedAnswer given = found != active().answers.end() ? found->second : ScriptedAnswer{};
    // The answer is written whole or not at all: a size word of 0 or at least the full size fills
    // it, while a smaller one leaves it untouched. The result code is returned either way.
    if (out != nullptr && (out->size == 0 || out->size >= sizeof(TrevnControlAnswer))) {
        out->size = sizeof(TrevnControlAnswer);
        out->applied = flag(given.applied);
        out->ok = flag(given.ok);
        out->notified = 0;
        // Zeroing the array and copying at most one byte less than its length keeps the message
        // terminated: a longer text is cut, a shorter one is followed by zeros.
        std::memset(out->message, 0, sizeof out->message);
        std::strncpy(out->message, given.message.c_str(), sizeof out->message - 1);
    }
    return given.result;
}

// Decides whether an editing slot may change the scripted state. It has to agree with answer(): no
// entry counts as accepted, and an entry needs both TREVN_OK and ok, so TREVN_OK with ok false
// leaves the state as it was.
bool accepted(const char* slot) {
    const auto found = active().answers.find(slot);
    return found == active().answers.end() ||
           (found->second.result == TREVN_OK && found->second.ok);
}

// Passes the text with its length to the caller's function. A null function is skipped, and the
// slots still report the text as found.
void give_text(TrevnControlTextFn fn, void* user, const std::string& text) {
    if (fn != nullptr) fn(user, text.c_str(), text.size());
}

// Turns a value into the last word of a set_setting log line. A text pointer wins over the
// integer, so a zeroed value logs as "0" and a null value as "(null)".
std::string value_text(const TrevnControlValue* value) {
    if (value == nullptr) return "(null)";
    if (value->text != nullptr) return value->text;
    return std::to_string(value->integer);
}

// Fills a record owned by the caller from either of the two next-start maps. The pointers borrow
// from the map entry, so pass the stored entry and not a copy.
void next_start_record(const ScriptedNextStart& next, TrevnControlNextStart& record) {
    record.size = sizeof record;
    record.loads = flag(next.loads);
    record.kind = next.kind.c_str();
    record.reason = next.reason.c_str();
    record.message = next.message.c_str();
    record.waits_for = next.waits_for.c_str();
    record.chain = next.chain.c_str();
}

// The slots, in table order.

void slot_status(TrevnControlStatus* out) {
    log_call("status");
    ScriptedControl& c = active();
    // Works on a copy, so the text pointers and the size set below do not end up in the status the
    // test filled in. Numbers such as plugins_loaded come through from that status unchanged.
    TrevnControlStatus record = c.status;
    record.size = sizeof record;
    record.loader_version = c.loader_version.c_str();
    // An empty optional becomes a null pointer, which lets a test tell an absent game build from
    // an empty one.
    record.game_build = c.game_build ? c.game_build->c_str() : nullptr;
    std::memset(record.gameplay_fingerprint, 0, sizeof record.gameplay_fingerprint);
    // The fingerprint sits inside the record as an array, not as a pointer. It is cut to fit, and
    // the zeroing above supplies the terminator.
    std::strncpy(record.gameplay_fingerprint, c.gameplay_fingerprint.c_str(),
                 sizeof record.gameplay_fingerprint - 1);
    if (out == nullptr) return;
    // Status takes a size word of 0, or one above its record, as the whole record.
    const std::uint32_t room =
        out->size == 0 || out->size > sizeof record ? sizeof record : out->size;
    // Unlike write_record, this accepts a size word of 0. A caller that gives 16 gets the first 16
    // bytes, and the size word is then set to 16 again.
    std::memcpy(out, &record, room);
    out->size = room;
}

int32_t slot_plugin_at(uint32_t index, TrevnControlPlugin* out) {
    log_call("plugin_at " + std::to_string(index));
    // An index past the end answers 0, which is how a reader walking up from 0 finds the end of
    // the list. A plugin scripted with written 0 gives the same answer from write_record, so to
    // the reader the list ends there.
    if (index >= active().plugins.size()) return 0;
    const ScriptedPlugin& plugin = active().plugins[index];
    TrevnControlPlugin record{};
    record.size = sizeof record;
    record.id = plugin.id.c_str();
    record.name = plugin.name.c_str();
    record.version = plugin.version.c_str();
    record.state = plugin.state.c_str();
    record.reason = plugin.reason.c_str();
    record.issues = plugin.issues.c_str();
    record.early = flag(plugin.early);
    record.affects_gameplay = flag(plugin.affects_gameplay);
    record.suspended = flag(plugin.suspended);
    record.disabled = flag(plugin.disabled);
    record.off_next_start = flag(plugin.off_next_start);
    // Taken from the plugin's own field and not from the settings map, so a test that needs both
    // to agree has to set both.
    record.setting_count = plugin.setting_count;
    record.mod_name = plugin.mod_name.c_str();
    record.from_mod = flag(plugin.from_mod);
    record.reason_message = plugin.reason_message.c_str();
    record.ironman_opt_in = flag(plugin.ironman_opt_in);
    record.multiplayer_opt_in = flag(plugin.multiplayer_opt_in);
    return write_record(record, plugin.written, out) ? 1 : 0;
}

// Answers 1 for an existing index and hands the text to the callback during the call; an index
// past the end answers 0 without calling it.
int32_t slot_log_problem(uint32_t index, TrevnControlTextFn fn, void* user) {
    log_call("log_problem " + std::to_string(index));
    if (index >= active().log_problems.size()) return 0;
    give_text(fn, user, active().log_problems[index]);
    return 1;
}

// Settings are kept apart from the plugins list, so a plugin id can have settings without a
// ScriptedPlugin of its own. A null id is looked up as the empty id, because a std::string cannot
// be built from null.
const std::vector<ScriptedSetting>* settings_of(const char* plugin) {
    const auto found = active().settings.find(plugin != nullptr ? plugin : "");
    return found != active().settings.end() ? &found->second : nullptr;
}

// The one bounds check shared by the slots that read a setting, its options and its texts. Null
// stands for an unknown plugin as well as for an index past the end.
const ScriptedSetting* setting_of(const char* plugin, uint32_t index) {
    const std::vector<ScriptedSetting>* list = settings_of(plugin);
    return list != nullptr && index < list->size() ? &(*list)[index] : nullptr;
}

// Counts the entries in the settings map, including settings whose written size is 0 and which
// slot_setting_at will refuse. The plugin id must not be null, since it is joined to the log text
// first.
uint32_t slot_setting_count(const char* plugin) {
    log_call(std::string("setting_count ") + plugin);
    const std::vector<ScriptedSetting>* list = settings_of(plugin);
    return list != nullptr ? static_cast<uint32_t>(list->size()) : 0;
}

int32_t slot_setting_at(const char* plugin, uint32_t index, TrevnControlSetting* out) {
    log_call(std::string("setting_at ") + plugin + " " + std::to_string(index));
    const ScriptedSetting* setting = setting_of(plugin, index);
    if (setting == nullptr) return 0;
    TrevnControlSetting record{};
    record.size = sizeof record;
    record.name = setting->name.c_str();
    record.label = setting->label.c_str();
    record.description = setting->description.c_str();
    record.group = setting->group.c_str();
    record.type = setting->type;
    record.restart = flag(setting->restart);
    // The has_ flags tell a missing limit from a real limit of 0: an unset min is sent as has_min
    // 0 and min 0.0, an explicit zero as has_min 1 and min 0.0.
    record.has_min = flag(setting->min.has_value());
    record.has_max = flag(setting->max.has_value());
    record.has_step = flag(setting->step.has_value());
    record.min = setting->min.value_or(0.0);
    record.max = setting->max.value_or(0.0);
    record.step = setting->step.value_or(0.0);
    record.option_count = static_cast<uint32_t>(setting->options.size());
    record.module = setting->module;
    record.advanced = flag(setting->advanced);
    record.affects_gameplay = flag(setting->affects_gameplay);
    record.locked = flag(setting->locked);
    // A size word of 0 asks for the whole record here, so it is filled in before write_record,
    // which would refuse it. The scripted written length still applies: 0 from the caller with
    // written at 104 gives 104 bytes.
    if (out != nullptr && out->size == 0) out->size = sizeof record;
    return write_record(record, setting->written, out) ? 1 : 0;
}

// Returns pointers to the stored name and label, valid until the test changes the options. Either
// output may be null when the caller wants just the other; both stay untouched when the answer is
// 0.
int32_t slot_setting_option(const char* plugin, uint32_t setting, uint32_t option,
                            const char** name, const char** label) {
    log_call(std::string("setting_option ") + plugin + " " + std::to_string(setting) + " " +
             std::to_string(option));
    const ScriptedSetting* found = setting_of(plugin, setting);
    if (found == nullptr || option >= found->options.size()) return 0;
    if (name != nullptr) *name = found->options[option].first.c_str();
    if (label != nullptr) *label = found->options[option].second.c_str();
    return 1;
}

int32_t slot_setting_text(const char* plugin, uint32_t setting, uint32_t which,
                          TrevnControlTextFn fn, void* user) {
    log_call(std::string("setting_text ") + plugin + " " + std::to_string(setting) + " " +
             std::to_string(which));
    const ScriptedSetting* found = setting_of(plugin, setting);
    // The value texts are numbered 0 for the value now, 1 for the saved one and 2 for the default.
    // A larger number is refused without calling the callback.
    if (found == nullptr || which > 2) return 0;
    give_text(fn, user,
              which == 0   ? found->value_now
              : which == 1 ? found->value_saved
                           : found->value_default);
    return 1;
}

// Logs the edit and gives the scripted answer, but leaves the texts in settings as they are. A
// test that wants later reads to show the new value has to change value_now or value_saved itself.
TrevnResult slot_set_setting(const char* plugin, uint32_t setting, const TrevnControlValue* value,
                             TrevnControlAnswer* out) {
    log_call(std::string("set_setting ") + plugin + " " + std::to_string(setting) + " " +
             value_text(value));
    return answer("set_setting", out);
}

TrevnResult slot_set_setting_text(const char* plugin, uint32_t setting, const char* text,
                                  TrevnControlAnswer* out) {
    log_call(std::string("set_setting_text ") + plugin + " " + std::to_string(setting) + " " +
             (text != nullptr ? text : "(null)"));
    return answer("set_setting_text", out);
}

// Like the two set slots, this records the request and answers; the stored value texts are not put
// back to the default.
TrevnResult slot_reset_setting(const char* plugin, uint32_t setting, TrevnControlAnswer* out) {
    log_call(std::string("reset_setting ") + plugin + " " + std::to_string(setting));
    return answer("reset_setting", out);
}

// The notes have their own map by plugin id, with null taken as the empty id. Callers can walk up
// from 0 until the answer is 0.
int32_t slot_settings_note(const char* plugin, uint32_t index, TrevnControlTextFn fn, void* user) {
    log_call(std::string("settings_note ") + plugin + " " + std::to_string(index));
    const auto found = active().settings_notes.find(plugin != nullptr ? plugin : "");
    if (found == active().settings_notes.end() || index >= found->second.size()) return 0;
    give_text(fn, user, found->second[index]);
    return 1;
}

// Answers 0 when no crash is scripted or there is nowhere to write. The crash stays in place after
// a read, so a repeated call gives the same one until the test resets it.
int32_t slot_newest_crash(TrevnControlCrash* out) {
    log_call("newest_crash");
    const std::optional<ScriptedCrash>& crash = active().crash;
    if (!crash || out == nullptr) return 0;
    TrevnControlCrash record{};
    record.size = sizeof record;
    record.name = crash->name.c_str();
    record.level = crash->level.c_str();
    record.summary = crash->summary.c_str();
    record.plugins = crash->plugins.c_str();
    record.issues = crash->issues.c_str();
    record.text = crash->text.c_str();
    record.text_path = crash->text_path.c_str();
    record.before_game_ready = flag(crash->before_game_ready);
    record.is_new = flag(crash->is_new);
    // The whole record, whatever the caller's size word.
    *out = record;
    return 1;
}

// The line limit is logged but does not shorten the text: the whole scripted tail is handed over.
// The result counts newline characters, so "a\nb" counts as 1.
uint32_t slot_log_tail(uint32_t lines, TrevnControlTextFn fn, void* user) {
    log_call("log_tail " + std::to_string(lines));
    give_text(fn, user, active().log_tail);
    return static_cast<uint32_t>(
        std::count(active().log_tail.begin(), active().log_tail.end(), '\n'));
}

TrevnResult slot_disable_plugin(const char* plugin, TrevnControlAnswer* out) {
    log_call(std::string("disable_plugin ") + plugin);
    // The plugin is marked before answer() runs, so a before_answer hook already sees
    // off_next_start set. An unknown id changes nothing and still gets the scripted answer.
    if (accepted("disable_plugin")) {
        if (ScriptedPlugin* found = plugin_by_id(plugin)) found->off_next_start = true;
    }
    return answer("disable_plugin", out);
}

// Counts the entries even if some are scripted to be refused, so a test can make the count larger
// than the number of records slot_mod_plugin_at will give.
uint32_t slot_mod_plugin_count() {
    log_call("mod_plugin_count");
    return static_cast<uint32_t>(active().mod_plugins.size());
}

// The same pattern as slot_plugin_at: an index past the end and an entry with written 0 both
// answer 0, and a shorter written length leaves the last fields out.
int32_t slot_mod_plugin_at(uint32_t index, TrevnControlModPlugin* out) {
    log_call("mod_plugin_at " + std::to_string(index));
    if (index >= active().mod_plugins.size()) return 0;
    const ScriptedModPlugin& plugin = active().mod_plugins[index];
    TrevnControlModPlugin record{};
    record.size = sizeof record;
    record.id = plugin.id.c_str();
    record.name = plugin.name.c_str();
    record.version = plugin.version.c_str();
    record.authors = plugin.authors.c_str();
    record.description = plugin.description.c_str();
    record.repository = plugin.repository.c_str();
    record.issues = plugin.issues.c_str();
    record.mod_name = plugin.mod_name.c_str();
    record.workshop_id = plugin.workshop_id.c_str();
    record.approval = plugin.approval.c_str();
    record.status = plugin.status.c_str();
    record.hash = plugin.hash.c_str();
    record.notes = plugin.notes.c_str();
    record.approved_version = plugin.approved_version.c_str();
    record.approved_hash = plugin.approved_hash.c_str();
    record.approved_at = plugin.approved_at.c_str();
    record.affects_gameplay = flag(plugin.affects_gameplay);
    record.symbol_count = plugin.symbol_count;
    record.loaded = flag(plugin.loaded);
    record.approvable = flag(plugin.approvable);
    record.bound = flag(plugin.bound);
    record.approved_now = flag(plugin.approved_now);
    record.revoked_now = flag(plugin.revoked_now);
    record.status_message = plugin.status_message.c_str();
    return write_record(record, plugin.written, out) ? 1 : 0;
}

// The hash is logged and not compared with the plugin's own, so a test checks the log to see which
// hash was sent. On acceptance approved_now is set; the approval text, approvable and revoked_now
// keep their values.
TrevnResult slot_approve(uint32_t index, const char* hash, TrevnControlAnswer* out) {
    log_call("approve " + std::to_string(index) + " " + (hash != nullptr ? hash : "(null)"));
    if (accepted("approve") && index < active().mod_plugins.size()) {
        active().mod_plugins[index].approved_now = true;
    }
    return answer("approve", out);
}

// Sets revoked_now without clearing approved_now, so a plugin approved and then revoked reports
// both flags. An index past the end changes nothing but is still answered.
TrevnResult slot_revoke(uint32_t index, TrevnControlAnswer* out) {
    log_call("revoke " + std::to_string(index));
    if (accepted("revoke") && index < active().mod_plugins.size()) {
        active().mod_plugins[index].revoked_now = true;
    }
    return answer("revoke", out);
}

// The pointer leads into the scripted string and holds until the test assigns another language.
const char* slot_language() {
    log_call("language");
    return active().language.c_str();
}

// A text without an entry comes back as the caller's own pointer, so it lives as long as the
// argument does. An entry with an empty translation is returned as the empty text, which lets a
// test play a failed translation.
const char* translation_of(const char* english) {
    if (english == nullptr) return nullptr;
    const auto found = active().translations.find(english);
    return found != active().translations.end() ? found->second.c_str() : english;
}

// The plugin id goes into the log but not into the lookup: one translations map serves every
// plugin, and slot_translate_mod_plugin uses the same one.
const char* slot_translate(const char* plugin, const char* english) {
    log_call(std::string("translate ") + plugin + " " + english);
    return translation_of(english);
}

const char* slot_translate_mod_plugin(uint32_t index, const char* english) {
    log_call("translate_mod_plugin " + std::to_string(index) + " " + english);
    return translation_of(english);
}

// An unknown plugin answers 0, just like a plugin without modules.
uint32_t slot_module_count(const char* plugin) {
    log_call(std::string("module_count ") + plugin);
    const ScriptedPlugin* found = plugin_by_id(plugin);
    return found != nullptr ? static_cast<uint32_t>(found->modules.size()) : 0;
}

int32_t slot_module_at(const char* plugin, uint32_t index, TrevnControlModule* out) {
    log_call(std::string("module_at ") + plugin + " " + std::to_string(index));
    const ScriptedPlugin* found = plugin_by_id(plugin);
    if (found == nullptr || index >= found->modules.size()) return 0;
    const ScriptedModule& module = found->modules[index];
    // The temporary record lives until the end of this statement, long enough for write_record to
    // copy from it. Its strings belong to the stored module, so they outlast the call.
    return write_record(module_record(module), module.written, out) ? 1 : 0;
}

uint32_t slot_mod_plugin_module_count(uint32_t index) {
    log_call("mod_plugin_module_count " + std::to_string(index));
    return index < active().mod_plugins.size()
               ? static_cast<uint32_t>(active().mod_plugins[index].modules.size())
               : 0;
}

// Takes two indices, checked in turn: first the plugin within mod_plugins, then the module within
// that plugin. Modules of loaded plugins are reached by id through slot_module_at instead.
int32_t slot_mod_plugin_module_at(uint32_t index, uint32_t module, TrevnControlModule* out) {
    log_call("mod_plugin_module_at " + std::to_string(index) + " " + std::to_string(module));
    if (index >= active().mod_plugins.size()) return 0;
    const std::vector<ScriptedModule>& modules = active().mod_plugins[index].modules;
    if (module >= modules.size()) return 0;
    return write_record(module_record(modules[module]), modules[module].written, out) ? 1 : 0;
}

int32_t slot_switch_state(const char* target, uint32_t scope, TrevnControlSwitch* out) {
    log_call(std::string("switch_state ") + target + " " + std::to_string(scope));
    // The switch is found by target and scope together, so the same target in another scope needs
    // its own entry; without one the slot answers 0.
    const auto found = active().switches.find({target, scope});
    if (found == active().switches.end()) return 0;
    TrevnControlSwitch record = found->second;
    record.size = sizeof record;
    // The test may leave why_not null in its entry. The reader still gets an empty text, and the
    // stored entry stays as it is.
    if (record.why_not == nullptr) record.why_not = "";
    return write_record(record, sizeof record, out) ? 1 : 0;
}

// The state argument is left unnamed and untouched, so a caller that wants the new state has to
// ask slot_switch_state.
TrevnResult slot_set_switch(const char* target, uint32_t scope, int32_t on,
                            TrevnControlSwitch* /*state*/, TrevnControlAnswer* out) {
    log_call(std::string("set_switch ") + target + " " + std::to_string(scope) + " " +
             std::to_string(on));
    if (accepted("set_switch")) {
        const auto found = active().switches.find({target, scope});
        // Any non-zero value counts as on, so the stored flag is 0 or 1. The other fields of the
        // switch stay as scripted, because the change is for the next start.
        if (found != active().switches.end()) found->second.on_next_start = flag(on != 0);
    }
    return answer("set_switch", out);
}

// The dependencies are kept in the test's order by plugin id, and an index past the end answers 0.
// These records have no scripted length, so the caller's room alone can shorten them.
int32_t slot_dependency_at(const char* plugin, uint32_t index, TrevnControlDependency* out) {
    log_call(std::string("dependency_at ") + plugin + " " + std::to_string(index));
    const auto found = active().dependencies.find(plugin);
    if (found == active().dependencies.end() || index >= found->second.size()) return 0;
    const ScriptedDependency& dependency = found->second[index];
    TrevnControlDependency record{};
    record.size = sizeof record;
    record.id = dependency.id.c_str();
    record.version = dependency.version.c_str();
    record.optional = flag(dependency.optional);
    record.implicit = flag(dependency.implicit);
    return write_record(record, sizeof record, out) ? 1 : 0;
}

int32_t slot_next_start_of(const char* plugin, TrevnControlNextStart* out) {
    log_call(std::string("next_start_of ") + plugin);
    const auto found = active().next_starts.find(plugin);
    if (found == active().next_starts.end()) return 0;
    TrevnControlNextStart record{};
    next_start_record(found->second, record);
    return write_record(record, sizeof record, out) ? 1 : 0;
}

// Looks up an index in a map and not in a list, so entries may have gaps: index 1 can have an
// answer while index 0 has none. It does not look at mod_plugins either, so the test has to keep
// the two in step.
int32_t slot_next_start_at(uint32_t index, TrevnControlNextStart* out) {
    log_call("next_start_at " + std::to_string(index));
    const auto found = active().mod_next_starts.find(index);
    if (found == active().mod_next_starts.end()) return 0;
    TrevnControlNextStart record{};
    next_start_record(found->second, record);
    return write_record(record, sizeof record, out) ? 1 : 0;
}

}  // namespace
}  // namespace scripted_slots

using namespace scripted_slots;

// Every slot pointer is filled in whatever size is given; the size word alone tells a reader how
// far the table goes. That lets a test change table.size later and stand for another loader
// without building a new instance.
ScriptedControl::ScriptedControl(std::uint64_t size) {
    table.size = size;
    table.status = slot_status;
    table.plugin_at = slot_plugin_at;
    table.log_problem = slot_log_problem;
    table.setting_count = slot_setting_count;
    table.setting_at = slot_setting_at;
    table.setting_option = slot_setting_option;
    table.setting_text = slot_setting_text;
    table.set_setting = slot_set_setting;
    table.set_setting_text = slot_set_setting_text;
    table.reset_setting = slot_reset_setting;
    table.settings_note = slot_settings_note;
    table.newest_crash = slot_newest_crash;
    table.log_tail = slot_log_tail;
    table.disable_plugin = slot_disable_plugin;
    table.mod_plugin_count = slot_mod_plugin_count;
    table.mod_plugin_at = slot_mod_plugin_at;
    table.approve = slot_approve;
    table.revoke = slot_revoke;
    table.language = slot_language;
    table.translate = slot_translate;
    table.translate_mod_plugin = slot_translate_mod_plugin;
    table.module_count = slot_module_count;
    table.module_at = slot_module_at;
    table.mod_plugin_module_count = slot_mod_plugin_module_count;
    table.mod_plugin_module_at = slot_mod_plugin_module_at;
    table.switch_state = slot_switch_state;
    table.set_switch = slot_set_switch;
    table.dependency_at = slot_dependency_at;
    table.next_start_of = slot_next_start_of;
    table.next_start_at = slot_next_start_at;
    // The scripted status starts with one loaded plugin; a test that needs another number sets it
    // after construction.
    status.plugins_loaded = 1;
    // The instance built last takes over the slots, even those called through an older instance's
    // table.
    g_active = this;
}

ScriptedControl::~ScriptedControl() {
    // The check keeps an older instance from cutting off a newer one: if B was built after A,
    // destroying A leaves B active. Destroying B leaves none active, as A is not put back.
    if (g_active == this) g_active = nullptr;
}

// Compares from the start of the log text, so a short prefix can take in more than one slot:
// "set_setting" also counts "set_setting_text", and "plugin_at 1" also counts "plugin_at 10". Add
// the following space or argument to narrow it.
std::size_t ScriptedControl::count(const std::string& prefix) const {
    return static_cast<std::size_t>(
        std::count_if(calls.begin(), calls.end(),
                      [&](const std::string& call) { return call.starts_with(prefix); }));
}

ScriptedControl* active_control() {
    return g_active;
}

}  // namespace overlay::testing
