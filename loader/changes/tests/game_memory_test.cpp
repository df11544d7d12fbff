/*
 * Checks how the registry reads and writes the memory beneath its changes: the shipped bytes stay
 * readable while a hook is in place, writes reach read-only pages and are undone, and memory that
 * cannot be written leads to a status and a log line. Two helpers carry out the registry's own
 * steps, which are to take the hold, add a site, save the old contents and add the change. The
 * tests for the failing paths use pages that are reserved but not committed, or are decommitted
 * after the change was made.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "loader/changes/change_registry.h"
#include "loader/changes/original_image_reader.h"
#include "loader/changes/tests/game_fixture.h"
#include "loader/memory.h"

namespace trevn {
namespace {

using testing::GameFixture;
using testing::kAddSeven;
using testing::pass_through;

TEST(GameMemory, TheOriginalImageReaderSeesTheShippedBytesBeneathChanges) {
    GameFixture game;
    game.place(0x100, kAddSeven);
    const uint32_t owner = game.registry->add_owner("alpha");
    uint64_t cell = 0, id = 0;
    ASSERT_EQ(game.registry->hook_function(owner, game.declared(0x100, 8),
                                           reinterpret_cast<uint64_t>(&pass_through), &cell, &id),
              0u);
    // Makes sure that the hook really altered the image; otherwise the reads below would prove
    // nothing.
    ASSERT_NE(game.bytes_at(0x100, 8), kAddSeven);

    OriginalImageReader reader(*game.registry, game.image.address());
    EXPECT_EQ(reader.image_base(), game.image.address());
    std::vector<uint8_t> seen(16);
    // The reader takes offsets from the image base. These 16 bytes start 4 before the function and
    // end 4 after it, so the answer has to join untouched bytes with the ones saved beneath the
    // hook.
    ASSERT_TRUE(reader.read(0xFC, seen.data(), seen.size()));
    EXPECT_EQ(seen,
              std::vector<uint8_t>(game.shipped.begin() + 0xFC, game.shipped.begin() + 0x10C));

    ASSERT_EQ(game.registry->remove_change(owner, id), 0u);
    ASSERT_TRUE(reader.read(0x100, seen.data(), 8));
    EXPECT_EQ(std::vector<uint8_t>(seen.begin(), seen.begin() + 8), game.bytes_at(0x100, 8));
}

TEST(GameMemory, ReadsOnlyInsideTheImage) {
    GameFixture game;
    uint8_t out[2] = {};
    const uint8_t* base = game.image.base;
    struct Case {
        const uint8_t* address;
        size_t size;
        bool ok;
    };
    // The last two bytes can be read, but a read that starts one byte later would cross the end
    // and fails as a whole. A read of no bytes is allowed even at the end address.
    const Case cases[] = {
        {base + GameFixture::kImageSize - 2, 2, true},
        {base + GameFixture::kImageSize - 1, 2, false},
        {base - 1, 1, false},
        {base + GameFixture::kImageSize, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(game.registry->read_original(c.address, out, c.size), c.ok) << c.address - base;
}

// Byte patches are another part's kind; here they stand for the code, data and failing paths
// of the memory writes.
ChangeStatus patch(GameFixture& game, uint32_t owner, uint64_t address, std::vector<uint8_t> bytes,
                   uint64_t* id) {
    // Held for the whole function, as adding the site and adding the change both need the table
    // lock.
    const TableHold held = game.registry->hold();
    ChangeSite* site = game.registry->add_site(held, address, ChangeKind::byte_patch, bytes.size());
    // The old bytes have to be saved before add_change writes over them, since removal puts them
    // back. Unreadable memory is skipped, because copying from it would fault here instead of
    // letting the registry report the failure.
    if (is_readable_memory(reinterpret_cast<void*>(address), bytes.size()))
        std::memcpy(site->saved.data(), reinterpret_cast<void*>(address), bytes.size());
    const std::string label = "byte patch " + game.registry->describe_address(address);
    return game.registry->add_change(held, owner, site, ChangeKind::byte_patch, 0, std::move(bytes),
                                     label, nullptr, id, nullptr, 0, 0, nullptr);
}

TEST(GameMemory, WritesAndRestoresCodeAndReadOnlyData) {
    GameFixture game;
    game.place(0x100, kAddSeven);
    const uint32_t owner = game.registry->add_owner("alpha");
    testing::CodeMemory data = testing::code_near_program();
    DWORD old = 0;
    // Read-only pages make the writes below depend on the registry lifting the protection first.
    VirtualProtect(data.base, 0x2000, PAGE_READONLY, &old);
    struct Case {
        const char* name;
        uint64_t address;
        std::vector<uint8_t> bytes;
    };
    // The code case turns add rax,7 into four nops. The 5 bytes at 0xFFE run to 0x1002 and so
    // cross the page border at 0x1000, while the word at 0x1008 is 8 bytes long and aligned to 8.
    const Case cases[] = {
        {"code", game.image.address(0x103), {0x90, 0x90, 0x90, 0x90}},
        {"data across two pages", data.address(0xFFE), {1, 2, 3, 4, 5}},
        {"aligned data word", data.address(0x1008), {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* at = reinterpret_cast<uint8_t*>(c.address);
        const std::vector<uint8_t> before(at, at + c.bytes.size());
        uint64_t id = 0;
        ASSERT_EQ(patch(game, owner, c.address, c.bytes, &id), 0u);
        EXPECT_EQ(std::vector<uint8_t>(at, at + c.bytes.size()), c.bytes);
        ASSERT_EQ(game.registry->remove_change(owner, id), 0u);
        EXPECT_EQ(std::vector<uint8_t>(at, at + c.bytes.size()), before);
        MEMORY_BASIC_INFORMATION info{};
        VirtualQuery(at, &info, sizeof(info));
        // The page must be back under a read-only protection after the write and the removal, not
        // left writable.
        EXPECT_TRUE(info.Protect == PAGE_READONLY || info.Protect == PAGE_EXECUTE_READ);
    }
    // The add instruction is back, so the function answers 1 + 7 again.
    EXPECT_EQ(reinterpret_cast<uint64_t (*)(uint64_t)>(game.image.address(0x100))(1), 8u);
    EXPECT_TRUE(game.lines.empty());
}

TEST(GameMemory, AChangeThatCannotBeWrittenIsOutAndReported) {
    GameFixture game;
    const uint32_t owner = game.registry->add_owner("alpha");
    // Reserved without being committed, this range can be neither read nor written, yet no other
    // allocation can take it.
    void* reserved = VirtualAlloc(nullptr, 0x10000, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(reserved, nullptr);
    const uint64_t address = reinterpret_cast<uint64_t>(reserved);
    // Starts as a value other than 0, so the check shows that the failed call itself cleared the
    // id.
    uint64_t id = 77;
    EXPECT_EQ(patch(game, owner, address, {1, 2, 3}, &id), change_status::internal);
    EXPECT_EQ(id, 0u);
    ASSERT_EQ(RegistryInternals::change_count(*game.registry), 1u);
    // The record of the failed change is kept, marked as out.
    EXPECT_EQ(game.change(1).state, ChangeState::out);
    EXPECT_EQ(game.texts(),
              std::vector<std::string>{"byte patch " + game.registry->describe_address(address) +
                                       ": cannot write the game's memory; none "
                                       "enabled"});
    VirtualFree(reserved, 0, MEM_RELEASE);
}

// A page of the test's own whose pointer 0x1111 the owner swapped to 0x2222 (the registry's
// own steps, as a kind's operation takes them); null when that failed.
uint64_t* swapped_page(GameFixture& game, uint32_t owner, const std::string& label,
                       uint64_t* plugin_cell, uint64_t* id) {
    // The page belongs to the caller, who has to release it.
    auto* page = static_cast<uint64_t*>(
        VirtualAlloc(nullptr, 0x1000, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (page == nullptr) return nullptr;
    page[0] = 0x1111;
    const TableHold held = game.registry->hold();
    ChangeSite* site = game.registry->add_site(held, reinterpret_cast<uint64_t>(page),
                                               ChangeKind::pointer_swap, 8);
    std::memcpy(site->saved.data(), page, 8);
    // The previous pointer is what the plugin's cell receives as its original, 0x1111 here.
    site->original_entry = page[0];
    const ChangeStatus status =
        game.registry->add_change(held, owner, site, ChangeKind::pointer_swap, 0x2222, {}, label,
                                  plugin_cell, id, nullptr, 0, 0, nullptr);
    return status == change_status::done && page[0] == 0x2222 ? page : nullptr;
}

// A swapped pointer whose page is decommitted later: taking the swap out cannot write it
// back and says so, without faulting in the loader.
TEST(GameMemory, APointerWhosePageWentAwayIsReportedNotTouched) {
    GameFixture game;
    const uint32_t owner = game.registry->add_owner("alpha");
    const std::string label = "pointer swap here";
    uint64_t plugin_cell = 0;
    uint64_t id = 0;
    uint64_t* page = swapped_page(game, owner, label, &plugin_cell, &id);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(plugin_cell, 0x1111u);

    // The addresses stay reserved, but touching them now raises an access violation.
    ASSERT_TRUE(VirtualFree(page, 0x1000, MEM_DECOMMIT));
    EXPECT_EQ(game.registry->remove_change(owner, id), change_status::internal);
    // The swap could not be undone, so the change still counts as active, in line with the logged
    // text.
    EXPECT_EQ(game.change(1).state, ChangeState::active);
    EXPECT_EQ(game.texts(),
              std::vector<std::string>{
                  label + ": cannot restore the game's memory; the change stays in place"});
    // The registry goes first: it still has a change at this address, and until the release
    // nothing else can be allocated there.
    game.registry.reset();
    VirtualFree(page, 0, MEM_RELEASE);
}

// Closing an owner (a plugin whose load failed) takes its changes out even where the game's
// memory cannot be written back, and says so under the owner instead of passing it by.
TEST(GameMemory, ClosingAnOwnerNamesASiteItCouldNotRestore) {
    GameFixture game;
    const uint32_t owner = game.registry->add_owner("alpha");
    uint64_t* page = swapped_page(game, owner, "pointer swap here", nullptr, nullptr);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(VirtualFree(page, 0x1000, MEM_DECOMMIT));
    // Unlike remove_change, closing counts the change as taken out and marks it so even though its
    // memory could not be restored.
    EXPECT_EQ(game.registry->close_owner(owner), 1u);
    EXPECT_EQ(game.change(1).state, ChangeState::out);
    ASSERT_EQ(game.lines.size(), 1u);
    EXPECT_EQ(game.lines[0].first, owner);
    EXPECT_EQ(game.lines[0].second,
              "pointer swap here: cannot restore the game's memory; the change stays in place");
    // As above, the registry is destroyed before the address range is given up.
    game.registry.reset();
    VirtualFree(page, 0, MEM_RELEASE);
}

}  // namespace
}  // namespace trevn
