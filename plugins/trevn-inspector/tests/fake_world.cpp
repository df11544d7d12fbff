/*
 * Answers the world table's reads from maps and vectors that a test fills in. The constructor
 * points the table at static functions, which take no context argument and so find their data
 * through one file-wide pointer; that is why a second instance can't live beside the first. A slot
 * counts its call, gives way to the gate if one is set, looks up a country, province or person,
 * and hands the stored value to one of three helpers that follow the list, text or name-list
 * convention. Tests change the fields between reads, and the next call sees the change.
 */
#include "fake_world.h"

#include <cassert>
#include <cstring>

namespace inspector::testing {
namespace {

// Set by the constructor and cleared by the destructor; null means no fake is alive and no slot
// may be called.
FakeWorld* g_world = nullptr;

// Counts before the caller looks at the gate or its arguments, so refused and failed calls show up
// in the totals too.
FakeWorld& world(const char* slot) {
    assert(g_world != nullptr);
    ++g_world->calls[slot];
    return *g_world;
}

// Reports the full size even when fewer entries were copied. That is how read_list notices growth:
// with 5 entries and room for 3, it gets 3 entries and a count of 5, and tries again with 5.
template <class Entry>
TrevnResult list_answer(const std::vector<Entry>& entries, Entry* items, uint32_t capacity,
                        uint32_t* count) {
    // A null buffer is allowed with capacity 0, which is the counting call that read_list and
    // read_text make first.
    if (capacity != 0 && items == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    if (count == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    const size_t written = std::min<size_t>(entries.size(), capacity);
    for (size_t i = 0; i < written; ++i) items[i] = entries[i];
    *count = static_cast<uint32_t>(entries.size());
    return TREVN_OK;
}

// The length leaves out the closing NUL, so a caller needs length + 1 bytes for the whole text.
// "Paris" with capacity 4 gives "Par" and a NUL, and a length of 5.
TrevnResult text_answer(const std::string& text, char* buffer, uint32_t capacity,
                        uint32_t* length) {
    if (capacity != 0 && buffer == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    if (length == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    // With capacity 0 there is no room even for the NUL, and capacity - 1 would wrap round to a
    // huge unsigned number.
    if (capacity != 0) {
        const size_t written = std::min<size_t>(text.size(), capacity - 1);
        std::memcpy(buffer, text.data(), written);
        buffer[written] = '\0';
    }
    *length = static_cast<uint32_t>(text.size());
    return TREVN_OK;
}

// Names each followed by a NUL, as many whole ones as fit; the bytes all of them need.
TrevnResult names_answer(const std::vector<std::string>& names, char* buffer, uint32_t capacity,
                         uint32_t* needed) {
    if (capacity != 0 && buffer == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    if (needed == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    size_t total = 0;
    for (const std::string& name : names) {
        // Once a name doesn't fit, the total is past the capacity, so no later, shorter name can
        // slip in and leave a gap. For "ab" and "cde" with capacity 5, "ab" takes 3 bytes, "cde"
        // would end at 7 and is left out, and 7 is reported as needed.
        if (total + name.size() + 1 <= capacity) {
            std::memcpy(buffer + total, name.data(), name.size());
            buffer[total + name.size()] = '\0';
        }
        total += name.size() + 1;
    }
    *needed = static_cast<uint32_t>(total);
    return TREVN_OK;
}

// Looks up with find, since operator[] would create an empty country and turn a missing tag into a
// valid one. A null tag is searched as an empty one because a std::string can't be built from
// null.
FakeScope* country_of(FakeWorld& w, const char* tag) {
    const auto found = w.countries.find(tag != nullptr ? tag : "");
    return found != w.countries.end() ? &found->second : nullptr;
}

FakeScope* province_of(FakeWorld& w, int32_t id) {
    const auto found = w.provinces.find(id);
    return found != w.provinces.end() ? &found->second : nullptr;
}

// Null for an unknown country or a kind past 2, which keeps the index inside the array of three. A
// person who is merely absent still comes back as an entry, with its own result saying so.
FakePerson* person_of(FakeWorld& w, const char* tag, uint32_t kind) {
    FakeScope* scope = country_of(w, tag);
    return scope != nullptr && kind < 3 ? &scope->people[kind] : nullptr;
}

// A macro because its return has to leave the slot that uses it. It stands after world(), so gated
// calls are counted.
#define FAKE_GATE(w) \
    if ((w).gate != TREVN_OK) return (w).gate

// Static members match the plain function pointers of the table. The two helpers, variable and
// names, are shared by the country and province slots and neither count nor check the gate
// themselves.
struct Slots {
    static TrevnResult player_country(char tag[4]) {
        FakeWorld& w = world("player_country");
        FAKE_GATE(w);
        std::memset(tag, 0, 4);
        // The tag is four bytes without a promised NUL: "SWE" leaves a zero at the end, a
        // four-letter tag fills all of it.
        std::memcpy(tag, w.player.data(), std::min<size_t>(w.player.size(), 4));
        return TREVN_OK;
    }
    // Doesn't look at the scope's result, so a test can make the province's name fail while its
    // owner stays readable. An unowned province gives four zero bytes.
    static TrevnResult province(int32_t id, TrevnGameProvince* out) {
        FakeWorld& w = world("province");
        FAKE_GATE(w);
        FakeScope* p = province_of(w, id);
        if (p == nullptr) return TREVN_ERROR_NOT_FOUND;
        std::memcpy(out->owner, p->owner, 4);
        out->id = id;
        return TREVN_OK;
    }
    static TrevnResult province_name(int32_t id, char* buffer, uint32_t capacity,
                                     uint32_t* length) {
        FakeWorld& w = world("province_name");
        FAKE_GATE(w);
        FakeScope* p = province_of(w, id);
        if (p == nullptr) return TREVN_ERROR_NOT_FOUND;
        if (p->result != TREVN_OK) return p->result;
        return text_answer(p->name, buffer, capacity, length);
    }
    // Gives the status alone; the record passed in is left untouched.
    static TrevnResult country(const char* tag, TrevnGameCountry*) {
        FakeWorld& w = world("country");
        FAKE_GATE(w);
        FakeScope* c = country_of(w, tag);
        return c == nullptr ? TREVN_ERROR_NOT_FOUND : c->result;
    }
    static TrevnResult monarch(const char* tag, uint32_t kind, TrevnGameMonarch* out) {
        FakeWorld& w = world("monarch");
        FAKE_GATE(w);
        // Here a kind past 2 is a bad argument, whereas the other monarch slots answer not found
        // through person_of.
        if (kind > 2) return TREVN_ERROR_INVALID_ARGUMENT;
        FakePerson* p = person_of(w, tag, kind);
        if (p == nullptr) return TREVN_ERROR_NOT_FOUND;
        if (p->result != TREVN_OK) return p->result;
        out->adm = p->adm;
        out->dip = p->dip;
        out->mil = p->mil;
        return TREVN_OK;
    }
    static TrevnResult monarch_name(const char* tag, uint32_t kind, char* buffer, uint32_t capacity,
                                    uint32_t* length) {
        FakeWorld& w = world("monarch_name");
        FAKE_GATE(w);
        FakePerson* p = person_of(w, tag, kind);
        if (p == nullptr) return TREVN_ERROR_NOT_FOUND;
        // Checks name_result and not result, so the name can fail for a person whose record reads
        // well.
        if (p->name_result != TREVN_OK) return p->name_result;
        return text_answer(p->name, buffer, capacity, length);
    }
    static TrevnResult monarch_dynasty(const char* tag, uint32_t kind, char* buffer,
                                       uint32_t capacity, uint32_t* length) {
        FakeWorld& w = world("monarch_dynasty");
        FAKE_GATE(w);
        FakePerson* p = person_of(w, tag, kind);
        if (p == nullptr) return TREVN_ERROR_NOT_FOUND;
        return text_answer(p->dynasty, buffer, capacity, length);
    }
    static TrevnResult flag_name(int32_t index, char* buffer, uint32_t capacity, uint32_t* length) {
        FakeWorld& w = world("flag_name");
        // Counted per index, before the gate, so tests can see repeated questions. One successful
        // read_text costs two calls, one for the length and one for the bytes.
        ++w.flag_name_calls[index];
        FAKE_GATE(w);
        const auto found = w.flag_names.find(index);
        if (found == w.flag_names.end()) return TREVN_ERROR_NOT_FOUND;
        return text_answer(found->second, buffer, capacity, length);
    }
    static TrevnResult country_flags(const char* tag, TrevnGameFlag* items, uint32_t capacity,
                                     uint32_t* count) {
        FakeWorld& w = world("country_flags");
        FAKE_GATE(w);
        FakeScope* c = country_of(w, tag);
        if (c == nullptr) return TREVN_ERROR_NOT_FOUND;
        if (c->flags_result != TREVN_OK) return c->flags_result;
        return list_answer(c->flags, items, capacity, count);
    }
    static TrevnResult province_flags(int32_t id, TrevnGameFlag* items, uint32_t capacity,
                                      uint32_t* count) {
        FakeWorld& w = world("province_flags");
        FAKE_GATE(w);
        FakeScope* p = province_of(w, id);
        if (p == nullptr) return TREVN_ERROR_NOT_FOUND;
        if (p->flags_result != TREVN_OK) return p->flags_result;
        return list_answer(p->flags, items, capacity, count);
    }
    // An absent person in a known country answers with an empty list, not an error, because the
    // person's result isn't consulted.
    static TrevnResult monarch_flags(const char* tag, uint32_t kind, TrevnGameFlag* items,
                                     uint32_t capacity, uint32_t* count) {
        FakeWorld& w = world("monarch_flags");
        FAKE_GATE(w);
        FakePerson* p = person_of(w, tag, kind);
        if (p == nullptr) return TREVN_ERROR_NOT_FOUND;
        return list_answer(p->flags, items, capacity, count);
    }
    // Each variable carries its own result, so one can fail among others that read. A name listed
    // in variable_order but missing from the map answers not found.
    static TrevnResult variable(FakeScope* scope, const char* name, int32_t* out) {
        if (scope == nullptr) return TREVN_ERROR_NOT_FOUND;
        const auto found = scope->variables.find(name);
        if (found == scope->variables.end()) return TREVN_ERROR_NOT_FOUND;
        if (found->second.result != TREVN_OK) return found->second.result;
        *out = found->second.value;
        return TREVN_OK;
    }
    static TrevnResult country_variable(const char* tag, const char* name, int32_t* out) {
        FakeWorld& w = world("country_variable");
        FAKE_GATE(w);
        return variable(country_of(w, tag), name, out);
    }
    static TrevnResult province_variable(int32_t id, const char* name, int32_t* out) {
        FakeWorld& w = world("province_variable");
        FAKE_GATE(w);
        return variable(province_of(w, id), name, out);
    }
    static TrevnResult names(FakeScope* scope, char* buffer, uint32_t capacity, uint32_t* needed) {
        if (scope == nullptr) return TREVN_ERROR_NOT_FOUND;
        if (scope->names_result != TREVN_OK) return scope->names_result;
        // Uses variable_order because the map would sort the names: in the sample campaign
        // "treasury_goal" comes before "reforme_progress".
        return names_answer(scope->variable_order, buffer, capacity, needed);
    }
    static TrevnResult country_variable_names(const char* tag, char* buffer, uint32_t capacity,
                                              uint32_t* needed) {
        FakeWorld& w = world("country_variable_names");
        FAKE_GATE(w);
        return names(country_of(w, tag), buffer, capacity, needed);
    }
    static TrevnResult province_variable_names(int32_t id, char* buffer, uint32_t capacity,
                                               uint32_t* needed) {
        FakeWorld& w = world("province_variable_names");
        FAKE_GATE(w);
        return names(province_of(w, id), buffer, capacity, needed);
    }
    static TrevnResult country_timed_modifiers(const char* tag, TrevnGameTimedModifier* items,
                                               uint32_t capacity, uint32_t* count) {
        FakeWorld& w = world("country_timed_modifiers");
        FAKE_GATE(w);
        FakeScope* c = country_of(w, tag);
        if (c == nullptr) return TREVN_ERROR_NOT_FOUND;
        return list_answer(c->timed, items, capacity, count);
    }
    // Keys and entries come from separate vectors, matched by position. Nothing here checks that
    // their lengths agree.
    static TrevnResult country_timed_modifier_keys(const char* tag, char* buffer, uint32_t capacity,
                                                   uint32_t* needed) {
        FakeWorld& w = world("country_timed_modifier_keys");
        FAKE_GATE(w);
        FakeScope* c = country_of(w, tag);
        if (c == nullptr) return TREVN_ERROR_NOT_FOUND;
        return names_answer(c->timed_keys, buffer, capacity, needed);
    }
    static TrevnResult province_timed_modifiers(int32_t id, TrevnGameTimedModifier* items,
                                                uint32_t capacity, uint32_t* count) {
        FakeWorld& w = world("province_timed_modifiers");
        FAKE_GATE(w);
        FakeScope* p = province_of(w, id);
        if (p == nullptr) return TREVN_ERROR_NOT_FOUND;
        return list_answer(p->timed, items, capacity, count);
    }
    static TrevnResult province_timed_modifier_keys(int32_t id, char* buffer, uint32_t capacity,
                                                    uint32_t* needed) {
        FakeWorld& w = world("province_timed_modifier_keys");
        FAKE_GATE(w);
        FakeScope* p = province_of(w, id);
        if (p == nullptr) return TREVN_ERROR_NOT_FOUND;
        return names_answer(p->timed_keys, buffer, capacity, needed);
    }
    static TrevnResult viewed_province(int32_t* out) {
        FakeWorld& w = world("viewed_province");
        FAKE_GATE(w);
        // The default result is not found, so setting viewed has no effect until view_result is
        // set to TREVN_OK as well.
        if (w.view_result != TREVN_OK) return w.view_result;
        *out = w.viewed;
        return TREVN_OK;
    }
};

#undef FAKE_GATE

}  // namespace

// The size covers the whole table, so all slots are on offer until a test lowers it or clears one.
FakeWorld::FakeWorld() {
    assert(g_world == nullptr);
    g_world = this;
    table.size = sizeof table;
    table.player_country = &Slots::player_country;
    table.province = &Slots::province;
    table.province_name = &Slots::province_name;
    table.country = &Slots::country;
    table.monarch = &Slots::monarch;
    table.monarch_name = &Slots::monarch_name;
    table.monarch_dynasty = &Slots::monarch_dynasty;
    table.flag_name = &Slots::flag_name;
    table.country_flags = &Slots::country_flags;
    table.province_flags = &Slots::province_flags;
    table.monarch_flags = &Slots::monarch_flags;
    table.country_variable = &Slots::country_variable;
    table.province_variable = &Slots::province_variable;
    table.country_variable_names = &Slots::country_variable_names;
    table.province_variable_names = &Slots::province_variable_names;
    table.country_timed_modifiers = &Slots::country_timed_modifiers;
    table.country_timed_modifier_keys = &Slots::country_timed_modifier_keys;
    table.province_timed_modifiers = &Slots::province_timed_modifiers;
    table.province_timed_modifier_keys = &Slots::province_timed_modifier_keys;
    table.viewed_province = &Slots::viewed_province;
}

FakeWorld::~FakeWorld() {
    g_world = nullptr;
}

// The per-index counts are left out, since those calls are already under "flag_name".
int FakeWorld::total_calls() const {
    int total = 0;
    for (const auto& [slot, count] : calls) total += count;
    return total;
}

TrevnGameDate date(int year, int month, int day) {
    return {sizeof(TrevnGameDate), year, month, day, 0};
}

TrevnGameFlag flag(std::int32_t index, int year, int month, int day) {
    return {index, 0, date(year, month, day)};
}

// Fields not set here stay zero. For a missing start or end, pass an empty date along with the
// matching NO_START or NO_END flag.
TrevnGameTimedModifier timed_modifier(std::uint32_t flags, TrevnGameDate start, TrevnGameDate end) {
    TrevnGameTimedModifier modifier{};
    modifier.flags = flags;
    modifier.start = start;
    modifier.end = end;
    return modifier;
}

// Leaves the view closed and the player as it was; a test sets those itself. The references taken
// below stay valid while more entries are added, as std::map doesn't move its elements.
void FakeWorld::fill_campaign() {
    flag_names = {{0, "union_of_kalmar"},
                  {1, "reformation_started"},
                  {2, "bonde_claim"},
                  {3, "paris_fortified"}};

    FakeScope& swe = countries["SWE"];
    // Flag 2 is also set on the ruler below, so reading this country meets the same index twice.
    swe.flags = {flag(0, 1444, 11, 1), flag(2, 1444, 11, 11)};
    swe.variable_order = {"treasury_goal", "reforme_progress"};
    // Values are in thousandths: 250000 stands for 250 and 1500 for 1.5.
    swe.variables = {{"treasury_goal", {TREVN_OK, 250000}}, {"reforme_progress", {TREVN_OK, 1500}}};
    swe.timed = {
        timed_modifier(TREVN_GAME_TIMED_HIDDEN | TREVN_GAME_TIMED_NO_START, {}, date(1445, 11, 11)),
        timed_modifier(TREVN_GAME_TIMED_RULER | TREVN_GAME_TIMED_NO_END, date(1443, 11, 11), {})};
    swe.timed_keys = {"stockholm_bloodbath", "divine_right"};
    // Slots 0, 1 and 2 are ruler, heir and consort. Slot 1 is skipped, and its default result
    // makes the heir not found.
    swe.people[0] = {TREVN_OK, 3, 4, 5, "Karl Knutsson", "Bonde", TREVN_OK, {flag(2, 1444, 11, 8)}};
    swe.people[2] = {TREVN_OK, 2, 3, 2, "Katarina", "Bielke", TREVN_OK, {}};

    FakeScope& fra = countries["FRA"];
    fra.people[0] = {TREVN_OK, 3, 4, 2, "Louis", "de Bourbon", TREVN_OK, {}};
    fra.people[1] = {TREVN_OK, 1, 1, 2, "Charles", "", TREVN_OK, {}};
    fra.flags = {flag(1, 1444, 10, 1)};

    FakeScope& stockholm = provinces[1];
    stockholm.name = "Stockholm";
    // Three bytes are enough, since the array starts zeroed and its fourth byte stays NUL.
    std::memcpy(stockholm.owner, "SWE", 3);
    stockholm.flags = {flag(1, 1444, 11, 10)};
    stockholm.variable_order = {"fortification"};
    stockholm.variables = {{"fortification", {TREVN_OK, 2000}}};
    stockholm.timed = {timed_modifier(0, date(1444, 11, 11), date(1454, 11, 9))};
    stockholm.timed_keys = {"city_rights"};

    // Has a flag but no variables or timed modifiers, so those lists read as empty with TREVN_OK.
    FakeScope& paris = provinces[3];
    paris.name = "Paris";
    std::memcpy(paris.owner, "FRA", 3);
    paris.flags = {flag(3, 1444, 1, 1)};

    provinces[5].name = "Baltic Sea";
}

// Replaces the scope's flags and adds the names: a count of 3 gives indexes 1000 to 1002, named
// "flag_0" to "flag_2". Starting at 1000 keeps clear of the campaign's 0 to 3. Two scopes filled
// this way share indexes and names.
void FakeWorld::many_flags(FakeScope& scope, int count) {
    scope.flags.clear();
    for (int i = 0; i < count; ++i) {
        scope.flags.push_back(flag(1000 + i, 1444, 11, 11));
        flag_names[1000 + i] = "flag_" + std::to_string(i);
    }
}

}  // namespace inspector::testing
