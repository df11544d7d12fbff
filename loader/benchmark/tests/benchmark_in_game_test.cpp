// Benchmark starts of the stand-in game: the built version.dll with real fixture plugins, the
// arm in TREVN_BENCHMARK, and the game ending by itself on trevn.benchmark_quit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "loader/benchmark/last_start_times.h"
#include "loader/tests/test_support.h"

namespace trevn {
namespace {

using test::GameFolder;
using test::RunResult;

// The game plugin as the build staged it (it says when the game double is ready, and on
// trevn.benchmark_quit pushes SDL_QUIT into the double's event queue) and a participant.
void add_benchmark_plugins(const GameFolder& game) {
    test::add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_GAME_PLUGIN)));
    test::add_plugin(game, std::filesystem::path(wide_from_utf8(TREVN_TEST_PLUGINS)) /
                               wide_from_utf8("fixture-bench"));
}

std::filesystem::path data_file(const GameFolder& game, const wchar_t* name) {
    return game.trevn() / L"data" / L"trevn" / name;
}

bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool has_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

std::vector<std::string> game_lines(const RunResult& run) {
    std::vector<std::string> lines;
    for (const std::string& line : test::split_lines(run.output)) {
        if (line.rfind("standin: ", 0) == 0) lines.push_back(line.substr(9));
    }
    return lines;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A stand-in that would run 30 s of frames unless the start ends it.
const wchar_t* const kLongRun = L"--frames 3000 --first-opens";

TEST(BenchmarkInGame, AnArmedStartEndsByItselfWithTheParticipantsValues) {
    GameFolder game;
    add_benchmark_plugins(game);
    // A previous start of another boot.
    test::write_file(data_file(game, L"last-start.txt"),
                     "boot_filetime=1\ntick_ms=1\nentry_filetime=1\n");
    test::write_file(data_file(game, L"benchmark-start.json"), "left from an earlier start");
    // Ready once the main phase is done, as a real game's menu comes long after the main-phase
    // thread read the previous start's times: a start that is ready before that read cannot
    // tell a cold start and leaves both labels null.
    const RunResult run = game.run({L"TREVN_BENCHMARK=with:fixture-bench"},
                                   std::wstring(kLongRun) + L" --load-before-ready");
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    const std::vector<std::string> lines = game_lines(run);
    const std::string log = game.log();
    EXPECT_TRUE(has(lines, "SDL_QUIT in the event queue")) << run.output << log;
    EXPECT_TRUE(has_prefix(lines, "the main loop ends before frame ")) << run.output << log;
    EXPECT_TRUE(has(lines, "exit")) << run.output;
    // The game's opens as it saw them; the loader counts only the first reads.
    EXPECT_TRUE(has(lines, "read Map/a.txt: opened")) << run.output;
    EXPECT_TRUE(has(lines, "read MAP\\A.TXT: opened")) << run.output;
    EXPECT_TRUE(has(lines, "read map\\missing.txt: error 2")) << run.output;
    EXPECT_TRUE(has(lines, "read map\\late.txt: opened")) << run.output;

    const std::vector<std::string> entries = test::log_entries(log);
    EXPECT_TRUE(has(entries, "info  [trevn] benchmark start: arm with:fixture-bench")) << log;
    EXPECT_TRUE(has(entries, "info  [fixture-bench] armed 1, declared: 0")) << log;
    EXPECT_TRUE(has(entries, "info  [fixture-bench] set: 0 0 0 0 0")) << log;
    EXPECT_TRUE(has(entries, "info  [fixture-bench] done: 0")) << log;
    EXPECT_TRUE(has(entries, "info  [trevn] service trevn.benchmark v1 (trevn)")) << log;
    EXPECT_TRUE(has_prefix(entries, "info  [trevn] benchmark: start record written at ready ("))
        << log;
    EXPECT_TRUE(has_prefix(entries, "info  [trevn] benchmark: every participant is done ")) << log;
    EXPECT_TRUE(has(entries,
                    "info  [trevn-game] benchmark start: the game quits after ready once every "
                    "participant is done"))
        << log;
    EXPECT_TRUE(has_prefix(entries, "info  [trevn-game] benchmark start: SDL_QUIT pushed (frame "))
        << log;

    const std::string record = test::read_file(data_file(game, L"benchmark-start.json"));
    EXPECT_EQ(record.rfind("{\"format\":1,\"write\":\"end\",\"trevn\":\"1.27.0\",\"arm\":{"
                           "\"with\":true,\"plugin\":\"fixture-bench\"},\"process_id\":",
                           0),
              0u)
        << record;
    EXPECT_TRUE(contains(record,
                         "{\"id\":\"fixture-bench\",\"version\":\"1.3.0\",\"state\":\"loaded\","
                         "\"participant\":true,\"done\":true,\"learning\":null,\"open_cost\":{"
                         "\"files\":7,\"ms\":1.5},"))
        << record;
    EXPECT_TRUE(contains(record,
                         "\"fields\":{\"load.files\":42,\"load.ms\":12.5,"
                         "\"cache.state\":\"warm\",\"cache.used\":true,\"never\":null}}"))
        << record;
    EXPECT_TRUE(contains(record,
                         "\n{\"id\":\"trevn-game\",\"version\":\"1.27.0\",\"state\":"
                         "\"loaded\",\"participant\":false}"))
        << record;
    // eu4.exe, trevn.log and map\a.txt: not the folder, the write, the missing file, the
    // OPEN_ALWAYS open, the second spelling or the open after ready.
    EXPECT_TRUE(contains(record, "\n\"game_first_opens\":{\"files\":3,\"ms\":")) << record;
    EXPECT_TRUE(contains(record,
                         "\n\"labels\":{\"first_start_since_boot\":true,"
                         "\"definitions_changed\":null},\"input_during_start\":"))
        << record;
    EXPECT_FALSE(contains(record, "\"ready_qpc\":null")) << record;
    EXPECT_FALSE(contains(record, "\"time_ms\":null")) << record;

    // This start's times for the next one.
    const std::optional<LastStartTimes> times =
        parse_last_start(data_file(game, L"last-start.txt"));
    ASSERT_TRUE(times.has_value());
    EXPECT_GT(times->entry_filetime, 1u);
}

TEST(BenchmarkInGame, AWithoutArmLeavesThePluginOutAndTheStartStillEnds) {
    GameFolder game;
    add_benchmark_plugins(game);
    const RunResult run = game.run({L"TREVN_BENCHMARK=without:fixture-bench"}, kLongRun);
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_TRUE(has(game_lines(run), "SDL_QUIT in the event queue")) << run.output;
    const std::string record = test::read_file(data_file(game, L"benchmark-start.json"));
    EXPECT_EQ(record.rfind("{\"format\":1,\"write\":\"end\",", 0), 0u) << record;
    EXPECT_TRUE(contains(record, "\"arm\":{\"with\":false,\"plugin\":\"fixture-bench\"}"));
    EXPECT_TRUE(contains(record,
                         "\n{\"id\":\"fixture-bench\",\"state\":\"disabled\","
                         "\"by\":\"arm\",\"participant\":false}"))
        << record;
    // No participant and the main phase loaded: the start ends right after ready.
    EXPECT_TRUE(has_prefix(test::log_entries(game.log()),
                           "info  [trevn] benchmark: every participant is done "))
        << game.log();
}

TEST(BenchmarkInGame, AnOrdinaryStartHasTheServiceButNoRecordAndNoQuit) {
    GameFolder game;
    add_benchmark_plugins(game);
    test::write_file(data_file(game, L"benchmark-start.json"), "kept");
    const RunResult run = game.run({}, L"--frames 6 --first-opens --until \"eu4.exe SHA-256\"");
    ASSERT_TRUE(run.finished) << run.output;
    // Unarmed: trevn-game never subscribes to the quit, so nothing pushes SDL_QUIT.
    EXPECT_FALSE(has(game_lines(run), "SDL_QUIT in the event queue")) << run.output;
    const std::string log = game.log();
    const std::vector<std::string> entries = test::log_entries(log);
    EXPECT_TRUE(has(entries, "info  [fixture-bench] armed 0, declared: 0")) << log;
    EXPECT_TRUE(has(entries, "info  [fixture-bench] done: 0")) << log;
    // The loader's two services, by name.
    const auto benchmark = std::find(entries.begin(), entries.end(),
                                     "info  [trevn] service trevn.benchmark v1 (trevn)");
    ASSERT_NE(benchmark, entries.end()) << log;
    ASSERT_NE(benchmark + 1, entries.end()) << log;
    EXPECT_EQ(*(benchmark + 1), "info  [trevn] service trevn.control v1 (trevn)") << log;
    EXPECT_FALSE(contains(log, "benchmark:")) << log;
    EXPECT_FALSE(contains(log, "benchmark start")) << log;
    EXPECT_EQ(test::read_file(data_file(game, L"benchmark-start.json")), "kept");
    EXPECT_TRUE(parse_last_start(data_file(game, L"last-start.txt")).has_value());
}

TEST(BenchmarkInGame, AnArmThatDoesNotParseIsAnOrdinaryStart) {
    GameFolder game;
    add_benchmark_plugins(game);
    const RunResult run =
        game.run({L"TREVN_BENCHMARK=With:fixture-bench"}, L"--until \"eu4.exe SHA-256\"");
    ASSERT_TRUE(run.finished) << run.output;
    const std::vector<std::string> entries = test::log_entries(game.log());
    EXPECT_TRUE(has(entries,
                    "WARN  [trevn] TREVN_BENCHMARK=With:fixture-bench ignored, so this "
                    "is not a benchmark start: expected with:<plugin id> or "
                    "without:<plugin id>"))
        << game.log();
    EXPECT_TRUE(has(entries, "info  [fixture-bench] armed 0, declared: 0")) << game.log();
    EXPECT_FALSE(std::filesystem::exists(data_file(game, L"benchmark-start.json")));
}

}  // namespace
}  // namespace trevn
