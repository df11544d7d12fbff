#include "panel_layout.h"

#include <imgui_internal.h>

#include <algorithm>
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

class Layout {
public:
    explicit Layout(float width) : width_(width) {}

    void separator(std::size_t row) {
        // The library draws the line at the cursor and lays out nothing but the spacing.
        place(row, ImVec2(0.0f, y_), std::string(), ImVec2(0.0f, 0.0f));
        layout_.breaks.push_back(y_);
        next(0.0f);
    }

    // A button's label wraps inside its frame like any text; a button is cut nowhere but
    // under it.
    void button(std::size_t row, const std::string& text) {
        const ImGuiStyle& style = ImGui::GetStyle();
        const Lines lines = break_lines(text, width_ - 2.0f * style.FramePadding.x);
        const ImVec2 size(lines.size.x + 2.0f * style.FramePadding.x,
                          lines.size.y + 2.0f * style.FramePadding.y);
        place(row, ImVec2(0.0f, y_), lines.joined, size);
        layout_.breaks.push_back(y_ + size.y);
        next(size.y);
    }

    // A square in the row's colour, its text beside it and the value after: on one line where
    // they fit, else the text wrapped beside the square and the value under it.
    void colour(std::size_t row, const PanelRow& data) {
        const ImGuiStyle& style = ImGui::GetStyle();
        const float fs = ImGui::GetFontSize();
        const float x = fs + style.ItemSpacing.x;
        const float room = width_ - x;
        const float text = text_width(data.text);
        const float value = data.has_value ? text_width(data.value) : 0.0f;
        LaidRow laid;
        laid.row = row;
        laid.at = ImVec2(x, y_);
        float height = fs;
        float right = x + text;
        const bool one_line = data.text.find('\n') == std::string::npos &&
                              data.value.find('\n') == std::string::npos;
        if (one_line && text + (data.has_value ? style.ItemSpacing.x + value : 0.0f) <= room) {
            laid.text = data.text;
            if (data.has_value) {
                laid.value = data.value;
                laid.value_at = ImVec2(x + text + style.ItemSpacing.x, y_);
                right = laid.value_at.x + value;
            }
            layout_.breaks.push_back(y_ + fs);
        } else {
            const Lines lines = break_lines(data.text, room);
            laid.text = lines.joined;
            line_breaks(y_, lines.count);
            height = lines.size.y;
            right = x + lines.size.x;
            if (data.has_value) {
                const Lines values = break_lines(data.value, room);
                laid.value = values.joined;
                laid.value_at = ImVec2(x, y_ + height);
                line_breaks(y_ + height, values.count);
                height += values.size.y;
                right = std::max(right, x + values.size.x);
            }
        }
        layout_.size.x = std::max(layout_.size.x, right);
        layout_.rows.push_back(laid);
        next(height);
    }

    void text(std::size_t row, const std::string& text) {
        const Lines lines = break_lines(text, width_);
        place(row, ImVec2(0.0f, y_), lines.joined, lines.size);
        line_breaks(y_, lines.count);
        next(lines.size.y);
    }

    // Labels with values as a table of two columns: the labels as wide as the widest of them,
    // the values beside them. Where both do not fit the width, the labels take at most a part of
    // it and both wrap in their columns; where even their widest words do not fit side by side,
    // each value goes under its label, indented.
    std::size_t values(const std::vector<PanelRow>& rows, std::size_t first) {
        std::size_t end = first;
        float labels = 0.0f;
        float values = 0.0f;
        float label_words = 0.0f;
        float value_words = 0.0f;
        for (; end < rows.size() && is_value_row(rows[end]); ++end) {
            labels = std::max(labels, text_width(rows[end].text));
            values = std::max(values, text_width(rows[end].value));
            label_words = std::max(label_words, widest_piece(rows[end].text));
            value_words = std::max(value_words, widest_piece(rows[end].value));
        }
        const float fs = ImGui::GetFontSize();
        const float gap = ImGui::GetStyle().ItemSpacing.x;
        const bool stacked = labels + gap + values > width_ && label_words + gap + value_words > width_;
        float label_width = labels;
        float value_width = values;
        if (stacked) {
            label_width = width_;
            value_width = std::max(width_ - fs, fs);
        } else if (labels + gap + values > width_) {
            const float room = width_ - gap;
            label_width = std::clamp(std::min(labels, std::max(0.4f * room, room - values)),
                                     label_words, room - value_words);
            // Never narrower than the widest value word by a rounding of the subtraction.
            value_width = std::max(room - label_width, value_words);
        }
        for (std::size_t i = first; i < end; ++i) {
            const Lines label = break_lines(rows[i].text, label_width);
            const Lines value = break_lines(rows[i].value, value_width);
            LaidRow laid;
            laid.row = i;
            laid.at = ImVec2(0.0f, y_);
            laid.text = label.joined;
            laid.value = value.joined;
            if (stacked) {
                laid.value_at = ImVec2(fs, y_ + label.size.y);
                layout_.size.x = std::max({layout_.size.x, label.size.x, fs + value.size.x});
                line_breaks(y_, label.count + value.count);
                next(label.size.y + value.size.y);
            } else {
                laid.value_at = ImVec2(label_width + gap, y_);
                layout_.size.x = std::max(layout_.size.x, laid.value_at.x + value.size.x);
                line_breaks(y_, std::max(label.count, value.count));
                next(std::max(label.size.y, value.size.y));
            }
            layout_.rows.push_back(laid);
        }
        return end;
    }

    PanelLayout finish() {
        layout_.size.y = std::max(0.0f, y_ - ImGui::GetStyle().ItemSpacing.y);
        return std::move(layout_);
    }

private:
    void place(std::size_t row, ImVec2 at, const std::string& text, ImVec2 size) {
        LaidRow laid;
        laid.row = row;
        laid.at = at;
        laid.text = text;
        layout_.rows.push_back(laid);
        layout_.size.x = std::max(layout_.size.x, at.x + size.x);
    }

    void line_breaks(float top, int count) {
        const float fs = ImGui::GetFontSize();
        for (int i = 1; i <= count; ++i) layout_.breaks.push_back(top + static_cast<float>(i) * fs);
    }

    void next(float height) { y_ += height + ImGui::GetStyle().ItemSpacing.y; }

    float width_;
    float y_ = 0.0f;
    PanelLayout layout_;
};

}  // namespace

PanelLayout lay_out_rows(const std::vector<PanelRow>& rows, float width) {
    Layout layout(width);
    for (std::size_t i = 0; i < rows.size();) {
        const PanelRow& row = rows[i];
        std::size_t next = i + 1;
        switch (row.kind) {
            case TREVN_PANEL_ROW_SEPARATOR:
                layout.separator(i);
                break;
            case TREVN_PANEL_ROW_BUTTON:
                layout.button(i, row.text);
                break;
            case TREVN_PANEL_ROW_COLOUR:
                layout.colour(i, row);
                break;
            default:
                if (row.has_value) {
                    next = layout.values(rows, i);
                } else {
                    layout.text(i, row.text);
                }
                break;
        }
        i = next;
    }
    return layout.finish();
}

float whole_lines_height(const PanelLayout& layout, float height) {
    const auto above = std::upper_bound(layout.breaks.begin(), layout.breaks.end(), height);
    return above == layout.breaks.begin() ? 0.0f : *(above - 1);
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

}  // namespace overlay
