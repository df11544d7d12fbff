#pragma once
#include <windows.h>

#include <string>

#include "core/base/unique_handle.h"

namespace trevn::test {

// Starts this test program again as a child process that runs only the named test (for work
// that must happen in another process). The child gets this process's environment without
// the sharding of this run, so the test runs there whichever shard started it. The handle
// of the child process, or none.
inline UniqueHandle start_child_test(const std::wstring& test_name) {
    wchar_t exe[MAX_PATH * 2] = {};
    const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH * 2);
    if (length == 0 || length >= MAX_PATH * 2) return {};
    const wchar_t* const sharding[] = {L"GTEST_TOTAL_SHARDS", L"GTEST_SHARD_INDEX"};
    std::wstring saved[2];
    bool had[2] = {};
    for (int i = 0; i < 2; ++i) {
        wchar_t value[64] = {};
        const DWORD size = GetEnvironmentVariableW(sharding[i], value, 64);
        had[i] = size > 0 && size < 64;
        if (had[i]) saved[i] = value;
        SetEnvironmentVariableW(sharding[i], nullptr);
    }
    std::wstring command = L"\"" + std::wstring(exe) + L"\" --gtest_filter=" + test_name;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(exe, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                        nullptr, &startup, &process);
    for (int i = 0; i < 2; ++i) {
        if (had[i]) SetEnvironmentVariableW(sharding[i], saved[i].c_str());
    }
    if (!started) return {};
    CloseHandle(process.hThread);
    return UniqueHandle(process.hProcess);
}

}  // namespace trevn::test
