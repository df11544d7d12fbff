// An early plugin on the C++ SDK that places a hook on the game's frame function and then
// throws from its load: the SDK reports the failure and the loader takes the hook out.
#include <trevn/trevn.hpp>

#include <stdexcept>

#include "../frame_symbol.hpp"

namespace {

trevn::Hook g_frame_hook;

int frame_detour(int frame) {
    trevn::Host{}.log(TREVN_LOG_INFO, "frame {}: the hook of a failed load still runs", frame);
    return reinterpret_cast<int (*)(int)>(g_frame_hook.original)(frame);
}

class FixtureSdkThrow : public trevn::Plugin {
public:
    void load(trevn::Host& host) override {
        host.hook_function(g_frame_hook, sym::frame, frame_detour);
        throw std::runtime_error("the frame is hooked, but the rest cannot start");
    }
};

}  // namespace

TREVN_PLUGIN(FixtureSdkThrow)
