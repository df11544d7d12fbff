#include "editor_links.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <cstring>
#include <optional>

namespace log_throttle {
namespace {

bool stays_in_link(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '/' || c == ':' || c == '_';
}

// The thread's apartment while it lives; uninitialised only when this one initialised it.
class ShellApartment {
public:
    ShellApartment()
        : initialised_(SUCCEEDED(
              CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ShellApartment() {
        if (initialised_) CoUninitialize();
    }
    ShellApartment(const ShellApartment&) = delete;
    ShellApartment& operator=(const ShellApartment&) = delete;

private:
    bool initialised_;
};

// A top-level window of this process, the visible ones first; null when it has none.
HWND process_window() {
    struct Search {
        DWORD process = GetCurrentProcessId();
        HWND visible = nullptr;
        HWND any = nullptr;
    } search;
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            auto& found = *reinterpret_cast<Search*>(context);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (process != found.process) return TRUE;
            if (found.any == nullptr) found.any = window;
            if (IsWindowVisible(window)) {
                found.visible = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.visible != nullptr ? search.visible : search.any;
}

// A message-only window of the calling thread while it lives, for a process without a window
// of its own.
class MessageWindow {
public:
    MessageWindow()
        : window_(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr)) {}
    ~MessageWindow() {
        if (window_ != nullptr) DestroyWindow(window_);
    }
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;
    HWND get() const { return window_; }

private:
    HWND window_;
};

// Open while it lives. The clipboard is opened with a window: opened without one,
// EmptyClipboard leaves it without an owner and SetClipboardData fails, as Windows documents.
class ClipboardScope {
public:
    explicit ClipboardScope(HWND owner) : open_(owner != nullptr && OpenClipboard(owner) != 0) {}
    ~ClipboardScope() {
        if (open_) CloseClipboard();
    }
    ClipboardScope(const ClipboardScope&) = delete;
    ClipboardScope& operator=(const ClipboardScope&) = delete;
    bool open() const { return open_; }

private:
    bool open_;
};

}  // namespace

std::string vscode_link(std::string_view path, std::int32_t line) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string link = "vscode://file/";
    link.reserve(link.size() + path.size() * 3 + 12);
    for (const char byte : path) {
        const auto c = static_cast<unsigned char>(byte);
        if (c == '\\') {
            link += '/';
        } else if (stays_in_link(c)) {
            link += static_cast<char>(c);
        } else {
            link += '%';
            link += kHex[c >> 4];
            link += kHex[c & 0xF];
        }
    }
    if (line >= 1) link += ":" + std::to_string(line);
    return link;
}

std::string place_text(std::string_view path, std::int32_t line) {
    std::string text(path);
    if (line >= 1) text += ":" + std::to_string(line);
    return text;
}

bool open_in_shell(const std::wstring& link) {
    const ShellApartment apartment;
    const HINSTANCE result =
        ShellExecuteW(nullptr, L"open", link.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
}

bool copy_to_clipboard(const std::wstring& text) {
    // The game's window owns the text; a process without one lends a window of its own.
    HWND owner = process_window();
    std::optional<MessageWindow> own;
    if (owner == nullptr) owner = own.emplace().get();
    const ClipboardScope clipboard(owner);
    if (!clipboard.open() || !EmptyClipboard()) return false;
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (block == nullptr) return false;
    void* target = GlobalLock(block);
    if (target == nullptr) {
        GlobalFree(block);
        return false;
    }
    std::memcpy(target, text.c_str(), bytes);
    GlobalUnlock(block);
    // The clipboard owns the block once it took it.
    if (SetClipboardData(CF_UNICODETEXT, block) == nullptr) {
        GlobalFree(block);
        return false;
    }
    return true;
}

}  // namespace log_throttle
