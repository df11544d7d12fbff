/*
 * Redirects a single call instruction to plugin functions and checks where the call leads, both by
 * the returned number and by a trace of the functions that ran. The placed caller at 0x100 calls a
 * callee that adds 42. Each redirect adds its own amount and goes on through the cell that the
 * registry filled for it, so several form a chain. The tests combine redirects with mid hooks,
 * function hooks, removal and suspension.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "loader/changes/change_registry.h"
#include "loader/changes/tests/game_fixture.h"

namespace trevn {
namespace {

using testing::GameFixture;
using testing::pass_through;
using Function = uint64_t (*)(uint64_t);

// At 0x100: sub rsp,0x28; call 0x140 (the E8 at 0x104); add rsp,0x28; ret. At 0x140:
// lea rax,[rcx+42]; ret.
std::vector<uint8_t> calling_function() {
    // The callee starts at 0x40 and is 5 bytes long, hence 0x45 in all. The gap between the two
    // functions keeps 0xCC, an int3 that would stop a stray jump.
    std::vector<uint8_t> code(0x45, 0xCC);
    // A rel32 counts from the end of its instruction: 0x104 + 5 + 0x37 = 0x140. The 0x28 bytes of
    // stack are the callee's 32 bytes of shadow space and 8 more that bring rsp back to a 16-byte
    // boundary for the call.
    const uint8_t head[] = {0x48, 0x83, 0xEC, 0x28, 0xE8, 0x37, 0x00,
                            0x00, 0x00, 0x48, 0x83, 0xC4, 0x28, 0xC3};
    const uint8_t callee[] = {0x48, 0x8D, 0x41, 0x2A, 0xC3};
    std::copy(std::begin(head), std::end(head), code.begin());
    std::copy(std::begin(callee), std::end(callee), code.begin() + 0x40);
    return code;
}

std::string g_trace;
// One cell for each redirect, holding the address it must call next: another redirect or the
// callee. The registry fills the cells.
uint64_t g_previous[2];

// Adds its own digit to the trace and 1000 (first owner) or 100 (second) to the result.
template <int I>
uint64_t redirected(uint64_t x) {
    // The letter is added before calling on, so the trace reads from the outermost redirect
    // inwards.
    g_trace += "AB"[I];
    return reinterpret_cast<Function>(g_previous[I])(x) + (I == 0 ? 1000 : 100);
}
const uint64_t kReplacements[2] = {reinterpret_cast<uint64_t>(&redirected<0>),
                                   reinterpret_cast<uint64_t>(&redirected<1>)};

// Changes the argument and not the result, so a test can tell that the hook ran before the call
// was made.
void set_rcx_to_100(TrevnRegisters* registers, void*) {
    registers->rcx = 100;
}

using Result = std::pair<uint64_t, std::string>;

struct CallRedirects : ::testing::Test {
    GameFixture game;
    uint64_t start = game.place(0x100, calling_function());
    uint32_t alpha = game.registry->add_owner("alpha");
    uint32_t beta = game.registry->add_owner("beta");
    uint32_t gamma = game.registry->add_owner("gamma");

    // The cells are globals that outlive a test, so they are cleared to keep an address from an
    // earlier image out of the next one.
    CallRedirects() { std::memset(g_previous, 0, sizeof g_previous); }
    Result run(uint64_t x) const {
        g_trace.clear();
        const uint64_t result = reinterpret_cast<Function>(start)(x);
        return {result, g_trace};
    }
    // The index picks the replacement and its cell together. A replacement with the other one's
    // cell would call on to the wrong place.
    ChangeStatus redirect(int i, uint32_t owner, uint64_t* id = nullptr) {
        return game.registry->redirect_call(owner, game.declared(0x104, 5), kReplacements[i],
                                            &g_previous[i], id);
    }
};

TEST_F(CallRedirects, TwoRedirectsChainInOwnerOrderAndTheCallComesBack) {
    uint64_t ids[2] = {};
    // Made in reverse order: the chain still follows the owners' order.
    ASSERT_EQ(redirect(1, beta, &ids[1]), change_status::done);
    ASSERT_EQ(redirect(0, alpha, &ids[0]), change_status::done);
    // The callee gives 1 + 42 = 43, beta adds 100 and alpha 1000, which makes 1143. Alpha runs
    // first although it was made last.
    EXPECT_EQ(run(1), (Result{1143, "AB"}));
    EXPECT_EQ(game.registry->active_labels(alpha),
              std::vector<std::string>{"call redirect rva 0x104"});

    ASSERT_EQ(game.registry->remove_change(beta, ids[1]), change_status::done);
    // Alpha's cell has to lead straight to the callee now: 43 + 1000, with no B in the trace.
    EXPECT_EQ(run(1), (Result{1043, "A"}));
    ASSERT_EQ(game.registry->remove_change(alpha, ids[0]), change_status::done);
    EXPECT_EQ(run(1), (Result{43, ""}));
    EXPECT_EQ(game.bytes_at(0x100, 0x45), calling_function());
    EXPECT_TRUE(game.lines.empty());
}

// The mid hook's call stub calls through the redirects, whichever came first.
TEST_F(CallRedirects, AMidHookedCallGoesThroughTheRedirects) {
    // A new image for each order keeps the changes of one round out of the other.
    for (bool mid_hook_first : {true, false}) {
        GameFixture fresh;
        const uint64_t at = fresh.place(0x100, calling_function());
        const uint32_t a = fresh.registry->add_owner("alpha");
        const uint32_t c = fresh.registry->add_owner("gamma");
        auto mid = [&] {
            return fresh.registry->mid_hook(c, fresh.declared(0x104, 5), &set_rcx_to_100, nullptr,
                                            nullptr);
        };
        uint64_t id = 0;
        auto redirect_it = [&] {
            return fresh.registry->redirect_call(a, fresh.declared(0x104, 5), kReplacements[0],
                                                 &g_previous[0], &id);
        };
        ASSERT_EQ(mid_hook_first ? mid() : redirect_it(), change_status::done);
        ASSERT_EQ(mid_hook_first ? redirect_it() : mid(), change_status::done);
        g_trace.clear();
        // The mid hook sets the argument to 100, the callee makes it 142 and the redirect adds
        // 1000. A lost redirect would give 142, a lost mid hook 1043.
        EXPECT_EQ(reinterpret_cast<Function>(at)(1), 1142u) << mid_hook_first;
        EXPECT_EQ(g_trace, "A") << mid_hook_first;
        ASSERT_EQ(fresh.registry->remove_change(a, id), change_status::done);
        // Only the mid hook is left, so the call reaches the callee directly with 100: 142.
        EXPECT_EQ(reinterpret_cast<Function>(at)(1), 142u) << mid_hook_first;
        EXPECT_TRUE(fresh.lines.empty()) << mid_hook_first;
    }
}

TEST_F(CallRedirects, AFunctionHookOnTheCallIsAConflict) {
    uint64_t original = 0;
    ASSERT_EQ(
        game.registry->hook_function(gamma, game.declared(0x104, 5),
                                     reinterpret_cast<uint64_t>(&pass_through), &original, nullptr),
        change_status::done);
    // A function hook takes the same five bytes for its own jump, so there is no call left to
    // redirect.
    EXPECT_EQ(redirect(0, alpha), change_status::conflict);
    EXPECT_EQ(game.texts(),
              std::vector<std::string>{"call redirect rva 0x104 overlaps the function hook rva "
                                       "0x104 (5 B) of 'gamma'; refused"});
}

TEST_F(CallRedirects, OnlyAnE8CallIsRedirected) {
    // jmp 0x140 in place of the call, declared as it is.
    game.place(0x104, {0xE9, 0x37, 0x00, 0x00, 0x00});
    EXPECT_EQ(redirect(0, alpha), change_status::wrong_kind);
    EXPECT_EQ(game.texts(), std::vector<std::string>{"call redirect rva 0x104: not a call rel32"});
    // The jump is still in place, yet a missing cell and a zero replacement are answered with
    // invalid_argument: the arguments are checked before the kind of instruction.
    EXPECT_EQ(game.registry->redirect_call(alpha, game.declared(0x104, 5), kReplacements[0],
                                           nullptr, nullptr),
              change_status::invalid_argument);
    EXPECT_EQ(
        game.registry->redirect_call(alpha, game.declared(0x104, 5), 0, &g_previous[0], nullptr),
        change_status::invalid_argument);
    EXPECT_EQ(RegistryInternals::site_count(*game.registry), 0u);
}

TEST_F(CallRedirects, ASuspendedRedirectStillLeadsOnToTheCallee) {
    ASSERT_EQ(redirect(0, alpha), change_status::done);
    ASSERT_EQ(game.registry->suspend_owner(alpha, nullptr), change_status::done);
    EXPECT_EQ(run(1), (Result{43, ""}));
    EXPECT_EQ(game.bytes_at(0x100, 0x45), calling_function());
    // Suspending puts the game's call back, but the cell must stay callable, because a thread may
    // still be inside the replacement and about to call on through it.
    EXPECT_EQ(reinterpret_cast<Function>(g_previous[0])(1), 43u);
    ASSERT_EQ(game.registry->resume_owner(alpha, nullptr), change_status::done);
    // Resuming brings back the same redirect without a new request: 43 + 1000.
    EXPECT_EQ(run(1), (Result{1043, "A"}));
}

}  // namespace
}  // namespace trevn
