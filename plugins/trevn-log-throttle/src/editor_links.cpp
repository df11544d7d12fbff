#include "editor_links.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <cstring>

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

// Open while it lives.
class ClipboardScope {
public:
    ClipboardScope() : open_(OpenClipboard(nullptr) != 0) {}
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
    const ClipboardScope clipboard;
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
