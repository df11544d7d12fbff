// Nanoseconds per publish of an event with one subscriber that does nothing: straight through
// the services registry, and as a plugin publishes it through the host table (handle check,
// the event name read under the guard, the exception guard). The game plugin publishes its
// per-frame events this way. Not a test: run it by hand under Wine.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "loader/changes/change_registry.h"
#include "loader/host_table.h"
#include "loader/plugin_manager.h"
#include "loader/services.h"
#include "loader/session_gate.h"

namespace {

constexpr int kPublishes = 2'000'000;

void on_tick(const char*, const void*, void* context) {
    auto* ticks = static_cast<volatile uint64_t*>(context);
    *ticks = *ticks + 1;
}

template <class Publish>
double nanoseconds_per_publish(Publish publish) {
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (int i = 0; i < kPublishes; ++i) publish();
    QueryPerformanceCounter(&end);
    return (end.QuadPart - start.QuadPart) * 1e9 / frequency.QuadPart / kPublishes;
}

}  // namespace

int main() {
    const auto* image = reinterpret_cast<const uint8_t*>(GetModuleHandleW(nullptr));
    trevn::ChangeRegistry registry(reinterpret_cast<uint64_t>(image), 0x1000);
    trevn::ServiceRegistry services;
    trevn::SessionGate gate(registry, services, {}, {},
                            [](TrevnLogLevel, const std::string&, const std::string&) {});
    trevn::HostContext context{&registry, &services, GetModuleHandleW(nullptr)};
    TrevnGameInfo info{};
    info.size = sizeof info;
    TrevnHost host{};
    trevn::init_host_table(host, &info);
    std::vector<trevn::PluginLoadEntry> load(1);
    load[0].manifest.id = "bench";
    trevn::PluginManager manager(std::move(load), {}, context, gate, &host);
    TrevnPlugin* self = manager.find("bench")->handle.get();

    volatile uint64_t ticks = 0;
    if (host.subscribe(self, "bench.tick", on_tick, const_cast<uint64_t*>(&ticks)) != TREVN_OK)
        return 1;
    const uint64_t payload[2] = {sizeof payload, 0};
    std::printf("services registry:  %7.1f ns per publish\n",
                nanoseconds_per_publish([&] { services.publish("bench.tick", payload); }));
    std::printf("through the host:   %7.1f ns per publish\n",
                nanoseconds_per_publish([&] { host.publish(self, "bench.tick", payload); }));
    return ticks == 2ull * kPublishes ? 0 : 1;
}
