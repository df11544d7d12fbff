#pragma once
// TrevnPlugin: the handle with which a plugin, and each of its modules that is on at this
// start, calls the host table. Plugins see only an opaque pointer.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "trevn/trevn.h"

namespace trevn {

class ChangeRegistry;
class ServiceRegistry;
struct LoadedPlugin;
struct ModuleDecl;

// What the host table's operations work on, the same for every handle of the process.
struct HostContext {
    ChangeRegistry* registry = nullptr;
    ServiceRegistry* services = nullptr;
    HMODULE game_module = nullptr;
};

// Whether the pointer is one of the handles of a live plugin manager. It never reads through
// the pointer, so anything a plugin passes answers without a fault; no lock is taken.
bool is_live_handle(const TrevnPlugin* handle);

// A plugin manager makes its handles live when it is built and dead again when it goes.
void make_handles_live(const std::vector<const TrevnPlugin*>& handles);
void make_handles_dead(const std::vector<const TrevnPlugin*>& handles);

}  // namespace trevn

struct TrevnPlugin {
    trevn::HostContext* context = nullptr;
    trevn::LoadedPlugin* record = nullptr;      // a module's handle points to its plugin's record
    uint32_t owner = 0;                         // change owner in the change registry
    std::string id;                             // the plugin id, or the module key
    const trevn::ModuleDecl* module = nullptr;  // null for the plugin's own handle
    bool affects_gameplay = false;
    // True while the plugin's trevn_plugin_load runs; only the plugin's own handle carries
    // it. Written by exchange, since threads the plugin starts may read it at once.
    std::atomic<bool> in_load{false};
};
