#pragma once
#include <string>
#include <vector>

namespace trevn::tool {

// trevn gen [--lang c|cpp|rust|rust-sdk]... [--out <folder>] <plugin folder>
// Writes the declarations of the plugin's symbols.toml and settings.toml. Answers the exit
// code: 0 written, 1 a file of the plugin is refused (nothing is written), 2 bad arguments.
int run_gen(const std::vector<std::wstring>& arguments);

}  // namespace trevn::tool
