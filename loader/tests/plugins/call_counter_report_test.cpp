// The exit report of the call counters, written into the loader's log.
#include "loader/call_counter_report.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "loader/tests/plugins/plugin_world.h"

namespace trevn {
namespace {

using test::LogCapture;
using test::PluginWorld;
using test::record_of;

// CountedWorld passes the address of this pointer to hook_function, which fills it; the detour
// calls through it, so a hooked frame call still runs the game's own code.
int (*g_original_frame)(int) = nullptr;
int frame_detour(int n) {
    return g_original_frame(n);
}
void nothing(TrevnRegisters*, void*) {}

// A plugin "counted" whose hook runs three times, and a mid hook of an owner that no plugin
// has, run once.
struct CountedWorld {
    PluginWorld world;
    std::unique_ptr<PluginManager> manager;

    CountedWorld() {
        world.game.registry->set_profile(true);
        std::vector<PluginLoadEntry> load(1);
        load[0].manifest.id = "counted";
        load[0].symbols.push_back(world.frame_symbol());
        manager = world.manager(std::move(load));
        TrevnPlugin* plugin = record_of(*manager, "counted").handle.get();
        // The 0 is the index of the frame symbol in load[0].symbols, not an address.
        EXPECT_EQ(world.host.hook_function(plugin, 0, reinterpret_cast<void*>(frame_detour),
                                           reinterpret_cast<void**>(&g_original_frame), nullptr),
                  TREVN_OK);
        // This owner is registered straight with the registry, so the manager has no plugin for it
        // and the report can only print "?" for its change.
        const uint32_t orphan = world.game.registry->add_owner("orphan");
        ChangeTarget other;
        other.address = world.game.image.address(test::kOtherOffset);
        other.declared = true;
        EXPECT_EQ(world.game.registry->mid_hook(orphan, other, nothing, nullptr, nullptr),
                  change_status::done);
        // These calls give the counts 3 and 1 that the report must show, the second also in the
        // singular, "1 call".
        for (int i = 0; i < 3; ++i) world.frame(i);
        reinterpret_cast<int (*)(int)>(other.address)(1);
    }
};

TEST(CallCounterReport, NamesEachCountedChangeUnderItsPlugin) {
    CountedWorld w;
    // Both passes read the same counters, so writing the report must not reset them. Without a
    // manager no owner can be named, and "counted" turns into "?" as well.
    for (const bool with_manager : {true, false}) {
        LogCapture log;
        write_call_counters(*w.world.game.registry, with_manager ? w.manager.get() : nullptr,
                            log_object());
        EXPECT_EQ(log.entries(),
                  (std::vector<std::string>{
                      "info  [trevn] call counters at exit (profile = true): 2 counted change(s)",
                      std::string("info  [") + (with_manager ? "counted" : "?") +
                          "] calls: function hook rva 0x100 [frame]: 3 calls",
                      "info  [?] calls: mid hook rva 0x200: 1 call"}));
    }
}

// At exit another thread may have stopped holding either lock: the report must not wait.
TEST(CallCounterReport, ABusyRegistryOrLogStopsItWithoutWaiting) {
    CountedWorld w;
    std::atomic<bool> held{false};
    std::atomic<bool> done{false};
    {
        std::thread holder([&] {
            const TableHold hold = w.world.game.registry->hold();
            held = true;
            while (!done) Sleep(1);
        });
        while (!held) Sleep(1);
        LogCapture log;
        // The holder lets go only once done is set, after this call, so a report that waited for
        // the registry would hang the test here.
        write_call_counters(*w.world.game.registry, w.manager.get(), log_object());
        done = true;
        holder.join();
        // The log itself is free in this half, so the report can still say why it is missing.
        EXPECT_EQ(log.entries(), std::vector<std::string>{
                                     "WARN  [trevn] call counters: the registry was busy at exit; "
                                     "not written"});
    }
    // Both flags must be reset: a held left true would let the test go on before the second thread
    // has the lock.
    held = false;
    done = false;
    std::thread holder([&] {
        std::lock_guard hold(log_object().lock);
        held = true;
        while (!done) Sleep(1);
    });
    while (!held) Sleep(1);
    LogCapture log;
    write_call_counters(*w.world.game.registry, w.manager.get(), log_object());
    done = true;
    holder.join();
    // With the log's lock taken there is nowhere to write even the warning, so the report leaves
    // no line.
    EXPECT_TRUE(log.entries().empty());
}

}  // namespace
}  // namespace trevn
