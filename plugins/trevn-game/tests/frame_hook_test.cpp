/*
 * Drives the plugin's frame and session detours against a synthetic game held in memory, with a
 * fake host that records published events and log lines. A test changes bytes of that game, calls
 * the frame detour as the main loop would, and compares the service's answers with what the host
 * recorded. The detours call through to two small functions installed as the hooks' originals, so
 * the frame counter and the return value show whether the game's own frame ran. Plugin state is
 * global, so it is reset first and the layout and originals are installed after that, before a
 * frame runs.
 */
#include "frame_hook.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "allocation_hook.h"
#include "fake_game_host.h"
#include "game_plugin.h"
#include "game_service.h"
#include "synthetic_game.h"
#include "synthetic_world.h"
#include "world_service.h"

namespace trevn_game {
namespace {

using testing::FakeGameHost;
using testing::Published;
using testing::SyntheticGame;

// The count divides by 24 without a rest, so the date starts at midnight and adding 24 moves it by
// exactly one day. The day, month and year tests below rely on that.
constexpr int32_t kHours1444 = 56456976;  // 11 November 1444
// Differs from 0 so that a detour which dropped the original's return value and answered 0 would
// fail the comparison.
constexpr uintptr_t kGameAnswer = 0x55;

// What the test's game does inside its own frame, after counting it.
std::function<void(uint8_t outer)> g_in_frame;

// Becomes the original of the frame hook. It raises the counter before it calls g_in_frame, so
// code inside the frame and the detour after it both see the new count.
uintptr_t test_frame(void* app, uint8_t outer) {
    auto* counter = reinterpret_cast<uint64_t*>(static_cast<uint8_t*>(app) + 0x320);
    ++*counter;
    if (g_in_frame) g_in_frame(outer);
    return kGameAnswer;
}

// Becomes the original of the session hook: it stores the session pointer in the root as raw
// bytes, which makes the pointer the game state reads follow the detour's arguments.
void test_set_session(void* root, void* session) {
    std::memcpy(static_cast<uint8_t*>(root) + 0x1E00, &session, sizeof session);
}

// GoogleTest builds a new fixture object for each test, so host and game start fresh. The plugin's
// state and the hooks' originals are global and would carry over, which is why SetUp resets them.
class FrameHook : public ::testing::Test {
protected:
    FakeGameHost host;
    SyntheticGame game;
    const TrevnGameApi& api = game_api();

    // The reset comes first so that the layout and originals set after it are the ones in force.
    // It touches neither host nor game: a test that calls it again midway has to clear those
    // itself.
    void SetUp() override {
        reset_game_plugin();
        game_plugin().layout = game.layout;
        frame_hook().original = reinterpret_cast<void*>(test_frame);
        set_session_hook().original = reinterpret_cast<void*>(test_set_session);
        g_in_frame = nullptr;
    }
    // The callback may hold references to locals of the test that just ended, so it must not stay
    // installed for a later frame.
    void TearDown() override { g_in_frame = nullptr; }

    // One outer frame of the game's main loop.
    uintptr_t outer_frame() { return frame_detour(game.app.data(), 1); }
    uint64_t counter() {
        uint64_t value = 0;
        std::memcpy(&value, game.app.data() + 0x320, sizeof value);
        return value;
    }
    // The events published so far, without trevn-game.frame.
    std::vector<std::string> events() {
        std::vector<std::string> names;
        for (const std::string& name : host.events()) {
            if (name != "trevn-game.frame") names.push_back(name);
        }
        return names;
    }
    // Decodes the session records in the order they were published since the last clear_records().
    // Indices therefore keep counting across frames until a test clears the host.
    std::vector<TrevnGameSession> sessions() {
        std::vector<TrevnGameSession> records;
        for (const Published& p : host.published()) {
            if (p.event == "trevn-game.session") records.push_back(p.as<TrevnGameSession>());
        }
        return records;
    }
    // Spends one outer frame on everything that happens once: the main thread is claimed, the game
    // becomes ready and the menu is shown. Clearing the records afterwards leaves a test only what
    // its own frames cause.
    void ready_in_menu() {
        game.ready_byte = 1;
        game.show_front_end(0);
        outer_frame();
        host.clear_records();
    }
};

// The ready byte is already 1, yet three inner frames leave is_ready() at 0 and claim no thread:
// the state is looked at in outer frames only. The counter at 3 shows that the game's function
// still ran each time.
TEST_F(FrameHook, InnerFramesRunTheGameAndNothingElse) {
    game.ready_byte = 1;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(frame_detour(game.app.data(), 0), kGameAnswer);
    EXPECT_EQ(counter(), 3u);
    EXPECT_TRUE(host.published().empty());
    EXPECT_EQ(api.main_thread_id(), 0u);
    EXPECT_EQ(api.is_ready(), 0u);
    // Each inner call has to take back what it added to the depth, so three in a row end at 0.
    EXPECT_EQ(game_plugin().frame.inner_frame_depth.load(), 0u);
}

TEST_F(FrameHook, TheFirstOuterFrameClaimsTheMainThreadAndOthersPassThrough) {
    EXPECT_EQ(outer_frame(), kGameAnswer);
    EXPECT_EQ(api.main_thread_id(), GetCurrentThreadId());
    EXPECT_EQ(host.count_published("trevn-game.frame"), 1u);

    uintptr_t answer = 0;
    // The main thread was claimed by the frame before, so this outer call only passes through: the
    // counter goes to 2 while the frame events stay at 1. The join makes the answer readable
    // without a race.
    std::thread other([&] { answer = frame_detour(game.app.data(), 1); });
    other.join();
    EXPECT_EQ(answer, kGameAnswer);
    EXPECT_EQ(counter(), 2u);  // the game's frame ran
    EXPECT_EQ(host.count_published("trevn-game.frame"), 1u);
    EXPECT_EQ(api.main_thread_id(), GetCurrentThreadId());
}

TEST_F(FrameHook, AGameThatAskedToQuitGetsNoEventAndNoMoreWork) {
    struct Case {
        const char* name;
        size_t byte;
    };
    for (const Case& c : {Case{"quit flag", 0x83}, Case{"quit request", 0x2F8}}) {
        // Gives the second case a plugin that has not seen the first one's quit. Host and game
        // live as long as the test, so their records and both quit bytes are cleared by hand.
        SetUp();
        host.clear_records();
        game.app.put<uint8_t>(0x83, 0);
        game.app.put<uint8_t>(0x2F8, 0);
        game.ready_byte = 1;
        game.enter_session(kHours1444);
        // Still accepted, because no frame has seen the quit byte yet. The same call after the
        // frame is refused.
        EXPECT_EQ(api.run_on_main_thread([](void*) {}, nullptr), TREVN_OK) << c.name;
        game.app.put<uint8_t>(c.byte, 1);
        EXPECT_EQ(outer_frame(), kGameAnswer) << c.name;
        EXPECT_TRUE(host.published().empty()) << c.name;
        EXPECT_EQ(api.is_ready(), 0u) << c.name;
        // Nothing would run what is queued now.
        EXPECT_EQ(api.run_on_main_thread([](void*) {}, nullptr), TREVN_ERROR_WRONG_PHASE) << c.name;
    }
}

// The game takes its quit request back (the player cancelled the quit): the next outer frame
// runs its work again, what was queued before the request included, and takes new work.
TEST_F(FrameHook, AQuitTakenBackOpensTheQueueAgain) {
    // The queue takes a plain function pointer, so its lambdas cannot capture and count through a
    // static. It is set to 0 again because a static keeps its value if the test is repeated in one
    // process.
    static int ran = 0;
    ran = 0;
    game.ready_byte = 1;
    game.enter_session(kHours1444);
    ASSERT_EQ(api.run_on_main_thread([](void*) { ++ran; }, nullptr), TREVN_OK);
    game.app.put<uint8_t>(0x2F8, 1);
    outer_frame();
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(api.run_on_main_thread([](void*) { ++ran; }, nullptr), TREVN_ERROR_WRONG_PHASE);

    game.app.put<uint8_t>(0x2F8, 0);
    host.clear_records();
    outer_frame();
    // One and not two: the item queued before the quit was kept, and the one refused during the
    // quit was not stored.
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(host.count_published("trevn-game.frame"), 1u);
    ASSERT_EQ(api.run_on_main_thread([](void*) { ++ran; }, nullptr), TREVN_OK);
    outer_frame();
    EXPECT_EQ(ran, 2);
}

TEST_F(FrameHook, TheGameIsReadyOnceItsByteIsOne) {
    // Only the exact value 1 makes the game ready, so 2 and 255 leave frames 2 and 3 unready.
    // Frame 4 brings the 1, and from then on the answer holds even when the byte goes back to 2 in
    // frame 6.
    const uint8_t bytes[] = {0, 2, 255, 1, 1, 2, 1};
    std::vector<uint32_t> answers;
    for (uint8_t byte : bytes) {
        game.ready_byte = byte;
        outer_frame();
        answers.push_back(api.is_ready());
    }
    EXPECT_EQ(answers, (std::vector<uint32_t>{0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(host.count_published("trevn-game.ready"), 1u);
    EXPECT_EQ(host.lines(), std::vector<std::string>{"info  game ready (frame 4)"});
}

TEST_F(FrameHook, EachFrameEndsWithTheFrameEventAndItsCounter) {
    // The game's function counts 41 up to 42 before the detour reads the counter, so the event and
    // frame_count() both carry the number of the frame that just ran.
    game.app.put<uint64_t>(0x320, 41);
    outer_frame();
    const std::vector<Published> published = host.published();
    ASSERT_EQ(published.size(), 1u);
    const auto event = published[0].as<TrevnGameFrameEvent>();
    EXPECT_EQ(published[0].payload.size(), 16u);
    EXPECT_EQ(event.reserved, 0u);
    EXPECT_EQ(event.frame, 42u);
    EXPECT_EQ(api.frame_count(), 42u);
}

TEST_F(FrameHook, SessionsStartAndEndWithTheirRecordsLinesAndState) {
    ready_in_menu();
    TrevnGameSession session{};
    TrevnGameDate date{};

    // A new game whose date is not set yet is no session.
    game.enter_session(43808760);
    outer_frame();
    EXPECT_TRUE(sessions().empty());
    EXPECT_EQ(api.session(&session), 0u);

    game.enter_session(kHours1444);
    // The game stores an index that starts at 0 and the service answers one more: index 2 is speed
    // 3.
    game.root.put<int32_t>(0x1E08, 2);
    outer_frame();
    ASSERT_EQ(sessions().size(), 1u);
    EXPECT_EQ(sessions()[0].change, 1u);
    EXPECT_EQ(sessions()[0].number, 1u);
    EXPECT_EQ(api.session(&session), 1u);
    EXPECT_EQ(session.number, 1u);
    EXPECT_EQ(session.change, 1u);
    // A null record is allowed and asks only whether a session runs.
    EXPECT_EQ(api.session(nullptr), 1u);
    ASSERT_EQ(api.date(&date), 1u);
    EXPECT_EQ(date.year, 1444);
    EXPECT_EQ(date.month, 11);
    EXPECT_EQ(date.day, 11);
    EXPECT_EQ(date.session, 1u);
    int32_t speed = 0, paused = -1;
    EXPECT_EQ(api.speed(&speed), 1u);
    EXPECT_EQ(speed, 3);
    EXPECT_EQ(api.paused(&paused), 0u);
    EXPECT_EQ(paused, 0);

    // A frame of the running session updates date, speed and pause.
    game.root.put<int32_t>(0x1DD0, kHours1444 + 24);
    game.root.put<int32_t>(0x1E08, 7);
    game.speed.put<uint8_t>(0x48, 1);
    outer_frame();
    EXPECT_EQ(sessions().size(), 1u);
    ASSERT_EQ(api.date(&date), 1u);
    EXPECT_EQ(date.day, 12);
    speed = -1;
    EXPECT_EQ(api.speed(&speed), 0u);  // index 7 is no speed
    EXPECT_EQ(speed, -1);
    EXPECT_EQ(api.paused(&paused), 1u);
    EXPECT_EQ(paused, 1);

    // Ironman on: the session ends and the next one starts in the same frame.
    game.root.put<uint8_t>(0x24D0, 1);
    outer_frame();
    // The end of session 1 is published before the start of session 2, so a subscriber does not
    // see two sessions open at once.
    ASSERT_EQ(sessions().size(), 3u);
    EXPECT_EQ(sessions()[1].change, 2u);
    EXPECT_EQ(sessions()[1].number, 1u);
    EXPECT_EQ(sessions()[2].change, 1u);
    EXPECT_EQ(sessions()[2].number, 2u);
    EXPECT_EQ(sessions()[2].ironman, 1u);
    EXPECT_EQ(api.session(&session), 1u);
    EXPECT_EQ(session.number, 2u);

    // An unreadable frame changes nothing.
    const uintptr_t root = game.root_global;
    // A root that cannot be read is not taken for the end of the session: no record is added, and
    // the service goes on answering from the last good frame. The pointer saved above is put back
    // for the frames that follow.
    game.break_root();
    outer_frame();
    EXPECT_EQ(sessions().size(), 3u);
    EXPECT_EQ(api.session(nullptr), 1u);
    game.root_global = root;

    // Back to the menu.
    game.show_front_end(0);
    outer_frame();
    ASSERT_EQ(sessions().size(), 4u);
    EXPECT_EQ(sessions()[3].change, 2u);
    EXPECT_EQ(sessions()[3].number, 2u);
    date = {};
    session = {};
    EXPECT_EQ(api.session(&session), 0u);
    EXPECT_EQ(session.number, 0u);  // untouched
    EXPECT_EQ(api.date(&date), 0u);
    EXPECT_EQ(date.year, 0);
    // paused() writes 0 even without a session, where session() and date() leave the caller's
    // record as it was.
    paused = -1;
    EXPECT_EQ(api.paused(&paused), 0u);
    EXPECT_EQ(paused, 0);

    // The menu line stands before the first session line because the front end was already gone in
    // the frame whose date was not set, one frame before session 1 started.
    EXPECT_EQ(host.lines(), (std::vector<std::string>{
                                "info  main menu left (no front end)",
                                "info  session 1 started (neither ironman nor multiplayer)",
                                "info  session 1 ended (neither ironman nor multiplayer)",
                                "info  session 2 started (ironman)",
                                "info  session 2 ended (ironman)",
                                "info  main menu shown",
                            }));
}

TEST_F(FrameHook, TheMainMenuIsTheFrontEndInStateZeroOfAReadyGame) {
    // Each step builds on the state the earlier ones left, so their order matters: the first shows
    // the front end, and the second only sets the ready byte, which is enough to make it the main
    // menu.
    struct Step {
        std::function<void(SyntheticGame&)> arrange;
        const char* line;  // logged in that frame, or null
        uint32_t in_main_menu;
    };
    const Step steps[] = {
        {[](SyntheticGame& g) { g.show_front_end(0); }, nullptr, 0},  // not ready yet
        {[](SyntheticGame& g) { g.ready_byte = 1; }, "info  main menu shown", 1},
        {[](SyntheticGame& g) { g.show_front_end(3); }, "info  main menu left (front end state 3)",
         0},
        {[](SyntheticGame& g) { g.show_front_end(0); }, "info  main menu shown", 1},
        {[](SyntheticGame& g) { g.show_other_session(); }, "info  main menu left (no front end)",
         0},
        {[](SyntheticGame& g) { g.show_front_end(0); }, "info  main menu shown", 1},
        {[](SyntheticGame& g) { g.enter_session(kHours1444); },
         "info  main menu left (no front end)", 0},
    };
    size_t published = 0;
    int frame = 0;
    for (const Step& step : steps) {
        host.clear_records();
        step.arrange(game);
        outer_frame();
        std::vector<std::string> lines;
        for (const std::string& line : host.lines()) {
            if (line.find("main menu") != std::string::npos) lines.push_back(line);
        }
        const std::vector<std::string> expected =
            step.line != nullptr ? std::vector<std::string>{step.line} : std::vector<std::string>{};
        EXPECT_EQ(lines, expected) << "frame " << frame;
        EXPECT_EQ(api.in_main_menu(), step.in_main_menu) << "frame " << frame;
        published += host.count_published("trevn-game.main_menu");
        ++frame;
    }
    // Seven steps, of which the first changes no answer, make six events. A repeated event for an
    // unchanged state would raise the sum.
    EXPECT_EQ(published, 6u);
}

TEST_F(FrameHook, TheMainMenuIsNotReportedInsideASaveLoad) {
    ready_in_menu();
    ASSERT_EQ(api.in_main_menu(), 1u);
    // Neither of the two answers, so the check also fails if the callback did not run. After the
    // inner frame the answer is 1 again without a new outer frame: the menu state was hidden, not
    // lost.
    uint32_t inside = 99;
    g_in_frame = [&](uint8_t outer) {
        if (outer == 0) inside = api.in_main_menu();
    };
    frame_detour(game.app.data(), 0);
    EXPECT_EQ(inside, 0u);
    EXPECT_EQ(api.in_main_menu(), 1u);
}

// Carries the game through the queue's void pointer to functions that cannot capture it.
struct Swap {
    SyntheticGame* game;
};

TEST_F(FrameHook, ASaveLoadedInsideTheFrameWorkIsLoggedOnceAndEndsTheSession) {
    game.ready_byte = 1;
    game.enter_session(kHours1444);
    outer_frame();
    ASSERT_EQ(sessions().size(), 1u);
    host.clear_records();

    // Work that runs inside the frame loads a save into the same session object.
    static Swap swap;
    swap.game = &game;
    ASSERT_EQ(api.run_on_main_thread(
                  [](void* context) {
                      SyntheticGame& g = *static_cast<Swap*>(context)->game;
                      set_session_detour(g.root.data(), g.session.data());
                  },
                  &swap),
              TREVN_OK);
    // The session pointer has the same value before and after, so only the detour's call tells
    // that a save was loaded. The frame logs it, and the end of session 1 and start of session 2
    // follow one frame later.
    outer_frame();
    EXPECT_EQ(host.lines(), std::vector<std::string>{
                                "info  a save was loaded inside frame 2: the world stayed closed "
                                "for the rest of it"});
    EXPECT_TRUE(sessions().empty());

    host.clear_records();
    outer_frame();
    ASSERT_EQ(sessions().size(), 2u);
    EXPECT_EQ(sessions()[0].change, 2u);
    EXPECT_EQ(sessions()[1].change, 1u);
    EXPECT_EQ(sessions()[1].number, 2u);
    for (const std::string& line : host.lines()) {
        EXPECT_EQ(line.find("a save was loaded"), std::string::npos) << line;
    }
}

// Leads from captureless queue items to a vector on the test's stack. Each test that sets it puts
// it back to null before that vector is gone.
std::vector<std::string>* g_ran = nullptr;

TEST_F(FrameHook, QueuedWorkRunsOnTheMainThreadAtTheEndOfTheNextFrame) {
    std::vector<std::string> ran;
    g_ran = &ran;
    auto note = [](void* text) { g_ran->push_back(static_cast<const char*>(text)); };
    api.run_on_main_thread(note, const_cast<char*>("first"));
    // An item queued by an item waits for the next frame, which is why the first comparison holds
    // three entries and the second four. Work that queues itself again therefore cannot keep a
    // frame from ending.
    api.run_on_main_thread(
        [](void*) {
            g_ran->push_back("queues another");
            game_api().run_on_main_thread([](void*) { g_ran->push_back("queued by an item"); },
                                          nullptr);
        },
        nullptr);
    api.run_on_main_thread(note, const_cast<char*>("third"));
    EXPECT_TRUE(ran.empty());

    outer_frame();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "queues another", "third"}));
    outer_frame();
    EXPECT_EQ(ran,
              (std::vector<std::string>{"first", "queues another", "third", "queued by an item"}));
    g_ran = nullptr;
}

TEST_F(FrameHook, ThrowingItemsAreCountedAndWarnedAboutOnce) {
    std::vector<std::string> ran;
    g_ran = &ran;
    auto throws = [](void*) { throw std::runtime_error("item"); };
    auto note = [](void*) { g_ran->push_back("ran"); };
    api.run_on_main_thread(throws, nullptr);
    api.run_on_main_thread(note, nullptr);
    api.run_on_main_thread(throws, nullptr);
    // Two of the three items throw in this frame, so the warning counts 2, and the item between
    // them still runs. The third throw, one frame later, adds no second line.
    outer_frame();
    api.run_on_main_thread(throws, nullptr);
    api.run_on_main_thread(note, nullptr);
    outer_frame();
    EXPECT_EQ(ran, (std::vector<std::string>{"ran", "ran"}));
    EXPECT_EQ(host.lines(), std::vector<std::string>{
                                "WARN  2 item(s) queued with run_on_main_thread ended with a C++ "
                                "exception; the others ran (logged once)"});
    EXPECT_EQ(api.run_on_main_thread(nullptr, nullptr), TREVN_ERROR_INVALID_ARGUMENT);
    g_ran = nullptr;
}

TEST_F(FrameHook, EventsOfAFrameComeInTheirOrder) {
    game.ready_byte = 1;
    game.show_front_end(0);
    // Publishes an event of its own from the queue, which marks the place of queued work in the
    // order: after readiness and the menu, before the frame event.
    api.run_on_main_thread([](void*) { trevn::Host{}.publish("test.item", nullptr); }, nullptr);
    outer_frame();
    game.enter_session(kHours1444);
    outer_frame();
    EXPECT_EQ(host.events(),
              (std::vector<std::string>{"trevn-game.ready", "trevn-game.main_menu", "test.item",
                                        "trevn-game.frame", "trevn-game.session",
                                        "trevn-game.main_menu", "trevn-game.frame"}));
}

// The world's events in a frame: days, player, wars and pending events only with the world
// registered and open; out of sync before the frame event. A session that starts out of sync
// tells it in its first frame; a save loaded by the frame's work closes the world for the war
// step but not for the day.
// A country's unit list torn into a cycle of nodes without objects: the read in the frame's
// work answers 10 and the frame goes back to the game.
TEST_F(FrameHook, AUnitListCyclingThroughEmptyNodesEndsTheReadAndTheFrame) {
    testing::SyntheticWorld world;
    world.make_provinces(2);
    testing::Block& swe = world.add_country("SWE");
    testing::Block& node = world.make(0x18);  // no object; next: itself
    node.put(0x10, node.address());
    swe.put(0xD18, node.address());
    swe.put<int32_t>(0xD28, 1);
    world.layout.unit_list.units = 0xD18;
    game_plugin().world = world.layout;
    game_plugin().world_registered = true;
    game.ready_byte = 1;
    game.enter_session(kHours1444);
    outer_frame();
    static TrevnResult answer = TREVN_OK;
    api.run_on_main_thread(
        [](void*) {
            uint64_t ids[4] = {};
            uint32_t count = 0;
            answer = world_api().country_units("SWE", ids, 4, &count);
        },
        nullptr);
    host.clear_records();
    // Following the next pointers until null would never come back from this call. The read has to
    // give up by itself, and then the frame still publishes its event and returns the game's
    // answer.
    EXPECT_EQ(outer_frame(), kGameAnswer);
    EXPECT_EQ(answer, TREVN_ERROR_INTERNAL);
    EXPECT_EQ(host.count_published("trevn-game.frame"), 1u);
}

// A tracker that cannot allocate drops its events of that frame with one warning; the frame
// goes on to its frame event, and the first frame that can allocate tells the war once.
TEST_F(FrameHook, ATrackerOutOfMemoryDropsItsEventsAndTheFrameGoesOn) {
    WorldLayout world = testing::known_world_layout();
    // Points the world reads at the same root pointer the fixture changes, so the session and the
    // wars come from one piece of memory.
    world.root = reinterpret_cast<uintptr_t>(&game.root_global);
    game_plugin().world = world;
    game_plugin().world_registered = true;
    static const char name[] = "The war of the Nordic crowns";
    testing::Block war(0x160);
    war.put(0x28, reinterpret_cast<uintptr_t>(name));
    // Both length fields hold 28, more than common std::string implementations keep inline.
    // Copying the name therefore allocates, which gives the sweep an allocation to fail.
    war.put<uint64_t>(0x38, sizeof name - 1);
    war.put<uint64_t>(0x40, sizeof name - 1);
    std::vector<uintptr_t> running{war.address()};
    game.ready_byte = 1;
    game.enter_session(kHours1444);
    game.root.put(0x1E3C, int32_t{0});
    outer_frame();  // the trackers keep this session's first look
    game.root.put(0x1E30, reinterpret_cast<uintptr_t>(running.data()));
    game.root.put(0x1E3C, int32_t{1});

    int32_t day = 0;
    const testing::AllocationSweep sweep = testing::fail_each_allocation(TREVN_OK, [&] {
        size_t frames = 0;
        {
            // Keeps the test's own allocations out of the sweep. The guard's scope closes before
            // outer_frame(), so what the frame allocates is still counted and can fail.
            testing::AllocationsUncounted test_side;
            frames = host.count_published("trevn-game.frame");
            game.root.put(0x1DD0, kHours1444 + 24 * ++day);  // a new day: the wars are read
        }
        const uintptr_t answer = outer_frame();
        testing::AllocationsUncounted test_side;
        const bool went_on =
            answer == kGameAnswer && host.count_published("trevn-game.frame") == frames + 1;
        return went_on ? TrevnResult{TREVN_OK} : TrevnResult{TREVN_ERROR_INTERNAL};
    });
    EXPECT_GT(sweep.failed_runs, 0u);
    EXPECT_EQ(sweep.wrong, "");
    EXPECT_EQ(sweep.clean, TREVN_OK);
    // Over all runs of the sweep the war is told exactly once: the failed frames did not mark it
    // as known, and the first frame that succeeded did.
    EXPECT_EQ(host.count_published("trevn-game.war"), 1u);
    size_t warnings = 0;
    for (const std::string& line : host.lines()) {
        warnings += line.starts_with("WARN  out of memory: a frame's") ? 1 : 0;
    }
    EXPECT_EQ(warnings, 1u);
}

TEST_F(FrameHook, TheWorldEventsComeBeforeTheFrameEventAndOnlyWhileTheWorldIsOpen) {
    WorldLayout world = testing::known_world_layout();
    world.root = reinterpret_cast<uintptr_t>(&game.root_global);
    game_plugin().world = world;
    game_plugin().world_registered = true;
    testing::Block war(0x160);
    std::vector<uintptr_t> running{war.address()};
    game.root.put(0x1E3C, int32_t{0});
    game.oos_handler.put<uint8_t>(0x8, 1);
    game.ready_byte = 1;
    game.enter_session(kHours1444);
    // The first look at a session sets what later frames are compared with, so there is no day or
    // war event here. Out of sync is told at once, as it compares with 0.
    outer_frame();
    EXPECT_EQ(events(), (std::vector<std::string>{"trevn-game.ready", "trevn-game.session",
                                                  "trevn-game.oos"}));
    EXPECT_EQ(api.out_of_sync(), 1u);

    host.clear_records();
    game.oos_handler.put<uint8_t>(0x8, 0);
    game.root.put(0x1DD0, kHours1444 + 24 * 60);  // into January 1445
    game.root.put(0x1E30, reinterpret_cast<uintptr_t>(running.data()));
    game.root.put(0x1E3C, int32_t{1});
    // Sixty days after 11 November 1444 is 10 January 1445. The jump passes two month ends and a
    // year end, and still makes one event each for day, month and year.
    outer_frame();
    EXPECT_EQ(host.events(),
              (std::vector<std::string>{"trevn-game.day", "trevn-game.month", "trevn-game.year",
                                        "trevn-game.war", "trevn-game.oos", "trevn-game.frame"}));
    EXPECT_EQ(host.published()[3].as<TrevnGameWarEvent>().change, TREVN_GAME_WAR_STARTED);
    EXPECT_EQ(api.out_of_sync(), 0u);

    // The war ends in a frame whose work loads a save: the day is told, the war is not.
    host.clear_records();
    static Swap swap;
    swap.game = &game;
    api.run_on_main_thread(
        [](void* context) {
            SyntheticGame& g = *static_cast<Swap*>(context)->game;
            set_session_detour(g.root.data(), g.session.data());
        },
        &swap);
    game.root.put(0x1E3C, int32_t{0});
    game.root.put(0x1DD0, kHours1444 + 24 * 61);
    outer_frame();
    EXPECT_EQ(events(), std::vector<std::string>{"trevn-game.day"});
    // The war step did not run in that frame, so the tracker still holds the war although the
    // game's list is empty.
    EXPECT_EQ(game_plugin().events.wars.wars.size(), 1u);

    // Without the world's registration the days and out of sync are still told, the rest not
    // (the session swapped by the save ends and starts again first).
    game_plugin().world_registered = false;
    host.clear_records();
    game.oos_handler.put<uint8_t>(0x8, 1);
    outer_frame();
    game.root.put(0x1E3C, int32_t{1});
    // From day 61 to day 70 is 11 to 20 January 1445, inside one month, so only the day event is
    // due. The war count of 1 set above makes no event while the world is unregistered.
    game.root.put(0x1DD0, kHours1444 + 24 * 70);
    outer_frame();
    EXPECT_EQ(events(), (std::vector<std::string>{"trevn-game.session", "trevn-game.session",
                                                  "trevn-game.oos", "trevn-game.day"}));
}

}  // namespace
}  // namespace trevn_game
