#pragma once
// What crash reporting needs to name the places of a crashed thread's stack. It is filled at
// start-up and read at crash time, when nothing may be allocated: plain pointers and numbers.
#include <cstdint>

namespace trevn {

class ChangeRegistry;
class PluginManager;

struct CrashResolver {
    const ChangeRegistry* registry = nullptr;  // null: no frame has a region
    const PluginManager* plugins = nullptr;    // null: no frame has a plugin or a symbol
    uint64_t game_base = 0;
    uint32_t game_size = 0;
    const char* game_file = nullptr;    // the game's file name, "eu4.exe"
    const char* known_build = nullptr;  // the known build id, null for an unknown build
    uint64_t own_module_base = 0;       // the loader's own module
};

}  // namespace trevn
