// The worker's passes, the reload command and the reload work, driven by the test without
// threads or sleeping: a playset in a temporary folder, the game plugin's table, whose queued
// work the test runs as the game's main thread would, and a fake game.
#include "worker.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "control_file.h"
#include "core/base/text.h"
#include "core/formats/files.h"
#include "fake_game.h"
#include "mod_fixture.h"
#include "plugins/common/tests/fake_panel.h"
#include "plugins/common/tests/fake_tables.h"
#include "plugins/common/tests/plugin_host.h"

namespace model_reload {
namespace {

using trevn::kit::testing::FakeGameTable;
using trevn::kit::testing::PluginHost;

struct WorkerFixture {
    PluginHost host;
    FakeGameTable game;
    test::Playset playset;
    std::filesystem::path mod;
    std::string user_dir;
    std::shared_ptr<test::FakeGame> fake = std::make_shared<test::FakeGame>();
    PluginState state;
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();

    WorkerFixture() {
        playset.write_enabled({"mod/ships.mod"});
        mod = playset.add_mod("ships", "Ships");
        test::write_file(mod / L"gfx/models/ships/ship.mesh", "@@b@ the first mesh");
        user_dir = trevn::utf8_from_wide(playset.user().wstring());
        game.user_dir = user_dir.c_str();
        game.session_running = true;
        fake->types = {test::mesh_type(7, "ship_mesh", "gfx/models/ships/ship.mesh")};
        state.game = &game.table;
        state.symbols_ready = true;
        state.control_path = (playset.temp.path() / L"control.txt").wstring();
        state.session_state = SessionState::single_player;
        state.make_game = [this](const GameSymbols&) -> std::shared_ptr<Game> { return fake; };
        state.last_scan = now - std::chrono::hours(1);
        state.clock = [this] { return now; };
    }
    // A pass of the worker; the control thread, which the pass wakes for its answers, writes
    // them.
    void pass() {
        now += std::chrono::milliseconds(100);
        worker_pass(state, now);
        control_thread_wakes();
    }
    // The control thread's round when an answer woke it.
    void control_thread_wakes() {
        if (state.answer_wake.take()) write_answers();
    }
    // The worker's and the control thread's rounds for `span` of their clock: the worker's
    // round woken by a handler, then one each time its wait ends; the control thread's when an
    // answer wakes it and when the next answer is due.
    void run_for(std::chrono::milliseconds span) {
        const std::chrono::steady_clock::time_point end = now + span;
        std::chrono::steady_clock::time_point worker_wait = worker_round(state, true, now);
        for (;;) {
            if (state.answer_wake.take() || now >= answer_due) write_answers();
            const std::chrono::steady_clock::time_point next = std::min(worker_wait, answer_due);
            if (next >= end) break;
            now = std::max(now, next);
            if (now >= worker_wait) worker_wait = worker_round(state, false, now);
        }
        now = end;
    }
    // The control thread's rounds until every answer made is written, the clock moved on to
    // each one's time (an answer stands a second before one to an earlier command replaces
    // it).
    void answers_written() {
        for (int round = 0;
             round < 10 && answer_due != std::chrono::steady_clock::time_point::max(); ++round) {
            now = std::max(now, answer_due);
            write_answers();
        }
    }
    // What the control thread does when an answer wakes it, or when the next is due: writes
    // the answer that is due.
    void write_answers() {
        answer_due = write_unwritten_answer(state, now);
        look();
    }
    std::chrono::steady_clock::time_point answer_due = std::chrono::steady_clock::time_point::max();
    // What a tool polling the answer file sees now, noted with the time when it differs from
    // the last look.
    void look() {
        const std::string text = answer();
        if (text.empty() || (!seen.empty() && seen.back() == text)) return;
        seen.push_back(text);
        seen_at.push_back(now);
    }
    std::vector<std::string> seen;
    std::vector<std::chrono::steady_clock::time_point> seen_at;
    // A control command as the control thread takes it.
    void command(std::uint64_t sequence, bool reload) { take_command(state, {sequence, reload}); }
    std::string answer() const { return test::read_file(state.control_path + L".state"); }
    std::vector<ChangedFile> changed() {
        std::lock_guard<std::mutex> hold(state.mutex);
        return state.shared.watch.changed;
    }
    bool busy() {
        std::lock_guard<std::mutex> hold(state.mutex);
        return state.shared.busy;
    }
    // The mesh saved again (another size, so its stamp differs whatever the clock says).
    void save_mesh(const std::string& bytes) {
        test::write_file(mod / L"gfx/models/ships/ship.mesh", bytes);
    }
    // The baseline taken, the mesh saved again and a reload command taken: the worker plans
    // the reload and hands it to the game's main thread, or answers at once.
    void ask_for_a_reload(std::uint64_t sequence) {
        pass();
        save_mesh("@@b@ the mesh, saved again");
        command(sequence, true);
        pass();
    }
};

bool has_line(const PluginHost& host, const std::string& prefix) {
    const std::vector<std::string> lines = host.lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

// The log's line of a reload of `steps` steps, its seconds with one decimal, whatever they are
// (a busy machine slows the steps on the game's thread), then `rest`.
bool has_reload_line(const PluginHost& host, std::size_t steps, const std::string& rest) {
    const std::regex line("info  reload of " + std::to_string(steps) +
                          " steps in [0-9]+\\.[0-9] s" + rest);
    const std::vector<std::string> lines = host.lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& text) { return std::regex_match(text, line); });
}

TEST(Worker, TheFirstScanIsTheBaselineAndAStatusCommandListsTheChangedFiles) {
    WorkerFixture worker;
    worker.pass();
    EXPECT_TRUE(has_line(worker.host, "info  watching 1 mods: Ships"));
    EXPECT_TRUE(worker.changed().empty());  // saved before the first scan

    worker.save_mesh("@@b@ the mesh, saved again");
    worker.command(4, false);
    worker.pass();
    EXPECT_EQ(worker.answer(), "4 changed 1\ngfx/models/ships/ship.mesh mesh\n");
    // Without a command, a closed window scans nothing more.
    test::write_file(worker.mod / L"gfx/models/ships/other.mesh", "@@b@");
    worker.pass();
    EXPECT_EQ(worker.changed().size(), 1u);
}

TEST(Worker, WithTheSettingOffAndNoControlFileNothingIsScanned) {
    WorkerFixture worker;
    worker.state.control_path.clear();
    worker.pass();
    EXPECT_FALSE(has_line(worker.host, "info  watching"));
    std::lock_guard<std::mutex> hold(worker.state.mutex);
    EXPECT_FALSE(worker.state.shared.watch.baseline_taken);
}

TEST(Worker, AReloadWithNothingChangedIsAnsweredAtOnce) {
    WorkerFixture worker;
    worker.pass();
    worker.command(2, true);
    worker.pass();
    EXPECT_EQ(worker.answer(), "2 done\nnothing changed\n");
    EXPECT_EQ(worker.game.queued(), 0u);
    EXPECT_FALSE(worker.busy());
}

// A second reload command while the first reload is queued, after a file saved since its
// plan: the first reload's end answers the first command alone, and the second is answered by
// a reload of its own, which takes that file.
TEST(Worker, ASecondRequestWhileBusyIsAnsweredByItsOwnReload) {
    WorkerFixture worker;
    worker.fake->types.push_back(test::mesh_type(8, "second_mesh", "gfx/models/ships/second.mesh"));
    worker.ask_for_a_reload(5);
    EXPECT_EQ(worker.game.queued(), 1u);
    EXPECT_TRUE(worker.busy());
    test::write_file(worker.mod / L"gfx/models/ships/second.mesh", "@@b@ saved before command 6");
    worker.command(6, true);
    worker.pass();
    EXPECT_EQ(worker.game.queued(), 1u);
    EXPECT_FALSE(std::filesystem::exists(worker.state.control_path + L".state"));

    EXPECT_EQ(worker.game.run_main_thread_work(), 1u);
    EXPECT_TRUE(worker.state.wake.take());
    EXPECT_TRUE(worker.state.answer_wake.take());
    worker.write_answers();  // the control thread writes the answer the game's thread made
    EXPECT_EQ(worker.answer(),
              "5 done\nmesh gfx/models/ships/ship.mesh: ok, 1 mesh types reloaded\n");
    EXPECT_EQ(worker.fake->calls, (std::vector<std::string>{"reload_mesh_type 7"}));
    EXPECT_FALSE(worker.busy());
    EXPECT_TRUE(worker.changed().empty());  // the baseline moved to the plan's scan
    EXPECT_TRUE(has_reload_line(worker.host, 1, "")) << trevn::joined(worker.host.lines());
    EXPECT_TRUE(has_line(worker.host,
                         "info    mesh gfx/models/ships/ship.mesh: ok, 1 mesh types reloaded"));
    {
        std::lock_guard<std::mutex> hold(worker.state.mutex);
        EXPECT_TRUE(worker.state.shared.has_result);
        EXPECT_EQ(worker.state.shared.last_reload_time.size(), 8u);
    }

    worker.pass();  // the reload's end woke it
    EXPECT_EQ(worker.game.run_main_thread_work(), 1u);
    // Command 6 was taken before 5's answer was written: that answer stands a second first.
    worker.run_for(std::chrono::seconds(2));
    EXPECT_EQ(worker.answer(),
              "6 done\nmesh gfx/models/ships/second.mesh: ok, 1 mesh types reloaded\n");
    EXPECT_EQ(worker.fake->calls,
              (std::vector<std::string>{"reload_mesh_type 7", "reload_mesh_type 8"}));
    EXPECT_FALSE(worker.busy());
}

// A tool over a big playset saves a mesh and asks for a reload; while that reload's scan runs
// it saves another and asks again, and so on (the test saves and writes the command as the
// scan has read the files). Each command is answered by the reload planned from the first scan
// that began after it, which takes its file: none is told "done" before its file is reloaded,
// and no reload's answer goes to another command. No reload runs that no command asked for,
// whether a reload ends before the next command's pass finds it queued, while that pass scans,
// or while the scan runs of a command taken after one whose pass found it queued.
TEST(Worker, AReloadCommandTakenDuringAnotherReloadsScanIsAnsweredByItsOwnReload) {
    // One step of the test: a worker pass, during whose scan (once it has read the files) the
    // tool may save a mesh and write its next command, and the game's frame may run the reload
    // queued; or that frame alone.
    struct Step {
        bool pass = true;
        std::uint64_t command = 0;  // taken during the pass's scan; 0: none
        bool frame = false;         // the game's frame runs during the pass's scan
    };
    const auto pass = [](std::uint64_t command = 0, bool frame = false) {
        return Step{true, command, frame};
    };
    const Step frame{false};
    const auto file = [](std::uint64_t sequence) {
        return "gfx/models/ships/s" + std::to_string(sequence) + ".mesh";
    };
    const auto reloaded = [&file](std::uint64_t sequence) {
        return "mesh " + file(sequence) + ": ok, 1 mesh types reloaded\n";
    };
    const auto done = [&reloaded](std::uint64_t sequence) {
        return std::to_string(sequence) + " done\n" + reloaded(sequence);
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;           // after command 51, before any pass scanned for it
        std::vector<std::string> answers;  // as the tool sees them, in order
        std::vector<std::string> reloads;  // the game's calls
    };
    const std::vector<std::string> each_its_own = {"reload_mesh_type 51", "reload_mesh_type 52",
                                                   "reload_mesh_type 44"};
    const Case cases[] = {
        {"each reload ends after the next command's pass found it queued",
         {pass(52), pass(), frame, pass(44), pass(), frame, pass(), pass(), frame},
         {done(51), done(52), done(44)},
         each_its_own},
        {"each reload ends while the next command's pass scans",
         {pass(52), pass(44, true), pass(0, true), frame},
         {done(51), done(52), done(44)},
         each_its_own},
        // The pass for 52 found 51's reload queued; 51's reload ends during the scan for 44,
        // which began after both were taken: its reload answers both.
        {"a reload ends while the scan runs of a command taken after one that found it queued",
         {pass(52), pass(44), pass(0, true), frame},
         {done(51), "44 done\n" + reloaded(44) + reloaded(52) + "also answers 52\n"},
         {"reload_mesh_type 51", "reload_mesh_type 44", "reload_mesh_type 52"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkerFixture worker;
        for (const std::uint64_t sequence : {51, 52, 44}) {
            worker.fake->types.push_back(
                test::mesh_type(sequence, "s" + std::to_string(sequence), file(sequence)));
        }
        const auto save = [&worker, &file](std::uint64_t sequence) {
            test::write_file(worker.mod / trevn::wide_from_utf8(file(sequence)),
                             "@@b@ saved before command " + std::to_string(sequence));
        };
        // The game's frame that runs the reload queued. The tool reads its answer before the
        // next reload ends, as that reload's scan takes longer than the second an answer
        // stands before one to an earlier command replaces it.
        const auto frame_ends = [&worker] {
            EXPECT_EQ(worker.game.run_main_thread_work(), 1u);
            worker.control_thread_wakes();
            worker.answers_written();
        };
        // What comes during the scan of the pass the test runs.
        Step during{};
        worker.state.refresh_probe = [&](const char* moment) {
            if (std::string(moment) != "compare") return;
            if (during.command != 0) {
                save(during.command);
                worker.command(during.command, true);
            }
            if (during.frame) frame_ends();
            during = Step{};
        };
        worker.pass();  // the baseline
        save(51);
        worker.command(51, true);
        for (const Step& step : c.steps) {
            if (!step.pass) {
                frame_ends();
                continue;
            }
            during = step;
            worker.pass();
            EXPECT_FALSE(during.command != 0 || during.frame) << "the pass scanned nothing";
            during = Step{};
        }
        // A file saved after the last command: no reload takes it unasked.
        test::write_file(worker.mod / L"gfx/models/ships/unasked.mesh", "@@b@");
        worker.run_for(std::chrono::seconds(3));

        EXPECT_EQ(worker.seen, c.answers) << trevn::joined(worker.seen);
        EXPECT_EQ(worker.fake->calls, c.reloads);
        EXPECT_EQ(worker.game.queued(), 0u) << "a reload no command asked for was queued";
        EXPECT_FALSE(worker.busy());
    }
}

// A .gfx file made to forge the answer: a watched mod's pdxmesh block with a quoted key whose
// line end makes what follows look like the answer's last line. The reload's answer keeps it on its
// step's line, escaped as the log writes it: no tool reads commands 3 and 4 as answered.
TEST(Worker, AKeyWithALineEndInAModsGfxFileStaysOnItsStepsLine) {
    WorkerFixture worker;
    worker.pass();
    test::write_file(worker.mod / L"interface/ships.gfx",
                     "objectTypes = {\n\tpdxmesh = {\n\t\tname = \"ship_mesh\"\n"
                     "\t\tfile = \"gfx/models/ships/ship.mesh\"\n"
                     "\t\t\"x\nalso answers 3 4\" = 1\n\t}\n}\n");
    worker.command(5, true);
    worker.pass();
    EXPECT_EQ(worker.game.run_main_thread_work(), 1u);
    worker.control_thread_wakes();
    EXPECT_EQ(worker.answer(),
              "5 done\npdxmesh interface/ships.gfx: ok, 0 updated, 1 unchanged; not reloaded: "
              "x\\nalso answers 3 4\n");
}

// A status command taken while a reload is queued: the reload's end answers the reload
// command, and the status command's scan answers the status command, whichever ends first.
TEST(Worker, AStatusCommandBehindAQueuedReloadIsAnsweredByItsScanAndTheReloadByItsReload) {
    struct Case {
        const char* what;
        bool reload_ends_during_the_scan;
        std::string status_answer;  // the scan's: the reload's end moved the baseline, or not
    };
    const Case cases[] = {
        {"the reload ends while the status command's scan runs", true, "6 changed 0\n"},
        {"the status command's scan ends before the reload", false,
         "6 changed 1\ngfx/models/ships/ship.mesh mesh\n"},
    };
    const std::string reloaded =
        "5 done\nmesh gfx/models/ships/ship.mesh: ok, 1 mesh types reloaded\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkerFixture worker;
        worker.ask_for_a_reload(5);
        ASSERT_EQ(worker.game.queued(), 1u);
        worker.command(6, false);
        bool ran = false;
        worker.state.refresh_probe = [&](const char* moment) {
            if (!c.reload_ends_during_the_scan || ran || std::string(moment) != "compare") return;
            ran = worker.game.run_main_thread_work() == 1;
            worker.control_thread_wakes();
        };
        worker.pass();
        worker.state.refresh_probe = nullptr;
        if (!c.reload_ends_during_the_scan) {
            ran = worker.game.run_main_thread_work() == 1;
            worker.control_thread_wakes();
        }
        ASSERT_TRUE(ran);
        worker.run_for(std::chrono::seconds(3));
        const auto seen = [&worker](const std::string& answer) {
            return std::find(worker.seen.begin(), worker.seen.end(), answer) != worker.seen.end();
        };
        EXPECT_TRUE(seen(reloaded)) << trevn::joined(worker.seen);
        EXPECT_TRUE(seen(c.status_answer)) << trevn::joined(worker.seen);
        ASSERT_EQ(worker.seen.size(), 2u) << trevn::joined(worker.seen);
        // The tool had both commands out: the first answer stood before the second came.
        EXPECT_GE(worker.seen_at[1] - worker.seen_at[0], kAnswerStands);
    }
}

// The window's scan runs (a big playset) when the reload ends on the game's main thread: the
// reload's answer is in the file as the reload ends, not once the scan is over.
TEST(Worker, AReloadsAnswerIsWrittenAsTheReloadEndsWhileTheWorkerScans) {
    WorkerFixture worker;
    worker.ask_for_a_reload(5);
    ASSERT_EQ(worker.game.queued(), 1u);
    std::string during_the_scan;
    worker.state.refresh_probe = [&](const char* moment) {
        if (std::string(moment) != "compare" || worker.game.run_main_thread_work() != 1) return;
        worker.control_thread_wakes();  // the reload's end woke it
        during_the_scan = worker.answer();
    };
    worker.state.status_request = true;  // as the window's scan every 2 s
    worker.pass();
    EXPECT_EQ(during_the_scan,
              "5 done\nmesh gfx/models/ships/ship.mesh: ok, 1 mesh types reloaded\n");
}

TEST(Worker, ReloadsAreRefusedOutsideASinglePlayerGameWithoutIronman) {
    struct Case {
        const char* what;
        SessionState worker_state;  // what the session events said
        bool running;               // whether a session runs when the work is done
        TrevnGameSession session;
        bool symbols_ready;
        std::string answer;
        bool queued;
    };
    const std::string refused = "refused not in a single-player, non-ironman game\n";
    const TrevnGameSession single{24, TREVN_GAME_SESSION_STARTED, 0, 0, 1};
    const TrevnGameSession ironman{24, TREVN_GAME_SESSION_STARTED, 1, 0, 1};
    const Case cases[] = {
        {"the main menu", SessionState::none, false, single, true, refused, false},
        {"an ironman game", SessionState::ironman, true, ironman, true, refused, false},
        {"a multiplayer game", SessionState::multiplayer, true, single, true, refused, false},
        {"the session ended before the frame", SessionState::single_player, false, single, true,
         refused, true},
        {"ironman by the frame", SessionState::single_player, true, ironman, true, refused, true},
        {"a build without the symbols", SessionState::single_player, true, single, false,
         "refused not available on this game build\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkerFixture worker;
        worker.state.session_state = c.worker_state;
        worker.state.symbols_ready = c.symbols_ready;
        worker.ask_for_a_reload(8);
        EXPECT_EQ(worker.game.queued(), c.queued ? 1u : 0u);
        worker.game.session_running = c.running;
        worker.game.session = c.session;
        worker.game.run_main_thread_work();
        worker.pass();
        EXPECT_EQ(worker.answer(), "8 " + c.answer);
        EXPECT_TRUE(worker.fake->calls.empty());
        EXPECT_FALSE(worker.busy());
        EXPECT_EQ(worker.changed().size(), 1u);  // still listed
    }
}

TEST(Worker, AFaultedReloadStillAdvancesTheBaseline) {
    WorkerFixture worker;
    worker.fake->fault_at = 0;
    worker.ask_for_a_reload(3);
    worker.game.run_main_thread_work();
    worker.pass();
    EXPECT_EQ(worker.answer(), "3 faulted\nmesh gfx/models/ships/ship.mesh: FAULTED\n");
    EXPECT_TRUE(worker.changed().empty());
    EXPECT_TRUE(has_reload_line(worker.host, 1, ": an exception in the game's code stopped it"))
        << trevn::joined(worker.host.lines());
}

TEST(Worker, AReloadThatCannotBeQueuedIsAnsweredAndNotBusy) {
    WorkerFixture worker;
    worker.game.run_result = TREVN_ERROR_OUT_OF_MEMORY;
    worker.ask_for_a_reload(9);
    EXPECT_EQ(worker.answer(), "9 failed cannot queue the main-thread work\n");
    EXPECT_FALSE(worker.busy());
    EXPECT_EQ(worker.changed().size(), 1u);
}

TEST(Worker, AnExceptionInTheReloadWorkFailsItAndKeepsTheChangedFiles) {
    WorkerFixture worker;
    worker.state.make_game = [](const GameSymbols&) -> std::shared_ptr<Game> {
        throw std::bad_alloc();
    };
    worker.ask_for_a_reload(11);
    worker.game.run_main_thread_work();
    EXPECT_TRUE(worker.state.wake.take());
    worker.pass();
    EXPECT_EQ(worker.answer(), "11 failed\n");
    EXPECT_FALSE(worker.busy());
    EXPECT_EQ(worker.changed().size(), 1u);
}

// `count` changed textures of the Ships mod, the first kMaxFilesPerReload of them on disk so
// that each step of a reload runs to the game's console.
WatchState changed_textures(WorkerFixture& worker, std::size_t count) {
    WatchState watch;
    watch.mods_known = true;
    watch.baseline_taken = true;
    watch.watched.mods = {{"Ships", worker.mod}};
    Stamps baseline;
    for (std::size_t i = 0; i < count; ++i) {
        char path[64];
        std::snprintf(path, sizeof path, "gfx/models/set/t%06zu.dds", i);
        baseline[{0, path}] = {100, 1};
        watch.current[{0, path}] = {200, 2};
        if (i < kMaxFilesPerReload) {
            const std::filesystem::path file = worker.mod / trevn::wide_from_utf8(path);
            if (!std::filesystem::exists(file)) test::write_file(file, "DDS ");
        }
    }
    watch.changed = changed_files(baseline, watch.current);
    watch.baseline = std::make_shared<const Stamps>(std::move(baseline));
    return watch;
}

// The main-thread time of a reload planned from `watch`, the least of a few runs: a busy
// machine only adds to a run, and the clock counts in steps of about 16 ms under Wine.
std::chrono::milliseconds least_reload_time(WorkerFixture& worker, const WatchState& watch) {
    auto least = std::chrono::milliseconds::max();
    for (int run = 0; run < 3; ++run) {
        auto item = std::make_unique<WorkItem>();
        item->state = &worker.state;
        {
            std::lock_guard<std::mutex> hold(worker.state.mutex);
            worker.state.shared.watch = watch;
            worker.state.shared.busy = true;
            plan_item(worker.state.shared.watch, *item);
            item->mods = worker.state.shared.watch.watched.mods;
        }
        const auto start = test::thread_cpu_time();
        reload_work(item.release());
        least = std::min(least, test::thread_cpu_time() - start);
    }
    return least;
}

// A hundred thousand changed textures (a mod's whole texture set exported at once): the
// reload takes the first 300 with a warning naming the cap, the rest stay listed, and the
// game's frame that runs it does no more than a reload of 300 changed files does.
TEST(Worker, AHugeChangeIsCappedSoThatTheReloadFitsInAFrame) {
    WorkerFixture worker;
    constexpr std::size_t kChanged = 100000;
    const WatchState few = changed_textures(worker, kMaxFilesPerReload);
    const WatchState huge = changed_textures(worker, kChanged);
    ASSERT_EQ(huge.changed.size(), kChanged);

    const std::chrono::milliseconds few_time = least_reload_time(worker, few);
    EXPECT_EQ(worker.fake->calls.size(), 3 * kMaxFilesPerReload);
    EXPECT_TRUE(worker.changed().empty());
    worker.fake->calls.clear();
    const std::chrono::milliseconds huge_time = least_reload_time(worker, huge);
    EXPECT_TRUE(has_line(worker.host,
                         "WARN  100000 files changed: this reload takes the first 300 (at most "
                         "300 a reload); reload again for the rest"));
    // Work that grew with the changed files (each of them a step, or their records copied
    // or compared on the frame) would take many times the few files' time.
    EXPECT_LE(huge_time, few_time * 2 + std::chrono::milliseconds(50))
        << huge_time.count() << " ms against " << few_time.count() << " ms";

    EXPECT_EQ(worker.fake->calls.size(), 3 * kMaxFilesPerReload);
    const std::vector<ChangedFile> left = worker.changed();
    ASSERT_EQ(left.size(), kChanged - kMaxFilesPerReload);
    EXPECT_EQ(left.front().path, "gfx/models/set/t000300.dds");
    std::lock_guard<std::mutex> hold(worker.state.mutex);
    EXPECT_FALSE(worker.state.shared.busy);
    const Stamps& baseline = *worker.state.shared.watch.baseline;
    EXPECT_EQ(baseline.at({0, "gfx/models/set/t000299.dds"}).size, 200u);
    EXPECT_EQ(baseline.at({0, "gfx/models/set/t000300.dds"}).size, 100u);
}

// Holds the file open as a tool that polls it does, sharing reading and writing but not its
// deletion (a C runtime's fopen): a rename over it fails while the handle is open.
HANDLE hold_open(const std::wstring& path) {
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A tool holds the answer file open (it polls that file) while its command completes: the
// game's thread writes no file, the answer waits through the worker's passes, and it comes
// once the tool lets go, for an answer made on the game's main thread and on the worker.
TEST(Worker, AnAnswerHeldBackByAToolComesOnceItLetsGoAndTheGamesThreadWritesNoFile) {
    struct Case {
        const char* what;
        bool reload;
        std::string answer;
    };
    const Case cases[] = {
        {"a reload, answered on the game's main thread", true,
         "7 done\nmesh gfx/models/ships/ship.mesh: ok, 1 mesh types reloaded\n"},
        {"the changed files, answered on the worker", false,
         "7 changed 1\ngfx/models/ships/ship.mesh mesh\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkerFixture worker;
        worker.pass();
        const std::wstring answer_file = worker.state.control_path + L".state";
        test::write_file(answer_file, "6 changed 0\n");  // what the tool reads
        const HANDLE tool = hold_open(answer_file);
        ASSERT_NE(tool, INVALID_HANDLE_VALUE);
        worker.save_mesh("@@b@ the mesh, saved again");
        worker.command(7, c.reload);
        worker.pass();
        EXPECT_EQ(worker.game.run_main_thread_work(), c.reload ? 1u : 0u);
        if (c.reload) {
            // A write would have left its ".tmp" beside the held file.
            EXPECT_FALSE(std::filesystem::exists(answer_file + L".tmp"));
        }
        for (int pass = 0; pass < 3; ++pass) worker.pass();
        const std::string held = worker.answer();
        CloseHandle(tool);
        if (held == c.answer) GTEST_SKIP() << "this system renames over a file held open";
        EXPECT_EQ(held, "6 changed 0\n");
        worker.run_for(std::chrono::seconds(1));
        EXPECT_EQ(worker.answer(), c.answer);
        EXPECT_FALSE(std::filesystem::exists(answer_file + L".tmp"));
    }
}

std::size_t count_lines(const PluginHost& host, const std::string& prefix) {
    const std::vector<std::string> lines = host.lines();
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(),
                      [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

// What stands in the answer file's place: made before the command, with the reason the log
// gives after the path.
struct Obstacle {
    const char* name;
    void (*make)(const std::wstring& answer_file);
    const char* why;
};

void PrintTo(const Obstacle& c, std::ostream* out) {
    *out << c.name;
}

const Obstacle kObstacles[] = {
    {"ReadOnlyAnswerFile",
     [](const std::wstring& answer_file) {
         test::write_file(answer_file, "3 changed 0\n");
         SetFileAttributesW(answer_file.c_str(), FILE_ATTRIBUTE_READONLY);
     },
     " is read-only"},
    {"FolderInItsPlace",
     [](const std::wstring& answer_file) { std::filesystem::create_directories(answer_file); },
     " is a folder"},
};

class WorkerObstacle : public testing::TestWithParam<Obstacle> {};

// An answer file that cannot be replaced: the answer is tried once, the log says why once, and
// the worker goes on with a pass a second, as with no answer waiting; the next command's
// answer tries once more without a new line.
TEST_P(WorkerObstacle, AnAnswerFileThatCannotBeReplacedIsTriedOnceAndLoggedOnce) {
    const Obstacle& c = GetParam();
    WorkerFixture worker;
    worker.pass();
    const std::wstring answer_file = worker.state.control_path + L".state";
    c.make(answer_file);
    const std::uint64_t passes = worker.state.passes;
    worker.command(4, false);
    worker.run_for(std::chrono::seconds(10));
    const std::uint64_t tries = worker.state.answer_writer.tries();
    const std::uint64_t passes_run = worker.state.passes - passes;
    worker.command(5, false);
    worker.run_for(std::chrono::seconds(2));
    SetFileAttributesW(answer_file.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (std::filesystem::is_regular_file(answer_file) &&
        test::read_file(answer_file) != "3 changed 0\n") {
        GTEST_SKIP() << "this system writes the answer file all the same";
    }
    EXPECT_EQ(tries, 1u);
    EXPECT_LE(passes_run, 11u);  // a pass a second; 25 ms apart it would be 400
    EXPECT_EQ(worker.state.answer_writer.tries(), 2u);
    const std::string line =
        "WARN  the answer was not written: " + trevn::generic_path_text(answer_file) + c.why +
        "; the next command's answer tries again";
    EXPECT_EQ(count_lines(worker.host, line), 1u) << trevn::joined(worker.host.lines());
    EXPECT_EQ(count_lines(worker.host, "WARN  the answer"), 1u);
    std::lock_guard<std::mutex> hold(worker.state.mutex);
    EXPECT_TRUE(worker.state.shared.unwritten.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkerObstacle, testing::ValuesIn(kObstacles),
                         [](const auto& info) { return std::string(info.param.name); });

// A tool that holds the answer file open for seconds: the worker still runs a pass a second,
// the answer is tried less and less often in between, and it comes once the tool lets go.
TEST(Worker, AnAnswerAToolHoldsBackCostsNoExtraPassesAndComesOnceItLetsGo) {
    WorkerFixture worker;
    worker.pass();
    const std::wstring answer_file = worker.state.control_path + L".state";
    test::write_file(answer_file, "6 changed 0\n");
    const HANDLE tool = hold_open(answer_file);
    ASSERT_NE(tool, INVALID_HANDLE_VALUE);
    worker.save_mesh("@@b@ the mesh, saved again");
    const std::uint64_t passes = worker.state.passes;
    worker.command(7, false);
    worker.run_for(std::chrono::seconds(5));
    const std::string held = worker.answer();
    CloseHandle(tool);
    const std::string answer = "7 changed 1\ngfx/models/ships/ship.mesh mesh\n";
    if (held == answer) GTEST_SKIP() << "this system renames over a file held open";
    EXPECT_EQ(held, "6 changed 0\n");
    EXPECT_LE(worker.state.passes - passes, 6u);  // 25 ms apart it would be 200
    EXPECT_LE(worker.state.answer_writer.tries(), 10u);
    worker.run_for(std::chrono::seconds(1));
    EXPECT_EQ(worker.answer(), answer);
    EXPECT_FALSE(has_line(worker.host, "WARN"));
}

// A command taken while a scan runs may follow a save the scan read before it was made. The
// worker is held after such a scan (the test saves the mesh and the tool's command comes
// there): the answer must still list the mesh, or the reload must still take it.
TEST(Worker, AnAnswerDescribesTheFilesAsOfItsCommand) {
    struct Case {
        const char* what;
        bool baseline_first;                   // a pass has taken the baseline before
        std::optional<std::uint64_t> earlier;  // a command whose scan the worker is held in
        bool reload;                           // the earlier command and the held one reload
        std::string answer;
    };
    const std::string listed = "9 changed 1\ngfx/models/ships/ship.mesh mesh\n";
    const Case cases[] = {
        {"taken during the first scan, the baseline", false, std::nullopt, false, listed},
        {"taken during the scan for the command before", true, 8, false, listed},
        {"a reload taken during the scan of the reload before", true, 8, true,
         "9 done\nmesh gfx/models/ships/ship.mesh: ok, 1 mesh types reloaded\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkerFixture worker;
        if (c.baseline_first) worker.pass();
        if (c.earlier) worker.command(*c.earlier, c.reload);
        bool held = false;
        worker.state.refresh_probe = [&](const char* moment) {
            if (held || std::string(moment) != "compare") return;
            held = true;
            worker.save_mesh("@@b@ the mesh, saved again");
            worker.command(9, c.reload);
        };
        for (int round = 0; round < 3; ++round) {
            worker.pass();
            worker.game.run_main_thread_work();
        }
        worker.pass();
        // The command before's answer stands a second: command 9 was taken before it.
        worker.run_for(std::chrono::seconds(2));
        ASSERT_TRUE(held);
        EXPECT_EQ(worker.answer(), c.answer);
    }
}

using Time = std::chrono::steady_clock::time_point;
using std::chrono::milliseconds;

double seconds_at(Time time, Time start) {
    return std::chrono::duration<double>(time - start).count();
}

// The worker through a long session on its own clock, as its thread runs it: each scan takes
// `scan_time` (a stand-in for the walk of a big playset: the clock moves on as the walk ends),
// and a tool may write a status command every so often, saving a new mesh just before each,
// which the control thread takes at once, while the worker waits or while it scans. The test
// sees what a tool polling the answer file sees after each round.
struct LongSession : WorkerFixture {
    struct Span {
        Time begin;
        Time end;
    };
    struct Answer {
        std::uint64_t sequence;
        std::string text;
        Time seen;
        // Whether it answers the command: its own, or one its last line names after
        // "also answers".
        bool names(std::uint64_t command) const {
            if (sequence == command) return true;
            const std::size_t line = text.rfind("\nalso answers ");
            if (line == std::string::npos) return false;
            std::istringstream numbers(text.substr(line + 14));
            std::uint64_t number = 0;
            while (numbers >> number) {
                if (number == command) return true;
            }
            return false;
        }
    };
    const Time start = now;
    const milliseconds scan_time;
    std::vector<Span> scans;
    std::vector<Span> passes;
    std::vector<Answer> answers;
    // The tool: `count` commands, the first at `first` and then one each `every`.
    milliseconds first{0};
    milliseconds every{0};
    std::uint64_t count = 0;
    std::vector<Time> command_times;  // command n (its sequence) was taken at [n - 1]
    std::string last_command_text;    // the control thread's

    explicit LongSession(milliseconds scan) : scan_time(scan) {
        state.refresh_probe = [this](const char* moment) {
            if (std::string(moment) != "compare") return;
            const Time begin = now;
            advance(begin + scan_time);
            scans.push_back({begin, now});
        };
    }
    void open_window(trevn::kit::testing::FakePanelService& panel) {
        state.panel_api = &panel.table;
        state.window_on = true;
        state.open_request = true;
    }
    Time next_command() const {
        return start + first + every * static_cast<int>(command_times.size());
    }
    bool command_due_by(Time time) const {
        return command_times.size() < count && next_command() <= time;
    }
    // The clock moves on to `time`; the tool's commands due by then come at their times.
    void advance(Time time) {
        while (command_due_by(time)) {
            now = std::max(now, next_command());
            const std::string sequence = std::to_string(command_times.size() + 1);
            test::write_file(mod / trevn::wide_from_utf8("gfx/models/ships/s" + sequence + ".mesh"),
                             "@@b@ saved before command " + sequence);
            test::write_file(state.control_path, sequence + "\r\n");
            EXPECT_TRUE(control_cycle(state, last_command_text));
            command_times.push_back(now);
        }
        now = std::max(now, time);
    }
    // A round of the worker, then the control thread's writing of the answers that the round
    // woke it for or that are due.
    Time round(bool woken) {
        const Time begin = now;
        const std::uint64_t passes_before = state.passes;
        const Time wait_end = worker_round(state, woken, now);
        if (state.passes != passes_before) passes.push_back({begin, now});
        if (state.answer_wake.take() || now >= answer_due) write_answers();
        // A file not there yet is no answer yet.
        if (const std::optional<std::string> text =
                trevn::test::TempFolder::read(state.control_path + L".state")) {
            if (answers.empty() || answers.back().text != *text) {
                answers.push_back({std::strtoull(text->c_str(), nullptr, 10), *text, now});
            }
        }
        return std::min(wait_end, answer_due);
    }
    // The worker's thread until `end` of its clock, or until `done` says so: a round when its
    // wait ends, which is at once when something woke it meanwhile (during the last round
    // too), else at the time the last round gave, or when the tool's next command comes.
    // Bounded in rounds as well, should the clock stand still.
    template <class Done>
    void run_until(Time end, Done done) {
        Time wait_end = round(true);  // the setting or the load woke it
        for (int rounds = 1; now < end && !done(); ++rounds) {
            ASSERT_LT(rounds, 10000) << "the worker's clock stands still";
            bool woken = state.wake.take();
            if (!woken) {
                const Time until = std::max(now, wait_end);
                if (command_due_by(until)) {
                    advance(next_command());
                    woken = state.wake.take();
                } else {
                    now = until;
                }
            }
            wait_end = round(woken);
        }
    }
    std::string scan_times() const {
        std::string text;
        for (const Span& scan : scans) {
            char line[64];
            std::snprintf(line, sizeof line, "[%.1f, %.1f] ", seconds_at(scan.begin, start),
                          seconds_at(scan.end, start));
            text += line;
        }
        return text;
    }
};

// The shortest time from the end of one span to the beginning of the next.
milliseconds shortest_rest(const std::vector<LongSession::Span>& spans) {
    auto shortest = milliseconds::max();
    for (std::size_t i = 1; i < spans.size(); ++i) {
        shortest = std::min(
            shortest, std::chrono::duration_cast<milliseconds>(spans[i].begin - spans[i - 1].end));
    }
    return shortest;
}

// The window open over a big playset whose scan takes 2.5 s: after each pass the worker rests
// a second, and after each scan it rests 2 s, updating the window's rows in between, before
// it scans again; never back to back.
TEST(Worker, WithTheWindowOpenALongScanIsFollowedByARest) {
    trevn::kit::testing::FakePanelService panel;
    LongSession session(milliseconds(2500));
    session.state.control_path.clear();
    session.open_window(panel);
    session.run_until(session.start + milliseconds(30000), [] { return false; });

    const std::string counts = std::to_string(session.scans.size()) + " scans and " +
                               std::to_string(session.passes.size()) +
                               " passes in 30 s, scans at " + session.scan_times();
    ASSERT_GE(session.scans.size(), 2u) << counts;
    EXPECT_GE(shortest_rest(session.scans).count(), 2000) << "after a scan; " << counts;
    EXPECT_GE(shortest_rest(session.passes).count(), 1000) << "after a pass; " << counts;
    // The rows are kept between scans: a pass a second that does not scan.
    EXPECT_GE(session.passes.size(), 2 * session.scans.size() - 1) << counts;
    EXPECT_TRUE(panel.find("Model reload")->open);
    std::printf("%s\n", counts.c_str());
}

// A tool whose status commands come faster than the worker's scans of a big playset, each
// after a save: each command is answered by the first scan that began after it, as that scan
// ends, listing the file saved before it. A command followed by another before any scan began
// after it shares the newer one's answer, whose last line names it ("also answers").
TEST(Worker, StatusCommandsFasterThanAScanAreEachAnswered) {
    struct Case {
        const char* what;
        milliseconds scan;
        milliseconds every;
        bool each_its_own;  // no command is followed by another before a scan begins after it
    };
    const Case cases[] = {
        {"a command every 2.4 s, one while each scan of 2.5 s runs", milliseconds(2500),
         milliseconds(2400), true},
        {"a command every second, two or three while a scan of 2.5 s runs", milliseconds(2500),
         milliseconds(1000), false},
        {"a command every 2.4 s, scans of 5 s", milliseconds(5000), milliseconds(2400), false},
        {"a command every 2.4 s, scans of 14 s", milliseconds(14000), milliseconds(2400), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LongSession session(c.scan);
        session.first = milliseconds(1300);  // while the first scan, the baseline, runs
        session.every = c.every;
        session.count = 8;
        // Waits until the last command is answered, bounded by the worker's clock.
        session.run_until(
            session.start + session.first + c.every * 8 + c.scan * 3 + milliseconds(20000),
            [&session] {
                return !session.answers.empty() && session.answers.back().names(session.count);
            });
        ASSERT_EQ(session.command_times.size(), session.count);
        const auto at = [&session](Time time) {
            char text[16];
            std::snprintf(text, sizeof text, "%.1f s", seconds_at(time, session.start));
            return std::string(text);
        };
        std::string seen = "answers:";
        for (const LongSession::Answer& answer : session.answers) {
            seen += " " + std::to_string(answer.sequence) + " at " + at(answer.seen) + ";";
        }
        seen += " scans at " + session.scan_times();

        std::vector<std::string> faults;
        std::uint64_t own_answers = 0;
        for (std::uint64_t sequence = 1; sequence <= session.count; ++sequence) {
            const std::string command = "command " + std::to_string(sequence) + " (taken at " +
                                        at(session.command_times[sequence - 1]) + ")";
            // On the test's clock a command and a scan at the same time come in that order.
            const Time taken = session.command_times[sequence - 1];
            const auto scan = std::find_if(
                session.scans.begin(), session.scans.end(),
                [taken](const LongSession::Span& span) { return span.begin >= taken; });
            if (scan == session.scans.end()) {
                faults.push_back(command + ": no scan began after it");
                continue;
            }
            // The first answer that answers this command.
            const auto answer = std::find_if(
                session.answers.begin(), session.answers.end(),
                [sequence](const LongSession::Answer& a) { return a.names(sequence); });
            if (answer == session.answers.end()) {
                faults.push_back(command + ": never answered");
                continue;
            }
            if (answer->seen > scan->end) {
                faults.push_back(command + ": first answered at " + at(answer->seen) +
                                 " by command " + std::to_string(answer->sequence) +
                                 ", after the first scan that began after it ended at " +
                                 at(scan->end));
            }
            const std::string file =
                "gfx/models/ships/s" + std::to_string(sequence) + ".mesh mesh\n";
            if (answer->text.find(file) == std::string::npos) {
                faults.push_back(command + ": its file is not in the answer " + answer->text);
            }
            if (answer->sequence == sequence) ++own_answers;
        }
        if (c.each_its_own && own_answers != session.count) {
            faults.push_back(std::to_string(own_answers) + " commands of " +
                             std::to_string(session.count) + " answered with their sequence");
        }
        // Answers never go back to an older command.
        for (std::size_t i = 1; i < session.answers.size(); ++i) {
            if (session.answers[i].sequence <= session.answers[i - 1].sequence) {
                faults.push_back("an answer to an older command after a newer one");
            }
        }
        std::string fault_lines;
        for (const std::string& fault : faults) fault_lines += fault + "\n";
        EXPECT_TRUE(faults.empty()) << fault_lines << seen;
        std::printf("%s: %zu scans, %zu passes; %s\n", c.what, session.scans.size(),
                    session.passes.size(), seen.c_str());
    }
}

// Two mesh types of the game and, once the worker has its baseline, two .gfx files of 2.5 MiB
// that update them: more together than one reload reads.
void save_two_gfx_over_a_reloads_budget(WorkerFixture& worker) {
    worker.fake->types.push_back(test::mesh_type(11, "first_mesh", "gfx/models/ships/ship.mesh"));
    worker.fake->types.push_back(test::mesh_type(12, "second_mesh", "gfx/models/ships/ship.mesh"));
    worker.pass();
    const std::string padding(5u << 19, ' ');
    for (const std::string name : {"first", "second"}) {
        test::write_file(worker.mod / trevn::wide_from_utf8("interface/" + name + ".gfx"),
                         "objectTypes = {\n\tpdxmesh = { name = \"" + name +
                             "_mesh\" file = \"gfx/models/ships/ship.mesh\" scale = 2 }\n" +
                             padding + "\n}\n");
    }
}

// A reload that ends on the game's main thread while the worker plans the next one from its
// own scan (the test runs the game's frame as the worker lets the scan go): the next plan is
// of that scan, or none, so a file saved after the first plan is neither reloaded under a
// baseline that hides it nor dropped from the changed files.
TEST(Worker, AReloadEndingWhileTheNextIsPlannedLosesNoSavedFile) {
    WorkerFixture worker;
    // Two .gfx files over one reload's budget: the first reload leaves the second for later.
    save_two_gfx_over_a_reloads_budget(worker);
    worker.command(3, true);
    worker.pass();
    ASSERT_EQ(worker.game.queued(), 1u);
    worker.save_mesh("@@b@ the mesh, saved after the first reload's plan");
    worker.command(4, true);
    bool ran = false;
    worker.state.refresh_probe = [&](const char* moment) {
        if (ran || std::string(moment) != "free") return;
        ran = true;
        worker.game.run_main_thread_work();
    };
    worker.pass();
    worker.state.refresh_probe = nullptr;
    ASSERT_TRUE(ran);
    for (int round = 0; round < 2; ++round) {
        worker.game.run_main_thread_work();
        worker.pass();
    }
    const std::vector<std::string>& calls = worker.fake->calls;
    const bool mesh_reloaded =
        std::find(calls.begin(), calls.end(), "reload_mesh_type 7") != calls.end();
    const std::vector<ChangedFile> changed = worker.changed();
    const bool mesh_listed =
        std::find(changed.begin(), changed.end(),
                  ChangedFile{0, "gfx/models/ships/ship.mesh", FileKind::mesh}) != changed.end();
    EXPECT_TRUE(mesh_reloaded || mesh_listed) << trevn::joined(calls);
}

// Two .gfx files of 2.5 MiB saved at once: one reload reads at most 4 MiB of .gfx files, so
// it applies the first and leaves the second, which stays listed as changed until the next
// reload applies it.
TEST(Worker, AGfxFileLeftOverTheReloadsBudgetStaysChangedForTheNextReload) {
    WorkerFixture worker;
    save_two_gfx_over_a_reloads_budget(worker);
    const auto reload = [&worker](std::uint64_t sequence) {
        worker.command(sequence, true);
        worker.pass();
        worker.game.run_main_thread_work();
        worker.pass();
        return worker.answer();
    };
    const std::string first = reload(3);
    EXPECT_EQ(first.rfind("3 done\npdxmesh interface/first.gfx: ok, 1 updated, 0 unchanged\n"
                          "pdxmesh interface/second.gfx: not reloaded, left for the next "
                          "reload: the .gfx files before it reached the 4 MiB or 5000 pdxmesh "
                          "entries one reload takes\n",
                          0),
              0u)
        << first;
    EXPECT_EQ(worker.changed(),
              (std::vector<ChangedFile>{{0, "interface/second.gfx", FileKind::interface_gfx}}));
    EXPECT_EQ(reload(4), "4 done\npdxmesh interface/second.gfx: ok, 1 updated, 0 unchanged\n");
    EXPECT_TRUE(worker.changed().empty());
    EXPECT_EQ(reload(5), "5 done\nnothing changed\n");
    EXPECT_EQ(worker.fake->calls,
              (std::vector<std::string>{"set_scale 11 2", "reload_mesh_type 11", "set_scale 12 2",
                                        "reload_mesh_type 12"}));
}

TEST(Worker, TheStepsReadTheItemsModsAndTheGamesFolder) {
    test::TempFolder temp;
    const std::filesystem::path first = temp.path() / L"first";
    const std::filesystem::path second = temp.path() / L"second";
    const std::filesystem::path game = temp.path() / L"game";
    test::write_file(first / L"interface/ships.gfx", "objectTypes = {}\n");
    test::write_file(second / L"gfx/models/ships/long.mesh", std::string(40, 'm'));
    test::write_file(game / L"gfx/models/ships/vanilla.mesh", "@@b@");
    std::filesystem::create_directories(second / L"gfx/models/ships/folder.mesh");
    WorkItem item;
    item.mods = {{"First", first}, {"Second", second}};
    const ReloadInput input = make_reload_input(item, game.wstring());
    std::string out;
    EXPECT_TRUE(input.read_file({5, "interface/ships.gfx", 0, {}}, out));
    EXPECT_EQ(out, "objectTypes = {}\n");
    EXPECT_FALSE(input.read_file({5, "interface/ships.gfx", 1, {}}, out));
    EXPECT_FALSE(input.read_file({5, "interface/ships.gfx", 2, {}}, out));
    EXPECT_TRUE(input.read_head(1, "gfx/models/ships/long.mesh", out));
    EXPECT_EQ(out, std::string(32, 'm'));
    EXPECT_FALSE(input.read_head(2, "gfx/models/ships/long.mesh", out));
    EXPECT_TRUE(input.file_exists("gfx/models/ships/long.mesh"));
    EXPECT_TRUE(input.file_exists("gfx/models/ships/vanilla.mesh"));
    EXPECT_FALSE(input.file_exists("gfx/models/ships/folder.mesh"));
    EXPECT_FALSE(input.file_exists("gfx/models/ships/missing.mesh"));
    EXPECT_FALSE(make_reload_input(item, L"").file_exists("gfx/models/ships/vanilla.mesh"));
}

}  // namespace
}  // namespace model_reload
