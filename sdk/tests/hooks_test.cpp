#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "sdk/tests/fake_host.h"
#include "sdk/tests/generated_names.h"
#include "trevn/trevn.hpp"

namespace trevn::testing {
namespace {

int frame_detour(int frame) {
    return frame;
}
int other_detour(int frame) {
    return frame + 1;
}
short key_state(int) {
    return 0;
}

void* const kTarget = reinterpret_cast<void*>(0x7FF6ABCD0010);

class Hooks : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(fake.load(), TREVN_OK); }
    FakeHost fake;
    Host host;
};

// Every kind of placement, on hook objects the test owns.
struct Placement {
    const char* operation;
    std::function<void(const Host&, Hook&, PointerSwap&)> place;
    // The change cell of the object the placement uses.
    std::function<std::atomic<uint64_t>&(Hook&, PointerSwap&)> change;
};

const Placement kPlacements[] = {
    {"hook_function",
     [](const Host& h, Hook& hook, PointerSwap&) {
         h.hook_function(hook, sym::frame, frame_detour);
     },
     [](Hook& hook, PointerSwap&) -> std::atomic<uint64_t>& { return hook.change; }},
    {"hook_function_at",
     [](const Host& h, Hook& hook, PointerSwap&) {
         h.hook_function_at(hook, kTarget, frame_detour);
     },
     [](Hook& hook, PointerSwap&) -> std::atomic<uint64_t>& { return hook.change; }},
    {"replace_import",
     [](const Host& h, Hook& hook, PointerSwap&) {
         h.replace_import(hook, "USER32.dll", "GetKeyState", key_state);
     },
     [](Hook& hook, PointerSwap&) -> std::atomic<uint64_t>& { return hook.change; }},
    {"redirect_call",
     [](const Host& h, Hook& hook, PointerSwap&) {
         h.redirect_call(hook, sym::tick_call, frame_detour);
     },
     [](Hook& hook, PointerSwap&) -> std::atomic<uint64_t>& { return hook.change; }},
    {"swap_pointer",
     [](const Host& h, Hook&, PointerSwap& swap) {
         static int value = 0;
         h.swap_pointer(swap, sym::session_slot, &value);
     },
     [](Hook&, PointerSwap& swap) -> std::atomic<uint64_t>& { return swap.change; }},
};

TEST_F(Hooks, APlacementKeepsTheChangeIdAndWhatTheLoaderWrote) {
    for (const Placement& p : kPlacements) {
        Hook hook;
        PointerSwap swap;
        fake.calls.clear();
        p.place(host, hook, swap);
        ASSERT_EQ(fake.calls.size(), 1u) << p.operation;
        EXPECT_EQ(fake.calls[0].slot, p.operation);
        EXPECT_EQ(fake.calls[0].handle, kOwnHandle) << p.operation;
        EXPECT_EQ(p.change(hook, swap).load(), fake.next_change - 1) << p.operation;
        void* written = std::string(p.operation) == "swap_pointer" ? swap.previous : hook.original;
        EXPECT_EQ(written, fake.written_original) << p.operation;
    }
}

TEST_F(Hooks, RefusalsNameWhatWasToBeChangedAndLeaveTheObjectFree) {
    const char* const texts[] = {
        "hook_function frame: conflict with another change",
        "hook_function_at 0x7ff6abcd0010: conflict with another change",
        "replace_import USER32.dll!GetKeyState: conflict with another change",
        "redirect_call tick_call: conflict with another change",
        "swap_pointer session_slot: conflict with another change",
    };
    for (size_t i = 0; i < std::size(kPlacements); ++i) {
        const Placement& p = kPlacements[i];
        fake.results[p.operation] = TREVN_ERROR_CONFLICT;
        Hook hook;
        PointerSwap swap;
        try {
            p.place(host, hook, swap);
            ADD_FAILURE() << "no error: " << p.operation;
        } catch (const Error& error) {
            EXPECT_EQ(error.code, TREVN_ERROR_CONFLICT);
            EXPECT_STREQ(error.what(), texts[i]);
        }
        EXPECT_EQ(p.change(hook, swap).load(), 0u) << p.operation;
        // Free again: a later placement goes to the loader.
        fake.results.erase(p.operation);
        p.place(host, hook, swap);
        EXPECT_NE(p.change(hook, swap).load(), 0u) << p.operation;
    }
}

TEST_F(Hooks, APlacedObjectIsRefusedWithoutAskingTheLoader) {
    for (const Placement& p : kPlacements) {
        Hook hook;
        PointerSwap swap;
        p.place(host, hook, swap);
        uint64_t id = p.change(hook, swap).load();
        size_t calls = fake.calls.size();
        try {
            p.place(host, hook, swap);
            ADD_FAILURE() << "no error: " << p.operation;
        } catch (const Error& error) {
            EXPECT_EQ(error.code, TREVN_ERROR_INVALID_ARGUMENT);
            EXPECT_EQ(std::string(error.what()),
                      std::string(p.operation) + ": the hook object is in use; remove() it first");
        }
        EXPECT_EQ(fake.calls.size(), calls) << p.operation;
        EXPECT_EQ(p.change(hook, swap).load(), id) << p.operation;
    }
}

// What the test does while a placement of g_busy is inside the loader.
Hook* g_busy = nullptr;
std::string g_busy_error;
size_t g_calls_while_busy = 0;

void act_while_busy() {
    FakeHost& fake = FakeHost::current();
    size_t calls = fake.calls.size();
    try {
        Host{}.hook_function_at(*g_busy, kTarget, other_detour);
    } catch (const Error& error) {
        g_busy_error = error.what();
    }
    g_busy->remove();
    g_calls_while_busy = fake.calls.size() - calls;
}

TEST_F(Hooks, AnObjectBeingPlacedCanNeitherBePlacedNorRemoved) {
    Hook hook;
    g_busy = &hook;
    fake.during_change = act_while_busy;
    host.hook_function(hook, sym::frame, frame_detour);
    fake.during_change = nullptr;
    EXPECT_EQ(g_busy_error, "hook_function_at: the hook object is in use; remove() it first");
    EXPECT_EQ(g_calls_while_busy, 0u);
    EXPECT_EQ(hook.change.load(), fake.next_change - 1);
}

TEST_F(Hooks, RemoveTakesTheChangeOutOnceWithTheOwnHandle) {
    Hook hook;
    Host{kModuleHandle}.hook_function(hook, sym::frame, frame_detour);
    uint64_t id = hook.change.load();
    fake.calls.clear();
    hook.remove();
    hook.remove();
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].slot, "remove");
    EXPECT_EQ(fake.calls[0].handle, kOwnHandle);
    EXPECT_EQ(fake.calls[0].number, id);
    EXPECT_EQ(hook.change.load(), 0u);
    EXPECT_EQ(hook.original, fake.written_original);  // kept for a detour still running

    // A free object makes no call, also from its destructor; a placed one is taken out there.
    { Hook never_placed; }
    EXPECT_EQ(fake.count("remove"), 1u);
    {
        Hook placed;
        host.hook_function(placed, sym::frame, frame_detour);
    }
    EXPECT_EQ(fake.count("remove"), 2u);
}

TEST_F(Hooks, AnAnswerWithoutAChangeIdLeavesTheObjectFree) {
    fake.hand_out_no_id = true;
    Hook hook;
    host.hook_function(hook, sym::frame, frame_detour);
    EXPECT_EQ(hook.change.load(), 0u);
    fake.hand_out_no_id = false;
    host.hook_function(hook, sym::frame, frame_detour);
    EXPECT_NE(hook.change.load(), 0u);
}

// The loader reads the two arguments after the target as bytes to compare with the target's.
TEST_F(Hooks, HookFunctionAtPassesNoLabelForTheLoaderToReadAsBytes) {
    Hook labelled, unlabelled;
    host.hook_function_at(labelled, kTarget, frame_detour, "IDirect3D9::CreateDevice");
    host.hook_function_at(unlabelled, kTarget, frame_detour);
    ASSERT_EQ(fake.calls.size(), 2u);
    for (const HostCall& call : fake.calls) {
        EXPECT_EQ(call.number, reinterpret_cast<uintptr_t>(kTarget));
        EXPECT_EQ(call.text, "no expected bytes");
    }
}

TEST(LoaderVersion, OnlyVersionsAbove1_25_0CountAsNewer) {
    struct Case {
        const char* version;
        bool newer;
    };
    const Case cases[] = {
        {"1.25.0", false},     {"1.25", false},   {"1.x.0", false},   {"1000001.0.0", false},
        {nullptr, false},      {"", false},       {"1.24.9", false},  {"0.99.99", false},
        {"1.25.0-rc1", false}, {"1..0", false},   {"v1.26.0", false}, {"1.25.1", true},
        {"1.26.0-rc1", true},  {"1.26.0", true},  {"2.0.0", true},    {"1000000.0.0", true},
        {"1.27.0", true},      {"1.25.10", true},
    };
    TrevnHost table{};
    for (const Case& c : cases) {
        table.version = c.version;
        EXPECT_EQ(host_newer_than_1_25_0(table), c.newer) << (c.version ? c.version : "null");
    }
}

// A hook that held an original from an earlier placement keeps it through a refused
// placement, also when the loader writes into the cell it was given before refusing.
TEST_F(Hooks, ARefusedPlacementKeepsTheEarlierOriginal) {
    struct Case {
        const char* version;
        bool older;
    };
    const Case cases[] = {{"1.25.0", true}, {"1.25.1", false}, {"1.26.0", false}};
    void* const earlier = reinterpret_cast<void*>(0x1111);
    void* const later = reinterpret_cast<void*>(0x2222);
    fake.written_on_refusal = reinterpret_cast<void*>(0xBAD);
    for (const Case& c : cases) {
        fake.table.version = c.version;
        Hook hook;
        fake.written_original = earlier;
        host.hook_function(hook, sym::frame, frame_detour);
        hook.remove();
        EXPECT_EQ(hook.original, earlier);

        fake.results["hook_function"] = TREVN_ERROR_CONFLICT;
        EXPECT_THROW(host.hook_function(hook, sym::frame, frame_detour), Error);
        if (c.older) {
            EXPECT_NE(fake.original_cells.back(), &hook.original) << c.version;
            EXPECT_EQ(hook.original, earlier) << c.version;
        } else {
            // A newer loader writes into the original itself, and only on success.
            EXPECT_EQ(fake.original_cells.back(), &hook.original) << c.version;
        }

        fake.results.clear();
        fake.written_original = later;
        host.hook_function(hook, sym::frame, frame_detour);
        if (c.older) {
            // The loader wrote a cell of its own, which the original reads at every call.
            void** cell = fake.original_cells.back();
            EXPECT_NE(cell, &hook.original) << c.version;
            EXPECT_EQ(*cell, later) << c.version;
            EXPECT_NE(hook.original, earlier) << c.version;
        } else {
            EXPECT_EQ(hook.original, later) << c.version;
        }
    }
}

// A loader of 1.25.0 or older writes the cell it was given again while the change lives (its
// chain changed): a hook placed a second time calls what the cell holds now, not a copy taken
// when it was placed.
TEST_F(Hooks, AHookPlacedAgainWithAnOlderLoaderFollowsItsCell) {
    using Frame = int (*)(int);
    fake.table.version = "1.25.0";
    Hook hook;
    fake.written_original = reinterpret_cast<void*>(frame_detour);
    host.hook_function(hook, sym::frame, frame_detour);
    EXPECT_EQ(reinterpret_cast<Frame>(hook.original)(7), 7);
    hook.remove();

    host.hook_function(hook, sym::frame, frame_detour);
    void** cell = fake.original_cells.back();
    ASSERT_NE(cell, &hook.original);
    EXPECT_EQ(reinterpret_cast<Frame>(hook.original)(7), 7);
    *cell = reinterpret_cast<void*>(other_detour);  // the loader's later write
    EXPECT_EQ(reinterpret_cast<Frame>(hook.original)(7), 8);

    // Placed once more, the hook calls through the same slot, which leads where the loader
    // wrote last; a detour still running on it reaches the same.
    const Frame held = reinterpret_cast<Frame>(hook.original);
    hook.remove();
    fake.written_original = reinterpret_cast<void*>(frame_detour);
    host.hook_function(hook, sym::frame, frame_detour);
    EXPECT_EQ(reinterpret_cast<Frame>(hook.original), held);
    EXPECT_EQ(reinterpret_cast<Frame>(hook.original)(7), 7);
}

// Placed again and again with an older loader, a hook keeps calling through one slot: the
// placements cost no memory each. A refusal in between leaves the slot leading where the
// last change led, whatever the loader wrote into it before refusing.
TEST_F(Hooks, AHookPlacedAThousandTimesWithAnOlderLoaderKeepsOneSlot) {
    using Frame = int (*)(int);
    fake.table.version = "1.25.0";
    Hook hook;
    fake.written_original = reinterpret_cast<void*>(frame_detour);
    host.hook_function(hook, sym::frame, frame_detour);
    hook.remove();
    host.hook_function(hook, sym::frame, frame_detour);
    void* const slot = hook.original;
    ASSERT_NE(slot, reinterpret_cast<void*>(frame_detour));
    for (int i = 0; i < 1000; ++i) {
        hook.remove();
        fake.written_original =
            reinterpret_cast<void*>(i % 2 == 0 ? other_detour : frame_detour);
        host.hook_function(hook, sym::frame, frame_detour);
        ASSERT_EQ(hook.original, slot) << i;
        ASSERT_EQ(reinterpret_cast<Frame>(hook.original)(7), i % 2 == 0 ? 8 : 7) << i;
    }
    const int before = reinterpret_cast<Frame>(hook.original)(7);

    hook.remove();
    fake.results["hook_function"] = TREVN_ERROR_CONFLICT;
    fake.written_on_refusal = reinterpret_cast<void*>(0xBAD);
    EXPECT_THROW(host.hook_function(hook, sym::frame, frame_detour), Error);
    EXPECT_EQ(fake.original_cells.back(), reinterpret_cast<void**>(
                                              static_cast<char*>(slot) + 8));
    EXPECT_EQ(hook.original, slot);
    EXPECT_EQ(reinterpret_cast<Frame>(hook.original)(7), before);
}

TEST_F(Hooks, AnOlderLoaderWritesAFirstOriginalDirectly) {
    fake.table.version = "1.25.0";
    Hook hook;
    host.hook_function(hook, sym::frame, frame_detour);
    EXPECT_EQ(fake.original_cells.back(), &hook.original);
}

class Groups : public Hooks {
protected:
    void SetUp() override {
        Hooks::SetUp();
        host.hook_function(outside, sym::camera_pan, [](void*, float, float) {});
    }
    Hook outside, first, second;
};

TEST_F(Groups, ACommittedGroupKeepsItsHooks) {
    host.change_group([&] {
        host.hook_function(first, sym::frame, frame_detour);
        host.hook_function_at(second, kTarget, other_detour);
    });
    EXPECT_NE(first.change.load(), 0u);
    EXPECT_NE(second.change.load(), 0u);
    EXPECT_EQ(fake.count("commit_group"), 1u);
    EXPECT_EQ(fake.count("cancel_group"), 0u);
    first.remove();
    EXPECT_EQ(fake.calls.back().slot, "remove");
}

TEST_F(Groups, ARefusedCommitFreesEveryHookOfTheGroup) {
    fake.results["commit_group"] = TREVN_ERROR_CONFLICT;
    Hook module_hook;
    try {
        host.change_group([&] {
            host.hook_function(first, sym::frame, frame_detour);
            host.hook_function_at(second, kTarget, other_detour);
            // Another handle is not in this group: its change is applied at once.
            Host{kModuleHandle}.hook_function_at(module_hook, kTarget, frame_detour);
        });
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.code, TREVN_ERROR_CONFLICT);
        EXPECT_STREQ(error.what(), "commit_group: conflict with another change");
    }
    EXPECT_EQ(first.change.load(), 0u);
    EXPECT_EQ(second.change.load(), 0u);
    EXPECT_NE(outside.change.load(), 0u);
    EXPECT_NE(module_hook.change.load(), 0u);
    // The freed objects can be placed again.
    fake.results.clear();
    host.hook_function(first, sym::frame, frame_detour);
    EXPECT_NE(first.change.load(), 0u);
}

TEST_F(Groups, APlacementThatThrowsCancelsTheGroup) {
    fake.results["hook_function_at"] = TREVN_ERROR_UNSAFE_SITE;
    EXPECT_THROW(host.change_group([&] {
        host.hook_function(first, sym::frame, frame_detour);
        host.hook_function_at(second, kTarget, other_detour);
    }),
                 Error);
    EXPECT_EQ(fake.count("cancel_group"), 1u);
    EXPECT_EQ(fake.count("commit_group"), 0u);
    EXPECT_EQ(first.change.load(), 0u);
    EXPECT_EQ(second.change.load(), 0u);
    EXPECT_NE(outside.change.load(), 0u);

    // Any exception of the plugin's own code does the same.
    fake.results.clear();
    EXPECT_THROW(host.change_group([&] {
        host.hook_function(first, sym::frame, frame_detour);
        throw std::runtime_error("changed its mind");
    }),
                 std::runtime_error);
    EXPECT_EQ(fake.count("cancel_group"), 2u);
    EXPECT_EQ(first.change.load(), 0u);
}

TEST_F(Groups, ARefusedBeginRunsNothing) {
    fake.results["begin_group"] = TREVN_ERROR_WRONG_PHASE;
    bool ran = false;
    try {
        host.change_group([&] { ran = true; });
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "begin_group: wrong phase");
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(fake.count("cancel_group"), 0u);
    // No list was left open: a later placement is not dropped by anything.
    fake.results.clear();
    host.hook_function(first, sym::frame, frame_detour);
    EXPECT_NE(first.change.load(), 0u);
}

}  // namespace
}  // namespace trevn::testing
