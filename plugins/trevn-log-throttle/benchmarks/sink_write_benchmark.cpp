// Nanoseconds per line that the game logs through the swapped write: a log that is not
// throttled, a line the game writes, a line only counted, the same with the message table
// counting, and two threads logging at once. The game's own write is an empty function, so
// the figures are the plugin's cost alone. Not a test: run it by hand under Wine.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "plugin_state.h"
#include "plugins/common/game_string.h"
#include "sink_swaps.h"
#include "throttle_core.h"

namespace {

using log_throttle::plugin_state;
using trevn::kit::GameString;
using trevn::kit::GameStringBuilder;

constexpr int kLines = 2'000'000;

volatile uint64_t g_game_lines = 0;
void game_write(void*, int32_t, const GameString*, int32_t, const GameString*) {
    g_game_lines = g_game_lines + 1;
}

// A sink of the game's layout: its file object 32 bytes in, the path 8 bytes into that.
struct Sink {
    alignas(8) unsigned char bytes[48] = {};
    alignas(8) unsigned char file[48] = {};
    GameStringBuilder path;
    explicit Sink(const char* log_path) : path(log_path) {
        std::memcpy(file + 8, path.get(), sizeof(GameString));
        unsigned char* file_object = file;
        std::memcpy(bytes + 32, &file_object, sizeof file_object);
    }
};

double now_ns() {
    LARGE_INTEGER frequency, count;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&count);
    return static_cast<double>(count.QuadPart) * 1e9 / static_cast<double>(frequency.QuadPart);
}

// A fresh plugin state that throttles error.log and writes through game_write.
void fresh_state(int64_t repeats, bool counting) {
    log_throttle::renew_plugin_state();
    log_throttle::PluginState& state = plugin_state();
    state.file_offset = 32;
    state.path_offset = 8;
    state.selection = log_throttle::parse_logs("error.log");
    state.repeats = repeats;
    state.write_swap.previous = reinterpret_cast<void*>(&game_write);
    if (counting) state.messages.start_counting(GetTickCount64());
}

// ns per line of `lines` lines, the messages taken in turn from `messages`.
double per_line(Sink& sink, const std::vector<std::unique_ptr<GameStringBuilder>>& messages,
                int lines) {
    const GameStringBuilder file("C:/build/eu4/src/game/ScriptedTriggers.cpp");
    const double start = now_ns();
    for (int i = 0; i < lines; ++i) {
        log_throttle::sink_write(sink.bytes, 2, file.get(), 1138,
                                 messages[static_cast<size_t>(i) % messages.size()]->get());
    }
    return (now_ns() - start) / lines;
}

std::vector<std::unique_ptr<GameStringBuilder>> messages_of(int count, const char* text) {
    std::vector<std::unique_ptr<GameStringBuilder>> messages;
    for (int i = 0; i < count; ++i) {
        messages.push_back(
            std::make_unique<GameStringBuilder>(std::string(text) + " " + std::to_string(i)));
    }
    return messages;
}

// Milliseconds for 16,000 distinct messages each throttled (repeats 1: two lines each), then
// microseconds per new message once the key map holds 16,383 throttled messages and one that
// was only seen, so that every new message makes room.
void throttled_many() {
    int sink = 0;
    log_throttle::ThrottleState state;
    const log_throttle::ThrottleSettings settings{1, 60000, false};
    std::vector<log_throttle::PendingLine> pending;
    std::vector<std::string> texts;
    for (int i = 0; i < 16383; ++i) texts.push_back("Missing localisation key: key_" + std::to_string(i));
    const double start = now_ns();
    for (int i = 0; i < 16000; ++i) {
        for (int twice = 0; twice < 2; ++twice) {
            pending.clear();
            log_throttle::throttle_line(state, &sink, 2, "Localisation.cpp", 7, texts[i], 0,
                                        settings, pending);
        }
    }
    const double all_ms = (now_ns() - start) / 1e6;
    for (int i = 16000; i < 16383; ++i) {
        for (int twice = 0; twice < 2; ++twice) {
            pending.clear();
            log_throttle::throttle_line(state, &sink, 2, "Localisation.cpp", 7, texts[i], 0,
                                        settings, pending);
        }
    }
    constexpr int kNew = 20000;
    const double new_start = now_ns();
    for (int i = 0; i < kNew; ++i) {
        pending.clear();
        log_throttle::throttle_line(state, &sink, 2, "Localisation.cpp", 8,
                                    texts[static_cast<size_t>(i) % texts.size()], 0, settings,
                                    pending);
    }
    const double per_new_us = (now_ns() - new_start) / 1e3 / kNew;
    std::printf("16000 messages throttled:             %7.1f ms in all\n", all_ms);
    std::printf("new message, map full of throttled:   %7.2f us per line\n", per_new_us);
}

}  // namespace

int main() {
    Sink error_log(
        "C:/Users/player/Documents/Paradox Interactive/Europa Universalis IV/logs/"
        "error.log");
    Sink game_log(
        "C:/Users/player/Documents/Paradox Interactive/Europa Universalis IV/logs/"
        "game.log");
    const auto one = messages_of(1,
                                 "Unknown trigger type: has_dlc_expansion, near line: 14 in "
                                 "file: events/Flavor_SWE.txt");
    const auto many = messages_of(1000, "Missing localisation key: flavor_swe.");

    fresh_state(10, false);
    const double unthrottled_log = per_line(game_log, one, kLines);
    fresh_state(1'000'000'000, false);
    per_line(error_log, many, 1000);  // the keys made
    const double written = per_line(error_log, many, kLines);
    fresh_state(10, false);
    per_line(error_log, one, 11);  // throttled from now on
    const double counted = per_line(error_log, one, kLines);
    fresh_state(10, true);
    per_line(error_log, one, 11);
    const double counted_with_table = per_line(error_log, one, kLines);

    fresh_state(10, true);
    per_line(error_log, one, 11);
    double threads[2] = {};
    std::vector<std::thread> loggers;
    for (double& result : threads) {
        loggers.emplace_back([&] { result = per_line(error_log, one, kLines / 2); });
    }
    for (std::thread& logger : loggers) logger.join();

    std::printf("log not throttled (game.log):         %7.1f ns per line\n", unthrottled_log);
    std::printf("written (1000 messages in turn):      %7.1f ns per line\n", written);
    std::printf("counted only (throttled):             %7.1f ns per line\n", counted);
    std::printf("counted only, message table counting: %7.1f ns per line\n", counted_with_table);
    std::printf("counted only, table, 2 threads:       %7.1f ns per line per thread\n",
                (threads[0] + threads[1]) / 2);
    throttled_many();
    return g_game_lines > 0 ? 0 : 1;
}
