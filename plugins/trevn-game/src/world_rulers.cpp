/*
 * Looks up a country's ruler, heir or consort in game memory and copies out what plugins ask for.
 * Every reader starts by turning a tag and a kind into a person's address, then reads fields at
 * the offsets held in the layout, and answers an internal error when a read fails. The dynasty is
 * the one answer that may come from another person, since a regency can lead to the country's heir
 * instead.
 */
#include "world_rulers.h"

#include <cstring>

#include "game_date.h"
#include "world_memory.h"
#include "world_routines.h"
#include "world_text.h"

namespace trevn_game {
namespace {

// The heir slot belongs to the country, so after one switch it normally names the person already
// reached and real_heir refuses it. The cap ends the walk whatever the memory holds.
constexpr int kDynastySwitches = 4;

// Addresses inside the game, not owned here. The person's address is usable only after find_person
// answered TREVN_OK.
struct Person {
    uint64_t country = 0;
    uint64_t tag = 0;
    uint64_t address = 0;
};

// A ruler offset of 0 means the layout does not declare these slots, and that is answered before
// the tag is looked at. Null slots and placeholders are turned away by monarch_of_kind, so callers
// may add field offsets to the address without testing it again.
TrevnResult find_person(const WorldLayout& layout, std::string_view tag, uint32_t kind,
                        Person& person) {
    if (layout.monarch_of_type.ruler == 0) return TREVN_ERROR_NOT_DECLARED;
    if (const TrevnResult found = find_country(layout, tag, person.country, person.tag);
        found != TREVN_OK) {
        return found;
    }
    return monarch_of_kind(layout, person.country, kind, person.address);
}

// A real heir of the country other than the person: not null, not a placeholder.
bool real_heir(const WorldLayout& layout, uint64_t country, uint64_t person, uint64_t& heir) {
    if (!read_value(country + layout.monarch_of_type.heir, heir) || heir == 0 || heir == person) {
        return false;
    }
    for (const uintptr_t global :
         {layout.null_monarch.instance, layout.null_heir.instance, layout.null_consort.instance}) {
        uint64_t placeholder = 0;
        // A placeholder that cannot be read might be this very heir, so it counts as a match. A
        // null one is skipped.
        if (!read_value(global, placeholder) || (placeholder != 0 && placeholder == heir)) {
            return false;
        }
    }
    return true;
}

// Whether the person's queen-regent function is the game's `xor al, al; ret` inside the image:
// anything else, or anything unreadable, counts as a queen regent.
bool surely_not_queen_regent(const WorldLayout& layout, uint64_t person, bool& fault) {
    uint64_t vtable = 0;
    uint64_t function = 0;
    if (!read_value(person, vtable) || vtable == 0 ||
        !read_value(vtable + layout.monarch_regency.queen_regent_slot, function)) {
        // Only an unreadable object or table sets fault, which makes dynasty_of fail. Trouble with
        // the function itself just returns false, and the person then keeps their own dynasty.
        fault = true;
        return false;
    }
    // All three bytes must lie in the image: with an end of 0x2000, a function at 0x1FFD passes
    // and one at 0x1FFE does not.
    if (function < layout.image_base || function + 3 > layout.image_end) return false;
    uint8_t code[3] = {};
    if (!read_value(function, code)) return false;
    return code[0] == 0x32 && code[1] == 0xC0 && code[2] == 0xC3;
}

}  // namespace

TrevnResult read_monarch(const WorldLayout& layout, std::string_view tag, uint32_t kind,
                         TrevnGameMonarch& out) {
    Person person;
    if (const TrevnResult found = find_person(layout, tag, kind, person); found != TREVN_OK) {
        return found;
    }
    uint64_t own_tag = 0;
    if (!read_value(person.country + layout.country_tag, own_tag)) return TREVN_ERROR_INTERNAL;
    const uint64_t at = person.address;
    uint64_t id = 0, regency = 0, leader = 0;
    int32_t skills[3] = {};
    int32_t birth = 0;
    uint8_t female = 0;
    // These reads come before the first write to the record, so a fault here leaves it untouched.
    // Only the heir's claim can still fail after writing has begun.
    if (!read_value(at + layout.monarch_id, id) ||
        !read_value(at + layout.monarch_skills.skills, skills) ||
        !read_value(at + layout.monarch_birth.birth, birth) ||
        !read_value(at + layout.monarch_female.female, female) ||
        !read_value(at + layout.monarch_regency.regency, regency) ||
        !read_value(at + layout.monarch_leader.leader, leader)) {
        return TREVN_ERROR_INTERNAL;
    }
    out.kind = kind;
    out.id = id;
    const uint32_t text = tag_text(own_tag, layout);
    std::memcpy(out.country, &text, sizeof out.country);
    out.flags = (female != 0 ? TREVN_GAME_MONARCH_FEMALE : 0u) |
                (regency != 0 ? TREVN_GAME_MONARCH_REGENCY : 0u);
    out.adm = skills[0];
    out.dip = skills[1];
    out.mil = skills[2];
    out.claim = 0;
    // Only an heir has a claim to read; rulers and consorts keep the 0.
    if (kind == 1 && !read_value(at + layout.heir_claim.claim, out.claim)) {
        return TREVN_ERROR_INTERNAL;
    }
    out.birth = date_from_hours(birth);
    // The low half of the value is a type and the high half must not be zero. With a leader type
    // of 5, 0x0000000700000005 is kept, while 0x0000000000000005 or any other type gives 0,
    // meaning no leader.
    const auto leader_type = static_cast<uint32_t>(leader);
    out.leader =
        leader_type == layout.monarch_leader.leader_type && (leader >> 32) != 0 ? leader : 0;
    return TREVN_OK;
}

TrevnResult read_monarch_name(const WorldLayout& layout, std::string_view tag, uint32_t kind,
                              std::string& out) {
    Person person;
    if (const TrevnResult found = find_person(layout, tag, kind, person); found != TREVN_OK) {
        return found;
    }
    std::string raw;
    // The text goes into a local first, so a failed read leaves the caller's string as it was.
    if (!read_game_string(person.address + layout.monarch_name.name, raw)) {
        return TREVN_ERROR_INTERNAL;
    }
    out = game_text_to_utf8(raw);
    return TREVN_OK;
}

bool dynasty_of(const WorldLayout& layout, uint64_t country, uint64_t person, uint64_t& dynasty) {
    for (int switches = 0; switches < kDynastySwitches; ++switches) {
        uint64_t regency = 0;
        if (!read_value(person + layout.monarch_regency.regency, regency)) return false;
        if (regency == 0) break;
        bool fault = false;
        if (!surely_not_queen_regent(layout, person, fault)) {
            if (fault) return false;
            break;
        }
        uint64_t heir = 0;
        // Without a real heir the regent's own dynasty is used. With one, the next pass starts
        // from the heir: if the heir's regency field is 0, the loop ends there and the heir's
        // dynasty is read.
        if (!real_heir(layout, country, person, heir)) break;
        person = heir;
    }
    return read_value(person + layout.monarch_dynasty.dynasty, dynasty);
}

TrevnResult read_monarch_dynasty(const WorldLayout& layout, std::string_view tag, uint32_t kind,
                                 std::string& out) {
    Person person;
    if (const TrevnResult found = find_person(layout, tag, kind, person); found != TREVN_OK) {
        return found;
    }
    uint64_t dynasty = 0;
    if (!dynasty_of(layout, person.country, person.address, dynasty)) return TREVN_ERROR_INTERNAL;
    // Must come before the name offset is added, or a person without a dynasty would end in a read
    // near address 0.
    if (dynasty == 0) return TREVN_ERROR_NOT_FOUND;
    std::string raw;
    if (!read_game_string(dynasty + layout.dynasty_name.name, raw)) return TREVN_ERROR_INTERNAL;
    out = game_text_to_utf8(raw);
    return TREVN_OK;
}

TrevnResult read_monarch_flags(const WorldLayout& layout, std::string_view tag, uint32_t kind,
                               std::vector<FlagPair>& flags) {
    // Tested ahead of the tag, so a layout without flag names gives the same answer for good and
    // malformed tags.
    if (layout.flag_names.names == 0 || layout.monarch_of_type.ruler == 0) {
        return TREVN_ERROR_NOT_DECLARED;
    }
    Person person;
    if (const TrevnResult found = find_person(layout, tag, kind, person); found != TREVN_OK) {
        return found;
    }
    flags.clear();
    return collect_flags(layout, person.address + layout.monarch_flags.flags, flags)
               ? TREVN_OK
               : TREVN_ERROR_INTERNAL;
}

}  // namespace trevn_game
