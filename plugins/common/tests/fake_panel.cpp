/*
 * Plays the overlay's panel service in memory, so that code calling its function table can be
 * tested without an overlay. The table's functions carry no object of their own, so they reach the
 * service through one global pointer that the constructor sets and the destructor clears. Panels
 * are kept in the service, and a panel's address is the handle its caller gets. Tests look panels
 * up by title and act as the player, while lock_ guards the panels against calls from other
 * threads.
 */
#include "plugins/common/tests/fake_panel.h"

#include <cassert>
#include <new>

namespace trevn::kit::testing {
namespace {

// The one live service, or null between services; the slots assert that it is set.
FakePanelService* g_panel_service = nullptr;

}  // namespace

struct FakePanelSlots {
    static FakePanelService& service() {
        assert(g_panel_service != nullptr);
        return *g_panel_service;
    }
    static TrevnResult create_panel(const char* title, TrevnOverlayPanel** out) {
        if (out == nullptr || check_panel_title(title) != TREVN_OK) {
            return TREVN_ERROR_INVALID_ARGUMENT;
        }
        FakePanelService& fake = service();
        std::lock_guard hold(fake.lock_);
        if (fake.panels_.size() >= TREVN_PANEL_MAX_PANELS) return TREVN_ERROR_OUT_OF_MEMORY;
        // The handle given out below is this element's address, so panels_ must not move its
        // elements when it grows, and a panel must stay in it as long as its handle is used.
        fake.panels_.push_back({});
        fake.panels_.back().title = title;
        *out = reinterpret_cast<TrevnOverlayPanel*>(&fake.panels_.back());
        return TREVN_OK;
    }
    static TrevnResult set_rows(TrevnOverlayPanel* handle, const void* rows, uint32_t count,
                                uint32_t stride) {
        std::vector<StoredPanelRow> copies;
        try {
            // Checked and copied outside the lock, as the overlay does.
            const TrevnResult result = copy_panel_rows(rows, count, stride, true, copies);
            if (result != TREVN_OK) return result;
        } catch (const std::bad_alloc&) {
            // Running out of memory while copying becomes a result code, and the panel keeps its
            // former rows.
            return TREVN_ERROR_OUT_OF_MEMORY;
        }
        std::lock_guard hold(service().lock_);
        FakePanelService::Panel* panel = service().known(handle);
        if (panel == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
        panel->rows = std::move(copies);
        // Counts only the calls that were taken: a refused one returns before this.
        ++panel->set_rows_calls;
        return TREVN_OK;
    }
    static TrevnResult set_callback(TrevnOverlayPanel* handle, TrevnPanelFn callback, void* user) {
        std::lock_guard hold(service().lock_);
        FakePanelService::Panel* panel = service().known(handle);
        if (panel == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
        // Both change under one lock, so press never pairs a new callback with an old user
        // pointer.
        panel->callback = callback;
        panel->user = user;
        return TREVN_OK;
    }
    static TrevnResult set_open(TrevnOverlayPanel* handle, int open) {
        std::lock_guard hold(service().lock_);
        FakePanelService::Panel* panel = service().known(handle);
        if (panel == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
        panel->open = open != 0;
        return TREVN_OK;
    }
    static int is_open(TrevnOverlayPanel* handle) {
        std::lock_guard hold(service().lock_);
        const FakePanelService::Panel* panel = service().known(handle);
        // An unknown handle reads as closed, as this slot has no error to return.
        return panel != nullptr && panel->open ? 1 : 0;
    }
    static const char* language() { return service().language; }
};

// Only one service may live at a time, as a second would take over the calls meant for the first.
// The size covers the whole table, so has_slot finds each slot set here.
FakePanelService::FakePanelService() {
    assert(g_panel_service == nullptr);
    g_panel_service = this;
    table.size = sizeof table;
    table.create_panel = &FakePanelSlots::create_panel;
    table.set_rows = &FakePanelSlots::set_rows;
    table.set_callback = &FakePanelSlots::set_callback;
    table.set_open = &FakePanelSlots::set_open;
    table.is_open = &FakePanelSlots::is_open;
    table.language = &FakePanelSlots::language;
}

// Code under test must have stopped calling the table by now; afterwards a new service can be
// made.
FakePanelService::~FakePanelService() {
    g_panel_service = nullptr;
}

// A handle is known when it is the address of one of the panels: a stray pointer is refused,
// never used.
FakePanelService::Panel* FakePanelService::known(TrevnOverlayPanel* handle) {
    // Compares addresses without reading through the handle. It takes no lock itself: the slots
    // call it with lock_ held.
    for (Panel& panel : panels_) {
        if (reinterpret_cast<TrevnOverlayPanel*>(&panel) == handle) return &panel;
    }
    return nullptr;
}

// The first panel with the title, found with lock_ already held by the caller. Titles need not be
// unique, so a later panel of the same title is not reached this way.
FakePanelService::Panel* FakePanelService::titled(const std::string& title) {
    for (Panel& panel : panels_) {
        if (panel.title == title) return &panel;
    }
    return nullptr;
}

// Hands out copies, so a test can examine them without the lock while the panels change.
std::vector<FakePanelService::Panel> FakePanelService::panels() const {
    std::lock_guard hold(lock_);
    return {panels_.begin(), panels_.end()};
}

std::optional<FakePanelService::Panel> FakePanelService::find(const std::string& title) const {
    std::lock_guard hold(lock_);
    const Panel* panel = const_cast<FakePanelService*>(this)->titled(title);
    if (panel == nullptr) return std::nullopt;
    return *panel;
}

// Acts as a press on a row: false without such a panel or without a callback. The row id is passed
// on unchecked, so a test can also send one that no row has.
bool FakePanelService::press(const std::string& title, uint64_t row_id) const {
    TrevnPanelFn callback = nullptr;
    void* user = nullptr;
    {
        std::lock_guard hold(lock_);
        const Panel* panel = const_cast<FakePanelService*>(this)->titled(title);
        if (panel == nullptr || panel->callback == nullptr) return false;
        callback = panel->callback;
        user = panel->user;
    }
    // Called with lock_ released, as the callback may well call set_rows or set_open, which take
    // it.
    callback(user, row_id);
    return true;
}

// Changes the state as is_open will report it, without calling the callback; an unknown title is
// ignored.
void FakePanelService::set_open_by_player(const std::string& title, bool open) {
    std::lock_guard hold(lock_);
    if (Panel* panel = titled(title)) panel->open = open;
}

}  // namespace trevn::kit::testing
