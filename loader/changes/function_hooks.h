#pragma once
// Function hooks and mid hooks share inline sites; their operations are members of
// ChangeRegistry. This is the part the other inline kinds reuse.
#include <string>

#include "loader/changes/change_records.h"
#include "loader/hooks/inline_hook.h"

namespace trevn {

// The text and status for an error of the hook engine. The texts name SafetyHook, whose error
// types (0 to 6, in its order) the engine keeps, so that the numbers in them mean the same.
ChangeStatus hook_error_text(const hooks::HookError& error, std::string& text);

}  // namespace trevn
