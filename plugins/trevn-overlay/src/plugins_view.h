#pragma once
// The Plugins tab's view as the overlay builds it from the loader's state: one row for each
// plugin of this start that did not come from a mod and one for each plugin found in an
// enabled mod, each with the overlay's own record of the row at the same index.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "snapshot_records.h"
#include "trevn/trevn_control.h"
#include "ui/plugins_model.h"

namespace overlay {

struct State;

struct HostSetting {
    std::int32_t index = 0;  // the setting's index in its plugin
    SettingFacts facts;
    std::vector<SettingOption> options;  // enum settings only
};

// What the overlay's host knows of a row beyond the tab's own row.
struct HostRow {
    bool can_switch = false;
    std::string switch_why;  // why the on/off switch cannot change here; empty when it can
    std::optional<std::size_t> mod_plugin_index;  // in the snapshot's mod_plugins
    std::optional<std::size_t> plugin_index;      // in the snapshot's plugins
    std::vector<HostSetting> settings;            // one per setting row, in order
};

struct BuiltView {
    trevn::ui::PluginsView view;
    std::vector<HostRow> rows;  // one per view row, at the same index
};

// The six switch values of a plugin or module (on, ironman, multiplayer for the next start,
// then now) and the reason its on/off switch cannot change.
struct SwitchValues {
    trevn::ui::Switches next;
    trevn::ui::Switches now;
    std::string why;
};

BuiltView build_plugins_view(const State& s, const TrevnControlStatus& status,
                             const std::vector<PluginFacts>& plugins,
                             const std::vector<ModPluginFacts>& mod_plugins,
                             const std::vector<std::string>& standard_ids);

// The ids of the plugins that come with Trevn.
const std::vector<std::string>& standard_plugin_ids();
// 1 normal (or unknown), 2 ironman, 3 multiplayer (ironman or not).
std::int32_t game_kind(const TrevnControlStatus& status);
SwitchValues read_switches(const State& s, const std::string& id, bool off_now, bool off_next);
// The ids of the plugins a plugin requires, each once, optional ones left out.
std::vector<std::string> needed_plugins(const State& s, const std::string& id);
// The text after the first "." of a qualified module id; the whole text without one.
std::string module_short_id(const std::string& qualified_id);

void build_module_rows(const State& s, trevn::ui::PluginRow& row,
                       const std::vector<ModuleFacts>& modules);
void build_setting_rows(const State& s, trevn::ui::PluginRow& row, HostRow& host_row,
                        const std::vector<ModuleFacts>& modules);
void next_start_fields(trevn::ui::PluginRow& row, const NextStartFacts& facts);
void fallback_next_start_fields(trevn::ui::PluginRow& row, const PluginFacts& plugin,
                                bool has_name);
void set_load_outcome(trevn::ui::PluginRow& row, const PluginFacts& plugin);

}  // namespace overlay
