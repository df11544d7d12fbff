#pragma once
// A game for plugins inside the test program: code standing in for the game image with a
// frame function, the change registry over it, the services, the host table, and the
// loader's log written to a file the tests read back.
#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "loader/changes/tests/game_fixture.h"
#include "loader/host_table.h"
#include "loader/plugin_manager.h"
#include "loader/services.h"
#include "loader/session_gate.h"
#include "loader/tests/test_support.h"

namespace trevn::test {

// The lines the loader logs from here on (at every level), without their time column.
class LogCapture {
public:
    LogCapture();
    std::vector<std::string> entries() const;
    // The entries whose source is one of these ("[id]" after the level word).
    std::vector<std::string> entries_of(const std::vector<std::string>& sources) const;
    bool has(std::string_view entry) const;

private:
    uint64_t start_ = 0;
};

// The folder of a fixture plugin as the build made it.
std::filesystem::path built_fixture(const std::string& id);

// The frame function the image holds: int frame(int n) answers n.
inline constexpr size_t kFrameOffset = 0x100;
// A second function, for the loader's own change.
inline constexpr size_t kOtherOffset = 0x200;

struct PluginWorld {
    testing::GameFixture game;
    ServiceRegistry services;
    // Its lines go to the loader's log, as start-up's do.
    SessionGate gate;
    HostContext context;
    TrevnGameInfo info{};
    TrevnHost host{};
    TempFolder plugins;  // copies of fixture folders, one per entry

    PluginWorld();
    // Frees the plugins' DLLs, which stay loaded after their manager has gone as in the game,
    // so that their folder can be removed.
    ~PluginWorld();
    PluginWorld(const PluginWorld&) = delete;
    PluginWorld& operator=(const PluginWorld&) = delete;

    // Calls the image's frame function (through whatever hooks it).
    int frame(int n) const;
    // The frame function as a plugin's symbols.toml declares it.
    ResolvedSymbol frame_symbol() const;
    // A copy of a built fixture as the entry of a plugin to load; a fixture with a symbols
    // file gets the frame symbol.
    PluginLoadEntry entry(const std::string& id, const std::string& folder_name = "");
    std::unique_ptr<PluginManager> manager(std::vector<PluginLoadEntry> load,
                                           std::vector<PluginOtherEntry> other = {});
};

// The record of an id, which must exist.
LoadedPlugin& record_of(const PluginManager& manager, const std::string& id);

}  // namespace trevn::test
