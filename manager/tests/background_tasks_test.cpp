/*
 * Checks how ManagerApp runs its background tasks and what poll_tasks does with their results.
 * Tests script the fakes, start tasks, wait on the futures and then poll, since a result reaches
 * the app's state through a poll. Polling also watches for a running game and for the end of a
 * benchmark, and both can start a further refresh. Counters such as folder_checks and rebuilds
 * show how often the work was done.
 */
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "manager/app/manager_app.h"
#include "manager/tests/app_fixture.h"
#include "ui/tests/imgui_harness.h"

namespace trevn::manager {
namespace {

using test::AppTest;

class BackgroundTasks : public AppTest {};

// Calls the snapshot builder directly, without an app or a task, so a case depends on its folder
// and build override alone.
TEST_F(BackgroundTasks, SnapshotMembersFollowTheFolder) {
    Package package;
    neighbours().read_last_start = [](const std::filesystem::path& file) {
        std::optional<LastStart> record;
        // The record exists exactly when the file does, which ties last_start to the folder being
        // examined.
        if (test::TempFolder::exists(file)) record.emplace().trevn_version = "1.27.0";
        return record;
    };
    std::optional<BuildLookup> lookup_given;
    neighbours().diagnose_installation = [&](const std::filesystem::path&,
                                             const std::filesystem::path& user,
                                             const std::optional<BuildLookup>& lookup) {
        EXPECT_TRUE(user.empty());
        lookup_given = lookup;
        return Diagnosis{};
    };

    const std::wstring missing = (temp / L"missing").wstring();
    // A crash report in a folder without eu4.exe: the empty list expected below shows that an
    // unusable folder's reports are not listed.
    temp.write(L"missing/trevn/crashes/report-1.json", "{}");
    const std::wstring bare = game_folder(L"bare");
    const std::wstring full = game_folder(L"full");
    temp.write(L"full/trevn/data/trevn/last-start.toml", "");
    temp.write(L"full/trevn/crashes/report-1.json", "{}");

    struct Case {
        std::wstring folder;
        std::string build_override;
        // Also stands for a usable folder: the loop expects game.problem to be empty exactly when
        // this is true.
        bool install_state;
        bool diagnosis;
        bool last_start;
        std::vector<std::string> crashes;
        std::string build;
    };
    const Case cases[] = {
        {missing, "", false, false, false, {}, ""},
        {bare, "", true, false, false, {}, "eu4-1.37.5-steam-win64"},
        {full, "", true, true, true, {"report-1"}, "eu4-1.37.5-steam-win64"},
        {full, "eu4-1.37.5.2-gog-win64", true, true, true, {"report-1"}, "eu4-1.37.5.2-gog-win64"},
    };
    for (const Case& c : cases) {
        // The missing and bare folders get no diagnosis, so without this the lookup of an earlier
        // case would remain.
        lookup_given.reset();
        // builds holds one name, which stays in place, so a folder with an eu4.exe gets that build
        // unless the override replaces it.
        const ManagerApp::Snapshot snapshot = ManagerApp::build_snapshot(
            {c.folder, &package, L"C:\\TrevnManager.exe", c.build_override});
        const std::string name = utf8_from_wide(c.folder) + " " + c.build_override;
        EXPECT_EQ(snapshot.game.problem.empty(), c.install_state) << name;
        EXPECT_EQ(snapshot.install_state.has_value(), c.install_state) << name;
        EXPECT_EQ(snapshot.diagnosis.has_value(), c.diagnosis) << name;
        EXPECT_EQ(snapshot.last_start.has_value(), c.last_start) << name;
        EXPECT_EQ(snapshot.crash_reports, c.crashes) << name;
        EXPECT_EQ(snapshot.game.build_id, c.build) << name;
        // With an override, the diagnosis names every eu4.exe by it.
        EXPECT_EQ(lookup_given.has_value(), c.diagnosis && !c.build_override.empty()) << name;
        if (lookup_given) {
            EXPECT_EQ((*lookup_given)("ABCD"), c.build_override);
        }
    }
}

TEST_F(BackgroundTasks, OfTwoRefreshesTheSecondResultStays) {
    // The app's first refresh takes first. The two later calls use up second and third, yet
    // snapshot_generation goes from 1 to 2 and not to 3: second is not taken as a snapshot of its
    // own.
    builds = {"first", "second", "third"};
    const auto app = make_app(game_folder(L"game"));
    settle(*app);
    ASSERT_TRUE(app->snapshot);
    EXPECT_EQ(app->snapshot->game.build_id, "first");
    EXPECT_EQ(app->snapshot_generation, 1u);
    EXPECT_EQ(rebuilds, 1);

    app->refresh();
    app->refresh();
    settle(*app);
    EXPECT_EQ(app->snapshot->game.build_id, "third");
    EXPECT_EQ(app->snapshot_generation, 2u);
    EXPECT_EQ(rebuilds, 2);
}

TEST_F(BackgroundTasks, ANewSnapshotEmptiesWhatWasReadOfTheOld) {
    const auto app = make_app(game_folder(L"game"));
    settle(*app);
    // An entry without a value still counts as read. Both maps belong to one snapshot; if they
    // were kept, the page could show texts of files that have changed since.
    app->crash_summaries["report-1"] = std::nullopt;
    app->plugin_texts[{L"C:\\p", "fr"}] = TranslationsResult{};
    app->refresh();
    settle(*app);
    EXPECT_TRUE(app->crash_summaries.empty());
    EXPECT_TRUE(app->plugin_texts.empty());
}

TEST_F(BackgroundTasks, AGameThatRanWithoutTheLoaderIsNoticed) {
    const std::wstring folder = game_folder(L"game");
    const std::filesystem::path log = temp / L"game" / L"trevn" / L"trevn.log";
    // The game's start relative to the log's write time; unknown becomes 0.
    enum Started { before_log, after_log, unknown };
    struct Case {
        const char* name;
        bool log;
        Started started;
        bool installed;
        // busy_at_end is the benchmark state at the poll that sees the game end, busy_before that
        // at the poll before it. If either is true, the run counts as the benchmark's and nothing
        // is reported as missed.
        bool busy_at_end;
        bool busy_before;
        bool missed;
    };
    const Case cases[] = {
        {"log older than the game", true, after_log, true, false, false, true},
        {"log written by this start", true, before_log, true, false, false, false},
        {"no log", false, after_log, true, false, false, true},
        {"start time unknown", false, unknown, true, false, false, false},
        {"loader not installed", false, after_log, false, false, false, false},
        {"benchmark running", false, after_log, true, true, false, false},
        {"benchmark just ended", false, after_log, true, false, true, false},
    };
    for (const Case& c : cases) {
        // An earlier case may have left its log. Removing a file that is not there is no error.
        std::filesystem::remove(log);
        std::uint64_t log_time = 116444736000000000;  // 1970, when there is no log
        if (c.log) log_time = *file_write_time(temp.write(L"game/trevn/trevn.log", "[0 ms]\n"));
        installed = c.installed;
        busy = false;
        running = RunningGame{};
        // A new app for each case, so that trevn_missed and the remembered benchmark state start
        // afresh.
        const auto app = make_app(folder);
        settle(*app);

        running.running = true;
        // File times count steps of 100 ns, so 10'000'000 is one second. A start one second after
        // the log was written leaves the log older than the game, so the loader wrote nothing in
        // this run. A start one step before the write means that the log belongs to this run.
        running.started_at = c.started == unknown     ? 0
                             : c.started == after_log ? log_time + 10'000'000
                                                      : log_time - 1;
        watch_now(*app);
        app->poll_tasks();
        ASSERT_TRUE(app->game_running) << c.name;
        EXPECT_TRUE(app->changes_locked()) << c.name;

        busy = c.busy_before;
        app->poll_tasks();  // the Benchmark page's state at the end of a poll is remembered
        // In the case where the benchmark just ended, busy is true at the poll above and false at
        // the next. The app has to use the remembered value there, or it would report the
        // benchmark's own game as missed.
        busy = c.busy_at_end;
        running = RunningGame{};
        watch_now(*app);
        app->poll_tasks();
        EXPECT_FALSE(app->game_running) << c.name;
        EXPECT_EQ(app->trevn_missed, c.missed) << c.name;
        EXPECT_EQ(app->game_started_at, 0u) << c.name;
        busy = false;
        settle(*app);
    }
}

TEST_F(BackgroundTasks, TheRunningWatchRefreshesWhenTheGameEndsAndSettlesWhenItStarts) {
    const auto app = make_app(game_folder(L"game"));
    settle(*app);
    // Taken after the first refresh, so the difference at the end counts just the later ones.
    const int checks = folder_checks;
    running.running = true;
    running.elsewhere = {L"D:\\other"};
    watch_now(*app);
    app->poll_tasks();
    EXPECT_EQ(settles, 1);  // no last-start record: what was pending is in effect
    EXPECT_EQ(app->running_elsewhere.size(), 1u);
    EXPECT_TRUE(app->changes_locked());
    // Within 1.5 s the game is not looked for again.
    running = RunningGame{};
    app->poll_tasks();
    // The fake already reports no game, but the poll came too soon to ask, so the old answer
    // stands.
    EXPECT_TRUE(app->game_running);
    watch_now(*app);
    app->poll_tasks();
    EXPECT_FALSE(app->game_running);
    settle(*app);
    // One refresh for the whole run: the game's start settles pending changes, and its end
    // refreshes.
    EXPECT_EQ(folder_checks, checks + 1);
    EXPECT_FALSE(app->changes_locked());
}

TEST_F(BackgroundTasks, TheEndOfABenchmarkSeriesRefreshesOnce) {
    const auto app = make_app(game_folder(L"game"));
    settle(*app);
    const int checks = folder_checks;
    // busy is true for two polls and false for the next two. The refresh belongs to the change
    // from true to false, so the repeated polls must add none.
    busy = true;
    app->poll_tasks();
    EXPECT_TRUE(app->changes_locked());
    app->poll_tasks();
    busy = false;
    app->poll_tasks();
    settle(*app);
    app->poll_tasks();
    settle(*app);
    EXPECT_EQ(folder_checks, checks + 1);
}

TEST_F(BackgroundTasks, ADownloadedCatalogReplacesTheBuiltInOneAndAFailedOneKeepsIt) {
    const auto app = make_app();
    ASSERT_TRUE(app->catalog);
    app->start_online_checks();
    // Both tasks finish before the poll, so that one poll takes both answers.
    app->catalog_task.wait();
    app->release_task.wait();
    app->poll_tasks();
    ASSERT_TRUE(app->catalog);
    EXPECT_EQ(app->catalog->front().id, "built-in");
    EXPECT_EQ(app->catalog_error, "offline");
    EXPECT_FALSE(app->catalog_from_network);
    ASSERT_TRUE(app->release);
    EXPECT_EQ(app->release->error, "offline");
    EXPECT_TRUE(app->catalog_with_release_check);

    neighbours().fetch_catalog = [] {
        CatalogFetch fetch;
        // Two blank entries: a size of 2 cannot be mistaken for the built-in catalog, which has
        // one.
        fetch.plugins.emplace(2);
        return fetch;
    };
    app->start_online_checks();
    app->catalog_task.wait();
    app->poll_tasks();
    EXPECT_EQ(app->catalog->size(), 2u);
    // A success also has to clear the offline error of the first try.
    EXPECT_EQ(app->catalog_error, "");
    EXPECT_TRUE(app->catalog_from_network);
}

TEST_F(BackgroundTasks, OnlyOneCheckOfEachKindRuns) {
    std::promise<void> gate;
    // The fetch blocks on this until the test opens the gate, so the second start_online_checks
    // finds the first fetch unfinished. Without it the fetch might be over by then.
    std::shared_future<void> open = gate.get_future().share();
    std::atomic<int> fetches{0};
    neighbours().fetch_catalog = [&] {
        ++fetches;
        open.wait();
        return CatalogFetch{};
    };
    // Declared after gate, open and fetches, so it is destroyed before the things its task refers
    // to.
    const auto app = make_app();
    app->start_online_checks();
    app->start_online_checks();
    gate.set_value();
    app->catalog_task.wait();
    app->poll_tasks();
    EXPECT_EQ(fetches, 1);
}

TEST_F(BackgroundTasks, ATaskThatThrowsGivesItsErrorAndTheManagerGoesOn) {
    test::ImGuiHarness gui;
    neighbours().check_game_folder = [](const std::filesystem::path&) -> GameFolder {
        throw std::runtime_error("the disk went away");
    };
    neighbours().check_release = [](std::wstring_view) -> net::ReleaseCheck {
        throw std::bad_alloc();
    };
    // An int has no what(), so the error text expected for it is a question mark.
    neighbours().fetch_catalog = []() -> CatalogFetch { throw 42; };
    const auto app = make_app(game_folder(L"game"));
    app->start_online_checks();
    app->release_task.wait();
    app->catalog_task.wait();
    // The other two tasks are waited for first, so that the polling in settle takes their errors
    // as well.
    settle(*app);
    ASSERT_TRUE(app->snapshot);
    EXPECT_EQ(app->snapshot->game.problem, "unexpected error: the disk went away");
    EXPECT_EQ(app->release->error, "unexpected error: std::bad_alloc");
    EXPECT_EQ(app->catalog_error, "unexpected error: ?");
    EXPECT_EQ(app->catalog->front().id, "built-in");
    // The folder's problem shows the chooser.
    gui.frames(3, [&] { app->draw_frame(); });
    EXPECT_EQ(test::ImGuiHarness::notices("folder-error").size(), 1u);

    // A result that is an exception all the same is that task's error.
    std::promise<ManagerApp::Snapshot> broken;
    // The exception sits in the future itself, so taking the result rethrows it; no task function
    // is involved that could turn it into a result first.
    broken.set_exception(std::make_exception_ptr(std::runtime_error("lost")));
    app->refresh_task = broken.get_future();
    std::promise<ZipDownload> download;
    download.set_exception(std::make_exception_ptr(std::runtime_error("cut")));
    app->download_task = download.get_future();
    // Drawing a frame polls too. It has to deal with both broken futures without letting an
    // exception out.
    gui.frame([&] { app->draw_frame(); });
    EXPECT_EQ(app->snapshot->game.problem, "unexpected error: lost");
    EXPECT_FALSE(app->download_task.valid());
}

}  // namespace
}  // namespace trevn::manager
