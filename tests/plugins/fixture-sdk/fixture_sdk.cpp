// An early plugin on the C++ SDK: a hook object on the game's frame function whose detour
// logs each frame, and a subscription to the loader's trevn.plugins_loaded.
#include <trevn/trevn.hpp>

#include <atomic>

#include "../frame_symbol.hpp"

namespace {

trevn::Hook g_frame_hook;
std::atomic<int> g_frames{0};

int frame_detour(int frame) {
    g_frames.fetch_add(1);
    trevn::Host{}.log(TREVN_LOG_INFO, "frame {} through the hook object", frame);
    return reinterpret_cast<int (*)(int)>(g_frame_hook.original)(frame);
}

class FixtureSdk : public trevn::Plugin {
public:
    void load(trevn::Host& host) override {
        host.hook_function(g_frame_hook, sym::frame, frame_detour);
        host.subscribe("trevn.plugins_loaded", [](const void*) {
            trevn::Host{}.log(TREVN_LOG_INFO, "trevn.plugins_loaded after {} frame(s)",
                              g_frames.load());
        });
        host.log(TREVN_LOG_INFO, "hooked {} (change {})", sym::frame.symbol_name,
                 g_frame_hook.change.load());
    }
};

}  // namespace

TREVN_PLUGIN(FixtureSdk)
