#pragma once
// The plugins of this start: one runtime record per plugin of the start plan, the handles
// through which plugins and their modules call the host table, and the loading of a plugin
// through its trevn_plugin_load.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/manifest.h"
#include "core/formats/messages.h"
#include "core/image/pe_image.h"
#include "core/image/symbol_check.h"
#include "core/image/symbols_toml.h"
#include "core/plan/resolve.h"
#include "loader/plugin_handle.h"
#include "loader/plugin_settings.h"
#include "loader/session_gate.h"
#include "trevn/trevn.h"

namespace trevn {

enum class PluginState : uint32_t { loaded = 0, failed = 1, skipped = 2, disabled = 3 };

// "loaded", "failed", "skipped", "disabled"; "pending" for any other value.
const char* plugin_state_name(PluginState state);

struct PluginOutcome {
    PluginState state = PluginState::loaded;
    i18n::Message reason;  // empty for a loaded plugin
    std::string text;      // the reason's English text, or the plan's text
    ReasonClass reason_class = ReasonClass::other;
    bool by_arm = false;  // disabled by the benchmark arm rather than by the player
};

// The state's name of an outcome, "pending" for none.
const char* plugin_state_text(const PluginOutcome* outcome);

// One declared symbol of a plugin resolved against the running game; a plugin's list is
// indexed by TrevnSymbol.
struct ResolvedSymbol {
    SymbolDecl decl;  // as selected for this build
    bool absent = false;
    uint32_t rva = 0;
    uint64_t address = 0;  // image base + rva; 0 when absent
    std::vector<ResolvedValue> values;
    std::optional<MemoryKind> section_kind;
};

std::vector<ResolvedSymbol> resolve_symbols(const std::vector<SymbolDecl>& declarations,
                                            const std::vector<VerifiedSymbol>& check,
                                            uint64_t image_base);

// One declared module of a plugin.
struct ModuleEntry {
    ModuleDecl decl;
    std::string key;                // plugin id + "." + module id
    std::string title;              // plugin name + ": " + module name
    TrevnPlugin* handle = nullptr;  // null when the module is off at this start
};

// The runtime record of one plugin. Records never move and live until the process ends.
struct LoadedPlugin {
    Manifest manifest;                    // for a plugin the plan does not load, at least its id
    std::unique_ptr<TrevnPlugin> handle;  // null for a plugin the plan does not load
    std::vector<std::unique_ptr<TrevnPlugin>> module_handles;
    std::vector<ModuleEntry> modules;
    std::vector<ResolvedSymbol> symbols;
    PluginSettings settings;              // empty for a plugin without settings.toml
    std::filesystem::path plugin_folder;  // for a plugin from a mod, its approved copy
    std::filesystem::path data_folder;    // trevn/data/<plugin id>
    std::string approved_hash;            // what the approved copy must still hash to
    i18n::Message preset_reason;          // a failure start-up found before loading
    std::atomic<HMODULE> dll_module{nullptr};
    std::string mod_name;
    bool from_mod = false;
    bool has_manifest = false;

    // Null while the plugin is pending. Threads other than the loading one read outcomes
    // (crash reports, the control service): an outcome is complete before it is published.
    const PluginOutcome* outcome() const {
        return decided_.load(std::memory_order_acquire) ? &outcome_ : nullptr;
    }
    // Once per record; only the loading thread (or the construction) sets it.
    void set_outcome(PluginOutcome outcome) {
        outcome_ = std::move(outcome);
        decided_.store(true, std::memory_order_release);
    }

private:
    PluginOutcome outcome_;
    std::atomic<bool> decided_{false};
};

// A plugin the plan loads, as start-up hands it over.
struct PluginLoadEntry {
    Manifest manifest;  // its folder is the folder the plugin loads from
    std::vector<ResolvedSymbol> symbols;
    std::optional<SettingsSchema> settings;  // its settings.toml, when it has one
    std::filesystem::path data_folder;
    std::string approved_hash;
    i18n::Message preset_reason;
    std::vector<bool> module_switches;  // per declared module, in manifest order
};

// A plugin the plan does not load, with the plan's reason.
struct PluginOtherEntry {
    std::string id;
    std::string reason_text;
    std::filesystem::path folder;
    bool off = false;  // disabled rather than skipped
    bool by_arm = false;
    std::string mod_name;
    bool from_mod = false;
    ReasonClass reason_class = ReasonClass::other;
    i18n::Message reason;
    std::optional<Manifest> manifest;
    std::optional<SettingsSchema> settings;  // with the manifest, when it has settings.toml
    std::filesystem::path data_folder;
};

// What calling trevn_plugin_load came to.
struct LoadOutcome {
    TrevnResult result = TREVN_OK;
    uint32_t exception_code = 0;  // 0 when no exception left the call
    uint64_t changes = 0;         // recorded by the plugin and its modules during the call
    bool commit_failed = false;
};

// Calls the plugin's trevn_plugin_load as one change group of the plugin and its modules,
// under the structured-exception guard. A failure takes back every change, service and
// subscription of the plugin and its modules and closes their change owners for good.
LoadOutcome call_plugin_load(LoadedPlugin& record, const TrevnHost* host, TrevnPluginLoadFn entry);

// The declared symbol nearest at or below an address; `others` counts the symbols of other
// plugins declared at the same address after it.
struct SymbolAt {
    const ResolvedSymbol* symbol = nullptr;
    const LoadedPlugin* record = nullptr;
    int32_t others = 0;
};

class PluginManager {
public:
    // Prepares every record, handle, settings object and module before any plugin code
    // runs, and registers every plugin and module that is on with the session gate. The
    // handles become live for the host table here.
    PluginManager(std::vector<PluginLoadEntry> load, std::vector<PluginOtherEntry> other,
                  HostContext& context, SessionGate& gate, const TrevnHost* host);
    // In a game the manager lives until the process ends; its handles go dead here.
    ~PluginManager();
    PluginManager(const PluginManager&) = delete;
    PluginManager& operator=(const PluginManager&) = delete;

    // Loads every pending plugin of the phase (0 early, 1 main) in record order.
    void load_phase(uint32_t phase);
    void load_plugin(LoadedPlugin& record);

    // The lookups take no lock and allocate nothing: crash reporting uses them too.
    LoadedPlugin* find(std::string_view id) const;
    TrevnPlugin* handle_of_owner(uint32_t owner) const;
    uint64_t count_in_state(PluginState state) const;
    SymbolAt symbol_at(uint64_t address) const;
    const LoadedPlugin* find_by_module(HMODULE module) const;

    // The plugins the plan loads, in plan order, then the others.
    const std::vector<std::unique_ptr<LoadedPlugin>>& records() const { return records_; }
    uint64_t load_count() const { return load_count_; }
    // The change owner of the loader's own changes, "trevn".
    uint32_t loader_owner() const { return loader_owner_; }

private:
    TrevnPlugin* make_handle(LoadedPlugin& record, std::string id, const ModuleDecl* module,
                             bool affects_gameplay);
    void fail(LoadedPlugin& record, const std::string& label, i18n::Message reason,
              const std::string& detail);
    void log_loaded(const LoadedPlugin& record, const std::string& label, double elapsed_ms);

    HostContext* context_;
    SessionGate* gate_;
    const TrevnHost* host_;
    std::vector<std::unique_ptr<LoadedPlugin>> records_;
    uint64_t load_count_ = 0;
    std::vector<TrevnPlugin*> handles_by_owner_;
    uint32_t loader_owner_ = 0;
};

}  // namespace trevn
