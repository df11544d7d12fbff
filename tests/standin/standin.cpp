// A stand-in for eu4.exe, for the loader's tests and the demo. Like the game it imports a
// version-library function (so Windows loads the loader before the entry point runs),
// ExitProcess, SetUnhandledExceptionFilter and CreateFileW by name from KERNEL32, the
// shell library and Direct3D 9 (so that they are loaded before the loader runs, as in the
// game), runs its frames through one function, standin_frame, and leaves through
// ExitProcess. Each frame
// also goes through the places plugins change besides functions: a call (standin_call_site),
// a pointer slot (standin_slot), a block of code (standin_block) and data (standin_motto);
// a frame whose results differ from the frame before says so. Each frame then runs the game
// double's application frame (double_game.h), which plays a script of the game's states for
// the game plugin. A plugin may end the frames early through standin_quit_requested, as the
// game plugin makes the game quit. It reports each step on its standard output. The build
// makes it a known build of the loader's table and gives plugins symbols files with these
// exports.
//
//   eu4.exe [--frames N] [--until TEXT] [--until-loaded TEXT] [--until-file PATH]
//           [--give-up-after S] [--crash] [--script NAME] [-userdir=FOLDER] [--first-opens]
//           [--crash-province | --crash-idea | --crash-in-effect]
//                     the game: N frames (3 unless given), then frames for as long as the
//                     loader's log lacks TEXT, or any of several --until TEXT, or the file
//                     PATH is missing (a test that drives the game makes it when it is done);
//                     it gives up once the log has not grown for 60 s, and S s after the
//                     N frames however the log grows (180 unless given), saying what it
//                     missed and why; --until-loaded TEXT waits as --until does for a line
//                     written while the plugins load (a plugin's "loaded", its lines at the
//                     load or at trevn.plugins_loaded): once the N frames are played and the
//                     loader is done with its plugins (or did not run) without it, the line
//                     will not come, and the double says so and names trevn\trevn.log; 30 s
//                     after the frames with the loader still not done and no plugin's load
//                     under way, it says so; whenever the line did not come it exits with 1.
//                     Whatever the start waits for, a plugin's load that has not returned in
//                     30 s, in the early phase (before the double's main) or the main one,
//                     ends it: the double says what it waited for, names the plugin and exits
//                     with 1 (double_watchdog.h; a plugin that logs every frame keeps the log
//                     growing, so the still log's give-up would not come); --crash crashes
//                     after the frames;
//                     otherwise the application is asked to quit and leaves its main loop.
//                     --crash-province and --crash-idea crash as broken script or saves do
//                     (a write past the map's provinces, a read in the idea-modifier loop);
//                     --crash-in-effect crashes in the next day's event immediate effect
//                     of the script "profiler" (double_profiler.h).
//                     A restart asked through the application's restart byte starts the
//                     game again once; SDL_QUIT pushed into SDL's queue ends the loop.
//                     NAME: a script of kScripts in double_scripts.cpp ("default" unless
//                     given); an unknown one prints "no script NAME" and exits with 2.
//                     The game's logs (error.log, game.log) are in the user folder's logs,
//                     closed before it exits.
//                     --ignore-quit: SDL_QUIT does not end the loop, as a game busy
//                     elsewhere would miss it. --ignore-close: double_close.h.
//                     --data-files N reads N small files of data\ before the first frame,
//                     each once, as a game reads its data (made on the first start).
//                     TREVN_STANDIN_ARGS in the environment adds its arguments (separated by
//                     spaces; "..." keeps spaces) after the command line's, for a game
//                     started by a program that passes none, such as the manager's benchmark.
//                     --bench N: the frames of double_benchmark.h, N of them timed;
//                     --frame-pause MS: the pause after each frame (10 unless given; 0
//                     runs the frames back to back, so the code they run stays cached);
//                     --plugin-map-mode: its campaign shows a plugin's map mode.
//                     --frame-times: the longest frame and the ready call, timed
//                     (double_frame_times.h).
//                     --no-write-folder: the script's steps never set the write folder, so
//                     PHYSFS_getWriteDir answers null all along (trevn-game's user_dir too).
//                     --first-opens opens files of map\ before the first frame as a game
//                     reads its data (one twice, spelled otherwise; one for writing; the
//                     folder; a missing one; one with OPEN_ALWAYS) and one more at frame 3.
//                     The screen options of double_screen.h add a window, Direct3D 9
//                     frames, keys, clicks and shots of the back buffer; closing the window
//                     ends the frames. Each frame also polls the left mouse button through
//                     USER32's GetAsyncKeyState and GetKeyState, as the game polls its keys.
//                     Every number an option takes is a whole number in digits alone, in
//                     its range (--frames 0 to 1000000, --give-up-after 0 to 86400 s,
//                     --frame-pause 0 to 1000 ms, --data-files 0 to 100000): a word, a sign,
//                     a unit or a fraction ends the start with why and exit code 2 (so does
//                     an option missing its number), as a mistyped bound must not silently
//                     shorten a wait.
//   eu4.exe --version-calls FILE FOLDER  one call of each version function, through
//                                        whatever version.dll the process loaded
#include <windows.h>

#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/standin/double_awaited.h"
#include "tests/standin/double_benchmark.h"
#include "tests/standin/double_close.h"
#include "tests/standin/double_commands.h"
#include "tests/standin/double_frame_times.h"
#include "tests/standin/double_game.h"
#include "tests/standin/double_log_reader.h"
#include "tests/standin/double_logs.h"
#include "tests/standin/double_numbers.h"
#include "tests/standin/double_paths.h"
#include "tests/standin/double_profiler.h"
#include "tests/standin/double_screen.h"
#include "tests/standin/double_watchdog.h"
#include "tests/standin/version_calls.h"

namespace {

using trevn::standin::Awaited;
using trevn::standin::LogReader;
using trevn::standin::own_folder;
using trevn::standin::own_path;
using trevn::standin::say;

// What the loader's log held when the game's own code began.
void report_log_at_entry() {
    LogReader log(trevn::standin::loader_log_path(), {});
    if (!log.read()) {
        say("log at entry: none");
        return;
    }
    say("log at entry: " + std::to_string(log.lines()) + " lines");
}

// Whether the first 14 bytes at the entry point are those of the file on disk again.
bool entry_matches_file(const std::wstring& exe) {
    auto* base = reinterpret_cast<const unsigned char*>(GetModuleHandleW(nullptr));
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    DWORD entry = nt->OptionalHeader.AddressOfEntryPoint;
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        if (entry < section->VirtualAddress ||
            entry >= section->VirtualAddress + section->SizeOfRawData) {
            continue;
        }
        HANDLE file = CreateFileW(exe.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        SetFilePointer(
            file, static_cast<LONG>(entry - section->VirtualAddress + section->PointerToRawData),
            nullptr, FILE_BEGIN);
        unsigned char on_disk[14] = {};
        DWORD read = 0;
        ReadFile(file, on_disk, sizeof on_disk, &read, nullptr);
        CloseHandle(file);
        return read == sizeof on_disk && memcmp(on_disk, base + entry, sizeof on_disk) == 0;
    }
    return false;
}

LONG WINAPI game_crash_filter(EXCEPTION_POINTERS*) {
    say("crash");
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

// One frame of the game's main loop; later tests hook it by its address.
extern "C" __declspec(dllexport) __attribute__((noinline)) int standin_frame(int frame) {
    volatile int work = frame;
    for (int i = 0; i < 1000; ++i) work = work * 3 + 1;
    return frame;
}

// The places of the game that plugins change besides functions.
extern "C" {
// What the call at standin_call_site calls: twice its argument.
__declspec(dllexport) __attribute__((noinline)) int standin_callee(int value) {
    return value * 2;
}
// What the pointer slot points to: its argument plus 2.
__declspec(dllexport) __attribute__((noinline)) int standin_slot_target(int value) {
    return value + 2;
}
// An 8-byte-aligned pointer slot of the game's data.
__declspec(dllexport) alignas(8) int (*standin_slot)(int) = standin_slot_target;
// A text of the game's read-only data.
__declspec(dllexport) extern const char standin_motto[16];
const char standin_motto[16] = "Trevn stand-in!";
int standin_call_frame(int value);
int standin_block_frame(int value);
// Set by a plugin (from any thread) to end the frames, as the game quits when asked.
__declspec(dllexport) volatile LONG standin_quit_requested = 0;
}

// standin_call_frame calls standin_callee with one E8 call, standin_call_site.
// standin_block_frame adds 1100 to its argument in a block of two whole instructions,
// standin_block (add eax,100: 3 bytes; add eax,1000: 5 bytes), then returns at
// standin_block_end.
asm(R"(
    .text
    .p2align 4
    .seh_proc standin_call_frame
standin_call_frame:
    subq $40, %rsp
    .seh_stackalloc 40
    .seh_endprologue
    .globl standin_call_site
standin_call_site:
    call standin_callee
    addq $40, %rsp
    ret
    .seh_endproc
    .p2align 4
standin_block_frame:
    movl %ecx, %eax
    .globl standin_block
standin_block:
    addl $100, %eax
    addl $1000, %eax
    .globl standin_block_end
standin_block_end:
    ret
    .section .drectve
    .ascii " -export:standin_call_site -export:standin_block -export:standin_block_end"
    .text
)");

namespace {

// What the frame gets from the changeable places, in this order, as one text.
std::string sites_text() {
    const volatile char* motto = standin_motto;
    std::string text = "sites: motto '";
    for (int i = 0; i < 15 && motto[i] != '\0'; ++i) text += motto[i];
    text += "', call " + std::to_string(standin_call_frame(1));
    int (*volatile const* slot)(int) = &standin_slot;
    text += ", slot " + std::to_string((*slot)(1));
    text += ", block " + std::to_string(standin_block_frame(1));
    return text;
}

HANDLE open_file(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags = 0) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       disposition, flags | FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Opens a file and closes it again; says what came of it.
void open_and_say(const std::string& what, const std::wstring& path, DWORD access,
                  DWORD disposition, DWORD flags = 0) {
    HANDLE file = open_file(path, access, disposition, flags);
    const DWORD error = GetLastError();
    if (file == INVALID_HANDLE_VALUE) {
        say(what + ": error " + std::to_string(error));
        return;
    }
    say(what + ": opened");
    CloseHandle(file);
}

// The opens a game makes before it is ready, of every kind the first-opens timing tells apart.
void first_opens() {
    const std::wstring map = own_folder() + L"\\map";
    CreateDirectoryW(map.c_str(), nullptr);
    for (const wchar_t* name : {L"a.txt", L"late.txt"}) {
        HANDLE file = open_file(map + L"\\" + name, GENERIC_WRITE, CREATE_ALWAYS);
        DWORD written = 0;
        WriteFile(file, "map", 3, &written, nullptr);
        CloseHandle(file);
    }
    std::wstring forward = own_folder() + L"/Map/a.txt";
    for (wchar_t& c : forward) c = c == L'\\' ? L'/' : c;
    open_and_say("read Map/a.txt", forward, GENERIC_READ, OPEN_EXISTING);
    open_and_say("read MAP\\A.TXT", own_folder() + L"\\MAP\\A.TXT", GENERIC_READ, OPEN_EXISTING);
    open_and_say("write map\\a.txt", map + L"\\a.txt", GENERIC_WRITE, OPEN_EXISTING);
    open_and_say("folder map", map, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    open_and_say("read map\\missing.txt", map + L"\\missing.txt", GENERIC_READ, OPEN_EXISTING);
    open_and_say("open always map\\b.txt", map + L"\\b.txt", GENERIC_READ, OPEN_ALWAYS);
}

// Opens `count` files of data\ for reading, one after the other, after making those that
// are missing.
void read_data_files(int count) {
    const std::wstring data = own_folder() + L"\\data";
    CreateDirectoryW(data.c_str(), nullptr);
    for (int i = 0; i < count; ++i) {
        HANDLE file =
            open_file(data + L"\\" + std::to_wstring(i) + L".txt", GENERIC_WRITE, CREATE_NEW);
        if (file == INVALID_HANDLE_VALUE) continue;  // made by an earlier start
        DWORD written = 0;
        WriteFile(file, "data", 4, &written, nullptr);
        CloseHandle(file);
    }
    for (int i = 0; i < count; ++i) {
        HANDLE file =
            open_file(data + L"\\" + std::to_wstring(i) + L".txt", GENERIC_READ, OPEN_EXISTING);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
    say("read " + std::to_string(count) + " data files");
}

}  // namespace

struct FramesRun {
    int ran = 0;
    bool missed_load_text = false;  // a --until-loaded text that did not come
};

// How long after the frames given the loader may still be loading plugins before a line of the
// plugins' load counts as not coming: the loader itself gives its main phase 30 s after the game
// is ready before it calls a start's plugins still loading (its benchmark's wait), and the
// frames given are played after the game is ready. Counted from the end of the frames, not from
// a quiet log: a plugin that logs every frame keeps the log growing while another's load never
// returns.
constexpr ULONGLONG kLoadAfterFramesMs = 30000;

// How long after the frames given a start waits at most (--give-up-after sets it in seconds),
// however the log grows: a plugin that logs at every frame (the sample game's sample-early
// does) keeps it growing for ever, so a still log need not come. The longest the tests let a
// start of the double run (run_program's limit in loader/tests/test_support.h), so that none of
// their starts gives up before what it waits for comes.
constexpr ULONGLONG kGiveUpAfterFramesMs = 180000;

// Says that the loader is not done with the plugins long after the frames, though no plugin's
// load is under way (the watchdog names a plugin whose load has not returned).
void say_still_loading(const std::string& text) {
    say("the loader's log never showed: " + text);
    say("the loader is not done with the plugins " + std::to_string(kLoadAfterFramesMs / 1000) +
        " s after the frames, so it will not come now: trevn\\trevn.log says how far it got");
}

// Says why a text of the plugins' load will not come, when it will not: the loader is not in
// the game, its start wrote no log (one left by an earlier start is no answer), or it is done
// with the plugins without the text. `log` is this start's log when `read`. The game has
// played its frames by then, so a loader that is merely slow has had its time.
bool load_text_missed(const std::string& text, bool read, const LogReader& log) {
    using trevn::standin::loader_in_process;
    if (read && log.holds(text)) return false;
    const char* why = nullptr;
    if (!loader_in_process()) {
        why =
            "Trevn's loader is not in this game, so it will not come (under Wine, "
            "WINEDLLOVERRIDES=version=n,b makes the game load the version.dll beside it)";
    } else if (!read) {
        why =
            "the loader wrote no trevn\\trevn.log in this start, so it will not come (is "
            "Trevn installed beside this eu4.exe?)";
    } else if (log.start_over()) {
        why =
            "the loader is done with the plugins without it, so it will not come: "
            "trevn\\trevn.log says why, in the lines that name the plugin and in its "
            "warnings and errors";
    } else {
        return false;
    }
    say("the loader's log never showed: " + text);
    say(why);
    return true;
}

// The game's main loop: `frames` frames, then more for as long as the loader's log lacks a
// text awaited (`log` looks for them) or a file awaited is missing, a frame about every
// `pause_ms` like a game's.
// It gives up after 60 s in which the log did not grow (a busy machine slows the game, not
// its progress), and `give_up_ms` after the frames however the log grows; for a text of the
// plugins' load, at once when it can no longer come, and kLoadAfterFramesMs after the frames
// while the loader is still loading.
FramesRun run_frames(int frames, const Awaited& awaited, LogReader& log, ULONGLONG give_up_ms,
                     bool opens, bool ignore_quit, int pause_ms) {
    FramesRun run;
    std::string shown;
    bool quit_ignored = false;
    constexpr ULONGLONG kStill = 60000;
    ULONGLONG deadline = GetTickCount64() + kStill;
    ULONGLONG frames_played = 0;  // when the frames given were played; 0: not yet
    std::uint64_t log_size = 0;
    for (int frame = 1;; ++frame) {
        if (standin_quit_requested != 0) {
            say("quit requested before frame " + std::to_string(frame));
            break;
        }
        if (trevn::standin::screen_closed()) {
            say("the window was closed before frame " + std::to_string(frame));
            break;
        }
        if (trevn::standin::sdl_quit_received() && !ignore_quit) {
            say("the main loop ends before frame " + std::to_string(frame));
            break;
        }
        if (trevn::standin::sdl_quit_received() && !quit_ignored) {
            say("SDL_QUIT ignored");
            quit_ignored = true;
        }
        if (trevn::standin::application_left()) {
            say("the main loop ends before frame " + std::to_string(frame));
            break;
        }
        if (trevn::standin::benchmark_done()) break;
        if (frame > frames) {
            if (!awaited.any()) break;
            if (frames_played == 0) frames_played = GetTickCount64();
            const bool read = log.read();
            if (read && log.size() != log_size) {
                log_size = log.size();
                deadline = GetTickCount64() + kStill;
            }
            const auto lacks = [&](const std::string& text) { return !read || !log.holds(text); };
            // A line of the plugins' load counts only in the log of this start.
            const bool read_this_start = read && !awaited.load_texts.empty() &&
                                         trevn::standin::loader_in_process() &&
                                         trevn::standin::log_of_this_start();
            auto missing = std::find_if(awaited.texts.begin(), awaited.texts.end(), lacks);
            auto missing_load = std::find_if(
                awaited.load_texts.begin(), awaited.load_texts.end(),
                [&](const std::string& text) { return !read_this_start || !log.holds(text); });
            auto missing_file = std::find_if(
                awaited.files.begin(), awaited.files.end(), [](const std::string& path) {
                    // The path as the command line gave it, in the process's code page.
                    return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES;
                });
            if (missing == awaited.texts.end() && missing_load == awaited.load_texts.end() &&
                missing_file == awaited.files.end()) {
                break;
            }
            if (missing_load != awaited.load_texts.end()) {
                if (load_text_missed(*missing_load, read_this_start, log)) {
                    run.missed_load_text = true;
                    break;
                }
                if (GetTickCount64() - frames_played > kLoadAfterFramesMs &&
                    trevn::standin::plugin_being_loaded(log).empty()) {
                    say_still_loading(*missing_load);
                    run.missed_load_text = true;
                    break;
                }
            }
            const bool still = GetTickCount64() > deadline;
            if (still || GetTickCount64() - frames_played > give_up_ms) {
                if (missing != awaited.texts.end()) {
                    say("the loader's log never showed: " + *missing);
                } else if (missing_load != awaited.load_texts.end()) {
                    say("the loader's log never showed: " + *missing_load);
                    run.missed_load_text = true;
                } else {
                    say("the file never came: " + *missing_file);
                }
                say(still ? "gave up waiting: the loader's log has not grown for " +
                                std::to_string(kStill / 1000) + " s"
                          : "gave up waiting " + std::to_string(give_up_ms / 1000) +
                                " s after the frames");
                break;
            }
        }
        const int64_t start = trevn::standin::timer_now();
        run.ran += standin_frame(frame) == frame ? 1 : 0;
        if (opens && frame == 3) {
            open_and_say("read map\\late.txt", own_folder() + L"\\map\\late.txt", GENERIC_READ,
                         OPEN_EXISTING);
        }
        const std::string sites = sites_text();
        if (sites != shown) say("frame " + std::to_string(frame) + " " + sites);
        shown = sites;
        trevn::standin::game_frame(frame);
        trevn::standin::screen_frame(frame);
        trevn::standin::add_time(trevn::standin::Timed::frame, start);
        trevn::standin::note_frame(frame, start);
        Sleep(static_cast<DWORD>(pause_ms));
    }
    return run;
}

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--version-calls") {
        std::string file = argv[2];
        std::string folder = argv[3];
        HMODULE version = GetModuleHandleW(L"version.dll");
        // Wine's own copy lacks this export; the loader forwards all 17.
        bool ours = GetProcAddress(version, "GetFileVersionInfoByHandle") != nullptr;
        say(ours ? "version.dll: the loader's" : "version.dll: the system's");
        for (const std::string& line :
             trevn::standin::run_version_calls(version, std::wstring(file.begin(), file.end()),
                                               std::wstring(folder.begin(), folder.end()))) {
            say(line);
        }
        ExitProcess(0);
    }

    // The command line's arguments, then those of the environment.
    std::vector<std::string> texts(argv, argv + argc);
    for (std::string& extra : trevn::standin::environment_arguments()) {
        texts.push_back(std::move(extra));
    }
    std::vector<char*> all;
    for (std::string& text : texts) all.push_back(text.data());
    all.push_back(nullptr);
    argc = static_cast<int>(texts.size());
    argv = all.data();

    std::wstring exe = own_path();
    // The game looks for its user folder under Documents first thing.
    wchar_t documents[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents);
    say("game code starts");
    report_log_at_entry();
    say(entry_matches_file(exe) ? "entry bytes match the file"
                                : "entry bytes differ from the file");
    SetUnhandledExceptionFilter(game_crash_filter);
    HANDLE self = CreateFileW(exe.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    say(self != INVALID_HANDLE_VALUE ? "opened its own file" : "could not open its own file");
    if (self != INVALID_HANDLE_VALUE) CloseHandle(self);
    DWORD ignored = 0;
    say("version info size " + std::to_string(GetFileVersionInfoSizeW(exe.c_str(), &ignored)));
    const Awaited awaited = trevn::standin::awaited_of(texts);
    bool crash = false;
    bool opens = false;
    bool ignore_quit = false;
    int crash_kind = 0;
    // The options that take a number, each read by one parser: a value that is none (a word, a
    // sign, a unit) or lies outside its range ends the start with why, before any frame.
    long long frames = 3;
    long long data_files = 0;
    long long frame_pause_ms = 10;
    long long give_up_seconds = kGiveUpAfterFramesMs / 1000;
    struct NumberOption {
        const char* name;
        long long low;
        long long high;
        const char* what;
        long long* value;
    };
    const NumberOption numbers[] = {
        {"--frames", 0, 1000000, "a number of frames", &frames},
        {"--data-files", 0, 100000, "a number of files", &data_files},
        {"--frame-pause", 0, 1000, "a pause in ms", &frame_pause_ms},
        {"--give-up-after", 0, 86400, "a whole number of seconds", &give_up_seconds},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        for (const NumberOption& option : numbers) {
            if (argument != option.name) continue;
            std::string error;
            if (!trevn::standin::option_number(argc, argv, i, option.low, option.high, option.what,
                                               *option.value, error)) {
                say(error);
                ExitProcess(2);
            }
        }
        // The waits' texts, read by awaited_of: one left without its text would start a game
        // that waits for nothing, and a caller would take its exit for the text's coming.
        if (argument == "--until" || argument == "--until-loaded" || argument == "--until-file") {
            std::string text;
            std::string error;
            const char* what = argument == "--until-file"
                                   ? "a file to wait for"
                                   : "a text of the loader's log to wait for";
            if (!trevn::standin::option_value(argc, argv, i, what, text, error)) {
                say(error);
                ExitProcess(2);
            }
        }
        if (argument == "--crash") crash = true;
        if (argument == "--first-opens") opens = true;
        if (argument == "--ignore-quit") ignore_quit = true;
        if (argument == "--crash-province") crash_kind = 1;
        if (argument == "--crash-idea") crash_kind = 2;
        if (argument == "--crash-in-effect") trevn::standin::crash_in_effect();
    }
    const ULONGLONG give_up_ms = 1000 * static_cast<ULONGLONG>(give_up_seconds);
    std::string script_error;
    if (!trevn::standin::start_game(argc, argv, script_error) ||
        !trevn::standin::start_screen(argc, argv, script_error) ||
        !trevn::standin::start_ignoring_close(argc, argv, script_error) ||
        !trevn::standin::start_benchmark(argc, argv, script_error)) {
        say(script_error);
        ExitProcess(2);
    }
    trevn::standin::start_frame_times(argc, argv);
    if (opens) first_opens();
    if (data_files > 0) read_data_files(static_cast<int>(data_files));
    // A benchmark's frames end once its timed frames are done (the campaign gets a few
    // hundred frames to begin).
    if (trevn::standin::benchmarking()) frames = trevn::standin::benchmark_frames() + 1000;
    LogReader log(trevn::standin::loader_log_path(), awaited.log_texts());
    FramesRun run =
        run_frames(static_cast<int>(frames), awaited, log, give_up_ms, opens, ignore_quit,
                   static_cast<int>(frame_pause_ms));
    // The watchdog is ending the start for a plugin's load that never returned.
    if (!trevn::standin::main_ends_the_start()) Sleep(INFINITE);
    say("ran " + std::to_string(run.ran) + " frames");
    // The frames may end before the line came (a plugin asked the game to quit, the window was
    // closed): that is a start without it too.
    if (!run.missed_load_text && !awaited.load_texts.empty()) {
        const bool read = log.read() && trevn::standin::loader_in_process() &&
                          trevn::standin::log_of_this_start();
        for (const std::string& text : awaited.load_texts) {
            if (read && log.holds(text)) continue;
            say("the loader's log never showed: " + text);
            run.missed_load_text = true;
            break;
        }
    }
    // The line awaited did not come: a caller that goes on (a script, a guide's next step)
    // must not take this start for one that showed it.
    const UINT exit_code = run.missed_load_text ? 1 : 0;
    trevn::standin::report_timings();
    trevn::standin::report_frame_times();
    if (crash) {
        say("crashing");
        *static_cast<volatile int*>(nullptr) = static_cast<int>(frames);
    }
    if (crash_kind == 1) trevn::standin::crash_past_the_map();
    if (crash_kind == 2) trevn::standin::crash_in_idea_loop();
    if (trevn::standin::application_left()) {
        say("the application left its main loop");
        trevn::standin::restart_if_asked();
        trevn::standin::close_logs();
        say("exit");
        ExitProcess(exit_code);
    }
    trevn::standin::quit_game();
    trevn::standin::close_logs();
    say("exit");
    ExitProcess(exit_code);
}
