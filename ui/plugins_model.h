#pragma once
// The Plugins tab's model, shared by the manager (before the game starts) and the overlay
// (while it runs): plugin rows with their modules and settings, the host interface through
// which the tab asks for what only the host knows, and the edits the player's changes
// become. Everything here but the drawing members at the end is plain data and pure
// functions: it links without a user-interface library.
//
// Two sides run through every row: "next" is what the player's files say (the next start);
// "now" is what the running game uses, or in the manager what the last start used. A change
// waits for the next start while the two differ.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trevn::ui {

// The three flags of a plugin or module for one start; also the scopes of a switch edit.
struct Switches {
    bool on = false;
    bool ironman = false;      // the player's opt-in for ironman sessions
    bool multiplayer = false;  // the player's opt-in for multiplayer sessions

    friend bool operator==(const Switches&, const Switches&) = default;
};

struct RowGroup {
    static constexpr std::int32_t yours = 0;
    static constexpr std::int32_t from_mods = 1;
    static constexpr std::int32_t standard = 2;
};

// Why a row does or does not load at the next start.
struct RowState {
    static constexpr std::int32_t loads = 0;
    static constexpr std::int32_t off = 1;
    static constexpr std::int32_t needs = 2;
    static constexpr std::int32_t needs_missing = 3;
    static constexpr std::int32_t cannot_load = 4;
    static constexpr std::int32_t waits_for_approval = 5;
};

struct GameKind {
    static constexpr std::int32_t none = 0;  // not inside the game: the manager
    static constexpr std::int32_t normal = 1;
    static constexpr std::int32_t ironman = 2;
    static constexpr std::int32_t multiplayer = 3;  // also a multiplayer ironman session
};

struct ModuleRow {
    std::string id;
    std::string name;  // the id when the module has none
    std::string description;
    std::string group;  // heading; empty for none
    bool changes_game = false;
    bool on_by_default = false;
    bool allows_ironman = false;
    bool allows_multiplayer = false;
    Switches next;
    Switches now;
};

// Values are value texts (the text the values file holds); equal exactly when the texts are.
struct SettingRow {
    std::string key;
    std::string label;  // the key when the setting has none
    std::string description;
    std::string section;  // empty: no section
    std::string module;   // empty: the plugin itself
    bool advanced = false;
    bool restart = false;
    bool changes_game = false;
    bool locked = false;  // (overlay) cannot be changed in the running game
    std::string default_value;
    std::string value;       // for the next start
    std::string value_now;   // in effect
    std::string live_value;  // (overlay) what the game uses when it differs and nothing waits

    bool is_changed() const { return value != default_value; }
    bool is_pending() const { return value != value_now; }
};

struct PluginRow {
    std::string id;
    std::string name;  // the id when there is none
    std::string version;
    std::string description;
    std::int32_t group = RowGroup::yours;
    bool changes_game = false;
    bool allows_ironman = false;
    bool allows_multiplayer = false;
    Switches next;
    Switches now;
    std::vector<std::string> needs;  // required plugin ids, manifest order
    std::vector<ModuleRow> modules;
    std::vector<SettingRow> settings;  // the index is the setting's index in the schema
    bool loads = false;
    std::int32_t state = RowState::loads;
    std::string needed;                // states 2 and 3: what it waits for
    std::vector<std::string> through;  // states 2 and 3: the plugins in between
    std::string reason;                // state 4
    bool loaded_here = false;          // (overlay)
    bool failed_here = false;          // (overlay)
    std::string failure;               // (overlay)
    std::string update_version;        // from a mod: an update that waits for approval
    bool approved_next = false;
    bool approved_now = false;

    bool waits_for_approval() const {
        return state == RowState::waits_for_approval || !update_version.empty();
    }
};

struct PluginsView {
    std::vector<PluginRow> rows;  // in the host's order; ids may repeat
    std::int32_t game = GameKind::none;
};

// One change the player asked for.
struct Edit {
    std::int32_t kind = 0;  // 0 a switch, 1 a setting value
    std::string plugin;
    std::string module;      // switch edits; empty for the plugin itself
    std::int32_t scope = 0;  // switch edits: 0 on, 1 ironman, 2 multiplayer
    bool on = false;         // switch edits
    std::string key;         // setting edits
    std::string value;       // setting edits: the new value text
    std::string previous;    // setting edits: the value text for the next start before

    friend bool operator==(const Edit&, const Edit&) = default;
};

struct EditKind {
    static constexpr std::int32_t switch_ = 0;
    static constexpr std::int32_t setting = 1;
};

// What apply_edits does when the host refuses one edit of a list.
enum class OnRefusal : std::int32_t {
    stop_at_first = 0,  // the edits before it stay applied
    apply_rest = 1      // apply the rest and report the first refusal
};

struct Confirm {
    std::string title;
    std::string button;
    std::vector<std::string> lines;
    std::vector<Edit> edits;
    OnRefusal on_refusal = OnRefusal::apply_rest;
    std::function<void()> action;  // when set, runs instead of applying the edits
};

struct Filter {
    static constexpr std::uint32_t needs_attention = 1;
    static constexpr std::uint32_t changes_game = 2;
    static constexpr std::uint32_t changed_settings = 4;
    static constexpr std::uint32_t waits_next_start = 8;
    static constexpr std::uint32_t off = 16;
};

struct WhereItRuns {
    static constexpr std::int32_t off = 0;
    static constexpr std::int32_t normal = 1;
    static constexpr std::int32_t ironman = 2;
    static constexpr std::int32_t multiplayer = 3;
    static constexpr std::int32_t everywhere = 4;
};

struct ModuleGameState {
    static constexpr std::int32_t runs = 0;
    static constexpr std::int32_t off_here = 1;
    static constexpr std::int32_t off_with_plugin = 2;
    static constexpr std::int32_t kept_out_ironman = 3;
    static constexpr std::int32_t kept_out_multiplayer = 4;
};

struct ModStateAction {
    static constexpr std::int32_t none = 0;
    static constexpr std::int32_t approve = 1;
    static constexpr std::int32_t revoke = 2;
    static constexpr std::int32_t open_repository = 3;
};

// The approval state of a plugin from a mod, in its facts.
struct ModStateView {
    bool compact = false;   // an icon and a coloured headline instead of a notice box
    std::int32_t kind = 0;  // notice kind: 0 ok, 1 caution, 2 error, 3 note
    std::string headline;
    std::vector<std::string> lines;  // dimmed
    std::string approval;            // a plain line, or empty
    std::string repository;          // an https:// link, or empty
    bool can_approve = false;
    bool is_update = false;
    bool can_revoke = false;
    bool disabled = false;

    // Draws the box; the ModStateAction clicked in this frame.
    std::int32_t draw() const;
};

struct RowSummary {
    // 0 none, 1 off, 2 needs a plugin, 3 needs one not installed, 4 cannot load, 5 failed,
    // 6 waits for approval, 7 an update waits for approval, 8 kept out of ironman, 9 kept out
    // of multiplayer.
    std::int32_t label = 0;
    std::string argument;
    std::uint64_t modules_on = 0;
    std::uint64_t modules = 0;
    std::uint64_t settings = 0;
    std::uint64_t changed = 0;
    bool changes_game = false;
};

struct RowStatus {
    std::int32_t loads = 0;
    std::int32_t state = 0;
    std::string needed;
    std::vector<std::string> through;
    std::string reason;
    std::int32_t icon = 0;  // 0 ok, 1 off or kept out, 2 warning, 3 error
    RowSummary summary;
    std::uint64_t pending = 0;
    std::uint64_t changed_settings = 0;
    std::vector<std::string> needed_by;
    bool needs_attention = false;
    bool runs_here = false;
};

struct SearchHit {
    std::int32_t kind = 0;  // 0 none, 1 name or id (or empty search), 2 module, 3 setting
    std::string text;
    std::vector<std::string> modules;
    std::vector<std::string> settings;
};

struct GroupCounts {
    std::uint64_t rows = 0;
    std::uint64_t warnings = 0;
    std::uint64_t errors = 0;
    std::uint64_t waiting = 0;
};

struct ModuleGroup {
    std::string name;
    std::vector<std::size_t> modules;
    std::uint64_t on = 0;
};

struct SettingLists {
    std::vector<std::size_t> ordinary;
    std::vector<std::size_t> advanced;
};

struct TurnOnPlan {
    // A plugin to switch on and the plugin that needs it (empty for the chosen one).
    std::vector<std::pair<std::string, std::string>> turn_on;
    std::vector<std::string> missing;  // needed ids that are not installed, each once
};

struct GameFlags {
    bool ironman = false;
    bool multiplayer = false;
};

// What the tab asks of its host. Row and setting arguments index the view's rows and that
// row's settings. Called on the thread that draws.
class PluginsHost {
public:
    virtual ~PluginsHost() = default;
    virtual bool read_only() = 0;
    // Applies in order, refreshes the view and reports a refusal to the player itself.
    virtual void apply_edits(const std::vector<Edit>& edits, OnRefusal on_refusal) = 0;
    virtual bool can_switch(std::size_t row) = 0;
    virtual std::string switch_lock_reason(std::size_t row) = 0;
    // Draws the value editor in place; a value changed there is saved by the host itself.
    virtual void edit_setting(std::size_t row, std::size_t setting, bool disabled) = 0;
    // The text to show for a value text of that setting.
    virtual std::string value_text(std::size_t row, std::size_t setting,
                                   const std::string& value) = 0;
    virtual bool in_game() = 0;
    virtual bool has_header_actions(std::size_t row) = 0;
    virtual float header_actions_width(std::size_t row) = 0;
    virtual void draw_header_actions(std::size_t row) = 0;
    virtual void draw_facts(std::size_t row) = 0;
    virtual void draw_notes(std::size_t row) = 0;
    virtual bool show_empty_group(int group) = 0;
    virtual void draw_group_note(int group, const GroupCounts& counts) = 0;
};

// The tab's state between frames, one per host.
struct PluginsTab {
    std::string selected;  // row key of the selected plugin
    std::string search;
    std::uint32_t filters = 0;  // Filter bits
    std::optional<Confirm> confirm;
    bool open_popup = false;
    float switch_x = 0.0f;  // where the detail header's switch stands
    std::uint32_t chips_shown = 0;  // Filter bits of the chips the list drew last

    // Takes the confirmation over, replacing one shown, and asks for the popup.
    void open_confirm(Confirm confirm);
    void close_confirm();
    // A confirmation that lists each edit in words.
    void confirm_edits(const PluginsView& view, PluginsHost& host, std::string title,
                       std::string button, std::vector<Edit> edits);
    // The confirmation of turning a plugin on with the plugins it needs.
    void confirm_turn_on(const PluginsView& view, const TurnOnPlan& plan);

    // The tab body, once per frame: the list pane on the left, the selected plugin's detail on
    // the right; keeps a valid selection (ui/plugins_tab.h has the widgets they draw with).
    void draw(const PluginsView& view, PluginsHost& host);
    void draw_list(const PluginsView& view, PluginsHost& host);
    void draw_detail(const PluginsView& view, std::size_t index, PluginsHost& host);
    void draw_module_row(const PluginsView& view, std::size_t index, std::size_t module,
                         bool disabled, bool duplicate, PluginsHost& host);

    // Drawing, once per frame: the popup with the host's other dialogs; the two notices at the
    // top of the page, waiting first. A click in the waiting notice stores a row key.
    void draw_confirm(PluginsHost& host);
    void draw_pending(const PluginsView& view, PluginsHost& host);
    static void draw_waiting(std::string& selected, const PluginsView& view);
};

// Row keys and lookups. A key is the id, or for the n-th row of an id (n from 2) the id, "|"
// and n; it survives a rebuild of the view.
constexpr std::size_t npos = static_cast<std::size_t>(-1);
std::string row_key(const PluginsView& view, std::size_t index);
std::size_t find_row(const PluginsView& view, std::string_view key);
std::size_t index_by_id(const PluginsView& view, std::string_view id);
const PluginRow* row_by_id(const PluginsView& view, std::string_view id);
const ModuleRow* find_module(const PluginRow& row, std::string_view module);
bool first_of_id(const PluginsView& view, std::size_t index);
bool is_duplicate(const PluginsView& view, std::size_t index);
// The names of the plugins with these ids (the id where no row has it), joined with the
// separator, which the caller takes from the player's language.
std::string names_of(const PluginsView& view, const std::vector<std::string>& ids,
                     std::string_view separator);

RowStatus row_status(const PluginsView& view, const PluginRow& row);

// Search: a substring test where A-Z match a-z; every other byte must be equal.
bool contains_text(std::string_view text, std::string_view part);
SearchHit search_hit(const PluginRow& row, std::string_view text);
bool passes_filter(const PluginsView& view, const PluginRow& row, std::uint32_t bit);
bool row_matches(const PluginsView& view, const PluginRow& row, std::string_view text,
                 std::uint32_t bits);
std::uint64_t count_matching_filter(const PluginsView& view, std::uint32_t bit);
GroupCounts group_counts(const PluginsView& view, std::int32_t group);
std::uint64_t count_waiting(const PluginsView& view);

// Changes that wait for the next start.
std::uint64_t count_switch_differences(const Switches& a, const Switches& b);
std::uint64_t pending_count(const PluginRow& row);
std::uint64_t total_pending(const PluginsView& view);
std::uint64_t changed_in_module(const PluginRow& row, std::string_view module);

// Edit builders; an empty list means nothing to do.
Edit make_switch_edit(std::string plugin, std::string module, std::int32_t scope, bool on);
Edit make_setting_edit(const PluginRow& row, const SettingRow& setting, std::string value);
std::vector<Edit> switch_triple_edits(const PluginRow& row, std::string_view module,
                                      const Switches& current, const Switches& wanted);
std::vector<Edit> toggle_edits(const PluginRow& row, std::string_view module, std::int32_t scope,
                               bool on);
std::vector<Edit> where_it_runs_edits(const PluginRow& row, std::string_view module,
                                      std::int32_t choice);
std::vector<Edit> reset_setting_edits(const PluginRow& row, std::string_view key);
std::vector<Edit> reset_module_settings_edits(const PluginRow& row, std::string_view module);
std::vector<Edit> reset_plugin_edits(const PluginRow& row);
std::vector<Edit> undo_row_edits(const PluginRow& row);
std::vector<Edit> undo_edits(const PluginsView& view);

// The view as an edit leaves it, shown from the frame of the edit while its save is under way:
// the switch or the value for the next start, in every row of the plugin's id.
void show_edit(PluginsView& view, const Edit& edit);

TurnOnPlan plan_turn_on(const PluginsView& view, std::string_view id);
std::vector<Edit> turn_on_edits(const PluginsView& view, const TurnOnPlan& plan);

// Applies the edits in order through `apply_one`, which answers a refusal text (empty when
// applied): the first refusal, or empty. stop_at_first sends nothing after a refusal.
std::string apply_each(const std::vector<Edit>& edits, OnRefusal on_refusal,
                       const std::function<std::string(const Edit&)>& apply_one);

// Settings and modules in the detail.
std::vector<std::size_t> section_order(const std::vector<std::string>& sections);
std::vector<std::size_t> group_by_section(const PluginRow& row,
                                          const std::vector<std::size_t>& indices);
SettingLists split_settings(const PluginRow& row, std::string_view module);
std::vector<ModuleGroup> module_groups(const PluginRow& row);
std::int32_t module_in_game(const PluginsView& view, const PluginRow& row, const ModuleRow& module);
GameFlags kept_opt_ins(const ModuleRow& module);
std::int32_t where_it_runs(const Switches& switches);
bool allowed_in(bool allows_ironman, bool allows_multiplayer, std::int32_t choice);

// The text when it is a link that is safe to hand to the shell: "https://", a host, and only
// printable ASCII without quotes, angle brackets, backslash, caret, backquote, braces or bar.
// Otherwise empty.
std::string https_link(std::string_view text);

// Drawing: stays on the current line when a width fits into what is left of it, else starts
// a new line (at the indent, when one is given and the width fits from there).
void same_line_if_fits(float width, float indent = 0.0f);

// " · " and the part appended, the separator only after something.
void append_part(std::string& text, std::string_view part);
// The note's width when it is positive and leaves at least `minimum` of `available`, else 0.
float note_width_if_fits(float available, float note_width, float minimum);

}  // namespace trevn::ui
