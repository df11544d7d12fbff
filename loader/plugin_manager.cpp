/*
 * Turns the entries of the start plan into runtime records and loads the plugins among them, one
 * phase at a time. The constructor builds each record with its handles, settings and gate entries
 * before a DLL is touched. load_phase then runs load_plugin over the pending records; it checks
 * dependencies and the approved hash, loads the DLL and passes its entry point to
 * call_plugin_load, which commits the changes of a plugin and its modules or takes them back. The
 * outcome set on a record ends its pending state and is what later plugins check for their
 * dependencies, so record order matters.
 */
#include "loader/plugin_manager.h"

#include <cstdio>
#include <map>
#include <utility>

#include "core/base/text.h"
#include "core/plan/held_folder.h"
#include "loader/changes/change_registry.h"
#include "loader/guarded_call.h"
#include "loader/host_table.h"
#include "loader/log.h"
#include "loader/memory.h"
#include "loader/services.h"

namespace trevn {
namespace {

// With these flags Windows looks for the DLL's own dependencies in the DLL's folder and the
// default directories, not in PATH or the current directory. The load-dir flag needs a fully
// qualified path.
constexpr DWORD kLoadFlags = LOAD_LIBRARY_SEARCH_DEFAULT_DIRS | LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR;

// What a stack overflow inside trevn_plugin_load leaves for its dispatch to reach the guard,
// as much as the thread that installs crash capture is guaranteed.
constexpr uint32_t kLoadOverflowRoom = 64 * 1024;

// Turns counter ticks into milliseconds: 25,000,000 ticks at 10,000,000 per second give 2500.0.
// Only the difference of two calls has a meaning.
double now_ms() {
    LARGE_INTEGER counter{};
    LARGE_INTEGER frequency{};
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    // The struct starts at zero, so a query that fills nothing in leads to a divisor of 1.0
    // instead of a division by zero.
    const double per_second =
        frequency.QuadPart != 0 ? static_cast<double>(frequency.QuadPart) : 1.0;
    return static_cast<double>(counter.QuadPart) * 1000.0 / per_second;
}

std::string elapsed_text(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", ms);
    return text;
}

// Gives an empty string rather than null, because callers append the result to a std::string.
const char* gameplay_note(bool affects_gameplay) {
    return affects_gameplay ? " \xE2\x80\x94 declares gameplay changes" : "";
}

// Every owner of a plugin: its own handle first, then its modules that are on.
template <class Visit>
void each_handle(LoadedPlugin& record, Visit visit) {
    // The plugin's own handle is dereferenced without a test, so the record must be one the plan
    // loads.
    visit(*record.handle);
    for (const ModuleEntry& module : record.modules) {
        if (module.handle != nullptr) visit(*module.handle);
    }
}

// Keeps the manifest's order, so one index addresses a declaration and its entry; the constructor
// relies on that. Handles start null, which reads as "off" until make_handle fills them in.
std::vector<ModuleEntry> module_entries(const Manifest& manifest) {
    std::vector<ModuleEntry> entries;
    for (const ModuleDecl& module : manifest.modules) {
        entries.push_back(
            {module, module_key(manifest, module), manifest.name + ": " + module.name, nullptr});
    }
    return entries;
}

}  // namespace

// There is no default case, so a compiler that checks enum switches can point out a new state that
// has no name yet.
const char* plugin_state_name(PluginState state) {
    switch (state) {
        case PluginState::loaded:
            return "loaded";
        case PluginState::failed:
            return "failed";
        case PluginState::skipped:
            return "skipped";
        case PluginState::disabled:
            return "disabled";
    }
    return "pending";
}

// Takes what LoadedPlugin::outcome() returns as it is, including the null of an undecided record.
const char* plugin_state_text(const PluginOutcome* outcome) {
    return outcome == nullptr ? "pending" : plugin_state_name(outcome->state);
}

// Pairs declarations and check results by position and stops at the shorter list. Absent symbols
// keep their place, because a plugin addresses its symbols by index and a gap would shift the
// later ones.
std::vector<ResolvedSymbol> resolve_symbols(const std::vector<SymbolDecl>& declarations,
                                            const std::vector<VerifiedSymbol>& check,
                                            uint64_t image_base) {
    std::vector<ResolvedSymbol> resolved;
    for (size_t i = 0; i < declarations.size() && i < check.size(); ++i) {
        ResolvedSymbol symbol;
        symbol.decl = declarations[i];
        symbol.absent = check[i].absent;
        symbol.rva = check[i].rva;
        // An image base of 0x140000000 and an rva of 0x1A2B0 give 0x14001A2B0. The 0 of an absent
        // symbol is what symbol_at skips.
        symbol.address = symbol.absent ? 0 : image_base + symbol.rva;
        symbol.values = check[i].values;
        symbol.section_kind = check[i].section_kind;
        resolved.push_back(std::move(symbol));
    }
    return resolved;
}

// Opens a change group per handle, runs the entry point under the guard, then commits the groups
// or tears everything down. An error result, an exception and a failed commit all reach the same
// teardown at the end.
LoadOutcome call_plugin_load(LoadedPlugin& record, const TrevnHost* host, TrevnPluginLoadFn entry) {
    LoadOutcome outcome;
    TrevnPlugin& plugin = *record.handle;
    ChangeRegistry& registry = *plugin.context->registry;
    // Every change of the call is recorded, not written, until the plugin answers.
    each_handle(record, [&](TrevnPlugin& handle) { registry.begin_group(handle.owner); });
    // Set on the plugin's own handle only, and just for the length of the guarded call. The guard
    // returns here after an exception too, so the flag is cleared on that route as well.
    plugin.in_load.exchange(true);
    // Without the room (Wine) an overflow ends the thread: the early phase's is the game's.
    ensure_overflow_room(kLoadOverflowRoom);
    outcome.result = call_plugin_load_guarded(entry, host, &plugin, &outcome.exception_code);
    plugin.in_load.exchange(false);
    // Counted while the groups are still open, so the number also holds for a load that is rolled
    // back: 3 changes of the plugin and 2 of a module give 5.
    each_handle(record,
                [&](TrevnPlugin& handle) { outcome.changes += registry.group_size(handle.owner); });
    if (outcome.result == TREVN_OK) {
        bool failed = false;
        each_handle(record, [&](TrevnPlugin& handle) {
            // A failed commit does not end the loop. Groups committed before or after it are
            // undone with the rest, since the teardown below closes every owner.
            if (registry.commit_group(handle.owner) != change_status::done) failed = true;
        });
        if (!failed) return outcome;
        // Gives callers a single test, result against TREVN_OK; commit_failed keeps the two kinds
        // of failure apart.
        outcome.result = TREVN_ERROR_INTERNAL;
        outcome.commit_failed = true;
    }
    // From now on the plugin's handles are refused like stale ones, also on threads of its
    // own; only then is what it made taken back (an operation that was already past its
    // handle check takes back what it adds itself).
    std::vector<const TrevnPlugin*> handles;
    // Collected first so that all handles go dead in one call, before the first owner is closed.
    each_handle(record, [&](TrevnPlugin& handle) { handles.push_back(&handle); });
    make_handles_dead(handles);
    // Services are owned by the plugin id, subscriptions by each handle's id.
    each_handle(record, [&](TrevnPlugin& handle) {
        registry.close_owner(handle.owner);
        plugin.context->services->drop_owner(handle.id);
    });
    // Setting subscriptions hang on the record's settings and not on a handle, so they are dropped
    // once, outside the loop.
    record.settings.drop_subscriptions();
    return outcome;
}

// Creates a handle, gets it a change owner and files it under that owner's index. A null module
// means the plugin's own handle, which goes to record.handle; others join module_handles. The
// returned pointer stays good when that vector grows, because only the unique_ptrs move.
TrevnPlugin* PluginManager::make_handle(LoadedPlugin& record, std::string id,
                                        const ModuleDecl* module, bool affects_gameplay) {
    auto handle = std::make_unique<TrevnPlugin>();
    handle->context = context_;
    handle->record = &record;
    handle->id = std::move(id);
    // Points into the manifest of the record, so its module list must not change once handles
    // exist.
    handle->module = module;
    handle->affects_gameplay = affects_gameplay;
    handle->owner = context_->registry->add_owner(handle->id);
    // Owner indexes come from the registry and may skip some: with 3 slots and owner 5 the table
    // grows to 6, and slots 3 and 4 stay null. Readers of the table must expect null.
    if (handles_by_owner_.size() <= handle->owner) handles_by_owner_.resize(handle->owner + 1);
    handles_by_owner_[handle->owner] = handle.get();
    if (module == nullptr) {
        record.handle = std::move(handle);
        return record.handle.get();
    }
    record.module_handles.push_back(std::move(handle));
    return record.module_handles.back().get();
}

PluginManager::PluginManager(std::vector<PluginLoadEntry> load, std::vector<PluginOtherEntry> other,
                             HostContext& context, SessionGate& gate, const TrevnHost* host)
    : context_(&context), gate_(&gate), host_(host) {
    // A variable that two settings of any plugins of this start share says nothing.
    std::vector<std::pair<std::string, const SettingsSchema*>> schemas;
    // The collected pointers lead into the entries themselves, so this pass has to end before the
    // loops below move the schemas out.
    for (const PluginLoadEntry& entry : load) {
        if (entry.settings) schemas.emplace_back(entry.manifest.id, &*entry.settings);
    }
    for (const PluginOtherEntry& entry : other) {
        // The same test as in the second loop below, so a schema counts towards sharing only if
        // its settings are also set up.
        if (entry.manifest && entry.manifest->id == entry.id && entry.settings) {
            schemas.emplace_back(entry.id, &*entry.settings);
        }
    }
    const SharedSettingVariables shared = shared_setting_variables(schemas);

    for (PluginLoadEntry& entry : load) {
        auto record = std::make_unique<LoadedPlugin>();
        record->manifest = std::move(entry.manifest);
        record->symbols = std::move(entry.symbols);
        record->has_manifest = true;
        record->plugin_folder = record->manifest.folder;
        record->data_folder = std::move(entry.data_folder);
        record->approved_hash = std::move(entry.approved_hash);
        record->preset_reason = std::move(entry.preset_reason);
        // Refers to the record's manifest, since the entry's has just been moved from. Handles
        // made below keep pointers into it.
        const Manifest& manifest = record->manifest;
        // The plugin's own handle comes before those of its modules, as each_handle expects one in
        // every record it visits.
        const TrevnPlugin* plugin =
            make_handle(*record, manifest.id, nullptr, manifest.affects_gameplay);
        if (entry.settings) {
            // The empty lookup makes set_up read the process environment. Its lines are logged
            // here because the settings object does no logging.
            for (const SettingsLogLine& line : record->settings.set_up(
                     std::move(*entry.settings), record->data_folder / L"settings.toml",
                     manifest.id, {}, shared)) {
                log_line(log_object(), line.level, manifest.id, line.text);
            }
        }
        gate_->add(manifest, plugin->owner);
        record->modules = module_entries(manifest);
        for (size_t i = 0; i < record->modules.size(); ++i) {
            ModuleEntry& module = record->modules[i];
            // A switch list shorter than the module list leaves the rest at their defaults: with 3
            // modules and 2 switches, the third follows default_on.
            const bool on = i < entry.module_switches.size() ? entry.module_switches[i]
                                                             : module.decl.default_on;
            if (!on) {
                log_info(module.key + ": module off at this start (trevn.toml)");
                continue;
            }
            // Takes the declaration from the record's manifest, not the copy in the ModuleEntry.
            // Only modules that are on get here, so a null handle keeps meaning "off".
            module.handle = make_handle(*record, module.key, &manifest.modules[i],
                                        module.decl.affects_gameplay);
            gate_->add(module_as_plugin(manifest, manifest.modules[i]), module.handle->owner);
        }
        records_.push_back(std::move(record));
    }
    // Taken before the other plugins are appended. Records below this index have a handle, and the
    // loading loop and the address and DLL lookups stop at it.
    load_count_ = records_.size();

    for (PluginOtherEntry& entry : other) {
        auto record = std::make_unique<LoadedPlugin>();
        // A manifest whose id differs from the entry's is not used; the record then carries only
        // the id and has_manifest stays false.
        if (entry.manifest && entry.manifest->id == entry.id) {
            record->manifest = std::move(*entry.manifest);
            record->has_manifest = true;
            record->data_folder = std::move(entry.data_folder);
            record->modules = module_entries(record->manifest);
            // Its values can be changed for the next start; nothing of this start reads them.
            if (entry.settings) {
                record->settings.set_up(std::move(*entry.settings),
                                        record->data_folder / L"settings.toml", entry.id, {},
                                        shared);
                // From here on a store changes the saved value and the file, but not the value in
                // effect.
                record->settings.mark_not_running();
            }
        } else {
            record->manifest.id = entry.id;
        }
        record->plugin_folder = entry.folder;
        // Has to follow the move of the manifest above, which would overwrite the folder.
        record->manifest.folder = entry.folder;
        record->mod_name = std::move(entry.mod_name);
        record->from_mod = entry.from_mod;
        PluginOutcome outcome;
        outcome.state = entry.off ? PluginState::disabled : PluginState::skipped;
        outcome.reason = std::move(entry.reason);
        outcome.text = std::move(entry.reason_text);
        outcome.reason_class = entry.reason_class;
        outcome.by_arm = entry.by_arm;
        // Decided already at construction, so these records are never pending.
        record->set_outcome(std::move(outcome));
        records_.push_back(std::move(record));
    }

    // Registered after every plugin and module, so that no plugin shares its index.
    loader_owner_ = context_->registry->add_owner("trevn");

    std::vector<const TrevnPlugin*> handles;
    // The table has gaps where an owner has no handle. The loader's own owner is never filed in
    // it, so handle_of_owner answers null for it.
    for (const TrevnPlugin* handle : handles_by_owner_) {
        if (handle != nullptr) handles.push_back(handle);
    }
    // Comes last, when records, settings and gate entries are complete, because from here the host
    // table accepts the handles.
    make_handles_live(handles);
}

// The handles go dead while the records still own them; members are destroyed only after this body
// has run.
PluginManager::~PluginManager() {
    std::vector<const TrevnPlugin*> handles;
    for (const TrevnPlugin* handle : handles_by_owner_) {
        if (handle != nullptr) handles.push_back(handle);
    }
    make_handles_dead(handles);
}

// Decided records are passed over, so a second call for the same phase loads nothing twice. A
// plugin sees its dependency as loaded only if that one came earlier in the records or in an
// earlier phase.
void PluginManager::load_phase(uint32_t phase) {
    for (uint64_t i = 0; i < load_count_; ++i) {
        LoadedPlugin& record = *records_[i];
        if (record.manifest.phase == phase && record.outcome() == nullptr) load_plugin(record);
    }
}

// Marks the plugin and its modules that are on as failed at the gate, publishes the outcome and
// logs one line. A detail must bring its own separator: label "demo 1.2" with detail ": cannot
// load x" logs "demo 1.2: cannot load x", while an empty detail logs "demo 1.2: not loaded; " and
// the reason.
void PluginManager::fail(LoadedPlugin& record, const std::string& label, i18n::Message reason,
                         const std::string& detail) {
    each_handle(record, [&](TrevnPlugin& handle) { gate_->mark_failed(handle.owner); });
    PluginOutcome outcome;
    outcome.state = PluginState::failed;
    // Rendered before the reason is moved into the outcome on the next line.
    outcome.text = i18n::render_english(reason);
    outcome.reason = std::move(reason);
    // Built while the outcome still holds its text; set_outcome takes it away.
    const std::string line =
        detail.empty() ? label + ": not loaded; " + outcome.text : label + detail;
    record.set_outcome(std::move(outcome));
    log_error(line);
}

// Counts per owner, so the plugin's line leaves out the changes of its modules, which get lines of
// their own. The label of each active change goes out at debug level.
void PluginManager::log_loaded(const LoadedPlugin& record, const std::string& label,
                               double elapsed_ms) {
    ChangeRegistry& registry = *context_->registry;
    const TrevnPlugin& plugin = *record.handle;
    log_info(label + ": loaded (" + (record.manifest.phase == kPhaseEarly ? "early" : "main") +
             ", " + elapsed_text(elapsed_ms) + ", " +
             std::to_string(registry.count_active(plugin.owner)) + " change(s))" +
             gameplay_note(record.manifest.affects_gameplay));
    for (const std::string& text : registry.active_labels(plugin.owner)) {
        log_line(log_object(), TREVN_LOG_DEBUG, plugin.id, text);
    }
    for (const ModuleEntry& module : record.modules) {
        if (module.handle == nullptr) continue;
        log_info(module.key + ": module " +
                 std::to_string(registry.count_active(module.handle->owner)) + " change(s)" +
                 gameplay_note(module.decl.affects_gameplay));
        for (const std::string& text : registry.active_labels(module.handle->owner)) {
            log_line(log_object(), TREVN_LOG_DEBUG, module.key, text);
        }
    }
}

// Decides one record. Past the first test, each way out sets the outcome exactly once, through
// fail or at the very end, which is what set_outcome demands.
void PluginManager::load_plugin(LoadedPlugin& record) {
    if (!record.handle || record.outcome() != nullptr) return;
    // The time logged at the end therefore covers the hash check and the DLL load as well as the
    // plugin's own call.
    const double start = now_ms();
    const Manifest& manifest = record.manifest;
    const std::filesystem::path dll_path = record.plugin_folder / wide_from_utf8(manifest.entry);
    const std::string label = manifest.id + " " + manifest.version.to_string();

    for (const Dependency& dependency : manifest.dependencies) {
        if (dependency.optional) continue;
        const LoadedPlugin* needed = find(dependency.id);
        // A dependency without a record, or one the plan does not load, does not fail the plugin
        // at this point.
        if (needed == nullptr || !needed->handle) continue;
        const PluginOutcome* outcome = needed->outcome();
        // A null outcome means still pending, for example when an early plugin depends on one of
        // the main phase. That counts as failed, since this plugin would run first.
        if (outcome == nullptr || outcome->state != PluginState::loaded) {
            fail(record, label,
                 i18n::coded_message("dependency_failed", {i18n::literal_message(dependency.id)}),
                 "");
            return;
        }
    }
    // Tested after the dependencies, so a failed dependency is the reason reported when both
    // apply.
    if (!record.preset_reason.empty()) {
        fail(record, label, record.preset_reason, "");
        return;
    }

    // A plugin from a mod loads from its approved copy, which must still be what the player
    // approved; its files stay open, unwritable and undeletable, until the DLL is loaded.
    std::optional<HeldFolder> held;
    if (!record.approved_hash.empty()) {
        held.emplace(record.plugin_folder);
        const FolderFingerprint& found = held->fingerprint;
        if (found.hash != record.approved_hash) {
            // When the fingerprint reports a problem, that text takes the place of the computed
            // hash in the message.
            i18n::Message computed = found.problem.empty()
                                         ? i18n::coded_with_texts("hash", {short_hash(found.hash)})
                                         : i18n::literal_message(found.problem);
            // found refers into held, so the message is built before this and found must not be
            // used after it.
            held.reset();
            fail(record, label,
                 i18n::coded_message("copy_changed",
                                     {std::move(computed),
                                      i18n::literal_message(short_hash(record.approved_hash))}),
                 "");
            return;
        }
    }
    HMODULE module = LoadLibraryExW(dll_path.c_str(), nullptr, kLoadFlags);
    // Read at once, because releasing the held files on the next line may overwrite the thread's
    // last error.
    const DWORD error = module == nullptr ? GetLastError() : 0;
    held.reset();
    if (module == nullptr) {
        const std::string code = std::to_string(error);
        fail(record, label, i18n::coded_with_texts("load_error", {manifest.entry, code}),
             ": cannot load " + utf8_from_wide(dll_path.wstring()) + " (error " + code + ")");
        return;
    }
    // Published before the entry point runs, so find_by_module can already name the plugin if its
    // code crashes while loading. The release pairs with the acquire there.
    record.dll_module.store(module, std::memory_order_release);
    auto entry = reinterpret_cast<TrevnPluginLoadFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "trevn_plugin_load")));
    if (entry == nullptr) {
        // Cleared before the DLL is freed, so that no lookup matches a module address that is gone
        // or used again.
        record.dll_module.store(nullptr, std::memory_order_release);
        FreeLibrary(module);
        fail(record, label, i18n::coded_message("no_load_export"),
             ": entry DLL does not export trevn_plugin_load");
        return;
    }

    const LoadOutcome outcome = call_plugin_load(record, host_, entry);
    const std::string changes = std::to_string(outcome.changes);
    if (outcome.commit_failed) {
        log_error(label + ": its " + changes + " change(s) could not be enabled");
    }
    // The DLL stays loaded on this route and dll_module keeps naming it, so find_by_module still
    // attributes its code to this plugin.
    if (outcome.result != TREVN_OK) {
        i18n::Message reason;
        if (outcome.exception_code != 0) {
            char code[16];
            // An access violation reads "0xC0000005": ten characters and the terminator, within
            // the 16 bytes.
            std::snprintf(code, sizeof code, "0x%08lX",
                          static_cast<unsigned long>(outcome.exception_code));
            reason = i18n::coded_with_texts("load_exception", {code});
        } else {
            reason = i18n::coded_with_texts("load_returned", {host_result_name(outcome.result)});
        }
        // Rendered first, as the reason is moved away in the call that also needs its text.
        const std::string text = i18n::render_english(reason);
        fail(record, label, std::move(reason),
             ": " + text + "; " + changes + " change(s) rolled back; plugin stays inactive");
        return;
    }
    // A default outcome means loaded, without a reason. Plugins that depend on this one pass their
    // check from here on.
    record.set_outcome(PluginOutcome{});
    log_loaded(record, label, now_ms() - start);
}

// Searches all records, also those the plan does not load, so a result may have a null handle. The
// first record with the id wins.
LoadedPlugin* PluginManager::find(std::string_view id) const {
    for (const auto& record : records_) {
        if (record->manifest.id == id) return record.get();
    }
    return nullptr;
}

// Null both for an index past the table and for an owner without a handle.
TrevnPlugin* PluginManager::handle_of_owner(uint32_t owner) const {
    return owner < handles_by_owner_.size() ? handles_by_owner_[owner] : nullptr;
}

// Pending records count under no state, so the counts of the four states can add up to less than
// the number of records.
uint64_t PluginManager::count_in_state(PluginState state) const {
    uint64_t count = 0;
    for (const auto& record : records_) {
        const PluginOutcome* outcome = record->outcome();
        if (outcome != nullptr && outcome->state == state) ++count;
    }
    return count;
}

// Scans every symbol of the loadable plugins for the highest address not above the given one. With
// symbols at 0x1000 and 0x1400, address 0x1450 gives the second. The distance has no limit, so a
// caller has to judge a far match itself.
SymbolAt PluginManager::symbol_at(uint64_t address) const {
    SymbolAt best;
    for (uint64_t i = 0; i < load_count_; ++i) {
        const LoadedPlugin& record = *records_[i];
        for (const ResolvedSymbol& symbol : record.symbols) {
            if (symbol.address == 0 || symbol.address > address) continue;
            if (best.symbol == nullptr || symbol.address > best.symbol->address) {
                // A nearer symbol starts the count of others again at 0.
                best = {&symbol, &record, 0};
            } else if (symbol.address == best.symbol->address && &record != best.record) {
                // If three plugins each declare the address once, the first in record order is the
                // match and others ends at 2. Repeats within the matching plugin are not counted.
                ++best.others;
            }
        }
    }
    return best;
}

const LoadedPlugin* PluginManager::find_by_module(HMODULE module) const {
    // Records without a loaded DLL hold null, so a null argument would otherwise match the first
    // of them.
    if (module == nullptr) return nullptr;
    for (uint64_t i = 0; i < load_count_; ++i) {
        if (records_[i]->dll_module.load(std::memory_order_acquire) == module) {
            return records_[i].get();
        }
    }
    return nullptr;
}

}  // namespace trevn
