#pragma once
// A plugin panel's rows laid out at a width before its window is drawn: the window learns its
// size in the frame its rows change, not a frame later, and is drawn at it from that frame on.
// Texts, labels, values, colour rows and buttons' labels wrap to the width.
//
// A panel may hold 1,024 rows of 4,096-byte texts, and its plugin may change them in every
// frame: breaking all of them into lines takes tens of milliseconds. So a layout is kept from
// frame to frame and brought up to date a bounded part at a time. In every frame it lays out
// the rows that changed where they decide what the window shows: those in its top window's
// height (the window's own height, and the height it is held to, end on them) and those in
// sight. The others follow in a round through the rows, as far as the frame's budget goes; until
// then each keeps the place it had (or, never laid out, a place from the length of its texts).
// A row laid out for its texts at the width is not laid out again.
#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "panel_registry.h"

namespace overlay {

// One row, or one label with its value, where it goes in the window's content (from the top
// left of the content) and its texts broken into lines.
struct LaidRow {
    std::size_t row = 0;  // in the panel's rows
    ImVec2 at;
    std::string text;  // its lines joined with '\n': a text, a label, a colour's text
    ImVec2 value_at;
    std::string value;    // the same for a value; empty for none
    float height = 0.0f;  // from its top to the bottom of its last line
    float right = 0.0f;   // where its widest line ends
    // Heights from its top at which the content may end without cutting a line in two: the
    // bottom of every line, ascending (a separator's top).
    std::vector<float> breaks;
};

// The columns of a table of labels with values: as wide as the widest label and value, or
// narrower and wrapped, or each value under its label.
struct Columns {
    float label = 0.0f;
    float value = 0.0f;
    bool stacked = false;

    friend bool operator==(const Columns&, const Columns&) = default;
};

// What a row's place in a layout was made from. `set` numbers a row's texts: a panel's rows
// come with one number per row that changes whenever that row's texts do.
struct RowState {
    static constexpr std::uint64_t kNever = UINT64_MAX;
    std::uint64_t set = kNever;  // the texts it was laid out for
    std::uint64_t shape = 0;     // the width and font it was laid out at (PanelLayout::shape)
    Columns columns;             // its table's it was laid out in, for a label with a value
    float value_y = 0.0f;        // its value's offset below its top
    // A label's and value's widths, and their widest pieces that no line break splits, which
    // the columns of its table follow; for the texts `measured` with the font `measured_font`.
    float label_width = 0.0f;
    float value_width = 0.0f;
    float label_piece = 0.0f;
    float value_piece = 0.0f;
    std::uint64_t measured = kNever;
    std::uint64_t measured_font = 0;
    // The columns of its table, as decided at the shape `table_shape` (0: none yet) after
    // `table_round` rounds of measuring.
    Columns table;
    std::uint64_t table_shape = 0;
    std::uint64_t table_round = 0;
    std::size_t table_first = 0;  // the table's rows [first, end) when decided
    std::size_t table_end = 0;
    bool table_whole = false;  // from all its rows measured
};

// Rows laid out at one width. Kept from frame to frame, it lays out only what changed: the rows
// are one `LaidRow` each, in their order, those not laid out for their present texts yet where
// they were last laid out (or estimated), so that the rows below them stand where they will.
struct PanelLayout {
    std::vector<LaidRow> rows;
    // Of the content. Its width is that of the last round through the rows that saw every row
    // laid out (every update while all rows fit the frame's budget): a window follows its rows'
    // width once a round, not at each row laid out on the way.
    ImVec2 size;

    // What it was laid out for, and how far it got: the one record of what changes a layout.
    std::uint64_t rows_set = RowState::kNever;  // which set_rows gave the rows
    float width = -1.0f;
    const ImFont* font = nullptr;
    float font_size = 0.0f;
    int glyphs = -1;               // the font's: a text's width changes when its glyphs come in
    std::uint64_t shape = 0;       // counts the changes of width and font
    std::uint64_t font_shape = 0;  // counts the changes of font
    std::vector<RowState> states;  // one per row
    // The round through the rows measuring labels and values, and how many it made: a table's
    // columns are decided from its rows measured so far where it first needs them, and again
    // at the end of each round.
    std::size_t measuring = 0;
    std::uint64_t measured_rounds = 0;
    std::size_t round = 0;         // the row the round through the rows laying out goes on at
    bool width_known = false;      // `size.x` is that of a round at this shape
    bool complete = false;         // every row laid out for its texts at this shape
    int incomplete_frame = -1000;  // the last frame that left rows to lay out
    // The frame in which it last took a part of a frame's budget (at most one a frame), the last
    // in which that part was a whole share (the layouts whose share is longest ago go first),
    // and the last in which it was counted among the layouts that want more.
    int share_frame = -1000;
    int served_frame = -1000;
    int wanting_frame = -1000;
    // The row at the top of the view when the rows were last drawn, where it stood then, and in
    // which frame.
    std::size_t view_row = 0;
    float view_row_top = 0.0f;
    int view_frame = -1000;
};

// What one frame spends on the rows that no window needs in that frame, in bytes of text laid
// out: shared by every layout in the frame, each taking an equal part of it among those that
// wanted more in the frame before, never less than the longest row costs. Where that leaves
// too few parts for all of them, they take turns: those whose last part is longest ago first,
// so that the turns move on in every frame, and none waits longer than a round of them.
inline constexpr std::size_t kLayoutBytesPerFrame = 128 * 1024;

struct LayoutBudget {
    int frame = -1000;
    std::size_t left = 0;
    std::size_t share = 0;  // of each layout whose turn it is in this frame
    // Whose turn it is: the layouts whose last whole share came before the frame `turn`, and
    // `ties` of those whose last came in it.
    int turn = 0;
    std::size_t ties = 0;
    // The frames the layouts that had rows left after their update last took a whole share in,
    // one each: this frame's, from which the next frame's turns are decided.
    std::vector<int> wanting;
};

// The rows at a content width, with the current font and style, every one laid out.
PanelLayout lay_out_rows(const std::vector<PanelRow>& rows, float width);

// Brings a layout kept from frame to frame up to `rows` at a content `width` with the current
// font and style. `sets` numbers each row's texts (one per row), `set` the rows (a new number
// whenever a row changes). Lays out, whatever they cost, the rows that start in the top `page`
// of the content, so that a window whose height ends there shows its own height from whole
// rows; then, in a round through the rows, as many more as the frame's `budget` gives it (one
// part a frame, however often it is brought up). Nothing when all of it is laid out for them
// already. True when the rows, the width or the font changed since it was last brought up.
bool update_layout(PanelLayout& layout, const std::vector<PanelRow>& rows,
                   const std::vector<std::uint64_t>& sets, std::uint64_t set, float width,
                   float page, LayoutBudget& budget);

// The laid rows that reach into the heights from `top` to `bottom` of the content, as the
// indices [first, end) of `layout.rows`: each row reaches down to where the next one begins.
std::pair<std::size_t, std::size_t> rows_reaching(const PanelLayout& layout, float top,
                                                  float bottom);

// The same, each of them laid out for its texts first (the rows below move with them): the rows
// in sight, drawn as laid out wherever the window is scrolled to. `rows` and `sets` as given to
// update_layout in this frame.
std::pair<std::size_t, std::size_t> lay_out_reaching(PanelLayout& layout,
                                                     const std::vector<PanelRow>& rows,
                                                     const std::vector<std::uint64_t>& sets,
                                                     float top, float bottom);

// The largest height at which the content may end on a whole line not above `height` (0 when
// none is): a content shown that high ends on a whole line. Exact within the top `page` that
// update_layout was given.
float whole_lines_height(const PanelLayout& layout, float height);

// Every height at which the content may end on a whole line, ascending.
std::vector<float> line_bottoms(const PanelLayout& layout);

// The reader's place: the row at the top of the view as drawn in this frame (`top`: the view's
// top in the content), and how far that row has moved down since, in a frame after it. While the
// rows are laid out over several frames, and in the frame after, the rows above the view move as
// they are laid out: the view moves with them, and the player reads on where they were. Otherwise
// (rows laid out in the frame they came) the view stays where it is, as it always did.
void note_view_top(PanelLayout& layout, float top);
float view_shift(const PanelLayout& layout);

// The bytes of text laid out or measured in the process so far: tests and the frame benchmark
// count a frame's work by it.
std::uint64_t& text_laid_out();

}  // namespace overlay
