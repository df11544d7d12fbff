// The reads of the control state: this start's plugins, settings, modules, dependencies and
// plugins from mods as records of the control service.
#include <cstring>

#include "core/formats/setting_value.h"
#include "loader/control/control_state.h"
#include "loader/control/gameplay_fingerprint.h"
#include "loader/log.h"

namespace trevn {
namespace {

// Turns the loader's own objects into the flat records that the control service hands out. A read
// finds its plugin, setting or module by index, id or handle, answers false, null or 0 when there
// is none, and otherwise resets the record, sets its size and fills it. Except for the
// fingerprints, texts are handed out as pointers into strings owned elsewhere, so a record is only
// good while those owners keep them unchanged. The index of a plugin record also selects its entry
// in version_texts_ and reason_messages_, and the index of a mod plugin its entry in
// descriptions_. The object's lock is taken only where the player's present choices or approvals
// are read.
uint32_t flag(bool value) {
    return value ? 1u : 0u;
}

// Stops at the largest 32-bit value instead of wrapping round: a size of 5,000,000,000 gives
// 4,294,967,295, where a plain cast would give 705,032,704.
uint32_t count32(size_t count) {
    return count > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(count);
}

// Keeps at most 19 characters, so that the terminating zero fits in the 20 bytes: a text of 19 is
// copied whole, one of 20 or more is cut to its first 19.
void copy_fingerprint(const std::string& text, char (&field)[20]) {
    const size_t length = text.size() < sizeof field ? text.size() : sizeof field - 1;
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

// An absent limit also reads as 0.0, so a caller has to hand out beside it whether the limit
// exists, as setting_at does with has_min, has_max and has_step.
double number_of(const SettingDecl& decl, const std::optional<SettingValue>& value) {
    if (!value) return 0.0;
    return decl.type == SettingType::Int ? static_cast<double>(value->integer) : value->number;
}

// Whether a record's outcome is shown before the main phase ends: an early plugin's is final
// once the early phase loaded it, and gameplay services asked early on (a script the game
// parses, the first days) need to see it loaded. Others stay "pending" until then.
bool outcome_shown(bool plugins_loaded, const LoadedPlugin& record, const PluginOutcome* outcome) {
    return plugins_loaded ||
           (outcome != nullptr && record.has_manifest && record.manifest.phase == kPhaseEarly);
}

// Keeps a pointer to the characters of key, so the caller must pass a string that outlives the
// record, not a temporary. The state is left as an empty text for modules of plugins found in
// mods; module_at replaces it afterwards.
void fill_module(const ModuleDecl& decl, const std::string& key, TrevnControlModule& out) {
    out = TrevnControlModule{};
    out.size = sizeof out;
    out.key = key.c_str();
    out.id = decl.id.c_str();
    out.name = decl.name.c_str();
    out.description = decl.description.c_str();
    out.affects_gameplay = flag(decl.affects_gameplay);
    out.ironman_opt_in = flag(decl.allow_ironman != 0);
    out.multiplayer_opt_in = flag(decl.allow_multiplayer != 0);
    out.default_on = flag(decl.default_on);
    out.state = "";
    out.group = decl.group.c_str();
}

// Gives back the caller's own pointer when there is no table or no entry, so the result lives
// either as long as the table or as long as the text passed in. The match is exact: a difference
// in case or spacing leaves the text in English.
const char* translated(const TranslationTable* table, const char* english) {
    if (table == nullptr || english == nullptr) return english;
    const auto found = table->find(std::string_view(english));
    return found != table->end() ? found->second.c_str() : english;
}

}  // namespace

void ControlState::status(TrevnControlStatus& out) const {
    out = TrevnControlStatus{};
    out.size = sizeof out;
    out.loader_version = loader_version_.c_str();
    out.game_build = game_build_;
    out.safe_mode = flag(safe_mode_);
    out.unfinished_starts = unfinished_starts_;
    out.plugins_loaded = flag(plugins_loaded());
    if (plugin_manager_ != nullptr) {
        // The manager's records start with those the plan loads, load_count of them; the rest are
        // not loading. With 12 records and a load_count of 9, plugin_count is 12 and
        // not_loading_count is 3.
        const size_t records = plugin_manager_->records().size();
        out.plugin_count = count32(records);
        out.not_loading_count = count32(records - plugin_manager_->load_count());
    }
    out.problem_count = count32(log_problem_count(log_object()));
    if (session_gate_ != nullptr) {
        const SessionFlags flags = session_gate_->flags();
        // Outside a running game the three session fields keep the 0 from the reset, even if the
        // gate's other flags are set.
        if (flags.running) {
            out.in_session = 1;
            out.ironman = flag(flags.ironman);
            out.multiplayer = flag(flags.multiplayer);
        }
    }
    // Must come after the session block, which sets multiplayer. An ironman game alone does not
    // lock the settings.
    out.settings_locked = out.multiplayer;
    // The lists depend on final outcomes, so until the main phase has ended the loaded and failed
    // counts stay 0 and the fingerprints empty.
    if (plugins_loaded() && plugin_manager_ != nullptr) fill_gameplay(out);
}

// Two lists of the plugins and modules that loaded: those whose gameplay changes are active
// now (A), and those that would stay in a multiplayer game as this start's lists stand (B).
void ControlState::fill_gameplay(TrevnControlStatus& out) const {
    // The caller has already checked that there is a plugin manager; nothing here checks it again.
    const PluginManager& manager = *plugin_manager_;
    out.loaded_count = count32(manager.count_in_state(PluginState::loaded));
    out.failed_count = count32(manager.count_in_state(PluginState::failed));
    std::vector<std::string> active;
    std::vector<std::string> multiplayer;
    // A made-up session for list B: the refusal rule is asked as if a multiplayer game were
    // running, so the list does not depend on which game, if any, is open now.
    SessionFlags multiplayer_only;
    multiplayer_only.multiplayer = true;
    multiplayer_only.running = true;
    // Without a session gate nothing can be out of the session, so whatever affects gameplay
    // counts as active.
    const auto in_game = [&](const TrevnPlugin& handle) {
        return handle.affects_gameplay &&
               (session_gate_ == nullptr || !session_gate_->is_out(handle.owner));
    };
    // An empty refusal text means that the session rules let the plugin stay.
    const auto stays = [&](const Manifest& manifest) {
        return manifest.affects_gameplay &&
               session_refusal(manifest, multiplayer_only, allow_ironman_, allow_multiplayer_)
                   .empty();
    };
    for (uint64_t i = 0; i < manager.load_count(); ++i) {
        const LoadedPlugin& record = *manager.records()[i];
        const PluginOutcome* outcome = record.outcome();
        // Records the plan meant to load but which failed, or have no outcome yet, belong in
        // neither list.
        if (outcome == nullptr || outcome->state != PluginState::loaded) continue;
        const std::string& version = version_texts_[i];
        if (in_game(*record.handle)) active.push_back(gameplay_line(record, version, nullptr));
        if (stays(record.manifest)) multiplayer.push_back(gameplay_line(record, version, nullptr));
        for (const ModuleEntry& module : record.modules) {
            // A module without a handle is switched off at this start, so it has no part in the
            // game even though its plugin loaded.
            if (module.handle == nullptr) continue;
            if (in_game(*module.handle)) active.push_back(gameplay_line(record, version, &module));
            // The module is presented as a plugin manifest so that it goes through the same
            // refusal rule as its plugin. A module can therefore be listed when its plugin is not,
            // and the other way round.
            if (stays(module_as_plugin(record.manifest, module.decl))) {
                multiplayer.push_back(gameplay_line(record, version, &module));
            }
        }
    }
    // Counted before the next line moves the list away; after the move its size would no longer be
    // reliable.
    out.gameplay_count = count32(active.size());
    copy_fingerprint(list_fingerprint(std::move(active)), out.gameplay_fingerprint);
    copy_fingerprint(list_fingerprint(std::move(multiplayer)), out.multiplayer_fingerprint);
}

// Expects an index within the records and a plugin manager, which plugin_at and plugin_of check
// first. The handle then decides between two shapes: with one, the plan loads the plugin and its
// state follows the phases; without one, it is reported as skipped.
void ControlState::fill_plugin(uint64_t index, TrevnControlPlugin& out) const {
    const LoadedPlugin& record = *plugin_manager_->records()[index];
    const Manifest& manifest = record.manifest;
    const PluginOutcome* outcome = record.outcome();
    out = TrevnControlPlugin{};
    out.size = sizeof out;
    out.id = manifest.id.c_str();
    out.version = version_texts_[index].c_str();
    // Gives these texts a valid empty string in place of the null left by the reset, since several
    // paths below set only some of them.
    out.name = out.issues = out.state = out.reason = out.mod_name = out.reason_message = "";
    if (record.has_manifest) {
        out.name = manifest.name.c_str();
        out.issues = manifest.issues.c_str();
        out.early = flag(manifest.phase == kPhaseEarly);
        out.affects_gameplay = flag(manifest.affects_gameplay);
        out.ironman_opt_in = flag(manifest.allow_ironman != 0);
        out.multiplayer_opt_in = flag(manifest.allow_multiplayer != 0);
        out.setting_count = count32(record.settings.size());
    }
    if (record.handle) {
        const bool loaded_all = plugins_loaded();
        // Until the outcome may be shown, the state is "pending" and both reasons stay empty, even
        // if the record already has an outcome.
        if (outcome_shown(loaded_all, record, outcome)) {
            out.state = plugin_state_text(outcome);
            if (outcome != nullptr) {
                out.reason = outcome->text.c_str();
                // The translated texts are made once the main phase ended.
                if (loaded_all) out.reason_message = reason_messages_[index].c_str();
            }
        } else {
            out.state = "pending";
        }
        out.suspended =
            flag(session_gate_ != nullptr && session_gate_->suspended(record.handle->owner));
        // A plugin that runs from an approved copy gets its mod's name through the folder of that
        // copy. Entries that do not load are passed over, and if several match, the last one gives
        // the name.
        if (preparation_ != nullptr && !record.approved_hash.empty()) {
            for (const ModPlugin& plugin : preparation_->mod_plugins) {
                if (plugin.loads() && plugin.copy_folder == record.plugin_folder) {
                    out.mod_name = plugin.mod.name.c_str();
                }
            }
        }
    } else {
        // For a skipped plugin the encoded reason was made when the control state was built, so it
        // can be shown without waiting for the main phase.
        out.state = "skipped";
        if (outcome != nullptr) {
            out.reason = outcome->text.c_str();
            out.disabled = flag(outcome->state == PluginState::disabled);
        }
        out.reason_message = reason_messages_[index].c_str();
        out.mod_name = record.mod_name.c_str();
        out.from_mod = flag(record.from_mod);
    }
    // The set of plugins off at the next start changes while the game runs, so it is read under
    // the lock. It is taken last to keep the rest of the filling, with its questions to the
    // session gate, outside it.
    const Locked locked(*this);
    out.off_next_start = flag(next_disabled_plugins_.contains(manifest.id));
}

bool ControlState::plugin_at(uint64_t index, TrevnControlPlugin& out) const {
    if (plugin_manager_ == nullptr || index >= plugin_manager_->records().size()) return false;
    fill_plugin(index, out);
    return true;
}

// Accepts the handle of a plugin or of one of its modules. Only the records the plan loads are
// searched, and a handle found in none of them gives false with the record untouched.
bool ControlState::plugin_of(const TrevnPlugin* handle, TrevnControlPlugin& out) const {
    if (plugin_manager_ == nullptr || handle == nullptr) return false;
    const auto& records = plugin_manager_->records();
    for (uint64_t i = 0; i < plugin_manager_->load_count(); ++i) {
        const LoadedPlugin& record = *records[i];
        if (record.handle.get() == handle) {
            fill_plugin(i, out);
            return true;
        }
        for (const ModuleEntry& module : record.modules) {
            if (module.handle == nullptr || module.handle != handle) continue;
            // A module's handle first gets its plugin's record, then the id, name, gameplay flag
            // and suspension are replaced by the module's own. The rest, such as the version, the
            // state and the setting count, stays the plugin's.
            fill_plugin(i, out);
            out.id = module.key.c_str();
            out.name = module.title.c_str();
            out.affects_gameplay = flag(module.handle->affects_gameplay);
            out.suspended =
                flag(session_gate_ != nullptr && session_gate_->suspended(module.handle->owner));
            return true;
        }
    }
    return false;
}

LoadedPlugin* ControlState::plugin_with_manifest(std::string_view id) const {
    if (plugin_manager_ == nullptr) return nullptr;
    LoadedPlugin* record = plugin_manager_->find(id);
    return record != nullptr && record->has_manifest ? record : nullptr;
}

uint32_t ControlState::setting_count(std::string_view plugin_id) const {
    const LoadedPlugin* record = plugin_with_manifest(plugin_id);
    return record != nullptr ? count32(record->settings.size()) : 0;
}

bool ControlState::setting_at(std::string_view plugin_id, uint32_t index,
                              TrevnControlSetting& out) const {
    const LoadedPlugin* record = plugin_with_manifest(plugin_id);
    if (record == nullptr) return false;
    const std::vector<SettingDecl>& settings = record->settings.schema().settings;
    if (index >= settings.size()) return false;
    const SettingDecl& decl = settings[index];
    out = TrevnControlSetting{};
    out.size = sizeof out;
    out.name = decl.name.c_str();
    out.label = decl.label.c_str();
    out.description = decl.description.c_str();
    out.group = decl.group.c_str();
    // The numeric values of SettingType reach the service's callers through this cast, so
    // reordering the enum would change what they read.
    out.type = static_cast<uint32_t>(decl.type);
    out.restart = flag(decl.restart);
    out.has_min = flag(decl.min.has_value());
    out.has_max = flag(decl.max.has_value());
    out.has_step = flag(decl.step.has_value());
    out.min = number_of(decl, decl.min);
    out.max = number_of(decl, decl.max);
    out.step = number_of(decl, decl.step);
    out.option_count = decl.type == SettingType::Enum ? count32(decl.values.size()) : 0;
    // Stays -1 when the setting names no module or the manifest has none of that name.
    out.module = -1;
    if (!decl.module.empty()) {
        if (const ModuleDecl* module = find_module(record->manifest, decl.module)) {
            // The distance between two pointers gives the index, which requires find_module to
            // return an element of this same vector: the third module gives 2.
            out.module = static_cast<int32_t>(module - record->manifest.modules.data());
        }
    }
    out.advanced = flag(decl.advanced);
    const bool gameplay = setting_affects_gameplay(decl, record->manifest);
    out.affects_gameplay = flag(gameplay);
    // Applies the same conditions as setting_locked. A plugin that does not run at this start has
    // no handle, and its settings stay unlocked even in multiplayer.
    if (gameplay && record->handle && session_gate_ != nullptr) {
        const SessionFlags flags = session_gate_->flags();
        out.locked = flag(flags.running && flags.multiplayer);
    }
    return true;
}

bool ControlState::setting_option(std::string_view plugin_id, uint32_t setting, uint32_t option,
                                  const char** name, const char** label) const {
    const LoadedPlugin* record = plugin_with_manifest(plugin_id);
    if (record == nullptr) return false;
    const std::vector<SettingDecl>& settings = record->settings.schema().settings;
    // The setting is checked first because the option check reads from it. A setting with no
    // values refuses every option here.
    if (setting >= settings.size() || option >= settings[setting].values.size()) return false;
    const EnumOption& chosen = settings[setting].values[option];
    if (name != nullptr) *name = chosen.name.c_str();
    // Both branches are strings inside the chosen option, so the expression refers to one of them
    // and makes no temporary; the pointer stays valid after the return.
    if (label != nullptr) *label = (chosen.label.empty() ? chosen.name : chosen.label).c_str();
    return true;
}

uint32_t ControlState::module_count(std::string_view plugin_id) const {
    const LoadedPlugin* record = plugin_with_manifest(plugin_id);
    return record != nullptr ? count32(record->modules.size()) : 0;
}

bool ControlState::module_at(std::string_view plugin_id, uint32_t index,
                             TrevnControlModule& out) const {
    const LoadedPlugin* record = plugin_with_manifest(plugin_id);
    if (record == nullptr || index >= record->modules.size()) return false;
    const ModuleEntry& module = record->modules[index];
    fill_module(module.decl, module.key, out);
    out.on = flag(module.handle != nullptr);
    // The order matters: a skipped plugin has no module handles, so without this test first its
    // modules would read as "disabled". A module that is on has no outcome of its own and shows
    // its plugin's.
    if (!record->handle) {
        out.state = "skipped";
    } else if (module.handle == nullptr) {
        out.state = "disabled";
    } else {
        const PluginOutcome* outcome = record->outcome();
        out.state = outcome_shown(plugins_loaded(), *record, outcome) ? plugin_state_text(outcome)
                                                                      : "pending";
        out.suspended =
            flag(session_gate_ != nullptr && session_gate_->suspended(module.handle->owner));
    }
    return true;
}

// The one range check for plugins from mods. An index that passes is also good for descriptions_,
// because the constructor adds one description for each mod plugin, in the same order.
const ModPlugin* ControlState::mod_plugin(uint32_t index) const {
    if (preparation_ == nullptr || index >= preparation_->mod_plugins.size()) return nullptr;
    return &preparation_->mod_plugins[index];
}

uint32_t ControlState::mod_plugin_count() const {
    return preparation_ != nullptr ? count32(preparation_->mod_plugins.size()) : 0;
}

bool ControlState::mod_plugin_at(uint32_t index, TrevnControlModPlugin& out) const {
    const ModPlugin* plugin = mod_plugin(index);
    if (plugin == nullptr) return false;
    const ModPluginDescription& description = descriptions_[index];
    out = TrevnControlModPlugin{};
    out.size = sizeof out;
    out.id = plugin->id.c_str();
    out.name = description.name.c_str();
    out.version = description.version.c_str();
    out.authors = description.authors.c_str();
    out.description = description.description.c_str();
    out.repository = description.repository.c_str();
    out.issues = description.issues.c_str();
    out.mod_name = plugin->mod.name.c_str();
    out.workshop_id = plugin->mod.workshop_id.c_str();
    out.approval = approval_state_name(plugin->state);
    out.status = plugin->note_text.c_str();
    out.hash = plugin->hash.c_str();
    out.notes = description.notes.c_str();
    out.approved_version = description.approved_version.c_str();
    out.approved_hash = description.approved_hash.c_str();
    out.approved_at = description.approved_at.c_str();
    out.status_message = description.status_message.c_str();
    out.symbol_count = description.symbol_count;
    out.affects_gameplay = flag(plugin->manifest && plugin->manifest->affects_gameplay);

    // Having an approval that loads is not enough for the loaded flag: a plugin record must run
    // from the copy's folder and have ended as loaded. Before the main phase ends the flag stays
    // 0.
    if (plugin->loads() && plugins_loaded() && plugin_manager_ != nullptr) {
        for (uint64_t i = 0; i < plugin_manager_->load_count(); ++i) {
            const LoadedPlugin& record = *plugin_manager_->records()[i];
            const PluginOutcome* outcome = record.outcome();
            if (record.plugin_folder == plugin->copy_folder && outcome != nullptr &&
                outcome->state == PluginState::loaded) {
                out.loaded = 1;
            }
        }
    }

    // What held when this start was prepared; it is compared below with the approvals as they
    // stand now, which are read under the lock.
    const bool bound_at_start = plugin->approval && plugin->approved_here;
    const Locked locked(*this);
    const auto now = approvals_now_.find(plugin->id);
    // Approvals are kept by plugin id, so the mod's entry has to match too: an approval of the
    // same id in another mod does not bind this one.
    const bool bound = now != approvals_now_.end() && now->second.mod == plugin->mod.entry;
    const bool current = bound && now->second.hash == plugin->hash;
    out.bound = flag(bound);
    // Set only for an approval newer than this start. If the start had hash "aa" approved, the
    // folder has "bb" and the player approves it, the approval is current but the start's hash
    // differs, so this is 1 and revoked_now is 0.
    out.approved_now = flag(current && !(bound_at_start && plugin->approval->hash == plugin->hash));
    out.revoked_now = flag(bound_at_start && !bound);
    // Approval is offered only for a plugin without a problem, with a hash and a manifest, not
    // shadowed, and not already approved with this very hash.
    out.approvable =
        flag(plugin->problem_text.empty() && !plugin->hash.empty() &&
             plugin->manifest.has_value() && plugin->state != ApprovalState::shadowed && !current);
    return true;
}

uint32_t ControlState::mod_plugin_module_count(uint32_t index) const {
    const ModPlugin* plugin = mod_plugin(index);
    return plugin != nullptr && plugin->manifest ? count32(plugin->manifest->modules.size()) : 0;
}

bool ControlState::mod_plugin_module_at(uint32_t index, uint32_t module,
                                        TrevnControlModule& out) const {
    // The count is 0 for a bad index or a missing manifest, so this single test guards the three
    // accesses below. The module keys were made in the manifest's order, one for each module.
    if (module >= mod_plugin_module_count(index)) return false;
    fill_module(preparation_->mod_plugins[index].manifest->modules[module],
                descriptions_[index].module_keys[module], out);
    return true;
}

bool ControlState::dependency_at(std::string_view plugin_id, uint32_t index,
                                 TrevnControlDependency& out) const {
    const LoadedPlugin* record = plugin_with_manifest(plugin_id);
    if (record == nullptr || index >= record->manifest.dependencies.size()) return false;
    const Dependency& dependency = record->manifest.dependencies[index];
    out = TrevnControlDependency{};
    out.size = sizeof out;
    out.id = dependency.id.c_str();
    out.version = dependency.version.text.c_str();
    out.optional = flag(dependency.optional);
    // Implied dependencies are listed with the others and only marked; overlay_needs, in contrast,
    // passes over them.
    out.implicit = flag(dependency.implied);
    return true;
}

// A plugin without a table, which includes every plugin when the language is English, gets its
// text back unchanged.
const char* ControlState::translate(std::string_view plugin_id, const char* english) const {
    const auto found = plugin_translations_.find(plugin_id);
    return translated(found != plugin_translations_.end() ? &found->second : nullptr, english);
}

// Looked up by index and not by id, since more than one mod can carry a plugin with the same id.
const char* ControlState::translate_mod_plugin(uint32_t index, const char* english) const {
    const auto found = mod_plugin_translations_.find(index);
    return translated(found != mod_plugin_translations_.end() ? &found->second : nullptr, english);
}

}  // namespace trevn
