#pragma once
// What the control service trevn.control works on: one object per process, built by start-up
// from what it prepared (the plugin manager, the session gate, this start's choices, the
// plugins from mods and their approvals, the language and the translations), published
// through one global pointer and never freed. Most of it is fixed once built; the player's
// choices as they stand now, the approvals now, the next start's plan, the crash notice and
// the text pool change under the object's lock, which only a Locked token reaches; the edits
// of the player's files are serialised by a second lock, under which they write.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/formats/manifest.h"
#include "core/plan/start_plan.h"
#include "loader/plugin_manager.h"
#include "loader/session_gate.h"
#include "loader/startup.h"
#include "trevn/trevn_control.h"

namespace trevn {

// English text -> translated text, in the player's language.
using TranslationTable = std::map<std::string, std::string, std::less<>>;

// What start-up fills before the control state is built.
struct PreparedControlState {
    std::wstring loader_folder;
    std::string loader_version;
    const char* game_build = nullptr;  // the known build id, or null
    PluginManager* plugin_manager = nullptr;
    SessionGate* session_gate = nullptr;
    // This start's lists of trevn.toml, as the plan used them.
    std::vector<std::string> disabled_plugins;
    std::vector<std::string> allow_ironman;
    std::vector<std::string> allow_multiplayer;
    std::vector<std::string> enabled_modules;
    std::vector<std::string> disabled_modules;
    std::string last_start_text;  // empty when last-start.toml was not written
    bool safe_mode = false;
    uint32_t unfinished_starts = 0;
    std::string newest_crash_name;  // the newest report in trevn/crashes, or empty
    const ControlPreparation* preparation = nullptr;
    std::string language = "en";
    std::map<std::string, TranslationTable, std::less<>> plugin_translations;
    std::map<uint32_t, TranslationTable> mod_plugin_translations;  // by mod plugin index
    const PluginInventory* inventory = nullptr;
};

// The texts the control service hands out for one plugin found in a mod.
struct ModPluginDescription {
    std::string name;
    std::string version;
    std::string authors;
    std::string description;
    std::string repository;
    std::string issues;
    std::string notes;
    // From the approval that bound the plugin to this mod at this start.
    std::string approved_version;
    std::string approved_hash;
    std::string approved_at;
    std::string status_message;  // encoded
    uint32_t symbol_count = 0;
    std::vector<std::string> module_keys;
};

// A plugin approval as it stands now: the mod's entry in the playset and the folder hash.
struct ApprovalNow {
    std::string mod;
    std::string hash;
};

// The target of a switch: a plugin, or one of its declared modules.
struct SwitchTarget {
    const LoadedPlugin* record = nullptr;
    const ModuleDecl* module = nullptr;
    std::string text;  // the plugin id or the module key
};

// The sets of trevn.toml that switches change.
using TextSet = std::set<std::string, std::less<>>;
struct SwitchSets {
    TextSet allow_ironman;
    TextSet allow_multiplayer;
    TextSet enabled_modules;
    TextSet disabled_modules;
};

// The newest crash report as handed out; its record points into the strings beside it.
struct CrashNotice {
    std::string name;
    std::string level;
    std::string summary;
    std::string plugins;
    std::string issues;
    std::string text;
    std::wstring text_path;
    TrevnControlCrash record{};
};

class ControlState {
public:
    // Builds the derived tables and publishes the object through the global pointer.
    explicit ControlState(PreparedControlState prepared);
    // Only tests end one; the process's state lives until the process ends.
    ~ControlState();
    ControlState(const ControlState&) = delete;
    ControlState& operator=(const ControlState&) = delete;

    // Proof that the caller holds the object's lock. Nothing holding it calls a plugin.
    class Locked {
    public:
        explicit Locked(const ControlState& state) : hold_(state.lock_) {}

    private:
        std::unique_lock<std::mutex> hold_;
    };

    // After the main phase, on its thread: the reasons of the plugins that loaded or failed.
    void note_plugins_loaded();
    bool plugins_loaded() const { return plugins_loaded_.load(std::memory_order_acquire); }

    // A pooled copy of the text, valid until the process ends.
    const char* intern(const Locked& locked, std::string_view text);

    // The setting affects gameplay, its plugin runs at this start and a multiplayer game runs.
    bool setting_locked(std::string_view plugin_id, uint32_t setting) const;

    // --- Reads; each fills a whole record. ---
    void status(TrevnControlStatus& out) const;
    bool plugin_at(uint64_t index, TrevnControlPlugin& out) const;
    bool plugin_of(const TrevnPlugin* handle, TrevnControlPlugin& out) const;
    // The record of the id when it has a manifest, else null.
    LoadedPlugin* plugin_with_manifest(std::string_view id) const;
    uint32_t setting_count(std::string_view plugin_id) const;
    bool setting_at(std::string_view plugin_id, uint32_t index, TrevnControlSetting& out) const;
    bool setting_option(std::string_view plugin_id, uint32_t setting, uint32_t option,
                        const char** name, const char** label) const;
    uint32_t module_count(std::string_view plugin_id) const;
    bool module_at(std::string_view plugin_id, uint32_t index, TrevnControlModule& out) const;
    uint32_t mod_plugin_count() const;
    bool mod_plugin_at(uint32_t index, TrevnControlModPlugin& out) const;
    uint32_t mod_plugin_module_count(uint32_t index) const;
    bool mod_plugin_module_at(uint32_t index, uint32_t module, TrevnControlModule& out) const;
    bool dependency_at(std::string_view plugin_id, uint32_t index,
                       TrevnControlDependency& out) const;
    const char* language() const { return language_.c_str(); }
    // The translation, or `english` itself.
    const char* translate(std::string_view plugin_id, const char* english) const;
    const char* translate_mod_plugin(uint32_t index, const char* english) const;
    const std::string& last_start_text() const { return last_start_text_; }

    // --- Changes of the player's choices for the next start. `caller` names the plugin that
    // asked in the log line. ---
    TrevnResult approve(uint32_t index, std::string_view hash_shown, std::string_view caller,
                        std::string& message);
    TrevnResult revoke(uint32_t index, std::string_view caller, std::string& message);
    // At the game's exit: no edit of trevn.toml or trust.toml begins any more (each one asked
    // is refused and logged), so that none is cut off halfway by the process's end; the edits
    // under way or waiting are waited for until the deadline (a GetTickCount64 value), and each
    // that has not ended by then is named in the log.
    void close_edits(uint64_t deadline_ms);
    TrevnResult disable_plugin(std::string_view plugin_id, std::string_view caller,
                               std::string& message);
    std::optional<SwitchTarget> resolve_target(std::string_view text) const;
    // False for an unknown scope.
    bool switch_state(const Locked& locked, const SwitchTarget& target, uint32_t scope,
                      TrevnControlSwitch& out) const;
    TrevnResult change_switch(std::string_view target, uint32_t scope, bool on,
                              std::string_view caller, std::string& message);
    // The folder hash of the approved copy this start loaded for the mod plugin's id, or "".
    std::string copy_in_use_hash(const ModPlugin& mod_plugin) const;

    // --- The next start, the crash notice. ---
    // Planned once with the choices on disk; null when no plugins would load at all.
    const StartPlan* next_start_plan(const Locked& locked);
    bool next_start_of(std::string_view plugin_id, TrevnControlNextStart& out);
    bool next_start_at(uint32_t index, TrevnControlNextStart& out);
    // The newest crash report, read and recorded as shown once per process; null for none.
    const TrevnControlCrash* newest_crash();

    // The id of the plugin whose DLL holds the address, "?" when none does.
    std::string caller_of(const void* address) const;

    const std::wstring& loader_folder() const { return loader_folder_; }
    PluginManager* plugin_manager() const { return plugin_manager_; }

private:
    // An edit of the player's files from its call until it returns, for the exit to wait for
    // or to name.
    struct EditInFlight {
        std::string what;  // the start of its warning: "cannot revoke <id>"
        std::string caller;
        bool writing = false;  // it holds edit_lock_
    };
    // Keeps one edit in flight for its life; logs its refusals.
    class Flight;

    bool in_overlay_needs(std::string_view id) const { return overlay_needs_.contains(id); }
    const ModPlugin* mod_plugin(uint32_t index) const;
    void fill_plugin(uint64_t index, TrevnControlPlugin& out) const;
    void fill_gameplay(TrevnControlStatus& out) const;
    void drop_plan(const Locked& locked);

    // Taken over from start-up.
    std::wstring loader_folder_;
    std::string loader_version_;
    const char* game_build_ = nullptr;
    PluginManager* plugin_manager_ = nullptr;
    SessionGate* session_gate_ = nullptr;
    std::vector<std::string> disabled_plugins_;
    std::vector<std::string> allow_ironman_;
    std::vector<std::string> allow_multiplayer_;
    std::string last_start_text_;
    bool safe_mode_ = false;
    uint32_t unfinished_starts_ = 0;
    std::string newest_crash_name_;
    const ControlPreparation* preparation_ = nullptr;
    std::string language_;
    std::map<std::string, TranslationTable, std::less<>> plugin_translations_;
    std::map<uint32_t, TranslationTable> mod_plugin_translations_;
    const PluginInventory* inventory_ = nullptr;

    // Built once.
    std::vector<std::string> version_texts_;  // per plugin record
    // Per plugin record: the encoded reason. Those of the plugins the plan loads are written
    // once, by note_plugins_loaded, before plugins_loaded_ turns true.
    std::vector<std::string> reason_messages_;
    std::atomic<bool> plugins_loaded_{false};
    // Serialises the edits of trevn.toml and trust.toml, taken before lock_. An edit checks
    // and changes the view under lock_ but writes its file under this lock alone: a file
    // another program holds is waited for, and the reads of the state (the overlay's frame)
    // must not wait with it. Only edits change what they check, so the view still follows
    // the last successful write.
    std::mutex edit_lock_;
    // Set once by close_edits; an edit reads it before it waits for edit_lock_ and again under
    // it, so that none begins to write after the exit closed the edits.
    std::atomic<bool> edits_closed_{false};
    // The edits in flight, under flight_lock_, which is taken alone and never held while
    // waiting for edit_lock_ or logging.
    std::mutex flight_lock_;
    std::condition_variable flight_ended_;
    std::list<EditInFlight> in_flight_;
    mutable std::mutex lock_;
    SwitchSets this_start_;
    TextSet overlay_needs_;
    std::vector<ModPluginDescription> descriptions_;

    // Under the lock.
    TextSet next_disabled_plugins_;
    SwitchSets next_start_;
    bool crash_looked_up_ = false;
    std::optional<CrashNotice> crash_notice_;
    std::map<std::string, ApprovalNow, std::less<>> approvals_now_;
    std::optional<StartPlan> next_plan_;
    TextSet text_pool_;
};

// The state the service's slots read; null until start-up built it.
ControlState* control_state();

// The encoded reason of an outcome: its message when it has one, else its English text.
std::string reason_message_text(const PluginOutcome& outcome);

// Fills a next-start record from a plan entry, its texts pooled.
void fill_next_start(ControlState& state, const ControlState::Locked& locked,
                     const PlannedPlugin& planned, TrevnControlNextStart& out);

}  // namespace trevn
