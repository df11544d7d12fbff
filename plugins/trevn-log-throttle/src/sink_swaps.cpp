#include "sink_swaps.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace log_throttle {
namespace {

using SinkDestroyFn = void* (*)(void* sink, uint32_t flags);
using trevn::kit::GameString;

constexpr std::string_view kCallStack = "CALL_STACK";

// The game's function that a swap keeps. The loader may rewrite the cell while the swap lives
// (another plugin's swap of the same slot), so it is read atomically.
template <class Fn>
Fn game_function(const trevn::PointerSwap& swap) {
    void* previous =
        std::atomic_ref<void*>(const_cast<void*&>(swap.previous)).load(std::memory_order_acquire);
    return reinterpret_cast<Fn>(previous);
}

// Everything of a line before the game's write: the throttle's answer, the pending lines
// written, the message table counted. 0 when the game is to write the line itself. Holds no
// object past its return, so that the game's write runs in a frame of ours without any.
int32_t throttle_and_report(PluginState& state, void* sink, int32_t channel, std::string_view path,
                            std::string_view source, int32_t line, std::string_view message,
                            SinkWriteFn game_write) {
    const ThrottleSettings settings{
        state.repeats.load(std::memory_order_relaxed),
        static_cast<uint64_t>(state.report_seconds.load(std::memory_order_relaxed)) * 1000,
        state.full_log.load(std::memory_order_relaxed)};
    const uint64_t now = GetTickCount64();
    const std::string_view log_name = file_name_of(path);
    int32_t answer = 0;
    std::vector<PendingLine> pending;
    try {
        answer = throttle_line(state.throttle, sink, channel, source, line, message, now, settings,
                               pending);
    } catch (...) {
        answer = 0;
    }
    try {
        write_pending(state.throttle, pending, log_name, game_write, trevn::Host{});
    } catch (...) {
    }
    if (state.messages.counting()) {
        try {
            state.messages.add_line(log_name, source, line, message, answer == 1);
        } catch (...) {
        }
    }
    return answer;
}

// The closing reports of a selected log and its summary in trevn.log.
void report_closing_log(PluginState& state, void* sink) {
    try {
        const std::string_view path = sink_path(state, sink);
        if (!state.selection.matches(path)) return;
        std::vector<PendingLine> pending;
        const SinkCounts counts = final_report(state.throttle, sink, GetTickCount64(), pending);
        const std::string_view log_name = file_name_of(path);
        write_pending(state.throttle, pending, log_name,
                      game_function<SinkWriteFn>(state.write_swap), trevn::Host{});
        if (counts.lines != 0) {
            trevn::Host{}.log(
                TREVN_LOG_INFO, "{}: {} lines, {} written, {} counted (repeating messages: {})",
                log_name, counts.lines, counts.written, counts.counted, counts.repeating);
        }
    } catch (...) {
    }
}

}  // namespace

std::string_view sink_path(const PluginState& state, const void* sink) {
    const auto* bytes = static_cast<const unsigned char*>(sink);
    const unsigned char* file = nullptr;
    std::memcpy(&file, bytes + state.file_offset, sizeof file);
    if (file == nullptr) return {};
    return trevn::kit::game_string_view(file + state.path_offset);
}

extern "C" void sink_write(void* sink, int32_t channel, const GameString* file, int32_t line,
                           const GameString* message) {
    PluginState& state = plugin_state();
    const auto game_write = game_function<SinkWriteFn>(state.write_swap);
    if (game_write == nullptr) return;
    if (file != nullptr && message != nullptr) {
        const std::string_view text = trevn::kit::game_string_view(message);
        const std::string_view path = sink_path(state, sink);
        if (text != kCallStack && state.selection.matches(path) &&
            throttle_and_report(state, sink, channel, path, trevn::kit::game_string_view(file),
                                line, text, game_write) == 1) {
            return;
        }
    }
    game_write(sink, channel, file, line, message);
}

extern "C" void* sink_destroy(void* sink, uint32_t flags) {
    PluginState& state = plugin_state();
    report_closing_log(state, sink);
    const auto game_destroy = game_function<SinkDestroyFn>(state.destroy_swap);
    return game_destroy != nullptr ? game_destroy(sink, flags) : nullptr;
}

}  // namespace log_throttle
