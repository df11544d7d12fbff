#pragma once
#include <string_view>

namespace trevn::manager {

// Whether a process whose executable has this file name (compared without regard to case)
// is in the system's process list now; false when the list cannot be taken.
bool process_running(std::wstring_view exe_name);

}  // namespace trevn::manager
