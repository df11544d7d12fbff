#pragma once
// The Benchmark page: its state between frames (the chosen plugin, the running series, the
// report made of it, its sending) and its four views, the intro with its checklist, the
// running series, the result and the report as it is sent.
#include <windows.h>

#include <imgui.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manager/benchmark/benchmark_environment.h"
#include "manager/benchmark/benchmark_report.h"
#include "manager/benchmark/kept_reports.h"
#include "manager/benchmark/readiness.h"
#include "manager/benchmark/report_upload.h"
#include "manager/benchmark/series_runner.h"
#include "manager/json/json_value.h"

namespace trevn::manager {

struct Diagnosis;
struct ManagerSettings;

// What the Benchmark page is given each frame.
struct BenchmarkContext {
    std::filesystem::path game_folder;
    bool gog_install = false;
    // Null without a snapshot; the page treats one that carries a message as none.
    const Diagnosis* diagnosis = nullptr;
    std::string loader_version;  // empty unless the loader is installed
    std::string build_id;
    std::string sha256;  // of eu4.exe
    std::uint64_t snapshot_generation = 0;
};

// A series under way as the page follows it: the program's is a SeriesRunner on its worker.
class RunningSeries {
public:
    virtual ~RunningSeries() = default;
    virtual SeriesProgress progress() const = 0;
    virtual void request_stop() = 0;
};

// The page's work outside the window thread and the machine facts it reads; the program uses
// the real ones, tests put their own in.
struct BenchmarkServices {
    struct Prepared {
        SystemFacts system;
        ModsFacts mods;
    };
    // Starts the series; throws std::system_error when its thread cannot start.
    std::function<std::unique_ptr<RunningSeries>(SeriesRunnerConfig)> start_series;
    // The facts a report needs once its series has ended (off the window thread).
    std::function<Prepared(const std::filesystem::path& game_folder,
                           const std::filesystem::path& user_folder)>
        prepare;
    std::function<SendOutcome(std::string report_text)> upload;
    std::function<Readiness(const std::filesystem::path& game_folder, const Diagnosis&,
                            const std::string& loader_version, const std::string& plugin_id)>
        readiness_facts;
    // Sets the last error to the generator's status when it fails.
    RandomFill random;

    static BenchmarkServices real();
};

// The Benchmark page; the application object holds one for its whole life. Window thread
// only: the series, the facts of its report and the upload run elsewhere and are taken once
// a frame, only when they have finished.
struct BenchmarkTab {
    using Prepared = BenchmarkServices::Prepared;

    // Views.
    static constexpr std::int32_t kIntro = 0;
    static constexpr std::int32_t kRunning = 1;
    static constexpr std::int32_t kResult = 2;
    static constexpr std::int32_t kReport = 3;

    // What the readiness rows were computed for.
    struct CheckedFor {
        const Diagnosis* diagnosis = nullptr;
        std::uint64_t generation = 0;
        std::string plugin_id;
    };

    BenchmarkTab(HWND window, ManagerSettings& settings);
    BenchmarkTab(const BenchmarkTab&) = delete;
    BenchmarkTab& operator=(const BenchmarkTab&) = delete;

    // A series runs, or the facts of its report or an upload are still being gathered.
    bool busy() const;
    void draw(const BenchmarkContext& context);
    // Starts a series of the selected plugin when the checklist lets it.
    void start(const BenchmarkContext& context);
    // Takes what the series, the facts task and the upload have finished.
    void poll(const BenchmarkContext& context);
    // Back to the intro with nothing kept of the last series; refused while busy.
    void reset();
    // Why the sent marker of that kept report could not be written, or null.
    const std::string* sent_marker_error(const std::filesystem::path& path) const;
    void check_readiness(const BenchmarkContext& context);
    void open_report(JsonValue opened, const std::filesystem::path& path);
    // Opens a kept report with its exact text; false, changing nothing, when it cannot be read
    // or parsed.
    bool open_kept(const KeptReport& kept);
    // Shows the newest readable kept report in the report view with the outcome of an upload;
    // false without one.
    bool take_send_outcome(const std::filesystem::path& game_folder, const SendOutcome& outcome);
    void set_include_workshop_ids(bool include);
    // The start of the report's "starts" at that 1-based position, or null.
    static const JsonValue& report_start(const JsonValue& report, std::int64_t position);
    // "with <plugin>" or "without <plugin>", translated.
    std::string arm_label(std::string_view arm) const;

    void draw_intro(const BenchmarkContext& context);
    void draw_progress();
    void draw_result();
    void draw_report();
    void draw_send_panel();
    void draw_kept_reports(const std::filesystem::path& game_folder);
    // The facts of the report are still being gathered.
    bool making_report() const;
    // Uploads the report text shown, in place of an earlier upload.
    void send();
    bool uploading() const;
    // The Workshop ids may be put in or left out: the report was made here and is not sent.
    bool workshop_choice_open() const;

    HWND window;
    ManagerSettings* settings;
    BenchmarkServices services = BenchmarkServices::real();

    std::int32_t state = kIntro;
    std::filesystem::path game_folder;
    std::string selected_plugin;
    std::int32_t target = 5;
    std::vector<CheckRow> checklist;
    std::optional<CheckedFor> checked_for;
    std::optional<std::vector<KeptReport>> kept_reports;
    std::unique_ptr<RunningSeries> runner;
    SeriesProgress progress;
    ReportContext report_context;
    std::filesystem::path user_folder;
    std::future<Prepared> prepared_task;
    std::optional<BenchmarkSeries> series;
    std::string message;
    // Why the series' report could not be made; empty while it can be.
    std::string report_error;
    std::optional<JsonValue> report;
    std::string report_text;
    std::filesystem::path report_path;
    // Why the report shown is not kept as shown (its keeping, rewrite or sent marker failed);
    // opening another report forgets it.
    std::string file_error;
    // Reports the server took whose sent marker could not be written, with the write's error,
    // by path: they count as sent while the program runs, whichever report is shown.
    std::map<std::filesystem::path, std::string> marker_errors;
    bool report_fresh = false;
    std::optional<std::vector<std::string>> workshop_ids;
    bool include_workshop_ids = true;
    std::map<std::string, std::map<std::string, std::string>> field_labels;
    bool sent = false;
    std::future<SendOutcome> send_task;
    std::filesystem::path sending_path;  // the kept report being sent, if any
    std::string outcome_text;
    bool send_failed = false;

    // View state.
    bool scroll_to_outcome = false;
    std::string clipboard_status;
    std::map<std::string, std::int64_t> field_start;  // the start shown, by plugin id
};

// The dot chart of the warm times of both arms, scaled to their range.
void draw_times_chart(const JsonValue& warm, std::string_view without_label,
                      std::string_view with_label);

// The chart's scale: the real extremes of the times and the padded range drawn.
struct TimesScale {
    double lo = 0.0;
    double hi = 0.0;
    double start = 0.0;
    double end = 0.0;
};
// None when no arm has a time.
std::optional<TimesScale> times_scale(const JsonValue& warm);

// The diagnosis the page works from: none when the context's names a problem.
const Diagnosis* usable_diagnosis(const BenchmarkContext& context);
// A JSON number as a whole number; "-" for any other value.
std::string whole_number_text(const JsonValue& value);

// A plugin as the intro's list offers it: id and version, marked when from the Workshop.
std::string compare_item_label(const BenchmarkPlugin& plugin);

// A start's chip in the progress view ("#3 with 1.2 s discarded (input)") and its colour.
std::string start_chip_label(const SeriesStart& start);
ImU32 start_chip_colour(const SeriesStart& start);

// The report view's texts: a plugin's state in one start of the report, a reported field's
// label (the series' own, else the name after its group) and its value with the unit.
std::string plugin_state_text(const JsonValue& entry);
std::string field_label(const BenchmarkTab& tab, const std::string& plugin,
                        const std::string& field);
std::string field_text(const JsonValue& value, const JsonValue& schema);

// The send panel's size of a report text, "2.0 KB", and its privacy line; the line is empty
// for a deployment that cannot vouch for its facts.
std::string report_size_text(std::size_t bytes);
std::string privacy_text(std::string_view series_id, const ReportDeployment& deployment);

// The minutes a series of that target takes, about: 55 s a start, rounded up.
std::int32_t series_minutes(std::int32_t target);

}  // namespace trevn::manager
