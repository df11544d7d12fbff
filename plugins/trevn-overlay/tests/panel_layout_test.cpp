// A plugin panel's rows laid out before its window is drawn: at any width every line of every
// text, label, value and button label fits its column (only a word wider than the whole width
// is cut, where it overflows), and the content may end only under a whole line.
#include "panel_layout.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/tests/imgui_harness.h"

namespace overlay::testing {
namespace {

// The harness makes its context current only when none is; the overlay's stays for the tests
// after these.
struct NoCurrentContext {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    NoCurrentContext() { ImGui::SetCurrentContext(nullptr); }
    ~NoCurrentContext() { ImGui::SetCurrentContext(previous); }
};

PanelRow row_of(std::uint32_t kind, const char* text, const char* value = nullptr) {
    PanelRow row;
    row.kind = kind;
    row.text = text != nullptr ? text : "";
    row.has_value = value != nullptr;
    row.value = value != nullptr ? value : "";
    return row;
}

// The rows of the standard plugins' windows in short: an intro, labels with values (one an
// identifier with no break in it, one in Japanese), a separator, labels with values in Korean
// (a date with its particle), a colour row with its value, a button.
std::vector<PanelRow> feature_rows() {
    const std::uint32_t T = TREVN_PANEL_ROW_TEXT;
    return {row_of(T, "Reads when the window opens, when the date changes and on Refresh."),
            row_of(T, "Date", "1445.2.24"),
            row_of(T, "reformation_started", "set on 1444.11.10"),
            row_of(T, "\xE7\x8A\xB6\xE6\x85\x8B",
                   "\xE8\xA8\x88\xE6\xB8\xAC\xE3\x81\x97\xE3\x81\xA6\xE3\x81\x84\xE3\x81\xBE"
                   "\xE3\x81\x9B\xE3\x82\x93"),
            row_of(TREVN_PANEL_ROW_SEPARATOR, nullptr),
            row_of(T, "날짜", "1445.2.24"),
            row_of(T, "소유국이자 내 국가", "1444.11.10에 설정"),
            row_of(TREVN_PANEL_ROW_COLOUR, "Sweden and the countries it holds", "12 provinces"),
            row_of(TREVN_PANEL_ROW_BUTTON, "v With a file and line: 1 message, 16 times, 1 new")};
}

TEST(PanelLayout, EveryLineFitsItsColumnAtAnyWidth) {
    NoCurrentContext keep;
    trevn::test::ImGuiHarness harness{1280.0f, 800.0f};
    const std::vector<PanelRow> rows = feature_rows();
    const ImGuiStyle& style = ImGui::GetStyle();
    for (const float width : {680.0f, 320.0f, 220.0f, 140.0f, 110.0f}) {
        SCOPED_TRACE(width);
        harness.frame([&] {
            const PanelLayout layout = lay_out_rows(rows, width);
            EXPECT_LE(layout.size.x, width + 0.5f);
            const std::vector<float> breaks = line_bottoms(layout);
            ASSERT_FALSE(breaks.empty());
            EXPECT_TRUE(std::is_sorted(breaks.begin(), breaks.end()));
            EXPECT_FLOAT_EQ(breaks.back(), layout.size.y);
            for (const LaidRow& laid : layout.rows) {
                const PanelRow& row = rows[laid.row];
                // Every line of the row's texts ends inside the content's width, a button's
                // inside its frame.
                const float padding = row.kind == TREVN_PANEL_ROW_BUTTON ? style.FramePadding.x : 0.0f;
                for (const auto& [text, x] : {std::pair{laid.text, laid.at.x + padding},
                                              std::pair{laid.value, laid.value_at.x}}) {
                    std::size_t start = 0;
                    while (start <= text.size() && !text.empty()) {
                        const std::size_t end = std::min(text.find('\n', start), text.size());
                        const std::string line = text.substr(start, end - start);
                        EXPECT_LE(x + ImGui::CalcTextSize(line.c_str()).x + padding, width + 0.5f)
                            << line;
                        start = end + 1;
                    }
                }
                // A label and its value side by side do not overlap.
                if (row.has_value && row.kind == TREVN_PANEL_ROW_TEXT &&
                    laid.value_at.y == laid.at.y) {
                    std::size_t start = 0;
                    float widest = 0.0f;
                    while (start <= laid.text.size()) {
                        const std::size_t end =
                            std::min(laid.text.find('\n', start), laid.text.size());
                        widest = std::max(
                            widest, ImGui::CalcTextSize(laid.text.substr(start, end - start).c_str()).x);
                        start = end + 1;
                    }
                    EXPECT_LT(laid.at.x + widest, laid.value_at.x) << laid.text;
                }
            }
            // The identifier keeps its word whole: at widths where it does not fit beside its
            // value, the value goes under it. Korean breaks only at its blanks, so its label and
            // value do too, the date with its particle whole.
            const auto at_blanks = [](std::string laid) {
                std::replace(laid.begin(), laid.end(), '\n', ' ');
                return laid;
            };
            for (const LaidRow& laid : layout.rows) {
                const PanelRow& row = rows[laid.row];
                if (row.text == "reformation_started" && width >= 140.0f) {
                    EXPECT_EQ(laid.text, "reformation_started") << "the label broke in a word";
                }
                if (row.value.starts_with("1444.11.10")) {
                    EXPECT_EQ(at_blanks(laid.text), row.text) << "the label broke in a word";
                    EXPECT_EQ(at_blanks(laid.value), row.value) << "the value broke in a word";
                }
            }
        });
    }
}

// Held shorter, a window's content ends at the bottom of a whole line.
TEST(PanelLayout, AShorterContentEndsOnAWholeLine) {
    NoCurrentContext keep;
    trevn::test::ImGuiHarness harness{1280.0f, 800.0f};
    harness.frame([] {
        const PanelLayout layout = lay_out_rows(feature_rows(), 220.0f);
        const std::vector<float> breaks = line_bottoms(layout);
        const float line = ImGui::GetFontSize();
        EXPECT_FLOAT_EQ(whole_lines_height(layout, layout.size.y + 50.0f), layout.size.y);
        EXPECT_FLOAT_EQ(whole_lines_height(layout, 0.5f * line), 0.0f);
        for (const float room : {2.5f * line, 4.2f * line, 0.6f * layout.size.y}) {
            const float height = whole_lines_height(layout, room);
            EXPECT_LE(height, room);
            EXPECT_NE(std::find(breaks.begin(), breaks.end(), height), breaks.end());
            // No whole line more would fit.
            const auto next = std::upper_bound(breaks.begin(), breaks.end(), height);
            if (next != breaks.end()) {
                EXPECT_GT(*next, room);
            }
        }
    });
}

// Layouts kept from frame to frame share one budget a frame: whatever they hold, a frame lays out
// no more than the budget of rows no window needs (none here: no top page), and every layout
// comes through, also many at once with rows that each cost more than an equal part. Each takes
// at most one part in a frame, however often it is asked for (a window's layout is asked for its
// height and then drawn), and no layout waits longer for its turn than a round of the turns its
// rows need, wherever it comes among the layouts.
TEST(PanelLayout, LayoutsShareAFramesBudgetAndEachComesThrough) {
    NoCurrentContext keep;
    trevn::test::ImGuiHarness harness{1280.0f, 800.0f};
    struct Case {
        const char* name;
        int layouts;
        int rows;
        std::size_t label;  // bytes
        std::size_t value;  // bytes; 0: a text without a value
        bool every_other_empty = false;  // the layouts at odd places hold no rows
        int asked = 1;                   // times the first layout is asked for in each frame
    };
    const Case cases[] = {
        {"one layout of 1,000 texts", 1, 1000, 4000, 0},
        {"three layouts of labels with values", 3, 300, 200, 4000},
        {"twenty layouts of the longest labels with values", 20, 40, 4096, 4096},
        // Those that want more all came after one that wants none: one in two of those made.
        {"sixteen layouts wanting among sixteen done", 32, 40, 4096, 4096, true},
        {"three layouts, the first asked for twice in each frame", 3, 100, 4000, 0, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PanelRow> rows;
        for (int i = 0; i < c.rows; ++i) {
            PanelRow row;
            row.kind = TREVN_PANEL_ROW_TEXT;
            row.text = std::string(c.label - 8, 'a') + " " + std::to_string(1000000 + i);
            row.has_value = c.value > 0;
            if (row.has_value) row.value = std::string(c.value - 8, 'b') + " " + std::to_string(i);
            rows.push_back(row);
        }
        const std::vector<PanelRow> none;
        const std::vector<std::uint64_t> sets(rows.size(), 7);
        std::vector<PanelLayout> layouts(static_cast<std::size_t>(c.layouts));
        const auto rows_of = [&](std::size_t i) -> const std::vector<PanelRow>& {
            return c.every_other_empty && i % 2 == 0 ? none : rows;
        };
        const auto wanting =
            static_cast<std::size_t>(c.every_other_empty ? c.layouts / 2 : c.layouts);
        LayoutBudget budget;
        // Each row measured (labels with values) and laid out, rows the longest for a layout's
        // part of the budget, a part unspent.
        const std::size_t bytes = (c.label + c.value) * rows.size() * wanting;
        const int enough = static_cast<int>(6 * bytes / kLayoutBytesPerFrame) + 10;
        // A row costs its texts and a little for itself: the frames a round of turns takes, each
        // layout wanting a part no smaller than a row.
        const std::size_t row_cost = c.label + c.value + 256;
        const int round = static_cast<int>((wanting * row_cost + kLayoutBytesPerFrame - 1) /
                                           kLayoutBytesPerFrame);
        std::vector<int> last_turn(layouts.size(), 0);
        std::size_t wanted = 0;  // layouts with rows left after the frame before
        int frames = 0;
        bool all = false;
        for (; frames < enough && !all; ++frames) {
            harness.frame([&] {
                const std::uint64_t before = text_laid_out();
                all = true;
                std::size_t left = 0;
                for (std::size_t i = 0; i < layouts.size(); ++i) {
                    const std::uint64_t mine = text_laid_out();
                    for (int k = 0; k < (i == 0 ? c.asked : 1); ++k) {
                        update_layout(layouts[i], rows_of(i), sets, 7,
                                      300.0f + static_cast<float>(i), 0.0f, budget);
                    }
                    const std::uint64_t laid = text_laid_out() - mine;
                    if (laid > 0) last_turn[i] = frames;
                    // An equal part each, where the budget holds one for every layout wanting.
                    if (wanted * row_cost <= kLayoutBytesPerFrame) {
                        EXPECT_LE(laid, kLayoutBytesPerFrame / std::max<std::size_t>(1, wanted))
                            << "layout " << i << " in frame " << frames;
                    }
                    if (!layouts[i].complete) {
                        ++left;
                        EXPECT_LE(frames - last_turn[i], round + 1)
                            << "layout " << i << " laid out nothing since frame " << last_turn[i];
                    }
                    all = all && layouts[i].complete;
                }
                wanted = left;
                EXPECT_LE(text_laid_out() - before, kLayoutBytesPerFrame) << "in frame " << frames;
            });
        }
        EXPECT_TRUE(all) << "not all laid out in " << enough << " frames";
        for (std::size_t i = 0; i < layouts.size(); ++i) {
            SCOPED_TRACE(i);
            // As the rows laid out at once.
            harness.frame([&] {
                const PanelLayout whole = lay_out_rows(rows_of(i), 300.0f + static_cast<float>(i));
                EXPECT_EQ(layouts[i].size.x, whole.size.x);
                EXPECT_EQ(layouts[i].size.y, whole.size.y);
                ASSERT_EQ(layouts[i].rows.size(), whole.rows.size());
                if (whole.rows.empty()) return;
                EXPECT_EQ(layouts[i].rows.back().text, whole.rows.back().text);
                EXPECT_EQ(layouts[i].rows.back().at.y, whole.rows.back().at.y);
            });
        }
    }
}

}  // namespace
}  // namespace overlay::testing
