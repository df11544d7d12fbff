// benchmark-start.json byte for byte: the manager's benchmark reads exactly this text.
#include "loader/benchmark/benchmark_record.h"

#include <gtest/gtest.h>

#include <string>

#include "loader/tests/test_support.h"

namespace trevn {
namespace {

// Pins down the JSON text of a benchmark record by building records in memory and comparing whole
// strings or telling fragments. Small builders supply a common base of fixed times, plugin entries
// and field declarations, and the tests change just the parts they are about. The cases run from
// single numbers through a record written at ready and one written at the end, to clock values
// that give no sensible time, bytes that are not UTF-8, and the write to disk. Key order, line
// breaks and null against 0 all count, so a change of format shows up here as a changed literal.
BenchmarkRecord base_record(const char* write) {
    BenchmarkRecord record;
    record.write = write;
    record.loader_version = "1.27.0";
    record.arm_with = true;
    record.arm_plugin = "alpha";
    record.process_id = 4242;
    record.qpc_frequency = 10000000;
    record.entry_qpc = 5000000;
    record.entry_filetime = 133000000000000000ull;
    record.creation_filetime = 132999999990000000ull;  // 1000 ms before the entry
    return record;
}

// An empty version stands for a plugin whose version is not written: the JSON then has no
// "version" key at all. A missing state is different, as it is still written, as "pending".
BenchmarkPluginEntry entry(const char* id, const char* version, std::optional<PluginState> state) {
    BenchmarkPluginEntry made;
    made.id = id;
    made.version = version;
    made.state = state;
    return made;
}

// The shorter of plain and exponent notation wins, and plain notation wins a tie. 1000 takes four
// characters against five for 1e+03, while 100000 takes six against five for 1e+05. 123456 stays
// plain because its exponent form needs all six digits as well. The sign of a negative zero is
// kept.
TEST(BenchmarkRecord, NumbersAreTheShortestTextThatReadsBack) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {2.5, "2.5"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {1000.0, "1000"},
        {12.25, "12.25"},
        {1e21, "1e+21"},
        {1e20, "1e+20"},
        {100000.0, "1e+05"},
        {123456.0, "123456"},
        {1e-7, "1e-07"},
        {1.0 / 3.0, "0.3333333333333333"},
    };
    for (const Case& c : cases) EXPECT_EQ(json_number(c.value), c.text) << c.value;
}

// Covers each way a plugin's state is spelled when nobody takes part. Everything known only later,
// such as the ready time, the game's opens and the labels, is left unset and has to come out as
// null rather than be dropped.
TEST(BenchmarkRecord, AReadyRecordWithoutParticipants) {
    BenchmarkRecord record = base_record("ready");
    record.plugins.push_back(entry("alpha", "1.0.0", PluginState::loaded));
    record.plugins.push_back(entry("beta", "2.0.0", std::nullopt));
    BenchmarkPluginEntry by_arm = entry("gamma", "", PluginState::disabled);
    // For a disabled plugin this flag alone picks "by":"arm" or "by":"player". The reason set on
    // gamma and delta must not reach the text; a reason is written for the skipped plugin eps.
    by_arm.by_arm = true;
    by_arm.reason = "other";
    record.plugins.push_back(by_arm);
    BenchmarkPluginEntry by_player = entry("delta", "", PluginState::disabled);
    by_player.reason = "other";
    record.plugins.push_back(by_player);
    BenchmarkPluginEntry skipped = entry("eps", "", PluginState::skipped);
    skipped.reason = "dependency";
    record.plugins.push_back(skipped);
    record.plugins.push_back(entry("zeta", "1.0.0", PluginState::failed));
    EXPECT_EQ(
        benchmark_record_json(record),
        "{\"format\":1,\"write\":\"ready\",\"trevn\":\"1.27.0\",\"arm\":{\"with\":true,"
        "\"plugin\":\"alpha\"},\"process_id\":4242,\n"
        "\"timing\":{\"qpc_frequency\":10000000,\"entry_qpc\":5000000,\"ready_qpc\":null,"
        "\"creation_filetime\":132999999990000000,\"entry_filetime\":133000000000000000,"
        "\"creation_to_entry_ms\":1000,\"entry_to_ready_ms\":null,\"time_ms\":null},\n"
        "\"plugins\":[\n"
        "{\"id\":\"alpha\",\"version\":\"1.0.0\",\"state\":\"loaded\",\"participant\":false},\n"
        "{\"id\":\"beta\",\"version\":\"2.0.0\",\"state\":\"pending\",\"participant\":false},\n"
        "{\"id\":\"gamma\",\"state\":\"disabled\",\"by\":\"arm\",\"participant\":false},\n"
        "{\"id\":\"delta\",\"state\":\"disabled\",\"by\":\"player\",\"participant\":false},\n"
        "{\"id\":\"eps\",\"state\":\"skipped\",\"reason\":\"dependency\",\"participant\":false},\n"
        "{\"id\":\"zeta\",\"version\":\"1.0.0\",\"state\":\"failed\",\"participant\":false}],\n"
        "\"game_first_opens\":null,\n"
        "\"labels\":{\"first_start_since_boot\":null,\"definitions_changed\":null},"
        "\"input_during_start\":null}\n");
}

// Fills the declaration in member order, with kind and unit as the plain numbers of the plugin
// interface. The expected text shows how they are spelled: kinds 1 to 4 become int, number, enum
// and flag, and unit 0 becomes null. An empty label is written as null too.
BenchmarkFieldDecl field(const char* name, uint32_t kind, uint32_t unit, const char* label,
                         std::vector<std::string> options = {}) {
    return {name, kind, unit, label, std::move(options)};
}

// The fullest record of these tests: one participant with fields of each kind and one that
// declared nothing. Other tests take a copy and break a single value in it.
BenchmarkRecord end_record() {
    BenchmarkRecord record = base_record("end");
    record.arm_with = false;
    record.arm_plugin = "gamma";
    // 30000000 - 5000000 is 25000000 ticks, and at 10000000 ticks a second that is 2.5 s.
    record.ready_qpc = 30000000;  // 2500 ms after the entry
    BenchmarkParticipant alpha;
    alpha.id = "alpha";
    alpha.done = true;
    alpha.learning = "cache_build";
    // Negative zero checks that the cost goes through the same number writer and keeps its sign,
    // giving "ms":-0.
    alpha.open_cost = BenchmarkOpenCost{7, -0.0};
    // The labels hold what JSON must escape: quotes, a backslash and a control character. The
    // label of "cache" is two literals because b is a hex digit and would otherwise become part of
    // the \x1f escape. The byte FF in the label of "never" can't occur in UTF-8 and is replaced.
    alpha.fields = {field("files", 1, 2, "Files \"loaded\" \\ all"),
                    field("load.ms", 2, 1, ""),
                    field("cache", 3, 0,
                          "a\x1f"
                          "b",
                          {"cold", "warm"}),
                    field("never", 3, 0, "bad \xFF byte", {"a", "b"}),
                    field("used", 4, 0, ""),
                    field("ratio", 2, 5, ""),
                    field("count", 1, 0, "")};
    // Values pair with the fields above by position, so both lists must keep the same order and
    // length. An enum value is an index into its options, so 1 is written as "warm", and
    // std::monostate means never set and is written as null.
    alpha.values = {int64_t{42}, 1e21, uint32_t{1}, std::monostate{}, true, -2.5, int64_t{-3}};
    BenchmarkPluginEntry first = entry("alpha", "1.0.0", PluginState::loaded);
    first.participant = alpha;
    BenchmarkParticipant beta;
    // Only the id is set, which shows what a participant that reported nothing looks like: done
    // false, learning and open_cost null, and an empty schema and fields.
    beta.id = "beta";
    BenchmarkPluginEntry second = entry("beta", "2.0.0", PluginState::loaded);
    second.participant = beta;
    record.plugins = {first, second};
    record.game_first_opens = BenchmarkGameOpens{3, 12.25};
    record.first_start_since_boot = true;
    record.definitions_changed = false;
    record.input_during_start = true;
    return record;
}

// time_ms is the sum of the two spans, 1000 ms from creation to entry and 2500 ms from entry to
// ready, so 3500.
TEST(BenchmarkRecord, AnEndRecordWithParticipantsOfEveryKind) {
    EXPECT_EQ(benchmark_record_json(end_record()),
              "{\"format\":1,\"write\":\"end\",\"trevn\":\"1.27.0\",\"arm\":{\"with\":false,"
              "\"plugin\":\"gamma\"},\"process_id\":4242,\n"
              "\"timing\":{\"qpc_frequency\":10000000,\"entry_qpc\":5000000,\"ready_qpc\":30000000,"
              "\"creation_filetime\":132999999990000000,\"entry_filetime\":133000000000000000,"
              "\"creation_to_entry_ms\":1000,\"entry_to_ready_ms\":2500,\"time_ms\":3500},\n"
              "\"plugins\":[\n"
              "{\"id\":\"alpha\",\"version\":\"1.0.0\",\"state\":\"loaded\",\"participant\":true,"
              "\"done\":true,\"learning\":\"cache_build\",\"open_cost\":{\"files\":7,\"ms\":-0},"
              "\"schema\":["
              "{\"name\":\"files\",\"kind\":\"int\",\"unit\":\"count\","
              "\"label\":\"Files \\\"loaded\\\" \\\\ all\"},"
              "{\"name\":\"load.ms\",\"kind\":\"number\",\"unit\":\"ms\",\"label\":null},"
              "{\"name\":\"cache\",\"kind\":\"enum\",\"unit\":null,\"label\":\"a\\u001fb\","
              "\"options\":[\"cold\",\"warm\"]},"
              "{\"name\":\"never\",\"kind\":\"enum\",\"unit\":null,"
              "\"label\":\"bad \xEF\xBF\xBD byte\",\"options\":[\"a\",\"b\"]},"
              "{\"name\":\"used\",\"kind\":\"flag\",\"unit\":null,\"label\":null},"
              "{\"name\":\"ratio\",\"kind\":\"number\",\"unit\":\"percent\",\"label\":null},"
              "{\"name\":\"count\",\"kind\":\"int\",\"unit\":null,\"label\":null}],"
              "\"fields\":{\"files\":42,\"load.ms\":1e+21,\"cache\":\"warm\",\"never\":null,"
              "\"used\":true,\"ratio\":-2.5,\"count\":-3}},\n"
              "{\"id\":\"beta\",\"version\":\"2.0.0\",\"state\":\"loaded\",\"participant\":true,"
              "\"done\":false,\"learning\":null,\"open_cost\":null,\"schema\":[],\"fields\":{}}],\n"
              "\"game_first_opens\":{\"files\":3,\"ms\":12.25},\n"
              "\"labels\":{\"first_start_since_boot\":true,\"definitions_changed\":false},"
              "\"input_during_start\":true}\n");
}

// A FILETIME counts from 1601, so subtracting a creation time of 0 would give centuries. The span
// and the total that needs it become null, while the 2500 ms from entry to ready do not depend on
// it and stay.
TEST(BenchmarkRecord, AnUnknownCreationTimeGivesNoTimeRatherThanOneFrom1601) {
    BenchmarkRecord record = end_record();
    record.creation_filetime = 0;
    const std::string text = benchmark_record_json(record);
    EXPECT_NE(text.find("\"creation_filetime\":0,\"entry_filetime\":133000000000000000,"
                        "\"creation_to_entry_ms\":null,\"entry_to_ready_ms\":2500,"
                        "\"time_ms\":null}"),
              std::string::npos)
        << text;
    // A creation time after the entry counts as 0 ms.
    record.creation_filetime = record.entry_filetime + 1;
    // The times are unsigned, so a plain subtraction would wrap to a huge number here. The span is
    // held at 0 and the total is 0 + 2500.
    EXPECT_NE(benchmark_record_json(record).find("\"creation_to_entry_ms\":0,"
                                                 "\"entry_to_ready_ms\":2500,\"time_ms\":2500}"),
              std::string::npos);
    // A frequency of 0 gives 0 ms to ready.
    record.qpc_frequency = 0;
    // The creation time is still the one past the entry, so both spans are 0 and so is the total.
    // No division by the zero frequency may take place.
    EXPECT_NE(benchmark_record_json(record).find("\"entry_to_ready_ms\":0,\"time_ms\":0}"),
              std::string::npos);
}

// Ids and reasons come from outside the writer, so one bad byte must not spoil the whole file for
// a JSON reader.
TEST(BenchmarkRecord, TextsOfAnyBytesAreWrittenAsValidUtf8) {
    BenchmarkRecord record = base_record("ready");
    // The explicit length makes it clear that the text ends in the middle of a two-byte sequence;
    // the lone lead byte becomes U+FFFD. The complete sequence in the id below passes through
    // unchanged.
    record.arm_plugin = std::string("a\xC3", 2);
    BenchmarkPluginEntry plugin = entry("caf\xC3\xA9", "", PluginState::skipped);
    plugin.reason = std::string("x\0y", 3);
    record.plugins.push_back(plugin);
    const std::string text = benchmark_record_json(record);
    EXPECT_NE(text.find("\"plugin\":\"a\xEF\xBF\xBD\"}"), std::string::npos) << text;
    EXPECT_NE(text.find("{\"id\":\"caf\xC3\xA9\",\"state\":\"skipped\",\"reason\":\"x\\u0000y\""),
              std::string::npos)
        << text;
}

// The test makes no data\trevn folder itself, so the first write also shows that missing parent
// folders are created.
TEST(BenchmarkRecord, WritingReplacesTheFileOrSaysWhyNot) {
    test::TempFolder folder;
    const std::filesystem::path path = folder.path / L"data" / L"trevn" / L"benchmark-start.json";
    std::string error;
    ASSERT_TRUE(write_benchmark_record(end_record(), path, error)) << error;
    EXPECT_EQ(test::read_file(path), benchmark_record_json(end_record()));
    // A file where the folder should be.
    test::write_file(folder.path / L"blocked", "");
    // The parent of x.json is a file, so neither the folder nor the record can be made. The call
    // has to answer false with a text instead of throwing.
    EXPECT_FALSE(write_benchmark_record(end_record(), folder.path / L"blocked" / L"x.json", error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace trevn
