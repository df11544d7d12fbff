#pragma once
// Putting text on the Windows clipboard, for the overlay's copy buttons and the plugins'
// windows that copy a path or a report.
#include <string_view>

#include <windows.h>

namespace trevn::kit {

// The clipboard open while it lives; it is shared by every program, so it is never kept open.
class ClipboardScope {
public:
    // Opened for `owner`; reading may go without one, but a write needs it: opened without a
    // window, EmptyClipboard leaves no owner and SetClipboardData fails, as Windows documents.
    explicit ClipboardScope(HWND owner = nullptr);
    ~ClipboardScope();
    ClipboardScope(const ClipboardScope&) = delete;
    ClipboardScope& operator=(const ClipboardScope&) = delete;
    bool open() const { return open_; }

private:
    bool open_;
};

// The text on the clipboard as Unicode text, replacing what it held, owned by a window of this
// process (the game's; a process without one lends a message-only window of its own); false
// when the clipboard could not be had (another program holds it open) or did not take the text.
bool copy_to_clipboard(std::wstring_view text);

}  // namespace trevn::kit
