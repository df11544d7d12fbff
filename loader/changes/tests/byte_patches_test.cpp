/*
 * Patches the immediate of a tiny function and runs it, so the returned number shows which bytes
 * are in place. Two owners patch through one helper, which lets the tests follow a site while it
 * is shared, emptied and used again. Further tests cover conflicts, the size limit and its place
 * before the comparison of declared bytes, and arguments that are refused.
 */
#include <gtest/gtest.h>

#include <vector>

#include "loader/changes/change_registry.h"
#include "loader/changes/tests/game_fixture.h"

namespace trevn {
namespace {

using testing::GameFixture;
using Function = uint64_t (*)(uint64_t);

// mov eax, 1; ret: the immediate is what a patch changes.
const std::vector<uint8_t> kReturnOne = {0xB8, 0x01, 0x00, 0x00, 0x00, 0xC3};

// The image comes first because the placed address and both owners are obtained from it during
// initialisation.
struct BytePatches : ::testing::Test {
    GameFixture game;
    uint64_t address = game.place(0x100, kReturnOne);
    uint32_t alpha = game.registry->add_owner("alpha");
    uint32_t beta = game.registry->add_owner("beta");

    uint64_t run() const { return reinterpret_cast<Function>(address)(0); }
    // Offset 0x101 skips the opcode B8, so the four declared bytes are exactly the little-endian
    // immediate. The declared length stays 4 whatever the size of the patch.
    ChangeStatus patch(uint32_t owner, const std::vector<uint8_t>& bytes, uint64_t* id) {
        return game.registry->patch_bytes(owner, game.declared(0x101, 4), bytes.data(),
                                          bytes.size(), id);
    }
};

TEST_F(BytePatches, EqualPatchesShareASiteAndTheGameBytesComeBackWithTheLast) {
    const std::vector<uint8_t> seven = {0x07, 0x00, 0x00, 0x00};
    uint64_t first = 0, second = 0;
    ASSERT_EQ(patch(alpha, seven, &first), change_status::done);
    ASSERT_EQ(patch(beta, seven, &second), change_status::done);
    // Same address, same length and same bytes: the second patch joins the first one's site
    // instead of making its own.
    EXPECT_EQ(RegistryInternals::site_count(*game.registry), 1u);
    EXPECT_EQ(run(), 7u);
    EXPECT_EQ(game.registry->active_labels(beta),
              std::vector<std::string>{"byte patch rva 0x101 (4 B)"});

    ASSERT_EQ(game.registry->remove_change(alpha, first), change_status::done);
    // Alpha's removal must not restore the game's 1, because beta still relies on the shared
    // bytes. Only the last removal writes the original bytes back.
    EXPECT_EQ(run(), 7u);
    ASSERT_EQ(game.registry->remove_change(beta, second), change_status::done);
    EXPECT_EQ(run(), 1u);
    EXPECT_EQ(game.bytes_at(0x100, kReturnOne.size()), kReturnOne);

    // The empty site is used again by the next patch of that size there.
    ASSERT_EQ(patch(beta, {0x09, 0x00, 0x00, 0x00}, nullptr), change_status::done);
    EXPECT_EQ(RegistryInternals::site_count(*game.registry), 1u);
    EXPECT_EQ(run(), 9u);
    EXPECT_TRUE(game.lines.empty());
}

// A site emptied and used again takes the game's bytes anew: what the game wrote there in
// between is what the next removal leaves, not the bytes saved when the site was first made.
TEST_F(BytePatches, ASiteUsedAgainKeepsWhatTheGameWroteInBetween) {
    const std::vector<uint8_t> seven = {0x07, 0x00, 0x00, 0x00};
    uint64_t id = 0;
    ASSERT_EQ(patch(alpha, seven, &id), change_status::done);
    ASSERT_EQ(game.registry->remove_change(alpha, id), change_status::done);
    EXPECT_EQ(run(), 1u);
    const std::vector<uint8_t> return_five = {0xB8, 0x05, 0x00, 0x00, 0x00, 0xC3};
    // At this point the site is empty and holds no patch, so this write changes the game's own
    // bytes and not those of a change.
    game.place(0x100, return_five);  // the game changes its own code
    ASSERT_EQ(patch(beta, seven, &id), change_status::done);
    EXPECT_EQ(RegistryInternals::site_count(*game.registry), 1u);
    EXPECT_EQ(run(), 7u);
    uint8_t original[4] = {};
    // Asks for the bytes under the active patch. At address + 1 the memory holds 7, but the answer
    // must be the 5 that the game wrote last, not the 1 from the first use.
    ASSERT_TRUE(
        game.registry->read_original(reinterpret_cast<const void*>(address + 1), original, 4));
    // Positions 1 to 4 of return_five are its immediate, 05 00 00 00, without the opcode and the
    // ret.
    EXPECT_EQ(std::vector<uint8_t>(original, original + 4),
              std::vector<uint8_t>(return_five.begin() + 1, return_five.begin() + 5));
    ASSERT_EQ(game.registry->remove_change(beta, id), change_status::done);
    // Had the site kept the bytes from its first use, this would return 1 and undo the game's own
    // write.
    EXPECT_EQ(run(), 5u);
    EXPECT_EQ(game.bytes_at(0x100, return_five.size()), return_five);
    EXPECT_TRUE(game.lines.empty());
}

TEST_F(BytePatches, OtherBytesOrAnotherLengthAtTheSameAddressAreAConflict) {
    ASSERT_EQ(patch(alpha, {0x07, 0x00, 0x00, 0x00}, nullptr), change_status::done);
    struct Case {
        std::vector<uint8_t> bytes;
        std::string label;
    };
    // The first row differs in its bytes, the second in its length as well. The label shows the
    // patch's own size, so the second says 2 B although four bytes are declared.
    const Case cases[] = {
        {{0x08, 0x00, 0x00, 0x00}, "byte patch rva 0x101 (4 B)"},
        {{0x08, 0x00}, "byte patch rva 0x101 (2 B)"},
    };
    for (const Case& c : cases) {
        game.lines.clear();
        EXPECT_EQ(game.registry->patch_bytes(beta, game.declared(0x101, 4), c.bytes.data(),
                                             c.bytes.size(), nullptr),
                  change_status::conflict);
        EXPECT_EQ(game.texts(),
                  std::vector<std::string>{
                      c.label + " overlaps the byte patch rva 0x101 (4 B) of 'alpha' with "
                                "different bytes; refused"});
    }
    // The refused patches left alpha's 7 in place.
    EXPECT_EQ(run(), 7u);
}

TEST_F(BytePatches, AtMost4096BytesAndTheLimitIsCheckedFirst) {
    // Bytes the game does not have: only the length check can refuse before the target check.
    std::vector<uint8_t> wrong = game.shipped;
    // The range starts at 0x1000 and is 4097 bytes long, so 0x2000 is its last byte. Were the
    // declared bytes compared first, the answer would be bytes_mismatch instead of
    // invalid_argument.
    wrong[0x2000] ^= 0xFF;
    ChangeTarget target = game.declared(0x1000, 4097);
    target.expected = wrong.data() + 0x1000;
    const std::vector<uint8_t> bytes(4097, 0x90);
    EXPECT_EQ(game.registry->patch_bytes(alpha, target, bytes.data(), 4097, nullptr),
              change_status::invalid_argument);
    EXPECT_EQ(game.texts(),
              std::vector<std::string>{"byte patch rva 0x1000 (4097 B): longer than the 4096 bytes "
                                       "a byte patch may take"});

    uint64_t id = 0;
    // Exactly 4096 bytes are still accepted, which fixes the limit as inclusive.
    ASSERT_EQ(
        game.registry->patch_bytes(alpha, game.declared(0x1000, 4096), bytes.data(), 4096, &id),
        change_status::done);
    EXPECT_EQ(game.bytes_at(0x1000, 4096), std::vector<uint8_t>(4096, 0x90));
    ASSERT_EQ(game.registry->remove_change(alpha, id), change_status::done);
    // The image holds 0xCC where nothing was placed, so that is what the removal has to bring
    // back.
    EXPECT_EQ(game.bytes_at(0x1000, 4096), std::vector<uint8_t>(4096, 0xCC));
}

TEST_F(BytePatches, RefusesMissingBytesAndOtherDeclaredBytes) {
    const uint8_t byte = 0x90;
    // A null pointer with a length and a real pointer with length 0 are both refused, and neither
    // writes a message.
    EXPECT_EQ(game.registry->patch_bytes(alpha, game.declared(0x101, 4), nullptr, 1, nullptr),
              change_status::invalid_argument);
    EXPECT_EQ(game.registry->patch_bytes(alpha, game.declared(0x101, 4), &byte, 0, nullptr),
              change_status::invalid_argument);
    EXPECT_TRUE(game.lines.empty());
    // The game has 1 in the immediate and the target declares 2. The patch is refused before a
    // site exists, so the function still returns 1.
    std::vector<uint8_t> wrong = {0x02, 0x00, 0x00, 0x00};
    ChangeTarget target = game.declared(0x101, 4);
    target.expected = wrong.data();
    EXPECT_EQ(game.registry->patch_bytes(alpha, target, &byte, 1, nullptr),
              change_status::bytes_mismatch);
    EXPECT_EQ(RegistryInternals::site_count(*game.registry), 0u);
    EXPECT_EQ(run(), 1u);
}

}  // namespace
}  // namespace trevn
