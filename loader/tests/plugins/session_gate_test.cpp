// The ironman and multiplayer gate over a change registry of the synthetic image, with
// owners whose function hooks show whether they are in the game.
#include "loader/session_gate.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "loader/changes/change_registry.h"
#include "loader/changes/tests/game_fixture.h"
#include "loader/services.h"

namespace trevn {
namespace {

using testing::GameFixture;
using Function = uint64_t (*)(uint64_t);

// mov rax,rcx; add rax,7; ret: one copy per owner.
const std::vector<uint8_t> kAddSeven = {0x48, 0x89, 0xC8, 0x48, 0x83, 0xC0, 0x07, 0xC3};

// The originals that hook_function hands back, one slot per owner. They are globals because a
// detour is a plain function with no context; each GateWorld writes the slots again from 0 as it
// adds its owners.
uint64_t g_original[4];
// One instance per slot, so that each detour calls the original of its own owner. With x = 1 the
// original answers 1 + 7 = 8 and the detour 108, which is how hooked() tells the two states apart.
template <int I>
uint64_t plus_hundred(uint64_t x) {
    return reinterpret_cast<Function>(g_original[I])(x) + 100;
}
// In the order of g_original: detour n reads slot n, so both arrays must grow together.
const uint64_t kDetours[4] = {
    reinterpret_cast<uint64_t>(&plus_hundred<0>), reinterpret_cast<uint64_t>(&plus_hundred<1>),
    reinterpret_cast<uint64_t>(&plus_hundred<2>), reinterpret_cast<uint64_t>(&plus_hundred<3>)};

// The two offers default to 0, meaning the plugin does not offer to run in that kind of session;
// pass kOptIn for one that does.
Manifest manifest(const std::string& id, bool gameplay, uint32_t ironman = 0,
                  uint32_t multiplayer = 0) {
    Manifest m;
    m.id = id;
    m.affects_gameplay = gameplay;
    m.allow_ironman = ironman;
    m.allow_multiplayer = multiplayer;
    return m;
}

constexpr uint32_t kOptIn = 1;

// TrevnGameSession as the game plugin publishes it.
struct Session {
    // The size of the whole struct: four 32-bit fields and one 64-bit field, 16 + 8 = 24. The gate
    // checks it before it reads the rest, and a payload that claims 12 is ignored.
    uint32_t size = 24;
    // 1 starts a session and 2 ends it; the gate warns about 3 and ignores it.
    uint32_t change = 1;
    uint32_t ironman = 0;
    uint32_t multiplayer = 0;
    uint64_t number = 1;
};

struct GateWorld;

// The subscriptions of one owner to the gate's events.
struct Listener {
    // Not owned. The world holds its listeners through unique_ptr, so the address given to
    // subscribe as context stays the same when the vector grows.
    GateWorld* world;
    std::string id;
};

struct GateWorld {
    GameFixture game;
    ServiceRegistry services;
    std::vector<std::string> lines;   // "[source] text", warnings begin with "WARN "
    std::vector<std::string> events;  // "id event"
    // Declared after the registry, the services and the lines, since members are initialised in
    // this order and the gate is built from them. The first list is the player's allow_ironman,
    // the second allow_multiplayer; "both.m" is on the first only.
    SessionGate gate{
        *game.registry,
        services,
        {"listed", "both.m"},
        {"listed"},
        [this](TrevnLogLevel level, const std::string& source, const std::string& text) {
            lines.push_back((level == TREVN_LOG_WARNING ? "WARN [" : "[") + source + "] " + text);
        }};
    std::map<std::string, uint32_t> owners;
    std::map<std::string, uint64_t> functions;
    std::vector<std::unique_ptr<Listener>> listeners;

    // Subscribed before there is any owner, so a test can start a session first and add a plugin
    // while it runs.
    GateWorld() { gate.subscribe_session(); }

    // Registers an owner with the gate, after giving it a hook of its own.
    uint32_t add(const Manifest& m) {
        const uint32_t owner = game.registry->add_owner(m.id);
        // Taken before the new id goes into the map, so the first owner gets 0: offset 0x100,
        // detour 0, original 0. A world has room for four owners, and their ids must differ,
        // because a repeated id would not raise the count and the next owner would get a slot
        // already in use.
        const size_t n = owners.size();
        owners[m.id] = owner;
        functions[m.id] = game.place(0x100 * (n + 1), kAddSeven);
        // The 8 is the full length of kAddSeven: 3 bytes for the mov, 4 for the add and 1 for the
        // ret.
        EXPECT_EQ(game.registry->hook_function(owner, game.declared(0x100 * (n + 1), 8),
                                               kDetours[n], &g_original[n], nullptr),
                  change_status::done);
        listeners.push_back(std::make_unique<Listener>(Listener{this, m.id}));
        for (const char* event : {"trevn.suspended", "trevn.resumed"}) {
            services.subscribe(m.id, event, record_event, listeners.back().get());
        }
        // Comes last because the gate suspends a refused entry inside this call when a session is
        // running. The hook must already be there to be taken out, and the subscriptions to record
        // the event.
        gate.add(m, owner);
        return owner;
    }
    bool hooked(const std::string& id) const {
        // 108 with the detour in place, 8 without it. An id that was never added makes at() throw.
        return reinterpret_cast<Function>(functions.at(id))(1) == 108;
    }
    // Publishes a start or an end as the game plugin would. The payload lives on this stack frame
    // and the tests look at the outcome right after the call, so they rely on delivery before
    // publish returns. The number stays 1 throughout; a shorter size changes only what the payload
    // claims.
    void session(uint32_t change, bool ironman = false, bool multiplayer = false,
                 uint32_t size = 24) {
        Session payload;
        payload.size = size;
        payload.change = change;
        payload.ironman = ironman;
        payload.multiplayer = multiplayer;
        services.publish("trevn-game.session", &payload);
    }
    // Taking empties the list, so each expectation covers only what happened since the last take.
    // The same holds for the events.
    std::vector<std::string> take_lines() { return std::exchange(lines, {}); }
    std::vector<std::string> take_events() { return std::exchange(events, {}); }

    // Static, since subscribe takes a plain function; the listener comes back through the context
    // pointer and says whose subscription fired.
    static void record_event(const char* event, const void*, void* context) {
        auto* listener = static_cast<Listener*>(context);
        listener->world->events.push_back(listener->id + " " + event);
    }
};

using Lines = std::vector<std::string>;

TEST(SessionRefusal, SaysWhyAPluginMayNotActAndIronmanFirst) {
    const std::vector<std::string> ironman_list = {"listed"};
    // "mp" is on this list alone, so it can be refused in ironman and still be allowed in
    // multiplayer.
    const std::vector<std::string> multiplayer_list = {"listed", "mp"};
    const std::string not_offered_ironman =
        "affects gameplay and its plugin.toml does not offer allow_ironman = \"opt-in\" (ironman)";
    struct Case {
        Manifest manifest;
        // Filled in the order ironman, multiplayer, running.
        SessionFlags flags;
        std::string refusal;
    };
    // An empty refusal means the plugin may act. For each kind of session a gameplay plugin needs
    // both its own offer and a place on the player's list, and a missing offer is reported first:
    // "plain" lacks both, and the text names the offer. Ironman is settled before multiplayer, so
    // "mp" with both flags set is refused for ironman although its multiplayer side is in order.
    const Case cases[] = {
        {manifest("plain", false), {true, true, true}, ""},
        {manifest("plain", true), {false, false, true}, ""},
        {manifest("plain", true), {true, true, true}, not_offered_ironman},
        {manifest("plain", true),
         {false, true, true},
         "affects gameplay and its plugin.toml does not offer allow_multiplayer = \"opt-in\" "
         "(multiplayer)"},
        {manifest("other", true, kOptIn, kOptIn),
         {true, false, true},
         "affects gameplay and is not allowed in ironman (add it to allow_ironman in trevn.toml)"},
        {manifest("mp", true, kOptIn, kOptIn),
         {true, true, true},
         "affects gameplay and is not allowed in ironman (add it to allow_ironman in trevn.toml)"},
        {manifest("mp", true, 0, kOptIn), {false, true, true}, ""},
        // Offers both, listed for ironman only.
        {manifest("ironman-only", true, kOptIn, kOptIn),
         {true, true, true},
         "affects gameplay and is not allowed in ironman (add it to allow_ironman in trevn.toml)"},
        {manifest("listed", true, kOptIn, kOptIn), {true, true, true}, ""},
        {manifest("listed", true, kOptIn, 0),
         {true, true, true},
         "affects gameplay and its plugin.toml does not offer allow_multiplayer = \"opt-in\" "
         "(multiplayer)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(session_refusal(c.manifest, c.flags, ironman_list, multiplayer_list), c.refusal)
            << c.manifest.id << " " << c.flags.ironman << c.flags.multiplayer;
    }
    // The refusal the table does not reach: ironman passes by offer and list, multiplayer has the
    // offer but an empty list.
    const std::vector<std::string> ironman_only = {"ironman-only"};
    EXPECT_EQ(session_refusal(manifest("ironman-only", true, kOptIn, kOptIn), {true, true, true},
                              ironman_only, {}),
              "affects gameplay and is not allowed in multiplayer (add it to allow_multiplayer in "
              "trevn.toml)");
    EXPECT_EQ(session_kinds_text(false, false), "neither ironman nor multiplayer");
    EXPECT_EQ(session_kinds_text(true, true), "ironman, multiplayer");
}

// Three owners for the three outcomes: refused, allowed by the player, and not affecting gameplay.
// The last is neither logged nor counted, hence 1 suspended and 1 allowed out of three.
TEST(SessionGate, ARefusedPluginIsOutForTheSessionAndBackAfterIt) {
    GateWorld w;
    const uint32_t plain = w.add(manifest("plain", true));
    w.add(manifest("listed", true, kOptIn, kOptIn));
    w.add(manifest("quiet", false));
    EXPECT_TRUE(w.take_lines().empty());

    w.session(1, true);
    EXPECT_FALSE(w.hooked("plain"));
    EXPECT_TRUE(w.hooked("listed"));
    EXPECT_TRUE(w.hooked("quiet"));
    // The entries come in the order they were added and the summary follows them.
    EXPECT_EQ(w.take_lines(),
              (Lines{"[plain] suspended: affects gameplay and its plugin.toml does not offer "
                     "allow_ironman = \"opt-in\" (ironman); 1 change(s) out of the game",
                     "[listed] stays active: the player allows it in ironman",
                     "[trevn] game session started (ironman): 1 gameplay plugin(s) or module(s) "
                     "suspended, 1 allowed by the player"}));
    EXPECT_EQ(w.take_events(), Lines{"plain trevn.suspended"});
    EXPECT_TRUE(w.gate.suspended(plain));
    EXPECT_TRUE(w.gate.is_out(plain));
    const SessionFlags flags = w.gate.flags();
    EXPECT_TRUE(flags.ironman && !flags.multiplayer && flags.running);

    // The same session reported again: counted, not logged again, no event.
    w.session(1, true);
    EXPECT_EQ(w.take_lines(),
              (Lines{"[listed] stays active: the player allows it in ironman",
                     "[trevn] game session started (ironman): 1 gameplay plugin(s) or module(s) "
                     "suspended, 1 allowed by the player"}));
    EXPECT_TRUE(w.take_events().empty());

    // The end resumes only what was suspended, so "listed" gets no line and the count is 1.
    w.session(2);
    EXPECT_TRUE(w.hooked("plain"));
    EXPECT_EQ(w.take_lines(), (Lines{"[plain] resumed: the session ended; 1 change(s) back",
                                     "[trevn] game session ended: 1 plugin(s) resumed"}));
    EXPECT_EQ(w.take_events(), Lines{"plain trevn.resumed"});
    EXPECT_FALSE(w.gate.suspended(plain));
    EXPECT_FALSE(w.gate.flags().running);
    EXPECT_TRUE(w.gate.flags().ironman);  // the flags of the last start stay

    // An end without a session says and does nothing.
    w.session(2);
    EXPECT_TRUE(w.take_lines().empty());
    EXPECT_TRUE(w.take_events().empty());
}

TEST(SessionGate, ANewSessionStartReEvaluatesEveryEntry) {
    GateWorld w;
    w.add(manifest("plain", true));
    w.session(1, true);
    w.take_lines();
    w.take_events();
    // A second start with no end between. The entry is judged again by the new flags, and the
    // reason logged differs from the one given when a session ends.
    w.session(1, false, false);
    EXPECT_TRUE(w.hooked("plain"));
    EXPECT_EQ(w.take_lines(),
              (Lines{"[plain] resumed: the new session allows it; 1 change(s) back",
                     "[trevn] game session started (neither ironman nor multiplayer): 0 gameplay "
                     "plugin(s) or module(s) suspended, 0 allowed by the player"}));
    EXPECT_EQ(w.take_events(), Lines{"plain trevn.resumed"});
}

// A plugin that does not change gameplay with a module that does: only the module is out.
TEST(SessionGate, AGameplayModuleIsSuspendedAlone) {
    GateWorld w;
    Manifest plugin = manifest("host", false);
    ModuleDecl module;
    module.id = "rules";
    module.affects_gameplay = true;
    plugin.modules.push_back(module);
    w.add(plugin);
    // The module goes in as an entry with an owner of its own, under the id "host.rules". That is
    // what lets its changes leave the game while those of the plugin stay.
    w.add(module_as_plugin(plugin, module));
    w.session(1, false, true);
    EXPECT_TRUE(w.hooked("host"));
    EXPECT_FALSE(w.hooked("host.rules"));
    EXPECT_EQ(w.take_events(), Lines{"host.rules trevn.suspended"});
}

TEST(SessionGate, AnEntryRegisteredDuringASessionIsSuspendedAtOnce) {
    GateWorld w;
    w.session(1, true);
    w.take_lines();
    w.add(manifest("late", true));
    EXPECT_FALSE(w.hooked("late"));
    EXPECT_EQ(w.take_events(), Lines{"late trevn.suspended"});
}

TEST(SessionGate, AFailedEntryIsNotSuspendedButIsResumed) {
    GateWorld w;
    const uint32_t failing = w.add(manifest("failing", true));
    const uint32_t failed_later = w.add(manifest("failed-later", true));
    // Failed before the start: the gate passes it over and its hook stays in place.
    w.gate.mark_failed(failing);
    w.session(1, true);
    EXPECT_TRUE(w.hooked("failing"));
    EXPECT_FALSE(w.hooked("failed-later"));
    // Failed while suspended: it must still be resumed at the end, or its changes would stay out
    // after the session.
    w.gate.mark_failed(failed_later);
    w.take_events();
    w.session(2);
    EXPECT_TRUE(w.hooked("failed-later"));
    EXPECT_EQ(w.take_events(), Lines{"failed-later trevn.resumed"});
}

TEST(SessionGate, PayloadsItCannotReadOrUnknownChangesAreIgnored) {
    GateWorld w;
    w.add(manifest("plain", true));
    w.session(1, true, false, 12);
    // This payload has a valid size, so it gets as far as the check of the change value. It also
    // sets ironman, and the flags below show that an ignored payload leaves no trace.
    w.session(3, true);
    w.services.publish("trevn-game.session", nullptr);
    EXPECT_EQ(w.take_lines(),
              (Lines{"WARN [trevn] trevn-game.session without a valid payload: ignored",
                     "WARN [trevn] trevn-game.session with unknown change 3: ignored",
                     "WARN [trevn] trevn-game.session without a valid payload: ignored"}));
    EXPECT_FALSE(w.gate.flags().running);
    EXPECT_FALSE(w.gate.flags().ironman);
    EXPECT_TRUE(w.hooked("plain"));
}

TEST(SessionGate, ListEntriesThatCanHaveNoEffectAreWarnedAbout) {
    GateWorld w;
    w.add(manifest("listed", false));
    w.add(manifest("both.m", true));
    // "listed" is on both lists and gets a warning for each; "both.m" is on the ironman list only
    // and gets one, for the missing offer.
    EXPECT_EQ(w.take_lines(),
              (Lines{"WARN [listed] allow_ironman in trevn.toml lists it, but it does not affect "
                     "gameplay: it is never suspended, so the entry does nothing",
                     "WARN [listed] allow_multiplayer in trevn.toml lists it, but it does not "
                     "affect gameplay: it is never suspended, so the entry does nothing",
                     "WARN [both.m] allow_ironman in trevn.toml lists it, but its plugin.toml "
                     "does not offer allow_ironman = \"opt-in\": it stays suspended in ironman"}));
    // The start plan's lists replace those of trevn.toml before plugins are registered.
    w.gate.set_allow_lists({}, {});
    w.add(manifest("listed-too", false));
    EXPECT_TRUE(w.take_lines().empty());
}

// A change the registry cannot take out: the owner counts as suspended all the same, and
// the warning says that it still counts for the gameplay fingerprint.
TEST(SessionGate, ASuspensionThatCannotBeWrittenIsWarnedAbout) {
    GateWorld w;
    // Set up by hand instead of through add(), because the change has to be in memory that the
    // test can take away.
    const uint32_t owner = w.game.registry->add_owner("stuck");
    auto* page = static_cast<uint64_t*>(
        VirtualAlloc(nullptr, 0x1000, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(page, nullptr);
    page[0] = 0x1111;
    ChangeTarget target;
    target.address = reinterpret_cast<uint64_t>(page);
    ASSERT_EQ(w.game.registry->swap_pointer(owner, target, 0, 0x2222, nullptr, nullptr),
              change_status::done);
    w.gate.add(manifest("stuck", true), owner);
    // Decommitting keeps the address range reserved, so nothing else can move into it, but the old
    // pointer value can no longer be written back.
    VirtualFree(page, 0x1000, MEM_DECOMMIT);
    w.session(1, true);
    const Lines lines = w.take_lines();
    // The suspension, the warning and the session summary. An ASSERT, so that a shorter list ends
    // the test before it is indexed.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0],
              "[stuck] suspended: affects gameplay and its plugin.toml does not offer "
              "allow_ironman = \"opt-in\" (ironman); 0 change(s) out of the game");
    EXPECT_EQ(lines[1],
              "WARN [stuck] suspend: some of its changes could not be taken out (see "
              "above); it still counts in the gameplay fingerprint");
    // The two questions part here: suspended() tells what the gate decided, is_out() whether the
    // changes really left the game.
    EXPECT_TRUE(w.gate.suspended(owner));
    EXPECT_FALSE(w.gate.is_out(owner));
    VirtualFree(page, 0, MEM_RELEASE);
}

}  // namespace
}  // namespace trevn
