// A sample early plugin on the C++ SDK: it loads on the game's main thread before the game's
// own code, hooks the game's frame function with a hook object and counts the frames in its
// detour, offers a greeting to other plugins, and says how many frames it had counted when
// the loader announces that every plugin is loaded.
#include <trevn/trevn.hpp>

#include <atomic>
#include <cstdint>

#include "frame_symbol.hpp"

namespace {

trevn::Hook g_frame_hook;
std::atomic<int> g_frames{0};

int frame_detour(int frame) {
    int counted = g_frames.fetch_add(1) + 1;
    trevn::Host{}.log(TREVN_LOG_INFO, "frame {}: {} frame(s) counted", frame, counted);
    return reinterpret_cast<int (*)(int)>(g_frame_hook.original)(frame);
}

// The service: a size word first, then the functions.
struct SampleGreeting {
    uint64_t size;
    const char* (*greeting)();
};

const SampleGreeting kGreeting = {sizeof(SampleGreeting),
                                  [] { return "Hello from the early phase!"; }};

class SampleEarly : public trevn::Plugin {
public:
    void load(trevn::Host& host) override {
        host.hook_function(g_frame_hook, sym::frame, frame_detour);
        host.register_service("sample-early.greeting", 1, &kGreeting);
        host.subscribe("trevn.plugins_loaded", [](const void*) {
            trevn::Host{}.log(TREVN_LOG_INFO, "saw trevn.plugins_loaded after {} frame(s)",
                              g_frames.load());
        });
        host.log(TREVN_LOG_INFO,
                 "hooked {} with a hook object; offering sample-early.greeting; waiting for "
                 "trevn.plugins_loaded",
                 sym::frame.symbol_name);
    }
};

}  // namespace

TREVN_PLUGIN(SampleEarly)
