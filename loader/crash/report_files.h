#pragma once
// The files of a crash report in trevn\crashes: the JSON record, the text and the minidump
// under one dated base name, written early and rewritten as the report grows; the tail of the
// loader log that a report ends with; and the pruning that keeps the newest reports. At crash
// time the process heap may be locked, so files are opened relative to folder handles taken
// at start-up (NtCreateFile) and names are built in fixed buffers.
#include <windows.h>
#include <winternl.h>

#include <cstddef>
#include <cstdint>

#include "loader/crash/crash_report.h"

namespace trevn {

struct CrashRequest;

inline constexpr size_t kFolderPathCapacity = 520;
inline constexpr size_t kFileNameCapacity = 260;
inline constexpr size_t kBaseNameCapacity = 64;
inline constexpr size_t kJoinedPathCapacity = 600;
inline constexpr size_t kMinidumpNameCapacity = 80;
inline constexpr size_t kLogTailWindow = 12288;
inline constexpr size_t kLogTailLines = 40;
inline constexpr size_t kKeptCrashReports = 10;
inline constexpr size_t kMaxListedReports = 128;
// Writes go out in pieces of at most this many bytes.
inline constexpr size_t kWritePiece = 268435456;

// NT dispositions, as open_in_folder takes them.
inline constexpr ULONG kOpenExisting = 1;  // FILE_OPEN
inline constexpr ULONG kCreateNew = 2;     // FILE_CREATE
inline constexpr ULONG kOverwriteIf = 5;   // FILE_OVERWRITE_IF

inline constexpr uint32_t kStatusNameCollision = 0xC0000035;
inline constexpr uint32_t kStatusUnsuccessful = 0xC0000001;

using NtCreateFileFn = LONG(NTAPI*)(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*, IO_STATUS_BLOCK*,
                                    LARGE_INTEGER*, ULONG, ULONG, ULONG, ULONG, void*, ULONG);

// dbghelp's MINIDUMP_EXCEPTION_INFORMATION, packed to 4 bytes as dbghelp declares it.
#pragma pack(push, 4)
struct DumpExceptionInfo {
    DWORD thread_id;
    EXCEPTION_POINTERS* pointers;
    BOOL client_pointers;
};
#pragma pack(pop)
static_assert(sizeof(DumpExceptionInfo) == 16, "dbghelp reads this layout");

// dbghelp's MiniDumpWriteDump, loaded by name.
using MiniDumpWriteDumpFn = BOOL(WINAPI*)(HANDLE process, DWORD process_id, HANDLE file, DWORD type,
                                          const DumpExceptionInfo* exception,
                                          const void* user_streams, const void* callback);
// Thread information and unloaded modules.
inline constexpr DWORD kMinidumpType = 0x1020;

// What the report files need at crash time, prepared at installation. Handles are null while
// closed or missing; the process's own copy lives as long as the process, its handles too.
struct CrashFiles {
    wchar_t crash_folder[kFolderPathCapacity] = {};  // with a trailing backslash
    wchar_t log_file[kFolderPathCapacity] = {};
    wchar_t log_folder[kFolderPathCapacity] = {};  // with a trailing backslash
    wchar_t log_name[kFileNameCapacity] = {};
    NtCreateFileFn nt_create_file = nullptr;
    HANDLE crash_folder_handle = nullptr;
    HANDLE log_folder_handle = nullptr;
    MiniDumpWriteDumpFn write_dump = nullptr;
    HANDLE dump_process = nullptr;  // dbghelp's own handle on this process; null: the pseudo one
    HANDLE pending_dump = nullptr;  // marked to be deleted when closed
    wchar_t base_name[kBaseNameCapacity] = {};
    HANDLE json = nullptr;
    HANDLE text = nullptr;
};

// Fills the paths (text longer than a buffer is cut) and opens the crash folder and the log's
// folder; a folder that cannot be opened leaves its handle null (files then go by path).
void prepare_crash_files(CrashFiles& files, const wchar_t* crash_folder, const wchar_t* log_file);

// Opens or creates a file in a folder: relative to the folder handle through NtCreateFile
// when both are there, else by the joined path. Answers the handle (null on failure) and an
// NT status: NtCreateFile's own, or on the path route 0, kStatusNameCollision for an
// existing file, kStatusUnsuccessful otherwise.
HANDLE open_in_folder(NtCreateFileFn nt_create_file, HANDLE folder, const wchar_t* folder_path,
                      const wchar_t* name, ACCESS_MASK access, ULONG share, ULONG disposition,
                      uint32_t& status);

// Chooses the base name for the time ("-2" to "-9" when taken) and creates its .json (and
// .txt) file; false when no .json file could be created.
bool crash_report_name(CrashFiles& files, const SYSTEMTIME& local_time);

// Writes all the bytes at the file's position; false when a write failed or wrote nothing.
bool write_all(HANDLE file, const char* data, size_t size);
// Replaces a file's whole content; a write that cannot finish leaves the file uncut.
void rewrite_file(HANDLE file, const char* data, size_t size);

// The facts of a report and what its latest formatting attributed.
struct ReportRecord {
    CrashFacts facts;
    CrashAttribution attribution;
};
// Formats both reports again into emptied buffers and rewrites both files.
void rewrite_crash_report(CrashFiles& files, ReportRecord& record);
void close_report_files(CrashFiles& files);

// After a fault of the report writer: the text as far as it was formatted with the failure
// line after it, and the incomplete JSON record; then both files are closed.
void write_incomplete_report(CrashFiles& files, uint32_t writer_code);

// The last lines of the loader log, in a static buffer (empty when none).
struct LogTail {
    const char* data = nullptr;
    size_t length = 0;
};
LogTail read_log_tail(const CrashFiles& files);

// Loads dbghelp's MiniDumpWriteDump from the system or the application folder and gives it a
// handle on this process that dbghelp has set up without taking stock of its modules. Wine's
// MiniDumpWriteDump, given a process not set up, sets it up taking stock of every module, and
// then copies the unwind data of every function of every module it took stock of into the
// dump, one read of process memory each: with the game's Direct3D and OpenGL modules that
// takes longer than the crashed thread waits. Windows writes the same dump either way. Run at
// start-up (it allocates); a step that fails leaves the rest as it was: no minidump without
// MiniDumpWriteDump, the pseudo handle without a handle of its own.
void load_minidump_writer(CrashFiles& files);
// Creates the pending minidump file, marked to be deleted when closed; without the mark there
// is no pending file (no minidump in this process).
void create_pending_minidump(CrashFiles& files);
// Writes the minidump of the request into the pending file and gives it the report's name,
// copied into `name` (kMinidumpNameCapacity bytes, zeroed by the caller); on any failure
// `name` stays empty.
void write_minidump(CrashFiles& files, const CrashRequest& request, char* name);

// A report as pruning sees it.
struct ListedReport {
    wchar_t base_name[kBaseNameCapacity] = {};
    uint64_t created = 0;  // FILETIME of its .json file
};
// Newest first: by creation time, equal times by base name, the greater first.
bool listed_before(const ListedReport& a, const ListedReport& b);
// Deletes the .json, .txt and .dmp of all but the newest `keep` reports among the first 128
// listed.
void prune_crash_reports(const CrashFiles& files, size_t keep);

}  // namespace trevn
