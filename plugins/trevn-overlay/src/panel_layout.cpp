#include "panel_layout.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <string_view>

#include "ui/widgets.h"

namespace overlay {
namespace {

// A text broken into lines at a width by the shared line breaking, as trevn::ui::wrapped_text
// breaks it, and the size the library draws it at.
struct Lines {
    std::string joined;
    ImVec2 size;
    int count = 0;
};

Lines break_lines(std::string_view text, float width) {
    const float fs = ImGui::GetFontSize();
    Lines lines;
    lines.joined = trevn::ui::broken_lines(text, std::max(fs, width), ImGui::GetFont(), fs);
    lines.count = 1 + static_cast<int>(std::count(lines.joined.begin(), lines.joined.end(), '\n'));
    const char* begin = lines.joined.data();
    lines.size = ImGui::CalcTextSize(begin, begin + lines.joined.size());
    lines.size.y = static_cast<float>(lines.count) * fs;
    return lines;
}

float text_width(std::string_view text) {
    return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
}

// The widest piece of a text that the shared line breaking keeps whole: a column as wide
// breaks the text only where its language allows.
float widest_piece(std::string_view text) {
    return trevn::ui::widest_piece(text, ImGui::GetFont(), ImGui::GetFontSize());
}

bool is_value_row(const PanelRow& row) {
    return row.kind == TREVN_PANEL_ROW_TEXT && row.has_value;
}

// What laying out or measuring a row costs a frame's budget: its texts, and a little for the
// row itself, so that rows without text count too.
constexpr std::size_t kRowCost = 64;

std::size_t cost_of(const PanelRow& row) {
    return kRowCost + row.text.size() + (row.has_value ? row.value.size() : 0);
}

// The most one row costs: a text and a value of the longest.
constexpr std::size_t kMostRowCost = kRowCost + 2 * std::size_t{TREVN_PANEL_MAX_TEXT};

void add_line_breaks(std::vector<float>& breaks, float top, int count) {
    const float fs = ImGui::GetFontSize();
    for (int i = 1; i <= count; ++i) breaks.push_back(top + static_cast<float>(i) * fs);
}

// The columns of a table whose widest label and value are that wide, and whose widest pieces
// no line break splits are: the labels as wide as the widest of them, the values beside them.
// Where both do not fit the width, the labels take at most a part of it and both wrap in their
// columns; where even their widest pieces do not fit side by side, each value goes under its
// label, indented.
Columns columns_at(float labels, float values, float label_words, float value_words, float width) {
    const float fs = ImGui::GetFontSize();
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    Columns columns;
    columns.stacked = labels + gap + values > width && label_words + gap + value_words > width;
    columns.label = labels;
    columns.value = values;
    if (columns.stacked) {
        columns.label = width;
        columns.value = std::max(width - fs, fs);
    } else if (labels + gap + values > width) {
        const float room = width - gap;
        columns.label = std::clamp(std::min(labels, std::max(0.4f * room, room - values)),
                                   label_words, room - value_words);
        // Never narrower than the widest value word by a rounding of the subtraction.
        columns.value = std::max(room - columns.label, value_words);
    }
    return columns;
}

// One row laid out on its own: `at.x`, `value_at.x`, its texts, height, right end and line
// bottoms (from its top); its value's offset below its top in `value_y`.
LaidRow lay_out_row(const PanelRow& row, const Columns& columns, float width, float& value_y) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float fs = ImGui::GetFontSize();
    LaidRow laid;
    value_y = 0.0f;
    switch (row.kind) {
        case TREVN_PANEL_ROW_SEPARATOR:
            // The library draws the line at the cursor and lays out nothing but the spacing.
            laid.breaks.push_back(0.0f);
            return laid;
        case TREVN_PANEL_ROW_BUTTON: {
            // A button's label wraps inside its frame like any text; a button is cut nowhere
            // but under it.
            const Lines lines = break_lines(row.text, width - 2.0f * style.FramePadding.x);
            laid.text = lines.joined;
            laid.right = lines.size.x + 2.0f * style.FramePadding.x;
            laid.height = lines.size.y + 2.0f * style.FramePadding.y;
            laid.breaks.push_back(laid.height);
            return laid;
        }
        case TREVN_PANEL_ROW_COLOUR: {
            // A square in the row's colour, its text beside it and the value after: on one line
            // where they fit, else the text wrapped beside the square and the value under it.
            const float x = fs + style.ItemSpacing.x;
            const float room = width - x;
            const float text = text_width(row.text);
            const float value = row.has_value ? text_width(row.value) : 0.0f;
            laid.at.x = x;
            laid.height = fs;
            laid.right = x + text;
            const bool one_line = row.text.find('\n') == std::string::npos &&
                                  row.value.find('\n') == std::string::npos;
            if (one_line && text + (row.has_value ? style.ItemSpacing.x + value : 0.0f) <= room) {
                laid.text = row.text;
                if (row.has_value) {
                    laid.value = row.value;
                    laid.value_at.x = x + text + style.ItemSpacing.x;
                    laid.right = laid.value_at.x + value;
                }
                laid.breaks.push_back(fs);
                return laid;
            }
            const Lines lines = break_lines(row.text, room);
            laid.text = lines.joined;
            add_line_breaks(laid.breaks, 0.0f, lines.count);
            laid.height = lines.size.y;
            laid.right = x + lines.size.x;
            if (row.has_value) {
                const Lines values = break_lines(row.value, room);
                laid.value = values.joined;
                laid.value_at.x = x;
                value_y = laid.height;
                add_line_breaks(laid.breaks, laid.height, values.count);
                laid.height += values.size.y;
                laid.right = std::max(laid.right, x + values.size.x);
            }
            return laid;
        }
        default:
            break;
    }
    if (!row.has_value) {
        const Lines lines = break_lines(row.text, width);
        laid.text = lines.joined;
        laid.right = lines.size.x;
        laid.height = lines.size.y;
        add_line_breaks(laid.breaks, 0.0f, lines.count);
        return laid;
    }
    const Lines label = break_lines(row.text, columns.label);
    const Lines value = break_lines(row.value, columns.value);
    laid.text = label.joined;
    laid.value = value.joined;
    if (columns.stacked) {
        laid.value_at.x = fs;
        value_y = label.size.y;
        laid.right = std::max(label.size.x, fs + value.size.x);
        add_line_breaks(laid.breaks, 0.0f, label.count + value.count);
        laid.height = label.size.y + value.size.y;
    } else {
        laid.value_at.x = columns.label + ImGui::GetStyle().ItemSpacing.x;
        laid.right = laid.value_at.x + value.size.x;
        add_line_breaks(laid.breaks, 0.0f, std::max(label.count, value.count));
        laid.height = std::max(label.size.y, value.size.y);
    }
    return laid;
}

// The height of a row never laid out, from the length of its texts: about half the font size
// a byte, the lines they would take at the width.
float estimated_height(const PanelRow& row, float width) {
    if (row.kind == TREVN_PANEL_ROW_SEPARATOR) return 0.0f;
    const float fs = ImGui::GetFontSize();
    const float bytes_a_line = std::max(1.0f, width / (0.5f * fs));
    const std::size_t bytes = row.text.size() + (row.has_value ? row.value.size() : 0);
    const float lines = std::max(1.0f, std::ceil(static_cast<float>(bytes) / bytes_a_line));
    const float frame =
        row.kind == TREVN_PANEL_ROW_BUTTON ? 2.0f * ImGui::GetStyle().FramePadding.y : 0.0f;
    return lines * fs + frame;
}

// The rows of the table a label with a value is in, as [first, end).
std::pair<std::size_t, std::size_t> table_of(const std::vector<PanelRow>& rows, std::size_t i) {
    std::size_t first = i;
    while (first > 0 && is_value_row(rows[first - 1])) --first;
    std::size_t end = i;
    while (end < rows.size() && is_value_row(rows[end])) ++end;
    return {first, end};
}

// A layout and the rows it is brought up to in this frame.
class Rows {
public:
    Rows(PanelLayout& layout, const std::vector<PanelRow>& rows,
         const std::vector<std::uint64_t>& sets)
        : layout_(layout), rows_(rows), sets_(sets) {}

    std::size_t count() const { return rows_.size(); }

    // Laid out for its texts, at the layout's width and font, in its table's columns.
    bool exact(std::size_t i) const {
        const RowState& state = layout_.states[i];
        return state.set == set(i) && state.shape == layout_.shape &&
               (!is_value_row(rows_[i]) || (has_table(i) && state.columns == state.table));
    }

    // A label with a value whose table's columns are decided at this shape; from all its rows
    // measured (each at least once with this font), or only from some (where it was needed).
    bool has_table(std::size_t i) const { return layout_.states[i].table_shape == layout_.shape; }
    bool has_whole_table(std::size_t i) const {
        return has_table(i) && layout_.states[i].table_whole;
    }

    // Lays the row out; what it cost.
    std::size_t lay_out(std::size_t i) {
        RowState& state = layout_.states[i];
        const float top = layout_.rows[i].at.y;
        layout_.rows[i] = lay_out_row(rows_[i], state.table, layout_.width, state.value_y);
        layout_.rows[i].row = i;
        place(i, top);
        state.set = set(i);
        state.shape = layout_.shape;
        state.columns = state.table;
        return spent(rows_[i]);
    }

    bool measured(std::size_t i) const {
        const RowState& state = layout_.states[i];
        return state.measured == set(i) && state.measured_font == layout_.font_shape;
    }

    // A label's and its value's widths and widest pieces, for its table's columns; what it
    // cost.
    std::size_t measure(std::size_t i) {
        RowState& state = layout_.states[i];
        const PanelRow& row = rows_[i];
        state.label_width = text_width(row.text);
        state.value_width = text_width(row.value);
        state.label_piece = widest_piece(row.text);
        state.value_piece = widest_piece(row.value);
        state.measured = set(i);
        state.measured_font = layout_.font_shape;
        return spent(row);
    }

    // Decides the columns of the table of rows [first, end) from its rows as last measured
    // with this font, where none is decided at this shape or a round of measuring ended since;
    // none while no row of it is measured.
    void decide_table(std::size_t first, std::size_t end) {
        const RowState& head = layout_.states[first];
        // A table whose rows came apart or together since is another table.
        bool decided = head.table_shape == layout_.shape &&
                       head.table_round == layout_.measured_rounds && head.table_first == first &&
                       head.table_end == end;
        float labels = 0.0f;
        float values = 0.0f;
        float label_words = 0.0f;
        float value_words = 0.0f;
        bool any = false;
        bool all = true;
        for (std::size_t i = first; i < end; ++i) {
            const RowState& state = layout_.states[i];
            decided = decided && state.table_first == first && state.table_end == end &&
                      state.table_shape == head.table_shape && state.table == head.table;
            all = all && state.measured_font == layout_.font_shape;
            if (state.measured_font != layout_.font_shape) continue;
            any = true;
            labels = std::max(labels, state.label_width);
            values = std::max(values, state.value_width);
            label_words = std::max(label_words, state.label_piece);
            value_words = std::max(value_words, state.value_piece);
        }
        if (decided) return;
        const Columns columns = columns_at(labels, values, label_words, value_words, layout_.width);
        for (std::size_t i = first; i < end; ++i) {
            RowState& state = layout_.states[i];
            state.table = columns;
            state.table_shape = any ? layout_.shape : 0;
            state.table_round = layout_.measured_rounds;
            state.table_first = first;
            state.table_end = end;
            state.table_whole = all;
        }
    }

    void decide_tables() {
        for (std::size_t first = 0; first < count();) {
            if (!is_value_row(rows_[first])) {
                ++first;
                continue;
            }
            const std::size_t end = table_of(rows_, first).second;
            decide_table(first, end);
            first = end;
        }
    }

    // Before a label with a value is laid out where it is needed: where its table has no
    // columns yet, its rows that start above `bottom` are measured and the columns decided.
    void need_table(std::size_t i, float bottom) {
        if (has_table(i)) return;
        const auto [first, end] = table_of(rows_, i);
        for (std::size_t j = i; j < end && (j == i || layout_.rows[j].at.y < bottom); ++j) {
            if (!measured(j)) measure(j);
        }
        decide_table(first, end);
    }

    // The rows from `first` on stand each below the one before; a row never laid out takes
    // the height its texts would. The content's height follows.
    void stack(std::size_t first) {
        float y = first > 0 && first <= count() ? below(first - 1) : 0.0f;
        for (std::size_t i = first; i < count(); ++i) {
            if (layout_.states[i].set == RowState::kNever) {
                layout_.rows[i].height = estimated_height(rows_[i], layout_.width);
            }
            place(i, y);
            y = below(i);
        }
        layout_.size.y = std::max(0.0f, y - ImGui::GetStyle().ItemSpacing.y);
    }

    // Lays out the rows from `first` on that start above `bottom`, each where the one before
    // it ends now, and moves the rows below them; the first row that starts at `bottom` or
    // below.
    std::size_t lay_out_down_to(std::size_t first, float bottom) {
        bool moved = false;
        std::size_t i = first;
        for (; i < count(); ++i) {
            if (moved) place(i, below(i - 1));
            if (layout_.rows[i].at.y >= bottom) break;
            if (is_value_row(rows_[i])) need_table(i, bottom);
            if (exact(i)) continue;
            lay_out(i);
            moved = true;
        }
        if (moved) stack(i);
        return i;
    }

    // The widest right end of the rows, those laid out for their texts only, or all.
    float widest(bool laid_only) const {
        float widest = 0.0f;
        for (std::size_t i = 0; i < count(); ++i) {
            if (!laid_only || exact(i)) widest = std::max(widest, layout_.rows[i].right);
        }
        return widest;
    }

    bool all_exact() const {
        for (std::size_t i = 0; i < count(); ++i) {
            if (!exact(i)) return false;
        }
        return true;
    }

private:
    std::uint64_t set(std::size_t i) const { return i < sets_.size() ? sets_[i] : 0; }

    // Where the row after it begins.
    float below(std::size_t i) const {
        const LaidRow& laid = layout_.rows[i];
        return laid.at.y + (laid.height + ImGui::GetStyle().ItemSpacing.y);
    }

    void place(std::size_t i, float top) {
        LaidRow& laid = layout_.rows[i];
        laid.at.y = top;
        laid.value_at.y = top + layout_.states[i].value_y;
    }

    static std::size_t spent(const PanelRow& row) {
        const std::size_t cost = cost_of(row);
        text_laid_out() += cost - kRowCost;
        return cost;
    }

    PanelLayout& layout_;
    const std::vector<PanelRow>& rows_;
    const std::vector<std::uint64_t>& sets_;
};

// A new frame's budget: the layouts that wanted more in the frame before each take an equal part
// of it, as many of them as it gives a part no smaller than the longest row costs, so that each
// makes its way; those whose last whole part is longest ago, where they are more.
void begin_frame(LayoutBudget& budget, int frame) {
    std::vector<int>& waited = budget.wanting;
    const std::size_t parts =
        std::clamp<std::size_t>(waited.size(), 1, kLayoutBytesPerFrame / kMostRowCost);
    budget.frame = frame;
    budget.left = kLayoutBytesPerFrame;
    budget.share = kLayoutBytesPerFrame / parts;
    budget.turn = INT_MAX;
    budget.ties = 0;
    if (waited.size() > parts) {
        const auto nth = waited.begin() + static_cast<std::ptrdiff_t>(parts - 1);
        std::nth_element(waited.begin(), nth, waited.end());
        budget.turn = *nth;
        const auto before = std::count_if(waited.begin(), waited.end(),
                                          [&](int served) { return served < budget.turn; });
        budget.ties = parts - static_cast<std::size_t>(before);
    }
    waited.clear();
}

// The part of this frame's budget a layout may spend: none when it took one in this frame
// already or it is not its turn, else its share of what is left.
std::size_t share_of(LayoutBudget& budget, PanelLayout& layout) {
    const int frame = ImGui::GetFrameCount();
    if (budget.frame != frame) begin_frame(budget, frame);
    if (layout.share_frame == frame) return 0;
    if (layout.served_frame > budget.turn) return 0;
    if (layout.served_frame == budget.turn) {
        if (budget.ties == 0) return 0;
        --budget.ties;
    }
    layout.share_frame = frame;
    const std::size_t part = std::min(budget.left, budget.share);
    // A part cut short by the layouts before it is no turn: it goes first in the next frame.
    if (part == budget.share) layout.served_frame = frame;
    return part;
}

// Notes what a layout is brought up to: its rows (by their set), the width and the current
// font. True when any of them changed since it was last brought up.
bool note_inputs(PanelLayout& layout, std::uint64_t set, float width) {
    ImFont* font = ImGui::GetFont();
    const float fs = ImGui::GetFontSize();
    const bool new_font =
        layout.font != font || layout.font_size != fs || layout.glyphs != font->Glyphs.Size;
    if (new_font) {
        layout.font = font;
        layout.font_size = fs;
        layout.glyphs = font->Glyphs.Size;
        ++layout.font_shape;
    }
    const bool new_shape = new_font || layout.width != width;
    if (new_shape) {
        layout.width = width;
        ++layout.shape;
        layout.width_known = false;
    }
    const bool new_rows = layout.rows_set != set;
    layout.rows_set = set;
    return new_shape || new_rows;
}

// update_layout with `allowance` bytes to spend beyond the rows of the top `page`, for what
// note_inputs noted; what it spent of them.
std::size_t bring_up_to_date(PanelLayout& layout, const std::vector<PanelRow>& rows,
                             const std::vector<std::uint64_t>& sets, float page,
                             std::size_t allowance) {
    const std::size_t count = rows.size();
    if (layout.rows.size() != count || layout.states.size() != count) {
        layout.rows.resize(count);
        layout.states.resize(count);
        for (std::size_t i = 0; i < count; ++i) layout.rows[i].row = i;
    }
    if (layout.round >= count) layout.round = 0;
    if (layout.measuring >= count) layout.measuring = 0;
    Rows laid(layout, rows, sets);
    // Where the rows stand now, rows changed or added since taking the heights they had.
    laid.stack(0);
    std::size_t spent = 0;
    const auto affords = [&](std::size_t i) { return spent + cost_of(rows[i]) <= allowance; };
    // A table's columns follow all its labels and values: they are measured first, in a round
    // of their own, as far as the budget goes. At its end the tables' columns are decided anew.
    for (std::size_t walked = 0; walked < count; ++walked) {
        const std::size_t i = layout.measuring;
        if (is_value_row(rows[i]) && !laid.measured(i)) {
            if (!affords(i)) break;
            spent += laid.measure(i);
        }
        if (++layout.measuring == count) {
            layout.measuring = 0;
            ++layout.measured_rounds;
        }
    }
    laid.decide_tables();
    // The rows that start in the top page, whatever they cost.
    laid.lay_out_down_to(0, page);
    // Then the round through the rows goes on as far as the budget goes (a label with a value
    // waits for its table's columns from all its rows measured). Where it comes to the end,
    // every row was laid out since it began: their width is the content's.
    bool round_done = false;
    for (std::size_t walked = 0; walked < count; ++walked) {
        const std::size_t i = layout.round;
        if (!laid.exact(i) && (!is_value_row(rows[i]) || laid.has_whole_table(i))) {
            if (!affords(i)) break;
            spent += laid.lay_out(i);
        }
        if (++layout.round == count) {
            layout.round = 0;
            round_done = true;
        }
    }
    laid.stack(0);
    layout.complete = laid.all_exact();
    // Rows that change later begin a new round at the top.
    if (layout.complete) layout.round = 0;
    if (layout.complete || round_done) {
        layout.size.x = laid.widest(false);
        layout.width_known = true;
    } else if (!layout.width_known) {
        // Until a round has seen every row: the rows laid out so far.
        layout.size.x = laid.widest(true);
        layout.width_known = true;
    }
    if (!layout.complete) layout.incomplete_frame = ImGui::GetFrameCount();
    return spent;
}

}  // namespace

PanelLayout lay_out_rows(const std::vector<PanelRow>& rows, float width) {
    PanelLayout layout;
    const std::vector<std::uint64_t> sets(rows.size(), 1);
    note_inputs(layout, 1, width);
    bring_up_to_date(layout, rows, sets, FLT_MAX, SIZE_MAX);
    return layout;
}

bool update_layout(PanelLayout& layout, const std::vector<PanelRow>& rows,
                   const std::vector<std::uint64_t>& sets, std::uint64_t set, float width,
                   float page, LayoutBudget& budget) {
    const bool changed = note_inputs(layout, set, width);
    if (!changed && layout.complete) return false;
    const std::size_t share = share_of(budget, layout);
    budget.left -= std::min(budget.left, bring_up_to_date(layout, rows, sets, page, share));
    if (!layout.complete && layout.wanting_frame != budget.frame) {
        layout.wanting_frame = budget.frame;
        budget.wanting.push_back(layout.served_frame);
    }
    return changed;
}

std::pair<std::size_t, std::size_t> rows_reaching(const PanelLayout& layout, float top,
                                                  float bottom) {
    const std::vector<LaidRow>& rows = layout.rows;
    const auto begins_above = [](const LaidRow& row, float y) { return row.at.y < y; };
    const auto below = [](float y, const LaidRow& row) { return y < row.at.y; };
    // The last row that begins at or above the top, and any that begin at the same height.
    auto first = std::upper_bound(rows.begin(), rows.end(), top, below);
    if (first != rows.begin()) {
        first = std::lower_bound(rows.begin(), first, (first - 1)->at.y, begins_above);
    }
    const auto end = std::lower_bound(first, rows.end(), bottom, begins_above);
    return {static_cast<std::size_t>(first - rows.begin()),
            static_cast<std::size_t>(end - rows.begin())};
}

std::pair<std::size_t, std::size_t> lay_out_reaching(PanelLayout& layout,
                                                     const std::vector<PanelRow>& rows,
                                                     const std::vector<std::uint64_t>& sets,
                                                     float top, float bottom) {
    const auto [first, end] = rows_reaching(layout, top, bottom);
    if (layout.rows.size() != rows.size() || layout.states.size() != rows.size()) {
        return {first, end};
    }
    // A row laid out anew grows or shrinks: the rows below move, and others come into sight.
    Rows laid(layout, rows, sets);
    return {first, laid.lay_out_down_to(first, bottom)};
}

float whole_lines_height(const PanelLayout& layout, float height) {
    const std::vector<LaidRow>& rows = layout.rows;
    const auto below = [](float y, const LaidRow& row) { return y < row.at.y; };
    // From the last row that begins at or above the height upwards, the first line bottom
    // that is not below it.
    for (auto row = std::upper_bound(rows.begin(), rows.end(), height, below);
         row != rows.begin();) {
        --row;
        for (auto b = row->breaks.rbegin(); b != row->breaks.rend(); ++b) {
            if (row->at.y + *b <= height) return row->at.y + *b;
        }
    }
    return 0.0f;
}

std::vector<float> line_bottoms(const PanelLayout& layout) {
    std::vector<float> bottoms;
    for (const LaidRow& row : layout.rows) {
        for (const float b : row.breaks) bottoms.push_back(row.at.y + b);
    }
    return bottoms;
}

void note_view_top(PanelLayout& layout, float top) {
    const std::size_t first = rows_reaching(layout, top, top).first;
    if (first >= layout.rows.size()) return;
    layout.view_row = first;
    layout.view_row_top = layout.rows[first].at.y;
    layout.view_frame = ImGui::GetFrameCount();
}

float view_shift(const PanelLayout& layout) {
    const int frame = ImGui::GetFrameCount();
    if (layout.view_frame != frame - 1 || layout.incomplete_frame < frame - 1) return 0.0f;
    if (layout.view_row >= layout.rows.size()) return 0.0f;
    return layout.rows[layout.view_row].at.y - layout.view_row_top;
}

std::uint64_t& text_laid_out() {
    static std::uint64_t bytes = 0;
    return bytes;
}

}  // namespace overlay
