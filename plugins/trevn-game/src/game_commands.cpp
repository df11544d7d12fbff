/*
 * Carries out plugins' commands by calling the game's own functions. register_commands_service
 * turns symbols into the addresses, sizes and offsets of plugin.commands and then offers the
 * service; each call of run makes a short-lived GameCommands over that layout and hands it to
 * run_command. open_session has to succeed first, since it finds the session pointers that
 * posting, the option search and the speed use. Posted commands are built in memory from the
 * game's allocator and go to post or destroy_command, while event options and area toggles call
 * the game directly. Every call into the game has a flag in plugin.command_calls that outlives the
 * run, so a function that faulted stays off.
 */
#include "game_commands.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <new>
#include <string>

#include "command_units.h"
#include "game_calls.h"
#include "game_memory.h"
#include "game_plugin.h"
#include "game_symbols.hpp"
#include "trevn/trevn_control.h"
#include "world_memory.h"
#include "world_readers.h"
#include "world_service.h"

namespace trevn_game {
namespace {

// The first two caps end the walks in find_option if a list of the game loops or never reaches
// null; a popup or button beyond them counts as not found.
constexpr uint32_t kMaxPopups = 1000;
constexpr uint32_t kMaxButtons = 256;
constexpr uint32_t kDisabledButton = 3;

// The game's list of units a merge command takes: one node per unit and the list's head.
struct MergeNode {
    // The game's merge constructor reads nodes and list by their place in memory, so no field may
    // be moved, added or dropped, the unused ones included.
    void* unit;
    MergeNode* previous;
    MergeNode* next;
    uint64_t unused;
};
struct MergeList {
    MergeNode* first;
    MergeNode* last;
    int32_t count;
    int32_t unused;
    uint64_t unused_too;
};
static_assert(sizeof(MergeNode) == 32);

// trevn.control's plugin_of: found on first use and kept once found (run may be called from
// any thread; its checks come before the frame test).
const TrevnControlApi* control_table() {
    static std::atomic<const TrevnControlApi*> table{nullptr};
    const TrevnControlApi* kept = table.load();
    if (kept == nullptr) {
        const auto* found =
            static_cast<const TrevnControlApi*>(trevn::Host{}.get_service("trevn.control", 1));
        // A missing or too small table is not kept, so the next call looks again and finds a
        // service registered later.
        if (found != nullptr && found->size >= 168) table.store(kept = found);
    }
    return kept;
}

// What the log says a switched-off function stops.
constexpr const char* kPostedTypes =
    "trevn-game.commands' drill, merge, split, speed, explore and move";

// One object serves one run: the references lead to state that outlives it, while the session
// addresses found by open_session are good for this run only.
class GameCommands final : public CommandBackend {
public:
    explicit GameCommands(GamePlugin& plugin)
        : plugin_(plugin),
          layout_(plugin.commands),
          world_(plugin.world),
          calls_(plugin.command_calls) {}

    bool caller_flags(TrevnPlugin* caller, bool* gameplay, bool* suspended) override {
        const TrevnControlApi* control = caller != nullptr ? control_table() : nullptr;
        if (control == nullptr) return false;
        TrevnControlPlugin record{};
        record.size = sizeof record;
        if (control->plugin_of(caller, &record) == 0) return false;
        *gameplay = record.affects_gameplay != 0;
        *suspended = record.suspended != 0;
        return true;
    }

    bool supports(uint32_t type) override {
        // A pointer in the layout is set only when all symbols of its group were found, so testing
        // one member speaks for the group: speed_up also stands for speed_down and speed_admin.
        // Commands that name a unit need readable unit data as well; event options and speed do
        // not.
        const bool units = command_units_readable(world_);
        switch (type) {
            case TREVN_GAME_COMMAND_DRILL:
                return units && layout_.drill != nullptr;
            case TREVN_GAME_COMMAND_MERGE:
                return units && layout_.merge != nullptr;
            case TREVN_GAME_COMMAND_SPLIT:
                return units && layout_.split != nullptr;
            case TREVN_GAME_COMMAND_EVENT_OPTION:
                return layout_.option_selected != nullptr;
            case TREVN_GAME_COMMAND_SPEED:
                return layout_.speed_up != nullptr;
            case TREVN_GAME_COMMAND_EXPLORE:
                return units && layout_.explore != nullptr;
            case TREVN_GAME_COMMAND_MOVE:
                return units && layout_.move != nullptr;
            case TREVN_GAME_COMMAND_SIEGE_AREA:
                return units && layout_.siege_toggle != nullptr;
            case TREVN_GAME_COMMAND_SUPPRESSION_AREA:
                return units && layout_.suppress_toggle != nullptr;
            default:
                return false;
        }
    }

    bool open_session() override {
        if (!world_readable()) return false;
        uint64_t root = 0, game = 0;
        const GameLayout& layout = plugin_.layout;
        // Follows root, session object, game and session in turn, each read only once the one
        // before is known not to be null. After a false answer the members may be half filled and
        // must not be used.
        if (!read_value(reinterpret_cast<uintptr_t>(layout.root), root) || root == 0 ||
            !read_value(root + layout.session, in_game_) || in_game_ == 0) {
            return false;
        }
        uint64_t vtable = 0;
        // The same slot of the root holds the front end while no game is loaded, so the vtable has
        // to match before any offset of an in-game object is applied.
        if (!read_value(in_game_, vtable) ||
            vtable != reinterpret_cast<uintptr_t>(layout.session_vtable)) {
            return false;
        }
        root_ = root;
        // Two layouts are at work here: layout.session above is an offset in the root,
        // layout_.session one in the game object.
        return read_value(in_game_ + layout_.game, game) && game != 0 &&
               read_value(game + layout_.session, session_) && session_ != 0;
    }

    bool hotjoin() override {
        // Starts as 1 and a failed read answers true, so a flag that cannot be read counts as a
        // join in progress.
        uint8_t joining = 1;
        return !read_value(session_ + layout_.hotjoin, joining) || joining != 0;
    }

    uint64_t frame_count() override { return plugin_.frame.frame_in_work; }

    TrevnResult find_unit(const TrevnGameUnitRef* ref, ResolvedUnit* out) override {
        uint32_t played = 0;
        if (const TrevnResult found = read_player_tag(world_, played); found != TREVN_OK) {
            return found;
        }
        char tag[4] = {};
        // Copies three of the four bytes, so the last stays 0 and ends the string for strlen
        // below. The caller's tag may be in lower case: \"abc\" matches a player whose tag is
        // \"ABC\".
        std::memcpy(tag, &played, 3);
        for (int i = 0; i < 3; ++i) {
            const char c = ref->tag[i];
            const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
            if (upper != tag[i]) return TREVN_ERROR_NOT_FOUND;  // only the player's own units
        }
        return find_command_unit(world_, std::string_view(tag, std::strlen(tag)), ref->unit, *out);
    }

    void* make_drill(const ResolvedUnit* unit) override {
        return build(layout_.drill_size, calls_.drill, "drill command's constructor",
                     "trevn-game.commands' drill", [&](void* memory) {
                         return layout_.drill(memory, unit->unit, layout_.drill_reason);
                     });
    }

    void* make_split(const ResolvedUnit* unit, int32_t count) override {
        return build(layout_.split_size, calls_.split, "split command's constructor",
                     "trevn-game.commands' split",
                     [&](void* memory) { return layout_.split(memory, unit->unit, count); });
    }

    void* make_merge(const std::vector<ResolvedUnit>& units) override {
        // Sized once before any address is taken, because the nodes point at each other and
        // growing the vector would move them. Three units give 0, 1, 2 linked both ways, with null
        // before the first and after the last.
        std::vector<MergeNode> nodes(units.size());
        for (size_t i = 0; i < units.size(); ++i) {
            nodes[i] = {units[i].unit, i > 0 ? &nodes[i - 1] : nullptr,
                        i + 1 < units.size() ? &nodes[i + 1] : nullptr, 0};
        }
        // front() and back() need at least one node, so `units` must not be empty.
        MergeList list{&nodes.front(), &nodes.back(), static_cast<int32_t>(nodes.size()), 0, 0};
        // The constructor copies what it needs: the nodes are ours and go with this call.
        return build(layout_.merge_size, calls_.merge, "merge command's constructor",
                     "trevn-game.commands' merge",
                     [&](void* memory) { return layout_.merge(memory, &list); });
    }

    // A post that faults may have handed the command to the game already.
    bool post(void* command) override {
        // False covers both a refusal by the game and a fault. Only a fault sets calls_.post, so
        // switched_off tells the two apart afterwards.
        bool taken = false;
        auto call = [&] { taken = layout_.post(reinterpret_cast<void*>(session_), command); };
        return call_game_once(calls_.post, "command post function", kPostedTypes, call) && taken;
    }

    void destroy_command(void* command) override {
        auto call = [&] {
            using Destructor = void* (*)(void*, uint32_t);
            // The first virtual slot is called as a deleting destructor. In the Microsoft C++ ABI
            // its second argument is a set of flags, and 1 asks it to free the memory too, so the
            // command is gone after this call.
            const auto* vtable = *static_cast<Destructor* const*>(command);
            vtable[0](command, 1);
        };
        call_game_once(calls_.destroy, "command destructor", kPostedTypes, call);
    }

    TrevnResult find_option(uint32_t pending, int32_t option, OptionState* out) override {
        // Finds the event window with this pending id first, then the button of the option in it.
        // An unreadable list node ends the search with an error, while a popup that cannot be read
        // is just passed over. TREVN_OK only means that the window was found: `found` says whether
        // the option was.
        uint64_t node = 0;
        if (!read_value(in_game_ + layout_.popup_head, node)) return TREVN_ERROR_INTERNAL;
        uint64_t window = 0;
        for (uint32_t i = 0; node != 0 && i < kMaxPopups; ++i) {
            uint64_t popup = 0, vtable = 0;
            uint32_t id = 0;
            if (!read_value(node, popup)) return TREVN_ERROR_INTERNAL;
            // The vtable comes before the id, since the offset of the pending id holds only in an
            // event window.
            if (popup != 0 && read_value(popup, vtable) && vtable == layout_.event_window_vtable &&
                read_value(popup + layout_.window_pending, id) && id == pending) {
                window = popup;
                break;
            }
            if (!read_value(node + layout_.node_next, node)) return TREVN_ERROR_INTERNAL;
        }
        if (window == 0) return TREVN_ERROR_NOT_FOUND;
        OptionState state;
        state.window = reinterpret_cast<void*>(window);
        uint8_t keep_alive = 0;
        uint64_t button = 0;
        if (!read_value(window + layout_.keep_alive, keep_alive) ||
            !read_value(window + layout_.buttons, button)) {
            return TREVN_ERROR_INTERNAL;
        }
        state.keep_alive = keep_alive != 0;
        for (uint32_t i = 0; button != 0 && i < kMaxButtons; ++i) {
            std::string name;
            // option_number answers -1 for a name without a number, so the option asked for must
            // be 0 or more.
            if (read_game_string(button + layout_.button_name, name) && !name.empty() &&
                name.size() <= 64 && option_number(name.data(), name.size()) == option) {
                // Starts as disabled, so a button whose state cannot be read is found but not
                // enabled.
                uint32_t button_state = kDisabledButton;
                state.found = true;
                state.enabled = read_value(button + layout_.button_state, button_state) &&
                                button_state != kDisabledButton;
                break;
            }
            if (!read_value(button + layout_.button_next, button)) return TREVN_ERROR_INTERNAL;
        }
        *out = state;
        return TREVN_OK;
    }

    bool can_post() override {
        // Needs a server and at least one of the two flags set; a failed read of any of them
        // counts as no.
        uint64_t server = 0;
        uint8_t single = 0, window = 0;
        return read_value(session_ + layout_.server, server) && server != 0 &&
               read_value(session_ + layout_.single_player, single) &&
               read_value(session_ + layout_.posting_window, window) &&
               (single != 0 || window != 0);
    }

    void select_option(const OptionState* state, int32_t option) override {
        // Gives no answer: after a fault only switched_off tells that the option was not carried
        // through. The window must come from find_option in the same run, as the game may close it
        // later.
        auto call = [&] { layout_.option_selected(state->window, option); };
        call_game_once(calls_.option_selected, "option_selected",
                       "trevn-game.commands' event option", call);
    }

    bool speed_state(int32_t* speed, bool* may_change) override {
        // The game's index counts from 0 and the answer from 1: index 4 is told as speed 5.
        int32_t index = 0;
        uint64_t menu = 0;
        if (root_ == 0 || in_game_ == 0 || !read_value(root_ + layout_.root_speed, index) ||
            !read_value(in_game_ + layout_.menu, menu)) {
            return false;
        }
        // Starts as shown, so a menu that exists but cannot be read counts as open and forbids the
        // change; no menu at all counts as closed.
        uint8_t shown = 1;
        const bool menu_closed =
            menu == 0 || (read_value(menu + layout_.menu_shown, shown) && shown == 0);
        bool admin = false;
        auto call = [&] { admin = layout_.speed_admin(reinterpret_cast<void*>(session_)); };
        if (!call_game_once(calls_.speed_admin, "speed_admin", "trevn-game.commands' speed",
                            call)) {
            return false;
        }
        *speed = index + 1;
        *may_change = menu_closed && admin;
        return true;
    }

    void* make_speed(bool up) override {
        // Each direction has its own size and fault flag, though switched_off reports the whole
        // speed command as off once either has faulted.
        return build(up ? layout_.speed_up_size : layout_.speed_down_size,
                     up ? calls_.speed_up : calls_.speed_down,
                     up ? "speed-up command's constructor" : "speed-down command's constructor",
                     "trevn-game.commands' speed", [&](void* memory) {
                         return up ? layout_.speed_up(memory) : layout_.speed_down(memory);
                     });
    }

    void* make_explore(const ResolvedUnit* unit, uint32_t mission, int32_t target) override {
        return build(layout_.explore_size, calls_.explore, "explore command's constructor",
                     "trevn-game.commands' explore", [&](void* memory) {
                         // The game's constructor takes the target before the mission, the reverse
                         // of this method's order; both are integers, so a swap would compile.
                         return layout_.explore(memory, unit->unit, layout_.explore_reason, target,
                                                mission);
                     });
    }

    void* make_move(const ResolvedUnit* unit, int32_t province, bool clear_previous) override {
        return build(layout_.move_size, calls_.move, "move command's constructor",
                     "trevn-game.commands' move", [&](void* memory) {
                         return layout_.move(memory, unit->unit, province, clear_previous, false,
                                             true, false);
                     });
    }

    bool command_valid(void* command) override {
        bool valid = false;
        auto call = [&] {
            using Test = bool (*)(void*);
            // is_valid is an offset in bytes and not a slot number, hence the byte pointer: an
            // offset of 24 is the fourth 8-byte slot. A fault counts as not valid.
            const auto* vtable = *static_cast<const uint8_t* const*>(command);
            valid = (*reinterpret_cast<const Test*>(vtable + layout_.is_valid))(command);
        };
        return call_game_once(calls_.is_valid, "move command's validity test",
                              "trevn-game.commands' move", call) &&
               valid;
    }

    bool province_valid(int32_t province) override {
        // With a count of 100 the provinces 1 to 99 pass, 0 and 100 do not. The test for a
        // positive number comes first, as the cast would turn -1 into a huge value.
        return province > 0 && static_cast<uint32_t>(province) < count_provinces(world_);
    }

    TrevnResult province_area(int32_t province, void** area) override {
        uint64_t found = 0;
        const TrevnResult result =
            province_pointer(world_, province, layout_.static_part, layout_.area, found);
        if (result == TREVN_OK) *area = reinterpret_cast<void*>(found);
        return result;
    }

    bool toggle_area(uint32_t type, const ResolvedUnit* unit, void* area) override {
        bool done = false;
        // Any type but the siege area is taken for the suppression area, so callers pass only
        // these two. Both act at once, with no command to build or post, and false means refused
        // or faulted.
        if (type == TREVN_GAME_COMMAND_SIEGE_AREA) {
            auto call = [&] { done = layout_.siege_toggle(unit->unit, area); };
            return call_game_once(calls_.siege_toggle, "siege_toggle_area",
                                  "trevn-game.commands' siege area", call) &&
                   done;
        }
        auto call = [&] { done = layout_.suppress_toggle(unit->unit, area, nullptr, true); };
        return call_game_once(calls_.suppress_toggle, "suppress_toggle_area",
                              "trevn-game.commands' suppression area", call) &&
               done;
    }

    bool switched_off(uint32_t type) override {
        const auto off = [](const std::atomic<bool>& call) { return call.load(); };
        // The allocator, post and the destructor are shared by all commands that are built and
        // posted, so a fault in one of them stops every such type. Event options and the two areas
        // use none of them and go on working.
        const bool posted = off(calls_.allocate) || off(calls_.post) || off(calls_.destroy);
        switch (type) {
            case TREVN_GAME_COMMAND_DRILL:
                return posted || off(calls_.drill);
            case TREVN_GAME_COMMAND_MERGE:
                return posted || off(calls_.merge);
            case TREVN_GAME_COMMAND_SPLIT:
                return posted || off(calls_.split);
            case TREVN_GAME_COMMAND_EVENT_OPTION:
                return off(calls_.option_selected);
            case TREVN_GAME_COMMAND_SPEED:
                return posted || off(calls_.speed_admin) || off(calls_.speed_up) ||
                       off(calls_.speed_down);
            case TREVN_GAME_COMMAND_EXPLORE:
                return posted || off(calls_.explore);
            case TREVN_GAME_COMMAND_MOVE:
                return posted || off(calls_.move) || off(calls_.is_valid);
            case TREVN_GAME_COMMAND_SIEGE_AREA:
                return off(calls_.siege_toggle);
            case TREVN_GAME_COMMAND_SUPPRESSION_AREA:
                return off(calls_.suppress_toggle);
            default:
                return false;
        }
    }

private:
    // The game's allocator, then the type's constructor; null when the allocator answers
    // null or either faults. Memory whose constructor faulted is left to leak: the object
    // may be half built.
    template <class Construct>
    void* build(uint32_t size, std::atomic<bool>& constructor_off, const char* constructor,
                const char* operation, Construct construct) {
        void* memory = nullptr;
        auto allocate = [&] { memory = layout_.allocate(size); };
        // An allocator that answers null without a fault is not switched off, so a later command
        // tries it again.
        if (!call_game_once(calls_.allocate, "command allocator", kPostedTypes, allocate) ||
            memory == nullptr) {
            return nullptr;
        }
        void* command = nullptr;
        auto call = [&] { command = construct(memory); };
        if (!call_game_once(constructor_off, constructor, operation, call)) return nullptr;
        // A constructor that ran to its end but answered null still leaves its object in the
        // block, so the block is the command.
        return command != nullptr ? command : memory;
    }

    GamePlugin& plugin_;
    const CommandLayout& layout_;
    const WorldLayout& world_;
    CommandCalls& calls_;
    // All three are 0 until open_session fills them: root_ once the in-game object is recognised,
    // in_game_ for the popup list and the menu, session_ for posting and the session's flags.
    uint64_t root_ = 0;
    uint64_t in_game_ = 0;
    uint64_t session_ = 0;
};

TrevnResult run(TrevnPlugin* caller, const TrevnGameCommand* command,
                TrevnGameCommandResult* result) {
    // Running out of memory becomes a result code here instead of an exception thrown into the
    // calling plugin. The budget lives in the plugin, so it counts across runs.
    try {
        GamePlugin& plugin = game_plugin();
        GameCommands backend(plugin);
        return run_command(plugin.command_budget, backend, caller, command, result);
    } catch (const std::bad_alloc&) {
        return TREVN_ERROR_OUT_OF_MEMORY;
    }
}

// Static, because the host keeps being asked for this address long after registration has
// returned.
constexpr TrevnGameCommandsApi kCommandsApi = {sizeof(TrevnGameCommandsApi), run};

template <class Fn>
Fn* function_of(const trevn::Host& host, const auto& symbol) {
    // Nothing checks the signature given as Fn against the game's function; a wrong parameter list
    // would compile and fail only when called.
    return reinterpret_cast<Fn*>(host.address_of(symbol));
}

uint32_t value_of(const trevn::Host& host, const auto& symbol, const char* value) {
    return static_cast<uint32_t>(host.symbol_value(symbol, value));
}

const char* yes(bool present) {
    return present ? "yes" : "absent";
}

}  // namespace

// Reads the number after the last underscore: \"a_b_12\" gives 12. No underscore, nothing after it
// or anything but digits there gives -1, so \"a_1b\" is no option and neither is \"a_\".
int32_t option_number(const char* name, size_t length) {
    size_t underscore = length;
    for (size_t i = 0; i < length; ++i) {
        if (name[i] == '_') underscore = i;
    }
    if (underscore == length || underscore + 1 == length) return -1;
    int64_t value = 0;
    for (size_t i = underscore + 1; i < length; ++i) {
        if (name[i] < '0' || name[i] > '9') return -1;
        value = value * 10 + (name[i] - '0');
        // Checked after each digit, so a long row of digits ends here before it can overflow:
        // 100000 is still taken, 100001 is not.
        if (value > 100000) return -1;
    }
    return static_cast<int32_t>(value);
}

const TrevnGameCommandsApi& commands_api() {
    return kCommandsApi;
}

void register_commands_service(trevn::Host& host) {
    namespace s = sym;
    GamePlugin& plugin = game_plugin();
    // Every command needs these four symbols or the world's data, so without them plugin.commands
    // stays as it is and nothing is registered.
    if (!plugin.world_registered || !host.has(s::command_post) || !host.has(s::command_new) ||
        !host.has(s::hotjoin_flag) || !host.has(s::drill_button)) {
        host.log(TREVN_LOG_INFO, "the commands' symbols are absent on this build: no service {}",
                 kCommandsService);
        return;
    }
    CommandLayout layout;
    layout.post = function_of<bool(void*, void*)>(host, s::command_post);
    layout.allocate = function_of<void*(uint64_t)>(host, s::command_new);
    // These two offsets are the one way open_session goes from the in-game object to the session.
    // Groups below that have their own offset for the first step are compared with it.
    layout.game = value_of(host, s::drill_button, "game");
    layout.session = value_of(host, s::drill_button, "session");
    layout.hotjoin = value_of(host, s::hotjoin_flag, "hotjoin");

    // Each group is filled only when all it needs is there; otherwise its pointer stays null and
    // supports answers no for that command alone.
    if (host.has(s::drill_command) && host.has(s::drill_reason)) {
        layout.drill = function_of<void*(void*, void*, uint8_t)>(host, s::drill_command);
        layout.drill_size = value_of(host, s::drill_button, "size");
        layout.drill_reason = static_cast<uint8_t>(value_of(host, s::drill_reason, "reason"));
    }
    if (host.has(s::split_command) && host.has(s::split_button) &&
        command_units_readable(plugin.world)) {
        const RegimentList regiments = world_regiment_list(plugin.world);
        const uint32_t subunits = value_of(host, s::split_button, "subunits");
        const uint32_t subunits_end = value_of(host, s::split_button, "subunits_end");
        // The regiments counted through trevn-game.world must be those the game's split works on,
        // or a count checked against one list would be applied to another.
        if (subunits == regiments.begin && subunits_end == regiments.end) {
            layout.split = function_of<void*(void*, void*, int32_t)>(host, s::split_command);
            layout.split_size = value_of(host, s::split_button, "size");
        } else {
            host.log(TREVN_LOG_WARNING,
                     "the split button reads other regiments than trevn-game.world: no SPLIT");
        }
    }
    if (host.has(s::merge_command) && host.has(s::merge_button)) {
        layout.merge = function_of<void*(void*, void*)>(host, s::merge_command);
        layout.merge_size = value_of(host, s::merge_button, "size");
    }
    // One group, since find_option needs all of these offsets to get from the popup list to a
    // button's state.
    if (host.has(s::option_selected) && host.has(s::option_window) && host.has(s::option_click) &&
        host.has(s::button_state) && host.has(s::event_window) && host.has(s::popup_list_tail) &&
        host.has(s::popup_list_append)) {
        layout.option_selected = function_of<void(void*, int32_t)>(host, s::option_selected);
        // The symbol's value is relative to the loaded image, so the base is added to get the
        // address find_option compares with. It is kept at full width, not cut to 32 bits by
        // value_of.
        layout.event_window_vtable =
            plugin.layout.image_base + host.symbol_value(s::event_window, "vtable");
        // The symbol gives the offset of the list's tail; the head is the 8-byte pointer just
        // before it, so a tail at 72 means a head at 64.
        layout.popup_head = value_of(host, s::popup_list_tail, "tail") - 8;
        layout.node_next = value_of(host, s::popup_list_append, "node_next");
        layout.window_pending = value_of(host, s::option_window, "pending");
        layout.keep_alive = value_of(host, s::option_click, "keep_alive");
        layout.buttons = value_of(host, s::option_click, "buttons");
        layout.button_next = value_of(host, s::option_click, "next");
        layout.button_name = value_of(host, s::option_click, "name");
        layout.button_state = value_of(host, s::button_state, "state");
    }
    if (host.has(s::speed_up_command) && host.has(s::speed_down_command) &&
        host.has(s::speed_value) && host.has(s::speed_admin) && host.has(s::speed_button) &&
        host.has(s::speed_down_button)) {
        // speed_state reads the menu and the session through the object open_session found, so the
        // button's offsets can be used only if it takes the same way.
        if (value_of(host, s::speed_button, "game") == layout.game) {
            layout.speed_up = function_of<void*(void*)>(host, s::speed_up_command);
            layout.speed_down = function_of<void*(void*)>(host, s::speed_down_command);
            layout.speed_admin = function_of<bool(void*)>(host, s::speed_admin);
            layout.speed_up_size = value_of(host, s::speed_button, "size");
            layout.speed_down_size = value_of(host, s::speed_down_button, "size");
            layout.root_speed = value_of(host, s::speed_value, "speed");
            layout.menu = value_of(host, s::speed_button, "menu");
            layout.menu_shown = value_of(host, s::speed_button, "menu_shown");
        } else {
            host.log(TREVN_LOG_WARNING,
                     "the speed buttons reach the session another way than the unit panel: no "
                     "SPEED");
        }
    }
    if (host.has(s::explore_command) && host.has(s::explore_land_reason) &&
        host.has(s::explore_button)) {
        if (value_of(host, s::explore_button, "game") == layout.game) {
            layout.explore = function_of<void*(void*, void*, uint8_t, int32_t, uint32_t)>(
                host, s::explore_command);
            layout.explore_size = value_of(host, s::explore_button, "size");
            layout.explore_reason =
                static_cast<uint8_t>(value_of(host, s::explore_land_reason, "reason"));
        } else {
            host.log(TREVN_LOG_WARNING,
                     "the explore button reaches the session another way than the unit panel: "
                     "no EXPLORE");
        }
    }
    // Both toggles are set together or not at all, with the two offsets province_area needs, which
    // is why the log below tests only one of them.
    if (host.has(s::siege_toggle_area) && host.has(s::suppress_toggle_area) &&
        host.has(s::province_map_area)) {
        layout.siege_toggle = function_of<bool(void*, void*)>(host, s::siege_toggle_area);
        layout.suppress_toggle =
            function_of<bool(void*, void*, const char*, bool)>(host, s::suppress_toggle_area);
        layout.static_part = value_of(host, s::province_map_area, "static_part");
        layout.area = value_of(host, s::province_map_area, "area");
    }
    if (host.has(s::move_command) && host.has(s::move_site)) {
        layout.move = function_of<void*(void*, void*, int32_t, bool, bool, bool, bool)>(
            host, s::move_command);
        layout.move_size = value_of(host, s::move_site, "size");
        layout.is_valid = value_of(host, s::move_site, "is_valid");
    }
    // Needs no test of its own, as the function has already returned if command_post is absent.
    layout.server = value_of(host, s::command_post, "server");
    layout.single_player = value_of(host, s::command_post, "dummy");
    layout.posting_window = value_of(host, s::command_post, "allowed");
    // Stored before the service is registered, so a caller that gets the table finds the layout
    // filled.
    plugin.commands = layout;

    // All three versions share one table, so a plugin asking for an older version gets the same
    // entry.
    for (uint32_t version = 1; version <= 3; ++version) {
        host.register_service(kCommandsService, version, &kCommandsApi);
    }
    // Takes the same conditions as supports, so the log line matches what the service will answer.
    const bool units = command_units_readable(plugin.world);
    host.log(TREVN_LOG_INFO,
             "service {} v1 to v{}: drill {}, merge {}, split {}, event option {}, speed {}, "
             "explore {}, move {}, areas {}",
             kCommandsService, 3, yes(units && layout.drill != nullptr),
             yes(units && layout.merge != nullptr), yes(units && layout.split != nullptr),
             yes(layout.option_selected != nullptr), yes(layout.speed_up != nullptr),
             yes(units && layout.explore != nullptr), yes(units && layout.move != nullptr),
             yes(units && layout.siege_toggle != nullptr));
}

}  // namespace trevn_game
