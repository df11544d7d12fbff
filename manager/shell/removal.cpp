/*
 * Deletes the manager's own program file, which Windows does not allow while it runs.
 * start_removal_copy() copies the running program into a fresh private folder and starts it with
 * the target path and this process's id. In that second process remove_after_exit() checks the
 * target, waits for the process to end and retries the deletion. The copy cannot remove itself
 * either, so remove_removal_copies() sweeps such leftovers from the temporary folder later,
 * recognising them by the shared name prefix.
 */
#include "manager/shell/removal.h"

#include <sddl.h>

#include <thread>
#include <vector>

#include "core/base/executable_path.h"
#include "core/base/system_random.h"
#include "core/base/unique_handle.h"
#include "core/formats/files.h"
#include "manager/shell/shell.h"

namespace trevn::manager {
namespace {

constexpr std::wstring_view kCopyPrefix = L"TrevnManager-remove-";
constexpr std::size_t kRandomDigits = 32;

// 16 random bytes from the system's generator, as 32 hexadecimal digits; empty on failure.
std::wstring random_digits() {
    // Each byte gives two digits, hence half as many bytes as digits.
    unsigned char bytes[kRandomDigits / 2] = {};
    if (!system_random(bytes, sizeof bytes)) return {};
    constexpr wchar_t kHex[] = L"0123456789abcdef";
    std::wstring digits;
    for (const unsigned char byte : bytes) {
        // High half first: the byte 0xA7 becomes "a7". The digits are lower case, which
        // is_private_folder_name() relies on.
        digits += kHex[byte >> 4];
        digits += kHex[byte & 0x0F];
    }
    return digits;
}

// The current user's SID in its text form; empty on failure.
std::wstring user_sid_text() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    const UniqueHandle owner(token);
    DWORD size = 0;
    // This first call has no buffer and is expected to fail; it only fills in the size that the
    // SID structure needs. A size still at 0 means the token could not be queried.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
        return {};
    }
    // Copied before the system's buffer is released with LocalFree.
    std::wstring sid = text;
    LocalFree(text);
    return sid;
}

// A removal copy's private folder: the prefix and 32 hexadecimal digits.
bool is_private_folder_name(std::wstring_view name) {
    // The prefix has 20 characters, so only names of exactly 52 pass. The strict form matters
    // because a match leads to the removal of a whole folder tree.
    if (name.size() != kCopyPrefix.size() + kRandomDigits || !name.starts_with(kCopyPrefix)) {
        return false;
    }
    return name.substr(kCopyPrefix.size()).find_first_not_of(L"0123456789abcdef") ==
           std::wstring_view::npos;
}

bool equal_ignoring_case(std::wstring_view a, std::wstring_view b) {
    // The lengths are passed explicitly because a string_view need not end in a null character.
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool regular_file(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // The invalid value has all bits set, so it is tested before the single attribute bits are
    // looked at.
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// Volume and file index of an existing file, read without locking it.
std::optional<std::pair<DWORD, ULONGLONG>> file_identity(const std::filesystem::path& path) {
    // Asking only for attributes and sharing everything, deletion included, lets this open a
    // program that is running and keeps it from blocking others.
    const UniqueHandle file(CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
    // The index comes in two 32-bit halves: high 1 and low 2 give 0x100000002. It is unique only
    // within one volume, hence the serial number beside it.
    return std::pair{info.dwVolumeSerialNumber,
                     (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Whether the process runs the very file `image`. The process id may by now belong to another
// program; only the manager whose file is to go is worth waiting for.
bool process_runs(HANDLE process, const std::filesystem::path& image) {
    wchar_t buffer[32768];
    // On input the size of the buffer, on output the length of the path without its terminator.
    DWORD length = 32768;
    if (!QueryFullProcessImageNameW(process, 0, buffer, &length)) return false;
    const std::filesystem::path running(std::wstring(buffer, length));
    const auto a = file_identity(running);
    const auto b = file_identity(image);
    // Comparing identities sees through different spellings of one path, such as short names or
    // links. The text comparison is only the fallback for when either file cannot be opened.
    if (a && b) return *a == *b;
    return equal_ignoring_case(running.wstring(), image.wstring());
}

}  // namespace

std::filesystem::path temp_folder() {
    wchar_t buffer[261] = {};
    const DWORD length = GetTempPathW(261, buffer);
    // When the buffer is too small, the call returns the size it needs instead of a length, so
    // anything above 260 means that the buffer holds no usable path.
    if (length == 0 || length > 260) return {};
    return std::filesystem::path(std::wstring(buffer, length));
}

std::wstring removal_copy_name(DWORD process_id) {
    return std::wstring(kCopyPrefix) + std::to_wstring(process_id) + L".exe";
}

std::filesystem::path make_private_folder(const std::filesystem::path& parent,
                                          std::wstring_view prefix) {
    const std::wstring digits = random_digits();
    const std::wstring sid = user_sid_text();
    if (digits.empty() || sid.empty()) return {};
    // Protected: nothing is inherited from the parent, whoever may write there.
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + sid + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        return {};
    }
    SECURITY_ATTRIBUTES security{sizeof security, descriptor, FALSE};
    const std::filesystem::path folder = parent / (std::wstring(prefix) + digits);
    // Fails on a name that exists, folder or link alike.
    const bool made = CreateDirectoryW(folder.c_str(), &security) != FALSE;
    LocalFree(descriptor);
    return made ? folder : std::filesystem::path();
}

bool start_removal_copy(const std::filesystem::path& target) {
    const std::filesystem::path temp = temp_folder();
    if (temp.empty()) return false;
    const std::filesystem::path folder = make_private_folder(temp, kCopyPrefix);
    if (folder.empty()) return false;
    const DWORD pid = GetCurrentProcessId();
    const std::filesystem::path copy = folder / removal_copy_name(pid);
    // TRUE makes the copy fail rather than overwrite an existing file.
    if (!CopyFileW(executable_path().c_str(), copy.c_str(), TRUE)) {
        RemoveDirectoryW(folder.c_str());
        return false;
    }
    // A std::wstring and not a literal, since CreateProcessW may write into the command line it is
    // given. For process 1234 the line ends in the target in quotes and then 1234.
    std::wstring command_line = L"\"" + copy.wstring() + L"\" --remove-after-exit \"" +
                                target.wstring() + L"\" " + std::to_wstring(pid);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(copy.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &process)) {
        // The file goes first, because RemoveDirectoryW only removes an empty folder.
        DeleteFileW(copy.c_str());
        RemoveDirectoryW(folder.c_str());
        return false;
    }
    // Closing the handles does not end the copy; it runs on after this process has exited.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

int remove_after_exit(const std::filesystem::path& path, DWORD process_id,
                      const RemovalTiming& timing) {
    // Both refusals come before any waiting or deleting, so a wrong path given on the command line
    // costs nothing: the file must have the manager's name and must lie beside the game's program.
    if (!equal_ignoring_case(path.filename().wstring(), L"TrevnManager.exe")) return 2;
    if (!regular_file(path.parent_path() / L"eu4.exe")) return 2;

    // No handle usually means that the process has already ended. The code then goes straight to
    // the deletion, where the retries cover a process that is still there.
    const UniqueHandle process(
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
    if (process && process_runs(process.get(), path)) {
        // Bounded: should the manager hang, the deletion is tried all the same.
        WaitForSingleObject(process.get(), static_cast<DWORD>(timing.wait_for_process.count()));
    }

    // The pause comes before each try but the first. With the defaults that is 20 tries and 19
    // pauses of 250 ms, about 4.75 seconds, which gives a file still held for a moment time to be
    // released.
    for (int attempt = 0; attempt < timing.tries; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(timing.retry_delay);
        if (DeleteFileW(path.c_str())) return 0;
        const DWORD error = GetLastError();
        // Someone else may have deleted the file in the meantime, and the goal is reached all the
        // same. Other errors lead to the next try.
        if (error == ERROR_FILE_NOT_FOUND) return 0;
    }
    return 1;
}

void remove_removal_copies_in(const std::filesystem::path& folder) {
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = (folder / L"*").wstring();
    const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring_view name = found.cFileName;
        const bool is_folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // Copies lying directly in the folder are single files, while those in private folders are
        // removed together with their folder. A copy that is still running cannot be deleted and
        // simply stays for a later sweep.
        if (!is_folder && name.size() > 19 && name.starts_with(kCopyPrefix) &&
            name.ends_with(L".exe")) {
            DeleteFileW((folder / found.cFileName).c_str());
        } else if (is_folder && is_private_folder_name(name)) {
            // Never entered when it is a link: the removal takes the link alone.
            remove_tree(folder / found.cFileName);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

void remove_removal_copies() {
    const std::filesystem::path temp = temp_folder();
    if (!temp.empty()) remove_removal_copies_in(temp);
}

}  // namespace trevn::manager
