#include "tests/standin/double_watchdog.h"

#include <tlhelp32.h>

#include <cstdint>

#include "core/base/one_line_text.h"
#include "core/base/unique_handle.h"
#include "core/formats/manifest.h"
#include "tests/standin/double_awaited.h"
#include "tests/standin/double_game.h"
#include "tests/standin/double_log_reader.h"
#include "tests/standin/double_manifest_label.h"
#include "tests/standin/double_paths.h"

namespace trevn::standin {
namespace {

// How often the watchdog looks at the loader.
constexpr DWORD kLookMs = 250;

// Who ends the start: 0 nobody yet, 1 the main thread, 2 the watchdog.
volatile LONG g_ender = 0;

// Says what the start waited for and which plugin's load has not returned, and ends the
// process: the main thread may be inside that load, and ExitProcess would wait for a loader
// lock a load that never returns may hold.
void end_the_start(const Awaited& awaited, const LogReader& log, const std::string& plugin) {
    if (InterlockedCompareExchange(&g_ender, 2, 0) != 0) return;  // the main thread ends it
    const std::string missing = first_missing(awaited, log, true);
    if (!missing.empty()) say_at_any_time(missing);
    say_at_any_time(
        "the loader is still loading " + plugin + ", whose load has not returned in " +
        std::to_string(kStuckLoadMs / 1000) +
        " s, so the start ends here: trevn\\trevn.log holds what the plugin said so far");
    TerminateProcess(GetCurrentProcess(), 1);
}

// A plugin.toml whole, as far as the loader reads one (it refuses a larger file); empty when
// there is none.
std::string read_manifest(const std::wstring& path) {
    const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.get(), &size) || size.QuadPart <= 0 ||
        static_cast<std::uint64_t>(size.QuadPart) > kManifestSizeLimit) {
        return {};
    }
    std::string text(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &read, nullptr)) {
        return {};
    }
    text.resize(read);
    return text;
}

DWORD WINAPI watch_the_loader(void*) {
    const Awaited awaited = awaited_of(start_arguments());
    if (!awaited.any()) return 0;
    LogReader log(loader_log_path(), awaited.log_texts());
    std::string loading;  // the plugin in its load at the last look
    ULONGLONG since = 0;
    for (;;) {
        Sleep(kLookMs);
        if (g_ender != 0 || !loader_in_process()) return 0;
        if (!log_of_this_start() || !log.read()) continue;
        if (log.start_over()) return 0;
        const std::string plugin = plugin_being_loaded(log);
        if (plugin != loading) {
            loading = plugin;
            since = GetTickCount64();
        } else if (!plugin.empty() && GetTickCount64() - since >= kStuckLoadMs) {
            end_the_start(awaited, log, plugin);
            return 0;
        }
    }
}

// Windows calls the executable's TLS callbacks while it loads the process, before the entry
// point. The thread runs once the system's loader is done, while the game's main thread runs
// the early phase, before the double's C runtime has started (it never starts while an early
// plugin's load does not return). So the thread reads nothing that runtime sets up, neither
// the double's globals nor a library that needs its start-up: it keeps to system calls, the
// heap (the system's C library sets it up as Windows loads it, before this callback) and code
// that reads no global (the manifest's reader of double_manifest_label.h, the log's reader of
// double_log_reader.h and the log's escaping of core/base/one_line_text.h among it), and it
// says what it says through say_at_any_time.
void NTAPI start_watchdog(PVOID, DWORD reason, PVOID) {
    if (reason != DLL_PROCESS_ATTACH) return;
    if (HANDLE thread = CreateThread(nullptr, 0, watch_the_loader, nullptr, 0, nullptr)) {
        CloseHandle(thread);
    }
}

}  // namespace

std::string plugin_being_loaded(const LogReader& log) {
    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0));
    if (!snapshot) return {};
    std::string found;
    MODULEENTRY32W module{};
    module.dwSize = sizeof module;
    for (BOOL more = Module32FirstW(snapshot.get(), &module); more;
         more = Module32NextW(snapshot.get(), &module)) {
        std::wstring folder = module.szExePath;
        folder = folder.substr(0, folder.find_last_of(L"\\/") + 1);
        // As the log writes it: a version may hold a tab, a control character or a line
        // separator, which the log escapes.
        const std::string label =
            one_line_text(manifest_label(read_manifest(folder + L"plugin.toml")));
        if (label.empty() || log.names(label)) continue;
        found = label;
    }
    return found;
}

bool main_ends_the_start() {
    return InterlockedCompareExchange(&g_ender, 1, 0) == 0 || g_ender == 1;
}

}  // namespace trevn::standin

// The double's TLS callback, called before the C runtime's own (.CRT$XLC), of which it needs
// nothing.
extern "C" __attribute__((section(".CRT$XLB"), used))
const PIMAGE_TLS_CALLBACK trevn_standin_watchdog = trevn::standin::start_watchdog;
