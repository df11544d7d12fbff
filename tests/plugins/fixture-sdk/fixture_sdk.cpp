// An early plugin on the C++ SDK: a hook object on the game's frame function whose detour
// logs each frame, a hook object on a function of its own DLL placed by address, and a
// subscription to the loader's trevn.plugins_loaded.
#include <trevn/trevn.hpp>

#include <atomic>

#include "../frame_symbol.hpp"

namespace {

trevn::Hook g_frame_hook;
trevn::Hook g_twice_hook;
std::atomic<int> g_frames{0};

int frame_detour(int frame) {
    g_frames.fetch_add(1);
    trevn::Host{}.log(TREVN_LOG_INFO, "frame {} through the hook object", frame);
    return reinterpret_cast<int (*)(int)>(g_frame_hook.original)(frame);
}

// Long enough to take a hook; called through a volatile pointer so that no call is inlined.
__attribute__((noinline)) int twice(int value) {
    volatile int work = value;
    for (int i = 0; i < 100; ++i) work = work + 1;
    return value * 2;
}
int (*volatile g_twice)(int) = twice;

int twice_detour(int value) {
    return reinterpret_cast<int (*)(int)>(g_twice_hook.original)(value) + 1;
}

class FixtureSdk : public trevn::Plugin {
public:
    void load(trevn::Host& host) override {
        host.hook_function(g_frame_hook, sym::frame, frame_detour);
        host.hook_function_at(g_twice_hook, reinterpret_cast<void*>(g_twice), twice_detour,
                              "twice");
        host.subscribe("trevn.plugins_loaded", [](const void*) {
            trevn::Host host;
            host.log(TREVN_LOG_INFO, "trevn.plugins_loaded after {} frame(s)", g_frames.load());
            host.log(TREVN_LOG_INFO, "twice(21) = {} through hook_function_at", g_twice(21));
        });
        host.log(TREVN_LOG_INFO, "hooked {} (change {})", sym::frame.symbol_name,
                 g_frame_hook.change.load());
    }
};

}  // namespace

TREVN_PLUGIN(FixtureSdk)
