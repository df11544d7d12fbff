/*
 * Runs check_command and run_command against FakeBackend, an in-memory game that names each
 * command it builds and records what became of it. A Request carries the command record and its
 * unit references; the CommandRun fixture holds the backend, the per-frame budget and a result
 * preset to 99, so that a count nobody wrote stays visible. The tests pin down which check answers
 * first, the limits, the counts in the result and who has to destroy a command once it is built.
 * Bare numbers in the case tables are TrevnResult values.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "commands.h"

namespace trevn_game {
namespace {

// FakeBackend ignores the caller it is given, so a made-up non-null value is enough.
TrevnPlugin* const kCaller = reinterpret_cast<TrevnPlugin*>(0x2000);

// A backend whose game is a few maps; it records what was built, posted and destroyed.
class FakeBackend : public CommandBackend {
public:
    // The defaults describe a game in which commands go through, so a test changes just the
    // condition it is about.
    bool known = true, gameplay = true, suspended = false, session = true, joining = false;
    std::map<uint32_t, bool> supported;
    uint64_t frame = 1;
    std::map<uint64_t, ResolvedUnit> units;  // the player's, tag "SWE"
    // Counts lookups, so a test can show that a request was refused before a unit was resolved.
    int finds = 0;
    OptionState option{reinterpret_cast<void*>(0x50), true, true, true};
    bool postable = true;
    int32_t speed = 3;
    bool speed_known = true, may_change = true;
    int fail_build_at = -1;  // the build (from 0) that answers null
    bool post_answer = true, valid_answer = true;
    int32_t provinces = 100;
    std::vector<std::string> built, posted, destroyed, selected;
    // The backend call that faults ("build", "post", "destroy", "option", "valid", "toggle"):
    // the game took a faulting post's command; any fault switches the backend off.
    std::string faulting;
    bool off = false;
    std::vector<std::string> taken;

    // Trips for the one call named in faulting. Clearing faulting later does not reset off, so the
    // backend stays switched off.
    bool faults(const char* call) {
        if (faulting != call) return false;
        off = true;
        return true;
    }

    bool caller_flags(TrevnPlugin*, bool* g, bool* s) override {
        *g = gameplay;
        *s = suspended;
        return known;
    }
    // A type missing from the map counts as supported; a test adds an entry to turn one off.
    bool supports(uint32_t type) override {
        const auto it = supported.find(type);
        return it == supported.end() || it->second;
    }
    bool open_session() override { return session; }
    bool hotjoin() override { return joining; }
    uint64_t frame_count() override { return frame; }
    // The tag is upper-cased before the comparison, so "swe" and "SWE" reach the same unit.
    // ref->kind is not looked at here, so a refusal over the kind has to come from the code under
    // test.
    TrevnResult find_unit(const TrevnGameUnitRef* ref, ResolvedUnit* out) override {
        ++finds;
        char tag[3];
        for (int i = 0; i < 3; ++i) tag[i] = static_cast<char>(std::toupper(ref->tag[i]));
        if (std::memcmp(tag, "SWE", 3) != 0) return TREVN_ERROR_NOT_FOUND;
        const auto it = units.find(ref->unit);
        if (it == units.end()) return TREVN_ERROR_NOT_FOUND;
        *out = it->second;
        return TREVN_OK;
    }
    // The handle is the command's index in built plus 1, which keeps the first one from being
    // null. A failed build adds nothing to built, so the next build gets the same index.
    void* build(std::string what) {
        const int index = static_cast<int>(built.size());
        if (index == fail_build_at || faults("build")) return nullptr;
        built.push_back(what);
        return reinterpret_cast<void*>(static_cast<uintptr_t>(index + 1));
    }
    static std::string n(int64_t v) { return std::to_string(v); }
    void* make_drill(const ResolvedUnit* u) override { return build("drill " + n(u->id)); }
    void* make_split(const ResolvedUnit* u, int32_t c) override {
        return build("split " + n(u->id) + " " + n(c));
    }
    void* make_merge(const std::vector<ResolvedUnit>& list) override {
        return build("merge " + n(static_cast<int64_t>(list.size())));
    }
    // Takes the 1 off again. A null handle wraps to a huge index and at() throws, so posting or
    // destroying null cannot pass unnoticed.
    std::string name(void* command) { return built.at(reinterpret_cast<uintptr_t>(command) - 1); }
    // Answers false both for a refusal and for a fault; switched_off() tells the two apart. A
    // refused command still belongs to the caller, who must destroy it.
    bool post(void* command) override {
        if (faults("post")) {
            taken.push_back(name(command));
            return false;
        }
        if (post_answer) posted.push_back(name(command));
        return post_answer;
    }
    void destroy_command(void* command) override {
        if (!faults("destroy")) destroyed.push_back(name(command));
    }
    // Entry 7 is the one pending event this game knows.
    TrevnResult find_option(uint32_t pending, int32_t, OptionState* out) override {
        if (pending != 7) return TREVN_ERROR_NOT_FOUND;
        *out = option;
        return TREVN_OK;
    }
    bool can_post() override { return postable; }
    void select_option(const OptionState*, int32_t o) override {
        if (!faults("option")) selected.push_back("option " + n(o));
    }
    bool speed_state(int32_t* s, bool* m) override {
        *s = speed;
        *m = may_change;
        return speed_known;
    }
    void* make_speed(bool up) override { return build(up ? "up" : "down"); }
    void* make_explore(const ResolvedUnit* u, uint32_t mission, int32_t target) override {
        return build("explore " + n(u->id) + " " + n(mission) + " " + n(target));
    }
    void* make_move(const ResolvedUnit* u, int32_t p, bool clear) override {
        return build("move " + n(u->id) + " " + n(p) + (clear ? " new" : " append"));
    }
    // A fault answers false as well, and must not be counted as a move the game rejected.
    bool command_valid(void*) override { return !faults("valid") && valid_answer; }
    // With 100 provinces the valid ids are 1 to 99. Id 99 passes here but has no area below, so a
    // test can reach the NOT_FOUND of province_area itself.
    bool province_valid(int32_t p) override { return p > 0 && p < provinces; }
    TrevnResult province_area(int32_t p, void** area) override {
        if (p == 99) return TREVN_ERROR_NOT_FOUND;
        *area = reinterpret_cast<void*>(0x77);
        return TREVN_OK;
    }
    // A toggle has no command handle to post or destroy, so its record goes straight to built and
    // its answer follows post_answer.
    bool toggle_area(uint32_t type, const ResolvedUnit* u, void*) override {
        if (faults("toggle")) return false;
        built.push_back("area " + n(type) + " " + n(u->id));
        return post_answer;
    }
    // One switch stands for the whole backend; the type asked about is ignored.
    bool switched_off(uint32_t) override { return off; }
};

// The pointer is derived from the id so that it is non-null and different for each unit: id 2
// gives 0x200. Mission type 15 also marks the unit as drilling.
ResolvedUnit army(uint64_t id, int32_t location = 5, int32_t regiments = 4, int32_t mission = 0) {
    ResolvedUnit unit;
    unit.unit = reinterpret_cast<void*>(id * 0x100);
    unit.id = id;
    unit.location = location;
    unit.regiments = regiments;
    unit.mission_type = mission;
    unit.drilling = mission == 15;
    return unit;
}

// Copies three characters of the tag and no NUL, so `tag` must have at least three.
TrevnGameUnitRef ref(uint64_t id, const char* tag = "SWE", uint32_t kind = 0) {
    TrevnGameUnitRef r{};
    r.unit = id;
    std::memcpy(r.tag, tag, 3);
    r.kind = kind;
    return r;
}

// Keeps the references alive next to the record that points at them. Moving a Request keeps
// command.units valid, because a moved vector hands over its buffer; a copy would still point into
// the original's refs.
struct Request {
    std::vector<TrevnGameUnitRef> refs;
    TrevnGameCommand command{};
    explicit Request(uint32_t type, std::vector<TrevnGameUnitRef> list = {})
        : refs(std::move(list)) {
        command.size = sizeof command;
        command.type = type;
        command.unit_count = static_cast<uint32_t>(refs.size());
        command.units = refs.empty() ? nullptr : refs.data();
    }
};

class CommandRun : public ::testing::Test {
protected:
    FakeBackend backend;
    CommandBudget budget;
    TrevnGameCommandResult result{sizeof result, 99, 99, 99};

    void SetUp() override {
        // The budget test needs ids up to 320, more than the other tests use.
        for (uint64_t id = 1; id <= 400; ++id) backend.units[id] = army(id);
    }
    TrevnResult run(const Request& request) {
        return run_command(budget, backend, kCaller, &request.command, &result);
    }
    // Also checks that size still holds what the caller put there, as only the counts are outputs.
    void expect_counts(uint32_t posted, uint32_t skipped, uint32_t refused) {
        EXPECT_EQ(result.size, sizeof result);
        EXPECT_EQ(result.posted, posted);
        EXPECT_EQ(result.skipped, skipped);
        EXPECT_EQ(result.refused, refused);
    }
};

// Each case starts from a valid request for one unit, with type 1, and spoils it. Where two things
// are wrong, the expected answer shows which check comes first. No case may look up a unit, since
// check_command has to answer from the record and the game's state alone.
TEST_F(CommandRun, ChecksComeInTheirOrder) {
    struct Case {
        const char* name;
        std::function<void(FakeBackend&, TrevnGameCommand&, TrevnGameCommandResult&)> arrange;
        TrevnResult expected;
    };
    const Case cases[] = {
        {"size below 24", [](auto&, auto& c, auto&) { c.size = 23; }, 1},
        {"result size below 4", [](auto&, auto&, auto& r) { r.size = 3; }, 1},
        {"caller unknown", [](auto& b, auto&, auto&) { b.known = false; }, 9},
        {"not gameplay, before a bad type",
         [](auto& b, auto& c, auto&) {
             // Type 0 alone answers 1 in a later case; the 9 here shows that the caller's state is
             // checked before the type.
             b.gameplay = false;
             c.type = 0;
         },
         9},
        {"suspended, before a bad type",
         [](auto& b, auto& c, auto&) {
             b.suspended = true;
             c.type = 10;
         },
         13},
        {"type 0", [](auto&, auto& c, auto&) { c.type = 0; }, 1},
        {"drill flags 2", [](auto&, auto& c, auto&) { c.flags = 2; }, 1},
        {"merge flags 1",
         [](auto&, auto& c, auto&) {
             c.type = 2;
             c.flags = 1;
         },
         1},
        {"event option with units", [](auto&, auto& c, auto&) { c.type = 4; }, 1},
        {"speed 0",
         [](auto&, auto& c, auto&) {
             c.type = 5;
             c.unit_count = 0;
             c.units = nullptr;
             c.speed = 0;
         },
         1},
        {"speed 6",
         [](auto&, auto& c, auto&) {
             c.type = 5;
             c.unit_count = 0;
             c.units = nullptr;
             c.speed = 6;
         },
         1},
        {"speed in a record of 32 bytes",
         [](auto&, auto& c, auto&) {
             c.type = 5;
             c.unit_count = 0;
             c.units = nullptr;
             c.speed = 3;
             // Speed 3 is in range, so it is the record size that is refused.
             c.size = 32;
         },
         1},
        {"explore mission 2",
         [](auto&, auto& c, auto&) {
             c.type = 6;
             c.mission = 2;
         },
         1},
        {"move to province 0",
         [](auto&, auto& c, auto&) {
             c.type = 7;
             c.province = 0;
         },
         1},
        {"move flags 1",
         [](auto&, auto& c, auto&) {
             c.type = 7;
             c.province = 3;
             c.flags = 1;
         },
         1},
        {"move in 40 bytes",
         [](auto&, auto& c, auto&) {
             c.type = 7;
             c.province = 3;
             // Province 3 alone would do; a move needs a record of more than 40 bytes.
             c.size = 40;
         },
         1},
        {"area at province -1",
         [](auto&, auto& c, auto&) {
             c.type = 8;
             c.province = -1;
         },
         1},
        {"unsupported", [](auto& b, auto&, auto&) { b.supported[1] = false; }, 2},
        {"no session", [](auto& b, auto&, auto&) { b.session = false; }, 8},
        {"a player joining", [](auto& b, auto&, auto&) { b.joining = true; }, 8},
        {"no units", [](auto&, auto& c, auto&) { c.unit_count = 0; }, 1},
        {"a null unit pointer", [](auto&, auto& c, auto&) { c.units = nullptr; }, 1},
        {"65 units", [](auto&, auto& c, auto&) { c.unit_count = 65; }, 14},
    };
    // The same reference 65 times is good enough here: duplicates come to light when units are
    // resolved, and these checks stop before that.
    std::vector<TrevnGameUnitRef> refs(65, ref(1));
    for (const Case& test : cases) {
        FakeBackend b;
        TrevnGameCommand c{};
        c.size = sizeof c;
        c.type = 1;
        c.unit_count = 1;
        c.units = refs.data();
        TrevnGameCommandResult r{sizeof r, 0, 0, 0};
        test.arrange(b, c, r);
        EXPECT_EQ(check_command(b, kCaller, &c, &r), test.expected) << test.name;
        EXPECT_EQ(b.finds, 0) << test.name;
    }
    FakeBackend b;
    EXPECT_EQ(check_command(b, kCaller, nullptr, nullptr), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(run_command(budget, b, kCaller, nullptr, nullptr), TREVN_ERROR_INVALID_ARGUMENT);
}

TEST_F(CommandRun, TheBudgetHolds256CommandsAFrame) {
    // At most 64 units a request: four full drill requests reach 256 exactly.
    std::vector<Request> requests;
    // id % 64 + 1 runs over 1 to 64 once, so request r names 64 different units: r = 0 takes 1 to
    // 64 and r = 4 takes 257 to 320. A repeated unit would be refused as a duplicate before the
    // budget counted.
    for (uint64_t r = 0; r < 5; ++r) {
        std::vector<TrevnGameUnitRef> refs;
        for (uint64_t id = 1; id <= 64; ++id) refs.push_back(ref(r * 64 + id % 64 + 1));
        requests.emplace_back(TREVN_GAME_COMMAND_DRILL, refs);
        requests.back().command.flags = 1;
    }
    for (int r = 0; r < 4; ++r) ASSERT_EQ(run(requests[r]), TREVN_OK) << r;
    EXPECT_EQ(backend.built.size(), 256u);
    result = {sizeof result, 99, 99, 99};
    // The fifth request is refused as a whole in the same frame, before its first command is
    // built.
    EXPECT_EQ(run(requests[4]), TREVN_ERROR_OVER_LIMIT);
    EXPECT_EQ(backend.built.size(), 256u);
    EXPECT_EQ(result.posted, 99u);  // nothing written on a refusal
    // A new frame number renews the budget, so the same request passes and 256 + 64 = 320 commands
    // are built.
    backend.frame = 2;
    EXPECT_EQ(run(requests[4]), TREVN_OK);
    EXPECT_EQ(backend.built.size(), 320u);
}

TEST_F(CommandRun, DrillsOnlyTheUnitsThatNeedIt) {
    backend.units[2] = army(2, 5, 4, 15);  // drilling already
    Request request(TREVN_GAME_COMMAND_DRILL, {ref(1), ref(2), ref(3)});
    request.command.flags = TREVN_GAME_COMMAND_DRILL_ON;
    ASSERT_EQ(run(request), TREVN_OK);
    expect_counts(2, 1, 0);
    EXPECT_EQ(backend.posted, (std::vector<std::string>{"drill 1", "drill 3"}));
    // The fake game does not carry out what is posted, so units 1 and 3 still count as not
    // drilling after the first run. Hence one command and two skips.
    request.command.flags = 0;  // stop drilling: only unit 2 drills
    ASSERT_EQ(run(request), TREVN_OK);
    expect_counts(1, 2, 0);
}

TEST_F(CommandRun, UnitsResolveToThePlayersOwn) {
    struct Case {
        const char* name;
        std::vector<TrevnGameUnitRef> refs;
        TrevnResult expected;
    };
    // Duplicates are judged by the unit found and not by the text of the reference, which is why
    // "swe" and "SWE" for unit 1 collide. The kind in the last case is compared by the code under
    // test, as the fake lookup ignores it.
    const Case cases[] = {
        {"a lower-case tag", {ref(1, "swe")}, TREVN_OK},
        {"another country", {ref(1, "DAN")}, TREVN_ERROR_NOT_FOUND},
        {"no such unit", {ref(999)}, TREVN_ERROR_NOT_FOUND},
        {"the same unit twice", {ref(1), ref(1)}, TREVN_ERROR_INVALID_ARGUMENT},
        {"one unit named in both cases",
         {ref(1, "swe"), ref(1, "SWE")},
         TREVN_ERROR_INVALID_ARGUMENT},
        {"a fleet named as an army", {ref(1, "SWE", 1)}, TREVN_ERROR_INVALID_ARGUMENT},
    };
    for (const Case& test : cases) {
        Request request(TREVN_GAME_COMMAND_DRILL, test.refs);
        request.command.flags = 1;
        backend.built.clear();
        EXPECT_EQ(run(request), test.expected) << test.name;
        // A refused request builds nothing; an accepted one drills its one unit once.
        EXPECT_EQ(backend.built.size(), test.expected == TREVN_OK ? 1u : 0u) << test.name;
    }
}

TEST_F(CommandRun, SplitAndMergeKeepTheirRules) {
    // Unit 5 has an odd number of regiments, unit 6 has one and cannot be split, unit 7 stands in
    // another province and unit 8 is in none (location 0).
    backend.units[5] = army(5, 5, 5);
    backend.units[6] = army(6, 5, 1);
    backend.units[7] = army(7, 8, 2);
    backend.units[8] = army(8, 0, 2);
    Request split(TREVN_GAME_COMMAND_SPLIT, {ref(5)});
    ASSERT_EQ(run(split), TREVN_OK);
    // Of 5 regiments the larger half, 3, goes into the command.
    EXPECT_EQ(backend.posted.back(), "split 5 3");
    expect_counts(1, 0, 0);

    struct Case {
        const char* name;
        uint32_t type;
        std::vector<TrevnGameUnitRef> refs;
        TrevnResult expected;
    };
    const Case cases[] = {
        {"split of one regiment", TREVN_GAME_COMMAND_SPLIT, {ref(6)}, 1},
        {"split of two units", TREVN_GAME_COMMAND_SPLIT, {ref(5), ref(1)}, 1},
        {"merge of one", TREVN_GAME_COMMAND_MERGE, {ref(5)}, 1},
        {"merge in two places", TREVN_GAME_COMMAND_MERGE, {ref(5), ref(7)}, 1},
        {"merge of a unit nowhere", TREVN_GAME_COMMAND_MERGE, {ref(8), ref(5)}, 1},
        {"merge in one place", TREVN_GAME_COMMAND_MERGE, {ref(5), ref(6), ref(1)}, 0},
    };
    for (const Case& test : cases) {
        Request request(test.type, test.refs);
        EXPECT_EQ(run(request), test.expected) << test.name;
    }
    // Three units give a single merge command, and a unit of one regiment may take part although
    // it could not be split.
    EXPECT_EQ(backend.posted.back(), "merge 3");
}

TEST_F(CommandRun, CommandsTheGameRefusesAreDestroyed) {
    // A refusal by the game is not an error: the request answers OK, goes on to the next unit and
    // counts each one as refused. The command did not change hands, so it has to be destroyed here
    // or it would leak.
    backend.post_answer = false;
    Request request(TREVN_GAME_COMMAND_DRILL, {ref(1), ref(2)});
    request.command.flags = 1;
    ASSERT_EQ(run(request), TREVN_OK);
    expect_counts(0, 0, 2);
    EXPECT_EQ(backend.destroyed, (std::vector<std::string>{"drill 1", "drill 2"}));

    // Posting would succeed again, so the refusal below can come from the validity test alone.
    backend.post_answer = true;
    backend.valid_answer = false;  // a move the game's own test rejects is never posted
    Request move(TREVN_GAME_COMMAND_MOVE, {ref(3)});
    move.command.province = 12;
    ASSERT_EQ(run(move), TREVN_OK);
    expect_counts(0, 0, 1);
    EXPECT_EQ(backend.destroyed.back(), "move 3 12 new");
    EXPECT_TRUE(backend.posted.empty());
}

TEST_F(CommandRun, AFailedBuildKeepsWhatWasPosted) {
    // The second build answers null. Unit 1 is already posted and stays counted, and unit 3 is not
    // tried.
    backend.fail_build_at = 1;
    Request request(TREVN_GAME_COMMAND_DRILL, {ref(1), ref(2), ref(3)});
    request.command.flags = 1;
    EXPECT_EQ(run(request), TREVN_ERROR_OUT_OF_MEMORY);
    expect_counts(1, 0, 0);

    // The same for speed: the steps already taken are reported before the failure.
    FakeBackend speed;
    // 1 to 5 takes four steps; the build with index 2 is the third, so two are posted before the
    // failure.
    speed.speed = 1;
    speed.fail_build_at = 2;
    Request faster(TREVN_GAME_COMMAND_SPEED);
    faster.command.speed = 5;
    result = {sizeof result, 99, 99, 99};
    EXPECT_EQ(run_command(budget, speed, kCaller, &faster.command, &result),
              TREVN_ERROR_OUT_OF_MEMORY);
    expect_counts(2, 0, 0);
}

// A game call that faults stops the request with 10 and the result so far; a command whose
// post faulted may be the game's already and is never destroyed; the backend stays off, so
// the next request answers 10 before anything is built.
TEST_F(CommandRun, AFaultingGameCallStopsTheWorkAndNothingIsFreedTwice) {
    struct Case {
        const char* name;
        const char* faulting;
        uint32_t type;
        bool post_answer;
        uint32_t posted, refused;
        std::vector<std::string> taken, destroyed;
    };
    // The fake answers a fault with null or false, just like an ordinary failure, so each case
    // shows that the switched-off state is looked at first: a faulting build is not out of memory,
    // a faulting validity test or toggle is not a refusal. With the faulting destructor the
    // refusal was already counted, hence 1. The option case leaves the counts at 99, so nothing is
    // written there.
    const Case cases[] = {
        {"a post", "post", TREVN_GAME_COMMAND_DRILL, true, 0, 0, {"drill 1"}, {}},
        {"a build", "build", TREVN_GAME_COMMAND_DRILL, true, 0, 0, {}, {}},
        {"a destructor", "destroy", TREVN_GAME_COMMAND_DRILL, false, 0, 1, {}, {}},
        {"a move's validity test", "valid", TREVN_GAME_COMMAND_MOVE, true, 0, 0, {}, {}},
        {"an area toggle", "toggle", TREVN_GAME_COMMAND_SIEGE_AREA, true, 0, 0, {}, {}},
        {"a speed post", "post", TREVN_GAME_COMMAND_SPEED, true, 0, 0, {"up"}, {}},
        {"an option choice", "option", TREVN_GAME_COMMAND_EVENT_OPTION, true, 99, 99, {}, {}},
    };
    for (const Case& test : cases) {
        FakeBackend b;
        for (uint64_t id = 1; id <= 2; ++id) b.units[id] = army(id);
        b.faulting = test.faulting;
        b.post_answer = test.post_answer;
        const bool units =
            test.type != TREVN_GAME_COMMAND_SPEED && test.type != TREVN_GAME_COMMAND_EVENT_OPTION;
        Request request(test.type, units ? std::vector<TrevnGameUnitRef>{ref(1), ref(2)}
                                         : std::vector<TrevnGameUnitRef>{});
        // Flags are set for drill alone, since other types refuse 1 as a flag: a move with flags 1
        // is an invalid argument. The fields below can be filled for all types, as each reads its
        // own.
        request.command.flags = test.type == TREVN_GAME_COMMAND_DRILL ? 1 : 0;
        request.command.province = 12;
        request.command.speed = 5;
        request.command.pending_entry = 7;
        request.command.option = 1;
        result = {sizeof result, 99, 99, 99};
        EXPECT_EQ(run_command(budget, b, kCaller, &request.command, &result), TREVN_ERROR_INTERNAL)
            << test.name;
        EXPECT_EQ(result.posted, test.posted) << test.name;
        EXPECT_EQ(result.refused, test.refused) << test.name;
        EXPECT_EQ(b.taken, test.taken) << test.name;
        EXPECT_EQ(b.destroyed, test.destroyed) << test.name;

        const size_t built = b.built.size();
        // No call would fault any more, yet the backend is still off, so the second run must
        // answer from that state and build nothing.
        b.faulting.clear();
        EXPECT_EQ(run_command(budget, b, kCaller, &request.command, &result), TREVN_ERROR_INTERNAL)
            << test.name;
        EXPECT_EQ(b.built.size(), built) << test.name;
        EXPECT_TRUE(b.posted.empty() && b.selected.empty()) << test.name;
    }
}

// The number of steps comes from the speed read at the start: the fake speed does not move when a
// command is posted. Already at the wanted speed counts as one skip. When the game does not allow
// a change, the whole request is one refusal, not one for each step.
TEST_F(CommandRun, SpeedStepsOneCommandAtATime) {
    struct Case {
        const char* name;
        int32_t current, wanted;
        bool may_change;
        std::vector<std::string> posted;
        uint32_t skipped, refused;
    };
    const Case cases[] = {
        {"1 to 5", 1, 5, true, {"up", "up", "up", "up"}, 0, 0},
        {"4 to 2", 4, 2, true, {"down", "down"}, 0, 0},
        {"already 3", 3, 3, true, {}, 1, 0},
        {"the in-game menu is open", 2, 3, false, {}, 0, 1},
    };
    for (const Case& test : cases) {
        FakeBackend b;
        b.speed = test.current;
        b.may_change = test.may_change;
        Request request(TREVN_GAME_COMMAND_SPEED);
        request.command.speed = test.wanted;
        result = {sizeof result, 99, 99, 99};
        ASSERT_EQ(run_command(budget, b, kCaller, &request.command, &result), TREVN_OK)
            << test.name;
        EXPECT_EQ(b.posted, test.posted) << test.name;
        EXPECT_EQ(result.posted, test.posted.size()) << test.name;
        EXPECT_EQ(result.skipped, test.skipped) << test.name;
        EXPECT_EQ(result.refused, test.refused) << test.name;
    }
    // An unreadable speed is an error and not a skip, because the number of steps cannot be worked
    // out.
    backend.speed_known = false;
    Request request(TREVN_GAME_COMMAND_SPEED);
    request.command.speed = 2;
    EXPECT_EQ(run(request), TREVN_ERROR_INTERNAL);
}

TEST_F(CommandRun, EventOptionsFollowTheirWindow) {
    Request request(TREVN_GAME_COMMAND_EVENT_OPTION);
    request.command.pending_entry = 7;
    request.command.option = 1;
    ASSERT_EQ(run(request), TREVN_OK);
    expect_counts(1, 0, 0);
    EXPECT_EQ(backend.selected, (std::vector<std::string>{"option 1"}));

    struct Case {
        const char* name;
        std::function<void(FakeBackend&, TrevnGameCommand&)> arrange;
        TrevnResult expected;
        uint32_t posted, skipped, refused;
    };
    // A window that has closed and a moment in which nothing can be posted are normal outcomes:
    // OK, with one skip or one refusal. A wrong option, a disabled one or an unknown event is an
    // error and leaves the counts at 99.
    const Case cases[] = {
        {"the window closed", [](auto& b, auto&) { b.option.keep_alive = false; }, 0, 0, 1, 0},
        {"no such option", [](auto& b, auto&) { b.option.found = false; }, 1, 99, 99, 99},
        {"a disabled option", [](auto& b, auto&) { b.option.enabled = false; }, 8, 99, 99, 99},
        {"no such event", [](auto&, auto& c) { c.pending_entry = 8; }, 11, 99, 99, 99},
        {"outside the posting window", [](auto& b, auto&) { b.postable = false; }, 0, 0, 0, 1},
    };
    for (const Case& test : cases) {
        FakeBackend b;
        Request r(TREVN_GAME_COMMAND_EVENT_OPTION);
        r.command.pending_entry = 7;
        test.arrange(b, r.command);
        result = {sizeof result, 99, 99, 99};
        EXPECT_EQ(run_command(budget, b, kCaller, &r.command, &result), test.expected) << test.name;
        EXPECT_EQ(result.posted, test.posted) << test.name;
        EXPECT_EQ(result.skipped, test.skipped) << test.name;
        EXPECT_EQ(result.refused, test.refused) << test.name;
        // None of these cases may reach select_option, whichever way it was turned down.
        EXPECT_TRUE(b.selected.empty() || test.posted == 1) << test.name;
    }
}

TEST_F(CommandRun, MovesExploresAndAreas) {
    Request move(TREVN_GAME_COMMAND_MOVE, {ref(1), ref(2)});
    move.command.province = 40;
    move.command.flags = TREVN_GAME_COMMAND_MOVE_APPEND;
    ASSERT_EQ(run(move), TREVN_OK);
    EXPECT_EQ(backend.posted, (std::vector<std::string>{"move 1 40 append", "move 2 40 append"}));
    // Valid ids end at 99, so the record passes its own checks and the province is refused against
    // the map.
    move.command.province = 100;  // past the map
    EXPECT_EQ(run(move), TREVN_ERROR_NOT_FOUND);

    // Mission type 12 is what the land exploration would set, so unit 9 is skipped and unit 10
    // gets the command.
    backend.units[9] = army(9, 6, 2, 12);  // exploring on land already
    backend.units[10] = army(10, 6, 2, 0);
    Request explore(TREVN_GAME_COMMAND_EXPLORE, {ref(9), ref(10)});
    explore.command.mission = TREVN_GAME_EXPLORE_LAND;
    ASSERT_EQ(run(explore), TREVN_OK);
    expect_counts(1, 1, 0);
    // The target is the unit's own location, 6; the request names no province.
    EXPECT_EQ(backend.posted.back(), "explore 10 1 6");
    explore.command.mission = TREVN_GAME_EXPLORE_CIRCUMNAVIGATE;  // fleets only
    EXPECT_EQ(run(explore), TREVN_ERROR_INVALID_ARGUMENT);

    Request area(TREVN_GAME_COMMAND_SIEGE_AREA, {ref(1)});
    area.command.province = 3;
    ASSERT_EQ(run(area), TREVN_OK);
    EXPECT_EQ(backend.built.back(), "area 8 1");
    expect_counts(1, 0, 0);
    // Province 99 is on the map but has no area, so the answer comes from province_area.
    area.command.province = 99;
    EXPECT_EQ(run(area), TREVN_ERROR_NOT_FOUND);
}

TEST_F(CommandRun, TheResultIsCutToTheCallersSize) {
    Request request(TREVN_GAME_COMMAND_DRILL, {ref(1)});
    request.command.flags = 1;
    // The word after the result would change if more than the structure itself were written.
    struct Sized {
        TrevnGameCommandResult result;
        // A result size of 8 has room for size and posted, so skipped must keep its 99.
        uint32_t after;
    } sized{{8, 99, 99, 99}, 0xAAAAAAAA};
    ASSERT_EQ(run_command(budget, backend, kCaller, &request.command, &sized.result), TREVN_OK);
    EXPECT_EQ(sized.result.size, 8u);
    EXPECT_EQ(sized.result.posted, 1u);
    EXPECT_EQ(sized.result.skipped, 99u);
    // A size larger than the structure is accepted and kept, but must not lead to a write past its
    // end.
    sized.result = {64, 99, 99, 99};
    request.command.flags = 0;
    // With flags 0 the request stops drilling, so the unit must be drilling for a command to be
    // due.
    backend.units[1].drilling = true;
    ASSERT_EQ(run_command(budget, backend, kCaller, &request.command, &sized.result), TREVN_OK);
    EXPECT_EQ(sized.result.size, 64u);
    EXPECT_EQ(sized.after, 0xAAAAAAAAu);
    // The result is optional: a null pointer does not stop a valid request.
    EXPECT_EQ(run_command(budget, backend, kCaller, &request.command, nullptr), TREVN_OK);
}

}  // namespace
}  // namespace trevn_game
