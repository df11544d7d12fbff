#include "panel_service.h"

#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "core/formats/language.h"
#include "frame_steps.h"
#include "input_service.h"
#include "overlay_state.h"
#include "service_guard.h"
#include "ui/i18n/texts.h"

namespace overlay {
namespace {

// A plugin's text, measured within the bound; nothing when it is longer than the service
// takes.
std::optional<std::string_view> bounded_text(const char* text) {
    const std::size_t length = strnlen(text, kMaxPanelText + 1);
    if (length > kMaxPanelText) return std::nullopt;
    return std::string_view(text, length);
}

// A field of the row at `row`, read byte-wise: rows lie `stride` bytes apart, which need not
// keep the fields aligned.
template <class T>
T field_at(const unsigned char* row, std::size_t offset) {
    T value;
    std::memcpy(&value, row + offset, sizeof value);
    return value;
}

// The rows as the plugin gave them, checked and copied; false when any is invalid (a
// bad_alloc goes to the caller).
bool copy_rows(const void* rows, std::uint32_t count, std::uint32_t stride,
               std::vector<PanelRow>& copied, bool& cjk) {
    const auto* bytes = static_cast<const unsigned char*>(rows);
    copied.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const unsigned char* row = bytes + static_cast<std::size_t>(i) * stride;
        PanelRow out;
        out.kind =
            static_cast<std::int32_t>(field_at<std::uint32_t>(row, offsetof(TrevnPanelRow, kind)));
        if (out.kind < 1 || out.kind > 4) return false;
        out.id = field_at<std::uint64_t>(row, offsetof(TrevnPanelRow, id));
        if (out.kind == TREVN_PANEL_ROW_COLOUR) {
            if (stride < TREVN_PANEL_COLOUR_STRIDE) return false;
            out.colour = field_at<std::uint32_t>(row, offsetof(TrevnPanelRow, colour));
            if (out.colour > TREVN_PANEL_MAX_COLOUR) return false;
        }
        if (out.kind != TREVN_PANEL_ROW_SEPARATOR) {
            const auto* text = field_at<const char*>(row, offsetof(TrevnPanelRow, text));
            const auto* value = field_at<const char*>(row, offsetof(TrevnPanelRow, value));
            if (text == nullptr) return false;
            const std::optional<std::string_view> text_view = bounded_text(text);
            if (!text_view) return false;
            if (value != nullptr) {
                const std::optional<std::string_view> value_view = bounded_text(value);
                if (!value_view) return false;
                out.value.assign(*value_view);
                out.has_value = true;
            }
            out.text = out.kind == TREVN_PANEL_ROW_BUTTON ? defuse_imgui_ids(*text_view)
                                                          : std::string(*text_view);
            cjk = cjk || needs_cjk_glyphs(out.text) || needs_cjk_glyphs(out.value);
        }
        copied.push_back(std::move(out));
    }
    return true;
}

TrevnResult slot_create_panel(const char* title, TrevnOverlayPanel** out) {
    return guarded_entry([&] {
        if (title == nullptr || out == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
        const std::optional<std::string_view> text = bounded_text(title);
        if (!text || text->empty()) return TREVN_ERROR_INVALID_ARGUMENT;
        std::string defused = defuse_imgui_ids(*text);
        const bool cjk = needs_cjk_glyphs(defused);
        PanelRegistry& registry = state().panels;
        const std::lock_guard hold(registry.mutex);
        if (registry.panels.size() >= kMaxPanels) return TREVN_ERROR_OUT_OF_MEMORY;
        TrevnOverlayPanel& panel = registry.panels.emplace_back();
        panel.index = static_cast<std::uint32_t>(registry.panels.size() - 1);
        panel.title = std::move(defused);
        if (cjk) registry.needs_cjk.store(true);
        *out = &panel;
        return TREVN_OK;
    });
}

TrevnResult slot_set_rows(TrevnOverlayPanel* panel, const void* rows, std::uint32_t count,
                          std::uint32_t stride) {
    return guarded_entry([&] {
        if (panel == nullptr || stride < TREVN_PANEL_MIN_STRIDE ||
            (count != 0 && (rows == nullptr || count > kMaxPanelRows))) {
            return TREVN_ERROR_INVALID_ARGUMENT;
        }
        // Copied before the mutex is taken: the frame draws under it.
        std::vector<PanelRow> copied;
        bool cjk = false;
        if (!copy_rows(rows, count, stride, copied, cjk)) return TREVN_ERROR_INVALID_ARGUMENT;
        PanelRegistry& registry = state().panels;
        const std::lock_guard hold(registry.mutex);
        TrevnOverlayPanel* known = registry.find(panel);
        if (known == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
        known->rows.swap(copied);
        if (cjk) registry.needs_cjk.store(true);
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
