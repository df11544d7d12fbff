// The throttle with injected time: which lines the game writes, the notice, reports and
// counters, and the names in trevn.log.
#include "throttle_core.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugins/common/tests/plugin_host.h"

namespace log_throttle {
namespace {

constexpr const char* kMessage =
    "Unknown trigger type: has_dlc_expansion, near line: 14 in file: events/Flavor_SWE.txt";
constexpr const char* kSource = "C:/build/eu4/src/game/ScriptedTriggers.cpp";

int g_error_sink;
int g_game_sink;

// A line as the game would send it; `text` is the message.
struct Line {
    void* sink = &g_error_sink;
    int32_t channel = 2;
    std::string source = kSource;
    int32_t line = 1138;
    std::string text = kMessage;
};

// A state fed lines at chosen ticks, keeping the answers and the lines for the game.
struct Throttle {
    ThrottleState state;
    ThrottleSettings settings{10, 60000, false};
    std::vector<PendingLine> pending;

    explicit Throttle(uint64_t key_bound = ThrottleState::kKeyBound,
                      MessageKeyFn key_of = &message_key)
        : state(key_bound, key_of) {}

    int32_t feed(const Line& l, uint64_t now) {
        return throttle_line(state, l.sink, l.channel, l.source, l.line, l.text, now, settings,
                             pending);
    }
    // The answers of `count` equal lines at one tick.
    std::string burst(const Line& l, int count, uint64_t now) {
        std::string answers;
        for (int i = 0; i < count; ++i) answers += feed(l, now) == 0 ? 'w' : 'c';
        return answers;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> list;
        for (const PendingLine& line : pending) list.push_back(line.text);
        return list;
    }
};

TEST(ThrottleCore, ABurstIsWrittenTenTimesThenCountedAndReportedAtClose) {
    Throttle t;
    const Line l;
    EXPECT_EQ(t.burst(l, 10, 1000), "wwwwwwwwww");
    EXPECT_TRUE(t.pending.empty());
    EXPECT_EQ(t.burst(l, 1, 1000), "c");
    ASSERT_EQ(t.pending.size(), 1u);
    const PendingLine& notice = t.pending[0];
    const std::string notice_text =
        std::string(
            "[trevn-log-throttle] logged 10 times; further repeats are counted and "
            "reported every 60 s: ") +
        kMessage;
    EXPECT_EQ(notice.text, notice_text);
    EXPECT_TRUE(notice.name_it);
    EXPECT_EQ(notice.text.substr(notice.message_offset), kMessage);
    // The notice carries the message's own sink, channel, file and line: the game's prefix
    // then names the source of the message it speaks of.
    EXPECT_EQ(notice.sink, l.sink);
    EXPECT_EQ(notice.channel, 2);
    EXPECT_EQ(notice.source_file, kSource);
    EXPECT_EQ(notice.line, 1138);

    EXPECT_EQ(t.burst(l, 4, 1200), "cccc");
    EXPECT_EQ(t.pending.size(), 1u);

    t.pending.clear();
    const SinkCounts counts = final_report(t.state, &g_error_sink, 3500, t.pending);
    EXPECT_EQ(t.texts(),
              std::vector<std::string>{
                  std::string("[trevn-log-throttle] repeated 5 more times in the last 3 s: ") +
                  kMessage});
    EXPECT_FALSE(t.pending[0].name_it);
    EXPECT_EQ(counts.lines, 15u);
    EXPECT_EQ(counts.written, 10u);
    EXPECT_EQ(counts.counted, 5u);
    EXPECT_EQ(counts.repeating, 1u);

    // The sink is forgotten: a new log at the same address starts afresh.
    t.pending.clear();
    EXPECT_EQ(final_report(t.state, &g_error_sink, 4000, t.pending).lines, 0u);
    EXPECT_TRUE(t.pending.empty());
    EXPECT_EQ(t.state.key_count(), 0u);
    EXPECT_EQ(t.burst(l, 11, 5000), "wwwwwwwwwwc");
}

// Reports come only with a line of that log, at most one check a second, once the interval
// passed; a message that stopped after its report gets no further line.
TEST(ThrottleCore, ReportsComeWithLinesOnceTheIntervalPassed) {
    Throttle t;
    const Line l;
    Line other = l;
    other.line = 2000;
    EXPECT_EQ(t.burst(l, 13, 0), "wwwwwwwwwwccc");
    t.pending.clear();
    EXPECT_EQ(t.feed(other, 59999), 0);  // checked: not due yet
    EXPECT_EQ(t.feed(other, 60000), 0);  // due, but checked again only a second later
    EXPECT_TRUE(t.pending.empty());
    EXPECT_EQ(t.feed(other, 61000), 0);
    EXPECT_EQ(t.texts(), std::vector<std::string>{
                             std::string("[trevn-log-throttle] repeated 3 more times in the last "
                                         "61 s: ") +
                             kMessage});
    EXPECT_EQ(t.pending[0].line, 1138);  // the line of the message reported

    t.pending.clear();
    for (uint64_t now = 62000; now < 200000; now += 10000) {
        Line tick = other;
        tick.text = "tick " + std::to_string(now);
        t.feed(tick, now);
    }
    final_report(t.state, &g_error_sink, 300000, t.pending);
    EXPECT_TRUE(t.pending.empty()) << t.texts()[0];

    // Another log falls silent: its counts wait for its close.
    Throttle quiet;
    quiet.burst(l, 12, 0);
    quiet.pending.clear();
    Line elsewhere = l;
    elsewhere.sink = &g_game_sink;
    quiet.feed(elsewhere, 500000);
    EXPECT_TRUE(quiet.pending.empty());
    final_report(quiet.state, &g_error_sink, 500000, quiet.pending);
    ASSERT_EQ(quiet.pending.size(), 1u);
    EXPECT_EQ(quiet.pending[0].text.rfind("[trevn-log-throttle] repeated 2 more times in the last "
                                          "500 s: ",
                                          0),
              0u);
}

TEST(ThrottleCore, AnotherLineChannelSinkOrFileIsAnotherMessage) {
    struct Case {
        const char* what;
        void (*change)(Line&);
    };
    const Case cases[] = {
        {"line", [](Line& l) { l.line = 1139; }},
        {"channel", [](Line& l) { l.channel = 3; }},
        {"sink", [](Line& l) { l.sink = &g_game_sink; }},
        {"source file", [](Line& l) { l.source = "C:/build/eu4/src/game/Other.cpp"; }},
        {"message", [](Line& l) { l.text += "."; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Throttle t;
        const Line base;
        Line changed = base;
        c.change(changed);
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(t.feed(base, 0), 0);
            EXPECT_EQ(t.feed(changed, 0), 0);
        }
        EXPECT_EQ(t.feed(base, 0), 1);
        EXPECT_EQ(t.feed(changed, 0), 1);
        EXPECT_EQ(t.pending.size(), 2u);
    }
}

TEST(ThrottleCore, FullLogWritesEveryLineAndStillReportsWhatWasCounted) {
    Throttle t;
    const Line l;
    t.burst(l, 15, 0);
    t.pending.clear();
    t.settings.full_log = true;
    EXPECT_EQ(t.burst(l, 3, 30000), "www");
    EXPECT_TRUE(t.pending.empty());
    EXPECT_EQ(t.feed(l, 61000), 0);
    EXPECT_EQ(t.texts(), std::vector<std::string>{
                             std::string("[trevn-log-throttle] repeated 5 more times in the last "
                                         "61 s: ") +
                             kMessage});
    const SinkCounts counts = final_report(t.state, &g_error_sink, 62000, t.pending);
    EXPECT_EQ(counts.lines, 19u);
    EXPECT_EQ(counts.written, 14u);
    EXPECT_EQ(counts.counted, 5u);

    // Lowering repeats changes only messages not yet throttled; a throttled one stays so.
    Throttle lowered;
    lowered.burst(l, 11, 0);
    Line other = l;
    other.line = 7;
    lowered.settings.repeats = 2;
    EXPECT_EQ(lowered.burst(other, 3, 0), "wwc");
    lowered.settings.repeats = 1000;
    EXPECT_EQ(lowered.burst(l, 2, 0), "cc");
}

TEST(ThrottleCore, AFullKeyMapDropsSeenOnlyKeysFirstAndThenLetsLinesPass) {
    Throttle t;
    Line seen_before = Line{};
    seen_before.text = "seen before the map filled";
    EXPECT_EQ(t.burst(seen_before, 10, 0), "wwwwwwwwww");
    for (int i = 1; i < 16384; ++i) {
        Line l;
        l.text = "message " + std::to_string(i);
        ASSERT_EQ(t.feed(l, 0), 0);
    }
    EXPECT_EQ(t.state.key_count(), 16384u);
    Line fresh;
    fresh.text = "a new message";
    EXPECT_EQ(t.feed(fresh, 0), 0);
    EXPECT_EQ(t.state.key_count(), 1u);
    // Its count started again: ten more lines are written before it is counted.
    EXPECT_EQ(t.burst(seen_before, 11, 0), "wwwwwwwwwwc");

    // A map full of throttled messages: new messages pass, written, and are never counted.
    Throttle full(4);
    for (int i = 0; i < 4; ++i) {
        Line l;
        l.line = i;
        ASSERT_EQ(full.burst(l, 11, 0), "wwwwwwwwwwc");
    }
    Line passing;
    passing.line = 99;
    EXPECT_EQ(full.burst(passing, 30, 0), std::string(30, 'w'));
    EXPECT_EQ(full.state.key_count(), 4u);
    const SinkCounts counts = final_report(full.state, &g_error_sink, 0, full.pending);
    EXPECT_EQ(counts.written, 4u * 10 + 30);
}

// Every message under one key, as two logs' messages whose keys collide.
uint64_t one_key(const void*, int32_t, int32_t, std::string_view, std::string_view) {
    return 42;
}

TEST(ThrottleCore, TwoLogsSharingAKeyKeepTheRecordOfTheLogStillOpen) {
    Throttle t(ThrottleState::kKeyBound, &one_key);
    t.settings.repeats = 1;
    Line error_line;
    error_line.text = "from error.log";
    Line game_line;
    game_line.sink = &g_game_sink;
    game_line.text = "from game.log";
    EXPECT_EQ(t.feed(error_line, 0), 0);
    // The second line under the key throttles the game log's message.
    EXPECT_EQ(t.burst(game_line, 2, 0), "cc");
    t.pending.clear();
    const SinkCounts closed = final_report(t.state, &g_error_sink, 500, t.pending);
    EXPECT_EQ(closed.lines, 1u);
    EXPECT_TRUE(t.pending.empty());

    // The game log's record outlives the other log: it still counts and is reported.
    EXPECT_EQ(t.feed(game_line, 1000), 1);
    const SinkCounts counts = final_report(t.state, &g_game_sink, 3000, t.pending);
    EXPECT_EQ(counts.counted, 3u);
    EXPECT_EQ(t.texts(), std::vector<std::string>{"[trevn-log-throttle] repeated 3 more times "
                                                  "in the last 3 s: from game.log"});
    EXPECT_EQ(t.state.key_count(), 0u);
}

// The game's write as a test records it.
std::vector<std::string> g_written;
void record_write(void*, int32_t, const trevn::kit::GameString* file, int32_t line,
                  const trevn::kit::GameString* message) {
    g_written.push_back("[" + std::string(trevn::kit::game_string_view(file)) + ":" +
                        std::to_string(line) +
                        "]: " + std::string(trevn::kit::game_string_view(message)));
}

TEST(ThrottleCore, TheFirstTwentyThrottledMessagesAreNamedInTheLog) {
    trevn::kit::testing::PluginHost host;
    Throttle t;
    g_written.clear();
    for (int i = 0; i < 22; ++i) {
        Line l;
        l.line = i;
        l.source = i == 0 ? "C:\\build\\eu4\\src\\Windows.cpp" : "relative/Source.cpp";
        l.text = i == 0 ? std::string(301, 'x') + "\r\n" : "message " + std::to_string(i);
        t.burst(l, 11, 0);
    }
    write_pending(t.state, t.pending, "error.log", &record_write, trevn::Host{});
    ASSERT_EQ(g_written.size(), 22u);
    EXPECT_EQ(g_written[1],
              "[relative/Source.cpp:1]: [trevn-log-throttle] logged 10 times; further repeats "
              "are counted and reported every 60 s: message 1");

    const std::vector<std::string> lines = host.lines();
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[0], "info  error.log: counting the repeats of [Windows.cpp:0]: " +
                            std::string(300, 'x') + "...");
    EXPECT_EQ(lines[19], "info  error.log: counting the repeats of [Source.cpp:19]: message 19");
    EXPECT_EQ(lines[20], "info  more messages are counted; trevn.log names no more of them");
    EXPECT_EQ(t.state.named.load(), 22);

    // Report lines name nothing.
    t.pending.clear();
    final_report(t.state, &g_error_sink, 1000, t.pending);
    write_pending(t.state, t.pending, "error.log", &record_write, trevn::Host{});
    EXPECT_EQ(host.lines().size(), 21u);
    EXPECT_EQ(g_written.size(), 44u);
}

TEST(ThrottleCore, LongMessagesAreCutForTheLog) {
    EXPECT_EQ(cut_for_log(std::string(300, 'a')), std::string(300, 'a'));
    EXPECT_EQ(cut_for_log(std::string(301, 'a')), std::string(300, 'a') + "...");
    EXPECT_EQ(cut_for_log(""), "");
}

TEST(ThrottleCore, TheKeyCoversEveryPartOfAMessage) {
    int sink = 0;
    const uint64_t key = message_key(&sink, 1, 2, "a.cpp", "text");
    EXPECT_NE(key, message_key(&sink, 1, 3, "a.cpp", "text"));
    EXPECT_NE(key, message_key(&sink, 2, 2, "a.cpp", "text"));
    EXPECT_NE(key, message_key(&g_error_sink, 1, 2, "a.cpp", "text"));
    // The file's length keeps the border between file and message.
    EXPECT_NE(message_key(&sink, 1, 2, "a.cppt", "ext"), key);
    trevn::kit::Fnv1a64 expected;
    expected.add_u64(reinterpret_cast<uintptr_t>(&sink));
    expected.add_u32(1);
    expected.add_u32(2);
    expected.add_u64(5);
    expected.add("a.cpptext");
    EXPECT_EQ(key, expected.value);
}

}  // namespace
}  // namespace log_throttle
