// Hooks the frame, offers a service and subscribes to an event, then lets a C++ exception
// of its own runtime leave its load: the loader must take all of it back.
#include <stdexcept>

#include "../fixture.h"

namespace {

int (*original_frame)(int);

int frame_detour(int frame) {
    say("fixture-throw's frame detour ran");
    return original_frame(frame);
}

void on_event(const char* event, const void*, void*) {
    say("fixture-throw got %s", event);
}

const uint64_t kTable[2] = {sizeof kTable, 0};

}  // namespace

extern "C" FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    host->hook_function(self, FRAME_SYMBOL, reinterpret_cast<void*>(frame_detour),
                        reinterpret_cast<void**>(&original_frame), nullptr);
    host->register_service(self, "fixture-throw.api", 1, kTable);
    host->subscribe(self, "fixture-throw.ping", on_event, nullptr);
    throw std::runtime_error("fixture-throw gives up");
}
