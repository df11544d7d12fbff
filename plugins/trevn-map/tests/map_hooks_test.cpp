// The replacements of the game's map-mode functions, called as the game calls them, on a
// synthetic game whose own functions record their calls; the game's memory reads behind them.
#include "map_hooks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "map_memory.h"
#include "map_state.h"
#include "map_test_game.h"
#include "modes_service.h"
#include "plugins/common/tests/plugin_host.h"

namespace trevn_map {
namespace {

using testing::add_mode;
using testing::enter_session;
using testing::game_colour;
using testing::GameCall;
using testing::make_game_text;
using testing::MapTestGame;
using testing::ModeInfo;
using testing::take_game_text;
using trevn::kit::GameString;
using trevn::kit::testing::PluginHost;

// The count takes in the dummy province 0, so the real ids run from 1 to 99 and 100 is the first
// past the map.
constexpr int32_t kProvinces = 100;

// Turns each recorded call into its function and number, such as "map_color 1", so that one
// comparison covers which calls reached the game, how many and in what order.
std::vector<std::string> called(const std::vector<GameCall>& calls) {
    std::vector<std::string> names;
    for (const GameCall& call : calls)
        names.push_back(call.function + " " + std::to_string(call.mode));
    return names;
}

// The colour a buffer holds for a province, and whether its alpha is 255.
uint32_t colour_at(const std::vector<uint8_t>& buffer, int32_t id) {
    // Four bytes a province, blue first, put together as 0xRRGGBB. The bytes 40 FE 01 give
    // 0x01FE40. The fourth byte is not read here; the painting test compares it by itself.
    const uint8_t* bgra = buffer.data() + 4 * id;
    return uint32_t{bgra[0]} | (uint32_t{bgra[1]} << 8) | (uint32_t{bgra[2]} << 16);
}

// A plugin mode on a synthetic game of 100 provinces that shows mode 1. Some tests call SetUp
// again inside a loop to start each case from a fresh state.
class MapHooksTest : public ::testing::Test {
protected:
    PluginHost host;
    MapTestGame game{kProvinces, 1};
    ModeRecord* mode = nullptr;

    void SetUp() override {
        renew_map_state();
        game.attach();
        mode = add_mode("plugin-a.rivers");
        ASSERT_NE(mode, nullptr);
        // The first plugin mode gets number 80, and the tests below use that number as a literal.
        ASSERT_EQ(mode->number, 80);
        // Forgets the calls made while setting up, so a test sees those of its own.
        game.take_calls();
    }
    // The colours of a session of `provinces` given through the service.
    void colour(std::vector<uint32_t> colours, int32_t provinces = kProvinces) {
        // The session comes first because its province count may differ from the map's, which one
        // of the painting cases relies on.
        enter_session(provinces);
        ASSERT_EQ(set_colors(mode->handle(), colours.data(), static_cast<uint32_t>(colours.size())),
                  TREVN_OK);
    }
    std::vector<uint8_t> paint(int32_t number) {
        // The buffer starts as zeros and has room for exactly the map's provinces, so a byte
        // nobody wrote stays 0.
        std::vector<uint8_t> buffer(4 * kProvinces, 0);
        on_map_color(buffer.data(), 7, number);
        return buffer;
    }
};

TEST_F(MapHooksTest, APluginModesColoursAreWrittenAsBgraOverThePoliticalMap) {
    struct Case {
        const char* name;
        std::function<std::vector<uint32_t>()> colours;  // empty function: none set
        int32_t session_provinces;
        bool political_pass;
        std::function<uint32_t(int32_t)> expected;  // by province id from 1
    };
    auto own = [](int32_t id) { return TREVN_MAP_RGB(id, 255 - id, 0x40); };
    // The political map is the game's mode 1, so a political pass shows up as the call "map_color
    // 1".
    auto political = [](int32_t id) { return game_colour(id, 1); };
    const Case cases[] = {
        {"no colours: the political map", nullptr, kProvinces, true, political},
        {"every province: no political pass",
         [&] {
             std::vector<uint32_t> colours;
             for (int32_t id = 0; id < kProvinces; ++id) colours.push_back(own(id));
             return colours;
         },
         kProvinces, false, own},
        {"fewer entries: the rest political",
         [&] {
             std::vector<uint32_t> colours;
             // Entries 0 to 39 are given, so provinces 40 to 99 must keep the political colour.
             for (int32_t id = 0; id < 40; ++id) colours.push_back(own(id));
             return colours;
         },
         kProvinces, true, [&](int32_t id) { return id < 40 ? own(id) : political(id); }},
        {"one unpainted: political there",
         [&] {
             std::vector<uint32_t> colours;
             for (int32_t id = 0; id < kProvinces; ++id) colours.push_back(own(id));
             // A single unpainted entry is enough to need the political pass, although the other
             // 99 provinces are painted over it.
             colours[17] = TREVN_MAP_UNPAINTED;
             return colours;
         },
         kProvinces, true, [&](int32_t id) { return id == 17 ? political(id) : own(id); }},
        {"a session count above the map's: entries past the map ignored",
         [&] {
             std::vector<uint32_t> colours;
             // The session claims 150 provinces and the map has 100. Entries 100 to 149 would land
             // past the end of the 400-byte buffer if they were written.
             for (int32_t id = 0; id < 150; ++id) colours.push_back(own(id));
             return colours;
         },
         150, false, own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new state for each case: the colours of the last one are gone and the paint counter is
        // back at 0.
        SetUp();
        // The first case has an empty function, so neither a session is entered nor a colour set
        // before the paint.
        if (c.colours) colour(c.colours(), c.session_provinces);
        const std::vector<uint8_t> buffer = paint(80);
        // When each province has a colour of its own, the game is not called at all. Otherwise one
        // call fills the buffer before the plugin's colours are laid over it.
        EXPECT_EQ(called(game.take_calls()), c.political_pass
                                                 ? std::vector<std::string>{"map_color 1"}
                                                 : std::vector<std::string>{});
        for (int32_t id = 1; id < kProvinces; ++id) {
            ASSERT_EQ(colour_at(buffer, id), c.expected(id)) << id;
            // The alpha tells who wrote a pixel: 0xEE is the synthetic game's and 0xFF the
            // plugin's. With entry 17 unpainted, province 17 has 0xEE and province 18 has 0xFF.
            ASSERT_EQ(buffer[4 * id + 3],
                      c.political_pass && c.expected(id) == political(id) ? 0xEE : 0xFF)
                << id;
        }
        EXPECT_EQ(colour_at(buffer, 0), 0u);  // province 0 is never painted
        EXPECT_EQ(map_state().paints.load(), 1u);
    }
}

TEST_F(MapHooksTest, TheGamesOwnModesAndARefusedPluginGoToTheGameUnchanged) {
    // Colours and a tooltip text are ready, so mode 80 would be painted and answered if the
    // refusal were not checked.
    colour(std::vector<uint32_t>(kProvinces, TREVN_MAP_RGB(1, 2, 3)));
    mode->set_tooltip_text(5, "line");

    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "a game mode");
        map_state().refused.store(refused);
        const int32_t number = refused ? 80 : 5;
        // In the first round the game still shows its own mode 1. In the second it shows the
        // plugin's mode, so the refusal alone sends the tooltip to the game.
        if (refused) game.set_current_mode(80);
        paint(number);
        GameString out{};
        on_map_mode_label(&out, number, 1);
        EXPECT_EQ(take_game_text(out), "game tooltip " + std::to_string(number));
        on_map_mode_sprite(&out, number);
        EXPECT_EQ(take_game_text(out), "GFX_mapmode_" + std::to_string(number));
        on_settings_sprite_call(&out, number);
        EXPECT_EQ(take_game_text(out), "GFX_mapmode_" + std::to_string(number));
        // Tab 4 holds the plugin's button, unless refused; tab 2 none.
        const std::vector<int32_t>& tab = game.tabs[refused ? 3 : 1];
        on_add_map_modes(nullptr, tab.data(), static_cast<int32_t>(tab.size()), 0);
        on_mapmode_tooltip(game.province(5), 2, nullptr, nullptr);
        const std::vector<GameCall> calls = game.take_calls();
        EXPECT_EQ(
            called(calls),
            (std::vector<std::string>{
                "map_color " + std::to_string(number), "label " + std::to_string(number),
                "sprite " + std::to_string(number), "settings_sprite " + std::to_string(number),
                "add_map_modes 0", "tooltip 0"}));
        ASSERT_EQ(calls.size(), 6u);
        // The same address, not an equal copy: the game gets its own array back untouched.
        EXPECT_EQ(calls[4].pointer, tab.data());
        EXPECT_EQ(calls[4].modes, tab);
    }
    // The counters stand for the plugin's own work, so calls handed on to the game leave them at
    // 0.
    EXPECT_EQ(map_state().paints.load(), 0u);
    EXPECT_EQ(map_state().tooltips.load(), 0u);
}

TEST_F(MapHooksTest, ButtonsTakeThePluginModesLabelsAndSprites) {
    ModeInfo described("plugin-a.described");
    // Plugins give UTF-8 and the game's text has one byte for each letter, so C3 A9 has to arrive
    // as E9 in the cases below.
    described.info.description = "The rivers' \xC3\xA9tiage";
    described.info.sprite = "GFX_mapmode_rivers";
    TrevnMapMode* handle = nullptr;
    ASSERT_EQ(register_mode(&described.info, &handle), TREVN_OK);
    // The second mode's number is asked for and not written down, as the cases need it for a mode
    // with both a description and a sprite.
    const int32_t with_sprite = ModeRecord::of(handle)->number;

    struct Case {
        const char* name;
        std::function<void*(GameString*)> call;
        std::string text;
    };
    // A missing description gives an empty tooltip and a missing sprite the game's "not selected"
    // picture. The settings writer gets that picture even for the mode with a sprite, so a
    // plugin's sprite name is not written into the settings.
    const Case cases[] = {
        {"name", [](GameString* out) { return on_map_mode_label(out, 80, 0); },
         "Label plugin-a.rivers"},
        {"tooltip without a description",
         [](GameString* out) { return on_map_mode_label(out, 80, 1); }, ""},
        {"tooltip", [&](GameString* out) { return on_map_mode_label(out, with_sprite, 1); },
         "The rivers' \xE9tiage"},
        {"no sprite", [](GameString* out) { return on_map_mode_sprite(out, 80); },
         "GFX_mapmode_notselected"},
        {"sprite", [&](GameString* out) { return on_map_mode_sprite(out, with_sprite); },
         "GFX_mapmode_rivers"},
        {"the settings writer",
         [&](GameString* out) { return on_settings_sprite_call(out, with_sprite); },
         "GFX_mapmode_notselected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameString out{};
        // Each replacement fills the caller's string and also returns its address, so the value
        // returned must be the pointer passed in.
        EXPECT_EQ(c.call(&out), &out);
        EXPECT_EQ(take_game_text(out), c.text);
    }
    // The game's functions are not asked about a plugin's number at all.
    EXPECT_TRUE(game.take_calls().empty());
}

TEST_F(MapHooksTest, TabsGetThePluginButtonsAfterTheGamesAndTheQuickBarNone) {
    // The tab is given by its number from 1, and 0 falls to tab 4, where the fixture's mode 80 is
    // as well. Tabs 2 and 3 stay without a plugin mode.
    ASSERT_NE(add_mode("plugin-a.tab-one", 1), nullptr);   // 81
    ASSERT_NE(add_mode("plugin-a.tab-four", 0), nullptr);  // 82, tab 4
    game.take_calls();
    on_add_map_modes(nullptr, game.tabs[3].data(), 11, 0);
    on_add_map_modes(nullptr, game.tabs[0].data(), 14, 0);
    on_add_map_modes(nullptr, game.tabs[1].data(), 13, 0);
    // The last argument is 1 for the quick bar. Its four entries already hold 80 and go through as
    // they are, with nothing appended.
    on_add_map_modes(nullptr, game.quick_bar, 4, 1);
    // A negative count cannot be extended, so the game's array is passed on although tab 4 has
    // plugin modes.
    on_add_map_modes(nullptr, game.tabs[3].data(), -1, 0);
    const std::vector<GameCall> calls = game.take_calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].modes,
              (std::vector<int32_t>{5, 6, 7, 8, 9, 52, 61, 53, 18, 62, 28, 80, 82}));
    // The longer list is built in the plugin's own array for the tab, so the game's array is
    // neither written to nor outgrown. Eleven game entries and modes 80 and 82 make 13.
    EXPECT_EQ(calls[0].pointer, map_state().buttons[3]);
    EXPECT_EQ(calls[1].modes,
              (std::vector<int32_t>{1, 3, 74, 11, 19, 2, 64, 12, 31, 32, 36, 33, 69, 79, 81}));
    EXPECT_EQ(calls[2].pointer, game.tabs[1].data());  // no plugin mode on tab 2
    EXPECT_EQ(calls[3].pointer, static_cast<const void*>(game.quick_bar));
    EXPECT_EQ(calls[3].modes, (std::vector<int32_t>{1, 3, 2, 80}));
    EXPECT_EQ(calls[4].pointer, game.tabs[3].data());
}

TEST_F(MapHooksTest, ATabHoldsAtMost128Buttons) {
    // With the fixture's mode this makes 13 plugin modes on tab 4. A tab of 115 game entries then
    // comes to exactly 128, and one of 116 to 129.
    for (int i = 1; i < 13; ++i) ASSERT_NE(add_mode("plugin-a.mode" + std::to_string(i)), nullptr);
    for (const size_t entries : {size_t{115}, size_t{116}}) {
        SCOPED_TRACE(entries);
        game.tabs[3].assign(entries, 7);
        // Assigning new entries can move the vector's storage, so the game is attached again
        // before the tab's address is used.
        game.attach();
        game.take_calls();
        on_add_map_modes(nullptr, game.tabs[3].data(), static_cast<int32_t>(entries), 0);
        const std::vector<GameCall> calls = game.take_calls();
        ASSERT_EQ(calls.size(), 1u);
        if (entries == 115) {
            ASSERT_EQ(calls[0].modes.size(), 128u);
            EXPECT_EQ(calls[0].modes[114], 7);
            EXPECT_EQ(calls[0].modes[115], 80);
            EXPECT_EQ(calls[0].modes[127], 84);
        } else {
            // When the plugin's buttons do not all fit, none is added: the game's array goes
            // through whole and is not cut.
            EXPECT_EQ(calls[0].pointer, game.tabs[3].data());
            EXPECT_EQ(calls[0].modes.size(), 116u);
        }
    }
}

TEST_F(MapHooksTest, TheTooltipGetsThePluginLineOnALineOfItsOwn) {
    enter_session(kProvinces);
    game.set_current_mode(80);
    mode->set_tooltip_text(5, "Rivers: 3");
    struct Case {
        std::string text;
        std::string expected;
    };
    // A newline goes in after a text that ends in a letter. After a newline, a space or a closing
    // bracket, and in an empty text, the plugin's line follows directly.
    const Case cases[] = {
        {"Stockholm", "Stockholm\nRivers: 3"},
        {"Stockholm\n", "Stockholm\nRivers: 3"},
        {"Stockholm ", "Stockholm Rivers: 3"},
        {"Stockholm (Sweden)", "Stockholm (Sweden)Rivers: 3"},
        {"", "Rivers: 3"},
        {"A tooltip far longer than fifteen bytes, ending in x",
         "A tooltip far longer than fifteen bytes, ending in x\nRivers: 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        GameString tooltip{};
        make_game_text(tooltip, c.text);
        on_mapmode_tooltip(game.province(5), 0, nullptr, &tooltip);
        EXPECT_EQ(take_game_text(tooltip), c.expected);
    }
    EXPECT_TRUE(game.take_calls().empty());  // the game's own lines are not asked for
    // Counted once for each tooltip the plugin wrote to, whether or not a newline had to be added.
    EXPECT_EQ(map_state().tooltips.load(), std::size(cases));
    // The province and mode under the cursor are kept for pull_tooltip, which asks the plugin for
    // its text later.
    EXPECT_EQ(map_state().last_province.load(), 5);
    EXPECT_EQ(map_state().last_mode.load(), mode);
}

TEST_F(MapHooksTest, TheTooltipAddsNothingForAnotherOrABadProvince) {
    enter_session(kProvinces);
    game.set_current_mode(80);
    mode->set_tooltip_text(5, "Rivers: 3");
    struct Case {
        const char* name;
        void* province;
        bool hovered;
    };
    uint8_t past_the_map[0x40] = {};
    const int32_t past_id = kProvinces;
    // A made-up province record with its id at offset 0x20. The id is 100, the first one outside
    // the session's 0 to 99.
    std::memcpy(past_the_map + 0x20, &past_id, sizeof past_id);
    // The first case is a good province without a text yet: nothing is added, but the hover is
    // kept so that the text can be fetched. The others must leave no hover, as there is no
    // province to ask about.
    const Case cases[] = {
        {"another province (the cache is of 5)", game.province(6), true},
        {"the dummy province 0", game.province(0), false},
        {"past the session's provinces", past_the_map, false},
        {"a null province", nullptr, false},
        {"a province the game no longer backs", reinterpret_cast<void*>(0x10), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared by hand, since a hover left by the case before would look like one of this case.
        map_state().last_mode.store(nullptr);
        GameString tooltip{};
        make_game_text(tooltip, "Stockholm");
        on_mapmode_tooltip(c.province, 0, nullptr, &tooltip);
        EXPECT_EQ(take_game_text(tooltip), "Stockholm");
        EXPECT_EQ(map_state().last_mode.load() != nullptr, c.hovered);
    }
    EXPECT_TRUE(game.take_calls().empty());
}

TEST_F(MapHooksTest, WithoutAReadableModeOrSessionTheGameWritesTheTooltip) {
    mode->set_tooltip_text(5, "Rivers: 3");
    game.set_current_mode(80);
    GameString tooltip{};
    make_game_text(tooltip, "Stockholm");
    // The shown mode and the text are ready, so the missing session alone sends this call to the
    // game.
    on_mapmode_tooltip(game.province(5), 0, nullptr, &tooltip);  // no session
    enter_session(kProvinces);
    // The session is there by now. Without the root the current mode cannot be read, and the
    // tooltip falls to the game again, which adds its second line.
    game.lose_root();
    on_mapmode_tooltip(game.province(5), 0, nullptr, &tooltip);
    EXPECT_EQ(take_game_text(tooltip), "Stockholm\ngame line\ngame line");
    EXPECT_EQ(called(game.take_calls()), (std::vector<std::string>{"tooltip 0", "tooltip 0"}));
}

// The tooltip callbacks of the pull: what they write, and how much they claim.
size_t claims_5000(void*, TrevnMapMode*, int32_t, char* buffer, size_t size) {
    // The claimed 5000 is far beyond the buffer. The test expects 2047 bytes to be kept, so the
    // length has to be cut to what the buffer can hold.
    std::memset(buffer, 'a', size);  // over the NUL the plugin leaves
    return 5000;
}
size_t bad_byte_at_10(void*, TrevnMapMode*, int32_t, char* buffer, size_t) {
    // The literal is split so that the 'a' of "after" is not taken as a further digit of \xFF. Ten
    // digits, the bad byte and five letters make the 16 bytes claimed. The text is kept up to the
    // bad byte.
    std::memcpy(buffer,
                "0123456789\xFF"
                "after",
                16);
    return 16;
}
size_t throws(void*, TrevnMapMode*, int32_t, char*, size_t) {
    // The exception must end inside the pull and leave an empty text, since the game's code around
    // it does not expect one.
    throw std::runtime_error("the plugin's fault");
}
size_t names_province(void*, TrevnMapMode*, int32_t province, char* buffer, size_t size) {
    // snprintf returns the length without the NUL, which is what a callback has to claim. For
    // province 12 the accented letter becomes the single byte E9, and the tab and the section sign
    // together leave one question mark.
    return static_cast<size_t>(
        std::snprintf(buffer, size, "Caf\xC3\xA9 %d\t\xC2\xA7", static_cast<int>(province)));
}

TEST_F(MapHooksTest, ThePullCallsTheShownModesCallbackOnceWithTheLastHoveredProvince) {
    struct Case {
        const char* name;
        TrevnMapTooltipFn callback;
        std::string cached;
    };
    const Case cases[] = {
        {"an answer of 5000", &claims_5000, std::string(2047, 'a')},
        {"a bad byte at 10", &bad_byte_at_10, "0123456789"},
        {"an exception", &throws, ""},
        {"the game's text", &names_province, "Caf\xE9 12?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ModeRecord* hovered = add_mode("plugin-a.tooltips", 4, c.callback);
        ASSERT_NE(hovered, nullptr);
        // Sets the hover by hand as the tooltip replacement would leave it, so the pull is tested
        // without the game's call.
        map_state().last_province.store(12);
        map_state().last_mode.store(hovered);
        pull_tooltip(hovered);
        EXPECT_EQ(hovered->tooltip_text(12), c.cached);
        // The hover is used up by the pull, even after an exception, so one hover leads to one
        // call of the callback.
        EXPECT_EQ(map_state().last_mode.load(), nullptr);
    }
    // Another mode hovered than the one shown: no call, and the hover is taken all the same.
    ModeRecord* other = add_mode("plugin-a.other", 4, &names_province);
    map_state().last_province.store(12);
    map_state().last_mode.store(other);
    pull_tooltip(mode);
    EXPECT_EQ(other->tooltip_text(12), "");
    EXPECT_EQ(map_state().last_mode.load(), nullptr);
}

TEST_F(MapHooksTest, TheMapsProvinceCountAndTheCurrentModeAreReadUnderTheGuard) {
    const GamePlaces& places = map_state().places;
    EXPECT_EQ(map_province_count(places), kProvinces);
    const std::optional<CurrentMode> current = read_current_mode(places);
    ASSERT_TRUE(current.has_value());
    EXPECT_EQ(current->mode, 1);
    EXPECT_EQ(current->session, reinterpret_cast<uintptr_t>(game.session()));

    // A copy is changed, so the map state keeps its good addresses for the checks further down.
    GamePlaces unreadable = places;
    unreadable.map_pointer = 0x10;
    unreadable.root_pointer = 0x10;
    EXPECT_EQ(map_province_count(unreadable), 0);
    EXPECT_FALSE(read_current_mode(unreadable).has_value());

    game.break_map();
    EXPECT_EQ(map_province_count(places), 0);
    game.lose_root();
    EXPECT_FALSE(read_current_mode(places).has_value());

    // The begin and end of a province array whose records are 0x2E10 bytes long. The distance is
    // three records and 16 bytes, so it does not divide evenly and the count must be 0, not 3.
    uint64_t partial[2] = {0x1000, 0x1000 + 3 * 0x2E10 + 16};  // not whole records
    GamePlaces torn = places;
    // The array's two pointers lie 0x6F0 bytes into the map, so the map is placed that far before
    // them. The place holds the address of a variable with the map's address, hence one more step
    // below.
    uintptr_t torn_map = reinterpret_cast<uintptr_t>(partial) - 0x6F0;
    torn.map_pointer = reinterpret_cast<uintptr_t>(&torn_map);
    EXPECT_EQ(map_province_count(torn), 0);
}

}  // namespace
}  // namespace trevn_map
