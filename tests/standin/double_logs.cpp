#include "tests/standin/double_logs.h"

#include <windows.h>

#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/standin/double_game.h"
#include "tests/standin/double_objects.h"

extern "C" {
void* double_file_sink_destroy(void* sink, uint32_t flags);
void double_file_sink_write(void* sink, int32_t channel, const void* file, int32_t line,
                            const void* message);
}

// The class's virtual table in read-only data, its two slots exported for the log throttle's
// symbols; and the code that reads a sink's path, whose first 18 bytes the log throttle
// declares: mov rdx,[rdi+20h]; add rdx,8; cmp qword [rdx+18h],10h; jb +3; mov rdx,[rdx].
asm(R"(
    .intel_syntax noprefix

    .section .rdata,"dr"
    .p2align 4
    .globl double_file_sink_vtable
double_file_sink_vtable:
    .globl double_file_sink_destroy_slot
double_file_sink_destroy_slot:
    .quad double_file_sink_destroy
    .globl double_file_sink_write_slot
double_file_sink_write_slot:
    .quad double_file_sink_write

    .text
    .p2align 4
    .globl double_sink_log_path
    .def double_sink_log_path; .scl 2; .type 32; .endef
    .seh_proc double_sink_log_path
double_sink_log_path:
    push rdi
    .seh_pushreg rdi
    .seh_endprologue
    mov rdi, rcx
    .globl double_channel_log_path
double_channel_log_path:
    mov rdx, qword ptr [rdi + 0x20]
    add rdx, 8
    cmp qword ptr [rdx + 0x18], 0x10
    jb 1f
    mov rdx, qword ptr [rdx]
1:
    mov rax, rdx
    pop rdi
    ret
    .seh_endproc

    .section .drectve
    .ascii " -export:double_file_sink_destroy_slot,data"
    .ascii " -export:double_file_sink_write_slot,data"
    .ascii " -export:double_channel_log_path"
    .att_syntax prefix
    .text
)");

namespace trevn::standin {
namespace {

using Destroy = void* (*)(void* sink, uint32_t flags);
using Write = void (*)(void* sink, int32_t channel, const void* file, int32_t line,
                       const void* message);

struct Logs {
    uint8_t* error = nullptr;
    uint8_t* game = nullptr;
};
Logs g_logs;
// The game's log writer serialises its files' writes.
std::mutex g_write_lock;

std::wstring wide_of(std::string_view text) {
    if (text.empty()) return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

// A sink of the log at `path` (UTF-8, forward slashes as the game writes it), its file emptied.
uint8_t* open_sink(const std::string& path) {
    uint8_t* file = make_object(0x30);
    put_game_string(file, offsets::kFilePath, path);
    HANDLE handle = CreateFileW(wide_of(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    put(file, offsets::kFileHandle, handle);
    uint8_t* sink = make_object(0x30, double_file_sink_vtable);
    put(sink, offsets::kSinkFile, file);
    return sink;
}

// The sink's virtual functions, called as the game's code calls them: through the table.
void log_line(uint8_t* sink, int32_t channel, const void* file, int32_t line, const void* message) {
    const auto* vtable = get<const void* const*>(sink, 0);
    reinterpret_cast<Write>(vtable[1])(sink, channel, file, line, message);
}

void destroy(uint8_t* sink) {
    const auto* vtable = get<const void* const*>(sink, 0);
    reinterpret_cast<Destroy>(vtable[0])(sink, 1);
}

// A game string of its own, made on the main thread (objects are made there only).
const void* game_string(std::string_view text) {
    uint8_t* holder = make_object(32);
    put_game_string(holder, 0, text);
    return holder;
}

// The text of a game string the game's code handed over.
std::string_view text_of(const void* string) {
    const auto* bytes = static_cast<const uint8_t*>(string);
    const char* text = get<uint64_t>(bytes, 24) > 15 ? get<const char*>(bytes, 0)
                                                     : reinterpret_cast<const char*>(bytes);
    return {text, get<uint64_t>(bytes, 16)};
}

constexpr int32_t kErrorChannel = 2;
constexpr int32_t kGameChannel = 1;

}  // namespace

void open_logs(const std::string& folder) {
    CreateDirectoryW(wide_of(folder).c_str(), nullptr);
    CreateDirectoryW(wide_of(folder + "logs").c_str(), nullptr);
    g_logs.error = open_sink(folder + "logs/error.log");
    g_logs.game = open_sink(folder + "logs/game.log");
}

void log_error_burst() {
    const void* source = game_string("C:/build/eu4/src/game/ScriptedTriggers.cpp");
    const void* message = game_string(
        "Unknown trigger type: has_dlc_expansion, near line: 14 in file: "
        "events/Flavor_SWE.txt");
    for (int i = 0; i < 15; ++i) log_line(g_logs.error, kErrorChannel, source, 1138, message);
    const void* stack_source = game_string("C:/build/eu4/src/script/effect.cpp");
    const void* call_stack = game_string("CALL_STACK");
    for (int i = 0; i < 2; ++i) log_line(g_logs.error, kErrorChannel, stack_source, 77, call_stack);
    log_line(g_logs.game, kGameChannel, game_string("persistent.cpp"), 42,
             game_string("Campaign started: Sweden, 11 November 1444"));
}

void log_from_threads() {
    const void* source = game_string("C:/build/eu4/src/game/ProvinceModifiers.cpp");
    const void* message =
        game_string("Province 1 has a modifier with no duration: local_autonomy_decay");
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                log_line(g_logs.error, kErrorChannel, source, 512, message);
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::string long_message = "Event target not found: ";
    while (long_message.size() < 301) long_message += "root_of_a_very_long_event_chain.";
    long_message.resize(301);
    const void* long_text = game_string(long_message);
    const void* long_source = game_string("EventTargets.cpp");
    for (int i = 0; i < 11; ++i) log_line(g_logs.error, kErrorChannel, long_source, 90, long_text);
}

void log_script_error(const std::string& source, int32_t line, const std::string& message) {
    if (g_logs.error == nullptr) return;
    log_line(g_logs.error, kErrorChannel, game_string(source), line, game_string(message));
}

void log_script_errors() {
    struct Line {
        const char* source;
        int32_t line;
        const char* message;
    };
    // The message naming a file and line comes first: the window's tests find it as the
    // message table's first row.
    const Line lines[] = {
        {"C:/build/eu4/src/script/effect.cpp", 310,
         "Unknown effect in file: events/a.txt line: 12, Context: \"province event 'test.1'\""},
        {"C:/build/eu4/src/script/effect.cpp", 77,
         "Script error! Unexpected token, Script Object Token: \"x\""},
        {"C:/build/eu4/src/script/EventTargets.cpp", 41, "Undefined event target: my_target"},
        {"C:/build/eu4/src/script/EventTargets.cpp", 58,
         "Undefined event target in a tooltip: my_target"},
        {"C:/build/eu4/src/game/CountryTags.cpp", 12, "Unknown country 'ABC'"},
        {"C:/build/eu4/src/io/pdx_file.cpp", 203, "Could not open file: map/x.bmp, error: 2"},
        {"C:/build/eu4/src/gui/windowtype.cpp", 88, "Unknown property size in topbar"},
        {"C:/build/eu4/src/text/localize.cpp", 19, "Missing key: test_title"},
        {"C:/build/eu4/src/graphics/texture.cpp", 640, "Texture not found: gfx/x.dds"},
    };
    for (const Line& l : lines) {
        log_line(g_logs.error, kErrorChannel, game_string(l.source), l.line,
                 game_string(l.message));
    }
}

void close_logs() {
    for (uint8_t** sink : {&g_logs.error, &g_logs.game}) {
        if (*sink != nullptr) destroy(*sink);
        *sink = nullptr;
    }
}

}  // namespace trevn::standin

using namespace trevn::standin;

// Writes "[<file>:<line>]: <message>" and a line end, straight to the file (the game keeps no
// buffer of its own, so each line is on disk before the next one is logged).
extern "C" void double_file_sink_write(void* sink, int32_t, const void* file, int32_t line,
                                       const void* message) {
    const char* path = double_sink_log_path(sink);
    if (path == nullptr) return;
    std::string out = "[";
    out += text_of(file);
    out += ":" + std::to_string(line) + "]: ";
    out += text_of(message);
    out += "\n";
    const auto* file_object =
        get<const uint8_t*>(static_cast<const uint8_t*>(sink), offsets::kSinkFile);
    const HANDLE handle = get<HANDLE>(file_object, offsets::kFileHandle);
    std::lock_guard hold(g_write_lock);
    DWORD written = 0;
    WriteFile(handle, out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
}

// Closes the sink's file; the objects stay (they are the double's, freed at exit).
extern "C" void* double_file_sink_destroy(void* sink, uint32_t) {
    auto* file_object = get<uint8_t*>(static_cast<const uint8_t*>(sink), offsets::kSinkFile);
    if (file_object != nullptr) {
        CloseHandle(get<HANDLE>(file_object, offsets::kFileHandle));
        put<HANDLE>(file_object, offsets::kFileHandle, INVALID_HANDLE_VALUE);
    }
    return sink;
}
