#include <gtest/gtest.h>

#include <windows.h>
#include <atomic>
#include <cstring>
#include <thread>

#include "loader/changes/change_registry.h"
#include "loader/changes/function_hooks.h"
#include "loader/changes/mid_hook_stubs.h"
#include "loader/changes/tests/game_fixture.h"
#include "loader/hooks/tests/worker_thread.h"

namespace trevn {
namespace {

using testing::GameFixture;
using testing::kAddSeven;
using testing::pass_through;
using Function = uint64_t (*)(uint64_t);

// mov rax,rcx; add rax,7; ret: the moved bytes are two whole instructions (7 bytes).
// mov eax,99; ret: where a mid hook may send the thread.
const std::vector<uint8_t> kNinetyNine = {0xB8, 0x63, 0x00, 0x00, 0x00, 0xC3};

// Shared by the detours and by mid hooks that get its address as user data, so their relative
// order shows in one string.
std::string g_trace;
// Slot i receives, from the registry, the address that detour i calls as its original.
uint64_t g_cells[3];

// The letter is added on the way in and the 1 on the way out. With A and C hooked over kAddSeven,
// an argument of 1 gives 8 + 1 + 1 = 10 and the trace "AC". The cell must be filled before the
// detour runs, as it is called without a check.
template <int I>
uint64_t traced_detour(uint64_t x) {
    g_trace += "ABC"[I];
    return reinterpret_cast<Function>(g_cells[I])(x) + 1;
}
const uint64_t kDetours[3] = {reinterpret_cast<uint64_t>(&traced_detour<0>),
                              reinterpret_cast<uint64_t>(&traced_detour<1>),
                              reinterpret_cast<uint64_t>(&traced_detour<2>)};

// Result and trace are kept together so that one EXPECT_EQ compares both; the operators below let
// gtest compare and print them.
struct Call {
    uint64_t result;
    std::string trace;
};

Call call(Function function, uint64_t x) {
    g_trace.clear();
    // The function has to finish before the trace is copied, since the detours write the trace
    // while it runs.
    const uint64_t result = function(x);
    return {result, g_trace};
}

// Enters the chain behind detour i, as that detour itself would, so its own letter and its 1 are
// missing from the answer.
Call call_cell(int i, uint64_t x) {
    return call(reinterpret_cast<Function>(g_cells[i]), x);
}

bool operator==(const Call& a, const Call& b) {
    return a.result == b.result && a.trace == b.trace;
}
std::ostream& operator<<(std::ostream& out, const Call& c) {
    return out << c.result << " '" << c.trace << "'";
}

class FunctionHooks : public ::testing::Test {
protected:
    void SetUp() override {
        address = game.place(0x100, kAddSeven);
        function = reinterpret_cast<Function>(address);
        // The order of these calls matters: a chain follows the order in which the owners were
        // registered.
        for (const char* name : {"alpha", "beta", "gamma"})
            owners.push_back(game.registry->add_owner(name));
        // The cells outlive a test, and without this they would still hold addresses that came
        // from the previous test's registry.
        std::memset(g_cells, 0, sizeof(g_cells));
    }

    // All three owners hook the same 8 bytes at 0x100, so their detours form one chain on one
    // site.
    ChangeStatus hook(int i, uint64_t* id = nullptr) {
        return game.registry->hook_function(owners[i], game.declared(0x100, 8), kDetours[i],
                                            &g_cells[i], id);
    }

    GameFixture game;
    uint64_t address = 0;
    Function function = nullptr;
    std::vector<uint32_t> owners;
};

TEST_F(FunctionHooks, OwnersChainInRegistrationOrderAndRelinkOnRemovalAndSuspension) {
    uint64_t ids[3] = {};
    // Made in reverse order: the chain still follows the owners' order.
    for (int i = 2; i >= 0; --i) ASSERT_EQ(hook(i, &ids[i]), change_status::done);
    // kAddSeven gives 8 for 1, and three detours add 1 each.
    EXPECT_EQ(call(function, 1), (Call{11, "ABC"}));

    ASSERT_EQ(game.registry->remove_change(owners[1], ids[1]), change_status::done);
    EXPECT_EQ(call(function, 1), (Call{10, "AC"}));
    // The removed hook's original still leads on to the rest of the chain.
    EXPECT_EQ(call_cell(1, 1), (Call{9, "C"}));

    bool changed = false;
    ASSERT_EQ(game.registry->suspend_owner(owners[2], &changed), change_status::done);
    EXPECT_TRUE(changed);
    EXPECT_EQ(call(function, 1), (Call{9, "A"}));
    // With the third owner suspended nothing follows the first detour, so its original leads
    // straight to the game's function. The suspended hook's own original does the same.
    EXPECT_EQ(call_cell(0, 1), (Call{8, ""}));
    EXPECT_EQ(call_cell(2, 1), (Call{8, ""}));
    EXPECT_EQ(game.registry->count_suspended(owners[2]), 1u);

    ASSERT_EQ(game.registry->resume_owner(owners[2], &changed), change_status::done);
    EXPECT_TRUE(changed);
    EXPECT_EQ(call(function, 1), (Call{10, "AC"}));

    ASSERT_EQ(game.registry->remove_change(owners[0], ids[0]), change_status::done);
    ASSERT_EQ(game.registry->remove_change(owners[2], ids[2]), change_status::done);
    // The shipped bytes come back once the last hook of the site is gone.
    EXPECT_EQ(game.bytes_at(0x100, kAddSeven.size()), kAddSeven);
    EXPECT_EQ(call(function, 1), (Call{8, ""}));
    EXPECT_TRUE(game.lines.empty());
}

TEST_F(FunctionHooks, EverySuspendedHookLeavesTheGameBytesAndLeadsToTheTrampoline) {
    ASSERT_EQ(hook(0), change_status::done);
    ASSERT_EQ(hook(1), change_status::done);
    const std::vector<uint8_t> hooked = game.bytes_at(0x100, 8);
    EXPECT_NE(hooked, kAddSeven);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(game.registry->suspend_owner(owners[i], nullptr), 0u);
    EXPECT_EQ(game.bytes_at(0x100, 8), kAddSeven);
    // The site itself is kept for a later resumption; just its bytes are out of the game.
    EXPECT_FALSE(game.site().written);
    EXPECT_EQ(call_cell(0, 1), (Call{8, ""}));
    EXPECT_EQ(call_cell(1, 1), (Call{8, ""}));
    // Starts as true so that the call has to set it to false: suspending an owner twice succeeds
    // but changes nothing the second time.
    bool changed = true;
    ASSERT_EQ(game.registry->suspend_owner(owners[0], &changed), 0u);
    EXPECT_FALSE(changed);
}

TEST_F(FunctionHooks, AChangeMadeWhileSuspendedWaitsForResumption) {
    ASSERT_EQ(game.registry->suspend_owner(owners[0], nullptr), 0u);
    // Making the change succeeds although the owner is suspended; it is counted as suspended and
    // stays out of the game until resume_owner.
    ASSERT_EQ(hook(0), change_status::done);
    EXPECT_EQ(game.registry->count_suspended(owners[0]), 1u);
    EXPECT_EQ(game.registry->count_active(owners[0]), 0u);
    EXPECT_EQ(call(function, 1), (Call{8, ""}));
    ASSERT_EQ(game.registry->resume_owner(owners[0], nullptr), 0u);
    EXPECT_EQ(call(function, 1), (Call{9, "A"}));
    EXPECT_EQ(game.registry->active_labels(owners[0]),
              std::vector<std::string>{"function hook rva 0x100"});
}

TEST_F(FunctionHooks, ACancelledGroupLeavesMemoryExactlyAsBefore) {
    // The whole image is compared, so a byte changed anywhere in it would show, not just one at
    // the hook.
    const std::vector<uint8_t> before = game.bytes_at(0, GameFixture::kImageSize);
    ASSERT_EQ(game.registry->begin_group(owners[0]), change_status::done);
    // An owner has one open group at a time, and a second begin is refused without harm to the
    // first.
    EXPECT_EQ(game.registry->begin_group(owners[0]), change_status::wrong_phase);
    uint64_t id = 0;
    ASSERT_EQ(hook(0, &id), change_status::done);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(game.registry->group_size(owners[0]), 1u);
    // Recorded: not in the game yet, but its original already works.
    EXPECT_EQ(call(function, 1), (Call{8, ""}));
    EXPECT_EQ(call_cell(0, 1), (Call{8, ""}));
    game.registry->cancel_group(owners[0]);
    EXPECT_EQ(game.bytes_at(0, GameFixture::kImageSize), before);
    // Cancelling keeps the record of the change under its id and marks it as out.
    EXPECT_EQ(game.change(id).state, ChangeState::out);
    EXPECT_EQ(game.registry->group_size(owners[0]), 0u);
    // The cancelled group is closed, so there is nothing left to commit.
    EXPECT_EQ(game.registry->commit_group(owners[0]), change_status::wrong_phase);
}

TEST_F(FunctionHooks, ACommittedGroupTakesEffectAtOnceAndLeavesNoTraceOnceClosed) {
    const uint64_t second = game.place(0x200, kAddSeven);
    // Taken after both functions are placed, so that the comparison at the end covers them too.
    const std::vector<uint8_t> before = game.bytes_at(0, GameFixture::kImageSize);
    ASSERT_EQ(game.registry->begin_group(owners[0]), change_status::done);
    ASSERT_EQ(hook(0), change_status::done);
    uint64_t cell = 0;
    ASSERT_EQ(game.registry->hook_function(owners[0], game.declared(0x200, 8), kDetours[1], &cell,
                                           nullptr),
              change_status::done);
    // The second hook wrote its original into the local cell, but traced_detour<1> reads
    // g_cells[1]. The value must be copied before the second function is called through its hook.
    g_cells[1] = cell;
    EXPECT_EQ(call(function, 1), (Call{8, ""}));
    ASSERT_EQ(game.registry->commit_group(owners[0]), change_status::done);
    EXPECT_EQ(call(function, 1), (Call{9, "A"}));
    EXPECT_EQ(call(reinterpret_cast<Function>(second), 1), (Call{9, "B"}));
    EXPECT_EQ(game.registry->count_active(owners[0]), 2u);
    // The answer is the number of changes taken out, here the two that the group put in.
    EXPECT_EQ(game.registry->close_owner(owners[0]), 2u);
    EXPECT_EQ(game.bytes_at(0, GameFixture::kImageSize), before);
    EXPECT_EQ(call(function, 1), (Call{8, ""}));
}

TEST_F(FunctionHooks, RemovalAnswersNotFoundForIdsThatAreNotTheOwnersLiveChanges) {
    uint64_t id = 0;
    ASSERT_EQ(hook(0, &id), change_status::done);
    struct Case {
        const char* name;
        uint32_t owner;
        uint64_t id;
    };
    // The last case is a live change asked for by the wrong owner: it gets the same answer as an
    // id that does not exist, so an owner cannot take out another's change.
    const Case cases[] = {
        {"id 0", owners[0], 0},
        {"id past the last", owners[0], id + 1},
        {"another owner's", owners[1], id},
    };
    for (const Case& c : cases)
        EXPECT_EQ(game.registry->remove_change(c.owner, c.id), change_status::not_found) << c.name;
    EXPECT_EQ(game.registry->remove_change(owners[0], id), change_status::done);
    // A removed id is not live any more, so a second removal finds nothing.
    EXPECT_EQ(game.registry->remove_change(owners[0], id), change_status::not_found);
}

TEST_F(FunctionHooks, AClosedOwnerLosesItsChangesAndMakesNoMore) {
    ASSERT_EQ(hook(0), change_status::done);
    EXPECT_EQ(game.registry->close_owner(owners[0]), 1u);
    EXPECT_EQ(game.bytes_at(0x100, 8), kAddSeven);
    // A closed owner is still known and gets wrong_phase, whereas a number that was never given
    // out, such as 99 below, is an invalid argument.
    EXPECT_EQ(hook(0), change_status::wrong_phase);
    EXPECT_EQ(game.registry->begin_group(owners[0]), change_status::wrong_phase);
    EXPECT_EQ(game.registry->hook_function(99, game.declared(0x100, 8), kDetours[0], &g_cells[0],
                                           nullptr),
              change_status::invalid_argument);
}

TEST_F(FunctionHooks, RefusesMissingArgumentsWithoutAMessage) {
    EXPECT_EQ(
        game.registry->hook_function(owners[0], game.declared(0x100, 8), 0, &g_cells[0], nullptr),
        change_status::invalid_argument);
    EXPECT_EQ(game.registry->hook_function(owners[0], game.declared(0x100, 8), kDetours[0], nullptr,
                                           nullptr),
              change_status::invalid_argument);
    // The cell points into the image, which is executable and read-only, so the registry could not
    // store the original there.
    EXPECT_EQ(game.registry->hook_function(owners[0], game.declared(0x100, 8), kDetours[0],
                                           reinterpret_cast<uint64_t*>(game.image.base), nullptr),
              change_status::invalid_argument);
    EXPECT_TRUE(game.lines.empty());
    // The refusals come before a site is made, so nothing is left in the registry.
    EXPECT_EQ(RegistryInternals::site_count(*game.registry), 0u);
}

TEST(HookErrorText, MapsTheEngineErrorsToStatusesAndTexts) {
    using hooks::HookErrorType;
    struct Case {
        HookErrorType type;
        ChangeStatus status;
        const char* text;
    };
    // Three different relocation failures share status 5 and are told apart by the error number in
    // the text. Missing trampoline memory has its own status, and the unprotect failure ends in
    // the general text with status 10.
    const Case cases[] = {
        {HookErrorType::no_trampoline_memory, 7, "SafetyHook found no memory for a trampoline"},
        {HookErrorType::undecodable_instruction, 5,
         "SafetyHook cannot relocate the stolen bytes (error 1)"},
        {HookErrorType::target_out_of_reach, 5,
         "SafetyHook cannot relocate the stolen bytes (error 3)"},
        {HookErrorType::too_few_bytes, 5, "SafetyHook cannot relocate the stolen bytes (error 6)"},
        {HookErrorType::cannot_unprotect, 10, "SafetyHook error 5"},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(hook_error_text({c.type, 0}, text), c.status);
        EXPECT_EQ(text, c.text);
    }
}

// Mid hooks.

void set_rcx_to_100(TrevnRegisters* registers, void*) {
    // rcx carries the first argument in the Windows x64 convention, so the function goes on with
    // 100 whatever the caller passed: kAddSeven then answers 107.
    registers->rcx = 100;
}
// Holds the original of add_thousand and must be set after the hook is made and before the hooked
// function is called.
uint64_t g_add_thousand_original = 0;
uint64_t add_thousand(uint64_t x) {
    return reinterpret_cast<Function>(g_add_thousand_original)(x) + 1000;
}
// The user pointer must lead to a std::string that lives as long as the hook can run.
void note_mid(TrevnRegisters*, void* user) {
    *static_cast<std::string*>(user) += "M";
}
// The user pointer leads to the target address, which is read at the time of each call and so has
// to outlive the hook.
void send_to(TrevnRegisters* registers, void* user) {
    registers->rip = *static_cast<uint64_t*>(user);
}

TEST_F(FunctionHooks, AMidHookEditsARegisterBeforeTheGameGoesOn) {
    ASSERT_EQ(game.registry->mid_hook(owners[0], game.declared(0x100, 8), &set_rcx_to_100, nullptr,
                                      nullptr),
              change_status::done);
    EXPECT_EQ(call(function, 1), (Call{107, ""}));
}

TEST_F(FunctionHooks, AMidHookRunsBeforeTheFunctionHooksOfItsAddress) {
    ASSERT_EQ(hook(0), change_status::done);
    ASSERT_EQ(
        game.registry->mid_hook(owners[1], game.declared(0x100, 8), &note_mid, &g_trace, nullptr),
        change_status::done);
    // The mid hook writes to the same string as the detour, and its M comes first. It adds nothing
    // to the result, which stays at 8 + 1.
    EXPECT_EQ(call(function, 1), (Call{9, "MA"}));
    ASSERT_EQ(game.registry->suspend_owner(owners[1], nullptr), 0u);
    EXPECT_EQ(call(function, 1), (Call{9, "A"}));
    // Changes elsewhere leave the site's snapshot as it is.
    ASSERT_EQ(game.registry->resume_owner(owners[1], nullptr), 0u);
    game.place(0x200, kAddSeven);
    uint64_t cell = 0;
    ASSERT_EQ(game.registry->hook_function(owners[2], game.declared(0x200, 8), kDetours[2], &cell,
                                           nullptr),
              change_status::done);
    // Read after the mid hook's owner was resumed, since that owner's own changes do affect this
    // site. The same pointer afterwards shows that work on the site at 0x200 did not replace this
    // snapshot.
    const MidHookChain* snapshot = game.site().holder->current.load();
    ASSERT_EQ(game.registry->suspend_owner(owners[2], nullptr), 0u);
    ASSERT_EQ(game.registry->resume_owner(owners[2], nullptr), 0u);
    EXPECT_EQ(game.site().holder->current.load(), snapshot);
    EXPECT_EQ(call(function, 1), (Call{9, "MA"}));
}

TEST_F(FunctionHooks, AMidHookThatChangesRipSkipsTheRestAndIsReportedOnce) {
    uint64_t elsewhere = game.place(0x300, kNinetyNine);
    ASSERT_EQ(
        game.registry->mid_hook(owners[0], game.declared(0x100, 8), &send_to, &elsewhere, nullptr),
        change_status::done);
    ASSERT_EQ(
        game.registry->mid_hook(owners[1], game.declared(0x100, 8), &note_mid, &g_trace, nullptr),
        change_status::done);
    // The first mid hook sends the thread to code that returns 99. The empty trace shows that the
    // second mid hook did not run.
    EXPECT_EQ(call(function, 1), (Call{99, ""}));
    EXPECT_EQ(call(function, 1), (Call{99, ""}));
    // Two calls were diverted, yet one line is logged, under the owner whose callback changed rip.
    ASSERT_EQ(game.dispatch_lines.size(), 1u);
    EXPECT_EQ(game.dispatch_lines[0].first, owners[0]);
    EXPECT_EQ(game.dispatch_lines[0].second,
              "mid hook rva 0x100 changed rip to rva 0x300: the rest of the chain at this address "
              "is skipped (reported once)");
}

void note_block(TrevnRegisters*, void* user) {
    *static_cast<std::string*>(user) += "B";
}

// Block replacements are another part's kind; the site, snapshot and dispatcher they run
// through are these.
TEST_F(FunctionHooks, AMidHookAndABlockReplacementShareASnapshotThatResumesAfterTheBlock) {
    const uint64_t after_block = game.place(0x300, kNinetyNine);
    std::string trace;
    ASSERT_EQ(
        game.registry->mid_hook(owners[0], game.declared(0x100, 8), &note_mid, &trace, nullptr),
        change_status::done);
    {
        // Both steps below take this hold as proof of the table lock, and the inner scope ends it
        // before the registry is called again.
        const TableHold held = game.registry->hold();
        ChangeSite* site = nullptr;
        const std::string label = "block replacement rva 0x100";
        ASSERT_EQ(game.registry->make_inline_site(held, owners[1], game.declared(0x100, 8),
                                                  ChangeKind::block_replacement, 8, label, site),
                  change_status::done);
        // The callback gets the trace as its user pointer. after_block is where the thread goes
        // on, and 8 is the length of the replaced block, here the whole function.
        ASSERT_EQ(game.registry->add_change(held, owners[1], site, ChangeKind::block_replacement,
                                            reinterpret_cast<uint64_t>(&note_block), {}, label,
                                            nullptr, nullptr, &trace, after_block, 8, nullptr),
                  change_status::done);
    }
    // The 99 comes from the code at after_block: kAddSeven itself, which would give 8, is passed
    // over.
    EXPECT_EQ(function(1), 99u);
    EXPECT_EQ(trace, "MB");
    const MidHookChain* snapshot = game.site().holder->current.load();
    ASSERT_EQ(snapshot->count, 2u);
    // The mid hook stands before the block replacement in the snapshot, which matches the trace
    // "MB".
    EXPECT_TRUE(snapshot->entries[0].mid_hook);
    EXPECT_FALSE(snapshot->entries[1].mid_hook);
    EXPECT_EQ(snapshot->resume, after_block);
    // Going on after the block is the normal course of a replacement and is not reported like a
    // callback that changed rip.
    EXPECT_TRUE(game.dispatch_lines.empty());
    // A function hook cannot join a site that holds a block replacement.
    EXPECT_EQ(hook(2), change_status::conflict);
    EXPECT_EQ(game.texts(), std::vector<std::string>{"function hook rva 0x100: rva 0x100 already "
                                                     "has a block replacement of 'beta'; refused"});
}

TEST_F(FunctionHooks, WithCallCountingEveryCallIsCountedBeforeTheDetourOrCallback) {
    game.registry->set_profile(true);
    uint64_t hook_id = 0, mid_id = 0;
    ASSERT_EQ(hook(0, &hook_id), change_status::done);
    std::string trace;
    ASSERT_EQ(
        game.registry->mid_hook(owners[1], game.declared(0x100, 8), &note_mid, &trace, &mid_id),
        change_status::done);
    // The mid hook writes to the local trace this time, so the global one shows just the detour's
    // letter.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(call(function, 1), (Call{9, "A"}));
    const Change& hooked = game.change(hook_id);
    const Change& mid = game.change(mid_id);
    ASSERT_NE(hooked.counting_stub, nullptr);
    EXPECT_EQ(hooked.counter->calls, 3u);
    EXPECT_EQ(mid.counter->calls, 3u);
    EXPECT_EQ(trace, "MMM");
    // The stub is the hook's entry point: the mid hooks resume into it.
    const ChangeSite& site = game.site();
    EXPECT_EQ(site.holder->current.load()->resume,
              reinterpret_cast<uint64_t>(hooked.counting_stub));
    // The 32 bytes of the stub are compared with a freshly built one, which ties it to this hook's
    // counter and to its detour.
    EXPECT_EQ(std::vector<uint8_t>(hooked.counting_stub, hooked.counting_stub + 32),
              counting_stub_bytes(reinterpret_cast<uint64_t>(&hooked.counter->calls), kDetours[0]));
}

void fault(TrevnRegisters*, void*) {
    *static_cast<volatile uint64_t*>(nullptr) = 1;
}

LONG WINAPI crash_handling(EXCEPTION_POINTERS*) {
    // With this answer from the top-level filter, Windows ends the process with the exception code
    // as its exit code.
    return EXCEPTION_EXECUTE_HANDLER;
}

TEST_F(FunctionHooks, AFaultInACallbackEndsInTheProcessCrashHandling) {
    // In this style the child process runs the test again from its start, so it builds its own
    // image and hook before it reaches the death statement.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_EQ(game.registry->mid_hook(owners[0], game.declared(0x100, 8), &fault, nullptr, nullptr),
              change_status::done);
    // If something on the way swallowed the exception, function(1) would return, the child would
    // exit with 0 and the expected exit code would not match.
    EXPECT_EXIT(
        {
            SetUnhandledExceptionFilter(&crash_handling);
            function(1);
            std::exit(0);
        },
        ::testing::ExitedWithCode(static_cast<int>(EXCEPTION_ACCESS_VIOLATION)), "");
}

// sub rsp,0x28; call +0x37 (offset 0x40); add rsp,0x28; ret ... lea rax,[rcx+42]; ret
std::vector<uint8_t> calling_function() {
    // The callee starts at 0x40 and has 5 bytes, which makes 0x45 in all. The gap is filled with
    // int3, so a thread that strays into it stops there.
    std::vector<uint8_t> code(0x45, 0xCC);
    // The call stands at offset 4 and is 5 bytes long, so its target is 9 + 0x37 = 0x40.
    const uint8_t head[] = {0x48, 0x83, 0xEC, 0x28, 0xE8, 0x37, 0x00,
                            0x00, 0x00, 0x48, 0x83, 0xC4, 0x28, 0xC3};
    const uint8_t callee[] = {0x48, 0x8D, 0x41, 0x2A, 0xC3};
    std::copy(std::begin(head), std::end(head), code.begin());
    std::copy(std::begin(callee), std::end(callee), code.begin() + 0x40);
    return code;
}

TEST_F(FunctionHooks, AHookOnARelativeCallGoesOnThroughTheCallStub) {
    const uint64_t start = game.place(0x400, calling_function());
    const auto calling = reinterpret_cast<Function>(start);
    // The detour counts and jumps on through its original: inc qword [rip+0x19]; jmp [rip+0x1B]
    testing::CodeMemory thunk = testing::code_near_program();
    // Both operands count from the end of their instruction: 7 + 0x19 = 32 is the counter and 13 +
    // 0x1B = 40 the original. A compiled detour would not do here, since at the call instruction
    // no return address has been pushed yet; the thunk leaves the stack and the argument alone.
    thunk.put(0, {0x48, 0xFF, 0x05, 0x19, 0x00, 0x00, 0x00, 0xFF, 0x25, 0x1B, 0x00, 0x00, 0x00});
    auto* counter = reinterpret_cast<uint64_t*>(thunk.base + 32);
    auto* original = reinterpret_cast<uint64_t*>(thunk.base + 40);
    *counter = 0;
    uint64_t id = 0;
    // The original's cell lies inside the thunk, so the registry itself fills in the address the
    // thunk jumps through.
    ASSERT_EQ(game.registry->hook_function(owners[0], game.declared(0x404, 5), thunk.address(),
                                           original, &id),
              change_status::done);
    const ChangeSite& site = game.site();
    ASSERT_NE(site.call_stub, nullptr);
    // For a moved call the original is entered through the call stub, and the 5 changed bytes are
    // exactly the call instruction.
    EXPECT_EQ(site.original_entry, reinterpret_cast<uint64_t>(site.call_stub));
    EXPECT_EQ(site.length, 5u);
    EXPECT_EQ(calling(1), 43u);
    EXPECT_EQ(*counter, 1u);

    ASSERT_EQ(game.registry->mid_hook(owners[1], game.declared(0x404, 5), &set_rcx_to_100, nullptr,
                                      nullptr),
              change_status::done);
    // The mid hook sets the argument to 100, and the callee adds 42. The counter also rises, so
    // the thread still passes through the detour after the mid hook.
    EXPECT_EQ(calling(1), 142u);
    EXPECT_EQ(*counter, 2u);

    game.registry->close_owner(owners[1]);
    ASSERT_EQ(game.registry->remove_change(owners[0], id), change_status::done);
    EXPECT_EQ(game.bytes_at(0x400, 0x45), calling_function());
    EXPECT_EQ(calling(1), 43u);
    // The counter stands still, which shows that the restored call no longer goes through the
    // thunk.
    EXPECT_EQ(*counter, 2u);
}

// Game threads run through the site while its owners are suspended and resumed: every call
// answers one of the results the chain can give, and none crashes.
TEST_F(FunctionHooks, SuspensionWhileAThreadRunsThroughTheSite) {
    ASSERT_EQ(game.registry->mid_hook(owners[0], game.declared(0x100, 8), &set_rcx_to_100, nullptr,
                                      nullptr),
              change_status::done);
    uint64_t cell = 0;
    ASSERT_EQ(
        game.registry->hook_function(owners[1], game.declared(0x100, 8),
                                     reinterpret_cast<uint64_t>(&add_thousand), &cell, nullptr),
        change_status::done);
    // Set before the worker starts, because add_thousand reads it on the worker's thread.
    g_add_thousand_original = cell;
    std::atomic<uint64_t> calls{0}, wrong{0};
    testing::RepeatingWorker caller([&] {
        const uint64_t result = function(1);
        // The function alone gives 8, with the mid hook 107, with the detour 1008 and with both
        // 1107. Another value would mean that a call saw a half-made chain.
        if (result != 8 && result != 107 && result != 1008 && result != 1107) ++wrong;
        ++calls;
    });
    for (int round = 0; round < 40; ++round) {
        const uint32_t who = owners[round % 2];
        ASSERT_EQ(game.registry->suspend_owner(who, nullptr), 0u);
        // Waiting for 20 more calls makes sure that the thread has run through the site in its
        // suspended state before the owner is resumed.
        const uint64_t seen = calls.load();
        while (calls.load() < seen + 20) std::this_thread::yield();
        ASSERT_EQ(game.registry->resume_owner(who, nullptr), 0u);
    }
    // Stopped before the final checks, so that no call is under way while the counts are read or
    // the fixture is torn down.
    caller.stop();
    EXPECT_EQ(wrong.load(), 0u);
    // Each round resumes the owner it suspended, so both changes are in place at the end: 100 + 7
    // + 1000.
    EXPECT_EQ(function(1), 1107u);
}

}  // namespace
}  // namespace trevn
