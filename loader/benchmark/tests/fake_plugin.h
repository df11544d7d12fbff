#pragma once
// A plugin's own handle made in the test, live for the service as a plugin manager's are.
#include <memory>
#include <string>

#include "loader/plugin_manager.h"

namespace trevn::test {

struct FakePlugin {
    LoadedPlugin record;
    explicit FakePlugin(const std::string& id) {
        record.handle = std::make_unique<TrevnPlugin>();
        record.handle->record = &record;
        record.handle->id = id;
        make_handles_live({handle()});
    }
    ~FakePlugin() { make_handles_dead({handle()}); }
    FakePlugin(const FakePlugin&) = delete;
    FakePlugin& operator=(const FakePlugin&) = delete;
    TrevnPlugin* handle() const { return record.handle.get(); }
    // As while its trevn_plugin_load runs.
    void loading(bool running) const { handle()->in_load.store(running); }
};

}  // namespace trevn::test
