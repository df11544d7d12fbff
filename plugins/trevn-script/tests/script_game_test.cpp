// The plugin against game memory of the test's own: its load with the build's symbol groups and
// the game's classes, the member reader that builds the plugin's effect objects, and the
// effect class's execute and describe calling the registering plugin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "has_dlc.h"
#include "plugin_effects.h"
#include "plugins/common/tests/fake_tables.h"
#include "plugins/common/tests/plugin_host.h"
#include "script_plugin.h"
#include "script_state.h"
#include "script_symbols.hpp"

namespace trevn_script::game_tests {
namespace {

using trevn::kit::testing::FakeControlTable;
using trevn::kit::testing::PluginHost;

// The image: the game's effect vtable, its has_dlc trigger vtable and the code they point at.
constexpr size_t kImageSize = 0x1000;
// The tables must not overlap: 19 effect slots of 8 bytes end at 0x198, before the trigger table
// at 0x200. The code offsets after them only supply addresses to compare, since nothing in the
// image is ever run.
constexpr size_t kEffectVtable = 0x100;
constexpr size_t kTriggerVtable = 0x200;
constexpr size_t kReadMemberCode = 0x800;
constexpr size_t kHasDlcAssignCode = 0x810;
constexpr size_t kOtherCode = 0x900;
// The alignment puts each vtable slot, at a multiple of 8, on a proper pointer boundary.
alignas(16) uint8_t g_image[kImageSize];

template <class T>
void put(size_t offset, T value) {
    // Copying the bytes lets one helper store a pointer or a number at an offset without casting
    // the image to another type.
    std::memcpy(g_image + offset, &value, sizeof value);
}

void build_image() {
    // The whole image is refilled, so a slot that one test or case pointed elsewhere does not
    // carry over to the next.
    std::memset(g_image, 0xCC, sizeof g_image);
    for (size_t slot = 0; slot < kEffectSlots; ++slot) {
        // Each slot gets an address of its own inside the image: slot 3, for example, holds image
        // + 0x903. The load checks that range.
        put(kEffectVtable + 8 * slot, g_image + kOtherCode + slot);
    }
    // This must follow the loop, which also fills slot 4. The load accepts the effect class only
    // when slot 4 is the reader that it hooks.
    put(kEffectVtable + 8 * 4, g_image + kReadMemberCode);
    for (size_t slot = 0; slot < kTriggerSlots; ++slot) {
        put(kTriggerVtable + 8 * slot, g_image + kOtherCode + 0x40 + slot);
    }
    // Slot 7 plays the same part for the trigger class: it has to equal the address of
    // has_dlc_assign, or plugin names are switched off.
    put(kTriggerVtable + 8 * 7, g_image + kHasDlcAssignCode);
}

// The game's functions the plugin calls, recording what they were given.
struct GameCalls {
    int read_member = 0;
    int ctors = 0;
    int dtors = 0;
    int describes = 0;
    std::map<void*, std::vector<void*>> children;  // by child array
    std::string game_string;                       // the last cstring_from_text
};
GameCalls g_game;

void game_read_member(void*, void*, int) {
    ++g_game.read_member;
}
void* game_effect_ctor(void* effect) {
    ++g_game.ctors;
    // The constructor leaves -1 in the token field, so the 15 that a test later finds there must
    // have been written by the plugin after construction.
    const int32_t no_token = -1;
    std::memcpy(static_cast<uint8_t*>(effect) + 0x28, &no_token, sizeof no_token);
    return effect;
}
void game_effect_dtor(void*) {
    ++g_game.dtors;
}
void game_array_append(void* array, void** item) {
    // The item arrives by address, so it is read through once. The children are kept here under
    // the array's address, and the container's own bytes stay unchanged.
    g_game.children[array].push_back(*item);
}
void* game_cstring(void* string, const char* text) {
    // The text is copied, so a test can read it after the plugin's buffer is gone. The string
    // object itself is not touched.
    g_game.game_string = text;
    return string;
}
void* game_describe(void*, void* result, void*, void*, void*, void*) {
    ++g_game.describes;
    return result;
}

// Plugins behind handles 1, 2, 3, ... as trevn.control's plugin_of tells them.
struct Owner {
    const char* id;
    const char* state;
    uint32_t suspended;
};
// The three owners cover the cases that matter: one that acts, one whose load failed, and one that
// is loaded but suspended.
const Owner kOwners[] = {
    {"my-plugin", "loaded", 0},
    {"gone", "failed", 0},
    {"held", "loaded", 1},
};
TrevnPlugin* owner_handle(size_t index) {
    // Adding 1 keeps the first owner's handle from being null; owner_of takes the 1 off again.
    return reinterpret_cast<TrevnPlugin*>(index + 1);
}
int32_t owner_of(TrevnPlugin* handle, TrevnControlPlugin* out) {
    // A null handle wraps round to the largest number here, so the range check below refuses it
    // together with handles past the last owner.
    const auto index = reinterpret_cast<uintptr_t>(handle) - 1;
    if (index >= std::size(kOwners)) return 0;
    out->id = kOwners[index].id;
    out->state = kOwners[index].state;
    out->early = 1;
    out->affects_gameplay = 1;
    out->suspended = kOwners[index].suspended;
    return 1;
}

// Oru's text table: whether the game reads UTF-8 is asked at every conversion.
int g_oru_utf8 = 0;
int oru_utf8() {
    return g_oru_utf8;
}
struct OruText {
    uint64_t size;
    int (*utf8)(void);
};
// The size is that of the whole table: 8 bytes for the number and 8 for the pointer.
const OruText kOru{16, &oru_utf8};

class ScriptGame : public ::testing::Test {
protected:
    PluginHost host;
    FakeControlTable control;

    void SetUp() override {
        // Everything the fixture shares between tests is reset first. The load is left to each
        // test, so that it can change symbols, values or the image beforehand.
        renew_script_state();
        build_image();
        g_game = GameCalls{};
        g_oru_utf8 = 0;
        host.game.image_base = g_image;
        host.game.image_size = kImageSize;
        control.table.plugin_of = owner_of;
        host.offered[{TREVN_CONTROL_SERVICE, TREVN_CONTROL_VERSION}] = &control.table;
        // Looked up once, at the first description: every test offers it.
        host.offered[{"oru.text", 1}] = &kOru;

        // The host looks values up by symbol and name together, because one symbol can carry
        // several, as effect_assign_site does.
        const auto value = [&](const auto& symbol, const char* name, uint64_t number) {
            host.values[{symbol.id, name}] = number;
        };
        // The offsets of both tokens and of children must agree with Reader and Container below,
        // which lay out their bytes by hand.
        value(sym::effect_lhs_site, "lhs", 0x30);
        value(sym::effect_assign_site, "rhs", 0x440);
        value(sym::effect_assign_site, "children", 0x10);
        // This is a byte offset into the vtable, not a slot number: 0x48 is 72, so 72 / 8 gives
        // slot 9.
        value(sym::effect_assign_site, "assign", 0x48);
        value(sym::effect_set_token, "token", 0x28);
        // The table's place is given as an offset from the start of the image, not as an address.
        value(sym::effect_vtable_site, "vtable", kEffectVtable);
        // The effect tests build their scopes by hand with these same offsets. override_valid is
        // the eighth byte of the override tag: 0x44 + 7 = 0x4B.
        value(sym::scope_province_site, "province", 0x28);
        value(sym::scope_country_site, "tag", 0x2C);
        value(sym::scope_country_site, "override", 0x44);
        value(sym::scope_country_site, "override_valid", 0x4B);
        value(sym::daily_tick_date_site, "date", 0x1DD0);
        value(sym::has_dlc_make, "trigger_size", 0x70);
        // From 0x68, the 0x70-byte trigger has 8 bytes left: 4 for the bits and 4 in which the
        // plugin keeps its index.
        value(sym::has_dlc_make, "dlc_bits", 0x68);
        value(sym::has_dlc_make, "dlc_vtable", kTriggerVtable);

        // Every id first gets an address of its own inside the image. The loop has to come before
        // the lines below, or it would overwrite the ones that need a particular address.
        for (uint32_t id = 0; id < 16; ++id) host.addresses[id] = g_image + 0xA00 + id;
        host.addresses[sym::effect_read_member.id] = g_image + kReadMemberCode;
        host.addresses[sym::has_dlc_assign.id] = g_image + kHasDlcAssignCode;
        // These four are real functions, because the effect tests make the plugin call them. The
        // addresses left inside the image are only compared or hooked.
        host.addresses[sym::effect_ctor.id] = reinterpret_cast<void*>(&game_effect_ctor);
        host.addresses[sym::effect_dtor.id] = reinterpret_cast<void*>(&game_effect_dtor);
        host.addresses[sym::array_append.id] = reinterpret_cast<void*>(&game_array_append);
        host.addresses[sym::cstring_from_text.id] = reinterpret_cast<void*>(&game_cstring);
        // The hooked reader calls this for whatever the plugin does not take, so its count tells
        // who handled a member.
        host.originals[sym::effect_read_member.id] = reinterpret_cast<void*>(&game_read_member);
    }

    size_t count_lines(const std::string& part) const {
        const std::vector<std::string> lines = host.lines();
        // A part of a line is enough for a match, so level and wording can be checked without
        // repeating the rest.
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(part) != std::string::npos;
        });
    }
    bool hooked(TrevnSymbol id) const {
        return std::find(host.hooked.begin(), host.hooked.end(), id) != host.hooked.end();
    }
};

// --- The load -------------------------------------------------------------------------------

TEST_F(ScriptGame, LoadFailsWithoutPluginOfOrWithoutAnySymbolGroup) {
    struct Case {
        const char* what;
        uint64_t control_size;  // 0: no trevn.control at all
        bool symbols;
        TrevnResult code;
        const char* line;
    };
    // The second case still offers a table whose plugin_of is filled in; only its stated size says
    // that the table ends earlier. The load must therefore go by the size before it reads the
    // pointer.
    const Case cases[] = {
        {"no trevn.control", 0, true, TREVN_ERROR_UNSUPPORTED,
         "ERROR load() failed: trevn.control has no plugin_of; this Trevn is older than the "
         "plugin"},
        {"a table that ends before plugin_of", 160, true, TREVN_ERROR_UNSUPPORTED,
         "ERROR load() failed: trevn.control has no plugin_of; this Trevn is older than the "
         "plugin"},
        {"no symbol group", sizeof(TrevnControlApi), false, TREVN_ERROR_NOT_DECLARED,
         "ERROR load() failed: neither the effects', the day end's nor has_dlc's symbols are on "
         "this build"},
    };
    // Cases that remove the symbols change the host's map, so each later case starts from this
    // copy.
    const std::map<TrevnSymbol, void*> all = host.addresses;
    for (const Case& c : cases) {
        renew_script_state();
        host.clear_records();
        host.hooked.clear();
        control.table.size = c.control_size;
        if (c.control_size == 0) host.offered.erase({TREVN_CONTROL_SERVICE, TREVN_CONTROL_VERSION});
        host.addresses = c.symbols ? all : std::map<TrevnSymbol, void*>{};
        EXPECT_EQ(host.load(), c.code) << c.what;
        // Comparing the whole list also shows that no warning about a single group comes before
        // the error.
        EXPECT_EQ(host.lines(), std::vector<std::string>{c.line}) << c.what;
        EXPECT_TRUE(host.hooked.empty()) << c.what;
        // The first case withdrew the service, and the ones after it need it back.
        host.offered[{TREVN_CONTROL_SERVICE, TREVN_CONTROL_VERSION}] = &control.table;
    }
}

TEST_F(ScriptGame, AMissingGroupOnlyWarnsAndTheRestWorks) {
    struct Case {
        const char* what;
        std::vector<TrevnSymbol> missing;
        std::vector<TrevnSymbol> hooks;
        std::vector<std::string> warnings;
    };
    const std::string no_effects =
        "WARN  the effects' symbols are absent on this build: no trevn-script.effects";
    const std::string no_day_end =
        "WARN  the day end's symbols are absent on this build: no trevn-script.day_end";
    const std::string no_has_dlc =
        "WARN  has_dlc's symbols are absent on this build: no plugin names in has_dlc";
    // Leaving out one symbol drops its whole group. The hooks are compared in order: 13 and 14
    // belong to has_dlc, 0 to the effects and 11 to the day end. Without has_dlc_make, for
    // example, {0, 11} remains.
    const Case cases[] = {
        {"everything", {}, {13, 14, 0, 11}, {}},
        {"only has_dlc",
         {sym::effect_ctor.id, sym::daily_tick.id},
         {13, 14},
         {no_effects, no_day_end}},
        {"no has_dlc", {sym::has_dlc_make.id}, {0, 11}, {no_has_dlc}},
        {"no effects", {sym::cstring_from_text.id}, {13, 14, 11}, {no_effects}},
    };
    const std::map<TrevnSymbol, void*> all = host.addresses;
    for (const Case& c : cases) {
        renew_script_state();
        host.clear_records();
        host.hooked.clear();
        host.services.clear();
        // The full set comes back before this case's symbols are taken out, so that gaps do not
        // add up from case to case.
        host.addresses = all;
        for (TrevnSymbol id : c.missing) host.addresses.erase(id);
        ASSERT_EQ(host.load(), TREVN_OK) << c.what;
        EXPECT_EQ(host.hooked, c.hooks) << c.what;
        std::vector<std::string> warnings;
        for (const std::string& line : host.lines()) {
            // Other lines of the load are left aside; the warnings must match in number, text and
            // order.
            if (line.starts_with("WARN")) warnings.push_back(line);
        }
        EXPECT_EQ(warnings, c.warnings) << c.what;
    }
}

TEST_F(ScriptGame, TheReadyLineWithoutRegistrations) {
    ASSERT_EQ(host.load(), TREVN_OK);
    // The load's own lines are dropped, so the comparison below sees only what the ready event
    // writes.
    host.clear_records();
    host.deliver("trevn-game.ready", nullptr);
    EXPECT_EQ(host.lines(),
              std::vector<std::string>{
                  "info  game ready: no registered effect; CEffect::ReadMember ran 0 times; day "
                  "end: no subscriber; has_dlc for plugins: no name parsed"});
}

TEST_F(ScriptGame, AForeignTriggerClassSwitchesPluginNamesOffWithOneWarning) {
    put(kTriggerVtable + 8 * 7, g_image + kOtherCode);  // slot 7 is not has_dlc_assign
    ASSERT_EQ(host.load(), TREVN_OK);
    // A strange trigger class costs only has_dlc: the load succeeds and the effects' reader is
    // still hooked. A strange effect class, in the next test, makes the load itself fail.
    EXPECT_EQ(count_lines("WARN  CHasDLCTrigger is not the one this plugin knows: no plugin names "
                          "in has_dlc"),
              1u);
    EXPECT_FALSE(hooked(sym::has_dlc_assign.id));
    // The session hook goes together with the assign hook, since both belong to the has_dlc group.
    EXPECT_FALSE(hooked(sym::set_session.id));
    EXPECT_TRUE(hooked(sym::effect_read_member.id));
    EXPECT_EQ(has_dlc_summary(), "has_dlc for plugins: not on this build");
}

TEST_F(ScriptGame, AnEffectClassThatIsNotTheKnownOneFailsTheLoadWith6) {
    struct Case {
        const char* what;
        size_t slot;    // the vtable slot to point elsewhere (19: none)
        void* pointer;  // what it then holds
        uint64_t assign;
        uint64_t token;
    };
    // The first two addresses lie just past either end of the image. Assign slot 19 is one past
    // the last, 18. A 4-byte token at 53 would end at 57, beyond the 56 bytes of the game's part.
    const Case cases[] = {
        {"a slot outside the image", 9, g_image + kImageSize, 0x48, 0x28},
        {"a slot before the image", 0,
         reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(g_image) - 1), 0x48, 0x28},
        {"slot 4 is not the hooked reader", 4, g_image + kOtherCode, 0x48, 0x28},
        {"the assign slot past 18", 19, nullptr, 19 * 8, 0x28},
        {"the token field past 56 bytes", 19, nullptr, 0x48, 53},
    };
    for (const Case& c : cases) {
        renew_script_state();
        // The previous case may have left a changed slot in the table, so the image is built anew.
        build_image();
        host.clear_records();
        host.hooked.clear();
        host.services.clear();
        // The number 19 stands for no slot at all, so those cases keep a good vtable and fail by
        // their values alone.
        if (c.slot < kEffectSlots) put(kEffectVtable + 8 * c.slot, c.pointer);
        // Both values are written in every case, since the host keeps what the case before it set.
        host.values[{sym::effect_assign_site.id, "assign"}] = c.assign;
        host.values[{sym::effect_set_token.id, "token"}] = c.token;
        EXPECT_EQ(host.load(), TREVN_ERROR_BYTES_MISMATCH) << c.what;
        EXPECT_EQ(count_lines("ERROR load() failed: CEffect's vtable is not the one this plugin "
                              "knows"),
                  1u)
            << c.what;
        // The check comes before anything is put in place: on failure the reader is not hooked and
        // the effects service is not registered.
        EXPECT_FALSE(hooked(sym::effect_read_member.id)) << c.what;
        EXPECT_EQ(host.registered.count({TREVN_SCRIPT_EFFECTS_SERVICE, TREVN_SCRIPT_VERSION}), 0u)
            << c.what;
    }
    // The last slot inside the image and the token's last room are still the known class.
    renew_script_state();
    build_image();
    // These are the outermost values that pass: the image's last byte, assign slot 18, and a token
    // that ends exactly at 52 + 4 = 56.
    put(kEffectVtable + 8 * 18, g_image + kImageSize - 1);
    host.values[{sym::effect_assign_site.id, "assign"}] = 18 * 8;
    host.values[{sym::effect_set_token.id, "token"}] = 52;
    EXPECT_EQ(host.load(), TREVN_OK);
}

// --- Effects in a script --------------------------------------------------------------------

// A reader as the game's: the left-hand token at 0x30, the right-hand one at 0x440, each with
// its id at +0 and its text at +4.
struct Reader {
    alignas(8) uint8_t bytes[0x600] = {};
    Reader(const char* key, const std::string& value) {
        // The texts start 4 bytes into each token, at 0x34 and 0x444. The ids before them stay 0,
        // because the token number reaches the hook as an argument of its own.
        std::strncpy(reinterpret_cast<char*>(bytes + 0x34), key, 200);
        // No NUL is copied. The zeroed bytes end the text, so even the 256-byte value is read at
        // its full length.
        std::memcpy(bytes + 0x444, value.data(), std::min<size_t>(value.size(), 0x100));
    }
};

struct Container {
    alignas(8) uint8_t bytes[0x40] = {};
    // 0x10 is the children offset given in SetUp, so this is the address the plugin appends to.
    // The first use creates an empty list.
    std::vector<void*>& children() { return g_game.children[bytes + 0x10]; }
};

struct Executed {
    std::string key, value, tag;
    // -1 marks that no call has come, because the plugin hands over 0 for a negative province.
    int32_t province = -1;
    int calls = 0;
};
Executed g_executed;

void record_execute(void*, const TrevnScriptEffectCall* call) {
    ++g_executed.calls;
    g_executed.key = call->key;
    g_executed.value = call->value;
    g_executed.province = call->province;
    // The length is bounded by the array, so a tag without a NUL would not be read past its end.
    g_executed.tag.assign(call->tag, strnlen(call->tag, sizeof call->tag));
    EXPECT_EQ(call->size, 40u);
    EXPECT_EQ(call->kind, 12u);
}
void throw_execute(void*, const TrevnScriptEffectCall*) {
    throw std::runtime_error("no");
}

// The describe of a test: what its user data says.
struct Describe {
    const char* text;  // null: throws
    int answer;
    int calls = 0;
};
int describe_as_told(void* user, const TrevnScriptEffectCall*, char* text, uint32_t capacity) {
    auto* told = static_cast<Describe*>(user);
    // The call is counted before the throw, so a describe that throws still shows how often it was
    // asked.
    ++told->calls;
    if (told->text == nullptr) throw std::runtime_error("no");
    EXPECT_EQ(capacity, 512u);
    // strncpy fills the rest of the 512 bytes with zeros, so the short texts used here arrive
    // terminated.
    std::strncpy(text, told->text, capacity);
    return told->answer;
}

class ScriptEffects : public ScriptGame {
protected:
    void SetUp() override {
        ScriptGame::SetUp();
        g_executed = Executed{};
        // Effects can only be registered after the load. Its lines are then dropped, so each count
        // covers the test's own steps.
        ASSERT_EQ(host.load(), TREVN_OK);
        host.clear_records();
    }
    TrevnResult add(size_t owner, const char* key, TrevnScriptExecuteFn execute = record_execute,
                    Describe* describe = nullptr) {
        TrevnScriptEffect effect{};
        effect.size = sizeof effect;
        effect.key = key;
        effect.execute = execute;
        effect.describe = describe != nullptr ? describe_as_told : nullptr;
        // The Describe is passed by address and read at each call, so it must outlive the effect's
        // use, and a test can change its answer without registering again. The execute functions
        // ignore it.
        effect.user = describe;
        return effects_api().register_effect(owner_handle(owner), &effect);
    }
    // One member read as the game calls the hooked reader: the new child, or null.
    static void* read(Container& container, const char* key, const std::string& value,
                      int token = 15) {
        // The reader ends with this call, so the effect object cannot lean on its bytes when it is
        // executed later.
        Reader reader(key, value);
        const size_t before = container.children().size();
        on_read_member(container.bytes, reader.bytes, token);
        // Comparing the size before and after tells a new child from an older one still at the end
        // of the list.
        return container.children().size() > before ? container.children().back() : nullptr;
    }
    static void* use(const char* key, const char* value) {
        // The container is static, so its address is the same in every test, but SetUp empties
        // g_game and with it the list kept under that address.
        static Container container;
        return read(container, key, value);
    }
};

TEST_F(ScriptEffects, TheReaderTakesAnUnknownWordWithAValueAndLeavesTheRestToTheGame) {
    ASSERT_EQ(add(0, "my_plugin_x"), TREVN_OK);
    const std::string longest(255, 'v');
    const std::string too_long(256, 'v');
    struct Case {
        const char* what;
        const char* key;
        int token;
        std::string value;
        bool taken;
        const char* warning;  // "" for none
    };
    // Taking a member needs a registered key in either case, token 15 and a value of at most 255
    // bytes that is not a block. An unregistered key goes to the game silently; the other refusals
    // warn.
    const Case cases[] = {
        {"the key", "my_plugin_x", 15, "100", true, ""},
        {"its upper case", "MY_PLUGIN_X", 15, "5", true, ""},
        {"a 255-byte value", "my_plugin_x", 15, longest, true, ""},
        {"another key", "add_treasury", 15, "5", false, ""},
        {"a word the lexer knows", "my_plugin_x", 7, "5", false,
         "WARN  my_plugin_x: the key is a word of the game or of its data, so the plugin's effect "
         "is not used; the game reads it as its own (an unknown effect is skipped with a line in "
         "error.log)"},
        {"a block value", "my_plugin_x", 15, "{", false,
         "WARN  my_plugin_x: a block value (key = { ... }) is not an effect of version 1; the "
         "game reads it as its own (an unknown effect is skipped with a line in error.log)"},
        {"a 256-byte value", "my_plugin_x", 15, too_long, false,
         "WARN  my_plugin_x: a value longer than 255 bytes; the game reads it as its own (an "
         "unknown effect is skipped with a line in error.log)"},
    };
    Container container;
    size_t taken = 0;
    // The second round repeats every refusal, which shows that the game gets the member each time
    // while the warning stays single.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            const int game_reads = g_game.read_member;
            void* child = read(container, c.key, c.value, c.token);
            EXPECT_EQ(child != nullptr, c.taken) << c.what;
            // Either the plugin or the game handles a member, never both: the game's count rises
            // by 0 for a taken one and by 1 otherwise.
            EXPECT_EQ(g_game.read_member - game_reads, c.taken ? 0 : 1) << c.what;
            if (*c.warning != '\0') {
                EXPECT_EQ(count_lines(c.warning), 1u) << c.what;
            }
            if (child == nullptr) continue;
            ++taken;
            const auto* bytes = static_cast<const uint8_t*>(child);
            const void* vtable = nullptr;
            std::memcpy(&vtable, bytes, sizeof vtable);
            EXPECT_EQ(vtable, script_state().effect_places.vtable.data()) << c.what;
            int32_t index = -1, length = -1, token = 0;
            // The plugin's fields follow the 56 bytes of the game's part: the effect's index at
            // 56, the value's length at 60 and its text from 64.
            std::memcpy(&index, bytes + 56, 4);
            std::memcpy(&length, bytes + 60, 4);
            std::memcpy(&token, bytes + 0x28, 4);
            EXPECT_EQ(index, 0) << c.what;
            EXPECT_EQ(length, static_cast<int32_t>(c.value.size())) << c.what;
            // This comparison stops at a NUL, so the object must store one after the value: 256
            // bytes for a value of 255.
            EXPECT_EQ(reinterpret_cast<const char*>(bytes + 64), c.value) << c.what;
            EXPECT_EQ(token, 15) << c.what;
        }
    }
    EXPECT_EQ(count_lines("WARN"), 3u);  // each problem once
    // The objects joined the container's children in order; the game made each one.
    ASSERT_EQ(container.children().size(), taken);
    EXPECT_EQ(g_game.ctors, static_cast<int>(taken));
    EXPECT_EQ(script_state().effects.uses(0), taken);
    // Three of the seven cases are taken, so two rounds give 3 * 2 = 6 parsed effects, while the
    // reader ran 7 * 2 = 14 times.
    EXPECT_EQ(effects_summary(), "parsed my_plugin_x 6 (CEffect::ReadMember ran 14 times)");
    // Registration closed with the first member read.
    EXPECT_EQ(add(0, "my_plugin_y"), 8);

    // The game destroys each through slot 0: its destructor, then the plugin's free.
    for (void* child : container.children()) trevn_script_effect_destroy(child, 1);
    EXPECT_EQ(g_game.dtors, static_cast<int>(taken));
}

TEST_F(ScriptEffects, ExecuteSeesTheScopesProvinceAndPrintableTag) {
    ASSERT_EQ(add(0, "my_plugin_x"), TREVN_OK);
    void* effect = use("my_plugin_x", "100");
    ASSERT_NE(effect, nullptr);
    struct Case {
        int32_t province;
        const char* tag;  // 8 bytes at 0x2C: text, then the valid byte at +7
        uint8_t tag_valid;
        const char* override_tag;  // at 0x44, taken when its valid byte (0x4B) is set
        const char* province_seen;
        const char* tag_seen;
    };
    // A negative province becomes 0. A valid override replaces the tag, and a tag without its
    // valid byte is empty. At most three characters are kept, ending at the first unprintable
    // byte. The literal is split after \x01, because the B would otherwise be read as part of the
    // hex number.
    const Case cases[] = {
        {12, "SWE", 1, nullptr, "12", "SWE"},
        {-4, "SWE", 1, nullptr, "0", "SWE"},
        {3, "SWE", 1, "FRA", "3", "FRA"},
        {3, "SWE", 0, nullptr, "3", ""},
        {3, "ABCD", 1, nullptr, "3", "ABC"},
        {3,
         "A\x01"
         "B",
         1, nullptr, "3", "A"},
        {3, "\x80XY", 1, nullptr, "3", ""},
    };
    for (const Case& c : cases) {
        alignas(8) uint8_t scope[0x60] = {};
        std::memcpy(scope + 0x28, &c.province, 4);
        std::memcpy(scope + 0x2C, c.tag, std::strlen(c.tag));
        // The valid byte is the eighth of the tag, at 0x33. Without an override, the byte at 0x4B
        // stays 0 and this tag is used.
        scope[0x2C + 7] = c.tag_valid;
        if (c.override_tag != nullptr) {
            std::memcpy(scope + 0x44, c.override_tag, std::strlen(c.override_tag));
            scope[0x4B] = 1;
        }
        trevn_script_effect_execute(effect, scope, nullptr, nullptr);
        EXPECT_EQ(g_executed.key, "my_plugin_x");
        EXPECT_EQ(g_executed.value, "100");
        EXPECT_EQ(std::to_string(g_executed.province), c.province_seen) << c.tag;
        EXPECT_EQ(g_executed.tag, c.tag_seen) << c.tag;
    }
    // Each scope has to reach the plugin; otherwise a case could pass on what the one before it
    // left in g_executed.
    EXPECT_EQ(g_executed.calls, static_cast<int>(std::size(cases)));
}

TEST_F(ScriptEffects, DescribeGivesTheGameItsTextOrLeavesTheGamesOwn) {
    struct Case {
        const char* what;
        const char* text;
        int answer;
        int utf8;
        const char* game_string;  // "" when the game's own text stays
    };
    // Line feeds inside the text are removed and one is added at its end. Unless Oru reports
    // UTF-8, the two bytes C3 A9 become the single E9. A text of line feeds alone leaves nothing,
    // so it counts as no text.
    const Case cases[] = {
        {"an answer of 0", "ignored", 0, 0, ""},
        {"a line feed inside", "Gold +5\nnow", 1, 0, "Gold +5now\n"},
        {"Windows-1252", "Or +5 \xC3\xA9t\xC3\xA9", 1, 0, "Or +5 \xE9t\xE9\n"},
        {"UTF-8 when Oru says so", "Or +5 \xC3\xA9t\xC3\xA9", 1, 1, "Or +5 \xC3\xA9t\xC3\xA9\n"},
        {"only line feeds", "\n\n", 1, 0, ""},
    };
    Describe describe{"", 0};
    ASSERT_EQ(add(0, "my_plugin_x", record_execute, &describe), TREVN_OK);
    void* effect = use("my_plugin_x", "5");
    ASSERT_NE(effect, nullptr);
    // This is set after the load, because the image's slots hold addresses with no function behind
    // them.
    script_state().effect_places.game_describe = &game_describe;
    uint8_t result[32] = {};
    for (const Case& c : cases) {
        // The new value also puts calls back to 0, so the check for 1 holds for each case by
        // itself.
        describe = Describe{c.text, c.answer};
        g_oru_utf8 = c.utf8;
        // Without this, a case that leaves the game's text alone would still show the string of
        // the case before.
        g_game.game_string.clear();
        const int game_describes = g_game.describes;
        EXPECT_EQ(trevn_script_effect_describe(effect, result, nullptr, nullptr, nullptr, nullptr),
                  result)
            << c.what;
        // The game's own describe runs once in every case, even when the plugin supplies a text.
        EXPECT_EQ(g_game.describes, game_describes + 1) << c.what;
        EXPECT_EQ(describe.calls, 1) << c.what;
        EXPECT_EQ(g_game.game_string, c.game_string) << c.what;
    }
}

TEST_F(ScriptEffects, AThrowingPluginOrOneThatDoesNotActIsNotHeardFrom) {
    Describe throws{nullptr, 1};
    Describe gone_text{"gone", 1};
    Describe held_text{"held", 1};
    ASSERT_EQ(add(0, "my_plugin_boom", throw_execute, &throws), TREVN_OK);
    // A plugin whose load failed after it registered, and one held out of an ironman game.
    ASSERT_EQ(add(1, "gone_x", record_execute, &gone_text), TREVN_OK);
    // Registering and reading work for these owners too; whether the plugin acts is decided when
    // the effect is executed or described.
    ASSERT_EQ(add(2, "held_x", record_execute, &held_text), TREVN_OK);
    script_state().effect_places.game_describe = &game_describe;
    uint8_t result[32] = {};
    for (const char* key : {"my_plugin_boom", "gone_x", "held_x"}) {
        void* effect = use(key, "1");
        ASSERT_NE(effect, nullptr) << key;
        for (int i = 0; i < 2; ++i) {
            // The scope is null, and the throwing plugin is still called, so execute must cope
            // without one.
            trevn_script_effect_execute(effect, nullptr, nullptr, nullptr);
            EXPECT_EQ(
                trevn_script_effect_describe(effect, result, nullptr, nullptr, nullptr, nullptr),
                result);
        }
    }
    // A throw does not switch the plugin off: it is asked again the second time, and only the log
    // line is limited to one.
    EXPECT_EQ(throws.calls, 2);
    EXPECT_EQ(gone_text.calls, 0);
    EXPECT_EQ(held_text.calls, 0);
    EXPECT_EQ(g_executed.calls, 0);
    // Three effects described twice each make 6.
    EXPECT_EQ(g_game.describes, 6);  // the game's own text every time
    EXPECT_EQ(g_game.game_string, "");
    EXPECT_EQ(count_lines("WARN  my_plugin_boom: the plugin's execute threw a C++ exception; the "
                          "game goes on without it (logged once)"),
              1u);
    EXPECT_EQ(count_lines("WARN  my_plugin_boom: the plugin's describe threw a C++ exception; the "
                          "game goes on without it (logged once)"),
              1u);
    // Two execute and two describe calls share this single line, while the throwing plugin gets
    // one line for each function.
    EXPECT_EQ(count_lines("WARN  gone_x: its plugin gone is not loaded; the effect does nothing "
                          "(logged once)"),
              1u);
    // A suspended plugin is passed over without a warning, unlike one that failed to load.
    EXPECT_EQ(count_lines("WARN  held_x"), 0u);
}

}  // namespace
}  // namespace trevn_script::game_tests
