/*
 * Creates, writes and prunes the files of crash reports, and reads the end of the loader log.
 * Start-up fills a CrashFiles through prepare_crash_files, load_minidump_writer and
 * create_pending_minidump, so that a crash finds its folder handles, function pointers and dump
 * file ready. At crash time crash_report_name has to come first: it sets base_name and opens the
 * JSON and text files, which rewrite_crash_report then overwrites as often as needed and
 * write_minidump names its dump after. open_in_folder is the common way to open files, by folder
 * handle or by joined path. The log tail, the rename record and the pruning list are static, so
 * these functions are not for two threads at once.
 */
#include "loader/crash/report_files.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "loader/crash/crash_capture.h"

namespace trevn {
namespace {

// The log may still be open for writing elsewhere, and opening it fails unless this side shares
// write access too.
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ULONG kObjectCaseInsensitive = 0x40;
constexpr ULONG kSynchronousNonDirectory = 0x20 | 0x40;  // synchronous I/O, not a directory

// read_log_tail answers a pointer into this buffer, so a second call overwrites the text of the
// first.
char g_log_tail[kLogTailWindow];
// The rename record of the minidump with room for its path.
alignas(8) unsigned char g_rename[sizeof(FILE_RENAME_INFO) + kJoinedPathCapacity * sizeof(wchar_t)];

// Nothing here may allocate, so wide texts are put together by hand, cut to their buffers.
size_t wide_length(const wchar_t* text, size_t capacity) {
    // A text without a terminator answers the capacity, which wide_append takes as a buffer with
    // no room.
    size_t length = 0;
    while (length < capacity && text[length] != L'\0') ++length;
    return length;
}

// Looks for the end of the present text first, so the buffer must already hold a terminated one;
// callers zero it or set its first character. One place is kept for the terminator, and text that
// does not fit is cut without notice.
void wide_append(wchar_t* buffer, size_t capacity, const wchar_t* text, size_t size) {
    size_t at = wide_length(buffer, capacity);
    for (size_t i = 0; i < size && text[i] != L'\0' && at + 1 < capacity; ++i)
        buffer[at++] = text[i];
    if (at < capacity) buffer[at] = L'\0';
}

void wide_append(wchar_t* buffer, size_t capacity, const wchar_t* text) {
    // The largest size_t as the size leaves the terminator and the capacity as the only limits.
    wide_append(buffer, capacity, text, static_cast<size_t>(-1));
}

// ASCII bytes (names made of digits and punctuation) as wide characters.
void wide_from_ascii(wchar_t* out, size_t capacity, const char* text, size_t size) {
    size_t at = 0;
    for (; at < size && at + 1 < capacity; ++at) out[at] = static_cast<unsigned char>(text[at]);
    out[at] = L'\0';
}

void ascii_from_wide(char* out, size_t capacity, const wchar_t* text) {
    size_t at = 0;
    // Characters outside ASCII become '?', so each wide character gives exactly one byte.
    for (; text[at] != L'\0' && at + 1 < capacity; ++at)
        out[at] = text[at] < 0x80 ? static_cast<char>(text[at]) : '?';
    out[at] = '\0';
}

HANDLE open_folder(const wchar_t* path) {
    // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS.
    HANDLE folder =
        CreateFileW(path, FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_TRAVERSE | SYNCHRONIZE,
                    kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // Failure becomes null, the one value that the rest of the code tests for a missing handle.
    return folder == INVALID_HANDLE_VALUE ? nullptr : folder;
}

// Takes the handle by reference and clears it, so closing twice does nothing the second time.
void close_handle(HANDLE& handle) {
    if (handle != nullptr) CloseHandle(handle);
    handle = nullptr;
}

// "<base name><extension>" in a buffer of the caller's.
void report_file_name(const CrashFiles& files, const wchar_t* extension,
                      wchar_t (&name)[kBaseNameCapacity + 8]) {
    name[0] = L'\0';
    wide_append(name, std::size(name), files.base_name);
    wide_append(name, std::size(name), extension);
}

HANDLE create_report_file(const CrashFiles& files, const wchar_t* extension, ULONG disposition,
                          uint32_t& status) {
    wchar_t name[kBaseNameCapacity + 8];
    report_file_name(files, extension, name);
    // Sharing only reads lets others look at a report while it is open, but not write to it or
    // delete it.
    return open_in_folder(files.nt_create_file, files.crash_folder_handle, files.crash_folder, name,
                          GENERIC_WRITE, FILE_SHARE_READ, disposition, status);
}

void delete_in_crash_folder(const CrashFiles& files, const wchar_t* name,
                            const wchar_t* extension) {
    wchar_t path[kJoinedPathCapacity] = {};
    wide_append(path, kJoinedPathCapacity, files.crash_folder);
    wide_append(path, kJoinedPathCapacity, name);
    wide_append(path, kJoinedPathCapacity, extension);
    // The result is not looked at: pruning asks for all three extensions, and a report may have no
    // text or no minidump.
    DeleteFileW(path);
}

// The process id keeps processes that run at the same time apart: process 4321 uses
// "pending-4321.dmp".
void pending_minidump_name(wchar_t (&name)[40]) {
    char narrow[40];
    ReportBuffer buffer = buffer_over(narrow);
    append_format(buffer, "pending-%lu.dmp", static_cast<unsigned long>(GetCurrentProcessId()));
    wide_from_ascii(name, std::size(name), narrow, buffer.length);
}

// dbghelp's setup of a process reads each module's debug information at once unless loads are
// deferred: under Wine, that of every Unix library too.
void defer_symbol_loads(HMODULE dbghelp) {
    using GetOptionsFn = DWORD(WINAPI*)();
    using SetOptionsFn = DWORD(WINAPI*)(DWORD);
    constexpr DWORD kDeferredLoads = 0x00000004;  // SYMOPT_DEFERRED_LOADS
    const auto get_options = reinterpret_cast<GetOptionsFn>(
        reinterpret_cast<void*>(GetProcAddress(dbghelp, "SymGetOptions")));
    const auto set_options = reinterpret_cast<SetOptionsFn>(
        reinterpret_cast<void*>(GetProcAddress(dbghelp, "SymSetOptions")));
    // The flag is added to the options already set, because they hold for every user of dbghelp in
    // this process. Without both functions the options stay as they are.
    if (get_options != nullptr && set_options != nullptr)
        set_options(get_options() | kDeferredLoads);
}

// Wine's dbghelp takes stock of the Unix libraries of a running process when it sets it up:
// about a hundred requests to Wine's server (reads of this process's memory, the libraries'
// files opened and mapped), which this thread makes while start-up, which waits on the same
// server for every file it opens, still runs on the game's main thread. Told that the process
// is not running, it skips them; a minidump still lists every Windows module and thread, and
// names none of the Unix libraries, which a report of a Windows program has no use for. The
// switch is this process's environment variable DBGHELP_NOLIVE, which only Wine's dbghelp
// reads and only for being there: set for the one call unless it is there already, then
// removed again.
template <class SymInitializeFn>
bool initialize_without_unix_libraries(SymInitializeFn initialize, HANDLE process) {
    // Asked with no buffer, GetEnvironmentVariableW answers the size it needs, terminator
    // included, so 0 means that the variable is missing and even an empty one counts as there.
    const bool set_here = GetEnvironmentVariableW(L"DBGHELP_NOLIVE", nullptr, 0) == 0 &&
                          SetEnvironmentVariableW(L"DBGHELP_NOLIVE", L"1");
    // FALSE keeps dbghelp from listing the process's modules and loading symbols for each of them.
    const bool initialized = initialize(process, nullptr, FALSE) != FALSE;
    if (set_here) SetEnvironmentVariableW(L"DBGHELP_NOLIVE", nullptr);
    return initialized;
}

}  // namespace

void prepare_crash_files(CrashFiles& files, const wchar_t* crash_folder, const wchar_t* log_file) {
    files.crash_folder[0] = L'\0';
    wide_append(files.crash_folder, kFolderPathCapacity, crash_folder);
    // The handle stays null if this fails, and open_in_folder then joins the path, which is why
    // the backslash is added below in either case.
    files.crash_folder_handle = open_folder(files.crash_folder);
    const size_t folder_length = wide_length(files.crash_folder, kFolderPathCapacity);
    if (folder_length > 0 && files.crash_folder[folder_length - 1] != L'\\')
        wide_append(files.crash_folder, kFolderPathCapacity, L"\\");

    // ntdll is in every Windows process, so its handle is only looked up, with no reference to
    // give back.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    files.nt_create_file =
        ntdll == nullptr ? nullptr
                         : reinterpret_cast<NtCreateFileFn>(
                               reinterpret_cast<void*>(GetProcAddress(ntdll, "NtCreateFile")));

    files.log_file[0] = L'\0';
    files.log_folder[0] = L'\0';
    files.log_name[0] = L'\0';
    wide_append(files.log_file, kFolderPathCapacity, log_file);
    const size_t log_length = wide_length(files.log_file, kFolderPathCapacity);
    // The log's folder and name stay empty, and read_log_tail then answers an empty tail.
    if (log_length == 0) return;
    // Steps back to just after the last separator: in "C:\logs\trevn.log" name_start goes from 17
    // to 8, so the folder is the first 7 characters, "C:\logs", and the name is "trevn.log".
    size_t name_start = log_length;
    while (name_start > 0 && files.log_file[name_start - 1] != L'\\' &&
           files.log_file[name_start - 1] != L'/')
        --name_start;
    if (name_start == 0) return;  // a bare name: no folder to open it in
    wide_append(files.log_folder, kFolderPathCapacity, files.log_file, name_start - 1);
    files.log_folder_handle = open_folder(files.log_folder);
    // Added only after the folder was opened, for the path route, which puts folder and name
    // together without a separator.
    wide_append(files.log_folder, kFolderPathCapacity, L"\\");
    wide_append(files.log_name, kFileNameCapacity, files.log_file + name_start);
}

HANDLE open_in_folder(NtCreateFileFn nt_create_file, HANDLE folder, const wchar_t* folder_path,
                      const wchar_t* name, ACCESS_MASK access, ULONG share, ULONG disposition,
                      uint32_t& status) {
    if (nt_create_file != nullptr && folder != nullptr) {
        UNICODE_STRING object_name{};
        const size_t length = wide_length(name, kJoinedPathCapacity);
        // A UNICODE_STRING counts bytes, not characters, and leaves out the terminator. At most
        // 600 characters make 1200 bytes, well within a USHORT.
        object_name.Length = static_cast<USHORT>(length * sizeof(wchar_t));
        object_name.MaximumLength = object_name.Length;
        object_name.Buffer = const_cast<wchar_t*>(name);
        OBJECT_ATTRIBUTES attributes{};
        attributes.Length = sizeof attributes;
        // With a root directory set, the object name has to be relative: a bare file name without
        // a leading backslash.
        attributes.RootDirectory = folder;
        attributes.ObjectName = &object_name;
        attributes.Attributes = kObjectCaseInsensitive;
        IO_STATUS_BLOCK io{};
        HANDLE file = nullptr;
        // Synchronous I/O needs the SYNCHRONIZE right, so it is added here and callers need not
        // ask for it.
        const LONG result = nt_create_file(&file, access | SYNCHRONIZE, &attributes, &io, nullptr,
                                           FILE_ATTRIBUTE_NORMAL, share, disposition,
                                           kSynchronousNonDirectory, nullptr, 0);
        status = static_cast<uint32_t>(result);
        // An NTSTATUS is negative when it is an error; anything else counts as opened.
        return result < 0 ? nullptr : file;
    }
    wchar_t path[kJoinedPathCapacity] = {};
    wide_append(path, kJoinedPathCapacity, folder_path);
    wide_append(path, kJoinedPathCapacity, name);
    // The NT numbers differ from those of CreateFileW, so they are translated: 2 becomes
    // CREATE_NEW, 5 CREATE_ALWAYS, and the rest OPEN_EXISTING.
    const DWORD creation = disposition == kCreateNew     ? CREATE_NEW
                           : disposition == kOverwriteIf ? CREATE_ALWAYS
                                                         : OPEN_EXISTING;
    HANDLE file =
        CreateFileW(path, access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // A name that is taken must stay distinct from other failures, because it alone makes
        // crash_report_name try the next suffix.
        status = GetLastError() == ERROR_FILE_EXISTS ? kStatusNameCollision : kStatusUnsuccessful;
        return nullptr;
    }
    status = 0;
    return file;
}

bool crash_report_name(CrashFiles& files, const SYSTEMTIME& time) {
    // The first attempt has no suffix; a second report within the same second gets "-2", and after
    // "-9" the search gives up.
    for (int attempt = 1; attempt <= 9; ++attempt) {
        char narrow[kBaseNameCapacity];
        ReportBuffer base = buffer_over(narrow);
        append_format(base, "%04u-%02u-%02u_%02u-%02u-%02u", time.wYear, time.wMonth, time.wDay,
                      time.wHour, time.wMinute, time.wSecond);
        if (attempt > 1) append_format(base, "-%d", attempt);
        wide_from_ascii(files.base_name, kBaseNameCapacity, base.data, base.length);
        uint32_t status = 0;
        // Creating the file is also the test whether the name is free, so two processes that crash
        // in the same second cannot both take it.
        HANDLE json = create_report_file(files, L".json", kCreateNew, status);
        if (json != nullptr) {
            files.json = json;
            // Without the text the report is still written as JSON.
            files.text = create_report_file(files, L".txt", kOverwriteIf, status);
            return true;
        }
        // Any other failure, such as a missing folder, would meet the next name as well.
        if (status != kStatusNameCollision) break;
    }
    // A name without a file must not stay behind, since the minidump would be named after it.
    files.base_name[0] = L'\0';
    return false;
}

bool write_all(HANDLE file, const char* data, size_t size) {
    while (size > 0) {
        // WriteFile takes a 32-bit count, so a large text goes out in pieces: 300000000 bytes as
        // 268435456 and then 31564544.
        const DWORD piece = static_cast<DWORD>(std::min(size, kWritePiece));
        DWORD written = 0;
        // A successful write of nothing counts as failure too, or the loop would never end.
        if (!WriteFile(file, data, piece, &written, nullptr) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

void rewrite_file(HANDLE file, const char* data, size_t size) {
    if (file == nullptr) return;
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return;
    // The old content is cut off only once the new is complete. The position is then at the end,
    // where write_incomplete_report puts its failure line.
    if (write_all(file, data, size)) SetEndOfFile(file);
}

void rewrite_crash_report(CrashFiles& files, ReportRecord& record) {
    ReportBuffer& json = crash_json_buffer();
    ReportBuffer& text = crash_text_buffer();
    // The formatter appends, so without this the new report would follow the previous one. The
    // buffers keep their content afterwards, which lets write_incomplete_report save a text that
    // was cut short.
    json.length = 0;
    text.length = 0;
    record.attribution = format_crash_report(record.facts, json, text);
    rewrite_file(files.json, json.data, json.length);
    rewrite_file(files.text, text.data, text.length);
}

void close_report_files(CrashFiles& files) {
    close_handle(files.json);
    close_handle(files.text);
}

void write_incomplete_report(CrashFiles& files, uint32_t writer_code) {
    // Built in an array of its own, so the line fits even when the report's text buffer is full.
    char line[160];
    ReportBuffer failure = buffer_over(line);
    append_format(failure,
                  "\r\n[the report writer failed with exception 0x%08lX; the report is "
                  "incomplete]\r\n",
                  static_cast<unsigned long>(writer_code));
    if (files.text != nullptr) {
        const ReportBuffer& text = crash_text_buffer();
        rewrite_file(files.text, text.data, text.length);
        write_all(files.text, failure.data, failure.length);
    }
    if (files.json != nullptr) {
        // JSON that stops midway cannot be parsed, so a small complete record replaces it, unlike
        // the text, which is useful even when it is cut short.
        char record[160];
        ReportBuffer json = buffer_over(record);
        append_format(json,
                      "{\n  \"format\": 1,\n  \"incomplete\": true,\n  \"writer_exception\": "
                      "\"0x%08lX\"\n}\n",
                      static_cast<unsigned long>(writer_code));
        rewrite_file(files.json, json.data, json.length);
    }
    close_report_files(files);
}

LogTail read_log_tail(const CrashFiles& files) {
    if (files.log_file[0] == L'\0' || files.log_name[0] == L'\0') return {};
    uint32_t status = 0;
    HANDLE file = open_in_folder(files.nt_create_file, files.log_folder_handle, files.log_folder,
                                 files.log_name, GENERIC_READ, kShareAll, kOpenExisting, status);
    if (file == nullptr) return {};
    LARGE_INTEGER size{};
    LARGE_INTEGER start{};
    size_t read = 0;
    if (GetFileSizeEx(file, &size)) {
        // Only the last window of a longer file is read: for 20000 bytes it starts at 20000 -
        // 12288 = 7712.
        if (size.QuadPart > static_cast<LONGLONG>(kLogTailWindow))
            start.QuadPart = size.QuadPart - static_cast<LONGLONG>(kLogTailWindow);
        if (SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) {
            // One ReadFile may answer less than was asked, so it is repeated until the window is
            // full or the file ends.
            while (read < kLogTailWindow) {
                DWORD got = 0;
                if (!ReadFile(file, g_log_tail + read, static_cast<DWORD>(kLogTailWindow - read),
                              &got, nullptr) ||
                    got == 0)
                    break;
                read += got;
            }
        }
    }
    CloseHandle(file);

    const char* data = g_log_tail;
    size_t length = read;
    // Only the start of the file can hold a UTF-8 byte order mark, which is no part of the first
    // line.
    if (start.QuadPart == 0 && length >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
        data += 3;
        length -= 3;
    }
    // A window that starts inside the file starts inside a line.
    if (start.QuadPart > 0) {
        // Everything up to the first line break is dropped; a window without one holds only part
        // of a single line and gives an empty tail.
        const void* first = std::memchr(data, '\n', length);
        if (first == nullptr) return {};
        const size_t skip = static_cast<const char*>(first) - data + 1;
        data += skip;
        length -= skip;
    }
    // Counts line breaks from the end, leaving out one that closes the last line. With a limit of
    // 2, "a\nb\nc\n" would count the breaks after b and after a, and start at "b".
    size_t breaks = 0;
    for (size_t at = length; at > 0; --at) {
        const size_t i = at - 1;
        if (data[i] != '\n' || i == length - 1) continue;
        if (++breaks == kLogTailLines) {
            data += i + 1;
            length -= i + 1;
            break;
        }
    }
    return {data, length};
}

void load_minidump_writer(CrashFiles& files) {
    HMODULE dbghelp =
        LoadLibraryExW(L"dbghelp.dll", nullptr,
                       LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
    // The module is never freed again, because write_dump points into it until the process ends.
    if (dbghelp == nullptr) return;
    files.write_dump = reinterpret_cast<MiniDumpWriteDumpFn>(
        reinterpret_cast<void*>(GetProcAddress(dbghelp, "MiniDumpWriteDump")));
    if (files.write_dump == nullptr) return;
    // Has to come before the set-up below, which is the step that would load the debug
    // information.
    defer_symbol_loads(dbghelp);
    using SymInitializeFn = BOOL(WINAPI*)(HANDLE, const wchar_t*, BOOL);
    const auto initialize = reinterpret_cast<SymInitializeFn>(
        reinterpret_cast<void*>(GetProcAddress(dbghelp, "SymInitializeW")));
    if (initialize == nullptr) return;
    // A handle of the loader's own: dbghelp keeps one symbol setup per handle value, so the
    // game's or a plugin's SymInitialize on GetCurrentProcess() still works.
    HANDLE process = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &process, 0,
                         FALSE, DUPLICATE_SAME_ACCESS))
        return;
    if (!initialize_without_unix_libraries(initialize, process)) {
        CloseHandle(process);
        return;
    }
    // Stored only after the set-up has worked; until then write_minidump falls back to the pseudo
    // handle.
    files.dump_process = process;
}

void create_pending_minidump(CrashFiles& files) {
    wchar_t name[40];
    pending_minidump_name(name);
    uint32_t status = 0;
    // DELETE access is what both the deletion mark and the later rename need. A file left by an
    // earlier process with the same id is overwritten.
    HANDLE file = open_in_folder(files.nt_create_file, files.crash_folder_handle,
                                 files.crash_folder, name, GENERIC_READ | GENERIC_WRITE | DELETE,
                                 FILE_SHARE_READ | FILE_SHARE_DELETE, kOverwriteIf, status);
    if (file == nullptr) return;
    // Marked rather than opened delete-on-close, so that the mark can be taken back once a
    // minidump is in it.
    FILE_DISPOSITION_INFO dispose{TRUE};
    if (!SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose)) {
        CloseHandle(file);
        // The file would otherwise stay behind empty, as nothing would delete it on closing. It
        // must be closed first, or the deletion could not take effect.
        delete_in_crash_folder(files, name, L"");
        return;
    }
    files.pending_dump = file;
}

void write_minidump(CrashFiles& files, const CrashRequest& request, char* name) {
    if (files.write_dump == nullptr || files.pending_dump == nullptr) return;
    EXCEPTION_POINTERS pointers = request.pointers;
    // FALSE says that the exception pointers are addresses in the calling process, which here is
    // the crashed one itself.
    DumpExceptionInfo exception{request.thread_id, &pointers, FALSE};
    HANDLE process = files.dump_process != nullptr ? files.dump_process : GetCurrentProcess();
    // On failure the deletion mark is still set, so the unfinished dump goes away when its handle
    // is closed.
    if (!files.write_dump(process, GetCurrentProcessId(), files.pending_dump, kMinidumpType,
                          &exception, nullptr, nullptr))
        return;
    // The mark comes off before the rename, since a file waiting for deletion cannot be renamed.
    // Should the rename then fail, the dump is kept under its pending name.
    FILE_DISPOSITION_INFO keep{FALSE};
    if (!SetFileInformationByHandle(files.pending_dump, FileDispositionInfo, &keep, sizeof keep))
        return;
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(g_rename);
    // Zeroing also makes the path an empty terminated text, which the first wide_append needs.
    std::memset(g_rename, 0, sizeof g_rename);
    rename->ReplaceIfExists = TRUE;
    // Without a root directory, FileName has to be the full path.
    rename->RootDirectory = nullptr;
    wchar_t* path = rename->FileName;
    wide_append(path, kJoinedPathCapacity, files.crash_folder);
    wide_append(path, kJoinedPathCapacity, files.base_name);
    wide_append(path, kJoinedPathCapacity, L".dmp");
    // In bytes and without the terminator, as FILE_RENAME_INFO counts it.
    rename->FileNameLength =
        static_cast<DWORD>(wide_length(path, kJoinedPathCapacity) * sizeof(wchar_t));
    if (!SetFileInformationByHandle(files.pending_dump, FileRenameInfo, rename, sizeof g_rename))
        return;
    wchar_t dump_name[kBaseNameCapacity + 8];
    report_file_name(files, L".dmp", dump_name);
    // Filled in last, so that a name in the report means that the dump is complete and in its
    // place.
    ascii_from_wide(name, kMinidumpNameCapacity, dump_name);
}

bool listed_before(const ListedReport& a, const ListedReport& b) {
    if (a.created != b.created) return a.created > b.created;
    // Names begin with a zero-padded date and time, so the greater is the later one, and "-2"
    // sorts after the same name without a suffix.
    return std::wcscmp(a.base_name, b.base_name) > 0;
}

void prune_crash_reports(const CrashFiles& files, size_t keep) {
    // Static to keep some 17 KB off the stack; entries therefore still hold the values of an
    // earlier call.
    static ListedReport listed[kMaxListedReports];
    size_t count = 0;
    wchar_t pattern[kJoinedPathCapacity] = {};
    wide_append(pattern, kJoinedPathCapacity, files.crash_folder);
    wide_append(pattern, kJoinedPathCapacity, L"*");
    wide_append(pattern, kJoinedPathCapacity, L".json");
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        // In a do-while loop, continue goes on to the condition, so a skipped entry still moves
        // the search to the next file.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        const size_t length = wide_length(found.cFileName, MAX_PATH);
        // Leaves out a bare ".json" and any name too long for base_name, which would be cut and
        // could then stand for another report's files.
        if (length <= 5 || length - 5 >= kBaseNameCapacity) continue;
        ListedReport& report = listed[count++];
        // Clears what an earlier call left, because wide_append would add the new name to the old
        // one.
        report = ListedReport{};
        wide_append(report.base_name, kBaseNameCapacity, found.cFileName, length - 5);
        // The two halves of the FILETIME make one number that compares in order of time.
        report.created = (uint64_t{found.ftCreationTime.dwHighDateTime} << 32) |
                         found.ftCreationTime.dwLowDateTime;
    } while (count < kMaxListedReports && FindNextFileW(search, &found));
    FindClose(search);
    std::sort(listed, listed + count, listed_before);
    // After sorting, the newest come first: with 12 reports and a keep of 10, entries 10 and 11
    // are deleted, and with 10 or fewer none is.
    for (size_t i = keep; i < count; ++i) {
        for (const wchar_t* extension : {L".json", L".txt", L".dmp"})
            delete_in_crash_folder(files, listed[i].base_name, extension);
    }
}

}  // namespace trevn
