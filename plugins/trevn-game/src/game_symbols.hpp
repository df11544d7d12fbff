// The game symbols of trevn-game's symbols.toml as the SDK's accessors reach them: one object
// per [symbol.<name>] table with its id (its position in the file), the values every build
// declares alike as constants, and the data that rip-relative values address. Written in the
// shape of a generated symbols.gen.hpp; a test checks it against the file.
#pragma once

#include <trevn/trevn_symbols.hpp>

#include <cstddef>
#include <cstdint>

namespace sym {

namespace Types {
// The template argument is the full function type, so it fixes how arguments and result travel.
// outer is a byte and not a bool, so a value such as 2 stays 2 instead of becoming 1. The result
// is pointer-wide and belongs to the caller: a replacement declared void would leave the caller
// with whatever the return register held.
struct frame : ::trevn::Function<uintptr_t(void* app, uint8_t outer)> {
    static constexpr const char* symbol_name = "frame";
};
}  // namespace Types
// The outer braces initialise the derived aggregate and the inner ones its base, which takes the
// id. Ids count from 0, so the 213 symbols here run from 0 to 212. inline makes this one object
// for the whole program, however many sources include the header.
inline constexpr Types::frame frame{{0}};

namespace Types {
// Type and object share a name. Keeping the type in Types leaves both easy to name; side by side
// in one scope, the object would hide the type.
struct frame_counter : ::trevn::Site {
    // Nothing in the compiler ties this string to the type, the object or the id. A rename has to
    // touch all three names, and a slip in the string alone still builds.
    static constexpr const char* symbol_name = "frame_counter";
    // Belongs to the type, so it can be used in constant expressions and adds nothing to the
    // object. It is right only while every supported build agrees on it; once one build differs,
    // the value can no longer be a constant here.
    static constexpr ::std::uint64_t counter = 0x320;
};
}  // namespace Types
inline constexpr Types::frame_counter frame_counter{{1}};

namespace Types {
struct main_loop_frame : ::trevn::Site {
    static constexpr const char* symbol_name = "main_loop_frame";
    // Equal to the flags value of restart_store near the end, but neither is defined through the
    // other. A change to one does not carry over.
    static constexpr ::std::uint64_t quit = 0x83;
};
}  // namespace Types
inline constexpr Types::main_loop_frame main_loop_frame{{2}};

namespace Types {
struct main_loop_quit : ::trevn::Site {
    static constexpr const char* symbol_name = "main_loop_quit";
    // Not interchangeable with the quit value of main_loop_frame: that is 0x83, this is 0x2F8, and
    // since both are plain 64-bit integers a mix-up compiles.
    static constexpr ::std::uint64_t quit_request = 0x2F8;
};
}  // namespace Types
inline constexpr Types::main_loop_quit main_loop_quit{{3}};

namespace Types {
struct ready_store : ::trevn::Site {
    static constexpr const char* symbol_name = "ready_store";
};
}  // namespace Types
inline constexpr Types::ready_store ready_store{{4}};
// Carries the id of the site just above, so both 4s have to move together when a table is inserted
// or removed earlier in the file. The element is one byte wide; a wider type would take
// neighbouring bytes for part of the flag.
inline constexpr ::trevn::Data<uint8_t> ready_flag{4, "ready_flag"};

namespace Types {
struct root_and_date : ::trevn::Site {
    static constexpr const char* symbol_name = "root_and_date";
    // Three values of similar size come from three different symbols: date 0x1DD0 here, session
    // 0x1E00 and speed 0x1E08 below. The type that qualifies the name is what keeps them apart, so
    // use them through their own symbol.
    static constexpr ::std::uint64_t date = 0x1DD0;
};
}  // namespace Types
inline constexpr Types::root_and_date root_and_date{{5}};
// Data objects live directly in sym next to the symbols, so each needs a name nobody else has.
// That is why the later ones are province_root, sea_root, wasteland_root and flags_root instead of
// a second root. As an integer element it compares with 0 and needs a cast before it can be
// followed.
inline constexpr ::trevn::Data<uintptr_t> root{5, "root"};

namespace Types {
struct session_of_root : ::trevn::Site {
    static constexpr const char* symbol_name = "session_of_root";
    // Eight below the speed value of speed_of_root, 0x1E08. One wrong hex digit here would
    // silently name the other value.
    static constexpr ::std::uint64_t session = 0x1E00;
};
}  // namespace Types
inline constexpr Types::session_of_root session_of_root{{6}};

namespace Types {
// Based on Slot, not Site, as are frontend_vtable and graphical_map_vtable and no other entry. The
// base decides which accessors the object offers, so it has to follow the kind of the symbol's
// table and cannot be swapped for convenience.
struct session_speed_slot : ::trevn::Slot {
    static constexpr const char* symbol_name = "session_speed_slot";
};
}  // namespace Types
inline constexpr Types::session_speed_slot session_speed_slot{{7}};

namespace Types {
// No constant here means that no value was the same in every build, not that the symbol has no
// values. Do not add one from a single build, as it would then be applied to all of them.
struct speed_object : ::trevn::Site {
    static constexpr const char* symbol_name = "speed_object";
};
}  // namespace Types
inline constexpr Types::speed_object speed_object{{8}};

namespace Types {
struct ironman_gate : ::trevn::Site {
    static constexpr const char* symbol_name = "ironman_gate";
    static constexpr ::std::uint64_t ironman = 0x24D0;
};
}  // namespace Types
inline constexpr Types::ironman_gate ironman_gate{{9}};

namespace Types {
// Takes the session, not the root. Game objects are all void* in these signatures, so handing over
// the wrong one compiles and is only noticed inside the game. The bool result must stay bool: on
// 64-bit Windows only the low byte of the return register is meaningful, and an int would pick up
// the rest.
struct is_multiplayer : ::trevn::Function<bool(void* session)> {
    static constexpr const char* symbol_name = "is_multiplayer";
};
}  // namespace Types
inline constexpr Types::is_multiplayer is_multiplayer{{10}};

namespace Types {
// Root first, session second. Both are void*, so swapped arguments pass the compiler without a
// word.
struct set_session : ::trevn::Function<void(void* root, void* session)> {
    static constexpr const char* symbol_name = "set_session";
};
}  // namespace Types
inline constexpr Types::set_session set_session{{11}};

namespace Types {
// The second Slot entry. Its string and type follow the same pattern as a Site, so the base name
// is the only visible difference in the declaration.
struct frontend_vtable : ::trevn::Slot {
    static constexpr const char* symbol_name = "frontend_vtable";
};
}  // namespace Types
inline constexpr Types::frontend_vtable frontend_vtable{{12}};

namespace Types {
struct frontend_state : ::trevn::Site {
    static constexpr const char* symbol_name = "frontend_state";
};
}  // namespace Types
inline constexpr Types::frontend_state frontend_state{{13}};

namespace Types {
struct oos_handler : ::trevn::Site {
    static constexpr const char* symbol_name = "oos_handler";
};
}  // namespace Types
inline constexpr Types::oos_handler oos_handler{{14}};

namespace Types {
struct oos_flag : ::trevn::Site {
    static constexpr const char* symbol_name = "oos_flag";
    // The name flag appears again in pause_flag with 0x48. The two are separate members of
    // separate types, so always reach them through their symbol.
    static constexpr ::std::uint64_t flag = 0x8;
};
}  // namespace Types
inline constexpr Types::oos_flag oos_flag{{15}};

namespace Types {
struct oos_pause : ::trevn::Site {
    static constexpr const char* symbol_name = "oos_pause";
    // Another value of the pause family: 0x19 here, against 0x48 for the flag of pause_flag. Both
    // describe fields of their own symbol and neither can stand in for the other.
    static constexpr ::std::uint64_t paused = 0x19;
};
}  // namespace Types
inline constexpr Types::oos_pause oos_pause{{16}};

namespace Types {
struct speed_of_root : ::trevn::Site {
    static constexpr const char* symbol_name = "speed_of_root";
    // Exactly 8 above the session value 0x1E00, the width of one pointer on a 64-bit build.
    static constexpr ::std::uint64_t speed = 0x1E08;
};
}  // namespace Types
inline constexpr Types::speed_of_root speed_of_root{{17}};

namespace Types {
// Expects the game_speed object, while is_multiplayer and speed_admin expect the session. The
// three have the same C++ type, bool of void*, so only the parameter name tells a caller which
// pointer to bring.
struct is_paused : ::trevn::Function<bool(void* game_speed)> {
    static constexpr const char* symbol_name = "is_paused";
};
}  // namespace Types
inline constexpr Types::is_paused is_paused{{18}};

namespace Types {
struct pause_flag : ::trevn::Site {
    static constexpr const char* symbol_name = "pause_flag";
    // Used for pause_flag alone; oos_flag has a member of the same name holding 0x8.
    static constexpr ::std::uint64_t flag = 0x48;
};
}  // namespace Types
inline constexpr Types::pause_flag pause_flag{{19}};

namespace Types {
// Takes no arguments and returns a C string that PhysicsFS owns, so a caller must not free it and
// should copy what it wants to keep. The library returns null while no write folder is set, so the
// result needs a check before use.
struct physfs_get_write_dir : ::trevn::Function<const char*()> {
    static constexpr const char* symbol_name = "physfs_get_write_dir";
};
}  // namespace Types
inline constexpr Types::physfs_get_write_dir physfs_get_write_dir{{20}};

namespace Types {
// Without a constant, the field offset has to be found at run time. KeyboardRead works that way:
// it adds offsets held in the layout to the gui pointer instead of using numbers from this header.
struct gui_text_receiver : ::trevn::Site {
    static constexpr const char* symbol_name = "gui_text_receiver";
};
}  // namespace Types
inline constexpr Types::gui_text_receiver gui_text_receiver{{21}};
// The one Data object whose element is void* rather than an integer. KeyboardRead handles its gui
// pointer as uintptr_t and stops when it is 0, so moving the address into such a layout takes a
// cast.
inline constexpr ::trevn::Data<void*> gui{21, "gui"};

namespace Types {
struct gui_shortcut_pick : ::trevn::Site {
    static constexpr const char* symbol_name = "gui_shortcut_pick";
};
}  // namespace Types
inline constexpr Types::gui_shortcut_pick gui_shortcut_pick{{22}};

namespace Types {
struct province_count : ::trevn::Site {
    static constexpr const char* symbol_name = "province_count";
};
}  // namespace Types
inline constexpr Types::province_count province_count{{23}};
// Separate from root although both are pointer-wide: this one is resolved through symbol 23, root
// through symbol 5. Code that needs the province data should not assume that one being found means
// the other was.
inline constexpr ::trevn::Data<uintptr_t> province_root{23, "province_root"};

namespace Types {
struct province_is_sea : ::trevn::Site {
    static constexpr const char* symbol_name = "province_is_sea";
};
}  // namespace Types
inline constexpr Types::province_is_sea province_is_sea{{24}};
// Tied to id 24. The sea and wasteland checks each bring their own root, so each can be resolved
// without the other.
inline constexpr ::trevn::Data<uintptr_t> sea_root{24, "sea_root"};

namespace Types {
struct province_is_wasteland : ::trevn::Site {
    static constexpr const char* symbol_name = "province_is_wasteland";
};
}  // namespace Types
inline constexpr Types::province_is_wasteland province_is_wasteland{{25}};
// Third of three neighbouring roots, with ids 23, 24 and 25. An id copied from the entry above
// would still compile and look the name up under the wrong symbol.
inline constexpr ::trevn::Data<uintptr_t> wasteland_root{25, "wasteland_root"};

namespace Types {
struct province_base_tax : ::trevn::Site {
    static constexpr const char* symbol_name = "province_base_tax";
};
}  // namespace Types
inline constexpr Types::province_base_tax province_base_tax{{26}};
// The plain name is taken here, so the later lookups of symbols 32 and 34 use player_countries_db
// and exists_countries_db. A second countries_db in this namespace would be a redefinition.
inline constexpr ::trevn::Data<uintptr_t> countries_db{26, "countries_db"};

namespace Types {
struct province_base_production : ::trevn::Site {
    static constexpr const char* symbol_name = "province_base_production";
};
}  // namespace Types
inline constexpr Types::province_base_production province_base_production{{27}};

namespace Types {
struct province_base_manpower : ::trevn::Site {
    static constexpr const char* symbol_name = "province_base_manpower";
};
}  // namespace Types
inline constexpr Types::province_base_manpower province_base_manpower{{28}};

namespace Types {
struct province_controller : ::trevn::Site {
    static constexpr const char* symbol_name = "province_controller";
};
}  // namespace Types
inline constexpr Types::province_controller province_controller{{29}};

namespace Types {
struct province_cores : ::trevn::Site {
    static constexpr const char* symbol_name = "province_cores";
};
}  // namespace Types
inline constexpr Types::province_cores province_cores{{30}};

namespace Types {
struct province_name : ::trevn::Site {
    static constexpr const char* symbol_name = "province_name";
};
}  // namespace Types
inline constexpr Types::province_name province_name{{31}};

namespace Types {
struct player_country : ::trevn::Site {
    static constexpr const char* symbol_name = "player_country";
};
}  // namespace Types
inline constexpr Types::player_country player_country{{32}};
// Resolved through symbol 32, independently of countries_db under 26.
inline constexpr ::trevn::Data<uintptr_t> player_countries_db{32, "player_countries_db"};

namespace Types {
struct tag_buckets : ::trevn::Site {
    static constexpr const char* symbol_name = "tag_buckets";
};
}  // namespace Types
inline constexpr Types::tag_buckets tag_buckets{{33}};

namespace Types {
struct country_exists : ::trevn::Site {
    static constexpr const char* symbol_name = "country_exists";
};
}  // namespace Types
inline constexpr Types::country_exists country_exists{{34}};
// Resolved through symbol 34; the prefix marks the site it belongs to, country_exists, and keeps
// the name unique.
inline constexpr ::trevn::Data<uintptr_t> exists_countries_db{34, "exists_countries_db"};

namespace Types {
struct country_provinces : ::trevn::Site {
    static constexpr const char* symbol_name = "country_provinces";
};
}  // namespace Types
inline constexpr Types::country_provinces country_provinces{{35}};

namespace Types {
// Easily confused with province_is_sea and province_is_wasteland, but unlike those two it declares
// no Data object of its own.
struct province_is_city : ::trevn::Site {
    static constexpr const char* symbol_name = "province_is_city";
};
}  // namespace Types
inline constexpr Types::province_is_city province_is_city{{36}};

namespace Types {
struct province_in_empire : ::trevn::Site {
    static constexpr const char* symbol_name = "province_in_empire";
};
}  // namespace Types
inline constexpr Types::province_in_empire province_in_empire{{37}};

namespace Types {
struct province_coastal : ::trevn::Site {
    static constexpr const char* symbol_name = "province_coastal";
};
}  // namespace Types
inline constexpr Types::province_coastal province_coastal{{38}};

namespace Types {
struct province_state : ::trevn::Site {
    static constexpr const char* symbol_name = "province_state";
};
}  // namespace Types
inline constexpr Types::province_state province_state{{39}};

namespace Types {
struct province_local_autonomy : ::trevn::Site {
    static constexpr const char* symbol_name = "province_local_autonomy";
};
}  // namespace Types
inline constexpr Types::province_local_autonomy province_local_autonomy{{40}};

namespace Types {
struct province_devastation : ::trevn::Site {
    static constexpr const char* symbol_name = "province_devastation";
};
}  // namespace Types
inline constexpr Types::province_devastation province_devastation{{41}};

namespace Types {
struct province_trade_power : ::trevn::Site {
    static constexpr const char* symbol_name = "province_trade_power";
};
}  // namespace Types
inline constexpr Types::province_trade_power province_trade_power{{42}};

namespace Types {
struct country_treasury : ::trevn::Site {
    static constexpr const char* symbol_name = "country_treasury";
};
}  // namespace Types
inline constexpr Types::country_treasury country_treasury{{43}};

namespace Types {
struct country_stability : ::trevn::Site {
    static constexpr const char* symbol_name = "country_stability";
};
}  // namespace Types
inline constexpr Types::country_stability country_stability{{44}};

namespace Types {
struct country_prestige : ::trevn::Site {
    static constexpr const char* symbol_name = "country_prestige";
};
}  // namespace Types
inline constexpr Types::country_prestige country_prestige{{45}};

namespace Types {
struct country_manpower : ::trevn::Site {
    static constexpr const char* symbol_name = "country_manpower";
};
}  // namespace Types
inline constexpr Types::country_manpower country_manpower{{46}};

namespace Types {
struct country_monthly_income : ::trevn::Site {
    static constexpr const char* symbol_name = "country_monthly_income";
};
}  // namespace Types
inline constexpr Types::country_monthly_income country_monthly_income{{47}};

namespace Types {
// The next six symbols come in two runs of three in the same order: religion, culture and trade
// goods as _of with ids 48 to 50, then as _key with 51 to 53. New entries in either run shift
// every id behind them.
struct religion_of : ::trevn::Site {
    static constexpr const char* symbol_name = "religion_of";
};
}  // namespace Types
inline constexpr Types::religion_of religion_of{{48}};

namespace Types {
struct culture_of : ::trevn::Site {
    static constexpr const char* symbol_name = "culture_of";
};
}  // namespace Types
inline constexpr Types::culture_of culture_of{{49}};

namespace Types {
struct trade_goods_of : ::trevn::Site {
    static constexpr const char* symbol_name = "trade_goods_of";
};
}  // namespace Types
inline constexpr Types::trade_goods_of trade_goods_of{{50}};

namespace Types {
// Partner of religion_of, three ids further on: 48 and 51. That distance follows from the present
// order only, so use the named objects and never compute an id from another.
struct religion_key : ::trevn::Site {
    static constexpr const char* symbol_name = "religion_key";
};
}  // namespace Types
inline constexpr Types::religion_key religion_key{{51}};

namespace Types {
struct culture_key : ::trevn::Site {
    static constexpr const char* symbol_name = "culture_key";
};
}  // namespace Types
inline constexpr Types::culture_key culture_key{{52}};

namespace Types {
struct trade_goods_key : ::trevn::Site {
    static constexpr const char* symbol_name = "trade_goods_key";
};
}  // namespace Types
inline constexpr Types::trade_goods_key trade_goods_key{{53}};

namespace Types {
// The groups repeat the pattern with two entries: _of under 54 and 55, _key under 56 and 57, so
// the distance here is 2 and not 3.
struct religion_group_of : ::trevn::Site {
    static constexpr const char* symbol_name = "religion_group_of";
};
}  // namespace Types
inline constexpr Types::religion_group_of religion_group_of{{54}};

namespace Types {
struct culture_group_of : ::trevn::Site {
    static constexpr const char* symbol_name = "culture_group_of";
};
}  // namespace Types
inline constexpr Types::culture_group_of culture_group_of{{55}};

namespace Types {
struct religion_group_key : ::trevn::Site {
    static constexpr const char* symbol_name = "religion_group_key";
};
}  // namespace Types
inline constexpr Types::religion_group_key religion_group_key{{56}};

namespace Types {
struct culture_group_key : ::trevn::Site {
    static constexpr const char* symbol_name = "culture_group_key";
};
}  // namespace Types
inline constexpr Types::culture_group_key culture_group_key{{57}};

namespace Types {
// Has its own id, 58, and stays apart from map_of_session and game_map further down; none of the
// three is declared in terms of another.
struct province_map_area : ::trevn::Site {
    static constexpr const char* symbol_name = "province_map_area";
};
}  // namespace Types
inline constexpr Types::province_map_area province_map_area{{58}};

namespace Types {
struct area_region : ::trevn::Site {
    static constexpr const char* symbol_name = "area_region";
};
}  // namespace Types
inline constexpr Types::area_region area_region{{59}};

namespace Types {
struct area_key : ::trevn::Site {
    static constexpr const char* symbol_name = "area_key";
};
}  // namespace Types
inline constexpr Types::area_key area_key{{60}};

namespace Types {
struct province_superregion : ::trevn::Site {
    static constexpr const char* symbol_name = "province_superregion";
};
}  // namespace Types
inline constexpr Types::province_superregion province_superregion{{61}};

namespace Types {
struct province_continent : ::trevn::Site {
    static constexpr const char* symbol_name = "province_continent";
};
}  // namespace Types
inline constexpr Types::province_continent province_continent{{62}};

namespace Types {
struct continent_key : ::trevn::Site {
    static constexpr const char* symbol_name = "continent_key";
};
}  // namespace Types
inline constexpr Types::continent_key continent_key{{63}};

namespace Types {
struct region_texts : ::trevn::Site {
    static constexpr const char* symbol_name = "region_texts";
};
}  // namespace Types
inline constexpr Types::region_texts region_texts{{64}};

namespace Types {
struct province_trade_node : ::trevn::Site {
    static constexpr const char* symbol_name = "province_trade_node";
};
}  // namespace Types
inline constexpr Types::province_trade_node province_trade_node{{65}};

namespace Types {
struct trade_node_definition : ::trevn::Site {
    static constexpr const char* symbol_name = "trade_node_definition";
};
}  // namespace Types
inline constexpr Types::trade_node_definition trade_node_definition{{66}};

namespace Types {
struct trade_node_key : ::trevn::Site {
    static constexpr const char* symbol_name = "trade_node_key";
};
}  // namespace Types
inline constexpr Types::trade_node_key trade_node_key{{67}};

namespace Types {
// The selection names are spread out: selection_holder and selection_view have ids 68 and 69,
// selection and selection_walk 133 and 134. Search by the full name, as a prefix search finds all
// four.
struct selection_holder : ::trevn::Site {
    static constexpr const char* symbol_name = "selection_holder";
};
}  // namespace Types
inline constexpr Types::selection_holder selection_holder{{68}};

namespace Types {
struct selection_view : ::trevn::Site {
    static constexpr const char* symbol_name = "selection_view";
};
}  // namespace Types
inline constexpr Types::selection_view selection_view{{69}};

namespace Types {
struct view_window : ::trevn::Site {
    static constexpr const char* symbol_name = "view_window";
};
}  // namespace Types
inline constexpr Types::view_window view_window{{70}};

namespace Types {
// Reads as a province field but sits with the window symbols 70 to 73. The object without view in
// its name is selected_province, id 74.
struct province_view_province : ::trevn::Site {
    static constexpr const char* symbol_name = "province_view_province";
};
}  // namespace Types
inline constexpr Types::province_view_province province_view_province{{71}};

namespace Types {
struct dialog_window_part : ::trevn::Site {
    static constexpr const char* symbol_name = "dialog_window_part";
};
}  // namespace Types
inline constexpr Types::dialog_window_part dialog_window_part{{72}};

namespace Types {
struct widget_shown : ::trevn::Site {
    static constexpr const char* symbol_name = "widget_shown";
};
}  // namespace Types
inline constexpr Types::widget_shown widget_shown{{73}};

namespace Types {
struct selected_province : ::trevn::Site {
    static constexpr const char* symbol_name = "selected_province";
};
}  // namespace Types
inline constexpr Types::selected_province selected_province{{74}};

namespace Types {
struct map_of_session : ::trevn::Site {
    static constexpr const char* symbol_name = "map_of_session";
};
}  // namespace Types
inline constexpr Types::map_of_session map_of_session{{75}};

namespace Types {
// The last of the three Slot entries; 7 and 12 are the others.
struct graphical_map_vtable : ::trevn::Slot {
    static constexpr const char* symbol_name = "graphical_map_vtable";
};
}  // namespace Types
inline constexpr Types::graphical_map_vtable graphical_map_vtable{{76}};

namespace Types {
// The point is one 64-bit integer passed by value, so a caller with separate coordinates has to
// pack them first, and a pointer to a pair would not do. The result is a signed 32-bit number, so
// keep it signed until its range has been checked.
struct province_from_point : ::trevn::Function<int32_t(void* map, uint64_t point)> {
    static constexpr const char* symbol_name = "province_from_point";
};
}  // namespace Types
inline constexpr Types::province_from_point province_from_point{{77}};

namespace Types {
struct war_list : ::trevn::Site {
    static constexpr const char* symbol_name = "war_list";
};
}  // namespace Types
inline constexpr Types::war_list war_list{{78}};

namespace Types {
// One letter away from war_attackers: this is id 79, the plural is 81. Both are Site objects, so a
// typo compiles and simply addresses the other symbol.
struct war_attacker : ::trevn::Site {
    static constexpr const char* symbol_name = "war_attacker";
};
}  // namespace Types
inline constexpr Types::war_attacker war_attacker{{79}};

namespace Types {
// The same trap as with the attackers: war_defender is 80 and war_defenders is 82.
struct war_defender : ::trevn::Site {
    static constexpr const char* symbol_name = "war_defender";
};
}  // namespace Types
inline constexpr Types::war_defender war_defender{{80}};

namespace Types {
struct war_attackers : ::trevn::Site {
    static constexpr const char* symbol_name = "war_attackers";
};
}  // namespace Types
inline constexpr Types::war_attackers war_attackers{{81}};

namespace Types {
struct war_defenders : ::trevn::Site {
    static constexpr const char* symbol_name = "war_defenders";
};
}  // namespace Types
inline constexpr Types::war_defenders war_defenders{{82}};

namespace Types {
struct war_start : ::trevn::Site {
    static constexpr const char* symbol_name = "war_start";
};
}  // namespace Types
inline constexpr Types::war_start war_start{{83}};

namespace Types {
// pending_events, pending_entry and pending_event are three symbols with ids 84, 85 and 86. The
// first and the last differ only in the final letter.
struct pending_events : ::trevn::Site {
    static constexpr const char* symbol_name = "pending_events";
};
}  // namespace Types
inline constexpr Types::pending_events pending_events{{84}};

namespace Types {
struct pending_entry : ::trevn::Site {
    static constexpr const char* symbol_name = "pending_entry";
};
}  // namespace Types
inline constexpr Types::pending_entry pending_entry{{85}};

namespace Types {
struct pending_event : ::trevn::Site {
    static constexpr const char* symbol_name = "pending_event";
};
}  // namespace Types
inline constexpr Types::pending_event pending_event{{86}};

namespace Types {
struct event_scope_country : ::trevn::Site {
    static constexpr const char* symbol_name = "event_scope_country";
};
}  // namespace Types
inline constexpr Types::event_scope_country event_scope_country{{87}};

namespace Types {
struct event_options : ::trevn::Site {
    static constexpr const char* symbol_name = "event_options";
};
}  // namespace Types
inline constexpr Types::event_options event_options{{88}};

namespace Types {
struct event_hidden : ::trevn::Site {
    static constexpr const char* symbol_name = "event_hidden";
};
}  // namespace Types
inline constexpr Types::event_hidden event_hidden{{89}};

namespace Types {
struct event_title : ::trevn::Site {
    static constexpr const char* symbol_name = "event_title";
};
}  // namespace Types
inline constexpr Types::event_title event_title{{90}};

namespace Types {
struct event_key : ::trevn::Site {
    static constexpr const char* symbol_name = "event_key";
};
}  // namespace Types
inline constexpr Types::event_key event_key{{91}};

namespace Types {
// Series and item, 92 and 93, come before the four named statistics 94 to 97. Each of the six is
// looked up by itself, so finding one says nothing about the rest.
struct statistics_series : ::trevn::Site {
    static constexpr const char* symbol_name = "statistics_series";
};
}  // namespace Types
inline constexpr Types::statistics_series statistics_series{{92}};

namespace Types {
struct statistics_item : ::trevn::Site {
    static constexpr const char* symbol_name = "statistics_item";
};
}  // namespace Types
inline constexpr Types::statistics_item statistics_item{{93}};

namespace Types {
struct statistics_income : ::trevn::Site {
    static constexpr const char* symbol_name = "statistics_income";
};
}  // namespace Types
inline constexpr Types::statistics_income statistics_income{{94}};

namespace Types {
struct statistics_score : ::trevn::Site {
    static constexpr const char* symbol_name = "statistics_score";
};
}  // namespace Types
inline constexpr Types::statistics_score statistics_score{{95}};

namespace Types {
struct statistics_nation_size : ::trevn::Site {
    static constexpr const char* symbol_name = "statistics_nation_size";
};
}  // namespace Types
inline constexpr Types::statistics_nation_size statistics_nation_size{{96}};

namespace Types {
struct statistics_inflation : ::trevn::Site {
    static constexpr const char* symbol_name = "statistics_inflation";
};
}  // namespace Types
inline constexpr Types::statistics_inflation statistics_inflation{{97}};

namespace Types {
struct opinion_cache : ::trevn::Site {
    static constexpr const char* symbol_name = "opinion_cache";
};
}  // namespace Types
inline constexpr Types::opinion_cache opinion_cache{{98}};

namespace Types {
struct country_diplomacy : ::trevn::Site {
    static constexpr const char* symbol_name = "country_diplomacy";
};
}  // namespace Types
inline constexpr Types::country_diplomacy country_diplomacy{{99}};

namespace Types {
struct diplomacy_statuses : ::trevn::Site {
    static constexpr const char* symbol_name = "diplomacy_statuses";
};
}  // namespace Types
inline constexpr Types::diplomacy_statuses diplomacy_statuses{{100}};

namespace Types {
// Shared naming hides a difference from the relations_ entries below: relation_start and
// relation_end are singular and stand alone, while the plural prefix marks the eight symbols 107
// to 114.
struct relation_start : ::trevn::Site {
    static constexpr const char* symbol_name = "relation_start";
};
}  // namespace Types
inline constexpr Types::relation_start relation_start{{101}};

namespace Types {
struct relation_end : ::trevn::Site {
    static constexpr const char* symbol_name = "relation_end";
};
}  // namespace Types
inline constexpr Types::relation_end relation_end{{102}};

namespace Types {
// The four status_ entries run from 103 to 106. None has a constant, so their values have to be
// looked up for the running build.
struct status_cached_sum : ::trevn::Site {
    static constexpr const char* symbol_name = "status_cached_sum";
};
}  // namespace Types
inline constexpr Types::status_cached_sum status_cached_sum{{103}};

namespace Types {
struct status_trust : ::trevn::Site {
    static constexpr const char* symbol_name = "status_trust";
};
}  // namespace Types
inline constexpr Types::status_trust status_trust{{104}};

namespace Types {
struct status_favors : ::trevn::Site {
    static constexpr const char* symbol_name = "status_favors";
};
}  // namespace Types
inline constexpr Types::status_favors status_favors{{105}};

namespace Types {
struct status_truce : ::trevn::Site {
    static constexpr const char* symbol_name = "status_truce";
};
}  // namespace Types
inline constexpr Types::status_truce status_truce{{106}};

namespace Types {
// First of eight relations_ symbols in a row, ids 107 to 114. They have the same base and differ
// only in name and id, so a copied entry needs its type, string, object and id changed, four
// places in all.
struct relations_alliance : ::trevn::Site {
    static constexpr const char* symbol_name = "relations_alliance";
};
}  // namespace Types
inline constexpr Types::relations_alliance relations_alliance{{107}};

namespace Types {
struct relations_marriage : ::trevn::Site {
    static constexpr const char* symbol_name = "relations_marriage";
};
}  // namespace Types
inline constexpr Types::relations_marriage relations_marriage{{108}};

namespace Types {
struct relations_guarantee : ::trevn::Site {
    static constexpr const char* symbol_name = "relations_guarantee";
};
}  // namespace Types
inline constexpr Types::relations_guarantee relations_guarantee{{109}};

namespace Types {
struct relations_military_access : ::trevn::Site {
    static constexpr const char* symbol_name = "relations_military_access";
};
}  // namespace Types
inline constexpr Types::relations_military_access relations_military_access{{110}};

namespace Types {
// Not a duplicate of relations_military_access: that is id 110, this is 111. The extra word is the
// only thing separating the two at the point of use.
struct relations_giving_military_access : ::trevn::Site {
    static constexpr const char* symbol_name = "relations_giving_military_access";
};
}  // namespace Types
inline constexpr Types::relations_giving_military_access relations_giving_military_access{{111}};

namespace Types {
struct relations_subsidies : ::trevn::Site {
    static constexpr const char* symbol_name = "relations_subsidies";
};
}  // namespace Types
inline constexpr Types::relations_subsidies relations_subsidies{{112}};

namespace Types {
struct relations_dependency : ::trevn::Site {
    static constexpr const char* symbol_name = "relations_dependency";
};
}  // namespace Types
inline constexpr Types::relations_dependency relations_dependency{{113}};

namespace Types {
struct relations_warning : ::trevn::Site {
    static constexpr const char* symbol_name = "relations_warning";
};
}  // namespace Types
inline constexpr Types::relations_warning relations_warning{{114}};

namespace Types {
struct subject_type : ::trevn::Site {
    static constexpr const char* symbol_name = "subject_type";
};
}  // namespace Types
inline constexpr Types::subject_type subject_type{{115}};

namespace Types {
struct country_rivals : ::trevn::Site {
    static constexpr const char* symbol_name = "country_rivals";
};
}  // namespace Types
inline constexpr Types::country_rivals country_rivals{{116}};

namespace Types {
struct country_overlord : ::trevn::Site {
    static constexpr const char* symbol_name = "country_overlord";
};
}  // namespace Types
inline constexpr Types::country_overlord country_overlord{{117}};

namespace Types {
struct country_subjects : ::trevn::Site {
    static constexpr const char* symbol_name = "country_subjects";
};
}  // namespace Types
inline constexpr Types::country_subjects country_subjects{{118}};

namespace Types {
// Returns nothing; the answer is written through out as a 32-bit integer. The caller has to
// provide that storage and should set it beforehand, since a call that is skipped or fails leaves
// it as it was. The id comes last, after the output pointer.
struct modifier_value : ::trevn::Function<void(void* modifiers, int32_t* out, int32_t id)> {
    static constexpr const char* symbol_name = "modifier_value";
};
}  // namespace Types
inline constexpr Types::modifier_value modifier_value{{119}};

namespace Types {
struct modifier_definitions : ::trevn::Site {
    static constexpr const char* symbol_name = "modifier_definitions";
};
}  // namespace Types
inline constexpr Types::modifier_definitions modifier_definitions{{120}};
// Two Data objects share id 120, so the id alone does not identify one. The name string separates
// begin from end, and giving both the same string would make them the same lookup.
inline constexpr ::trevn::Data<uintptr_t> modifier_definitions_begin{120,
                                                                     "modifier_definitions_begin"};
inline constexpr ::trevn::Data<uintptr_t> modifier_definitions_end{120, "modifier_definitions_end"};

namespace Types {
struct country_modifiers : ::trevn::Site {
    static constexpr const char* symbol_name = "country_modifiers";
};
}  // namespace Types
inline constexpr Types::country_modifiers country_modifiers{{121}};

namespace Types {
// Differs from country_modifiers by more than a suffix: modifier is singular here. Ids 121 and 122
// are adjacent, so check both when one of them moves.
struct country_modifier_total : ::trevn::Site {
    static constexpr const char* symbol_name = "country_modifier_total";
};
}  // namespace Types
inline constexpr Types::country_modifier_total country_modifier_total{{122}};

namespace Types {
struct province_modifier : ::trevn::Site {
    static constexpr const char* symbol_name = "province_modifier";
};
}  // namespace Types
inline constexpr Types::province_modifier province_modifier{{123}};

namespace Types {
struct unit_list : ::trevn::Site {
    static constexpr const char* symbol_name = "unit_list";
};
}  // namespace Types
inline constexpr Types::unit_list unit_list{{124}};

namespace Types {
struct unit_country : ::trevn::Site {
    static constexpr const char* symbol_name = "unit_country";
};
}  // namespace Types
inline constexpr Types::unit_country unit_country{{125}};

namespace Types {
struct unit_leader : ::trevn::Site {
    static constexpr const char* symbol_name = "unit_leader";
};
}  // namespace Types
inline constexpr Types::unit_leader unit_leader{{126}};

namespace Types {
struct unit_location : ::trevn::Site {
    static constexpr const char* symbol_name = "unit_location";
};
}  // namespace Types
inline constexpr Types::unit_location unit_location{{127}};

namespace Types {
// Distinct from unit_mission_type, which follows four ids later as 132.
struct unit_mission : ::trevn::Site {
    static constexpr const char* symbol_name = "unit_mission";
};
}  // namespace Types
inline constexpr Types::unit_mission unit_mission{{128}};

namespace Types {
struct unit_name : ::trevn::Site {
    static constexpr const char* symbol_name = "unit_name";
};
}  // namespace Types
inline constexpr Types::unit_name unit_name{{129}};

namespace Types {
struct unit_id : ::trevn::Site {
    static constexpr const char* symbol_name = "unit_id";
};
}  // namespace Types
inline constexpr Types::unit_id unit_id{{130}};

namespace Types {
struct unit_strength : ::trevn::Site {
    static constexpr const char* symbol_name = "unit_strength";
};
}  // namespace Types
inline constexpr Types::unit_strength unit_strength{{131}};

namespace Types {
struct unit_mission_type : ::trevn::Site {
    static constexpr const char* symbol_name = "unit_mission_type";
};
}  // namespace Types
inline constexpr Types::unit_mission_type unit_mission_type{{132}};

namespace Types {
// This object is called sym::selection. The parameter of the same name in selectable_at_point is
// unrelated, because parameter names in a function type have no effect on the type.
struct selection : ::trevn::Site {
    static constexpr const char* symbol_name = "selection";
};
}  // namespace Types
inline constexpr Types::selection selection{{133}};

namespace Types {
struct selection_walk : ::trevn::Site {
    static constexpr const char* symbol_name = "selection_walk";
};
}  // namespace Types
inline constexpr Types::selection_walk selection_walk{{134}};

namespace Types {
struct leader_id : ::trevn::Site {
    static constexpr const char* symbol_name = "leader_id";
};
}  // namespace Types
inline constexpr Types::leader_id leader_id{{135}};

namespace Types {
struct leader_name : ::trevn::Site {
    static constexpr const char* symbol_name = "leader_name";
};
}  // namespace Types
inline constexpr Types::leader_name leader_name{{136}};

namespace Types {
// Begins with the same map and packed point as province_from_point but returns a pointer, so its
// result can be tested for null. The two trailing bools are easy to swap unnoticed: (true, false)
// asks for units only, (false, true) for visible only. The fifth argument goes on the stack under
// the 64-bit Windows convention, so none may be left out.
struct selectable_at_point : ::trevn::Function<void*(void* map, uint64_t point, void* selection,
                                                     bool only_units, bool visible)> {
    static constexpr const char* symbol_name = "selectable_at_point";
};
}  // namespace Types
inline constexpr Types::selectable_at_point selectable_at_point{{137}};

namespace Types {
struct monarch_of_type : ::trevn::Site {
    static constexpr const char* symbol_name = "monarch_of_type";
};
}  // namespace Types
inline constexpr Types::monarch_of_type monarch_of_type{{138}};

namespace Types {
struct null_monarch : ::trevn::Site {
    static constexpr const char* symbol_name = "null_monarch";
};
}  // namespace Types
inline constexpr Types::null_monarch null_monarch{{139}};
// The instance suffix is needed because null_monarch already names the site in this namespace. The
// heir and consort entries below follow the same scheme.
inline constexpr ::trevn::Data<uintptr_t> null_monarch_instance{139, "null_monarch_instance"};

namespace Types {
struct null_heir : ::trevn::Site {
    static constexpr const char* symbol_name = "null_heir";
};
}  // namespace Types
inline constexpr Types::null_heir null_heir{{140}};
// An example of how ids shift: if the table before this one were removed, null_heir and
// null_heir_instance would both have to go from 140 to 139. Changing just one would leave the data
// pointing at the next symbol.
inline constexpr ::trevn::Data<uintptr_t> null_heir_instance{140, "null_heir_instance"};

namespace Types {
struct null_consort : ::trevn::Site {
    static constexpr const char* symbol_name = "null_consort";
};
}  // namespace Types
inline constexpr Types::null_consort null_consort{{141}};
// Monarch, heir and consort each have their own null instance under 139, 140 and 141, so a
// comparison has to use the one that matches the kind of person being read.
inline constexpr ::trevn::Data<uintptr_t> null_consort_instance{141, "null_consort_instance"};

namespace Types {
// The monarch_ run covers ids 142 to 148, but monarch_of_type comes earlier as 138 and
// monarch_flags later as 156. The prefix does not mark one closed block.
struct monarch_name : ::trevn::Site {
    static constexpr const char* symbol_name = "monarch_name";
};
}  // namespace Types
inline constexpr Types::monarch_name monarch_name{{142}};

namespace Types {
struct monarch_skills : ::trevn::Site {
    static constexpr const char* symbol_name = "monarch_skills";
};
}  // namespace Types
inline constexpr Types::monarch_skills monarch_skills{{143}};

namespace Types {
struct monarch_birth : ::trevn::Site {
    static constexpr const char* symbol_name = "monarch_birth";
};
}  // namespace Types
inline constexpr Types::monarch_birth monarch_birth{{144}};

namespace Types {
struct monarch_female : ::trevn::Site {
    static constexpr const char* symbol_name = "monarch_female";
};
}  // namespace Types
inline constexpr Types::monarch_female monarch_female{{145}};

namespace Types {
struct monarch_leader : ::trevn::Site {
    static constexpr const char* symbol_name = "monarch_leader";
};
}  // namespace Types
inline constexpr Types::monarch_leader monarch_leader{{146}};

namespace Types {
struct monarch_regency : ::trevn::Site {
    static constexpr const char* symbol_name = "monarch_regency";
};
}  // namespace Types
inline constexpr Types::monarch_regency monarch_regency{{147}};

namespace Types {
struct monarch_dynasty : ::trevn::Site {
    static constexpr const char* symbol_name = "monarch_dynasty";
};
}  // namespace Types
inline constexpr Types::monarch_dynasty monarch_dynasty{{148}};

namespace Types {
struct dynasty_name : ::trevn::Site {
    static constexpr const char* symbol_name = "dynasty_name";
};
}  // namespace Types
inline constexpr Types::dynasty_name dynasty_name{{149}};

namespace Types {
struct heir_claim : ::trevn::Site {
    static constexpr const char* symbol_name = "heir_claim";
};
}  // namespace Types
inline constexpr Types::heir_claim heir_claim{{150}};

namespace Types {
// Dates and names of flags are two symbols, 151 and 152, and only the names come with a Data
// object.
struct flag_dates : ::trevn::Site {
    static constexpr const char* symbol_name = "flag_dates";
};
}  // namespace Types
inline constexpr Types::flag_dates flag_dates{{151}};

namespace Types {
struct flag_names : ::trevn::Site {
    static constexpr const char* symbol_name = "flag_names";
};
}  // namespace Types
inline constexpr Types::flag_names flag_names{{152}};
// A single pointer-wide value, unlike the modifier definitions, which declare separate begin and
// end objects.
inline constexpr ::trevn::Data<uintptr_t> flag_name_vector{152, "flag_name_vector"};

namespace Types {
struct country_flags : ::trevn::Site {
    static constexpr const char* symbol_name = "country_flags";
};
}  // namespace Types
inline constexpr Types::country_flags country_flags{{153}};

namespace Types {
struct province_flags : ::trevn::Site {
    static constexpr const char* symbol_name = "province_flags";
};
}  // namespace Types
inline constexpr Types::province_flags province_flags{{154}};

namespace Types {
// Of the flag symbols for countries, provinces, the world and monarchs, only this one declares a
// root of its own.
struct global_flags : ::trevn::Site {
    static constexpr const char* symbol_name = "global_flags";
};
}  // namespace Types
inline constexpr Types::global_flags global_flags{{155}};
inline constexpr ::trevn::Data<uintptr_t> flags_root{155, "flags_root"};

namespace Types {
struct monarch_flags : ::trevn::Site {
    static constexpr const char* symbol_name = "monarch_flags";
};
}  // namespace Types
inline constexpr Types::monarch_flags monarch_flags{{156}};

namespace Types {
struct country_variables : ::trevn::Site {
    static constexpr const char* symbol_name = "country_variables";
};
}  // namespace Types
inline constexpr Types::country_variables country_variables{{157}};

namespace Types {
struct province_variables : ::trevn::Site {
    static constexpr const char* symbol_name = "province_variables";
};
}  // namespace Types
inline constexpr Types::province_variables province_variables{{158}};

namespace Types {
struct variable_list : ::trevn::Site {
    static constexpr const char* symbol_name = "variable_list";
};
}  // namespace Types
inline constexpr Types::variable_list variable_list{{159}};

namespace Types {
// Country and province have separate symbols here, 160 and 161, while the timed_modifier_ entries
// 162 to 166 are declared once without such a split.
struct country_timed_modifiers : ::trevn::Site {
    static constexpr const char* symbol_name = "country_timed_modifiers";
};
}  // namespace Types
inline constexpr Types::country_timed_modifiers country_timed_modifiers{{160}};

namespace Types {
struct province_timed_modifiers : ::trevn::Site {
    static constexpr const char* symbol_name = "province_timed_modifiers";
};
}  // namespace Types
inline constexpr Types::province_timed_modifiers province_timed_modifiers{{161}};

namespace Types {
struct timed_modifier_key : ::trevn::Site {
    static constexpr const char* symbol_name = "timed_modifier_key";
};
}  // namespace Types
inline constexpr Types::timed_modifier_key timed_modifier_key{{162}};

namespace Types {
struct timed_modifier_dates : ::trevn::Site {
    static constexpr const char* symbol_name = "timed_modifier_dates";
};
}  // namespace Types
inline constexpr Types::timed_modifier_dates timed_modifier_dates{{163}};

namespace Types {
struct timed_modifier_ruler : ::trevn::Site {
    static constexpr const char* symbol_name = "timed_modifier_ruler";
};
}  // namespace Types
inline constexpr Types::timed_modifier_ruler timed_modifier_ruler{{164}};

namespace Types {
struct timed_modifier_hidden : ::trevn::Site {
    static constexpr const char* symbol_name = "timed_modifier_hidden";
};
}  // namespace Types
inline constexpr Types::timed_modifier_hidden timed_modifier_hidden{{165}};

namespace Types {
struct timed_modifier_never : ::trevn::Site {
    static constexpr const char* symbol_name = "timed_modifier_never";
};
}  // namespace Types
inline constexpr Types::timed_modifier_never timed_modifier_never{{166}};
// Pointer-wide in spite of the word date in its name. Reading it as a 32-bit date would use only
// half of the element declared here.
inline constexpr ::trevn::Data<uintptr_t> timed_modifier_never_date{166,
                                                                    "timed_modifier_never_date"};

namespace Types {
struct province_triggered_modifiers : ::trevn::Site {
    static constexpr const char* symbol_name = "province_triggered_modifiers";
};
}  // namespace Types
inline constexpr Types::province_triggered_modifiers province_triggered_modifiers{{167}};

namespace Types {
struct game_map : ::trevn::Site {
    static constexpr const char* symbol_name = "game_map";
};
}  // namespace Types
inline constexpr Types::game_map game_map{{168}};
// Needs its longer name because game_map is already the site object. This Data object and the site
// both hold id 168.
inline constexpr ::trevn::Data<uintptr_t> game_map_instance{168, "game_map_instance"};

namespace Types {
// region_at_index and region_index are neighbours, 169 and 170, with nearly the same name.
// region_texts, id 64, is a third symbol and far away from them.
struct region_at_index : ::trevn::Site {
    static constexpr const char* symbol_name = "region_at_index";
};
}  // namespace Types
inline constexpr Types::region_at_index region_at_index{{169}};

namespace Types {
struct region_index : ::trevn::Site {
    static constexpr const char* symbol_name = "region_index";
};
}  // namespace Types
inline constexpr Types::region_index region_index{{170}};

namespace Types {
// Returns void, so anything it reports has to come back through memory behind its pointers. All
// four are void*, which leaves the order country, navy, coast, sea entirely to the caller.
struct exploration_regions
    : ::trevn::Function<void(void* country, void* navy, void* coast, void* sea)> {
    static constexpr const char* symbol_name = "exploration_regions";
};
}  // namespace Types
inline constexpr Types::exploration_regions exploration_regions{{171}};

namespace Types {
struct exploration_regions_free : ::trevn::Site {
    static constexpr const char* symbol_name = "exploration_regions_free";
};
}  // namespace Types
inline constexpr Types::exploration_regions_free exploration_regions_free{{172}};
// Declared as a pointer-wide integer, not as a Function, so it has no signature and cannot be
// called as it stands. Code that wants to call the address must cast it to the right function type
// itself, and the compiler cannot check that choice.
inline constexpr ::trevn::Data<uintptr_t> game_deallocate{172, "game_deallocate"};

namespace Types {
// Takes the session first and the command second. The command pointer has the same type as the
// results of the _command functions below, so their return value can be passed on directly. The
// bool result should be looked at, as it is the only thing the call reports back.
struct command_post : ::trevn::Function<bool(void* session, void* command)> {
    static constexpr const char* symbol_name = "command_post";
};
}  // namespace Types
inline constexpr Types::command_post command_post{{173}};

namespace Types {
// The size is a 64-bit byte count and the result an untyped pointer, which fits the self parameter
// of the _command functions. Nothing in the types links a size to the command built in the memory,
// so too small a number is not caught here.
struct command_new : ::trevn::Function<void*(uint64_t size)> {
    static constexpr const char* symbol_name = "command_new";
};
}  // namespace Types
inline constexpr Types::command_new command_new{{174}};

namespace Types {
struct hotjoin_flag : ::trevn::Site {
    static constexpr const char* symbol_name = "hotjoin_flag";
};
}  // namespace Types
inline constexpr Types::hotjoin_flag hotjoin_flag{{175}};

namespace Types {
struct drill_button : ::trevn::Site {
    static constexpr const char* symbol_name = "drill_button";
};
}  // namespace Types
inline constexpr Types::drill_button drill_button{{176}};

namespace Types {
// self is the memory to build in and unit is what the command is for; both are void* and easy to
// swap. reason is a single byte, so a larger number is cut down: 256 would arrive as 0.
struct drill_command : ::trevn::Function<void*(void* self, void* unit, uint8_t reason)> {
    static constexpr const char* symbol_name = "drill_command";
};
}  // namespace Types
inline constexpr Types::drill_command drill_command{{177}};

namespace Types {
// A site and not the reason byte itself. It cannot be passed as the third argument of
// drill_command.
struct drill_reason : ::trevn::Site {
    static constexpr const char* symbol_name = "drill_reason";
};
}  // namespace Types
inline constexpr Types::drill_reason drill_reason{{178}};

namespace Types {
// Has the shape of drill_command, but the third argument is a signed 32-bit count instead of a
// byte. A negative count is representable, so the range has to be checked before the call.
struct split_command : ::trevn::Function<void*(void* self, void* unit, int32_t count)> {
    static constexpr const char* symbol_name = "split_command";
};
}  // namespace Types
inline constexpr Types::split_command split_command{{179}};

namespace Types {
struct split_button : ::trevn::Site {
    static constexpr const char* symbol_name = "split_button";
};
}  // namespace Types
inline constexpr Types::split_button split_button{{180}};

namespace Types {
// Takes a list where the drill and split functions take one unit. The type is void* in each case,
// so passing a unit here compiles.
struct merge_command : ::trevn::Function<void*(void* self, void* list)> {
    static constexpr const char* symbol_name = "merge_command";
};
}  // namespace Types
inline constexpr Types::merge_command merge_command{{181}};

namespace Types {
struct merge_button : ::trevn::Site {
    static constexpr const char* symbol_name = "merge_button";
};
}  // namespace Types
inline constexpr Types::merge_button merge_button{{182}};

namespace Types {
// Works on a window and an option number and returns nothing. It has no self parameter and yields
// no pointer, so it does not fit the path of building a command and handing it to command_post.
struct option_selected : ::trevn::Function<void(void* window, int32_t option)> {
    static constexpr const char* symbol_name = "option_selected";
};
}  // namespace Types
inline constexpr Types::option_selected option_selected{{183}};

namespace Types {
struct option_window : ::trevn::Site {
    static constexpr const char* symbol_name = "option_window";
};
}  // namespace Types
inline constexpr Types::option_window option_window{{184}};

namespace Types {
struct option_click : ::trevn::Site {
    static constexpr const char* symbol_name = "option_click";
};
}  // namespace Types
inline constexpr Types::option_click option_click{{185}};

namespace Types {
struct button_state : ::trevn::Site {
    static constexpr const char* symbol_name = "button_state";
};
}  // namespace Types
inline constexpr Types::button_state button_state{{186}};

namespace Types {
// Separate from option_window, 184: this one is 187, with the click and button state symbols
// between them.
struct event_window : ::trevn::Site {
    static constexpr const char* symbol_name = "event_window";
};
}  // namespace Types
inline constexpr Types::event_window event_window{{187}};

namespace Types {
struct popup_list_tail : ::trevn::Site {
    static constexpr const char* symbol_name = "popup_list_tail";
};
}  // namespace Types
inline constexpr Types::popup_list_tail popup_list_tail{{188}};

namespace Types {
struct popup_list_append : ::trevn::Site {
    static constexpr const char* symbol_name = "popup_list_append";
};
}  // namespace Types
inline constexpr Types::popup_list_append popup_list_append{{189}};

namespace Types {
// self is the only argument, so no amount or target speed can be given.
struct speed_up_command : ::trevn::Function<void*(void* self)> {
    static constexpr const char* symbol_name = "speed_up_command";
};
}  // namespace Types
inline constexpr Types::speed_up_command speed_up_command{{190}};

namespace Types {
// The same type as speed_up_command; only the object chosen decides the direction, and a mix-up
// compiles.
struct speed_down_command : ::trevn::Function<void*(void* self)> {
    static constexpr const char* symbol_name = "speed_down_command";
};
}  // namespace Types
inline constexpr Types::speed_down_command speed_down_command{{191}};

namespace Types {
struct speed_value : ::trevn::Site {
    static constexpr const char* symbol_name = "speed_value";
};
}  // namespace Types
inline constexpr Types::speed_value speed_value{{192}};

namespace Types {
// Asks about a session and answers with a bool, as is_multiplayer does. The two differ only in
// name and id, 193 against 10.
struct speed_admin : ::trevn::Function<bool(void* session)> {
    static constexpr const char* symbol_name = "speed_admin";
};
}  // namespace Types
inline constexpr Types::speed_admin speed_admin{{193}};

namespace Types {
// There is no speed_up_button here: the pair is speed_button, 194, and speed_down_button, 195.
struct speed_button : ::trevn::Site {
    static constexpr const char* symbol_name = "speed_button";
};
}  // namespace Types
inline constexpr Types::speed_button speed_button{{194}};

namespace Types {
struct speed_down_button : ::trevn::Site {
    static constexpr const char* symbol_name = "speed_down_button";
};
}  // namespace Types
inline constexpr Types::speed_down_button speed_down_button{{195}};

namespace Types {
// Five arguments, with a one-byte reason, a signed target and an unsigned mission. The integer
// types convert into one another silently, so an exchanged target and mission is not reported as
// an error. On 64-bit Windows the first four arguments travel in registers and mission on the
// stack; with it missing from the signature, the function would read leftover stack data.
struct explore_command : ::trevn::Function<void*(void* self, void* unit, uint8_t reason, int32_t target, uint32_t mission)> {
    static constexpr const char* symbol_name = "explore_command";
};
}  // namespace Types
inline constexpr Types::explore_command explore_command{{196}};

namespace Types {
// As with drill_reason, this is a place to look at and not a value to pass along.
struct explore_land_reason : ::trevn::Site {
    static constexpr const char* symbol_name = "explore_land_reason";
};
}  // namespace Types
inline constexpr Types::explore_land_reason explore_land_reason{{197}};

namespace Types {
struct explore_button : ::trevn::Site {
    static constexpr const char* symbol_name = "explore_button";
};
}  // namespace Types
inline constexpr Types::explore_button explore_button{{198}};

namespace Types {
// Not built like the _command functions: it has no self parameter and returns a bool instead of a
// pointer. Its result therefore cannot be handed to command_post.
struct siege_toggle_area : ::trevn::Function<bool(void* unit, void* area)> {
    static constexpr const char* symbol_name = "siege_toggle_area";
};
}  // namespace Types
inline constexpr Types::siege_toggle_area siege_toggle_area{{199}};

namespace Types {
// Adds a C string and a bool to the two parameters of siege_toggle_area. A call written for one
// does not compile for the other, but unit and area can still be swapped in both.
struct suppress_toggle_area : ::trevn::Function<bool(void* unit, void* area, const char* text, bool post)> {
    static constexpr const char* symbol_name = "suppress_toggle_area";
};
}  // namespace Types
inline constexpr Types::suppress_toggle_area suppress_toggle_area{{200}};

namespace Types {
// Seven arguments, the last four of them bools in a row, so the order clear_previous, safe,
// cancel_transport, clear_all_but_next is the only thing that separates them. For example, true,
// false, false, false sets clear_previous alone. Naming the values at the call helps, because the
// compiler accepts any order.
struct move_command : ::trevn::Function<void*(void* self, void* unit, int32_t province, bool clear_previous, bool safe, bool cancel_transport, bool clear_all_but_next)> {
    static constexpr const char* symbol_name = "move_command";
};
}  // namespace Types
inline constexpr Types::move_command move_command{{201}};

namespace Types {
struct move_site : ::trevn::Site {
    static constexpr const char* symbol_name = "move_site";
};
}  // namespace Types
inline constexpr Types::move_site move_site{{202}};

namespace Types {
struct camera_of_session : ::trevn::Site {
    static constexpr const char* symbol_name = "camera_of_session";
};
}  // namespace Types
inline constexpr Types::camera_of_session camera_of_session{{203}};

namespace Types {
// pan is passed by pointer, and its type does not say how many floats are read, so the caller must
// know the length. frame_time has to stay a float: declared as double, the same register would
// hold a different bit pattern. keys comes after it as a bool.
struct camera_pan : ::trevn::Function<void(void* camera, const float* pan, float frame_time, bool keys)> {
    static constexpr const char* symbol_name = "camera_pan";
};
}  // namespace Types
inline constexpr Types::camera_pan camera_pan{{204}};

namespace Types {
struct camera_lock : ::trevn::Site {
    static constexpr const char* symbol_name = "camera_lock";
};
}  // namespace Types
inline constexpr Types::camera_lock camera_lock{{205}};

namespace Types {
// Unrelated to the speed_ entries of the game clock despite the word speed; it belongs to the
// camera symbols 203 to 207.
struct camera_key_speed : ::trevn::Site {
    static constexpr const char* symbol_name = "camera_key_speed";
};
}  // namespace Types
inline constexpr Types::camera_key_speed camera_key_speed{{206}};

namespace Types {
struct camera_frame_time_cap : ::trevn::Site {
    static constexpr const char* symbol_name = "camera_frame_time_cap";
};
}  // namespace Types
inline constexpr Types::camera_frame_time_cap camera_frame_time_cap{{207}};

namespace Types {
struct restart_store : ::trevn::Site {
    static constexpr const char* symbol_name = "restart_store";
    // Defined separately from the equal value 0x83 in main_loop_frame. The two names, flags and
    // quit, belong to different symbols, so check both when either changes.
    static constexpr ::std::uint64_t flags = 0x83;
};
}  // namespace Types
inline constexpr Types::restart_store restart_store{{208}};

namespace Types {
struct resign_check : ::trevn::Site {
    static constexpr const char* symbol_name = "resign_check";
};
}  // namespace Types
inline constexpr Types::resign_check resign_check{{209}};

namespace Types {
struct sdl_dynapi_init : ::trevn::Site {
    static constexpr const char* symbol_name = "sdl_dynapi_init";
};
}  // namespace Types
inline constexpr Types::sdl_dynapi_init sdl_dynapi_init{{210}};

namespace Types {
// SDL's push returns 1 when the event was queued, 0 when a filter dropped it and a negative number
// on failure. Testing for non-zero would count a failure as success, so compare with 1 or check
// for greater than 0. SDL copies the event, so it may live on the caller's stack.
struct sdl_push_event : ::trevn::Function<int32_t(void* event)> {
    static constexpr const char* symbol_name = "sdl_push_event";
};
}  // namespace Types
inline constexpr Types::sdl_push_event sdl_push_event{{211}};

namespace Types {
// The last id is 212. A new table added after this one takes 213 and leaves all existing ids
// alone, whereas one inserted further up renumbers everything behind it, Data objects included.
struct idea_modifiers_loop : ::trevn::Site {
    static constexpr const char* symbol_name = "idea_modifiers_loop";
};
}  // namespace Types
inline constexpr Types::idea_modifiers_loop idea_modifiers_loop{{212}};
}  // namespace sym
