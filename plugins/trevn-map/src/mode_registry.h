#pragma once
// The map modes of plugins: each borrows one of 13 game map-mode numbers that the game itself
// never shows, so that the game's own code gives it a button, a repaint and a tooltip line.
// Records are made by registration and never freed: plugins hold their addresses as handles,
// and the game's threads read them from the hooks until the process ends.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "trevn/trevn_map.h"
#include "trevn/trevn_overlay.h"

namespace trevn_map {

// The game numbers its map modes 0 to 84 (its colour function switches on 85 values).
inline constexpr int32_t kGameModeCount = 85;
// The numbers none of the game's four tabs lists, lent in this order.
inline constexpr std::array<int32_t, 13> kPool = {80, 81, 82, 83, 50, 57, 58,
                                                  59, 60, 66, 68, 71, 84};
inline constexpr uint32_t kUnpainted = TREVN_MAP_UNPAINTED;

// The colours of one mode, indexed by province id: 0x00RRGGBB, or kUnpainted. Held by a shared
// pointer, so that a painting in progress keeps the array it started with.
struct Colors {
    std::vector<uint32_t> values;
    // One entry per province of the session, every province from 1 on painted.
    bool complete = false;
};

struct LegendEntry {
    uint32_t colour = 0;
    std::string label;  // UTF-8
};

// A legend as the frame step takes it: the entries and the version they belong to.
struct LegendCopy {
    std::vector<LegendEntry> entries;
    uint64_t version = 0;
};

// One registered mode. The handle a plugin receives points at it; its first member is the id.
class ModeRecord {
public:
    // What registration gives; fixed for the life of the process.
    std::string id;                // "<plugin-id>.<name>"
    std::string label_game;        // the label in the game's text
    std::string label;             // the label as given (UTF-8): the legend window's title
    std::string description_game;  // empty when none was given
    std::string sprite;            // empty when none was given
    uint32_t tab = 4;              // 1 to 4
    int32_t number = 0;            // the game map-mode number borrowed
    TrevnMapTooltipFn tooltip = nullptr;
    void* user = nullptr;

    TrevnMapMode* handle() noexcept { return reinterpret_cast<TrevnMapMode*>(this); }
    static ModeRecord* of(TrevnMapMode* handle) noexcept {
        return reinterpret_cast<ModeRecord*>(handle);
    }

    // Colours, under the colour mutex. set_colours and clear_colours count the version up.
    std::shared_ptr<const Colors> colours() const;
    uint64_t colour_version() const;
    void set_colours(std::shared_ptr<const Colors> colours);
    void clear_colours();

    // The tooltip cache, under the tooltip mutex: one province's text in the game's text.
    // tooltip_text answers it for that province, an empty text for any other.
    std::string tooltip_text(int32_t province) const;
    void set_tooltip_text(int32_t province, std::string text);
    void reset_tooltip();

    // The legend, under the legend mutex. set_legend_entries counts the version up.
    void set_legend_entries(std::vector<LegendEntry> entries);
    LegendCopy legend_entries() const;
    uint64_t legend_version() const;

    // Used by the frame step alone, on the game's main thread.
    uint64_t painted_version = 0;         // the colour version the last repaint was asked for
    uint64_t drawn_version = 0;           // the legend version last turned into rows
    uint32_t rows_shown = 0;              // rows the legend window shows
    TrevnOverlayPanel* window = nullptr;  // the legend window, made at the first need

private:
    mutable std::mutex colour_mutex_;
    std::shared_ptr<const Colors> colours_;
    uint64_t colour_version_ = 0;

    mutable std::mutex tooltip_mutex_;
    int32_t tooltip_province_ = 0;  // no hovered province has id 0
    std::string tooltip_text_;

    mutable std::mutex legend_mutex_;
    std::vector<LegendEntry> legend_;
    uint64_t legend_version_ = 0;
};

// The outcome of a registration: the record, or the result and the reason of the refusal.
struct Registration {
    TrevnResult result = TREVN_OK;
    std::string reason;
    ModeRecord* record = nullptr;
};

class ModeRegistry {
public:
    ModeRegistry();
    ModeRegistry(const ModeRegistry&) = delete;
    ModeRegistry& operator=(const ModeRegistry&) = delete;

    // The checks of the record, then the registration under the list mutex: the record gets
    // the next number of the pool, its label and description converted to the game's text
    // (UTF-8 when `utf8`, else Windows-1252). Refusals answer 1, 12 or 9 with the reason.
    // Throws std::bad_alloc (nothing is registered then).
    Registration register_mode(const TrevnMapModeInfo& info, bool utf8);

    // The record that borrows a number; null for a number outside 0 to 84 or not lent. Takes
    // no lock: a slot is written once, before its handle is returned.
    ModeRecord* borrower(int32_t number) const noexcept {
        if (number < 0 || number >= kGameModeCount) return nullptr;
        return slots_[static_cast<size_t>(number)].load(std::memory_order_acquire);
    }
    // The record behind a handle, found among the 85 slots; null for anything else.
    ModeRecord* registered(const void* handle) const noexcept;

    // The numbers of the tab's modes in registration order, at most `max`; how many.
    size_t numbers_of_tab(uint32_t tab, int32_t* out, size_t max) const;
    // A copy of the list, in registration order.
    std::vector<ModeRecord*> records() const;

    // The session generation, counted up at every session end.
    uint64_t generation() const;
    // Gives the record the colours when the generation is still `generation`.
    bool store_colours(ModeRecord& record, std::shared_ptr<const Colors> colours,
                       uint64_t generation);
    // The pending show request: replaced when the generation is still `generation`; taken
    // (and cleared) by the frame step.
    void request_show(ModeRecord& record, uint64_t generation);
    ModeRecord* take_show_request();

    // The end of a session: the request dropped, the generation counted up; every record's
    // colours removed and its tooltip cache reset. Legends stay.
    void end_session();

private:
    mutable std::mutex list_mutex_;
    std::vector<std::unique_ptr<ModeRecord>> list_;  // reserved for the pool: never moves
    std::array<std::atomic<ModeRecord*>, kGameModeCount> slots_{};

    mutable std::mutex show_mutex_;
    ModeRecord* pending_ = nullptr;
    uint64_t generation_ = 0;
};

}  // namespace trevn_map
