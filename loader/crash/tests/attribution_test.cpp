#include "loader/crash/attribution.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "loader/crash/tests/crash_world.h"

namespace trevn {
namespace {

// Plugins described in code (no DLL is loaded), whose changes are real changes of the
// registry over the stand-in game; frames are made by hand where a DLL would be.
struct Plugins {
    // The order of these members matters: gate and context are built from game and services, and
    // manager from context, gate and host. Being declared after them, it is also destroyed before
    // them.
    test::StandInGame game;
    ServiceRegistry services;
    SessionGate gate{*game.fixture.registry,
                     services,
                     {},
                     {},
                     [](TrevnLogLevel, const std::string&, const std::string&) {}};
    HostContext context{game.fixture.registry.get(), &services, nullptr};
    TrevnGameInfo info{};
    TrevnHost host{};
    std::unique_ptr<PluginManager> manager;
    CrashResolver resolver;
    // A deque, because hook_function is handed the address of a cell and push_back on a deque
    // leaves the earlier elements where they are; a vector could move them.
    std::deque<uint64_t> cells;

    Plugins() {
        init_host_table(host, &info);
        std::vector<PluginLoadEntry> entries;
        // Eleven plugins, so that a stack can hold more than the eight an attribution lists.
        for (const char* id : {"trevn-map", "trevn-script", "trevn-inspector", "fixture-mods", "p1",
                               "p2", "p3", "p4", "p5", "p6", "p7"}) {
            PluginLoadEntry entry;
            entry.manifest.id = id;
            entry.manifest.name = id;
            entry.manifest.entry = std::string(id) + ".dll";
            // The only plugin with a module. Its module handle is what alpha() returns, and at(0)
            // would throw if the manager had made none.
            if (entry.manifest.id == "fixture-mods") {
                ModuleDecl alpha;
                alpha.id = "alpha";
                alpha.name = "Alpha";
                entry.manifest.modules.push_back(alpha);
            }
            entries.push_back(std::move(entry));
        }
        manager = std::make_unique<PluginManager>(
            std::move(entries), std::vector<PluginOtherEntry>{}, context, gate, &host);
        resolver.registry = game.fixture.registry.get();
        resolver.plugins = manager.get();
        resolver.game_base = game.base();
        resolver.game_size = testing::GameFixture::kImageSize;
        resolver.game_file = "eu4.exe";
    }

    const LoadedPlugin* plugin(const std::string& id) const { return manager->find(id); }
    const TrevnPlugin* handle(const std::string& id) const { return plugin(id)->handle.get(); }
    const TrevnPlugin* alpha() const { return plugin("fixture-mods")->module_handles.at(0).get(); }

    // A function hook of the handle's owner on the game function.
    void hook(const TrevnPlugin* owner, size_t offset, size_t length) {
        // Each hook gets a cell of its own. The detour address is just a number, which is enough
        // because the tests only look up hooked addresses and do not run them.
        cells.push_back(0);
        uint64_t id = 0;
        // A failed ASSERT in a helper returns from the helper alone, so the test goes on and its
        // later expectations may fail as well.
        ASSERT_EQ(game.fixture.registry->hook_function(owner->owner,
                                                       game.fixture.declared(offset, length),
                                                       0x12345678, &cells.back(), &id),
                  0u);
    }

    // The plugin found by locate_frame is replaced, even by null, since there is no loaded DLL to
    // find it by; module, region and symbol stay as located.
    CrashFrame frame(uint64_t address, const LoadedPlugin* in_plugin = nullptr) const {
        CrashFrame frame;
        locate_frame(address, resolver, frame);
        frame.plugin = in_plugin;
        return frame;
    }
    // A frame in the plugin's DLL (which no DLL of the test stands for).
    CrashFrame in_dll(const std::string& id) const {
        // The counter is shared and moves on by 0x100 at each call, so the frames of one plugin
        // get different addresses: 0x20000100, then 0x20000200.
        static uint64_t next = 0x20000000;
        return frame(next += 0x100, plugin(id));
    }

    // Uses the same crash_summary as the report, so the cases pin its exact wording along with the
    // attribution.
    std::string verdict(const CrashAttribution& attribution) const {
        char storage[256];
        ReportBuffer buffer = buffer_over(storage);
        crash_summary(attribution, resolver, buffer);
        return std::string(buffer.data, buffer.length);
    }
};

TEST(AttributeCrash, DecidesTheLevelAndThePluginsInvolved) {
    Plugins p;
    // pass: hooked by three plugins; load: by two; recurse: by a module.
    p.hook(p.handle("trevn-map"), test::kPass, 21);
    p.hook(p.handle("trevn-script"), test::kPass, 21);
    p.hook(p.handle("trevn-inspector"), test::kPass, 21);
    p.hook(p.handle("trevn-map"), test::kLoad, 6);
    p.hook(p.handle("trevn-script"), test::kLoad, 6);
    p.hook(p.alpha(), test::kRecurse, 29);
    const uint64_t pass = p.game.address(test::kPass);
    // Lies in the hooked function but past the bytes the hooks changed. A frame here therefore
    // does not count as being on a plugin's change, while pass + 1 and pass + 2 do.
    const uint64_t pass_body = p.game.address(test::kPassFault);
    // An address in the test program itself, which belongs to no plugin and serves as a neutral
    // caller.
    const CrashFrame caller = p.frame(testing::program_base() + 0x1000);

    struct Case {
        const char* what;
        // Innermost first: frames[0] is where the crash happened, and each later one is a caller.
        std::vector<CrashFrame> frames;
        CrashLevel level;
        // Handles rather than plugins, because a module has a handle of its own: a plugin and its
        // module can both be listed while the verdict names the plugin once.
        std::vector<const TrevnPlugin*> involved;
        // Plugins whose hook led into the crashed function, each with that function's start
        // address.
        std::vector<std::pair<const LoadedPlugin*, uint64_t>> passed_on;
        std::string verdict;
    };
    // The first frame decides the stronger levels: a plugin's DLL there gives in_plugin_code, and
    // changed bytes give in_plugin_change. Otherwise the callers are weighed. A plugin directly
    // above a function it hooks, possibly with other such detours between, only passed the call on
    // and is not involved; if it appears again further up, it is involved and leaves the passed-on
    // list. On the recurse function, offset 3 lies on the changed bytes and offset 8 beyond them.
    // In the case with nine plugins the ninth, trevn-script, is dropped from both the list and the
    // verdict.
    const std::vector<Case> cases = {
        {"in a plugin's DLL",
         {p.in_dll("trevn-map"), p.frame(pass + 1), caller},
         CrashLevel::in_plugin_code,
         {p.handle("trevn-map")},
         {},
         "in plugin trevn-map's code"},
        {"on bytes two plugins patched",
         {p.frame(p.game.address(test::kLoad) + 1)},
         CrashLevel::in_plugin_change,
         {p.handle("trevn-map"), p.handle("trevn-script")},
         {},
         "in plugin trevn-map's change (also trevn-script)"},
        {"on bytes three plugins patched",
         {p.frame(pass + 2), caller},
         CrashLevel::in_plugin_change,
         {p.handle("trevn-map"), p.handle("trevn-script"), p.handle("trevn-inspector")},
         {},
         "in plugin trevn-map's change (also trevn-script, trevn-inspector)"},
        {"on a module's change",
         {p.frame(p.game.address(test::kRecurse) + 3)},
         CrashLevel::in_plugin_change,
         {p.alpha()},
         {},
         "in plugin fixture-mods's change"},
        {"in a hooked function whose detour called it",
         {p.frame(pass_body), p.in_dll("trevn-map"), caller},
         CrashLevel::no_plugin,
         {},
         {{p.plugin("trevn-map"), pass}},
         "no plugin involved"},
        {"through two detours of the function, one calling the other",
         {p.frame(pass_body), p.in_dll("trevn-inspector"), p.in_dll("trevn-map"), caller},
         CrashLevel::no_plugin,
         {},
         {{p.plugin("trevn-inspector"), pass}, {p.plugin("trevn-map"), pass}},
         "no plugin involved"},
        {"a plugin on the stack that hooks nothing there",
         {p.frame(pass_body), p.in_dll("p1"), caller},
         CrashLevel::plugin_on_stack,
         {p.handle("p1")},
         {},
         "plugin p1 on the stack"},
        {"a detour that passed the call on, below another plugin",
         {p.frame(pass_body), p.in_dll("trevn-map"), p.in_dll("p1"), caller},
         CrashLevel::plugin_on_stack,
         {p.handle("p1")},
         {{p.plugin("trevn-map"), pass}},
         "plugin p1 on the stack"},
        {"a plugin that passed a call on and is on the stack again",
         {p.frame(pass_body), p.in_dll("trevn-map"), caller, p.in_dll("trevn-map")},
         CrashLevel::plugin_on_stack,
         {p.handle("trevn-map")},
         {},
         "plugin trevn-map on the stack"},
        {"a plugin's change on the stack",
         {caller, p.frame(p.game.address(test::kLoad) + 2)},
         CrashLevel::plugin_on_stack,
         {p.handle("trevn-map"), p.handle("trevn-script")},
         {},
         "plugin trevn-map on the stack (also trevn-script)"},
        {"a plugin and its module's change on the stack",
         {caller, p.in_dll("fixture-mods"), p.frame(p.game.address(test::kRecurse) + 3)},
         CrashLevel::plugin_on_stack,
         {p.handle("fixture-mods"), p.alpha()},
         {},
         "plugin fixture-mods on the stack"},
        {"a module's detour that passed the call on",
         {p.frame(p.game.address(test::kRecurse) + 8), p.in_dll("fixture-mods"), caller},
         CrashLevel::no_plugin,
         {},
         {{p.plugin("fixture-mods"), p.game.address(test::kRecurse)}},
         "no plugin involved"},
        {"more than eight plugins on the stack",
         {caller, p.in_dll("p1"), p.in_dll("p2"), p.in_dll("p3"), p.in_dll("p4"), p.in_dll("p5"),
          p.in_dll("p6"), p.in_dll("p7"), p.in_dll("trevn-map"), p.in_dll("trevn-script")},
         CrashLevel::plugin_on_stack,
         {p.handle("p1"), p.handle("p2"), p.handle("p3"), p.handle("p4"), p.handle("p5"),
          p.handle("p6"), p.handle("p7"), p.handle("trevn-map")},
         {},
         "plugin p1 on the stack (also p2, p3, p4, p5, p6, p7, trevn-map)"},
        {"no frames", {}, CrashLevel::no_plugin, {}, {}, "no plugin involved"},
    };
    for (const Case& c : cases) {
        // Adds the case's description to a failure message, since the cases share the same
        // expectations.
        SCOPED_TRACE(c.what);
        const CrashAttribution attribution =
            attribute_crash(c.frames.data(), c.frames.size(), p.resolver);
        EXPECT_EQ(attribution.level, c.level);
        // Copies only the filled part of the array, so the comparison checks the count and the
        // order too.
        EXPECT_EQ(std::vector<const TrevnPlugin*>(
                      attribution.involved, attribution.involved + attribution.involved_count),
                  c.involved);
        // Rebuilt as pairs so the list can be compared with the expected one in a single step.
        std::vector<std::pair<const LoadedPlugin*, uint64_t>> passed_on;
        for (size_t i = 0; i < attribution.passed_on_count; ++i)
            passed_on.emplace_back(attribution.passed_on[i].plugin,
                                   attribution.passed_on[i].function);
        EXPECT_EQ(passed_on, c.passed_on);
        EXPECT_EQ(p.verdict(attribution), c.verdict);
    }
}

TEST(AttributeCrash, CountsAPluginInvolvedWhenTheRegistryCannotTellItPassedTheCallOn) {
    Plugins p;
    p.hook(p.handle("trevn-map"), test::kPass, 21);
    // Built before the table is held, so the frames carry complete regions and only the later
    // lookup in attribute_crash meets the lock.
    const CrashFrame frames[] = {p.frame(p.game.address(test::kPassFault)), p.in_dll("trevn-map")};
    // Must live until attribute_crash has returned. With the table free, the same two frames
    // followed by a neutral caller give no_plugin and a passed-on entry in the table of cases
    // above.
    const TableHold held = p.game.fixture.registry->hold();
    const CrashAttribution attribution = attribute_crash(frames, 2, p.resolver);
    // When the hook cannot be confirmed, the plugin stays involved rather than being cleared on a
    // guess.
    EXPECT_EQ(attribution.level, CrashLevel::plugin_on_stack);
    ASSERT_EQ(attribution.involved_count, 1u);
    EXPECT_EQ(attribution.involved[0], p.handle("trevn-map"));
    EXPECT_EQ(attribution.passed_on_count, 0u);
}

TEST(AttributeCrash, WithoutAPluginManagerNamesNoPlugin) {
    Plugins p;
    p.hook(p.handle("trevn-map"), test::kPass, 21);
    CrashResolver resolver = p.resolver;
    // Only this copy loses the manager. The frame is still built with the full resolver, so its
    // region shows a plugin's change and the missing manager alone accounts for the result.
    resolver.plugins = nullptr;
    const CrashFrame frames[] = {p.frame(p.game.address(test::kPass) + 1)};
    const CrashAttribution attribution = attribute_crash(frames, 1, resolver);
    EXPECT_EQ(attribution.level, CrashLevel::no_plugin);
    EXPECT_EQ(attribution.involved_count, 0u);
}

}  // namespace
}  // namespace trevn
