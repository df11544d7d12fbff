/*
 * Converts a link to UTF-16 and passes it through link_opener to a short-lived thread that runs
 * the shell call.
 */
#include "link_thread.h"

#include <objbase.h>
#include <shellapi.h>

#include <memory>
#include <string>

#include "core/base/text.h"

namespace overlay {

LinkOpener link_opener = open_link_on_thread;

DWORD WINAPI open_link_thread(void* link) {
    const std::unique_ptr<std::wstring> owned(static_cast<std::wstring*>(link));
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    ShellExecuteW(nullptr, L"open", owned->c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // Only a successful CoInitializeEx, S_FALSE included, may be balanced.
    if (SUCCEEDED(com)) CoUninitialize();
    return 0;
}

void open_link_on_thread(const std::wstring& link) {
    auto owned = std::make_unique<std::wstring>(link);
    HANDLE thread = CreateThread(nullptr, 0, open_link_thread, owned.get(), 0, nullptr);
    if (thread == nullptr) return;
    // Released only once the thread exists; on the failure return above, the unique_ptr still
    // frees the string.
    owned.release();  // the thread frees it
    CloseHandle(thread);
}

void open_url(const std::string& link) {
    const std::wstring wide = trevn::wide_from_utf8(link);
    if (wide.empty()) return;
    link_opener(wide);
}

}  // namespace overlay
