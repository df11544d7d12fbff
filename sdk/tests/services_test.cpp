/*
 * Runs a Host against a FakeHost, which stands in for the loader: it records subscriptions and log
 * lines, and gives back the results a test puts into fake.results. The fake must be loaded before
 * the host is used, so the fixture does that in SetUp. Tests register a callable through the host,
 * then play the loader by calling the recorded function with its recorded context. What comes back
 * is checked as a thrown Error, a plain result or a line in fake.lines().
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "sdk/tests/fake_host.h"
#include "sdk/tests/generated_names.h"
#include "trevn/trevn.hpp"

namespace trevn::testing {
namespace {

class Services : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(fake.load(), TREVN_OK); }

    // Calls the last event subscription as the loader would.
    void deliver(const void* payload) {
        // back() is undefined on an empty vector, so a test has to subscribe before it delivers.
        // The same holds for notify_setting() and its own list.
        const Subscription& s = fake.subscriptions.back();
        s.callback(s.event.c_str(), payload, s.context);
    }
    void notify_setting() {
        const SettingSubscription& s = fake.setting_subscriptions.back();
        s.callback(s.id, s.context);
    }

    FakeHost fake;
    Host host;
};

TEST_F(Services, AnEventSubscriptionDeliversThePayloadToTheCallable) {
    std::vector<int> seen;
    // The callable holds seen by reference and runs later, inside deliver(), so seen has to
    // outlive the last delivery.
    host.subscribe("trevn-game.frame",
                   [&](const void* payload) { seen.push_back(*static_cast<const int*>(payload)); });
    ASSERT_EQ(fake.subscriptions.size(), 1u);
    EXPECT_EQ(fake.subscriptions[0].event, "trevn-game.frame");
    int first = 1, second = 2;
    deliver(&first);
    deliver(&second);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST_F(Services, RefusalsBecomeErrorsWithTheirNames) {
    struct Case {
        const char* slot;
        TrevnResult result;
        std::function<void()> call;
        const char* text;
    };
    const Case cases[] = {
        {"subscribe", TREVN_ERROR_WRONG_PHASE,
         [&] { host.subscribe("trevn-game.ready", [](const void*) {}); },
         "subscribe trevn-game.ready: wrong phase"},
        {"subscribe_setting", TREVN_ERROR_WRONG_KIND,
         [&] { host.subscribe_setting(cfg::scale, [] {}); },
         "subscribe_setting scale: wrong kind of symbol or setting"},
        {"register_service", TREVN_ERROR_ALREADY_EXISTS,
         [&] { host.register_service("sample.api", 2, &fake); },
         "register_service sample.api: already exists"},
    };
    for (const Case& c : cases) {
        // A forced result stays in the map for the rest of the test. The three cases use three
        // different slots, so none disturbs the next.
        fake.results[c.slot] = c.result;
        try {
            c.call();
            ADD_FAILURE() << "no error: " << c.text;
        } catch (const Error& error) {
            EXPECT_EQ(error.code, c.result);
            EXPECT_STREQ(error.what(), c.text);
        }
    }
    // A refused registration must leave nothing behind that the loader could still call.
    EXPECT_TRUE(fake.subscriptions.empty());
    EXPECT_TRUE(fake.setting_subscriptions.empty());
}

TEST_F(Services, LookUpsAndPublishingAnswerWhatTheLoaderSaid) {
    const uint64_t table[2] = {16, 0};
    fake.service = table;
    EXPECT_EQ(host.get_service("trevn-game.game", 1), table);
    fake.service = nullptr;
    // A service that is not found comes back as null, not as an Error, so callers have to check
    // the pointer.
    EXPECT_EQ(host.get_service("trevn-game.game", 2), nullptr);

    fake.results["publish"] = TREVN_ERROR_INVALID_ARGUMENT;
    // Unlike subscribe, publish hands the loader's refusal back as its result and does not throw.
    EXPECT_EQ(host.publish("trevn.loaded", nullptr), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(host.data_dir(), fake.folder);
}

const char* const kFrameLine =
    "event trevn-game.frame: the callback threw (boom); the game continues, later exceptions "
    "of this callback are not logged";

TEST_F(Services, AThrowingEventCallbackIsLoggedOnceAndGoesNoFurther) {
    int calls = 0;
    host.subscribe("trevn-game.frame", [&](const void*) {
        ++calls;
        throw std::runtime_error("boom");
    });
    // The exception has to stop inside the callback, because its caller is the loader. The
    // callable still runs all three times; just the logging stops after the first.
    for (int i = 0; i < 3; ++i) EXPECT_NO_THROW(deliver(nullptr));
    EXPECT_EQ(calls, 3);
    std::vector<LoggedLine> lines = fake.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, kFrameLine);
    EXPECT_EQ(lines[0].level, TREVN_LOG_ERROR);
    EXPECT_EQ(lines[0].handle, kOwnHandle);
}

TEST_F(Services, EachCallbackReportsItsOwnFirstException) {
    // An int and a string literal do not derive from std::exception and have no what(), so their
    // lines say "an unknown exception".
    host.subscribe("sample.first", [](const void*) { throw 5; });
    host.subscribe("sample.second", [](const void*) { throw std::logic_error("bad state"); });
    host.subscribe_setting(cfg::count, [] { throw "text"; });
    // Two rounds of three callbacks make six exceptions but three lines, so the record of having
    // logged is kept per callback. The lines stand in the order of the first round.
    for (int round = 0; round < 2; ++round) {
        for (const Subscription& s : fake.subscriptions) {
            s.callback(s.event.c_str(), nullptr, s.context);
        }
        notify_setting();
    }
    std::vector<LoggedLine> lines = fake.lines();
    ASSERT_EQ(lines.size(), 3u);
    const char* tail = "; the game continues, later exceptions of this callback are not logged";
    EXPECT_EQ(lines[0].text,
              std::string("event sample.first: the callback threw (an unknown exception)") + tail);
    EXPECT_EQ(lines[1].text,
              std::string("event sample.second: the callback threw (bad state)") + tail);
    EXPECT_EQ(lines[2].text,
              std::string("setting count: the callback threw (an unknown exception)") + tail);
}

TEST_F(Services, TwoThreadsThrowingAtOnceWriteOneLine) {
    // Many subscriptions; two threads enter each one's callback together and both throw.
    constexpr int kRounds = 3000;
    // Sized once up front: atomics cannot be moved, so this vector could not grow, and the
    // callables keep using its elements.
    std::vector<std::atomic<int>> waiting(kRounds);
    for (int round = 0; round < kRounds; ++round) {
        waiting[round] = 2;
        host.subscribe("trevn-game.frame", [&waiting, round](const void*) {
            // Each thread takes one off the 2 and spins until the count is 0, so both throw at
            // nearly the same moment. Delivery from a single thread would spin here forever.
            waiting[round].fetch_sub(1);
            while (waiting[round].load() > 0) {
            }
            throw std::runtime_error("boom");
        });
    }
    // Both threads walk the same list without a lock, which works because nothing subscribes while
    // they run.
    auto deliver_all = [&] {
        for (const Subscription& s : fake.subscriptions) {
            s.callback(s.event.c_str(), nullptr, s.context);
        }
    };
    std::thread one(deliver_all);
    std::thread two(deliver_all);
    one.join();
    two.join();
    std::vector<LoggedLine> lines = fake.lines();
    // 3000 callbacks entered by two threads throw 6000 times, and one line per callback has to
    // remain.
    ASSERT_EQ(lines.size(), size_t{kRounds});
    for (const LoggedLine& line : lines) EXPECT_EQ(line.text, kFrameLine);
}

TEST(CallbackGuard, AReportThatCannotBeFormattedLogsTheShortLine) {
    FakeHost fake;
    ASSERT_EQ(fake.load(), TREVN_OK);
    std::atomic<bool> logged{false};
    // The null text is what cannot be formatted. The flag is still set by this call, so the second
    // one, with a usable text, writes nothing.
    report_callback_exception(logged, "event", "x", nullptr);
    report_callback_exception(logged, "event", "x", "later");
    std::vector<LoggedLine> lines = fake.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "a callback threw; the game continues");
    EXPECT_TRUE(logged.load());
}

}  // namespace
}  // namespace trevn::testing
