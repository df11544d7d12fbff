/*
 * Checks when a change may be placed on a piece of code and what is reported when it may not.
 * Tests hook functions in the fixture's in-memory image through the registry, ask its overlap and
 * site-joining checks directly, or give plain byte arrays to check_stolen_bytes. The fixture
 * collects the log lines as pairs of owner and text, so a refusal is judged by its status, its
 * wording and whom it is logged under. A refused function hook must also leave the registry and
 * the image as they were.
 */
#include <gtest/gtest.h>

#include <functional>

#include "loader/changes/change_registry.h"
#include "loader/changes/placement_checks.h"
#include "loader/changes/tests/game_fixture.h"

namespace trevn {
namespace {

using testing::GameFixture;
using testing::kAddSeven;
using testing::pass_through;

// The jump is the first instruction, so the refusal must name offset +0x0.
const std::vector<uint8_t> kJrcxz = {0xE3, 0x05, 0x90, 0x90, 0x90, 0x90, 0xC3};

uint64_t detour_cell = 0;
// The tests here place hooks but call no hooked function, so it serves as a valid address to jump
// to.
uint64_t no_detour(uint64_t x) {
    return x;
}

// Every refusal is logged once, under the requesting owner, with the change's label.
struct RefusalCase {
    const char* name;
    // A function, not a value, because each case gets a new fixture and the image's address is
    // known only once that exists. The expected text is built late for the same reason.
    std::function<ChangeTarget(GameFixture&)> target;
    ChangeStatus status;
    std::function<std::string(GameFixture&)> text;
};

TEST(PlacementChecks, RefusesAFunctionHookWithOneMessage) {
    static const uint8_t kAllWild[8] = {};
    // A 0xFF mask byte compares the whole byte, 0x0F its low half, 0x00 nothing. For the third
    // byte the expected 0xC1 becomes 0x01 and the found 0xC8 becomes 0x08, so they differ; the
    // message shows the masked 0x01 but the byte as found, 0xC8.
    static const uint8_t kThirdHalf[8] = {0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    static const uint8_t kThirdDiffers[8] = {0x48, 0x89, 0xC1, 0x48, 0x83, 0xC0, 0x07, 0xC3};
    const RefusalCase cases[] = {
        {"declared outside the image",
         [](GameFixture& g) {
             // The address itself is inside the image, at 0x10000 - 2 = 0xFFFE, but two bytes are
             // too few for a hook, so it counts as outside.
             ChangeTarget t = g.declared(0x100, 0);
             t.address = g.image.address(GameFixture::kImageSize - 2);
             return t;
         },
         change_status::invalid_argument,
         [](GameFixture&) { return std::string("function hook rva 0xFFFE: outside eu4.exe"); }},
        {"raw pointer into the image",
         [](GameFixture& g) {
             ChangeTarget t = g.declared(0x100, 0);
             t.declared = false;
             return t;
         },
         change_status::not_declared,
         [](GameFixture&) {
             return std::string(
                 "function hook rva 0x100: a raw pointer into eu4.exe; declare a symbol instead");
         }},
        {"raw pointer touching the image's start",
         [](GameFixture& g) {
             // The address lies before the image, yet five bytes from there cover -4 to 0 and
             // reach its first byte. The rule therefore looks at the range a hook takes, not just
             // at its start.
             ChangeTarget t = g.declared(0x100, 0);
             t.declared = false;
             t.address = g.image.address() - 4;
             return t;
         },
         change_status::not_declared,
         [](GameFixture& g) {
             return "function hook " + g.registry->describe_address(g.image.address() - 4) +
                    ": a raw pointer into eu4.exe; declare a symbol instead";
         }},
        {"third byte differs",
         [](GameFixture& g) {
             ChangeTarget t = g.declared(0x100, 8);
             t.expected = kThirdDiffers;
             t.mask = kThirdHalf;
             return t;
         },
         change_status::bytes_mismatch,
         [](GameFixture&) {
             return std::string("function hook rva 0x100: byte +0x2: expected 0x01, found 0xC8");
         }},
        {"every moved byte a wildcard",
         [](GameFixture& g) {
             // Eight bytes are declared but the hook overwrites seven. With all of those wild,
             // nothing would confirm that the right code is there.
             ChangeTarget t = g.declared(0x100, 8);
             t.mask = kAllWild;
             return t;
         },
         change_status::unsafe_site,
         [](GameFixture&) {
             return std::string(
                 "function hook rva 0x100: the 7 bytes the hook overwrites are all \"??\"; "
                 "declare at least one of them as a fixed byte");
         }},
        {"moves more than declared", [](GameFixture& g) { return g.declared(0x100, 3); },
         change_status::unsafe_site,
         [](GameFixture&) {
             return std::string(
                 "function hook rva 0x100: the hook copies 7 bytes, past the 3 declared; declare "
                 "them all");
         }},
        {"stolen bytes hold JRCXZ", [](GameFixture& g) { return g.declared(0x200, 7); },
         change_status::unsafe_site,
         [](GameFixture&) {
             return std::string(
                 "function hook rva 0x200: the stolen bytes hold JRCXZ/LOOP at +0x0");
         }},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new image and registry for each case, so no line or change is carried over from the
        // one before.
        GameFixture game;
        game.place(0x100, kAddSeven);
        game.place(0x200, kJrcxz);
        // Takes the first place, so a line logged under the first owner instead of the requesting
        // one would be noticed.
        game.registry->add_owner("trevn");
        const uint32_t owner = game.registry->add_owner("alpha");
        // A copy of the whole image, so that a write anywhere in it, not just at the target, fails
        // the comparison below.
        const std::vector<uint8_t> before = game.bytes_at(0, GameFixture::kImageSize);
        EXPECT_EQ(game.registry->hook_function(owner, c.target(game),
                                               reinterpret_cast<uint64_t>(&no_detour), &detour_cell,
                                               nullptr),
                  c.status);
        // Fatal on a mismatch, because the next two checks index the first line.
        ASSERT_EQ(game.lines.size(), 1u);
        EXPECT_EQ(game.lines[0].first, owner);
        EXPECT_EQ(game.lines[0].second, c.text(game));
        EXPECT_EQ(RegistryInternals::change_count(*game.registry), 0u);
        EXPECT_EQ(game.bytes_at(0, GameFixture::kImageSize), before);
    }
}

TEST(PlacementChecks, ATargetAlreadyChangedIsComparedWithTheOriginalBytes) {
    GameFixture game;
    game.place(0x100, kAddSeven);
    const uint32_t a = game.registry->add_owner("alpha");
    const uint32_t b = game.registry->add_owner("beta");
    uint64_t cells[2] = {};
    const uint64_t detour = reinterpret_cast<uint64_t>(&no_detour);
    ASSERT_EQ(game.registry->hook_function(a, game.declared(0x100, 8), detour, &cells[0], nullptr),
              0u);
    // Makes sure the first hook really changed the code; otherwise the second hook would match the
    // bytes in memory and prove nothing about the kept originals.
    ASSERT_NE(game.bytes_at(0x100, 8), kAddSeven);
    EXPECT_EQ(game.registry->hook_function(b, game.declared(0x100, 8), detour, &cells[1], nullptr),
              0u);
    EXPECT_TRUE(game.lines.empty());
}

TEST(PlacementChecks, AnOverlapNamesTheSiteAndItsOwners) {
    GameFixture game;
    game.place(0x100, kAddSeven);
    const uint32_t a = game.registry->add_owner("alpha");
    const uint32_t b = game.registry->add_owner("beta");
    uint64_t cell = 0;
    ASSERT_EQ(game.registry->hook_function(a, game.declared(0x100, 8),
                                           reinterpret_cast<uint64_t>(&no_detour), &cell, nullptr),
              0u);
    auto noop = [](TrevnRegisters*, void*) {};
    // A mid hook may join a function hook on the same bytes, which gives the site two kinds and
    // two owners for the messages below to name.
    ASSERT_EQ(game.registry->mid_hook(b, game.declared(0x100, 8), noop, nullptr, nullptr), 0u);
    const uint64_t base = game.image.address();
    struct Case {
        uint64_t address;
        size_t length;
        ChangeKind kind;
        ChangeStatus status;
        std::string text;
    };
    // The site covers 0x100 to 0x106. A patch at 0x106 shares its last byte and is refused; one at
    // 0x107 starts just behind it, and two bytes at 0xFE end at 0xFF, so both pass. The last row
    // starts at the same address but takes 5 bytes where the site has 7, which gets its own
    // wording. Beta is asking and owns part of the site, and that does not exempt it.
    const Case cases[] = {
        {base + 0x106, 3, ChangeKind::byte_patch, 4,
         "label overlaps the mid hook and function hook rva 0x100 (7 B) of 'alpha', 'beta'; "
         "refused"},
        {base + 0x107, 3, ChangeKind::byte_patch, 0, ""},
        {base + 0xFE, 2, ChangeKind::byte_patch, 0, ""},
        {base + 0x100, 5, ChangeKind::function_hook, 4,
         "label overlaps the mid hook and function hook rva 0x100 (7 B) of 'alpha', 'beta' with "
         "different bytes; refused"},
    };
    for (const Case& c : cases) {
        // The rows share one game, so old lines must go before the next text is compared.
        game.lines.clear();
        // The check is handed the hold, so the caller has to take it first; it lasts until the end
        // of this pass of the loop.
        const TableHold held = game.registry->hold();
        EXPECT_EQ(game.registry->check_overlap(held, b, nullptr, c.address, c.length, c.kind,
                                               "label", nullptr),
                  c.status);
        EXPECT_EQ(game.texts(),
                  c.text.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.text});
    }
}

TEST(PlacementChecks, JoiningAnInlineSiteFollowsItsKinds) {
    GameFixture game;
    game.place(0x100, kAddSeven);
    const uint32_t a = game.registry->add_owner("alpha");
    uint64_t cell = 0;
    ASSERT_EQ(game.registry->hook_function(a, game.declared(0x100, 8),
                                           reinterpret_cast<uint64_t>(&no_detour), &cell, nullptr),
              0u);
    const TableHold held = game.registry->hold();
    ChangeSite* site = nullptr;
    // The address is the hooked one, so this asks to join the site, not to overlap it. A block
    // replacement cannot share it with a function hook, though a mid hook can. The label passed in
    // opens the message.
    EXPECT_EQ(game.registry->make_inline_site(held, a, game.declared(0x100, 8),
                                              ChangeKind::block_replacement, 8,
                                              "block replacement rva 0x100", site),
              change_status::conflict);
    EXPECT_EQ(game.texts(), std::vector<std::string>{"block replacement rva 0x100: rva 0x100 "
                                                     "already has a function hook of 'alpha'; "
                                                     "refused"});
}

struct StolenCase {
    const char* name;
    std::vector<uint8_t> code;
    size_t count;  // 0: all of the code
    ChangeStatus status;
    size_t stolen;
    std::string text;
};

// The check takes whole instructions until it has at least five bytes and returns their total
// length; a refusal gives a length of 0 and a reason.
TEST(PlacementChecks, StolenBytes) {
    // Two instructions of 3 and 4 bytes give 7. A short branch is accepted as the last
    // instruction, as in 3 + 2 = 5, unless it leads back inside: the one at +0x3 ends at 5, and 5
    // - 5 = 0 is its target. After a first instruction of five bytes the walk is over, so the jump
    // behind it plays no part. In the last row 2 of the 3 bytes needed at +0x3 are readable, so
    // nothing decodes there.
    const StolenCase cases[] = {
        {"whole instructions", {0x48, 0x89, 0xC8, 0x48, 0x83, 0xC0, 0x07}, 0, 0, 7, ""},
        {"short jump not last",
         {0xEB, 0x03, 0x48, 0x89, 0xC8, 0xC3},
         0,
         5,
         0,
         "the stolen bytes hold a short branch at +0x0 that is not their last instruction; hook "
         "the code at or after it instead"},
        {"short jump after five bytes is not looked at",
         {0xB8, 0x01, 0x00, 0x00, 0x00, 0xEB, 0xFE},
         0,
         0,
         5,
         ""},
        {"conditional jump last", {0x48, 0x85, 0xC9, 0x74, 0x06}, 0, 0, 5, ""},
        {"short jump back inside",
         {0x90, 0x90, 0x90, 0xEB, 0xFB},
         0,
         5,
         0,
         "the stolen bytes hold a short branch at +0x3 to +0x0 inside them"},
        {"loop",
         {0x90, 0xE2, 0xFE, 0x90, 0x90},
         0,
         5,
         0,
         "the stolen bytes hold JRCXZ/LOOP at +0x1"},
        {"undecodable", {0x90, 0x90, 0x06, 0x90, 0x90}, 0, 5, 0, "no instruction decodes at +0x2"},
        {"readable bytes end inside",
         {0x90, 0x90, 0x90, 0x48, 0x89, 0xC8},
         5,
         5,
         0,
         "no instruction decodes at +0x3"},
    };
    for (const StolenCase& c : cases) {
        SCOPED_TRACE(c.name);
        size_t stolen = 0;
        std::string text;
        // A row with a count passes fewer bytes than its array holds, which shows that the limit
        // is obeyed although the rest of the instruction lies right behind it.
        EXPECT_EQ(
            check_stolen_bytes(c.code.data(), c.count != 0 ? c.count : c.code.size(), stolen, text),
            c.status);
        EXPECT_EQ(stolen, c.stolen);
        EXPECT_EQ(text, c.text);
    }
}

}  // namespace
}  // namespace trevn
