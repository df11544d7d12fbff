// The plugin on the test kit's host: its load, and the game's file sinks through the swapped
// slots of a virtual table of the test's own.
#include "log_throttle_plugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plugin_state.h"
#include "plugins/common/game_string.h"
#include "plugins/common/tests/fake_panel.h"
#include "plugins/common/tests/plugin_host.h"
#include "plugins/trevn-game/tests/allocation_hook.h"
#include "sink_swaps.h"

namespace log_throttle {
namespace {

using trevn::kit::GameString;
using trevn::kit::GameStringBuilder;
using trevn::kit::testing::PluginHost;

// Another of the game's threads, which takes the throttle's lock whenever a write of the game
// asks it to: the write waits for it, so a write it waited for in vain ran under the lock. One
// thread for all the writes, joined at the end: a thread started and detached for each write
// may never run on a busy machine (its start can be lost while the one before it is ending).
class LockTaker {
public:
    // How long a write waits for the lock: generous, since a busy machine can slow Wine tenfold;
    // only a write under the lock needs it.
    static constexpr std::chrono::seconds kWaitLimit{60};

    LockTaker() : thread_([this] { serve(); }) {}
    ~LockTaker() {
        {
            const std::lock_guard hold(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    LockTaker(const LockTaker&) = delete;
    LockTaker& operator=(const LockTaker&) = delete;

    // Whether the other thread took the throttle's lock while this one waited.
    bool takes_the_lock() {
        std::unique_lock hold(mutex_);
        const uint64_t asked = ++asked_;
        changed_.notify_all();
        return changed_.wait_for(hold, kWaitLimit, [&] { return taken_ >= asked; });
    }

private:
    void serve() {
        std::unique_lock hold(mutex_);
        for (;;) {
            changed_.wait(hold, [&] { return stopping_ || taken_ < asked_; });
            if (taken_ == asked_) return;
            const uint64_t asked = asked_;
            hold.unlock();
            plugin_state().throttle.key_count();
            hold.lock();
            taken_ = asked;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t asked_ = 0;
    uint64_t taken_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

// The game's side: its write records each line with the game's prefix, its destructor counts.
std::mutex g_lock;
std::vector<std::string> g_lines;
std::atomic<int> g_destroyed{0};
// While set, each write checks that the throttle's lock is free; after the first write under
// it, the others no longer wait.
std::atomic<LockTaker*> g_lock_taker{nullptr};
std::atomic<int> g_writes_under_lock{0};

void game_write(void*, int32_t, const GameString* file, int32_t line, const GameString* message) {
    trevn_game::testing::AllocationsUncounted game_memory;
    if (LockTaker* taker = g_lock_taker.load(); taker != nullptr && g_writes_under_lock == 0) {
        if (!taker->takes_the_lock()) ++g_writes_under_lock;
    }
    std::lock_guard hold(g_lock);
    g_lines.push_back("[" + std::string(trevn::kit::game_string_view(file)) + ":" +
                      std::to_string(line) +
                      "]: " + std::string(trevn::kit::game_string_view(message)));
}

void* game_destroy(void* sink, uint32_t flags) {
    ++g_destroyed;
    return static_cast<char*>(sink) + flags;
}

using WriteFn = void (*)(void*, int32_t, const GameString*, int32_t, const GameString*);
using DestroyFn = void* (*)(void*, uint32_t);

// A sink of the game's layout: its file object 32 bytes in, the path 8 bytes into that.
struct Sink {
    alignas(8) unsigned char bytes[48] = {};
    alignas(8) unsigned char file[48] = {};
    std::unique_ptr<GameStringBuilder> path;

    explicit Sink(const std::string& log_path, bool with_file = true) {
        path = std::make_unique<GameStringBuilder>(log_path);
        std::memcpy(file + 8, path->get(), sizeof(GameString));
        unsigned char* file_object = with_file ? file : nullptr;
        std::memcpy(bytes + 32, &file_object, sizeof file_object);
    }
};

class LogThrottlePlugin : public ::testing::Test {
protected:
    PluginHost host;
    // The overlay's panel service is there, so that the setting `panel` has its effect.
    trevn::kit::testing::FakePanelService panels;
    // The class's virtual table: the slots the plugin swaps.
    alignas(8) void* destroy_slot = reinterpret_cast<void*>(&game_destroy);
    alignas(8) void* write_slot = reinterpret_cast<void*>(&game_write);
    std::string logs = "error.log";

    void SetUp() override {
        renew_plugin_state();
        g_lines.clear();
        g_destroyed = 0;
        g_lock_taker = nullptr;
        g_writes_under_lock = 0;
        host.addresses[0] = &destroy_slot;
        host.addresses[1] = &write_slot;
        host.ints[1] = 10;
        host.ints[2] = 60;
        host.strings[3] = logs.c_str();
        host.offered[{TREVN_OVERLAY_PANEL_SERVICE, TREVN_OVERLAY_PANEL_VERSION}] = &panels.table;
    }
    void TearDown() override {
        // The hook objects are free again for the next test's fresh state.
        plugin_state().write_swap.remove();
        plugin_state().destroy_swap.remove();
    }

    // The game writes a line through its class's table.
    void write(Sink& sink, const std::string& message, int32_t line = 1138,
               const std::string& source = "C:/build/eu4/src/game/ScriptedTriggers.cpp") {
        const GameStringBuilder file(source);
        const GameStringBuilder text(message);
        reinterpret_cast<WriteFn>(write_slot)(sink.bytes, 2, file.get(), line, text.get());
    }
    void* destroy(Sink& sink) { return reinterpret_cast<DestroyFn>(destroy_slot)(sink.bytes, 1); }
};

TEST_F(LogThrottlePlugin, LoadsSubscribesOffersItsTableAndSwapsBothSlots) {
    ASSERT_EQ(host.load(), TREVN_OK) << host.lines()[0];
    EXPECT_EQ(host.setting_subscriptions(), (std::vector<TrevnSetting>{1, 2, 0, 4}));
    ASSERT_EQ(host.services.size(), 1u);
    EXPECT_EQ(host.services[0],
              (std::pair<std::string, uint32_t>{"trevn-log-throttle.messages", 1}));
    EXPECT_EQ(host.registered.begin()->second, &messages_api());
    EXPECT_EQ(write_slot, reinterpret_cast<void*>(&sink_write));
    EXPECT_EQ(destroy_slot, reinterpret_cast<void*>(&sink_destroy));
    EXPECT_EQ(host.lines(), std::vector<std::string>{"info  throttling error.log after 10 lines "
                                                     "per message, reports every 60 s"});
}

TEST_F(LogThrottlePlugin, TheLoadLineSaysWhatIsThrottled) {
    struct Case {
        const char* logs;
        bool full_log;
        const char* line;
        bool swapped;
    };
    const Case cases[] = {
        {"error.log, Game.LOG", false,
         "info  throttling error.log, Game.LOG after 10 lines per message, reports every 60 s",
         true},
        {"*, error.log", false,
         "info  throttling every log after 10 lines per message, reports every 60 s", true},
        {"error.log", true,
         "info  throttling error.log after 10 lines per message, reports every 60 s (off: "
         "full_log)",
         true},
        {" , ", false, "info  no logs to throttle (logs = \" , \"); nothing changed", false},
        {"", false, "info  no logs to throttle (logs = \"\"); nothing changed", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logs);
        TearDown();
        SetUp();
        host.clear_records();
        host.strings[3] = c.logs;
        host.bools[0] = c.full_log;
        ASSERT_EQ(host.load(), TREVN_OK);
        EXPECT_EQ(host.lines(), std::vector<std::string>{c.line});
        EXPECT_EQ(write_slot == reinterpret_cast<void*>(&sink_write), c.swapped);
        EXPECT_EQ(host.changes().size(), c.swapped ? 2u : 0u);
    }
}

TEST_F(LogThrottlePlugin, ARefusedStepFailsTheLoadWithItsName) {
    host.subscribe_setting_results[2] = TREVN_ERROR_INVALID_ARGUMENT;
    EXPECT_EQ(host.load(), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(host.lines().back(),
              "ERROR load() failed: subscribe_setting report_seconds: invalid argument");

    TearDown();
    SetUp();
    host.subscribe_setting_results.clear();
    host.clear_records();
    host.change_results[1] = TREVN_ERROR_BYTES_MISMATCH;
    EXPECT_EQ(host.load(), TREVN_ERROR_BYTES_MISMATCH);
    EXPECT_EQ(host.lines().back(),
              "ERROR load() failed: swap_pointer file_sink_write_slot: bytes mismatch");
    EXPECT_EQ(write_slot, reinterpret_cast<void*>(&game_write));
}

TEST_F(LogThrottlePlugin, ABurstIsThrottledAndTheClosedLogSummedUp) {
    ASSERT_EQ(host.load(), TREVN_OK);
    host.clear_records();
    Sink sink("C:/Users/p/Documents/Paradox Interactive/Europa Universalis IV/logs/error.log");
    for (int i = 0; i < 15; ++i) write(sink, "Unknown trigger type: has_dlc_expansion");
    write(sink, "CALL_STACK", 77, "effect.cpp");
    write(sink, "CALL_STACK", 77, "effect.cpp");
    ASSERT_EQ(g_lines.size(), 13u);
    EXPECT_EQ(g_lines[9],
              "[C:/build/eu4/src/game/ScriptedTriggers.cpp:1138]: Unknown trigger "
              "type: has_dlc_expansion");
    EXPECT_EQ(g_lines[10],
              "[C:/build/eu4/src/game/ScriptedTriggers.cpp:1138]: [trevn-log-throttle] logged 10 "
              "times; further repeats are counted and reported every 60 s: Unknown trigger type: "
              "has_dlc_expansion");
    EXPECT_EQ(g_lines[11], "[effect.cpp:77]: CALL_STACK");
    EXPECT_EQ(host.lines(),
              std::vector<std::string>{"info  error.log: counting the repeats of "
                                       "[ScriptedTriggers.cpp:1138]: Unknown trigger type: "
                                       "has_dlc_expansion"});

    EXPECT_EQ(destroy(sink), sink.bytes + 1);  // the game's destructor ran, its answer kept
    EXPECT_EQ(g_destroyed, 1);
    ASSERT_EQ(g_lines.size(), 14u);
    EXPECT_EQ(g_lines[13].rfind("[C:/build/eu4/src/game/ScriptedTriggers.cpp:1138]: "
                                "[trevn-log-throttle] repeated 5 more times in the last ",
                                0),
              0u)
        << g_lines[13];
    EXPECT_EQ(host.lines().back(),
              "info  error.log: 15 lines, 10 written, 5 counted (repeating messages: 1)");
}

TEST_F(LogThrottlePlugin, WhichLinesPassUntouched) {
    struct Case {
        const char* what;
        std::string logs;
        std::string path;
        bool with_file;
        std::string message;
        size_t written_of_15;
    };
    const Case cases[] = {
        {"CALL_STACK", "error.log", "C:/logs/error.log", true, "CALL_STACK", 15},
        {"CALL_STACK and a blank", "error.log", "C:/logs/error.log", true, "CALL_STACK ", 11},
        {"another log", "error.log", "C:/logs/game.log", true, "text", 15},
        {"another log, selected", "error.log, game.log", "C:/logs/GAME.LOG", true, "text", 11},
        {"no file object", "error.log", "C:/logs/error.log", false, "text", 15},
        {"no file object, every log", "*", "C:/logs/error.log", false, "text", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        host.strings[3] = c.logs.c_str();
        ASSERT_EQ(host.load(), TREVN_OK);
        Sink sink(c.path, c.with_file);
        for (int i = 0; i < 15; ++i) write(sink, c.message);
        EXPECT_EQ(g_lines.size(), c.written_of_15);
    }
}

TEST_F(LogThrottlePlugin, SummariesOnlyForLogsWithLines) {
    ASSERT_EQ(host.load(), TREVN_OK);
    host.clear_records();
    Sink once("C:/logs/error.log");
    write(once, "only once");
    destroy(once);
    Sink silent("C:/logs/error.log");
    destroy(silent);
    Sink other("C:/logs/game.log");
    write(other, "not throttled");
    destroy(other);
    EXPECT_EQ(host.lines(),
              std::vector<std::string>{"info  error.log: 1 lines, 1 written, 0 counted (repeating "
                                       "messages: 0)"});
    EXPECT_EQ(g_destroyed, 3);
}

TEST_F(LogThrottlePlugin, SettingChangesApplyToTheNextLine) {
    ASSERT_EQ(host.load(), TREVN_OK);
    Sink sink("C:/logs/error.log");
    host.change_int(1, 2);
    host.change_int(2, 5);
    for (int i = 0; i < 3; ++i) write(sink, "message");
    ASSERT_EQ(g_lines.size(), 3u);
    EXPECT_NE(g_lines[2].find("logged 2 times; further repeats are counted and reported every "
                              "5 s: message"),
              std::string::npos);
    host.change_bool(0, true);
    for (int i = 0; i < 3; ++i) write(sink, "message");
    EXPECT_EQ(g_lines.size(), 6u);
}

TEST_F(LogThrottlePlugin, ThePanelSettingStartsCounting) {
    host.bools[4] = true;
    ASSERT_EQ(host.load(), TREVN_OK);
    EXPECT_TRUE(plugin_state().messages.counting());

    TearDown();
    SetUp();
    host.bools[4] = false;
    ASSERT_EQ(host.load(), TREVN_OK);
    EXPECT_FALSE(plugin_state().messages.counting());
    Sink sink("C:/logs/error.log");
    write(sink, "before");
    host.change_bool(4, true);
    EXPECT_TRUE(plugin_state().messages.counting());
    for (int i = 0; i < 12; ++i) write(sink, "after");
    const MessageTotals totals = plugin_state().messages.totals();
    EXPECT_EQ(totals.lines, 12u);
    EXPECT_EQ(totals.written, 10u);
    EXPECT_EQ(totals.only_counted, 2u);
    EXPECT_EQ(totals.distinct, 1u);
}

// Whichever allocation of the plugin fails on the way, the game writes its line, once, and no
// exception reaches it.
TEST_F(LogThrottlePlugin, AnAllocationFailureNeverCostsTheGameItsLine) {
    host.bools[4] = true;
    ASSERT_EQ(host.load(), TREVN_OK);
    Sink sink("C:/logs/error.log");
    const GameStringBuilder file("C:/build/eu4/src/game/ScriptedTriggers.cpp");
    int number = 0;
    EXPECT_TRUE(trevn_game::testing::answers_each_allocation_failure(TREVN_OK, [&] {
        std::unique_ptr<GameStringBuilder> text;
        size_t before = 0;
        {
            trevn_game::testing::AllocationsUncounted the_games;
            text = std::make_unique<GameStringBuilder>("a message of its own, number " +
                                                       std::to_string(++number));
            before = g_lines.size();
        }
        reinterpret_cast<WriteFn>(write_slot)(sink.bytes, 2, file.get(), 1138, text->get());
        trevn_game::testing::AllocationsUncounted checking;
        return g_lines.size() == before + 1 ? TREVN_OK : TREVN_ERROR_INTERNAL;
    }));
}

// Two of the game's threads log at once: every line is counted once, and the game's write
// never runs while the throttle's lock is held.
TEST_F(LogThrottlePlugin, TwoThreadsThroughTheWrite) {
    host.bools[4] = true;
    ASSERT_EQ(host.load(), TREVN_OK);
    Sink sink("C:/logs/error.log");
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                write(sink, "shared message");
                write(sink, "thread " + std::to_string(t) + " line " + std::to_string(i % 10));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // 10 written and a notice for the shared message and for each of 2 x 10 own messages.
    EXPECT_EQ(g_lines.size(), 21u * 11u);
    const MessageTotals totals = plugin_state().messages.totals();
    EXPECT_EQ(totals.lines, 4u * kLines);
    EXPECT_EQ(totals.written, 21u * 10u);
    EXPECT_EQ(totals.distinct, 21u);

    LockTaker taker;
    g_lock_taker = &taker;
    Sink fresh("C:/logs/error.log");
    for (int i = 0; i < 11; ++i) write(fresh, "checked");  // written lines and a notice
    destroy(fresh);                                        // and the closing report
    EXPECT_EQ(g_writes_under_lock, 0);
    host.clear_records();
    destroy(sink);  // the closing reports of 21 messages
    g_lock_taker = nullptr;
    EXPECT_EQ(g_writes_under_lock, 0);
    EXPECT_EQ(host.lines(),
              std::vector<std::string>{"info  error.log: 800 lines, 210 written, 590 counted "
                                       "(repeating messages: 21)"});
}

}  // namespace
}  // namespace log_throttle
