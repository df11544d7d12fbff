/*
 * Builds benchmark series by hand, turns them into JSON reports and compares the result with
 * expected text. Start records pass through `add_start` into a series, a context adds the facts
 * about machine, mods and versions, and `make_report` joins both. One long scripted series is
 * compared byte for byte with a stored report, and the size limit test enlarges that same series.
 * The later tests call the smaller JSON builders on minimal data, so that one rule fails at a
 * time. Order of members matters throughout, because the comparisons are made on text.
 */
#include "manager/benchmark/benchmark_report.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/tests/temp_folder.h"
#include "manager/benchmark/kept_reports.h"
#include "manager/benchmark/tests/start_records.h"
#include "manager/json/json_writer.h"

namespace trevn::manager {
namespace {

using test::kCompared;

using test::H;
using test::W;

// No participant is set, so in the report such a plugin appears as loaded with "participant"
// false.
BenchmarkPluginEntry loaded_plugin(const char* id, const char* version) {
    BenchmarkPluginEntry entry;
    entry.id = id;
    entry.version = version;
    entry.state = PluginState::loaded;
    return entry;
}

// tidy-log taking part with one field, or two in its later starts.
BenchmarkPluginEntry tidy_log(bool second_field) {
    BenchmarkPluginEntry entry = loaded_plugin("tidy-log", "0.3.0");
    BenchmarkParticipant participant;
    participant.id = entry.id;
    // `fields` and `values` run in parallel: the value at an index belongs to the declaration at
    // the same index, so both lists must grow together.
    participant.fields.push_back(BenchmarkFieldDecl{
        "entries", TREVN_BENCHMARK_INT, TREVN_BENCHMARK_UNIT_COUNT, "Entries", {}});
    participant.values.push_back(std::int64_t{4096});
    // Starts with and without this field make the schema differ within one series, so the report
    // has to merge declarations from several starts.
    if (second_field) {
        participant.fields.push_back(
            BenchmarkFieldDecl{"scan_ms", TREVN_BENCHMARK_NUMBER, TREVN_BENCHMARK_UNIT_MS, "", {}});
        participant.values.push_back(2.25);
    }
    participant.done = true;
    entry.participant = participant;
    return entry;
}

// A series of every kind of start, with target 3 and the arm "without" first:
//  1 without  cold after boot, quiet-ui loaded only here
//  2 with     warm, input during the start, a pending plugin, a skipped one listed twice
//  3 with     warm, the compared plugin's open cost negative; tidy-log's schema grown
//  4 without  crashed before the menu
//  5 without  warm, the game's first opens of 12.34567 ms
//  6 with     unclear
//  7 with     warm (past the plan: the pattern's arm)
//  8, 9       without, warm: only the short arm
BenchmarkSeries scripted_series() {
    // The starts take their positions from the order of the `add_start` calls below, so inserting
    // or moving one changes the arms, the totals and the golden file.
    BenchmarkSeries series(kCompared, 3, W);

    BenchmarkRecord first = test::loader_record(W, 9000.0);
    first.game_first_opens = BenchmarkGameOpens{200, 400.0};
    // Being the first since boot makes this start cold, and its 9000.0 lies far from the warm
    // times; it is not one of the three warm starts its arm needs.
    first.first_start_since_boot = true;
    first.plugins.push_back(loaded_plugin("quiet-ui", "1.0.0"));
    series.add_start(test::outcome_of(first));

    BenchmarkRecord second = test::loader_record(H, 1300.0);
    second.input_during_start = true;
    second.plugins.push_back(tidy_log(false));
    BenchmarkPluginEntry late;
    late.id = "late";
    second.plugins.push_back(late);
    // The list receives a copy each time: the first has no reason and the second, pushed after the
    // reason is set, has "dependency". The same id thus stands twice with different content, with
    // another plugin between.
    BenchmarkPluginEntry old_thing;
    old_thing.id = "old-thing";
    old_thing.state = PluginState::skipped;
    second.plugins.push_back(old_thing);
    old_thing.reason = "dependency";
    second.plugins.push_back(loaded_plugin("trevn-overlay", "1.27.0"));
    second.plugins.push_back(old_thing);
    series.add_start(test::outcome_of(second));

    BenchmarkRecord third = test::loader_record(H, 1250.4);
    // The entry returned must exist and hold a participant, since both are used unchecked. A
    // negative cost tests that the report does not pass such a time on.
    test::loader_entry(third, kCompared)->participant->open_cost = BenchmarkOpenCost{10, -3.5};
    third.plugins.push_back(tidy_log(true));
    series.add_start(test::outcome_of(third));

    series.add_start(test::crash_before_menu());

    BenchmarkRecord fifth = test::loader_record(W, 1000.0);
    // More decimals than the report keeps: it is written as 12.346.
    fifth.game_first_opens = BenchmarkGameOpens{200, 12.34567};
    // Empty means not known, which is a third state beside true and false and is written as null.
    fifth.definitions_changed = std::nullopt;
    series.add_start(test::outcome_of(fifth));

    BenchmarkRecord sixth = test::loader_record(H, 1400.0);
    test::loader_entry(sixth, kCompared)->participant->open_cost = BenchmarkOpenCost{10, 1.0};
    series.add_start(test::outcome_of(sixth));

    // Starts 2, 3 and 7 now give this arm its three warm ones. The other has just start 5, because
    // 1 was cold and 4 crashed, so the next two starts both go to it and reach the target.
    series.add_start(test::warm_start(H, 1280.0));
    series.add_start(test::warm_start(W, 1200.0));
    series.add_start(test::warm_start(W, 1100.0));
    return series;
}

// Everything that would vary by machine or run is fixed here, so the same text comes out on each
// run and can be compared with a file.
ReportContext scripted_context() {
    ReportContext context;
    context.series_id = "3f2b9c1e-8d4a-4b6f-9e21-7c5a0d3b1f48";
    context.series = scripted_series();
    context.compared_version = "2.1.0";
    context.system.cpu = "AMD Ryzen 7 5800X3D 8-Core Processor";
    context.system.logical_cores = 16;
    context.system.ram_gb = 32;
    context.system.game_drive = "nvme";
    context.system.user_drive = "sata_ssd";
    context.system.workshop_drive = "hdd";
    context.system.windows_build = 22631;
    context.system.antivirus = {"Microsoft Defender Antivirus"};
    context.mods.enabled = 3;
    context.mods.workshop_ids = {"2185445645", "1996159463"};
    context.mods.local = 1;
    context.mods.files = 12300;
    context.mods.size_mb = 800;
    context.include_workshop_ids = true;
    // `game_build` stays unset in this context, so the game is identified by its hash; the
    // versions test below covers the case with a known build.
    context.game_sha256 = "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08";
    context.loader_version = "1.27.0";
    const std::string hash(64, 'a');
    // Each hash is one repeated character, so a mix-up between plugins shows in the text. The
    // order here also differs from that of the starts.
    context.plugin_sources = {
        {"trevn-game", "local", "", std::string(64, '1')},
        {"quiet-ui", "local", "", std::string(64, '2')},
        {"trevn-overlay", "workshop", "2185445645", std::string(64, '3')},
        {kCompared, "workshop", "2994301826", hash},
        // tidy-log's DLL could not be hashed: it is left out of the versions.
    };
    return context;
}

// Read in binary so that line ends are not translated, since the comparison is on bytes. A file
// that cannot be opened gives an empty string, which the caller checks for.
std::string read_expected() {
    std::ifstream file(std::filesystem::path(TREVN_BENCHMARK_EXPECTED) / L"report.json",
                       std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(BenchmarkReport, KeptReportOfAScriptedSeriesMatchesTheGoldenFile) {
    const ReportContext context = scripted_context();
    // Checked before any report is made: a change in how starts are judged fails here with a clear
    // cause and not as a long text difference.
    ASSERT_TRUE(context.series.complete());
    ASSERT_EQ(context.series.starts.size(), 9u);

    trevn::test::TempFolder game;
    const std::filesystem::path folder = reports_folder(game.path());
    std::filesystem::path path;
    std::string error;
    // `path` and `error` are filled by the call; the report text is the same indented form that
    // the golden file holds.
    ASSERT_TRUE(keep_report(folder, "2026-12-12T14-03-11", dump_json(make_report(context), true),
                            path, error))
        << error;
    EXPECT_EQ(path, folder / L"2026-12-12T14-03-11.json");
    // The file is read back from disk, so the comparison also covers what writing does to the
    // text.
    const std::optional<std::string> kept = trevn::test::TempFolder::read(path);
    ASSERT_TRUE(kept);
    const std::string expected = read_expected();
    ASSERT_FALSE(expected.empty()) << "the golden report is missing";
    EXPECT_EQ(*kept, expected) << "the report as kept:\n" << *kept;
}

// Start records may hold megabytes of a plugin's fields, learning text and schema; the
// report stays within what a kept report may be, and says where it left something out.
TEST(BenchmarkReport, FieldsTooLargeForAReportAreLeftOutAndMarked) {
    // Each of the last three rows makes one part large and leaves the others small, so it is clear
    // which part forced the cut.
    struct Case {
        const char* what;
        std::size_t field_bytes;
        std::size_t learning_bytes;
        std::size_t label_bytes;
        bool cut;
        bool schemas_kept;
    };
    const Case cases[] = {
        {"small", 100, 10, 10, false, true},
        {"large fields", 300000, 10, 10, true, true},
        {"long learning text", 10, 2000000, 10, true, true},
        {"large schemas", 10, 10, 2000000, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new context for each row, because the loop below overwrites the starts and would
        // otherwise carry one row's sizes into the next.
        ReportContext context = scripted_context();
        for (SeriesStart& start : context.series.starts) {
            for (StartRecordPlugin& entry : start.plugins) {
                if (entry.state != "loaded" || !entry.participant) continue;
                // Members can be set on an object only, and a participant's fields need not be
                // one.
                if (entry.fields.kind != JsonKind::Object) entry.fields = JsonValue::object();
                entry.fields.set("entries", JsonValue(std::string(c.field_bytes, 'f')));
                entry.learning = std::string(c.learning_bytes, 'l');
                for (BenchmarkFieldSchema& field : entry.schema) {
                    // The long text goes into the unit and not into the label, because labels are
                    // not written to the report and would not make it larger.
                    field.unit = std::string(c.label_bytes, 'u');
                }
            }
        }
        const JsonValue report = make_report(context);
        const std::string text = dump_json(report, true);
        EXPECT_LE(text.size(), kReportTextLimit);
        int participants = 0;
        for (const JsonValue& start : report.get("starts").items) {
            for (const JsonMember& member : start.get("plugins").members) {
                const JsonValue& entry = member.value;
                // Skipped and similar entries have no "participant" member at all, so the kind is
                // tested before the value. They hold no fields, and so must carry no mark of a
                // cut.
                if (entry.get("participant").kind != JsonKind::Bool ||
                    !entry.get("participant").boolean) {
                    EXPECT_EQ(entry.find("fields_cut"), nullptr);
                    continue;
                }
                ++participants;
                // With large schemas the fields are just 10 bytes, yet they are cut too and the
                // schemas dropped. A learning text survives in shortened form: 2000000 bytes come
                // down to at most 1024.
                if (c.cut) {
                    EXPECT_TRUE(entry.get("fields_cut").boolean) << member.key;
                    EXPECT_TRUE(entry.get("fields").members.empty());
                    EXPECT_LE(entry.get("learning").text.size(), 1024u);
                } else {
                    // An uncut entry lacks the mark altogether; it is not written as false.
                    EXPECT_EQ(entry.find("fields_cut"), nullptr) << member.key;
                    EXPECT_EQ(entry.get("fields").get("entries").text.size(), c.field_bytes);
                }
            }
        }
        // Without this, a report with no participants would pass the loop with nothing checked.
        EXPECT_GT(participants, 0);
        EXPECT_EQ(report.get("plugin_schemas").members.empty(), !c.schemas_kept);
    }
}

// A series is complete when it is finished and has no stop reason. Finished with a reason, or not
// finished at all, is "stopped"; the second keeps an empty reason text, which tells it apart from
// a stop by the player.
TEST(BenchmarkReport, StateAndStopReason) {
    const struct {
        const char* name;
        bool finished;
        const char* stop_reason;
        const char* state;
        const char* written_reason;  // null: JSON null
    } cases[] = {
        {"complete", true, "", "complete", nullptr},
        {"stopped by the player", true, "player", "stopped", "player"},
        {"not finished", false, "", "stopped", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReportContext context;
        context.series = BenchmarkSeries(kCompared, 3, W);
        context.series.finished = c.finished;
        context.series.stop_reason = c.stop_reason;
        const JsonValue report = make_report(context);
        const JsonValue& series = report.get("series");
        EXPECT_EQ(series.get("state").text, c.state);
        const JsonValue& reason = series.get("stop_reason");
        // Null and an empty string have different meanings here, so the kind is checked and not
        // just the text.
        if (c.written_reason == nullptr) {
            EXPECT_EQ(reason.kind, JsonKind::Null);
        } else {
            EXPECT_EQ(reason.kind, JsonKind::String);
            EXPECT_EQ(reason.text, c.written_reason);
        }
        // The reference is bound to the vector the lambda returns, which extends its life to the
        // end of the loop body.
        const std::vector<std::string>& notes = [&] {
            std::vector<std::string> texts;
            for (const JsonValue& note : report.get("result").get("not_measured").items) {
                texts.push_back(note.text);
            }
            return texts;
        }();
        // The note stands last, and just where a stop reason was given: the unfinished series is
        // "stopped" as a state but does not have it. `back()` relies on there being at least one
        // note.
        EXPECT_EQ(notes.back() == "stopped", *c.stop_reason != '\0');
    }
}

// "by" is matched exactly, so "Arm" falls back to "player", and a skip with an empty reason
// becomes "other". A skipped entry ignores `by`, and a disabled one ignores `reason`. States that
// are not final, pending and loading, give null.
TEST(BenchmarkReport, PluginEntriesByState) {
    const auto entry = [](const char* state, const char* by, const char* reason) {
        StartRecordPlugin plugin;
        plugin.id = "p";
        plugin.state = state;
        plugin.by = by;
        plugin.reason = reason;
        return plugin;
    };
    StartRecordPlugin participant = entry("loaded", "", "");
    participant.participant = true;
    participant.fields = JsonValue::array();  // not an object: written as {}
    // Copied from `participant` and then changed, so the two rows differ in the learning text and
    // the fields alone.
    StartRecordPlugin learning = participant;
    learning.learning = "index.rebuild";
    learning.fields = JsonValue::object();
    learning.fields.set("n", 3);
    // Still marked as a participant, to show that the state decides first: a failed plugin is
    // written without participant members.
    StartRecordPlugin failed_participant = participant;
    failed_participant.state = "failed";

    const struct {
        StartRecordPlugin plugin;
        const char* json;
    } cases[] = {
        {entry("disabled", "arm", ""), R"({"state":"disabled","by":"arm"})"},
        {entry("disabled", "Arm", ""), R"({"state":"disabled","by":"player"})"},
        {entry("disabled", "", "safe_mode"), R"({"state":"disabled","by":"player"})"},
        {entry("skipped", "arm", ""), R"({"state":"skipped","reason":"other"})"},
        {entry("skipped", "", "safe_mode"), R"({"state":"skipped","reason":"safe_mode"})"},
        {entry("loaded", "", ""), R"({"state":"loaded","participant":false})"},
        {participant,
         R"({"state":"loaded","participant":true,"done":false,"learning":null,"fields":{}})"},
        {learning,
         R"({"state":"loaded","participant":true,"done":false,"learning":"index.rebuild","fields":{"n":3}})"},
        {failed_participant, R"({"state":"failed"})"},
        {entry("pending", "", ""), "null"},
        {entry("loading", "", ""), "null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dump_json(start_plugin_json(c.plugin), false), c.json) << c.json;
    }
}

// A start without measurements keeps each member and writes null, so a reader finds the same shape
// in each start. The pending plugin gives null as an entry and is therefore left out, which leaves
// "plugins" an empty object.
TEST(BenchmarkReport, DiscardedStartAndCrash) {
    SeriesStart start;
    start.position = 4;
    start.arm = W;
    start.discard_reason = "crash";
    // No plugin is named, and the result is the attribution "no_plugin" with a null plugin.
    start.crash = StartCrash{"", "", true};
    // With false as the first value the cost belongs to the game, so the source is "game" and the
    // plugin null.
    start.open_cost = StartOpenCost{false, "", 3, 12.34567};
    StartRecordPlugin pending;
    pending.id = "late";
    pending.state = "pending";
    start.plugins.push_back(pending);
    EXPECT_EQ(dump_json(start_json(start), false),
              R"({"position":4,"arm":"without","time_ms":null,"valid":false,)"
              R"("discard_reason":"crash","killed":false,"cold_start":{"first_since_boot":null,)"
              R"("definitions_changed":null,"open_cost":{"source":"game","plugin":null,)"
              R"("files":3,"ms":12.346},"class":null},"input_during_start":null,)"
              R"("crash":{"attribution":"no_plugin","plugin":null},"plugins":{}})");
}

// Negative costs become 0, and -0.0 loses its sign so that "-0" is not written. 0.0005 is half a
// thousandth and goes up to 0.001. For 1e307, multiplying by 1000 would exceed the range of a
// double and give infinity, so the value has to come through unchanged.
TEST(BenchmarkReport, OpenCostMillisecondsRoundToThreeDecimals) {
    const struct {
        double ms;
        const char* written;
    } cases[] = {{-3.5, "0"},       {-0.0, "0"}, {12.34567, "12.346"},
                 {0.0005, "0.001"}, {2.0, "2"},  {1e307, "1e+307"}};
    for (const auto& c : cases) {
        SeriesStart start;
        start.open_cost = StartOpenCost{true, "p", 1, c.ms};
        // Taken out of a complete start, so the rounding is tested where it is applied and not as
        // a separate function.
        const JsonValue written = start_json(start).get("cold_start").get("open_cost").get("ms");
        EXPECT_EQ(dump_json(written, false), c.written) << c.ms;
    }
}

// Options are written for the enum alone, so "ignored" on the int disappears; an empty unit is
// left out, and labels are not written at all.
TEST(BenchmarkReport, SchemasKeepUnitsAndOptionsOnlyWhereTheyMean) {
    BenchmarkSeries series(kCompared, 3, H);
    SeriesStart start;
    StartRecordPlugin plugin;
    plugin.id = "p";
    plugin.state = "loaded";
    plugin.participant = true;
    plugin.schema = {{"a", "enum", "", "Label", {"x", "y"}},
                     {"b", "int", "count", "", {"ignored"}},
                     {"c", "flag", "", "", {}}};
    start.plugins.push_back(plugin);
    // Has the same schema as "p" but failed to load, so "q" must not appear: a failed plugin
    // counts as no participant even with the flag set.
    StartRecordPlugin off = plugin;
    off.id = "q";
    off.state = "failed";
    start.plugins.push_back(off);
    series.starts.push_back(start);
    EXPECT_EQ(dump_json(plugin_schemas_json(series), false),
              R"({"p":{"a":{"kind":"enum","options":["x","y"]},"b":{"kind":"int","unit":"count"},)"
              R"("c":{"kind":"flag"}}})");
}

// The build name replaces the hash: "ABC" is set but does not appear. Without sources the plugins
// are an empty list, not a missing member.
TEST(BenchmarkReport, VersionsNameTheBuildWhenKnown) {
    ReportContext context;
    context.game_build = "eu4-1.37.5-steam-win64";
    context.game_sha256 = "ABC";
    context.loader_version = "1.27.0";
    EXPECT_EQ(dump_json(versions_json(context), false),
              R"({"game":{"build":"eu4-1.37.5-steam-win64"},"trevn":"1.27.0","plugins":[]})");
}

TEST(BenchmarkReport, WorkshopIdsChangeInTheirPlace) {
    JsonValue report = make_report(scripted_context());
    // Reads the report anew on each call, so it shows the effect of the change made just before.
    const auto mods_text = [&] { return dump_json(report.get("mods"), false); };
    // No list at all is written as null, which hides the ids while the counts beside it stay.
    set_report_workshop_ids(report, std::nullopt);
    EXPECT_EQ(mods_text(),
              R"({"enabled":3,"workshop_ids":null,"local":1,"files":12300,"size_mb":800})");
    set_report_workshop_ids(report, std::vector<std::string>{"7"});
    EXPECT_EQ(mods_text(),
              R"({"enabled":3,"workshop_ids":["7"],"local":1,"files":12300,"size_mb":800})");
    // The member is replaced where it stands; removing and appending it would change the order and
    // so the text of a kept report. "versions" as the last member shows the same for the report
    // itself.
    EXPECT_EQ(report.members.back().key, "versions");

    JsonValue without_mods = JsonValue::object();
    without_mods.set("format", 1);
    // A report without "mods" is left as it is: the member is not created just to hold the ids.
    set_report_workshop_ids(without_mods, std::vector<std::string>{"7"});
    EXPECT_EQ(dump_json(without_mods, false), R"({"format":1})");

    // A default context does not ask for the ids, so they are null and not an empty list, which
    // would claim that no Workshop mods were enabled.
    ReportContext fresh;
    EXPECT_EQ(dump_json(make_report(fresh).get("mods").get("workshop_ids"), false), "null");
}

}  // namespace
}  // namespace trevn::manager
