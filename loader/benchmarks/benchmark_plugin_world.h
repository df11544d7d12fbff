#pragma once
// What the loader's by-hand benchmarks of plugin calls share: the time per call of a body, and
// one plugin of a plugin manager over this program's own image, whose handle calls the loader
// as a plugin's does.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "loader/changes/change_registry.h"
#include "loader/host_table.h"
#include "loader/plugin_manager.h"
#include "loader/services.h"
#include "loader/session_gate.h"

namespace trevn::bench {

// Nanoseconds per call of `call`, over `calls` calls.
template <class Call>
double nanoseconds_per_call(int calls, Call call) {
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (int i = 0; i < calls; ++i) call();
    QueryPerformanceCounter(&end);
    return (end.QuadPart - start.QuadPart) * 1e9 / frequency.QuadPart / calls;
}

struct PluginWorld {
    ChangeRegistry registry{reinterpret_cast<uint64_t>(GetModuleHandleW(nullptr)), 0x1000};
    ServiceRegistry services;
    SessionGate gate{
        registry, services, {}, {}, [](TrevnLogLevel, const std::string&, const std::string&) {}};
    HostContext context{&registry, &services, GetModuleHandleW(nullptr)};
    TrevnGameInfo info{};
    TrevnHost host{};
    std::unique_ptr<PluginManager> manager;
    TrevnPlugin* self = nullptr;

    explicit PluginWorld(const std::string& id) {
        info.size = sizeof info;
        init_host_table(host, &info);
        std::vector<PluginLoadEntry> load(1);
        load[0].manifest.id = id;
        manager = std::make_unique<PluginManager>(std::move(load), std::vector<PluginOtherEntry>{},
                                                  context, gate, &host);
        self = manager->find(id)->handle.get();
    }
    PluginWorld(const PluginWorld&) = delete;
    PluginWorld& operator=(const PluginWorld&) = delete;
};

}  // namespace trevn::bench
