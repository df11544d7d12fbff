// Plugin panels drawn headless: where their windows first appear, how rows are laid out,
// what a button press does with and without trevn-game, and the panel list's checkboxes.
#include "plugin_panels.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "failing_allocations.h"
#include "frame_steps.h"
#include "overlay_fixture.h"
#include "overlay_state.h"
#include "panel_layout.h"
#include "panel_service.h"
#include "ui/glyph_requests.h"
#include "ui/tests/imgui_harness.h"
#include "ui/tests/plugins/item_hooks.h"
#include "ui_host.h"
#include "ui_state.h"

namespace overlay::testing {
namespace {

struct Press {
    void* user = nullptr;
    std::uint64_t row_id = 0;
};
std::vector<Press> g_presses;

void record_press(void* user, std::uint64_t row_id) {
    g_presses.push_back({user, row_id});
}

// The overlay's own UI context stays current for the other tests once this one is done; while
// a test runs, none is current, so that the harness's new context becomes the current one (the
// library makes a new context current only when there is none).
struct KeepContext {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    KeepContext() { ImGui::SetCurrentContext(nullptr); }
    ~KeepContext() { ImGui::SetCurrentContext(previous); }
};

// The texts a frame drew, where and in which window: what the player sees of a window's rows.
struct DrawnText {
    const ImGuiWindow* window = nullptr;
    std::string text;
    ImVec2 at;
    float size = 0.0f;
    ImVec4 clip;  // the rectangle it is clipped to
};
std::vector<DrawnText> g_drawn;

void note_drawn(const trevn::ui::DrawnTextPlace& place) {
    const ImGuiWindow* window = ImGui::GetCurrentWindowRead();
    if (window != nullptr && window->RootWindow != nullptr) window = window->RootWindow;
    g_drawn.push_back(
        {window, std::string(place.begin, place.end), place.position, place.size, place.clip});
}

// While it lives, the texts drawn are noted in g_drawn.
struct WatchDrawnTexts {
    WatchDrawnTexts() {
        g_drawn.clear();
        trevn::ui::watch_drawn_text_places(note_drawn);
    }
    ~WatchDrawnTexts() { trevn::ui::watch_drawn_text_places(nullptr); }
};

// The texts drawn in a window's content (clipped to it, not to its title bar), top to bottom,
// left to right.
std::vector<DrawnText> drawn_in(const ImGuiWindow* window) {
    std::vector<DrawnText> found;
    for (const DrawnText& drawn : g_drawn) {
        if (drawn.window == window && drawn.clip.y >= window->InnerRect.Min.y - 0.5f) {
            found.push_back(drawn);
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const DrawnText& a, const DrawnText& b) {
        return a.at.y != b.at.y ? a.at.y < b.at.y : a.at.x < b.at.x;
    });
    return found;
}

class PluginPanels : public OverlayTest {
protected:
    PluginPanels() {
        trevn::test::record_items();
        g_presses.clear();
    }

    TrevnOverlayPanel* open_panel(const char* title, const std::vector<TrevnPanelRow>& rows) {
        TrevnOverlayPanel* panel = nullptr;
        EXPECT_EQ(api.create_panel(title, &panel), TREVN_OK);
        EXPECT_EQ(api.set_rows(panel, rows.data(), static_cast<std::uint32_t>(rows.size()),
                               sizeof(TrevnPanelRow)),
                  TREVN_OK);
        EXPECT_EQ(api.set_callback(panel, record_press, this), TREVN_OK);
        EXPECT_EQ(api.set_open(panel, 1), TREVN_OK);
        return panel;
    }

    // The open panels as the frame draws them, and the panel list in a window of its own.
    void draw() {
        {
            const std::lock_guard hold(state().panels.mutex);
            draw_open_plugin_panels();
        }
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 80));
        ImGui::Begin("header");
        ImGui::TextUnformatted("Trevn 1.0");
        draw_panel_list();
        ImGui::End();
        keep_windows_in_order();
    }
    void frame() {
        harness.frame([this] { draw(); });
    }
    void come() {
        frames_until_windows_come([this] { frame(); });
    }
    void click(const trevn::test::RecordedItem* item) {
        ASSERT_NE(item, nullptr);
        harness.click(item->rect.GetCenter(), [this] { draw(); });
    }
    static ImGuiWindow* window_of(std::uint32_t index) {
        ImGuiWindow* window =
            ImGui::FindWindowByName(("###trevn-panel-" + std::to_string(index)).c_str());
        return window != nullptr && window->Active ? window : nullptr;
    }
    // What the overlay keeps of a panel's window.
    static PluginWindow& kept_window(std::uint32_t index) {
        return ui_state().plugin_windows.windows[index];
    }
    // A panel button by its label.
    static const trevn::test::RecordedItem* button(std::uint32_t index, const char* label) {
        for (const trevn::test::RecordedItem* item : trevn::test::find_items(label)) {
            if (item->window == window_of(index)) return item;
        }
        return nullptr;
    }

    KeepContext keep;
    trevn::test::ImGuiHarness harness{1280.0f, 800.0f};
    const TrevnOverlayPanelApi& api = panel_api();
};

// The windows plugins open come at their cascade slots, four to a row, where a slot is on the
// screen and free; the others at free places, all at their own sizes.
TEST_F(PluginPanels, WindowsCascadeFromWhereTheFirstOpens) {
    state().scale.store(1.5);
    for (int i = 0; i < 6; ++i) {
        open_panel(("panel " + std::to_string(i)).c_str(),
                   {panel_row(TREVN_PANEL_ROW_TEXT, "A row")});
    }
    // Each is placed once its size held still a moment.
    come();
    for (const auto& [index, x, y] : {std::tuple{0u, 48.0f, 220.0f}, std::tuple{1u, 378.0f, 220.0f},
                                      std::tuple{2u, 708.0f, 220.0f}}) {
        SCOPED_TRACE(index);
        ImGuiWindow* window = window_of(index);
        ASSERT_NE(window, nullptr);
        EXPECT_FLOAT_EQ(window->Pos.x, x * 1.5f);
        EXPECT_FLOAT_EQ(window->Pos.y, y * 1.5f);
    }
    // The fourth slot begins past the right edge at this scale, and the fifth and sixth lie over
    // the first and second windows: each stands where it covers no other window.
    for (std::uint32_t index = 0; index < 6; ++index) {
        SCOPED_TRACE(index);
        ImGuiWindow* window = window_of(index);
        ASSERT_NE(window, nullptr);
        // The title shows; the index is the identity.
        EXPECT_EQ(std::string(window->Name),
                  "panel " + std::to_string(index) + "###trevn-panel-" + std::to_string(index));
        EXPECT_GE(window->Size.x, ImGui::CalcTextSize("panel 0").x + 3 * ImGui::GetFontSize());
        EXPECT_LE(window->Rect().Max.x, 1280.0f - 18.0f);
        for (std::uint32_t other = 0; other < index; ++other) {
            EXPECT_FALSE(window->Rect().Overlaps(window_of(other)->Rect())) << other;
        }
    }
}

// The frames (of a sixtieth of a second) a window's size holds still before it is placed.
constexpr int kHeldFrames = 15;

// A window is placed once its own size has held still a quarter of a second, or a second after
// it opened, whichever comes first; until then it is not drawn. A window whose plugin gives it
// rows in pieces (the inspector: a line, then a province) is placed at its full size; one whose
// rows never hold still, or that has none, a second after it opened. A window shut and opened
// again whose size held meanwhile comes at once.
TEST_F(PluginPanels, AWindowIsPlacedOnceItsSizeHeldStill) {
    const std::vector<TrevnPanelRow> line{panel_row(TREVN_PANEL_ROW_TEXT, "No game is running.")};
    const std::vector<TrevnPanelRow> province(20,
                                              panel_row(TREVN_PANEL_ROW_TEXT, "Stockholm", "SWE"));
    struct Case {
        const char* name;
        bool rows;       // given rows as it opens
        int grows_at;    // frame after it opened at which its rows change (-1: never)
        int every;       // and then every `every` frames (0: once)
        int placed_at;   // the frame it is first drawn in
        bool full_size;  // at the province's size
    };
    const Case cases[] = {
        {"rows that hold still", true, -1, 0, kHeldFrames, false},
        {"a line, then a province", true, 10, 0, 10 + kHeldFrames, true},
        {"rows that change all the time", true, 10, 10, 60, true},
        {"no rows", false, -1, 0, 60, false},
        {"no rows, then a province", false, 40, 0, 40 + kHeldFrames, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_state();
        reset_ui_host();
        TrevnOverlayPanel* panel = nullptr;
        ASSERT_EQ(api.create_panel("Inspector", &panel), TREVN_OK);
        if (c.rows) {
            ASSERT_EQ(api.set_rows(panel, line.data(), 1, sizeof(TrevnPanelRow)), TREVN_OK);
        }
        ASSERT_EQ(api.set_open(panel, 1), TREVN_OK);
        int placed_at = -1;
        float first_height = 0.0f;
        for (int frame_at = 0; frame_at <= 70 && placed_at < 0; ++frame_at) {
            const bool grow = c.grows_at >= 0 &&
                              (frame_at == c.grows_at || (c.every > 0 && frame_at > c.grows_at &&
                                                          (frame_at - c.grows_at) % c.every == 0));
            if (grow) {
                // The province, then one row more at each change.
                const auto count = static_cast<std::uint32_t>(
                    8 + (c.every > 0 ? (frame_at - c.grows_at) / c.every : 0));
                ASSERT_EQ(api.set_rows(panel, province.data(), count, sizeof(TrevnPanelRow)),
                          TREVN_OK);
            }
            frame();
            if (const ImGuiWindow* window = window_of(panel->index)) {
                placed_at = frame_at;
                first_height = window->Size.y;
            }
        }
        EXPECT_EQ(placed_at, c.placed_at);
        const float line_height = ImGui::GetTextLineHeightWithSpacing();
        if (c.full_size) {
            EXPECT_GT(first_height, 8.0f * line_height) << "placed before its rows came";
        } else {
            EXPECT_LT(first_height, 3.0f * line_height);
        }
    }

    // Shut by the player and opened again, its rows as they were: it comes at once, where it
    // stood.
    reset_state();
    reset_ui_host();
    TrevnOverlayPanel* panel = open_panel("Inspector", province);
    harness.frames(kHeldFrames + 1, [this] { draw(); });
    ASSERT_NE(window_of(panel->index), nullptr);
    const ImVec2 where = window_of(panel->index)->Pos;
    {
        const std::lock_guard hold(state().panels.mutex);
        state().panels.set_open(*panel, false, true);
    }
    harness.frames(30, [this] { draw(); });
    {
        const std::lock_guard hold(state().panels.mutex);
        state().panels.set_open(*panel, true, true);
    }
    frame();
    ASSERT_NE(window_of(panel->index), nullptr) << "ticked again, it waited";
    EXPECT_EQ(window_of(panel->index)->Pos.x, where.x);
    EXPECT_EQ(window_of(panel->index)->Pos.y, where.y);
}

// While the game loads, the windows plugins open wait for the start's notices, unseen; from
// then on their sizes must hold still as any window's. A window the player ticks meanwhile
// does not wait for the notices.
TEST_F(PluginPanels, TheStartsWindowsWaitForItsNotices) {
    const std::vector<TrevnPanelRow> rows(4, panel_row(TREVN_PANEL_ROW_TEXT, "Stockholm", "SWE"));
    // The loader is there, the game not ready yet.
    FakeControl loader;
    state().control.store(&loader.table);
    TrevnOverlayPanel* inspector = open_panel("Inspector", rows);
    TrevnOverlayPanel* ledger = nullptr;
    ASSERT_EQ(api.create_panel("Ledger", &ledger), TREVN_OK);
    ASSERT_EQ(api.set_rows(ledger, rows.data(), 2, sizeof(TrevnPanelRow)), TREVN_OK);
    {
        const std::lock_guard hold(state().panels.mutex);
        state().panels.set_open(*ledger, true, true);
    }
    harness.frames(60, [this] { draw(); });
    EXPECT_EQ(window_of(inspector->index), nullptr) << "drawn before the start's notices";
    EXPECT_NE(window_of(ledger->index), nullptr);
    ui_state().start_notices_posted = true;
    harness.frames(kHeldFrames - 1, [this] { draw(); });
    EXPECT_EQ(window_of(inspector->index), nullptr) << "its size had not held since the notices";
    harness.frames(2, [this] { draw(); });
    EXPECT_NE(window_of(inspector->index), nullptr);
    state().control.store(nullptr);
}

// What a frame spends on first places is bounded: windows ready together that the frame has no
// time left for wait, unseen, for the next frame, and come in their order; each stands where it
// would have stood had they come in one frame.
TEST_F(PluginPanels, AFrameSpendsAMillisecondAtMostOnPlaces) {
    static double clock_us = 0.0;
    // Each reading of the clock 200 us later: a place takes 200 us.
    ui_state().plugin_windows.placing_clock = [] { return clock_us += 200.0; };
    const std::vector<TrevnPanelRow> rows(3, panel_row(TREVN_PANEL_ROW_TEXT, "A row of a panel"));
    std::vector<TrevnOverlayPanel*> panels;
    for (const char* title : {"A", "B", "C", "D", "E", "F", "G"}) {
        panels.push_back(open_panel(title, rows));
    }
    harness.frames(kHeldFrames - 1, [this] { draw(); });
    std::vector<int> came;  // the frame each came in
    std::vector<ImVec2> places;
    for (int frame_at = 0; frame_at < 5; ++frame_at) {
        frame();
        for (std::size_t i = 0; i < panels.size(); ++i) {
            const bool shown = window_of(panels[i]->index) != nullptr;
            if (i < came.size()) {
                EXPECT_TRUE(shown) << panels[i]->title << " went";
            } else if (shown) {
                EXPECT_EQ(i, came.size()) << panels[i]->title << " came before those before it";
                came.push_back(frame_at);
                places.push_back(window_of(panels[i]->index)->Pos);
            }
        }
    }
    // 200 us each: after four, the next, reckoned a quarter dearer, would take the frame past
    // the millisecond.
    EXPECT_EQ(came, (std::vector<int>{1, 1, 1, 1, 2, 2, 2}));
    // Placed in one frame, they stand where they stood.
    reset_state();
    reset_ui_host();
    panels.clear();
    for (const char* title : {"A", "B", "C", "D", "E", "F", "G"}) {
        panels.push_back(open_panel(title, rows));
    }
    // Not counted: a frame the machine held up may leave some for the next.
    harness.frames(kHeldFrames + 5, [this] { draw(); });
    for (std::size_t i = 0; i < panels.size() && i < places.size(); ++i) {
        const ImGuiWindow* window = window_of(panels[i]->index);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->Pos.x, places[i].x) << panels[i]->title;
        EXPECT_EQ(window->Pos.y, places[i].y) << panels[i]->title;
    }
}

TEST_F(PluginPanels, PlacesFollowOwnerAndTitleNotTheOrderOfCreation) {
    // The same panels made in two orders stand in the same places.
    const std::vector<TrevnPanelRow> rows{panel_row(TREVN_PANEL_ROW_TEXT, "A row")};
    open_panel("Zeta", rows);
    open_panel("Alpha", rows);
    open_panel("Mid", rows);
    come();
    ASSERT_TRUE(window_of(0) && window_of(1) && window_of(2));
    for (std::uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(window_of(i)->Pos.y, 220.0f);
    }
    EXPECT_FLOAT_EQ(window_of(1)->Pos.x, 48.0f);   // Alpha
    EXPECT_FLOAT_EQ(window_of(2)->Pos.x, 378.0f);  // Mid
    EXPECT_FLOAT_EQ(window_of(0)->Pos.x, 708.0f);  // Zeta
    // Every panel of this test program has the same owner: the folder of its module.
    const std::lock_guard hold(state().panels.mutex);
    for (const TrevnOverlayPanel& panel : state().panels.panels) {
        EXPECT_FALSE(panel.owner.empty());
        EXPECT_EQ(panel.owner, state().panels.panels.front().owner);
    }
}

// A window whose rows grow takes its own size from its top-left corner, at most 0.8 of the
// screen's height (its rows scroll inside, whole lines shown); where that leaves the screen it
// moves back the least that keeps it whole on it, but not while a press is under way or just
// ended. A window the player dragged stays where the player left it, whole on the screen.
TEST_F(PluginPanels, AGrowingWindowTakesItsOwnSizeWholeOnTheScreen) {
    std::vector<std::string> texts;
    for (int i = 0; i < 40; ++i) {
        texts.push_back("Line " + std::to_string(i) +
                        " of a window that keeps growing as lines come");
    }
    std::vector<TrevnPanelRow> rows;
    for (const std::string& text : texts)
        rows.push_back(panel_row(TREVN_PANEL_ROW_TEXT, text.c_str()));
    const std::vector<TrevnPanelRow> short_rows{panel_row(TREVN_PANEL_ROW_TEXT, "Short")};
    TrevnOverlayPanel* grown = open_panel("d", short_rows);
    come();
    ImGuiWindow* window = window_of(grown->index);
    ASSERT_NE(window, nullptr);
    // Moved by the player near the bottom right corner.
    drag_window_to(window, ImVec2(1100.0f, 700.0f), [this] { frame(); });
    frame();
    frame();
    ASSERT_FLOAT_EQ(window->Pos.x, 1100.0f);
    ASSERT_FLOAT_EQ(window->Pos.y, 700.0f);
    const float small = window->Size.y;

    // Its rows grow while the player holds the mouse down elsewhere: nothing moves until the
    // press has ended a moment ago.
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(10.0f, 10.0f);
    io.MouseDown[0] = true;
    frame();
    ASSERT_EQ(api.set_rows(grown, rows.data(), static_cast<std::uint32_t>(rows.size()),
                           sizeof(TrevnPanelRow)),
              TREVN_OK);
    frame();
    frame();
    EXPECT_FLOAT_EQ(window->Pos.x, 1100.0f);
    EXPECT_FLOAT_EQ(window->Pos.y, 700.0f);
    io.MouseDown[0] = false;
    for (int i = 0; i < 2; ++i) {
        frame();
        EXPECT_FLOAT_EQ(window->Pos.x, 1100.0f) << i;
    }
    frame();
    const ImVec2 own = kept_window(grown->index).own;
    EXPECT_FLOAT_EQ(window->Size.x, own.x);
    EXPECT_FLOAT_EQ(window->Size.y, own.y);
    EXPECT_FLOAT_EQ(window->Pos.x, 1280.0f - own.x);
    EXPECT_FLOAT_EQ(window->Pos.y, 800.0f - own.y);
    // As tall as a window may be, its lines wrapped before the scroll bar, ending on a whole line.
    EXPECT_LE(window->Size.y, 0.8f * 800.0f);
    EXPECT_GT(window->Size.y, 0.8f * 800.0f - ImGui::GetTextLineHeightWithSpacing());
    EXPECT_TRUE(window->ScrollbarY);
    const float shown = window->Size.y - window->TitleBarHeight() - 2.0f * window->WindowPadding.y;
    const PanelLayout wrapped =
        lay_out_rows(grown->sent->rows, window->Size.x - 2.0f * window->WindowPadding.x -
                                            ImGui::GetStyle().ScrollbarSize);
    const std::vector<float> breaks = line_bottoms(wrapped);
    EXPECT_NE(std::find(breaks.begin(), breaks.end(), shown), breaks.end()) << shown;

    // Shrunk again: from its top-left corner, where it stands.
    const ImVec2 at = window->Pos;
    ASSERT_EQ(api.set_rows(grown, short_rows.data(), 1, sizeof(TrevnPanelRow)), TREVN_OK);
    frame();
    EXPECT_FLOAT_EQ(window->Pos.x, at.x);
    EXPECT_FLOAT_EQ(window->Pos.y, at.y);
    EXPECT_FALSE(window->ScrollbarY);
    EXPECT_FLOAT_EQ(window->Size.y, small);

    // Dragged past the screen's edge, it stops there.
    drag_window_to(window, ImVec2(-200.0f, 300.0f), [this] { frame(); });
    frame();
    EXPECT_FLOAT_EQ(window->Pos.x, 0.0f);
    EXPECT_FLOAT_EQ(window->Pos.y, 300.0f);
}

// A press on a window that scrolls, on its text or its empty space, held for frames with the
// hand shaking by a pixel or two: the window keeps its place, its size and its scroll in every
// frame while the button is down and after it is released. A drag past the drag threshold moves
// it, and it is the player's from then on.
TEST_F(PluginPanels, APressIsNoMoveADragIs) {
    std::vector<std::string> texts;
    for (int i = 0; i < 60; ++i) {
        texts.push_back("Line " + std::to_string(i) +
                        " of a window that keeps growing as lines come");
    }
    std::vector<TrevnPanelRow> rows;
    for (const std::string& text : texts)
        rows.push_back(panel_row(TREVN_PANEL_ROW_TEXT, text.c_str()));
    open_panel("d", rows);
    come();
    ImGuiWindow* window = window_of(0);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->ScrollbarY) << "taller than a window may be";
    // Scrolled down by the wheel, as a player reads on.
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(window->Pos.x + 40.0f, window->Pos.y + 80.0f);
    io.MouseWheel = -2.0f;
    frame();
    io.MouseWheel = 0.0f;
    {
        const WatchDrawnTexts watch;
        frame();
    }
    const ImRect shown = window->Rect();
    const float scroll = window->Scroll.y;
    ASSERT_GT(scroll, 0.0f);

    // The middle of a line of its text in sight, below the header's window, and the padding left
    // of it.
    const float header = ImGui::FindWindowByName("header")->Rect().Max.y;
    std::optional<ImVec2> line;
    for (const DrawnText& text : drawn_in(window)) {
        const std::string first = text.text.substr(0, text.text.find('\n'));
        const ImVec2 size = ImGui::CalcTextSize(first.c_str());
        if (text.at.y > std::max(text.clip.y, header) && text.at.y + size.y < text.clip.w) {
            line = ImVec2(text.at.x + 0.5f * size.x, text.at.y + 0.5f * size.y);
            break;
        }
    }
    ASSERT_TRUE(line.has_value());
    struct Case {
        const char* name;
        ImVec2 at;
    };
    const Case cases[] = {
        {"on its text", *line},
        {"on its empty space", ImVec2(window->Pos.x + 0.5f * window->WindowPadding.x, line->y)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        io.MousePos = c.at;
        frame();
        io.MouseDown[0] = true;
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            // A hand shakes: a pixel or two, within the drag threshold.
            io.MousePos =
                ImVec2(c.at.x + static_cast<float>(i % 3), c.at.y - static_cast<float>(i % 2));
            frame();
            ASSERT_EQ(window_of(0), window);
            EXPECT_EQ(ImGui::GetCurrentContext()->MovingWindow, window) << "the press holds it";
            EXPECT_FLOAT_EQ(window->Pos.x, shown.Min.x);
            EXPECT_FLOAT_EQ(window->Pos.y, shown.Min.y);
            EXPECT_FLOAT_EQ(window->Size.x, shown.GetWidth());
            EXPECT_FLOAT_EQ(window->Size.y, shown.GetHeight());
            EXPECT_FLOAT_EQ(window->Scroll.y, scroll);
        }
        io.MouseDown[0] = false;
        frame();
        frame();
        EXPECT_FLOAT_EQ(window->Pos.x, shown.Min.x);
        EXPECT_FLOAT_EQ(window->Pos.y, shown.Min.y);
        EXPECT_FLOAT_EQ(window->Size.x, shown.GetWidth());
        EXPECT_FLOAT_EQ(window->Size.y, shown.GetHeight());
        EXPECT_FLOAT_EQ(window->Scroll.y, scroll);
    }

    // Dragged 60 px right and 30 px down: it follows the mouse and stays where it is let go.
    const ImVec2 from = cases[1].at;
    io.MousePos = from;
    frame();
    io.MouseDown[0] = true;
    frame();
    for (int i = 1; i <= 6; ++i) {
        io.MousePos =
            ImVec2(from.x + 10.0f * static_cast<float>(i), from.y + 5.0f * static_cast<float>(i));
        frame();
    }
    io.MouseDown[0] = false;
    frame();
    frame();
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    EXPECT_FLOAT_EQ(window->Pos.x, shown.Min.x + 60.0f);
    EXPECT_FLOAT_EQ(window->Pos.y, shown.Min.y + 30.0f);
    EXPECT_TRUE(ui_state().plugin_windows.windows[0].moved_by_player);
}

// The plugin windows drawn in the last frame, back to front.
std::vector<const ImGuiWindow*> plugin_windows_drawn() {
    std::vector<const ImGuiWindow*> windows;
    for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (window->Active &&
            std::string_view(window->Name).find("###trevn-panel-") != std::string_view::npos) {
            windows.push_back(window);
        }
    }
    return windows;
}

std::string title_of(const ImGuiWindow* window) {
    const std::string_view name(window->Name);
    return std::string(name.substr(0, name.find("###")));
}

// Their titles, back to front.
std::vector<std::string> drawn_order() {
    std::vector<std::string> order;
    for (const ImGuiWindow* window : plugin_windows_drawn()) order.push_back(title_of(window));
    return order;
}

// Each of their titles that lies under one drawn in front of it: "TITLE under FRONT".
std::set<std::string> buried_titles() {
    const std::vector<const ImGuiWindow*> windows = plugin_windows_drawn();
    std::set<std::string> buried;
    for (std::size_t back = 0; back < windows.size(); ++back) {
        const ImGuiWindow* w = windows[back];
        const ImRect bar(w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->TitleBarHeight()));
        for (std::size_t front = back + 1; front < windows.size(); ++front) {
            ImRect over = windows[front]->Rect();
            over.ClipWithFull(bar);
            if (over.GetWidth() >= 1.0f && over.GetHeight() >= 1.0f) {
                buried.insert(title_of(w) + " under " + title_of(windows[front]));
            }
        }
    }
    return buried;
}

// Windows waiting at the same time come together once each of them is ready, in rank order,
// whichever held still first, and none later than a second after it opened. The inspector,
// whose province comes after its first line, stands behind the windows that held still at once
// (alone, those would have come first, and the inspector in front of them); a window that
// opens when they came comes by itself, in front.
TEST_F(PluginPanels, WindowsWaitingTogetherComeTogether) {
    const std::vector<TrevnPanelRow> line{panel_row(TREVN_PANEL_ROW_TEXT, "No game is running.")};
    const std::vector<TrevnPanelRow> province(8,
                                              panel_row(TREVN_PANEL_ROW_TEXT, "Stockholm", "SWE"));
    const std::vector<TrevnPanelRow> rows(3, panel_row(TREVN_PANEL_ROW_TEXT, "Messages", "0"));
    struct Case {
        const char* name;
        int every;  // the inspector's rows change every `every` frames from frame 10 (0: once)
        int together_at;
    };
    const Case cases[] = {
        {"the province comes at frame 10", 0, 10 + kHeldFrames},
        {"the inspector's rows never hold still", 10, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_state();
        reset_ui_host();
        std::map<std::string, TrevnOverlayPanel*> panels;
        panels["Inspector"] = open_panel("Inspector", line);
        panels["Script errors"] = open_panel("Script errors", rows);
        std::map<std::string, int> came;
        for (int frame_at = 0; frame_at <= 80; ++frame_at) {
            if (frame_at == 5) panels["Model reload"] = open_panel("Model reload", rows);
            if (frame_at == 50) panels["Ledger"] = open_panel("Ledger", rows);
            const bool change =
                frame_at == 10 || (c.every > 0 && frame_at > 10 && (frame_at - 10) % c.every == 0);
            if (change) {
                // Seven rows of the province, then eight, seven...: a new size at each change.
                const auto count =
                    static_cast<std::uint32_t>(province.size()) - (frame_at / 10) % 2;
                ASSERT_EQ(api.set_rows(panels["Inspector"], province.data(), count,
                                       sizeof(TrevnPanelRow)),
                          TREVN_OK);
            }
            frame();
            for (const auto& [title, panel] : panels) {
                if (window_of(panel->index) != nullptr) came.try_emplace(title, frame_at);
            }
        }
        EXPECT_EQ(came, (std::map<std::string, int>{{"Inspector", c.together_at},
                                                    {"Ledger", 50 + kHeldFrames},
                                                    {"Model reload", c.together_at},
                                                    {"Script errors", c.together_at}}));
        EXPECT_EQ(drawn_order(), (std::vector<std::string>{"Inspector", "Model reload",
                                                           "Script errors", "Ledger"}));
    }
}

// The player clicks a window whose lower rows another window, placed where the full screen left
// it no other room, lies over: the window comes to the front and stays there in every frame
// after, drawn over the other's title as the player chose, the click moving and resizing no
// window. Then the overlay places a window that opens and gives the rows that come their room,
// and buries no other title by itself.
TEST_F(PluginPanels, AClickedWindowComesToTheFrontAndStaysThere) {
    std::string words;
    for (int i = 0; i < 60; ++i) words += "word ";
    const std::vector<TrevnPanelRow> tall(60, panel_row(TREVN_PANEL_ROW_TEXT, words.c_str()));
    std::vector<TrevnPanelRow> lower(14, panel_row(TREVN_PANEL_ROW_TEXT, "a row"));
    lower.front() = panel_row(TREVN_PANEL_ROW_TEXT, words.c_str());
    // Two tall windows side by side fill the screen but for strips too small for the third.
    open_panel("Inspector", tall);
    come();
    TrevnOverlayPanel* clicked = open_panel("Model reload", tall);
    come();
    TrevnOverlayPanel* errors = open_panel("Script errors", lower);
    come();
    ImGuiWindow* window = window_of(clicked->index);
    ImGuiWindow* over = window_of(errors->index);
    ASSERT_TRUE(window != nullptr && over != nullptr);
    ASSERT_EQ(drawn_order(),
              (std::vector<std::string>{"Inspector", "Model reload", "Script errors"}));
    const ImRect over_title(
        over->Pos, ImVec2(over->Pos.x + over->Size.x, over->Pos.y + over->TitleBarHeight()));
    ASSERT_TRUE(window->Rect().Overlaps(over_title))
        << "Script errors stands over Model reload's lower rows, its title over Model reload";
    ASSERT_TRUE(buried_titles().empty());
    const ImRect before = window->Rect();
    const ImVec2 title(window->Pos.x + 30.0f, window->Pos.y + 0.5f * window->TitleBarHeight());
    ASSERT_FALSE(over->Rect().Contains(title));

    harness.click(title, [this] { draw(); });
    const std::vector<std::string> chosen{"Inspector", "Script errors", "Model reload"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i) + " after the click");
        EXPECT_EQ(drawn_order(), chosen);
        EXPECT_EQ(buried_titles(), (std::set<std::string>{"Script errors under Model reload"}));
        EXPECT_EQ(window->Pos.x, before.Min.x);
        EXPECT_EQ(window->Pos.y, before.Min.y);
        EXPECT_EQ(window->Size.x, before.GetWidth());
        EXPECT_EQ(window->Size.y, before.GetHeight());
        frame();
    }

    // Left alone, the overlay buries no other title: a window that opens is placed, the rows
    // of the one behind grow.
    open_panel("Trevn legend", {panel_row(TREVN_PANEL_ROW_TEXT, "Provinces by owner")});
    std::vector<TrevnPanelRow> more = lower;
    more.insert(more.end(), 10, panel_row(TREVN_PANEL_ROW_TEXT, "another row"));
    ASSERT_EQ(api.set_rows(errors, more.data(), static_cast<std::uint32_t>(more.size()),
                           sizeof(TrevnPanelRow)),
              TREVN_OK);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i) + " after the rows came");
        frame();
        std::vector<std::string> order = drawn_order();
        order.erase(std::remove(order.begin(), order.end(), "Trevn legend"), order.end());
        EXPECT_EQ(order, chosen);
        EXPECT_EQ(buried_titles(), (std::set<std::string>{"Script errors under Model reload"}));
    }
}

// A window shut while the player put another over its place opens again as a window that
// appears: at a free place of its own size, not at its old place over the other's rows.
TEST_F(PluginPanels, AWindowOpenedAgainAfterItsPlaceFilledIsPlacedAsANewOne) {
    std::string words;
    for (int i = 0; i < 60; ++i) words += "word ";
    TrevnOverlayPanel* inspector = open_panel(
        "Inspector", std::vector<TrevnPanelRow>(8, panel_row(TREVN_PANEL_ROW_TEXT, words.c_str())));
    come();
    ImGuiWindow* window = window_of(inspector->index);
    ASSERT_NE(window, nullptr);
    const ImRect old_place = window->Rect();
    ASSERT_EQ(api.set_open(inspector, 0), TREVN_OK);
    harness.frames(3, [this] { draw(); });
    TrevnOverlayPanel* reload =
        open_panel("Model reload",
                   std::vector<TrevnPanelRow>(4, panel_row(TREVN_PANEL_ROW_TEXT, words.c_str())));
    come();
    // The player puts it over the inspector's lower rows, its title clear of the inspector's.
    const ImVec2 over(old_place.Min.x + 40.0f, old_place.Min.y + 0.5f * old_place.GetHeight());
    ASSERT_NO_FATAL_FAILURE(drag_window_to(window_of(reload->index), over, [this] { frame(); }));
    harness.frames(3, [this] { draw(); });
    const ImRect filled = window_of(reload->index)->Rect();
    ASSERT_TRUE(filled.Overlaps(old_place));

    ASSERT_EQ(api.set_open(inspector, 1), TREVN_OK);
    come();
    ASSERT_EQ(window_of(inspector->index), window);
    const ImVec2 own = kept_window(inspector->index).own;
    EXPECT_FALSE(window->Rect().Overlaps(filled))
        << "opened again at (" << window->Pos.x << "," << window->Pos.y << ") over the window at ("
        << filled.Min.x << "," << filled.Min.y << ")";
    EXPECT_EQ(window->Size.x, own.x);
    EXPECT_EQ(window->Size.y, own.y);
}

// A press on a window's title whose hand shakes by a pixel while the window's plugin shuts it
// (the UI library goes on moving the shut window with the hand until the button is let go):
// opened again, the window is still the overlay's, standing where the overlay puts it, and a
// later press that does not drag moves it no more than the first did.
TEST_F(PluginPanels, APressThatShakesWhileItsWindowClosesIsNoMove) {
    TrevnOverlayPanel* panel =
        open_panel("Script profiler", {panel_row(TREVN_PANEL_ROW_TEXT, "Measure 30 days")});
    come();
    ImGuiWindow* window = window_of(panel->index);
    ASSERT_NE(window, nullptr);
    const ImRect placed = window->Rect();
    const ImVec2 title(placed.Min.x + 20.0f, placed.Min.y + 0.5f * window->TitleBarHeight());
    ImGuiIO& io = ImGui::GetIO();
    // Pressed for 5 frames with the hand shaking, shut by its plugin in the fourth, let go a few
    // frames later a pixel from where it went down.
    const auto shaking_press = [&](bool shut) {
        io.MousePos = title;
        frame();
        io.MouseDown[0] = true;
        for (int i = 0; i < 8; ++i) {
            io.MousePos = ImVec2(title.x + static_cast<float>(1 + i % 2), title.y + 1.0f);
            if (shut && i == 3) {
                ASSERT_EQ(api.set_open(panel, 0), TREVN_OK);
            }
            frame();
        }
        io.MouseDown[0] = false;
        frame();
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        frame();
    };
    ASSERT_NO_FATAL_FAILURE(shaking_press(true));
    ASSERT_EQ(window_of(panel->index), nullptr) << "its plugin shut it";
    harness.frames(10, [this] { draw(); });
    ASSERT_EQ(api.set_open(panel, 1), TREVN_OK);
    harness.frames(3, [this] { draw(); });
    ASSERT_EQ(window_of(panel->index), window);
    EXPECT_FALSE(kept_window(panel->index).moved_by_player) << "taken for one the player moved";
    EXPECT_EQ(window->Pos.x, placed.Min.x);
    EXPECT_EQ(window->Pos.y, placed.Min.y);
    // Pressed again, the hand shaking as before: it stays where it stands.
    ASSERT_NO_FATAL_FAILURE(shaking_press(false));
    EXPECT_EQ(window->Pos.x, placed.Min.x);
    EXPECT_EQ(window->Pos.y, placed.Min.y);
    EXPECT_FALSE(kept_window(panel->index).moved_by_player);
}

// How a panel's rows are drawn, from the texts the window drew: "V(n)" n labels with values
// side by side (every value starting at one x, right of every label of the table, on its
// label's line), "I" one or more rows outside tables (a text alone on its line, or a gap where
// something without text, a separator, was drawn) before, between or after them. The texts
// drawn are the rows' own, in their order.
std::string layout_of(const ImGuiWindow* window, const std::vector<PanelRow>& rows) {
    if (window == nullptr) return "no window";
    const std::vector<DrawnText> drawn = drawn_in(window);
    // The lines drawn: texts at one height.
    std::vector<std::vector<DrawnText>> lines;
    for (const DrawnText& text : drawn) {
        if (lines.empty() || text.at.y > lines.back().front().at.y + 0.5f) lines.emplace_back();
        lines.back().push_back(text);
    }
    std::vector<std::string> expected;
    for (const PanelRow& row : rows) {
        if (row.kind == TREVN_PANEL_ROW_SEPARATOR) continue;
        expected.push_back(row.text);
        if (row.has_value) expected.push_back(row.value);
    }
    std::vector<std::string> texts;
    for (const DrawnText& text : drawn) texts.push_back(text.text);
    EXPECT_EQ(texts, expected) << "the texts drawn";

    const float pitch = ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y;
    std::string described;
    const auto item = [&] {
        if (described.size() < 2 || described.substr(described.size() - 2) != "I ")
            described += "I ";
    };
    std::size_t in_table = 0;
    float labels_right = 0.0f;
    float values_left = -1.0f;
    const auto end_table = [&] {
        if (in_table == 0) return;
        described += "V(" + std::to_string(in_table) + ") ";
        EXPECT_GT(values_left, labels_right) << "a value starts left of a label's end";
        in_table = 0;
        labels_right = 0.0f;
        values_left = -1.0f;
    };
    float last_top = window->InnerRect.Min.y + window->WindowPadding.y - pitch;
    for (const std::vector<DrawnText>& line : lines) {
        const float top = line.front().at.y;
        // More than a line's pitch from the line before: something without text between.
        if (top - last_top > pitch + 0.5f) {
            end_table();
            item();
        }
        last_top = top;
        if (line.size() == 2) {
            const DrawnText& label = line[0];
            const DrawnText& value = line[1];
            labels_right =
                std::max(labels_right, label.at.x + ImGui::CalcTextSize(label.text.c_str()).x);
            if (values_left >= 0.0f) {
                EXPECT_FLOAT_EQ(value.at.x, values_left) << value.text;
            }
            values_left = value.at.x;
            ++in_table;
            continue;
        }
        end_table();
        item();
    }
    end_table();
    if (!described.empty()) described.pop_back();
    return described;
}

TEST_F(PluginPanels, TextsWithValuesShareATable) {
    using R = std::vector<TrevnPanelRow>;
    const std::uint32_t T = TREVN_PANEL_ROW_TEXT;
    struct Case {
        const char* name;
        R rows;
        const char* layout;
    };
    const std::vector<Case> cases = {
        {"text, three values, text",
         R{panel_row(T, "intro"), panel_row(T, "a", "1"), panel_row(T, "b", "2"),
           panel_row(T, "c", "3"), panel_row(T, "outro")},
         "I V(3) I"},
        {"a separator splits the values",
         R{panel_row(T, "a", "1"), panel_row(TREVN_PANEL_ROW_SEPARATOR, nullptr),
           panel_row(T, "b", "2")},
         "V(1) I V(1)"},
        {"values only", R{panel_row(T, "a", "1"), panel_row(T, "b", "2")}, "V(2)"},
        {"labels of unequal widths",
         R{panel_row(T, "Owner", "Castile"), panel_row(T, "Development of the province", "12"),
           panel_row(T, "Tax", "4.5")},
         "V(3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_state();
        open_panel("layout", c.rows);
        come();
        const WatchDrawnTexts watch;
        frame();
        EXPECT_EQ(layout_of(window_of(0), state().panels.panels.front().sent->rows), c.layout);
    }
}

// A panel of a thousand rows visits only the rows in sight, wherever it is scrolled to, and
// draws every one of them that reaches into its window, also those cut by its top or bottom.
TEST_F(PluginPanels, OnlyTheRowsInSightAreDrawn) {
    constexpr int kRows = 1000;
    std::vector<std::string> texts;
    std::vector<std::string> values;
    for (int i = 0; i < kRows; ++i) {
        texts.push_back("Row " + std::to_string(i));
        values.push_back("value " + std::to_string(i));
    }
    std::vector<TrevnPanelRow> rows;
    for (int i = 0; i < kRows; ++i) {
        const auto at = static_cast<std::size_t>(i);
        switch (i % 4) {
            case 0:
                rows.push_back(panel_row(TREVN_PANEL_ROW_TEXT, texts[at].c_str()));
                break;
            case 1:
                rows.push_back(
                    panel_row(TREVN_PANEL_ROW_TEXT, texts[at].c_str(), values[at].c_str()));
                break;
            case 2:
                rows.push_back(panel_row(TREVN_PANEL_ROW_COLOUR, texts[at].c_str()));
                rows.back().colour = 0xFF8000;
                break;
            default:
                rows.push_back(panel_row(TREVN_PANEL_ROW_BUTTON, texts[at].c_str(), nullptr, at));
                break;
        }
    }
    open_panel("Many rows", rows);
    come();
    ImGuiWindow* window = window_of(0);
    ASSERT_NE(window, nullptr);
    ASSERT_GT(window->ScrollMax.y, 10000.0f);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float slack = style.ItemSpacing.y + style.FramePadding.y + 1.0f;
    for (const float part : {0.0f, 0.37f, 0.5f, 1.0f}) {
        SCOPED_TRACE(part);
        ImGui::SetScrollY(window,
                          std::floor(part * window->ScrollMax.y) + 0.5f * style.ItemSpacing.y);
        const WatchDrawnTexts watch;
        frame();
        // Items with an id (buttons, colour squares) are reported whether in sight or not.
        int visited = 0;
        for (const trevn::test::RecordedItem& item : trevn::test::recorded_items()) {
            if (item.window == window && item.id != window->GetID("#CLOSE")) ++visited;
        }
        EXPECT_LT(visited, 60) << "rows out of sight are visited";
        // The rows drawn: one run of numbers, from one cut by the top (or the first) to one cut
        // by the bottom (or the last).
        int first = kRows;
        int last = -1;
        float first_top = FLT_MAX;
        float last_bottom = -FLT_MAX;
        std::vector<bool> drawn(kRows, false);
        // What the window shows of its content: whole lines only.
        ImRect clip;
        for (const DrawnText& text : drawn_in(window)) {
            clip = ImRect(text.clip.x, text.clip.y, text.clip.z, text.clip.w);
            // A label may wrap in its column: "Row\n123".
            if (text.text.rfind("Row", 0) != 0) continue;
            const int row = std::atoi(text.text.c_str() + 4);
            drawn[static_cast<std::size_t>(row)] = true;
            if (row < first) first_top = text.at.y;
            if (row > last) last_bottom = text.at.y + text.size;
            first = std::min(first, row);
            last = std::max(last, row);
        }
        ASSERT_LE(first, last);
        for (int row = first; row <= last; ++row) {
            EXPECT_TRUE(drawn[static_cast<std::size_t>(row)]) << row;
        }
        if (first > 0) {
            EXPECT_LE(first_top, clip.Min.y + slack) << "row " << first;
        }
        if (last < kRows - 1) {
            EXPECT_GE(last_bottom, clip.Max.y - slack) << "row " << last;
        }
        EXPECT_LT(last - first, 60);
    }
}

// Rows of about 4,000 bytes of words that name their row and their place in it, so that every
// line drawn tells which line of which row it is: "r12c3 r12w1 r12w2 ..." (c: the change they
// were sent at), values "v12c3 v12w1 ...". `kinds` in turn: 't' a text, 'v' a text with a
// long value, 's' a text with a short value, 'c' a colour square with a value, 'b' a button.
struct LongRows {
    std::vector<std::string> texts;
    std::vector<std::string> values;
    std::vector<TrevnPanelRow> rows;
};

std::string words_of(char prefix, int row, int change, std::size_t bytes) {
    const std::string name = std::string(1, prefix) + std::to_string(row);
    std::string text = name + "c" + std::to_string(change);
    for (int k = 1; text.size() + name.size() + 8 < bytes; ++k) {
        text += " " + name + "w" + std::to_string(k);
    }
    return text;
}

LongRows long_rows(int count, int change, std::string_view kinds) {
    LongRows made;
    for (int i = 0; i < count; ++i) {
        const char kind = kinds[static_cast<std::size_t>(i) % kinds.size()];
        made.texts.push_back(words_of('r', i, change, kind == 'v' || kind == 's' ? 24 : 4000));
        made.values.push_back(words_of('v', i, change, kind == 'v' ? 4000 : 40));
    }
    for (int i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const char kind = kinds[at % kinds.size()];
        const char* value =
            kind == 'v' || kind == 's' || kind == 'c' ? made.values[at].c_str() : nullptr;
        const std::uint32_t type = kind == 'c'   ? TREVN_PANEL_ROW_COLOUR
                                   : kind == 'b' ? TREVN_PANEL_ROW_BUTTON
                                                 : TREVN_PANEL_ROW_TEXT;
        made.rows.push_back(panel_row(type, made.texts[at].c_str(), value, at));
        made.rows.back().colour = 0x3070C0;
    }
    return made;
}

// One line of a layout's texts or values, where it begins in the content, and its row.
struct LaidLine {
    std::string text;
    ImVec2 at;
    std::size_t row = 0;
    float row_top = 0.0f;
};

// Every line of a layout by its first word (which names its row and place).
std::map<std::string, LaidLine> laid_lines(const PanelLayout& layout) {
    const float fs = ImGui::GetFontSize();
    std::map<std::string, LaidLine> lines;
    for (const LaidRow& laid : layout.rows) {
        for (const auto& [text, at] :
             {std::pair{laid.text, laid.at}, {laid.value, laid.value_at}}) {
            std::size_t start = 0;
            for (int k = 0; start < text.size(); ++k) {
                const std::size_t end = std::min(text.find('\n', start), text.size());
                const std::string line = text.substr(start, end - start);
                lines[line.substr(0, line.find(' '))] = {line, ImVec2(at.x, at.y + k * fs),
                                                         laid.row, laid.at.y};
                start = end + 1;
            }
        }
    }
    return lines;
}

// Checks that what a window drew of its rows is what `layout` lays out: every line drawn in its
// content is a line of the layout, all of them moved by one offset (the content's place on the
// screen, scrolled), and every line of the layout that lies whole inside the window's view is
// drawn. The offset.
ImVec2 check_drawn_as(const ImGuiWindow* window, const PanelLayout& layout) {
    const float fs = ImGui::GetFontSize();
    const std::map<std::string, LaidLine> lines = laid_lines(layout);
    std::optional<ImVec2> offset;
    ImVec4 view(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
    std::set<std::string> drawn;
    for (const DrawnText& text : drawn_in(window)) {
        view = ImVec4(std::min(view.x, text.clip.x), std::min(view.y, text.clip.y),
                      std::max(view.z, text.clip.z), std::max(view.w, text.clip.w));
        std::size_t start = 0;
        for (int k = 0; start < text.text.size(); ++k) {
            const std::size_t end = std::min(text.text.find('\n', start), text.text.size());
            const std::string line = text.text.substr(start, end - start);
            start = end + 1;
            const std::string word = line.substr(0, line.find(' '));
            const auto laid = lines.find(word);
            if (laid == lines.end()) {
                ADD_FAILURE() << "a line no row of the layout has: " << line.substr(0, 60);
                continue;
            }
            EXPECT_EQ(line, laid->second.text) << "the line of " << word;
            const ImVec2 moved(text.at.x - laid->second.at.x,
                               text.at.y + k * fs - laid->second.at.y);
            if (!offset) offset = moved;
            EXPECT_NEAR(moved.x, offset->x, 0.01f) << word;
            EXPECT_NEAR(moved.y, offset->y, 0.01f) << word << " stands elsewhere than laid out";
            drawn.insert(word);
        }
    }
    if (!offset) {
        ADD_FAILURE() << "nothing drawn";
        return ImVec2();
    }
    int missing = 0;
    for (const auto& [word, laid] : lines) {
        const float top = laid.at.y + offset->y;
        if (top >= view.y && top + fs <= view.w && drawn.count(word) == 0) ++missing;
    }
    EXPECT_EQ(missing, 0) << "lines in sight not drawn";
    return *offset;
}

// Frames until one lays out nothing: the rows laid out whole. How many it took.
int settle(const std::function<void()>& frame) {
    for (int i = 1; i <= 1000; ++i) {
        const std::uint64_t before = text_laid_out();
        frame();
        if (text_laid_out() == before) return i;
    }
    ADD_FAILURE() << "the rows never settled";
    return 1000;
}

// What a frame may lay out of a panel's rows: the frame's budget, and the texts of the few long
// rows that reach into the heights its window shows (its own top, the height it is held to,
// and its view, about two rows each).
constexpr std::uint64_t kFrameLaysOutAtMost = kLayoutBytesPerFrame + 12 * 4096;

// A plugin that changes a panel of 1,000 long rows costs each frame a bounded part of their
// layout, whatever it changes; a row that did not change is not laid out again.
TEST_F(PluginPanels, AFrameLaysOutABoundedPartOfChangedRows) {
    const LongRows first = long_rows(1000, 0, "tvcb");
    TrevnOverlayPanel* panel = open_panel("Long rows", first.rows);
    const auto draw_frame = [this] { frame(); };
    struct Case {
        const char* name;
        int changed;  // the row changed; -1: every row; -2: none
        int frames;
        std::uint64_t most;  // bytes laid out in a frame
    };
    const std::size_t row_bytes = first.texts[500].size();
    const Case cases[] = {
        {"every row, frame after frame", -1, 6, kFrameLaysOutAtMost},
        {"a text out of sight", 500, 1, 2 * row_bytes},
        {"the same rows again", -2, 3, 0},
    };
    int change = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(api.set_rows(panel, first.rows.data(), 1000, sizeof(TrevnPanelRow)), TREVN_OK);
        settle(draw_frame);
        for (int f = 0; f < c.frames; ++f) {
            SCOPED_TRACE(f);
            const LongRows changed = long_rows(1000, ++change, "tvcb");
            LongRows sent = long_rows(1000, c.changed == -1 ? change : 0, "tvcb");
            if (c.changed >= 0) {
                const auto at = static_cast<std::size_t>(c.changed);
                sent.texts[at] = changed.texts[at];
                sent.rows[at].text = sent.texts[at].c_str();
            }
            ASSERT_EQ(api.set_rows(panel, sent.rows.data(), 1000, sizeof(TrevnPanelRow)), TREVN_OK);
            const std::uint64_t before = text_laid_out();
            frame();
            EXPECT_LE(text_laid_out() - before, c.most) << "bytes laid out in one frame";
        }
    }
}

// A panel of long rows that change in every frame, scrolled anywhere: the lines in sight are
// drawn where the rows laid out whole put them, each as they break there, in every frame,
// while the frame lays out a bounded part of the rows; the window holds still.
TEST_F(PluginPanels, RowsInSightAreDrawnAsLaidOutAtEveryScrollPosition) {
    int change = 0;
    LongRows rows = long_rows(1000, change, "tc");
    TrevnOverlayPanel* panel = open_panel("Long rows", rows.rows);
    settle([this] { frame(); });
    ImGuiWindow* window = window_of(panel->index);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->ScrollbarY);
    const ImRect placed = window->Rect();
    for (const float part : {0.0f, 0.37f, 0.5f, 0.81f, 1.0f}) {
        SCOPED_TRACE(part);
        ImGui::SetScrollY(window, std::floor(part * window->ScrollMax.y));
        for (int f = 0; f < 3; ++f) {
            SCOPED_TRACE(f);
            rows = long_rows(1000, ++change, "tc");
            ASSERT_EQ(api.set_rows(panel, rows.rows.data(), 1000, sizeof(TrevnPanelRow)), TREVN_OK);
            const std::uint64_t before = text_laid_out();
            const WatchDrawnTexts watch;
            frame();
            EXPECT_LE(text_laid_out() - before, kFrameLaysOutAtMost) << "bytes laid out";
            ASSERT_EQ(window_of(panel->index), window);
            const ImRect now = window->Rect();
            EXPECT_TRUE(now.Min.x == placed.Min.x && now.Min.y == placed.Min.y &&
                        now.Max.x == placed.Max.x && now.Max.y == placed.Max.y)
                << "the window moved or resized";
            const float width =
                window->Size.x - 2.0f * window->WindowPadding.x - ImGui::GetStyle().ScrollbarSize;
            check_drawn_as(window, lay_out_rows(panel->sent->rows, width));
        }
    }
}

// A window of 1,000 long rows that appears comes to the size and the layout of its rows laid
// out whole, in frames that each lay out a bounded part of them; meanwhile it stays where it
// is, changes its size at most once, and the row at the top of its view, where the player
// scrolled to, stays where it is on the screen.
TEST_F(PluginPanels, AWindowOfLongRowsComesToItsRowsLaidOutWhole) {
    const LongRows rows = long_rows(1000, 0, "tsssctv");
    TrevnOverlayPanel* panel = open_panel("Long rows", rows.rows);
    const WatchDrawnTexts watch;
    std::uint64_t before = 0;
    // It comes a second after it opened at the latest, each frame laying out a bounded part.
    for (int i = 0; i <= 60 && window_of(panel->index) == nullptr; ++i) {
        before = text_laid_out();
        frame();
        EXPECT_LE(text_laid_out() - before, kFrameLaysOutAtMost) << "bytes laid out as it comes";
    }
    ImGuiWindow* window = window_of(panel->index);
    ASSERT_NE(window, nullptr);
    ImGui::SetScrollY(window, std::floor(0.5f * window->ScrollMax.y));
    const float fs = ImGui::GetFontSize();
    const auto shown_width = [&] {
        return window->Size.x - 2.0f * window->WindowPadding.x - ImGui::GetStyle().ScrollbarSize;
    };
    // The row at the top of the view (or that row) and where its top stands on the screen: from
    // a line of it drawn in sight, as the rows laid out whole at the width shown put it there.
    // The rows laid out whole, at the width shown (the rows do not change).
    float whole_width = -1.0f;
    std::map<std::string, LaidLine> lines;
    const auto top_row = [&](std::optional<std::size_t> row) -> std::optional<LaidLine> {
        if (shown_width() != whole_width) {
            whole_width = shown_width();
            lines = laid_lines(lay_out_rows(panel->sent->rows, whole_width));
        }
        for (const DrawnText& text : drawn_in(window)) {
            if (text.at.y + fs <= text.clip.y) continue;
            const auto line = lines.find(text.text.substr(0, text.text.find_first_of(" \n")));
            if (line == lines.end() || (row && line->second.row != *row)) continue;
            // A table's columns come with its labels and values measured, not at once: the rows
            // outside tables tell where the rows stand.
            const PanelRow& laid = panel->sent->rows[line->second.row];
            if (laid.kind == TREVN_PANEL_ROW_TEXT && laid.has_value) continue;
            LaidLine found = line->second;
            found.row_top = text.at.y - (found.at.y - found.row_top);
            return found;
        }
        return std::nullopt;
    };
    g_drawn.clear();
    before = text_laid_out();
    frame();
    EXPECT_LE(text_laid_out() - before, kFrameLaysOutAtMost) << "bytes laid out, scrolled";
    const std::optional<LaidLine> reading = top_row(std::nullopt);
    ASSERT_TRUE(reading.has_value());
    const ImVec2 at = window->Pos;
    int resized = 0;
    ImVec2 size = window->Size;
    int frames = 0;
    for (; frames < 1000; ++frames) {
        SCOPED_TRACE(frames);
        g_drawn.clear();
        before = text_laid_out();
        frame();
        const std::uint64_t laid = text_laid_out() - before;
        EXPECT_LE(laid, kFrameLaysOutAtMost) << "bytes laid out in one frame";
        ASSERT_EQ(window_of(panel->index), window);
        EXPECT_TRUE(window->Pos.x == at.x && window->Pos.y == at.y) << "the window moved";
        if (window->Size.x != size.x || window->Size.y != size.y) ++resized;
        size = window->Size;
        const std::optional<LaidLine> now = top_row(reading->row);
        ASSERT_TRUE(now.has_value()) << "the row read went out of sight";
        EXPECT_NEAR(now->row_top, reading->row_top, 1.0f) << "the row read moved on the screen";
        if (laid == 0) break;
    }
    EXPECT_LE(resized, 1) << "the window changed its size again and again";
    EXPECT_GT(frames, 1) << "laid out whole in its first frames";
    // Its size and content as with its rows laid out whole: its own width at the wrap width, and
    // its scroll bar beside them.
    const PanelLayout own = lay_out_rows(panel->sent->rows, 40.0f * fs - window->WindowPadding.x);
    EXPECT_FLOAT_EQ(window->Size.x, own.size.x + 2.0f * window->WindowPadding.x +
                                        ImGui::GetStyle().ScrollbarSize);
    const PanelLayout shown = lay_out_rows(panel->sent->rows, shown_width());
    EXPECT_FLOAT_EQ(window->ContentSize.x, shown.size.x);
    EXPECT_FLOAT_EQ(window->ContentSize.y, shown.size.y);
    g_drawn.clear();
    frame();
    check_drawn_as(window, shown);
}

// The largest rows a plugin may send: 1,024 rows of 4,096 bytes of words with letters beyond
// ASCII (within the library's own font), the four kinds in turn; `change` goes into every text.
std::vector<std::string> largest_texts(int change) {
    const char* const words[] = {"l'\u00e9t\u00e9 ", "M\u00fcnchen ", "a\u00f1o ",   "province ",
                                 "\u00e0 ",          "fa\u00e7ade ",  "Stra\u00dfe "};
    std::vector<std::string> texts;
    for (int i = 0; i < TREVN_PANEL_MAX_ROWS; ++i) {
        std::string text = std::to_string(i) + "/" + std::to_string(change) + " ";
        for (std::size_t w = static_cast<std::size_t>(i); text.size() < TREVN_PANEL_MAX_TEXT;) {
            text += words[w++ % std::size(words)];
        }
        // Cut at a word's end: a whole text of at most 4,096 bytes.
        text.resize(text.rfind(' ', TREVN_PANEL_MAX_TEXT));
        texts.push_back(std::move(text));
    }
    return texts;
}

std::vector<TrevnPanelRow> largest_rows(const std::vector<std::string>& texts) {
    std::vector<TrevnPanelRow> rows;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::uint32_t kinds[] = {TREVN_PANEL_ROW_TEXT, TREVN_PANEL_ROW_TEXT,
                                       TREVN_PANEL_ROW_COLOUR, TREVN_PANEL_ROW_BUTTON};
        const std::uint32_t kind = kinds[i % 4];
        rows.push_back(panel_row(kind, texts[i].c_str(), i % 4 == 1 ? "12.5" : nullptr, i));
        rows.back().colour = 0x3070C0;
    }
    return rows;
}

// While it lives, the glyphs the library's own font lacks are asked for, as the overlay's fonts
// have them asked for.
struct AskForGlyphs {
    AskForGlyphs() {
        trevn::ui::reset_glyph_requests();
        trevn::ui::watch_atlas(ImGui::GetIO().Fonts);
    }
    ~AskForGlyphs() { trevn::ui::reset_glyph_requests(); }
};

// Windows of the largest rows a plugin may send, opened together, and a window on the screen
// whose every row changes from frame to frame: each frame does a bounded part of the work their
// texts ask for. It lays out, looks over for the glyphs they need and copies a bounded part of
// their 4 MB, however many frames their rows take to be laid out whole.
TEST_F(PluginPanels, TheFrameAWindowOfTheLargestRowsOpensInIsBounded) {
    const AskForGlyphs ask;
    struct Case {
        const char* name;
        int windows;
        bool changing;  // shown a while, then every row changes before every frame
    };
    const Case cases[] = {
        {"one window opens", 1, false},
        {"two windows open together", 2, false},
        {"every row of a window on the screen changes", 1, true},
    };
    int change = 0;
    std::vector<TrevnOverlayPanel*> panels;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (panels.size() < static_cast<std::size_t>(c.windows)) {
            TrevnOverlayPanel* panel = nullptr;
            ASSERT_EQ(api.create_panel("The largest rows", &panel), TREVN_OK);
            panels.push_back(panel);
        }
        const auto send = [&](TrevnOverlayPanel* panel) {
            const std::vector<std::string> texts = largest_texts(++change);
            const std::vector<TrevnPanelRow> rows = largest_rows(texts);
            ASSERT_EQ(api.set_rows(panel, rows.data(), static_cast<std::uint32_t>(rows.size()),
                                   sizeof(TrevnPanelRow)),
                      TREVN_OK);
        };
        for (TrevnOverlayPanel* panel : panels) ASSERT_EQ(api.set_open(panel, 0), TREVN_OK);
        frame();
        for (int k = 0; k < c.windows; ++k) {
            send(panels[static_cast<std::size_t>(k)]);
            ASSERT_EQ(api.set_open(panels[static_cast<std::size_t>(k)], 1), TREVN_OK);
        }
        if (c.changing) settle([this] { frame(); });
        // What one frame may do: of each window, lay out its rows in sight and in its top height
        // with its part of the budget, and look over those it draws; allocate a record of each
        // row for each of its layouts (its own width, the width it is held to, with a scroll
        // bar) and the lines of the rows it lays out.
        const auto windows = static_cast<std::uint64_t>(c.windows);
        const std::uint64_t records =
            3 * TREVN_PANEL_MAX_ROWS * (sizeof(LaidRow) + sizeof(RowState));
        // Until the windows opening come (a second at most), and four frames after.
        int shown_frames = 0;
        for (int f = 0; shown_frames < 4 && f < 120; ++f) {
            SCOPED_TRACE(f);
            if (c.changing) send(panels[0]);
            const std::uint64_t laid = text_laid_out();
            const std::uint64_t looked = trevn::ui::text_looked_over();
            const long long allocated = allocated_bytes();
            const WatchDrawnTexts watch;
            frame();
            EXPECT_LE(text_laid_out() - laid, windows * kFrameLaysOutAtMost) << "bytes laid out";
            EXPECT_LE(trevn::ui::text_looked_over() - looked, windows * kFrameLaysOutAtMost)
                << "bytes looked over for glyphs";
            EXPECT_LE(static_cast<std::uint64_t>(allocated_bytes() - allocated),
                      windows * (records + 2 * kFrameLaysOutAtMost))
                << "bytes allocated";
            // Each window shows, with the rows its plugin sent last, from the second after it
            // opened at the latest.
            bool all = true;
            for (int k = 0; k < c.windows; ++k) {
                const ImGuiWindow* window = window_of(panels[static_cast<std::size_t>(k)]->index);
                if (window == nullptr) {
                    all = false;
                    EXPECT_LE(f, 60) << "not shown a second after it opened";
                    continue;
                }
                const std::vector<DrawnText> texts = drawn_in(window);
                const std::string sent = "0/" + std::to_string(change - c.windows + k + 1) + " ";
                EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const DrawnText& text) {
                    return text.text.starts_with(sent);
                })) << "no row drawn of the rows sent last";
            }
            if (all) ++shown_frames;
        }
        EXPECT_EQ(shown_frames, 4);
    }
}

// A window's rows are laid out before it is drawn: every frame shows the window with its rows
// whole, also the first frame after the plugin gave longer ones, and none hides it.
TEST_F(PluginPanels, NewRowsNeverShowCut) {
    const std::uint32_t T = TREVN_PANEL_ROW_TEXT;
    TrevnOverlayPanel* panel = open_panel(
        "Script errors", {panel_row(T, "Messages", "0, 0 times"),
                          panel_row(TREVN_PANEL_ROW_BUTTON, "Mark all seen", nullptr, 1)});
    harness.frames(61, [this] { draw(); });
    const std::vector<TrevnPanelRow> longer = {
        panel_row(T, "Messages", "1, 15 times over a long while in the game"),
        panel_row(TREVN_PANEL_ROW_BUTTON, "v With a file and line: 1 message, 16 times, 1 new",
                  nullptr, 2),
        panel_row(T, "one more line"), panel_row(T, "and another")};
    ASSERT_EQ(api.set_rows(panel, longer.data(), static_cast<std::uint32_t>(longer.size()),
                           sizeof(TrevnPanelRow)),
              TREVN_OK);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        frame();
        ImGuiWindow* window = window_of(0);
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(window->Hidden);
        const ImVec2 inner_max(window->Pos.x + window->Size.x - window->WindowPadding.x,
                               window->Pos.y + window->Size.y - window->WindowPadding.y);
        EXPECT_LE(window->DC.CursorMaxPos.x, inner_max.x + 0.5f);
        EXPECT_LE(window->DC.CursorMaxPos.y, inner_max.y + 0.5f);
    }
    EXPECT_FALSE(window_of(0)->Hidden);

    // Rows that grow and shrink at every frame keep the window shown.
    const std::vector<TrevnPanelRow> shorter = {panel_row(T, "Messages", "0")};
    int hidden = 0;
    for (int i = 0; i < 10; ++i) {
        const std::vector<TrevnPanelRow>& rows = i % 2 == 0 ? shorter : longer;
        ASSERT_EQ(api.set_rows(panel, rows.data(), static_cast<std::uint32_t>(rows.size()),
                               sizeof(TrevnPanelRow)),
                  TREVN_OK);
        frame();
        if (window_of(0)->Hidden) ++hidden;
    }
    EXPECT_EQ(hidden, 0);
}

// A window that grows under the mouse keeps the mouse in every frame: no click reaches the game.
TEST_F(PluginPanels, AGrowingWindowKeepsTheMouse) {
    const std::uint32_t T = TREVN_PANEL_ROW_TEXT;
    TrevnOverlayPanel* panel = open_panel("Script errors", {panel_row(T, "Messages", "0")});
    harness.frames(61, [this] { draw(); });
    ImGuiWindow* window = window_of(0);
    ASSERT_NE(window, nullptr);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(window->Pos.x + 8.0f, window->Pos.y + window->Size.y - 8.0f);
    frame();
    EXPECT_TRUE(io.WantCaptureMouse);
    const std::vector<TrevnPanelRow> longer = {
        panel_row(T, "Messages", "1, 15 times over a long while in the game"),
        panel_row(T, "one more line"), panel_row(T, "and another")};
    ASSERT_EQ(api.set_rows(panel, longer.data(), static_cast<std::uint32_t>(longer.size()),
                           sizeof(TrevnPanelRow)),
              TREVN_OK);
    bool hid = false;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        frame();
        hid = hid || window_of(0)->Hidden;
        // What the overlay reads after the frame for the messages until the next one.
        EXPECT_TRUE(io.WantCaptureMouse);
    }
    EXPECT_FALSE(hid) << "a window is drawn in every frame once shown";
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
}

// A plugin that sends its rows in every frame, as an immediate-mode habit has it: the same rows
// again are no change, and cost no new layout; other rows are taken at once.
TEST_F(PluginPanels, RowsSentAgainAreNoChange) {
    const std::uint32_t T = TREVN_PANEL_ROW_TEXT;
    const std::vector<TrevnPanelRow> rows = {
        panel_row(T, "Owner", "Castile"), panel_row(TREVN_PANEL_ROW_BUTTON, "Refresh", nullptr, 3)};
    TrevnOverlayPanel* panel = open_panel("Inspector", rows);
    come();
    const std::uint64_t set = panel->sent->set;
    const std::uint64_t laid_out = text_laid_out();
    for (int i = 0; i < 10; ++i) {
        // Copies of its texts: equal rows, not the same memory.
        const std::string owner = std::string("Cas") + "tile";
        std::vector<TrevnPanelRow> again = rows;
        again[0].value = owner.c_str();
        ASSERT_EQ(api.set_rows(panel, again.data(), static_cast<std::uint32_t>(again.size()),
                               sizeof(TrevnPanelRow)),
                  TREVN_OK);
        frame();
    }
    EXPECT_EQ(text_laid_out(), laid_out) << "the same rows were laid out again";
    EXPECT_EQ(panel->sent->set, set);
    const std::vector<TrevnPanelRow> other = {panel_row(T, "Owner", "Aragon and its many lands")};
    ASSERT_EQ(api.set_rows(panel, other.data(), 1, sizeof(TrevnPanelRow)), TREVN_OK);
    const WatchDrawnTexts watch;
    frame();
    EXPECT_NE(panel->sent->set, set);
    std::vector<std::string> texts;
    for (const DrawnText& text : drawn_in(window_of(panel->index))) texts.push_back(text.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Owner", "Aragon and its many lands"}));
}

TEST_F(PluginPanels, AColourSquareInItsColour) {
    open_panel("colours", {[] {
                   TrevnPanelRow row = panel_row(TREVN_PANEL_ROW_COLOUR, "orange", "hot");
                   row.colour = 0xFF8000;
                   return row;
               }()});
    come();
    frame();
    EXPECT_TRUE(trevn::test::ImGuiHarness::draws_colour(window_of(0), IM_COL32(255, 128, 0, 255)));
}

TEST_F(PluginPanels, AButtonPressRunsOnTheGamesMainThread) {
    const std::vector<TrevnPanelRow> rows = {
        panel_row(TREVN_PANEL_ROW_BUTTON, "Go##x", nullptr, 7)};
    // Without trevn-game the button draws and does nothing.
    open_panel("buttons", rows);
    come();
    click(button(0, "Go# #x"));
    EXPECT_TRUE(g_presses.empty());

    FakeGame game;
    state().game.store(&game.table);
    frame();
    click(button(0, "Go# #x"));
    EXPECT_TRUE(g_presses.empty()) << "not on the render thread";
    ASSERT_EQ(FakeGame::queued.size(), 1u);
    EXPECT_EQ(FakeGame::run_queued(), 1u);
    ASSERT_EQ(g_presses.size(), 1u);
    EXPECT_EQ(g_presses[0].user, this);
    EXPECT_EQ(g_presses[0].row_id, 7u);

    // A refused run frees the press at once; an accepted one holds it until it ran.
    TrevnOverlayPanel* panel = nullptr;
    {
        const std::lock_guard hold(state().panels.mutex);
        panel = &state().panels.panels.front();
    }
    const long before = live_allocations();
    FakeGame::queue_answer = 8;
    press_panel_button(*panel, 7);
    EXPECT_TRUE(FakeGame::queued.empty());
    EXPECT_EQ(live_allocations(), before);
    FakeGame::queue_answer = TREVN_OK;
    press_panel_button(*panel, 8);
    EXPECT_EQ(live_allocations(), before + 1);
    FakeGame::run_queued();
    EXPECT_EQ(live_allocations(), before);
    ASSERT_EQ(g_presses.size(), 2u);
    EXPECT_EQ(g_presses[1].row_id, 8u);
}

TEST_F(PluginPanels, TheListAndTheCloseButtonAreOneState) {
    TrevnOverlayPanel* panel = open_panel("Inspector", {panel_row(TREVN_PANEL_ROW_TEXT, "rows")});
    open_panel("Second", {panel_row(TREVN_PANEL_ROW_TEXT, "rows")});
    come();
    ASSERT_NE(window_of(0), nullptr);
    const ImVec2 where = window_of(0)->Pos;
    // Unchecked in the list: the window closes.
    click(trevn::test::find_item("#0/Inspector"));
    EXPECT_EQ(api.is_open(panel), 0);
    EXPECT_EQ(state().panels.open_count.load(), 1u);
    frame();
    EXPECT_EQ(window_of(0), nullptr);
    // Checked again: back where it was.
    click(trevn::test::find_item("#0/Inspector"));
    EXPECT_EQ(api.is_open(panel), 1);
    frame();
    ASSERT_NE(window_of(0), nullptr);
    EXPECT_EQ(window_of(0)->Pos.x, where.x);
    EXPECT_EQ(window_of(0)->Pos.y, where.y);
    // The window's own close button closes it, and the list follows: its checkbox opens it
    // again.
    click(button(0, "#CLOSE"));
    EXPECT_EQ(api.is_open(panel), 0);
    frame();
    EXPECT_EQ(window_of(0), nullptr);
    click(trevn::test::find_item("#0/Inspector"));
    EXPECT_EQ(api.is_open(panel), 1);
    EXPECT_EQ(state().panels.open_count.load(), 2u);
}

// The UI library empties the buffers of a window not drawn for a while (its id stack among
// them) and fills them again in the window's next Begin. A window shut for longer than that, or
// kept waiting while the frames paused for as long, opens again where it stood: nothing the
// overlay keeps of it lives in what the library empties.
TEST_F(PluginPanels, AWindowOpensAgainAfterTheLibraryEmptiedItsBuffers) {
    const float compaction = ImGui::GetIO().ConfigMemoryCompactTimer;
    ASSERT_GT(compaction, 0.0f);
    struct Case {
        const char* name;
        bool by_player;    // shut and ticked again in the list, or kept waiting while drawn
        bool pause_frame;  // the time passes in one frame (a pause of the game) or in many
    };
    const Case cases[] = {
        {"shut by the player, opened again after a minute of frames", true, false},
        {"shut by the player, opened again after a frame that took a minute", true, true},
        {"waiting to be drawn while a frame took a minute", false, true},
    };
    FakeControl loader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_state();
        reset_ui_host();
        TrevnOverlayPanel* panel =
            open_panel("Model reload", {panel_row(TREVN_PANEL_ROW_TEXT, "Watching", "3 mods")});
        open_panel("Inspector", {panel_row(TREVN_PANEL_ROW_TEXT, "Province", "Stockholm")});
        harness.frames(kHeldFrames + 1, [this] { draw(); });
        ImGuiWindow* window = window_of(panel->index);
        ASSERT_NE(window, nullptr);
        const ImVec2 where = window->Pos;
        const ImVec2 size = window->Size;
        if (c.by_player) {
            click(trevn::test::find_item(
                ("#" + std::to_string(panel->index) + "/Model reload").c_str()));
            ASSERT_EQ(api.is_open(panel), 0);
            // The frame of the click drew it still.
            frame();
        } else {
            // The start's windows wait for its notices, as when the game loads.
            state().control.store(&loader.table);
            ui_state().start_notices_posted = false;
            frame();
        }
        ImGuiIO& io = ImGui::GetIO();
        if (c.pause_frame) {
            io.DeltaTime = compaction + 1.0f;
            frame();
            io.DeltaTime = 1.0f / 60.0f;
        } else {
            harness.frames(static_cast<int>(60.0f * (compaction + 1.0f)), [this] { draw(); });
        }
        ASSERT_TRUE(window->MemoryCompacted) << "the library emptied the shut window's buffers";
        if (c.by_player) {
            click(trevn::test::find_item(
                ("#" + std::to_string(panel->index) + "/Model reload").c_str()));
            ASSERT_EQ(api.is_open(panel), 1);
        } else {
            ui_state().start_notices_posted = true;
        }
        harness.frames(3, [this] { draw(); });
        ASSERT_EQ(window_of(panel->index), window);
        EXPECT_EQ(window->Pos.x, where.x);
        EXPECT_EQ(window->Pos.y, where.y);
        EXPECT_EQ(window->Size.x, size.x);
        EXPECT_EQ(window->Size.y, size.y);
    }
}

TEST_F(PluginPanels, NoListWithoutPanels) {
    // The header's line ends after its own text until a plugin makes a panel.
    const auto header_end = [] { return ImGui::FindWindowByName("header")->DC.CursorMaxPos.x; };
    frame();
    const float alone = header_end();
    EXPECT_FLOAT_EQ(alone, ImGui::FindWindowByName("header")->DC.CursorStartPos.x +
                               ImGui::CalcTextSize("Trevn 1.0").x);
    TrevnOverlayPanel* panel = nullptr;
    ASSERT_EQ(api.create_panel("closed", &panel), TREVN_OK);
    frame();
    EXPECT_GT(header_end(), alone + ImGui::CalcTextSize("Panels:").x);
    EXPECT_NE(trevn::test::find_item("#0/closed"), nullptr);
}

}  // namespace
}  // namespace overlay::testing
