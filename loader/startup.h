#pragma once
// Start-up: everything the loader does on the game's main thread before the game's own
// code runs, and the one process-wide state record that later stages read.
#include <windows.h>

#include <cstdint>
#include <string>

#include "core/image/build_identity.h"

namespace trevn {

inline constexpr const char* kLoaderVersion = "1.27.0";
inline constexpr uint32_t kPluginInterfaceVersion = 2;

struct LoaderState {
    std::wstring game_folder;                 // the folder of eu4.exe
    std::wstring loader_folder;               // game folder joined with "trevn"
    std::wstring executable_path;             // of the game module
    std::string executable_name;              // file name of the executable path
    ImageIdentity identity;                   // the game image's header fields
    const KnownBuild* known_build = nullptr;  // the known build the identity matches, or null
    bool profile = false;                     // profile = true in trevn.toml
    int64_t start_counter = 0;                // performance counter, first thing in start-up
    int64_t counter_frequency = 0;
    uint64_t start_time = 0;  // FILETIME, right after the counter
    uint64_t start_ticks64 = 0;
    uint32_t start_ticks32 = 0;
};

// The state of this process; null until start-up has begun (and for good when it never
// ran). Never freed.
LoaderState* loader_state();

// Runs start-up for the game in this folder and catches every exception, logging it; the
// game's own entry runs afterwards whatever happened here.
void startup(const std::wstring& game_folder);
// The sequence itself; may throw.
void startup_impl(const std::wstring& game_folder);

// The build line of the log: "game build: " + the known build id or "unknown" + the four
// header fields.
std::string game_build_line(const ImageIdentity& identity, const KnownBuild* known_build);

// Milliseconds since start-up began, and their text ("12.3 ms").
double ms_since_start();
std::string ms_text();

}  // namespace trevn
