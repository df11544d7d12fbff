/*
 * Sets up throwaway folders and game folders for the loader's tests, runs programs in them with
 * their output captured, and takes the resulting logs apart. A game folder is made of copies
 * inside a temporary folder, so a test can alter or run them without touching the build's own
 * files. Process starts, renames over polled files and the opening of held files all repeat
 * through wait_until, which bounds them by one limit. Log text passes through log_entries, which
 * drops the time column, before source_lines picks out one source. The folder counter and the
 * count of refused starts are shared by the whole process.
 */
#include "loader/tests/test_support.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>

#include "core/base/text.h"

namespace trevn::test {

// The process id keeps test processes running side by side apart, the counter the folders of one
// process: the third folder of process 4321 ends in "4321-2".
TempFolder::TempFolder() {
    static std::atomic<int> counter{0};
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    path = std::filesystem::path(temp) /
           (L"trevn-loader-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(counter++));
    std::error_code ignored;
    // Process ids are reused, so a folder an earlier run left behind may have this name; its files
    // must not leak into this test.
    std::filesystem::remove_all(path, ignored);
    std::filesystem::create_directories(path);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code overload reports a failure instead of throwing from the destructor; a file
    // still held open leaves its folder behind.
    std::filesystem::remove_all(path, ignored);
}

// Both open their file through CreateFileW without inheritance. The C runtime's streams open
// inheritable handles: a game double that another thread of the test starts at that moment
// would hold the file for its whole run, and a tool's save of a control file, whose rename
// the held ".tmp" refuses, would never reach the game.
std::string read_file(const std::filesystem::path& path) {
    // A missing, unreadable or empty file gives an empty string; callers that must tell "not yet"
    // use read_written_file's result.
    std::string bytes;
    read_written_file(path, bytes);
    return bytes;
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    std::size_t at = 0;
    while (at < bytes.size()) {
        DWORD written = 0;
        // WriteFile counts in a DWORD, so a write is cut into pieces of at most 1 GiB.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - at, 1u << 30));
        // Stopping when nothing was written keeps the loop from spinning without progress.
        if (!WriteFile(file, bytes.data() + at, chunk, &written, nullptr) || written == 0) break;
        at += written;
    }
    CloseHandle(file);
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds pause,
                std::chrono::steady_clock::duration limit) {
    // The condition is asked before the clock is looked at, so it is asked at least once even with
    // a limit of zero, and once more after the last pause. The steady clock keeps a change of the
    // system time from moving the deadline.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
    }
}

bool read_written_file(const std::filesystem::path& path, std::string& bytes) {
    bytes.clear();
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    char buffer[65536];
    DWORD got = 0;
    bool read = true;
    // A successful read of zero bytes is the end of the file; a failed one ends the loop with
    // `read` false.
    while ((read = ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0) && got > 0) {
        bytes.append(buffer, got);
    }
    CloseHandle(file);
    // Drops what came before a failed read, so that a part of the file is not taken for the whole.
    if (!read) bytes.clear();
    return !bytes.empty();
}

bool save_whole(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::path temporary = path;
    temporary += L".tmp";
    write_file(temporary, bytes);
    // Only the rename is repeated; the bytes were written once, in the same folder as the target.
    // If the limit passes, the ".tmp" file stays there.
    return wait_until(
        [&] {
            return MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
        },
        std::chrono::milliseconds(10));
}

// A line end at the very end adds no empty line, but an empty line between others is kept:
// "a\r\n\r\nb\n" gives "a", "" and "b".
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

namespace {

// Owns a handle until the end of its scope. Null and INVALID_HANDLE_VALUE both count as empty,
// since CreateFileW reports failure with the latter. Copying is deleted because two owners would
// close the same handle twice.
struct Handle {
    HANDLE value = nullptr;
    Handle() = default;
    explicit Handle(HANDLE h) : value(h) {}
    ~Handle() {
        if (value != nullptr && value != INVALID_HANDLE_VALUE) CloseHandle(value);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

// Builds the block CreateProcessW expects: each "NAME=value" ends in a null and one more null ends
// the block. The TREVN_ filter applies to the inherited entries only, so a test's own TREVN_
// entries get through.
std::vector<wchar_t> environment_block(const std::vector<std::wstring>& extra) {
    std::vector<std::wstring> entries;
    LPWCH current = GetEnvironmentStringsW();
    for (const wchar_t* p = current; *p != L'\0'; p += wcslen(p) + 1) {
        std::wstring entry = p;
        if (_wcsnicmp(entry.c_str(), L"TREVN_", 6) == 0) continue;
        entries.push_back(entry);
    }
    FreeEnvironmentStringsW(current);
    for (const std::wstring& entry : extra) {
        // A later entry of the same name replaces an earlier one.
        std::wstring name = entry.substr(0, entry.find(L'=') + 1);
        // The name compared includes its "=", ignoring case: "PATH=x" replaces "Path=y" but leaves
        // "PATHEXT=z" alone.
        std::erase_if(entries, [&](const std::wstring& e) {
            return _wcsnicmp(e.c_str(), name.c_str(), name.size()) == 0;
        });
        entries.push_back(entry);
    }
    std::vector<wchar_t> block;
    for (const std::wstring& entry : entries) {
        block.insert(block.end(), entry.begin(), entry.end());
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

// Errors that say the program cannot start at all: trying again changes nothing.
bool start_can_succeed_later(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
        return false;
    // Unlisted errors, a sharing violation for one, count as passing and are retried until the
    // wait limit.
    default:
        return true;
    }
}

// Atomic because tests may start programs from several threads; it is not reset between runs.
std::atomic<std::uint32_t> g_refused_starts{0};

}  // namespace

std::uint32_t refused_starts() {
    return g_refused_starts.load();
}

// Wine takes DLL overrides from the environment of the first Wine process only, not from a
// child's environment block; a per-program registry entry works for every start.
void prefer_dll_beside(const std::filesystem::path& program) {
    std::wstring key =
        L"Software\\Wine\\AppDefaults\\" + program.filename().wstring() + L"\\DllOverrides";
    const wchar_t value[] = L"native,builtin";
    // The size is in bytes and includes the terminating null, as REG_SZ data should.
    RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"version", REG_SZ, value, sizeof value);
}

RunResult run_program(const std::filesystem::path& program, const std::wstring& arguments,
                      const std::vector<std::wstring>& environment, DWORD timeout_ms) {
    RunResult result;
    prefer_dll_beside(program);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) {
        result.output = "run_program: no pipe for the output (error " +
                        std::to_string(GetLastError()) + ")\n";
        return result;
    }
    Handle reader(read_end);
    Handle writer(write_end);
    // CreatePipe made both ends inheritable; the child is to get only the write end.
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    // With NUL as its input, a child that reads standard input meets the end of file at once
    // instead of waiting.
    Handle null_input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, OPEN_EXISTING, 0, nullptr));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null_input.value;
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
    std::wstring command = L"\"" + program.wstring() + L"\"";
    if (!arguments.empty()) command += L" " + arguments;
    std::vector<wchar_t> environment_text = environment_block(environment);
    std::wstring folder = program.parent_path().wstring();
    PROCESS_INFORMATION process{};
    // On a busy machine Wine now and then refuses a start that succeeds a moment later (the
    // program file held by another process, the new process gone before it ran any of its
    // code): such a start is tried again, since nothing of the program has run.
    DWORD error = 0;
    // The lambda's true means "stop trying", not "started": an error that cannot pass also ends
    // the wait, and the null process handle tells the two apart below.
    const bool started = wait_until(
        [&] {
            // CreateProcessW may write into the command line, hence the mutable buffer.
            // Inheritance must be on for the standard handles to reach the child, and the Unicode
            // flag tells that the environment block is wide.
            if (CreateProcessW(program.wstring().c_str(), command.data(), nullptr, nullptr, TRUE,
                               CREATE_UNICODE_ENVIRONMENT, environment_text.data(),
                               folder.c_str(), &startup, &process)) {
                return true;
            }
            error = GetLastError();
            if (!start_can_succeed_later(error)) return true;
            ++g_refused_starts;
            return false;
        },
        std::chrono::milliseconds(50));
    if (!started || process.hProcess == nullptr) {
        result.output = "run_program: " + utf8_from_wide(program.filename().wstring()) +
                        " did not start (error " + std::to_string(error) + ")\n";
        return result;
    }
    result.started = true;
    Handle process_handle(process.hProcess);
    Handle thread_handle(process.hThread);
    // Only the child may hold the write end now, so reading ends when the child does.
    CloseHandle(writer.value);
    // Emptied so that the destructor does not close the same handle value again.
    writer.value = nullptr;

    DWORD deadline = GetTickCount() + timeout_ms;
    char buffer[4096];
    for (;;) {
        DWORD available = 0;
        // Peeking first keeps ReadFile from blocking on an empty pipe, which would put the time
        // limit out of reach. Reading while the child runs also keeps it from stalling on a full
        // pipe.
        if (PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            DWORD read = 0;
            if (ReadFile(read_end, buffer, sizeof buffer, &read, nullptr) && read > 0) {
                result.output.append(buffer, read);
            }
            continue;
        }
        if (WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0) {
            DWORD read = 0;
            // The child may have written between the last peek and its exit; that output is still
            // in the pipe.
            while (PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr) &&
                   available > 0 && ReadFile(read_end, buffer, sizeof buffer, &read, nullptr) &&
                   read > 0) {
                result.output.append(buffer, read);
            }
            result.finished = true;
            break;
        }
        // The signed difference survives the tick counter's wrap: a deadline of 0x10 seen from
        // 0xFFFFFFF0 gives -32, so not yet due.
        if (static_cast<int>(GetTickCount() - deadline) > 0) {
            TerminateProcess(process.hProcess, 1);
            result.output += "\nrun_program: still running after " +
                             std::to_string(timeout_ms / 1000) + " s; ended\n";
            break;
        }
    }
    GetExitCodeProcess(process.hProcess, &result.exit_code);
    return result;
}

std::filesystem::path built_version_dll() {
    return wide_from_utf8(TREVN_TEST_VERSION_DLL);
}
std::filesystem::path built_standin_exe() {
    return wide_from_utf8(TREVN_TEST_STANDIN_EXE);
}

// `temp` is declared before `exe`, so the folder exists by the time the files are copied. A failed
// copy throws, ending the test's setup there.
GameFolder::GameFolder(const std::wstring& exe_name, bool with_trevn) {
    exe = temp.path / exe_name;
    std::filesystem::copy_file(built_standin_exe(), exe);
    std::filesystem::copy_file(built_version_dll(), temp.path / L"version.dll");
    if (with_trevn) std::filesystem::create_directories(trevn());
}

namespace {

// XORs `size` bytes with `flip`, lowest byte first: 0x00010000 over four bytes changes only the
// third, by 0x01. Offsets past the end, npos included, change nothing.
void patch_file(const std::filesystem::path& path, size_t offset, uint32_t flip, size_t size) {
    std::string bytes = read_file(path);
    for (size_t i = 0; i < size && offset + i < bytes.size(); ++i) {
        bytes[offset + i] = static_cast<char>(bytes[offset + i] ^ ((flip >> (8 * i)) & 0xFF));
    }
    write_file(path, bytes);
}

}  // namespace

void GameFolder::make_unknown_build() const {
    std::string bytes = read_file(exe);
    uint32_t nt = 0;
    // Offset 60 of the DOS header holds the position of the PE signature; TimeDateStamp lies 8
    // bytes after that, behind the signature, machine and section count.
    memcpy(&nt, bytes.data() + 60, sizeof nt);
    patch_file(exe, nt + 8, kUnknownBuildStamp, 4);
}

void GameFolder::change_one_byte() const {
    // A letter of the DOS stub's message, which nothing reads.
    const size_t at = read_file(exe).find("DOS mode");
    // Flipping 0x20 turns the "D" into "d" and keeps the file's length.
    patch_file(exe, at, 0x20, 1);
}

std::vector<std::string> log_entries(const std::string& log_text) {
    std::string text = log_text;
    // A UTF-8 byte order mark would otherwise stay at the front of the first line.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    std::vector<std::string> entries;
    for (const std::string& line : split_lines(text)) {
        size_t end = line.find(" ms] ");
        // Skips the five characters of " ms] ": "[12 ms] info  [trevn] ready" becomes "info
        // [trevn] ready". A line without them is kept whole.
        entries.push_back(end == std::string::npos ? line : line.substr(end + 5));
    }
    return entries;
}

std::vector<std::string> source_lines(const std::string& log_text, const std::string& source) {
    return source_lines(log_entries(log_text), source);
}

std::vector<std::string> source_lines(const std::vector<std::string>& entries,
                                      const std::string& source) {
    std::vector<std::string> lines;
    const std::string tag = "[" + source + "] ";
    for (const std::string& entry : entries) {
        const size_t at = entry.find(tag);
        // The tag must follow the level column: in "info  [trevn] ready" it stands at 6. The same
        // text further on belongs to a message and does not count.
        if (at != std::string::npos && at <= 6) lines.push_back(entry.substr(at + tag.size()));
    }
    return lines;
}

void add_plugin(const GameFolder& game, const std::filesystem::path& built) {
    std::filesystem::create_directories(game.trevn() / L"plugins");
    // No overwrite option is given, so adding a plugin whose files are already there throws.
    std::filesystem::copy(built, game.trevn() / L"plugins" / built.filename(),
                          std::filesystem::copy_options::recursive);
}

std::vector<std::string> add_plugins_below(const GameFolder& game,
                                           const std::filesystem::path& folder) {
    std::vector<std::string> ids;
    // The iterator's order is unspecified, so the ids come back unsorted.
    for (const std::filesystem::directory_entry& entry :
         std::filesystem::directory_iterator(folder)) {
        if (!entry.is_directory()) continue;
        add_plugin(game, entry.path());
        ids.push_back(utf8_from_wide(entry.path().filename().wstring()));
    }
    return ids;
}

HeldOpen::HeldOpen(const std::filesystem::path& path) {
    // If the limit passes, the handle stays invalid and the constructor still returns.
    wait_until([&] {
        handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        return handle != INVALID_HANDLE_VALUE;
    });
}

void HeldOpen::release() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    // Makes a second release, such as the destructor's after an explicit one, do nothing.
    handle = INVALID_HANDLE_VALUE;
}

}  // namespace trevn::test
