#pragma once
// The plugin panels of trevn-overlay.panel: each panel with copies of everything its plugin
// gave, the registry's mutex (which the frame holds while it draws them), how many are open,
// and whether a panel text needs Chinese, Japanese or Korean glyphs.
#include <imgui.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/common/panel_rows.h"
#include "trevn/trevn_overlay.h"

namespace overlay {

// A row as the overlay keeps it: the plugin's memory is never read after set_rows.
using PanelRow = trevn::kit::StoredPanelRow;

// A panel's rows as one set_rows gave them, never changed once made: the panel and the window
// that shows them share them, so that a window takes its panel's new rows without copying a
// text, and a plugin's next rows are compared with them outside the registry's mutex.
struct SentRows {
    std::vector<PanelRow> rows;
    // For each row, which set_rows gave its texts, counted across all panels: a row sent again
    // as it was at its place keeps its count, so that the frame lays out again only the rows
    // that changed.
    std::vector<std::uint64_t> sets;
    // Which set_rows gave the rows (0: none yet).
    std::uint64_t set = 0;
    // The characters of its texts and values beyond ASCII, each once: the frame asks for their
    // glyphs without reading a text.
    std::vector<ImWchar> characters;
};

// The rows of a panel before its first set_rows: none.
const std::shared_ptr<const SentRows>& no_rows();

}  // namespace overlay

// One panel; plugins hold its address. Panels live until the process ends.
struct TrevnOverlayPanel {
    std::uint32_t index = 0;  // in creation order, from 0
    std::string title;        // with its "##" defused
    // The plugin that made it, as the folder of the module whose code called create_panel:
    // with the title, it gives the window a place that does not depend on which plugin
    // happened to make its panel first.
    std::string owner;
    // When it was last opened, counted by the registry, and whether the player opened it in
    // the panel's list: such a window finds its place around the others and comes to the front.
    std::uint64_t opened = 0;
    bool by_player = false;
    // Its rows as its plugin last sent them (never null): the frame sees new rows by them.
    std::shared_ptr<const overlay::SentRows> sent = overlay::no_rows();
    bool open = false;
    TrevnPanelFn callback = nullptr;
    void* user = nullptr;
};

namespace overlay {

inline constexpr std::size_t kMaxPanels = TREVN_PANEL_MAX_PANELS;

struct PanelRegistry {
    std::mutex mutex;
    std::deque<TrevnOverlayPanel> panels;  // guarded by the mutex; addresses never move
    std::atomic<std::uint32_t> open_count{0};
    std::uint64_t openings = 0;  // guarded by the mutex

    // With the mutex held: the panel at that address, or null for an address that is not a
    // panel (never read through).
    TrevnOverlayPanel* find(const TrevnOverlayPanel* handle);
    // With the mutex held: opens or closes a known panel, keeping open_count in step;
    // `by_player` when the player did it in the panel's list.
    void set_open(TrevnOverlayPanel& panel, bool open, bool by_player = false);
    // Calls the panel's callback with the row id, outside the mutex; nothing for an unknown
    // panel or one without a callback.
    void invoke(const TrevnOverlayPanel* panel, std::uint64_t row_id);
    // No panels; for the tests.
    void reset();
};

// "##" of a plugin's text cannot act as the UI library's id separator: a space goes between
// every two adjacent '#'.
std::string defuse_imgui_ids(std::string_view text);

}  // namespace overlay
