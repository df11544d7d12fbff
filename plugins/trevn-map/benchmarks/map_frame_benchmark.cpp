// Microseconds that trevn-map adds to the game's frame: one repaint of a full map (4941
// provinces, EU4's count) in a plugin mode, with complete colours and with a political pass
// under them; a call of a hooked function for one of the game's own modes; the tooltip hook
// for a hovered province; the tooltip pull with a plugin's callback; and the frame step while
// a plugin mode is shown and nothing changes. The game's own functions are empty, so the
// figures are the plugin's cost alone. Not a test: run it by hand under Wine.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "frame_step.h"
#include "map_hooks.h"
#include "map_state.h"
#include "modes_service.h"
#include "plugins/common/benchmarks/stopwatch.h"
#include "plugins/common/game_string.h"
#include "sdk/host_state.h"

namespace {

using trevn::kit::microseconds_each;

using namespace trevn_map;

constexpr int32_t kProvinces = 4941;
constexpr size_t kRecord = 0x2E10;

void no_log(TrevnPlugin*, TrevnLogLevel, const char*) {}
TrevnResult no_publish(TrevnPlugin*, const char*, const void*) {
    return TREVN_OK;
}

void game_map_color(uint8_t*, uint32_t, int32_t) {}
void* game_label(void* out, int32_t, uint8_t) {
    return out;
}
void game_tooltip(void*, uint8_t, const void*, void*) {}
void* game_append(void* text, const char*, uint64_t) {
    return text;
}
void game_dirty(void*, int32_t) {}

size_t plugin_tooltip(void*, TrevnMapMode*, int32_t province, char* buffer, size_t size) {
    return static_cast<size_t>(std::snprintf(buffer, size, "Rivers of province %d: 3", province));
}

}  // namespace

int main() {
    static TrevnGameInfo game_info{sizeof(TrevnGameInfo), nullptr, nullptr, 0, nullptr};
    static TrevnHost host{};
    host.size = sizeof host;
    host.api_version = TREVN_HOST_API_VERSION;
    host.version = "1.27.0";
    host.game = &game_info;
    host.log = &no_log;
    host.publish = &no_publish;
    trevn::keep_host(&host, reinterpret_cast<TrevnPlugin*>(0x1000));

    // The game: root, session showing map mode 80, the map and its provinces.
    std::vector<uint8_t> provinces(static_cast<size_t>(kProvinces) * kRecord);
    for (int32_t id = 0; id < kProvinces; ++id) {
        std::memcpy(provinces.data() + id * kRecord + 0x20, &id, sizeof id);
    }
    std::vector<uint8_t> map(0x700), session(0x100), root(0x2000);
    const uintptr_t range[2] = {reinterpret_cast<uintptr_t>(provinces.data()),
                                reinterpret_cast<uintptr_t>(provinces.data() + provinces.size())};
    std::memcpy(map.data() + 0x6F0, range, sizeof range);
    const uintptr_t session_address = reinterpret_cast<uintptr_t>(session.data());
    std::memcpy(root.data() + 0x1E00, &session_address, sizeof session_address);
    const int32_t shown_number = 80;
    std::memcpy(session.data() + 0x24, &shown_number, sizeof shown_number);
    const uintptr_t root_global = reinterpret_cast<uintptr_t>(root.data());
    const uintptr_t map_global = reinterpret_cast<uintptr_t>(map.data());

    MapState& state = map_state();
    state.places.root_pointer = reinterpret_cast<uintptr_t>(&root_global);
    state.places.map_mode_offset = 0x24;
    state.places.map_pointer = reinterpret_cast<uintptr_t>(&map_global);
    state.places.text_append = &game_append;
    state.places.set_map_mode_dirty = &game_dirty;
    state.map_color_hook.original = reinterpret_cast<void*>(&game_map_color);
    state.label_hook.original = reinterpret_cast<void*>(&game_label);
    state.tooltip_hook.original = reinterpret_cast<void*>(&game_tooltip);

    TrevnMapModeInfo info{};
    info.size = sizeof info;
    info.id = "bench.rivers";
    info.label = "Rivers";
    info.tooltip = &plugin_tooltip;
    TrevnMapMode* mode = nullptr;
    if (register_mode(&info, &mode) != TREVN_OK) return 1;
    ModeRecord* record = ModeRecord::of(mode);
    state.province_count.store(kProvinces);
    state.in_session.store(true);

    std::vector<uint32_t> colours(kProvinces);
    for (int32_t id = 0; id < kProvinces; ++id)
        colours[id] = static_cast<uint32_t>(id) * 2654435761u & 0xFFFFFF;
    std::vector<uint8_t> buffer(static_cast<size_t>(kProvinces) * 4);
    set_colors(mode, colours.data(), kProvinces);
    const double complete = microseconds_each(2000, [&] { on_map_color(buffer.data(), 0, 80); });
    colours[kProvinces - 1] = TREVN_MAP_UNPAINTED;
    set_colors(mode, colours.data(), kProvinces);
    const double political = microseconds_each(2000, [&] { on_map_color(buffer.data(), 0, 80); });

    trevn::kit::GameString out{};
    const double game_mode = microseconds_each(1'000'000, [&] { on_map_mode_label(&out, 5, 0); });

    record->set_tooltip_text(1200, "Rivers of province 1200: 3");
    trevn::kit::GameString tooltip{};
    void* hovered = provinces.data() + 1200 * kRecord;
    const double tooltip_hook =
        microseconds_each(200'000, [&] { on_mapmode_tooltip(hovered, 0, nullptr, &tooltip); });

    const double pull = microseconds_each(200'000, [&] {
        state.last_province.store(1200);
        state.last_mode.store(record);
        pull_tooltip(record);
    });

    show_frame();  // shown, repaint asked for once
    const double frame_step = microseconds_each(200'000, [&] { show_frame(); });
    const double frame_with_tooltip = microseconds_each(200'000, [&] {
        on_mapmode_tooltip(hovered, 0, nullptr, &tooltip);
        show_frame();
    });

    std::printf("repaint of %d provinces, complete colours:        %8.2f us\n", kProvinces,
                complete);
    std::printf("repaint of %d provinces, over the political map:  %8.2f us\n", kProvinces,
                political);
    std::printf("a hooked call for one of the game's own modes:       %8.3f us\n", game_mode);
    std::printf("the tooltip hook, a hovered province:                %8.3f us\n", tooltip_hook);
    std::printf("the tooltip pull with the plugin's callback:         %8.3f us\n", pull);
    std::printf("the frame step, a plugin mode shown, no change:      %8.3f us\n", frame_step);
    std::printf("a frame with a hovered province (hook, step, pull):  %8.3f us\n",
                frame_with_tooltip);
    return 0;
}
