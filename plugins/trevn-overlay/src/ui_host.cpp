#include "ui_host.h"

#include <imgui.h>
#include <imgui_impl_dx9.h>
#include <imgui_impl_win32.h>
#include <imgui_internal.h>

#include <cmath>
#include <mutex>

#include "clipboard.h"
#include "fonts.h"
#include "frame_steps.h"
#include "notices.h"
#include "overlay_state.h"
#include "panel_window.h"
#include "plugin_panels.h"
#include "save_worker.h"
#include "setting_editor.h"
#include "ui/glyph_requests.h"
#include "ui/i18n/texts.h"
#include "ui/style.h"
#include "ui_state.h"
#include "window_hooks.h"
#include "window_order.h"

// The Win32 back end's handler, which its header leaves to the program to declare.
extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND window, UINT message,
                                                             WPARAM wparam, LPARAM lparam);

namespace overlay {
namespace {

// The frame draws only into the device's back buffer: the game also ends scenes that render
// into textures, which the overlay must not touch.
bool draws_into_back_buffer(IDirect3DDevice9* device) {
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* back_buffer = nullptr;
    const bool got = SUCCEEDED(device->GetRenderTarget(0, &target)) &&
                     SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back_buffer));
    const bool same = got && target != nullptr && target == back_buffer;
    if (target != nullptr) target->Release();
    if (back_buffer != nullptr) back_buffer->Release();
    return same;
}

// Presses made while the overlay was hidden must not act when it appears.
void clear_ui_input() {
    ImGuiIO& io = ImGui::GetIO();
    io.ClearInputKeys();
    io.ClearInputCharacters();
    for (bool& down : io.MouseDown) down = false;
    io.KeyCtrl = io.KeyShift = io.KeyAlt = io.KeySuper = false;
    io.MouseWheel = io.MouseWheelH = 0.0f;
    ui_state().pressed_this_frame = 0;
    ui_state().released_late = 0;
}

// The library's index of the button a message is about; -1 for other messages.
int ui_mouse_button(UINT message, WPARAM wparam) {
    switch (mouse_button_code(message, wparam)) {
        case 1:
            return 0;
        case 2:
            return 1;
        case 4:
            return 2;
        case 5:
            return 3;
        case 6:
            return 4;
        default:
            return -1;
    }
}

// Releases held back from the frame that saw their press take effect now, so that the next
// frame sees the button up.
void apply_late_releases() {
    UiState& ui = ui_state();
    ImGuiIO& io = ImGui::GetIO();
    for (int button = 0; button < 5; ++button) {
        if ((ui.released_late & (1u << button)) != 0) io.MouseDown[button] = false;
    }
    ui.released_late = 0;
    ui.pressed_this_frame = 0;
}

void clear_wants(State& s) {
    s.want_mouse.clear();
    s.want_keyboard.clear();
    s.want_text_input.clear();
}

bool menu_badge_visible(const State& s) {
    return s.menu_api.load() != nullptr && s.menu_badge.load() && s.in_main_menu.get();
}

// The first start in the process: the context, its settings and the overlay's style.
void create_context() {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // The game owns its cursor; no file of the library is written into the game's folder.
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.SetClipboardTextFn = set_clipboard_text;
    io.GetClipboardTextFn = get_clipboard_text;
    // The game places its own input-method window.
    io.ImeSetInputScreenPosFn = nullptr;
    trevn::ui::apply_style();
    // Over the game, windows are opaque: the texts of a window or notice behind one would show
    // through it.
    ImGui::GetStyle().Colors[ImGuiCol_WindowBg].w = 1.0f;
    ui_state().base_style = ImGui::GetStyle();
    log_info("ImGui {} started", IMGUI_VERSION);
}

// A key capture ended: store its key for the setting that waits for it; 0 (Esc) stores
// nothing.
void finish_key_capture(std::int64_t captured) {
    UiState& ui = ui_state();
    if (captured > 0 && !ui.capture_plugin.empty()) {
        save_captured_key(ui.capture_plugin, ui.capture_setting, captured);
    }
    ui.capture_plugin.clear();
    ui.capture_setting = 0;
}

}  // namespace

UiState& ui_state() {
    static UiState instance;
    return instance;
}

void update_visibility(std::uint64_t now) {
    State& s = state();
    const bool visible = wants_frame(now) || menu_badge_visible(s);
    s.visible.put(visible);
    if (!visible) clear_wants(s);
}

bool start_imgui(IDirect3DDevice9* device) {
    State& s = state();
    UiState& ui = ui_state();
    if (ImGui::GetCurrentContext() == nullptr) create_context();

    HWND window = s.window.load();
    if (ui.ui_window != window) {
        if (ui.ui_window != nullptr) ImGui_ImplWin32_Shutdown();
        ui.ui_window = nullptr;
        if (window == nullptr || !ImGui_ImplWin32_Init(window)) return false;
        ui.ui_window = window;
    }

    const double scale = s.scale.load();
    const trevn::i18n::Language language = trevn::i18n::current_language();
    if (std::isnan(scale) || std::isnan(ui.font_scale) || scale != ui.font_scale ||
        language != ui.font_language) {
        // The font texture is made again from the new atlas.
        if (ui.ui_device != nullptr) ImGui_ImplDX9_InvalidateDeviceObjects();
        // Characters no face had at the old language or scale may be found now.
        trevn::ui::renew_glyph_requests();
        build_fonts(FontFiles{windows_fonts_folder()}, scale, language);
        ImGui::GetStyle() = ui.base_style;
        ImGui::GetStyle().ScaleAllSizes(static_cast<float>(scale));
        ui.font_scale = scale;
        ui.font_language = language;
    }

    if (ui.ui_device != device) {
        if (ui.ui_device != nullptr) ImGui_ImplDX9_Shutdown();
        ui.ui_device = nullptr;
        if (!ImGui_ImplDX9_Init(device)) return false;
        ui.ui_device = device;
    }
    return true;
}

void draw_frame(IDirect3DDevice9* device) {
    State& s = state();
    UiState& ui = ui_state();
    const std::uint64_t now = GetTickCount64();

    if (s.dirty.take()) {
        if (s.game_ready.get() && !ui.start_notices_posted) post_start_notices(now);
        if (s.session_changed.take()) post_session_notices();
        report_saves();
        if (s.release_result_ready.take()) show_release_result(now);
        if (s.release_check_changed.take() && ui.start_notices_posted) start_release_check(now);
        if (s.panel_open.get()) refresh_snapshot(true);
    }
    const std::int64_t captured = s.captured_key.exchange(-1, std::memory_order_acq_rel);
    if (captured >= 0) finish_key_capture(captured);
    if (!s.panel_open.get() && s.key_capture.take()) finish_key_capture(0);

    update_visibility(now);
    const bool badge_due = menu_badge_visible(s) && s.menu_api.load()->in_main_menu() != 0;
    if (!s.visible.get() || !(badge_due || wants_frame(now))) {
        ui.input_cleared = false;
        // What comes when the overlay shows again comes in front.
        ui.window_order = OrderMemo{};
        clear_wants(s);
        return;
    }
    // Checked before anything else: a scene that renders into a texture leaves every state
    // of the overlay as it was.
    if (!draws_into_back_buffer(device)) return;
    if (!start_imgui(device)) return;
    if (!ui.input_cleared) {
        clear_ui_input();
        ui.input_cleared = true;
    }
    try {
        // Glyphs the last frames' texts lacked, a bounded number at a time; the font texture
        // is made again from the new atlas at the next new frame.
        if (build_requested_glyphs() && ui.ui_device != nullptr) {
            ImGui_ImplDX9_InvalidateDeviceObjects();
        }
        ImGui_ImplDX9_NewFrame();
        ImGui_ImplWin32_NewFrame();
        ImGui::NewFrame();
        apply_late_releases();
        draw_notices(now);
        if (badge_due) draw_menu_badge(now);
        {
            const std::lock_guard hold(s.panels.mutex);
            draw_open_plugin_panels();
        }
        if (s.panel_open.get()) draw_panel_window();
        keep_windows_in_order();
        ImGui::Render();
    } catch (...) {
        recover_frame();
        throw;
    }
    ImGui_ImplDX9_RenderDrawData(ImGui::GetDrawData());

    const ImGuiIO& io = ImGui::GetIO();
    s.want_mouse.put(io.WantCaptureMouse);
    s.want_keyboard.put(s.panel_open.get() && io.WantCaptureKeyboard);
    s.want_text_input.put(io.WantTextInput);
    update_visibility(now);
}

void recover_frame() {
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (context == nullptr || !context->WithinFrameScope) return;
    ImGui::ErrorCheckEndFrameRecover(nullptr);
    ImGui::EndFrame();
}

void invalidate_device_objects(IDirect3DDevice9* device) {
    const std::lock_guard hold(state().render_lock);
    if (device != nullptr && device == ui_state().ui_device)
        ImGui_ImplDX9_InvalidateDeviceObjects();
}

void shutdown_dx9_backend() {
    const std::lock_guard hold(state().render_lock);
    UiState& ui = ui_state();
    if (ui.ui_device == nullptr) return;
    ImGui_ImplDX9_Shutdown();
    ui.ui_device = nullptr;
}

bool forward_to_ui(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    const std::lock_guard hold(state().render_lock);
    if (ImGui::GetCurrentContext() == nullptr || window == nullptr ||
        window != ui_state().ui_window) {
        return false;
    }
    // The library reads a button's state once a frame, not its presses: a press and its release
    // within one frame (a quick click at a low frame rate, a touchpad tap) would never be seen.
    // Such a release waits until a frame has seen the button down; once the overlay is hidden no
    // frame comes, and it goes at once.
    UiState& ui = ui_state();
    const int button = ui_mouse_button(message, wparam);
    if (button >= 0 && is_button_up_message(message) && state().visible.get() &&
        (ui.pressed_this_frame & (1u << button)) != 0) {
        ui.released_late |= 1u << button;
        bool others_held = false;
        for (int other = 0; other < 5; ++other) {
            if (ImGui::GetIO().MouseDown[other] && (ui.released_late & (1u << other)) == 0)
                others_held = true;
        }
        if (!others_held && GetCapture() == window) ReleaseCapture();
        return false;
    }
    const bool handled = ImGui_ImplWin32_WndProcHandler(window, message, wparam, lparam) != 0;
    if (button >= 0 && is_button_down_message(message)) {
        ui.pressed_this_frame |= 1u << button;
        ui.released_late &= ~(1u << button);
    }
    return handled;
}

void reset_ui_host() {
    shutdown_dx9_backend();
    const std::lock_guard hold(state().render_lock);
    UiState& ui = ui_state();
    if (ui.ui_window != nullptr) ImGui_ImplWin32_Shutdown();
    ui.ui_window = nullptr;
    ui.input_cleared = false;
    ui.font_scale = 0.0;
    trevn::ui::reset_glyph_requests();
    ui.clipboard_in.clear();
    ui.clipboard_out.clear();
    ui.copy_requested = false;
    ui.start_notices_posted = false;
    ui.plugin_windows = PluginWindows{};
    ui.window_order = OrderMemo{};
    ui.view_dirty = false;
    ui.capture_plugin.clear();
    ui.capture_setting = 0;
}

}  // namespace overlay
