/*
 * Looks up each version function by name in one loaded module, calls it, and turns the outcome
 * into one text line. run_version_calls starts with the size queries, whose size_w sizes the
 * buffers of the info reads, and ends with the value queries, which parse the last version block
 * that was read. Between them come the find, install and language calls, which depend on neither.
 * digest_of turns output buffers into hex text, so binary answers can be compared as lines. A
 * function that cannot be found still gets its line, so lines of two runs match by position.
 */
#pragma once
// One call of each of the 17 version-library functions through a given module, with the
// answers as text lines. The stand-in game runs it through the loader's forwarders and the
// loader's tests run it on the system library itself; the lines must be equal.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace trevn::standin {

// Returns the hash as 16 lower-case hex digits, padded with zeros, so digests have equal length.
// With size 0 the data pointer is never read and the result is the start value.
inline std::string digest_of(const void* data, size_t size) {
    uint64_t hash = 1469598103934665603ull;  // FNV-1a
    // Unsigned bytes matter here: a plain char of 0x80 could be negative and would flip the upper
    // bits of the hash when widened.
    auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    char text[32];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// `file` has a version resource; `folder` is an empty scratch folder for the install calls.
inline std::vector<std::string> run_version_calls(HMODULE module, const std::wstring& file,
                                                  const std::wstring& folder) {
    // Lines are added in call order, and each function adds exactly one whether it is found or
    // not. Keep both branches in step when adding a call, or two runs no longer line up.
    std::vector<std::string> lines;
    std::string file_a(file.begin(), file.end());  // the paths used here are ASCII
    std::string folder_a(folder.begin(), folder.end());
    auto record = [&](const char* name, uintptr_t result, const std::string& data) {
        // The last error is read before anything else here can replace it, and just for a zero
        // result. Other results print error=0, since a successful call may leave an old error code
        // behind.
        DWORD error = result == 0 ? GetLastError() : 0;
        char text[160];
        // The mask keeps the low 32 bits. These functions return 32-bit values but are called as
        // if they returned a pointer-sized one, and on x64 the upper half of that register is not
        // defined.
        std::snprintf(text, sizeof text, "%s result=%llu error=%lu", name,
                      static_cast<unsigned long long>(result & 0xFFFFFFFF), error);
        lines.push_back(text + (data.empty() ? std::string() : " data=" + data));
    };
    auto proc = [&](const char* name) {
        return reinterpret_cast<void*>(GetProcAddress(module, name));
    };
    // A function the library lacks answers as a forwarder does: 0 and error 127.
    auto missing = [&](const char* name) {
        // Set directly before record, which picks it up through GetLastError because the result is
        // 0. The line then ends in "result=0 error=127".
        SetLastError(ERROR_PROC_NOT_FOUND);
        record(name, 0, "");
    };
    using U = uintptr_t;
    using Fn2 = U(WINAPI*)(U, U);
    using Fn3 = U(WINAPI*)(U, U, U);
    using Fn4 = U(WINAPI*)(U, U, U, U);
    using Fn5 = U(WINAPI*)(U, U, U, U, U);
    using Fn8 = U(WINAPI*)(U, U, U, U, U, U, U, U);
    // Pointers and numbers both travel as pointer-sized integers, one argument slot each, so one
    // function type per argument count serves all the calls.
    auto u = [](const void* p) { return reinterpret_cast<U>(p); };

    DWORD handle = 0;
    U size_w = 0;
    if (auto f = reinterpret_cast<Fn2>(proc("GetFileVersionInfoSizeW"))) {
        size_w = f(u(file.c_str()), u(&handle));
        record("GetFileVersionInfoSizeW", size_w, "");
    } else {
        missing("GetFileVersionInfoSizeW");
    }
    if (auto f = reinterpret_cast<Fn2>(proc("GetFileVersionInfoSizeA"))) {
        record("GetFileVersionInfoSizeA", f(u(file_a.c_str()), u(&handle)), "");
    } else {
        missing("GetFileVersionInfoSizeA");
    }
    if (auto f = reinterpret_cast<Fn3>(proc("GetFileVersionInfoSizeExW"))) {
        record("GetFileVersionInfoSizeExW", f(2, u(file.c_str()), u(&handle)), "");
    } else {
        missing("GetFileVersionInfoSizeExW");
    }
    if (auto f = reinterpret_cast<Fn3>(proc("GetFileVersionInfoSizeExA"))) {
        record("GetFileVersionInfoSizeExA", f(2, u(file_a.c_str()), u(&handle)), "");
    } else {
        missing("GetFileVersionInfoSizeExA");
    }

    // Holds the block that the value queries at the end parse. It stays all zeros if no info call
    // succeeds, so those queries still get readable memory.
    std::vector<char> info(size_w + 16);
    auto info_call = [&](const char* name, auto call) {
        // Each call gets a fresh zeroed buffer, so bytes left by an earlier function cannot make a
        // later one look right. The call is told size_w, 16 bytes less than there are.
        std::vector<char> buffer(size_w + 16);
        U result = call(buffer);
        record(name, result, result != 0 ? digest_of(buffer.data(), size_w) : "");
        // The last success wins. The calls run in the order A, ExA, ExW, W, so normally the block
        // from GetFileVersionInfoW is kept.
        if (result != 0) info = buffer;
    };
    if (auto f = reinterpret_cast<Fn4>(proc("GetFileVersionInfoA"))) {
        info_call("GetFileVersionInfoA", [&](std::vector<char>& b) {
            return f(u(file_a.c_str()), 0, size_w, u(b.data()));
        });
    } else {
        missing("GetFileVersionInfoA");
    }
    if (auto f = reinterpret_cast<Fn4>(proc("GetFileVersionInfoByHandle"))) {
        std::vector<char> buffer(size_w + 16);
        record("GetFileVersionInfoByHandle", f(0, 0, u(buffer.data()), size_w), "");
    } else {
        missing("GetFileVersionInfoByHandle");
    }
    if (auto f = reinterpret_cast<Fn5>(proc("GetFileVersionInfoExA"))) {
        info_call("GetFileVersionInfoExA", [&](std::vector<char>& b) {
            return f(2, u(file_a.c_str()), 0, size_w, u(b.data()));
        });
    } else {
        missing("GetFileVersionInfoExA");
    }
    if (auto f = reinterpret_cast<Fn5>(proc("GetFileVersionInfoExW"))) {
        info_call("GetFileVersionInfoExW", [&](std::vector<char>& b) {
            return f(2, u(file.c_str()), 0, size_w, u(b.data()));
        });
    } else {
        missing("GetFileVersionInfoExW");
    }
    if (auto f = reinterpret_cast<Fn4>(proc("GetFileVersionInfoW"))) {
        info_call("GetFileVersionInfoW",
                  [&](std::vector<char>& b) { return f(u(file.c_str()), 0, size_w, u(b.data())); });
    } else {
        missing("GetFileVersionInfoW");
    }

    wchar_t cur_w[MAX_PATH] = {};
    wchar_t dest_w[MAX_PATH] = {};
    UINT cur_len = MAX_PATH;
    UINT dest_len = MAX_PATH;
    if (auto f = reinterpret_cast<Fn8>(proc("VerFindFileW"))) {
        U result = f(0, u(L"trevn-absent.dll"), 0, u(folder.c_str()), u(cur_w), u(&cur_len),
                     u(dest_w), u(&dest_len));
        record("VerFindFileW", result, digest_of(dest_w, dest_len * sizeof(wchar_t)));
    } else {
        missing("VerFindFileW");
    }
    char cur_a[MAX_PATH] = {};
    char dest_a[MAX_PATH] = {};
    // Both lengths are read and written by the call, so the wide call may have changed them; they
    // must hold the buffer size again.
    cur_len = MAX_PATH;
    dest_len = MAX_PATH;
    if (auto f = reinterpret_cast<Fn8>(proc("VerFindFileA"))) {
        U result = f(0, u("trevn-absent.dll"), 0, u(folder_a.c_str()), u(cur_a), u(&cur_len),
                     u(dest_a), u(&dest_len));
        record("VerFindFileA", result, digest_of(dest_a, dest_len));
    } else {
        missing("VerFindFileA");
    }
    wchar_t tmp_w[MAX_PATH] = {};
    UINT tmp_len = MAX_PATH;
    if (auto f = reinterpret_cast<Fn8>(proc("VerInstallFileW"))) {
        U result = f(0, u(L"trevn-absent.dll"), u(L"trevn-absent.dll"), u(folder.c_str()),
                     u(folder.c_str()), u(folder.c_str()), u(tmp_w), u(&tmp_len));
        // The name written to tmp_w is left out of the line, which compares the result flags
        // alone.
        record("VerInstallFileW", result, "");
    } else {
        missing("VerInstallFileW");
    }
    char tmp_a[MAX_PATH] = {};
    tmp_len = MAX_PATH;
    if (auto f = reinterpret_cast<Fn8>(proc("VerInstallFileA"))) {
        U result = f(0, u("trevn-absent.dll"), u("trevn-absent.dll"), u(folder_a.c_str()),
                     u(folder_a.c_str()), u(folder_a.c_str()), u(tmp_a), u(&tmp_len));
        record("VerInstallFileA", result, "");
    } else {
        missing("VerInstallFileA");
    }

    wchar_t language_w[64] = {};
    if (auto f = reinterpret_cast<Fn3>(proc("VerLanguageNameW"))) {
        U result = f(0x409, u(language_w), 64);
        // Digests the whole array, 128 bytes for 64 wide characters, including the zeros after the
        // name. A write past the end of the name would therefore change the line too.
        record("VerLanguageNameW", result, digest_of(language_w, sizeof language_w));
    } else {
        missing("VerLanguageNameW");
    }
    char language_a[64] = {};
    if (auto f = reinterpret_cast<Fn3>(proc("VerLanguageNameA"))) {
        U result = f(0x407, u(language_a), 64);
        record("VerLanguageNameA", result, digest_of(language_a, sizeof language_a));
    } else {
        missing("VerLanguageNameA");
    }

    void* value = nullptr;
    UINT value_len = 0;
    if (auto f = reinterpret_cast<Fn4>(proc("VerQueryValueW"))) {
        U result = f(u(info.data()), u(L"\\"), u(&value), u(&value_len));
        // On success value points into info, so nothing is freed and info must stay unchanged
        // until the digest is made. On failure value may still be null and is not read.
        record("VerQueryValueW", result, result != 0 ? digest_of(value, value_len) : "");
    } else {
        missing("VerQueryValueW");
    }
    value = nullptr;
    value_len = 0;
    if (auto f = reinterpret_cast<Fn4>(proc("VerQueryValueA"))) {
        U result = f(u(info.data()), u("\\VarFileInfo\\Translation"), u(&value), u(&value_len));
        record("VerQueryValueA", result, result != 0 ? digest_of(value, value_len) : "");
    } else {
        missing("VerQueryValueA");
    }
    return lines;
}

}  // namespace trevn::standin
