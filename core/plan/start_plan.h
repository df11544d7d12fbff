#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/benchmark_arm.h"
#include "core/formats/manifest.h"
#include "core/formats/messages.h"
#include "core/formats/retired_move.h"
#include "core/formats/settings_schema.h"
#include "core/formats/trevn_toml.h"
#include "core/formats/version.h"
#include "core/plan/crash_summaries.h"
#include "core/plan/mod_plugins.h"
#include "core/plan/player_choices.h"
#include "core/plan/resolve.h"

namespace trevn {

struct PluginEntry;
struct PluginInventory;

// The version of this loader, which plugins may require.
inline constexpr const char* kTrevnVersionText = "1.27.0";

// The facts of one start. The control service plans the next start with the defaults.
struct StartConditions {
    bool no_plugins = false;  // no plugin loads at this start, whatever trevn.toml says
    bool safe_mode = false;
    std::vector<CrashSummary> crashes;  // the reports that made this a safe-mode start
    std::optional<BenchmarkArm> benchmark;
    std::int32_t plugin_api = 2;
    std::optional<Version> loader_version = Version::parse(kTrevnVersionText);
};

// Why a plugin is in the plan's skipped list, as the player sees it.
enum class PlanKind : std::int32_t {
    loads = 0,
    off = 1,            // the player's choice, or this start, keeps it off
    needs = 2,          // it needs a plugin that does not load
    not_installed = 3,  // it needs a plugin that is not installed
    approval = 4,       // a plugin from a mod that waits for the player's approval
    cannot_load = 5,    // any other reason
};

// "", "off", "needs", "not-installed", "approval", "cannot-load"; "" for any other value.
const char* plan_kind_name(PlanKind kind);

struct PlannedPlugin {
    std::string id;
    // The local plugin folder; for a plugin from a mod that loads (outside safe mode) its
    // approved copy; otherwise the mod's plugin folder.
    std::filesystem::path folder;
    std::int32_t local_index = -1;  // into the inventory's local_plugins
    std::int32_t mod_index = -1;    // into the inventory's (and the plan's) mod_plugins
    std::string mod_name;
    std::optional<Manifest> manifest;
    std::vector<bool> module_switches;  // one per declared module: on at this start
    std::string approved_hash;          // the fingerprint of the approved copy it loads from
    bool copy_made_now = false;         // its approved copy is made by start-up at this start
    PlanKind kind = PlanKind::loads;
    i18n::Message reason;
    std::string reason_text;  // the English rendering of reason
    ReasonClass reason_class = ReasonClass::other;
    bool off = false;  // disabled, no plugins load, or left out by the benchmark
    bool benchmark_left_out = false;
    bool waits_for_approval = false;         // a mod plugin that is pending or in a conflict
    std::string missing_id;                  // for needs and not_installed: what is really missing
    std::vector<std::string> missing_chain;  // the plugins in between, nearest first

    // Stores the reason with its English text; the kind becomes off or cannot_load.
    void set_skipped(i18n::Message message, ReasonClass message_class, bool is_off);
};

// A note about one plugin that start-up logs under the plugin's id.
struct PluginNote {
    std::string id;
    std::int32_t level = kNoteInfo;
    std::string text;
};

// An approved copy that start-up makes before loading.
struct CopyToMake {
    std::string id;
    std::int32_t mod_index = -1;
    std::filesystem::path source;  // the mod's plugin folder
    std::filesystem::path copy_folder;
    std::string hash;
};

// A retired-settings move that start-up performs.
struct RetiredMove {
    std::string id;
    std::filesystem::path values_path;  // settings.toml in the plugin's data folder
    RetiredDecision decision;
    Manifest manifest;
    SettingsSchema schema;
};

struct StartPlan {
    bool enabled = true;  // plugins load at all at this start
    bool safe_mode = false;
    std::vector<PlannedPlugin> load;     // early phase first, then main, in load order
    std::vector<PlannedPlugin> skipped;  // every other plugin, with kind, reason and class
    TrevnToml trevn_toml;                // as read, with this start's retired decisions applied
    std::vector<ModPlugin> mod_plugins;  // with their approval states for this start
    std::vector<std::string> notes;
    std::vector<PluginNote> plugin_notes;
    std::vector<std::filesystem::path> stale_copies;
    std::vector<CopyToMake> copies_to_make;
    std::vector<RetiredMove> retired_moves;
    std::vector<std::string> retired_records_done;

    // The first entry of load, then of skipped, that comes from that mod plugin, or null.
    const PlannedPlugin* find_mod_plugin(std::int32_t mod_index) const;
    // The first entry of load, then of skipped, with exactly that id, or null.
    const PlannedPlugin* find(std::string_view id) const;
};

// Which plugins and modules load at this start, in which order, and why every other plugin
// does not. Reads no file; never fails for bad input.
StartPlan plan_start(const PluginInventory& inventory, const PlayerChoices& choices,
                     const StartConditions& conditions);

// The files behind a mod plugin: while an update waits for approval, the approved copy that
// keeps loading; otherwise the mod's own folder as read. Null when the copy is not there.
const PluginEntry* mod_source(const PluginInventory& inventory, const ModPlugin& mod_plugin,
                              std::int32_t index);

// The files behind a planned plugin, or null when it has neither a local nor a mod index.
const PluginEntry* source_of(const PluginInventory& inventory, const StartPlan& plan,
                             const PlannedPlugin& planned);

}  // namespace trevn
