/*
 * Checks how a crash stack becomes frames, how those frames are attributed to plugins and how a
 * single address is described. Most tests fault inside a CrashWorld: walk_fault catches the fault,
 * walks from its context outwards and passes the same frames to attribute_crash. Others skip the
 * fault and hand the walker a made-up context, to force a scan or unreadable memory. Frames and
 * attributions point to plugins owned by the world, so the world must outlive them.
 */
#include "loader/crash/stack_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loader/changes/tests/registry_internals.h"
#include "loader/crash/attribution.h"
#include "loader/crash/tests/crash_world.h"
#include "loader/guarded_call.h"

namespace trevn {
namespace {

using test::CrashWorld;

// The frames are copies, but their plugin pointers still lead into the world that was walked. Keep
// that world alive as long as the result is used.
struct Walk {
    std::vector<CrashFrame> frames;
    CrashAttribution attribution;
};

// Runs the code and walks the stack of the fault it raises, from the walker thread.
Walk walk_fault(const CrashWorld& world, const std::function<void()>& code) {
    Walk walk;
    const int caught = test::catch_faults(code, [&](const test::CaughtCrash& crash) {
        // Static, so the array takes no room on the stack of the thread that walks. Later calls
        // reuse it and old entries stay behind, so only the first count entries belong to this
        // walk.
        static CrashFrame frames[kMaxCrashFrames];
        const size_t count = walk_crash_stack(*crash.context, crash.stack_low, crash.stack_high,
                                              world.resolver, frames, kMaxCrashFrames);
        walk.frames.assign(frames, frames + count);
        // Attribution works on the frames just found and needs no access to the crashed stack, but
        // it must use the same resolver for the plugin pointers to match.
        walk.attribution = attribute_crash(frames, count, world.resolver);
    });
    EXPECT_EQ(caught, 1);
    return walk;
}

bool in_own_module(const CrashFrame& frame) {
    // The code that calls into the game from these tests is resolved under this name, so a match
    // means that the walk has come back out to the caller.
    return std::string(frame.module.name) == "version.dll (trevn)";
}

TEST(WalkCrashStack, FaultInAPluginsDetour) {
    // The plugin hooks the same function twice, with a mid hook and a function hook. The value
    // passed in the call decides which of the two faults; here it is the detour.
    CrashWorld world({{"fixture-crash", {test::kPass, test::kPass}}});
    const Walk walk =
        walk_fault(world, [&] { world.game.call(test::kPass, test::kDetourFaultValue); });
    ASSERT_GE(walk.frames.size(), 2u);
    const LoadedPlugin& crash = world.plugin("fixture-crash");
    EXPECT_EQ(walk.frames[0].plugin, &crash);
    EXPECT_STREQ(walk.frames[0].module.name, "fixture_crash.dll");
    // The first frame comes straight from the registers at the fault. Those after it have to be
    // worked out, and their source tells how.
    EXPECT_EQ(walk.frames[0].source, kSourceContext);
    // The detour was jumped to: the next frame is the game function's caller.
    EXPECT_TRUE(in_own_module(walk.frames[1]));
    EXPECT_EQ(walk.frames[1].source, kSourceUnwind);

    EXPECT_EQ(walk.attribution.level, CrashLevel::in_plugin_code);
    ASSERT_EQ(walk.attribution.involved_count, 1u);
    EXPECT_EQ(walk.attribution.involved[0], crash.handle.get());
}

TEST(WalkCrashStack, FaultInATrampoline) {
    CrashWorld world({{"fixture-passes", {test::kLoad}}});
    // The detour calls the original, whose moved first instruction reads through a bad pointer.
    const Walk walk = walk_fault(world, [&] { world.game.call(test::kLoad, 0x10); });
    ASSERT_GE(walk.frames.size(), 3u);
    const CrashFrame& top = walk.frames[0];
    // The fault lies in a copy of the game's instruction, outside both the game and the plugin.
    // The region leads back to the original address, so the frame can still name the game
    // function.
    EXPECT_EQ(top.region.kind, RegionKind::trampoline);
    EXPECT_EQ(top.region.original_address, world.game.address(test::kLoad));
    EXPECT_EQ(top.function, world.game.address(test::kLoad));
    EXPECT_EQ(walk.frames[1].plugin, &world.plugin("fixture-passes"));
    // From the trampoline the walk has to reach the detour that called it. The distinct source
    // shows that this step did not rely on ordinary unwinding.
    EXPECT_EQ(walk.frames[1].source, kSourceTrampoline);
    EXPECT_TRUE(in_own_module(walk.frames[2]));
    EXPECT_EQ(walk.frames[2].source, kSourceUnwind);

    // No plugin code was running at the fault, yet the faulting bytes exist because of a plugin's
    // hook. This level lies between a fault in plugin code and no involvement, and the hook's
    // owner is still named.
    EXPECT_EQ(walk.attribution.level, CrashLevel::in_plugin_change);
    ASSERT_EQ(walk.attribution.involved_count, 1u);
    EXPECT_EQ(walk.attribution.involved[0], world.plugin("fixture-passes").handle.get());
}

TEST(WalkCrashStack, FaultInAMidHookCallback) {
    CrashWorld world({{"fixture-crash", {test::kPass, test::kPass}}});
    const uint64_t site = world.game.address(test::kPass);
    const Walk walk =
        walk_fault(world, [&] { world.game.call(test::kPass, test::kMidHookFaultValue); });
    ASSERT_GE(walk.frames.size(), 2u);
    EXPECT_EQ(walk.frames[0].plugin, &world.plugin("fixture-crash"));

    // Through the dispatcher to the context stub's dispatch return point.
    size_t stub = 1;
    while (stub < walk.frames.size() && !walk.frames[stub].region.dispatch_return) {
        EXPECT_TRUE(in_own_module(walk.frames[stub])) << stub;
        EXPECT_EQ(walk.frames[stub].source, kSourceUnwind) << stub;
        ++stub;
    }
    // Covers the stub frame and the two read after it. It also fails if the loop ran to the end
    // without finding a dispatch return point.
    ASSERT_LT(stub + 2, walk.frames.size());
    const CrashFrame& dispatch = walk.frames[stub];
    EXPECT_EQ(dispatch.region.kind, RegionKind::stub);
    EXPECT_EQ(dispatch.region.site_address, site);
    EXPECT_EQ(dispatch.region.total, 2u);  // the plugin's mid hook and function hook there

    // Then the hooked site, with the game's registers: they lead on to the game's caller.
    const CrashFrame& hooked = walk.frames[stub + 1];
    // The address is the hooked site itself and not a return address, because the stub was entered
    // by a jump from there and not by a call.
    EXPECT_EQ(hooked.address, site);
    EXPECT_EQ(hooked.source, kSourceContextStub);
    EXPECT_STREQ(hooked.module.name, "eu4.exe");
    EXPECT_TRUE(in_own_module(walk.frames[stub + 2]));
    EXPECT_EQ(walk.frames[stub + 2].source, kSourceUnwind);
}

TEST(WalkCrashStack, FoldsRecursion) {
    CrashWorld world;
    // An argument of 5 leaves five frames with the same return address. They are folded into one
    // entry with repeats 4, as repeats counts the frames beyond the first. The faulting frame is
    // in the same function but at another address, so it stays apart.
    const Walk walk = walk_fault(world, [&] { world.game.call(test::kRecurse, 5); });
    ASSERT_GE(walk.frames.size(), 3u);
    EXPECT_EQ(walk.frames[0].address, world.game.address(test::kRecurseFault));
    EXPECT_EQ(walk.frames[0].repeats, 0u);
    EXPECT_EQ(walk.frames[1].address, world.game.address(test::kRecurseReturn));
    EXPECT_EQ(walk.frames[1].source, kSourceUnwind);
    EXPECT_EQ(walk.frames[1].repeats, 4u);
    EXPECT_EQ(walk.frames[1].function, world.game.address(test::kRecurse));
    EXPECT_TRUE(in_own_module(walk.frames[2]));
}

TEST(WalkCrashStack, NamesAHookThatOnlyPassedTheCallOn) {
    CrashWorld world({{"fixture-passes", {test::kPass}}});
    const Walk walk =
        walk_fault(world, [&] { world.game.call(test::kPass, test::kPassFaultValue); });
    ASSERT_GE(walk.frames.size(), 2u);
    // The fault is in the function's own body, past the part that the hook moved. The detour is on
    // the stack only because it called the original.
    EXPECT_EQ(walk.frames[0].address, world.game.address(test::kPassFault));
    EXPECT_EQ(walk.frames[0].function, world.game.address(test::kPass));
    EXPECT_EQ(walk.frames[1].plugin, &world.plugin("fixture-passes"));

    // Being on the stack is not enough to be involved. The plugin is listed as having passed the
    // call on, together with the function, and the level stays at no_plugin.
    EXPECT_EQ(walk.attribution.level, CrashLevel::no_plugin);
    EXPECT_EQ(walk.attribution.involved_count, 0u);
    ASSERT_EQ(walk.attribution.passed_on_count, 1u);
    EXPECT_EQ(walk.attribution.passed_on[0].plugin, &world.plugin("fixture-passes"));
    EXPECT_EQ(walk.attribution.passed_on[0].function, world.game.address(test::kPass));
}

// A crafted stack for the scan: the walk starts in stub memory, where it cannot unwind.
struct CraftedStack {
    // 128 slots make 1,024 bytes. Unused ones are zero, which the scan does not take for a return
    // address.
    alignas(16) uint64_t slots[128] = {};
    CONTEXT context{};

    CraftedStack(uint64_t rip, std::vector<uint64_t> values) {
        // Nothing limits the copy, so callers must pass at most 128 values.
        std::copy(values.begin(), values.end(), slots);
        context.Rip = rip;
        // Rsp holds the address of this object's own slots. A copy of the object would still point
        // to the slots of the first one, so build it in place.
        context.Rsp = low();
    }
    uint64_t low() const { return reinterpret_cast<uint64_t>(slots); }
    uint64_t high() const { return low() + sizeof slots; }
    uint64_t slot(size_t index) const { return low() + 8 * index; }
};

// An address in the registry's stub memory that nothing uses.
uint64_t free_stub_memory(const CrashWorld& world) {
    const StubBlock& block = RegistryInternals::stub_blocks(*world.game.fixture.registry).at(0);
    // The last 16 bytes of the first block, which are free as long as its stubs do not fill it to
    // the end. A block must exist, so the world needs at least one hook; at(0) throws otherwise.
    return reinterpret_cast<uint64_t>(block.base) + block.capacity - 16;
}

TEST(WalkCrashStack, ScansForReturnAddressesWithoutFolding) {
    CrashWorld world({{"fixture-passes", {test::kPass}}});
    const uint64_t after_call = world.game.address(test::kRecurseReturn);
    CraftedStack stack(
        free_stub_memory(world),
        {after_call, after_call, 0x1234, world.game.address(test::kNoFunction + 8), after_call});
    CrashFrame frames[kMaxCrashFrames];
    const size_t count = walk_crash_stack(stack.context, stack.low(), stack.high(), world.resolver,
                                          frames, kMaxCrashFrames);
    // One frame from the context and three from the stack. Slots 2 and 3 are passed over: 0x1234
    // is not a code address, and the other value points between functions.
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(frames[0].region.kind, RegionKind::stub_memory);
    // The slots that hold a believable return address. Each found frame must report the slot it
    // came from as its stack pointer.
    const size_t slots[] = {0, 1, 4};
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(frames[i].address, after_call);
        EXPECT_EQ(frames[i].source, kSourceScan);
        // Slots 0 and 1 hold the same address and still give two frames. A scan cannot tell
        // recursion from values left on the stack, so it does not fold them.
        EXPECT_EQ(frames[i].repeats, 0u);
        EXPECT_EQ(frames[i].stack_pointer, stack.slot(slots[i - 1]));
    }
}

TEST(WalkCrashStack, EndsAt64Frames) {
    CrashWorld world({{"fixture-passes", {test::kPass}}});
    // A hundred usable return addresses are more than the array can hold. The context takes one
    // entry and the scan fills the remaining 63, so the walk ends at its capacity and not at the
    // end of the stack.
    CraftedStack stack(free_stub_memory(world),
                       std::vector<uint64_t>(100, world.game.address(test::kRecurseReturn)));
    CrashFrame frames[kMaxCrashFrames];
    EXPECT_EQ(walk_crash_stack(stack.context, stack.low(), stack.high(), world.resolver, frames,
                               kMaxCrashFrames),
              kMaxCrashFrames);
    // A smaller capacity is kept too.
    EXPECT_EQ(walk_crash_stack(stack.context, stack.low(), stack.high(), world.resolver, frames, 5),
              5u);
}

TEST(WalkCrashStack, SurvivesACorruptStackPointer) {
    CrashWorld world;
    // Reserved and never committed: every read of it fails.
    void* reserved = VirtualAlloc(nullptr, 0x10000, MEM_RESERVE, PAGE_NOACCESS);
    const auto low = reinterpret_cast<uint64_t>(reserved);
    struct Case {
        const char* what;
        uint64_t rsp;
        uint64_t stack_low;
        uint64_t stack_high;
    };
    // For the first two rows unwinding reads at low + 0x128, inside the reserved range; for the
    // third it reads at 0x30. All of these reads fail, so each walk must end with the one frame
    // that comes from the registers.
    const Case cases[] = {
        {"inside bounds it cannot read", low + 0x100, low, low + 0x10000},
        {"bounds unknown", low + 0x100, 0, 0},
        {"a tiny value", 8, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CONTEXT context{};
        context.Rip = world.game.address(test::kRecurseReturn);  // unwinding reads [rsp + 0x28]
        context.Rsp = c.rsp;
        CrashFrame frames[kMaxCrashFrames];
        EXPECT_EQ(walk_crash_stack(context, c.stack_low, c.stack_high, world.resolver, frames,
                                   kMaxCrashFrames),
                  1u);
        // A failed read has to leave its guard again. A depth that stayed above zero would affect
        // guarded calls made later on this thread.
        EXPECT_EQ(guard_depth(), 0);
    }
    // Releasing with MEM_RELEASE requires a size of 0 and frees the whole reservation.
    VirtualFree(reserved, 0, MEM_RELEASE);
}

TEST(LocateFrame, NamesTheFunctionSymbolAndRegionOfAGameAddress) {
    CrashWorld world({{"fixture-passes", {test::kPass}}});
    const LoadedPlugin& passes = world.plugin("fixture-passes");
    // Taken from the registry's first site, which belongs to the hook of the one plugin loaded
    // here.
    const uint64_t trampoline =
        RegistryInternals::site(*world.game.fixture.registry, 0).hook->trampoline();
    struct Case {
        const char* what;
        uint64_t address;
        uint64_t function;
        RegionKind region;
        const char* symbol;
        uint64_t offset;
        bool inside;
    };
    // Function and symbol are found independently. A chained part belongs to kChained by its
    // unwind information, yet the nearest symbol below it is Game::pass, so inside is false.
    // Between functions there is still a symbol and an offset but no function. In the trampoline
    // it is the other way round: the hooked function is known and there is no symbol.
    const Case cases[] = {
        {"in a function's body", world.game.address(test::kPassFault),
         world.game.address(test::kPass), RegionKind::none, "Game::pass",
         test::kPassFault - test::kPass, true},
        {"on the hook's changed bytes", world.game.address(test::kPass + 2),
         world.game.address(test::kPass), RegionKind::changed_bytes, "Game::pass", 2, true},
        {"in a part with chained unwind information", world.game.address(test::kChainedPart + 8),
         world.game.address(test::kChained), RegionKind::none, "Game::pass",
         test::kChainedPart + 8 - test::kPass, false},
        {"between functions", world.game.address(test::kNoFunction), 0, RegionKind::none,
         "Game::pass", test::kNoFunction - test::kPass, false},
        {"below every symbol", world.game.address(0x10), 0, RegionKind::none, nullptr, 0, false},
        {"in the trampoline", trampoline, world.game.address(test::kPass), RegionKind::trampoline,
         nullptr, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CrashFrame frame;
        locate_frame(c.address, world.resolver, frame);
        EXPECT_EQ(frame.address, c.address);
        EXPECT_EQ(frame.function, c.function);
        EXPECT_EQ(frame.region.kind, c.region);
        EXPECT_FALSE(frame.registry_busy);
        if (c.symbol == nullptr) {
            EXPECT_EQ(frame.symbol, nullptr);
            // Without a symbol, the offset and inside columns of the row mean nothing and are not
            // compared.
            continue;
        }
        ASSERT_NE(frame.symbol, nullptr);
        EXPECT_EQ(frame.symbol->decl.name, c.symbol);
        EXPECT_EQ(frame.symbol_plugin, &passes);
        EXPECT_EQ(frame.symbol_offset, c.offset);
        EXPECT_EQ(frame.symbol_inside, c.inside);
    }
}

TEST(LocateFrame, MarksTheRegistryBusyWhenItStaysLocked) {
    CrashWorld world({{"fixture-passes", {test::kPass}}});
    // Held until the test ends, so locate_frame meets a locked registry throughout. It has to give
    // up and say so, because waiting could hang a crash report.
    const TableHold held = world.game.fixture.registry->hold();
    CrashFrame frame;
    locate_frame(world.game.address(test::kPass + 1), world.resolver, frame);
    EXPECT_TRUE(frame.registry_busy);
    EXPECT_EQ(frame.region.kind, RegionKind::none);
    // The region is lost but the function is still found, which shows that looking up the function
    // does not depend on the registry.
    EXPECT_EQ(frame.function, world.game.address(test::kPass));
}

}  // namespace
}  // namespace trevn
