/*
 * Replaces a block of whole instructions in a small function with a callback, then runs the
 * function to see the callback's result in place of the block's. The fixture places the code in a
 * fake game image, adds one owner and sends its requests through replace(). The tests cover making
 * and removing a replacement, an explicit resume address, and refusals, which must leave no site
 * and unchanged code.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loader/changes/change_registry.h"
#include "loader/changes/tests/game_fixture.h"

namespace trevn {
namespace {

using testing::GameFixture;
using Function = uint64_t (*)(uint64_t);

// mov eax, ecx (2 B); add eax, 7 (3 B); ret: a 5-byte block of two whole instructions.
const std::vector<uint8_t> kAddSevenEax = {0x89, 0xC8, 0x83, 0xC0, 0x07, 0xC3};
// mov eax, ecx (2 B); add rax, 7 (4 B); ret: 5 bytes cut the second instruction.
const std::vector<uint8_t> kAddSevenWide = {0x89, 0xC8, 0x48, 0x83, 0xC0, 0x07, 0xC3};

// The block would have left its result in eax, so the callback writes rax and the ret after the
// block returns it. The user pointer must point to an int, which counts the runs.
void double_rcx(TrevnRegisters* registers, void* user) {
    registers->rax = registers->rcx * 2;
    *static_cast<int*>(user) += 1;
}

// Members are initialised in the order written: game has to come first because address and alpha
// are obtained from it.
struct BlockReplacements : ::testing::Test {
    GameFixture game;
    uint64_t address = game.place(0x100, kAddSevenEax);
    uint32_t alpha = game.registry->add_owner("alpha");
    int calls = 0;

    uint64_t run(uint64_t x) const { return reinterpret_cast<Function>(address)(x); }
    // A resume of 0 means going on right after the block. The length is passed both in the
    // declared target and as the size of the block, so the two agree here.
    ChangeStatus replace(size_t offset, size_t length, uint64_t resume, uint64_t* id = nullptr) {
        return game.registry->replace_block(alpha, game.declared(offset, length), length, resume,
                                            &double_rcx, &calls, id);
    }
};

TEST_F(BlockReplacements, TheCallbackStandsInForTheBlockUntilItIsTakenOut) {
    uint64_t id = 0;
    ASSERT_EQ(replace(0x100, 5, 0, &id), change_status::done);
    // With x = 5 the callback gives 5 * 2 = 10, where the game's own block gives 5 + 7 = 12. The
    // two results tell which code ran.
    EXPECT_EQ(run(5), 10u);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(game.registry->active_labels(alpha),
              std::vector<std::string>{"block replacement rva 0x100 (5 B)"});
    EXPECT_EQ(game.change(id).covered, 5u);
    EXPECT_EQ(game.change(id).symbol, "Game::function");

    ASSERT_EQ(game.registry->remove_change(alpha, id), change_status::done);
    EXPECT_EQ(game.bytes_at(0x100, kAddSevenEax.size()), kAddSevenEax);
    EXPECT_EQ(run(5), 12u);
    EXPECT_TRUE(game.lines.empty());
}

TEST_F(BlockReplacements, ResumingAtTheEndIsTheSameAsGivingNone) {
    // The block is 2 + 3 bytes long, so address + 5 is the ret, the first instruction that is not
    // replaced.
    ASSERT_EQ(replace(0x100, 5, address + 5), change_status::done);
    EXPECT_EQ(run(4), 8u);
    EXPECT_EQ(game.site().holder->current.load()->resume, address + 5);
}

TEST_F(BlockReplacements, RefusesBlocksThatAreNotWholeCodeOrResumeWhereTheyCannot) {
    game.place(0x200, kAddSevenWide);
    // Committed but not executable, which makes it a valid address that cannot be resumed at.
    void* data = VirtualAlloc(nullptr, 0x1000, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(data, nullptr);
    const uint64_t data_address = reinterpret_cast<uint64_t>(data);
    struct Case {
        const char* what;
        size_t offset;
        size_t length;
        uint64_t resume;
        ChangeStatus status;
        std::string line;
    };
    // Each row breaks one rule. At 0x200 the instructions take 2 and 4 bytes, so a 5-byte block
    // ends one byte short of the second one's end. A resume equal to the start counts as inside
    // the block, whereas the end does not.
    const Case cases[] = {
        {"four bytes", 0x100, 4, 0, change_status::unsafe_site,
         "block replacement rva 0x100 (4 B): shorter than the hook's 5-byte jump"},
        {"over the limit", 0x100, 4097, 0, change_status::invalid_argument,
         "block replacement rva 0x100 (4097 B): longer than the 4096 bytes a block replacement "
         "may take"},
        {"an instruction cut", 0x200, 5, 0, change_status::unsafe_site,
         "block replacement rva 0x200 (5 B): does not end on an instruction boundary"},
        {"resume at the start", 0x100, 5, address, change_status::invalid_argument,
         "block replacement rva 0x100 (5 B): resumes inside the block"},
        {"resume off code", 0x100, 5, data_address, change_status::invalid_argument,
         "block replacement rva 0x100 (5 B): resumes " +
             game.registry->describe_address(data_address) + ", not code"},
    };
    for (const Case& c : cases) {
        // Emptied for each row, so the comparison below proves that the refusal wrote exactly one
        // line.
        game.lines.clear();
        EXPECT_EQ(replace(c.offset, c.length, c.resume), c.status) << c.what;
        EXPECT_EQ(game.texts(), std::vector<std::string>{c.line}) << c.what;
    }
    // A null callback is refused even though the block itself is a good one.
    EXPECT_EQ(game.registry->replace_block(alpha, game.declared(0x100, 5), 5, 0, nullptr, nullptr,
                                           nullptr),
              change_status::invalid_argument);
    EXPECT_EQ(RegistryInternals::site_count(*game.registry), 0u);
    EXPECT_EQ(run(5), 12u);
    VirtualFree(data, 0, MEM_RELEASE);
}

}  // namespace
}  // namespace trevn
