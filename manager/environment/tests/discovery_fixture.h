#pragma once
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/tests/temp_folder.h"
#include "core/tests/unix_links.h"
#include "core/tests/wine_fs_probe.h"

// Steam's and GOG's registry entries as the tests set them in the prefix, and links to
// folders. Every program of the prefix sees the registry, so the tests that write it hold the
// ctest lock "game_registry_entries".

namespace trevn::test {

struct RegistryValue {
    HKEY root;
    const wchar_t* key;
    REGSAM view;  // 0, KEY_WOW64_32KEY or KEY_WOW64_64KEY
};

inline const RegistryValue kSteamUser{HKEY_CURRENT_USER, L"Software\\Valve\\Steam", 0};
inline const RegistryValue kSteamMachine32{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Valve\\Steam",
                                           KEY_WOW64_32KEY};
inline const RegistryValue kSteamMachine64{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Valve\\Steam",
                                           KEY_WOW64_64KEY};
inline const RegistryValue kGog32{HKEY_LOCAL_MACHINE, L"SOFTWARE\\GOG.com\\Games\\2057001589",
                                  KEY_WOW64_32KEY};
inline const RegistryValue kGog64{HKEY_LOCAL_MACHINE, L"SOFTWARE\\GOG.com\\Games\\2057001589",
                                  KEY_WOW64_64KEY};

// Removes Steam's and GOG's keys when made and when it goes, so that each test starts from a
// registry without them and leaves none behind.
class GameRegistry {
public:
    GameRegistry() { clear(); }
    ~GameRegistry() { clear(); }
    GameRegistry(const GameRegistry&) = delete;
    GameRegistry& operator=(const GameRegistry&) = delete;

    static void clear() {
        for (const RegistryValue& place :
             {kSteamUser, kSteamMachine32, kSteamMachine64, kGog32, kGog64}) {
            RegDeleteKeyExW(place.root, place.key, place.view, 0);
        }
    }

    // Writes a value; false when the key or the value cannot be written.
    static bool set(const RegistryValue& place, const wchar_t* name, const std::wstring& text,
                    DWORD type = REG_SZ) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(place.root, place.key, 0, nullptr, 0, KEY_SET_VALUE | place.view,
                            nullptr, &key, nullptr) != ERROR_SUCCESS) {
            return false;
        }
        const LONG result =
            RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        return result == ERROR_SUCCESS;
    }

    static bool set_number(const RegistryValue& place, const wchar_t* name, DWORD value) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(place.root, place.key, 0, nullptr, 0, KEY_SET_VALUE | place.view,
                            nullptr, &key, nullptr) != ERROR_SUCCESS) {
            return false;
        }
        const LONG result = RegSetValueExW(key, name, 0, REG_DWORD,
                                           reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(key);
        return result == ERROR_SUCCESS;
    }
};

// A link at `link` to the folder `target`, removed when it goes: a junction, else a directory
// symbolic link, else (under Wine, which makes neither) a Unix symbolic link, which Wine
// follows as Windows follows a link. `lack` says why none could be made.
class FolderLink {
public:
    FolderLink(std::filesystem::path link, const std::filesystem::path& target)
        : link_(std::move(link)) {
        if (lacks_junctions().empty() && make_junction(link_, target) == 0) return;
        if (lacks_directory_symlinks().empty() && make_directory_symlink(link_, target) == 0) {
            return;
        }
        if (fs_probe().under_wine && make_unix_symlink(link_, target)) {
            unix_link_ = true;
            return;
        }
        lack = lacks_junctions() + "; " + lacks_directory_symlinks() + "; nor a Unix link";
    }
    ~FolderLink() {
        if (!lack.empty()) return;
        // Wine's own removal of a Unix link would act on the folder it points to.
        if (unix_link_) {
            remove_unix_symlink(link_);
        } else {
            RemoveDirectoryW(link_.c_str());
        }
    }
    FolderLink(const FolderLink&) = delete;
    FolderLink& operator=(const FolderLink&) = delete;

    std::string lack;

private:
    std::filesystem::path link_;
    bool unix_link_ = false;
};

}  // namespace trevn::test
