#pragma once
// The end of a start that waits (--until, --until-loaded, --until-file) while a plugin's load
// never returns, however early. An early plugin loads on the game's main thread at its entry
// point, before any code of the double's own runs, and a main-phase plugin's load that never
// returns keeps the loader from ever being done: so a thread that Windows starts while it loads
// the double (from its TLS callback, which runs before the entry point) watches the loader.
// Once the loader has been in one plugin's load for kStuckLoadMs, it says what the start
// waited for, names the plugin and ends the process with exit code 1. A DLL whose DllMain
// never returns is beyond it: it holds the system's loader lock, which the watch needs to look
// (asking for a module's name or handle takes it).
#include <string>

#include <windows.h>

#include "tests/standin/double_log_reader.h"

namespace trevn::standin {

// How long one plugin's load may take before the start gives up on it: the loader itself gives
// its main phase 30 s after the game is ready before it calls a start's plugins still loading
// (its benchmark's wait).
inline constexpr ULONGLONG kStuckLoadMs = 30000;

// The plugin the loader is loading now, as "<id> <version>" in the log's writing: the plugin
// whose DLL is in the process while the log has no outcome of its load ("<id> <version>:
// loaded" or its failure), named from the plugin.toml beside the DLL as the loader reads it
// (double_manifest_label.h). The loader loads one plugin at a time, and a DLL whose load
// failed before it was loaded is not in the process; the last such DLL loaded wins. Empty
// when there is none.
std::string plugin_being_loaded(const LogReader& log);

// Called by the main thread once it is done waiting (whatever came of it): true when the start
// is its to end; false when the watchdog is ending it already, and then the caller must not go
// on.
bool main_ends_the_start();

}  // namespace trevn::standin
