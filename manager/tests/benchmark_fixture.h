/*
 * Lets a test walk BenchmarkTab through a series without starting the game. tab.start leads to the
 * start_series fake, which creates run; the test then edits run->progress, which the tab reads
 * through ScriptedSeries. The prepare fake blocks its task until release_facts is called, after
 * which a poll can join the finished series and those facts into a report. run_to_report takes
 * these steps in the order they need.
 */
#pragma once
// The Benchmark page's state with its outside work scripted: a series whose progress the test
// sets, facts that come when the test lets them, uploads answered as the test says, and a
// diagnosis with two comparable plugins, one of them from a Workshop mod.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "core/formats/files.h"
#include "manager/benchmark/benchmark_tab.h"
#include "manager/environment/diagnosis.h"
#include "manager/json/json_writer.h"
#include "manager/settings/manager_settings.h"
#include "manager/tests/app_fixture.h"

namespace trevn::test {

// The series the tab runs, as the test moves it on.
struct ScriptedRun {
    manager::SeriesRunnerConfig config;
    manager::SeriesProgress progress;
    int stops = 0;
};

// The tab owns this object while the test shares its ScriptedRun, so the state stays readable
// after the tab has dropped the series.
class ScriptedSeries final : public manager::RunningSeries {
public:
    explicit ScriptedSeries(std::shared_ptr<ScriptedRun> run) : run_(std::move(run)) {}
    manager::SeriesProgress progress() const override { return run_->progress; }
    // Records the request but leaves the phase alone; a test that wants the series to end has to
    // set the phase itself.
    void request_stop() override {
        ++run_->stops;
        run_->progress.stop_requested = true;
    }

private:
    std::shared_ptr<ScriptedRun> run_;
};

inline PlannedPlugin planned_plugin(const std::string& id, const char* version,
                                    std::int32_t mod_index = -1) {
    PlannedPlugin planned;
    planned.id = id;
    // The default -1 is for a plugin that comes from no mod; SetUp gives slow-map 0.
    planned.mod_index = mod_index;
    planned.manifest.emplace();
    planned.manifest->id = id;
    // version has to be one that Version::parse accepts, since the result is dereferenced at once.
    planned.manifest->version = *Version::parse(version);
    return planned;
}

// One start of a finished series.
inline manager::SeriesStart series_start(std::int32_t position, std::int32_t arm, std::int64_t ms,
                                         const std::string& start_class = "warm") {
    manager::SeriesStart start;
    start.position = position;
    start.arm = arm;
    start.time_ms = ms;
    start.valid = true;
    start.start_class = start_class;
    start.input_during_start = false;
    return start;
}

class BenchmarkTabTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        folder = temp / L"game";
        std::filesystem::create_directories(folder);
        diagnosis.plan.load = {planned_plugin("trevn-game", "1.27.0"),
                               planned_plugin("fast-map", "1.2.0"),
                               planned_plugin("slow-map", "0.9.1", 0)};
        diagnosis.mod_plugins.emplace_back();
        diagnosis.mod_plugins.back().workshop_id = "2871";
        diagnosis.user_folder_text = utf8_from_wide((temp / L"user").wstring());

        context.game_folder = folder;
        // Points at the fixture's own diagnosis, so a later change to that field is seen through
        // the context.
        context.diagnosis = &diagnosis;
        context.loader_version = "1.27.0";
        context.build_id = "eu4-double-win64";
        context.sha256 = "ab12";
        context.snapshot_generation = 1;

        readiness.loader_version = "1.27.0";
        readiness.trevn_game_loads = true;
        readiness.plugin = manager::BenchmarkPlugin{"fast-map", "1.2.0", "local", "", {}, false};

        manager::BenchmarkServices& services = tab.services;
        services.start_series = [this](manager::SeriesRunnerConfig config) {
            // A new run for each start: run shows the latest one, while an older series keeps its
            // own.
            run = std::make_shared<ScriptedRun>();
            run->config = std::move(config);
            // Built from the stored config, as the parameter has been moved from, so plugin,
            // target and first arm are what the tab asked for.
            run->progress.series = manager::BenchmarkSeries(
                run->config.plugin_id, run->config.target, run->config.first_arm);
            return std::unique_ptr<manager::RunningSeries>(new ScriptedSeries(run));
        };
        // A promise gives out its future once, and a plain future cannot be copied. The shared one
        // lets the fake be copied and called more than once.
        services.prepare = [facts = facts_ready.get_future().share(), this](
                               const std::filesystem::path&, const std::filesystem::path&) {
            // Holds the task until release_facts, so a test may still change prepared before its
            // copy is returned.
            facts.wait();
            return prepared;
        };
        services.upload = [this](std::string text) {
            uploaded.push_back(text);
            return answer;
        };
        services.readiness_facts = [this](const std::filesystem::path&, const manager::Diagnosis&,
                                          const std::string&, const std::string& plugin) {
            ++readiness_checks;
            checked_plugins.push_back(plugin);
            return readiness;
        };
        services.random = [](std::uint8_t* bytes, std::size_t size) {
            // Fixed bytes make the outcome repeatable: 0, 7, 14 and so on, wrapping at 256, so
            // index 37 gives 259 - 256 = 3.
            for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
            return true;
        };
        prepared.mods.enabled = 3;
        prepared.mods.local = 1;
        prepared.mods.workshop_ids = {"1001", "1002"};
        prepared.system.cpu = "Test CPU";
    }

    void TearDown() override {
        // The facts come first: a prepare task still waiting for them would make the wait below
        // hang. The wait in turn keeps the task from running on while the fakes are taken down.
        release_facts();
        if (tab.prepared_task.valid()) tab.prepared_task.wait();
        AppTest::TearDown();
    }

    void release_facts() {
        // Setting a promise twice throws std::future_error, and both run_to_report and TearDown
        // come here.
        if (!facts_released) facts_ready.set_value();
        facts_released = true;
    }

    // A finished series of fast-map: warm starts in both arms, the participant's field
    // labelled in the second start.
    static manager::BenchmarkSeries finished_series() {
        manager::BenchmarkSeries series("fast-map", 3, manager::kArmWithout);
        // Three starts in each arm. Arm 0 takes 20000, 20300 and 20100 ms and arm 1 takes 19500,
        // 19700 and 19600, so the middle values are 20100 and 19600, 500 ms apart.
        const std::int32_t arms[] = {0, 1, 1, 0, 0, 1};
        const std::int64_t times[] = {20000, 19500, 19700, 20300, 20100, 19600};
        for (int i = 0; i < 6; ++i) {
            manager::SeriesStart start = series_start(i + 1, arms[i], times[i]);
            if (arms[i] == manager::kArmWith) {
                manager::StartRecordPlugin entry;
                entry.id = "fast-map";
                entry.state = "loaded";
                entry.participant = true;
                entry.done = true;
                // The index 2 is the third start overall. The other entries have an empty label,
                // so code that looks at the first entry alone would miss it.
                entry.schema.push_back({"cache.hits", "int", "", i == 2 ? "Cache hits" : "", {}});
                entry.fields = manager::JsonValue::object();
                entry.fields.set("cache.hits", 12);
                start.plugins.push_back(entry);
            }
            series.starts.push_back(start);
            // Kept in step by hand, as no runner adds these starts; both counts end at 3, the
            // target given above.
            ++series.valid_warm[arms[i]];
        }
        series.finished = true;
        return series;
    }

    // Starts a series and runs it to its kept report.
    void run_to_report() {
        tab.selected_plugin = "fast-map";
        tab.start(context);
        // A failed ASSERT leaves just this helper and not the calling test; here it keeps the next
        // line from using a null run.
        ASSERT_TRUE(run);
        // The finished series is in place before the phase says done, because the next poll sees
        // both.
        run->progress.series = finished_series();
        run->progress.phase = manager::kPhaseDone;
        tab.poll(context);
        // Released before the wait, which would otherwise not end. The poll above must have left a
        // prepare task, and the poll after the wait takes its result for the report.
        release_facts();
        ASSERT_TRUE(tab.prepared_task.valid());
        tab.prepared_task.wait();
        tab.poll(context);
        ASSERT_TRUE(tab.report.has_value());
    }

    std::filesystem::path reports() const { return manager::reports_folder(folder); }

    manager::ManagerSettings settings;
    std::filesystem::path folder;
    manager::Diagnosis diagnosis;
    manager::BenchmarkContext context;
    manager::Readiness readiness;
    std::shared_ptr<ScriptedRun> run;
    std::promise<void> facts_ready;
    bool facts_released = false;
    manager::BenchmarkTab::Prepared prepared;
    manager::SendOutcome answer{201, "{}", ""};
    std::vector<std::string> uploaded;
    int readiness_checks = 0;
    std::vector<std::string> checked_plugins;
    // Last: its tasks read the fields above until it is gone.
    manager::BenchmarkTab tab{nullptr, settings};
};

}  // namespace trevn::test
