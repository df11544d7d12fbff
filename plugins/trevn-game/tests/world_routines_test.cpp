/*
 * Runs the lookups that read game objects straight from process memory against a small made-up
 * world, whose blocks sit at the offsets a WorldLayout gives. A test typically builds intact
 * objects, checks the answer, then damages one field or pointer and expects a particular code: not
 * found for an absent key, internal for memory that contradicts itself. Game functions are
 * replaced by putting the address of a local fake into the layout. The fakes report through
 * globals, which outlive a test, so a test has to set what it relies on. Tests with a fake host
 * call reset_game_plugin first, since a faulting function stays switched off beyond one call.
 */
#include "world_routines.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_game_host.h"
#include "game_plugin.h"
#include "core/base/guarded_call.h"
#include "synthetic_world.h"

namespace trevn_game {
namespace {

using testing::Block;
using testing::NoAccessPage;
using testing::SyntheticWorld;

class FindCountry : public ::testing::Test {
protected:
    SyntheticWorld world;
    uint64_t country = 0;
    uint64_t value = 0;
    TrevnResult find(std::string_view tag) {
        return find_country(world.layout, tag, country, value);
    }
    void SetUp() override {
        // The order fixes the indexes the tests use: countries[0] is SWE, countries[1] FRA and
        // countries[2] NOR.
        world.add_country("SWE");
        world.add_country("FRA");
        world.add_country("NOR");  // in SWE's bucket
    }
};

TEST_F(FindCountry, AnyCaseFindsTheCountryAndTwoTagsShareABucket) {
    // A precondition, not the subject: if the two tags fell into different buckets, finding NOR
    // would no longer have to tell it from SWE inside one bucket.
    ASSERT_EQ(world.bucket_of("SWE"), world.bucket_of("NOR"));
    ASSERT_EQ(find("swe"), TREVN_OK);
    EXPECT_EQ(country, world.countries[0]->address());
    ASSERT_EQ(find("nOr"), TREVN_OK);
    EXPECT_EQ(country, world.countries[2]->address());
    // The value carries the upper-case letters and the country's index, here 2 for the third one
    // added; the mixed case of the request must not show in it.
    EXPECT_EQ(value, testing::tag_value("NOR", 2));
    ASSERT_EQ(find("FRA"), TREVN_OK);
    EXPECT_EQ(country, world.countries[1]->address());
}

TEST_F(FindCountry, MalformedTagsAreRefusedAndUnknownOnesNotFound) {
    // The last tag is a two-byte UTF-8 letter and an S. It is three bytes long, so it passes a
    // check of the length and has to be refused for its characters.
    for (const char* tag : {"SW", "SWED", "S-E", "", "S E", "\xC3\xA9S"}) {
        EXPECT_EQ(find(tag), TREVN_ERROR_INVALID_ARGUMENT) << tag;
    }
    EXPECT_EQ(find("DAN"), TREVN_ERROR_NOT_FOUND);
    EXPECT_EQ(find("SEW"), TREVN_ERROR_NOT_FOUND);  // SWE's bucket, other letters
}

TEST_F(FindCountry, ImpossibleBucketsAndDisagreementsAreInternal) {
    uint8_t* bucket = world.bucket_of("SWE");
    // The int32 at 0x154 is the bucket's count. Neither 5000 nor -1 is accepted as the number of
    // entries to search, even though SWE itself is still in place.
    for (const int32_t count : {5000, -1}) {
        std::memcpy(bucket + 0x154, &count, sizeof count);
        EXPECT_EQ(find("SWE"), TREVN_ERROR_INTERNAL) << count;
    }
    // SWE and NOR make 2 the true count. Putting it back leaves the foreign tag below as the one
    // reason for the next failure.
    const int32_t two = 2;
    std::memcpy(bucket + 0x154, &two, sizeof two);
    // The country the bucket leads to holds another tag.
    world.countries[0]->put(0x20, testing::tag_value("DEN", 0));
    EXPECT_EQ(find("SWE"), TREVN_ERROR_INTERNAL);
    // The countries database's pointer faults.
    NoAccessPage page;
    world.db_global = page.address();
    // SWE is already broken by the steps above. FRA is intact, so this failure comes from the
    // database pointer.
    EXPECT_EQ(find("FRA"), TREVN_ERROR_INTERNAL);
    world.db_global = 0;
    EXPECT_EQ(find("FRA"), TREVN_ERROR_INTERNAL);
}

TEST(ProvinceEntry, TheDummyNegativeAndPastTheEndAreNotFound) {
    SyntheticWorld world;
    world.make_provinces(4);
    uint64_t entry = 0;
    // Four entries give the usable ids 1 to 3: 0 is the dummy and 4 lies just past the end.
    for (const int32_t id : {0, -1, 4, 1000}) {
        EXPECT_EQ(province_entry(world.layout, id, entry), TREVN_ERROR_NOT_FOUND) << id;
    }
    ASSERT_EQ(province_entry(world.layout, 3, entry), TREVN_OK);
    EXPECT_EQ(entry, reinterpret_cast<uint64_t>(world.entry(3)));
    // An entry is reached by its index and then has to confirm its own id at 0x20. Entry 3 now
    // claims to be 2, and neither of the two is handed out.
    const int32_t other = 2;
    std::memcpy(world.entry(3) + 0x20, &other, sizeof other);
    EXPECT_EQ(province_entry(world.layout, 3, entry), TREVN_ERROR_INTERNAL);
    NoAccessPage page;
    // Id 1 is valid and its entry undamaged, so the answer depends on how the unreadable root is
    // handled.
    world.root_global = page.address();
    EXPECT_EQ(province_entry(world.layout, 1, entry), TREVN_ERROR_INTERNAL);
}

// Code placed in executable memory, standing in for the game image.
class GameCode {
public:
    GameCode()
        : page_(static_cast<uint8_t*>(
              VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE))) {}
    ~GameCode() { VirtualFree(page_, 0, MEM_RELEASE); }
    // A copy would release the same page a second time.
    GameCode(const GameCode&) = delete;
    GameCode& operator=(const GameCode&) = delete;
    uint8_t* at(size_t offset) { return page_ + offset; }
    uintptr_t base() const { return reinterpret_cast<uintptr_t>(page_); }

private:
    uint8_t* page_;
};

// The constant is read out of the code's bytes, without calling it: object, then vtable, then the
// slot at the given byte offset, then the instructions there. The image range in the layout must
// cover the code, which is why it is set to the page.
TEST(CodeConstant, XorOrMovThenRetAndNothingElse) {
    GameCode code;
    WorldLayout layout = testing::known_world_layout();
    layout.image_base = code.base();
    layout.image_end = code.base() + 4096;
    struct Case {
        std::vector<uint8_t> bytes;
        bool found;
        uint64_t constant;
    };
    // The third and fourth cases differ in the last byte alone: without the closing ret, the 5
    // before it doesn't count. The fifth has its ret one byte late and is refused too.
    const Case cases[] = {
        {{0x31, 0xC0, 0xC3, 0, 0, 0}, true, 0},
        {{0x33, 0xC0, 0xC3, 0, 0, 0}, true, 0},
        {{0xB8, 0x05, 0x00, 0x00, 0x00, 0xC3}, true, 5},
        {{0xB8, 0x05, 0x00, 0x00, 0x00, 0x90}, false, 0},
        {{0x31, 0xC0, 0x90, 0xC3, 0, 0}, false, 0},
        {{0x48, 0x8B, 0x01, 0xC3, 0, 0}, false, 0},
    };
    // With 8-byte pointers, offset 8 is the second slot, which leads to the code at 0x100.
    const void* vtable[2] = {nullptr, code.at(0x100)};
    // The address of this variable serves as the object: its first 8 bytes are the vtable pointer,
    // and nothing else of an object is needed.
    const void* object = vtable;
    for (const Case& c : cases) {
        std::memcpy(code.at(0x100), c.bytes.data(), c.bytes.size());
        // No case expects 99, so an output left unwritten can't pass for a found 0.
        uint64_t constant = 99;
        EXPECT_EQ(code_constant(layout, reinterpret_cast<uint64_t>(&object), 8, constant), c.found);
        if (c.found) {
            EXPECT_EQ(constant, c.constant);
        }
    }
    // The same code outside the image is never trusted.
    std::memcpy(code.at(0x100), cases[2].bytes.data(), 6);
    // The six bytes run from 0x100 to 0x106, so the image now ends in the middle of them. Starting
    // inside is not enough.
    layout.image_end = code.base() + 0x104;
    uint64_t constant = 0;
    EXPECT_FALSE(code_constant(layout, reinterpret_cast<uint64_t>(&object), 8, constant));
}

// The game's functions under a point.
int32_t g_point_result = 0;
float g_seen[2] = {};
// The point arrives as one 64-bit value made of two floats. Copying its bytes gives the first
// coordinate in g_seen[0] and the second in g_seen[1].
int32_t fake_province_from_point(void*, uint64_t point) {
    std::memcpy(g_seen, &point, sizeof g_seen);
    return g_point_result;
}
// Address 8 is not mapped, so the read raises an access violation; volatile keeps the compiler
// from dropping it.
int32_t faulting_province_from_point(void*, uint64_t) {
    return *reinterpret_cast<volatile int32_t*>(static_cast<uintptr_t>(8));
}
// Raises a code other than an access violation, to show that the two are treated differently.
int32_t raising_province_from_point(void*, uint64_t) {
    RaiseException(0xE0000001, 0, 0, nullptr);
    return 0;
}

class PointLookup : public ::testing::Test {
protected:
    testing::FakeGameHost host;
    SyntheticWorld world;
    const void* map_vtable[2] = {};
    // Builds the path to the map: root at 0x1E00 to the session, session at 0x70 to the holder,
    // holder at 0x18 to the map, whose first field is its vtable. The vtable's address alone marks
    // the class, so its slots can stay null.
    void SetUp() override {
        reset_game_plugin();
        world.make_provinces(6);
        Block& session = world.make(0x100);
        Block& holder = world.make(0x20);
        Block& map = world.make(0x20);
        map.put<const void*>(0, map_vtable);
        holder.put(0x18, map.address());
        session.put(0x70, holder.address());
        world.root.put(0x1E00, session.address());
        world.layout.graphical_map_vtable = reinterpret_cast<uintptr_t>(map_vtable);
        world.layout.province_from_point = reinterpret_cast<uintptr_t>(fake_province_from_point);
    }
    TrevnResult at(int32_t& province) { return province_at(world.layout, 250, 40, province); }
};

TEST_F(PointLookup, TheGamesProvinceOrZeroOffTheMap) {
    // Starts at -5, which no call below should produce, so a missing write is noticed.
    int32_t province = -5;
    g_point_result = 2;
    ASSERT_EQ(at(province), TREVN_OK);
    EXPECT_EQ(province, 2);
    EXPECT_EQ(g_seen[0], 250.0f);
    EXPECT_EQ(g_seen[1], 40.0f);
    // A negative answer means off the map and becomes province 0 with OK, unlike the too large id
    // below.
    g_point_result = -1;
    ASSERT_EQ(at(province), TREVN_OK);
    EXPECT_EQ(province, 0);
    // Six entries end at id 5, so 6 contradicts the province table.
    g_point_result = 6;  // not a province
    EXPECT_EQ(at(province), TREVN_ERROR_INTERNAL);
    world.layout.province_from_point = 0;
    EXPECT_EQ(at(province), TREVN_ERROR_NOT_DECLARED);
}

TEST_F(PointLookup, AMapOfAnotherClassIsInternal) {
    const void* other[2] = {};
    // The map stays as it is and the expected class changes, which gives the same mismatch.
    world.layout.graphical_map_vtable = reinterpret_cast<uintptr_t>(other);
    int32_t province = 0;
    EXPECT_EQ(at(province), TREVN_ERROR_INTERNAL);
}

TEST_F(PointLookup, AFaultingGameFunctionIsLoggedOnceAndSwitchedOff) {
    world.layout.province_from_point = reinterpret_cast<uintptr_t>(faulting_province_from_point);
    int32_t province = 0;
    EXPECT_EQ(at(province), TREVN_ERROR_INTERNAL);
    // Not called again, even once it would answer.
    world.layout.province_from_point = reinterpret_cast<uintptr_t>(fake_province_from_point);
    // 2 would be a valid answer. Internal therefore shows that the switch is held outside the
    // layout and survives a new function pointer.
    g_point_result = 2;
    EXPECT_EQ(at(province), TREVN_ERROR_INTERNAL);
    EXPECT_EQ(host.lines(), std::vector<std::string>{
                                "WARN  the game's province_from_point raised an access violation; "
                                "province_at answers 10 from now on (logged once)"});
}

TEST_F(PointLookup, AnotherExceptionOfTheGameGoesOn) {
    world.layout.province_from_point = reinterpret_cast<uintptr_t>(raising_province_from_point);
    // The guard takes a plain function and a context pointer. A lambda that captures can't become
    // one, so the world travels in this struct.
    struct Call {
        SyntheticWorld& world;
        void operator()() {
            int32_t province = 0;
            province_at(world.layout, 1, 1, province);
        }
    } call{world};
    uint32_t code = 0;
    // Stands for a caller further up: false and the code show that province_at let the exception
    // through instead of turning it into a result.
    EXPECT_FALSE(trevn::call_guarded([](void* c) { (*static_cast<Call*>(c))(); }, &call, &code));
    EXPECT_EQ(code, 0xE0000001u);
    EXPECT_TRUE(host.lines().empty());
}

TEST(ReadMemory, EveryByteOrFalse) {
    uint64_t value = 0x1122;
    uint64_t out = 0;
    EXPECT_TRUE(read_memory(reinterpret_cast<uint64_t>(&value), &out, sizeof out));
    EXPECT_EQ(out, 0x1122u);
    EXPECT_FALSE(read_memory(0, &out, sizeof out));
    NoAccessPage page;
    if (read_memory(page.address(), &out, sizeof out)) {
        GTEST_SKIP() << "Wine's ReadProcessMemory reads a PAGE_NOACCESS page of its own process";
    }
}

TEST(MonarchOfKind, APlaceholderIsComparedByAddressAndNeverRead) {
    SyntheticWorld world;
    NoAccessPage placeholder;  // the game's shared placeholder heir: never to be read
    // The layout holds the addresses of these variables, not of the placeholders: the lookup reads
    // the variable first and compares the pointer found there.
    uintptr_t null_monarch = 0, null_heir = placeholder.address(), null_consort = 0;
    world.layout.null_monarch.instance = reinterpret_cast<uintptr_t>(&null_monarch);
    world.layout.null_heir.instance = reinterpret_cast<uintptr_t>(&null_heir);
    world.layout.null_consort.instance = reinterpret_cast<uintptr_t>(&null_consort);
    Block& country = world.make(0x1300);
    Block& ruler = world.make(0x100);
    country.put(0x1280, ruler.address());
    country.put(0x1298, placeholder.address());
    uint64_t monarch = 0;
    ASSERT_EQ(monarch_of_kind(world.layout, country.address(), 0, monarch), TREVN_OK);
    EXPECT_EQ(monarch, ruler.address());
    EXPECT_EQ(monarch_of_kind(world.layout, country.address(), 1, monarch), TREVN_ERROR_NOT_FOUND);
    // Nothing was put in this slot and the consort's placeholder is 0.
    EXPECT_EQ(monarch_of_kind(world.layout, country.address(), 2, monarch), TREVN_ERROR_NOT_FOUND);
}

int32_t g_modifier_calls = 0;
void fake_modifier_value(void*, int32_t* out, int32_t id) {
    ++g_modifier_calls;
    *out = 1000 + id;
}

TEST(ModifierValue, ThroughTheGamesFunctionForAKnownDefinition) {
    testing::FakeGameHost host;
    reset_game_plugin();
    SyntheticWorld world;
    Block& definitions = world.make(0x60 * 3);
    // The layout points at these two variables, so changing end later resizes the table without
    // touching the layout. Three definitions of 0x60 bytes allow the ids 0 to 2.
    uintptr_t begin = definitions.address(), end = begin + 0x60 * 3;
    world.layout.modifier_definitions.definitions = reinterpret_cast<uintptr_t>(&begin);
    world.layout.modifier_definitions.definitions_end = reinterpret_cast<uintptr_t>(&end);
    world.layout.modifier_value = reinterpret_cast<uintptr_t>(fake_modifier_value);
    int32_t value = 0;
    // 0x1234 is no real object; that works because the fake ignores its first argument.
    ASSERT_EQ(modifier_value(world.layout, 0x1234, 2, value), TREVN_OK);
    EXPECT_EQ(value, 1002);
    EXPECT_EQ(modifier_value(world.layout, 0x1234, 3, value), TREVN_ERROR_NOT_FOUND);
    EXPECT_EQ(modifier_value(world.layout, 0x1234, -1, value), TREVN_ERROR_NOT_FOUND);
    // The length is no longer a multiple of 0x60, so the table as a whole is refused, even for id
    // 0.
    end = begin + 0x60 * 3 + 8;  // not whole definitions
    EXPECT_EQ(modifier_value(world.layout, 0x1234, 0, value), TREVN_ERROR_INTERNAL);
    // Of the four lookups the first alone got as far as the game's function.
    EXPECT_EQ(g_modifier_calls, 1);
}

TEST(FindPendingEntry, AllThreeFieldsMustMatch) {
    SyntheticWorld world;
    Block& entries = world.make(0x28 * 2);
    // The key's three parts are at 0x24, 0x10 and 0x18 of a 0x28-byte entry. The second entry
    // starts at 0x28 and differs in the first part.
    entries.put<int32_t>(0x24, 7);
    entries.put<uint64_t>(0x10, 0xE0);
    entries.put<uint64_t>(0x18, 0x5C);
    entries.put<int32_t>(0x28 + 0x24, 8);
    world.root.put(0x1EA0, entries.address());
    world.root.put<int32_t>(0x1EAC, 2);
    uint64_t entry = 0;
    ASSERT_EQ(find_pending_entry(world.layout, {7, 0xE0, 0x5C}, entry), TREVN_OK);
    EXPECT_EQ(entry, entries.address());
    EXPECT_EQ(find_pending_entry(world.layout, {7, 0xE0, 0x5D}, entry), TREVN_ERROR_NOT_FOUND);
    // The match is still the first entry, yet a count of 5000 is refused instead of being
    // searched.
    world.root.put<int32_t>(0x1EAC, 5000);
    EXPECT_EQ(find_pending_entry(world.layout, {7, 0xE0, 0x5C}, entry), TREVN_ERROR_INTERNAL);
}

uint64_t g_freed_block = 0, g_freed_size = 0;
void fake_deallocate(void* block, uint64_t size) {
    g_freed_block = reinterpret_cast<uint64_t>(block);
    g_freed_size = size;
}

TEST(FreeGameVector, SmallAndLargeBlocksAndALargeBlockThatDoesNotLookRight) {
    testing::FakeGameHost host;
    reset_game_plugin();
    WorldLayout layout = testing::known_world_layout();
    layout.exploration_regions_free.free = reinterpret_cast<uintptr_t>(fake_deallocate);
    std::vector<uint8_t> memory(0x2000);
    const auto base = reinterpret_cast<uint64_t>(memory.data());
    // 8 bytes are in use out of a capacity of 16. The size handed back must be the capacity, 16.
    GameVector small{base, base + 8, base + 16};
    free_game_vector(layout, small);
    EXPECT_EQ(g_freed_block, base);
    EXPECT_EQ(g_freed_size, 16u);
    EXPECT_EQ(small.begin, 0u);
    // A large block: its start is kept 8 bytes before the data, here 32 bytes below it.
    const uint64_t data = base + 0x20;
    std::memcpy(memory.data() + 0x18, &base, 8);
    GameVector large{data, data, data + 0x1000};
    free_game_vector(layout, large);
    EXPECT_EQ(g_freed_block, base);
    // The block is larger than the 0x1000 bytes of data by 0x27, and the game's deallocator is
    // given the full size.
    EXPECT_EQ(g_freed_size, 0x1000u + 0x27);
    // 40 bytes or more below the data: left alone.
    g_freed_block = 0;
    const uint64_t distant = base + 0x100;
    GameVector odd{distant, distant, distant + 0x1000};
    std::memcpy(memory.data() + 0xF8, &base, 8);
    free_game_vector(layout, odd);
    EXPECT_EQ(g_freed_block, 0u);
    // An untouched vector shows that the block was left allocated rather than freed at a guessed
    // address.
    EXPECT_EQ(odd.begin, distant);
}

}  // namespace
}  // namespace trevn_game
