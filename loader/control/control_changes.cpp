// Changes of the player's choices through the control service: approvals in trust.toml and
// switches in trevn.toml. They take effect from the next start; the control state's view of
// the next start follows each successful write at once.
#include <filesystem>
#include <utility>

#include "core/base/deadline.h"
#include "core/formats/trevn_toml_edit.h"
#include "core/plan/approved_copies.h"
#include "core/plan/folder_fingerprint.h"
#include "loader/control/control_state.h"
#include "loader/log.h"

namespace trevn {
namespace {

// Why an edit asked once the exit work closed the edits writes nothing: the process ends
// before its file could be replaced, which would leave the file's new copy behind.
constexpr const char* kGameExits = "the game exits";

// Any plugin may change the player's choices; the line says which one did.
std::string by(std::string_view caller) {
    return " by " + std::string(caller);
}

// A refusal says who asked before its reason, so that the reason reads as the refusal's own
// ("the game exits" is not what the plugin did).
std::string asked_by(std::string_view caller) {
    return " (asked by " + std::string(caller) + ")";
}

// Ties a list name in trevn.toml to the set that mirrors it for the next start. The plugins' set
// comes as its own argument because it is kept outside SwitchSets. A name that none of the
// comparisons match ends at disabled_modules, so a new list needs its own line here.
TextSet& set_of(SwitchSets& sets, TextSet& disabled_plugins, std::string_view list) {
    if (list == "disabled_plugins") return disabled_plugins;
    if (list == "allow_ironman") return sets.allow_ironman;
    if (list == "allow_multiplayer") return sets.allow_multiplayer;
    if (list == "enabled_modules") return sets.enabled_modules;
    return sets.disabled_modules;
}

bool listed(const std::vector<std::string>& list, std::string_view id) {
    for (const std::string& entry : list) {
        if (entry == id) return true;
    }
    return false;
}

}  // namespace

// Registers one edit in in_flight_ from before it waits for edit_lock_ until its method returns,
// whichever return that is. close_edits waits on that list and names what is left in it. Copying
// is deleted because each object erases its own entry.
class ControlState::Flight {
public:
    Flight(ControlState& state, std::string what, std::string_view caller) : state_(state) {
        const std::lock_guard hold(state_.flight_lock_);
        // insert returns the position of the new entry, and a std::list keeps it valid while other
        // edits add and erase theirs. The false means that the edit still waits for its turn.
        at_ = state_.in_flight_.insert(state_.in_flight_.end(),
                                       EditInFlight{std::move(what), std::string(caller), false});
    }
    ~Flight() {
        {
            const std::lock_guard hold(state_.flight_lock_);
            state_.in_flight_.erase(at_);
        }
        // Notified after the inner block has released flight_lock_, so that the woken close_edits
        // can take the lock at once and look at the list again.
        state_.flight_ended_.notify_all();
    }
    Flight(const Flight&) = delete;
    Flight& operator=(const Flight&) = delete;

    // Once it holds edit_lock_.
    void writing() {
        const std::lock_guard hold(state_.flight_lock_);
        at_->writing = true;
    }
    // Whether the exit closed the edits; if so the refusal is answered and logged.
    bool closed(std::string& message) const {
        if (!state_.edits_closed_.load()) return false;
        message = kGameExits;
        refused(message);
        return true;
    }
    void refused(const std::string& why) const {
        // Read without flight_lock_: what and caller stay as the constructor set them, and only
        // the writing flag changes later.
        log_warning(at_->what + asked_by(at_->caller) + ": " + why);
    }

private:
    ControlState& state_;
    std::list<EditInFlight>::iterator at_;
};

// Closes the edits first and only then looks at the list. An edit registers itself before it asks
// closed(), so one that still saw the edits open is already in the list and is waited for, and one
// that registers later is refused.
void ControlState::close_edits(uint64_t deadline_ms) {
    edits_closed_.store(true);
    std::vector<EditInFlight> unfinished;
    {
        std::unique_lock hold(flight_lock_);
        while (!in_flight_.empty()) {
            // The time left is worked out anew on each round, since a wake-up may mean that only
            // one of several edits has ended. At zero the wait is given up.
            const std::chrono::milliseconds left = time_left(deadline_ms);
            if (left.count() == 0) break;
            flight_ended_.wait_for(hold, left);
        }
        // Copied so that the logging below runs without flight_lock_, while a late edit may still
        // erase its own entry. The copy is empty when all edits ended in time.
        unfinished.assign(in_flight_.begin(), in_flight_.end());
    }
    // Its write hangs, or waits for a file longer than the exit can: the process ends under it.
    for (const EditInFlight& edit : unfinished) {
        // With one edit holding edit_lock_ and a second queued behind it, the first gets the
        // "write ended" text and the second the "edit before it" text.
        log_warning(edit.what + asked_by(edit.caller) + ": " +
                    (edit.writing ? "the game exits before its write ended"
                                  : "the game exits before the edit before it ended"));
    }
}

void ControlState::drop_plan(const Locked&) {
    // Without a plan, next_start_plan builds a new one from the choices on disk at the next
    // question. Each successful write must therefore come here, or answers would keep describing
    // the choices before it.
    next_plan_.reset();
}

// Finds the approved hash of the copy this process loaded under the same plugin id. The match goes
// by id and then by copy folder, so the hash may differ from mod_plugin.hash and may belong to
// another mod's plugin with that id. Empty when nothing with the id was loaded.
std::string ControlState::copy_in_use_hash(const ModPlugin& mod_plugin) const {
    if (plugin_manager_ == nullptr || preparation_ == nullptr) return {};
    for (const ModPlugin& plugin : preparation_->mod_plugins) {
        if (plugin.id != mod_plugin.id || !plugin.loads()) continue;
        for (uint64_t i = 0; i < plugin_manager_->load_count(); ++i) {
            const LoadedPlugin& record = *plugin_manager_->records()[i];
            if (record.plugin_folder == plugin.copy_folder) return record.approved_hash;
        }
    }
    return {};
}

TrevnResult ControlState::approve(uint32_t index, std::string_view hash_shown,
                                  std::string_view caller, std::string& message) {
    const ModPlugin* plugin = mod_plugin(index);
    if (plugin == nullptr) {
        message = "no such plugin from a mod";
        return TREVN_ERROR_NOT_FOUND;
    }
    // The caller must hand back the hash it showed, so an approval covers exactly the content that
    // was on view. A mismatch is answered before any edit is registered or any file touched.
    if (hash_shown != plugin->hash) {
        message = "the plugin's hash is not the one shown";
        return TREVN_ERROR_INVALID_ARGUMENT;
    }
    const std::string label = plugin->id + " from mod '" + plugin->mod.name + "'";
    Flight flight(*this, "cannot approve " + label, caller);
    // Asked before queuing for edit_lock_, so that an edit started during the exit does not wait
    // for nothing, and again once the lock is held, because the exit may have begun during the
    // wait.
    if (flight.closed(message)) return TREVN_ERROR_INTERNAL;
    const std::lock_guard editing(edit_lock_);
    flight.writing();
    if (flight.closed(message)) return TREVN_ERROR_INTERNAL;
    if (!approve_mod_plugin(loader_folder_, *plugin, plugin->hash, copy_in_use_hash(*plugin),
                            message)) {
        flight.refused(message);
        return TREVN_ERROR_INTERNAL;
    }
    {
        // Memory follows only after the write succeeded, and while edit_lock_ is still held, so
        // that the views change in the same order as the files.
        const Locked locked(*this);
        // One entry per plugin id: approving the same id from mod B replaces the entry for mod A,
        // and a later revoke for A then finds nothing bound to it.
        approvals_now_[plugin->id] = {plugin->mod.entry, plugin->hash};
        drop_plan(locked);
    }
    const std::string version = plugin->manifest ? plugin->manifest->version.to_string() : "";
    log_info(label + " " + version + " is approved" + by(caller) + " (hash " +
             short_hash(plugin->hash) + "); it loads from the next start");
    return TREVN_OK;
}

TrevnResult ControlState::revoke(uint32_t index, std::string_view caller, std::string& message) {
    const ModPlugin* plugin = mod_plugin(index);
    if (plugin == nullptr) {
        message = "no such plugin from a mod";
        return TREVN_ERROR_NOT_FOUND;
    }
    Flight flight(*this, "cannot revoke " + plugin->id, caller);
    if (flight.closed(message)) return TREVN_ERROR_INTERNAL;
    const std::lock_guard editing(edit_lock_);
    flight.writing();
    {
        // The state lock covers only this look and is released before the file work, so questions
        // are not held up by the disk. edit_lock_ stays held, which keeps other edits from
        // changing the answer in between.
        const Locked locked(*this);
        const auto now = approvals_now_.find(plugin->id);
        // The id alone is not enough: the approval may bind it to another mod, and revoking
        // through this mod's plugin must leave that one in place.
        if (now == approvals_now_.end() || now->second.mod != plugin->mod.entry) {
            message = "no approval binds " + plugin->id + " to mod '" + plugin->mod.name + "'";
            return TREVN_ERROR_NOT_FOUND;
        }
    }
    if (flight.closed(message)) return TREVN_ERROR_INTERNAL;
    if (!revoke_approval(loader_folder_, plugin->id, copy_in_use_hash(*plugin), message)) {
        flight.refused(message);
        return TREVN_ERROR_INTERNAL;
    }
    {
        const Locked locked(*this);
        approvals_now_.erase(plugin->id);
        drop_plan(locked);
    }
    log_info("the approval of " + plugin->id + " from mod '" + plugin->mod.name + "' is revoked" +
             by(caller) + "; it does not load from the next start");
    return TREVN_OK;
}

TrevnResult ControlState::disable_plugin(std::string_view plugin_id, std::string_view caller,
                                         std::string& message) {
    const std::string id(plugin_id);
    // Only a plugin known to this start can be disabled, so a mistyped id never reaches
    // trevn.toml.
    if (plugin_manager_ == nullptr || plugin_manager_->find(id) == nullptr) {
        message = "no plugin '" + id + "' at this start";
        return TREVN_ERROR_NOT_FOUND;
    }
    Flight flight(*this, "cannot disable " + id + " at the next start", caller);
    if (flight.closed(message)) return TREVN_ERROR_INTERNAL;
    const std::lock_guard editing(edit_lock_);
    flight.writing();
    {
        const Locked locked(*this);
        // A needed plugin is refused only while it is still on for the next start. One already
        // disabled passes, and the insert below then changes nothing.
        if (in_overlay_needs(id) && !next_disabled_plugins_.contains(id)) {
            message = "the overlay needs " + id + "; turn it off in Trevn Manager";
            return TREVN_ERROR_UNSUPPORTED;
        }
    }
    if (flight.closed(message)) return TREVN_ERROR_INTERNAL;
    if (!disable_plugin_next_start(std::filesystem::path(loader_folder_) / L"trevn.toml", id,
                                   message)) {
        flight.refused(message);
        return TREVN_ERROR_INTERNAL;
    }
    {
        const Locked locked(*this);
        next_disabled_plugins_.insert(id);
        drop_plan(locked);
    }
    log_info(id + " is disabled from the next start (disabled_plugins in trevn.toml)" + by(caller));
    return TREVN_OK;
}

// Text without a dot names a plugin; otherwise the first dot splits plugin from module, so "a.b.c"
// means module "b.c" of plugin "a". The target keeps its own copy of the text, because that full
// text is what the lists hold.
std::optional<SwitchTarget> ControlState::resolve_target(std::string_view text) const {
    if (plugin_manager_ == nullptr) return std::nullopt;
    const size_t dot = text.find('.');
    if (dot == std::string_view::npos) {
        const LoadedPlugin* record = plugin_manager_->find(text);
        if (record == nullptr) return std::nullopt;
        return SwitchTarget{record, nullptr, std::string(text)};
    }
    const LoadedPlugin* record = plugin_with_manifest(text.substr(0, dot));
    if (record == nullptr) return std::nullopt;
    const ModuleDecl* module = find_module(record->manifest, text.substr(dot + 1));
    if (module == nullptr) return std::nullopt;
    return SwitchTarget{record, module, std::string(text)};
}

// Scope 0 is on or off, 1 the ironman opt-in and 2 the multiplayer opt-in; anything above answers
// false and leaves out untouched. The why_not texts are literals, so the pointers stay valid after
// the lock is released.
bool ControlState::switch_state(const Locked&, const SwitchTarget& target, uint32_t scope,
                                TrevnControlSwitch& out) const {
    if (scope > 2) return false;
    out = TrevnControlSwitch{};
    out.size = sizeof out;
    out.why_not = "";
    const std::string& text = target.text;
    if (scope == 0 && target.module == nullptr) {
        out.on_now = !listed(disabled_plugins_, text);
        out.on_next_start = !next_disabled_plugins_.contains(text);
        out.changeable = 1;
        // Needed blocks only turning off: a needed plugin that is already off for the next start
        // stays changeable, so it can be turned on again.
        if (out.on_next_start && in_overlay_needs(text)) {
            out.changeable = 0;
            out.why_not = "needed";
        }
        return true;
    }
    if (scope == 0) {
        const bool default_on = target.module->default_on;
        // The disabled list wins over everything. A module in neither list follows its default,
        // and one that is off by default needs an entry in enabled_modules to be on.
        const auto on_in = [&](const SwitchSets& sets) {
            return !sets.disabled_modules.contains(text) &&
                   (default_on || sets.enabled_modules.contains(text));
        };
        out.on_now = on_in(this_start_);
        out.on_next_start = on_in(next_start_);
        out.changeable = 1;
        return true;
    }
    const bool ironman = scope == 1;
    const uint32_t offer =
        target.module != nullptr
            ? (ironman ? target.module->allow_ironman : target.module->allow_multiplayer)
            : (ironman ? target.record->manifest.allow_ironman
                       : target.record->manifest.allow_multiplayer);
    const bool offered = offer != 0;
    out.on_now =
        (ironman ? this_start_.allow_ironman : this_start_.allow_multiplayer).contains(text);
    out.on_next_start =
        (ironman ? next_start_.allow_ironman : next_start_.allow_multiplayer).contains(text);
    // An opt-in still listed can be taken back even if the plugin or module does not offer it:
    // offer 0 with an entry gives changeable 1, offer 0 without one gives 0 and "not-offered".
    out.changeable = offered || out.on_next_start;
    if (!out.changeable) out.why_not = "not-offered";
    return true;
}

TrevnResult ControlState::change_switch(std::string_view target_text, uint32_t scope, bool on,
                                        std::string_view caller, std::string& message) {
    const std::optional<SwitchTarget> target = resolve_target(target_text);
    if (!target) {
        message = "no plugin or module '" + std::string(target_text) + "' at this start";
        return TREVN_ERROR_NOT_FOUND;
    }
    const std::string& text = target->text;
    Flight flight(*this, "cannot change " + text + " in trevn.toml", caller);
    if (flight.closed(message)) return TREVN_ERROR_INTERNAL;
    const std::lock_guard editing(edit_lock_);
    flight.writing();
    TrevnControlSwitch state{};
    // The temporary lock lives until the whole condition is evaluated, so it covers the call and
    // is gone before the file is written.
    if (!switch_state(Locked(*this), *target, scope, state)) {
        message = "unknown switch " + std::to_string(scope);
        return TREVN_ERROR_INVALID_ARGUMENT;
    }
    // Asking for what the next start already has succeeds without a write or a log line, even for
    // a switch that is not changeable. This must stay ahead of the changeable check.
    if ((state.on_next_start != 0) == on) return TREVN_OK;
    if (!state.changeable) {
        if (std::string_view(state.why_not) == "needed") {
            message = "the overlay needs " + text + "; turn it off in Trevn Manager";
            return TREVN_ERROR_UNSUPPORTED;
        }
        message = text + " does not offer that opt-in (plugin.toml)";
        return TREVN_ERROR_NOT_DECLARED;
    }

    std::vector<ListEdit> edits;
    std::string verb;
    if (scope == 0) {
        // The plugin list names what is off, hence the inverted flag: turning a plugin on removes
        // its entry. A module's edits also depend on its default.
        edits = target->module != nullptr
                    ? set_module_switches(text, on, target->module->default_on)
                    : std::vector<ListEdit>{{"disabled_plugins", text, !on}};
        verb = on ? "is turned on from the next start" : "is turned off from the next start";
    } else if (scope == 1) {
        edits = {{"allow_ironman", text, on}};
        verb = on ? "is allowed in ironman from the next start"
                  : "is no longer allowed in ironman from the next start";
    } else {
        edits = {{"allow_multiplayer", text, on}};
        verb = on ? "is allowed in multiplayer from the next start"
                  : "is no longer allowed in multiplayer from the next start";
    }
    if (flight.closed(message)) return TREVN_ERROR_INTERNAL;
    if (!edit_trevn_toml(std::filesystem::path(loader_folder_) / L"trevn.toml", edits, message)) {
        flight.refused(message);
        return TREVN_ERROR_INTERNAL;
    }
    {
        const Locked locked(*this);
        // Replays on the sets the same edits the file just received, so that switch_state answers
        // from the new choices without reading the file again.
        for (const ListEdit& edit : edits) {
            TextSet& set = set_of(next_start_, next_disabled_plugins_, edit.list);
            if (edit.add) {
                set.insert(edit.item);
            } else {
                set.erase(edit.item);
            }
        }
        drop_plan(locked);
    }
    log_info(text + " " + verb + " (trevn.toml)" + by(caller));
    return TREVN_OK;
}

}  // namespace trevn
