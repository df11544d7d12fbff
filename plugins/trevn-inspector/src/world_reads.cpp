/*
 * Copies the province in view, its owner and the player's country out of the game's function
 * tables into plain values, so that rows can be built later without calling the game. read_key is
 * the cheap half, whose result is compared to see whether anything changed; read_snapshot is the
 * full read. Each call into the world table comes after an offers check, since the table may be
 * shorter than the one compiled against or have empty slots. A failure stays with the entity or
 * list it struck, and the rest is still read.
 */
#include "world_reads.h"

#include <cstring>

namespace inspector {
namespace {

// Names a slot by its byte offset, so that one function, offers, can test slots of differing
// function types.
#define INSPECTOR_SLOT(member) offsetof(TrevnGameWorldApi, member)

// A tag as the world writes it: the bytes up to the first NUL, at most 4.
std::string tag_text(const char (&tag)[4]) {
    // A tag may fill all 4 bytes with no NUL, so the length is bounded: "ABC" plus NUL gives 3
    // characters, "ABCD" gives 4, and nothing past the array is read.
    return std::string(tag, strnlen(tag, sizeof tag));
}

// An empty result covers both a slot that is not offered and a failed call; callers take it as
// having no player country.
std::string player_tag(const TrevnGameWorldApi& world) {
    if (!offers(&world, INSPECTOR_SLOT(player_country))) return {};
    char tag[4] = {};
    if (world.player_country(tag) != TREVN_OK) return {};
    return tag_text(tag);
}

// Flags read with `list` (a list-convention call), named through `names`.
template <class Call>
ListResult<FlagRow> read_flags(Call list, FlagNames& names) {
    ListResult<FlagRow> result;
    std::vector<TrevnGameFlag> entries;
    result.status = read_list<TrevnGameFlag>(list, entries);
    // The rows stay empty on failure, so the status has to be checked before an empty list is
    // taken as "no flags".
    if (result.status != TREVN_OK) return result;
    result.rows.reserve(entries.size());
    for (const TrevnGameFlag& entry : entries) {
        result.rows.push_back({names.name_of(entry.flag), entry.date});
    }
    return result;
}

// Variables: their names with `names_call` (text convention), then each value with
// `value_call` (name, int32_t* out). A variable gone in between (11) is skipped.
template <class NamesCall, class ValueCall>
ListResult<VariableRow> read_variables(NamesCall names_call, ValueCall value_call) {
    ListResult<VariableRow> result;
    std::string text;
    result.status = read_text(names_call, text);
    if (result.status != TREVN_OK) return result;
    // The reference is not const because the name is moved into its row below, after the value
    // call has used it.
    for (std::string& name : split_names(text)) {
        std::int32_t value = 0;
        const std::int32_t status = value_call(name.c_str(), &value);
        if (status == kNone) continue;
        if (status != TREVN_OK) {
            // Any other failure also discards the values already read, so a list is never shown
            // half complete with an error status.
            result.status = status;
            result.rows.clear();
            return result;
        }
        result.rows.push_back({std::move(name), value});
    }
    return result;
}

// Timed modifiers with `list`, paired in order with the keys of `keys_call`.
template <class ListCall, class KeysCall>
ListResult<TimedModifierRow> read_timed_modifiers(ListCall list, KeysCall keys_call) {
    ListResult<TimedModifierRow> result;
    std::vector<TrevnGameTimedModifier> entries;
    result.status = read_list<TrevnGameTimedModifier>(list, entries);
    if (result.status != TREVN_OK) return result;
    std::string text;
    result.status = read_text(keys_call, text);
    if (result.status != TREVN_OK) return result;
    std::vector<std::string> keys = split_names(text);
    // Entries and keys come from two calls and are matched by position alone. With 3 entries and 2
    // keys, a key could land on the wrong modifier, so the whole list is reported as failed.
    if (keys.size() != entries.size()) {
        result.status = kTooLarge;
        return result;
    }
    result.rows.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        result.rows.push_back({std::move(keys[i]), entries[i]});
    }
    return result;
}

}  // namespace

bool offers(const TrevnGameWorldApi* world, std::size_t offset) {
    // The whole slot has to lie inside the size the table states: with 8-byte pointers, a slot at
    // offset 40 needs a size of at least 48. The null test comes first, so callers may pass a
    // world that is absent.
    if (world == nullptr || world->size < offset + sizeof(void*)) return false;
    void* slot = nullptr;
    // Copies the slot's bytes instead of reading through a cast pointer, as the member has a
    // function pointer type of its own.
    std::memcpy(&slot, reinterpret_cast<const unsigned char*>(world) + offset, sizeof slot);
    return slot != nullptr;
}

// Each name ends with a NUL, so "a", NUL, "b", NUL gives two names. The text has to arrive with
// its full length; taken as a C string it would end after the first name.
std::vector<std::string> split_names(std::string_view text) {
    std::vector<std::string> names;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t end = text.find('\0', position);
        // A tail without its closing NUL is dropped, not taken as a name.
        if (end == std::string_view::npos) break;
        names.emplace_back(text.substr(position, end - position));
        position = end + 1;
    }
    return names;
}

const std::string& FlagNames::name_of(std::int32_t index) {
    const auto known = names_.find(index);
    if (known != names_.end()) return known->second;
    std::string name;
    // The order matters: world_ is only used once offers has found it non-null with the slot
    // filled.
    const bool named = offers(world_, INSPECTOR_SLOT(flag_name)) &&
                       read_text(
                           [&](char* buffer, std::uint32_t capacity, std::uint32_t* length) {
                               return world_->flag_name(index, buffer, capacity, length);
                           },
                           name) == TREVN_OK;
    // Flag 12 becomes "#12" when its name cannot be read. The substitute is stored like a real
    // name, so this object does not ask for it again.
    if (!named) name = "#" + std::to_string(index);
    return names_.emplace(index, std::move(name)).first->second;
}

ViewKey read_key(const TrevnGameApi& game, const TrevnGameWorldApi* world) {
    ViewKey key;
    TrevnGameDate date{};
    date.size = sizeof date;
    // Zero means there is no date to read, and the key keeps its default values.
    if (game.date(&date) == 0) return key;
    key.session = date.session;
    key.year = date.year;
    key.month = date.month;
    key.day = date.day;
    if (world == nullptr) return key;
    if (offers(world, INSPECTOR_SLOT(viewed_province))) {
        std::int32_t id = 0;
        // A failed call gives 0 whatever was written to id, so closing the view of province 151
        // changes the key from 151 to 0 and counts as a change.
        key.province = world->viewed_province(&id) == TREVN_OK ? id : 0;
    }
    key.tag = player_tag(*world);
    return key;
}

Snapshot read_snapshot(const TrevnGameApi& game, const TrevnGameWorldApi* world) {
    Snapshot snapshot;
    snapshot.date.size = sizeof snapshot.date;
    if (game.date(&snapshot.date) == 0) {
        // Clears the size set above and anything the failed call may have written.
        snapshot.date = {};
        return snapshot;
    }
    snapshot.game_running = true;
    if (world == nullptr) return snapshot;
    // One cache serves the whole snapshot, so a flag found on the province and on both countries
    // has its name looked up once.
    FlagNames names(world);

    std::int32_t viewed = 0;
    if (offers(world, INSPECTOR_SLOT(viewed_province))) {
        snapshot.view_status = world->viewed_province(&viewed);
    }
    std::string owner;
    if (snapshot.view_status == TREVN_OK) {
        // Added even if the read fails, as the entity then carries the status that is shown in its
        // place.
        snapshot.entities.push_back(read_province(*world, viewed, names));
        TrevnGameProvince record{};
        record.size = sizeof record;
        // The owner comes from a separate record. If that is not offered or fails, the owner stays
        // empty and no owner entity is added.
        if (offers(world, INSPECTOR_SLOT(province)) &&
            world->province(viewed, &record) == TREVN_OK) {
            owner = tag_text(record.owner);
        }
    }
    const std::string player = player_tag(*world);
    if (!owner.empty()) {
        // With owner and player both "ABC", one entity with the combined role is made and the test
        // below adds no second; with "ABC" and "XYZ" there are two.
        snapshot.entities.push_back(
            read_country(*world, owner == player ? kOwnerAndYoursRole : kOwnerRole, owner, names));
    }
    if (!player.empty() && player != owner) {
        snapshot.entities.push_back(read_country(*world, kYourCountryRole, player, names));
    }
    return snapshot;
}

Entity read_province(const TrevnGameWorldApi& world, std::int32_t id, FlagNames& names) {
    Entity entity;
    entity.role = kProvinceRole;
    entity.province = static_cast<std::uint32_t>(id);
    if (!offers(&world, INSPECTOR_SLOT(province_name))) return entity;
    // Reading the name also tests whether the province can be read at all: its status becomes the
    // entity's, and a failure skips the lists.
    entity.status = read_text(
        [&](char* buffer, std::uint32_t capacity, std::uint32_t* length) {
            return world.province_name(id, buffer, capacity, length);
        },
        entity.name);
    if (entity.status != TREVN_OK) return entity;

    // A list that is not offered keeps its default status; the entity's own status is not touched.
    if (offers(&world, INSPECTOR_SLOT(province_flags))) {
        entity.flags = read_flags(
            [&](TrevnGameFlag* items, std::uint32_t capacity, std::uint32_t* count) {
                return world.province_flags(id, items, capacity, count);
            },
            names);
    }
    // Both slots are needed, since values can only be asked for by name.
    if (offers(&world, INSPECTOR_SLOT(province_variable)) &&
        offers(&world, INSPECTOR_SLOT(province_variable_names))) {
        entity.variables = read_variables(
            [&](char* buffer, std::uint32_t capacity, std::uint32_t* needed) {
                return world.province_variable_names(id, buffer, capacity, needed);
            },
            [&](const char* name, std::int32_t* value) {
                return world.province_variable(id, name, value);
            });
    }
    if (offers(&world, INSPECTOR_SLOT(province_timed_modifiers)) &&
        offers(&world, INSPECTOR_SLOT(province_timed_modifier_keys))) {
        entity.timed_modifiers = read_timed_modifiers(
            [&](TrevnGameTimedModifier* items, std::uint32_t capacity, std::uint32_t* count) {
                return world.province_timed_modifiers(id, items, capacity, count);
            },
            [&](char* buffer, std::uint32_t capacity, std::uint32_t* needed) {
                return world.province_timed_modifier_keys(id, buffer, capacity, needed);
            });
    }
    return entity;
}

Entity read_country(const TrevnGameWorldApi& world, EntityRole role, const std::string& tag,
                    FlagNames& names) {
    Entity entity;
    entity.role = role;
    entity.tag = tag;
    if (!offers(&world, INSPECTOR_SLOT(country))) return entity;
    TrevnGameCountry record{};
    record.size = sizeof record;
    // Points into the caller's string, which has to outlive the calls and lambdas below.
    const char* t = tag.c_str();
    // Only the status is used: it tells whether this tag can be read before the lists are asked
    // for.
    entity.status = world.country(t, &record);
    if (entity.status != TREVN_OK) return entity;

    if (offers(&world, INSPECTOR_SLOT(country_flags))) {
        entity.flags = read_flags(
            [&](TrevnGameFlag* items, std::uint32_t capacity, std::uint32_t* count) {
                return world.country_flags(t, items, capacity, count);
            },
            names);
    }
    if (offers(&world, INSPECTOR_SLOT(country_variable)) &&
        offers(&world, INSPECTOR_SLOT(country_variable_names))) {
        entity.variables = read_variables(
            [&](char* buffer, std::uint32_t capacity, std::uint32_t* needed) {
                return world.country_variable_names(t, buffer, capacity, needed);
            },
            [&](const char* name, std::int32_t* value) {
                return world.country_variable(t, name, value);
            });
    }
    if (offers(&world, INSPECTOR_SLOT(country_timed_modifiers)) &&
        offers(&world, INSPECTOR_SLOT(country_timed_modifier_keys))) {
        entity.timed_modifiers = read_timed_modifiers(
            [&](TrevnGameTimedModifier* items, std::uint32_t capacity, std::uint32_t* count) {
                return world.country_timed_modifiers(t, items, capacity, count);
            },
            [&](char* buffer, std::uint32_t capacity, std::uint32_t* needed) {
                return world.country_timed_modifier_keys(t, buffer, capacity, needed);
            });
    }
    // No offers check is needed here, as read_monarch makes its own. The kind is also the index
    // that the window's labels follow.
    for (std::uint32_t kind = 0; kind < entity.monarchs.size(); ++kind) {
        entity.monarchs[kind] = read_monarch(world, tag, kind, names);
    }
    return entity;
}

MonarchEntry read_monarch(const TrevnGameWorldApi& world, const std::string& tag,
                          std::uint32_t kind, FlagNames& names) {
    MonarchEntry entry;
    if (!offers(&world, INSPECTOR_SLOT(monarch))) return entry;
    const char* t = tag.c_str();
    TrevnGameMonarch record{};
    record.size = sizeof record;
    // Having no such person arrives as a status too (kNone), which the window shows as "none" and
    // not as an error.
    entry.status = world.monarch(t, kind, &record);
    if (entry.status != TREVN_OK) return entry;
    entry.adm = record.adm;
    entry.dip = record.dip;
    entry.mil = record.mil;
    // A name or dynasty that cannot be read stays empty; the person is still shown.
    if (offers(&world, INSPECTOR_SLOT(monarch_name))) {
        read_text(
            [&](char* buffer, std::uint32_t capacity, std::uint32_t* length) {
                return world.monarch_name(t, kind, buffer, capacity, length);
            },
            entry.name);
    }
    if (offers(&world, INSPECTOR_SLOT(monarch_dynasty))) {
        read_text(
            [&](char* buffer, std::uint32_t capacity, std::uint32_t* length) {
                return world.monarch_dynasty(t, kind, buffer, capacity, length);
            },
            entry.dynasty);
    }
    if (offers(&world, INSPECTOR_SLOT(monarch_flags))) {
        // The flags keep their own status, so failing to read them does not hide the person.
        entry.flags = read_flags(
            [&](TrevnGameFlag* items, std::uint32_t capacity, std::uint32_t* count) {
                return world.monarch_flags(t, kind, items, capacity, count);
            },
            names);
    }
    return entry;
}

}  // namespace inspector

#undef INSPECTOR_SLOT
