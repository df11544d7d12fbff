#include "tests/standin/double_game.h"

#include <windows.h>

#include <shlobj.h>

#include <atomic>
#include <string>

#include "tests/standin/double_benchmark.h"
#include "tests/standin/double_commands.h"
#include "tests/standin/double_frame_times.h"
#include "tests/standin/double_logs.h"
#include "tests/standin/double_map.h"
#include "tests/standin/double_numbers.h"
#include "tests/standin/double_script.h"
#include "tests/standin/double_scripts.h"
#include "tests/standin/double_sites.h"
#include "tests/standin/double_world.h"

namespace trevn::standin {
namespace {

const Script* g_script = nullptr;
int g_frame = 0;

// The folder the write folder is made from: -userdir= when given, else the game's folder in
// Documents.
std::wstring g_user_folder;
std::string g_write_folder;
// Read by plugins from any thread; set once, on the main thread.
std::atomic<const char*> g_write_folder_text{nullptr};
// --no-write-folder: the write folder is never set, as in a game whose start has not come
// that far when a plugin asks.
bool g_no_write_folder = false;

std::string utf8_of(const std::wstring& text) {
    if (text.empty()) return {};
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                   0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

// A folder as the game writes it (PhysFS's way): forward slashes, ending with one.
std::string folder_text(const std::wstring& folder) {
    std::string text = utf8_of(folder);
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    if (!text.empty() && text.back() != '/') text += '/';
    return text;
}

std::wstring documents_game_folder() {
    PWSTR documents = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &documents))) {
        folder = std::wstring(documents) + L"\\Paradox Interactive\\Europa Universalis IV";
    }
    CoTaskMemFree(documents);
    return folder;
}

}  // namespace

void say(const std::string& text) {
    // A benchmark's timed frames write nothing: a console write costs more than the work timed.
    if (timing()) return;
    say_at_any_time(text);
}

void say_at_any_time(const std::string& text) {
    std::string line = "standin: " + text + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()),
              &written, nullptr);
}

void set_write_folder() {
    if (g_no_write_folder) return;
    g_write_folder = folder_text(g_user_folder);
    g_write_folder_text.store(g_write_folder.c_str());
}

bool start_game(int argc, char** argv, std::string& error) {
    std::string script = "default";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--script" &&
            !option_value(argc, argv, i, "the name of a script", script, error)) {
            return false;
        }
        if (argument == "--load-before-ready") load_data_before_ready();
        if (argument == "--no-write-folder") g_no_write_folder = true;
        if (argument.rfind("-userdir=", 0) == 0) {
            const std::string folder = argument.substr(9);
            g_user_folder.assign(folder.begin(), folder.end());
        }
    }
    g_script = find_script(script);
    if (g_script == nullptr) {
        error = "no script " + script;
        return false;
    }
    if (g_user_folder.empty()) g_user_folder = documents_game_folder();
    make_world();
    open_logs(folder_text(g_user_folder));
    parse_script_words(script == "script-words");
    say("script " + script);
    return true;
}

void game_frame(int frame) {
    void* app = world().app;
    const int64_t start = timer_now();
    if (double_main_loop_frame(app)) return;
    g_frame = frame;
    const bool was_ready = double_ready_byte == 1;
    const int64_t frame_function = timer_now();
    double_frame(app, 1);
    add_frame_function_time(frame_function);
    // The game's ready byte set in this frame: the detours ran the ready handlers in this call.
    if (!was_ready && double_ready_byte == 1) note_ready_call(frame, frame_function);
    add_hooked_time(start, false);
}

void quit_game() {
    void* app = world().app;
    world().app[offsets::kQuitRequest] = 1;
    double_frame(app, 1);
    say(double_main_loop_frame(app) ? "the application left its main loop"
                                    : "the application did not leave its main loop");
}

namespace {

// The game's own work of an outer frame.
uintptr_t frame_body(void* app) {
    if (double_main_loop_quit(app)) {
        static_cast<uint8_t*>(app)[offsets::kQuitFlag] = 1;
        return 0;
    }
    play_resign();
    for (size_t i = 0; i < g_script->count; ++i) {
        const ScriptStep& step = g_script->steps[i];
        if (step.frame != g_frame) continue;
        say("frame " + std::to_string(g_frame) + ": " + step.says);
        step.play();
    }
    if (g_script->each_frame != nullptr) g_script->each_frame(g_frame);
    map_frame();
    return 1;
}

}  // namespace
}  // namespace trevn::standin

extern "C" uintptr_t double_frame_body(void* app, uint8_t outer) {
    using namespace trevn::standin;
    if (outer == 0) return 0;  // drawn inside a save load: the frame only shows progress
    const int64_t start = timer_now();
    const uintptr_t result = frame_body(app);
    add_frame_body_time(start);
    return result;
}

// The game's write folder as PhysFS gives it: null until the game set it.
extern "C" __declspec(dllexport) const char* PHYSFS_getWriteDir() {
    return trevn::standin::g_write_folder_text.load();
}
