/*
 * Turns a script path and line into an editor link or plain text, and hands a link to the Windows
 * shell. The two text functions touch no shared state; opening a link sets up COM on the calling
 * thread just for that call.
 */
#include "editor_links.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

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
        // S_FALSE, for a thread already in such an apartment, also counts as success and needs
        // this matching call.
        if (initialised_) CoUninitialize();
    }
    ShellApartment(const ShellApartment&) = delete;
    ShellApartment& operator=(const ShellApartment&) = delete;

private:
    bool initialised_;
};

}  // namespace

std::string vscode_link(std::string_view path, std::int32_t line) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string link = "vscode://file/";
    // Room for the worst case, three characters per byte, plus the colon and a line of up to ten
    // digits.
    link.reserve(link.size() + path.size() * 3 + 12);
    for (const char byte : path) {
        // Without the cast, bytes above 0x7F could be negative and index outside kHex.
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
    // ShellExecuteW reports errors as values up to 32.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace log_throttle
