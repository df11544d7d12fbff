/*
 * Brings the loader up inside the game process, from an empty LoaderState to running plugins.
 * startup runs the sequence it is given and keeps exceptions from its caller; startup_impl has the
 * form of such a sequence and fills the state step by step. Its order matters: the executable's
 * identity comes before the change registry, the registry before crash capture and the session
 * gate, and the plan before the plugin manager. The state is published through g_state near the
 * beginning, and other code reaches it with loader_state. Early plugins load on the calling
 * thread, then a new thread takes over the main phase.
 */
#include "loader/startup.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "core/formats/language.h"
#include "core/formats/messages.h"
#include "core/formats/trevn_toml.h"
#include "core/image/environment_report.h"
#include "core/plan/user_folder.h"
#include "loader/benchmark/benchmark_start.h"
#include "loader/benchmark_arm.h"
#include "loader/control/control_start.h"
#include "loader/control/control_state.h"
#include "loader/crash/crash_capture.h"
#include "loader/exit_work.h"
#include "loader/host_table.h"
#include "loader/last_start_record.h"
#include "loader/log.h"
#include "loader/memory.h"
#include "loader/phases.h"
#include "loader/plan_report.h"
#include "loader/plugin_preparation.h"
#include "loader/startup_plan.h"

namespace trevn {
namespace {

// Counted in wide characters, terminator included, not in bytes.
constexpr DWORD kStartupPathBuffer = 520;

// Null until startup_impl stores the state. The release store there pairs with the acquire load in
// loader_state, so a thread that sees the pointer also sees the fields written before the store.
std::atomic<LoaderState*> g_state{nullptr};

// "1" exactly, read into a buffer of 8 characters like the other switches.
bool switch_is_one(const wchar_t* name) {
    wchar_t value[8] = {};
    DWORD length = GetEnvironmentVariableW(name, value, 8);
    // An unset variable gives length 0, and one too long for the buffer gives the size it would
    // need, so both fail. "1" followed by a space has length 2 and fails as well.
    return length == 1 && value[0] == L'1';
}

constexpr DWORD kBenchmarkBuffer = 96;

void read_benchmark_arm(LoaderState& state) {
    wchar_t value[kBenchmarkBuffer] = {};
    DWORD length = GetEnvironmentVariableW(L"TREVN_BENCHMARK", value, kBenchmarkBuffer);
    if (length == 0) return;
    // When the buffer is too small, the call returns the size needed with the terminator. A value
    // of 95 characters returns 95 and fits; one of 96 returns 97 and is too long.
    bool too_long = length >= kBenchmarkBuffer;
    std::string text = too_long ? "(too long)" : utf8_from_wide(value);
    std::string error;
    // A value that is too long is not parsed, which leaves error empty; the warning at the end
    // relies on that to say "too long".
    if (!too_long) state.benchmark_arm = parse_benchmark_arm(text, error);
    if (state.benchmark_arm) {
        log_info("benchmark start: arm " + benchmark_arm_text(*state.benchmark_arm));
        std::error_code ignored;
        // The overload with an error code keeps a file that is missing or cannot be removed from
        // throwing, which would abort the whole start-up.
        std::filesystem::remove(loader_data_folder(state) / L"benchmark-start.json", ignored);
        return;
    }
    log_warning("TREVN_BENCHMARK=" + text + " ignored, so this is not a benchmark start: " +
                (error.empty() ? std::string("too long") : error));
}

// The plugin or module whose change owner this is, or the loader.
std::string owner_source(unsigned owner) {
    const LoaderState* state = loader_state();
    // Asked anew for each line, since the registry can log before the plugin manager is made. An
    // owner without a handle also falls through to the loader's name.
    if (state != nullptr && state->plugin_manager) {
        if (const TrevnPlugin* handle = state->plugin_manager->handle_of_owner(owner)) {
            return handle->id;
        }
    }
    return "trevn";
}

// The registry's refusals are warnings, its dispatch notes info lines, each under the name
// of the plugin whose change it is (the loader's until the plugin manager exists).
void create_change_registry(LoaderState& state) {
    // Needs state.identity filled in, because the registry is given the image's base and size.
    state.change_registry =
        std::make_unique<ChangeRegistry>(state.identity.base, state.identity.size_of_image);
    // Holds plain pointers to the registry and the services, and the plugin manager is later built
    // from it. Both must therefore stay where they are for as long as plugins run.
    state.host_context = {state.change_registry.get(), &state.services,
                          reinterpret_cast<HMODULE>(state.identity.base)};
    // The callbacks capture nothing and look the state up at each call, so lines logged after the
    // plugin manager exists carry plugin names without being set again.
    state.change_registry->set_log([](unsigned owner, const std::string& text) {
        log_line(log_object(), TREVN_LOG_WARNING, owner_source(owner), text);
    });
    state.change_registry->set_dispatch_log([](unsigned owner, const std::string& text) {
        log_line(log_object(), TREVN_LOG_INFO, owner_source(owner), text);
    });
}

// The host table and the game info behind it, the session gate, and the loader's wait for
// the game to be ready, all before any plugin exists.
void prepare_host(LoaderState& state, const TrevnToml& toml) {
    state.game_info.size = sizeof(TrevnGameInfo);
    // Null for a build that is not known, so readers of the game info must expect that.
    state.game_info.build = state.known_build != nullptr ? state.known_build->id : nullptr;
    state.game_info.image_base = reinterpret_cast<const void*>(state.identity.base);
    state.game_info.image_size = state.identity.size_of_image;
    state.game_info.sha256 = nullptr;
    // The table is given the address of game_info, which stays valid because the LoaderState is
    // never deleted here.
    init_host_table(state.host_table, &state.game_info);
    // These lists come from trevn.toml as first read; startup_impl replaces them with the plan's
    // before it makes the plugin manager.
    state.session_gate = std::make_unique<SessionGate>(
        *state.change_registry, state.services, toml.allow_ironman, toml.allow_multiplayer,
        [](TrevnLogLevel level, const std::string& source, const std::string& text) {
            log_line(log_object(), level, source, text);
        });
    // Subscribed before any plugin loads. Subscribers are called in the order they subscribed, so
    // the gate has handled a session event before a plugin's own subscriber sees it.
    state.session_gate->subscribe_session();
    state.services.subscribe("trevn", "trevn-game.ready", on_game_ready, nullptr);
}

// The exit work runs when the game calls ExitProcess, with every thread still alive; without
// the replacement it waits for process detach.
void replace_exit_process(LoaderState& state) {
    // The change is made under the loader's own owner id, which comes from the plugin manager, so
    // the manager must exist by now.
    const ChangeStatus status = state.change_registry->replace_import(
        state.plugin_manager->loader_owner(), reinterpret_cast<const void*>(state.identity.base),
        "KERNEL32.dll", "ExitProcess", reinterpret_cast<uint64_t>(&exit_process_replacement),
        game_exit_process_cell(), nullptr);
    // Not fatal: the start goes on, and only the moment of the exit work differs.
    if (status != change_status::done) {
        log_warning(std::string("cannot replace the game's ExitProcess (") +
                    host_result_name(result_from_change_status(status)) +
                    "); the exit work waits for DLL_PROCESS_DETACH, which a normal exit may skip");
    }
}

// Loads the early plugins on this thread, then starts the main-phase thread, which is
// never joined.
void hand_over() {
    // Runs to its end before the thread below is created, so main plugins do not start while early
    // ones are still loading.
    run_phase(kPhaseEarly);
    log_info("early phase done at " + ms_text());
    HANDLE thread = CreateThread(nullptr, 0, main_phase_thread, nullptr, 0, nullptr);
    if (thread == nullptr) {
        log_error("cannot start the main-phase thread; main plugins not loaded");
        // The main-phase thread would have closed these files; without it they are closed here.
        if (LoaderState* state = loader_state()) state->inventory_files.close_all();
        return;
    }
    // Gives up only this handle; the thread goes on running.
    CloseHandle(thread);
}

void check_safe_mode(LoaderState& state) {
    // The result is kept in the state because install_capture copies its count and safe-mode flag
    // into the crash configuration, so this must run first.
    state.unfinished =
        state.start_marker.begin(loader_data_folder(state) / L"unfinished-starts.txt");
    std::string count = std::to_string(state.unfinished.count);
    if (state.unfinished.safe_mode) {
        log_warning("safe mode: the last " + count +
                    " starts ended before the game was ready (a crash, a hang or a killed "
                    "process); only trevn-game and trevn-overlay load on this start, the next one "
                    "loads every plugin again (reports: trevn/crashes)");
    } else if (state.unfinished.count >= 1) {
        log_warning(count + " previous start(s) ended before the game was ready; safe mode after " +
                    std::to_string(kSafeModeAfter));
    }
    std::filesystem::path crashes = std::filesystem::path(state.loader_folder) / L"crashes";
    state.crash_reports = list_crash_reports(crashes);
    if (state.unfinished.safe_mode) {
        // Asks for as many reports as there were unfinished starts, and only in safe mode.
        state.safe_mode_crashes = recent_crash_reports(crashes, state.unfinished.count);
    }
}

uint64_t own_module_base() {
    HMODULE self = nullptr;
    // Finds the module that contains this function by the function's own address, so no file name
    // is needed. The reference count is left alone, so there is nothing to release. If the lookup
    // fails, self stays null and the result is 0.
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&own_module_base), &self);
    return reinterpret_cast<uint64_t>(self);
}

// Crash reports go to trevn/crashes; plugins are named in them once the plugin manager exists.
void install_capture(const LoaderState& state) {
    CrashCaptureConfig config;
    config.crash_folder = (std::filesystem::path(state.loader_folder) / L"crashes").wstring();
    config.log_file = (std::filesystem::path(state.loader_folder) / L"trevn.log").wstring();
    config.game_base = reinterpret_cast<const void*>(state.identity.base);
    config.resolver.registry = state.change_registry.get();
    config.resolver.game_base = state.identity.base;
    config.resolver.game_size = state.identity.size_of_image;
    // Points into state.executable_name, so that string must not be changed while the pointer is
    // in use.
    config.resolver.game_file = state.executable_name.c_str();
    config.resolver.known_build = state.known_build != nullptr ? state.known_build->id : nullptr;
    config.resolver.own_module_base = own_module_base();
    config.loader_version = kLoaderVersion;
    config.start_counter = state.start_counter;
    config.unfinished_starts = state.unfinished.count;
    config.safe_mode = state.unfinished.safe_mode;
    std::string warning;
    // A failure is only a warning: the start goes on without crash capture.
    if (!install_crash_capture(config, warning)) log_warning("crash capture: " + warning);
}

}  // namespace

// Looks only at the plugins the plan loads, so one that is left out has no influence on the
// language choice.
bool loads_text_plugin(const StartPlan& plan) {
    for (const PlannedPlugin& planned : plan.load) {
        if (planned.id == "oru") return true;
    }
    return false;
}

LoaderState* loader_state() {
    return g_state.load(std::memory_order_acquire);
}

std::filesystem::path loader_data_folder(const LoaderState& state) {
    return std::filesystem::path(state.loader_folder) / L"data" / L"trevn";
}

// Gives 0.0 while no state is published, so it can be called at any time.
double ms_since_start() {
    const LoaderState* state = loader_state();
    if (state == nullptr) return 0.0;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    // Guards the division below against a frequency of 0. With 10,000,000 ticks a second, a
    // difference of 25,000 ticks gives 2.5 ms.
    int64_t frequency = state->counter_frequency != 0 ? state->counter_frequency : 1;
    return static_cast<double>(now.QuadPart - state->start_counter) * 1000.0 /
           static_cast<double>(frequency);
}

std::string ms_text() {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", ms_since_start());
    return text;
}

void log_step(std::string_view step) {
    log_line(log_object(), TREVN_LOG_DEBUG, "trevn",
             "start-up: " + std::string(step) + " at " + ms_text());
}

std::string game_build_line(const ImageIdentity& identity, const KnownBuild* known_build) {
    // Four 32-bit values in hexadecimal make at most 77 characters, so the text is not cut short.
    char fields[160];
    std::snprintf(
        fields, sizeof fields, "timestamp 0x%08X, image 0x%X, checksum 0x%08X, entry 0x%X",
        identity.time_date_stamp, identity.size_of_image, identity.checksum, identity.entry_point);
    return std::string("game build: ") + (known_build != nullptr ? known_build->id : "unknown") +
           " (" + fields + ")";
}

std::string stack_guarantee_line(uint32_t size) {
    // Size 0 means there is nothing to report, and startup_impl logs no line for the empty text.
    // Otherwise bytes become whole kilobytes: 69632 gives 68 KB.
    if (size == 0) return {};
    return "crash capture: the CPU state saved with an exception does not fit in a thread's "
           "default stack guarantee (AMX); new threads with 256 KB of stack or more get " +
           std::to_string(size / 1024) + " KB";
}

// After an exception the state stays published with whatever was filled in so far, so code that
// uses it later must expect members that are still null.
void startup(const std::wstring& game_folder, void (*sequence)(const std::wstring&)) {
    try {
        sequence(game_folder);
        return;
    } catch (const std::exception& error) {
        log_error(std::string("startup aborted: ") + error.what());
    } catch (...) {
        log_error("startup aborted by an unknown exception");
    }
    // No main-phase thread closes them.
    if (LoaderState* state = loader_state()) state->inventory_files.close_all();
}

void startup_impl(const std::wstring& game_folder) {
    // Before the log: lines written now are held until the file opens.
    auto* state = new LoaderState();
    LARGE_INTEGER counter{};
    LARGE_INTEGER frequency{};
    // Read ahead of the other clocks: this is the zero point of every time that ms_since_start
    // reports.
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    state->start_counter = counter.QuadPart;
    state->counter_frequency = frequency.QuadPart;
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    // A FILETIME comes as two 32-bit halves counting units of 100 ns. The high half is widened
    // before the shift, as shifting a 32-bit value by 32 would be undefined.
    state->start_time = (uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    state->start_ticks64 = GetTickCount64();
    state->start_ticks32 = GetTickCount();
    state->game_folder = game_folder;
    state->loader_folder = (std::filesystem::path(game_folder) / L"trevn").wstring();
    // Comes after the counter and the folders are set, since ms_since_start and loader_data_folder
    // read them.
    g_state.store(state, std::memory_order_release);

    // No trevn folder: the loader stays silent and the game runs without plugins.
    if (!std::filesystem::is_directory(state->loader_folder)) return;

    // The log and the player's switches.
    open_loader_log(log_object(),
                    (std::filesystem::path(state->loader_folder) / L"trevn.log").wstring());
    log_info(std::string("Trevn ") + kLoaderVersion + " (plugin API " +
             std::to_string(kPluginInterfaceVersion) + ")");
    // Tested after the log is open, so that the log says why no plugins were loaded.
    if (switch_is_one(L"TREVN_DISABLE")) {
        log_info("TREVN_DISABLE=1: no plugins loaded");
        return;
    }

    TrevnToml toml = read_trevn_toml(std::filesystem::path(state->loader_folder) / L"trevn.toml");
    if (!toml.error.empty()) {
        log_error("trevn.toml cannot be read (line " + std::to_string(toml.error_line) +
                  "): " + toml.error + "; no plugins loaded until it is fixed");
        return;
    }
    // Applies from here on; earlier lines were logged before the player's level was known.
    set_log_level(log_object(), static_cast<TrevnLogLevel>(toml.log_level));
    if (!toml.enabled) {
        log_info("disabled in trevn.toml: no plugins loaded");
        return;
    }
    log_step("trevn.toml read");
    read_benchmark_arm(*state);

    // The game image.
    HMODULE game_module = GetModuleHandleW(nullptr);
    wchar_t path[kStartupPathBuffer] = {};
    GetModuleFileNameW(game_module, path, kStartupPathBuffer);
    state->executable_path = path;
    state->executable_name =
        utf8_from_wide(std::filesystem::path(state->executable_path).filename().wstring());
    ImageIdentity identity = read_image_identity(game_module);
    // The base and size read here go to the registry, the game info and crash capture, so the
    // start cannot go on without them.
    if (!identity.valid) {
        log_error("cannot read the game executable header; no plugins loaded");
        return;
    }
    state->identity = identity;
    // Null for an unknown build, which does not stop the start: the reason is worked out below and
    // handed to the planning step.
    state->known_build = find_known_build(identity);
    log_step("game image identified");

    create_change_registry(*state);
    if (toml.profile) {
        state->profile = true;
        state->change_registry->set_profile(true);
        log_info(
            "profile = true: calls per change are counted and written here when the game exits");
    }
    check_safe_mode(*state);
    log_step("safe mode checked");
    install_capture(*state);
    log_step("crash capture installed");
    const std::string guarantee = stack_guarantee_line(xstate_context_size());
    if (!guarantee.empty()) log_info(guarantee);
    prepare_host(*state, toml);

    // The environment report.
    log_info(game_build_line(state->identity, state->known_build));
    log_info(describe_wine(detect_wine()));
    std::vector<std::string> unreadable;
    // Asks only for a d3d9.dll that is already loaded; the handle is null when there is none, and
    // nothing is loaded by asking.
    log_info(describe_d3d9(GetModuleHandleW(L"d3d9.dll"), state->game_folder, &unreadable));
    for (const std::string& part : unreadable) log_warning("d3d9.dll: cannot read " + part);
    i18n::Message unknown_reason;
    if (state->known_build == nullptr) {
        unknown_reason = unknown_build_reason(state->game_folder);
        // Only this reason is logged here, though whichever one was found goes on to
        // plan_this_start.
        if (unknown_reason.code == "build_unknown_gog") {
            log_warning(i18n::render_english(unknown_reason));
        }
    }

    log_step("environment reported");
    UserFolder user_folder = resolve_user_folder(state->game_folder, GetCommandLineW());
    state->user_folder = user_folder.folder;
    if (!user_folder.log_line.empty()) log_info(user_folder.log_line);
    log_step("user folder found");

    // The inventory, the player's choices and the plan, and what the plan asks of the disk.
    StartDecision decision = plan_this_start(*state, toml, unknown_reason);
    carry_out_plan(*state, decision.plan, decision.choices);
    log_step("plan carried out");
    log_plan(decision.plan, *state->inventory);

    // Has to follow the plan, because the choice depends on whether the text plugin is among those
    // to load.
    const i18n::LanguageChoice language =
        i18n::choose_language(state->user_folder, loads_text_plugin(decision.plan));
    log_info(std::string("the player's language: ") + i18n::language_code(language.language) +
             " (" + language.source + ")");
    log_step("language chosen");

    // The plugins' runtime records take their copies of the inventory's parsed symbols,
    // which go after that; the inventory itself stays for the life of the process.
    std::vector<PluginLoadEntry> load = plugins_to_load(*state, decision.plan);
    std::vector<PluginOtherEntry> other = plugins_not_loaded(*state, decision.plan);
    // Must come before the plugin manager is given the gate: SessionGate::add checks the lists
    // before it takes the lock, so they may not change once owners are being registered.
    state->session_gate->set_allow_lists(decision.plan.trevn_toml.allow_ironman,
                                         decision.plan.trevn_toml.allow_multiplayer);
    state->plugin_manager =
        std::make_unique<PluginManager>(std::move(load), std::move(other), state->host_context,
                                        *state->session_gate, &state->host_table);
    log_step("plugin records made");
    state->inventory->drop_parsed_data();
    // Crash capture was installed before the manager existed, so it is told about the plugins
    // separately.
    set_crash_plugins(state->plugin_manager.get());
    // Written before any plugin runs, so the record is there even if a plugin ends the process
    // while loading.
    write_last_start(*state,
                     last_start_record(decision.plan, decision.choices, *state->plugin_manager));
    log_step("last start recorded");
    replace_exit_process(*state);
    time_first_opens(*state);
    start_control_service(*state, decision.plan, i18n::language_code(language.language));
    log_step("control service registered");
    register_benchmark_service(*state);

    // Stays last: plugin code runs from here on and may use the services, the gate and the host
    // table set up above.
    hand_over();
}

}  // namespace trevn
