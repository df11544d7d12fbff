/*
 * Turns the game's provinces, countries, player and map selection into plugin records, id lists
 * and key texts. A province id or country tag is first resolved to the address of its object, then
 * fields are read at the layout's offsets through guarded reads and checked for a possible shape.
 * Optional groups have offset 0 when the layout lacks them: the record readers leave out a flag in
 * the valid field, while readers devoted to such a group answer not declared. Some readers fill
 * the output as they go, so it counts only when the result is OK.
 */
#include "world_readers.h"

#include <cstring>

#include "world_memory.h"
#include "world_routines.h"
#include "world_text.h"

namespace trevn_game {
namespace {

constexpr uint64_t kCoresBytesCap = 8192;  // 1,024 cores

// Taking the array by reference fixes its size at four bytes at compile time, which matches the
// packed tag text.
void put_tag(char (&out)[4], uint32_t text) {
    std::memcpy(out, &text, sizeof out);
}

uint8_t byte_of(uint64_t value, uint32_t index) {
    // Index 0 is the lowest byte. An index of 8 or more gives 0 instead of an undefined shift.
    return index < 8 ? static_cast<uint8_t>(value >> (8 * index)) : 0;
}

bool bit_set(uint8_t byte, uint32_t bit) {
    // The shift binds tighter than the mask: for byte 0x12, bit 4 is set and bit 0 is not. Bit
    // numbers above 7 read as not set.
    return bit < 8 && (byte >> bit & 1) != 0;
}

// Some province data sits in a second object behind a pointer in the entry. A null pointer is
// reported apart from a fault, so each caller can choose what it means.
TrevnResult read_map_part(const WorldLayout& layout, uint64_t entry, uint64_t& part) {
    if (!read_value(entry + layout.province_is_sea.static_part, part)) return TREVN_ERROR_INTERNAL;
    return part == 0 ? TREVN_ERROR_NOT_FOUND : TREVN_OK;
}

// The number of province entries, or false.
bool province_entries(const WorldLayout& layout, uint64_t& count) {
    uint64_t root = 0;
    // The root is tested for null before offsets are added to it. The length comes from the begin
    // and end fields and the size shift of one element.
    return read_value(layout.root, root) && root != 0 &&
           vector_length(root, layout.province_count.provinces, layout.province_count.provinces_end,
                         layout.province_count.pointer_shift, count);
}

// Steps 5 and 6 of the province the player looks at: its id, checked against the array.
TrevnResult shown_province_id(const WorldLayout& layout, uint64_t province, int32_t& id) {
    // The object names its own id, and looking that id up must lead back to the same address. If
    // the object says 112 but entry 112 lies elsewhere, the pointer is not a province of the
    // array, and the id is not handed out.
    int32_t own = 0;
    if (!read_value(province + layout.province_base_tax.province_id, own)) {
        return TREVN_ERROR_INTERNAL;
    }
    uint64_t entry = 0;
    if (province_entry(layout, own, entry) != TREVN_OK || entry != province) {
        return TREVN_ERROR_INTERNAL;
    }
    id = own;
    return TREVN_OK;
}

// The root's session and the selection object in it.
TrevnResult selection_object(const WorldLayout& layout, uint64_t& selection) {
    uint64_t root = 0;
    uint64_t session = 0;
    // A null root or session is an error, but a null selection is passed on with OK. The two
    // callers treat that case differently.
    if (!read_value(layout.root, root) || root == 0 ||
        !read_value(root + layout.session_of_root.session, session) || session == 0 ||
        !read_value(session + layout.selection_holder.holder, selection)) {
        return TREVN_ERROR_INTERNAL;
    }
    return TREVN_OK;
}

}  // namespace

// Reads in two rounds, because the land, wasteland and coastal flags lie behind the map part
// pointer, which has to be fetched and tested first. The base values go straight into the record,
// so a later failure leaves it partly filled.
TrevnResult read_province(const WorldLayout& layout, int32_t id, TrevnGameProvince& out) {
    uint64_t entry = 0;
    if (const TrevnResult found = province_entry(layout, id, entry); found != TREVN_OK) {
        return found;
    }
    uint64_t owner = 0;
    uint64_t controller = 0;
    uint64_t part = 0;
    if (!read_value(entry + layout.province_base_tax.owner, owner) ||
        !read_value(entry + layout.province_controller.controller, controller) ||
        !read_value(entry + layout.province_base_tax.base_tax, out.base_tax) ||
        !read_value(entry + layout.province_base_production.base_production, out.base_production) ||
        !read_value(entry + layout.province_base_manpower.base_manpower, out.base_manpower) ||
        !read_value(entry + layout.province_is_sea.static_part, part) || part == 0) {
        return TREVN_ERROR_INTERNAL;
    }
    uint8_t land = 0, wasteland = 0, coastal = 0, city = 0, empire = 0;
    uint64_t state = 0;
    if (!read_value(part + layout.province_is_sea.land_flags, land) ||
        !read_value(part + layout.province_is_wasteland.wasteland_flags, wasteland) ||
        !read_value(part + layout.province_coastal.coastal_flags, coastal) ||
        !read_value(entry + layout.province_is_city.city_flags, city) ||
        !read_value(entry + layout.province_in_empire.empire_flags, empire) ||
        !read_value(entry + layout.province_state.country_state, state)) {
        return TREVN_ERROR_INTERNAL;
    }
    out.id = id;
    put_tag(out.owner, tag_text(owner, layout));
    put_tag(out.controller, tag_text(controller, layout));
    uint32_t properties = 0;
    // Land, wasteland, empire and city are single bits, each with its own byte and bit number in
    // the layout.
    if (bit_set(land, layout.province_is_sea.land_bit)) properties |= TREVN_GAME_PROVINCE_LAND;
    if (bit_set(wasteland, layout.province_is_wasteland.wasteland_bit)) {
        properties |= TREVN_GAME_PROVINCE_WASTELAND;
    }
    if (bit_set(empire, layout.province_in_empire.empire_bit)) {
        properties |= TREVN_GAME_PROVINCE_EMPIRE;
    }
    if (bit_set(city, layout.province_is_city.city_bit)) properties |= TREVN_GAME_PROVINCE_CITY;
    // Coastal is a mask rather than a bit number, so one matching bit is enough.
    if ((coastal & layout.province_coastal.coastal_mask) != 0) {
        properties |= TREVN_GAME_PROVINCE_COASTAL;
    }
    // Only the presence of the state pointer matters; it is not followed.
    if (state != 0) properties |= TREVN_GAME_PROVINCE_STATE;
    out.properties = properties;
    // Starts from nothing, and each optional group adds its flag only after its reads succeeded. A
    // field without its flag was not written and must not be used.
    out.valid = 0;
    if (layout.province_local_autonomy.local_autonomy != 0) {
        int32_t minimum = 0;
        int32_t maximum = 0;
        if (!read_value(entry + layout.province_local_autonomy.local_autonomy,
                        out.local_autonomy) ||
            !read_value(entry + layout.province_local_autonomy.minimum, minimum) ||
            !read_value(entry + layout.province_local_autonomy.maximum, maximum)) {
            return TREVN_ERROR_INTERNAL;
        }
        // The maximum wins when the two cross.
        if (out.local_autonomy < minimum) out.local_autonomy = minimum;
        // With a value of 40, a minimum of 50 and a maximum of 30, the line above gives 50 and
        // this one 30.
        if (out.local_autonomy > maximum) out.local_autonomy = maximum;
        out.valid |= TREVN_GAME_PROVINCE_HAS_AUTONOMY;
    }
    if (layout.province_devastation.devastation != 0) {
        if (!read_value(entry + layout.province_devastation.devastation, out.devastation)) {
            return TREVN_ERROR_INTERNAL;
        }
        out.valid |= TREVN_GAME_PROVINCE_HAS_DEVASTATION;
    }
    if (layout.province_trade_power.trade_power != 0) {
        if (!read_value(entry + layout.province_trade_power.trade_power, out.trade_power)) {
            return TREVN_ERROR_INTERNAL;
        }
        out.valid |= TREVN_GAME_PROVINCE_HAS_TRADE_POWER;
    }
    return TREVN_OK;
}

uint32_t count_provinces(const WorldLayout& layout) {
    uint64_t count = 0;
    // Province ids are signed 32-bit, so a count from 2^31 upwards is treated as unreadable. A
    // result of 0 therefore also stands for a failed read.
    if (!province_entries(layout, count) || count >= (uint64_t{1} << 31)) return 0;
    return static_cast<uint32_t>(count);
}

TrevnResult read_province_name(const WorldLayout& layout, int32_t id, std::string& out) {
    uint64_t entry = 0;
    if (const TrevnResult found = province_entry(layout, id, entry); found != TREVN_OK) {
        return found;
    }
    uint64_t part = 0;
    // Every failure becomes an internal error, so not found from this reader can come only from
    // the id lookup.
    if (read_map_part(layout, entry, part) != TREVN_OK) return TREVN_ERROR_INTERNAL;
    std::string name;
    if (!read_game_string(part + layout.province_name.name, name)) return TREVN_ERROR_INTERNAL;
    out = game_text_to_utf8(name);
    return TREVN_OK;
}

TrevnResult read_province_cores(const WorldLayout& layout, int32_t id,
                                std::vector<uint32_t>& tags) {
    uint64_t entry = 0;
    if (const TrevnResult found = province_entry(layout, id, entry); found != TREVN_OK) {
        return found;
    }
    const uint64_t place = entry + layout.province_cores.cores;
    uint64_t begin = 0;
    uint64_t end = 0;
    // The end offset is relative to the vector, not to the province entry.
    if (!read_value(place, begin) || !read_value(place + layout.province_cores.cores_end, end)) {
        return TREVN_ERROR_INTERNAL;
    }
    // Checked before the buffer is allocated, so a torn pointer pair cannot ask for a huge one. A
    // span of 40 bytes means 5 cores.
    if (end < begin || (end - begin) % 8 != 0 || end - begin > kCoresBytesCap) {
        return TREVN_ERROR_INTERNAL;
    }
    std::vector<uint64_t> values((end - begin) / 8);
    if (!guarded_copy(reinterpret_cast<const void*>(begin), values.data(), end - begin)) {
        return TREVN_ERROR_INTERNAL;
    }
    // The caller's list is replaced only after the copy succeeded. A value whose valid byte is
    // zero stays in as 0, so the length matches the number of stored cores.
    tags.clear();
    for (const uint64_t value : values) tags.push_back(tag_text(value, layout));
    return TREVN_OK;
}

// Shared by provinces and countries, which differ only in where their religion and culture
// pointers are stored. The places passed in are the addresses of those pointer fields, not the
// pointers. Group kinds go one object further, from the religion or culture to its group.
TrevnResult faith_culture_key(const WorldLayout& layout, uint64_t religion_place,
                              uint64_t culture_place, uint32_t kind, std::string& out) {
    switch (kind) {
        case TREVN_GAME_KEY_RELIGION:
            return object_key(religion_place, layout.religion_key.key, out);
        case TREVN_GAME_KEY_CULTURE:
            return object_key(culture_place, layout.culture_key.key, out);
        case TREVN_GAME_KEY_RELIGION_GROUP:
            return linked_object_key(religion_place, layout.religion_group_of.group,
                                     layout.religion_group_key.key, out);
        case TREVN_GAME_KEY_CULTURE_GROUP:
            return linked_object_key(culture_place, layout.culture_group_of.group,
                                     layout.culture_group_key.key, out);
        default:
            return TREVN_ERROR_INVALID_ARGUMENT;
    }
}

TrevnResult read_province_key(const WorldLayout& layout, int32_t id, uint32_t kind,
                              std::string& out) {
    // The kind indexes the table below, so this bound has to hold first. A new kind needs its own
    // entry there, at the position of its number.
    if (kind > TREVN_GAME_KEY_TRADE_NODE) return TREVN_ERROR_INVALID_ARGUMENT;
    const bool faith = layout.religion_key.key != 0;
    // Groups are reached through the religion and culture objects, so they count as declared only
    // along with those.
    const bool groups = faith && layout.religion_group_key.key != 0;
    const bool geography = layout.area_key.key != 0;
    const bool declared[] = {
        faith,     faith,     faith,     groups,    groups,
        geography, geography, geography, geography, layout.trade_node_key.key != 0};
    // Tested before the id lookup, so an absent group is reported even for an id that does not
    // exist.
    if (!declared[kind]) return TREVN_ERROR_NOT_DECLARED;
    uint64_t entry = 0;
    if (const TrevnResult found = province_entry(layout, id, entry); found != TREVN_OK) {
        return found;
    }
    uint64_t part = 0;
    switch (kind) {
        case TREVN_GAME_KEY_TRADE_GOODS:
            return object_key(entry + layout.trade_goods_of.province, layout.trade_goods_key.key,
                              out);
        case TREVN_GAME_KEY_AREA:
        case TREVN_GAME_KEY_REGION: {
            // The area pointer is kept in the map part, not in the entry. A province without that
            // part has no area or region, and this answers not found.
            if (const TrevnResult found = read_map_part(layout, entry, part); found != TREVN_OK) {
                return found;
            }
            // This is the place of the area pointer. The area key is one pointer away, while the
            // region key takes a second step through the area.
            const uint64_t area = part + layout.province_map_area.area;
            if (kind == TREVN_GAME_KEY_AREA) return object_key(area, layout.area_key.key, out);
            return linked_object_key(area, layout.area_region.region, layout.region_texts.key, out);
        }
        case TREVN_GAME_KEY_SUPERREGION:
            return object_key(entry + layout.province_superregion.superregion,
                              layout.region_texts.key, out);
        case TREVN_GAME_KEY_CONTINENT:
            return object_key(entry + layout.province_continent.continent, layout.continent_key.key,
                              out);
        case TREVN_GAME_KEY_TRADE_NODE:
            // The province points to a node, and the key belongs to the definition that the node
            // points to.
            return linked_object_key(entry + layout.province_trade_node.node,
                                     layout.trade_node_definition.definition,
                                     layout.trade_node_key.key, out);
        default:
            // The religion and culture kinds end up here, and a kind that the helper does not know
            // is refused there.
            return faith_culture_key(layout, entry + layout.religion_of.province,
                                     entry + layout.culture_of.province, kind, out);
    }
}

TrevnResult read_country(const WorldLayout& layout, std::string_view tag, TrevnGameCountry& out) {
    uint64_t country = 0;
    uint64_t tag_value = 0;
    if (const TrevnResult found = find_country(layout, tag, country, tag_value);
        found != TREVN_OK) {
        return found;
    }
    uint64_t entries = 0;
    // The number of provinces serves as the bound for the owned count and the capital below.
    if (!province_entries(layout, entries)) return TREVN_ERROR_INTERNAL;
    int32_t capital = 0;
    if (!read_value(country + layout.country_provinces.owned_count, out.province_count) ||
        !read_value(country + layout.province_base_tax.capital, capital)) {
        return TREVN_ERROR_INTERNAL;
    }
    // No country can own more provinces than there are entries, so such a count means the data is
    // not usable.
    if (out.province_count < 0 || static_cast<uint64_t>(out.province_count) > entries) {
        return TREVN_ERROR_INTERNAL;
    }
    put_tag(out.tag, tag_text(tag_value, layout));
    // Unlike a bad count, a capital out of range is not an error but becomes 0, meaning none. With
    // 5,000 entries, 1 to 4,999 are accepted.
    out.capital = capital >= 1 && static_cast<uint64_t>(capital) < entries ? capital : 0;
    out.observer =
        byte_of(tag_value, layout.tag_kind_byte) == layout.player_country.observer_kind ? 1 : 0;
    out.valid = 0;
    struct Optional {
        uint32_t offset;
        uint32_t flag;
        int32_t* value;
    };
    const Optional values[] = {
        {layout.country_treasury.treasury, TREVN_GAME_COUNTRY_HAS_TREASURY, &out.treasury},
        {layout.country_stability.stability, TREVN_GAME_COUNTRY_HAS_STABILITY, &out.stability},
        {layout.country_prestige.prestige, TREVN_GAME_COUNTRY_HAS_PRESTIGE, &out.prestige},
        {layout.country_manpower.manpower, TREVN_GAME_COUNTRY_HAS_MANPOWER, &out.manpower},
        {layout.country_monthly_income.monthly_income, TREVN_GAME_COUNTRY_HAS_MONTHLY_INCOME,
         &out.monthly_income},
    };
    // An offset of 0 leaves both the field and its flag alone. Setting the flag ahead of the read
    // does no harm, as a failed read gives up the whole record.
    for (const Optional& value : values) {
        if (value.offset == 0) continue;
        out.valid |= value.flag;
        if (!read_value(country + value.offset, *value.value)) return TREVN_ERROR_INTERNAL;
    }
    return TREVN_OK;
}

TrevnResult read_country_provinces(const WorldLayout& layout, std::string_view tag,
                                   std::vector<int32_t>& ids) {
    uint64_t country = 0;
    uint64_t tag_value = 0;
    if (const TrevnResult found = find_country(layout, tag, country, tag_value);
        found != TREVN_OK) {
        return found;
    }
    uint64_t entries = 0;
    int32_t count = 0;
    uint64_t owned = 0;
    if (!province_entries(layout, entries) ||
        !read_value(country + layout.country_provinces.owned_count, count) ||
        !read_value(country + layout.country_provinces.owned, owned)) {
        return TREVN_ERROR_INTERNAL;
    }
    // The count is bounded before it sizes the list, and a null array is accepted only for a
    // country with no provinces.
    if (count < 0 || static_cast<uint64_t>(count) > entries || (count > 0 && owned == 0)) {
        return TREVN_ERROR_INTERNAL;
    }
    // The list already has its new size when the copy runs, so its contents mean nothing after a
    // failed copy.
    ids.resize(static_cast<size_t>(count));
    if (!guarded_copy(reinterpret_cast<const void*>(owned), ids.data(),
                      ids.size() * sizeof(int32_t))) {
        return TREVN_ERROR_INTERNAL;
    }
    return TREVN_OK;
}

TrevnResult read_country_key(const WorldLayout& layout, std::string_view tag, uint32_t kind,
                             std::string& out) {
    // Countries offer only the religion and culture kinds; trade goods and the kinds numbered
    // after the culture group are for provinces.
    if (kind == TREVN_GAME_KEY_TRADE_GOODS || kind > TREVN_GAME_KEY_CULTURE_GROUP) {
        return TREVN_ERROR_INVALID_ARGUMENT;
    }
    const bool group =
        kind == TREVN_GAME_KEY_RELIGION_GROUP || kind == TREVN_GAME_KEY_CULTURE_GROUP;
    // Comes before the country lookup, so a layout without these keys answers not declared even
    // for an unknown tag.
    if (layout.religion_key.key == 0 || (group && layout.religion_group_key.key == 0)) {
        return TREVN_ERROR_NOT_DECLARED;
    }
    uint64_t country = 0;
    uint64_t tag_value = 0;
    if (const TrevnResult found = find_country(layout, tag, country, tag_value);
        found != TREVN_OK) {
        return found;
    }
    return faith_culture_key(layout, country + layout.religion_of.country,
                             country + layout.culture_of.country, kind, out);
}

// Gives the played tag, the observed tag and the one that stands for the player's view. All reads
// finish before the first field is written, so a fault leaves the record as it was.
TrevnResult read_player(const WorldLayout& layout, TrevnGamePlayer& out) {
    uint64_t root = 0;
    uint64_t played = 0;
    uint64_t observed = 0;
    if (!read_value(layout.root, root) || root == 0 ||
        !read_value(root + layout.player_country.player, played) ||
        !read_value(root + layout.player_country.observed, observed)) {
        return TREVN_ERROR_INTERNAL;
    }
    const uint32_t played_text = tag_text(played, layout);
    const uint32_t observed_text = tag_text(observed, layout);
    out.observer =
        byte_of(played, layout.tag_kind_byte) == layout.player_country.observer_kind ? 1 : 0;
    put_tag(out.played, played_text);
    put_tag(out.observed, observed_text);
    // An observer counts as the country being observed. When none is observed, or the player is no
    // observer, the played tag is used.
    put_tag(out.country, out.observer != 0 && observed_text != 0 ? observed_text : played_text);
    return TREVN_OK;
}

// Follows an observer to the observed country, whereas read_player_tag answers not found for one.
// The tag is returned as the same four packed bytes.
TrevnResult read_player_country(const WorldLayout& layout, uint32_t& tag) {
    TrevnGamePlayer player{};
    if (const TrevnResult read = read_player(layout, player); read != TREVN_OK) return read;
    std::memcpy(&tag, player.country, sizeof tag);
    return TREVN_OK;
}

TrevnResult read_player_tag(const WorldLayout& layout, uint32_t& tag) {
    uint64_t root = 0;
    uint64_t played = 0;
    if (!read_value(layout.root, root) || root == 0 ||
        !read_value(root + layout.player_country.player, played)) {
        return TREVN_ERROR_INTERNAL;
    }
    // Both bytes are tested on the raw value, because the packed text no longer holds the kind.
    if (byte_of(played, layout.tag_kind_byte) == layout.player_country.observer_kind ||
        byte_of(played, layout.tag_valid_byte) == 0) {
        return TREVN_ERROR_NOT_FOUND;  // an observer plays no country of their own
    }
    tag = tag_text(played, layout);
    return TREVN_OK;
}

// Walks from the selection object to the province view and on to the shown province and the view's
// window. A null on that way means that nothing is being viewed and gives not found, while a fault
// is an internal error.
TrevnResult read_viewed_province(const WorldLayout& layout, int32_t& id) {
    if (layout.selection_holder.holder == 0) return TREVN_ERROR_NOT_DECLARED;
    uint64_t selection = 0;
    if (const TrevnResult found = selection_object(layout, selection); found != TREVN_OK) {
        return found;
    }
    if (selection == 0) return TREVN_ERROR_NOT_FOUND;
    uint64_t view = 0;
    if (!read_value(selection + layout.selection_view.view, view)) return TREVN_ERROR_INTERNAL;
    if (view == 0) return TREVN_ERROR_NOT_FOUND;
    uint64_t province = 0;
    uint64_t window = 0;
    if (!read_value(view + layout.province_view_province.shown, province) ||
        !read_value(view + layout.view_window.window, window)) {
        return TREVN_ERROR_INTERNAL;
    }
    if (province == 0 || window == 0) return TREVN_ERROR_NOT_FOUND;
    uint8_t visible = 0;
    // The two offsets are added without a pointer read in between, since the window part and its
    // shown flag lie inside the window object itself.
    if (!read_value(window + layout.dialog_window_part.window_part + layout.widget_shown.shown,
                    visible)) {
        return TREVN_ERROR_INTERNAL;
    }
    if (visible == 0) return TREVN_ERROR_NOT_FOUND;  // the view exists but is closed
    return shown_province_id(layout, province, id);
}

TrevnResult read_selected_province(const WorldLayout& layout, int32_t& id) {
    // Needs its own declaration besides the holder, so a layout may support the viewed province
    // but not the selected one.
    if (layout.has_selected_province == 0 || layout.selection_holder.holder == 0) {
        return TREVN_ERROR_NOT_DECLARED;
    }
    uint64_t selection = 0;
    if (const TrevnResult found = selection_object(layout, selection); found != TREVN_OK) {
        return found;
    }
    uint64_t province = 0;
    // The province pointer is the first field of the selection object, hence no offset. A null
    // selection skips the read and leaves the province at 0.
    if (selection != 0 && !read_value(selection, province)) return TREVN_ERROR_INTERNAL;
    if (province == 0) {
        // Nothing selected is a normal answer here, OK with id 0, where the viewed province
        // reports not found.
        id = 0;
        return TREVN_OK;
    }
    return shown_province_id(layout, province, id);
}

// Follows two pointers from a province entry: the one at the first offset, then the one at the
// second offset inside that object. A null at the first step is an internal error, but a null at
// the end means not found, with the output set to 0.
TrevnResult province_pointer(const WorldLayout& layout, int32_t id, uint32_t first, uint32_t second,
                             uint64_t& out) {
    uint64_t entry = 0;
    if (const TrevnResult found = province_entry(layout, id, entry); found != TREVN_OK) {
        return found;
    }
    uint64_t step = 0;
    if (!read_value(entry + first, step) || step == 0 || !read_value(step + second, out)) {
        return TREVN_ERROR_INTERNAL;
    }
    return out == 0 ? TREVN_ERROR_NOT_FOUND : TREVN_OK;
}

}  // namespace trevn_game
