#pragma once
#include <string>

namespace trevn {

// The full path of the running program, whatever its length (a game installed deep in a
// library folder has a path longer than MAX_PATH); empty when it cannot be had.
std::wstring executable_path();

}  // namespace trevn
