// What the loader costs the game's start. Not a test: run it by hand with benchmarks/start.sh,
// which gives it a display and a lasting wineserver (CI runs it once with a tiny
// configuration, only to show it runs).
//
//   trevn_start_benchmark [--runs N] [--plugins 8,14,100] [--synthetic 1000] [--version-dll P]
//
// --version-dll runs another build's version.dll (a copy taken before a change, say) in place
// of the one this build made, so that alternating runs compare the two under one load.
//
// For each plugin count it generates a game folder of that many small plugins (the built
// stand-in eu4.exe, trevn/trevn.toml, trevn/plugins/*) and reports
//   (a) the game's start, from process creation to its exit, with the built version.dll
//       beside it and without it, in N alternating pairs after one warm-up pair: the median
//       of each and the median of the ratios of the pairs, split at the double's first line
//       from its own code (what the loader adds before it, and what runs from there to the
//       exit, where the main phase falls in so short a game); also the times of the loader's
//       "resolved ..." and "early phase done" log lines, and, from N more starts at
//       log_level = "debug", the median time of each step of start-up;
//   (b) reading trevn.toml, taking the inventory, reading the player's choices and planning,
//       each time in a fresh process as at a game start (N of them), for that folder and for
//       the same plugins in an enabled mod of a generated user folder; and apart from it the
//       lookup of the game's user folder in a process that has not loaded the shell library
//       (the game itself loads it before the loader runs);
// and once
//   (c) resolve_plugins and plan_start alone over that many synthetic manifests (no disk),
//       each the median of 9 runs.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/text.h"
#include "core/formats/files.h"
#include "core/formats/manifest.h"
#include "core/formats/trevn_toml.h"
#include "core/plan/inventory.h"
#include "core/plan/player_choices.h"
#include "core/plan/resolve.h"
#include "core/plan/start_plan.h"
#include "core/plan/user_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr DWORD kRunTimeout = 60000;
constexpr int kSyntheticRepeats = 9;

struct Options {
    int runs = 11;
    std::vector<int> plugin_counts{8, 14, 100};
    int synthetic = 1000;
    std::string version_dll = TREVN_BENCHMARK_VERSION_DLL;
};

double now_ms() {
    static const double frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) * 1000.0 / frequency;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

[[noreturn]] void fail(const std::string& why) {
    std::fputs(("trevn_start_benchmark: " + why + "\n").c_str(), stderr);
    std::exit(1);
}

// ---- the plugins -------------------------------------------------------------------------

std::string plugin_id(int index) {
    char id[32];
    std::snprintf(id, sizeof id, "bench-%04d", index);
    return id;
}

// A small plugin as players have them: a few keys, a dependency on one of the first plugins,
// an ordering wish, settings; now and then early, with modules, a conflict, a gameplay
// change without trevn-game or a dependency that is installed nowhere, so that resolution
// has refusals to make too.
std::string manifest_text(int index) {
    const std::string id = plugin_id(index);
    std::string text = "id = \"" + id + "\"\nname = \"Benchmark plugin " + std::to_string(index) +
                       "\"\nversion = \"1." + std::to_string(index % 7) +
                       ".0\"\napi = 2\nentry = \"" + id + ".dll\"\nsettings = \"settings.toml\"\n";
    const bool early = index % 50 == 0;
    if (early) text += "phase = \"early\"\n";
    text += index % 100 == 99 ? "affects_gameplay = true\n" : "affects_gameplay = false\n";
    if (index % 3 == 0 && index > 0) text += "load_after = [\"" + plugin_id(index - 1) + "\"]\n";
    if (index >= 10 && !early) {
        text += "\n[[dependencies]]\nid = \"" + plugin_id(index / 10) + "\"\nversion = \"^1\"\n";
    }
    if (index % 250 == 123) text += "\n[[dependencies]]\nid = \"installed-nowhere\"\n";
    if (index % 97 == 1) text += "\n[[conflicts]]\nid = \"" + plugin_id(index + 1) + "\"\n";
    if (index % 20 == 7) {
        text += "\n[[modules]]\nid = \"panel\"\nname = \"Panel\"\naffects_gameplay = false\n";
        text += "\n[[modules]]\nid = \"tweaks\"\nname = \"Tweaks\"\naffects_gameplay = false\ndefault = false\n";
    }
    return text;
}

constexpr std::string_view kSettings = R"([setting.scale]
type = "float"
default = 1
min = 0.5
max = 3
label = "Scale"

[setting.notices]
type = "bool"
default = true
label = "Notices"
)";

void write_file(const fs::path& path, std::string_view bytes) {
    std::error_code ignored;
    fs::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) fail("cannot write " + trevn::generic_path_text(path));
}

// `count` plugin folders, one per id, below `folder`, each with the built benchmark plugin
// as its entry DLL.
void write_plugins(const fs::path& folder, int count) {
    std::string entry;
    if (!trevn::read_text_file(trevn::wide_from_utf8(TREVN_BENCHMARK_PLUGIN_DLL), entry)) {
        fail(std::string("no built benchmark plugin at ") + TREVN_BENCHMARK_PLUGIN_DLL);
    }
    for (int i = 0; i < count; ++i) {
        const fs::path plugin = folder / trevn::wide_from_utf8(plugin_id(i));
        write_file(plugin / L"plugin.toml", manifest_text(i));
        write_file(plugin / trevn::wide_from_utf8(plugin_id(i) + ".dll"), entry);
        write_file(plugin / L"settings.toml", kSettings);
    }
}

// A user folder whose playset enables one mod that carries the same plugins.
void write_user_folder(const fs::path& user, int count) {
    write_file(user / L"dlc_load.json", R"({"enabled_mods":["mod/bench.mod"],"disabled_dlcs":[]})");
    write_file(user / L"mod" / L"bench.mod", "name=\"Benchmark mod\"\npath=\"mod/bench\"\n");
    write_plugins(user / L"mod" / L"bench" / L"trevn", count);
}

// ---- running programs --------------------------------------------------------------------

struct Handle {
    HANDLE value = nullptr;
    explicit Handle(HANDLE h = nullptr) : value(h) {}
    ~Handle() {
        if (value != nullptr && value != INVALID_HANDLE_VALUE) CloseHandle(value);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

// This process's environment without the loader's switches, which would change the start.
std::vector<wchar_t> clean_environment() {
    std::vector<wchar_t> block;
    LPWCH current = GetEnvironmentStringsW();
    for (const wchar_t* p = current; *p != L'\0'; p += wcslen(p) + 1) {
        if (_wcsnicmp(p, L"TREVN_", 6) == 0) continue;
        block.insert(block.end(), p, p + wcslen(p) + 1);
    }
    FreeEnvironmentStringsW(current);
    block.push_back(L'\0');
    return block;
}

struct Run {
    double ms = 0;
    std::string output;
    uint64_t created_filetime = 0;  // the system time just before the process was created
    double entry_ms = 0;  // when its "game code starts" line came, when output was kept
};

uint64_t filetime_now() {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    return (uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
}

// The game double's first line from its own code, after the loader's start-up.
constexpr std::string_view kGameCodeStarts = "standin: game code starts";

// Runs the program in its folder and waits for its end; the time covers process creation
// to exit. Output is kept only when asked for.
Run run(const fs::path& program, const std::wstring& arguments, bool keep_output) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    Handle null_device(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                   nullptr));
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (keep_output && !CreatePipe(&read_end, &write_end, &inherit, 0)) fail("no pipe");
    Handle reader(read_end);
    Handle writer(write_end);
    if (keep_output) SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null_device.value;
    startup.hStdOutput = keep_output ? write_end : null_device.value;
    startup.hStdError = startup.hStdOutput;
    std::wstring command = L"\"" + program.wstring() + L"\"";
    if (!arguments.empty()) command += L" " + arguments;
    std::vector<wchar_t> environment = clean_environment();
    const std::wstring folder = program.parent_path().wstring();

    PROCESS_INFORMATION process{};
    const uint64_t created = filetime_now();
    const double start = now_ms();
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT, environment.data(), folder.c_str(), &startup,
                        &process)) {
        fail("cannot start " + trevn::utf8_from_wide(program.native()) + " (error " +
             std::to_string(GetLastError()) + ")");
    }
    Handle process_handle(process.hProcess);
    Handle thread_handle(process.hThread);
    Run result;
    result.created_filetime = created;
    if (keep_output) {
        // The child holds the only write end now: reading ends when it does.
        CloseHandle(writer.value);
        writer.value = nullptr;
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            result.output.append(buffer, got);
            if (result.entry_ms == 0 && result.output.find(kGameCodeStarts) != std::string::npos) {
                result.entry_ms = now_ms() - start;
            }
        }
    }
    if (WaitForSingleObject(process.hProcess, kRunTimeout) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        fail(trevn::utf8_from_wide(program.native()) + " did not end within a minute");
    }
    result.ms = now_ms() - start;
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    if (code != 0) {
        fail(trevn::utf8_from_wide(program.native()) + " ended with code " + std::to_string(code));
    }
    return result;
}

// Wine loads a version.dll beside the game in place of its own only when told so; the
// setting is per program name. Elsewhere the key means nothing.
void prefer_version_dll_beside_game() {
    const wchar_t value[] = L"native,builtin";
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\eu4.exe\\DllOverrides",
                    L"version", REG_SZ, value, sizeof value);
}

// ---- (a) the game's start ----------------------------------------------------------------

// The time X of the first log line that holds `words` followed by " at X ms", or none.
std::optional<double> logged_at(const std::string& log, std::string_view words) {
    const std::size_t line = log.find(words);
    if (line == std::string::npos) return std::nullopt;
    const std::size_t at = log.find(" at ", line + words.size());
    if (at == std::string::npos || log.find('\n', line) < at) return std::nullopt;
    return std::strtod(log.c_str() + at + 4, nullptr);
}

void measure_game_start(const fs::path& with_loader, const fs::path& without, int pairs) {
    std::vector<double> with_ms, without_ms, ratios, resolved_ms, early_ms;
    // Up to the game's own code (the loader's start-up ends before it) and from there to the
    // exit, where the main phase's loads and the plugins' unloading fall in so short a game.
    std::vector<double> with_entry, without_entry, entry_added, with_rest, without_rest;
    for (int pair = -1; pair < pairs; ++pair) {
        // The order inside a pair alternates too, so neither arm always runs second.
        const bool with_first = pair % 2 == 0;
        Run with_run, without_run;
        for (int arm = 0; arm < 2; ++arm) {
            const bool with = (arm == 0) == with_first;
            Run started = run((with ? with_loader : without) / L"eu4.exe", L"", true);
            if (started.entry_ms == 0) fail("the game double never said that its code starts");
            (with ? with_run : without_run) = std::move(started);
            if (!with) continue;
            const fs::path log_path = with_loader / L"trevn" / L"trevn.log";
            std::string log;
            trevn::read_text_file(log_path, log);
            const std::optional<double> resolved = logged_at(log, "] resolved ");
            const std::optional<double> early = logged_at(log, "] early phase done");
            if (!resolved || !early) {
                fail("the loader did not start the plugins: see " +
                     trevn::generic_path_text(log_path));
            }
            if (pair >= 0) {
                resolved_ms.push_back(*resolved);
                early_ms.push_back(*early);
            }
        }
        if (pair < 0) continue;  // the warm-up pair
        with_ms.push_back(with_run.ms);
        without_ms.push_back(without_run.ms);
        ratios.push_back(with_run.ms / without_run.ms);
        with_entry.push_back(with_run.entry_ms);
        without_entry.push_back(without_run.entry_ms);
        entry_added.push_back(with_run.entry_ms - without_run.entry_ms);
        with_rest.push_back(with_run.ms - with_run.entry_ms);
        without_rest.push_back(without_run.ms - without_run.entry_ms);
    }
    say("  (a) game start: with the loader " + format("%.1f ms", median(with_ms)) +
        ", without " + format("%.1f ms", median(without_ms)) + ", ratio " +
        format("%.3f", median(ratios)) + " (medians of " + std::to_string(pairs) +
        " alternating pairs); the loader's log says resolved at " +
        format("%.1f ms", median(resolved_ms)) + ", early phase done at " +
        format("%.1f ms", median(early_ms)));
    say("      of which up to the game's own code: with the loader " +
        format("%.1f ms", median(with_entry)) + ", without " +
        format("%.1f ms", median(without_entry)) + ", added " +
        format("%.1f ms", median(entry_added)) + " (median of the pairs); from there to the exit: " +
        format("%.1f ms", median(with_rest)) + " and " + format("%.1f ms", median(without_rest)));
}

// The loader's start-up steps of one start at log_level = "debug": each "start-up: <step> at
// X ms" line as the step and its time since start-up began, in log order.
std::vector<std::pair<std::string, double>> start_up_steps(const fs::path& log) {
    std::vector<std::pair<std::string, double>> steps;
    std::string text;
    if (!trevn::read_text_file(log, text)) return steps;
    constexpr std::string_view kMark = "] start-up: ";
    for (std::size_t at = text.find(kMark); at != std::string::npos;
         at = text.find(kMark, at + 1)) {
        const std::size_t end = text.find('\r', at);
        const std::string line = text.substr(at + kMark.size(), end - at - kMark.size());
        const std::size_t time = line.rfind(" at ");
        if (time == std::string::npos) continue;
        steps.emplace_back(line.substr(0, time), std::strtod(line.c_str() + time + 4, nullptr));
    }
    return steps;
}

// The time X of the log's line "<words> at X ms", or none.
std::optional<double> line_at(const std::string& log, std::string_view words) {
    return logged_at(log, std::string("] ") + std::string(words));
}

// The entry_filetime of the loader's last-start.txt: the system time when start-up began.
std::optional<uint64_t> start_up_filetime(const fs::path& with_loader) {
    std::string text;
    if (!trevn::read_text_file(with_loader / L"trevn" / L"data" / L"trevn" / L"last-start.txt",
                               text)) {
        return std::nullopt;
    }
    const std::size_t key = text.find("entry_filetime");
    if (key == std::string::npos) return std::nullopt;
    const std::size_t digits = text.find_first_of("0123456789", key + 14);
    if (digits == std::string::npos) return std::nullopt;
    return std::strtoull(text.c_str() + digits, nullptr, 10);
}

// The parts of the loader's time before the game's entry, in the order they run: what each
// group of start-up steps takes (from the end of the group before it), by the step that
// ends the group.
struct SplitPart {
    const char* label;
    const char* ends_with;  // the start-up step (or line) whose time ends the part
};
constexpr SplitPart kSplit[] = {
    {"log, trevn.toml and the build named", "start-up: game image identified"},
    {"safe mode, crash capture, environment, user folder", "start-up: user folder found"},
    {"inventory (image sections and plugin folders)", "start-up: inventory taken"},
    {"plan (choices, plan, copies, language, records, control)",
     "start-up: control service registered"},
    {"early phase", "early phase done"},
};

// Where the loader's start-up spends its time: the same start at log_level = "debug", the
// median time of each step (from the end of the one before it), then the loader's blocking
// time before the game's entry split into the parts above, with the time from the process's
// creation to start-up (the loader's DLL mapped and initialised, with the system's own
// process start) and what runs after the entry (the main phase, on its own thread).
void profile_start_up(const fs::path& with_loader, int starts) {
    const fs::path toml = with_loader / L"trevn" / L"trevn.toml";
    std::string kept;
    if (!trevn::read_text_file(toml, kept)) fail("no trevn.toml in " + trevn::generic_path_text(with_loader));
    write_file(toml, kept + "log_level = \"debug\"\n");
    std::vector<std::string> names;
    std::vector<std::vector<double>> durations;
    std::vector<double> before_ms, blocking_ms, main_phase_ms;
    std::vector<std::vector<double>> parts(std::size(kSplit));
    for (int i = 0; i < starts; ++i) {
        const Run started = run(with_loader / L"eu4.exe", L"", false);
        const fs::path log_path = with_loader / L"trevn" / L"trevn.log";
        const auto steps = start_up_steps(log_path);
        if (names.empty()) {
            for (const auto& step : steps) names.push_back(step.first);
            durations.resize(names.size());
        }
        if (steps.size() != names.size()) fail("the start-up steps differ between starts");
        for (std::size_t j = 0; j < steps.size(); ++j) {
            durations[j].push_back(steps[j].second - (j == 0 ? 0.0 : steps[j - 1].second));
        }
        std::string log;
        trevn::read_text_file(log_path, log);
        double previous = 0.0;
        for (std::size_t j = 0; j < std::size(kSplit); ++j) {
            const std::optional<double> at = line_at(log, kSplit[j].ends_with);
            if (!at) fail(std::string("no line \"") + kSplit[j].ends_with + "\" in the log");
            parts[j].push_back(*at - previous);
            previous = *at;
        }
        blocking_ms.push_back(previous);
        if (const std::optional<double> loaded = line_at(log, "plugins loaded")) {
            main_phase_ms.push_back(*loaded - previous);
        }
        if (const std::optional<uint64_t> began = start_up_filetime(with_loader)) {
            before_ms.push_back(static_cast<double>(*began - started.created_filetime) / 1e4);
        }
    }
    write_file(toml, kept);
    std::string line = "  start-up profile (medians of " + std::to_string(starts) +
                       " starts at log_level \"debug\", ms up to each mark):";
    for (std::size_t j = 0; j < names.size(); ++j) {
        line += (j == 0 ? " " : "; ") + names[j] + " " + format("%.1f", median(durations[j]));
    }
    say(line);
    say("  the loader's time before the game's entry (medians of " + std::to_string(starts) +
        " starts, ms):");
    say("    process created to start-up (the system's process start and the loader's DLL "
        "mapped and initialised): " +
        (before_ms.empty() ? std::string("not known (no last-start.txt)")
                           : format("%.1f", median(before_ms))));
    for (std::size_t j = 0; j < std::size(kSplit); ++j) {
        say(std::string("    ") + kSplit[j].label + ": " + format("%.1f", median(parts[j])));
    }
    say("    start-up's blocking time in all: " + format("%.1f", median(blocking_ms)) +
        "; after the entry, on the main-phase thread, the main phase: " +
        (main_phase_ms.empty() ? std::string("not logged") : format("%.1f", median(main_phase_ms))));
}

// ---- (b) inventory and plan --------------------------------------------------------------

// In a fresh process, as at a game start of `command_line`: prints the milliseconds of the
// user folder lookup and of trevn.toml, inventory, player's choices and plan.
int plan_once(const fs::path& game_folder, const std::wstring& command_line) {
    const double start = now_ms();
    const trevn::UserFolder user = trevn::resolve_user_folder(game_folder, command_line);
    const double user_done = now_ms();

    const fs::path trevn_folder = game_folder / L"trevn";
    trevn::TrevnToml toml = trevn::read_trevn_toml(trevn_folder / L"trevn.toml");
    const trevn::PluginInventory inventory =
        trevn::take_inventory(trevn_folder, user.folder, trevn::GameImage{});
    const trevn::PlayerChoices choices = trevn::load_player_choices(inventory, std::move(toml));
    const trevn::StartPlan plan = trevn::plan_start(inventory, choices, trevn::StartConditions{});
    const double plan_done = now_ms();

    std::printf("%.3f %.3f %zu\n", user_done - start, plan_done - user_done, plan.load.size());
    return 0;
}

struct PlanTimes {
    double user_ms = 0;  // the user folder lookup
    double plan_ms = 0;  // trevn.toml, inventory, player's choices and plan
};

// Medians of `processes` runs of --plan-once; with a user folder, the game's command line
// names it, as -userdir does.
PlanTimes measure_plan(const fs::path& self, const fs::path& game_folder,
                       const fs::path& user_folder, int processes) {
    std::wstring arguments = L"--plan-once \"" + game_folder.wstring() + L"\"";
    if (!user_folder.empty()) arguments += L" \"" + user_folder.wstring() + L"\"";
    std::vector<double> user_ms, plan_ms;
    for (int i = 0; i < processes; ++i) {
        const Run once = run(self, arguments, true);
        double user = 0, plan = 0;
        if (std::sscanf(once.output.c_str(), "%lf %lf", &user, &plan) != 2) {
            fail("--plan-once answered: " + once.output);
        }
        user_ms.push_back(user);
        plan_ms.push_back(plan);
    }
    return {median(user_ms), median(plan_ms)};
}

// ---- (c) synthetic manifests -------------------------------------------------------------

void measure_synthetic(int count) {
    trevn::PluginInventory inventory;
    inventory.trevn_folder = L"C:\\benchmark\\trevn";
    inventory.plugins_folder = inventory.trevn_folder / L"plugins";
    trevn::ResolutionInput input;
    for (int i = 0; i < count; ++i) {
        const fs::path folder = inventory.plugins_folder / trevn::wide_from_utf8(plugin_id(i));
        std::uint32_t symbols_line = 0, settings_line = 0;
        trevn::ManifestResult parsed =
            trevn::parse_manifest(manifest_text(i), folder, symbols_line, settings_line);
        if (!parsed.manifest) fail("synthetic manifest " + plugin_id(i) + ": " + parsed.error);
        input.manifests.push_back(*parsed.manifest);
        input.notes.emplace_back();
        trevn::LocalPlugin local;
        local.folder = folder;
        local.name = parsed.manifest->id;
        local.entry.manifest = std::move(parsed);
        inventory.local_plugins.push_back(std::move(local));
    }
    input.loader_version = trevn::Version::parse(trevn::kTrevnVersionText);
    trevn::PlayerChoices choices;
    choices.trevn_toml.disabled_plugins = {plugin_id(count / 2)};
    input.disabled = choices.trevn_toml.disabled_plugins;

    std::vector<double> resolve_ms, plan_ms;
    std::size_t loaded = 0;
    for (int i = 0; i < kSyntheticRepeats; ++i) {
        // Resolution takes its input over; the copy it works on is made outside the time.
        trevn::ResolutionInput taken = input;
        double start = now_ms();
        const trevn::Resolution resolution = trevn::resolve_plugins(std::move(taken));
        resolve_ms.push_back(now_ms() - start);
        start = now_ms();
        const trevn::StartPlan plan =
            trevn::plan_start(inventory, choices, trevn::StartConditions{});
        plan_ms.push_back(now_ms() - start);
        loaded = plan.load.size();
        if (resolution.load.size() != loaded) fail("resolution and plan disagree");
    }
    say("(c) " + std::to_string(count) + " synthetic manifests, no disk: resolve_plugins " +
        format("%.2f ms", median(resolve_ms)) + ", plan_start (resolution included) " +
        format("%.2f ms", median(plan_ms)) + "; " + std::to_string(loaded) +
        " load (medians of " + std::to_string(kSyntheticRepeats) + ")");
}

// ---- the whole run -----------------------------------------------------------------------

std::optional<std::vector<int>> parse_counts(const std::string& text) {
    std::vector<int> counts;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        const int count = std::atoi(text.substr(at, end - at).c_str());
        if (count < 1 || count > 4000) return std::nullopt;
        counts.push_back(count);
        at = end + 1;
    }
    return counts;
}

std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (i + 1 >= argc) return std::nullopt;
        const std::string value = argv[++i];
        if (name == "--runs") {
            options.runs = std::atoi(value.c_str());
            if (options.runs < 1) return std::nullopt;
        } else if (name == "--plugins") {
            std::optional<std::vector<int>> counts = parse_counts(value);
            if (!counts) return std::nullopt;
            options.plugin_counts = std::move(*counts);
        } else if (name == "--synthetic") {
            options.synthetic = std::atoi(value.c_str());
            if (options.synthetic < 1) return std::nullopt;
        } else if (name == "--version-dll") {
            options.version_dll = value;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// The command line in the system's code page: CommandLineToArgvW would load the shell library
// that the user folder lookup is measured without.
fs::path path_argument(const char* text) {
    const int size = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring wide(size > 0 ? size : 1, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), size);
    wide.resize(wcslen(wide.c_str()));
    return wide;
}

fs::path own_path() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

struct TempFolder {
    fs::path path;
    TempFolder() {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        path = fs::path(temp) / (L"trevn-start-benchmark-" + std::to_wstring(GetCurrentProcessId()));
        trevn::remove_tree(path);
        fs::create_directories(path);
    }
    ~TempFolder() { trevn::remove_tree(path); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
};

int benchmark(const Options& options) {
    const fs::path game_exe = trevn::wide_from_utf8(TREVN_BENCHMARK_GAME_EXE);
    const fs::path version_dll = trevn::wide_from_utf8(options.version_dll);
    std::error_code error;
    const std::uintmax_t dll_size = fs::file_size(version_dll, error);
    if (error) fail("no built version.dll at " + trevn::generic_path_text(version_dll));
    say("version.dll: " + format("%.2f MB", static_cast<double>(dll_size) / 1048576.0) + " (" +
        trevn::generic_path_text(version_dll) + ")");

    measure_synthetic(options.synthetic);

    prefer_version_dll_beside_game();
    const TempFolder temp;
    for (const int count : options.plugin_counts) {
        const std::wstring name = std::to_wstring(count);
        const fs::path with_loader = temp.path / (name + L"-with");
        const fs::path without = temp.path / (name + L"-without");
        for (const fs::path& game : {with_loader, without}) {
            fs::create_directories(game);
            fs::copy_file(game_exe, game / L"eu4.exe");
            write_file(game / L"trevn" / L"trevn.toml", "enabled = true\n");
            write_plugins(game / L"trevn" / L"plugins", count);
        }
        fs::copy_file(version_dll, with_loader / L"version.dll");
        // The same plugins as plugins of an enabled mod, which are fingerprinted and read
        // through held folders (waiting for approval, they do not load).
        const fs::path mod_game = temp.path / (name + L"-mod");
        const fs::path mod_user = temp.path / (name + L"-user");
        write_file(mod_game / L"trevn" / L"trevn.toml", "enabled = true\n");
        write_user_folder(mod_user, count);

        say(std::to_string(count) + " plugins:");
        const PlanTimes local = measure_plan(own_path(), with_loader, {}, options.runs);
        const PlanTimes from_mod = measure_plan(own_path(), mod_game, mod_user, options.runs);
        say("  (b) inventory + plan " + format("%.1f ms", local.plan_ms) +
            ", of the same plugins in an enabled mod " + format("%.1f ms", from_mod.plan_ms) +
            "; apart from them, the user folder lookup " + format("%.1f ms", local.user_ms) +
            " in a process without the shell library (medians of " +
            std::to_string(options.runs) + " fresh processes)");
        measure_game_start(with_loader, without, options.runs);
        profile_start_up(with_loader, options.runs);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 3 || argc == 4) && std::string_view(argv[1]) == "--plan-once") {
        std::wstring command_line = L"eu4.exe";
        if (argc == 4) command_line += L" \"-userdir=" + path_argument(argv[3]).wstring() + L"\"";
        return plan_once(path_argument(argv[2]), command_line);
    }
    const std::optional<Options> options = parse_options(argc, argv);
    if (!options) {
        std::fputs("usage: trevn_start_benchmark [--runs N] [--plugins 8,14,100] [--synthetic N] "
                   "[--version-dll P]\n",
                   stderr);
        return 2;
    }
    return benchmark(*options);
}
