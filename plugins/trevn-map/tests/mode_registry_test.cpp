// The registry behind trevn-map.modes: the checks of a registration and their messages, the
// pool of numbers, colours against the session's provinces, show requests, and the slots that
// look a handle up.
#include "mode_registry.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "map_state.h"
#include "map_test_game.h"
#include "modes_service.h"
#include "plugins/common/tests/plugin_host.h"

namespace trevn_map {
namespace {

using testing::add_mode;
using testing::enter_session;
using testing::ModeInfo;
using trevn::kit::testing::PluginHost;

// The map state is shared by the whole process, so SetUp renews it before each test. Without that,
// modes registered by one test would still hold their ids and pool numbers in the next. The host
// collects the log lines that the tests compare.
class ModeRegistryTest : public ::testing::Test {
protected:
    PluginHost host;
    void SetUp() override { renew_map_state(); }
};

TEST_F(ModeRegistryTest, ARegistrationIsCheckedFieldByFieldAndTheFirstFaultNamed) {
    const std::string long_id(98, 'a');  // no NUL within the first 98 bytes
    const std::string label_64(64, 'x');
    const std::string label_65(65, 'x');
    const std::string description_513(513, 'd');
    const std::string sprite_129(129, 'S');
    // Every fault in an id gives this one reason, whichever part of the pattern was broken.
    const std::string id_reason =
        "the id is not <plugin-id>.<name> with a name of [a-z0-9_-]{1,32}";
    const std::string label_reason = "the label is not UTF-8 of 1 to 64 bytes";
    // A case starts from a valid record and changes what its name says, so the outcome can be put
    // down to that change.
    struct Case {
        const char* name;
        std::function<void(TrevnMapModeInfo&)> change;
        TrevnResult result;
        std::string line;  // the one log line
    };
    // The log line shows how far the id could be read. A null id is printed as (null); one without
    // an end in its first 98 bytes, or one in a record whose size is too small, as (unchecked). An
    // id that merely breaks the pattern is printed as given. The limits are tried from both sides:
    // names of 32 and 33, labels of 64 and 65 bytes, tabs 4 and 5.
    const Case cases[] = {
        {"fine", [](TrevnMapModeInfo&) {}, TREVN_OK,
         "info  mode plugin-a.rivers borrows map mode 80 (tab 4)"},
        {"tab 0 goes on tab 4", [](TrevnMapModeInfo& info) { info.tab = 0; }, TREVN_OK,
         "info  mode plugin-a.rivers borrows map mode 80 (tab 4)"},
        {"tab 2", [](TrevnMapModeInfo& info) { info.tab = 2; }, TREVN_OK,
         "info  mode plugin-a.rivers borrows map mode 80 (tab 2)"},
        {"no dot", [](TrevnMapModeInfo& info) { info.id = "plugin-arivers"; }, 1,
         "WARN  register_mode plugin-arivers: " + id_reason},
        {"empty plugin part", [](TrevnMapModeInfo& info) { info.id = ".rivers"; }, 1,
         "WARN  register_mode .rivers: " + id_reason},
        {"empty name", [](TrevnMapModeInfo& info) { info.id = "plugin-a."; }, 1,
         "WARN  register_mode plugin-a.: " + id_reason},
        {"upper case", [](TrevnMapModeInfo& info) { info.id = "plugin-a.Rivers"; }, 1,
         "WARN  register_mode plugin-a.Rivers: " + id_reason},
        {"two dots", [](TrevnMapModeInfo& info) { info.id = "plugin-a.riv.ers"; }, 1,
         "WARN  register_mode plugin-a.riv.ers: " + id_reason},
        {"underscore in the plugin part",
         [](TrevnMapModeInfo& info) { info.id = "plugin_a.rivers"; }, 1,
         "WARN  register_mode plugin_a.rivers: " + id_reason},
        {"name of 33",
         [](TrevnMapModeInfo& info) { info.id = "p.abcdefghijklmnopqrstuvwxyz_-12345"; }, 1,
         "WARN  register_mode p.abcdefghijklmnopqrstuvwxyz_-12345: " + id_reason},
        {"name of 32 with _ and -",
         [](TrevnMapModeInfo& info) { info.id = "p.abcdefghijklmnopqrstuvwxyz_-1234"; }, TREVN_OK,
         "info  mode p.abcdefghijklmnopqrstuvwxyz_-1234 borrows map mode 80 (tab 4)"},
        {"no NUL within 98 bytes", [&](TrevnMapModeInfo& info) { info.id = long_id.c_str(); }, 1,
         "WARN  register_mode (unchecked): " + id_reason},
        {"null id", [](TrevnMapModeInfo& info) { info.id = nullptr; }, 1,
         "WARN  register_mode (null): " + id_reason},
        {"record too small", [](TrevnMapModeInfo& info) { info.size = 55; }, 1,
         "WARN  register_mode (unchecked): TrevnMapModeInfo.size is too small"},
        {"label of 64", [&](TrevnMapModeInfo& info) { info.label = label_64.c_str(); }, TREVN_OK,
         "info  mode plugin-a.rivers borrows map mode 80 (tab 4)"},
        {"label of 65", [&](TrevnMapModeInfo& info) { info.label = label_65.c_str(); }, 1,
         "WARN  register_mode plugin-a.rivers: " + label_reason},
        {"empty label", [](TrevnMapModeInfo& info) { info.label = ""; }, 1,
         "WARN  register_mode plugin-a.rivers: " + label_reason},
        {"null label", [](TrevnMapModeInfo& info) { info.label = nullptr; }, 1,
         "WARN  register_mode plugin-a.rivers: " + label_reason},
        {"label with a bad byte", [](TrevnMapModeInfo& info) { info.label = "Rivers \xC3"; }, 1,
         "WARN  register_mode plugin-a.rivers: " + label_reason},
        {"description of 513",
         [&](TrevnMapModeInfo& info) { info.description = description_513.c_str(); }, 1,
         "WARN  register_mode plugin-a.rivers: the description is not UTF-8 of at most 512 "
         "bytes"},
        {"empty description and a sprite",
         [](TrevnMapModeInfo& info) {
             // The optional texts differ here: an empty description is accepted, while an empty
             // sprite name is refused in the next case.
             info.description = "";
             info.sprite = "GFX_mapmode_rivers_2";
         },
         TREVN_OK, "info  mode plugin-a.rivers borrows map mode 80 (tab 4)"},
        {"empty sprite", [](TrevnMapModeInfo& info) { info.sprite = ""; }, 1,
         "WARN  register_mode plugin-a.rivers: the sprite name is empty or longer than 128 "
         "bytes"},
        {"sprite of 129", [&](TrevnMapModeInfo& info) { info.sprite = sprite_129.c_str(); }, 1,
         "WARN  register_mode plugin-a.rivers: the sprite name is empty or longer than 128 "
         "bytes"},
        {"sprite with a dot", [](TrevnMapModeInfo& info) { info.sprite = "GFX.rivers"; }, 1,
         "WARN  register_mode plugin-a.rivers: the sprite name has a character other than "
         "[A-Za-z0-9_]"},
        {"tab 5", [](TrevnMapModeInfo& info) { info.tab = 5; }, 1,
         "WARN  register_mode plugin-a.rivers: the tab is not 0 to 4"},
        {"tab -1 read as unsigned", [](TrevnMapModeInfo& info) { info.tab = 0xFFFFFFFFu; }, 1,
         "WARN  register_mode plugin-a.rivers: the tab is not 0 to 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh state for each case. Otherwise the second accepted case would find its id
        // already registered, and the number would no longer be 80.
        renew_map_state();
        // Clears what earlier cases logged, so that the comparison below also proves that a
        // registration logs exactly one line.
        host.clear_records();
        ModeInfo mode("plugin-a.rivers");
        c.change(mode.info);
        TrevnMapMode* handle = nullptr;
        EXPECT_EQ(register_mode(&mode.info, &handle), c.result);
        EXPECT_EQ(host.lines(), std::vector<std::string>{c.line});
        // A refused registration leaves the caller's handle untouched, here still null.
        EXPECT_EQ(handle != nullptr, c.result == TREVN_OK);
        // 80 is the first number the pool lends, so an empty answer shows that a refusal used up
        // no number.
        EXPECT_EQ(mode_id_of_number(80) != nullptr, c.result == TREVN_OK);
    }
}

TEST_F(ModeRegistryTest, NullArgumentsAreRefused) {
    ModeInfo mode("plugin-a.rivers");
    TrevnMapMode* handle = nullptr;
    EXPECT_EQ(register_mode(nullptr, &handle), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(register_mode(&mode.info, nullptr), TREVN_ERROR_INVALID_ARGUMENT);
    // With out missing, the record can still be read and the line names its id; with info missing
    // there is no id to name.
    EXPECT_EQ(host.lines(), (std::vector<std::string>{
                                "WARN  register_mode (null): info or out is NULL",
                                "WARN  register_mode plugin-a.rivers: info or out is NULL"}));
}

TEST_F(ModeRegistryTest, ThePoolLendsItsThirteenNumbersInOrderAndNeverTwice) {
    // The lending order, which is not ascending: after 83 it goes back to 50, and 84 comes last.
    // The lookups and tab lists further down follow from this order.
    const int32_t expected[] = {80, 81, 82, 83, 50, 57, 58, 59, 60, 66, 68, 71, 84};
    std::vector<ModeRecord*> records;
    for (int i = 0; i < 13; ++i) {
        // Even places go on tab 4 and odd ones on tab 1, which gives seven modes on tab 4 and six
        // on tab 1.
        ModeRecord* record = add_mode("plugin-a.mode" + std::to_string(i), i % 2 == 0 ? 4 : 1);
        ASSERT_NE(record, nullptr) << i;
        EXPECT_EQ(record->number, expected[i]) << i;
        records.push_back(record);
        // Twelve numbers are lent at this point and one is left, so the answer comes from the
        // repeated id and not from an empty pool. The next round still gets 84, which shows that
        // the refused repeat did not take it.
        if (i == 11) {
            // A second registration of an id answers 12 while numbers are left.
            host.clear_records();
            ModeInfo again("plugin-a.mode3");
            TrevnMapMode* handle = nullptr;
            EXPECT_EQ(register_mode(&again.info, &handle), TREVN_ERROR_ALREADY_EXISTS);
            EXPECT_EQ(host.lines(), std::vector<std::string>{
                                        "WARN  register_mode plugin-a.mode3: the id is already "
                                        "registered"});
        }
    }
    host.clear_records();
    ModeInfo fourteenth("plugin-a.one-more");
    TrevnMapMode* handle = nullptr;
    // An empty pool has its own result, different from that of a repeated id, and again leaves the
    // handle null.
    EXPECT_EQ(register_mode(&fourteenth.info, &handle), TREVN_ERROR_UNSUPPORTED);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(host.lines(), std::vector<std::string>{"WARN  register_mode plugin-a.one-more: all "
                                                     "13 numbers of the pool are lent"});
    EXPECT_EQ(map_state().registry.records().size(), 13u);

    struct Lookup {
        int32_t number;
        const char* id;
    };
    // -1 and 85 lie outside the pool's numbers on either side, and 1 lies below them without being
    // one of them. The other three are the first, fifth and last numbers lent.
    for (const Lookup& lookup : {Lookup{-1, nullptr}, Lookup{85, nullptr}, Lookup{1, nullptr},
                                 Lookup{80, "plugin-a.mode0"}, Lookup{50, "plugin-a.mode4"},
                                 Lookup{84, "plugin-a.mode12"}}) {
        const char* id = mode_id_of_number(lookup.number);
        if (lookup.id == nullptr) {
            EXPECT_EQ(id, nullptr) << lookup.number;
        } else {
            ASSERT_NE(id, nullptr) << lookup.number;
            EXPECT_STREQ(id, lookup.id);
        }
    }
    int32_t numbers[13] = {};
    // The odd places 1, 3, 5, 7, 9 and 11 of the lending order, so the list follows the order of
    // registration and not the size of the numbers.
    ASSERT_EQ(map_state().registry.numbers_of_tab(1, numbers, 13), 6u);
    EXPECT_EQ(std::vector<int32_t>(numbers, numbers + 6),
              (std::vector<int32_t>{81, 83, 57, 59, 66, 71}));
    // Seven modes are on this tab but there is room for three: the first three are written, and
    // the result counts what was written, not what exists.
    EXPECT_EQ(map_state().registry.numbers_of_tab(4, numbers, 3), 3u);
    EXPECT_EQ(std::vector<int32_t>(numbers, numbers + 3), (std::vector<int32_t>{80, 82, 50}));
}

TEST_F(ModeRegistryTest, LabelsBecomeTheGamesTextAsOruSays) {
    ModeInfo mode("plugin-a.rivers");
    // An accented letter that fits in one byte, and a section sign, which becomes a question mark
    // in both encodings tested here. The description adds a euro sign, which has the single byte
    // 80 in Windows-1252, and a Chinese character, which has none and becomes a question mark.
    mode.info.label = "Caf\xC3\xA9 \xC2\xA7Y";
    mode.info.description = "\xE2\x82\xAC and \xE4\xB8\xAD";
    TrevnMapMode* handle = nullptr;
    ASSERT_EQ(register_mode(&mode.info, &handle), TREVN_OK);
    EXPECT_EQ(ModeRecord::of(handle)->label_game, "Caf\xE9 ?Y");
    // The text as registered is kept beside the converted one and is not altered, section sign
    // included.
    EXPECT_EQ(ModeRecord::of(handle)->label, "Caf\xC3\xA9 \xC2\xA7Y");
    EXPECT_EQ(ModeRecord::of(handle)->description_game, "\x80 and ?");

    renew_map_state();
    // Set before registering, because the record holds text already converted. In this form the
    // accented letter, the euro sign and the Chinese character keep their UTF-8 bytes. Renewing
    // the state first also frees the id for a second registration.
    map_state().utf8 = true;
    ASSERT_EQ(register_mode(&mode.info, &handle), TREVN_OK);
    EXPECT_EQ(ModeRecord::of(handle)->label_game, "Caf\xC3\xA9 ?Y");
    EXPECT_EQ(ModeRecord::of(handle)->description_game, "\xE2\x82\xAC and \xE4\xB8\xAD");
}

TEST_F(ModeRegistryTest, ColoursAreCheckedAgainstTheSessionsProvinces) {
    ModeRecord* mode = add_mode("plugin-a.rivers");
    ASSERT_NE(mode, nullptr);
    std::vector<uint32_t> full(100, TREVN_MAP_RGB(10, 20, 30));
    // The handle and the array are both good, so the result is due to the missing session alone.
    EXPECT_EQ(set_colors(mode->handle(), full.data(), 100), TREVN_ERROR_WRONG_PHASE);

    enter_session(100);
    // complete tells whether every province of the session has a colour; entry 0 is left out of
    // that judgement.
    struct Case {
        const char* name;
        std::function<void(std::vector<uint32_t>&)> change;
        uint32_t count;
        TrevnResult result;
        bool complete;
    };
    // More entries than provinces are refused, but fewer are accepted and leave the colours
    // incomplete, down to none at all. A top byte of 0x80 is refused, while the unpainted value is
    // accepted and also makes the colours incomplete.
    const Case cases[] = {
        {"one per province", [](std::vector<uint32_t>&) {}, 100, TREVN_OK, true},
        {"one too many", [](std::vector<uint32_t>& colours) { colours.push_back(0); }, 101, 1,
         false},
        {"top byte 0x80", [](std::vector<uint32_t>& colours) { colours[7] = 0x80102030; }, 100, 1,
         false},
        {"one unpainted", [](std::vector<uint32_t>& colours) { colours[7] = TREVN_MAP_UNPAINTED; },
         100, TREVN_OK, false},
        {"fewer than the provinces", [](std::vector<uint32_t>&) {}, 40, TREVN_OK, false},
        {"none", [](std::vector<uint32_t>&) {}, 0, TREVN_OK, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> colours(100, TREVN_MAP_RGB(10, 20, 30));
        colours[0] = TREVN_MAP_RGB(255, 255, 255);  // painted by the caller all the same
        c.change(colours);
        const uint64_t version = mode->colour_version();
        EXPECT_EQ(set_colors(mode->handle(), colours.data(), c.count), c.result);
        // The version rises by one with each accepted call, even one with no entries, and stays
        // put on a refusal, so a changed version means that new colours were stored.
        EXPECT_EQ(mode->colour_version(), version + (c.result == TREVN_OK ? 1 : 0));
        if (c.result != TREVN_OK) continue;
        const std::shared_ptr<const Colors> stored = mode->colours();
        ASSERT_NE(stored, nullptr);
        ASSERT_EQ(stored->values.size(), c.count);
        EXPECT_EQ(stored->complete, c.complete);
        // Entry 0 is stored as unpainted whatever the caller passed, here white. The first case is
        // complete all the same.
        if (c.count > 0) {
            EXPECT_EQ(stored->values[0], kUnpainted);
        }
        if (c.count > 7) {
            // An entry whose top byte is FF is expected as kUnpainted, and another one unchanged.
            // The check on the count keeps the index inside the stored values for the case with
            // none.
            EXPECT_EQ(stored->values[7], colours[7] >> 24 == 0xFF ? kUnpainted : colours[7]);
        }
    }
    // A null array is accepted with a count of zero and refused with any entries announced, as the
    // next line shows with 3.
    EXPECT_EQ(set_colors(mode->handle(), nullptr, 0), TREVN_OK);
    EXPECT_EQ(set_colors(mode->handle(), nullptr, 3), TREVN_ERROR_INVALID_ARGUMENT);
    // The address of a plain local that no registration returned. It is refused as a handle, as
    // null is.
    uint32_t stray = 0;
    EXPECT_EQ(set_colors(reinterpret_cast<TrevnMapMode*>(&stray), full.data(), 100),
              TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(set_colors(nullptr, full.data(), 100), TREVN_ERROR_INVALID_ARGUMENT);

    // While the session's count is unknown, up to 1,048,576 entries.
    enter_session(0);
    // One entry more than the limit, so the same array serves for the refused call and, with the
    // count lowered by one, for the largest accepted one.
    std::vector<uint32_t> huge(1048577, TREVN_MAP_RGB(1, 2, 3));
    EXPECT_EQ(set_colors(mode->handle(), huge.data(), 1048577), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(set_colors(mode->handle(), huge.data(), 1048576), TREVN_OK);
    // Without a known number of provinces there is nothing to measure completeness against, so
    // even this many colours do not count as complete.
    EXPECT_FALSE(mode->colours()->complete);
    EXPECT_TRUE(host.lines().size() == 1u);  // the registration's; set_colors logs nothing
}

TEST_F(ModeRegistryTest, ASessionThatEndedBeforeTheStoreKeepsNoColoursOrRequest) {
    ModeRecord* mode = add_mode("plugin-a.rivers");
    ASSERT_NE(mode, nullptr);
    ModeRegistry& registry = map_state().registry;
    // Taken before the session ends, as by a caller that began its work in time and finishes too
    // late. end_session makes this value stale, and both store_colours and request_show compare it
    // with the current one.
    const uint64_t generation = registry.generation();
    registry.end_session();
    auto colours = std::make_shared<Colors>();
    colours->values = {kUnpainted, 0x102030};
    EXPECT_FALSE(registry.store_colours(*mode, colours, generation));
    EXPECT_EQ(mode->colours(), nullptr);
    // Returns nothing to check, so the dropped request shows only in take_show_request having
    // nothing to give.
    registry.request_show(*mode, generation);
    EXPECT_EQ(registry.take_show_request(), nullptr);

    // The session's colours and tooltip cache end with it; legends stay.
    EXPECT_TRUE(registry.store_colours(*mode, colours, registry.generation()));
    mode->set_tooltip_text(3, "line");
    mode->set_legend_entries({{0x102030, "Low"}});
    registry.request_show(*mode, registry.generation());
    registry.end_session();
    EXPECT_EQ(mode->colours(), nullptr);
    EXPECT_EQ(mode->tooltip_text(3), "");
    EXPECT_EQ(mode->legend_entries().entries.size(), 1u);
    EXPECT_EQ(registry.take_show_request(), nullptr);
}

TEST_F(ModeRegistryTest, ShowRequestsAndTheSlotsThatLookAHandleUp) {
    ModeRecord* first = add_mode("plugin-a.first");
    ModeRecord* second = add_mode("plugin-a.second");
    ASSERT_NE(second, nullptr);
    // Memory of the test's own, so that the stray handle points at something readable that is not
    // a registered mode.
    uint64_t stray[4] = {};
    auto* stray_handle = reinterpret_cast<TrevnMapMode*>(stray);

    // No session is running yet. The good handle is told so, while null and the stray one are
    // refused as arguments, so the handle is judged before the phase.
    EXPECT_EQ(show_mode(first->handle()), TREVN_ERROR_WRONG_PHASE);
    EXPECT_EQ(show_mode(nullptr), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(show_mode(stray_handle), TREVN_ERROR_INVALID_ARGUMENT);
    enter_session(10);
    EXPECT_EQ(show_mode(first->handle()), TREVN_OK);
    EXPECT_EQ(show_mode(second->handle()), TREVN_OK);
    // There is room for one request: the second replaces the first, and taking it clears it, so a
    // request is carried out once at most.
    EXPECT_EQ(map_state().registry.take_show_request(), second);
    EXPECT_EQ(map_state().registry.take_show_request(), nullptr);

    EXPECT_STREQ(mode_id(first->handle()), "plugin-a.first");
    EXPECT_EQ(mode_id(nullptr), nullptr);
    EXPECT_EQ(mode_id(stray_handle), nullptr);
    EXPECT_EQ(shown_mode(), nullptr);
    // Sets the shown mode directly, since show_mode only leaves a request and nothing in this test
    // carries it out.
    map_state().shown.store(second);
    EXPECT_EQ(shown_mode(), second->handle());

    // While another program's map modes run, nothing is registered or shown.
    map_state().refused.store(true);
    host.clear_records();
    // The mode was registered earlier and the session is running, yet the refusal still applies:
    // it covers existing handles as well as new registrations.
    EXPECT_EQ(show_mode(first->handle()), TREVN_ERROR_UNSUPPORTED);
    ModeInfo third("plugin-a.third");
    TrevnMapMode* handle = nullptr;
    EXPECT_EQ(register_mode(&third.info, &handle), TREVN_ERROR_UNSUPPORTED);
    // Too small for a valid record, yet the result is the same as before: the refusal comes ahead
    // of the size check. The size still matters for the log line, which shows (unchecked) in place
    // of the id.
    third.info.size = 8;
    EXPECT_EQ(register_mode(&third.info, &handle), TREVN_ERROR_UNSUPPORTED);
    EXPECT_EQ(host.lines(),
              (std::vector<std::string>{
                  "WARN  register_mode plugin-a.third: refused, another loader of map modes runs "
                  "(eu4agent.dll)",
                  "WARN  register_mode (unchecked): refused, another loader of map modes runs "
                  "(eu4agent.dll)"}));
}

}  // namespace
}  // namespace trevn_map
