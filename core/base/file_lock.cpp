#include "core/base/file_lock.h"

#include <sddl.h>
#include <windows.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "core/base/text.h"

namespace trevn {
namespace {

std::wstring full_path(const std::filesystem::path& file) {
    std::wstring text = file.wstring();
    const DWORD size = GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
    if (size > 0) {
        std::wstring full(size, L'\0');
        const DWORD written = GetFullPathNameW(text.c_str(), size, full.data(), nullptr);
        if (written > 0 && written < size) {
            full.resize(written);
            text = std::move(full);
        }
    }
    for (wchar_t& c : text) {
        if (c == L'/') c = L'\\';
    }
    return text;
}

// The invariant locale, so that two programs with different user locales agree.
std::wstring lower_case(const std::wstring& text) {
    if (text.empty()) return text;
    const int size = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, text.c_str(),
                                   static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr, 0);
    if (size <= 0) return text;
    std::wstring lower(static_cast<size_t>(size), L'\0');
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, text.c_str(),
                      static_cast<int>(text.size()), lower.data(), size, nullptr, nullptr,
                      0) <= 0) {
        return text;
    }
    return lower;
}

// The name an existing entry has in its folder: an 8.3 short name given for it turns into
// its long one. The name as given when there is no such entry.
std::wstring long_name(const std::filesystem::path& entry) {
    const std::wstring name = entry.filename().wstring();
    // A search pattern would name other entries.
    if (name.find_first_of(L"*?") != std::wstring::npos) return name;
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileW(entry.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return name;
    FindClose(find);
    return found.cFileName;
}

// The volume serial number and file id of a folder, as hexadecimal text; empty when the
// folder cannot be opened. error gets the Windows error then.
std::wstring folder_identity(const std::wstring& folder, DWORD& error) {
    const UniqueHandle handle(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                          nullptr));
    if (!handle) {
        error = GetLastError();
        return {};
    }
    wchar_t text[80];
    FILE_ID_INFO id{};
    if (GetFileInformationByHandleEx(handle.get(), FileIdInfo, &id, sizeof id)) {
        const unsigned char* bytes = id.FileId.Identifier;
        std::wstring identity;
        swprintf(text, 80, L"%016llx:", static_cast<unsigned long long>(id.VolumeSerialNumber));
        identity = text;
        for (size_t i = 0; i < sizeof id.FileId.Identifier; ++i) {
            swprintf(text, 80, L"%02x", static_cast<unsigned>(bytes[i]));
            identity += text;
        }
        return identity;
    }
    // File systems without 128-bit ids (FAT) answer the older query.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle.get(), &info)) {
        error = GetLastError();
        return {};
    }
    swprintf(text, 80, L"%08lx:%08lx%08lx", info.dwVolumeSerialNumber, info.nFileIndexHigh,
             info.nFileIndexLow);
    return text;
}

// What tells the file apart from every other: the identity of the nearest folder on its path
// that exists, followed by the lower-cased names below it. The file itself is left out of the
// identity, since it may not exist yet and a replace by rename gives it a new id. Falls back
// to the lower-cased full path when no folder on the path can be opened.
std::wstring file_key(const std::filesystem::path& file) {
    const std::filesystem::path full = full_path(file);
    std::wstring below = lower_case(long_name(full));
    std::filesystem::path folder = full.parent_path();
    for (;;) {
        DWORD error = 0;
        const std::wstring identity = folder_identity(folder.wstring(), error);
        if (!identity.empty()) return identity + L"\\" + below;
        const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        const std::filesystem::path parent = folder.parent_path();
        if (!missing || parent.empty() || parent == folder) break;
        below = lower_case(folder.filename().wstring()) + L"\\" + below;
        folder = parent;
    }
    return L"path:" + lower_case(full.wstring());
}

std::string wait_text(uint32_t wait_ms) {
    if (wait_ms % 1000 == 0) return std::to_string(wait_ms / 1000) + " s";
    return std::to_string(wait_ms) + " ms";
}

struct LocalFreer {
    void operator()(void* memory) const { LocalFree(memory); }
};
using LocalMemory = std::unique_ptr<void, LocalFreer>;

// A security descriptor that lets this user, the system and administrators use the lock.
// Without one the lock takes the creator's default: made by an elevated manager, it would
// grant only administrators, and the game, running as the same user without elevation,
// could not open it.
LocalMemory lock_security() {
    HANDLE raw_token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw_token)) return nullptr;
    const UniqueHandle token(raw_token);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return nullptr;
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return nullptr;
    wchar_t* sid_text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid,
                                &sid_text)) {
        return nullptr;
    }
    const LocalMemory sid_owner(sid_text);
    const std::wstring sddl =
        std::wstring(L"D:P(A;;GA;;;") + sid_text + L")(A;;GA;;;SY)(A;;GA;;;BA)";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        return nullptr;
    }
    return LocalMemory(descriptor);
}

}  // namespace

std::wstring file_lock_name(const std::filesystem::path& file) {
    // FNV-1a over the UTF-16 code units. A collision only makes two files share a lock.
    uint64_t hash = 14695981039346656037ull;
    for (const wchar_t c : file_key(file)) {
        const auto unit = static_cast<uint16_t>(c);
        hash = (hash ^ (unit & 0xFF)) * 1099511628211ull;
        hash = (hash ^ (unit >> 8)) * 1099511628211ull;
    }
    wchar_t digits[17];
    swprintf(digits, 17, L"%016llx", static_cast<unsigned long long>(hash));
    return std::wstring(L"Local\\trevn-file-lock-") + digits;
}

FileLock::FileLock(const std::filesystem::path& file, uint32_t wait_ms) {
    const std::string path_text = utf8_from_wide(file.wstring());
    const LocalMemory security = lock_security();
    SECURITY_ATTRIBUTES attributes{sizeof attributes, security.get(), FALSE};
    mutex_.reset(
        CreateMutexW(security ? &attributes : nullptr, FALSE, file_lock_name(file).c_str()));
    if (!mutex_) {
        error_ = "cannot lock " + path_text + " (error " + std::to_string(GetLastError()) + ")";
        return;
    }
    switch (WaitForSingleObject(mutex_.get(), wait_ms)) {
        case WAIT_OBJECT_0:
        // A program that died while holding the lock left no half-written file behind
        // (every write is a rename), so the lock is simply taken over.
        case WAIT_ABANDONED:
            held_ = true;
            return;
        case WAIT_TIMEOUT:
            error_ = "cannot lock " + path_text + ": another program has been editing it for " +
                     wait_text(wait_ms) + "; try again";
            return;
        default:
            error_ = "cannot lock " + path_text + " (error " + std::to_string(GetLastError()) + ")";
            return;
    }
}

FileLock::~FileLock() {
    if (held_) ReleaseMutex(mutex_.get());
}

}  // namespace trevn
