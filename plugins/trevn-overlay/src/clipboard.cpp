/*
 * Moves text between the Windows clipboard and two strings in the UI state, one for each
 * direction. The two callbacks touch only those strings; read_clipboard and write_clipboard do the
 * system calls, and do them without holding render_lock.
 */
#include "clipboard.h"

#include <windows.h>

#include <cwchar>
#include <mutex>
#include <string>

#include "core/base/text.h"
#include "overlay_state.h"
#include "plugins/common/clipboard.h"
#include "ui_state.h"

namespace overlay {
namespace {

std::string clipboard_text() {
    const trevn::kit::ClipboardScope clipboard;
    if (!clipboard.open()) return {};
    const HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (data == nullptr) return {};
    const auto* text = static_cast<const wchar_t*>(GlobalLock(data));
    if (text == nullptr) return {};
    std::string utf8;
    // A failed conversion must not skip GlobalUnlock below, so it is caught here and gives empty
    // text.
    try {
        // The clipboard's block may lack its terminating zero: never read past its size.
        const std::size_t units = GlobalSize(data) / sizeof(wchar_t);
        utf8 = trevn::utf8_from_wide(std::wstring_view(text, wcsnlen(text, units)));
    } catch (...) {
        utf8.clear();
    }
    GlobalUnlock(data);
    return utf8;
}

}  // namespace

void read_clipboard() {
    // Fetched before the lock is taken, so a slow clipboard does not hold up a frame.
    std::string text = clipboard_text();
    State& s = state();
    const std::lock_guard hold(s.render_lock);
    ui_state().clipboard_in = std::move(text);
}

void write_clipboard() {
    std::string text;
    {
        State& s = state();
        const std::lock_guard hold(s.render_lock);
        UiState& ui = ui_state();
        if (!ui.copy_requested) return;
        // The swap empties the pending text, and clearing the flag makes each request go out once.
        text.swap(ui.clipboard_out);
        ui.copy_requested = false;
    }
    trevn::kit::copy_to_clipboard(trevn::wide_from_utf8(text));
}

void set_clipboard_text(void*, const char* text) {
    UiState& ui = ui_state();
    ui.clipboard_out = text != nullptr ? text : "";
    ui.copy_requested = true;
}

const char* get_clipboard_text(void*) {
    // The pointer stays valid only until clipboard_in is next changed.
    return ui_state().clipboard_in.c_str();
}

}  // namespace overlay
