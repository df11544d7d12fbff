/*
 * Makes a key registered by a plugin work as an effect in the game's scripts. The set-up copies
 * the game's effect vtable, puts its own functions in four slots and hooks the member reader. When
 * the reader meets a registered key, the detour builds an object with that vtable, stores the
 * registration's index and the value text in it and appends it to the container's children. The
 * describe and execute slots later find the registration through that index and call the plugin,
 * catching what it throws. The detour and the slots read their offsets and functions from the
 * shared effect_places, so setup_effects must have filled it first.
 */
#include "plugin_effects.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "plugins/common/game_text.h"
#include "script_state.h"
#include "script_symbols.hpp"

namespace trevn_script {
namespace {

// Vtable positions count from 0. The assign slot is not among them, because setup_effects works it
// out from a symbol value.
constexpr uint32_t kReadMemberSlot = 4;
constexpr uint32_t kDestroySlot = 0;
constexpr uint32_t kDescribeSlot = 13;
constexpr uint32_t kExecuteSlot = 15;
constexpr uint32_t kTokenText = 4;
constexpr uint32_t kCallKind = 12;
constexpr size_t kTagValid = 7;  // a tag's valid byte follows its text
constexpr size_t kMaxTag = 3;
// The first refused length: 255 bytes pass and 256 do not.
constexpr size_t kLongValue = 256;

using ReadMemberFn = void (*)(void* effect, void* reader, int token);
using AssignFn = bool (*)(void* effect, const void* token);

constexpr const char* kOruTextService = "oru.text";
struct OruTextApi {
    uint64_t size;
    int (*utf8)(void);
};
// The table's size field tells which slots it has. The size and one function pointer take 8 + 8 =
// 16 bytes, so utf8 may be read from 16 on.
constexpr uint64_t kOruTableWithSlot1 = 16;

const uint8_t* bytes_of(const void* pointer) {
    return static_cast<const uint8_t*>(pointer);
}

// Copies the bytes instead of casting the pointer, so the offset need not be aligned for T and no
// aliasing rule is broken.
template <class T>
T read_at(const void* object, size_t offset) {
    T value{};
    std::memcpy(&value, bytes_of(object) + offset, sizeof value);
    return value;
}

const char* token_text(const void* token) {
    return reinterpret_cast<const char*>(bytes_of(token) + kTokenText);
}

// Null for an index outside the registry. The index is read as signed, so a negative one is
// refused before the cast could turn it into a large number.
const RegisteredEffect* registration_of(const void* effect) {
    const auto index = read_at<int32_t>(effect, kEffectIndex);
    const EffectRegistry& registry = script_state().effects;
    if (index < 0 || static_cast<uint32_t>(index) >= registry.count()) return nullptr;
    return &registry.at(static_cast<uint32_t>(index));
}

// The bit stands for one kind of problem, so first_problem can tell different problems of the same
// key apart when it decides whether to log.
void note_effect_problem(uint32_t index, uint32_t bit, const char* reason) {
    ScriptState& state = script_state();
    if (!state.effects.first_problem(index, bit)) return;
    trevn::Host{}.log(TREVN_LOG_WARNING,
                      "{}: {}; the game reads it as its own (an unknown effect is skipped with a "
                      "line in error.log)",
                      state.effects.at(index).key, reason);
}

void note_callback_threw(uint32_t index, uint32_t bit, const char* function) {
    ScriptState& state = script_state();
    if (!state.effects.first_problem(index, bit)) return;
    trevn::Host{}.log(TREVN_LOG_WARNING,
                      "{}: the plugin's {} threw a C++ exception; the game goes on without it "
                      "(logged once)",
                      state.effects.at(index).key, function);
}

// Whether the registration's plugin may be called: a suspended one quietly not; one that is
// not loaded (its load failed after it registered) not, with one warning per key.
bool owner_may_run(uint32_t index, const RegisteredEffect& effect) {
    ScriptState& state = script_state();
    const OwnerStatus status = owner_status(state.control, effect.owner);
    if (status == OwnerStatus::acts) return true;
    if (status == OwnerStatus::absent && state.effects.first_problem(index, problem::kOwnerAbsent)) {
        trevn::Host{}.log(TREVN_LOG_WARNING,
                          "{}: its plugin {} is not loaded; the effect does nothing (logged once)",
                          effect.key, owner_id(state.control, effect.owner, "(unknown)"));
    }
    return false;
}

void call_game_reader(void* effect, void* reader, int token) {
    reinterpret_cast<ReadMemberFn>(script_state().read_member_hook.original)(effect, reader, token);
}

// The plugin's object for one use, in the container's children; false when it could not be
// made.
bool build_effect(uint32_t index, void* container, const void* value_token) {
    const EffectPlaces& places = script_state().effect_places;
    // calloc pairs with the std::free in trevn_script_effect_destroy. The zeroed bytes also make
    // the value an empty string until it is assigned.
    void* object = std::calloc(1, kPluginEffectSize);
    if (object == nullptr) return false;
    // The game's constructor must run before the vtable is replaced, since a constructor sets the
    // object's vtable to that of its own class.
    places.effect_ctor(object);
    auto* bytes = static_cast<uint8_t*>(object);
    const void* vtable = places.vtable.data();
    std::memcpy(bytes, &vtable, sizeof vtable);
    const int32_t stored = static_cast<int32_t>(index);
    std::memcpy(bytes + kEffectIndex, &stored, sizeof stored);
    // The append takes the address of the pointer, not the object itself. No failure is reported
    // after this point, so a false return means that the container is unchanged.
    places.array_append(static_cast<uint8_t*>(container) + places.children, &object);
    // The slot holds trevn_script_effect_assign, which copies the value's text into the object.
    reinterpret_cast<AssignFn>(places.vtable[places.assign_slot])(object, value_token);
    const int32_t token = kUnknownWordToken;
    // The set-up checked that these four bytes end within the game's 56: an offset of 52 fits,
    // while 53 would overwrite the first byte of the index at 56.
    std::memcpy(bytes + places.token, &token, sizeof token);
    return true;
}

const OruTextApi* oru_text() {
    // The lookup runs once, on the first call, and its result is kept, a null one included.
    static const OruTextApi* const oru = static_cast<const OruTextApi*>(
        trevn::Host{}.get_service(kOruTextService, 1));
    return oru;
}

uintptr_t image_base() {
    const TrevnGameInfo* game = trevn::Host::table().game;
    return reinterpret_cast<uintptr_t>(game != nullptr ? game->image_base : nullptr);
}

}  // namespace

void setup_effects(trevn::Host& host) {
    ScriptState& state = script_state();
    EffectPlaces& places = state.effect_places;
    places.lhs = static_cast<uint32_t>(host.symbol_value(sym::effect_lhs_site, "lhs"));
    places.rhs = static_cast<uint32_t>(host.symbol_value(sym::effect_assign_site, "rhs"));
    places.children = static_cast<uint32_t>(host.symbol_value(sym::effect_assign_site, "children"));
    places.token = static_cast<uint32_t>(host.symbol_value(sym::effect_set_token, "token"));
    // The symbol gives a byte offset into the vtable, and a pointer takes 8 bytes, so an offset of
    // 40 is slot 5.
    places.assign_slot =
        static_cast<uint32_t>(host.symbol_value(sym::effect_assign_site, "assign") / 8);
    places.province =
        static_cast<uint32_t>(host.symbol_value(sym::scope_province_site, "province"));
    places.tag = static_cast<uint32_t>(host.symbol_value(sym::scope_country_site, "tag"));
    places.override_tag =
        static_cast<uint32_t>(host.symbol_value(sym::scope_country_site, "override"));
    places.override_valid =
        static_cast<uint32_t>(host.symbol_value(sym::scope_country_site, "override_valid"));
    const uint64_t vtable_offset = host.symbol_value(sym::effect_vtable_site, "vtable");

    const TrevnGameInfo* game = trevn::Host::table().game;
    const uintptr_t base = image_base();
    const uint64_t image_size = game != nullptr ? game->image_size : 0;
    const auto* vtable = reinterpret_cast<const void* const*>(base + vtable_offset);
    // The table must lie within the image before the loop may read it, and the assign slot must be
    // inside the copy because it is written below.
    bool known = vtable_offset + kEffectSlots * sizeof(void*) <= image_size &&
                 places.assign_slot < kEffectSlots && places.token + 4 <= kGameEffectRoom;
    for (uint32_t slot = 0; known && slot < kEffectSlots; ++slot) {
        const auto address = reinterpret_cast<uintptr_t>(vtable[slot]);
        known = address >= base && address < base + image_size;
    }
    // The member reader in slot 4 confirms the class. The throw comes before the hook and the
    // service, so with a foreign class neither is installed here.
    known = known && vtable[kReadMemberSlot] == host.address_of(sym::effect_read_member);
    if (!known) throw trevn::Error(TREVN_ERROR_BYTES_MISMATCH, "CEffect's vtable is not the one this plugin knows");

    places.effect_ctor = reinterpret_cast<EffectCtorFn>(host.address_of(sym::effect_ctor));
    places.effect_dtor = reinterpret_cast<EffectDtorFn>(host.address_of(sym::effect_dtor));
    places.array_append = reinterpret_cast<ArrayAppendFn>(host.address_of(sym::array_append));
    places.cstring_from_text =
        reinterpret_cast<CstringFromTextFn>(host.address_of(sym::cstring_from_text));
    for (uint32_t slot = 0; slot < kEffectSlots; ++slot) places.vtable[slot] = vtable[slot];
    // Taken from the game's own table, because the copy's slot is overwritten below and
    // trevn_script_effect_describe still needs the game's function.
    places.game_describe = reinterpret_cast<DescribeFn>(const_cast<void*>(vtable[kDescribeSlot]));
    places.vtable[kDestroySlot] = reinterpret_cast<const void*>(&trevn_script_effect_destroy);
    places.vtable[places.assign_slot] = reinterpret_cast<const void*>(&trevn_script_effect_assign);
    places.vtable[kDescribeSlot] = reinterpret_cast<const void*>(&trevn_script_effect_describe);
    places.vtable[kExecuteSlot] = reinterpret_cast<const void*>(&trevn_script_effect_execute);

    // The hook waits until the places are filled, because the detour uses them as soon as the game
    // reads an effect.
    host.hook_function(state.read_member_hook, sym::effect_read_member, &on_read_member);
    host.register_service(TREVN_SCRIPT_EFFECTS_SERVICE, TREVN_SCRIPT_VERSION, &effects_api());
}

void on_read_member(void* effect, void* reader, int token) {
    ScriptState& state = script_state();
    EffectRegistry& registry = state.effects;
    // Both calls come before the lookup, so reads of the game's own keys are counted too;
    // effects_summary reports that total.
    registry.mark_parsed();
    registry.count_member_read();
    const EffectPlaces& places = state.effect_places;
    const int found = registry.find(token_text(bytes_of(reader) + places.lhs));
    if (found < 0) return call_game_reader(effect, reader, token);
    const auto index = static_cast<uint32_t>(found);
    // Any other token means that the lexer knows the word, and then the game's meaning wins over
    // the plugin's.
    if (token != static_cast<int>(kUnknownWordToken)) {
        note_effect_problem(index, problem::kGameWord,
                            "the key is a word of the game or of its data, so the plugin's effect "
                            "is not used");
        return call_game_reader(effect, reader, token);
    }
    const void* value_token = bytes_of(reader) + places.rhs;
    const char* value = token_text(value_token);
    if (std::strcmp(value, "{") == 0) {
        note_effect_problem(index, problem::kBlockValue,
                            "a block value (key = { ... }) is not an effect of version 1");
        return call_game_reader(effect, reader, token);
    }
    // The bounded length stops reading at 256 bytes. The object has 320 - 64 = 256 bytes for the
    // value, so 255 bytes and the terminator just fit.
    if (strnlen(value, kLongValue) >= kLongValue) {
        note_effect_problem(index, problem::kTooLong, "a value longer than 255 bytes");
        return call_game_reader(effect, reader, token);
    }
    if (!build_effect(index, effect, value_token)) {
        note_effect_problem(index, problem::kOutOfMemory, "out of memory");
        return call_game_reader(effect, reader, token);
    }
    // The game's reader is not called on this path; the new child stands in for what it would have
    // read.
    registry.count_use(index);
}

// The key and value are pointers into the registry and the effect object, not copies, so the
// record must not outlive them. A null scope leaves the province 0 and the tag empty.
TrevnScriptEffectCall make_effect_call(const void* effect, const void* scope) {
    const EffectPlaces& places = script_state().effect_places;
    TrevnScriptEffectCall call{};
    call.size = sizeof call;
    const RegisteredEffect* registration = registration_of(effect);
    call.key = registration != nullptr ? registration->key : "";
    call.value = reinterpret_cast<const char*>(bytes_of(effect) + kEffectValue);
    call.kind = kCallKind;
    if (scope == nullptr) return call;
    const auto province = read_at<int32_t>(scope, places.province);
    call.province = province < 0 ? 0 : province;
    // The override tag takes precedence while its flag is set. The chosen tag then has its own
    // valid byte, and a zero there leaves the call's tag empty.
    const size_t tag_at =
        read_at<uint8_t>(scope, places.override_valid) != 0 ? places.override_tag : places.tag;
    const uint8_t* tag = bytes_of(scope) + tag_at;
    if (tag[kTagValid] == 0) return call;
    // Copying stops after three characters or at the first byte that is not printable ASCII: 'A',
    // 'B', 0 gives "AB". The rest of the tag is already zero.
    for (size_t i = 0; i < kMaxTag && tag[i] >= 0x20 && tag[i] <= 0x7E; ++i) {
        call.tag[i] = static_cast<char>(tag[i]);
    }
    return call;
}

std::string text_for_game(std::string_view text) {
    const OruTextApi* oru = oru_text();
    // The size is tested before the slot is read, since a shorter table has no utf8 member.
    // Without a usable service the text is converted as not UTF-8.
    const bool utf8 =
        oru != nullptr && oru->size >= kOruTableWithSlot1 && oru->utf8 != nullptr && oru->utf8() != 0;
    std::string converted = trevn::game_text_from_utf8(text, utf8);
    // Line feeds are dropped here because the describe slot ends the text with one of its own:
    // "a\nb" becomes "ab".
    std::erase(converted, '\n');
    return converted;
}

TrevnResult register_effect(TrevnPlugin* caller, const TrevnScriptEffect* effect) noexcept {
    try {
        ScriptState& state = script_state();
        const OwnerFacts owner = owner_facts(state.control, caller);
        const EffectCheck check = state.effects.register_effect(caller, owner, effect);
        const trevn::Host host;
        const std::string id = owner.known ? owner.id : "an unknown plugin";
        // The effect may be null here, so the key is taken from it only after a check.
        const std::string key = key_for_log(effect != nullptr ? effect->key : nullptr);
        if (check.code != TREVN_OK) {
            host.log(TREVN_LOG_WARNING, "{}: {} refused: {}", id, key, check.reason);
        } else {
            host.log(TREVN_LOG_INFO, "{} registered {}", id, key);
        }
        // A refused registration returns the registry's own code, while the handlers below turn
        // exceptions into result codes, since the function is noexcept.
        return check.code;
    } catch (const std::bad_alloc&) {
        return TREVN_ERROR_OUT_OF_MEMORY;
    } catch (...) {
        return TREVN_ERROR_INTERNAL;
    }
}

const TrevnScriptEffectsApi& effects_api() {
    // The table is static, so the pointer given to the service stays valid after the set-up
    // returns.
    static const TrevnScriptEffectsApi api{sizeof(TrevnScriptEffectsApi), &register_effect};
    return api;
}

std::string effects_summary() {
    const EffectRegistry& registry = script_state().effects;
    const uint32_t count = registry.count();
    const std::string reads = std::to_string(registry.member_reads());
    if (count == 0) return "no registered effect; CEffect::ReadMember ran " + reads + " times";
    // Keys that no script used are listed too, with a 0, as in "parsed a 2, b 0
    // (CEffect::ReadMember ran 40 times)".
    std::string text = "parsed ";
    for (uint32_t i = 0; i < count; ++i) {
        if (i != 0) text += ", ";
        text += registry.at(i).key;
        text += " " + std::to_string(registry.uses(i));
    }
    return text + " (CEffect::ReadMember ran " + reads + " times)";
}

}  // namespace trevn_script

using namespace trevn_script;

extern "C" void* trevn_script_effect_destroy(void* self, uint32_t flags) {
    script_state().effect_places.effect_dtor(self);
    // Bit 0 asks for the memory to be freed as well: flags 1 destroys and frees, flags 0 only
    // destroys. The bytes added after the game's part are plain data and need no destructor.
    if ((flags & 1u) != 0) std::free(self);
    return self;
}

extern "C" bool trevn_script_effect_assign(void* self, const void* token) {
    auto* bytes = static_cast<uint8_t*>(self);
    const char* text = token_text(token);
    // The length is capped, so a longer text is cut rather than written past its room. For "yes"
    // the text fills bytes 64 to 66, the terminator is at 67 and the length 3 is at 60.
    const size_t length = strnlen(text, TREVN_SCRIPT_MAX_VALUE);
    std::memcpy(bytes + kEffectValue, text, length);
    bytes[kEffectValue + length] = '\0';
    const int32_t stored = static_cast<int32_t>(length);
    std::memcpy(bytes + kEffectValueLength, &stored, sizeof stored);
    return true;
}

extern "C" void* trevn_script_effect_describe(void* self, void* result, void* scope, void* a,
                                              void* b, void* c) {
    ScriptState& state = script_state();
    // The game's description comes first, so the early returns below leave the game's own result
    // in place.
    state.effect_places.game_describe(self, result, scope, a, b, c);
    const RegisteredEffect* effect = registration_of(self);
    if (effect == nullptr || effect->describe == nullptr) return result;
    // The distance from the first entry gives the index, which relies on the registry keeping its
    // entries in one contiguous block.
    const auto index = static_cast<uint32_t>(effect - &state.effects.at(0));
    try {
        if (!owner_may_run(index, *effect)) return result;
        const TrevnScriptEffectCall call = make_effect_call(self, scope);
        // One byte more than the plugin is told, and zeroed, so text that fills the whole capacity
        // still ends in a terminator.
        char text[TREVN_SCRIPT_DESCRIBE_CAPACITY + 1] = {};
        if (effect->describe(effect->user, &call, text, TREVN_SCRIPT_DESCRIBE_CAPACITY) == 0) {
            return result;
        }
        std::string converted = text_for_game(text);
        if (converted.empty()) return result;
        converted += '\n';
        state.effect_places.cstring_from_text(result, converted.c_str());
    } catch (...) {
        // An exception must not unwind through the game's frames, so it ends here as a log line.
        note_callback_threw(index, problem::kDescribeThrew, "describe");
    }
    return result;
}

extern "C" void trevn_script_effect_execute(void* self, void* scope, void*, void*) {
    ScriptState& state = script_state();
    const RegisteredEffect* effect = registration_of(self);
    if (effect == nullptr) return;
    const auto index = static_cast<uint32_t>(effect - &state.effects.at(0));
    try {
        if (!owner_may_run(index, *effect)) return;
        // The record is a local, so the pointer given to the plugin is valid only until execute
        // returns.
        const TrevnScriptEffectCall call = make_effect_call(self, scope);
        effect->execute(effect->user, &call);
    } catch (...) {
        note_callback_threw(index, problem::kExecuteThrew, "execute");
    }
}
