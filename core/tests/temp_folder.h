#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/formats/files.h"

namespace trevn::test {

// A fresh folder under the system's temporary folder, removed with all it holds when the
// fixture goes. The removal never enters junctions or links that a test made inside it.
class TempFolder {
public:
    TempFolder() {
        static std::atomic<unsigned> counter{0};
        wchar_t base[MAX_PATH + 1] = {};
        const DWORD length = GetTempPathW(MAX_PATH + 1, base);
        const std::filesystem::path temp(std::wstring(base, length));
        for (;;) {
            const std::wstring name = L"trevn-test-" + std::to_wstring(GetCurrentProcessId()) +
                                      L"-" + std::to_wstring(counter++) + L"-" +
                                      std::to_wstring(GetTickCount64() % 1000000);
            path_ = temp / name;
            if (CreateDirectoryW(path_.c_str(), nullptr)) break;
            if (GetLastError() != ERROR_ALREADY_EXISTS) {
                path_.clear();  // the tests that use it fail on their own
                break;
            }
        }
    }
    ~TempFolder() {
        if (!path_.empty()) remove_tree(path_);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const {
        return path_ / relative;
    }

    // Writes the bytes to a file at a path relative to the folder (making its folders);
    // returns the full path.
    std::filesystem::path write(const std::filesystem::path& relative,
                                std::string_view bytes) const {
        const std::filesystem::path full = path_ / relative;
        std::error_code ignored;
        std::filesystem::create_directories(full.parent_path(), ignored);
        const Handle file(CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.get() != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                      nullptr);
        }
        return full;
    }

    // The bytes of a file (full path), or nothing when it cannot be opened.
    static std::optional<std::string> read(const std::filesystem::path& full) {
        const Handle file(CreateFileW(full.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.get() == INVALID_HANDLE_VALUE) return std::nullopt;
        std::string bytes;
        char buffer[65536];
        DWORD got = 0;
        while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got != 0) {
            bytes.append(buffer, got);
        }
        return bytes;
    }

    static bool exists(const std::filesystem::path& full) {
        return GetFileAttributesW(full.c_str()) != INVALID_FILE_ATTRIBUTES;
    }

private:
    struct Handle {
        HANDLE handle;
        explicit Handle(HANDLE h) : handle(h) {}
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;
        ~Handle() {
            if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        }
        HANDLE get() const { return handle; }
    };

    std::filesystem::path path_;
};

}  // namespace trevn::test
