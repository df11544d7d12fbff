/*
 * Registers a plugin class that counts its constructions and, when loaded, runs the callable a
 * test stored in on_load(), or nothing if it is empty.
 */
#include "sdk/tests/test_plugin.h"

namespace trevn::testing {
namespace {

int g_made = 0;

class TestPlugin : public Plugin {
public:
    TestPlugin() { ++g_made; }
    void load(Host& host) override {
        if (on_load()) on_load()(host);
    }
};

}  // namespace

std::function<void(Host&)>& on_load() {
    static std::function<void(Host&)> load;
    return load;
}

int plugins_made() {
    return g_made;
}

}  // namespace trevn::testing

TREVN_PLUGIN(trevn::testing::TestPlugin)
