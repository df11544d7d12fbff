/*
 * Tests restarting the game on two levels. The RestartStep tests drive the request's state machine
 * directly: ask() stores a request, and each step() takes one frame's observation and a time and
 * answers with the action to carry out. The RestartSlot tests go through the public slot and then
 * call the worker as the end of a frame would, checking the bytes written into the synthetic game
 * and the log lines. From the menu the restart is immediate; from a campaign the request first
 * leaves it, waits for a steady main menu and then restarts.
 */
#include "restart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_game_host.h"
#include "game_plugin.h"
#include "game_service.h"
#include "snapshot.h"
#include "synthetic_game.h"

namespace trevn_game {
namespace {

using testing::FakeGameHost;
using testing::SyntheticGame;

// Sets both the front end and the main menu.
RestartObservation menu() {
    RestartObservation o;
    o.ready = true;
    o.front_end = true;
    o.main_menu = true;
    return o;
}

RestartObservation campaign(uint64_t session) {
    RestartObservation o;
    o.ready = true;
    o.in_session = true;
    o.session = session;
    return o;
}

// Ready, but neither in a session nor at the front end, as between a campaign and the menu.
RestartObservation loading() {
    RestartObservation o;
    o.ready = true;
    return o;
}

TEST(RestartStep, FromTheMenuTheFlagsAreSetAtOnce) {
    RestartRequest request;
    // A step before any ask() must do nothing, even in a state where a restart would be possible.
    EXPECT_EQ(request.step(menu(), 0).action, RestartAction::none);  // idle
    request.ask(0, "sample");
    const RestartStep step = request.step(menu(), 0);
    EXPECT_EQ(step.action, RestartAction::set_application_flags);
    EXPECT_EQ(step.caller, "sample");
    EXPECT_EQ(step.reason, "no session");
    // The request ends with the step that answers the flags, so a later frame cannot set them
    // again.
    EXPECT_FALSE(request.pending());
}

TEST(RestartStep, ACampaignIsLeftAndTheMenuAwaitedFor30Frames) {
    RestartRequest request;
    // The flag value 1 allows a running campaign to be closed; with 0 the same first step would
    // drop the request.
    request.ask(1, "overlay");
    RestartStep step = request.step(campaign(4), 1000);
    EXPECT_EQ(step.action, RestartAction::set_resign);
    EXPECT_EQ(step.reason, "the game's Exit to Menu");
    EXPECT_EQ(step.session, 4u);
    // Resign is asked for once. While the campaign is still shown, the following frames only wait.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(request.step(campaign(4), 1000).action, RestartAction::none);
    // The loading screen, then the menu: 30 frames in a row, a break starts the count again.
    EXPECT_EQ(request.step(loading(), 2000).action, RestartAction::none);
    // These 20 frames must not count after the loading frame that follows. Were they kept, the
    // flags would come at the 10th frame of the next run instead of the 30th.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(request.step(menu(), 2000).action, RestartAction::none);
    EXPECT_EQ(request.step(loading(), 2000).action, RestartAction::none);
    for (int i = 0; i < 29; ++i) {
        ASSERT_EQ(request.step(menu(), 3000).action, RestartAction::none) << i;
    }
    // The 30th menu frame in a row, after the 29 above.
    step = request.step(menu(), 3000);
    EXPECT_EQ(step.action, RestartAction::set_application_flags);
    EXPECT_EQ(step.reason, "the main menu after the campaign");
    EXPECT_FALSE(request.pending());
}

TEST(RestartStep, EveryOtherPathDropsTheRequest) {
    struct Case {
        const char* name;
        uint32_t flags;
        std::vector<RestartObservation> before;  // one step each, all answering none
        RestartObservation last;
        uint64_t now;
        RestartAction action;
        const char* reason;
    };
    RestartObservation not_ready;
    RestartObservation multiplayer = campaign(2);
    multiplayer.multiplayer = true;
    const std::vector<RestartObservation> leave{campaign(2)};
    // All 600 loading frames answer none; the drop comes with the next one, the case's last
    // observation.
    std::vector<RestartObservation> asked_600(600, loading());
    // One step that sets resign, then 300 that wait. The following step gives up and also clears
    // resign, because the game is still in the campaign and could act on it later.
    std::vector<RestartObservation> leaving_300{campaign(2)};
    leaving_300.insert(leaving_300.end(), 300, campaign(2));
    // Each case ends in a drop, with a reason that tells the paths apart. In the last one all
    // earlier steps run at time 0, so 120001 is the first millisecond past the 120 s limit, and
    // even a menu frame is then too late.
    const Case cases[] = {
        {"not ready", 1, {}, not_ready, 0, RestartAction::drop, "the game is not ready"},
        {"multiplayer", 1, {}, multiplayer, 0, RestartAction::drop, "a multiplayer session runs"},
        {"a campaign without bit 1",
         0,
         {},
         campaign(2),
         0,
         RestartAction::drop,
         "a campaign runs, and closing it was not asked for"},
        {"600 frames of nothing", 1, asked_600, loading(), 0, RestartAction::drop,
         "neither a session nor the front end"},
        {"300 frames still in the campaign", 1, leaving_300, campaign(2), 0,
         RestartAction::clear_resign_and_drop, "the game did not leave the campaign"},
        {"another session while leaving", 1, leave, campaign(3), 0, RestartAction::drop,
         "another session started"},
        {"a save loaded before the menu",
         1,
         {campaign(2), loading()},
         campaign(3),
         5,
         RestartAction::drop,
         "a session started before the main menu"},
        {"no menu for 120 s",
         1,
         {campaign(2), loading()},
         menu(),
         120001,
         RestartAction::drop,
         "no main menu after the campaign"},
    };
    for (const Case& c : cases) {
        RestartRequest request;
        request.ask(c.flags, "x");
        for (size_t i = 0; i < c.before.size(); ++i) {
            // The exception among the steps before the last: a first observation inside a campaign
            // starts the leaving and so answers set_resign.
            const RestartAction expected =
                i == 0 && c.before[0].in_session ? RestartAction::set_resign : RestartAction::none;
            ASSERT_EQ(request.step(c.before[i], 0).action, expected) << c.name << " " << i;
        }
        const RestartStep step = request.step(c.last, c.now);
        EXPECT_EQ(step.action, c.action) << c.name;
        EXPECT_EQ(step.reason, c.reason) << c.name;
        // Whatever the reason, nothing may stay pending, or a later frame would act on a request
        // already reported as dropped.
        EXPECT_FALSE(request.pending()) << c.name;
    }
}

TEST(RestartStep, TwoRequestsKeepTheFirstCallerAndTheLatestFlags) {
    RestartRequest request;
    request.ask(0, "first");
    request.ask(1, "second");
    const RestartStep step = request.step(campaign(7), 0);
    // Shows that the second request's flags count: with the first one's 0 the campaign would have
    // caused a drop.
    EXPECT_EQ(step.action, RestartAction::set_resign);
    EXPECT_EQ(step.caller, "first");
    // While leaving, another request changes nothing.
    request.ask(0, "third");
    // Neither drops the request, although "third" did not allow closing a campaign, nor asks for
    // resign a second time.
    EXPECT_EQ(request.step(campaign(7), 0).action, RestartAction::none);
}

class RestartSlot : public ::testing::Test {
protected:
    FakeGameHost host;
    SyntheticGame game;

    void SetUp() override {
        reset_game_plugin();
        game.layout.has_restart = true;
        // The offset at which the worker writes the resign byte; the last test reads the same
        // offset in the session's memory.
        game.layout.resign = 0x5C8;
        game_plugin().layout = game.layout;
        // Set by hand because no frame runs in these tests, and the slot refuses while the game is
        // not ready.
        game_plugin().frame.ready.store(true);
    }
    // Publishes a session in the shared state, which the slot checks when it is called. The worker
    // is given its view of the game separately, as a snapshot.
    void start_session(bool multiplayer) {
        TrevnGameSession session{sizeof session, TREVN_GAME_SESSION_STARTED, 0,
                                 multiplayer ? 1u : 0u, 3};
        game_plugin().shared.store_change(session, TrevnGameDate{}, 1, 0);
    }
    TrevnResult restart(uint32_t flags) { return game_api().restart(testing::kOwnHandle, flags); }
};

TEST_F(RestartSlot, RefusalsAnswerAtOnceWithTheirReason) {
    // An unknown flag is a caller's mistake and leaves no log line, unlike the refusals below.
    EXPECT_EQ(restart(2), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_TRUE(host.lines().empty());
    game_plugin().frame.ready.store(false);
    EXPECT_EQ(restart(1), TREVN_ERROR_WRONG_PHASE);
    game_plugin().frame.ready.store(true);
    start_session(true);
    // Closing a campaign was allowed here, yet multiplayer is refused all the same.
    EXPECT_EQ(restart(1), TREVN_ERROR_WRONG_PHASE);
    start_session(false);
    EXPECT_EQ(restart(0), TREVN_ERROR_WRONG_PHASE);
    EXPECT_EQ(host.lines(),
              (std::vector<std::string>{
                  "info  restart asked by an unknown caller: refused, the game is not ready",
                  "info  restart asked by an unknown caller: refused, a multiplayer session runs",
                  "info  restart asked by an unknown caller: refused, a campaign runs, and "
                  "closing it was not asked for"}));
    // A refused call leaves nothing behind for the worker to carry out on a later frame.
    EXPECT_FALSE(game_plugin().restart.pending());
    game_plugin().layout.has_restart = false;
    EXPECT_EQ(restart(1), TREVN_ERROR_UNSUPPORTED);
}

TEST_F(RestartSlot, TheWorkerWritesTheGameAtTheEndOfAFrame) {
    // From the menu: the application's exit and restart bytes, together.
    ASSERT_EQ(restart(0), TREVN_OK);
    GameSnapshot snapshot;
    snapshot.readable = true;
    // The snapshot is readable and holds no session, and the fourth argument is true, so this
    // single call takes the path from the menu.
    restart_worker(game_plugin(), game.app.data(), snapshot, true, 0);
    EXPECT_EQ(game.app.bytes[0x83], 1);
    EXPECT_EQ(game.app.bytes[0x84], 1);
    EXPECT_EQ(host.lines().back(),
              "info  restart asked by an unknown caller: application flags set (no session); the "
              "game quits and starts again");

    // In a campaign: the in-game idler's resign byte; a campaign that is not left drops the
    // request and clears it again.
    host.clear_records();
    // Both calls are needed: the first gives the synthetic game a session to write the resign byte
    // into, the second makes the slot see a single-player campaign.
    game.enter_session(43808760);
    start_session(false);
    ASSERT_EQ(restart(1), TREVN_OK);
    EXPECT_EQ(host.lines().back(),
              "info  restart asked by an unknown caller, closing a campaign if one runs");
    snapshot.in_session = true;
    restart_worker(game_plugin(), game.app.data(), snapshot, false, 0);
    EXPECT_EQ(game.session.bytes[0x5C8], 1);
    EXPECT_EQ(host.lines().back(),
              "info  restart asked by an unknown caller: the game's Exit to Menu (session 0)");
    // The call above already set resign. Of these 301, the first 300 wait and the last one gives
    // up, the same limit as in the case "300 frames still in the campaign".
    for (int i = 0; i < 301; ++i)
        restart_worker(game_plugin(), game.app.data(), snapshot, false, 0);
    EXPECT_EQ(game.session.bytes[0x5C8], 0);
    EXPECT_EQ(host.lines().back(),
              "WARN  restart asked by an unknown caller: the game did not leave the campaign; "
              "request dropped");
}

}  // namespace
}  // namespace trevn_game
