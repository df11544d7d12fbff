#include "link_thread.h"

#include <objbase.h>
#include <shellapi.h>

#include <memory>
#include <string>

namespace overlay {

DWORD WINAPI open_link_thread(void* link) {
    const std::unique_ptr<std::wstring> owned(static_cast<std::wstring*>(link));
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    ShellExecuteW(nullptr, L"open", owned->c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    if (SUCCEEDED(com)) CoUninitialize();
    return 0;
}

}  // namespace overlay
