#pragma once
// The double's own file, its folder, and the loader's log in that folder's trevn\.
#include <string>

namespace trevn::standin {

// The path of the running double (eu4.exe of a test's game folder).
std::wstring own_path();
// The folder of the running double, without a separator at its end.
std::wstring own_folder();
// The loader's log as it is now (its first MiB); false when there is none.
bool read_loader_log(std::string& text);

}  // namespace trevn::standin
