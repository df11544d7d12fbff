/*
 * Builds the wars, pending events, statistics and diplomacy of the double as raw objects whose
 * fields sit at the byte offsets the exported places carry. Diplomacy, statistics and events are
 * built once, by the first new_campaign_on, while the war array and the pending list are published
 * anew as they change. Pending events live in g_waiting, and show_waiting copies that list into
 * the array the root points to. The event objects must exist before wait_for_choice or
 * load_other_campaign uses them, so new_campaign_on comes first.
 */
#include "tests/standin/double_events.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "tests/standin/double_campaign.h"
#include "tests/standin/double_game.h"
#include "tests/standin/double_objects.h"
#include "tests/standin/double_sites.h"
#include "tests/standin/double_world.h"

namespace trevn::standin {
namespace {

// The root.
constexpr size_t kWars = 0x1E30, kWarCount = 0x1E3C;
// Both root arrays keep a 32-bit count 0xC bytes after their data pointer: 0x1EA0 + 0xC = 0x1EAC.
constexpr size_t kPendingEntries = 0x1EA0, kPendingCount = 0x1EAC;
// The maps lie 0x88 bytes apart, and their order here must match the rows of values in
// furnish_statistics.
constexpr size_t kSeries[4] = {0x1ED8, 0x1F60, 0x1FE8, 0x2070};  // income, score, size, inflation
// A war.
constexpr size_t kWarName = 0x28, kAttackers = 0x48, kDefenders = 0x78, kHistory = 0x128;
constexpr size_t kAttacker = 0x150, kDefender = 0x158, kWarSize = 0x160;
constexpr size_t kHistoryNext = 0x10, kHistoryDate = 0x10;
// A pending entry, its scope and its event.
constexpr size_t kEntrySize = 0x28, kEntryEvent = 0x10, kEntryScope = 0x18;
constexpr size_t kEntryAutoSelect = 0x20, kEntryId = 0x24;
// The override is an 8-byte tag, so it ends at byte 0x4B, the last displacement in
// double_event_scope_country.
constexpr size_t kScopeProvince = 0x28, kScopeCountry = 0x2C, kScopeOverride = 0x44;
constexpr size_t kEventKey = 0x20, kOptions = 0x790, kTitle = 0x7E0, kHidden = 0xA61;
constexpr size_t kEventSize = 0xA70;
// A statistics map (its node list's head) and node.
constexpr size_t kSeriesHead = 0x18, kSeriesNodeKey = 0x10, kNodeValues = 0x60, kNodeYears = 0x78;
// A country's diplomacy, relations, statuses and lists.
constexpr size_t kDiplomacy = 0x14F8, kStatuses = 0x1510, kStatusSize = 0x48;
constexpr size_t kAllianceData = 0x80, kAccessData = 0xB0, kGivingAccessData = 0xC8;
// This distance is added to the data offset of a relation kind, so alliances have their count at
// 0x80 + 0xC = 0x8C.
constexpr size_t kDependencyData = 0x128, kCountAfterData = 0xC;
constexpr size_t kFirst = 0x10, kSecond = 0x18, kStart = 0x20, kEnd = 0x24, kSubjectType = 0x40;
constexpr size_t kTarget = 0x10, kCachedSum = 0x1A, kTrust = 0x1E, kFavors = 0x20, kTruce = 0x45;
constexpr size_t kOpinions = 0x2380, kRivals = 0x2248, kRivalTag = 0x10, kRivalNext = 0x28;
constexpr size_t kOverlord = 0x18F0, kSubjects = 0x1A18;

// g_waiting must not grow beyond this, because show_waiting writes one entry per element into an
// array of this fixed size.
constexpr int kMaxEntries = 8;

// The event and scope pointers are borrowed from g_events and g_scopes. The auto_select field is a
// point in time in game hours, not a duration.
struct Waiting {
    int32_t id;
    uint8_t* event;
    uint8_t* scope;
    int32_t auto_select;
};

// After any change to this list show_waiting must run, or the root keeps showing the old entries.
std::vector<Waiting> g_waiting;
uint8_t* g_entries = nullptr;
uint8_t* g_events[4] = {};  // by id; 3 is the other campaign's
uint8_t* g_scopes[4] = {};
uint8_t* g_war = nullptr;

uint8_t* root() {
    return world().root;
}

// A vector of 8-byte values from begin_at, its end pointer 8 bytes after.
void put_vector(uint8_t* object, size_t begin_at, const std::vector<uint64_t>& values) {
    // The 8 spare bytes keep the request above zero for an empty list, whose begin and end
    // pointers are then equal. The end pointer doesn't count them.
    auto* items = reinterpret_cast<uint64_t*>(make_object(8 * values.size() + 8));
    for (size_t i = 0; i < values.size(); ++i) items[i] = values[i];
    put(object, begin_at, items);
    put(object, begin_at + 8, items + values.size());
}

// Values keep their own width here, so three int16_t opinions put the end pointer 6 bytes after
// the beginning, where put_vector would put it 24.
template <class T>
void put_values(uint8_t* object, size_t begin_at, const std::vector<T>& values) {
    auto* items = reinterpret_cast<T*>(make_object(sizeof(T) * values.size() + 8));
    for (size_t i = 0; i < values.size(); ++i) items[i] = values[i];
    put(object, begin_at, items);
    put(object, begin_at + 8, items + values.size());
}

void show_waiting() {
    if (g_entries == nullptr) g_entries = make_object(kMaxEntries * kEntrySize);
    // Clearing the whole array first removes entries left from a longer list.
    std::memset(g_entries, 0, kMaxEntries * kEntrySize);
    int32_t count = 0;
    for (const Waiting& waiting : g_waiting) {
        uint8_t* entry = g_entries + static_cast<size_t>(count++) * kEntrySize;
        put(entry, kEntryEvent, waiting.event);
        put(entry, kEntryScope, waiting.scope);
        put(entry, kEntryAutoSelect, waiting.auto_select);
        put(entry, kEntryId, waiting.id);
    }
    put(root(), kPendingEntries, g_entries);
    put(root(), kPendingCount, count);
}

uint8_t* make_event(std::string_view key, std::string_view title, int options,
                    bool hidden = false) {
    uint8_t* event = make_object(kEventSize);
    put<uint8_t>(event, kHidden, hidden ? 1 : 0);
    put_game_string(event, kEventKey, key);
    put_game_string(event, kTitle, title);
    // Only the number of options can be read from this vector: two options put its end 16 bytes
    // after its beginning. The elements are filler and point to no option object.
    put_vector(event, kOptions, std::vector<uint64_t>(static_cast<size_t>(options), 0x1000));
    return event;
}

// A zero tag means that the scope names no country or has no override.
uint8_t* make_scope(int32_t province, uint64_t country, uint64_t override_tag) {
    uint8_t* scope = make_object(0x50);
    put(scope, kScopeProvince, province);
    put(scope, kScopeCountry, country);
    put(scope, kScopeOverride, override_tag);
    return scope;
}

void make_events() {
    if (g_events[1] != nullptr) return;
    g_events[1] = make_event("swedish_diet.1", "swedish_diet.1.t", 2);
    g_scopes[1] = make_scope(1, campaign_tag(0), 0);
    // The scope names no country: the event is for the owner of Stockholm; it shows no window.
    g_events[2] = make_event("flavor_swe.5", "flavor_swe.5.t", 1, true);
    g_scopes[2] = make_scope(1, 0, 0);
    g_events[3] = make_event("flavor_fra.2", "flavor_fra.2.t", 3);
    // The only scope with an override: its country is index 2 and the override index 1, so the two
    // fields can be told apart.
    g_scopes[3] = make_scope(3, campaign_tag(2), campaign_tag(1));
}

// A war between two countries, declared on a date; its history opens with entries the game
// dates in year 1.
uint8_t* make_war(std::string_view name, int attacker, int defender, int32_t declared) {
    uint8_t* war = make_object(kWarSize);
    put_game_string(war, kWarName, name);
    put(war, kAttacker, campaign_tag(attacker));
    put(war, kDefender, campaign_tag(defender));
    put_vector(war, kAttackers, {campaign_tag(attacker)});
    put_vector(war, kDefenders, {campaign_tag(defender)});
    uint8_t* next = nullptr;
    const int32_t dates[3] = {declared, kUnsetDate, kUnsetDate};
    // Each node goes in front of the previous one, so the list runs in reverse of the array: two
    // unset dates, then the declared date. A reader has to pass the unset ones to find the start
    // of the war.
    for (const int32_t date : dates) {
        uint8_t* entry = make_object(0x18);
        put(entry, kHistoryDate, date);
        uint8_t* node = make_object(0x18);
        put(node, 0, entry);
        put(node, kHistoryNext, next);
        next = node;
    }
    put(war, kHistory, next);
    return war;
}

// Replaces the whole war array. With no wars the root still gets an array, with a count of 0.
void run_wars(std::vector<uint8_t*> wars) {
    auto** array = reinterpret_cast<uint8_t**>(make_object(8 * wars.size() + 8));
    for (size_t i = 0; i < wars.size(); ++i) array[i] = wars[i];
    put(root(), kWars, array);
    put(root(), kWarCount, static_cast<int32_t>(wars.size()));
}

uint8_t* relation(int first, int second, int32_t start, uint8_t* type = nullptr) {
    uint8_t* made = make_object(0x48);
    put(made, kFirst, campaign_tag(first));
    put(made, kSecond, campaign_tag(second));
    put(made, kStart, start);
    put(made, kEnd, kUnsetDate);
    put(made, kSubjectType, type);
    return made;
}

// A country's relation array of one kind.
void put_relations(int country, size_t data_at, const std::vector<uint8_t*>& relations) {
    uint8_t* diplomacy = campaign_country(country) + kDiplomacy;
    uint8_t* data = make_object(16 * relations.size() + 16);
    for (size_t i = 0; i < relations.size(); ++i) {
        // Each 16-byte slot holds a number counted from 1, then the relation pointer at byte 8.
        put(data + 16 * i, 0, static_cast<int32_t>(i + 1));
        put(data + 16 * i, 8, relations[i]);
    }
    put(diplomacy, data_at, data);
    put(diplomacy, data_at + kCountAfterData, static_cast<int32_t>(relations.size()));
}

struct Status {
    int16_t opinion, cached_sum;
    uint8_t trust;
    int32_t favors;
    bool truce;
};

// The statuses of a country towards the three, by index, and its opinions of the first
// `cached` of them (the game caches opinions only so far).
void put_statuses(int country, const Status (&towards)[3], size_t cached) {
    uint8_t* self = campaign_country(country);
    uint8_t* statuses = make_object(3 * kStatusSize);
    std::vector<int16_t> opinions;
    for (int other = 0; other < 3; ++other) {
        uint8_t* status = statuses + other * kStatusSize;
        // Each status points back to the diplomacy of the country that owns it; the other side is
        // known by its tag.
        put(status, 0, self + kDiplomacy);
        put(status, kTarget, campaign_tag(other));
        put(status, kCachedSum, towards[other].cached_sum);
        put(status, kTrust, towards[other].trust);
        put(status, kFavors, towards[other].favors);
        put<uint8_t>(status, kTruce, towards[other].truce ? 2 : 0);
        opinions.push_back(towards[other].opinion);
    }
    put(self, kStatuses, statuses);
    put(self, kStatuses + 8, statuses + 3 * kStatusSize);
    // Opinions are matched to statuses by index. With cached at 2, country 1 keeps 110 and 0 and
    // loses the -20 towards index 2, whose status still has the cached sum -5.
    opinions.resize(cached);
    put_values(self, kOpinions, opinions);
}

void furnish_diplomacy() {
    const int32_t start = hours_of(1436, 4, 1);
    uint8_t* alliance = relation(0, 1, start);
    // Both partners' arrays point to the same relation object, so a change to it shows on both
    // sides.
    put_relations(0, kAllianceData, {alliance});
    put_relations(1, kAllianceData, {alliance});
    uint8_t* personal_union = make_object(0x30);
    put_game_string(personal_union, 0x10, "personal_union");
    uint8_t* dependency = relation(0, 2, hours_of(1397, 6, 17), personal_union);
    put_relations(0, kDependencyData, {dependency});
    put_relations(2, kDependencyData, {dependency});
    // One access relation is listed as access for country 0 and as giving access for country 2,
    // and its start date is unset.
    uint8_t* access = relation(0, 2, kUnsetDate);
    put_relations(0, kAccessData, {access});
    put_relations(2, kGivingAccessData, {access});
    put_statuses(0, {{0, 0, 50, 0, false}, {120, 75, 60, 2500, false}, {90, 40, 80, 0, false}}, 3);
    put_statuses(1, {{110, 70, 55, -1000, true}, {0, 0, 50, 0, false}, {-20, -5, 40, 0, true}}, 2);
    put(campaign_country(2), kOverlord, campaign_tag(0));
    put_vector(campaign_country(0), kSubjects, {campaign_tag(2)});
    uint8_t* rival = make_object(0x30);
    put(rival, kRivalTag, campaign_tag(0));
    put(campaign_country(1), kRivals, rival);
}

// Each series: a map whose circular node list holds one node per country tag.
void furnish_statistics() {
    const char* const tags[2] = {"SWE", "FRA"};
    const int32_t values[4][2] = {{8, 21}, {120, 310}, {2, 2}, {0, 1}};
    for (int series = 0; series < 4; ++series) {
        uint8_t* sentinel = make_object(0x90);
        uint8_t* previous = sentinel;
        for (int c = 0; c < 2; ++c) {
            uint8_t* node = make_object(0x90);
            put_game_string(node, kSeriesNodeKey, tags[c]);
            // The values and years vectors run in parallel: the first series gives SWE 7 for 1443
            // and 8 for 1444.
            put_values<int32_t>(node, kNodeValues, {values[series][c] - 1, values[series][c]});
            put_values<int32_t>(node, kNodeYears, {1443, 1444});
            put(previous, 0, node);
            previous = node;
        }
        // Closes the ring: sentinel, SWE, FRA, sentinel. A walk ends when it is back at the
        // sentinel, which holds no data.
        put(previous, 0, sentinel);
        put(root(), kSeries[series] + kSeriesHead, sentinel);
        put<uint64_t>(root(), kSeries[series] + kSeriesHead + 8, 2);
    }
}

}  // namespace

void new_campaign_on(int year, int month, int day) {
    new_game(false, false);
    set_date(year, month, day);
    // Lasts for the whole process, so later campaigns reuse the objects built for the first.
    static bool furnished = false;
    if (!furnished) {
        furnished = true;
        furnish_diplomacy();
        furnish_statistics();
        make_events();
    }
    // Wars and pending events are reset for every campaign, unlike the furnished objects.
    run_wars({});
    g_waiting.clear();
    show_waiting();
}

void declare_war() {
    g_war = make_war("Swedish-Norwegian War", 0, 2, double_root_and_date());
    run_wars({g_war});
}

void end_war() {
    run_wars({});
}

void wait_for_choice(int32_t id) {
    // The choice falls due 30 days from now, 24 * 30 = 720 hours. The id must be 1 to 3, since
    // slot 0 has no event.
    g_waiting.push_back({id, g_events[id], g_scopes[id], double_root_and_date() + 24 * 30});
    show_waiting();
}

void choose(int32_t id) {
    // Removes every entry with this id; an id that isn't waiting leaves the list as it was.
    std::erase_if(g_waiting, [&](const Waiting& waiting) { return waiting.id == id; });
    show_waiting();
}

void play_country(int index) {
    put(root(), offsets::kPlayed, campaign_tag(index));
}

void load_other_campaign() {
    load_save_in_inner_frames(false, 1600, 5, 1);
    run_wars({make_war("Franco-Norwegian War", 1, 2, hours_of(1599, 9, 2))});
    // Assigning replaces the list, so no choice from the earlier campaign stays pending.
    g_waiting = {{3, g_events[3], g_scopes[3], hours_of(1600, 6, 1)}};
    show_waiting();
}

// Furnishes nothing itself: diplomacy, statistics and events are there only if new_campaign_on ran
// before.
void new_campaign_out_of_sync() {
    new_game(false, true);
    set_date(1444, 11, 11);
    set_out_of_sync(true, true);
    run_wars({});
    g_waiting.clear();
    show_waiting();
}

}  // namespace trevn::standin
