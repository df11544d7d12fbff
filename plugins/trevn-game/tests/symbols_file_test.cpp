// The staged symbols.toml against the plugin's symbol accessors and the game double: the ids
// and kinds the plugin compiles in are the file's, the offsets it compiles in are the values
// the file declares, and the loader's own check finds every symbol in the double.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/formats/files.h"
#include "core/image/image_reader.h"
#include "core/image/pe_image.h"
#include "core/image/symbol_check.h"
#include "core/image/symbols_toml.h"
#include "fake_game_host.h"
#include "frame_hook.h"
#include "game_layout.h"
#include "game_plugin.h"
#include "game_symbols.hpp"

namespace trevn_game {
namespace {

using trevn::SymbolKind;

// Tells an accessor's kind from its type alone. The order matters: the Site and Slot bases are
// tested before the nested Type, so a site or slot that also had a Type would still count as what
// its base says. A type with none of the three marks is a function. The const that decltype may
// carry makes no difference, as is_base_of ignores it.
template <class S>
SymbolKind kind_of() {
    if constexpr (std::is_base_of_v<trevn::Site, S>) return SymbolKind::site;
    if constexpr (std::is_base_of_v<trevn::Slot, S>) return SymbolKind::slot;
    if constexpr (requires { typename S::Type; }) return SymbolKind::data;
    return SymbolKind::function;
}

struct Accessor {
    TrevnSymbol id;
    std::string name;
    SymbolKind kind;
};

// Takes the symbol's name once, so the id, the name and the kind in one entry come from the same
// accessor.
#define ACCESSOR(symbol)                                                          \
    Accessor {                                                                    \
        sym::symbol.id, sym::symbol.symbol_name, kind_of<decltype(sym::symbol)>() \
    }

// Reads the file anew for each caller, so a test may select a build in its copy without touching
// another's. When the file cannot be read, the failure is recorded and an empty SymbolsFile comes
// back, so a caller needs its own assertion before it indexes into symbols.
trevn::SymbolsFile staged_file() {
    const trevn::SymbolsResult result = trevn::read_symbols_toml(TREVN_GAME_SYMBOLS);
    EXPECT_TRUE(result.file) << result.error << " (line " << result.line << ")";
    return result.file ? *result.file : trevn::SymbolsFile{};
}

// The loader's check of the file's current build against the game double.
trevn::SymbolCheck checked_on_double(const trevn::SymbolsFile& file) {
    // Each step that fails records why and returns an empty SymbolCheck, which has no problems to
    // list either. That is why the callers compare the number of symbols as well: an empty problem
    // list alone does not prove that the check ran.
    std::string error;
    std::optional<trevn::FileImageReader> reader =
        trevn::read_image_file(TREVN_TEST_STANDIN_EXE, error);
    EXPECT_TRUE(reader) << error;
    if (!reader) return {};
    // The sections are read through a pointer to reader, so reader has to stay in scope until
    // verify_symbols has returned.
    const std::optional<trevn::ImageSections> sections =
        trevn::read_image_sections(&*reader, error);
    EXPECT_TRUE(sections) << error;
    if (!sections) return {};
    return trevn::verify_symbols(file, *sections);
}

// Compares names exactly and returns the first match, or null when no symbol has the name. The
// pointer leads into file.symbols, so the file must outlive it and the list must not grow or
// shrink meanwhile.
const trevn::SymbolDecl* find(const trevn::SymbolsFile& file, const std::string& name) {
    for (const trevn::SymbolDecl& decl : file.symbols) {
        if (decl.name == name) return &decl;
    }
    return nullptr;
}

// An accessor's id is its position in the file's symbol list, so adding, removing or moving a
// symbol in the file shifts the ids after it, and the compiled-in accessors have to follow. The
// order of the list below does not matter to the loop, as each entry is looked up by its own id.
TEST(StagedSymbols, TheAccessorsCarryTheFilesIdsNamesAndKinds) {
    const trevn::SymbolsFile file = staged_file();
    const Accessor accessors[] = {
        ACCESSOR(frame),
        ACCESSOR(frame_counter),
        ACCESSOR(main_loop_frame),
        ACCESSOR(main_loop_quit),
        ACCESSOR(ready_store),
        ACCESSOR(root_and_date),
        ACCESSOR(session_of_root),
        ACCESSOR(session_speed_slot),
        ACCESSOR(speed_object),
        ACCESSOR(ironman_gate),
        ACCESSOR(is_multiplayer),
        ACCESSOR(set_session),
        ACCESSOR(frontend_vtable),
        ACCESSOR(frontend_state),
        ACCESSOR(oos_handler),
        ACCESSOR(oos_flag),
        ACCESSOR(oos_pause),
        ACCESSOR(speed_of_root),
        ACCESSOR(is_paused),
        ACCESSOR(pause_flag),
        ACCESSOR(physfs_get_write_dir),
        ACCESSOR(gui_text_receiver),
        ACCESSOR(gui_shortcut_pick),
        ACCESSOR(province_count),
        ACCESSOR(province_is_sea),
        ACCESSOR(province_is_wasteland),
        ACCESSOR(province_base_tax),
        ACCESSOR(province_base_production),
        ACCESSOR(province_base_manpower),
        ACCESSOR(province_controller),
        ACCESSOR(province_cores),
        ACCESSOR(province_name),
        ACCESSOR(player_country),
        ACCESSOR(tag_buckets),
        ACCESSOR(country_exists),
        ACCESSOR(country_provinces),
        ACCESSOR(province_is_city),
        ACCESSOR(province_in_empire),
        ACCESSOR(province_coastal),
        ACCESSOR(province_state),
        ACCESSOR(province_local_autonomy),
        ACCESSOR(province_devastation),
        ACCESSOR(province_trade_power),
        ACCESSOR(country_treasury),
        ACCESSOR(country_stability),
        ACCESSOR(country_prestige),
        ACCESSOR(country_manpower),
        ACCESSOR(country_monthly_income),
        ACCESSOR(religion_of),
        ACCESSOR(culture_of),
        ACCESSOR(trade_goods_of),
        ACCESSOR(religion_key),
        ACCESSOR(culture_key),
        ACCESSOR(trade_goods_key),
        ACCESSOR(religion_group_of),
        ACCESSOR(culture_group_of),
        ACCESSOR(religion_group_key),
        ACCESSOR(culture_group_key),
        ACCESSOR(province_map_area),
        ACCESSOR(area_region),
        ACCESSOR(area_key),
        ACCESSOR(province_superregion),
        ACCESSOR(province_continent),
        ACCESSOR(continent_key),
        ACCESSOR(region_texts),
        ACCESSOR(province_trade_node),
        ACCESSOR(trade_node_definition),
        ACCESSOR(trade_node_key),
        ACCESSOR(selection_holder),
        ACCESSOR(selection_view),
        ACCESSOR(view_window),
        ACCESSOR(province_view_province),
        ACCESSOR(dialog_window_part),
        ACCESSOR(widget_shown),
        ACCESSOR(selected_province),
        ACCESSOR(map_of_session),
        ACCESSOR(graphical_map_vtable),
        ACCESSOR(province_from_point),
        ACCESSOR(war_list),
        ACCESSOR(war_attacker),
        ACCESSOR(war_defender),
        ACCESSOR(war_attackers),
        ACCESSOR(war_defenders),
        ACCESSOR(war_start),
        ACCESSOR(pending_events),
        ACCESSOR(pending_entry),
        ACCESSOR(pending_event),
        ACCESSOR(event_scope_country),
        ACCESSOR(event_options),
        ACCESSOR(event_hidden),
        ACCESSOR(event_title),
        ACCESSOR(event_key),
        ACCESSOR(statistics_series),
        ACCESSOR(statistics_item),
        ACCESSOR(statistics_income),
        ACCESSOR(statistics_score),
        ACCESSOR(statistics_nation_size),
        ACCESSOR(statistics_inflation),
        ACCESSOR(opinion_cache),
        ACCESSOR(country_diplomacy),
        ACCESSOR(diplomacy_statuses),
        ACCESSOR(relation_start),
        ACCESSOR(relation_end),
        ACCESSOR(status_cached_sum),
        ACCESSOR(status_trust),
        ACCESSOR(status_favors),
        ACCESSOR(status_truce),
        ACCESSOR(relations_alliance),
        ACCESSOR(relations_marriage),
        ACCESSOR(relations_guarantee),
        ACCESSOR(relations_military_access),
        ACCESSOR(relations_giving_military_access),
        ACCESSOR(relations_subsidies),
        ACCESSOR(relations_dependency),
        ACCESSOR(relations_warning),
        ACCESSOR(subject_type),
        ACCESSOR(country_rivals),
        ACCESSOR(country_overlord),
        ACCESSOR(country_subjects),
        ACCESSOR(modifier_value),
        ACCESSOR(modifier_definitions),
        ACCESSOR(country_modifiers),
        ACCESSOR(country_modifier_total),
        ACCESSOR(province_modifier),
        ACCESSOR(unit_list),
        ACCESSOR(unit_country),
        ACCESSOR(unit_leader),
        ACCESSOR(unit_location),
        ACCESSOR(unit_mission),
        ACCESSOR(unit_name),
        ACCESSOR(unit_id),
        ACCESSOR(unit_strength),
        ACCESSOR(unit_mission_type),
        ACCESSOR(selection),
        ACCESSOR(selection_walk),
        ACCESSOR(leader_id),
        ACCESSOR(leader_name),
        ACCESSOR(selectable_at_point),
        ACCESSOR(monarch_of_type),
        ACCESSOR(null_monarch),
        ACCESSOR(null_heir),
        ACCESSOR(null_consort),
        ACCESSOR(monarch_name),
        ACCESSOR(monarch_skills),
        ACCESSOR(monarch_birth),
        ACCESSOR(monarch_female),
        ACCESSOR(monarch_leader),
        ACCESSOR(monarch_regency),
        ACCESSOR(monarch_dynasty),
        ACCESSOR(dynasty_name),
        ACCESSOR(heir_claim),
        ACCESSOR(flag_dates),
        ACCESSOR(flag_names),
        ACCESSOR(country_flags),
        ACCESSOR(province_flags),
        ACCESSOR(global_flags),
        ACCESSOR(monarch_flags),
        ACCESSOR(country_variables),
        ACCESSOR(province_variables),
        ACCESSOR(variable_list),
        ACCESSOR(country_timed_modifiers),
        ACCESSOR(province_timed_modifiers),
        ACCESSOR(timed_modifier_key),
        ACCESSOR(timed_modifier_dates),
        ACCESSOR(timed_modifier_ruler),
        ACCESSOR(timed_modifier_hidden),
        ACCESSOR(timed_modifier_never),
        ACCESSOR(province_triggered_modifiers),
        ACCESSOR(game_map),
        ACCESSOR(region_at_index),
        ACCESSOR(region_index),
        ACCESSOR(exploration_regions),
        ACCESSOR(exploration_regions_free),
        ACCESSOR(command_post),
        ACCESSOR(command_new),
        ACCESSOR(hotjoin_flag),
        ACCESSOR(drill_button),
        ACCESSOR(drill_command),
        ACCESSOR(drill_reason),
        ACCESSOR(split_command),
        ACCESSOR(split_button),
        ACCESSOR(merge_command),
        ACCESSOR(merge_button),
        ACCESSOR(option_selected),
        ACCESSOR(option_window),
        ACCESSOR(option_click),
        ACCESSOR(button_state),
        ACCESSOR(event_window),
        ACCESSOR(popup_list_tail),
        ACCESSOR(popup_list_append),
        ACCESSOR(speed_up_command),
        ACCESSOR(speed_down_command),
        ACCESSOR(speed_value),
        ACCESSOR(speed_admin),
        ACCESSOR(speed_button),
        ACCESSOR(speed_down_button),
        ACCESSOR(explore_command),
        ACCESSOR(explore_land_reason),
        ACCESSOR(explore_button),
        ACCESSOR(siege_toggle_area),
        ACCESSOR(suppress_toggle_area),
        ACCESSOR(move_command),
        ACCESSOR(move_site),
        ACCESSOR(camera_of_session),
        ACCESSOR(camera_pan),
        ACCESSOR(camera_lock),
        ACCESSOR(camera_key_speed),
        ACCESSOR(camera_frame_time_cap),
        ACCESSOR(restart_store),
        ACCESSOR(resign_check),
        ACCESSOR(sdl_dynapi_init),
        ACCESSOR(sdl_push_event),
        ACCESSOR(idea_modifiers_loop),
    };
    // Equal counts catch a symbol that is in the file but not in the list above, which the loop,
    // walking just the accessors, would miss.
    ASSERT_EQ(file.symbols.size(), std::size(accessors));
    for (const Accessor& accessor : accessors) {
        // Ids run from 0 to the size minus 1, so an id equal to the size would already read past
        // the end in the lookup below.
        ASSERT_LT(accessor.id, file.symbols.size()) << accessor.name;
        const trevn::SymbolDecl& decl = file.symbols[accessor.id];
        EXPECT_EQ(decl.name, accessor.name) << "id " << accessor.id;
        EXPECT_EQ(decl.kind, accessor.kind) << accessor.name;
    }
    // Two ids are also pinned as numbers: frame is the first symbol and set_session the twelfth.
    // If the file and the accessors moved together, the loop above would still pass, but these
    // lines would not.
    EXPECT_EQ(sym::frame.id, 0u);
    EXPECT_EQ(sym::set_session.id, 11u);
    // The data the rip-relative values address.
    struct DataRef {
        TrevnSymbol id;
        const char* value;
        const char* symbol;
    };
    // These accessors carry a symbol's id under another name: ready_flag, for one, has the id of
    // ready_store and names one of its values. The id must lead to that symbol, and the named
    // value must be marked rip-relative.
    for (const DataRef& data :
         {DataRef{sym::ready_flag.id, sym::ready_flag.value, "ready_store"},
          DataRef{sym::root.id, sym::root.value, "root_and_date"},
          DataRef{sym::gui.id, sym::gui.value, "gui_text_receiver"},
          DataRef{sym::names.id, sym::names.value, "flag_names"},
          DataRef{sym::free.id, sym::free.value, "exploration_regions_free"}}) {
        const trevn::SymbolDecl& decl = file.symbols[data.id];
        EXPECT_EQ(decl.name, data.symbol);
        // Starts false so that a value name the symbol does not declare fails in the same way as
        // one that is not rip-relative.
        bool rip_relative = false;
        for (const trevn::SymbolValue& value : decl.values) {
            if (value.name == data.value) rip_relative = value.rip_relative != 0;
        }
        EXPECT_TRUE(rip_relative) << data.symbol << "." << data.value;
    }
}

TEST(StagedSymbols, TheCompiledInOffsetsAreTheDeclaredOnes) {
    const trevn::SymbolsFile file = staged_file();
    const GameLayout layout;
    struct Constant {
        const char* symbol;
        const char* value;
        uint64_t compiled_in;
    };
    // The same ten values are checked twice, first as GameLayout holds them and then as the
    // accessors do, since either could drift from the file on its own. The names differ between
    // the two: layout.root_speed is the value speed of speed_of_root, and layout.quit_flag is quit
    // of main_loop_frame.
    const Constant constants[] = {
        {"frame_counter", "counter", layout.frame_counter},
        {"main_loop_frame", "quit", layout.quit_flag},
        {"main_loop_quit", "quit_request", layout.quit_request},
        {"root_and_date", "date", layout.date},
        {"session_of_root", "session", layout.session},
        {"ironman_gate", "ironman", layout.ironman},
        {"oos_flag", "flag", layout.oos_flag},
        {"oos_pause", "paused", layout.oos_pause},
        {"speed_of_root", "speed", layout.root_speed},
        {"pause_flag", "flag", layout.player_pause},
        {"frame_counter", "counter", sym::frame_counter.counter},
        {"main_loop_frame", "quit", sym::main_loop_frame.quit},
        {"main_loop_quit", "quit_request", sym::main_loop_quit.quit_request},
        {"root_and_date", "date", sym::root_and_date.date},
        {"session_of_root", "session", sym::session_of_root.session},
        {"ironman_gate", "ironman", sym::ironman_gate.ironman},
        {"oos_flag", "flag", sym::oos_flag.flag},
        {"oos_pause", "paused", sym::oos_pause.paused},
        {"speed_of_root", "speed", sym::speed_of_root.speed},
        {"pause_flag", "flag", sym::pause_flag.flag},
    };
    for (const Constant& c : constants) {
        const trevn::SymbolDecl* decl = find(file, c.symbol);
        ASSERT_NE(decl, nullptr) << c.symbol;
        bool found = false;
        for (const trevn::SymbolValue& value : decl->values) {
            // The found flag tells a missing value from a wrong one. Without it, a value renamed
            // in the file would be skipped here on each turn and the test would pass.
            if (value.name != c.value) continue;
            found = true;
            // A value may be declared without a fixed number, and then there is nothing to compare
            // with; the assertion has to come before the dereference.
            ASSERT_TRUE(value.is.has_value()) << c.symbol << "." << c.value;
            EXPECT_EQ(*value.is, c.compiled_in) << c.symbol << "." << c.value;
        }
        EXPECT_TRUE(found) << c.symbol << "." << c.value;
    }
}

TEST(StagedSymbols, TheLoadersCheckFindsEverySymbolInTheGameDouble) {
    trevn::SymbolsFile file = staged_file();
    // The whole list is compared, so the test also fails when a second build is added to the file.
    EXPECT_EQ(file.builds, std::vector<std::string>{"eu4-double-win64"});
    ASSERT_TRUE(file.select_build("eu4-double-win64"));
    const trevn::SymbolCheck check = checked_on_double(file);
    EXPECT_TRUE(check.problems.empty()) << trevn::join_comma(check.problems);
    ASSERT_EQ(check.symbols.size(), file.symbols.size());
    // A symbol can have an entry in the result and still be marked absent, so matching counts are
    // not enough.
    for (const trevn::VerifiedSymbol& verified : check.symbols) EXPECT_FALSE(verified.absent);
}

// The benchmark quit pushes SDL_QUIT only when SDL's jump-table slot, the address the game's
// dynamic API stores there and the declared SDL_PushEvent agree: on the double they must.
TEST(StagedSymbols, SdlsPushEventDeclarationsAgreeOnTheDouble) {
    trevn::SymbolsFile file = staged_file();
    ASSERT_TRUE(file.select_build("eu4-double-win64"));
    const trevn::SymbolDecl* init = find(file, "sdl_dynapi_init");
    const trevn::SymbolDecl* push = find(file, "sdl_push_event");
    ASSERT_NE(init, nullptr);
    ASSERT_NE(push, nullptr);
    ASSERT_TRUE(init->rva && push->rva);
    uint64_t stored = 0;
    for (const trevn::SymbolValue& value : init->values) {
        if (value.name != "push_event") continue;
        int32_t displacement = 0;
        // The displacement is four bytes inside the symbol's byte pattern, starting at value.at
        // with no alignment promised, so it is copied out instead of read through a cast pointer.
        std::memcpy(&displacement, init->bytes.data() + value.at, sizeof displacement);
        // On x64 a rip-relative displacement counts from the end of its instruction, which lies
        // rip_relative bytes after the symbol's start. With the symbol at 0x1000, rip_relative 7
        // and a displacement of 0x200, the result is 0x1207. The sum is relative to the image
        // base, as push's rva is, so the two compare directly.
        stored = *init->rva + value.rip_relative + displacement;
    }
    EXPECT_EQ(stored, *push->rva);
}

// The values the plugin reads by name, as its design names them: a game build's symbols.toml
// is written with these names and no others for these symbols.
struct NamedValues {
    const char* symbol;
    std::vector<std::string> values;
};
// The order within an entry is the order its lines are written in. A value that the staged file
// has but the entry does not name is dropped from the rewritten file, so a value that the plugin
// or the loader's check needs must be listed here. Symbols with no entry keep their lines as they
// are.
const NamedValues kNamedValues[] = {
    {"camera_key_speed",
     {"height", "settings", "scroll_speed", "divisor", "lower", "upper", "factor"}},
    {"camera_of_session", {"camera", "frame_time"}},
    {"camera_pan", {"position", "look_at"}},
    {"command_post", {"server", "dummy", "allowed"}},
    {"dialog_window_part", {"window_part"}},
    {"drill_button", {"game", "session", "size"}},
    {"explore_button", {"game", "size"}},
    {"flag_names", {"names"}},
    {"global_flags", {"root", "begin"}},
    {"gui_shortcut_pick", {"enabled", "listeners"}},
    {"gui_text_receiver", {"gui", "receiver"}},
    {"map_of_session", {"graphical_map", "map"}},
    {"modifier_definitions", {"definitions", "definitions_end", "definition_size"}},
    {"move_site", {"size", "is_valid"}},
    {"null_monarch", {"instance"}},
    {"null_heir", {"instance"}},
    {"null_consort", {"instance"}},
    {"option_click", {"keep_alive", "buttons", "next", "name"}},
    {"province_map_area", {"static_part", "area"}},
    {"sdl_dynapi_init", {"push_event", "push_event_slot"}},
    {"selection", {"input", "list"}},
    {"speed_button", {"game", "size", "menu", "menu_shown"}},
    {"split_button", {"subunits", "subunits_end", "size"}},
    {"timed_modifier_never", {"never"}},
    {"game_map", {"map"}},
    {"exploration_regions_free", {"free", "large_block", "large_extra"}},
    {"province_count", {"root", "provinces", "provinces_end", "pointer_shift"}},
    {"player_country",
     {"countries_db", "player", "observed", "player_kind", "observed_valid", "observer_kind",
      "countries"}},
    {"country_exists", {"countries_db", "kind"}},
};

// The staged file with the value lines of the symbols above written from the names above, in
// their order; `missing` gets each name the staged file has no line for.
std::string written_with_named_values(std::string_view staged, std::vector<std::string>& missing) {
    std::string out;
    const NamedValues* named = nullptr;
    std::map<std::string, std::string> lines;  // value name -> its line
    // Ends the current section: writes the collected value lines and reports the names that have
    // none. Value lines are held back until then, so they end up after the section's other keys.
    // Setting named back to null makes a second call do nothing, which matters because a blank
    // line and the header after it both lead here.
    auto finish = [&] {
        if (named == nullptr) return;
        for (const std::string& value : named->values) {
            const auto found = lines.find(value);
            if (found == lines.end()) {
                missing.push_back(std::string(named->symbol) + "." + value);
            } else {
                out += found->second + "\n";
            }
        }
        named = nullptr;
        lines.clear();
    };
    size_t at = 0;
    while (at < staged.size()) {
        size_t end = staged.find('\n', at);
        // The last line may have no newline; it then runs to the end of the text, and at moves
        // past the size, which ends the loop.
        if (end == std::string_view::npos) end = staged.size();
        const std::string line(staged.substr(at, end - at));
        at = end + 1;
        if (line.starts_with("[symbol.")) {
            // The previous section has to be closed before named changes, or its lines would be
            // written under the new symbol's entry.
            finish();
            // The prefix is 8 characters long. In [symbol.camera_pan] the closing bracket is at
            // position 18, so 10 characters from position 8 give camera_pan.
            const std::string name = line.substr(8, line.find(']') - 8);
            for (const NamedValues& entry : kNamedValues) {
                if (name == entry.symbol) named = &entry;
            }
        } else if (named != nullptr && line.starts_with("values.")) {
            // The prefix is 7 characters long and the name ends at the first space or equals sign:
            // in "values.input = 1" the space is at position 12, so 5 characters give input. The
            // whole line is kept, so what follows the name is written back unaltered.
            lines[line.substr(7, line.find_first_of(" =") - 7)] = line;
            // Skips the append at the end of the loop; otherwise the line would appear both here
            // and where finish writes it.
            continue;
        } else if (named != nullptr && line.empty()) {
            // The blank line itself is appended after this, so the values stay above it, inside
            // their own section.
            finish();
        }
        out += line + "\n";
    }
    // Closes a named section that runs up to the end of the text with no blank line after it.
    finish();
    return out;
}

// A symbols.toml whose values carry the names above, and only those for their symbols, is
// taken by the loader's check against the double, and the plugin loads on it with every
// service.
TEST(StagedSymbols, AFileWithTheNamedValuesIsAcceptedByTheLoaderAndThePlugin) {
    std::string staged_text;
    std::string error;
    ASSERT_TRUE(trevn::read_text_file(TREVN_GAME_SYMBOLS, staged_text));
    std::vector<std::string> missing;
    const std::string text = written_with_named_values(staged_text, missing);
    EXPECT_TRUE(missing.empty()) << trevn::join_comma(missing);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / L"trevn-named-values";
    ASSERT_TRUE(trevn::write_file_atomic(folder / L"symbols.toml", text, error)) << error;
    trevn::SymbolsResult written = trevn::read_symbols_toml(folder / L"symbols.toml");
    // Removed before the assertion so that the folder goes away even when the written text cannot
    // be parsed; the result is already in memory.
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(written.file) << written.error << " (line " << written.line << ")";
    trevn::SymbolsFile& file = *written.file;
    ASSERT_TRUE(file.select_build("eu4-double-win64"));
    const trevn::SymbolCheck check = checked_on_double(file);
    ASSERT_TRUE(check.problems.empty()) << trevn::join_comma(check.problems);
    ASSERT_EQ(check.symbols.size(), file.symbols.size());

    // The plugin asks a host that answers from this file alone.
    testing::FakeGameHost host;
    reset_game_plugin();
    // The check gives positions relative to the image, while the host hands out addresses, so the
    // base is added: with a base of 0x140000000, an rva of 0x1000 becomes 0x140001000.
    const uintptr_t base = reinterpret_cast<uintptr_t>(host.game.image_base);
    for (TrevnSymbol id = 0; id < check.symbols.size(); ++id) {
        const trevn::VerifiedSymbol& verified = check.symbols[id];
        host.addresses[id] = reinterpret_cast<void*>(base + verified.rva);
        for (const trevn::ResolvedValue& value : verified.values) {
            // Values are keyed by symbol id and name together, so two symbols may both have a
            // value called root or size.
            host.values[{id, value.name}] = value.value;
        }
    }
    ASSERT_EQ(host.load(), TREVN_OK) << trevn::join_comma(host.lines());
    std::vector<std::string> services;
    for (const auto& [name, version] : host.services) services.push_back(name);
    // Versions are left out of the comparison, which is why trevn-game.commands appears three
    // times: it has three entries in host.services. The order counts too.
    EXPECT_EQ(services, (std::vector<std::string>{"trevn-game.game", "trevn-game.world",
                                                  "trevn-game.commands", "trevn-game.commands",
                                                  "trevn-game.commands", "trevn-game.camera"}));
    for (const std::string& line : host.lines()) EXPECT_FALSE(line.starts_with("WARN")) << line;
    // Both hooks are taken out while the host still exists, so that neither is left in for the
    // next test in this process.
    frame_hook().remove();
    set_session_hook().remove();
}

}  // namespace
}  // namespace trevn_game
