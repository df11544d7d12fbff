/*
 * Answers the rule evaluator's questions about provinces and countries by calling the game
 * plugin's table. Each method first checks its slot, then turns a missing slot or a failed call
 * into a neutral answer: 0, false, an empty text, an empty RuleResult or nullopt. Lists go through
 * listed, keys through key_text, and single fields through province_record or country_record,
 * which fetch a whole record for one question. The class keeps nothing but the table pointer, so
 * answers follow the game from call to call and repeated questions cost a call each time.
 */
#include "game_world.h"

#include <array>
#include <cstddef>
#include <vector>

namespace trevn_map::files {
namespace {

// First guesses, not limits: listed asks again with more room when a list is longer.
constexpr uint32_t kFirstFlagRoom = 64;
constexpr uint32_t kFirstTagRoom = 16;
// This one is a limit: key_text answers a key of 132 bytes or more as empty, so 131 is the longest
// that passes.
constexpr uint32_t kKeyRoom = 132;

// A slot is called only when the table's size covers it and it is set.
#define WORLD_SLOT(api, member)                                                    \
    ((api) != nullptr && (api)->size >= offsetof(TrevnGameWorldApi, member) + 8 && \
     (api)->member != nullptr)

// The field has no terminator when all four bytes are used, so the bound of 4 is what stops the
// scan; 'A','B','C',NUL gives the three letters "ABC".
std::string tag_text(const char (&tag)[4]) {
    std::size_t length = 0;
    while (length < 4 && tag[length] != '\0') ++length;
    return std::string(tag, length);
}

// A list asked with room for `first` entries, and again with room for the count reported
// when it is larger; the entries given.
template <typename Entry, typename Ask>
std::vector<Entry> listed(uint32_t first, Ask ask) {
    std::vector<Entry> entries(first);
    uint32_t count = 0;
    if (ask(entries.data(), first, &count) != TREVN_OK) return {};
    // With first = 64 and a reported count of 100, the first answer is thrown away and the list is
    // asked for again with room for 100.
    if (count > first) {
        entries.assign(count, Entry{});
        const uint32_t room = count;
        count = 0;
        if (ask(entries.data(), room, &count) != TREVN_OK) return {};
        // The second count may differ from the first. With room for 100, a count of 103 is cut to
        // 100 and a count of 90 stays 90; without the cut, resize would add blank entries whose id
        // 0 could match a real question.
        count = count < room ? count : room;
    }
    entries.resize(count);
    return entries;
}

bool has_flag(const std::vector<TrevnGameFlag>& flags, int32_t id) {
    for (const TrevnGameFlag& flag : flags)
        if (flag.flag == id) return true;
    return false;
}

template <typename Ask>
std::string key_text(Ask ask) {
    char buffer[kKeyRoom] = {};
    uint32_t length = 0;
    // A key that does not fit together with its NUL is answered as empty rather than cut, since a
    // shortened key could equal another one.
    if (ask(buffer, kKeyRoom, &length) != TREVN_OK || length >= kKeyRoom) return {};
    return std::string(buffer, length);
}

}  // namespace

uint32_t key_kind(RuleKind kind) {
    switch (kind) {
        case RuleKind::religion:
            return TREVN_GAME_KEY_RELIGION;
        case RuleKind::culture:
            return TREVN_GAME_KEY_CULTURE;
        case RuleKind::religion_group:
            return TREVN_GAME_KEY_RELIGION_GROUP;
        case RuleKind::culture_group:
            return TREVN_GAME_KEY_CULTURE_GROUP;
        case RuleKind::area:
            return TREVN_GAME_KEY_AREA;
        case RuleKind::region:
            return TREVN_GAME_KEY_REGION;
        case RuleKind::superregion:
            return TREVN_GAME_KEY_SUPERREGION;
        case RuleKind::continent:
            return TREVN_GAME_KEY_CONTINENT;
        case RuleKind::trade_node:
            return TREVN_GAME_KEY_TRADE_NODE;
        default:
            return TREVN_GAME_KEY_TRADE_GOODS;
    }
}

// Without the slot there are 0 provinces, so a loop over them does nothing.
int32_t GameWorld::province_count() {
    if (!WORLD_SLOT(api_, province_count)) return 0;
    return static_cast<int32_t>(api_->province_count());
}

// nullopt keeps an unanswered name apart from a flag whose id is 0.
std::optional<int32_t> GameWorld::flag_id(const std::string& name) {
    int32_t id = 0;
    if (!WORLD_SLOT(api_, flag_id) || api_->flag_id(name.c_str(), &id) != TREVN_OK)
        return std::nullopt;
    return id;
}

// Same contract as flag_id: test the optional, not the number, since 0 may be an id.
std::optional<int32_t> GameWorld::modifier_id(const std::string& name) {
    int32_t id = 0;
    if (!WORLD_SLOT(api_, modifier_id) || api_->modifier_id(name.c_str(), &id) != TREVN_OK)
        return std::nullopt;
    return id;
}

// Fetches the province's flag list anew for each question and searches it in order. A failed call
// gives an empty list, hence false.
bool GameWorld::province_has_flag(int32_t province, int32_t flag) {
    if (!WORLD_SLOT(api_, province_flags)) return false;
    return has_flag(listed<TrevnGameFlag>(kFirstFlagRoom,
                                          [&](TrevnGameFlag* items, uint32_t room, uint32_t* n) {
                                              return api_->province_flags(province, items, room, n);
                                          }),
                    flag);
}

// A failed call and a variable that holds 0 look the same to the caller.
int64_t GameWorld::province_variable(int32_t province, const std::string& name) {
    int32_t value = 0;
    if (!WORLD_SLOT(api_, province_variable) ||
        api_->province_variable(province, name.c_str(), &value) != TREVN_OK)
        return 0;
    return value;
}

// As with variables, 0 covers both a failed call and a value of 0.
int64_t GameWorld::province_modifier(int32_t province, int32_t modifier) {
    int32_t value = 0;
    if (!WORLD_SLOT(api_, province_modifier) ||
        api_->province_modifier(province, modifier, &value) != TREVN_OK)
        return 0;
    return value;
}

bool GameWorld::province_record(int32_t province, TrevnGameProvince& out) {
    // Clearing first keeps values of an earlier question out of the record. size has to be set
    // after it, because the clearing resets that field too.
    out = TrevnGameProvince{};
    out.size = sizeof(TrevnGameProvince);
    return WORLD_SLOT(api_, province) && api_->province(province, &out) == TREVN_OK;
}

// Follows province_record: clear, set size, call. The fields of `out` may be used only after true.
bool GameWorld::country_record(const std::string& tag, TrevnGameCountry& out) {
    out = TrevnGameCountry{};
    out.size = sizeof(TrevnGameCountry);
    return WORLD_SLOT(api_, country) && api_->country(tag.c_str(), &out) == TREVN_OK;
}

// Empty both for a record that could not be read and for an owner field that starts with NUL.
std::string GameWorld::owner_tag(int32_t province) {
    TrevnGameProvince record;
    return province_record(province, record) ? tag_text(record.owner) : std::string();
}

// The country counterpart of province_has_flag, with the same double ask for more than 64 flags.
bool GameWorld::country_has_flag(const std::string& tag, int32_t flag) {
    if (!WORLD_SLOT(api_, country_flags)) return false;
    return has_flag(listed<TrevnGameFlag>(kFirstFlagRoom,
                                          [&](TrevnGameFlag* items, uint32_t room, uint32_t* n) {
                                              return api_->country_flags(tag.c_str(), items, room,
                                                                         n);
                                          }),
                    flag);
}

// Returns 0 when the call fails, just as province_variable does.
int64_t GameWorld::country_variable(const std::string& tag, const std::string& name) {
    int32_t value = 0;
    if (!WORLD_SLOT(api_, country_variable) ||
        api_->country_variable(tag.c_str(), name.c_str(), &value) != TREVN_OK)
        return 0;
    return value;
}

int64_t GameWorld::country_modifier(const std::string& tag, int32_t modifier) {
    int32_t value = 0;
    if (!WORLD_SLOT(api_, country_modifier) ||
        api_->country_modifier(tag.c_str(), modifier, &value) != TREVN_OK)
        return 0;
    return value;
}

// The second member of a RuleResult tells a real 0 from no answer, so callers must look at it
// before the value.
RuleResult GameWorld::province_value(int32_t province, ValueKind kind) {
    TrevnGameProvince r;
    if (!province_record(province, r)) return {};
    // These fields carry a bit in `valid`; without it the number in the record means nothing and
    // an empty result is given. The base values and their sum are given without such a test.
    auto valid = [&](uint32_t bit, int32_t value) {
        return (r.valid & bit) ? RuleResult{value, true} : RuleResult{};
    };
    switch (kind) {
        case ValueKind::base_tax:
            return {r.base_tax, true};
        case ValueKind::base_production:
            return {r.base_production, true};
        case ValueKind::base_manpower:
            return {r.base_manpower, true};
        case ValueKind::development:
            // The first term is widened, so the whole sum is made in 64 bits; 3000, 4000 and 2000
            // give 9000.
            return {int64_t{r.base_tax} + r.base_production + r.base_manpower, true};
        case ValueKind::local_autonomy:
            return valid(TREVN_GAME_PROVINCE_HAS_AUTONOMY, r.local_autonomy);
        case ValueKind::devastation:
            return valid(TREVN_GAME_PROVINCE_HAS_DEVASTATION, r.devastation);
        case ValueKind::trade_power:
            return valid(TREVN_GAME_PROVINCE_HAS_TRADE_POWER, r.trade_power);
        default:
            // A kind that belongs to countries, such as treasury, ends here without an answer.
            return {};
    }
}

RuleResult GameWorld::country_value(const std::string& tag, ValueKind kind) {
    TrevnGameCountry r;
    if (!country_record(tag, r)) return {};
    // The same bit test as in province_value, against the country record's own `valid`.
    auto valid = [&](uint32_t bit, int32_t value) {
        return (r.valid & bit) ? RuleResult{value, true} : RuleResult{};
    };
    switch (kind) {
        case ValueKind::treasury:
            return valid(TREVN_GAME_COUNTRY_HAS_TREASURY, r.treasury);
        case ValueKind::stability:
            return valid(TREVN_GAME_COUNTRY_HAS_STABILITY, r.stability);
        case ValueKind::prestige:
            return valid(TREVN_GAME_COUNTRY_HAS_PRESTIGE, r.prestige);
        case ValueKind::manpower:
            return valid(TREVN_GAME_COUNTRY_HAS_MANPOWER, r.manpower);
        case ValueKind::monthly_income:
            return valid(TREVN_GAME_COUNTRY_HAS_MONTHLY_INCOME, r.monthly_income);
        case ValueKind::provinces:
            // The plain count is multiplied by 1000, so 12 provinces give 12000; widening first
            // keeps the product from overflowing 32 bits.
            return {int64_t{r.province_count} * 1000, true};
        default:
            return {};
    }
}

std::string GameWorld::controller_tag(int32_t province) {
    TrevnGameProvince record;
    return province_record(province, record) ? tag_text(record.controller) : std::string();
}

// Compares texts, not raw bytes, so bytes after a NUL in a core's tag make no difference.
bool GameWorld::province_has_core(int32_t province, const std::string& tag) {
    if (!WORLD_SLOT(api_, province_cores)) return false;
    using Tag = std::array<char, 4>;
    // The elements are std::array because a vector cannot manage plain char[4] elements; the cast
    // below hands the same memory to the table as an array of tags.
    const std::vector<Tag> cores =
        listed<Tag>(kFirstTagRoom, [&](Tag* items, uint32_t room, uint32_t* n) {
            return api_->province_cores(province, reinterpret_cast<char(*)[4]>(items), room, n);
        });
    for (const Tag& core : cores) {
        // Copied out because tag_text takes a real four-char array.
        char raw[4] = {core[0], core[1], core[2], core[3]};
        if (tag_text(raw) == tag) return true;
    }
    return false;
}

// Three different answers: a tag names the overlord, an empty text means the table found none, and
// nullopt means the question could not be answered. Callers must not fold the last two together.
std::optional<std::string> GameWorld::overlord_tag(const std::string& tag) {
    if (!WORLD_SLOT(api_, country_overlord)) return std::nullopt;
    char overlord[4] = {};
    const TrevnResult result = api_->country_overlord(tag.c_str(), overlord);
    if (result == TREVN_OK) return tag_text(overlord);
    if (result == TREVN_ERROR_NOT_FOUND) return std::string();
    return std::nullopt;
}

// 0 when the country's record cannot be read.
int32_t GameWorld::capital_province(const std::string& tag) {
    TrevnGameCountry record;
    return country_record(tag, record) ? record.capital : 0;
}

// nullopt means "cannot tell", which is different from false.
std::optional<bool> GameWorld::province_flag(int32_t province, RuleKind kind) {
    TrevnGameProvince r;
    if (!province_record(province, r)) return std::nullopt;
    // The state question needs a record with some valid bit set; the other kinds need a table long
    // enough to hold province_key. Reading api_->size needs no null test here, as province_record
    // has succeeded and it tests the pointer.
    if (kind == RuleKind::state) {
        if (r.valid == 0) return std::nullopt;
    } else if (api_->size < offsetof(TrevnGameWorldApi, province_key) + 8) {
        return std::nullopt;
    }
    switch (kind) {
        case RuleKind::coastal:
            // Coastal is asked of usable land alone: a sea province or a wasteland gets no answer
            // instead of false.
            if ((r.properties & TREVN_GAME_PROVINCE_LAND) == 0 ||
                (r.properties & TREVN_GAME_PROVINCE_WASTELAND) != 0)
                return std::nullopt;
            return (r.properties & TREVN_GAME_PROVINCE_COASTAL) != 0;
        case RuleKind::hre:
            return (r.properties & TREVN_GAME_PROVINCE_EMPIRE) != 0;
        case RuleKind::state:
            return (r.properties & TREVN_GAME_PROVINCE_STATE) != 0;
        default:
            // Any kind not named above is answered with the city bit, so callers must pass only
            // the four kinds meant for this method.
            return (r.properties & TREVN_GAME_PROVINCE_CITY) != 0;
    }
}

// Passes its kind through key_kind, where an unlisted kind silently becomes trade goods; an empty
// text covers a missing slot, a failed call and a key that is too long.
std::string GameWorld::province_key(int32_t province, RuleKind kind) {
    if (!WORLD_SLOT(api_, province_key)) return {};
    return key_text([&](char* buffer, uint32_t room, uint32_t* length) {
        return api_->province_key(province, key_kind(kind), buffer, room, length);
    });
}

// Shares key_text and its length limit with province_key.
std::string GameWorld::country_key(const std::string& tag, RuleKind kind) {
    if (!WORLD_SLOT(api_, country_key)) return {};
    return key_text([&](char* buffer, uint32_t room, uint32_t* length) {
        return api_->country_key(tag.c_str(), key_kind(kind), buffer, room, length);
    });
}

#undef WORLD_SLOT

}  // namespace trevn_map::files
