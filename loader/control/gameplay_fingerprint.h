#pragma once
// What players compare before a multiplayer game: a short fingerprint of the gameplay
// changes active in a game, one line per plugin or module with its version and the values
// of its gameplay settings.
#include <string>
#include <vector>

#include "loader/plugin_manager.h"

namespace trevn {

// "<id> <version>", then each gameplay setting in effect as "<name>=<value>", in byte order,
// after a space. For a module: its key, the plugin's version and the module's settings.
std::string gameplay_line(const LoadedPlugin& record, const std::string& version,
                          const ModuleEntry* module);

// The first 16 hexadecimal digits of the SHA-256 of the lines sorted by bytes, each followed
// by a line feed, as four groups of four joined by "-"; "" for no lines.
std::string list_fingerprint(std::vector<std::string> lines);

}  // namespace trevn
