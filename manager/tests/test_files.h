#pragma once
#include <windows.h>

#include <filesystem>
#include <string>

namespace trevn::test {

// A file built beside the test program.
inline std::filesystem::path beside_test_program(const wchar_t* name) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).parent_path() / name;
}

}  // namespace trevn::test
