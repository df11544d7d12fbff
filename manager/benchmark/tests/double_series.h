#pragma once
// Series of the game double: a game folder with the built loader, trevn-game and the
// participating fixture plugin, and the runner driven from a test.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "loader/tests/test_support.h"
#include "manager/benchmark/series_runner.h"

namespace trevn::manager::test {

inline constexpr char kBenchPlugin[] = "fixture-bench";

// The game double as eu4.exe beside the built version.dll, with trevn-game and fixture-bench
// in trevn/plugins. GOG's marker keeps Steam out of the series, and userdir.txt names a user
// folder of its own with an empty playset.
struct SeriesGame {
    trevn::test::GameFolder game;
    std::filesystem::path user;

    SeriesGame();
    std::filesystem::path record_path() const;
    std::filesystem::path crashes() const;
    // fixture-bench as the diagnosis would offer it.
    BenchmarkPlugin bench_plugin() const;
    // A series of fixture-bench with limits short enough for a test, and no environment.
    SeriesRunnerConfig config(std::int32_t target, std::int32_t first_arm = kArmWithout) const;
};

// Sets a variable of this process's environment, which the runner hands on to the game,
// for as long as it lives.
class ScopedVariable {
public:
    ScopedVariable(const wchar_t* name, const wchar_t* value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::wstring name_;
    std::optional<std::wstring> before_;
};

// The runner's progress once `done` holds of it, or none when `limit` passed first.
std::optional<SeriesProgress> wait_for(const SeriesRunner& runner,
                                       const std::function<bool(const SeriesProgress&)>& done,
                                       std::chrono::milliseconds limit);
// Whether the first start's game process came to be within 30 s.
bool wait_for_game(const SeriesRunner& runner);
// The progress at phase 5; fails the test when the series does not end within `limit`.
SeriesProgress wait_done(const SeriesRunner& runner, std::chrono::milliseconds limit);

// One start as a line: "#1 without 1.8 s warm", or the discard reason for a discarded one.
std::string start_line(const SeriesStart& start);

}  // namespace trevn::manager::test
