// trevn-overlay.panel as plugins call it: panels, their titles and rows copied whole and
// checked, opening and closing, and texts read only within their bound.
#include "panel_service.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "failing_allocations.h"
#include "overlay_fixture.h"
#include "overlay_state.h"
#include "ui/i18n/texts.h"

namespace overlay::testing {
namespace {

// Bytes that end at a page nobody may read: a text without its NUL there faults whoever
// reads past it.
class GuardedBytes {
public:
    // Rounds size up to whole pages, commits one page more and takes all access from that last
    // page. The data is pushed to the end, so data_ + size is the first forbidden byte. With pages
    // of 4096 bytes, 4097 bytes need two pages and start at offset 8192 - 4097 = 4095.
    explicit GuardedBytes(std::size_t size) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        const std::size_t page = info.dwPageSize;
        const std::size_t pages = (size + page - 1) / page;
        base_ = static_cast<char*>(
            VirtualAlloc(nullptr, (pages + 1) * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        // VirtualProtect fails without a place for the old protection, so one is passed although
        // nothing reads it.
        VirtualProtect(base_ + pages * page, page, PAGE_NOACCESS, &old);
        data_ = base_ + pages * page - size;
        // No byte is zero, so a search for the NUL finds none before the forbidden page.
        std::memset(data_, 'a', size);
    }
    // MEM_RELEASE wants size 0 and the very address VirtualAlloc gave, which is why base_ is kept
    // beside data_.
    ~GuardedBytes() { VirtualFree(base_, 0, MEM_RELEASE); }
    // A copy would release the same pages a second time.
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    char* data() const { return data_; }

private:
    char* base_ = nullptr;
    char* data_ = nullptr;
};

class PanelService : public OverlayTest {
protected:
    // The check is not fatal: when the call fails, the test goes on with whatever the call left in
    // panel, which starts as null.
    TrevnOverlayPanel* create(const char* title) {
        TrevnOverlayPanel* panel = nullptr;
        EXPECT_EQ(api.create_panel(title, &panel), TREVN_OK) << title;
        return panel;
    }
    // The texts of a panel's rows as the overlay keeps them.
    std::vector<std::string> texts_of(TrevnOverlayPanel* panel) {
        // The rows are read under the registry's mutex and returned as copies, so callers can
        // compare them after it is released.
        const std::lock_guard hold(state().panels.mutex);
        std::vector<std::string> texts;
        for (const PanelRow& row : panel->sent->rows) texts.push_back(row.text);
        return texts;
    }

    const TrevnOverlayPanelApi& api = panel_api();
};

// The bound counts the bytes before the NUL: 4096 are taken, 4097 are refused.
TEST_F(PanelService, TitlesWithinTheBound) {
    const std::string longest(4096, 't');
    EXPECT_NE(create(longest.c_str()), nullptr);
    const std::string longer(4097, 't');
    // A text without its NUL where the bound ends is never read on.
    GuardedBytes unterminated(4097);
    struct Case {
        const char* name;
        const char* title;
        bool out;
    };
    for (const Case& c :
         {Case{"4097 bytes", longer.c_str(), true},
          Case{"4097 bytes and no end", unterminated.data(), true}, Case{"empty", "", true},
          Case{"null", nullptr, true}, Case{"no out", "title", false}}) {
        SCOPED_TRACE(c.name);
        TrevnOverlayPanel* panel = nullptr;
        // In the "no out" case the title is good, so the missing out pointer alone brings the
        // refusal.
        EXPECT_EQ(api.create_panel(c.title, c.out ? &panel : nullptr),
                  TREVN_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(panel, nullptr);
    }
}

// ImGui treats "##" and "###" in a label as the start of an id. A space goes between neighbouring
// # signs, so "###" becomes "# # #", while a single # stays as it is.
TEST_F(PanelService, TextsCannotActAsIdSeparators) {
    EXPECT_EQ(defuse_imgui_ids("a##b"), "a# #b");
    EXPECT_EQ(defuse_imgui_ids("###"), "# # #");
    EXPECT_EQ(defuse_imgui_ids("#a#"), "#a#");
    EXPECT_EQ(defuse_imgui_ids(""), "");
    TrevnOverlayPanel* panel = create("Map ##modes###x");
    // Two initialisers for three rows leave the third one zeroed; it becomes the separator, which
    // needs no text.
    TrevnPanelRow rows[3] = {panel_row(TREVN_PANEL_ROW_TEXT, "text ##kept"),
                             panel_row(TREVN_PANEL_ROW_TEXT, "ok")};
    rows[1].kind = TREVN_PANEL_ROW_BUTTON;
    rows[1].text = "Go##now";
    rows[2].kind = TREVN_PANEL_ROW_SEPARATOR;
    ASSERT_EQ(api.set_rows(panel, rows, 3, sizeof(TrevnPanelRow)), TREVN_OK);
    // Held to the end of the test, because the stored title and rows are read in place here.
    const std::lock_guard hold(state().panels.mutex);
    EXPECT_EQ(panel->title, "Map # #modes# # #x");
    // Button labels carry ids; plain texts are drawn as they are.
    EXPECT_EQ(panel->sent->rows[0].text, "text ##kept");
    EXPECT_EQ(panel->sent->rows[1].text, "Go# #now");
}

TEST_F(PanelService, The65thPanelIsRefused) {
    for (int i = 0; i < 64; ++i) ASSERT_NE(create(("panel " + std::to_string(i)).c_str()), nullptr);
    // An address that is never followed. Finding it unchanged proves that a refused call does not
    // write to the out pointer at all, not even null.
    auto* const untouched = reinterpret_cast<TrevnOverlayPanel*>(0x5);
    TrevnOverlayPanel* panel = untouched;
    EXPECT_EQ(api.create_panel("one more", &panel), TREVN_ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(panel, untouched);
    const std::lock_guard hold(state().panels.mutex);
    // Indexes count from 0, so the 64th panel has 63. Finding it last shows that the refused panel
    // left no entry behind.
    EXPECT_EQ(state().panels.panels.back().index, 63u);
}

// set_rows either takes the whole list or changes nothing. Each case has one thing wrong, and
// after each the panel must still hold its single row "old".
TEST_F(PanelService, InvalidRowsKeepTheOldRows) {
    TrevnOverlayPanel* panel = create("rows");
    const TrevnPanelRow old[] = {panel_row(TREVN_PANEL_ROW_TEXT, "old")};
    ASSERT_EQ(api.set_rows(panel, old, 1, sizeof(TrevnPanelRow)), TREVN_OK);

    std::vector<TrevnPanelRow> many(1025, panel_row(TREVN_PANEL_ROW_TEXT, "row"));
    // This row is good in itself, with colour 0. Its case fails by the stride alone: a colour row
    // needs more than the first 32 bytes, which are enough for a text row.
    TrevnPanelRow colour{};
    colour.kind = TREVN_PANEL_ROW_COLOUR;
    colour.text = "square";
    TrevnPanelRow too_bright = colour;
    // The smallest value above the 24 bits of 0xFFFFFF.
    too_bright.colour = 0x1000000;
    TrevnPanelRow no_text = panel_row(TREVN_PANEL_ROW_TEXT, nullptr);
    TrevnPanelRow kind_0 = panel_row(TREVN_PANEL_ROW_TEXT, "zero");
    // The kind is changed after the row is built, so the text is good and only the kind can be
    // refused.
    kind_0.kind = 0;
    TrevnPanelRow kind_5 = panel_row(TREVN_PANEL_ROW_TEXT, "five");
    kind_5.kind = 5;
    const std::string long_text(4097, 'x');
    GuardedBytes unterminated(4097);
    TrevnPanelRow stranger_panel_row = panel_row(TREVN_PANEL_ROW_TEXT, "fine");
    // An object of the right type that create_panel never handed out, so only a look into the
    // registry can tell it from a panel.
    TrevnOverlayPanel stranger;
    struct Case {
        const char* name;
        TrevnOverlayPanel* panel;
        const void* rows;
        std::uint32_t count;
        std::uint32_t stride;
    };
    // The label is short, so this case shows that the value is held to the bound as well as the
    // text.
    const TrevnPanelRow long_value = panel_row(TREVN_PANEL_ROW_TEXT, "label", long_text.c_str());
    const TrevnPanelRow unterminated_text = panel_row(TREVN_PANEL_ROW_TEXT, unterminated.data());
    for (const Case& c : {
             Case{"1025 rows", panel, many.data(), 1025, sizeof(TrevnPanelRow)},
             Case{"stride 31", panel, old, 1, 31},
             Case{"a colour row at stride 32", panel, &colour, 1, 32},
             Case{"a colour above 0xFFFFFF", panel, &too_bright, 1, sizeof(TrevnPanelRow)},
             Case{"no rows but a count", panel, nullptr, 1, sizeof(TrevnPanelRow)},
             Case{"count 0 at stride 16", panel, nullptr, 0, 16},
             Case{"a text row without text", panel, &no_text, 1, sizeof(TrevnPanelRow)},
             Case{"kind 0", panel, &kind_0, 1, sizeof(TrevnPanelRow)},
             Case{"kind 5", panel, &kind_5, 1, sizeof(TrevnPanelRow)},
             Case{"a value of 4097 bytes", panel, &long_value, 1, sizeof(TrevnPanelRow)},
             Case{"a text without its end", panel, &unterminated_text, 1, sizeof(TrevnPanelRow)},
             Case{"no panel", nullptr, old, 1, sizeof(TrevnPanelRow)},
             Case{"not a panel", &stranger, &stranger_panel_row, 1, sizeof(TrevnPanelRow)},
         }) {
        SCOPED_TRACE(c.name);
        // The stride is checked even when there is nothing to read: count 0 is refused at stride
        // 16 but taken at 32 further down.
        EXPECT_EQ(api.set_rows(c.panel, c.rows, c.count, c.stride), TREVN_ERROR_INVALID_ARGUMENT);
        // Looks at the real panel in every case, also where the call named no panel or the
        // stranger.
        EXPECT_EQ(texts_of(panel), std::vector<std::string>{"old"});
    }
    // 1024 rows, and rows packed 33 bytes apart (unaligned fields) are taken.
    EXPECT_EQ(api.set_rows(panel, many.data(), 1024, sizeof(TrevnPanelRow)), TREVN_OK);
    // The second row starts at byte 33, an odd address relative to the first, so its pointers
    // cannot both be aligned. Reading the fields in place through a TrevnPanelRow pointer would
    // not be valid; the rows have to be copied out by bytes.
    std::vector<unsigned char> packed(33 * 2);
    const TrevnPanelRow first = panel_row(TREVN_PANEL_ROW_TEXT, "first", "1");
    const TrevnPanelRow second = panel_row(TREVN_PANEL_ROW_TEXT, "second");
    std::memcpy(packed.data(), &first, 32);
    std::memcpy(packed.data() + 33, &second, 32);
    EXPECT_EQ(api.set_rows(panel, packed.data(), 2, 33), TREVN_OK);
    EXPECT_EQ(texts_of(panel), (std::vector<std::string>{"first", "second"}));
    // Count 0 empties the panel.
    EXPECT_EQ(api.set_rows(panel, nullptr, 0, 32), TREVN_OK);
    EXPECT_TRUE(texts_of(panel).empty());
}

TEST_F(PanelService, RowsAreCopiedWhole) {
    TrevnOverlayPanel* panel = create("copies");
    // Arrays instead of literals, so that the caller's text can be overwritten after the call.
    char text[] = "label";
    char value[] = "12";
    TrevnPanelRow rows[4] = {panel_row(TREVN_PANEL_ROW_TEXT, text, value)};
    rows[1].kind = TREVN_PANEL_ROW_SEPARATOR;
    rows[1].text = reinterpret_cast<const char*>(0x1);  // never read
    rows[2].kind = TREVN_PANEL_ROW_COLOUR;
    rows[2].text = "orange";
    rows[2].colour = 0xFF8000;
    rows[3].kind = TREVN_PANEL_ROW_BUTTON;
    rows[3].text = "Go";
    rows[3].id = 7;
    ASSERT_EQ(api.set_rows(panel, rows, 4, sizeof(TrevnPanelRow)), TREVN_OK);
    // "gone!" has exactly the length of "label" and "0" is shorter than "12", so both fit their
    // arrays. Rows that kept the caller's pointers would now show the new words.
    std::strcpy(text, "gone!");
    std::strcpy(value, "0");
    const std::lock_guard hold(state().panels.mutex);
    ASSERT_EQ(panel->sent->rows.size(), 4u);
    EXPECT_EQ(panel->sent->rows[0].text, "label");
    EXPECT_EQ(panel->sent->rows[0].value, "12");
    EXPECT_TRUE(panel->sent->rows[0].has_value);
    EXPECT_EQ(panel->sent->rows[1].kind, TREVN_PANEL_ROW_SEPARATOR);
    EXPECT_EQ(panel->sent->rows[2].colour, 0xFF8000u);
    // A row sent with a null value is stored as having none, which has_value keeps apart from row
    // 0 with its "12".
    EXPECT_FALSE(panel->sent->rows[2].has_value);
    EXPECT_EQ(panel->sent->rows[3].id, 7u);
}

TEST_F(PanelService, OpeningAndClosing) {
    TrevnOverlayPanel* a = create("a");
    TrevnOverlayPanel* b = create("b");
    PanelRegistry& registry = state().panels;
    EXPECT_EQ(api.is_open(a), 0);
    // Cleared first, so that the flag seen after set_open can only come from that call.
    state().dirty.clear();
    EXPECT_EQ(api.set_open(a, 1), TREVN_OK);
    EXPECT_TRUE(state().dirty.get()) << "the next frame draws";
    // Any flag but 0 means open. The panel is open already, so the count stays at 1: it counts
    // open panels, not calls.
    EXPECT_EQ(api.set_open(a, 5), TREVN_OK);
    EXPECT_EQ(registry.open_count.load(), 1u);
    EXPECT_EQ(api.set_open(b, 1), TREVN_OK);
    EXPECT_EQ(registry.open_count.load(), 2u);
    EXPECT_EQ(api.is_open(a), 1);
    EXPECT_EQ(api.set_open(a, 0), TREVN_OK);
    // Closing a closed panel must not count down again, or the count would drop to 0 while b is
    // still open.
    EXPECT_EQ(api.set_open(a, 0), TREVN_OK);
    EXPECT_EQ(registry.open_count.load(), 1u);
    EXPECT_EQ(api.is_open(a), 0);
    // Addresses that are not panels are refused, never read.
    TrevnOverlayPanel stranger;
    // Were the object read, is_open would answer 1; the 0 expected below shows that the address is
    // looked up first.
    stranger.open = true;
    EXPECT_EQ(api.set_open(&stranger, 1), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(api.set_open(nullptr, 1), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(api.is_open(&stranger), 0);
    EXPECT_EQ(api.set_callback(&stranger, nullptr, nullptr), TREVN_ERROR_INVALID_ARGUMENT);
    // A null callback is a valid argument for a real panel, so the refusal just above is due to
    // the stranger.
    EXPECT_EQ(api.set_callback(a, nullptr, nullptr), TREVN_OK);
    EXPECT_EQ(registry.open_count.load(), 1u);
}

TEST_F(PanelService, TheLanguageOfTheOverlay) {
    // The language belongs to the whole process and is asked for at each call, so a change shows
    // in the very next answer.
    trevn::i18n::set_current_language(trevn::i18n::Language::chinese_traditional);
    EXPECT_STREQ(api.language(), "zh-Hant");
    trevn::i18n::set_current_language(trevn::i18n::Language::english);
    EXPECT_STREQ(api.language(), "en");
}

TEST_F(PanelService, OutOfMemoryAnswers7AndKeepsWhatWasThere) {
    TrevnOverlayPanel* panel = create("kept");
    const TrevnPanelRow old[] = {panel_row(TREVN_PANEL_ROW_TEXT, "old")};
    ASSERT_EQ(api.set_rows(panel, old, 1, sizeof(TrevnPanelRow)), TREVN_OK);
    // Too long for the buffer inside std::string, so each copy of it has to allocate.
    const std::string long_text(100, 'y');
    const TrevnPanelRow rows[] = {
        panel_row(TREVN_PANEL_ROW_TEXT, long_text.c_str(), long_text.c_str()),
        panel_row(TREVN_PANEL_ROW_TEXT, long_text.c_str())};
    int failures = 0;
    // Lets one more allocation succeed in each round, so that every allocation of set_rows fails
    // once: budget 0 fails the first, budget 1 the second. The loop ends with the first round in
    // which none had to fail.
    for (long budget = 0;; ++budget) {
        fail_allocation_after(budget);
        const TrevnResult result = api.set_rows(panel, rows, 2, sizeof(TrevnPanelRow));
        // Failing is switched off before anything is checked, since the checks and texts_of
        // allocate too.
        if (stop_failing_allocations()) {
            EXPECT_EQ(result, TREVN_OK);
            break;
        }
        ++failures;
        EXPECT_EQ(result, TREVN_ERROR_OUT_OF_MEMORY);
        EXPECT_EQ(texts_of(panel), std::vector<std::string>{"old"});
    }
    // Two texts and one value are copied, three allocations at least; fewer failures would mean
    // that some were never tried.
    EXPECT_GT(failures, 2);
    for (long budget = 0;; ++budget) {
        TrevnOverlayPanel* made = nullptr;
        fail_allocation_after(budget);
        const TrevnResult result = api.create_panel("a title long enough to be allocated", &made);
        if (stop_failing_allocations()) {
            EXPECT_EQ(result, TREVN_OK);
            break;
        }
        EXPECT_EQ(result, TREVN_ERROR_OUT_OF_MEMORY);
        EXPECT_EQ(made, nullptr);
        const std::lock_guard hold(state().panels.mutex);
        // Only "kept" is registered: a creation that failed halfway must not leave its panel in
        // the list.
        EXPECT_EQ(state().panels.panels.size(), 1u);
    }
}

}  // namespace
}  // namespace overlay::testing
