/*
 * Lets a has_dlc check in a script name a plugin. The detour of the game's parse gives a
 * well-formed trevn:<id> an index in the names table, writes that index into the trigger object
 * and swaps the object's vtable for a copy whose evaluate slot looks the index up; other names go
 * on to the game. The set_session detour closes the table, and the session event opens it again
 * with the ids of the acting plugins. The set-up fills the shared ScriptState before it installs
 * the hooks, because the detour and the evaluation read the offset and the vtable copy from there.
 */
#include "has_dlc.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "script_state.h"
#include "script_symbols.hpp"
#include "trevn/trevn_control.h"
#include "trevn/trevn_game.h"

namespace trevn_script {
namespace {

constexpr uint32_t kEvaluateSlot = 6;
constexpr uint32_t kAssignSlot = 7;
constexpr uint32_t kNameInToken = 4;  // a token's text follows its id
constexpr uint32_t kStatusSize = 120;

using HasDlcAssignFn = bool (*)(void* trigger, const void* token);
using SetSessionFn = void (*)(void* root, void* session);

std::atomic<bool> g_too_many_logged{false};

// The range is half open: with base 0x1000 and size 0x200, 0x11FF is inside and 0x1200 is not.
// Without game info both are 0 and no pointer passes.
bool in_image(const void* pointer, uintptr_t base, uint32_t size) {
    const auto address = reinterpret_cast<uintptr_t>(pointer);
    return address >= base && address < base + size;
}

// Goes through the hook's original pointer; calling the hooked address would enter
// on_has_dlc_assign again.
bool call_game_assign(void* trigger, const void* token) {
    return reinterpret_cast<HasDlcAssignFn>(script_state().has_dlc_assign_hook.original)(trigger,
                                                                                         token);
}

// Ids are copied into strings, so the list does not depend on the records' pointers. An incomplete
// control table gives an empty list, which makes each name answer no.
std::vector<std::string> acting_plugins(const TrevnControlApi* control) {
    std::vector<std::string> acting;
    if (control == nullptr || control->status == nullptr || control->plugin_at == nullptr) {
        return acting;
    }
    TrevnControlStatus status{};
    status.size = kStatusSize;
    control->status(&status);
    for (uint32_t i = 0; i < status.plugin_count; ++i) {
        TrevnControlPlugin record{};
        record.size = sizeof record;
        if (control->plugin_at(i, &record) == 0) break;
        if (record.id != nullptr && record.state != nullptr &&
            std::strcmp(record.state, "loaded") == 0 && record.suspended == 0) {
            acting.emplace_back(record.id);
        }
    }
    return acting;
}

}  // namespace

bool setup_has_dlc(trevn::Host& host) {
    ScriptState& state = script_state();
    const uint64_t trigger_size = host.symbol_value(sym::has_dlc_make, "trigger_size");
    const uint64_t dlc_bits = host.symbol_value(sym::has_dlc_make, "dlc_bits");
    const uint64_t vtable_offset = host.symbol_value(sym::has_dlc_make, "dlc_vtable");
    const TrevnGameInfo* game = trevn::Host::table().game;
    const uintptr_t base = reinterpret_cast<uintptr_t>(game != nullptr ? game->image_base : nullptr);
    const uint32_t image_size = game != nullptr ? game->image_size : 0;
    const auto* vtable = reinterpret_cast<const void* const*>(base + vtable_offset);

    // The bounds come first, since the loop below reads the table. The index takes four bytes at
    // dlc_bits + 4: with dlc_bits 40 it fills 44 to 47, so the trigger must have at least 48
    // bytes.
    bool known = vtable_offset + kTriggerSlots * sizeof(void*) <= image_size &&
                 trigger_size >= dlc_bits + 8;
    for (uint32_t slot = 0; known && slot < kTriggerSlots; ++slot) {
        known = in_image(vtable[slot], base, image_size);
    }
    // The game's parse function in slot 7 confirms the class. Nothing is hooked or stored yet, so
    // a refusal leaves the game's trigger as it is.
    known = known && vtable[kAssignSlot] == host.address_of(sym::has_dlc_assign);
    if (!known) {
        host.log(TREVN_LOG_WARNING,
                 "CHasDLCTrigger is not the one this plugin knows: no plugin names in has_dlc");
        return false;
    }
    state.trigger_places.index_offset = static_cast<uint32_t>(dlc_bits + 4);
    for (uint32_t slot = 0; slot < kTriggerSlots; ++slot) {
        state.trigger_places.vtable[slot] = vtable[slot];
    }
    state.trigger_places.vtable[kEvaluateSlot] =
        reinterpret_cast<const void*>(&trevn_script_has_dlc_evaluate);

    host.hook_function(state.has_dlc_assign_hook, sym::has_dlc_assign, &on_has_dlc_assign);
    if (host.has(sym::set_session)) {
        host.hook_function(state.set_session_hook, sym::set_session, &on_set_session);
    } else {
        host.log(TREVN_LOG_WARNING,
                 "set_session is absent on this build: has_dlc keeps the previous session's "
                 "answers while a save loads");
    }
    host.subscribe("trevn-game.session", [](const void* payload) { on_session(payload); });
    // Release pairs with the acquire load in has_dlc_summary.
    state.has_dlc_active.store(true, std::memory_order_release);
    return true;
}

bool on_has_dlc_assign(void* trigger, const void* token) {
    const char* name = token != nullptr ? static_cast<const char*>(token) + kNameInToken : nullptr;
    const std::string_view id = parse_plugin_name(name);
    if (id.empty()) return call_game_assign(trigger, token);
    ScriptState& state = script_state();
    int index = -1;
    // The lock and the log can throw, and no exception may pass into the game's parser; a failed
    // lookup falls back to the game's own parse.
    try {
        index = state.names.find_or_add(id);
        if (index < 0 && !g_too_many_logged.exchange(true)) {
            // The 6 added to the id's size is the prefix "trevn:", so the log shows the whole
            // name: an id of 3 bytes copies 9.
            trevn::Host{}.log(TREVN_LOG_WARNING,
                              "has_dlc: more than {} plugin names; {} is left to the game, which "
                              "answers false",
                              PluginNames::kMaxNames, std::string(name, id.size() + 6));
        }
    } catch (...) {
        index = -1;
    }
    if (index < 0) return call_game_assign(trigger, token);
    auto* bytes = static_cast<uint8_t*>(trigger);
    const int32_t stored = index;
    // The index goes in before the vtable, so an object of the plugin's class already has an index
    // to evaluate. The game's parse is not run for it.
    std::memcpy(bytes + state.trigger_places.index_offset, &stored, sizeof stored);
    const void* vtable = state.trigger_places.vtable.data();
    std::memcpy(bytes, &vtable, sizeof vtable);
    return true;
}

void on_set_session(void* root, void* session) {
    ScriptState& state = script_state();
    // Closing comes before the game's function, so a trigger evaluated during the load does not
    // get the previous session's answer.
    try {
        state.names.close();
    } catch (...) {
        // A lock that failed leaves the answers as they were.
    }
    reinterpret_cast<SetSessionFn>(state.set_session_hook.original)(root, session);
}

void on_session(const void* payload) {
    ScriptState& state = script_state();
    TrevnGameSession session{};
    if (payload != nullptr) {
        // The payload begins with its own size. Copying the smaller of the two sizes leaves the
        // fields a shorter payload lacks at zero and cuts a longer one.
        uint32_t size = 0;
        std::memcpy(&size, payload, sizeof size);
        std::memcpy(&session, payload, size < sizeof session ? size : sizeof session);
    }
    const bool single_player_start =
        session.change == TREVN_GAME_SESSION_STARTED && session.multiplayer == 0;
    // Both are read before open_session, which clears the closed state and sets the count back to
    // 0.
    const bool was_closed = state.names.closed();
    const uint64_t closed_answers = state.names.closed_answers();
    std::vector<std::string> acting;
    if (single_player_start) acting = acting_plugins(state.control);
    state.names.open_session(single_player_start, std::move(acting));

    const uint32_t count = state.names.count();
    if (count == 0) return;
    const trevn::Host host;
    if (was_closed) {
        host.log(TREVN_LOG_INFO, "has_dlc while the session loaded: {} answer(s), all no",
                 closed_answers);
    }
    std::string list;
    for (uint32_t i = 0; i < count; ++i) {
        if (i != 0) list += ", ";
        list += state.names.id(i);
        list += state.names.answer(i) == kAnswerYes ? " yes" : " no";
    }
    const char* what = session.change != TREVN_GAME_SESSION_STARTED ? "menu"
                       : session.multiplayer != 0                   ? "multiplayer session"
                                                                    : "session";
    host.log(TREVN_LOG_INFO, "has_dlc for this {}: {}", what, list);
}

std::string has_dlc_summary() {
    ScriptState& state = script_state();
    if (!state.has_dlc_active.load(std::memory_order_acquire)) {
        return "has_dlc for plugins: not on this build";
    }
    const uint32_t count = state.names.count();
    if (count == 0) return "has_dlc for plugins: no name parsed";
    std::string text = "has_dlc for plugins: ";
    for (uint32_t i = 0; i < count; ++i) {
        if (i != 0) text += ", ";
        text += state.names.id(i) + " " + std::to_string(state.names.uses(i));
    }
    return text;
}

}  // namespace trevn_script

extern "C" bool trevn_script_has_dlc_evaluate(void* self, void*, void*, void*) {
    using namespace trevn_script;
    // The index is the one on_has_dlc_assign stored at this offset; PluginNames::evaluate checks
    // its range.
    ScriptState& state = script_state();
    int32_t index = -1;
    std::memcpy(&index, static_cast<const uint8_t*>(self) + state.trigger_places.index_offset,
                sizeof index);
    return state.names.evaluate(index);
}
