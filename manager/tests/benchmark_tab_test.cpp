// The Benchmark page's state between frames: starting a series, taking what the series, its
// facts and the upload finished, keeping and opening reports.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include "core/formats/limited_reads.h"
#include "manager/benchmark/benchmark_report.h"
#include "manager/tests/benchmark_fixture.h"
#include "ui/tests/imgui_harness.h"

namespace trevn::manager {
namespace {

using test::BenchmarkTabTest;

// Reads up to 4 MiB (1 << 22 bytes), more than the 1 MiB a kept report may have. A file that
// cannot be read gives a text no report equals, so a comparison fails with a visible reason
// instead of throwing.
std::string file_text(const std::filesystem::path& path) {
    return read_file_limited(path, 1 << 22).value_or("<unreadable>");
}

// The stored name is the arm the last series began with, and the next series takes the other one:
// "without" gives kArmWith, "with" gives kArmWithout. An empty, unknown or missing value falls
// back to kArmWithout.
TEST_F(BenchmarkTabTest, SeriesBeginWithTheArmsInTurn) {
    struct Case {
        const char* stored;  // in manager.toml; null: no line
        std::int32_t first_arm;
    } cases[] = {
        {"without", kArmWith},     {"with", kArmWithout},  {"", kArmWithout},
        {"sideways", kArmWithout}, {nullptr, kArmWithout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        // The file is written anew for each case, with no line at all for null, because start()
        // stores its own choice there and that would otherwise leak into the next case.
        temp.write(L"local/manager.toml",
                   c.stored ? std::string("benchmark_first_arm = \"") + c.stored + "\"\n" : "");
        settings = load_manager_settings();
        // The runner of the previous case still counts as a running series, so it is dropped
        // before the next start.
        tab.runner.reset();
        tab.selected_plugin = "fast-map";
        tab.start(context);
        ASSERT_TRUE(run);
        EXPECT_EQ(run->config.first_arm, c.first_arm);
        // Read back from disk: the choice is stored when the series starts, not when it ends.
        EXPECT_EQ(load_manager_settings().benchmark_first_arm, arm_name(c.first_arm));
        EXPECT_EQ(tab.state, BenchmarkTab::kRunning);
        // Dropped so that the ASSERT_TRUE(run) of the next case can pass only on a run that its
        // own start made.
        run.reset();
    }
}

// Checks what start() copies from the page and its context into the runner's configuration. The
// limits are in milliseconds: 600000 is ten minutes for the game to get ready, 5000 is a pause of
// five seconds.
TEST_F(BenchmarkTabTest, TheSeriesIsConfiguredFromTheContext) {
    context.gog_install = true;
    tab.target = 10;
    tab.selected_plugin = "slow-map";
    tab.start(context);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->config.plugin_id, "slow-map");
    EXPECT_EQ(run->config.exe_path, folder / L"eu4.exe");
    EXPECT_FALSE(run->config.steam);
    EXPECT_EQ(run->config.target, 10);
    EXPECT_EQ(run->config.ready_limit_ms, 600000);
    EXPECT_EQ(run->config.pause_ms, 5000);
    EXPECT_TRUE(run->config.environment);
    EXPECT_EQ(tab.user_folder, temp / L"user");
    EXPECT_EQ(tab.report_context.compared_version, "0.9.1");
    // The id is made from services.random, so its length is checked and not its text.
    EXPECT_EQ(tab.report_context.series_id.size(), 36u);
    // No poll has run yet: start() itself fills the progress that the page shows.
    EXPECT_EQ(tab.progress.series.plugin_id, "slow-map");
    EXPECT_TRUE(tab.busy());
}

// A start needs a comparable plugin, no blocking readiness row and a diagnosis without a message.
// Each refused case breaks one of these alone, so a failure points at the check that was lost.
TEST_F(BenchmarkTabTest, AStartThatIsNotAllowedDoesNothing) {
    struct Case {
        const char* name;
        std::string plugin;
        bool game_running;
        bool on_battery;
        bool diagnosis_message;
        bool starts;
    } cases[] = {
        {"ready", "fast-map", false, false, false, true},
        {"on battery: a row that only warns", "fast-map", false, true, false, true},
        {"the game runs: a blocking row", "fast-map", true, false, false, false},
        {"a plugin that is not comparable", "trevn-game", false, false, false, false},
        {"nothing selected", "", false, false, false, false},
        {"a diagnosis with a message", "fast-map", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one page, so what a started case left behind is cleared first; otherwise
        // a refused case would find the old run and the running state.
        run.reset();
        tab.runner.reset();
        tab.state = BenchmarkTab::kIntro;
        readiness.game_running = c.game_running;
        readiness.on_battery = c.on_battery;
        diagnosis.message = c.diagnosis_message ? "eu4.exe: cannot be read" : "";
        tab.selected_plugin = c.plugin;
        tab.start(context);
        // A refused start must show in both places: no series was made, and the page is still on
        // its intro.
        EXPECT_EQ(run != nullptr, c.starts);
        EXPECT_EQ(tab.state, c.starts ? BenchmarkTab::kRunning : BenchmarkTab::kIntro);
    }
}

// Two things can fail before a series runs: making its id, and starting its thread. Both must end
// on the result page with a message, and leave nothing that keeps the page busy.
TEST_F(BenchmarkTabTest, WithoutASeriesIdOrAThreadTheResultSaysWhy) {
    tab.services.random = [](std::uint8_t*, std::size_t) {
        // The message quotes the thread's last error, so the stub sets a known one: 87 here has to
        // appear as "(error 87)".
        SetLastError(87);
        return false;
    };
    tab.selected_plugin = "fast-map";
    tab.start(context);
    EXPECT_FALSE(run);
    EXPECT_EQ(tab.state, BenchmarkTab::kResult);
    EXPECT_EQ(tab.message, "Cannot make a series id (error 87).");
    EXPECT_FALSE(tab.report);

    // Random bytes work from here on, so the second start gets past the id and reaches
    // start_series.
    tab.services.random = [](std::uint8_t* bytes, std::size_t size) {
        std::fill(bytes, bytes + size, std::uint8_t{1});
        return true;
    };
    // The same kind of exception that std::thread throws when the system cannot give another
    // thread.
    tab.services.start_series = [](SeriesRunnerConfig) -> std::unique_ptr<RunningSeries> {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    // Started again straight from the result page of the first failure, without a reset between.
    tab.start(context);
    EXPECT_EQ(tab.state, BenchmarkTab::kResult);
    EXPECT_TRUE(tab.message.starts_with("The series could not be started (error ")) << tab.message;
    EXPECT_FALSE(tab.busy());
}

// Follows one series through its hand-overs: poll() takes the finished series from the runner,
// starts the task that gathers the facts, and a later poll() joins both into a report that is
// written to disk.
TEST_F(BenchmarkTabTest, AFinishedSeriesBecomesAKeptReport) {
    tab.selected_plugin = "fast-map";
    tab.start(context);
    ASSERT_TRUE(run);
    // Any phase before kPhaseDone leaves the series with the runner, even when the game is already
    // quitting.
    run->progress.phase = kPhaseQuitting;
    tab.poll(context);
    EXPECT_EQ(tab.state, BenchmarkTab::kRunning);
    EXPECT_FALSE(tab.series);

    run->progress.series = finished_series();
    run->progress.phase = kPhaseDone;
    run->progress.changed = "Steam started";
    tab.poll(context);
    // The poll that sees kPhaseDone lets the runner go and keeps the series itself. The page stays
    // busy through prepared_task, so there is no gap in which another start would be allowed.
    EXPECT_FALSE(tab.runner);
    ASSERT_TRUE(tab.series);
    EXPECT_EQ(tab.message, "What changed: Steam started.");
    EXPECT_TRUE(tab.making_report());
    EXPECT_TRUE(tab.busy());
    EXPECT_EQ(tab.state, BenchmarkTab::kRunning);  // until the facts come

    release_facts();
    // Waiting only makes the result ready. It is the next poll() that takes it and makes the
    // report.
    tab.prepared_task.wait();
    tab.poll(context);
    ASSERT_TRUE(tab.report);
    EXPECT_EQ(tab.state, BenchmarkTab::kResult);
    EXPECT_TRUE(tab.report_fresh);
    EXPECT_FALSE(tab.busy());
    EXPECT_EQ(tab.file_error, "");
    ASSERT_FALSE(tab.report_path.empty());
    EXPECT_EQ(tab.report_path.parent_path(), reports());
    // The text shown and the bytes on disk must be the same, since the text shown is what gets
    // uploaded.
    EXPECT_EQ(file_text(tab.report_path), tab.report_text);
    EXPECT_EQ(tab.report->get("system").get("cpu").text, "Test CPU");
    EXPECT_EQ(tab.report->get("series").get("compared").get("id").text, "fast-map");
    ASSERT_TRUE(tab.workshop_ids);
    // The ids are held beside the report, so they can be put back after the player has left them
    // out.
    EXPECT_EQ(*tab.workshop_ids, (std::vector<std::string>{"1001", "1002"}));
    EXPECT_TRUE(tab.include_workshop_ids);
    EXPECT_EQ(tab.field_labels["fast-map"]["cache.hits"], "Cache hits");
    EXPECT_FALSE(tab.sent);
}

// A series that stopped before its first start has nothing to report: no facts are gathered and
// not even the reports folder is made. The reason still reaches the result page.
TEST_F(BenchmarkTabTest, ASeriesEndedBeforeAnyStartMakesNoReport) {
    tab.selected_plugin = "fast-map";
    tab.start(context);
    ASSERT_TRUE(run);
    run->progress.series.stop("environment_changed");
    run->progress.phase = kPhaseDone;
    run->progress.changed = "the enabled mods changed";
    tab.poll(context);
    EXPECT_EQ(tab.state, BenchmarkTab::kResult);
    EXPECT_EQ(tab.message, "What changed: the enabled mods changed.");
    EXPECT_FALSE(tab.prepared_task.valid());
    EXPECT_FALSE(tab.report);
    EXPECT_FALSE(std::filesystem::exists(reports()));

    // The error of a game that could not be started wins over a change.
    tab.reset();
    tab.start(context);
    run->progress.phase = kPhaseDone;
    run->progress.error = "eu4.exe could not be started (Windows error 2)";
    // Both texts are set on purpose: with an error present, the change must not appear in the
    // message.
    run->progress.changed = "Steam started";
    tab.poll(context);
    EXPECT_EQ(tab.message, "eu4.exe could not be started (Windows error 2).");
}

// Status 200 and 201 count as arrived; 429 and 0, which stands for no answer, do not. Only an
// arrived report gets its marker file.
TEST_F(BenchmarkTabTest, AnUploadMarksTheKeptReportSentOnlyWhenItArrived) {
    struct Case {
        int status;
        bool sent;
    } cases[] = {{201, true}, {200, true}, {429, false}, {0, false}};
    run_to_report();
    const std::filesystem::path first = tab.report_path;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // A fresh kept report for each answer.
        std::filesystem::remove(sent_marker_path(first));
        tab.sent = false;
        // An empty list stands in for one already read. An upload that arrived must drop it, so
        // that the list is read again with the new sent mark; a failed one leaves it.
        tab.kept_reports.emplace();
        // With a status the outcome has a body and no error; with status 0 it has an empty body
        // and the error text.
        answer = SendOutcome{c.status, c.status ? "{}" : "", c.status ? "" : "no answer"};
        tab.send();
        tab.send_task.wait();
        tab.poll(context);
        EXPECT_EQ(uploaded.back(), tab.report_text);
        EXPECT_EQ(tab.sent, c.sent);
        EXPECT_EQ(tab.send_failed, !c.sent);
        EXPECT_EQ(tab.outcome_text, send_outcome_text(answer));
        EXPECT_EQ(std::filesystem::exists(sent_marker_path(first)), c.sent);
        EXPECT_EQ(tab.kept_reports.has_value(), !c.sent);
    }
}

TEST_F(BenchmarkTabTest, TheWorkshopChoiceRewritesOnlyAnUnsentReport) {
    run_to_report();
    const std::string kept = file_text(tab.report_path);
    // Without an id in the kept text, the checks for its absence below would prove nothing.
    ASSERT_NE(kept.find("\"1001\""), std::string::npos);

    tab.set_include_workshop_ids(false);
    EXPECT_EQ(tab.report_text.find("\"1001\""), std::string::npos);
    // Left-out ids are written as null, which a reader can tell from an empty list, meaning no
    // mods.
    EXPECT_EQ(tab.report->get("mods").get("workshop_ids").kind, JsonKind::Null);
    EXPECT_EQ(file_text(tab.report_path), tab.report_text);
    EXPECT_EQ(tab.file_error, "");

    tab.set_include_workshop_ids(true);
    // Taking the ids out and putting them back must give the first text again, byte for byte.
    EXPECT_EQ(tab.report_text, kept);
    EXPECT_EQ(file_text(tab.report_path), kept);

    // Once sent, the file stays as it was sent; only the text shown changes.
    std::string error;
    // The marker on disk and the page's own flag are set together, as after an upload that
    // arrived.
    ASSERT_TRUE(mark_report_sent(tab.report_path, error)) << error;
    tab.sent = true;
    tab.set_include_workshop_ids(false);
    EXPECT_EQ(tab.report_text.find("\"1001\""), std::string::npos);
    EXPECT_EQ(file_text(tab.report_path), kept);
    EXPECT_NE(tab.file_error, "");
}

// A kept report written compactly by hand, just under what is read of kept reports, would
// pass it when written back indented: it is not written back, and the page says so.
TEST_F(BenchmarkTabTest, ARewriteThatWouldPassTheReadLimitIsRefused) {
    run_to_report();
    JsonValue report = *tab.report;
    std::vector<std::string> ids;
    // Each id has seven digits, so written compactly it takes ten bytes with its quotes and comma:
    // about 1,000,000 bytes in all, under the limit of 1,048,576. Indenting adds at least a line
    // break to each id, which makes 1,100,000 or more and passes it.
    for (int i = 0; i < 100000; ++i) ids.push_back(std::to_string(1000000 + i));
    set_report_workshop_ids(report, ids);
    const std::string compact = dump_json(report, false);
    ASSERT_LE(compact.size(), kKeptReportLimit);
    ASSERT_GT(dump_json(report, true).size(), kKeptReportLimit);
    // temp.write takes a path relative to the temporary folder, while report_path is absolute.
    temp.write(tab.report_path.lexically_relative(temp.path()), compact);
    const std::vector<KeptReport> list = read_reports(reports());
    ASSERT_EQ(list.size(), 1u);
    ASSERT_TRUE(list[0].readable);
    ASSERT_TRUE(tab.open_kept(list[0]));

    tab.set_include_workshop_ids(false);  // smaller: written
    EXPECT_EQ(tab.file_error, "");
    const std::string without_ids = file_text(tab.report_path);
    EXPECT_EQ(without_ids, tab.report_text);

    tab.set_include_workshop_ids(true);
    EXPECT_EQ(tab.file_error, "it would be larger than 1 MiB; the kept file stays as it was");
    // The size is checked before the file is touched, so the smaller version from the step before
    // is still there whole.
    EXPECT_EQ(file_text(tab.report_path), without_ids);
    EXPECT_TRUE(read_reports(reports())[0].readable);
}

// A rewrite that failed or was refused, then one that works: the file holds the text shown
// again, and the earlier error no longer stands.
TEST_F(BenchmarkTabTest, ARewriteThatWorksClearsTheErrorOfAnEarlierOne) {
    run_to_report();
    // A folder where the rewrite puts its new file: the write fails.
    std::filesystem::path in_the_way = tab.report_path;
    // A rewrite goes to a file of this name beside the report first. A folder of the same name
    // blocks it, and the old report stays intact.
    in_the_way += L".trevn-new";
    std::filesystem::create_directories(in_the_way);
    tab.set_include_workshop_ids(false);
    EXPECT_NE(tab.file_error, "");
    // The page shows the new choice although the file still holds the old one; file_error is what
    // tells the player of the difference.
    EXPECT_NE(file_text(tab.report_path), tab.report_text);
    std::filesystem::remove(in_the_way);
    // The same choice as before, made again: it must try the write once more and not return early
    // because nothing changed.
    tab.set_include_workshop_ids(false);
    EXPECT_EQ(tab.file_error, "");
    EXPECT_EQ(file_text(tab.report_path), tab.report_text);

    // Refused for its size, then written smaller.
    JsonValue report = *tab.report;
    std::vector<std::string> ids;
    for (int i = 0; i < 100000; ++i) ids.push_back(std::to_string(1000000 + i));
    set_report_workshop_ids(report, ids);
    temp.write(tab.report_path.lexically_relative(temp.path()), dump_json(report, false));
    // Opening the large file makes it the page's report, so the next choice starts from its 100000
    // ids.
    ASSERT_TRUE(tab.open_kept(read_reports(reports()).at(0)));
    tab.set_include_workshop_ids(true);
    EXPECT_EQ(tab.file_error, "it would be larger than 1 MiB; the kept file stays as it was");
    tab.set_include_workshop_ids(false);
    EXPECT_EQ(tab.file_error, "");
    EXPECT_EQ(file_text(tab.report_path), tab.report_text);
}

// The server took a report whose sent marker cannot be written while another report is
// shown: the report still counts as sent, and says why its marker is missing, when it is
// opened again; it is never rewritten.
TEST_F(BenchmarkTabTest, AMarkerThatCannotBeWrittenStaysWithItsReport) {
    run_to_report();
    const std::filesystem::path first = tab.report_path;
    std::filesystem::path second;
    std::string error;
    ASSERT_TRUE(keep_report(reports(), "2026-12-01T10-00-00", tab.report_text, second, error))
        << error;
    // A folder where the marker's new file goes: the marker cannot be written.
    std::filesystem::path in_the_way = sent_marker_path(first);
    in_the_way += L".trevn-new";
    std::filesystem::create_directories(in_the_way);

    // Holds the upload back until the other report is open, so the answer surely arrives while a
    // different report is shown.
    std::promise<void> answer_now;
    // A shared_future can be copied, so the lambda that holds it can be copied too.
    tab.services.upload = [wait = answer_now.get_future().share()](std::string) {
        wait.wait();
        return SendOutcome{201, "{}", ""};
    };
    tab.send();
    const std::vector<KeptReport> listed = read_reports(reports());
    ASSERT_EQ(listed.size(), 2u);
    // The steps below tell the two reports apart by their place in the list, so the order is
    // checked first.
    ASSERT_EQ(listed[1].path, second);
    ASSERT_TRUE(tab.open_kept(listed[1]));
    answer_now.set_value();
    tab.send_task.wait();
    tab.poll(context);
    ASSERT_FALSE(std::filesystem::exists(sent_marker_path(first)));
    EXPECT_FALSE(tab.sent);  // the report shown was not sent
    // The marker's error belongs to the first report and must not appear under the second.
    EXPECT_EQ(tab.file_error, "");
    // A null pointer means no error is known for that path, so this is asserted before it is read.
    ASSERT_NE(tab.sent_marker_error(first), nullptr);
    EXPECT_NE(*tab.sent_marker_error(first), "");

    const std::string kept = file_text(first);
    ASSERT_TRUE(tab.open_kept(listed[0]));
    // There is no marker on disk, so this can come only from what the page remembers of the
    // upload.
    EXPECT_TRUE(tab.sent);
    EXPECT_FALSE(tab.workshop_choice_open());
    EXPECT_EQ(tab.file_error, *tab.sent_marker_error(first));
    // Ids are given by hand, so that missing ids cannot be the reason for the refusal; only the
    // sent state is left.
    tab.workshop_ids = std::vector<std::string>{"1001"};
    tab.set_include_workshop_ids(false);
    EXPECT_EQ(file_text(first), kept);
    EXPECT_EQ(tab.file_error, "the report was sent; it stays as it was sent");

    // Another folder's page, and back: still known.
    tab.reset();
    ASSERT_TRUE(tab.open_kept(read_reports(reports()).at(0)));
    EXPECT_TRUE(tab.sent);
}

// While a series runs, reset() and a new game folder are both put off. They take effect in the
// frame that finds the series over, so its result is never attributed to another folder.
TEST_F(BenchmarkTabTest, ResetWaitsForTheSeriesAndAFolderChangeWithIt) {
    test::ImGuiHarness gui;
    tab.selected_plugin = "fast-map";
    // The first frame gives the page its game folder; the later frame with another folder is then
    // a change.
    gui.frame([&] { tab.draw(context); });
    tab.start(context);
    ASSERT_TRUE(run);

    tab.reset();
    EXPECT_EQ(tab.state, BenchmarkTab::kRunning);
    BenchmarkContext other = context;
    other.game_folder = temp / L"other";
    gui.frame([&] { tab.draw(other); });
    EXPECT_EQ(tab.state, BenchmarkTab::kRunning);
    EXPECT_EQ(tab.game_folder, folder);

    run->progress.series.stop("player");
    run->progress.phase = kPhaseDone;
    gui.frame([&] { tab.draw(other); });  // the series ends without a start: no report
    EXPECT_EQ(tab.state, BenchmarkTab::kIntro);
    EXPECT_EQ(tab.game_folder, other.game_folder);
}

// The facts come in on the same frame as the new folder: the report is made and kept in the
// series' own folder before the page turns to the new one.
TEST_F(BenchmarkTabTest, ASeriesThatEndsAsTheFolderChangesIsStillKept) {
    test::ImGuiHarness gui;
    tab.selected_plugin = "fast-map";
    gui.frame([&] { tab.draw(context); });
    tab.start(context);
    ASSERT_TRUE(run);
    run->progress.series = finished_series();
    run->progress.phase = kPhaseDone;
    // This frame's poll takes the finished series and starts the facts task, which then waits for
    // release_facts().
    gui.frame([&] { tab.draw(context); });
    ASSERT_TRUE(tab.prepared_task.valid());
    // Given after the frame that started their making, so that frame cannot take them.
    release_facts();
    tab.prepared_task.wait();  // ready, not yet taken
    EXPECT_TRUE(tab.busy());

    BenchmarkContext other = context;
    other.game_folder = temp / L"other";
    // One frame has to do both in order: take the facts and keep the report, then turn to the
    // other folder. The other way round, the report would be lost or land in the wrong folder.
    gui.frame([&] { tab.draw(other); });
    EXPECT_FALSE(tab.busy());
    EXPECT_EQ(tab.game_folder, other.game_folder);
    const std::vector<KeptReport> kept = read_reports(reports());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept[0].readable);
    EXPECT_EQ(kept[0].compared_id, "fast-map");
}

// Whatever the upload or the facts task throws ends that task, with its reason shown; the
// page goes on.
TEST_F(BenchmarkTabTest, ATaskThatThrowsEndsWithItsReason) {
    run_to_report();
    const std::filesystem::path kept = tab.report_path;
    tab.services.upload = [](std::string) -> SendOutcome {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "no thread for the time limit");
    };
    tab.send();
    // The exception stays inside the task: send() returns normally and the future holds the
    // failure.
    ASSERT_TRUE(tab.send_task.valid());
    tab.send_task.wait();
    // Taking the result of the future throws the stored exception again, so poll() has to catch
    // it.
    EXPECT_NO_THROW(tab.poll(context));
    EXPECT_FALSE(tab.busy());
    EXPECT_TRUE(tab.send_failed);
    EXPECT_FALSE(tab.sent);
    // Only the beginning is compared, because std::system_error adds the text of its error code
    // after the given words.
    EXPECT_TRUE(tab.outcome_text.starts_with(
        "The report was not sent: unexpected error: no thread for the time limit"))
        << tab.outcome_text;
    EXPECT_FALSE(std::filesystem::exists(sent_marker_path(kept)));

    tab.reset();
    // The facts fail when the test says, after the poll that starts them has looked: a task
    // that failed at once would be taken by that same poll.
    std::promise<void> fail_now;
    // Lets the waiting task go even when an ASSERT leaves the test early. On the normal path the
    // promise already has its value, so set_value throws; that is caught because an exception
    // leaving a destructor would end the program.
    const struct Release {
        std::promise<void>& promise;
        ~Release() {
            try {
                promise.set_value();
            } catch (const std::future_error&) {
            }
        }
    } release{fail_now};
    tab.services.prepare = [wait = fail_now.get_future().share()](
                               const std::filesystem::path&,
                               const std::filesystem::path&) -> BenchmarkTab::Prepared {
        wait.wait();
        throw std::runtime_error("out of memory for the facts");
    };
    run.reset();  // the first series' run, so that the check below is of this start's
    tab.start(context);
    ASSERT_TRUE(run) << tab.message;
    run->progress.series = finished_series();
    run->progress.phase = kPhaseDone;
    tab.poll(context);
    ASSERT_TRUE(tab.prepared_task.valid());
    fail_now.set_value();
    tab.prepared_task.wait();
    EXPECT_NO_THROW(tab.poll(context));
    EXPECT_FALSE(tab.busy());
    EXPECT_EQ(tab.state, BenchmarkTab::kResult);
    EXPECT_FALSE(tab.report);
    // The reason for a missing report has its own field, apart from the outcome text of an upload.
    EXPECT_EQ(tab.report_error, "unexpected error: out of memory for the facts");
    EXPECT_EQ(read_reports(reports()).size(), 1u);  // only the first series'
}

// Positions count from 1, and the fixture's series has six starts. Positions 0, -1 and 7, as well
// as a value that is not a report at all, give a Null value and not an error.
TEST_F(BenchmarkTabTest, StartsOfAReportByPosition) {
    run_to_report();
    const JsonValue& report = *tab.report;
    EXPECT_EQ(BenchmarkTab::report_start(report, 0).kind, JsonKind::Null);
    EXPECT_EQ(BenchmarkTab::report_start(report, -1).kind, JsonKind::Null);
    EXPECT_EQ(BenchmarkTab::report_start(report, 7).kind, JsonKind::Null);
    EXPECT_EQ(BenchmarkTab::report_start(report, 1).get("position").int_value, 1);
    EXPECT_EQ(BenchmarkTab::report_start(report, 6).get("position").int_value, 6);
    EXPECT_EQ(BenchmarkTab::report_start(JsonValue("text"), 1).kind, JsonKind::Null);
}

TEST_F(BenchmarkTabTest, AnUploadOutcomeOpensTheNewestReadableReport) {
    run_to_report();
    const std::filesystem::path kept = tab.report_path;
    // Reformatted by hand: the view shows the file's bytes, not a new rendering.
    const std::string text = "  " + file_text(kept);
    temp.write(kept.lexically_relative(temp.path()), text);
    // By its name this is the newest report, but it cannot be parsed; it has to be passed over for
    // the older readable one.
    temp.write(reports().lexically_relative(temp.path()) / L"9999-12-31T23-59-59.json", "{ broken");

    // A new page that knows nothing of the first, so all it shows comes from the folder and the
    // outcome given to it.
    BenchmarkTab fresh(nullptr, settings);
    EXPECT_TRUE(fresh.take_send_outcome(folder, SendOutcome{201, "{}", ""}));
    EXPECT_EQ(fresh.state, BenchmarkTab::kReport);
    EXPECT_EQ(fresh.report_path, kept);
    EXPECT_EQ(fresh.report_text, text);
    EXPECT_EQ(fresh.outcome_text, "Sent. Thank you.");
    EXPECT_TRUE(fresh.sent);
    EXPECT_FALSE(fresh.report_fresh);
    EXPECT_TRUE(fresh.scroll_to_outcome);
    EXPECT_EQ(fresh.game_folder, folder);

    BenchmarkTab empty(nullptr, settings);
    // A folder without reports has nothing to open: the call returns false and the page stays on
    // its intro.
    EXPECT_FALSE(empty.take_send_outcome(temp / L"nothing", SendOutcome{429, "{}", ""}));
    EXPECT_EQ(empty.state, BenchmarkTab::kIntro);
}

TEST_F(BenchmarkTabTest, AKeptReportOpensWithItsSentMarkAndUnreadableOnesDoNot) {
    run_to_report();
    std::string error;
    // The marker is written straight to disk, and a different page opens the report, so its sent
    // state can come only from the file.
    ASSERT_TRUE(mark_report_sent(tab.report_path, error)) << error;
    std::vector<KeptReport> list = read_reports(reports());
    ASSERT_EQ(list.size(), 1u);

    BenchmarkTab other(nullptr, settings);
    ASSERT_TRUE(other.open_kept(list[0]));
    EXPECT_TRUE(other.sent);
    EXPECT_FALSE(other.workshop_choice_open());
    EXPECT_EQ(other.report_text, file_text(list[0].path));
    EXPECT_EQ(other.state, BenchmarkTab::kResult);

    KeptReport unreadable = list[0];
    // The file itself is still good; the flag of the list entry alone must be enough to refuse it.
    unreadable.readable = false;
    BenchmarkTab untouched(nullptr, settings);
    EXPECT_FALSE(untouched.open_kept(unreadable));
    EXPECT_FALSE(untouched.report);
    KeptReport gone = list[0];
    // The opposite case: the entry says readable, but its file is not there. The failed read must
    // leave the page as it was.
    gone.path = reports() / L"gone.json";
    EXPECT_FALSE(untouched.open_kept(gone));
    EXPECT_EQ(untouched.state, BenchmarkTab::kIntro);
}

// The choice needs the ids, a report not yet sent and no upload under way. Each condition is
// broken alone and then restored, so every check shows one of them closing the choice.
TEST_F(BenchmarkTabTest, TheWorkshopChoiceIsOpenOnlyForAnUnsentReportMadeHere) {
    run_to_report();
    EXPECT_TRUE(tab.workshop_choice_open());
    tab.sent = true;
    EXPECT_FALSE(tab.workshop_choice_open());
    tab.sent = false;
    tab.workshop_ids.reset();
    EXPECT_FALSE(tab.workshop_choice_open());

    // While an upload runs.
    std::promise<void> answer_now;
    // An empty list of ids still counts as present, so from here only the running upload can close
    // the choice.
    tab.workshop_ids.emplace();
    tab.services.upload = [wait = answer_now.get_future().share()](std::string) {
        wait.wait();
        return SendOutcome{201, "{}", ""};
    };
    tab.send();
    EXPECT_TRUE(tab.uploading());
    EXPECT_TRUE(tab.busy());
    EXPECT_FALSE(tab.workshop_choice_open());
    // Must come before the wait below, which would otherwise never return.
    answer_now.set_value();
    tab.send_task.wait();
    tab.poll(context);
    EXPECT_FALSE(tab.busy());
}

}  // namespace
}  // namespace trevn::manager
