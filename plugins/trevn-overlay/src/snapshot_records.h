#pragma once
// The overlay's own copies of what trevn.control reports: the plugins of this start and their
// modules, the plugins found in enabled mods, switches, dependencies, settings, what the next
// start would do and the newest crash report. Texts are copied at once and never null; fields
// an older loader does not write read as empty or false.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/messages.h"
#include "trevn/trevn_control.h"

namespace overlay {

struct ModuleFacts {
    std::string qualified_id;  // "<plugin id>.<module id>"
    std::string name;          // translated
    std::string description;   // translated
    std::string state;         // "skipped", "disabled", or the plugin's state
    std::string group;         // translated; empty from a loader without it
    bool affects_gameplay = false;
    bool allow_ironman = false;
    bool allow_multiplayer = false;
    bool on_by_default = false;
    bool on_now = false;
    bool suspended = false;
};

struct PluginFacts {
    std::string id;
    std::string name;  // English; empty without a manifest name
    std::string version;
    std::string state;   // "pending", "disabled", "skipped", "failed", "loaded"
    std::string reason;  // English
    std::string issues;
    bool early = false;
    bool affects_gameplay = false;
    bool suspended = false;
    bool off_now = false;
    bool off_next = false;  // turned off from the next start through the service
    std::int32_t setting_count = 0;
    std::string mod_name;
    bool from_mod = false;
    trevn::i18n::Message message;  // the reason, to render in the player's language
    std::vector<ModuleFacts> modules;
    bool allow_ironman = false;  // the manifest's own declaration
    bool allow_multiplayer = false;

    // The reason for the player: the message in the player's language, else `reason`.
    std::string reason_text() const;
};

struct ModPluginFacts {
    std::uint32_t index = 0;  // what every later call about it passes
    std::string id;
    std::string name;
    std::string version;
    std::string authors;
    std::string description;  // translated
    std::string repository;
    std::string extra_text;  // kept, not shown
    std::string mod_name;
    std::string workshop_id;
    std::string approval;  // "approved", "update-pending", "pending", "conflict", ...
    std::string reason;    // English
    std::string hash;
    std::string extra_text2;  // for a conflict: where the other plugin of this id lives
    std::string approved_version;
    std::string approved_hash;
    std::string approved_at;
    bool affects_gameplay = false;
    std::uint32_t symbol_count = 0;
    bool loaded = false;
    bool can_approve = false;
    bool can_revoke = false;
    bool approved_next = false;
    bool revoked_next = false;
    std::vector<ModuleFacts> modules;
    trevn::i18n::Message message;

    std::string reason_text() const;
    // It waits for the player's decision: approvable, not approved for the next start yet,
    // and new, updated or in conflict.
    bool waits_for_approval() const;
};

struct NextStartFacts {
    bool loads = false;
    std::string kind;  // "loads", "off", "needs", "not-installed", "approval", "cannot-load"
    std::string reason_code;
    trevn::i18n::Message message;
    std::string needed;
    std::vector<std::string> chain;

    std::string reason_text() const;
};

struct SwitchFacts {
    bool on_now = false;
    bool on_next = false;
    bool changeable = false;
    std::string why_not;  // "needed" when the overlay needs the plugin
};

struct DependencyFacts {
    std::string id;
    std::string requirement;
    bool optional = false;
    bool implicit = false;  // kept, not read
};

struct SettingFacts {
    std::string name;
    std::string label;        // translated
    std::string description;  // translated
    std::string group;        // translated
    std::uint32_t kind = 0;   // 0 bool, 1 int, 2 float, 3 enum, 4 string, 5 key
    bool restart = false;
    bool has_min = false;
    bool has_max = false;
    bool has_step = false;
    double min = 0.0;
    double max = 0.0;
    double step = 0.0;
    std::uint32_t option_count = 0;
    // From a loader that writes them; else no module and all clear.
    std::int32_t module = -1;
    bool advanced = false;
    bool gameplay = false;
    bool locked = false;
};

struct SettingOption {
    std::string name;
    std::string label;  // translated; the name when the loader has no label
};

struct CrashFacts {
    std::string name;
    std::string cause;  // "in_plugin_code", "in_plugin_change", "plugin_on_stack", ...
    std::string summary;
    std::string issues;
    std::string text;
    std::vector<std::string> plugins;
    std::wstring text_path;  // kept, not read
    bool before_ready = false;
    bool is_new = false;
};

// A slot's outcome: empty when the loader accepted the edit, else why not, in English as the
// loader words it (the logs keep it so).
std::string refusal_text(TrevnResult result, const TrevnControlAnswer& answer);
// A refusal as the player reads it: in the player's language where its shape is known (the
// overlay's own texts, files the loader could not save), else as the loader said it.
std::string shown_refusal(std::string_view refusal);

// The items of a comma list: split at every ',', blanks trimmed, empty items dropped.
std::vector<std::string> split_comma_list(std::string_view text);
// A list of names the loader joined with ", " (a mod plugin's authors, the other mods with its
// id), shown joined as the player's language joins a list.
std::string list_in_language(std::string_view joined);

}  // namespace overlay
