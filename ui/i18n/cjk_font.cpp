#include <windows.h>

#include "ui/i18n/texts.h"

namespace trevn::i18n {
namespace {

// The module this code is linked into: the manager's program or the overlay's DLL, each
// carrying its own font resources.
HMODULE own_module() {
    HMODULE module = nullptr;
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&own_module), &module);
    return module;
}

const wchar_t* font_resource_name(Language language) {
    switch (language) {
        case Language::chinese_simplified:
            return L"TREVN_FONT_ZH_HANS";
        case Language::chinese_traditional:
            return L"TREVN_FONT_ZH_HANT";
        case Language::japanese:
            return L"TREVN_FONT_JA";
        case Language::korean:
            return L"TREVN_FONT_KO";
        default:
            return nullptr;
    }
}

}  // namespace

std::span<const std::uint8_t> cjk_font(Language language) {
    const wchar_t* name = font_resource_name(language);
    if (name == nullptr) return {};
    const HMODULE module = own_module();
    const HRSRC found = FindResourceW(module, name, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (found == nullptr) return {};
    const DWORD size = SizeofResource(module, found);
    const HGLOBAL loaded = LoadResource(module, found);
    if (loaded == nullptr || size == 0) return {};
    // Resources of a loaded module stay mapped for its lifetime; nothing to free.
    const void* bytes = LockResource(loaded);
    if (bytes == nullptr) return {};
    return {static_cast<const std::uint8_t*>(bytes), size};
}

}  // namespace trevn::i18n
