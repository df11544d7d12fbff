#pragma once
// Helpers of the loader's tests: temporary folders, files, and running a program of the
// build (the stand-in game) under the same Wine server.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace trevn::test {

// Holds a file open as a tool that polls it does, sharing reading and writing but not its
// deletion (a C runtime's fopen): a rename over it fails while the handle is open. A file
// that cannot be opened this moment (the plugin's rename of it in flight) is "not yet": the
// constructor waits until it opens.
struct HeldOpen {
    HANDLE handle = INVALID_HANDLE_VALUE;
    explicit HeldOpen(const std::filesystem::path& path);
    ~HeldOpen() { release(); }
    void release();
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
};

// A fresh folder under the temporary folder, removed with everything in it afterwards.
struct TempFolder {
    std::filesystem::path path;
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

// How long a test waits for what the product is to show (a log line, an answer, a drawn
// frame): generous, since a busy machine can slow Wine tenfold; a test that needs it has
// failed.
inline constexpr std::chrono::seconds kWaitLimit{60};
// Asks `done` about every `pause` until it answers true (true) or `limit` has passed (false).
bool wait_until(const std::function<bool()>& done,
                std::chrono::milliseconds pause = std::chrono::milliseconds(50),
                std::chrono::steady_clock::duration limit = kWaitLimit);
// A file another process writes, read as a reader beside it: false when it cannot be opened
// (missing, or being replaced this moment) or is empty; both mean "not yet", never an answer.
// Shares deletion, so that a writer's rename over it is not blocked where the system allows.
bool read_written_file(const std::filesystem::path& path, std::string& bytes);
// Writes the bytes whole as an editor saves: to the path followed by ".tmp", renamed over the
// path, tried again while a reader (the product polling the file) holds it open. False when
// the rename did not go through within the wait limit.
bool save_whole(const std::filesystem::path& path, const std::string& bytes);
// The lines of a text, split at CR LF (or LF), without the line ends.
std::vector<std::string> split_lines(const std::string& text);

// Has Wine prefer a version.dll beside every program of this file name in the prefix to its
// own, for starts that do not go through run_program (a child's environment block cannot
// carry WINEDLLOVERRIDES).
void prefer_dll_beside(const std::filesystem::path& program);

struct RunResult {
    bool started = false;
    bool finished = false;  // ended within the time limit
    DWORD exit_code = 0;
    // Standard output and standard error; when the program did not start, or ran past the
    // time limit, a line "run_program: ..." says so (with the start's error).
    std::string output;
};

// Runs the program with the arguments in its folder. `environment` entries ("NAME=value")
// are set on top of this process's environment, from which every TREVN_ variable is
// dropped first. Wine is told to prefer a version.dll beside the program to its own (for
// every program of that file name in the prefix).
// The time limit is for a program that hangs: a busy machine can slow a start of Wine and a
// game's run tenfold.
// A start that Wine refuses for a moment (the program file held by another process, say) is
// tried again until the wait limit; one that cannot succeed (no such file, not a program) is
// given up at once.
RunResult run_program(const std::filesystem::path& program, const std::wstring& arguments,
                      const std::vector<std::wstring>& environment, DWORD timeout_ms = 180000);
// How many starts run_program saw refused and tried again, in this process.
std::uint32_t refused_starts();

std::filesystem::path built_version_dll();
std::filesystem::path built_standin_exe();

// What make_unknown_build flips in the stand-in's TimeDateStamp.
inline constexpr uint32_t kUnknownBuildStamp = 0x00010000;

// A game folder: the stand-in as `exe_name`, the built version.dll beside it and, when
// asked, an empty trevn folder. The stand-in is a known build, eu4-double-win64.
struct GameFolder {
    TempFolder temp;
    std::filesystem::path exe;
    explicit GameFolder(const std::wstring& exe_name = L"eu4.exe", bool with_trevn = true);
    // Changes the copy's TimeDateStamp so that no known build matches it.
    void make_unknown_build() const;
    // Changes one byte of the copy that no header field covers, so that the build is still
    // known but its SHA-256 differs.
    void change_one_byte() const;
    std::filesystem::path trevn() const { return temp.path / L"trevn"; }
    std::string log() const { return read_file(trevn() / L"trevn.log"); }
    RunResult run(const std::vector<std::wstring>& environment = {},
                  const std::wstring& arguments = L"") const {
        return run_program(exe, arguments, environment);
    }
};

// The text of the log lines without their time column ("info  [trevn] text").
std::vector<std::string> log_entries(const std::string& log_text);
// The texts of one source's log lines ("[<source>] text"), without the level and the tag.
std::vector<std::string> source_lines(const std::string& log_text, const std::string& source);
// The same over entries log_entries gave.
std::vector<std::string> source_lines(const std::vector<std::string>& entries,
                                      const std::string& source);

// Copies a built plugin folder into the game folder's trevn/plugins.
void add_plugin(const GameFolder& game, const std::filesystem::path& built);
// The same for every plugin folder in `folder` (the staged standard plugins, say); their ids.
std::vector<std::string> add_plugins_below(const GameFolder& game,
                                           const std::filesystem::path& folder);

}  // namespace trevn::test
