/*
 * Checks that probing or copying through a plugin's pointers answers false instead of faulting
 * when memory is null, protected or gone, and that the registry refuses changes carrying such
 * pointers. The first test uses pages with fixed protections. The next two run a worker thread
 * that keeps taking one page away and giving it back while the main thread probes it or hooks with
 * it as declared bytes. The last one passes unusable pointers one at a time to hook_function and
 * mid_hook, then looks for side effects: messages, sites, altered code or a lock still held.
 */
#include "loader/changes/argument_probes.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <thread>

#include "loader/changes/change_registry.h"
#include "loader/changes/tests/game_fixture.h"
#include "loader/hooks/tests/worker_thread.h"

namespace trevn {
namespace {

using testing::GameFixture;
using testing::kAddSeven;
using testing::pass_through;
using testing::RepeatingWorker;

constexpr size_t kPage = 4096;
// Sixteen pages of kPage bytes, so a range can cross many steady pages before it reaches the one
// that moves.
constexpr size_t kRegion = 0x10000;

void no_callback(TrevnRegisters*, void*) {}

// 64 KB of read-write memory, released with the object.
struct Region {
    // The initialiser commits the pages before the constructor body fills them. With 'a'
    // everywhere there is no NUL in the region, so a string scan cannot stop before the page under
    // test.
    uint8_t* base = static_cast<uint8_t*>(
        VirtualAlloc(nullptr, kRegion, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    Region() { std::memset(base, 'a', kRegion); }
    ~Region() { VirtualFree(base, 0, MEM_RELEASE); }
    // A copy would hold the same base, and the second destructor would release it again.
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;
};

// VirtualProtect fails without a place for the old protection, so old is passed although its value
// is dropped; callers name the protection they want back.
void protect(uint8_t* page, DWORD protection) {
    DWORD old = 0;
    VirtualProtect(page, kPage, protection, &old);
}

// Ways another thread takes a page away and gives it back.
struct Flip {
    const char* name;
    // Plain function pointers are enough because the lambdas in kFlips capture nothing. A take
    // must be followed by the give of the same entry, since each give undoes just its own kind of
    // loss.
    void (*take)(uint8_t* page);
    void (*give)(uint8_t* page);
};
// The two ways differ in what comes back. A protected page keeps its bytes, while a decommitted
// one returns filled with zeros. Decommitting leaves the address range reserved, so no other
// allocation can land there before the page is committed again.
const Flip kFlips[] = {
    {"protected", [](uint8_t* page) { protect(page, PAGE_NOACCESS); },
     [](uint8_t* page) { protect(page, PAGE_READWRITE); }},
    {"freed", [](uint8_t* page) { VirtualFree(page, kPage, MEM_DECOMMIT); },
     [](uint8_t* page) { VirtualAlloc(page, kPage, MEM_COMMIT, PAGE_READWRITE); }},
};

TEST(ArgumentProbes, AnswerFalseForPointersThatWouldFault) {
    testing::CodeMemory memory = testing::code_near_program();
    DWORD old = 0;
    // Three neighbouring pages result: offset 0 stays writable, 0x1000 is read-only and 0x2000 has
    // no access. Ranges that cross a border then test both sides of it at once.
    VirtualProtect(memory.base + 0x1000, 0x1000, PAGE_READONLY, &old);
    VirtualProtect(memory.base + 0x2000, 0x1000, PAGE_NOACCESS, &old);
    std::memset(memory.base, 'a', 0x1000);
    // The text starts at 0xFF0 and its NUL goes to 0xFFF, the page's last byte: 15 letters, and a
    // scan that read one byte further would enter the next page.
    char* text_ending_at_page = reinterpret_cast<char*>(memory.base + 0xFF0);
    memory.base[0xFFF] = 0;
    uint8_t* read_only = memory.base + 0x1000;
    uint8_t* no_access = memory.base + 0x2000;
    char prefix[8] = {};
    char short_prefix[8] = {};
    char refused[8] = {};
    const uint64_t bytes = 0x0102030405060708;
    uint64_t copied = 0;
    // The answer is computed while the array below is being filled, so the calls run in list order
    // and their copies and writes are finished before the first EXPECT.
    struct Case {
        const char* name;
        bool answer;
        bool expected;
    };
    // Ranges are chosen to miss by little. Two bytes from 0x1FFF take the last read-only byte and
    // the first one without access, and 8 bytes from no_access - 4 lie half on each side. The
    // prefix at text + 12 starts at 0xFFC, which leaves three letters before the NUL at 0xFFF.
    const Case cases[] = {
        {"readable, nothing to read", probe_readable(nullptr, 0), true},
        {"readable, null", probe_readable(nullptr, 1), false},
        {"readable into no access", probe_readable(memory.base + 0x1FFF, 2), false},
        {"readable", probe_readable(memory.base + 0x1000, 0x1000), true},
        {"writable, null", probe_writable(nullptr), true},
        {"writable, read-only", probe_writable(memory.base + 0x1000), false},
        {"writable", probe_writable(memory.base + 8), true},
        {"string, null", probe_c_string(nullptr), false},
        {"string ending at a page's end", probe_c_string(text_ending_at_page), true},
        {"4096 bytes without a NUL", probe_c_string(reinterpret_cast<char*>(memory.base + 0x1000)),
         false},
        {"string running into no access",
         probe_c_string(reinterpret_cast<char*>(memory.base + 0x1FF0)), false},
        {"prefix, null", copy_c_string_prefix(nullptr, prefix, sizeof prefix), false},
        {"prefix of a long text", copy_c_string_prefix(text_ending_at_page, prefix, sizeof prefix),
         true},
        {"prefix up to the NUL",
         copy_c_string_prefix(text_ending_at_page + 12, short_prefix, sizeof short_prefix), true},
        {"prefix running into no access",
         copy_c_string_prefix(reinterpret_cast<char*>(no_access - 4), refused, sizeof refused),
         false},
        {"read bytes, null", read_plugin_bytes(nullptr, &copied, 8), false},
        {"read bytes into no access", read_plugin_bytes(no_access - 4, &copied, 8), false},
        {"read bytes", read_plugin_bytes(read_only, &copied, 8), true},
        {"write bytes, null", write_plugin_bytes(nullptr, &bytes, 8), false},
        {"write bytes, read-only", write_plugin_bytes(read_only, &bytes, 8), false},
        {"write bytes", write_plugin_bytes(memory.base + 8, &bytes, 8), true},
        {"writable bytes into read-only", probe_writable_bytes(read_only - 4, 8), false},
        {"writable bytes", probe_writable_bytes(memory.base, 0x1000), true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.answer, c.expected) << c.name;
    // An 8-byte buffer takes seven of the 15 letters and a NUL. Cutting a long text short still
    // counts as success.
    EXPECT_EQ(std::string(prefix), "aaaaaaa");
    EXPECT_EQ(std::string(short_prefix), "aaa");
    EXPECT_EQ(std::memcmp(&copied, read_only, 8), 0);
    // The probe over the whole first page ran after this write, so the comparison also shows that
    // probing for writing leaves the bytes as they were.
    EXPECT_EQ(std::memcmp(memory.base + 8, &bytes, 8), 0);
}

// A look at the page's state before the access is not enough: the page can go between the
// look and the access. Each probe answers true or false, and none faults.
TEST(ArgumentProbes, APageThatGoesAwayWhileProbingAnswersWithoutAFault) {
    for (const Flip& flip : kFlips) {
        SCOPED_TRACE(flip.name);
        Region region;
        ASSERT_NE(region.base, nullptr);
        // The last page moves, at base + 0xF000. The read of the whole region passes 15 steady
        // pages first, which gives the worker time to take the page in the middle of the probe.
        uint8_t* moving = region.base + kRegion - kPage;
        // Indexed by the bool a probe returns: [0] counts false and [1] counts true.
        uint64_t answers[2] = {};
        uint8_t buffer[64];
        RepeatingWorker flipper([&] {
            flip.take(moving);
            flip.give(moving);
        });
        for (int round = 0; round < 300; ++round) {
            ++answers[probe_readable(region.base, kRegion)];
            ++answers[probe_writable(moving + 8)];
            // Sixteen letters lie before the moving page and none of them is a NUL, so the scan
            // has to go on into that page.
            ++answers[probe_c_string(reinterpret_cast<const char*>(moving - 16))];
            ++answers[copy_c_string_prefix(reinterpret_cast<const char*>(moving - 16),
                                           reinterpret_cast<char*>(buffer), sizeof buffer)];
            // Eight bytes lie on the steady page and eight on the moving one, so the copy can fail
            // after it has begun.
            ++answers[read_plugin_bytes(moving - 8, buffer, 16)];
            ++answers[write_plugin_bytes(moving + 8, buffer, 16)];
            ++answers[probe_writable_bytes(moving - 8, 16)];
        }
        flipper.stop();
        // Seven probes in 300 rounds make 2100 answers. How they split depends on timing, so only
        // the sum is checked.
        EXPECT_EQ(answers[0] + answers[1], 2100u);
    }
}

// The plugin's bytes are copied before the lock is taken and only the copy is compared: a
// hook on the whole image, whose declared bytes lie on a page that comes and goes, is either
// refused with 1 or made, and the game's memory is never compared with a page that went.
TEST(ArgumentProbes, AHookWhoseDeclaredBytesGoAwayMeanwhileIsRefusedOrMade) {
    for (const Flip& flip : kFlips) {
        SCOPED_TRACE(flip.name);
        GameFixture game;
        const uint32_t owner = game.registry->add_owner("alpha");
        // The image holds zeros where the moving page lies: a freed page comes back with them.
        game.place(kRegion / 2, std::vector<uint8_t>(kPage, 0));
        Region declared;
        ASSERT_NE(declared.base, nullptr);
        // Taken after the zeros were placed, so the declared bytes equal the image even after the
        // moving page was freed and came back as zeros. Otherwise a round could end in a mismatch
        // that has nothing to do with the race.
        std::memcpy(declared.base, game.shipped.data(), kRegion);
        ChangeTarget target;
        target.address = game.image.address();
        target.declared = true;
        target.expected = declared.base;
        target.length = kRegion;
        uint8_t* moving = declared.base + kRegion / 2;
        uint64_t made = 0, refused = 0;
        // Declared after the region, so an ASSERT that leaves the loop early destroys the worker
        // before the memory it flips.
        RepeatingWorker flipper([&] {
            flip.take(moving);
            flip.give(moving);
        });
        for (int round = 0; round < 500; ++round) {
            uint64_t cell = 0, id = 0;
            const ChangeStatus status = game.registry->hook_function(
                owner, target, reinterpret_cast<uint64_t>(&pass_through), &cell, &id);
            if (status == change_status::done) {
                ++made;
                // Each hook made is taken out at once, so the next round again meets the unhooked
                // bytes that the target declares.
                ASSERT_EQ(game.registry->remove_change(owner, id), change_status::done);
            } else {
                // No other refusal is accepted. A bytes_mismatch here would mean that the image
                // had been compared with something other than the complete declared bytes.
                ASSERT_EQ(status, change_status::invalid_argument);
                ++refused;
            }
        }
        flipper.stop();
        EXPECT_EQ(made + refused, 500u);
        // Neither outcome may write a message, however often the page was missing.
        EXPECT_TRUE(game.lines.empty());
    }
}

// Refused with 1 and without a message; nothing is made and the table lock is free again.
TEST(ArgumentProbes, AChangeWithAnUnusablePointerIsRefusedAndLeavesTheLockFree) {
    GameFixture game;
    game.place(0x100, kAddSeven);
    const uint32_t owner = game.registry->add_owner("alpha");
    auto* pages = static_cast<uint8_t*>(
        VirtualAlloc(nullptr, 2 * kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(pages, nullptr);
    uint8_t* no_access = pages;
    uint8_t* read_only = pages + kPage;
    protect(no_access, PAGE_NOACCESS);
    protect(read_only, PAGE_READONLY);
    // One row spoils one pointer and leaves the others usable or null. The field mid selects the
    // call; original is used only for a function hook.
    struct Case {
        const char* name;
        bool mid;
        const uint8_t* expected;
        const uint8_t* mask;
        uint64_t* original;
        uint64_t* id;
    };
    uint64_t cell = 0;
    // Kept in a local vector because the targets hold bare pointers into it through the whole
    // loop.
    const std::vector<uint8_t> shipped = game.bytes_at(0x100, 8);
    const Case cases[] = {
        {"expected bytes without access", false, no_access, nullptr, &cell, nullptr},
        {"mask without access", false, shipped.data(), no_access, &cell, nullptr},
        {"read-only original cell", false, shipped.data(), nullptr,
         reinterpret_cast<uint64_t*>(read_only), nullptr},
        {"id cell without access", false, shipped.data(), nullptr, &cell,
         reinterpret_cast<uint64_t*>(no_access)},
        {"mid hook, expected bytes without access", true, no_access, nullptr, nullptr, nullptr},
        {"mid hook, read-only id cell", true, shipped.data(), nullptr, nullptr,
         reinterpret_cast<uint64_t*>(read_only)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChangeTarget target = game.declared(0x100, 8);
        target.expected = c.expected;
        target.mask = c.mask;
        const ChangeStatus status =
            c.mid ? game.registry->mid_hook(owner, target, &no_callback, nullptr, c.id)
                  : game.registry->hook_function(
                        owner, target, reinterpret_cast<uint64_t>(&pass_through), c.original, c.id);
        EXPECT_EQ(status, change_status::invalid_argument);
        bool answered = false;
        // Asked from another thread, where a lock that the refused call had kept on this thread
        // would stand in the way. The flag starts false, so only a successful lookup passes.
        std::thread([&] {
            RegionInfo info;
            answered = game.registry->find_region(game.image.address(0x100), info);
        }).join();
        EXPECT_TRUE(answered);
    }
    EXPECT_TRUE(game.lines.empty());
    EXPECT_EQ(RegistryInternals::site_count(*game.registry), 0u);
    EXPECT_EQ(game.bytes_at(0x100, 8), kAddSeven);
    VirtualFree(pages, 0, MEM_RELEASE);
}

}  // namespace
}  // namespace trevn
