/*
 * Builds the control state once, with the texts and sets that the reads later hand out by index,
 * and publishes it through an atomic global pointer. The reasons of plugins that the plan loads
 * are not known at that point, so note_plugins_loaded adds them after the main phase and only then
 * raises the flag that lets the reads use them. The remaining methods answer questions about the
 * running game: whether a setting is locked, and which plugin an address belongs to.
 */
#include "loader/control/control_state.h"

#include <windows.h>

#include <utility>

#include "core/base/text.h"
#include "core/formats/messages.h"
#include "core/formats/setting_value.h"
#include "core/image/symbols_toml.h"
#include "loader/session_gate.h"

namespace trevn {
namespace {

std::atomic<ControlState*> g_control{nullptr};

// An empty message is replaced by the English text as a literal, so the result has the encoded
// form either way.
std::string encoded_or_literal(const i18n::Message& message, const std::string& english) {
    return i18n::encode_message(message.empty() ? i18n::literal_message(english) : message);
}

// The overlay and every plugin it depends on, optional dependencies included, so that the
// player cannot turn off from inside the game what the overlay runs on. Dependencies the plan
// added for gameplay plugins do not count.
TextSet overlay_needs(const PluginManager& manager) {
    TextSet needs;
    std::vector<std::string> work = {"trevn-overlay"};
    while (!work.empty()) {
        std::string id = std::move(work.back());
        work.pop_back();
        // Ends cycles as well as repeats: if two plugins depend on each other, the second visit to
        // the first one stops here.
        if (needs.contains(id)) continue;
        const LoadedPlugin* record = manager.find(id);
        // The lookup above needs the id before it is moved away. An id without a record is still
        // kept in the set, only its dependencies cannot be followed.
        needs.insert(std::move(id));
        if (record == nullptr) continue;
        for (const Dependency& dependency : record->manifest.dependencies) {
            if (!dependency.implied) work.push_back(dependency.id);
        }
    }
    return needs;
}

ModPluginDescription describe(const ModPlugin& plugin) {
    ModPluginDescription description;
    if (plugin.manifest) {
        const Manifest& manifest = *plugin.manifest;
        description.name = manifest.name;
        description.version = manifest.version.to_string();
        description.description = manifest.description;
        description.repository = manifest.repository;
        description.issues = manifest.issues;
        description.authors = joined(manifest.authors);
        for (const ModuleDecl& module : manifest.modules) {
            description.module_keys.push_back(module_key(manifest, module));
        }
        if (!manifest.symbols.empty()) {
            const SymbolsResult symbols =
                read_symbols_toml(plugin.folder / std::filesystem::path(manifest.symbols));
            // A symbols file that cannot be read leaves the count at 0 and does not spoil the rest
            // of the description.
            if (symbols.file) {
                description.symbol_count = static_cast<uint32_t>(symbols.file->symbols.size());
            }
        }
    }
    // Other enabled mods that carry the same id are what the player has to know besides the
    // status.
    description.notes = joined(plugin.other_mods);
    description.status_message = encoded_or_literal(plugin.note, plugin.note_text);
    // An approval that exists but was not given for this mod leaves the three approved texts
    // empty.
    if (plugin.approval && plugin.approved_here) {
        description.approved_version = plugin.approval->version;
        description.approved_hash = plugin.approval->hash;
        description.approved_at = plugin.approval->approved;
    }
    return description;
}

}  // namespace

std::string reason_message_text(const PluginOutcome& outcome) {
    return encoded_or_literal(outcome.reason, outcome.text);
}

ControlState* control_state() {
    return g_control.load(std::memory_order_acquire);
}

ControlState::ControlState(PreparedControlState prepared)
    : loader_folder_(std::move(prepared.loader_folder)),
      loader_version_(std::move(prepared.loader_version)),
      game_build_(prepared.game_build),
      plugin_manager_(prepared.plugin_manager),
      session_gate_(prepared.session_gate),
      disabled_plugins_(std::move(prepared.disabled_plugins)),
      allow_ironman_(std::move(prepared.allow_ironman)),
      allow_multiplayer_(std::move(prepared.allow_multiplayer)),
      last_start_text_(std::move(prepared.last_start_text)),
      safe_mode_(prepared.safe_mode),
      unfinished_starts_(prepared.unfinished_starts),
      newest_crash_name_(std::move(prepared.newest_crash_name)),
      preparation_(prepared.preparation),
      language_(std::move(prepared.language)),
      plugin_translations_(std::move(prepared.plugin_translations)),
      mod_plugin_translations_(std::move(prepared.mod_plugin_translations)),
      inventory_(prepared.inventory) {
    if (plugin_manager_ != nullptr) {
        for (const auto& record : plugin_manager_->records()) {
            version_texts_.push_back(record->has_manifest ? record->manifest.version.to_string()
                                                          : std::string());
            const PluginOutcome* outcome = record->outcome();
            // Only plugins without a handle have their final reason now. The others get an empty
            // entry, which keeps the list in step with the records until note_plugins_loaded fills
            // it.
            reason_messages_.push_back(!record->handle && outcome != nullptr
                                           ? reason_message_text(*outcome)
                                           : std::string());
        }
    }

    next_disabled_plugins_.insert(disabled_plugins_.begin(), disabled_plugins_.end());
    this_start_.allow_ironman.insert(allow_ironman_.begin(), allow_ironman_.end());
    this_start_.allow_multiplayer.insert(allow_multiplayer_.begin(), allow_multiplayer_.end());
    // The two module lists were not moved by the initialisers above, so they are still read from
    // the prepared record; the other lists are read from the members that took them over.
    this_start_.enabled_modules.insert(prepared.enabled_modules.begin(),
                                       prepared.enabled_modules.end());
    this_start_.disabled_modules.insert(prepared.disabled_modules.begin(),
                                        prepared.disabled_modules.end());
    // The next start begins as a copy of this one, so this has to follow the inserts above;
    // switches then change the copy.
    next_start_ = this_start_;

    if (plugin_manager_ != nullptr) overlay_needs_ = overlay_needs(*plugin_manager_);

    if (preparation_ != nullptr) {
        for (const Approval& approval : preparation_->approvals) {
            // One entry is kept for each id, so a later approval with the same id replaces an
            // earlier one.
            approvals_now_[approval.id] = {approval.mod, approval.hash};
        }
        for (const ModPlugin& plugin : preparation_->mod_plugins) {
            descriptions_.push_back(describe(plugin));
        }
    }

    // Comes last: whoever gets the pointer from control_state must find the tables above complete.
    g_control.store(this, std::memory_order_release);
}

ControlState::~ControlState() {
    ControlState* self = this;
    // Clears the global pointer only if it still names this object, so ending an older state does
    // not hide a newer one.
    g_control.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

void ControlState::note_plugins_loaded() {
    // A second call changes nothing, which matters because readers may by then hold pointers into
    // these texts.
    if (plugin_manager_ == nullptr || plugins_loaded()) return;
    const auto& records = plugin_manager_->records();
    for (uint64_t i = 0; i < plugin_manager_->load_count() && i < reason_messages_.size(); ++i) {
        const PluginOutcome* outcome = records[i]->outcome();
        reason_messages_[i] = outcome != nullptr ? reason_message_text(*outcome) : std::string();
    }
    // Raised after the texts are written: a reader that sees true through plugins_loaded also sees
    // the finished texts.
    plugins_loaded_.store(true, std::memory_order_release);
}

const char* ControlState::intern(const Locked&, std::string_view text) {
    auto found = text_pool_.find(text);
    if (found == text_pool_.end()) found = text_pool_.emplace(text).first;
    // Elements of a set keep their place when others are added, so the pointer holds as long as
    // the entry is not erased. Asking again for the same text gives the same pointer.
    return found->c_str();
}

// Whatever is missing, be it the gate, a running multiplayer game, the plugin, its handle or the
// setting index, means not locked.
bool ControlState::setting_locked(std::string_view plugin_id, uint32_t setting) const {
    if (session_gate_ == nullptr || plugin_manager_ == nullptr) return false;
    const SessionFlags flags = session_gate_->flags();
    if (!flags.running || !flags.multiplayer) return false;
    const LoadedPlugin* record = plugin_manager_->find(plugin_id);
    if (record == nullptr || !record->handle) return false;
    const std::vector<SettingDecl>& settings = record->settings.schema().settings;
    if (setting >= settings.size()) return false;
    return setting_affects_gameplay(settings[setting], record->manifest);
}

std::string ControlState::caller_of(const void* address) const {
    HMODULE module = nullptr;
    // The flags make Windows take the argument as an address inside a module, not as a name, and
    // leave the module's reference count alone, so there is nothing to release afterwards.
    if (plugin_manager_ == nullptr ||
        !GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(address), &module)) {
        return "?";
    }
    const LoadedPlugin* record = plugin_manager_->find_by_module(module);
    return record != nullptr ? record->manifest.id : "?";
}

}  // namespace trevn
