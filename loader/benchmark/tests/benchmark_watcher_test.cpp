// The benchmark thread's work on a loader state made here, with short limits: the labels,
// the two records, the wait, the closing line and trevn.benchmark_quit.
#include "loader/benchmark/benchmark_watcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "loader/benchmark/benchmark_record.h"
#include "loader/benchmark/benchmark_start.h"
#include "loader/benchmark/tests/fake_plugin.h"
// The state owns the control service's state.
#include "loader/control/control_state.h"
#include "loader/startup.h"
#include "loader/tests/plugins/plugin_world.h"

namespace trevn {
namespace {

using test::FakePlugin;
using test::LogCapture;

// Runs the benchmark thread's work on the test's own thread against a LoaderState built by hand,
// then checks what it leaves behind: log entries, the start record and the quit event. ArmedStart
// supplies a state that is armed and already ready, and its subscriber notes when the quit came on
// the same clock the tests use for their own times. Participants declare before run is called,
// because run comes back when the wait is over. The label test and the last two record tests leave
// the thread out and call the functions directly.
int64_t counter_now() {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

double ms_now(const LoaderState& state) {
    return ms_since_entry(state);
}

// An empty optional means the query gave no answer, which leaves the definitions label empty. That
// differs from the 0 of never_updated, which is an answer and gives false.
std::optional<uint64_t> no_answer() {
    return std::nullopt;
}

// An armed start whose game has just become ready, in a temporary trevn folder, with a
// subscriber of trevn.benchmark_quit that notes when the event came.
struct ArmedStart {
    // Declared before state, so it is destroyed after it: the folder is still there while the
    // state is torn down.
    test::TempFolder folder;
    LoaderState state;
    std::atomic<int> quits{0};
    std::atomic<double> quit_ms{0.0};

    // The callback has no capture and gets this object through its context pointer, so an
    // ArmedStart must stay where it was built. The start counter is read before the ready counter,
    // so ready cannot lie before the start.
    ArmedStart() {
        state.loader_folder = (folder.path / L"trevn").wstring();
        LARGE_INTEGER frequency{};
        QueryPerformanceFrequency(&frequency);
        state.counter_frequency = frequency.QuadPart;
        state.start_counter = counter_now();
        state.benchmark_arm = BenchmarkArm{true, "alpha"};
        state.benchmark.service = std::make_unique<BenchmarkService>(true, BenchmarkRefusalLog{});
        state.benchmark.ready_counter = counter_now();
        // With the main phase marked as done, declared participants are all that is left to wait
        // for. The limit test sets it back to false to get the entry about plugins still loading.
        state.main_phase_done.store(true);
        state.services.subscribe(
            "quit-watch", "trevn.benchmark_quit",
            [](const char*, const void* payload, void* context) {
                auto* self = static_cast<ArmedStart*>(context);
                EXPECT_EQ(payload, nullptr);
                self->quit_ms.store(ms_now(self->state));
                ++self->quits;
            },
            this);
    }
    std::string record() const { return test::read_file(benchmark_start_path(state)); }
    // Declares with in_load raised, as a plugin does from inside its load function. The null
    // pointer and 0 stand for an empty field list: the plugin takes part in the wait but has no
    // fields to report.
    void declare(const FakePlugin& plugin) {
        plugin.loading(true);
        EXPECT_EQ(state.benchmark.service->declare(plugin.handle(), nullptr, 0), TREVN_OK);
        plugin.loading(false);
    }
    // Polls every 20 ms up to limit_ms, on the calling thread. A participant must therefore be
    // done beforehand or call done from another thread, or the wait lasts to the limit. The fixed
    // no_answer query keeps the result independent of the machine's update log.
    void run(double limit_ms) {
        BenchmarkThreadOptions options;
        options.limits = {20, limit_ms};
        options.definitions = no_answer;
        run_benchmark_thread(state, options);
    }
};

// Compares the head and the tail of an entry and ignores the middle, where the measured
// milliseconds differ from run to run. The empty default suffix matches at the end of every entry.
bool has_prefix(const std::vector<std::string>& entries, const std::string& prefix,
                const std::string& suffix = "") {
    for (const std::string& entry : entries) {
        // The size test comes before the subtraction, which would wrap around for an entry shorter
        // than the suffix. It also stops head and tail from sharing characters: prefix "ab" and
        // suffix "bc" do not match "abc", as 3 is less than 4.
        if (entry.rfind(prefix, 0) == 0 && entry.size() >= prefix.size() + suffix.size() &&
            entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return true;
        }
    }
    return false;
}

TEST(BenchmarkWatcher, WithNothingToWaitForItEndsAtOnce) {
    ArmedStart start;
    LogCapture log;
    start.run(30000);
    EXPECT_EQ(start.quits.load(), 1);
    // Far below the run's limit of 30 s, with room for a busy machine.
    EXPECT_LT(start.quit_ms.load(), 10000.0);
    const std::vector<std::string> entries = log.entries();
    EXPECT_TRUE(
        has_prefix(entries, "info  [trevn] benchmark: start record written at ready (", " ms)"));
    EXPECT_TRUE(has_prefix(entries, "info  [trevn] benchmark: every participant is done ",
                           " ms after ready; quitting"));
    // The file starts with the end record, so the second write replaced the one made at ready
    // instead of being appended to it. Without a plugin manager in the state the plugin list is
    // empty.
    const std::string record = start.record();
    EXPECT_EQ(record.rfind("{\"format\":1,\"write\":\"end\",", 0), 0u) << record;
    EXPECT_NE(record.find("\"plugins\":[],"), std::string::npos) << record;
}

TEST(BenchmarkWatcher, DoneEndsTheWaitWithinAPoll) {
    ArmedStart start;
    FakePlugin plugin("alpha");
    start.declare(plugin);
    std::atomic<double> done_ms{0.0};
    // The wait blocks the test's thread, so done has to come from a second one. The time is noted
    // before the call: noted afterwards, it could be later than the quit that the call sets off,
    // and the comparison below would fail at random.
    std::thread participant([&] {
        Sleep(300);
        done_ms.store(ms_now(start.state));
        EXPECT_EQ(start.state.benchmark.service->done(plugin.handle()), TREVN_OK);
    });
    start.run(60000);
    participant.join();
    EXPECT_EQ(start.quits.load(), 1);
    EXPECT_GE(start.quit_ms.load(), done_ms.load());
    // One poll of 20 ms, and room for a busy machine: far from the limit all the same.
    EXPECT_LT(start.quit_ms.load() - done_ms.load(), 5000.0);
}

TEST(BenchmarkWatcher, AtTheLimitItNamesWhatIsNotDoneAndQuitsAnyway) {
    // Declared before start so that it outlives the state, which holds a manager made by this
    // world.
    test::PluginWorld world;
    ArmedStart start;
    // A plugin the main phase has not loaded yet, a participant that never calls done.
    start.state.plugin_manager = world.manager({world.entry("fixture-main")});
    LoadedPlugin& slow = test::record_of(*start.state.plugin_manager, "fixture-main");
    slow.handle->in_load.store(true);
    EXPECT_EQ(benchmark_api_table()->declare(slow.handle.get(), nullptr, 0), TREVN_OK);
    slow.handle->in_load.store(false);
    FakePlugin quick("quick");
    start.declare(quick);
    EXPECT_EQ(start.state.benchmark.service->done(quick.handle()), TREVN_OK);
    // The expected warning lists the unfinished main phase first, then fixture-main. The
    // participant quick has called done, so its name must be absent from the list.
    start.state.main_phase_done.store(false);
    LogCapture log;
    start.run(300);
    EXPECT_EQ(start.quits.load(), 1);
    // quit_ms counts from the start and the limit from ready, which is never earlier, so 300 is a
    // true lower bound. If ready came at 2 ms, the quit would be due at 302 ms or later.
    EXPECT_GE(start.quit_ms.load(), 300.0);
    EXPECT_TRUE(has_prefix(log.entries(), "WARN  [trevn] benchmark: still not done ",
                           " ms after ready: (plugins still loading), fixture-main; quitting "
                           "anyway"))
        << ::testing::PrintToString(log.entries());
    const std::string record = start.record();
    EXPECT_NE(record.find("{\"id\":\"fixture-main\",\"version\":\"2.1.0\",\"state\":\"pending\","
                          "\"participant\":true,\"done\":false,"),
              std::string::npos)
        << record;
}

TEST(BenchmarkWatcher, AnUnwritableDataFolderStillEndsTheStart) {
    ArmedStart start;
    // A plain file takes the name of the data folder, so the folder cannot be created and writing
    // the record fails.
    test::write_file(std::filesystem::path(start.state.loader_folder) / L"data", "not a folder");
    LogCapture log;
    start.run(30000);
    EXPECT_EQ(start.quits.load(), 1);
    size_t warnings = 0;
    for (const std::string& entry : log.entries()) {
        if (entry.rfind("WARN  [trevn] benchmark: cannot write the start record: ", 0) == 0) {
            ++warnings;
        }
    }
    // One warning for the record at ready and one for the record at the end: the first failure
    // neither stops the second attempt nor holds back the quit.
    EXPECT_EQ(warnings, 2u) << ::testing::PrintToString(log.entries());
}

std::optional<uint64_t> updated_at_100() {
    return 100;
}
std::optional<uint64_t> never_updated() {
    return 0;
}

// Both labels are optional, so "not known" stays apart from false. They stay empty while the
// previous start is not taken yet, even if its times are already filled in, and when there was
// none. An update at 100 counts as changed against a previous value of 99, while an answer of 0
// against 1 does not.
TEST(BenchmarkWatcher, TheColdStartLabelsCompareWithThePreviousStart) {
    const uint64_t entry = 50000000000ull;
    struct Case {
        const char* what;
        bool taken;
        std::optional<LastStartTimes> previous;
        DefinitionsQuery query;
        std::optional<bool> first;
        std::optional<bool> definitions;
    };
    const Case cases[] = {
        {"not taken yet", false, LastStartTimes{1, 1, 1}, updated_at_100, {}, {}},
        {"no previous start", true, std::nullopt, updated_at_100, {}, {}},
        {"same boot, updated before", true, last_start_times(entry - 10000000, 900), updated_at_100,
         false, false},
        {"updated after the previous start", true, LastStartTimes{entry - 10000000, 900, 99},
         updated_at_100, false, true},
        {"no update in the log", true, LastStartTimes{entry - 10000000, 900, 1}, never_updated,
         false, false},
        {"log not asked", true, LastStartTimes{entry - 10000000, 900, 1}, no_answer, false, {}},
        {"rebooted", true, LastStartTimes{1, 900, 1}, no_answer, true, {}},
    };
    for (const Case& c : cases) {
        LoaderState state;
        state.start_time = entry;
        state.start_ticks64 = 1000;
        state.benchmark.previous_start = c.previous;
        state.benchmark.previous_taken.store(c.taken);
        compute_cold_start_labels(state, c.query);
        EXPECT_EQ(state.benchmark.first_start_since_boot, c.first) << c.what;
        EXPECT_EQ(state.benchmark.definitions_changed, c.definitions) << c.what;
    }
}

TEST(BenchmarkWatcher, ARecordOfTheRealPluginsAndParticipants) {
    test::PluginWorld world;
    ArmedStart start;
    // The real fixture plugins look services up in the world, so the benchmark API must be
    // registered there before the load phases run.
    world.services.add("trevn", "trevn.benchmark", 1, benchmark_api_table());
    PluginOtherEntry off;
    off.id = "gamma";
    off.off = true;
    off.by_arm = true;
    off.reason_text = "left out by the benchmark arm";
    start.state.plugin_manager =
        world.manager({world.entry("fixture-bench"), world.entry("fixture-phase")}, {off});
    LoadedPlugin& failing = test::record_of(*start.state.plugin_manager, "fixture-phase");
    // A plugin that declared and then failed its load is no participant afterwards.
    failing.handle->in_load.store(true);
    EXPECT_EQ(benchmark_api_table()->declare(failing.handle.get(), nullptr, 0), TREVN_OK);
    failing.handle->in_load.store(false);
    start.state.plugin_manager->load_phase(kPhaseEarly);
    start.state.plugin_manager->load_phase(kPhaseMain);
    ASSERT_EQ(start.state.benchmark.service->participants().size(), 2u);
    // The failed plugin belongs to the main phase, so dropping for the early phase must leave both
    // participants. The call for the main phase then removes it and leaves fixture-bench.
    drop_failed_participants(start.state, kPhaseEarly);
    EXPECT_EQ(start.state.benchmark.service->participants().size(), 2u);
    drop_failed_participants(start.state, kPhaseMain);
    ASSERT_EQ(start.state.benchmark.service->participants().size(), 1u);
    // The participant's frame hook sets its fields.
    world.frame(1);
    const std::string json = benchmark_record_json(make_benchmark_record("ready", start.state));
    EXPECT_NE(json.find("\n{\"id\":\"fixture-bench\",\"version\":\"1.3.0\",\"state\":\"loaded\","
                        "\"participant\":true,\"done\":false,\"learning\":null,"
                        "\"open_cost\":{\"files\":7,\"ms\":1.5},\"schema\":["
                        "{\"name\":\"load.files\",\"kind\":\"int\",\"unit\":\"count\","
                        "\"label\":\"Files loaded\"},"),
              std::string::npos)
        << json;
    // A declared field that was not set is written as null instead of being left out. The failed
    // plugin keeps its entry but loses its participant details, and the plugin switched off by the
    // arm follows the ones from the load list.
    EXPECT_NE(json.find("\"fields\":{\"load.files\":42,\"load.ms\":12.5,\"cache.state\":\"warm\","
                        "\"cache.used\":true,\"never\":null}},\n"
                        "{\"id\":\"fixture-phase\",\"version\":\"1.0.0\",\"state\":\"failed\","
                        "\"participant\":false},\n"
                        "{\"id\":\"gamma\",\"state\":\"disabled\",\"by\":\"arm\","
                        "\"participant\":false}],"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"game_first_opens\":null"), std::string::npos);
    EXPECT_NE(json.find("\"arm\":{\"with\":true,\"plugin\":\"alpha\"}"), std::string::npos);
}

// A module takes part with its own handle: what it reported is recorded under its plugin,
// after the plugin's own fields (a name the plugin took already is left out), its open cost
// added to the plugin's, and the plugin is done once both are.
TEST(BenchmarkWatcher, AModulesFieldsAreRecordedUnderItsPlugin) {
    test::PluginWorld world;
    ArmedStart start;
    std::vector<PluginLoadEntry> load(1);
    load[0].manifest.id = "with-module";
    load[0].manifest.name = "With module";
    load[0].manifest.modules = {{"alpha", "Alpha", "", "", false, 0, 0, true}};
    start.state.plugin_manager = world.manager(std::move(load));
    LoadedPlugin& record = test::record_of(*start.state.plugin_manager, "with-module");
    TrevnPlugin* plugin = record.handle.get();
    TrevnPlugin* module = record.modules[0].handle;
    ASSERT_NE(module, nullptr);
    const TrevnBenchmarkApi* api = benchmark_api_table();
    const TrevnBenchmarkField of_module[] = {
        {"files", TREVN_BENCHMARK_INT, TREVN_BENCHMARK_UNIT_COUNT, nullptr, nullptr, 0},
        {"module.ms", TREVN_BENCHMARK_NUMBER, TREVN_BENCHMARK_UNIT_MS, nullptr, nullptr, 0},
    };
    const TrevnBenchmarkField of_plugin[] = {
        {"files", TREVN_BENCHMARK_INT, TREVN_BENCHMARK_UNIT_COUNT, "Files", nullptr, 0},
    };
    // Each plugin's entry sits on a line of its own, so the text is cut from its id to the next
    // newline. This plugin is the last, which is why the expected strings end with the "]," that
    // closes the list. If the id is missing, the whole JSON is returned so that the failure shows
    // it.
    auto plugin_entry = [&] {
        const std::string json = benchmark_record_json(make_benchmark_record("end", start.state));
        const size_t at = json.find("{\"id\":\"with-module\"");
        return at == std::string::npos ? json : json.substr(at, json.find('\n', at) - at);
    };

    // The flag is raised on the plugin's handle although the module's handle declares: a module
    // declares during its plugin's load.
    plugin->in_load.store(true);
    ASSERT_EQ(api->declare(module, of_module, 2), TREVN_OK);
    plugin->in_load.store(false);
    EXPECT_EQ(api->set_number(module, "module.ms", 2.5), TREVN_OK);
    EXPECT_EQ(api->learning(module, "cache_build"), TREVN_OK);
    EXPECT_EQ(api->open_cost(module, 3, 1.5), TREVN_OK);
    // The plugin has not declared for itself yet, so the module's done is enough to make the whole
    // entry done.
    EXPECT_EQ(api->done(module), TREVN_OK);
    EXPECT_EQ(plugin_entry(),
              "{\"id\":\"with-module\",\"version\":\"0.0.0\",\"state\":\"pending\","
              "\"participant\":true,\"done\":true,\"learning\":\"cache_build\","
              "\"open_cost\":{\"files\":3,\"ms\":1.5},\"schema\":["
              "{\"name\":\"files\",\"kind\":\"int\",\"unit\":\"count\",\"label\":null},"
              "{\"name\":\"module.ms\",\"kind\":\"number\",\"unit\":\"ms\",\"label\":null}],"
              "\"fields\":{\"files\":null,\"module.ms\":2.5}}],");

    // The plugin itself takes part too.
    plugin->in_load.store(true);
    ASSERT_EQ(api->declare(plugin, of_plugin, 1), TREVN_OK);
    plugin->in_load.store(false);
    EXPECT_EQ(api->set_int(plugin, "files", 9), TREVN_OK);
    EXPECT_EQ(api->open_cost(plugin, 1, 0.5), TREVN_OK);
    // The plugin's own declaration turns done back to false. The open costs add up to 3 + 1 = 4
    // files and 1.5 + 0.5 = 2 ms, and "files" now has the plugin's label and its value 9, while
    // the module's learning reason stays.
    EXPECT_EQ(plugin_entry(),
              "{\"id\":\"with-module\",\"version\":\"0.0.0\",\"state\":\"pending\","
              "\"participant\":true,\"done\":false,\"learning\":\"cache_build\","
              "\"open_cost\":{\"files\":4,\"ms\":2},\"schema\":["
              "{\"name\":\"files\",\"kind\":\"int\",\"unit\":\"count\",\"label\":\"Files\"},"
              "{\"name\":\"module.ms\",\"kind\":\"number\",\"unit\":\"ms\",\"label\":null}],"
              "\"fields\":{\"files\":9,\"module.ms\":2.5}}],");
}

}  // namespace
}  // namespace trevn
