#pragma once
// The checks of a plugin's symbols that need the game executable beyond the core's
// verification, and the writing of symbols.lock.
#include <filesystem>
#include <string>

#include "core/image/game_image.h"
#include "core/image/symbols_toml.h"
#include "core/plan/plugin_folder.h"
#include "manager/cli/check_report.h"

namespace trevn::cli {

// Run when symbols.toml was read and the folder was read against `image`: records the code
// ranges and absent symbols, checks that hooked code is whole instructions and that `resume`
// targets lie in code, and, with `write_lock` and the executable's build selected in
// symbols.toml, writes symbols.lock (a stop is written into the report).
void verify_symbols_and_write_lock(const CheckOptions& options, const SymbolsFile& symbols,
                                   const PluginEntry& entry, const GameImage& image,
                                   const std::string& symbols_path_text, CheckReport& report);

// True when no problem of the folder reading names symbols.toml.
bool symbols_file_clean(const PluginEntry& entry, const std::filesystem::path& folder,
                        const std::string& symbols_path_text);

}  // namespace trevn::cli
