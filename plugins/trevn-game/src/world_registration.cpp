// The registration of trevn-game.world: which world symbols the build declares, the values
// they give, and whether they agree on where the game's root lives.
#include "game_plugin.h"
#include "game_symbols.hpp"
#include "world_event_groups.h"
#include "world_group_helpers.h"
#include "world_groups.h"
#include "world_service.h"

namespace trevn_game {
namespace {

// Fills the values of the symbols that register_world demands before it goes on. Nothing here
// tests for an absent symbol, so a value taken from a symbol outside that list needs its own
// check, as in the readers below.
void read_base(const trevn::Host& host, WorldLayout& w) {
    w.province_count.provinces = offset(host, sym::province_count, "provinces");
    w.province_count.provinces_end = offset(host, sym::province_count, "provinces_end");
    // vector_length shifts the byte distance between provinces and provinces_end by this to get
    // the entry count; with a shift of 3, 8000 bytes are 1000 entries.
    w.province_count.pointer_shift = offset(host, sym::province_count, "pointer_shift");
    // province_entry finds an entry at province_array + id * province_size, so these two must
    // describe the same array. The count comes from the separate pair of pointers above.
    w.province_is_sea.province_array = offset(host, sym::province_is_sea, "province_array");
    w.province_is_sea.province_size = offset(host, sym::province_is_sea, "province_size");
    w.province_is_sea.static_part = offset(host, sym::province_is_sea, "static_part");
    w.province_is_sea.land_flags = offset(host, sym::province_is_sea, "land_flags");
    w.province_is_sea.land_bit = offset(host, sym::province_is_sea, "land_bit");
    w.province_is_wasteland.wasteland_flags =
        offset(host, sym::province_is_wasteland, "wasteland_flags");
    w.province_is_wasteland.wasteland_bit =
        offset(host, sym::province_is_wasteland, "wasteland_bit");
    // province_entry reads this field back and compares it with the id asked for, which makes it
    // the check on the array place and entry size as well as a value.
    w.province_base_tax.province_id = offset(host, sym::province_base_tax, "province_id");
    w.province_base_tax.owner = offset(host, sym::province_base_tax, "owner");
    w.province_base_tax.base_tax = offset(host, sym::province_base_tax, "base_tax");
    // find_country shifts a tag value right by this and keeps 16 bits as the index into the
    // countries array.
    w.province_base_tax.country_index_shift =
        offset(host, sym::province_base_tax, "country_index_shift");
    w.province_base_tax.capital = offset(host, sym::province_base_tax, "capital");
    w.province_base_production.base_production =
        offset(host, sym::province_base_production, "base_production");
    w.province_base_manpower.base_manpower =
        offset(host, sym::province_base_manpower, "base_manpower");
    w.province_controller.controller = offset(host, sym::province_controller, "controller");
    w.province_cores.cores = offset(host, sym::province_cores, "cores");
    w.province_cores.cores_end = offset(host, sym::province_cores, "cores_end");
    w.province_name.name = offset(host, sym::province_name, "name");
    w.province_is_city.city_flags = offset(host, sym::province_is_city, "city_flags");
    w.province_is_city.city_bit = offset(host, sym::province_is_city, "city_bit");
    w.province_in_empire.empire_flags = offset(host, sym::province_in_empire, "empire_flags");
    w.province_in_empire.empire_bit = offset(host, sym::province_in_empire, "empire_bit");
    w.province_coastal.coastal_flags = offset(host, sym::province_coastal, "coastal_flags");
    w.province_coastal.coastal_mask = offset(host, sym::province_coastal, "coastal_mask");
    w.province_state.country_state = offset(host, sym::province_state, "country_state");

    // Both places are kept in locals because the kind and valid bytes further down are stored
    // relative to them.
    const uint32_t player = offset(host, sym::player_country, "player");
    const uint32_t observed = offset(host, sym::player_country, "observed");
    w.player_country.player = player;
    w.player_country.observed = observed;
    // The symbol gives the kind byte's place from the same base as the tag, while the layout wants
    // its position inside the tag value: player at 0x100 and player_kind at 0x103 give 3.
    w.tag_kind_byte = offset(host, sym::player_country, "player_kind") - player;
    w.tag_valid_byte = offset(host, sym::player_country, "observed_valid") - observed;
    w.player_country.observer_kind = offset(host, sym::player_country, "observer_kind");
    w.player_country.countries = offset(host, sym::player_country, "countries");
    w.tag_buckets.buckets = offset(host, sym::tag_buckets, "buckets");
    w.tag_buckets.bucket_count = offset(host, sym::tag_buckets, "bucket_count");
    w.tag_buckets.bucket_mask = offset(host, sym::tag_buckets, "bucket_mask");
    // The number of letters a bucket entry is matched on; find_country uses 3 at most, whatever is
    // declared here.
    w.tag_buckets.compared = offset(host, sym::tag_buckets, "compared");
    // The distance between two buckets, which find_country multiplies by the masked hash.
    w.bucket_stride = offset(host, sym::tag_buckets, "stride");
    // Works back from the kind byte inside a country to the start of its tag: a kind at 0x1B with
    // a tag_kind_byte of 3 gives 0x18. It therefore has to come after tag_kind_byte is set.
    w.country_tag = offset(host, sym::country_exists, "kind") - w.tag_kind_byte;
    w.country_provinces.owned = offset(host, sym::country_provinces, "owned");
    w.country_provinces.owned_count = offset(host, sym::country_provinces, "owned_count");
}

// Values a build may leave out one by one.
void read_single_values(const trevn::Host& host, WorldLayout& w) {
    // Each symbol is tested alone, so one missing value does not take the others with it. A field
    // whose symbol is absent keeps what the fresh WorldLayout started with.
    if (host.has(sym::province_local_autonomy)) {
        // The autonomy and its two bounds come from one symbol and are thus present or absent
        // together.
        w.province_local_autonomy.local_autonomy =
            offset(host, sym::province_local_autonomy, "local_autonomy");
        w.province_local_autonomy.minimum = offset(host, sym::province_local_autonomy, "minimum");
        w.province_local_autonomy.maximum = offset(host, sym::province_local_autonomy, "maximum");
    }
    if (host.has(sym::province_devastation)) {
        w.province_devastation.devastation = offset(host, sym::province_devastation, "devastation");
    }
    if (host.has(sym::province_trade_power)) {
        w.province_trade_power.trade_power = offset(host, sym::province_trade_power, "trade_power");
    }
    if (host.has(sym::country_treasury)) {
        w.country_treasury.treasury = offset(host, sym::country_treasury, "treasury");
    }
    if (host.has(sym::country_stability)) {
        w.country_stability.stability = offset(host, sym::country_stability, "stability");
    }
    if (host.has(sym::country_prestige)) {
        w.country_prestige.prestige = offset(host, sym::country_prestige, "prestige");
    }
    if (host.has(sym::country_manpower)) {
        w.country_manpower.manpower = offset(host, sym::country_manpower, "manpower");
    }
    if (host.has(sym::country_monthly_income)) {
        w.country_monthly_income.monthly_income =
            offset(host, sym::country_monthly_income, "monthly_income");
    }
}

// Works in two stages: the links and keys of religion, culture and trade goods first, then the
// groups of religion and culture. A build lacking one of the first six symbols gets no group
// values either, even if it declares them.
void read_faith_culture(const trevn::Host& host, WorldLayout& w) {
    if (!all_declared(host, sym::religion_of, sym::culture_of, sym::trade_goods_of,
                      sym::religion_key, sym::culture_key, sym::trade_goods_key)) {
        return;
    }
    w.religion_of.province = offset(host, sym::religion_of, "province");
    w.religion_of.country = offset(host, sym::religion_of, "country");
    w.culture_of.province = offset(host, sym::culture_of, "province");
    w.culture_of.country = offset(host, sym::culture_of, "country");
    w.trade_goods_of.province = offset(host, sym::trade_goods_of, "province");
    w.religion_key.key = offset(host, sym::religion_key, "key");
    w.culture_key.key = offset(host, sym::culture_key, "key");
    w.trade_goods_key.key = offset(host, sym::trade_goods_key, "key");
    // Leaving here keeps the six symbols' values stored above, so absent groups do not cost the
    // plain religion, culture and trade goods keys.
    if (!all_declared(host, sym::religion_group_of, sym::culture_group_of, sym::religion_group_key,
                      sym::culture_group_key)) {
        return;
    }
    w.religion_group_of.group = offset(host, sym::religion_group_of, "group");
    w.culture_group_of.group = offset(host, sym::culture_group_of, "group");
    w.religion_group_key.key = offset(host, sym::religion_group_key, "key");
    w.culture_group_key.key = offset(host, sym::culture_group_key, "key");
}

// All or nothing: one missing symbol leaves the whole geography group unset, so a half-filled
// chain from province to area to region cannot arise.
void read_geography(const trevn::Host& host, WorldLayout& w) {
    if (!all_declared(host, sym::province_is_sea, sym::province_map_area, sym::area_region,
                      sym::area_key, sym::province_superregion, sym::province_continent,
                      sym::continent_key, sym::region_texts)) {
        return;
    }
    w.province_map_area.area = offset(host, sym::province_map_area, "area");
    // The region hangs on the area, not on the province, so reaching it takes the area link of the
    // line above first. Superregion and continent have symbols of their own.
    w.area_region.region = offset(host, sym::area_region, "region");
    w.province_superregion.superregion = offset(host, sym::province_superregion, "superregion");
    w.province_continent.continent = offset(host, sym::province_continent, "continent");
    w.area_key.key = offset(host, sym::area_key, "key");
    w.region_texts.key = offset(host, sym::region_texts, "key");
    w.continent_key.key = offset(host, sym::continent_key, "key");
}

// Three links in a row, from the province to its node, from the node to its definition and from
// there to the key. Each is useless without the one before, hence the single check.
void read_trade_node(const trevn::Host& host, WorldLayout& w) {
    if (!all_declared(host, sym::province_trade_node, sym::trade_node_definition,
                      sym::trade_node_key)) {
        return;
    }
    w.province_trade_node.node = offset(host, sym::province_trade_node, "node");
    w.trade_node_definition.definition = offset(host, sym::trade_node_definition, "definition");
    w.trade_node_key.key = offset(host, sym::trade_node_key, "key");
}

// Takes the chain from the session to the province view and its window. The selected province is
// the one optional part and is recorded as a flag instead of being demanded.
void read_province_view(const trevn::Host& host, WorldLayout& w) {
    if (!all_declared(host, sym::selection_holder, sym::selection_view, sym::view_window,
                      sym::province_view_province, sym::dialog_window_part, sym::widget_shown)) {
        return;
    }
    // This offset is a constant of the symbol header, not a value asked of the host. read_map
    // stores the same value again, because either group may be absent without the other.
    w.session_of_root.session = static_cast<uint32_t>(sym::session_of_root.session);
    w.selection_holder.holder = offset(host, sym::selection_holder, "holder");
    w.selection_view.view = offset(host, sym::selection_view, "view");
    w.province_view_province.shown = offset(host, sym::province_view_province, "shown");
    w.view_window.window = offset(host, sym::view_window, "window");
    w.dialog_window_part.window_part = offset(host, sym::dialog_window_part, "window_part");
    w.widget_shown.shown = offset(host, sym::widget_shown, "shown");
    // Stays untouched when the group above is incomplete, even if the build declares
    // selected_province.
    w.has_selected_province = host.has(sym::selected_province) ? 1 : 0;
}

// province_at tests province_from_point for 0 to tell whether the map group is there, so the field
// must be set only once all three symbols are known to be declared.
void read_map(const trevn::Host& host, WorldLayout& w) {
    if (!all_declared(host, sym::map_of_session, sym::graphical_map_vtable,
                      sym::province_from_point)) {
        return;
    }
    w.session_of_root.session = static_cast<uint32_t>(sym::session_of_root.session);
    w.map_of_session.graphical_map = offset(host, sym::map_of_session, "graphical_map");
    w.map_of_session.map = offset(host, sym::map_of_session, "map");
    // graphical_map compares this with the first word of a live object, so it is taken as a code
    // address and not as an offset like the fields above.
    w.graphical_map_vtable = code_address(host, sym::graphical_map_vtable);
    w.province_from_point = code_address(host, sym::province_from_point);
}

}  // namespace

// Checks first, then fills a local layout, hands it to the plugin and registers the service last.
// Both early returns leave the plugin's state as it was.
void register_world(trevn::Host& host) {
    if (!all_declared(host, sym::province_count, sym::province_is_sea, sym::province_is_wasteland,
                      sym::province_base_tax, sym::province_base_production,
                      sym::province_base_manpower, sym::province_controller, sym::province_cores,
                      sym::province_name, sym::player_country, sym::tag_buckets,
                      sym::country_exists, sym::country_provinces, sym::province_is_city,
                      sym::province_in_empire, sym::province_coastal, sym::province_state)) {
        host.log(TREVN_LOG_INFO, "the world's symbols are absent on this build: no service {}",
                 kWorldService);
        return;
    }
    // These values are still relative to the image; the base is added further down. Comparing them
    // before that is enough, since the same base would be added to each.
    const uint64_t root = host.symbol_value(sym::root_and_date, "root");
    const uint64_t countries_db = host.symbol_value(sym::province_base_tax, "countries_db");
    // Several symbols carry their own copy of the same place. If the copies differ, offsets from
    // one symbol would be applied to an object found through another, so no service is offered at
    // all.
    if (host.symbol_value(sym::province_count, "root") != root ||
        host.symbol_value(sym::province_is_sea, "root") != root ||
        host.symbol_value(sym::province_is_wasteland, "root") != root ||
        host.symbol_value(sym::player_country, "countries_db") != countries_db ||
        host.symbol_value(sym::country_exists, "countries_db") != countries_db) {
        host.log(TREVN_LOG_WARNING, "the world's symbols disagree on the game root: no service {}",
                 kWorldService);
        return;
    }

    WorldLayout w;
    const TrevnGameInfo* game = trevn::Host::table().game;
    if (game != nullptr) {
        // The two ends of the game's image, the second one past its last byte. code_constant uses
        // them to refuse a function pointer that leads outside the game's code.
        w.image_base = reinterpret_cast<uintptr_t>(game->image_base);
        w.image_end = w.image_base + game->image_size;
    }
    // This is the place of the root pointer, not the root object: the routines read through it on
    // every lookup, so they follow the pointer when it changes. countries_db is used the same way.
    w.root = w.image_base + root;
    w.countries_db = w.image_base + countries_db;
    read_base(host, w);
    read_single_values(host, w);
    read_war_group(host, w);
    read_faith_culture(host, w);
    read_geography(host, w);
    read_trade_node(host, w);
    read_province_view(host, w);
    read_map(host, w);
    read_pending_event_group(host, w);
    read_statistics_group(host, w);
    read_diplomacy_group(host, w);
    // Takes root in its image-relative form, as the symbols give it, unlike w.root.
    read_script_groups(host, root, w);

    GamePlugin& plugin = game_plugin();
    // The layout and the flag are stored before register_service, so the plugin's state is
    // complete by the time the service can be reached.
    plugin.world = w;
    plugin.world_registered = true;
    // The fields are given by position, so their order here must follow the declaration of
    // ProvinceView.
    plugin.province_view = ProvinceView{w.root,
                                        w.province_count.provinces,
                                        w.province_count.provinces_end,
                                        w.province_count.pointer_shift,
                                        w.province_is_sea.province_array,
                                        w.province_is_sea.province_size};

    host.register_service(kWorldService, kWorldServiceVersion, &world_api());
    // An entries offset of 0 stands for an undeclared pending group. It only decides whether the
    // log line gains a comma and a sixth event name; otherwise both trailing places print as empty
    // text.
    const bool pending = w.pending_events.entries != 0;
    host.log(TREVN_LOG_INFO, "service {} v{}; events {}, {}, {}, {}, {}{}{}", kWorldService,
             kWorldServiceVersion, "trevn-game.day", "trevn-game.month", "trevn-game.year",
             "trevn-game.player", "trevn-game.war", pending ? ", " : "",
             pending ? "trevn-game.pending_event" : "");
}

}  // namespace trevn_game
