// The overlay's release check: the decisions and files here, the worker against the local
// HTTPS server of the network tests.
#include "release_check.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/formats/limited_reads.h"
#include "core/tests/temp_folder.h"
#include "frame_steps.h"
#include "net/tests/test_server.h"
#include "overlay_fixture.h"
#include "overlay_state.h"
#include "save_worker.h"
#include "scripted_control.h"
#include "snapshot.h"
#include "ui/i18n/texts.h"
#include "ui_state.h"

namespace overlay::testing {
namespace {

// Both the place where replies are put on the local server and the key for the recorded request
// headers, so it has to equal the path the worker asks for.
constexpr const char* kLatestPath = "/repos/brinmoor/trevn/releases/latest";

// Holds the path of the running test's manager.toml outside the fixture, because
// test_settings_file captures nothing and has no other way to reach the test's folder. Each
// fixture overwrites it.
std::filesystem::path& settings_file() {
    static std::filesystem::path file;
    return file;
}

std::filesystem::path test_settings_file() {
    return settings_file();
}

// Tag and link are built from the same tag, the shape the worker accepts: "v1.28.0" gives a link
// ending in /releases/tag/v1.28.0.
std::string release_reply(const std::string& tag) {
    return R"({"tag_name": ")" + tag +
           R"(", "html_url": "https://github.com/brinmoor/trevn/releases/tag/)" + tag + R"("})";
}

// Points the overlay's state at a scripted loader and a temporary folder, so that answers, notes
// and manager.toml stay within the test. Tests call start_release_check with a time of their own
// in place of a frame, or go straight to the worker with check_against_server.
class ReleaseCheck : public OverlayTest {
protected:
    ReleaseCheck() {
        state().control.store(&scripted.table);
        state().data_dir = data.path().wstring();
        state().release_check_index = kReleaseCheck;
        settings_file() = data.path() / "manager.toml";
        manager_settings_file = test_settings_file;
        // The variable belongs to the whole process: one inherited from the shell would turn each
        // start into a benchmark start. The destructor removes it again for the tests that follow.
        SetEnvironmentVariableW(L"TREVN_BENCHMARK", nullptr);
    }
    ~ReleaseCheck() override { SetEnvironmentVariableW(L"TREVN_BENCHMARK", nullptr); }

    void write(const std::filesystem::path& file, const std::string& text) {
        std::string error;
        // A failed ASSERT leaves only this helper, not the test that called it, so the test runs
        // on after the failure is reported.
        ASSERT_TRUE(trevn::write_file_atomic(file, text, error)) << error;
    }
    // The manager's own text is read by the same reader in the manager's tests.
    void manager_answers(bool asked, bool check) {
        // TOML wants the bare words true and false, where a bool put into a stream would give 1 or
        // 0. With asked true and check false the file says "check_releases = false" and
        // "asked_releases = true".
        const auto word = [](bool value) { return value ? "true" : "false"; };
        write(settings_file(), std::string("# Trevn Manager's settings.\ngame_folder = ''\n") +
                                   "check_releases = " + word(check) +
                                   "\nasked_releases = " + word(asked) + "\n");
    }
    // A closed notice can still be in start_notices, so it is left out by default; pass false to
    // list closed ones too.
    std::vector<std::string> queued_ids(bool open_only = true) const {
        std::vector<std::string> ids;
        for (const QueuedNotice& queued : ui_state().start_notices) {
            if (!open_only || !queued.closed) ids.push_back(queued.notice.id);
        }
        return ids;
    }
    // Runs the worker against the local server and shows what it found.
    void check_against_server(const std::string& reply) {
        // The reply and the redirection have to be in place before the worker starts, since it may
        // send its request at once.
        trevn::net::testing::put_site_file(kLatestPath, reply);
        trevn::net::testing::send_requests_to(trevn::net::testing::server_ports().main);
        start_release_worker();
        // The worker has a thread of its own, so the result is polled for every 10 ms; the 60
        // seconds only bound a hang.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!state().release_result_ready.get() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Undone before the ASSERT, which would leave the helper and let later tests inherit the
        // redirection.
        trevn::net::testing::send_requests_to(0);
        ASSERT_TRUE(state().release_result_ready.take()) << "the worker did not finish";
        EXPECT_TRUE(state().dirty.take());
        // The worker only leaves a result and raises flags; this call, made on the test's thread
        // as a frame would make it, turns the result into ui_state and notices. 5000 becomes the
        // notice's posted_ms.
        show_release_result(5000);
    }

    trevn::test::TempFolder data;
    // Records the calls made through its table in `calls`, and replies with what a test puts in
    // `answers` under the function's name.
    ScriptedControl scripted;
};

// The order of precedence: a benchmark start beats everything, then the setting (1 checks, 2 does
// not), and only setting 0 looks at the manager's answer. So {1, false, false} checks despite the
// manager's "no", and {0, nullopt, false} has nothing to go by and asks.
TEST(ReleaseCheckDecision, Table) {
    struct Case {
        std::int64_t setting;
        std::optional<bool> answer;
        bool benchmark;
        ReleaseDecision decision;
    };
    const Case cases[] = {
        {1, std::nullopt, true, release_no_check}, {0, true, true, release_no_check},
        {1, false, false, release_check_now},      {1, std::nullopt, false, release_check_now},
        {2, true, false, release_no_check},        {0, true, false, release_check_now},
        {0, false, false, release_no_check},       {0, std::nullopt, false, release_ask_first},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(release_check_decision(c.setting, c.answer, c.benchmark), c.decision)
            << c.setting << " " << c.answer.has_value() << " " << c.benchmark;
    }
}

TEST(ReleaseNoticeFile, FirstLineAndSmallFiles) {
    EXPECT_EQ(first_line(""), "");
    EXPECT_EQ(first_line("v1.28.0\n"), "v1.28.0");
    // The line is cut at the newline first, then blanks and the carriage return go from its ends,
    // so "v9" never shows. A carriage return with no newline after it is dropped as well.
    EXPECT_EQ(first_line(" \tv1.28.0 \t\r\nv9\n"), "v1.28.0");
    EXPECT_EQ(first_line("v1.28.0\r"), "v1.28.0");

    const trevn::test::TempFolder folder;
    EXPECT_EQ(read_small_file({}), "");
    EXPECT_EQ(read_small_file(folder.path() / "missing.txt"), "");
    std::string error;
    ASSERT_TRUE(
        trevn::write_file_atomic(folder.path() / "limit.txt", std::string(65536, 'a'), error));
    // The limit is inclusive: 65536 bytes are read whole, while one more gives an empty text, not
    // the first 65536 bytes.
    EXPECT_EQ(read_small_file(folder.path() / "limit.txt").size(), 65536u);
    ASSERT_TRUE(
        trevn::write_file_atomic(folder.path() / "over.txt", std::string(65537, 'a'), error));
    EXPECT_EQ(read_small_file(folder.path() / "over.txt"), "");
}

TEST_F(ReleaseCheck, TheManagersAnswerOrTheQuestion) {
    // Asked in the manager, and the answer was no: no check, no question.
    manager_answers(true, false);
    start_release_check(1000);
    EXPECT_TRUE(queued_ids().empty());
    EXPECT_FALSE(ui_state().release_worker_started);

    // Never asked: the question, once.
    manager_answers(false, true);
    // check_releases is true here but asked_releases is false, so the value counts as a default
    // and not as the player's answer.
    start_release_check(1000);
    start_release_check(2000);
    ASSERT_EQ(queued_ids(), std::vector<std::string>{"release-question"});
    const QueuedNotice& question = ui_state().start_notices[0];
    EXPECT_TRUE(question.notice.keep);
    // Still the time of the first start: the second one, at 2000, neither posted the question
    // again nor moved it. The single log line below shows the same.
    EXPECT_EQ(question.posted_ms, 1000u);
    ASSERT_EQ(question.notice.actions.size(), 2u);
    EXPECT_EQ(question.notice.actions[0].kind, action_check_releases);
    EXPECT_EQ(question.notice.actions[1].kind, action_no_release_checks);
    EXPECT_EQ(lines_with("release check:"),
              std::vector<std::string>{"info  release check: asking the player first"});
    EXPECT_FALSE(ui_state().release_worker_started);

    // The setting "off" withdraws the question, whatever the manager answered.
    state().release_check.store(2);
    write(settings_file(), "asked_releases = true\ncheck_releases = true\n");
    start_release_check(3000);
    EXPECT_TRUE(queued_ids().empty());
    EXPECT_FALSE(ui_state().release_worker_started);

    // Without manager.toml the player is asked.
    reset_snapshot_and_notices();
    state().release_check.store(0);
    std::filesystem::remove(settings_file());
    start_release_check(4000);
    EXPECT_EQ(queued_ids(), std::vector<std::string>{"release-question"});
}

TEST_F(ReleaseCheck, ABenchmarkStartChecksNothingAndClosesTheQuestion) {
    start_release_check(1000);
    ASSERT_EQ(queued_ids(), std::vector<std::string>{"release-question"});
    SetEnvironmentVariableW(L"TREVN_BENCHMARK", L"with:sample");
    // With setting 1 an ordinary start would check at once, so an idle worker here is the
    // benchmark's doing.
    state().release_check.store(1);
    start_release_check(2000);
    EXPECT_TRUE(queued_ids().empty());
    EXPECT_FALSE(ui_state().release_worker_started);
    // Set but empty is no benchmark start.
    SetEnvironmentVariableW(L"TREVN_BENCHMARK", L"");
    state().release_check.store(0);
    // Cleared by hand, or the question already posted at 1000 would keep this start from posting
    // it again.
    ui_state().release_question_posted = false;
    start_release_check(3000);
    EXPECT_EQ(queued_ids(), std::vector<std::string>{"release-question"});
}

TEST_F(ReleaseCheck, AnswersAreSavedOrHeldForThisGame) {
    start_release_check(1000);
    save_release_answer(true);
    // The last number is the setting's value: "yes" is saved as 1 and "no" as 2, the values the
    // decision table reads as check and do not check.
    EXPECT_EQ(scripted.calls.back(), "set_setting trevn-overlay 6 1");
    EXPECT_FALSE(state().release_check_changed.get()) << "the loader's callback tells the change";

    // Refused: the answer "no" holds for this game, and the next frame's check closes the
    // question without a check.
    scripted.answers["set_setting"] = ScriptedAnswer{8, false, "the values file is locked"};
    save_release_answer(false);
    EXPECT_EQ(scripted.calls.back(), "set_setting trevn-overlay 6 2");
    EXPECT_EQ(lines_with("cannot save"),
              std::vector<std::string>{
                  "WARN  release check: cannot save the answer: the values file is locked"});
    // After a refusal the overlay stores the value itself and raises both flags, since no change
    // will come from the loader. The start at 2000 then finds setting 2 and closes the question.
    EXPECT_EQ(state().release_check.load(), 2);
    EXPECT_TRUE(state().release_check_changed.get());
    EXPECT_TRUE(state().dirty.get());
    start_release_check(2000);
    EXPECT_TRUE(queued_ids().empty());
    EXPECT_FALSE(ui_state().release_worker_started);
}

// An answer whose values file was not written is logged in the log's English, whatever the
// player's language: when its refusal comes, and at the exit, before any frame showed it.
TEST_F(ReleaseCheck, AnAnswerNotSavedIsLoggedInEnglish) {
    trevn::i18n::set_current_language(trevn::i18n::Language::polish);
    const std::string reason =
        "cannot replace C:\\Games\\EU4\\trevn\\data\\trevn-overlay\\settings.toml (error 32)";
    // Here the call itself succeeds and the answer says the save failed, which puts "The settings
    // were not saved: " before the reason. In the test above the call fails and its message is
    // logged as it is.
    scripted.answers["set_setting"] = ScriptedAnswer{TREVN_OK, false, reason};
    save_release_answer(false);
    EXPECT_EQ(
        lines_with("cannot save"),
        std::vector<std::string>{
            "WARN  release check: cannot save the answer: The settings were not saved: " + reason});
    {
        SavesOffFrame saves;
        save_release_answer(true);
        // The loader's deadline, far enough that the save ends by it on any machine.
        const TrevnControlExit exit{sizeof(TrevnControlExit), 0, GetTickCount64() + 60000};
        // No frame has run since the save, so the exit has to wait for it and log its refusal.
        // That line names the answer, "(yes)", because the player will not see a message any more.
        finish_saves_at_exit(&exit);
        EXPECT_EQ(lines_with("asked by the player"),
                  std::vector<std::string>{
                      "WARN  cannot save the answer to the release check (yes) (asked by the "
                      "player): The settings were not saved: " +
                      reason});
        resume_saves_after_exit();
    }
}

TEST_F(ReleaseCheck, ANewerReleaseIsAnnouncedUntilDismissed) {
    state().release_check.store(1);
    trevn::net::testing::put_site_file(kLatestPath, release_reply("v1.28.0"));
    trevn::net::testing::send_requests_to(trevn::net::testing::server_ports().main);
    // Started through start_release_check, not check_against_server, so that the way from setting
    // 1 to a running worker is covered too.
    start_release_check(1000);
    EXPECT_TRUE(ui_state().release_worker_started);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!state().release_result_ready.get() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    trevn::net::testing::send_requests_to(0);
    ASSERT_TRUE(state().release_result_ready.take());
    show_release_result(5000);
    // The whole list is compared, so an additional or reordered line with this prefix fails the
    // test as well.
    EXPECT_EQ(lines_with("release check:"),
              (std::vector<std::string>{
                  "info  release check: asking api.github.com for the latest Trevn release",
                  "info  release check: the latest release is v1.28.0, this is Trevn 1.27.0"}));
    const std::string headers = trevn::net::testing::last_request_headers(kLatestPath);
    EXPECT_NE(headers.find("User-Agent: trevn-overlay/1.27.0\n"), std::string::npos) << headers;

    const UiState& ui = ui_state();
    EXPECT_TRUE(ui.latest_release_known);
    EXPECT_EQ(ui.latest_release_tag, "v1.28.0");
    EXPECT_EQ(ui.latest_release_link, "https://github.com/brinmoor/trevn/releases/tag/v1.28.0");
    ASSERT_EQ(queued_ids(), std::vector<std::string>{"release"});
    const QueuedNotice& notice = ui.start_notices[0];
    EXPECT_EQ(notice.posted_ms, 5000u);
    EXPECT_FALSE(notice.notice.keep);
    EXPECT_EQ(notice.notice.title, "Trevn v1.28.0 is available.");
    EXPECT_EQ(notice.notice.lines[0],
              "This game runs Trevn 1.27.0. To update, download TrevnManager.exe from the release "
              "page and run it.");
    ASSERT_EQ(notice.notice.actions.size(), 2u);
    // The first action carries the link taken from the reply, so the button opens the page of that
    // very release.
    EXPECT_EQ(notice.notice.actions[0].text, ui.latest_release_link);

    dismiss_release_notice();
    EXPECT_TRUE(queued_ids().empty());
    // Dismissing notes the tag on disk, where the next start finds it; first_line takes the
    // newline off again.
    EXPECT_EQ(trevn::read_file_limited(data.path() / "release-notice.txt", 100),
              std::optional<std::string>("v1.28.0\n"));

    // The next start: the same release is not announced again.
    reset_snapshot_and_notices();
    // The reset leaves the data folder alone, so release-notice.txt still names v1.28.0. The
    // release is known to the interface, but no notice is queued.
    check_against_server(release_reply("v1.28.0"));
    EXPECT_TRUE(queued_ids().empty());
    EXPECT_TRUE(ui_state().latest_release_known);
}

TEST_F(ReleaseCheck, OnlyANewerReleaseIsAnnounced) {
    // The running version, an older one, and a tag that is no version at all and so cannot count
    // as newer.
    for (const char* tag : {"v1.27.0", "v1.26.3", "latest"}) {
        SCOPED_TRACE(tag);
        // Needed in each round: a release_worker_started left from the round before would keep
        // start_release_worker from running, and the wait for a result would time out.
        reset_snapshot_and_notices();
        check_against_server(release_reply(tag));
        EXPECT_TRUE(queued_ids().empty());
    }
    // A failed request is logged in English and shows nothing.
    reset_snapshot_and_notices();
    // The tag alone would be newer than 1.27.0, but the link does not lead to a Trevn release, so
    // the whole reply is refused and not even the tag is kept.
    check_against_server(R"({"tag_name": "v9.0.0", "html_url": "https://example.com/"})");
    EXPECT_TRUE(queued_ids().empty());
    EXPECT_FALSE(ui_state().latest_release_known);
    EXPECT_EQ(lines_with("no answer"),
              std::vector<std::string>{
                  "WARN  release check: no answer (GitHub's reply is not a release of Trevn)"});
}

TEST_F(ReleaseCheck, TheWorkerRunsOncePerProcess) {
    // Set as if a worker had already run. The request is logged before it is sent, so a missing
    // "asking" line shows that no second worker began.
    ui_state().release_worker_started = true;
    start_release_worker();
    EXPECT_TRUE(lines_with("asking api.github.com").empty());
}

}  // namespace
}  // namespace overlay::testing
