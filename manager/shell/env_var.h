#pragma once
#include <string>

namespace trevn::manager {

// The value of an environment variable; empty when it is not set, is empty, or has 512
// characters or more.
std::wstring env_var(const wchar_t* name);

}  // namespace trevn::manager
