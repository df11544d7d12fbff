#include "panel_service.h"

#include <string>
#include <utility>
#include <vector>

#include "core/formats/language.h"
#include "frame_steps.h"
#include "input_service.h"
#include "overlay_state.h"
#include "service_guard.h"
#include "ui/i18n/texts.h"

namespace overlay {
namespace {

// The rows as the plugin gave them, checked and copied by the service's rules; button
// labels defused.
TrevnResult copy_rows(const void* rows, std::uint32_t count, std::uint32_t stride,
                      std::vector<PanelRow>& copied) {
    const TrevnResult checked = trevn::kit::copy_panel_rows(rows, count, stride, true, copied);
    if (checked != TREVN_OK) return checked;
    for (PanelRow& row : copied) {
        if (row.kind == TREVN_PANEL_ROW_BUTTON) row.text = defuse_imgui_ids(row.text);
    }
    return TREVN_OK;
}

TrevnResult slot_create_panel(const char* title, TrevnOverlayPanel** out) {
    return guarded_entry([&] {
        if (out == nullptr || trevn::kit::check_panel_title(title) != TREVN_OK) {
            return TREVN_ERROR_INVALID_ARGUMENT;
        }
        std::string defused = defuse_imgui_ids(title);
        PanelRegistry& registry = state().panels;
        const std::lock_guard hold(registry.mutex);
        if (registry.panels.size() >= kMaxPanels) return TREVN_ERROR_OUT_OF_MEMORY;
        TrevnOverlayPanel& panel = registry.panels.emplace_back();
        panel.index = static_cast<std::uint32_t>(registry.panels.size() - 1);
        panel.title = std::move(defused);
        *out = &panel;
        return TREVN_OK;
    });
}

TrevnResult slot_set_rows(TrevnOverlayPanel* panel, const void* rows, std::uint32_t count,
                          std::uint32_t stride) {
    return guarded_entry([&] {
        if (panel == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
        // Copied before the mutex is taken: the frame draws under it.
        std::vector<PanelRow> copied;
        const TrevnResult checked = copy_rows(rows, count, stride, copied);
        if (checked != TREVN_OK) return checked;
        PanelRegistry& registry = state().panels;
        const std::lock_guard hold(registry.mutex);
        TrevnOverlayPanel* known = registry.find(panel);
        if (known == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
        known->rows.swap(copied);
        return TREVN_OK;
    });
}

TrevnResult slot_set_callback(TrevnOverlayPanel* panel, TrevnPanelFn callback, void* user) {
    return guarded_entry([&] {
        PanelRegistry& registry = state().panels;
        const std::lock_guard hold(registry.mutex);
        TrevnOverlayPanel* known = registry.find(panel);
        if (known == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
        known->callback = callback;
        known->user = user;
        return TREVN_OK;
    });
}

TrevnResult slot_set_open(TrevnOverlayPanel* panel, int open) {
    return guarded_entry([&] {
        PanelRegistry& registry = state().panels;
        TrevnResult result = TREVN_ERROR_INVALID_ARGUMENT;
        {
            const std::lock_guard hold(registry.mutex);
            if (TrevnOverlayPanel* known = registry.find(panel)) {
                registry.set_open(*known, open != 0);
                result = TREVN_OK;
            }
        }
        state().dirty.set();
        return result;
    });
}

int slot_is_open(TrevnOverlayPanel* panel) {
    try {
        PanelRegistry& registry = state().panels;
        const std::lock_guard hold(registry.mutex);
        const TrevnOverlayPanel* known = registry.find(panel);
        return known != nullptr && known->open ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

const char* slot_language() {
    return trevn::i18n::language_code(trevn::i18n::current_language());
}

constexpr TrevnOverlayPanelApi kPanelApi = {
    sizeof(TrevnOverlayPanelApi),
    slot_create_panel,
    slot_set_rows,
    slot_set_callback,
    slot_set_open,
    slot_is_open,
    slot_language,
};

}  // namespace

const TrevnOverlayPanelApi& panel_api() {
    return kPanelApi;
}

void register_services(const trevn::Host& host) {
    host.register_service(TREVN_OVERLAY_PANEL_SERVICE, TREVN_OVERLAY_PANEL_VERSION, &kPanelApi);
    host.register_service(TREVN_OVERLAY_INPUT_SERVICE, TREVN_OVERLAY_INPUT_VERSION, &input_api());
}

}  // namespace overlay
