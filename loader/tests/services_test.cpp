/*
 * Exercises the service registry: tables are added under owned, versioned names and found again by
 * exact name and version, and callbacks are subscribed to events and run by publish or publish_to.
 * Each registry test builds a ServiceRegistry of its own, so nothing carries over from one test to
 * the next. A publish leads through the registered function back to the test's context object,
 * where a line is appended, and those lines show who was called and in what order. Tables and
 * contexts are registered by address, so they must stay in place while the registry uses them.
 */
#include "loader/services.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace trevn {
namespace {

// A service table begins with its own size, the word that add checks before it accepts the table.
struct Table {
    uint64_t size;
    void* slot;
};
// The two tables have equal contents and differ only in address, so a lookup shows which
// registration it found.
const Table kTable{sizeof(Table), nullptr};
const Table kOtherTable{sizeof(Table), nullptr};

// The owner must be followed directly by a dot and at least one more character. "trevn-mapx.modes"
// fails for owner "trevn-map" because an x stands where the dot belongs, and "trevn-map." fails
// because nothing follows. Upper case, spaces and bytes outside ASCII are refused; further dots,
// underscores and hyphens are accepted.
TEST(OwnedName, IsTheOwnerADotAndLowerCaseLettersDigitsAndFewMarks) {
    struct Case {
        const char* owner;
        const char* name;
        bool owned;
    };
    const Case cases[] = {
        {"trevn-map", "trevn-map.modes", true},   {"trevn-map", "trevn-map.a_b.c-9", true},
        {"trevn-map", "trevn-map.", false},       {"trevn-map", "trevn-map.Modes", false},
        {"trevn-map", "trevn-map.mo des", false}, {"trevn-map", "trevn-map.mod\xC3\xA9", false},
        {"trevn-map", "trevn-map", false},        {"trevn-map", "trevn-mapx.modes", false},
        {"trevn-map", "trevn-game.modes", false}, {"trevn-map", "TREVN-MAP.modes", false},
        {"trevn", "trevn.control", true},         {"", ".x", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_owned_name(c.owner, c.name), c.owned) << c.owner << " " << c.name;
    }
}

TEST(ServiceRegistry, AddRefusesWhatItCannotOfferAndFindsExactVersionsOnly) {
    ServiceRegistry services;
    const uint64_t size3 = 3;
    const uint64_t size4 = 4;
    // Only the low 32 bits of the size word count.
    const uint64_t size_high_only = uint64_t{1} << 32;
    struct Case {
        const char* what;
        const char* owner;
        const char* name;
        uint32_t version;
        const void* table;
        TrevnResult expected;
    };
    // The rows run in order against one registry, so "same again" depends on "first" having
    // succeeded. The row with another owner expects an invalid argument and not a duplicate: the
    // ownership rule decides even where the name and version are already taken. Sizes 3 and 4 mark
    // the limit, with 4 the smallest accepted.
    const Case cases[] = {
        {"first", "trevn-map", "trevn-map.modes", 1, &kTable, TREVN_OK},
        {"same again", "trevn-map", "trevn-map.modes", 1, &kOtherTable, TREVN_ERROR_ALREADY_EXISTS},
        {"same name and version by another owner", "trevn-game", "trevn-map.modes", 1, &kTable,
         TREVN_ERROR_INVALID_ARGUMENT},
        {"second version", "trevn-map", "trevn-map.modes", 2, &kOtherTable, TREVN_OK},
        {"version 0", "trevn-map", "trevn-map.zero", 0, &kTable, TREVN_ERROR_INVALID_ARGUMENT},
        {"null table", "trevn-map", "trevn-map.null", 1, nullptr, TREVN_ERROR_INVALID_ARGUMENT},
        {"another plugin's name", "trevn-map", "trevn-game.modes", 1, &kTable,
         TREVN_ERROR_INVALID_ARGUMENT},
        {"empty rest", "trevn-map", "trevn-map.", 1, &kTable, TREVN_ERROR_INVALID_ARGUMENT},
        {"upper case", "trevn-map", "trevn-map.Modes", 1, &kTable, TREVN_ERROR_INVALID_ARGUMENT},
        {"size word 3", "trevn-map", "trevn-map.three", 1, &size3, TREVN_ERROR_INVALID_ARGUMENT},
        {"size word 4", "trevn-map", "trevn-map.four", 1, &size4, TREVN_OK},
        {"size in the high half", "trevn-map", "trevn-map.high", 1, &size_high_only,
         TREVN_ERROR_INVALID_ARGUMENT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(services.add(c.owner, c.name, c.version, c.table), c.expected) << c.what;
    }
    // The refused second add must not have replaced the table of the first.
    EXPECT_EQ(services.find("trevn-map.modes", 1), &kTable);
    EXPECT_EQ(services.find("trevn-map.modes", 2), &kOtherTable);
    EXPECT_EQ(services.find("trevn-map.modes", 3), nullptr);
    // A name that is only the beginning of a registered one does not match.
    EXPECT_EQ(services.find("trevn-map.mode", 1), nullptr);
    // The answer is the very address that was added, so the registry keeps the pointer and the
    // table has to outlive its registration.
    EXPECT_EQ(services.find("trevn-map.four", 1), &size4);
    EXPECT_EQ(services.find("trevn-map.three", 1), nullptr);
}

TEST(ServiceRegistry, ListsServicesByNameBytesThenLengthThenVersion) {
    ServiceRegistry services;
    ASSERT_EQ(services.add("trevn", "trevn.control", 1, &kTable), TREVN_OK);
    ASSERT_EQ(services.add("trevn", "trevn.benchmark", 1, &kTable), TREVN_OK);
    // Control was added first, yet benchmark is listed first: the order comes from the names and
    // not from the time of adding.
    EXPECT_EQ(services.list(),
              (std::vector<std::string>{"trevn.benchmark v1 (trevn)", "trevn.control v1 (trevn)"}));
    ASSERT_EQ(services.add("a", "a.b", 10, &kTable), TREVN_OK);
    ASSERT_EQ(services.add("a", "a.b", 9, &kTable), TREVN_OK);
    ASSERT_EQ(services.add("a", "a.b-c", 1, &kTable), TREVN_OK);
    ASSERT_EQ(services.add("a", "a.bc", 1, &kTable), TREVN_OK);
    // Version 9 comes before 10 because versions compare as numbers; as text, "10" would come
    // first. "a.b" precedes the longer names it begins, and "a.b-c" precedes "a.bc" because the
    // hyphen is a smaller byte than the letter c.
    EXPECT_EQ(services.list(),
              (std::vector<std::string>{"a.b v9 (a)", "a.b v10 (a)", "a.b-c v1 (a)", "a.bc v1 (a)",
                                        "trevn.benchmark v1 (trevn)", "trevn.control v1 (trevn)"}));
}

// What the callbacks saw, in order: "<tag> <event> <payload>".
struct Calls {
    std::vector<std::string> seen;
};
// The context handed to record: the tag tells apart subscriptions that share one callback and one
// Calls.
struct Tagged {
    Calls* calls;
    std::string tag;
};
// Reads the payload as a zero-terminated string, so tests that use this callback may publish only
// such text or null.
void record(const char* event, const void* payload, void* context) {
    auto* tagged = static_cast<Tagged*>(context);
    tagged->calls->seen.push_back(
        tagged->tag + " " + event + " " +
        (payload == nullptr ? "null" : static_cast<const char*>(payload)));
}

TEST(ServiceRegistry, PublishCallsSubscriptionsInTheOrderTheyWereMade) {
    ServiceRegistry services;
    Calls calls;
    Tagged a{&calls, "a"};
    Tagged b{&calls, "b"};
    // The return value is the number of callbacks run, which is 0 while no one has subscribed.
    EXPECT_EQ(services.publish("x.ev", nullptr), 0u);
    EXPECT_EQ(services.subscribe("x", "x.ev", record, &a), TREVN_OK);
    EXPECT_EQ(services.subscribe("y", "x.ev", record, &b), TREVN_OK);
    // The same callback twice is called twice.
    EXPECT_EQ(services.subscribe("x", "x.ev", record, &a), TREVN_OK);
    EXPECT_EQ(services.subscribe("x", "x.other", record, &b), TREVN_OK);
    // An empty event name and a null callback are refused, and neither adds to the three calls
    // counted below.
    EXPECT_EQ(services.subscribe("x", "", record, &a), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(services.subscribe("x", "x.ev", nullptr, &a), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(services.publish("x.ev", "p"), 3u);
    EXPECT_EQ(calls.seen, (std::vector<std::string>{"a x.ev p", "b x.ev p", "a x.ev p"}));
}

// A publish keeps its first few subscriptions in place and the rest apart: every one of many
// is called once, in order, also when only some of them are the owner's.
TEST(ServiceRegistry, ManySubscriptionsAreAllCalledInOrder) {
    ServiceRegistry services;
    Calls calls;
    std::vector<Tagged> tagged;
    // The vector is filled before the first subscribe, because growing it later would move the
    // elements whose addresses the registry holds.
    for (int i = 0; i < 9; ++i) tagged.push_back({&calls, std::to_string(i)});
    for (int i = 0; i < 9; ++i) {
        // Subscriptions 0, 3 and 6 belong to y and the other six to x, so x's are spread among y's
        // and publish_to has to pick them out without changing their order.
        ASSERT_EQ(services.subscribe(i % 3 == 0 ? "y" : "x", "x.ev", record, &tagged[i]),
                  TREVN_OK);
    }
    EXPECT_EQ(services.publish("x.ev", "p"), 9u);
    std::vector<std::string> all;
    for (int i = 0; i < 9; ++i) all.push_back(std::to_string(i) + " x.ev p");
    EXPECT_EQ(calls.seen, all);
    calls.seen.clear();
    EXPECT_EQ(services.publish_to("x", "x.ev", "q"), 6u);
    EXPECT_EQ(calls.seen, (std::vector<std::string>{"1 x.ev q", "2 x.ev q", "4 x.ev q",
                                                    "5 x.ev q", "7 x.ev q", "8 x.ev q"}));
}

// Lets a callback subscribe another one from inside a publish. The runs counter limits this to the
// first call.
struct SelfSubscriber {
    ServiceRegistry* services;
    Calls* calls;
    Tagged late;
    int runs = 0;
};
void subscribe_while_published(const char* event, const void*, void* context) {
    auto* self = static_cast<SelfSubscriber*>(context);
    self->calls->seen.push_back("first");
    // Calls back into the registry while its publish is still running, so the registry must allow
    // that. Without the counter, each publish would add one more late subscription and the second
    // count would no longer settle at 2.
    if (self->runs++ == 0) self->services->subscribe("x", event, record, &self->late);
}

TEST(ServiceRegistry, ASubscriptionMadeDuringAPublishWaitsForTheNextOne) {
    ServiceRegistry services;
    Calls calls;
    SelfSubscriber self{&services, &calls, {&calls, "late"}};
    ASSERT_EQ(services.subscribe("x", "x.ev", subscribe_while_published, &self), TREVN_OK);
    // Only the callback that existed when the publish began is counted; the one it added first
    // runs in the second publish, after it in order.
    EXPECT_EQ(services.publish("x.ev", nullptr), 1u);
    EXPECT_EQ(calls.seen, std::vector<std::string>{"first"});
    EXPECT_EQ(services.publish("x.ev", nullptr), 2u);
    EXPECT_EQ(calls.seen, (std::vector<std::string>{"first", "first", "late x.ev null"}));
}

TEST(ServiceRegistry, PublishToReachesOnlyTheExactOwner) {
    ServiceRegistry services;
    Calls calls;
    Tagged plugin{&calls, "plugin"};
    Tagged module{&calls, "module"};
    Tagged other{&calls, "other"};
    services.subscribe("trevn-map", "trevn.suspended", record, &plugin);
    // This owner's name begins with "trevn-map", which must not be enough for publish_to: owners
    // are compared whole.
    services.subscribe("trevn-map.layers", "trevn.suspended", record, &module);
    services.subscribe("trevn-game", "trevn.suspended", record, &other);
    EXPECT_EQ(services.publish_to("trevn-map", "trevn.suspended", nullptr), 1u);
    EXPECT_EQ(calls.seen, std::vector<std::string>{"plugin trevn.suspended null"});
    EXPECT_EQ(services.publish_to("nobody", "trevn.suspended", nullptr), 0u);
}

TEST(ServiceRegistry, DropOwnerRemovesItsServicesAndSubscriptionsAndKeepsTheOthersInOrder) {
    ServiceRegistry services;
    Calls calls;
    Tagged a{&calls, "a"};
    Tagged b{&calls, "b"};
    Tagged c{&calls, "c"};
    ASSERT_EQ(services.add("trevn-map", "trevn-map.modes", 1, &kTable), TREVN_OK);
    ASSERT_EQ(services.add("trevn", "trevn.control", 1, &kTable), TREVN_OK);
    services.subscribe("trevn", "ev", record, &a);
    services.subscribe("trevn-map", "ev", record, &b);
    // Shares its context with the dropped owner's subscription, so exactly one "b" line afterwards
    // shows that one of the two went and the other stayed.
    services.subscribe("trevn-map.layers", "ev", record, &b);
    services.subscribe("trevn-game", "ev", record, &c);
    services.subscribe("trevn-map", "only", record, &b);

    services.drop_owner("trevn-map");
    EXPECT_EQ(services.find("trevn-map.modes", 1), nullptr);
    EXPECT_EQ(services.list(), std::vector<std::string>{"trevn.control v1 (trevn)"});
    // A module's subscriptions are its own: dropping the plugin leaves them.
    EXPECT_EQ(services.publish("ev", nullptr), 3u);
    EXPECT_EQ(calls.seen, (std::vector<std::string>{"a ev null", "b ev null", "c ev null"}));
    // The dropped owner held the only subscription to this event, so nothing is left to call.
    EXPECT_EQ(services.publish("only", nullptr), 0u);
    // The name is free again.
    EXPECT_EQ(services.add("trevn-map", "trevn-map.modes", 1, &kOtherTable), TREVN_OK);
}

// Copies the event name into the list, so the list does not depend on how long the pointer stays
// valid.
void note_event(const char* event, const void*, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(event);
}

// Publishing skips events without a subscription before taking the lock: with far more event
// names than the filter has bits, every subscribed event is still reached, every other one
// finds none, dropping an owner leaves the others' events reachable, and an event subscribed
// after a publish that found no one is reached by the next. A long name reaches the callback
// whole.
TEST(ServiceRegistry, EveryEventWithASubscriptionIsReachedWhateverItsName) {
    ServiceRegistry services;
    std::vector<std::string> seen;
    constexpr int kNames = 600;
    auto name_of = [](int i) { return "trevn-game.event_" + std::to_string(i); };
    // Every third name gets a subscription, 200 in all, and the owners alternate: 0, 6 and 12
    // belong to "even", 3, 9 and 15 to "odd".
    for (int i = 0; i < kNames; i += 3) {
        services.subscribe(i % 2 == 0 ? "even" : "odd", name_of(i), note_event, &seen);
    }
    for (int i = 0; i < kNames; ++i) {
        EXPECT_EQ(services.publish(name_of(i), nullptr), i % 3 == 0 ? 1u : 0u) << name_of(i);
    }
    services.drop_owner("odd");
    for (int i = 0; i < kNames; ++i) {
        // With "odd" gone, only the multiples of 6 are left: event 6 still finds one subscriber,
        // event 3 now finds none.
        EXPECT_EQ(services.publish(name_of(i), nullptr), i % 6 == 0 ? 1u : 0u) << name_of(i);
    }
    EXPECT_EQ(services.publish("trevn-game.late", nullptr), 0u);
    services.subscribe("odd", "trevn-game.late", note_event, &seen);
    EXPECT_EQ(services.publish_to("odd", "trevn-game.late", nullptr), 1u);
    // The event does have a subscription, but another owner's, so the answer is still 0.
    EXPECT_EQ(services.publish_to("even", "trevn-game.late", nullptr), 0u);
    const std::string long_name = "trevn-game." + std::string(1000, 'x');
    services.subscribe("even", long_name, note_event, &seen);
    // Clears the notes of the earlier publishes, so the comparison below sees only the name of
    // 1011 characters.
    seen.clear();
    EXPECT_EQ(services.publish(long_name, nullptr), 1u);
    EXPECT_EQ(seen, std::vector<std::string>{long_name});
}

// A subscriber that throws ends that publish, and the exception that leaves it names the
// subscriber and the event. The loader's own publishes take it and say so: its steps after
// the publish go on.
TEST(ServiceRegistry, AThrowingSubscriberEndsThePublishAndIsNamed) {
    ServiceRegistry services;
    std::vector<std::string> seen;
    services.subscribe("first", "ev", note_event, &seen);
    // A lambda without captures converts to the plain function pointer that subscribe takes.
    services.subscribe(
        "thrower", "ev", [](const char*, const void*, void*) { throw std::runtime_error("no"); },
        nullptr);
    services.subscribe("last", "ev", note_event, &seen);
    services.subscribe(
        "hungry", "oom", [](const char*, const void*, void*) { throw std::bad_alloc(); }, nullptr);
    try {
        services.publish("ev", nullptr);
        // Reached only when publish returns normally, which would otherwise let the test pass
        // without checking anything.
        ADD_FAILURE() << "the exception did not leave publish";
    } catch (const SubscriberFailure& failure) {
        EXPECT_EQ(failure.owner(), "thrower");
        EXPECT_EQ(failure.event(), "ev");
        EXPECT_FALSE(failure.out_of_memory());
    }
    // One entry, from "first": the subscriber before the thrower had run, and "last" was not
    // reached.
    EXPECT_EQ(seen, std::vector<std::string>{"ev"});

    struct Case {
        const char* owner;  // null: every subscriber
        const char* event;
        uint64_t answer;
        std::string failure;
    };
    const std::string skipped = "; the subscribers after it were not called";
    // In the first row the answer is 0 although "first" has already run, since a failed publish
    // reports no count. The third row goes to "last" alone, so the thrower is never called and the
    // answer is 1.
    const Case cases[] = {
        {nullptr, "ev", 0, "thrower's subscriber of ev failed with an exception" + skipped},
        {"hungry", "oom", 0, "hungry's subscriber of oom ran out of memory" + skipped},
        {"last", "ev", 1, ""},
        {nullptr, "nobody", 0, ""},
    };
    for (const Case& c : cases) {
        // A starting text that no row expects, so the rows without a failure also prove that
        // publish_guarded empties the string.
        std::string failure = "untouched";
        // The call takes a pointer to the owner, so the view needs a variable that lives through
        // the call. For a null owner the view is made but not passed.
        const std::string_view owner = c.owner != nullptr ? c.owner : "";
        EXPECT_EQ(publish_guarded(services, c.owner != nullptr ? &owner : nullptr, c.event, nullptr,
                                  failure),
                  c.answer)
            << c.event;
        EXPECT_EQ(failure, c.failure) << c.event;
    }
}

// The size word of a table is the plugin's memory: one that cannot be read is refused.
TEST(ServiceRegistry, ATableThatCannotBeReadIsRefused) {
    ServiceRegistry services;
    // Reserving a page and releasing it gives an address that is not null but no longer readable,
    // so the refusal has to come from reading the size word and not from the null check.
    // MEM_RELEASE requires the size 0 and frees the whole reservation.
    void* page = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(page, nullptr);
    VirtualFree(page, 0, MEM_RELEASE);
    EXPECT_EQ(services.add("trevn-map", "trevn-map.gone", 1, page), TREVN_ERROR_INVALID_ARGUMENT);
    // The refused table must leave no entry behind.
    EXPECT_TRUE(services.list().empty());
}

}  // namespace
}  // namespace trevn
