/*
 * Checks the functions that read strings, tags, lists and keys out of raw memory, using hand-built
 * blocks in place of a running game. Tests lay out words at fixed offsets, pass the address as an
 * integer, and expect either the decoded value or a plain failure. Torn data is the main subject:
 * pages that fault, sizes that contradict each other, lists that cycle or end early. CountedList
 * and HashList link nodes inside their own storage, so they have to stay in place while a walk
 * runs.
 */
#include "world_memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_game_host.h"
#include "game_plugin.h"
#include "synthetic_world.h"

namespace trevn_game {
namespace {

using testing::Block;
using testing::NoAccessPage;
using testing::SyntheticWorld;

TEST(GuardedCopy, AFaultingSourceAnswersFalseWithoutALogLine) {
    testing::FakeGameHost host;
    NoAccessPage page;
    uint64_t value = 7;
    EXPECT_FALSE(guarded_copy(nullptr, &value, sizeof value));
    EXPECT_FALSE(guarded_copy(reinterpret_cast<const void*>(page.address()), &value, 8));
    Block block(16);
    EXPECT_TRUE(guarded_copy(block.data(), &value, 8));
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(host.lines().empty());
}

// The first sixteen bytes hold either the text or a pointer to it, and the capacity alone tells
// which. Fifteen letters and a closing zero fill those bytes exactly, so capacity 15 is inline and
// 16 already goes through the pointer, with the same text and size.
TEST(GameString, InlineBelowCapacitySixteenElseThroughThePointer) {
    SyntheticWorld world;
    Block& object = world.make(0x40);
    std::string out;
    world.put_string(object.data(), 0, "fifteen letters", 15);
    ASSERT_TRUE(read_game_string(object.address(), out));
    EXPECT_EQ(out, "fifteen letters");
    world.put_string(object.data(), 0, "fifteen letters", 16);
    ASSERT_TRUE(read_game_string(object.address(), out));
    EXPECT_EQ(out, "fifteen letters");
    world.put_string(object.data(), 0, "", 15);
    ASSERT_TRUE(read_game_string(object.address(), out));
    EXPECT_EQ(out, "");
}

TEST(GameString, ImpossibleShapesAndFaultsFail) {
    SyntheticWorld world;
    NoAccessPage page;
    Block& object = world.make(0x40);
    std::string out;
    object.put<uint64_t>(16, 65537);  // size above the cap, capacity larger still
    object.put<uint64_t>(24, 70000);
    EXPECT_FALSE(read_game_string(object.address(), out));
    // One above is enough to refuse it. 20 is a small size, so the cap cannot be the reason here.
    object.put<uint64_t>(16, 20);  // size above capacity
    object.put<uint64_t>(24, 19);
    EXPECT_FALSE(read_game_string(object.address(), out));
    object.put<uint64_t>(0, page.address());  // the text lies on a page that faults
    // Size 20 within capacity 32 is a possible shape, so the failure has to come from following
    // the pointer.
    object.put<uint64_t>(16, 20);
    object.put<uint64_t>(24, 32);
    EXPECT_FALSE(read_game_string(object.address(), out));
    // Here the string object itself is unreadable, before its size or capacity is known.
    EXPECT_FALSE(read_game_string(page.address(), out));
}

TEST(TagText, LettersUpToTheFirstZeroAndNothingForAnInvalidValue) {
    const WorldLayout layout = testing::known_world_layout();
    // Shows the returned word as its four bytes in memory. The explicit length keeps the zeros,
    // which a plain C string would cut off.
    const auto text = [&](uint64_t value) {
        const uint32_t t = tag_text(value, layout);
        return std::string(reinterpret_cast<const char*>(&t), 4);
    };
    EXPECT_EQ(text(testing::tag_value("SWE", 5)), std::string("SWE\0", 4));
    EXPECT_EQ(text(testing::tag_value("SW", 5)), std::string("SW\0\0", 4));
    EXPECT_EQ(tag_text(testing::tag_value("SWE", 5, 0, 0), layout), 0u);
}

// A counted list of `nodes` nodes, each holding an object.
struct CountedList {
    std::vector<uint64_t> nodes;  // node: object at 0, next at 0x10
    std::vector<uint64_t> header = std::vector<uint64_t>(3);
    // Links the nodes in order and ends the last with a null link. The claimed count is separate
    // from the real one, so a test can make the two disagree. The links are addresses within
    // nodes, so resizing the vector or copying the list would leave them pointing at the old
    // storage.
    explicit CountedList(size_t count, int32_t claimed) : nodes(count * 3) {
        for (size_t i = 0; i < count; ++i) {
            nodes[i * 3] = 0x1000 + i;
            nodes[i * 3 + 2] = i + 1 < count ? reinterpret_cast<uint64_t>(&nodes[(i + 1) * 3]) : 0;
        }
        header[0] = count > 0 ? reinterpret_cast<uint64_t>(nodes.data()) : 0;
        // The count is a 32-bit value at offset 0x10 of the header; the other half of that word
        // stays zero.
        std::memcpy(&header[2], &claimed, sizeof claimed);
    }
    uint64_t address() { return reinterpret_cast<uint64_t>(header.data()); }
};

TEST(CollectList, ReadsUpToTheCapAndFailsPastIt) {
    const WorldLayout layout = testing::known_world_layout();
    std::vector<uint64_t> objects;
    CountedList full(100000, 100000);
    ASSERT_TRUE(collect_list(layout, full.address(), objects));
    EXPECT_EQ(objects.size(), 100000u);
    EXPECT_EQ(objects[1], 0x1001u);
    // The claim of 5 is modest, but the walk follows the links and meets one node too many.
    CountedList longer(100001, 5);
    EXPECT_FALSE(collect_list(layout, longer.address(), objects));
    // The links end after three nodes; the claimed count by itself is past the cap.
    CountedList claims(3, 100001);
    EXPECT_FALSE(collect_list(layout, claims.address(), objects));
    CountedList with_null(3, 3);
    with_null.nodes[3] = 0;  // the second node holds no object: skipped
    ASSERT_TRUE(collect_list(layout, with_null.address(), objects));
    EXPECT_EQ(objects, (std::vector<uint64_t>{0x1000, 0x1002}));
}

// A torn list that cycles ends the walk: also when its nodes hold no object, so that nothing
// is collected however long it runs.
TEST(CollectList, ACycleFailsWhetherItsNodesHoldObjectsOrNot) {
    const WorldLayout layout = testing::known_world_layout();
    struct Case {
        const char* name;
        size_t nodes;
        bool objects;
    };
    const Case cases[] = {
        {"one null-object node pointing at itself", 1, false},
        {"three null-object nodes", 3, false},
        {"three nodes with objects", 3, true},
    };
    for (const Case& c : cases) {
        CountedList cycle(c.nodes, static_cast<int32_t>(c.nodes));
        for (size_t i = 0; i < c.nodes; ++i) {
            if (!c.objects) cycle.nodes[i * 3] = 0;
        }
        // Closes the ring. With one node this is word 2, the node's own link; with three nodes it
        // is word 8.
        cycle.nodes[(c.nodes - 1) * 3 + 2] = reinterpret_cast<uint64_t>(cycle.nodes.data());
        std::vector<uint64_t> objects;
        EXPECT_FALSE(collect_list(layout, cycle.address(), objects)) << c.name;
    }
    // 100,000 nodes without objects are walked; one more fails.
    CountedList empty_nodes(100001, 3);
    for (size_t i = 0; i < 100001; ++i) empty_nodes.nodes[i * 3] = 0;
    std::vector<uint64_t> objects;
    EXPECT_FALSE(collect_list(layout, empty_nodes.address(), objects));
    // Cuts the list after the node at index 99,999, which leaves exactly 100,000. The claimed
    // count of 3 neither ends the walk early nor fails it.
    empty_nodes.nodes[99999 * 3 + 2] = 0;
    EXPECT_TRUE(collect_list(layout, empty_nodes.address(), objects));
    EXPECT_TRUE(objects.empty());
}

// A hash map's circular node list: sentinel, then nodes; count after the head.
struct HashList {
    std::vector<uint64_t> nodes;  // node i: next at [i * 2], previous at [i * 2 + 1]
    uint64_t head[2] = {};
    // Node 0 is the sentinel and is not part of real. The modulo leads the last node back to it:
    // with four real nodes, node 4 links to (4 + 1) % 5 = 0. The previous links stay zero.
    HashList(size_t real, uint64_t count) : nodes((real + 1) * 2) {
        for (size_t i = 0; i <= real; ++i) {
            nodes[i * 2] = reinterpret_cast<uint64_t>(&nodes[((i + 1) % (real + 1)) * 2]);
        }
        head[0] = reinterpret_cast<uint64_t>(&nodes[0]);
        head[1] = count;
    }
};

TEST(CollectHashNodes, ClosesOnTheSentinelAfterExactlyTheCount) {
    std::vector<uint64_t> nodes;
    HashList exact(4, 4);
    ASSERT_TRUE(collect_hash_nodes(reinterpret_cast<uint64_t>(exact.head), 65536, nodes));
    EXPECT_EQ(nodes.size(), 4u);
    // Back at the sentinel after three nodes, one before the count is reached.
    HashList shorter(3, 4);
    EXPECT_FALSE(collect_hash_nodes(reinterpret_cast<uint64_t>(shorter.head), 65536, nodes));
    // After four nodes the next link leads to a fifth node, not to the sentinel.
    HashList longer(5, 4);
    EXPECT_FALSE(collect_hash_nodes(reinterpret_cast<uint64_t>(longer.head), 65536, nodes));
    // This list agrees with its own count; four is just more than the limit of 3 passed in.
    HashList over(4, 4);
    EXPECT_FALSE(collect_hash_nodes(reinterpret_cast<uint64_t>(over.head), 3, nodes));
    HashList broken(4, 4);
    // Word 4 is the next link of node 2, so the chain breaks in the middle.
    broken.nodes[4] = 0;  // a null link
    EXPECT_FALSE(collect_hash_nodes(reinterpret_cast<uint64_t>(broken.head), 65536, nodes));
}

TEST(ObjectKey, EmptyOrNullIsNotFoundAndAFaultIsInternal) {
    SyntheticWorld world;
    NoAccessPage page;
    Block& place = world.make(0x20);
    // The literal is split because a hex escape takes in as many hex digits as follow it, and the
    // first letter of the second part is one.
    Block& object = world.keyed(0x40, 0x18,
                                "Orl\xE9"
                                "ans");
    std::string out;
    place.put(0, object.address());
    EXPECT_EQ(object_key(place.address(), 0x18, out), TREVN_OK);
    EXPECT_EQ(out,
              "Orl\xC3\xA9"
              "ans");
    Block& empty = world.keyed(0x40, 0x18, "");
    place.put(0, empty.address());
    EXPECT_EQ(object_key(place.address(), 0x18, out), TREVN_ERROR_NOT_FOUND);
    place.put<uint64_t>(0, 0);
    EXPECT_EQ(object_key(place.address(), 0x18, out), TREVN_ERROR_NOT_FOUND);
    // The place itself cannot be read, which is reported differently from a place that reads as
    // null.
    EXPECT_EQ(object_key(page.address(), 0x18, out), TREVN_ERROR_INTERNAL);
    // Two pointers away.
    Block& link = world.make(0x20);
    // The place leads to link, and the word at offset 8 of link leads to the object that holds the
    // key.
    link.put(8, object.address());
    place.put(0, link.address());
    EXPECT_EQ(linked_object_key(place.address(), 8, 0x18, out), TREVN_OK);
    link.put<uint64_t>(8, 0);
    EXPECT_EQ(linked_object_key(place.address(), 8, 0x18, out), TREVN_ERROR_NOT_FOUND);
}

}  // namespace
}  // namespace trevn_game
