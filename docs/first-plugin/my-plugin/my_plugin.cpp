// file: my-plugin/my_plugin.cpp
#include <trevn/trevn.hpp>

#include <atomic>

#include "settings.gen.hpp"
#include "symbols.gen.hpp"

namespace {

// Kept at namespace scope because the detour still reads it after load has returned.
trevn::Hook g_frame_hook;
std::atomic<int> g_frames{0};

// Runs in place of the game's frame function, then calls it.
int frame_detour(int frame) {
    g_frames.fetch_add(1);
    // Calling the game's function at its own address would enter this detour again; the cast must
    // match the signature of the hooked function.
    return reinterpret_cast<int (*)(int)>(g_frame_hook.original)(frame);
}

class MyPlugin : public trevn::Plugin {
public:
    void load(trevn::Host& host) override {
        host.log(TREVN_LOG_INFO, "{} from my plugin in C++", cfg::greeting.get());
        host.hook_function(g_frame_hook, sym::frame, frame_detour);
        // The lambda captures nothing, so it makes its own Host and reads the count from the
        // global.
        host.subscribe(TREVN_PLUGINS_LOADED_EVENT, [](const void*) {
            trevn::Host{}.log(TREVN_LOG_INFO, "every plugin is loaded; {} frame(s) so far",
                              g_frames.load());
        });
    }
};

}  // namespace

TREVN_PLUGIN(MyPlugin)
