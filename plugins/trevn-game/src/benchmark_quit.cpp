/*
 * Ends a benchmark run by queueing an SDL quit event. subscribe_benchmark_quit stores the SDL
 * addresses at load and subscribes when the start is armed; the event's handler then queues
 * push_quit_event, which checks those addresses again before it calls SDL.
 */
#include "benchmark_quit.h"

#include <cstring>

#include "game_memory.h"
#include "game_plugin.h"
#include "game_service.h"
#include "game_symbols.hpp"
#include "world_memory.h"

namespace trevn_game {
namespace {

constexpr uint32_t kSdlQuit = 0x100;
constexpr size_t kSdlEventSize = 56;

void on_benchmark_quit() {
    // The loader may publish from its watcher thread; SDL's queue is the main thread's.
    const TrevnResult queued = game_api().run_on_main_thread(push_quit_event, nullptr);
    if (queued != TREVN_OK) {
        trevn::Host{}.log(TREVN_LOG_WARNING,
                          "benchmark start: the quit could not be queued (result {}); the game "
                          "runs on",
                          queued);
    }
}

}  // namespace

const TrevnBenchmarkApi* benchmark_service(const trevn::Host& host) {
    const auto* table =
        static_cast<const TrevnBenchmarkApi*>(host.get_service(TREVN_BENCHMARK_SERVICE, 1));
    // The size is checked before a caller may use a slot; a shorter table counts as no service.
    return table != nullptr && table->size >= TREVN_BENCHMARK_API_SIZE ? table : nullptr;
}

void subscribe_benchmark_quit(trevn::Host& host) {
    SdlQuit& sdl = game_plugin().sdl;
    // Without both symbols the addresses stay 0, and push_quit_event cannot get as far as the
    // push.
    if (host.has(sym::sdl_dynapi_init) && host.has(sym::sdl_push_event)) {
        const uintptr_t base = game_plugin().layout.image_base;
        sdl.push_event = base + host.symbol_value(sym::sdl_dynapi_init, "push_event");
        sdl.push_event_slot = base + host.symbol_value(sym::sdl_dynapi_init, "push_event_slot");
        sdl.sdl_push_event = reinterpret_cast<uintptr_t>(host.address_of(sym::sdl_push_event));
    }
    const TrevnBenchmarkApi* benchmark = benchmark_service(host);
    // Tested after the addresses are stored, so an unarmed start has them as well but no
    // subscription.
    if (benchmark == nullptr || benchmark->armed(host.handle()) == 0) return;
    host.subscribe(TREVN_BENCHMARK_QUIT_EVENT, [](const void*) { on_benchmark_quit(); });
    host.log(TREVN_LOG_INFO,
             "benchmark start: the game quits after ready once every participant is done");
}

void push_quit_event(void*) {
    GamePlugin& plugin = game_plugin();
    trevn::Host host{};
    const SdlQuit& sdl = plugin.sdl;
    uintptr_t in_slot = 0;
    const bool read = sdl.push_event_slot != 0 && read_value(sdl.push_event_slot, in_slot);
    // Throws Error 2 when the build lacks the function: the queue counts a failed item.
    const auto push = reinterpret_cast<int32_t (*)(void*)>(host.address_of(sym::sdl_push_event));
    // The function is called directly, not through the slot, so the slot's present content must
    // equal both the declared address and the resolved function. A slot that was redirected since
    // load fails the comparison.
    if (!read || in_slot != sdl.push_event || in_slot != reinterpret_cast<uintptr_t>(push)) {
        host.log(TREVN_LOG_WARNING,
                 "benchmark start: SDL's SDL_PushEvent slot points elsewhere; not quitting");
        return;
    }
    // SDL reads the event type from the first four bytes; the rest of the event stays zero.
    alignas(8) uint8_t event[kSdlEventSize] = {};
    std::memcpy(event, &kSdlQuit, sizeof kSdlQuit);
    int32_t result = 0;
    auto call = [&] { result = push(event); };
    read_guarded(call);
    host.log(TREVN_LOG_INFO, "benchmark start: SDL_QUIT pushed (frame {}, result {})",
             plugin.frame.last_frame_count.load(), result);
}

}  // namespace trevn_game
