/*
 * Decides at game start whether the latest release may be looked up, runs the lookup on a thread
 * of its own and turns the outcome into queued notices. start_release_check settles the decision
 * and either posts a question or calls start_release_worker. The worker leaves its findings in a
 * slot guarded by a mutex and then raises release_result_ready; show_release_result empties that
 * slot and compares the release with the running version. What must survive the game, the player's
 * answer and the tag of a dismissed notice, is written through save_off_frame, and the dismissed
 * tag is read back before a notice is queued.
 */
#include "release_check.h"

#include <windows.h>

#include <memory>
#include <mutex>
#include <utility>

#include "core/base/text.h"
#include "core/formats/files.h"
#include "core/formats/limited_reads.h"
#include "frame_steps.h"
#include "link_thread.h"
#include "net/manager_settings_path.h"
#include "net/release_answer.h"
#include "net/release_check.h"
#include "notices.h"
#include "overlay_state.h"
#include "save_worker.h"
#include "ui/i18n/texts.h"
#include "ui_state.h"

namespace overlay {

// Called only while the `release_check` setting is 0; reset_release_check puts this default back.
SettingsPathFn manager_settings_file = trevn::net::manager_settings_path;

namespace {

constexpr std::uintmax_t kSmallFileLimit = 65536;

// What the worker found, handed to the render thread.
struct ReleaseSlot {
    // Guards the fields below: the worker fills them and show_release_result takes them out on
    // another thread.
    std::mutex mutex;
    // Without a value the check brought no release, and error_english is logged as the reason.
    std::optional<trevn::net::Release> release;
    std::string error;
    std::string error_english;
};

ReleaseSlot& release_slot() {
    static ReleaseSlot slot;
    return slot;
}

// The result is a view into `text`, so it must not outlive it. For " 1.2\t" with space and tab as
// blanks, first is 1 and last is 3, which gives the 3 characters "1.2".
std::string_view trimmed(std::string_view text, std::string_view blanks) {
    const std::size_t first = text.find_first_not_of(blanks);
    // Empty or all blanks: substr would throw if it were given npos as its start.
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// Flags the notices with this id instead of erasing them, so the queue keeps its order and length.
void close_start_notices(const char* id) {
    for (QueuedNotice& queued : ui_state().start_notices) {
        if (queued.notice.id == id) queued.closed = true;
    }
}

// The call gives 0 for a missing or empty variable, the length for a value that fits, and the
// needed size for a longer one. So whatever non-empty value is set counts, even "0", and the
// two-character buffer is enough.
bool benchmark_start() {
    wchar_t value[2] = {};
    return GetEnvironmentVariableW(L"TREVN_BENCHMARK", value, 2) > 0;
}

DWORD WINAPI release_worker(void* agent) {
    // Takes over the string that start_release_worker released, so it is freed on each way out.
    const std::unique_ptr<std::wstring> user_agent(static_cast<std::wstring*>(agent));
    // An exception that left the thread's procedure would end the whole game process.
    try {
        trevn::net::ReleaseCheck check;
        // Only the system's own WinHTTP; the delay-loaded imports then bind to it.
        if (LoadLibraryExW(L"winhttp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32) != nullptr) {
            check = trevn::net::check_release(*user_agent);
        } else {
            check.error_english =
                "winhttp.dll cannot be loaded (error " + std::to_string(GetLastError()) + ")";
        }
        ReleaseSlot& slot = release_slot();
        {
            // Locked only for the moves, after the lookup is over, so a frame that wants the slot
            // never waits for the network.
            const std::lock_guard hold(slot.mutex);
            slot.release = std::move(check.release);
            slot.error = std::move(check.error);
            slot.error_english = std::move(check.error_english);
        }
    } catch (...) {
        // Out of memory on the way: the check is given up, quietly for the game.
        const std::lock_guard hold(release_slot().mutex);
        release_slot().release.reset();
        release_slot().error_english = "out of memory";
    }
    // Raised after the slot is filled, on success and on failure alike, so whoever sees the flag
    // finds a finished result. `dirty` comes last, to have a frame look at the flag.
    state().release_result_ready.set();
    state().dirty.set();
    return 0;
}

Notice release_question() {
    Notice notice;
    // start_release_check closes the question by this same id; the two must match.
    notice.id = "release-question";
    notice.kind = 0;
    notice.keep = true;
    notice.title = trevn::i18n::tr("Check for new Trevn releases?");
    notice.lines.push_back(trevn::i18n::tr(
        "Should Trevn ask GitHub for its latest release when the game starts? It only shows a "
        "notice with a link; nothing is downloaded. Trevn Manager asks the same, and one answer "
        "counts for both; the Manager also looks for updates of the team's plugins with it. You "
        "can change it in the panel's settings."));
    notice.actions.push_back(
        NoticeAction{action_check_releases, {}, trevn::i18n::tr("Yes, check for releases"), {}});
    notice.actions.push_back(NoticeAction{action_no_release_checks, {}, trevn::i18n::tr("No"), {}});
    return notice;
}

// `tag` is the new release, `running` the version in use; `link` travels with both actions.
Notice release_notice(const std::string& tag, const std::string& link, const std::string& running) {
    Notice notice;
    // dismiss_release_notice looks for this id.
    notice.id = "release";
    notice.kind = 0;
    notice.title = trevn::i18n::format("Trevn {0} is available.", {tag});
    notice.lines.push_back(trevn::i18n::format(
        "This game runs Trevn {0}. To update, download TrevnManager.exe from the release page and "
        "run it.",
        {running}));
    notice.lines.push_back(trevn::i18n::tr("The panel's settings can turn this check off."));
    notice.actions.push_back(
        NoticeAction{action_open_page, {}, trevn::i18n::tr("Open its page"), link});
    notice.actions.push_back(
        NoticeAction{action_copy_link, {}, trevn::i18n::tr("Copy link"), link});
    return notice;
}

}  // namespace

// The first rule that applies wins: benchmark, then the setting, then the manager's answer. With
// setting 1 and answer false the check runs; with setting 0 and answer false it does not; with
// setting 0 and no answer the player is asked.
ReleaseDecision release_check_decision(std::int64_t setting, std::optional<bool> answer,
                                       bool benchmark) {
    if (benchmark) return release_no_check;
    if (setting == 1) return release_check_now;
    if (setting == 2) return release_no_check;
    if (answer) return *answer ? release_check_now : release_no_check;
    return release_ask_first;
}

// A repeated call is harmless: release_question_posted stops a second question and
// release_worker_started a second worker.
void start_release_check(std::uint64_t now) {
    const State& s = state();
    UiState& ui = ui_state();
    const std::int64_t setting = s.release_check.load();
    std::optional<bool> answer;
    // Settings 1 and 2 decide by themselves, so the manager's file is read only for 0.
    if (setting == 0) {
        answer = trevn::net::read_manager_release_answer(read_small_file(manager_settings_file()));
    }
    const ReleaseDecision decision = release_check_decision(setting, answer, benchmark_start());
    // A question still queued from an earlier call is moot once the decision is made some other
    // way.
    if (decision != release_ask_first) close_start_notices("release-question");
    if (decision == release_check_now) {
        start_release_worker();
    } else if (decision == release_ask_first && !ui.release_question_posted) {
        ui.release_question_posted = true;
        ui.start_notices.push_back(QueuedNotice{release_question(), now, false});
        log_info("release check: asking the player first");
    }
}

void start_release_worker() {
    UiState& ui = ui_state();
    if (ui.release_worker_started) return;
    // Set before the thread exists, so a failed start is not tried again in this process.
    ui.release_worker_started = true;
    auto agent =
        std::make_unique<std::wstring>(trevn::wide_from_utf8("trevn-overlay/" + loader_version()));
    log_info("release check: asking {} for the latest Trevn release",
             trevn::utf8_from_wide(trevn::net::kApiHost));
    // Passes get(), not release(): if no thread starts, the unique_ptr still frees the string.
    HANDLE thread = CreateThread(nullptr, 0, release_worker, agent.get(), 0, nullptr);
    if (thread == nullptr) {
        log_warning("release check: cannot start its thread");
        return;
    }
    agent.release();  // the thread owns it now
    // Closing the handle does not stop the thread; nothing here waits for it.
    CloseHandle(thread);
}

void show_release_result(std::uint64_t now) {
    std::optional<trevn::net::Release> release;
    std::string error_english;
    {
        // The result is moved out and the slot left empty; the logging and file reading below run
        // without the lock.
        ReleaseSlot& slot = release_slot();
        const std::lock_guard hold(slot.mutex);
        release = std::exchange(slot.release, std::nullopt);
        slot.error.clear();
        error_english = std::exchange(slot.error_english, std::string());
    }
    if (!release) {
        log_warning("release check: no answer ({})", error_english);
        return;
    }
    const std::string running = loader_version();
    log_info("release check: the latest release is {}, this is Trevn {}", release->tag, running);
    UiState& ui = ui_state();
    ui.latest_release_tag = release->tag;
    ui.latest_release_link = release->page;
    // Set even when the release is not newer; dismiss_release_notice relies on it to know that the
    // tag is filled.
    ui.latest_release_known = true;
    // The tag the player dismissed last. If it is 1.3.0 and the latest is still 1.3.0, nothing is
    // queued; a later 1.4.0 differs and is shown. A missing file gives an empty text, which holds
    // no notice back.
    const std::string last = first_line(read_small_file(release_notice_file()));
    if (trevn::net::is_newer_release(release->tag, running) && release->tag != last) {
        ui.start_notices.push_back(
            QueuedNotice{release_notice(release->tag, release->page, running), now, false});
    }
}

void save_release_answer(bool yes) {
    const std::int64_t value = yes ? 1 : 2;
    TrevnControlValue setting{};
    setting.integer = value;
    const auto index = static_cast<std::uint32_t>(state().release_check_index);
    save_off_frame(
        [index, setting] { return state().set_setting("trevn-overlay", index, setting); },
        [value](const std::string& refusal) {
            // An empty refusal means the loader took the value, so nothing is changed here.
            if (refusal.empty()) return;
            log_warning("release check: cannot save the answer: {}", refusal);
            // The answer still holds for this game.
            State& s = state();
            // The value goes in before the flags, so a frame that reacts to them reads the new
            // one.
            s.release_check.store(value);
            s.release_check_changed.set();
            s.dirty.set();
        },
        {{}, {std::string("save the answer to the release check (") + (yes ? "yes" : "no") + ")"}});
}

void dismiss_release_notice() {
    close_start_notices("release");
    const UiState& ui = ui_state();
    const std::filesystem::path file = release_notice_file();
    // Without a known release there is no tag to write, and without a data folder no place for it;
    // the notice is closed for this game only.
    if (!ui.latest_release_known || file.empty()) return;
    // A failed write is ignored: the notice shows again at the next start.
    save_off_frame(
        [file, text = ui.latest_release_tag + "\n"] {
            std::string ignored;
            trevn::write_file_atomic(file, text, ignored);
            // An empty answer counts as no refusal, so finish_saves_at_exit does not log a failed
            // write either.
            return std::string();
        },
        [](const std::string&) {});
}

void open_release_page(const std::string& link) {
    if (link.starts_with(trevn::net::kReleasesPage)) open_url(link);
}

std::filesystem::path release_notice_file() {
    const std::wstring& folder = state().data_dir;
    if (folder.empty()) return {};
    return std::filesystem::path(folder) / L"release-notice.txt";
}

std::string read_small_file(const std::filesystem::path& path) {
    if (path.empty()) return {};
    return trevn::read_file_limited(path, kSmallFileLimit).value_or(std::string());
}

std::string first_line(std::string_view text) {
    std::string_view line = text.substr(0, text.find('\n'));
    // Removed before trimming, since the blanks do not include it and it would shield those in
    // front: "1.3.0 \r\n" becomes "1.3.0 " here and "1.3.0" below.
    if (line.ends_with('\r')) line.remove_suffix(1);
    return std::string(trimmed(line, " \t"));
}

std::string loader_version() {
    const TrevnControlStatus status = state().read_status();
    // A std::string must not be built from a null pointer.
    return status.loader_version != nullptr ? status.loader_version : "";
}

void reset_release_check() {
    ReleaseSlot& slot = release_slot();
    const std::lock_guard hold(slot.mutex);
    slot.release.reset();
    slot.error.clear();
    slot.error_english.clear();
    manager_settings_file = trevn::net::manager_settings_path;
}

}  // namespace overlay
