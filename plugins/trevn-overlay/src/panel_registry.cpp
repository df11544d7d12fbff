/*
 * Finds plugin panels by address, opens and closes them, and runs their callbacks. Callers of find
 * and set_open hold the mutex; invoke and reset lock it themselves, so calling either with it held
 * would deadlock.
 */
#include "panel_registry.h"

namespace overlay {

const std::shared_ptr<const SentRows>& no_rows() {
    static const std::shared_ptr<const SentRows> none = std::make_shared<const SentRows>();
    return none;
}

TrevnOverlayPanel* PanelRegistry::find(const TrevnOverlayPanel* handle) {
    if (handle == nullptr) return nullptr;
    for (TrevnOverlayPanel& panel : panels) {
        if (&panel == handle) return &panel;
    }
    return nullptr;
}

void PanelRegistry::set_open(TrevnOverlayPanel& panel, bool open, bool by_player) {
    // Opening an open panel again must not raise open_count twice or renew its place in the
    // opening order.
    if (panel.open == open) return;
    panel.open = open;
    if (open) {
        panel.opened = ++openings;
        panel.by_player = by_player;
        open_count.fetch_add(1, std::memory_order_acq_rel);
    } else {
        open_count.fetch_sub(1, std::memory_order_acq_rel);
    }
}

void PanelRegistry::invoke(const TrevnOverlayPanel* handle, std::uint64_t row_id) {
    TrevnPanelFn callback = nullptr;
    void* user = nullptr;
    {
        const std::lock_guard hold(mutex);
        const TrevnOverlayPanel* panel = find(handle);
        if (panel == nullptr) return;
        // Both are copied under one lock, so a callback is not paired with another's user pointer.
        callback = panel->callback;
        user = panel->user;
    }
    // Outside the mutex: the callback may call any slot of the service.
    if (callback != nullptr) callback(user, row_id);
}

void PanelRegistry::reset() {
    const std::lock_guard hold(mutex);
    panels.clear();
    // The panels were dropped without set_open, so their count is cleared here.
    open_count.store(0);
    openings = 0;
}

std::string defuse_imgui_ids(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Compares within the source, not `out`, so "###" becomes "# # #".
        if (i > 0 && text[i] == '#' && text[i - 1] == '#') out += ' ';
        out += text[i];
    }
    return out;
}

}  // namespace overlay
