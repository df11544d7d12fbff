#pragma once
// A scripted trevn.control for the overlay's tests: a table of a chosen size (down to the 152
// bytes of the oldest loader with plugins from mods), records the test fills in and each
// written at a chosen size (0: the slot refuses that record), answers of the editing slots the test
// chooses, and a log of every call. Editing slots the loader accepts also change what later reads
// report, as the loader's own state would (a disabled plugin is off from the next start, an
// approved one is approved). One instance is active at a time: the table's slots are plain C
// functions.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "trevn/trevn_control.h"

namespace overlay::testing {

struct ScriptedModule {
    std::string key;  // "<plugin id>.<module id>"
    std::string id;
    std::string name;
    std::string description;
    std::string state = "loaded";
    std::string group;
    bool affects_gameplay = false;
    bool ironman_opt_in = false;
    bool multiplayer_opt_in = false;
    bool default_on = true;
    bool on = true;
    bool suspended = false;
    std::uint32_t written = sizeof(TrevnControlModule);
};

struct ScriptedPlugin {
    std::string id;
    std::string name;
    std::string version = "1.0.0";
    std::string state = "loaded";
    std::string reason;
    std::string issues;
    bool early = false;
    bool affects_gameplay = false;
    bool suspended = false;
    bool disabled = false;
    bool off_next_start = false;
    std::uint32_t setting_count = 0;
    std::string mod_name;
    bool from_mod = false;
    std::string reason_message;  // one-string form
    bool ironman_opt_in = false;
    bool multiplayer_opt_in = false;
    std::uint32_t written = sizeof(TrevnControlPlugin);
    std::vector<ScriptedModule> modules;
};

struct ScriptedModPlugin {
    std::string id;
    std::string name;
    std::string version = "1.0.0";
    std::string authors;
    std::string description;
    std::string repository;
    std::string issues;
    std::string mod_name;
    std::string workshop_id;
    std::string approval = "pending";
    std::string status;
    std::string hash = "ABCD";
    std::string notes;
    std::string approved_version;
    std::string approved_hash;
    std::string approved_at;
    bool affects_gameplay = false;
    std::uint32_t symbol_count = 0;
    bool loaded = false;
    bool approvable = true;
    bool bound = false;
    bool approved_now = false;
    bool revoked_now = false;
    std::string status_message;  // one-string form
    std::uint32_t written = sizeof(TrevnControlModPlugin);
    std::vector<ScriptedModule> modules;
};

struct ScriptedCrash {
    std::string name = "crash-2024-01-02-030405";
    std::string level = "in_plugin_code";
    std::string summary;
    std::string plugins;  // joined with ", "
    std::string issues;
    std::string text;
    std::wstring text_path;
    bool before_game_ready = false;
    bool is_new = true;
};

struct ScriptedSetting {
    std::string name;
    std::string label;
    std::string description;
    std::string group;
    std::uint32_t type = 0;
    bool restart = false;
    std::optional<double> min;
    std::optional<double> max;
    std::optional<double> step;
    std::int32_t module = -1;
    bool advanced = false;
    bool affects_gameplay = false;
    bool locked = false;
    std::vector<std::pair<std::string, std::string>> options;  // name, label
    std::string value_now;
    std::string value_saved;
    std::string value_default;
    std::uint32_t written = sizeof(TrevnControlSetting);
};

struct ScriptedNextStart {
    bool loads = true;
    std::string kind;
    std::string reason;
    std::string message;  // one-string form
    std::string waits_for;
    std::string chain;
};

struct ScriptedDependency {
    std::string id;
    std::string version = "*";
    bool optional = false;
    bool implicit = false;
};

// What an editing slot answers; the default accepts.
struct ScriptedAnswer {
    TrevnResult result = TREVN_OK;
    bool ok = true;
    std::string message;
    bool applied = false;
};

class ScriptedControl {
public:
    explicit ScriptedControl(std::uint64_t size = sizeof(TrevnControlApi));
    ~ScriptedControl();
    ScriptedControl(const ScriptedControl&) = delete;
    ScriptedControl& operator=(const ScriptedControl&) = delete;

    TrevnControlApi table{};

    // The status record: its texts, then the rest as the loader fills it.
    std::string loader_version = "1.27.0";
    std::optional<std::string> game_build = "eu4-standin-win64";
    TrevnControlStatus status{};
    std::string gameplay_fingerprint;

    std::vector<ScriptedPlugin> plugins;
    std::vector<ScriptedModPlugin> mod_plugins;
    std::vector<std::string> log_problems;
    std::optional<ScriptedCrash> crash;
    std::string log_tail;
    std::string language = "en";
    // The loader's translations of plugin texts, whatever the plugin: English to translated.
    std::map<std::string, std::string> translations;
    std::map<std::string, std::vector<ScriptedSetting>> settings;  // by plugin id
    std::map<std::string, std::vector<std::string>> settings_notes;
    std::map<std::pair<std::string, std::uint32_t>, TrevnControlSwitch> switches;
    std::map<std::string, ScriptedNextStart> next_starts;        // by plugin id
    std::map<std::uint32_t, ScriptedNextStart> mod_next_starts;  // by mod plugin index
    std::map<std::string, std::vector<ScriptedDependency>> dependencies;
    // Answers by slot name ("disable_plugin", "set_setting", "approve", ...).
    std::map<std::string, ScriptedAnswer> answers;
    // Called by an editing slot before it answers, on the slot's thread: a test holds a save
    // here as the loader's wait for a held file does.
    std::function<void(const std::string& slot)> before_answer;

    // Every call, in order: the slot's name and its arguments, such as "plugin_at 0",
    // "disable_plugin sample-x" or "set_setting trevn-overlay 6 1".
    std::vector<std::string> calls;
    // How many calls begin with `prefix`.
    std::size_t count(const std::string& prefix) const;
    void clear_calls() { calls.clear(); }
};

// The active instance, for the slots; null when none lives.
ScriptedControl* active_control();

}  // namespace overlay::testing
