#include "loader/startup.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "core/base/text.h"
#include "loader/log.h"

namespace trevn {
namespace {

constexpr DWORD kPathBuffer = 520;

std::atomic<LoaderState*> g_state{nullptr};

// "1" exactly, read into a buffer of 8 characters like the other switches.
bool switch_is_one(const wchar_t* name) {
    wchar_t value[8] = {};
    DWORD length = GetEnvironmentVariableW(name, value, 8);
    return length == 1 && value[0] == L'1';
}

}  // namespace

LoaderState* loader_state() {
    return g_state.load(std::memory_order_acquire);
}

double ms_since_start() {
    const LoaderState* state = loader_state();
    if (state == nullptr) return 0.0;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    int64_t frequency = state->counter_frequency != 0 ? state->counter_frequency : 1;
    return static_cast<double>(now.QuadPart - state->start_counter) * 1000.0 /
           static_cast<double>(frequency);
}

std::string ms_text() {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", ms_since_start());
    return text;
}

void startup(const std::wstring& game_folder) {
    try {
        startup_impl(game_folder);
    } catch (const std::exception& error) {
        log_error(std::string("startup aborted: ") + error.what());
    } catch (...) {
        log_error("startup aborted by an unknown exception");
    }
}

void startup_impl(const std::wstring& game_folder) {
    // Before the log: lines written now are held until the file opens.
    auto* state = new LoaderState();
    LARGE_INTEGER counter{};
    LARGE_INTEGER frequency{};
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    state->start_counter = counter.QuadPart;
    state->counter_frequency = frequency.QuadPart;
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    state->start_time = (uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    state->start_ticks64 = GetTickCount64();
    state->start_ticks32 = GetTickCount();
    state->game_folder = game_folder;
    state->loader_folder = (std::filesystem::path(game_folder) / L"trevn").wstring();
    g_state.store(state, std::memory_order_release);

    // No trevn folder: the loader stays silent and the game runs without plugins.
    if (!std::filesystem::is_directory(state->loader_folder)) return;

    // The log and the player's switches.
    open_loader_log(log_object(),
                    (std::filesystem::path(state->loader_folder) / L"trevn.log").wstring());
    log_info(std::string("Trevn ") + kLoaderVersion + " (plugin API " +
             std::to_string(kPluginInterfaceVersion) + ")");
    if (switch_is_one(L"TREVN_DISABLE")) {
        log_info("TREVN_DISABLE=1: no plugins loaded");
        return;
    }

    // The game image.
    wchar_t path[kPathBuffer] = {};
    GetModuleFileNameW(GetModuleHandleW(nullptr), path, kPathBuffer);
    state->executable_path = path;
    state->executable_name =
        utf8_from_wide(std::filesystem::path(state->executable_path).filename().wstring());

    // Start-up goes on from here with the steps whose parts are built: the player's
    // trevn.toml, the benchmark arm, the image identity and known build, the change
    // registry, safe mode, crash capture, the host table, the environment report, the user
    // folder, the inventory and the plan.
}

}  // namespace trevn
