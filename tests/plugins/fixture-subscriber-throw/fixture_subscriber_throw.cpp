// Subscribes to the loader's trevn.plugins_loaded and to the game's frames with a callback
// that lets a C++ exception leave it, each followed by one that would log: the publish ends
// at the throw, and the loader's own work and the game go on.
#include <stdexcept>

#include "../fixture.h"

namespace {

void throws(const char* event, const void*, void*) {
    throw std::runtime_error(event);
}

void after_it(const char* event, const void*, void*) {
    say("the subscriber after the throwing one got %s", event);
}

}  // namespace

extern "C" FIXTURE_EXPORT TrevnResult trevn_plugin_load(const TrevnHost* host, TrevnPlugin* self) {
    keep(host, self);
    for (const char* event : {"trevn.plugins_loaded", "trevn-game.frame"}) {
        host->subscribe(self, event, throws, nullptr);
        host->subscribe(self, event, after_it, nullptr);
    }
    return TREVN_OK;
}
