#include "core/formats/files.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>

#include "core/base/text.h"

namespace trevn {
namespace {

// Owns a search handle from FindFirstFileW.
struct FindHandle {
    HANDLE handle = INVALID_HANDLE_VALUE;

    explicit FindHandle(HANDLE h) : handle(h) {}
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    ~FindHandle() {
        if (handle != INVALID_HANDLE_VALUE) FindClose(handle);
    }
};

bool is_dot_entry(const wchar_t* name) {
    return (name[0] == L'.' && name[1] == L'\0') ||
           (name[0] == L'.' && name[1] == L'.' && name[2] == L'\0');
}

// Symbolic links and junctions are the reparse points that stand for another place; other
// kinds (cloud placeholders, deduplicated files) are the entry itself. Wine shows a Unix
// symbolic link as a reparse point without a tag.
bool is_link_tag(DWORD tag) {
    return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT || tag == 0;
}

// Creates a folder and every missing folder above it; 0 or the Windows error.
DWORD create_folder_chain(const std::filesystem::path& folder) {
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : ERROR_ALREADY_EXISTS;
    }
    const std::filesystem::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder) {
        if (const DWORD code = create_folder_chain(parent)) return code;
    }
    if (CreateDirectoryW(folder.c_str(), nullptr)) return 0;
    const DWORD code = GetLastError();
    // Someone else may have made it in the meantime.
    if (code == ERROR_ALREADY_EXISTS) {
        const DWORD now = GetFileAttributesW(folder.c_str());
        if (now != INVALID_FILE_ATTRIBUTES && (now & FILE_ATTRIBUTE_DIRECTORY)) return 0;
    }
    return code;
}

// FileRenameInfoEx and its flags (Windows 10 1607 and later); MinGW's headers lack them.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;

DWORD error_or(DWORD fallback) {
    const DWORD code = GetLastError();
    return code != 0 ? code : fallback;
}

}  // namespace

UniqueHandle create_fresh_file(const std::filesystem::path& path) {
    // Opening a leftover with CREATE_ALWAYS would follow a link of that name and truncate
    // its target: the name is freed first, and only a file made now is written.
    const DWORD removed = DeleteFileW(path.c_str()) ? 0 : GetLastError();
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD code = GetLastError();
        // The name is still taken: why the leftover could not be removed says more.
        const bool taken = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
        if (taken && removed != 0 && removed != ERROR_FILE_NOT_FOUND &&
            removed != ERROR_PATH_NOT_FOUND) {
            SetLastError(removed);
        }
    }
    return file;
}

namespace {

// One try of the replace; 0 or the Windows error.
DWORD replace_once(const std::filesystem::path& from, const std::filesystem::path& to) {
    {
        const UniqueHandle source(CreateFileW(from.c_str(), GENERIC_WRITE | DELETE,
                                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (source) {
            // The POSIX rename: a reader of the old file (who shares deletion) keeps reading
            // it, instead of making the replace fail as the classic rename does.
            const std::wstring target = std::filesystem::absolute(to).wstring();
            std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) +
                                              target.size() * sizeof(wchar_t));
            auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
            rename->Flags = kRenameReplaceIfExists | kRenamePosixSemantics;
            rename->RootDirectory = nullptr;
            rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
            std::memcpy(rename->FileName, target.data(), target.size() * sizeof(wchar_t));
            if (SetFileInformationByHandle(source.get(), kFileRenameInfoEx, rename,
                                           static_cast<DWORD>(buffer.size()))) {
                FlushFileBuffers(source.get());
                return 0;
            }
            const DWORD code = GetLastError();
            // Only a system or file system without it falls back to the classic rename.
            if (code != ERROR_INVALID_PARAMETER && code != ERROR_NOT_SUPPORTED &&
                code != ERROR_INVALID_FUNCTION) {
                return code;
            }
        }
    }
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return 0;
    }
    return error_or(ERROR_ACCESS_DENIED);
}

// The pauses between the tries of a replace: short at first, as a reader is usually done
// within milliseconds, and longer while the file stays held.
constexpr std::uint32_t kFirstReplacePauseMs = 10;
constexpr std::uint32_t kLongestReplacePauseMs = 200;

void sleep_for_replace(std::uint32_t ms) {
    Sleep(ms);
}

std::atomic<ReplacePause> replace_pause{sleep_for_replace};

// Why a move was refused, as far as a wait can change it.
enum class Refusal {
    lasting,  // read-only, a folder in the way, a folder the player cannot write: no wait helps
    held,     // another program holds the old file, the new one or a file being moved
    let_go,   // nothing holds them now: the holder let go just after the refusal, or a lasting
              // refusal that no open handle explains
};

// NTSTATUS of a file that is being deleted and is still open somewhere.
constexpr LONG kStatusDeletePending = static_cast<LONG>(0xC0000056);

// The NTSTATUS behind the thread's last error; 0 where ntdll does not tell it.
LONG last_nt_status() {
    using LastStatus = LONG(NTAPI*)();
    static const auto last_status = reinterpret_cast<LastStatus>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetLastNtStatus")));
    return last_status != nullptr ? last_status() : 0;
}

// Whether another program holds the file or folder at the path now: opening it for deletion
// without sharing fails with a sharing violation while any other handle is open on it, and
// with "access denied" for a deletion still pending; a missing path holds nothing.
bool held_now(const std::filesystem::path& path) {
    const UniqueHandle probe(CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (probe) return false;
    const DWORD code = GetLastError();
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) return true;
    return code == ERROR_ACCESS_DENIED && last_nt_status() == kStatusDeletePending;
}

// Windows answers "access denied" both for a file held open (any handle, under the classic
// move) and for one the player may not replace; only the second is lasting. A folder being
// moved counts as held: a file inside it, which cannot be probed here, may be.
Refusal why_refused(DWORD code, const std::filesystem::path& from,
                    const std::filesystem::path& to) {
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) return Refusal::held;
    if (code != ERROR_ACCESS_DENIED) return Refusal::lasting;
    const DWORD attributes = GetFileAttributesW(to.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
        return Refusal::lasting;
    }
    const DWORD moved = GetFileAttributesW(from.c_str());
    if (moved != INVALID_FILE_ATTRIBUTES && (moved & FILE_ATTRIBUTE_DIRECTORY)) {
        return Refusal::held;
    }
    return held_now(to) || held_now(from) ? Refusal::held : Refusal::let_go;
}

// Tries a move until it goes through, is refused for a reason no wait changes, or the
// pauses between the tries add up to wait_ms; 0 or the last refusal. A refusal that no
// holder explains gets one more try at once (a holder may have let go in between); a second
// one is lasting.
template <typename Move>
std::uint32_t try_while_held(const Move& move, const std::filesystem::path& from,
                             const std::filesystem::path& to, std::uint32_t wait_ms) {
    std::uint32_t waited = 0;
    std::uint32_t pause = kFirstReplacePauseMs;
    bool tried_again = false;
    for (;;) {
        const DWORD code = move();
        if (code == 0 || waited >= wait_ms) return code;
        const Refusal refusal = why_refused(code, from, to);
        if (refusal == Refusal::lasting) return code;
        if (refusal == Refusal::let_go) {
            if (tried_again) return code;
            tried_again = true;
            continue;
        }
        pause = std::min(pause, wait_ms - waited);
        replace_pause.load()(pause);
        waited += pause;
        pause = std::min(pause * 2, kLongestReplacePauseMs);
    }
}

}  // namespace

std::uint32_t replace_file(const std::filesystem::path& from, const std::filesystem::path& to,
                           std::uint32_t wait_ms) {
    return try_while_held([&] { return replace_once(from, to); }, from, to, wait_ms);
}

std::uint32_t move_to_new_name(const std::filesystem::path& from, const std::filesystem::path& to,
                               std::uint32_t wait_ms) {
    return try_while_held(
        [&] {
            return MoveFileExW(from.c_str(), to.c_str(), 0) ? 0 : error_or(ERROR_ACCESS_DENIED);
        },
        from, to, wait_ms);
}

ReplacePause set_replace_pause(ReplacePause pause) {
    return replace_pause.exchange(pause != nullptr ? pause : sleep_for_replace);
}

UniqueHandle open_for_reading(const std::filesystem::path& path) {
    return UniqueHandle(CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

namespace {

FileRead read_opened_text_file(const UniqueHandle& file, std::string& out) {
    if (!file) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
            return {FileReadState::missing, code};
        }
        return {FileReadState::unreadable, code != 0 ? code : ERROR_OPEN_FAILED};
    }

    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size))
        return {FileReadState::unreadable, error_or(ERROR_READ_FAULT)};
    if (static_cast<std::uint64_t>(size.QuadPart) > kTextFileLimit) {
        return {FileReadState::too_large, 0};
    }

    // Read to the end rather than trusting the size: the file may grow while it is read, and
    // the limit holds for what is actually read.
    std::string bytes;
    bytes.reserve(static_cast<size_t>(size.QuadPart));
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
            return {FileReadState::unreadable, error_or(ERROR_READ_FAULT)};
        }
        if (got == 0) break;
        if (bytes.size() + got > kTextFileLimit) return {FileReadState::too_large, 0};
        bytes.append(buffer, got);
    }
    // Fewer bytes than the file held when it was opened: cut short by another program, so
    // these bytes are not the file.
    if (bytes.size() < static_cast<std::uint64_t>(size.QuadPart)) {
        return {FileReadState::unreadable, ERROR_HANDLE_EOF};
    }

    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    out = std::move(bytes);
    return {};
}

}  // namespace

FileRead read_text_file_state(const std::filesystem::path& path, std::string& out,
                              DeferredCloses* close_later) {
    UniqueHandle file = open_for_reading(path);
    const FileRead read = read_opened_text_file(file, out);
    if (close_later != nullptr) close_later->add(std::move(file));
    return read;
}

bool read_text_file_checked(const std::filesystem::path& path, std::string& out, bool& too_large) {
    const FileRead read = read_text_file_state(path, out);
    too_large = read.state == FileReadState::too_large;
    return read.state == FileReadState::read;
}

bool read_text_file(const std::filesystem::path& path, std::string& out,
                    DeferredCloses* close_later) {
    return read_text_file_state(path, out, close_later).state == FileReadState::read;
}

bool file_error_text(std::string_view what, const std::filesystem::path& path, std::uint32_t code,
                     std::string& error, bool* access_denied) {
    error = std::string(what) + " " + utf8_from_wide(path.native()) + " (error " +
            std::to_string(code) + ")";
    if (access_denied != nullptr && code == ERROR_ACCESS_DENIED) *access_denied = true;
    return false;
}

namespace {

// Writes all the bytes into an open file, flushed when asked; 0 or the Windows error.
DWORD write_bytes(HANDLE file, std::string_view bytes, bool flush) {
    if (bytes.size() >= 0xFFFFFFFFu) return ERROR_FILE_TOO_LARGE;
    const DWORD size = static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (size != 0 && (!WriteFile(file, bytes.data(), size, &written, nullptr) || written != size)) {
        // A short write without an error is a full disk.
        return error_or(ERROR_HANDLE_DISK_FULL);
    }
    if (flush && !FlushFileBuffers(file)) return error_or(ERROR_WRITE_FAULT);
    return 0;
}

// Writes the bytes into a file just made at the path (closed here); the file is deleted again
// when that fails, and false is answered with the error set.
bool fill_new_file(UniqueHandle file, const std::filesystem::path& path, std::string_view bytes,
                   bool flush, std::string& error, bool* access_denied) {
    const DWORD code = write_bytes(file.get(), bytes, flush);
    file.reset();
    if (code == 0) return true;
    DeleteFileW(path.c_str());
    return file_error_text("cannot write", path, code, error, access_denied);
}

// Makes the file's folders and writes the bytes into a fresh file at the path.
bool write_fresh_file(const std::filesystem::path& path, std::string_view bytes, bool flush,
                      std::string& error, bool* access_denied) {
    const std::filesystem::path parent = path.parent_path();
    if (!parent.empty()) {
        if (const DWORD code = create_folder_chain(parent)) {
            return file_error_text("cannot create", parent, code, error, access_denied);
        }
    }
    UniqueHandle file = create_fresh_file(path);
    if (!file) return file_error_text("cannot write", path, GetLastError(), error, access_denied);
    return fill_new_file(std::move(file), path, bytes, flush, error, access_denied);
}

}  // namespace

bool write_new_file(const std::filesystem::path& path, std::string_view bytes, std::string& error,
                    bool* access_denied) {
    // The common case in one call: a new name in a folder that is there. Anything else (a
    // missing folder, a name already taken) takes the careful way.
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return write_fresh_file(path, bytes, false, error, access_denied);
    return fill_new_file(std::move(file), path, bytes, false, error, access_denied);
}

namespace {

bool write_file_atomic_waiting(const std::filesystem::path& path, std::string_view bytes,
                               std::string& error, bool* access_denied, std::uint32_t wait_ms) {
    std::filesystem::path temporary = path;
    temporary += L".trevn-new";
    if (!write_fresh_file(temporary, bytes, true, error, access_denied)) return false;

    if (const std::uint32_t moved = replace_file(temporary, path, wait_ms)) {
        DeleteFileW(temporary.c_str());
        return file_error_text("cannot replace", path, moved, error, access_denied);
    }
    return true;
}

}  // namespace

bool write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                       std::string& error, bool* access_denied) {
    return write_file_atomic_waiting(path, bytes, error, access_denied, kReplaceWaitMs);
}

bool write_file_atomic_at_once(const std::filesystem::path& path, std::string_view bytes,
                               std::string& error) {
    return write_file_atomic_waiting(path, bytes, error, nullptr, 0);
}

std::string generic_path_text(const std::filesystem::path& path) {
    std::wstring text = path.native();
    std::replace(text.begin(), text.end(), L'\\', L'/');
    return utf8_from_wide(text);
}

bool write_or_remove_file(const std::filesystem::path& path, std::string_view text,
                          std::string& error) {
    if (!text.empty()) return write_file_atomic(path, text, error, nullptr);
    if (DeleteFileW(path.c_str())) return true;
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
    error = "cannot remove " + generic_path_text(path) + ": " +
            std::system_category().message(static_cast<int>(code));
    return false;
}

std::uint32_t remove_tree(const std::filesystem::path& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        return (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) ? 0 : code;
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        // A failure shows in the removal below.
        SetFileAttributesW(path.c_str(), attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL);
    }

    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return DeleteFileW(path.c_str()) ? 0 : GetLastError();
    }
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        // List everything first, so removals do not disturb the listing.
        std::vector<std::filesystem::path> entries;
        WIN32_FIND_DATAW found;
        const std::filesystem::path pattern = path / L"*";
        FindHandle find(FindFirstFileW(pattern.c_str(), &found));
        if (find.handle == INVALID_HANDLE_VALUE) return GetLastError();
        do {
            if (!is_dot_entry(found.cFileName)) entries.push_back(path / found.cFileName);
        } while (FindNextFileW(find.handle, &found));
        if (const DWORD code = GetLastError(); code != ERROR_NO_MORE_FILES) return code;

        for (const auto& entry : entries) {
            if (const std::uint32_t code = remove_tree(entry)) return code;
        }
    }
    // A junction or directory link is removed as the link itself; its target is not touched.
    return RemoveDirectoryW(path.c_str()) ? 0 : GetLastError();
}

std::vector<std::filesystem::path> list_subfolders(const std::filesystem::path& folder) {
    bool cut = false;
    return list_subfolders(folder, SIZE_MAX, cut);
}

std::vector<std::filesystem::path> list_subfolders(const std::filesystem::path& folder,
                                                   std::size_t most_entries, bool& cut) {
    std::vector<std::filesystem::path> folders;
    cut = false;
    WIN32_FIND_DATAW found;
    const std::filesystem::path pattern = folder / L"*";
    FindHandle find(FindFirstFileW(pattern.c_str(), &found));
    std::size_t entries = 0;
    if (find.handle != INVALID_HANDLE_VALUE) {
        do {
            if (is_dot_entry(found.cFileName)) continue;
            if (entries++ >= most_entries) {
                cut = true;
                break;
            }
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
            // For a reparse point, the search data holds its tag.
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                is_link_tag(found.dwReserved0)) {
                continue;
            }
            folders.push_back(folder / found.cFileName);
        } while (FindNextFileW(find.handle, &found));
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

}  // namespace trevn
