#include "panel_service.h"

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/base/text.h"
#include "core/formats/language.h"
#include "frame_steps.h"
#include "input_service.h"
#include "overlay_state.h"
#include "service_guard.h"
#include "ui/glyph_requests.h"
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

// The folder of the module holding `code`: a plugin's own folder, named by its id for the
// plugins of trevn/plugins. Empty when the address is in no module.
std::string module_folder_of(const void* code) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(code), &module)) {
        return {};
    }
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
    const std::filesystem::path folder = std::filesystem::path(path).parent_path().filename();
    return trevn::utf8_from_wide(folder.wstring());
}

TrevnResult slot_create_panel(const char* title, TrevnOverlayPanel** out) {
    // The caller's code: the plugin that owns the panel.
    const void* caller = __builtin_return_address(0);
    return guarded_entry([&] {
        if (out == nullptr || trevn::kit::check_panel_title(title) != TREVN_OK) {
            return TREVN_ERROR_INVALID_ARGUMENT;
        }
        std::string defused = defuse_imgui_ids(title);
        std::string owner = module_folder_of(caller);
        PanelRegistry& registry = state().panels;
        const std::lock_guard hold(registry.mutex);
        if (registry.panels.size() >= kMaxPanels) return TREVN_ERROR_OUT_OF_MEMORY;
        TrevnOverlayPanel& panel = registry.panels.emplace_back();
        panel.index = static_cast<std::uint32_t>(registry.panels.size() - 1);
        panel.title = std::move(defused);
        panel.owner = std::move(owner);
        *out = &panel;
        return TREVN_OK;
    });
}

// The set_rows calls that changed a panel's rows, counted for the process, not the panel, so
// that no two sets of rows share a count.
std::atomic<std::uint64_t> g_row_sets{0};

// The characters of the rows' texts and values beyond ASCII, each once.
std::vector<ImWchar> characters_of(const std::vector<PanelRow>& rows) {
    trevn::ui::TextCharacters characters;
    for (const PanelRow& row : rows) {
        trevn::ui::gather_characters(characters, row.text);
        if (row.has_value) trevn::ui::gather_characters(characters, row.value);
    }
    return std::move(characters.found);
}

TrevnResult slot_set_rows(TrevnOverlayPanel* panel, const void* rows, std::uint32_t count,
                          std::uint32_t stride) {
    return guarded_entry([&] {
        if (panel == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
        // Copied, compared and read before the mutex is taken: the frame draws under it.
        std::vector<PanelRow> copied;
        const TrevnResult checked = copy_rows(rows, count, stride, copied);
        if (checked != TREVN_OK) return checked;
        PanelRegistry& registry = state().panels;
        std::shared_ptr<const SentRows> before;
        {
            const std::lock_guard hold(registry.mutex);
            const TrevnOverlayPanel* known = registry.find(panel);
            if (known == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
            before = known->sent;
        }
        // Plugins may send their rows every frame: the same rows again are no change, and the
        // frame does no work for them (no glyph look-up, no layout, no new places). A row sent
        // again as it was keeps its count: the frame does not lay it out again. 0: changed.
        std::vector<std::uint64_t> sets(copied.size(), 0);
        bool same = before->rows.size() == copied.size();
        for (std::size_t i = 0; i < copied.size(); ++i) {
            if (i < before->rows.size() && before->rows[i] == copied[i]) {
                sets[i] = before->sets[i];
            } else {
                same = false;
            }
        }
        if (same) return TREVN_OK;
        auto sent = std::make_shared<SentRows>();
        sent->set = g_row_sets.fetch_add(1) + 1;
        for (std::uint64_t& set : sets) {
            if (set == 0) set = sent->set;
        }
        // Here, on the plugin's thread, where the texts are read anyway: the frames that ask
        // for their glyphs read none of them.
        sent->characters = characters_of(copied);
        sent->rows = std::move(copied);
        sent->sets = std::move(sets);
        {
            const std::lock_guard hold(registry.mutex);
            TrevnOverlayPanel* known = registry.find(panel);
            if (known == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
            // The rows replaced go with `before`, after the mutex, unless a window shows them.
            before = std::exchange(known->sent, std::move(sent));
        }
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
