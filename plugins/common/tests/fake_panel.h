#pragma once
// The overlay's panel service for the feature plugins' tests: trevn-overlay.panel version 1
// with the overlay's limits (64 panels, titles and texts of at most 4096 bytes, 1024 rows,
// strides of at least 32, colour rows at 36), keeping copies of what the plugin gives it.
// Offer `table` through the host; its size word may be set lower to test older overlays.
// Its slots may be called from any thread. One lives at a time.
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "plugins/common/panel_rows.h"
#include "trevn/trevn_overlay.h"

namespace trevn::kit::testing {

class FakePanelService {
public:
    FakePanelService();
    ~FakePanelService();
    FakePanelService(const FakePanelService&) = delete;
    FakePanelService& operator=(const FakePanelService&) = delete;

    TrevnOverlayPanelApi table{};
    // What language() answers (null is allowed).
    const char* language = "en";

    struct Panel {
        std::string title;
        std::vector<StoredPanelRow> rows;
        int set_rows_calls = 0;  // accepted calls
        bool open = false;
        TrevnPanelFn callback = nullptr;
        void* user = nullptr;
    };
    // Copies of the panels in creation order.
    std::vector<Panel> panels() const;
    // A copy of the first panel with that title; none when no panel has it.
    std::optional<Panel> find(const std::string& title) const;
    // The player presses a button row of the first panel with that title: its callback with
    // the id, on this thread, outside the service's lock. False when there is no such panel
    // or it has no callback.
    bool press(const std::string& title, uint64_t row_id) const;
    // The player closes or opens the first panel with that title in the overlay.
    void set_open_by_player(const std::string& title, bool open);

private:
    friend struct FakePanelSlots;
    // Needs lock_.
    Panel* known(TrevnOverlayPanel* handle);
    Panel* titled(const std::string& title);

    mutable std::mutex lock_;
    std::deque<Panel> panels_;  // a panel's address is its handle
};

}  // namespace trevn::kit::testing
