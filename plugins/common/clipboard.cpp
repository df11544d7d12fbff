/*
 * Copies text to the clipboard in three steps: fill a memory block, find a window to own the
 * clipboard, then open, empty and set it. The block is ready before the clipboard is opened, so a
 * failed allocation leaves the old contents alone and other programs are kept out only briefly.
 */
#include "plugins/common/clipboard.h"

#include <windows.h>

#include <cstring>
#include <optional>

namespace trevn::kit {
namespace {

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
            // Kept as the fallback while the search goes on for a visible window.
            if (found.any == nullptr) found.any = window;
            if (IsWindowVisible(window)) {
                found.visible = window;
                // FALSE ends the enumeration at the first visible window.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.visible != nullptr ? search.visible : search.any;
}

// A message-only window of the calling thread while it lives.
class MessageWindow {
public:
    // STATIC is a class Windows registers itself, so no window class has to be set up.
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

}  // namespace

ClipboardScope::ClipboardScope(HWND owner) : open_(OpenClipboard(owner) != 0) {}

ClipboardScope::~ClipboardScope() {
    if (open_) CloseClipboard();
}

bool copy_to_clipboard(std::wstring_view text) {
    const std::size_t units = text.size();
    // SetClipboardData needs a movable block, and CF_UNICODETEXT a closing zero, hence the extra
    // unit.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (units + 1) * sizeof(wchar_t));
    if (block == nullptr) return false;
    auto* target = static_cast<wchar_t*>(GlobalLock(block));
    if (target == nullptr) {
        GlobalFree(block);
        return false;
    }
    std::memcpy(target, text.data(), units * sizeof(wchar_t));
    target[units] = L'\0';
    GlobalUnlock(block);
    HWND owner = process_window();
    // Declared before the scope below, so it is destroyed after it: the clipboard is closed while
    // its owner window still exists.
    std::optional<MessageWindow> own;
    if (owner == nullptr) owner = own.emplace().get();
    if (owner == nullptr) {
        GlobalFree(block);
        return false;
    }
    const ClipboardScope clipboard(owner);
    // The clipboard owns the block once it took it; until then it is still ours.
    if (!clipboard.open() || !EmptyClipboard() ||
        SetClipboardData(CF_UNICODETEXT, block) == nullptr) {
        GlobalFree(block);
        return false;
    }
    return true;
}

}  // namespace trevn::kit
