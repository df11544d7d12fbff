#include "write_folder.h"

#include <windows.h>

#include <cstring>
#include <new>
#include <vector>

#include "game_memory.h"

namespace trevn_game {
namespace {

// The longest text taken from the game, NUL excluded.
constexpr size_t kLimit = 0x1FFFC;

std::wstring wide_of(std::string_view text, UINT code_page, DWORD flags) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(code_page, flags, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) return {};
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(code_page, flags, text.data(), static_cast<int>(text.size()), wide.data(),
                        size);
    return wide;
}

std::string utf8_of(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

// The game's answer and the length of its text (kLimit when no NUL came first).
struct Measure {
    const char* (*write_dir)();
    const char* text = nullptr;
    size_t length = 0;
    void operator()() {
        text = write_dir();
        if (text != nullptr) length = strnlen(text, kLimit);
    }
};

// The game's answer copied up to its NUL, at most `size` bytes; `length` is the length of
// the text copied, or `size` when no NUL came within them (the text grew).
struct WriteDirCopy {
    const char* (*write_dir)();
    char* buffer;
    size_t size;
    bool copied = false;
    size_t length = 0;
    void operator()() {
        const char* text = write_dir();
        if (text == nullptr) return;
        for (length = 0; length < size; ++length) {
            buffer[length] = text[length];
            if (text[length] == '\0') break;
        }
        copied = true;
    }
};

}  // namespace

std::string windows_folder(std::string_view game_text) {
    std::wstring folder = wide_of(game_text, CP_UTF8, MB_ERR_INVALID_CHARS);
    if (folder.empty()) folder = wide_of(game_text, CP_ACP, 0);
    for (wchar_t& c : folder) {
        if (c == L'/') c = L'\\';
    }
    while (folder.size() > 1 && folder.back() == L'\\') {
        const bool drive_root = folder.size() == 3 && folder[1] == L':';
        if (drive_root) break;
        folder.pop_back();
    }
    return utf8_of(folder);
}

const char* WriteFolderCache::get(const char* (*write_dir)(), FaultLog& faults) {
    if (const char* cached = cached_.load(std::memory_order_acquire)) return cached;
    if (write_dir == nullptr) return nullptr;
    // Out of memory gives null like a folder the game has not set yet: nothing is cached, and
    // the next call asks again.
    try {
        return ask_game(write_dir, faults);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

const char* WriteFolderCache::ask_game(const char* (*write_dir)(), FaultLog& faults) {
    std::lock_guard hold(lock_);
    if (const char* cached = cached_.load(std::memory_order_acquire)) return cached;

    Measure measure{write_dir};
    if (!read_guarded(measure)) {
        log_game_fault(faults.write_dir, "PHYSFS_getWriteDir", "user_dir() answers NULL");
        return nullptr;
    }
    if (measure.text == nullptr || measure.length == 0 || measure.length >= kLimit) {
        return nullptr;
    }
    std::vector<char> buffer(measure.length + 1);
    WriteDirCopy copy{write_dir, buffer.data(), buffer.size()};
    if (!read_guarded(copy)) {
        log_game_fault(faults.write_dir, "PHYSFS_getWriteDir", "user_dir() answers NULL");
        return nullptr;
    }
    // A text that grew (or went) between the two calls counts as none.
    if (!copy.copied || copy.length == buffer.size()) return nullptr;

    std::string folder = windows_folder(std::string_view(buffer.data(), copy.length));
    if (folder.empty()) return nullptr;
    text_ = std::move(folder);
    cached_.store(text_.c_str(), std::memory_order_release);
    return text_.c_str();
}

}  // namespace trevn_game
