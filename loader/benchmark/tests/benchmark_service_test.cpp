// trevn.benchmark over handles made here: what the service takes, what it refuses, in which
// order it checks, and what it writes to the log.
#include "loader/benchmark/benchmark_service.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "loader/benchmark/tests/fake_plugin.h"
#include "loader/tests/bad_memory.h"

namespace trevn {
namespace {

using test::FakePlugin;

// The service with its refusal lines collected as "[id] text".
struct ServiceWorld {
    // Declared before the service because the service's callback writes into it. Members are
    // destroyed in reverse order, so the list outlives the service that may still log.
    std::vector<std::string> lines;
    // The first argument arms the service. The callback captures this, so a ServiceWorld has to
    // stay where it was built: a copy or a move would leave the callback writing to the old
    // object. Constructing a service also makes it the one that the function table of the process
    // reaches.
    BenchmarkService service{true, [this](const TrevnPlugin* plugin, const std::string& text) {
                                 lines.push_back("[" + plugin->id + "] " + text);
                             }};
};

// The result points at the caller's text and does not copy it, so the name has to live until the
// declare call has returned.
TrevnBenchmarkField int_field(const char* name) {
    return {name, TREVN_BENCHMARK_INT, TREVN_BENCHMARK_UNIT_COUNT, nullptr, nullptr, 0};
}

// Declares during a simulated load.
TrevnResult declare(ServiceWorld& world, const FakePlugin& plugin,
                    const std::vector<TrevnBenchmarkField>& fields) {
    // The service accepts declarations only while the plugin counts as loading, so the flag is
    // raised just around the call. Tests that need a call outside the load use the service
    // directly. An empty list is passed as a null pointer with a count of 0, as a plugin with
    // nothing to declare may do.
    plugin.loading(true);
    const TrevnResult result =
        world.service.declare(plugin.handle(), fields.empty() ? nullptr : fields.data(),
                              static_cast<uint32_t>(fields.size()));
    // Lowered before returning, so that what a test does next happens after the load, as it would
    // for setters called later in a start.
    plugin.loading(false);
    return result;
}

// `count` int fields named <prefix>0, <prefix>1, ...
std::vector<TrevnBenchmarkField> many_fields(std::vector<std::string>& names,
                                             const std::string& prefix, int count) {
    // The names go into a vector owned by the caller because the fields only point at them; the
    // caller must keep it unchanged until the fields have been declared. All the strings are made
    // before the first c_str() is taken, since a vector that grows can move its strings and leave
    // such pointers dangling.
    names.clear();
    names.reserve(count);
    std::vector<TrevnBenchmarkField> fields;
    for (int i = 0; i < count; ++i) names.push_back(prefix + std::to_string(i));
    for (const std::string& name : names) fields.push_back(int_field(name.c_str()));
    return fields;
}

// Answers 0 both for a plugin that is no participant and for one without fields. A test that must
// tell these apart asks is_participant.
size_t field_count(const BenchmarkService& service, const TrevnPlugin* plugin) {
    for (const BenchmarkParticipant& participant : service.participants()) {
        if (participant.plugin == plugin) return participant.fields.size();
    }
    return 0;
}

// Separate from the field count because a participant may have no fields at all, after an empty or
// a refused declaration.
bool is_participant(const BenchmarkService& service, const TrevnPlugin* plugin) {
    for (const BenchmarkParticipant& participant : service.participants()) {
        if (participant.plugin == plugin) return true;
    }
    return false;
}

// A name is one part, or two parts joined by a single dot, of lower-case letters, digits and
// underscores. Neither part may be empty, and 64 characters is the last length that passes.
// Letters outside ASCII fail, as their UTF-8 bytes are not in the set.
TEST(BenchmarkService, TheNameRule) {
    struct Case {
        std::string text;
        bool passes;
    };
    const Case cases[] = {
        {"load_ms", true},
        {"cache.hits", true},
        {"a.b", true},
        {"a", true},
        {std::string(64, 'a'), true},
        {"", false},
        {"a.b.c", false},
        {".a", false},
        {"a.", false},
        {"A", false},
        {"Load", false},
        {"a-b", false},
        {"a b", false},
        {std::string(65, 'a'), false},
        {"\xC3\xA9", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_benchmark_name(c.text), c.passes) << c.text;
}

// The call is made twice because a refused declaration is logged each time, unlike the refusals of
// setters, which are logged once for each key. Being in the wrong phase also leaves no participant
// behind, while a refusal for a bad field does. A later declaration inside the load still works.
TEST(BenchmarkService, DeclareOnlyInsideTheLoadAndLogsEveryRefusal) {
    ServiceWorld world;
    FakePlugin plugin("alpha");
    const TrevnBenchmarkField field = int_field("files");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(world.service.declare(plugin.handle(), &field, 1), TREVN_ERROR_WRONG_PHASE);
    }
    const std::string line =
        "[alpha] trevn.benchmark declare refused: fields are declared inside trevn_plugin_load "
        "only";
    EXPECT_EQ(world.lines, (std::vector<std::string>{line, line}));
    EXPECT_FALSE(is_participant(world.service, plugin.handle()));
    EXPECT_EQ(declare(world, plugin, {field}), TREVN_OK);
    EXPECT_EQ(field_count(world.service, plugin.handle()), 1u);
}

// The module has its own handle and id but shares the plugin's record, and the loading state is
// found through that record. So raising it on the plugin opens the phase for the module as well,
// and lowering it closes it for both. The participant is listed under the module's id, not the
// plugin's.
TEST(BenchmarkService, AModuleDeclaresWhileItsPluginLoads) {
    ServiceWorld world;
    FakePlugin plugin("alpha");
    TrevnPlugin module;
    module.record = &plugin.record;
    module.id = "alpha.extra";
    // A handle is accepted only while it is registered as live. This one is a local made by hand,
    // so the test registers it and takes it out again before the object goes out of scope.
    make_handles_live({&module});
    const TrevnBenchmarkField field = int_field("files");
    plugin.loading(true);
    EXPECT_EQ(world.service.declare(&module, &field, 1), TREVN_OK);
    plugin.loading(false);
    EXPECT_EQ(world.service.declare(&module, &field, 1), TREVN_ERROR_WRONG_PHASE);
    make_handles_dead({&module});
    // Read after the handle was made dead: the participant stays listed, with its id still
    // readable.
    EXPECT_EQ(world.service.participants().at(0).id, "alpha.extra");
}

// A handle has to be looked up among the live ones before anything is read from it, otherwise the
// made-up address would fault. There is no line in the log because there is no plugin to name in
// it. The unknown handle must not become a participant either.
TEST(BenchmarkService, NullAndUnknownHandlesAnswerInvalidArgumentWithoutALine) {
    ServiceWorld world;
    // Never read through: not a handle of any plugin.
    auto* stranger = reinterpret_cast<TrevnPlugin*>(uintptr_t{0x10});
    const TrevnBenchmarkField field = int_field("files");
    for (TrevnPlugin* handle : {static_cast<TrevnPlugin*>(nullptr), stranger}) {
        EXPECT_EQ(world.service.declare(handle, &field, 1), TREVN_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(
            world.service.set_value(handle, "set_int", "files", TREVN_BENCHMARK_INT, int64_t{1}),
            TREVN_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(world.service.done(handle), TREVN_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(world.service.learning(handle, "warm"), TREVN_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(world.service.open_cost(handle, 1, 1.0), TREVN_ERROR_INVALID_ARGUMENT);
    }
    EXPECT_TRUE(world.lines.empty());
    EXPECT_TRUE(world.service.participants().empty());
}

// The limit counts the fields of earlier calls: 100 + 29 = 129 is refused, and 100 + 28 = 128 is
// just accepted. The count of 100 after the refusal shows that a call is taken whole or not at
// all, so the 28 fields that would still have fitted were not kept.
TEST(BenchmarkService, AtMost128FieldsOverAllCallsAndARefusedCallAddsNone) {
    ServiceWorld world;
    FakePlugin plugin("alpha");
    std::vector<std::string> first_names, more_names;
    ASSERT_EQ(declare(world, plugin, many_fields(first_names, "a", 100)), TREVN_OK);
    EXPECT_EQ(declare(world, plugin, many_fields(more_names, "b", 29)),
              TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(field_count(world.service, plugin.handle()), 100u);
    EXPECT_EQ(world.lines.back(), "[alpha] trevn.benchmark declare refused: more than 128 fields");
    EXPECT_EQ(declare(world, plugin, many_fields(more_names, "b", 28)), TREVN_OK);
    EXPECT_EQ(field_count(world.service, plugin.handle()), 128u);
}

TEST(BenchmarkService, RefusesBadDeclarationsWithTheirText) {
    // These arrays and strings are declared ahead of the table because its entries hold pointers
    // into them.
    const char* two[] = {"cold", "warm"};
    const char* twice[] = {"cold", "cold"};
    const char* bad_option[] = {"cold", "Warm"};
    const char* null_option[] = {"cold", nullptr};
    // The 33 options are all the same text, yet the expected refusal is about their number, so the
    // count is checked before the options are compared with each other.
    std::vector<const char*> thirty_three(33, "x");
    const std::string label80(80, 'l');
    const std::string label81(81, 'l');
    // One character too long. The expected line quotes only the first 64, so an overlong name
    // can't flood the log.
    const std::string name65(65, 'n');
    struct Case {
        TrevnBenchmarkField field;
        // 1 is the invalid-argument code; TREVN_OK marks a declaration that is taken.
        TrevnResult code;
        std::string text;  // after "declare refused: "
    };
    // Kinds and units are written as raw numbers so that values outside the known ones can be
    // tried too. Here 1 is int, 2 number, 3 enum and 4 flag, and unit 0 means none. The cases sit
    // on the limits: an 80-byte label passes and 81 bytes fail. Options need both a pointer and a
    // count for an enum, while for another kind a count alone is refused, even with a null
    // pointer.
    const Case cases[] = {
        {{"a.b", 1, 0, nullptr, nullptr, 0}, TREVN_OK, ""},
        {{"a.b.c", 1, 0, nullptr, nullptr, 0},
         1,
         "field name 'a.b.c' is not group.field or field of [a-z0-9_] (at most 64 characters)"},
        {{".a", 1, 0, nullptr, nullptr, 0},
         1,
         "field name '.a' is not group.field or field of [a-z0-9_] (at most 64 characters)"},
        {{"a.", 1, 0, nullptr, nullptr, 0},
         1,
         "field name 'a.' is not group.field or field of [a-z0-9_] (at most 64 characters)"},
        {{"A", 1, 0, nullptr, nullptr, 0},
         1,
         "field name 'A' is not group.field or field of [a-z0-9_] (at most 64 characters)"},
        {{"a-b", 1, 0, nullptr, nullptr, 0},
         1,
         "field name 'a-b' is not group.field or field of [a-z0-9_] (at most 64 characters)"},
        {{name65.c_str(), 1, 0, nullptr, nullptr, 0},
         1,
         "field name '" + std::string(64, 'n') +
             "' is not group.field or field of [a-z0-9_] (at most 64 characters)"},
        {{nullptr, 1, 0, nullptr, nullptr, 0},
         1,
         "field name '(null)' is not group.field or field of [a-z0-9_] (at most 64 characters)"},
        {{"k", 0, 0, nullptr, nullptr, 0}, 1, "field 'k' has an unknown kind 0"},
        {{"k", 0xFFFFFFFFu, 0, nullptr, nullptr, 0}, 1, "field 'k' has an unknown kind 4294967295"},
        {{"u", 1, 6, nullptr, nullptr, 0}, 1, "field 'u' has an unknown unit 6"},
        {{"f", 4, 5, nullptr, nullptr, 0}, 1, "field 'f': only int and number fields have a unit"},
        {{"e", 3, 1, nullptr, two, 2}, 1, "field 'e': only int and number fields have a unit"},
        {{"n", 2, 1, label80.c_str(), nullptr, 0}, TREVN_OK, ""},
        {{"n", 2, 1, label81.c_str(), nullptr, 0},
         1,
         "field 'n': the label is longer than 80 bytes or has control characters"},
        {{"n", 2, 1, "a\tb", nullptr, 0},
         1,
         "field 'n': the label is longer than 80 bytes or has control characters"},
        {{"n", 2, 1, "a\x7F", nullptr, 0},
         1,
         "field 'n': the label is longer than 80 bytes or has control characters"},
        {{"n", 2, 1, "\xC3\xA9t\xC3\xA9", nullptr, 0}, TREVN_OK, ""},
        {{"e", 3, 0, nullptr, nullptr, 0}, 1, "field 'e' needs 1 to 32 options"},
        {{"e", 3, 0, nullptr, two, 0}, 1, "field 'e' needs 1 to 32 options"},
        {{"e", 3, 0, nullptr, nullptr, 2}, 1, "field 'e' needs 1 to 32 options"},
        {{"e", 3, 0, nullptr, thirty_three.data(), 33}, 1, "field 'e' needs 1 to 32 options"},
        {{"e", 3, 0, nullptr, twice, 2}, 1, "field 'e': option 'cold' is listed twice"},
        {{"e", 3, 0, nullptr, bad_option, 2},
         1,
         "field 'e': option 'Warm' is not a name of [a-z0-9_]"},
        {{"e", 3, 0, nullptr, null_option, 2},
         1,
         "field 'e': option '(null)' is not a name of [a-z0-9_]"},
        {{"e", 3, 0, nullptr, two, 2}, TREVN_OK, ""},
        {{"i", 1, 0, nullptr, two, 2}, 1, "field 'i': only enum fields have options"},
        {{"i", 1, 0, nullptr, nullptr, 1}, 1, "field 'i': only enum fields have options"},
    };
    for (const Case& c : cases) {
        // A new world for each case, so that the same field name can be declared again and the
        // list holds the lines of this case alone.
        ServiceWorld world;
        FakePlugin plugin("alpha");
        EXPECT_EQ(declare(world, plugin, {c.field}), c.code) << c.text;
        if (c.code == TREVN_OK) {
            EXPECT_TRUE(world.lines.empty());
            EXPECT_EQ(field_count(world.service, plugin.handle()), 1u);
        } else {
            // The whole list is compared, not just its last entry: one bad declaration gives
            // exactly one line, the first rule it breaks.
            EXPECT_EQ(
                world.lines,
                (std::vector<std::string>{"[alpha] trevn.benchmark declare refused: " + c.text}));
            EXPECT_EQ(field_count(world.service, plugin.handle()), 0u);
        }
    }
}

// A repeated name is found both within one call and against fields from earlier calls. The second
// call succeeds because the refused first one kept no "a". In the third, "b" is new and valid but
// is dropped along with the repeated "a", so the count stays 1.
TEST(BenchmarkService, ANameTwiceAnswersAlreadyExists) {
    ServiceWorld world;
    FakePlugin plugin("alpha");
    EXPECT_EQ(declare(world, plugin, {int_field("a"), int_field("a")}), TREVN_ERROR_ALREADY_EXISTS);
    EXPECT_EQ(declare(world, plugin, {int_field("a")}), TREVN_OK);
    EXPECT_EQ(declare(world, plugin, {int_field("b"), int_field("a")}), TREVN_ERROR_ALREADY_EXISTS);
    EXPECT_EQ(world.lines.back(),
              "[alpha] trevn.benchmark declare refused: field 'a' is declared twice");
    EXPECT_EQ(field_count(world.service, plugin.handle()), 1u);
}

// A plugin that tried to declare inside its load takes part even if its fields were wrong, and so
// its done() is accepted instead of being answered with not declared. The bad field comes last,
// after two good ones, to show that those are not kept.
TEST(BenchmarkService, ARefusedDeclarationStillMakesAParticipant) {
    ServiceWorld world;
    FakePlugin plugin("alpha");
    TrevnBenchmarkField third = int_field("c");
    third.unit = 9;
    EXPECT_EQ(declare(world, plugin, {int_field("a"), int_field("b"), third}),
              TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(world.service.done(plugin.handle()), TREVN_OK);
    ASSERT_EQ(world.service.participants().size(), 1u);
    EXPECT_TRUE(world.service.participants()[0].fields.empty());
    // A declaration of nothing makes one too.
    FakePlugin other("beta");
    EXPECT_EQ(declare(world, other, {}), TREVN_OK);
    EXPECT_TRUE(is_participant(world.service, other.handle()));
}

// One participant with a field of every kind.
struct Declared : ServiceWorld {
    // Fixtures built on this struct keep the plugin and its option texts for as long as the test
    // runs, so calls after the constructor can go on using the same handle.
    FakePlugin plugin{"alpha"};
    const char* options[2] = {"cold", "warm"};
    // The order of the fields matters to the tests, which read values by index: files is 0,
    // load.ms 1, cache 2, used 3 and spare 4. The kinds are int, number, enum, flag and number.
    Declared() {
        EXPECT_EQ(declare(*this, plugin,
                          {{"files", 1, 2, nullptr, nullptr, 0},
                           {"load.ms", 2, 1, "Load time", nullptr, 0},
                           {"cache", 3, 0, nullptr, options, 2},
                           {"used", 4, 0, nullptr, nullptr, 0},
                           {"spare", 2, 0, nullptr, nullptr, 0}}),
                  TREVN_OK);
    }
    // Calls the service directly with the kind stated by hand, where the function table has one
    // entry for each kind. The kind and the type held in value must agree, as they would coming
    // from the table: int64_t for 1, double for 2, text for 3 and int32_t for 4.
    TrevnResult set(const char* operation, const char* field, uint32_t kind, BenchmarkInput value) {
        return service.set_value(plugin.handle(), operation, field, kind, value);
    }
    // Returned by value, so it is a snapshot: call it again after a setter to see the change.
    BenchmarkParticipant participant() const { return service.participants().at(0); }
};

// Setting a field again replaces its value, so 42 remains and not -5. An option is stored as its
// index, "warm" being 1 of cold and warm, and a flag takes any number other than 0 as true, here
// 2. Accepted calls write nothing to the log.
TEST(BenchmarkService, SettersStoreValuesOfTheirKind) {
    Declared world;
    EXPECT_EQ(world.set("set_int", "files", 1, int64_t{-5}), TREVN_OK);
    EXPECT_EQ(world.set("set_int", "files", 1, int64_t{42}), TREVN_OK);
    EXPECT_EQ(world.set("set_number", "load.ms", 2, 12.5), TREVN_OK);
    EXPECT_EQ(world.set("set_enum", "cache", 3, "warm"), TREVN_OK);
    EXPECT_EQ(world.set("set_flag", "used", 4, int32_t{2}), TREVN_OK);
    const BenchmarkParticipant participant = world.participant();
    EXPECT_EQ(std::get<int64_t>(participant.values[0]), 42);
    EXPECT_EQ(std::get<double>(participant.values[1]), 12.5);
    EXPECT_EQ(std::get<uint32_t>(participant.values[2]), 1u);
    EXPECT_TRUE(std::get<bool>(participant.values[3]));
    EXPECT_TRUE(world.lines.empty());
}

// The checks run in the order name given, field known, kind right, value acceptable, and the first
// failure decides the code. A line is written once for each combination of operation, field and
// code, so a plugin that repeats a bad call every frame does not fill the log.
TEST(BenchmarkService, SettersCheckInOrderAndLogOncePerKey) {
    Declared world;
    FakePlugin stranger("beta");
    struct Case {
        const char* operation;
        const char* field;
        uint32_t kind;
        BenchmarkInput value;
        TrevnResult code;
        std::string line;  // after "[alpha] trevn.benchmark "
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // The order of the rows matters, since a row with an empty line relies on an earlier one
    // having used up its key. The null option has the same operation, field and code as 'hot'
    // before it and stays silent although its text would differ. The control character in the last
    // field name is shown as a question mark, which keeps the log line readable.
    const Case cases[] = {
        {"set_int", nullptr, 1, int64_t{1}, 1, "set_int refused: no field name"},
        {"set_int", "nope", 1, int64_t{1}, 2, "set_int nope refused: no such field"},
        {"set_int", "load.ms", 1, int64_t{1}, 3, "set_int load.ms refused: the field is a number"},
        {"set_number", "files", 2, 1.0, 3, "set_number files refused: the field is an int"},
        {"set_flag", "cache", 4, int32_t{1}, 3, "set_flag cache refused: the field is an enum"},
        {"set_enum", "used", 3, "warm", 3, "set_enum used refused: the field is a flag"},
        {"set_number", "load.ms", 2, nan, 1,
         "set_number load.ms refused: NaN and infinity are not numbers here"},
        {"set_number", "load.ms", 2, -infinity, 1, ""},  // the same key: no second line
        {"set_enum", "cache", 3, "hot", 1,
         "set_enum cache refused: 'hot' is not one of its options"},
        {"set_enum", "cache", 3, static_cast<const char*>(nullptr), 1, ""},
        {"set_enum", "n\x01x", 3, "warm", 2, "set_enum n?x refused: no such field"},
    };
    for (const Case& c : cases) {
        // Counted before the call so that a silent repeat and a new line can be told apart;
        // checking just the last line would miss a duplicate.
        const size_t before = world.lines.size();
        EXPECT_EQ(world.set(c.operation, c.field, c.kind, c.value), c.code) << c.line;
        if (c.line.empty()) {
            EXPECT_EQ(world.lines.size(), before) << c.operation;
        } else {
            ASSERT_EQ(world.lines.size(), before + 1) << c.line;
            EXPECT_EQ(world.lines.back(), "[alpha] trevn.benchmark " + c.line);
        }
    }
    // Nothing was stored by a refusal.
    for (const BenchmarkValue& value : world.participant().values) {
        // Values exist from the declaration on, so an unset one is std::monostate and not missing.
        EXPECT_TRUE(std::holds_alternative<std::monostate>(value));
    }
    // The same refusal on another field is written again.
    EXPECT_EQ(world.set("set_number", "spare", 2, nan), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(world.lines.back(),
              "[alpha] trevn.benchmark set_number spare refused: NaN and infinity are not numbers "
              "here");

    // A plugin that never declared: 2 from everything, one line each.
    const size_t before = world.lines.size();
    EXPECT_EQ(world.service.set_value(stranger.handle(), "set_int", "files", 1, int64_t{1}),
              TREVN_ERROR_NOT_DECLARED);
    EXPECT_EQ(world.service.done(stranger.handle()), TREVN_ERROR_NOT_DECLARED);
    EXPECT_EQ(world.service.done(stranger.handle()), TREVN_ERROR_NOT_DECLARED);
    EXPECT_EQ(world.service.learning(stranger.handle(), "cache_build"), TREVN_ERROR_NOT_DECLARED);
    EXPECT_EQ(world.service.open_cost(stranger.handle(), 1, 1.0), TREVN_ERROR_NOT_DECLARED);
    const std::string no = " refused: the plugin declared no benchmark fields in trevn_plugin_load";
    EXPECT_EQ(
        std::vector<std::string>(world.lines.begin() + before, world.lines.end()),
        (std::vector<std::string>{
            "[beta] trevn.benchmark set_int files" + no, "[beta] trevn.benchmark done" + no,
            "[beta] trevn.benchmark learning" + no, "[beta] trevn.benchmark open_cost" + no}));
}

// done() ends a plugin's reporting: later values are refused, so what was reported before it stays
// as it was. Calling it again is harmless and writes no line.
TEST(BenchmarkService, AfterDoneOnlyDoneIsAccepted) {
    Declared world;
    EXPECT_EQ(world.service.learning(world.plugin.handle(), "cache_build"), TREVN_OK);
    EXPECT_EQ(world.service.done(world.plugin.handle()), TREVN_OK);
    EXPECT_EQ(world.service.done(world.plugin.handle()), TREVN_OK);
    // The field exists and the kind fits, so the finished state is what refuses this one.
    EXPECT_EQ(world.set("set_int", "files", 1, int64_t{1}), TREVN_ERROR_WRONG_PHASE);
    // The lookup comes first: an unknown field is still "no such field", a wrong kind 3.
    EXPECT_EQ(world.set("set_int", "nope", 1, int64_t{1}), TREVN_ERROR_NOT_DECLARED);
    EXPECT_EQ(world.set("set_int", "used", 1, int64_t{1}), TREVN_ERROR_WRONG_KIND);
    // "again" would be a valid reason, so the refusal can come only from the earlier done(), and
    // the first reason must survive it.
    EXPECT_EQ(world.service.learning(world.plugin.handle(), "again"), TREVN_ERROR_WRONG_PHASE);
    EXPECT_EQ(world.service.open_cost(world.plugin.handle(), 1, 1.0), TREVN_ERROR_WRONG_PHASE);
    EXPECT_EQ(world.lines,
              (std::vector<std::string>{
                  "[alpha] trevn.benchmark set_int files refused: the plugin already called done()",
                  "[alpha] trevn.benchmark set_int nope refused: no such field",
                  "[alpha] trevn.benchmark set_int used refused: the field is a flag",
                  "[alpha] trevn.benchmark learning refused: the plugin already called done()",
                  "[alpha] trevn.benchmark open_cost refused: the plugin already called done()"}));
    const BenchmarkParticipant participant = world.participant();
    EXPECT_TRUE(participant.done);
    EXPECT_EQ(participant.learning, "cache_build");
}

// These two operations have no field, so the key is just the operation and the code. The null
// reason after 'Cache' and the two bad costs after -1.0 are therefore refused without a line.
TEST(BenchmarkService, LearningAndOpenCostCheckTheirArguments) {
    Declared world;
    const double infinity = std::numeric_limits<double>::infinity();
    // Each refusal once per operation and code, with the text of the first.
    EXPECT_EQ(world.service.learning(world.plugin.handle(), "Cache"), 1);
    EXPECT_EQ(world.service.learning(world.plugin.handle(), nullptr), 1);
    EXPECT_EQ(world.service.open_cost(world.plugin.handle(), 3, -1.0), 1);
    EXPECT_EQ(world.service.open_cost(world.plugin.handle(), 3, infinity), 1);
    EXPECT_EQ(world.service.open_cost(world.plugin.handle(), 3, std::nan("")), 1);
    EXPECT_EQ(world.lines,
              (std::vector<std::string>{
                  "[alpha] trevn.benchmark learning refused: the reason 'Cache' is not a name of "
                  "[a-z0-9_]",
                  "[alpha] trevn.benchmark open_cost refused: ms must be a finite number >= 0"}));
    EXPECT_FALSE(world.participant().open_cost.has_value());
    // Negative zero is not less than 0 and so passes the check. The sign test below shows that it
    // is stored as given.
    EXPECT_EQ(world.service.open_cost(world.plugin.handle(), 7, -0.0), TREVN_OK);
    EXPECT_EQ(world.service.learning(world.plugin.handle(), "cache_build"), TREVN_OK);
    const BenchmarkParticipant participant = world.participant();
    ASSERT_TRUE(participant.open_cost.has_value());
    EXPECT_EQ(participant.open_cost->files, 7u);
    EXPECT_TRUE(std::signbit(participant.open_cost->ms));
    EXPECT_EQ(participant.learning, "cache_build");
}

// Every pointer a plugin passes reaches the service through a copy made under the guard: one
// that cannot be read (a freed page, a page without access, a text that runs into one within
// the bytes the checks look at) is refused with 1 and a line that says so, nothing faults,
// nothing is recorded, and the service's lock is free afterwards.
TEST(BenchmarkService, BadPointersInEverySlotAreRefusedWithoutAFault) {
    // Building the world makes its service the current one, so the calls below can go through the
    // function table, the way a plugin would come in, and their refusals still land in
    // world.lines.
    ServiceWorld world;
    FakePlugin plugin("alpha");
    TrevnPlugin* self = plugin.handle();
    const TrevnBenchmarkApi* api = benchmark_api_table();
    const char* modes[] = {"cold", "warm"};
    // Declared first so that the setter cases get past the plugin check, and so that "mode" is a
    // real enum when its unreadable option is tried.
    const TrevnBenchmarkField good[] = {int_field("files"),
                                        {"mode", TREVN_BENCHMARK_ENUM, 0, "Mode", modes, 2}};
    // Stays raised until the table has been worked through. Otherwise the declare cases would be
    // refused for their phase before a pointer was looked at.
    plugin.loading(true);
    ASSERT_EQ(api->declare(self, good, 2), TREVN_OK);

    test::BadMemory bad;
    const char* freed = bad.freed_text();
    // Ten bytes can be read before the page without access begins. The limits of 64 for a name and
    // 80 for a label reach past that, so a check has to run into the bad page to find the end of
    // the text.
    const char* short_run = bad.runs_out_after(10);
    const char* no_access = reinterpret_cast<const char*>(bad.no_access);
    // A readable array whose second entry is the bad one, so reading the array itself isn't enough
    // of a check.
    const char* freed_option[] = {"cold", freed};
    const auto* freed_fields = reinterpret_cast<const TrevnBenchmarkField*>(bad.freed);
    // The array's second entry lies on the page without access.
    const auto* half_fields = reinterpret_cast<const TrevnBenchmarkField*>(
        bad.runs_out_after(sizeof(TrevnBenchmarkField)));
    const auto* freed_options = reinterpret_cast<const char* const*>(bad.freed);
    // Takes the field by value, which gives the service a readable structure: the pointer inside
    // it is then the one bad thing in the call.
    const auto one = [&](TrevnBenchmarkField field) { return api->declare(self, &field, 1); };
    const std::string name_rule =
        "' is not group.field or field of [a-z0-9_] (at most 64 characters)";
    struct Case {
        std::string what;
        // Each call is wrapped so that it runs inside the loop, between the count of lines before
        // and after, and not while the table is being built.
        std::function<TrevnResult()> call;
        std::string line;  // after "[alpha] trevn.benchmark "
    };
    // Each row expects a new line, which for setters and learning works only because no two rows
    // share an operation, field and code. The two set_enum rows differ in the field: the first has
    // no readable name and the second names "mode". Another row that repeated a key would be
    // refused silently and fail the count. Declare rows are free of this, as those refusals are
    // logged every time.
    const Case cases[] = {
        {"declare, fields freed", [&] { return api->declare(self, freed_fields, 3); },
         "declare refused: field name '(unreadable)" + name_rule},
        {"declare, fields into no access", [&] { return api->declare(self, half_fields, 2); },
         "declare refused: field name '(unreadable)" + name_rule},
        {"declare, name freed",
         [&] {
             return one({freed, 1, 0, nullptr, nullptr, 0});
         },
         "declare refused: field name '(unreadable)" + name_rule},
        {"declare, name into no access",
         [&] {
             return one({short_run, 1, 0, nullptr, nullptr, 0});
         },
         "declare refused: field name '(unreadable)" + name_rule},
        {"declare, label freed",
         [&] {
             return one({"slow", 2, 1, freed, nullptr, 0});
         },
         "declare refused: field 'slow': the label cannot be read"},
        {"declare, label into no access",
         [&] {
             return one({"slow", 2, 1, short_run, nullptr, 0});
         },
         "declare refused: field 'slow': the label cannot be read"},
        {"declare, options freed",
         [&] {
             return one({"speed", 3, 0, nullptr, freed_options, 2});
         },
         "declare refused: field 'speed': option '(unreadable)' is not a name of [a-z0-9_]"},
        {"declare, an option freed",
         [&] {
             return one({"speed", 3, 0, nullptr, freed_option, 2});
         },
         "declare refused: field 'speed': option '(unreadable)' is not a name of [a-z0-9_]"},
        {"set_int, field", [&] { return api->set_int(self, freed, 1); },
         "set_int refused: the field name cannot be read"},
        {"set_number, field", [&] { return api->set_number(self, short_run, 1.0); },
         "set_number refused: the field name cannot be read"},
        {"set_enum, field", [&] { return api->set_enum(self, no_access, "cold"); },
         "set_enum refused: the field name cannot be read"},
        {"set_enum, option", [&] { return api->set_enum(self, "mode", short_run); },
         "set_enum mode refused: '(unreadable)' is not one of its options"},
        {"set_flag, field", [&] { return api->set_flag(self, freed, 1); },
         "set_flag refused: the field name cannot be read"},
        {"learning, reason", [&] { return api->learning(self, freed); },
         "learning refused: the reason '(unreadable)' is not a name of [a-z0-9_]"},
    };
    for (const Case& c : cases) {
        const size_t before = world.lines.size();
        EXPECT_EQ(c.call(), TREVN_ERROR_INVALID_ARGUMENT) << c.what;
        ASSERT_EQ(world.lines.size(), before + 1) << c.what;
        EXPECT_EQ(world.lines.back(), "[alpha] trevn.benchmark " + c.line) << c.what;
    }
    plugin.loading(false);
    // Made from another thread because a lock left held by this one could go unnoticed here if it
    // allowed its owner in again. From a second thread the calls would hang, and so would the
    // join.
    std::thread([&] {
        EXPECT_EQ(api->set_enum(self, "mode", "warm"), TREVN_OK);
        EXPECT_EQ(api->learning(self, "cold_cache"), TREVN_OK);
    }).join();
    const BenchmarkParticipant participant = world.service.participants().at(0);
    // Still the two fields from the start: none of the refused declarations added one. "files" was
    // never set, and "mode" holds 1, the index of "warm".
    ASSERT_EQ(participant.fields.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(participant.values[0]));
    EXPECT_EQ(participant.values[1], BenchmarkValue(uint32_t{1}));
    EXPECT_EQ(participant.learning, "cold_cache");
}

// The middle one of three is dropped, so a removal that swapped in the last entry or took the
// wrong one would show in the order. Afterwards the plugin counts as one that never declared,
// although its handle is still live.
TEST(BenchmarkService, ADroppedParticipantIsGoneAndTheOthersKeepTheirOrder) {
    ServiceWorld world;
    FakePlugin a("a"), b("b"), c("c");
    for (const FakePlugin* plugin : {&a, &b, &c}) ASSERT_EQ(declare(world, *plugin, {}), TREVN_OK);
    world.service.drop_participant(b.handle());
    const std::vector<BenchmarkParticipant> left = world.service.participants();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].id, "a");
    EXPECT_EQ(left[1].id, "c");
    EXPECT_EQ(world.service.done(b.handle()), TREVN_ERROR_NOT_DECLARED);
}

// The table is a fixed set of functions without a service of their own, so each call looks up the
// current service. The test follows that lookup through one service, a second one that replaces
// it, and none at all.
TEST(BenchmarkService, TheTableReachesTheServiceOfTheProcess) {
    const TrevnBenchmarkApi* api = benchmark_api_table();
    // An assertion and not an expectation, since a table of another size would make the calls
    // below meaningless.
    ASSERT_EQ(api->size, 80u);
    FakePlugin plugin("alpha");
    // Not armed, and with an empty refusal log. The wrong-kind calls further down are refused all
    // the same, so the service has to manage without a receiver for its lines.
    auto first = std::make_unique<BenchmarkService>(false, BenchmarkRefusalLog{});
    EXPECT_EQ(benchmark_service(), first.get());
    EXPECT_EQ(api->armed(plugin.handle()), 0);
    const TrevnBenchmarkField field = int_field("files");
    plugin.loading(true);
    EXPECT_EQ(api->declare(plugin.handle(), &field, 1), TREVN_OK);
    plugin.loading(false);
    EXPECT_EQ(api->set_int(plugin.handle(), "files", 3), TREVN_OK);
    // The field is an int, so each of the other three setters has to pass on its own kind for the
    // service to notice. "x" is no option of anything, but the kind is checked first.
    EXPECT_EQ(api->set_flag(plugin.handle(), "files", 1), TREVN_ERROR_WRONG_KIND);
    EXPECT_EQ(api->set_number(plugin.handle(), "files", 1.0), TREVN_ERROR_WRONG_KIND);
    EXPECT_EQ(api->set_enum(plugin.handle(), "files", "x"), TREVN_ERROR_WRONG_KIND);
    EXPECT_EQ(api->open_cost(plugin.handle(), 1, 0.5), TREVN_OK);
    EXPECT_EQ(api->learning(plugin.handle(), "warm_up"), TREVN_OK);
    EXPECT_EQ(api->done(plugin.handle()), TREVN_OK);
    EXPECT_TRUE(first->participants().at(0).done);

    // A newer service takes over; the older one going does not take it away.
    auto second = std::make_unique<BenchmarkService>(true, BenchmarkRefusalLog{});
    // Being armed belongs to the start and not to a plugin, so the answer is the same without a
    // handle.
    EXPECT_EQ(api->armed(nullptr), 1);
    // The destructor may clear the current service only if that is still the object being
    // destroyed. Clearing it without the check would cut the plugins off from the second service.
    first.reset();
    EXPECT_EQ(benchmark_service(), second.get());
    second.reset();
    EXPECT_EQ(benchmark_service(), nullptr);
    // With no service left, armed() has no error code to give and answers 0, as in an ordinary
    // start. done() can report the failure and answers with the internal error, even though the
    // handle is live.
    EXPECT_EQ(api->armed(plugin.handle()), 0);
    EXPECT_EQ(api->done(plugin.handle()), TREVN_ERROR_INTERNAL);
}

}  // namespace
}  // namespace trevn
