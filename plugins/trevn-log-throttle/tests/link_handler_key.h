#pragma once
// A link handler of the tests' own in the Wine prefix: the program named writes the
// link it is given to a file. (Wine reads protocol handlers from HKEY_CLASSES_ROOT only, not
// from HKCU\Software\Classes as Windows also does.)
#include <windows.h>

#include <string>

namespace log_throttle::testing {

// HKEY_CLASSES_ROOT\<scheme> with its open command while it lives. Test programs that run at
// once use schemes of their own.
class LinkHandler {
public:
    LinkHandler(const std::wstring& scheme, const std::wstring& program, const std::wstring& out)
        : key_(scheme) {
        const std::wstring command = L"\"" + program + L"\" \"" + out + L"\" \"%1\"";
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                            &key, nullptr) != ERROR_SUCCESS) {
            return;
        }
        set(key, L"", L"URL:" + scheme);
        set(key, L"URL Protocol", L"");
        RegCloseKey(key);
        if (RegCreateKeyExW(HKEY_CLASSES_ROOT, (key_ + L"\\shell\\open\\command").c_str(), 0,
                            nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
            return;
        }
        registered_ = set(key, L"", command);
        RegCloseKey(key);
    }
    ~LinkHandler() { RegDeleteTreeW(HKEY_CLASSES_ROOT, key_.c_str()); }
    LinkHandler(const LinkHandler&) = delete;
    LinkHandler& operator=(const LinkHandler&) = delete;
    bool registered() const { return registered_; }

private:
    static bool set(HKEY key, const wchar_t* name, const std::wstring& value) {
        return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) ==
               ERROR_SUCCESS;
    }
    std::wstring key_;
    bool registered_ = false;
};

}  // namespace log_throttle::testing
