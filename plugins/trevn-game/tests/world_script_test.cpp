// The readers of units, the selection, regions, rulers, flags, variables and modifiers on
// synthetic game memory, with fake game functions for modifier values, exploration and the
// game's deallocation.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "allocation_hook.h"
#include "command_units.h"
#include "fake_game_host.h"
#include "game_plugin.h"
#include "synthetic_world.h"
#include "world_rulers.h"
#include "world_scripted.h"
#include "world_service.h"
#include "world_units.h"

namespace trevn_game {
namespace {

using testing::Block;
using testing::NoAccessPage;
using testing::OpenGate;
using testing::SyntheticWorld;

// A page of "game code" holding the constant functions the readers read without calling.
class CodePage {
public:
    CodePage()
        : page_(static_cast<uint8_t*>(
              VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE))) {}
    ~CodePage() { VirtualFree(page_, 0, MEM_RELEASE); }
    // A copy would release the same page a second time.
    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;
    // Writes code at an offset and gives its address.
    const void* code(size_t offset, std::initializer_list<uint8_t> bytes) {
        // The range is not checked, so offset plus size has to stay within 4096. SetUp places its
        // functions 0x10 apart and none is longer than six bytes, so they don't overlap.
        std::memcpy(page_ + offset, bytes.begin(), bytes.size());
        return page_ + offset;
    }
    uintptr_t base() const { return reinterpret_cast<uintptr_t>(page_); }

private:
    uint8_t* page_;
};

// The game functions the readers call, faked.
int32_t g_explorations = 0;
// Block address and size of each deallocation, in order. SetUp empties it, so its length counts
// the calls of one test.
std::vector<std::pair<uint64_t, uint64_t>> g_freed;
// What the exploration fake hands out. These are not reset between tests, so a test that uses the
// fake fills both first.
std::vector<int32_t> g_coast, g_sea;
// Owns the memory behind the vectors made by large_vector. It is not cleared, so those addresses
// stay valid after a fake deallocation; when it grows, the inner vectors are moved and keep their
// buffers.
std::vector<std::vector<uint8_t>> g_blocks;

// Fills a vector in the allocator's large-block layout: the block start 8 bytes before the
// 32-byte aligned data.
void large_vector(uint64_t* vector, const std::vector<int32_t>& values) {
    // Room for the 0x1000 bytes of capacity, the extra 0x27 and some slack for the alignment.
    g_blocks.emplace_back(0x1000 + 0x27 + 64);
    const auto start = reinterpret_cast<uint64_t>(g_blocks.back().data());
    // Adding 8 reserves room for the stored start, and adding 31 before masking rounds up to a
    // multiple of 32. A start of 0x1010 gives 0x1037, masked to 0x1020, with the start stored at
    // 0x1018. The data thus lies 8 to 39 bytes above the start.
    const uint64_t data = (start + 8 + 31) & ~uint64_t{31};
    std::memcpy(reinterpret_cast<void*>(data - 8), &start, 8);
    if (!values.empty())
        std::memcpy(reinterpret_cast<void*>(data), values.data(), values.size() * 4);
    vector[0] = data;
    vector[1] = data + values.size() * 4;
    // The capacity is 0x1000 bytes however few values there are, so the vector counts as a large
    // block and is freed with 0x1027 bytes.
    vector[2] = data + 0x1000;
}
// Fills both vectors on every call, whichever of them the caller wants, so both have to be freed
// each time.
void fake_exploration(void*, void*, void* coast, void* sea) {
    ++g_explorations;
    large_vector(static_cast<uint64_t*>(coast), g_coast);
    large_vector(static_cast<uint64_t*>(sea), g_sea);
}
// Completes the first vector and then writes to address 8, which is not mapped. The second vector
// is left as it came, so the caller is faced with a half-finished result. The call is counted
// before the fault.
void faulting_exploration(void*, void*, void* coast, void*) {
    ++g_explorations;
    large_vector(static_cast<uint64_t*>(coast), {1});
    *reinterpret_cast<volatile int32_t*>(static_cast<uintptr_t>(8)) = 1;
}
void fake_deallocate(void* block, uint64_t size) {
    g_freed.emplace_back(reinterpret_cast<uint64_t>(block), size);
}
// Treats the object it is given as an array of int32, one per modifier id. A test sets the value
// of id 1 by writing 4 bytes past the object's start.
void fake_modifier_value(void* modifiers, int32_t* out, int32_t id) {
    std::memcpy(out, static_cast<uint8_t*>(modifiers) + 4 * id, 4);
}

// The known builds' offsets of the groups these readers need.
void add_script_layout(WorldLayout& w) {
    // The builders and tests below write to the same offsets as plain numbers, for example 0xD18
    // for a country's unit list and 0x148 for a unit's name. A change here has to be made there as
    // well, or the readers will look at empty memory.
    w.unit_list = {0xD18};
    w.unit_leader = {0xD8};
    w.unit_location = {0xE8};
    w.unit_mission = {0x1F8};
    w.unit_name = {0x148};
    // The first two are the begin and end of the unit's regiment pointers; the third is the
    // strength inside a regiment.
    w.unit_strength = {0x30, 0x38, 0x28};
    w.unit_mission_type = {0x50, 0x10};
    w.leader_id = {0x10};
    w.leader_name = {0x20};
    // The first offset leads from the session to the map input, the second to the list inside it.
    w.selection = {0x80, 0x28};
    w.monarch_id = 0x10;
    w.monarch_name = {0x28};
    w.monarch_skills = {0x48};
    w.monarch_birth = {0x70};
    w.monarch_female = {0x74};
    // The second number is not an offset: it is the type value found in the low half of a leader's
    // id.
    w.monarch_leader = {0x98, 0x31};
    w.monarch_regency = {0x78, 0x60};
    w.monarch_dynasty = {0x68};
    w.dynasty_name = {8};
    w.heir_claim = {0x148};
    w.country_modifier_set = 0x28C8;
    w.country_modifiers = {1};
    // Counted from the start of the modifier set, so the values begin at 0x28C8 + 8 = 0x28D0 of
    // the country.
    w.country_modifier_total = {8};
    w.province_modifier = {0x998};
    w.flag_dates = {0x10, 0x18, 0x28};
    w.country_flags = {0x270};
    w.monarch_flags = {0xA0};
    w.province_flags_object = 0x1B8;
    w.province_permanent_flags_object = 0x1F8;
    w.global_flags_object = 0xB38;
    w.country_variables = {0x330};
    w.province_variables = {0x238};
    w.variable_list = {0x18, 0x30};
    w.country_timed_modifiers = {0x1F0, 0x10};
    w.province_timed_modifiers = {0x2F0, 0x2F8};
    w.timed_modifier_key = {0x30, 0x158};
    // The two offsets are the start and end dates; the third number is the date that stands for
    // unset.
    w.timed_modifier_dates = {0x40, 0x44, 43808760};
    w.timed_modifier_ruler = {0x48};
    w.timed_modifier_hidden = {0x4B};
    w.province_triggered_modifiers = {0x310, 0x31C};
    w.region_at_index = {0x4F0, 0x4F8};
    w.region_index = {0x7C};
}

// One world shared in form by the reader tests. The layout stores the addresses of several
// members, so a test can fill flag_names, definitions or map_global after SetUp and the readers
// see the new contents.
class ScriptWorld : public ::testing::Test {
protected:
    testing::FakeGameHost host;
    SyntheticWorld world;
    CodePage code;
    NoAccessPage placeholders;  // the game's placeholder ruler, heir and consort
    Block* swe = nullptr;
    Block* fra = nullptr;
    // The readers take a constant from slot 1 for the kind of a map object, slot 10 for a mission
    // and slot 12 for the queen-regent test. The arrays are just long enough for the slot their
    // class needs.
    const void* army_vtable[12] = {};
    const void* navy_vtable[12] = {};
    const void* province_vtable[12] = {};
    const void* constant_mission[12] = {};
    const void* computed_mission[12] = {};
    const void* person_vtable[13] = {};
    const void* queen_regent_vtable[13] = {};
    const void* foreign_vtable[13] = {};  // a queen-regent test outside the game image
    uintptr_t null_monarch = 0, null_heir = 0, null_consort = 0;
    // Begin and end of the name strings. Both are zero until names() runs.
    uint64_t flag_names[2] = {};
    // Begin and end of the modifier definitions. Both are zero, and the table empty, until a test
    // points them at one.
    uint64_t definitions[2] = {};
    uint64_t map_global = 0;
    // The end date that means a modifier doesn't expire, reached through the layout. It is
    // separate from the unset date, and both count as no end.
    int32_t never = -1;

    void SetUp() override {
        // Has to come first: a function switched off by an earlier test would otherwise stay off
        // in this one.
        reset_game_plugin();
        g_explorations = 0;
        g_freed.clear();
        WorldLayout& w = world.layout;
        add_script_layout(w);
        // The code page plays the game image, so functions read from it are accepted and code
        // anywhere else is not.
        w.image_base = code.base();
        w.image_end = code.base() + 4096;
        // The kind functions: an army answers 0, a fleet 1 and a province 2. Since the selection
        // can hold all three, it is by this number that provinces are left out.
        army_vtable[1] = code.code(0x00, {0x31, 0xC0, 0xC3, 0, 0, 0});
        navy_vtable[1] = code.code(0x10, {0xB8, 1, 0, 0, 0, 0xC3});
        province_vtable[1] = code.code(0x20, {0xB8, 2, 0, 0, 0, 0xC3});
        constant_mission[10] = code.code(0x30, {0xB8, 7, 0, 0, 0, 0xC3});
        // Returns something it has to load first, so there is no constant to read and the mission
        // is reported as -1.
        computed_mission[10] = code.code(0x40, {0x8B, 0x41, 0x10, 0xC3, 0, 0});
        person_vtable[12] = code.code(0x50, {0x32, 0xC0, 0xC3});
        queen_regent_vtable[12] = code.code(0x60, {0xB0, 0x01, 0xC3});
        // The same bytes as the ordinary person's function, but in the test program's own data.
        // Only the address can make the difference in the result.
        static const uint8_t outside[3] = {0x32, 0xC0, 0xC3};
        foreign_vtable[12] = outside;
        // Three distinct addresses on one page without access. They can be compared, but a reader
        // that follows one of them faults.
        null_monarch = placeholders.address();
        null_heir = placeholders.address() + 0x200;
        null_consort = placeholders.address() + 0x400;
        w.null_monarch.instance = reinterpret_cast<uintptr_t>(&null_monarch);
        w.null_heir.instance = reinterpret_cast<uintptr_t>(&null_heir);
        w.null_consort.instance = reinterpret_cast<uintptr_t>(&null_consort);
        w.flag_names.names = reinterpret_cast<uintptr_t>(flag_names);
        w.modifier_definitions.definitions = reinterpret_cast<uintptr_t>(&definitions[0]);
        w.modifier_definitions.definitions_end = reinterpret_cast<uintptr_t>(&definitions[1]);
        w.modifier_value = reinterpret_cast<uintptr_t>(fake_modifier_value);
        w.timed_modifier_never.never = reinterpret_cast<uintptr_t>(&never);
        // map_global is still 0 here; regions() fills it in later.
        w.game_map.map = reinterpret_cast<uintptr_t>(&map_global);
        w.exploration_regions = reinterpret_cast<uintptr_t>(fake_exploration);
        w.exploration_regions_free.free = reinterpret_cast<uintptr_t>(fake_deallocate);
        world.make_provinces(6);
        swe = &world.add_country("SWE");
        fra = &world.add_country("FRA");
        // Both countries start without a real heir. A test adds one by overwriting this slot
        // through person().
        swe->put(0x1298, null_heir);
        fra->put(0x1298, null_heir);
        // Copied last, once the layout is complete. The table from world_api takes no layout
        // argument, and edits a test makes to world.layout afterwards do not reach this copy.
        game_plugin().world = w;
    }

    // The vtable pointer in the first 8 bytes is what gives an object its class, so it can't be
    // left out for a reader that asks for a kind or mission.
    Block& object(size_t size, const void* const* vtable) {
        Block& made = world.make(size);
        made.put(0, vtable);
        return made;
    }
    // A counted list at an object's offset.
    void counted(uint8_t* list, const std::vector<uintptr_t>& objects) {
        // Built from the back, so that each node can be given the address of the one after it. For
        // {a, b} the node of b is made first with next 0, then the node of a pointing at it, and
        // the list starts at a.
        uintptr_t next = 0;
        for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
            Block& node = world.make(0x18);
            node.put(0, *it);
            node.put(0x10, next);
            next = node.address();
        }
        std::memcpy(list, &next, 8);
        // The count is stored next to the chain rather than derived from it, so a test can also
        // make the two disagree.
        const auto count = static_cast<int32_t>(objects.size());
        std::memcpy(list + 0x10, &count, 4);
    }
    Block& unit(Block& owner, uint64_t id, const void* const* vtable, size_t regiments,
                int32_t strength) {
        // Leaves leader, location and mission unset; a test puts those in where it needs them.
        Block& made = object(0x200, vtable);
        made.put(0x20, id);
        uint64_t tag = 0;
        // Copies the owner's whole 8-byte tag value, so the unit names the country it was made
        // for. It is not in that country's list until counted() puts it there.
        std::memcpy(&tag, owner.data() + 0x20, 8);
        made.put(0xD0, tag);
        world.put_string(made.data(), 0x148, "Unit " + std::to_string(id));
        // The extra 8 bytes keep the block from being empty for a unit without regiments.
        Block& list = world.make(regiments * 8 + 8);
        Block& regiment = world.make(0x30);
        regiment.put(0x28, strength);
        // Each entry points at the same regiment, so the total is regiments times strength: 3 of
        // 1000 give 3000.
        for (size_t i = 0; i < regiments; ++i) list.put(i * 8, regiment.address());
        made.put(0x30, list.address());
        made.put(0x38, list.address() + regiments * 8);
        return made;
    }
    Block& person(Block& country, size_t slot, const void* const* vtable, std::string_view name,
                  std::string_view dynasty) {
        Block& made = object(0x180, vtable);
        world.put_string(made.data(), 0x28, name);
        // Without a dynasty the pointer stays unset, which is how a ruler of no dynasty is made.
        if (!dynasty.empty()) made.put(0x68, world.keyed(0x30, 8, dynasty).address());
        // The slot is 0x1280 for the ruler or 0x1298 for the heir. Whoever was there is replaced,
        // so a loop can call this again for a fresh person.
        country.put(slot, made.address());
        return made;
    }
    // A flags object: its int16 indexes and int32 dates.
    void flags(uint8_t* object, const std::vector<int16_t>& indexes,
               const std::vector<int32_t>& dates) {
        // Indexes and dates are separate arrays matched by position, and their lengths are
        // deliberately not compared here: a test can pass fewer dates than indexes. The padding
        // keeps both blocks from being empty.
        Block& index_block = world.make(indexes.size() * 2 + 2);
        Block& date_block = world.make(dates.size() * 4 + 4);
        if (!indexes.empty()) std::memcpy(index_block.data(), indexes.data(), indexes.size() * 2);
        if (!dates.empty()) std::memcpy(date_block.data(), dates.data(), dates.size() * 4);
        const uintptr_t ib = index_block.address(), db = date_block.address();
        const uintptr_t ie = ib + indexes.size() * 2, de = db + dates.size() * 4;
        std::memcpy(object + 0x10, &ib, 8);
        std::memcpy(object + 0x18, &ie, 8);
        std::memcpy(object + 0x28, &db, 8);
        std::memcpy(object + 0x30, &de, 8);
    }
    void names(const std::vector<std::string>& list) {
        // Strings are 32 bytes apart and a flag's index is its position. An empty list gives equal
        // begin and end, a valid table without names.
        Block& array = world.make(list.size() * 32 + 32);
        for (size_t i = 0; i < list.size(); ++i) world.put_string(array.data(), i * 32, list[i]);
        flag_names[0] = array.address();
        flag_names[1] = array.address() + list.size() * 32;
    }
    // A variables map: nodes on a circular list behind a sentinel; `claimed` overrides the count.
    void variables(uint8_t* map, const std::vector<std::pair<std::string, int32_t>>& entries,
                   int64_t claimed = -1) {
        // A node has next at 0, previous at 8, the name at 16 and the value at 48. The sentinel
        // has neither name nor value: reaching it again ends the walk.
        Block& sentinel = world.make(0x40);
        uintptr_t last = sentinel.address();
        for (const auto& [name, value] : entries) {
            Block& node = world.make(0x40);
            world.put_string(node.data(), 16, name);
            node.put(48, value);
            const uintptr_t address = node.address();
            // Links the previous node, or the sentinel in the first round, to the new one.
            std::memcpy(reinterpret_cast<void*>(last), &address, 8);
            node.put(8, last);
            last = address;
        }
        const uintptr_t s = sentinel.address();
        // Closes the circle from the last node to the sentinel. With no entries the sentinel
        // points at itself.
        std::memcpy(reinterpret_cast<void*>(last), &s, 8);
        std::memcpy(map + 0x18, &s, 8);
        // The default of -1 stores the true number. A test passes another one to make the count
        // disagree with the list.
        const uint64_t count = claimed >= 0 ? static_cast<uint64_t>(claimed) : entries.size();
        std::memcpy(map + 0x20, &count, 8);
    }
    Block& regions(const std::vector<std::string>& keys) {
        Block& map = world.make(0x500);
        Block& pointers = world.make(keys.size() * 8 + 8);
        for (size_t i = 0; i < keys.size(); ++i) {
            Block& region = world.keyed(0x80, 0x10, keys[i]);
            world.put_string(region.data(), 0x30, "Name of " + keys[i]);
            // A region repeats its own position, which lets the reader check that the pointer it
            // followed is the right one.
            region.put<int32_t>(0x7C, static_cast<int32_t>(i));
            pointers.put(i * 8, region.address());
        }
        map.put(0x4F0, pointers.address());
        map.put(0x4F8, pointers.address() + keys.size() * 8);
        // Makes this map the current one; the layout already points at map_global.
        map_global = map.address();
        // The pointer array goes back to the caller, which can find a single region through it and
        // damage it.
        return pointers;
    }
};

// ---- Units ----

TEST_F(ScriptWorld, UnitsAreFoundOnlyInTheirOwnCountrysList) {
    // The ids go past 32 bits on purpose: cut to the low half they would still be distinct, but
    // the list and the name below would show a wrong number.
    Block& army = unit(*swe, 0x100000001, army_vtable, 3, 1000);
    Block& french = unit(*fra, 0x100000002, army_vtable, 1, 1000);
    counted(swe->data() + 0xD18, {army.address()});
    counted(fra->data() + 0xD18, {french.address()});
    std::vector<uint64_t> ids;
    ASSERT_EQ(read_country_units(world.layout, "swe", ids), TREVN_OK);
    EXPECT_EQ(ids, std::vector<uint64_t>{0x100000001});
    TrevnGameUnit record{};
    // The unit exists, but in the list of FRA. The search doesn't look beyond the country it is
    // asked about.
    EXPECT_EQ(read_unit_record(world.layout, "SWE", 0x100000002, record), TREVN_ERROR_NOT_FOUND);
    ASSERT_EQ(read_unit_record(world.layout, "SWE", 0x100000001, record), TREVN_OK);
    EXPECT_EQ(std::string(record.country, 3), "SWE");
    EXPECT_EQ(record.kind, 0u);
    EXPECT_EQ(record.regiments, 3u);
    EXPECT_EQ(record.strength, 3000);
    // No location was set, which is answered with 0, and no mission, which is answered with -1.
    // Neither makes the read fail.
    EXPECT_EQ(record.location, 0);
    EXPECT_EQ(record.mission, -1);
    std::string name;
    ASSERT_EQ(read_unit_name(world.layout, "SWE", 0x100000001, name), TREVN_OK);
    // 0x100000001 is 2 to the 32nd plus 1, or 4294967297.
    EXPECT_EQ(name, "Unit 4294967297");
    // An offset of 0 means the layout doesn't declare the list, which is a different answer from
    // an empty one.
    world.layout.unit_list.units = 0;
    EXPECT_EQ(read_country_units(world.layout, "SWE", ids), TREVN_ERROR_NOT_DECLARED);
}

TEST_F(ScriptWorld, ALeaderNeedsAnIdWithASetUpperHalf) {
    Block& army = unit(*swe, 1, army_vtable, 1, 1000);
    Block& navy = unit(*swe, 2, navy_vtable, 1, 1000);
    counted(swe->data() + 0xD18, {army.address(), navy.address()});
    Block& general = world.make(0x40);
    // The upper half of this id is 5, so it names a leader.
    general.put<uint64_t>(0x10, 0x500000009);
    world.put_string(general.data(), 0x20, "Sten Sture");
    Block& nobody = world.make(0x40);
    // Here the upper half is 0. The object and its name are in place, yet it counts as no leader.
    nobody.put<uint64_t>(0x10, 9);
    world.put_string(nobody.data(), 0x20, "Nobody");
    army.put(0xD8, general.address());
    navy.put(0xD8, nobody.address());
    TrevnGameUnit record{};
    std::string name;
    ASSERT_EQ(read_unit_record(world.layout, "SWE", 1, record), TREVN_OK);
    EXPECT_EQ(record.leader, 0x500000009u);
    ASSERT_EQ(read_unit_leader_name(world.layout, "SWE", 1, name), TREVN_OK);
    EXPECT_EQ(name, "Sten Sture");
    ASSERT_EQ(read_unit_record(world.layout, "SWE", 2, record), TREVN_OK);
    EXPECT_EQ(record.kind, 1u);
    // The record reports a missing leader as 0 and still succeeds; asking for the name answers not
    // found.
    EXPECT_EQ(record.leader, 0u);
    EXPECT_EQ(read_unit_leader_name(world.layout, "SWE", 2, name), TREVN_ERROR_NOT_FOUND);
    // A null pointer and an id without an upper half have to give the same answer.
    navy.put<uint64_t>(0xD8, 0);
    EXPECT_EQ(read_unit_leader_name(world.layout, "SWE", 2, name), TREVN_ERROR_NOT_FOUND);
}

TEST_F(ScriptWorld, RegimentsStrengthMissionAndLocation) {
    struct Case {
        size_t regiments;
        int32_t strength;
        TrevnResult result;
        int32_t sum;
    };
    // 4096 regiments are the most that are accepted: 4096 times 1000 is 4,096,000, and one more is
    // refused. In the last two cases the true sum of three doesn't fit into an int32, so the total
    // stops at the nearest limit instead of wrapping round.
    const Case cases[] = {
        {4096, 1000, TREVN_OK, 4096000},
        {4097, 1000, TREVN_ERROR_INTERNAL, 0},
        {3, INT32_MAX, TREVN_OK, INT32_MAX},
        {3, INT32_MIN, TREVN_OK, INT32_MIN},
    };
    for (const Case& c : cases) {
        // Each round makes a new unit with the same id and replaces the list, so the earlier one
        // can't be found any more.
        Block& army = unit(*swe, 7, army_vtable, c.regiments, c.strength);
        counted(swe->data() + 0xD18, {army.address()});
        TrevnGameUnit record{};
        ASSERT_EQ(read_unit_record(world.layout, "SWE", 7, record), c.result) << c.regiments;
        if (c.result == TREVN_OK) {
            EXPECT_EQ(record.strength, c.sum);
        }
    }
    Block& army = unit(*swe, 8, army_vtable, 1, 1000);
    counted(swe->data() + 0xD18, {army.address()});
    Block& siege = object(0x20, constant_mission);
    Block& computed = object(0x20, computed_mission);
    TrevnGameUnit record{};
    army.put(0x1F8, siege.address());
    // A location is a pointer to a province entry, not an id. The reader takes the id from the
    // entry and then checks that this id leads back to the same address.
    army.put(0xE8, reinterpret_cast<uintptr_t>(world.entry(2)));
    ASSERT_EQ(read_unit_record(world.layout, "SWE", 8, record), TREVN_OK);
    EXPECT_EQ(record.mission, 7);
    EXPECT_EQ(record.location, 2);
    // This mission has the computed function in slot 10, so the type is unknown while the rest of
    // the record is still filled.
    army.put(0x1F8, computed.address());
    ASSERT_EQ(read_unit_record(world.layout, "SWE", 8, record), TREVN_OK);
    EXPECT_EQ(record.mission, -1);
    // A location that is not the entry of its own id.
    army.put(0xE8, reinterpret_cast<uintptr_t>(world.entry(2)) + 8);
    // The pointer is 8 bytes into entry 2. Whatever id is read from there, its entry can't start
    // at this address.
    EXPECT_EQ(read_unit_record(world.layout, "SWE", 8, record), TREVN_ERROR_INTERNAL);
}

TEST_F(ScriptWorld, TheSelectionListsItsArmiesAndFleetsOnly) {
    Block& session = world.make(0x100);
    world.root.put(0x1E00, session.address());
    std::vector<TrevnGameUnitRef> units;
    // The session is there but its pointer at 0x80 is empty. That is an ordinary state with
    // nothing selected, not an error.
    ASSERT_EQ(read_selected_units(world.layout, units), TREVN_OK);
    EXPECT_TRUE(units.empty());  // no map input
    Block& input = world.make(0x40);
    session.put(0x80, input.address());
    Block& army = unit(*swe, 1, army_vtable, 1, 1000);
    Block& french = unit(*fra, 2, army_vtable, 1, 1000);
    Block& province = object(0x40, province_vtable);
    // The province stands between the two units, so skipping it must neither end the walk nor
    // change their order.
    counted(input.data() + 0x28, {army.address(), province.address(), french.address()});
    ASSERT_EQ(read_selected_units(world.layout, units), TREVN_OK);
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].unit, 1u);
    // The tag comes from the unit itself, so a selection can mix countries.
    EXPECT_EQ(std::string(units[0].tag), "SWE");
    EXPECT_EQ(units[1].unit, 2u);
    EXPECT_EQ(std::string(units[1].tag), "FRA");
}

// A unit list or selection torn into a cycle of nodes without objects: every read that walks
// it, the commands' unit lookup among them, answers 10 instead of walking for ever.
TEST_F(ScriptWorld, ListsThatCycleThroughEmptyNodesAnswerInternal) {
    Block& session = world.make(0x100);
    world.root.put(0x1E00, session.address());
    Block& input = world.make(0x40);
    session.put(0x80, input.address());
    Block& node = world.make(0x18);  // no object; next: itself
    node.put(0x10, node.address());
    // The unit list and the selection get the same broken node, since they have the same shape:
    // first node at 0, count at 0x10.
    for (uint8_t* list : {swe->data() + 0xD18, input.data() + 0x28}) {
        const uintptr_t first = node.address();
        std::memcpy(list, &first, 8);
        // The count looks plausible, so it doesn't give the fault away. As the node has no object,
        // a walk that counted objects alone would stay at 0 for ever; the nodes themselves have to
        // be limited.
        const int32_t claimed = 1;
        std::memcpy(list + 0x10, &claimed, 4);
    }
    std::vector<uint64_t> ids;
    TrevnGameUnit record{};
    record.size = sizeof record;
    std::vector<TrevnGameUnitRef> selected;
    ResolvedUnit resolved;
    EXPECT_EQ(read_country_units(world.layout, "SWE", ids), TREVN_ERROR_INTERNAL);
    EXPECT_EQ(read_unit_record(world.layout, "SWE", 1, record), TREVN_ERROR_INTERNAL);
    EXPECT_EQ(read_selected_units(world.layout, selected), TREVN_ERROR_INTERNAL);
    EXPECT_EQ(find_command_unit(world.layout, "SWE", 1, resolved), TREVN_ERROR_INTERNAL);
}

// Out of memory anywhere in a slot answers 7; nothing unwinds into the calling plugin.
TEST_F(ScriptWorld, EachAllocationFailureInASlotAnswersOutOfMemory) {
    Block& army = unit(*swe, 1, army_vtable, 3, 1000);
    counted(swe->data() + 0xD18, {army.address()});
    Block& table = world.make(2 * 0x60);
    // The texts in this test are longer than 15 characters, too long to be kept inside a standard
    // string object. Reading them therefore needs an allocation, which gives each slot something
    // that can fail.
    world.put_string(table.data(), 0, "global_tax_modifier");
    definitions[0] = table.address();
    // One definition is declared although the block has room for two.
    definitions[1] = table.address() + 0x60;
    names({"a_flag_with_a_long_name", "another_flag_with_a_long_name"});
    flags(swe->data() + 0x270, {0, 1}, {10, 20});
    variables(swe->data() + 0x330, {{"treasury_goal_of_the_realm", 250000}});
    person(*swe, 0x1280, person_vtable, "Gustav Eriksson of the house",
           "Vasa of the Swedish realm");
    // The functions of world_api are called under an open gate throughout these tests. The readers
    // called directly do without one.
    OpenGate gate;
    const TrevnGameWorldApi& api = world_api();
    TrevnGameUnit unit_record{};
    // Through the table a record states its size beforehand; the readers accept one that is all
    // zero.
    unit_record.size = sizeof unit_record;
    uint64_t ids[4] = {};
    TrevnGameFlag flag_items[4] = {};
    char text[64] = {};
    uint32_t count = 0;
    int32_t value = 0;
    struct Slot {
        const char* name;
        std::function<TrevnResult()> call;
    };
    // The calls share their output buffers by reference. Each call is repeatable, because it reads
    // the same world and merely overwrites what the previous one left.
    const Slot slots[] = {
        {"unit", [&] { return api.unit("SWE", 1, &unit_record); }},
        {"country_units", [&] { return api.country_units("SWE", ids, 4, &count); }},
        {"unit_name", [&] { return api.unit_name("SWE", 1, text, sizeof text, &count); }},
        {"modifier_id", [&] { return api.modifier_id("global_tax_modifier", &value); }},
        {"flag_id", [&] { return api.flag_id("another_flag_with_a_long_name", &value); }},
        {"country_flags", [&] { return api.country_flags("SWE", flag_items, 4, &count); }},
        {"country_variable",
         [&] { return api.country_variable("SWE", "treasury_goal_of_the_realm", &value); }},
        {"country_variable_names",
         [&] { return api.country_variable_names("SWE", text, sizeof text, &count); }},
        {"monarch_name", [&] { return api.monarch_name("SWE", 0, text, sizeof text, &count); }},
        {"monarch_dynasty",
         [&] { return api.monarch_dynasty("SWE", 0, text, sizeof text, &count); }},
    };
    for (const Slot& slot : slots) {
        EXPECT_TRUE(testing::answers_each_allocation_failure(TREVN_ERROR_OUT_OF_MEMORY, slot.call))
            << slot.name;
    }
}

// ---- Exploration and regions ----

TEST_F(ScriptWorld, ExplorationHandsOutTheMissionsListAndFreesBothVectors) {
    // Four regions make 0 to 3 the valid indexes.
    regions({"a", "b", "c", "d"});
    Block& army = unit(*swe, 1, army_vtable, 1, 1000);
    Block& navy = unit(*swe, 2, navy_vtable, 1, 1000);
    counted(swe->data() + 0xD18, {army.address(), navy.address()});
    g_coast = {0, 3};
    g_sea = {1, 2};
    std::vector<int32_t> found;
    // Unit 1 is an army and exploration needs a fleet. This is decided before the game's function
    // is called, as the zero count below shows.
    EXPECT_EQ(read_exploration_regions(world.layout, "SWE", 1, 3, found),
              TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(g_explorations, 0);
    // Mission 3 takes the first vector, the coast, and mission 2 below takes the second, the sea.
    ASSERT_EQ(read_exploration_regions(world.layout, "SWE", 2, 3, found), TREVN_OK);
    EXPECT_EQ(found, (std::vector<int32_t>{0, 3}));
    ASSERT_EQ(read_exploration_regions(world.layout, "SWE", 2, 2, found), TREVN_OK);
    EXPECT_EQ(found, (std::vector<int32_t>{1, 2}));
    // Two successful calls with two vectors each; the one that isn't handed out is freed as well.
    ASSERT_EQ(g_freed.size(), 4u);
    EXPECT_EQ(g_freed[0].second, 0x1000u + 0x27);
    // An index past the regions fails the check; both vectors still go back to the game.
    g_sea = {1, 4};
    g_freed.clear();
    EXPECT_EQ(read_exploration_regions(world.layout, "SWE", 2, 2, found), TREVN_ERROR_INTERNAL);
    EXPECT_EQ(g_freed.size(), 2u);
}

TEST_F(ScriptWorld, AFaultInsideExplorationLeaksTheVectorsAndSwitchesItOff) {
    regions({"a", "b"});
    Block& navy = unit(*swe, 2, navy_vtable, 1, 1000);
    counted(swe->data() + 0xD18, {navy.address()});
    world.layout.exploration_regions = reinterpret_cast<uintptr_t>(faulting_exploration);
    std::vector<int32_t> found;
    EXPECT_EQ(read_exploration_regions(world.layout, "SWE", 2, 3, found), TREVN_ERROR_INTERNAL);
    // The second call gives the same answer, but this time without reaching the game's function.
    EXPECT_EQ(read_exploration_regions(world.layout, "SWE", 2, 3, found), TREVN_ERROR_INTERNAL);
    EXPECT_EQ(g_explorations, 1);  // not called again
    EXPECT_TRUE(g_freed.empty());  // the half-built vectors are not handed to the game
    const std::vector<std::string> lines = host.lines();
    // One line for two failed calls, and it must name the function that was switched off.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("exploration_regions"), std::string::npos) << lines[0];
}

TEST_F(ScriptWorld, RegionTextsByIndex) {
    Block& pointers = regions({"scandinavia_region", "baltic_region"});
    std::string text;
    // The last number picks the text: 1 for the key, 0 for the name.
    ASSERT_EQ(read_region_text(world.layout, 1, 1, text), TREVN_OK);
    EXPECT_EQ(text, "baltic_region");
    ASSERT_EQ(read_region_text(world.layout, 0, 0, text), TREVN_OK);
    EXPECT_EQ(text, "Name of scandinavia_region");
    EXPECT_EQ(read_region_text(world.layout, 2, 0, text), TREVN_ERROR_NOT_FOUND);
    EXPECT_EQ(read_region_text(world.layout, -1, 0, text), TREVN_ERROR_NOT_FOUND);
    // Fetches the address of region 1 from the second pointer, then makes that region claim
    // position 5. The mismatch with the requested 1 is reported instead of a text.
    uintptr_t second = 0;
    std::memcpy(&second, pointers.data() + 8, 8);
    const int32_t wrong = 5;
    std::memcpy(reinterpret_cast<uint8_t*>(second) + 0x7C, &wrong, 4);
    EXPECT_EQ(read_region_text(world.layout, 1, 0, text), TREVN_ERROR_INTERNAL);
}

// ---- Rulers ----

TEST_F(ScriptWorld, RulerAndHeirRecords) {
    Block& queen = person(*swe, 0x1280, person_vtable, "Kristina", "Vasa");
    queen.put<uint64_t>(0x10, 0xA00000001);
    queen.put<int32_t>(0x48, 3);
    queen.put<int32_t>(0x4C, 4);
    queen.put<int32_t>(0x50, 5);
    queen.put<uint8_t>(0x74, 1);
    // Any non-null pointer here marks a regency; what it points to is not filled in.
    queen.put(0x78, world.make(8).address());
    // A claim belongs to an heir. This 99 sits in the same field of a ruler and must not be
    // reported.
    queen.put<int32_t>(0x148, 99);
    queen.put<uint64_t>(0x98, 0x31);  // the leader type with a zero high half
    TrevnGameMonarch record{};
    ASSERT_EQ(read_monarch(world.layout, "SWE", 0, record), TREVN_OK);
    // Two bits: one for the byte at 0x74, one for the regency pointer at 0x78.
    EXPECT_EQ(record.flags, 3u);
    EXPECT_EQ(record.claim, 0);
    // The low half alone, the type 0x31, doesn't make a leader; the high half has to be set too.
    EXPECT_EQ(record.leader, 0u);
    // 3, 4 and 5, from three neighbouring int32 fields starting at 0x48.
    EXPECT_EQ(record.adm + record.dip + record.mil, 12);
    EXPECT_EQ(std::string(record.country), "SWE");
    queen.put<uint64_t>(0x98, 0x0000000400000031);
    ASSERT_EQ(read_monarch(world.layout, "SWE", 0, record), TREVN_OK);
    EXPECT_EQ(record.leader, 0x0000000400000031u);
    // The placeholder heir (on a page that faults) answers 11 and is never read.
    EXPECT_EQ(read_monarch(world.layout, "SWE", 1, record), TREVN_ERROR_NOT_FOUND);
    std::string text;
    EXPECT_EQ(read_monarch_name(world.layout, "SWE", 1, text), TREVN_ERROR_NOT_FOUND);
    // Replaces the placeholder, so the same question that was answered with not found now finds a
    // person.
    Block& heir = person(*swe, 0x1298, person_vtable, "Karl", "Pfalz");
    heir.put<int32_t>(0x148, 75000);
    ASSERT_EQ(read_monarch(world.layout, "SWE", 1, record), TREVN_OK);
    EXPECT_EQ(record.claim, 75000);
    EXPECT_EQ(record.kind, 1u);
    // An interregnum's empty name.
    world.put_string(queen.data(), 0x28, "");
    // The ruler exists, so an empty name is a success with an empty text and not a missing ruler.
    ASSERT_EQ(read_monarch_name(world.layout, "SWE", 0, text), TREVN_OK);
    EXPECT_EQ(text, "");
    // A zero offset for the ruler is answered as not declared, before any country data can matter.
    world.layout.monarch_of_type.ruler = 0;
    EXPECT_EQ(read_monarch(world.layout, "SWE", 0, record), TREVN_ERROR_NOT_DECLARED);
}

TEST_F(ScriptWorld, TheDynastyShownUnderARegency) {
    struct Case {
        const char* what;
        const void* const* vtable;
        bool regency;
        bool real_heir;
        const char* dynasty;
    };
    // The heir's dynasty is shown when three things hold together: there is a regency, the ruler's
    // own function says it is not a queen regent, and the heir is real. Each of the other cases
    // breaks one of these and falls back to the ruler's own dynasty. A function outside the image
    // can't be read, so it counts as not answered.
    const Case cases[] = {
        {"a regency, not a queen regent, a real heir", person_vtable, true, true, "Heir"},
        {"a regency without a real heir", person_vtable, true, false, "Own"},
        {"a queen regent", queen_regent_vtable, true, true, "Own"},
        {"code outside the game image", foreign_vtable, true, true, "Own"},
        {"no regency", person_vtable, false, true, "Own"},
    };
    for (const Case& c : cases) {
        // A new ruler each round, so a regency set for one case doesn't carry over to the next.
        Block& ruler = person(*swe, 0x1280, c.vtable, "Ruler", "Own");
        if (c.regency) ruler.put(0x78, world.make(8).address());
        if (c.real_heir) {
            person(*swe, 0x1298, person_vtable, "Heir", "Heir");
        } else {
            // An earlier round may have left a real heir in the slot, so the placeholder is put
            // back.
            swe->put(0x1298, null_heir);
        }
        std::string text;
        ASSERT_EQ(read_monarch_dynasty(world.layout, "SWE", 0, text), TREVN_OK) << c.what;
        EXPECT_EQ(text, c.dynasty) << c.what;
    }
    // The last case left a real heir named with a dynasty, but without a regency it isn't used: a
    // ruler without a dynasty is simply not found.
    person(*swe, 0x1280, person_vtable, "Ruler", "");
    std::string text;
    EXPECT_EQ(read_monarch_dynasty(world.layout, "SWE", 0, text), TREVN_ERROR_NOT_FOUND);
}

// ---- Flags ----

TEST_F(ScriptWorld, FlagsAreListedOnceWithTheirFirstDate) {
    // The second 3, with date 30, is dropped because the first one counts, and the -1 is no valid
    // index. Two of the four entries remain.
    flags(swe->data() + 0x270, {3, 5, 3, -1}, {10, 20, 30, 40});
    std::vector<FlagPair> found;
    ASSERT_EQ(read_country_flags(world.layout, "SWE", found), TREVN_OK);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].flag, 3);
    EXPECT_EQ(found[0].date, 10);
    EXPECT_EQ(found[1].flag, 5);
    flags(world.entry(1) + 0x1B8, {1}, {100});
    // A province has two flags objects, read one after the other into one list. Flag 1 is in both
    // and keeps the 100 of the first; flag 2 comes from the second alone.
    flags(world.entry(1) + 0x1F8, {2, 1}, {200, 300});
    ASSERT_EQ(read_province_flags(world.layout, 1, found), TREVN_OK);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].flag, 1);
    EXPECT_EQ(found[0].date, 100);
    EXPECT_EQ(found[1].flag, 2);
    flags(world.root.data() + 0xB38, {4}, {7});
    ASSERT_EQ(read_global_flags(world.layout, found), TREVN_OK);
    EXPECT_EQ(found.size(), 1u);
    // Reading flags requires the table of names to be declared, even though only indexes and dates
    // are returned.
    world.layout.flag_names.names = 0;
    EXPECT_EQ(read_global_flags(world.layout, found), TREVN_ERROR_NOT_DECLARED);
}

TEST_F(ScriptWorld, FlagsObjectShapes) {
    Block& object = world.make(0x40);
    // 32768 is the number of non-negative int16 values, so each index occurs once and the list is
    // as long as it can be without repeats: 65,536 bytes.
    std::vector<int16_t> many(32768);
    for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<int16_t>(i);
    flags(object.data(), many, std::vector<int32_t>(32768, 1));
    std::vector<FlagPair> found;
    ASSERT_TRUE(collect_flags(world.layout, object.address(), found));
    EXPECT_EQ(found.size(), 32768u);
    many.push_back(0);  // 65,538 bytes
    flags(object.data(), many, std::vector<int32_t>(32769, 1));
    EXPECT_FALSE(collect_flags(world.layout, object.address(), found));
    // An odd length, and fewer dates than indexes.
    flags(object.data(), {1, 2}, {1, 1});
    uintptr_t end = 0;
    std::memcpy(&end, object.data() + 0x18, 8);
    // Leaves 3 bytes for 2-byte indexes, so the range is not a whole number of them.
    object.put(0x18, end - 1);
    EXPECT_FALSE(collect_flags(world.layout, object.address(), found));
    // The second index would have its date past the end of the dates.
    flags(object.data(), {1, 2}, {1});
    EXPECT_FALSE(collect_flags(world.layout, object.address(), found));
}

TEST_F(ScriptWorld, FlagNamesInTheGamesEncodingAreFoundByTheirUtf8Form) {
    // The accented letter is the single byte E9 in the game's memory and the two bytes C3 A9 in
    // UTF-8. The literals are split after the escape because the following f is a hex digit and
    // would be taken as part of it.
    names({"union_of_kalmar",
           "d\xE9"
           "fi"});
    int32_t index = -1;
    ASSERT_EQ(find_flag(world.layout,
                        "d\xC3\xA9"
                        "fi",
                        index),
              TREVN_OK);
    EXPECT_EQ(index, 1);
    // Differs in the first letter's case alone: names are compared exactly.
    EXPECT_EQ(find_flag(world.layout, "Union_of_kalmar", index), TREVN_ERROR_NOT_FOUND);
    std::string text;
    // The way back: the index gives the UTF-8 form, not the game's bytes.
    ASSERT_EQ(read_flag_name(world.layout, 1, text), TREVN_OK);
    EXPECT_EQ(text,
              "d\xC3\xA9"
              "fi");
    EXPECT_EQ(read_flag_name(world.layout, 2, text), TREVN_ERROR_NOT_FOUND);
    names({});
    // A table without names is a valid one, so the answer is not found rather than an error.
    EXPECT_EQ(find_flag(world.layout, "x", index), TREVN_ERROR_NOT_FOUND);
}

// ---- Names, variables ----

TEST(PackNames, OnlyWholeNamesWhileEveryNameSoFarFitted) {
    struct Case {
        std::vector<std::string_view> names;
        std::string copied;
    };
    // Each name takes its length plus a closing zero: 6, 2 and 6 bytes. In the first case two
    // names fill the 8 bytes exactly. In the second the 6 bytes of the middle name don't fit in
    // the 2 left, and the last one is not copied either although it would fit, so the buffer holds
    // an unbroken start of the list.
    const Case cases[] = {
        {{"aaaaa", "b", "ccccc"}, std::string("aaaaa\0b\0", 8)},
        {{"aaaaa", "ccccc", "b"}, std::string("aaaaa\0", 6)},
    };
    for (const Case& c : cases) {
        char buffer[8];
        // A recognisable filler, to show that the bytes after the last whole name are not written.
        std::memset(buffer, '#', sizeof buffer);
        // The result is the size needed for all the names, 6 + 2 + 6 = 14, whatever fitted. A
        // caller can use it to make a large enough buffer.
        EXPECT_EQ(pack_names(c.names, buffer, sizeof buffer), 14u);
        EXPECT_EQ(std::string(buffer, c.copied.size()), c.copied);
        if (c.copied.size() < 8) {
            EXPECT_EQ(buffer[c.copied.size()], '#');
        }
    }
}

TEST_F(ScriptWorld, VariablesByNameAndTheirNames) {
    variables(swe->data() + 0x330, {{"treasury_goal", 250000},
                                    {"r\xE9"
                                     "forme",
                                     1500}});
    OpenGate gate;
    const TrevnGameWorldApi& api = world_api();
    int32_t value = 0;
    ASSERT_EQ(api.country_variable("SWE",
                                   "r\xC3\xA9"
                                   "forme",
                                   &value),
              TREVN_OK);
    EXPECT_EQ(value, 1500);
    EXPECT_EQ(api.country_variable("SWE", "nothing", &value), TREVN_ERROR_NOT_FOUND);
    // An empty name is refused as an argument, unlike an unknown one, which is looked for and not
    // found.
    EXPECT_EQ(api.country_variable("SWE", "", &value), TREVN_ERROR_INVALID_ARGUMENT);
    char buffer[64];
    uint32_t needed = 0;
    ASSERT_EQ(api.country_variable_names("SWE", buffer, sizeof buffer, &needed), TREVN_OK);
    // 13 letters and a zero make 14 bytes; the second name takes 8 in UTF-8, one more than in the
    // game's memory, and a zero. Together that is 23, so the size is counted after the conversion.
    EXPECT_EQ(std::string(buffer, needed), std::string("treasury_goal\0r\xC3\xA9"
                                                       "forme\0",
                                                       23));
    // The list holds two nodes. One too few and one too many are both refused, even though the
    // wanted name is in the very first node.
    for (const int64_t claimed : {1, 3}) {
        variables(swe->data() + 0x330, {{"a", 1}, {"b", 2}}, claimed);
        EXPECT_EQ(api.country_variable("SWE", "a", &value), TREVN_ERROR_INTERNAL) << claimed;
    }
}

// ---- Modifiers ----

TEST_F(ScriptWorld, ModifierIdsAndValues) {
    // Room for three definitions, but the end below is set after two, which makes 2 the first id
    // that isn't found.
    Block& table = world.make(3 * 0x60);
    world.put_string(table.data(), 0, "global_tax_modifier");
    world.put_string(table.data() + 0x60, 0, "land_morale");
    definitions[0] = table.address();
    definitions[1] = table.address() + 2 * 0x60;
    int32_t id = -1;
    ASSERT_EQ(find_modifier(world.layout, "land_morale", id), TREVN_OK);
    EXPECT_EQ(id, 1);
    // Only the case differs, and that is enough: modifier names are matched exactly.
    EXPECT_EQ(find_modifier(world.layout, "Land_Morale", id), TREVN_ERROR_NOT_FOUND);
    // The values start 8 bytes into the set and each takes 4, so id 1 is at 0x28C8 + 8 + 4 =
    // 0x28D4.
    swe->put<int32_t>(0x28C8 + 8 + 4, 150);
    int32_t value = 0;
    ASSERT_EQ(read_country_modifier(world.layout, "SWE", 1, value), TREVN_OK);
    EXPECT_EQ(value, 150);
    EXPECT_EQ(read_country_modifier(world.layout, "SWE", 2, value), TREVN_ERROR_NOT_FOUND);
    swe->put<int32_t>(0x28C8, 1);  // being recalculated
    EXPECT_EQ(read_country_modifier(world.layout, "SWE", 1, value), TREVN_ERROR_INTERNAL);
    // value still holds 150, because the failed reads before this left it alone. Here it becomes
    // the province's modifier with id 1, 4 bytes past the start of its values.
    std::memcpy(world.entry(2) + 0x998 + 4, &value, 4);
    ASSERT_EQ(read_province_modifier(world.layout, 2, 1, value), TREVN_OK);
    EXPECT_EQ(value, 150);
}

TEST_F(ScriptWorld, TimedModifierFlagsAndTheCap) {
    // Makes one entry and returns its address. The key is not in the entry itself but in a
    // separate modifier object it points to.
    auto timed = [&](int32_t start, int32_t end, bool ruler, bool hidden) {
        Block& modifier = world.make(0x180);
        world.put_string(modifier.data(), 0x158, "key");
        Block& made = world.make(0x50);
        made.put(0x30, modifier.address());
        made.put(0x40, start);
        made.put(0x44, end);
        made.put<uint8_t>(0x48, ruler ? 1 : 0);
        made.put<uint8_t>(0x4B, hidden ? 1 : 0);
        return made.address();
    };
    // The same number as in the layout. It has to match, or these dates would be taken for real
    // ones.
    const int32_t unset = 43808760;
    // One entry for each thing a flag can say: hidden with two real dates, bound to the ruler with
    // the never date as end, an unset end, and an unset start.
    counted(swe->data() + 0x1F0, {timed(10, 20, false, true), timed(10, -1, true, false),
                                  timed(10, unset, false, false), timed(unset, 30, false, false)});
    std::vector<TimedModifierEntry> entries;
    ASSERT_EQ(read_country_timed_modifiers(world.layout, "SWE", entries), TREVN_OK);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].flags, TREVN_GAME_TIMED_HIDDEN);
    // The -1 is compared with the value the layout points to, and gives the same flag as the unset
    // end of the next entry.
    EXPECT_EQ(entries[1].flags, TREVN_GAME_TIMED_RULER | TREVN_GAME_TIMED_NO_END);
    EXPECT_EQ(entries[2].flags, TREVN_GAME_TIMED_NO_END);
    EXPECT_EQ(entries[3].flags, TREVN_GAME_TIMED_NO_START);
    // Through the table: unfilled dates stay all zero.
    {
        OpenGate gate;
        // The array is not initialised, so the zeros checked below must have been written by the
        // call.
        TrevnGameTimedModifier items[4];
        uint32_t count = 0;
        ASSERT_EQ(world_api().country_timed_modifiers("SWE", items, 4, &count), TREVN_OK);
        EXPECT_EQ(items[1].end.year, 0);
        EXPECT_EQ(items[3].start.year, 0);
        // A date that was filled in carries its size, which tells it from one left all zero.
        EXPECT_NE(items[3].end.size, 0u);
    }
    // 65,536 entries are read, one more is refused (the nodes share one timed modifier).
    const uintptr_t shared = timed(1, 2, false, false);
    std::vector<uintptr_t> many(65536, shared);
    counted(swe->data() + 0x1F0, many);
    ASSERT_EQ(read_country_timed_modifiers(world.layout, "SWE", entries), TREVN_OK);
    EXPECT_EQ(entries.size(), 65536u);
    many.push_back(shared);
    // The new list's count agrees with its nodes, so it is the number of entries that is refused
    // here.
    counted(swe->data() + 0x1F0, many);
    EXPECT_EQ(read_country_timed_modifiers(world.layout, "SWE", entries), TREVN_ERROR_INTERNAL);
}

// ---- The table ----

TEST_F(ScriptWorld, FlagAndMonarchDatesCarryTheCurrentSession) {
    flags(swe->data() + 0x270, {0}, {24});
    person(*swe, 0x1280, person_vtable, "Karl", "Bonde");
    OpenGate gate;
    const uint64_t session = current_session_number();
    // With a session of 0, the comparisons below could be met by a date whose session was never
    // filled in.
    ASSERT_NE(session, 0u);
    TrevnGameFlag flag{};
    uint32_t count = 0;
    ASSERT_EQ(world_api().country_flags("SWE", &flag, 1, &count), TREVN_OK);
    EXPECT_EQ(flag.date.session, session);
    // The stored date counts hours: 24 is one full day after the start, so it falls on day 2.
    EXPECT_EQ(flag.date.day, 2);
    TrevnGameMonarch record{};
    record.size = sizeof record;
    ASSERT_EQ(world_api().monarch("SWE", 0, &record), TREVN_OK);
    EXPECT_EQ(record.birth.session, session);
    // The record's size has to survive the filling in.
    EXPECT_EQ(record.size, sizeof record);
}

// ---- Torn game memory ----

TEST_F(ScriptWorld, EveryReaderSurvivesTornObjects) {
    // The world is made as full as the readers need, so that a flipped bit has pointers, counts
    // and lengths to damage. On an empty world the readers would stop early and test little.
    regions({"a", "b"});
    g_coast = {0};
    g_sea = {1};
    Block& army = unit(*swe, 1, army_vtable, 3, 1000);
    Block& navy = unit(*swe, 2, navy_vtable, 2, 1000);
    counted(swe->data() + 0xD18, {army.address(), navy.address()});
    Block& ruler = person(*swe, 0x1280, person_vtable, "Karl", "Bonde");
    ruler.put(0x78, world.make(8).address());
    person(*swe, 0x1298, person_vtable, "Erik", "Vasa");
    flags(swe->data() + 0x270, {0, 1}, {1, 2});
    flags(ruler.data() + 0xA0, {1}, {1});
    names({"a", "b"});
    variables(swe->data() + 0x330, {{"x", 1}, {"y", 2}});
    Block& table = world.make(2 * 0x60);
    world.put_string(table.data(), 0, "m");
    definitions[0] = table.address();
    definitions[1] = table.address() + 0x60;
    Block& timed = world.make(0x50);
    // The key lies in a block that is not damaged; the pointer to it can be.
    timed.put(0x30, world.keyed(0x180, 0x158, "t").address());
    counted(swe->data() + 0x1F0, {timed.address()});
    const WorldLayout& w = world.layout;
    // Only these five blocks are damaged. They hold the fields the readers start from, while the
    // blocks they point to stay intact.
    std::vector<Block*> torn = {swe, &army, &navy, &ruler, &timed};
    std::vector<std::vector<uint8_t>> pristine;
    for (Block* block : torn) pristine.push_back(block->bytes);
    // A fixed seed, so a round that crashes does so again in the next run.
    std::mt19937 random(27);
    for (int round = 0; round < 400; ++round) {
        // Undoes the previous round, so the damage doesn't add up. The contents are copied back
        // into blocks of the same size, since other blocks hold their addresses.
        for (size_t i = 0; i < torn.size(); ++i) torn[i]->bytes = pristine[i];
        Block* block = torn[random() % torn.size()];
        for (int flip = 0; flip < 6; ++flip) {
            // Flips one bit of one byte, up to six in the same block. Small changes leave many
            // pointers and counts nearly right, which gets further into a reader than random bytes
            // would.
            block->bytes[random() % block->bytes.size()] ^=
                static_cast<uint8_t>(1u << (random() % 8));
        }
        std::vector<uint64_t> ids;
        std::vector<int32_t> found;
        std::vector<FlagPair> pairs;
        std::vector<VariableEntry> vars;
        std::vector<TimedModifierEntry> entries;
        TrevnGameUnit record{};
        TrevnGameMonarch monarch{};
        std::string text;
        int32_t value = 0;
        // The results are ignored on purpose: after such damage a success can be as legitimate as
        // an error. What is tested is that each call returns.
        read_country_units(w, "SWE", ids);
        read_unit_record(w, "SWE", 1, record);
        read_unit_leader_name(w, "SWE", 1, text);
        read_exploration_regions(w, "SWE", 2, 3, found);
        read_monarch(w, "SWE", 0, monarch);
        read_monarch_dynasty(w, "SWE", 0, text);
        read_monarch_flags(w, "SWE", 0, pairs);
        read_country_flags(w, "SWE", pairs);
        read_country_variables(w, "SWE", vars);
        read_country_modifier(w, "SWE", 0, value);
        read_country_timed_modifiers(w, "SWE", entries);
    }
    // Getting here is the result: a reader that crashed or walked for ever would not have.
    SUCCEED();
}

}  // namespace
}  // namespace trevn_game
