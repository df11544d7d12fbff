// Legends: the checks of set_legend and their messages, and the legend window's rows on the
// overlay's panel service, colour squares or, for an overlay without them, "#RRGGBB" texts.
#include "legends.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "map_state.h"
#include "map_test_game.h"
#include "plugins/common/tests/fake_panel.h"
#include "plugins/common/tests/plugin_host.h"

namespace trevn_map {
namespace {

using testing::add_mode;
using trevn::kit::testing::FakePanelService;
using trevn::kit::testing::PluginHost;

// The overlay as a test wants it: the fake's slots, or answers of the test's own.
TrevnOverlayPanelApi g_fake_slots{};
TrevnResult g_create_answer = TREVN_OK;
TrevnResult g_rows_answer = TREVN_OK;
bool g_refuse_colours = false;

// Passes the call on to the fake unless a failure is chosen. On a failure nothing is made and *out
// is left as the caller had it.
TrevnResult chosen_create(const char* title, TrevnOverlayPanel** out) {
    if (g_create_answer != TREVN_OK) return g_create_answer;
    return g_fake_slots.create_panel(title, out);
}

// Refuses a whole list before any of it reaches the fake, so the window keeps the rows it had. The
// chosen failure comes first, then the refusal of colour rows.
TrevnResult chosen_set_rows(TrevnOverlayPanel* panel, const void* rows, uint32_t count,
                            uint32_t stride) {
    if (g_rows_answer != TREVN_OK) return g_rows_answer;
    const auto* bytes = static_cast<const unsigned char*>(rows);
    for (uint32_t i = 0; g_refuse_colours && i < count; ++i) {
        // Rows are stepped by the caller's stride, not by the size of TrevnPanelRow, as the two
        // may differ.
        const auto* row = reinterpret_cast<const TrevnPanelRow*>(bytes + i * stride);
        if (row->kind == TREVN_PANEL_ROW_COLOUR) return TREVN_ERROR_INVALID_ARGUMENT;
    }
    return g_fake_slots.set_rows(panel, rows, count, stride);
}

// Makes entries that pass the checks, for a case to spoil one at a time. The label points to a
// literal, so it stays valid after the vector is moved or copied.
std::vector<TrevnMapLegendEntry> entries_of(size_t count, uint32_t colour = 0x102030) {
    std::vector<TrevnMapLegendEntry> entries(count);
    for (TrevnMapLegendEntry& entry : entries) {
        entry.colour = colour;
        entry.label = "Entry";
    }
    return entries;
}

class LegendsTest : public ::testing::Test {
protected:
    PluginHost host;
    FakePanelService overlay;
    // The map state holds a pointer to this table, so it is a member and lives as long as the
    // test. It is the fake's table with two slots replaced.
    TrevnOverlayPanelApi panel{};
    ModeRecord* mode = nullptr;

    void SetUp() override {
        renew_map_state();
        // The fake's own slots are kept apart before the replacements go in. Taken from the
        // changed table, they would make chosen_create and chosen_set_rows call themselves.
        g_fake_slots = overlay.table;
        g_create_answer = TREVN_OK;
        g_rows_answer = TREVN_OK;
        g_refuse_colours = false;
        panel = overlay.table;
        panel.create_panel = &chosen_create;
        panel.set_rows = &chosen_set_rows;
        map_state().panel = &panel;
        mode = add_mode("plugin-a.rivers");
        ASSERT_NE(mode, nullptr);
        // Drops what was logged while the mode was added, so a test can compare the whole log with
        // its own lines.
        host.clear_records();
    }
};

TEST_F(LegendsTest, EntriesAreCheckedInOrderAndARefusalChangesNothing) {
    // Declared outside the cases because an entry holds a bare pointer to the text, which must
    // still be there when set_legend reads it.
    const std::string label_65(65, 'x');
    struct Case {
        const char* name;
        std::function<std::vector<TrevnMapLegendEntry>()> entries;
        uint32_t entry_size;
        bool null_entries;
        std::string reason;  // empty: accepted
    };
    // The cases stand on both sides of each limit: 32 entries pass and 33 do not. An entry size of
    // 8 is accepted with no entries, since there is nothing to read, and refused as soon as there
    // is one.
    const Case cases[] = {
        {"32 entries", [] { return entries_of(32); }, 16, false, ""},
        {"33 entries", [] { return entries_of(33); }, 16, false, "more than 32 entries"},
        {"entry size 8 without entries", [] { return entries_of(0); }, 8, false, ""},
        {"entry size 8 with one", [] { return entries_of(1); }, 8, false,
         "entry_size is too small"},
        {"null entries with a count", [] { return entries_of(2); }, 16, true, "entries is NULL"},
        {"a colour past 0xFFFFFF in the third",
         [] {
             std::vector<TrevnMapLegendEntry> entries = entries_of(3);
             // 0x1000000 is one above the highest colour, 0xFFFFFF. The entry has two faults, so
             // the message shows which check runs first.
             entries[2].colour = 0x1000000;
             entries[2].label = nullptr;  // the colour is named first
             return entries;
         },
         16, false, "entry 2: the colour is not TREVN_MAP_RGB(...)"},
        {"a label of 65 in the first",
         [&] {
             std::vector<TrevnMapLegendEntry> entries = entries_of(3);
             entries[0].label = label_65.c_str();
             return entries;
         },
         16, false, "entry 0: the label is not UTF-8 of 1 to 64 bytes"},
        {"an empty label",
         [] {
             std::vector<TrevnMapLegendEntry> entries = entries_of(2);
             entries[1].label = "";
             return entries;
         },
         16, false, "entry 1: the label is not UTF-8 of 1 to 64 bytes"},
        {"a label with a bad byte",
         [] {
             std::vector<TrevnMapLegendEntry> entries = entries_of(2);
             // 0xE9 opens a sequence of three bytes in UTF-8, and the 'g' after it cannot continue
             // one. The label is short enough, so the encoding alone is refused.
             entries[1].label = "R\xE9gion";
             return entries;
         },
         16, false, "entry 1: the label is not UTF-8 of 1 to 64 bytes"},
    };
    // A legend is in place before the first case, so a refusal that emptied or replaced it would
    // show.
    mode->set_legend_entries({{0xABCDEF, "Before"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.clear_records();
        // Read anew for each case, since the accepted ones before it have moved it on.
        const uint64_t version = mode->legend_version();
        std::vector<TrevnMapLegendEntry> entries = c.entries();
        const auto count = static_cast<uint32_t>(entries.size());
        const TrevnResult result = set_legend(
            mode->handle(), c.null_entries ? nullptr : entries.data(), count, c.entry_size);
        if (c.reason.empty()) {
            EXPECT_EQ(result, TREVN_OK);
            EXPECT_TRUE(host.lines().empty());
            EXPECT_EQ(mode->legend_version(), version + 1);
            EXPECT_EQ(mode->legend_entries().entries.size(), count);
            // An accepted case has replaced the legend, so the known one is put back for the
            // refusals that follow.
            mode->set_legend_entries({{0xABCDEF, "Before"}});
        } else {
            EXPECT_EQ(result, TREVN_ERROR_INVALID_ARGUMENT);
            EXPECT_EQ(host.lines(),
                      std::vector<std::string>{"WARN  set_legend plugin-a.rivers: " + c.reason});
            EXPECT_EQ(mode->legend_version(), version);
            ASSERT_EQ(mode->legend_entries().entries.size(), 1u);
            EXPECT_EQ(mode->legend_entries().entries[0].label, "Before");
        }
    }
    // Zeroed memory that was never a mode, and then a null handle. Both are refused without a log
    // line, unlike a bad entry of a real mode.
    uint64_t stray[8] = {};
    const std::vector<TrevnMapLegendEntry> one = entries_of(1);
    host.clear_records();
    EXPECT_EQ(set_legend(reinterpret_cast<TrevnMapMode*>(stray), one.data(), 1, 16),
              TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(set_legend(nullptr, one.data(), 1, 16), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_TRUE(host.lines().empty());
}

TEST_F(LegendsTest, LargerRecordsAreReadEntrySizeApartAndKeptWithoutTheOverlay) {
    // A caller's record that begins with the entry and carries more. Read 16 bytes apart instead
    // of sizeof(WideEntry), the second colour would be the 7 of the first caller_data.
    struct WideEntry {
        TrevnMapLegendEntry entry;
        uint64_t caller_data;
    };
    WideEntry wide[2] = {{{TREVN_MAP_RGB(1, 2, 3), 0, "Shallow"}, 7},
                         {{TREVN_MAP_RGB(4, 5, 6), 0, "Deep"}, 8}};
    map_state().panel = nullptr;
    ASSERT_EQ(set_legend(mode->handle(), &wide[0].entry, 2, sizeof(WideEntry)), TREVN_OK);
    const LegendCopy legend = mode->legend_entries();
    ASSERT_EQ(legend.entries.size(), 2u);
    EXPECT_EQ(legend.entries[1].colour, 0x040506u);
    EXPECT_EQ(legend.entries[1].label, "Deep");
}

// sync_legend_window returns true when it has brought the window up to date and false when there
// was nothing to do. An empty legend makes no window of its own.
TEST_F(LegendsTest, TheWindowShowsColourSquaresTitledWithTheLabel) {
    EXPECT_FALSE(sync_legend_window(*mode));  // nothing set: no window
    mode->set_legend_entries({});
    EXPECT_FALSE(sync_legend_window(*mode));  // empty: none needed
    EXPECT_TRUE(overlay.panels().empty());

    mode->set_legend_entries({{0xC83232, "Low"}, {0x32C832, "High"}});
    EXPECT_TRUE(sync_legend_window(*mode));
    EXPECT_FALSE(sync_legend_window(*mode));  // unchanged
    const auto window = overlay.find("Label plugin-a.rivers");
    ASSERT_TRUE(window.has_value());
    ASSERT_EQ(window->rows.size(), 2u);
    EXPECT_EQ(window->rows[0].kind, TREVN_PANEL_ROW_COLOUR);
    EXPECT_EQ(window->rows[0].text, "Low");
    EXPECT_EQ(window->rows[0].colour, 0xC83232u);
    EXPECT_FALSE(window->rows[1].has_value);
    EXPECT_EQ(mode->rows_shown, 2u);

    // Once a window exists, an empty legend clears its rows and keeps the window: one panel is
    // still there with none in it.
    mode->set_legend_entries({});
    EXPECT_TRUE(sync_legend_window(*mode));
    EXPECT_EQ(mode->rows_shown, 0u);
    EXPECT_TRUE(overlay.find("Label plugin-a.rivers")->rows.empty());
    EXPECT_EQ(overlay.panels().size(), 1u);
    EXPECT_TRUE(host.lines().empty());
}

TEST_F(LegendsTest, AnOverlayWithoutColourSquaresGetsHexTextsAndOneInfoLine) {
    // The colour rows are refused as an invalid argument, and the same legend is then sent as text
    // rows with the colour as the value.
    g_refuse_colours = true;
    ModeRecord* second = add_mode("plugin-a.depth");
    host.clear_records();
    mode->set_legend_entries({{0xC83232, "Low"}, {0x0000FF, "Sea"}});
    second->set_legend_entries({{0x010203, "Shallow"}});
    EXPECT_TRUE(sync_legend_window(*mode));
    EXPECT_TRUE(sync_legend_window(*second));
    mode->set_legend_entries({{0xABCDEF, "Again"}});
    EXPECT_TRUE(sync_legend_window(*mode));
    // The whole log is compared: three updates of two windows, and the notice comes once.
    EXPECT_EQ(host.lines(),
              std::vector<std::string>{"info  the overlay draws no colour squares (before 1.26.0): "
                                       "legends show #RRGGBB"});
    const auto depth = overlay.find("Label plugin-a.depth");
    ASSERT_TRUE(depth.has_value());
    ASSERT_EQ(depth->rows.size(), 1u);
    EXPECT_EQ(depth->rows[0].kind, TREVN_PANEL_ROW_TEXT);
    EXPECT_EQ(depth->rows[0].text, "Shallow");
    EXPECT_EQ(depth->rows[0].value, "#010203");
    EXPECT_EQ(overlay.find("Label plugin-a.rivers")->rows[0].value, "#ABCDEF");
    // The top byte is left out and each colour part keeps two digits, so 0x0A gives 0A and not A.
    EXPECT_EQ(hex_colour_text(0xFF0A0B0C), "#0A0B0C");
}

TEST_F(LegendsTest, AWindowTheOverlayDoesNotMakeOrFillIsLoggedAndTriedAfterTheNextChange) {
    g_create_answer = TREVN_ERROR_OUT_OF_MEMORY;
    mode->set_legend_entries({{0xC83232, "Low"}});
    EXPECT_FALSE(sync_legend_window(*mode));
    // The failed legend counts as dealt with, so the second call neither tries nor logs again.
    EXPECT_FALSE(sync_legend_window(*mode));
    EXPECT_EQ(host.lines(),
              std::vector<std::string>{
                  "WARN  the legend of plugin-a.rivers: the overlay made no window (7)"});
    g_create_answer = TREVN_OK;
    g_rows_answer = TREVN_ERROR_OUT_OF_MEMORY;
    // The same entries set once more are a change all the same, and that is what brings the next
    // try.
    mode->set_legend_entries({{0xC83232, "Low"}});
    // True although the rows were refused, because the window itself was made. It stays, empty,
    // and rows_shown remains 0.
    EXPECT_TRUE(sync_legend_window(*mode));
    EXPECT_EQ(mode->rows_shown, 0u);
    EXPECT_EQ(host.lines().back(),
              "WARN  the legend of plugin-a.rivers: the overlay refused its rows (7)");
    EXPECT_EQ(overlay.panels().size(), 1u);
}

}  // namespace
}  // namespace trevn_map
