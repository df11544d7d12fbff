/*
 * Drives the Benchmark page between frames: it starts a series, follows it to its end, gathers the
 * machine facts, builds and keeps a report, and uploads it. start() creates the runner; poll()
 * takes its last progress, launches the facts task and turns that task's result into a report
 * through open_report(). An upload runs beside this, from send() to the same poll(). Work on other
 * threads gets copies and answers through futures, so the page's own fields stay with the window
 * thread. busy() keeps start() and reset() out until poll() has taken what is pending.
 */
#include "manager/benchmark/benchmark_tab.h"

#include <windows.h>

#include <cstdio>
#include <exception>
#include <system_error>
#include <utility>

#include "core/base/system_random.h"
#include "core/base/text.h"
#include "core/formats/limited_reads.h"
#include "core/plan/user_folder.h"
#include "manager/environment/diagnosis.h"
#include "manager/json/json_reader.h"
#include "manager/json/json_writer.h"
#include "manager/settings/manager_settings.h"
#include "ui/i18n/texts.h"

namespace trevn::manager {
namespace {

// The program's series: the runner and its worker.
class RunnerSeries final : public RunningSeries {
public:
    explicit RunnerSeries(SeriesRunnerConfig config) : runner_(std::move(config)) {}
    SeriesProgress progress() const override { return runner_.progress(); }
    void request_stop() override { runner_.request_stop(); }

private:
    SeriesRunner runner_;
};

template <typename T>
bool task_finished(const std::future<T>& task) {
    // A wait of zero seconds asks without blocking the frame. valid() has to come first, since
    // waiting on a future without a task is undefined; get() empties the future, so a result is
    // taken once.
    return task.valid() && task.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

template <typename T>
bool task_running(const std::future<T>& task) {
    // Not the opposite of task_finished(): for a future that holds no task, both are false.
    return task.valid() && task.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

// A task on a thread of its own. Whatever it throws, and a thread that cannot be had, waits
// in the future for the window thread's get(); nothing of it runs on the window thread.
template <typename T, typename F>
std::future<T> run_task(F work) {
    try {
        return std::async(std::launch::async, std::move(work));
    } catch (...) {
        // The future made here is ready at once, so the next poll() meets a thread that could not
        // start in the same way as a task that threw.
        std::promise<T> failed;
        failed.set_exception(std::current_exception());
        return failed.get_future();
    }
}

// The player's text of a task's failure.
std::string task_failure_text(std::exception_ptr failure) {
    // Stays "?" when the thrown value is no std::exception and so has no text to read.
    std::string what = "?";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        what = error.what();
    } catch (...) {
    }
    return i18n::format("unexpected error: {0}", {what});
}

std::optional<BenchmarkPlugin> comparable_plugin(const Diagnosis& diagnosis,
                                                 const std::string& id) {
    // The first plugin with exactly this id is taken. An id the diagnosis does not offer gives
    // nullopt, on which start() gives up before it changes the page.
    for (BenchmarkPlugin& plugin : benchmark_plugins(diagnosis)) {
        if (plugin.id == id) return std::move(plugin);
    }
    return std::nullopt;
}

}  // namespace

BenchmarkServices BenchmarkServices::real() {
    // The lambdas capture nothing, so poll() and send() can copy a service into a task without
    // tying it to the page.
    BenchmarkServices services;
    services.start_series = [](SeriesRunnerConfig config) -> std::unique_ptr<RunningSeries> {
        return std::make_unique<RunnerSeries>(std::move(config));
    };
    services.prepare = [](const std::filesystem::path& game, const std::filesystem::path& user) {
        return Prepared{system_facts(game, user), mods_facts(user)};
    };
    services.upload = [](std::string text) { return upload_report(std::move(text)); };
    services.readiness_facts = manager::readiness_facts;
    services.random = system_random;
    return services;
}

// A diagnosis that names a problem was cut short somewhere: the page treats it as none.
const Diagnosis* usable_diagnosis(const BenchmarkContext& context) {
    // The result points at the context's own diagnosis; it is no copy.
    if (context.diagnosis == nullptr || !context.diagnosis->message.empty()) return nullptr;
    return context.diagnosis;
}

std::string whole_number_text(const JsonValue& value) {
    if (value.kind != JsonKind::Number) return "-";
    if (value.integer) return std::to_string(value.int_value);
    // A number not held as an integer is rounded to no decimals, so 2.7 gives "3". A text too long
    // for the buffer is cut by snprintf, not written past its end.
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", value.number);
    return text;
}

std::int32_t series_minutes(std::int32_t target) {
    // 110 seconds are two starts of 55, one for each arm. Adding 59 before the integer division
    // rounds up: a target of 5 gives 550 + 59 = 609, and 609 / 60 = 10 minutes.
    return (target * 110 + 59) / 60;
}

BenchmarkTab::BenchmarkTab(HWND window_handle, ManagerSettings& manager_settings)
    : window(window_handle), settings(&manager_settings) {}

bool BenchmarkTab::making_report() const {
    // False again as soon as the task ends, while busy() stays true until poll() has taken the
    // result.
    return task_running(prepared_task);
}

bool BenchmarkTab::workshop_choice_open() const {
    // The ids come from an array that open_report() found in the report, or from the facts poll()
    // gathered. Without a list there is nothing to put back, so the choice stays closed.
    return !sent && !uploading() && workshop_ids.has_value();
}

bool BenchmarkTab::uploading() const {
    return task_running(send_task);
}

void BenchmarkTab::send() {
    // Remembers which report goes out, because another may be opened before the answer comes. The
    // lambda below takes its own copy of the text for the same reason.
    sending_path = report_path;
    send_task = run_task<SendOutcome>(
        [upload = services.upload, text = report_text] { return upload(text); });
}

// A task that finished counts until poll has taken it, so that nothing resets the page
// between the two.
bool BenchmarkTab::busy() const {
    return runner != nullptr || prepared_task.valid() || send_task.valid();
}

void BenchmarkTab::check_readiness(const BenchmarkContext& context) {
    // Recorded before the diagnosis is judged, so a check that ends with an empty checklist is on
    // record too.
    checked_for = CheckedFor{context.diagnosis, context.snapshot_generation, selected_plugin};
    const Diagnosis* diagnosis = usable_diagnosis(context);
    if (diagnosis == nullptr) {
        // An empty checklist is not a pass: start() refuses it just as it refuses rows that are
        // not clear.
        checklist.clear();
        return;
    }
    checklist = readiness_rows(services.readiness_facts(context.game_folder, *diagnosis,
                                                        context.loader_version, selected_plugin));
}

void BenchmarkTab::start(const BenchmarkContext& context) {
    if (busy()) return;
    const Diagnosis* diagnosis = usable_diagnosis(context);
    if (diagnosis == nullptr) return;
    const std::optional<BenchmarkPlugin> plugin = comparable_plugin(*diagnosis, selected_plugin);
    if (!plugin) return;
    // Computed again at the moment of starting, since the rows on show may date from an earlier
    // frame.
    check_readiness(context);
    if (checklist.empty() || !readiness_clear(checklist)) return;

    game_folder = context.game_folder;
    // Clears what an earlier call left behind, so that a failure which sets no error is reported
    // as 0 and not with a stale code.
    SetLastError(0);
    const std::string series_id = new_series_id(services.random);
    if (series_id.empty()) {
        // Read first, before the resets and the formatting below can overwrite it.
        const DWORD error = GetLastError();
        report.reset();
        series.reset();
        message = i18n::format("Cannot make a series id (error {0}).", {std::to_string(error)});
        state = kResult;
        return;
    }

    // Series begin with the arms in turn, so that neither always has the first start.
    const std::int32_t first_arm =
        settings->benchmark_first_arm == "without" ? kArmWith : kArmWithout;
    settings->benchmark_first_arm = arm_name(first_arm);
    std::string save_error;
    settings->save(save_error);  // a series without it only repeats the last first arm

    // The folder named by the diagnosis comes first; a search is made only when it names none. The
    // series' environment and the report's facts both use this member, so they look at the same
    // folder.
    user_folder = diagnosis->user_folder_text.empty()
                      ? find_user_folder(context.game_folder)
                      : std::filesystem::path(wide_from_utf8(diagnosis->user_folder_text));

    // Filled now because the context may change while the series runs, and the report has to
    // describe what was started. poll() adds the series, the system and the mods.
    report_context = ReportContext{};
    report_context.series_id = series_id;
    report_context.compared_version = plugin->version;
    report_context.loader_version = context.loader_version;
    report_context.game_build = context.build_id;
    report_context.game_sha256 = context.sha256;
    report_context.plugin_sources = plugin_sources(*diagnosis);

    SeriesRunnerConfig config;
    config.game_folder = context.game_folder;
    config.exe_path = context.game_folder / L"eu4.exe";
    config.plugin_id = plugin->id;
    config.steam = !context.gog_install;
    config.target = target;
    config.first_arm = first_arm;
    // The lambda outlives this call, so it holds copies of the folder, the plugin and the flag.
    // config.steam is read as the lambda is made, so it must be set above.
    config.environment = [user = user_folder, compared = *plugin, steam = config.steam] {
        return read_series_environment(user, compared, steam);
    };

    progress = SeriesProgress{};
    // Gives the page an empty series of the right plugin until the first poll(); arm_label() takes
    // the id from here once the old report is dropped below.
    progress.series = BenchmarkSeries(plugin->id, target, first_arm);
    report.reset();
    series.reset();
    message.clear();
    report_error.clear();
    runner.reset();
    try {
        runner = services.start_series(std::move(config));
    } catch (const std::system_error& failure) {
        // The runner is still null here, so busy() is false and another start can be tried.
        message = i18n::format("The series could not be started (error {0}).",
                               {std::to_string(failure.code().value())});
        state = kResult;
        return;
    }
    state = kRunning;
}

void BenchmarkTab::poll(const BenchmarkContext&) {
    // Handled before the series, whose branch returns early while it runs and would otherwise hold
    // back a finished upload.
    if (task_finished(send_task)) {
        SendOutcome outcome;
        try {
            outcome = send_task.get();
        } catch (...) {
            // A task that threw becomes an ordinary outcome with an error text, so the code below
            // has one path for both.
            outcome = SendOutcome{};
            outcome.error = task_failure_text(std::current_exception());
        }
        // The report shown may have changed meanwhile; the marker goes to the one sent.
        const bool shown = sending_path == report_path;
        if (shown) {
            outcome_text = send_outcome_text(outcome);
            send_failed = !report_arrived(outcome);
        }
        if (report_arrived(outcome)) {
            std::string error;
            // A report without a path has no file to mark and counts as marked, which also keeps
            // an empty path out of marker_errors.
            const bool marked = sending_path.empty() || mark_report_sent(sending_path, error);
            // Kept with the report, shown or not: without its marker it would list as unsent
            // and could be uploaded twice.
            if (!marked) marker_errors[sending_path] = error;
            if (shown) {
                sent = true;
                if (!marked) file_error = error;
            }
            // The cached list still shows this report as unsent, so it is dropped.
            kept_reports.reset();
        }
        sending_path.clear();
    }

    if (runner) {
        // This copy outlives the runner: the series, the error and the change are read from it
        // after the runner is gone.
        progress = runner->progress();
        if (progress.phase != kPhaseDone) return;
        runner.reset();
        series = progress.series;
        // An error outranks a change; only one of them becomes the message.
        if (!progress.error.empty()) {
            message = progress.error + ".";
        } else if (!progress.changed.empty()) {
            message = i18n::format("What changed: {0}.", {progress.changed});
        }
        // Without a single start there is nothing to report, so no facts are gathered and no
        // report is made.
        if (series->starts.empty()) {
            state = kResult;
            return;
        }
        // Set in the same call that drops the runner, so busy() has no gap between the two. The
        // state stays kRunning until the facts arrive.
        prepared_task = run_task<Prepared>([prepare = services.prepare, game = game_folder,
                                            user = user_folder] { return prepare(game, user); });
    }

    if (task_finished(prepared_task)) {
        Prepared prepared;
        try {
            prepared = prepared_task.get();
        } catch (...) {
            // get() empties the future even when it throws, so the page is no longer busy. The
            // series stays; only its report is missing.
            report_error = task_failure_text(std::current_exception());
            state = kResult;
            return;
        }
        if (!series) return;
        report_context.series = *series;
        report_context.system = std::move(prepared.system);
        report_context.mods = std::move(prepared.mods);
        report_context.include_workshop_ids = true;

        // Maps plugin id and field name to a label. When several starts name the same field, the
        // last one with a label wins; empty labels are skipped.
        field_labels.clear();
        for (const SeriesStart& start : series->starts) {
            for (const StartRecordPlugin& entry : start.plugins) {
                for (const BenchmarkFieldSchema& field : entry.schema) {
                    if (!field.label.empty()) field_labels[entry.id][field.name] = field.label;
                }
            }
        }

        JsonValue made = make_report(report_context);
        const std::string text = dump_json(made, true);
        std::filesystem::path path;
        std::string error;
        const bool kept =
            keep_report(reports_folder(game_folder), report_file_stamp(), text, path, error);
        // keep_report() leaves the name it tried in path even when the write fails. An empty path
        // tells the other methods that there is no file to mark or rewrite.
        if (!kept) path.clear();
        kept_reports.reset();
        report_fresh = true;
        open_report(std::move(made), path);
        // After the opening, which forgets the errors of the report shown before.
        if (!kept) file_error = error;
        // Has to follow open_report(), which sets this member from the report's own ids.
        workshop_ids = report_context.mods.workshop_ids;
    }
}

void BenchmarkTab::reset() {
    // marker_errors is left alone below: those reports still count as sent after a return to the
    // intro.
    if (busy()) return;
    state = kIntro;
    checklist.clear();
    checked_for.reset();
    kept_reports.reset();
    report.reset();
    series.reset();
    report_error.clear();
    file_error.clear();
}

void BenchmarkTab::open_report(JsonValue opened, const std::filesystem::path& path) {
    report_text = dump_json(opened, true);
    const JsonValue& ids = opened.get("mods").get("workshop_ids");
    // Null stands for ids left out; a list counts as included even when it is empty.
    include_workshop_ids = ids.kind != JsonKind::Null;
    workshop_ids.reset();
    if (ids.kind == JsonKind::Array) {
        // Created before the loop, so an empty array gives an empty list and not a missing one,
        // which would close workshop_choice_open().
        workshop_ids.emplace();
        for (const JsonValue& id : ids.items) {
            if (id.kind == JsonKind::String) workshop_ids->push_back(id.text);
        }
    }
    // The reference ids points into opened, so it must not be used from here on.
    report = std::move(opened);
    report_path = path;
    file_error.clear();
    field_start.clear();
    clipboard_status.clear();
    outcome_text.clear();
    send_failed = false;
    scroll_to_outcome = false;
    std::error_code error;
    // With the error_code form, a marker that cannot be looked up counts as absent and does not
    // throw.
    sent = !path.empty() && std::filesystem::exists(sent_marker_path(path), error);
    // The file check alone would miss a report that arrived but got no marker, and show it as
    // unsent.
    if (const std::string* marker_error = sent_marker_error(path)) {
        sent = true;
        file_error = *marker_error;
    }
    state = kResult;
}

const std::string* BenchmarkTab::sent_marker_error(const std::filesystem::path& path) const {
    if (path.empty()) return nullptr;
    const auto found = marker_errors.find(path);
    // std::map keeps its entries in place, so this pointer survives the adding of other errors.
    return found != marker_errors.end() ? &found->second : nullptr;
}

bool BenchmarkTab::open_kept(const KeptReport& kept) {
    if (!kept.readable) return false;
    // Everything that can fail comes before the first change to the page, so a false leaves the
    // report on show untouched.
    const std::optional<std::string> text = read_file_limited(kept.path, kKeptReportLimit);
    if (!text) return false;
    std::string error;
    std::optional<JsonValue> parsed = parse_json(*text, error);
    if (!parsed) return false;
    report_fresh = false;
    field_labels.clear();
    open_report(std::move(*parsed), kept.path);
    report_text = *text;  // byte for byte what is kept, whatever its layout
    return true;
}

bool BenchmarkTab::take_send_outcome(const std::filesystem::path& folder,
                                     const SendOutcome& outcome) {
    game_folder = folder;
    // read_reports() lists the newest first, so the first one that opens is the newest readable.
    for (const KeptReport& kept : read_reports(reports_folder(folder))) {
        if (!open_kept(kept)) continue;
        // Set after open_kept(), because open_report() clears the outcome and switches to kResult.
        outcome_text = send_outcome_text(outcome);
        send_failed = !report_arrived(outcome);
        // Only ever turned on here: a marker that open_report() found still holds when this upload
        // failed.
        sent = sent || report_arrived(outcome);
        state = kReport;
        scroll_to_outcome = true;
        return true;
    }
    return false;
}

void BenchmarkTab::set_include_workshop_ids(bool include) {
    include_workshop_ids = include;
    if (!report) return;
    // workshop_ids keeps the full list whatever is chosen, so ids left out can be put back later.
    set_report_workshop_ids(*report, include && workshop_ids ? workshop_ids : std::nullopt);
    report_text = dump_json(*report, true);
    // The report in memory has already followed the choice. When the file cannot follow,
    // file_error tells why the two differ.
    if (!report_path.empty()) {
        std::string error;
        // Written back indented, a kept report may grow past what is read of kept reports.
        if (report_text.size() > kKeptReportLimit) {
            file_error = i18n::tr("it would be larger than 1 MiB; the kept file stays as it was");
        } else if (sent) {
            // Sent, though its marker may be missing: the file stays as it was sent.
            file_error = i18n::tr("the report was sent; it stays as it was sent");
        } else if (!rewrite_kept_report(report_path, report_text, error)) {
            file_error = error;
        } else {
            // The file holds the text shown again: an earlier failure no longer stands.
            file_error.clear();
        }
        kept_reports.reset();
    }
    clipboard_status.clear();
}

const JsonValue& BenchmarkTab::report_start(const JsonValue& shown, std::int64_t position) {
    // Static, so that a reference to it can be returned.
    static const JsonValue none;
    const JsonValue& starts = shown.get("starts");
    // Position 1 is items[0]: with five starts, 1 to 5 are found, while 0 and 6 give the null
    // value.
    if (starts.kind != JsonKind::Array || position < 1 ||
        position > static_cast<std::int64_t>(starts.items.size())) {
        return none;
    }
    return starts.items[static_cast<std::size_t>(position - 1)];
}

std::string BenchmarkTab::arm_label(std::string_view arm) const {
    // An open report comes first, since a kept one may compare another plugin than the last series
    // did.
    const std::string id =
        report ? report->get("series").get("compared").get("id").text : progress.series.plugin_id;
    return arm == "with" ? i18n::format("with {0}", {id}) : i18n::format("without {0}", {id});
}

}  // namespace trevn::manager
