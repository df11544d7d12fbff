/*
 * Checks the reader of start records against the loader's own writer: a test builds a
 * BenchmarkRecord, has it written as JSON, and reads that text back, so a change on either side
 * that the other does not follow shows up here. Other tests damage the text first, either by
 * editing the parsed JSON tree or by altering characters, and expect a refusal with a reason.
 * Facts that may be missing come back as empty optionals instead of making the record unreadable.
 * Reading from a file adds two conditions, the right process and a size limit.
 */
#include "manager/benchmark/start_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "core/tests/temp_folder.h"
#include "manager/benchmark/tests/start_records.h"
#include "manager/json/json_reader.h"
#include "manager/json/json_writer.h"

namespace trevn::manager {
namespace {

using test::kCompared;
using test::kCreation;
using test::kProcessId;

// Removes the key altogether, which differs from setting it to null; a key that is not there
// changes nothing.
void erase_member(JsonValue& object, std::string_view key) {
    std::erase_if(object.members, [&](const JsonMember& member) { return member.key == key; });
}

// The reference points into the tree, so callers edit the record in place. An unknown id throws,
// since a case that changed nothing would otherwise test the intact record.
JsonValue& plugin_entry(JsonValue& root, std::string_view id) {
    for (JsonValue& entry : root.find("plugins")->items) {
        if (entry.get("id").text == id) return entry;
    }
    throw std::runtime_error("no entry " + std::string(id));
}

// Adds three entries to the two that loader_record supplies, each in a different state, to cover
// the forms an entry can take. The entries must come back in the order they were written.
TEST(StartRecordReader, ReadsBackEverythingTheLoaderWrites) {
    BenchmarkRecord written = test::loader_record(kArmWith, 1234.5);
    written.write = "ready";
    written.first_start_since_boot = true;
    // Not known is a third state beside true and false, and has to survive the way through JSON as
    // an empty optional.
    written.definitions_changed = std::nullopt;
    written.input_during_start = true;
    BenchmarkPluginEntry skipped;
    skipped.id = "old-thing";
    skipped.state = PluginState::skipped;
    skipped.reason = "safe_mode";
    written.plugins.push_back(skipped);
    BenchmarkPluginEntry pending;
    // Only the id is set; the state read back, "pending", is the default of a new entry.
    pending.id = "late";
    written.plugins.push_back(pending);
    BenchmarkPluginEntry learner;
    learner.id = "tidy-log";
    learner.version = "0.3.0";
    learner.state = PluginState::loaded;
    // No open cost is passed for this participant, so its entry must read back without one, while
    // the compared plugin has 10 files and 0.3 ms.
    learner.participant = test::participant("tidy-log", std::nullopt);
    learner.participant->done = false;
    learner.participant->learning = "index.rebuild";
    written.plugins.push_back(learner);

    const StartRecord record = test::read_back(written);
    EXPECT_EQ(record.write, "ready");
    EXPECT_EQ(record.loader_version, "1.27.0");
    EXPECT_TRUE(record.arm_with);
    EXPECT_EQ(record.arm_plugin, kCompared);
    EXPECT_EQ(record.process_id, kProcessId);
    EXPECT_EQ(record.creation_filetime, kCreation);
    ASSERT_TRUE(record.time_ms);
    // Compared with a tolerance because the time depends on the ready tick of the counter and
    // passes through decimal text; the next test loses it by setting that tick to 0.
    EXPECT_NEAR(*record.time_ms, 1234.5, 1e-9);
    ASSERT_TRUE(record.game_first_opens);
    EXPECT_EQ(record.game_first_opens->files, 200u);
    EXPECT_EQ(record.game_first_opens->ms, 20.0);
    EXPECT_EQ(record.first_start_since_boot, std::optional<bool>(true));
    EXPECT_EQ(record.definitions_changed, std::nullopt);
    EXPECT_EQ(record.input_during_start, std::optional<bool>(true));

    // trevn-game and the compared plugin, then the three added above at 2, 3 and 4.
    ASSERT_EQ(record.plugins.size(), 5u);
    const StartRecordPlugin& game = record.plugins[0];
    EXPECT_EQ(game.id, "trevn-game");
    EXPECT_EQ(game.version, "1.27.0");
    EXPECT_EQ(game.state, "loaded");
    EXPECT_FALSE(game.participant);

    const StartRecordPlugin* compared = record.find_plugin(kCompared);
    // Stops the test when the entry is missing, as the lines below dereference the pointer.
    ASSERT_NE(compared, nullptr);
    EXPECT_EQ(compared->version, "2.1.0");
    EXPECT_TRUE(compared->participant);
    EXPECT_TRUE(compared->done);
    EXPECT_EQ(compared->learning, "");
    ASSERT_TRUE(compared->open_cost);
    EXPECT_EQ(compared->open_cost->files, 10u);
    EXPECT_EQ(compared->open_cost->ms, 0.3);
    ASSERT_EQ(compared->schema.size(), 2u);
    EXPECT_EQ(compared->schema[0].name, "tiles");
    EXPECT_EQ(compared->schema[0].kind, "int");
    EXPECT_EQ(compared->schema[0].unit, "count");
    EXPECT_EQ(compared->schema[0].label, "Tiles drawn");
    EXPECT_TRUE(compared->schema[0].options.empty());
    EXPECT_EQ(compared->schema[1].kind, "enum");
    EXPECT_EQ(compared->schema[1].unit, "");  // the loader writes null for no unit
    EXPECT_EQ(compared->schema[1].label, "");
    EXPECT_EQ(compared->schema[1].options, (std::vector<std::string>{"cold", "warm"}));
    // The fields stay JSON, with their types and the order of their members: tiles comes before
    // cache, so nothing was sorted.
    EXPECT_EQ(dump_json(compared->fields, false), R"({"tiles":812,"cache":"warm"})");

    EXPECT_EQ(record.plugins[2].state, "skipped");
    EXPECT_EQ(record.plugins[2].reason, "safe_mode");
    EXPECT_EQ(record.plugins[2].version, "");
    EXPECT_EQ(record.plugins[3].state, "pending");
    const StartRecordPlugin* learning = record.find_plugin("tidy-log");
    ASSERT_NE(learning, nullptr);
    EXPECT_FALSE(learning->done);
    EXPECT_EQ(learning->learning, "index.rebuild");
    EXPECT_FALSE(learning->open_cost);
}

// A record can be readable without being useful for timing: the missing ready tick costs it the
// time only. The plugin turned off by its arm keeps its entry, with the state disabled and "arm"
// as the one who did it, but has no participant data.
TEST(StartRecordReader, ReadsAPluginTurnedOffByTheArmAndNoFirstOpens) {
    BenchmarkRecord written = test::loader_record(kArmWithout, 900.0);
    written.game_first_opens = std::nullopt;
    written.ready_qpc = 0;  // not ready: no time
    const StartRecord record = test::read_back(written);
    EXPECT_FALSE(record.arm_with);
    EXPECT_FALSE(record.time_ms);
    EXPECT_FALSE(record.game_first_opens);
    const StartRecordPlugin* compared = record.find_plugin(kCompared);
    ASSERT_NE(compared, nullptr);
    EXPECT_EQ(compared->state, "disabled");
    EXPECT_EQ(compared->by, "arm");
    EXPECT_FALSE(compared->participant);
    EXPECT_TRUE(compared->schema.empty());
}

// The loader's text of a start "with", changed; an empty error means readable.
struct BrokenRecord {
    const char* name;
    std::function<void(JsonValue&)> change;
    const char* error;
    // Run only for cases that are expected to be readable, to show what the reader made of the odd
    // value.
    std::function<void(const StartRecord&)> check = nullptr;
};

// The cases draw the line between what a record must have and what it may lack. Format, arm,
// process id, creation time and a list of readable plugin entries are required; a wrong one
// refuses the whole record with a fixed text. The labels, the input flag, the time and the first
// opens may be missing.
TEST(StartRecordReader, RefusesWhatIsMissingOrMalformed) {
    const BrokenRecord cases[] = {
        {"format 2", [](JsonValue& root) { root.set("format", 2); },
         "not a start record of format 1"},
        {"format as a string", [](JsonValue& root) { root.set("format", "1"); },
         "not a start record of format 1"},
        {"no arm", [](JsonValue& root) { erase_member(root, "arm"); }, "the record has no arm"},
        {"arm plugin not a string", [](JsonValue& root) { root.find("arm")->set("plugin", 3); },
         "the record has no arm"},
        {"no process id", [](JsonValue& root) { erase_member(root, "process_id"); },
         "the record has no process id"},
        {"process id not an integer",
         [](JsonValue& root) { root.set("process_id", JsonValue(std::optional<double>(4242.5))); },
         "the record has no process id"},
        {"no creation time",
         [](JsonValue& root) { erase_member(*root.find("timing"), "creation_filetime"); },
         "the record has no creation time"},
        {"no plugins", [](JsonValue& root) { erase_member(root, "plugins"); },
         "the record has no plugins"},
        {"plugins an object", [](JsonValue& root) { root.set("plugins", JsonValue::object()); },
         "the record has no plugins"},
        {"an entry without state",
         [](JsonValue& root) { erase_member(plugin_entry(root, "trevn-game"), "state"); },
         "a plugin entry of the record is not readable"},
        {"a participant without schema",
         [](JsonValue& root) { erase_member(plugin_entry(root, kCompared), "schema"); },
         "a plugin entry of the record is not readable"},
        {"a participant whose fields are an array",
         [](JsonValue& root) { plugin_entry(root, kCompared).set("fields", JsonValue::array()); },
         "a plugin entry of the record is not readable"},
        {"schema options holding a number",
         [](JsonValue& root) {
             // Entry 1 is the enum, whose options are two strings; a single number among them is
             // enough to refuse the entry.
             plugin_entry(root, kCompared).find("schema")->items[1].find("options")->push_back(7);
         },
         "a plugin entry of the record is not readable"},
        {"a participant's open cost of 1.5 files",
         [](JsonValue& root) {
             // A count of files has to be a whole number. The value is built from a double so that
             // the JSON really holds 1.5.
             plugin_entry(root, kCompared)
                 .find("open_cost")
                 ->set("files", JsonValue(std::optional<double>(1.5)));
         },
         "a plugin entry of the record is not readable"},
        {"first opens of -1 files",
         [](JsonValue& root) { root.find("game_first_opens")->set("files", -1); },
         "game_first_opens is not readable"},
        {"first opens a number", [](JsonValue& root) { root.set("game_first_opens", 3); },
         "game_first_opens is not readable"},
        {"a non-participant without schema",
         [](JsonValue& root) {
             // The schema is required of participants only, so the same removal that refuses the
             // compared plugin does no harm here.
             JsonValue& game = plugin_entry(root, "trevn-game");
             game.set("participant", false);
             erase_member(game, "schema");
         },
         ""},
        {"a participant flag that is not the boolean true",
         [](JsonValue& root) {
             // A number 1 does not pass for true. The entry is read as that of a non-participant,
             // which is why its missing schema does not matter either.
             JsonValue& compared = plugin_entry(root, kCompared);
             compared.set("participant", 1);
             erase_member(compared, "schema");
         },
         "",
         [](const StartRecord& record) {
             EXPECT_FALSE(record.find_plugin(kCompared)->participant);
         }},
        {"first opens null", [](JsonValue& root) { root.set("game_first_opens", JsonValue()); }, "",
         [](const StartRecord& record) { EXPECT_FALSE(record.game_first_opens); }},
        {"no time_ms", [](JsonValue& root) { erase_member(*root.find("timing"), "time_ms"); }, "",
         [](const StartRecord& record) { EXPECT_FALSE(record.time_ms); }},
        {"labels and input that are not booleans",
         [](JsonValue& root) {
             // Values of the wrong type read as unknown here, just as if they were absent, and do
             // not refuse the record.
             root.find("labels")->set("first_start_since_boot", "yes");
             root.set("input_during_start", 1);
         },
         "",
         [](const StartRecord& record) {
             EXPECT_FALSE(record.first_start_since_boot);
             EXPECT_FALSE(record.input_during_start);
         }},
        {"a process id above 32 bits",
         [](JsonValue& root) {
             // Only the low 32 bits are kept: 0x100000007 is 4294967296 + 7, so 7 remains.
             root.set("process_id", JsonValue(std::optional<std::int64_t>(0x100000007)));
         },
         "", [](const StartRecord& record) { EXPECT_EQ(record.process_id, 7u); }},
    };
    std::string error;
    const std::optional<JsonValue> base =
        parse_json(benchmark_record_json(test::loader_record(kArmWith, 1000.0)), error);
    ASSERT_TRUE(base) << error;
    for (const BrokenRecord& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case changes its own copy, so damage from one never reaches the next.
        JsonValue root = *base;
        c.change(root);
        // Without this, a message left by the case before could pass for the expected one.
        error.clear();
        const std::optional<StartRecord> record = parse_start_record(dump_json(root, false), error);
        if (*c.error == '\0') {
            ASSERT_TRUE(record) << error;
            if (c.check) c.check(*record);
        } else {
            EXPECT_FALSE(record);
            EXPECT_EQ(error, c.error);
        }
    }
}

// Two kinds of refusal: valid JSON that is no record gets the record reader's fixed text, and text
// that is not JSON gets the message of the JSON reader. A null error marks the second kind. The
// format must be written as an integer, so even 1.0 is refused.
TEST(StartRecordReader, TextsThatAreNoRecordAtAll) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"[1]", "not a start record of format 1"},
        {"\"1\"", "not a start record of format 1"},
        {"{\"format\":1.0}", "not a start record of format 1"},
        {"", nullptr},
        {"{\"format\":1,", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(parse_start_record(c.text, error));
        if (c.error != nullptr) {
            EXPECT_EQ(error, c.error);
        } else {
            // The wording before the position is left open; a byte offset is enough to tell whose
            // message it is.
            EXPECT_NE(error.find(" at byte "), std::string::npos) << error;  // the JSON reader's
        }
    }
}

// Both the process id and the creation time must match. Windows reuses process ids, so the id
// alone could belong to the record of an earlier process.
TEST(StartRecordReader, TakesAFileOnlyOfItsOwnProcessAndWithinFourMebibytes) {
    trevn::test::TempFolder folder;
    const std::string text = benchmark_record_json(test::loader_record(kArmWith, 1000.0));
    const auto path = folder.write(L"benchmark-start.json", text);
    EXPECT_TRUE(read_start_record_file(path, kProcessId, kCreation));
    EXPECT_FALSE(read_start_record_file(path, kProcessId + 1, kCreation));
    EXPECT_FALSE(read_start_record_file(path, kProcessId, kCreation + 1));
    EXPECT_FALSE(read_start_record_file(folder / L"missing.json", kProcessId, kCreation));

    std::string padded = text;
    // The limit itself is still allowed: a file of exactly kStartRecordLimit bytes is read, and
    // the one blank added below, which changes nothing in the JSON, gets it refused.
    padded.resize(kStartRecordLimit, ' ');  // trailing blanks are still one JSON document
    folder.write(L"benchmark-start.json", padded);
    EXPECT_TRUE(read_start_record_file(path, kProcessId, kCreation));
    padded += ' ';
    folder.write(L"benchmark-start.json", padded);
    EXPECT_FALSE(read_start_record_file(path, kProcessId, kCreation));
}

// Records damaged at random, cut short and nested deep: each is read or refused with a
// reason, nothing else.
TEST(StartRecordReader, SurvivesMutatedRecords) {
    BenchmarkRecord written = test::loader_record(kArmWith, 1000.0);
    // Gives the compared plugin a second entry with the same id, so the mutated texts start from a
    // record with a duplicate.
    written.plugins.push_back(*test::loader_entry(written, kCompared));
    const std::string seed = benchmark_record_json(written);
    // A fixed seed gives the same sequence on each run, so a failing round can be repeated.
    std::mt19937 random(56);
    int readable = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text = seed;
        const int changes = 1 + static_cast<int>(random() % 4);
        // Stops when a change has emptied the text, as the remainder by a size of 0 below would be
        // undefined.
        for (int i = 0; i < changes && !text.empty(); ++i) {
            const std::size_t at = random() % text.size();
            switch (random() % 5) {
                case 0:
                    // Flips one of the eight bits, which can also produce bytes that are not valid
                    // UTF-8.
                    text[at] = static_cast<char>(text[at] ^ (1 << (random() % 8)));
                    break;
                case 1:
                    // The string has 16 characters, the signs and letters that JSON gives a
                    // meaning, so the damage often hits the structure and not just a text.
                    text[at] = "{}[]\":,0-.e\\ntfl"[random() % 16];
                    break;
                case 2:
                    // Cuts everything from here on, as in a file that was written only in part; at
                    // 0 nothing is left.
                    text.resize(at);
                    break;
                case 3:
                    // Takes out 1 to 16 characters; erase stops by itself at the end of the text.
                    text.erase(at, 1 + random() % 16);
                    break;
                default:
                    // Repeats a piece of up to 63 characters elsewhere, which can double keys or
                    // nest objects. substr makes a copy first, so inserting into the same text
                    // does not disturb it.
                    text.insert(at, text.substr(random() % text.size(), random() % 64));
                    break;
            }
        }
        std::string error;
        if (parse_start_record(text, error)) {
            ++readable;
        } else {
            // The reason is not compared, only required: a refusal with an empty error would leave
            // the caller nothing to report.
            EXPECT_FALSE(error.empty());
        }
    }
    // If each mutant were refused, the rounds would never reach the code behind the JSON reader
    // with damaged values.
    EXPECT_GT(readable, 0);  // some mutants only touch texts or numbers

    std::string error;
    // Far too deep to follow with one level of recursion per bracket on an ordinary stack, so the
    // reader has to refuse it and not run out of stack.
    EXPECT_FALSE(parse_start_record(std::string(100000, '[') + std::string(100000, ']'), error));
    std::string deep = seed;
    // The searched text is 10 characters long, so the insertion lands right behind the opening
    // brace. The comma at the end separates the new member from the first existing one.
    deep.insert(deep.find("\"fields\":{") + 10,
                "\"x\":" + std::string(50, '[') + std::string(50, ']') + ",");
    EXPECT_TRUE(parse_start_record(deep, error)) << error;  // fields are copied unchanged
}

}  // namespace
}  // namespace trevn::manager
