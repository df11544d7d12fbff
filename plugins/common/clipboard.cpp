#include "plugins/common/clipboard.h"

#include <windows.h>

#include <cstring>

namespace trevn::kit {

ClipboardScope::ClipboardScope() : open_(OpenClipboard(nullptr) != 0) {}

ClipboardScope::~ClipboardScope() {
    if (open_) CloseClipboard();
}

bool copy_to_clipboard(std::wstring_view text) {
    const std::size_t units = text.size();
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
    const ClipboardScope clipboard;
    // The clipboard owns the block once it took it; until then it is still ours.
    if (!clipboard.open() || !EmptyClipboard() ||
        SetClipboardData(CF_UNICODETEXT, block) == nullptr) {
        GlobalFree(block);
        return false;
    }
    return true;
}

}  // namespace trevn::kit
