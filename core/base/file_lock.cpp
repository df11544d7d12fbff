#include "core/base/file_lock.h"

#include <windows.h>

#include <cstdio>

#include "core/base/text.h"

namespace trevn {
namespace {

std::wstring normalised_path(const std::filesystem::path& file) {
    std::wstring text = file.wstring();
    const DWORD size = GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
    if (size > 0) {
        std::wstring full(size, L'\0');
        const DWORD written = GetFullPathNameW(text.c_str(), size, full.data(), nullptr);
        if (written > 0 && written < size) {
            full.resize(written);
            text = std::move(full);
        }
    }
    for (wchar_t& c : text) {
        if (c == L'/') c = L'\\';
    }
    if (text.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        text = L"\\\\" + text.substr(8);
    } else if (text.rfind(L"\\\\?\\", 0) == 0) {
        text = text.substr(4);
    }
    // The invariant locale, so that two programs with different user locales agree.
    if (!text.empty()) {
        const int size_lower =
            LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, text.c_str(),
                          static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr, 0);
        if (size_lower > 0) {
            std::wstring lower(static_cast<size_t>(size_lower), L'\0');
            if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, text.c_str(),
                              static_cast<int>(text.size()), lower.data(), size_lower, nullptr,
                              nullptr, 0) > 0) {
                text = std::move(lower);
            }
        }
    }
    return text;
}

std::string wait_text(uint32_t wait_ms) {
    if (wait_ms % 1000 == 0) return std::to_string(wait_ms / 1000) + " s";
    return std::to_string(wait_ms) + " ms";
}

}  // namespace

std::wstring file_lock_name(const std::filesystem::path& file) {
    // FNV-1a over the UTF-16 code units. A collision only makes two files share a lock.
    uint64_t hash = 14695981039346656037ull;
    for (const wchar_t c : normalised_path(file)) {
        const auto unit = static_cast<uint16_t>(c);
        hash = (hash ^ (unit & 0xFF)) * 1099511628211ull;
        hash = (hash ^ (unit >> 8)) * 1099511628211ull;
    }
    wchar_t digits[17];
    swprintf(digits, 17, L"%016llx", static_cast<unsigned long long>(hash));
    return std::wstring(L"Local\\trevn-file-lock-") + digits;
}

FileLock::FileLock(const std::filesystem::path& file, uint32_t wait_ms) {
    const std::string path_text = utf8_from_wide(file.wstring());
    mutex_.reset(CreateMutexW(nullptr, FALSE, file_lock_name(file).c_str()));
    if (!mutex_) {
        error_ = "cannot lock " + path_text + " (error " + std::to_string(GetLastError()) + ")";
        return;
    }
    switch (WaitForSingleObject(mutex_.get(), wait_ms)) {
        case WAIT_OBJECT_0:
        // A program that died while holding the lock left no half-written file behind
        // (every write is a rename), so the lock is simply taken over.
        case WAIT_ABANDONED:
            held_ = true;
            return;
        case WAIT_TIMEOUT:
            error_ = "cannot lock " + path_text + ": another program has been editing it for " +
                     wait_text(wait_ms) + "; try again";
            return;
        default:
            error_ = "cannot lock " + path_text + " (error " + std::to_string(GetLastError()) + ")";
            return;
    }
}

FileLock::~FileLock() {
    if (held_) ReleaseMutex(mutex_.get());
}

}  // namespace trevn
