#include <windows.h>

#include <shlobj.h>

#include <memory>

#include "net/manager_settings_path.h"

namespace trevn::net {
namespace {

struct TaskMemFree {
    void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};

}  // namespace

std::filesystem::path manager_settings_path() {
    PWSTR buffer = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &buffer);
    // Windows may hand back a buffer even when the call fails; it is freed either way.
    const std::unique_ptr<wchar_t, TaskMemFree> owner(buffer);
    if (FAILED(result) || buffer == nullptr) return {};
    return std::filesystem::path(buffer) / L"Trevn" / L"manager.toml";
}

}  // namespace trevn::net
