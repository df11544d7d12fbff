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

const wchar_t* font_resource_name(Language language, bool bold) {
    switch (language) {
        case Language::chinese_simplified:
            return bold ? L"TREVN_FONT_ZH_HANS_BOLD" : L"TREVN_FONT_ZH_HANS";
        case Language::chinese_traditional:
            return bold ? L"TREVN_FONT_ZH_HANT_BOLD" : L"TREVN_FONT_ZH_HANT";
        case Language::japanese:
            return bold ? L"TREVN_FONT_JA_BOLD" : L"TREVN_FONT_JA";
        case Language::korean:
            return bold ? L"TREVN_FONT_KO_BOLD" : L"TREVN_FONT_KO";
        default:
            return nullptr;
    }
}

std::span<const std::uint8_t> font_resource(Language language, bool bold) {
    const wchar_t* name = font_resource_name(language, bold);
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

}  // namespace

std::span<const std::uint8_t> cjk_font(Language language) {
    return font_resource(language, false);
}

std::span<const std::uint8_t> cjk_bold_font(Language language) {
    return font_resource(language, true);
}

}  // namespace trevn::i18n
