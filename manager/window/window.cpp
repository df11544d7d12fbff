/*
 * Opens the manager's window, gives it a Direct3D 11 device and Dear ImGui, and runs the frame
 * loop until the window is destroyed or a screenshot run ends. window_proc does little work
 * itself: it notes a new size, scale or mouse position in shared state, and the loop in run_window
 * acts on it between frames. The caller must have initialised COM on this thread, since run_window
 * uninitialises it on each return path. Teardown follows a fixed order: application, ImGui,
 * device, window if still open, then COM.
 */
#include "manager/window/window.h"

#include <dwmapi.h>
#include <shellapi.h>
#include <shellscalingapi.h>
#include <windowsx.h>

#include <imgui.h>
#include <imgui_impl_dx11.h>
#include <imgui_impl_win32.h>

#include <memory>
#include <thread>

#include "core/base/text.h"
#include "manager/app/manager_app.h"
#include "manager/neighbours.h"
#include "manager/window/fonts.h"
#include "ui/glyph_requests.h"
#include "ui/i18n/texts.h"

// The back end's header leaves this declaration to its users, so that it need not include
// windows.h.
extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND window, UINT message,
                                                             WPARAM wparam, LPARAM lparam);

namespace trevn::manager {
namespace {

using Microsoft::WRL::ComPtr;

// The desktop window manager's attributes for the frame; older headers lack some names.
constexpr DWORD kDwmDarkMode = 20;
constexpr DWORD kDwmCornerPreference = 33;
constexpr DWORD kDwmBorderColour = 34;
constexpr DWORD kDwmCaptionColour = 35;
constexpr DWORD kDwmTextColour = 36;
constexpr DWORD kDwmRoundCorners = 2;

// What the window procedure reaches: set while the loop runs, on the window thread only.
float g_scale = 1.0f;
// Starts true so that the first pass of the loop builds the fonts before any frame is drawn.
bool g_font_rebuild = true;
bool g_screenshot_mode = false;
// Null outside the loop's lifetime, yet window_proc already runs during window creation and still
// runs during destruction, so it has to test both pointers.
WindowDevice* g_device = nullptr;
ManagerApp* g_app = nullptr;
// Whether the last mouse message was posted with a position where the mouse is not, and
// that position: the UI keeps it until a real mouse message comes.
bool g_last_mouse_synthetic = false;
// In client coordinates, as ImGui expects.
ImVec2 g_synthetic_position;

// A first guess from the primary monitor, needed before a window exists: 144 dots per inch gives
// 1.5. It falls back to 1.0 when the library, the function or the query fails; run_window refines
// it from the window's own value.
float initial_scale() {
    const HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (shcore == nullptr) return 1.0f;
    using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*);
    // The function is looked up at run time, so the program still starts where the system lacks
    // it.
    const auto get_dpi = reinterpret_cast<GetDpiForMonitorFunction>(
        reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
    float scale = 1.0f;
    if (get_dpi != nullptr) {
        const HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
        UINT x = 96;
        UINT y = 96;
        if (SUCCEEDED(get_dpi(primary, MDT_EFFECTIVE_DPI, &x, &y)) && x != 0) scale = x / 96.0f;
    }
    FreeLibrary(shcore);
    return scale;
}

bool register_window_class(HINSTANCE instance) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_CLASSDC;
    window_class.lpfnWndProc = window_proc;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The same colour as the caption, so the client area is already dark before the first frame is
    // presented.
    window_class.hbrBackground = CreateSolidBrush(RGB(0x12, 0x11, 0x10));
    window_class.hIcon =
        static_cast<HICON>(LoadImageW(instance, L"TREVN_ICON", IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    window_class.hIconSm = static_cast<HICON>(LoadImageW(instance, L"TREVN_ICON", IMAGE_ICON,
                                                         GetSystemMetrics(SM_CXSMICON),
                                                         GetSystemMetrics(SM_CYSMICON), 0));
    window_class.lpszClassName = L"TrevnManager";
    // A class left from an earlier call in this process is as good as a new one.
    return RegisterClassExW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Creates the device, its context and the swap chain in one call. The driver type is a parameter
// so that run_window can try hardware first and then the software rasteriser.
bool create_device(HWND window, D3D_DRIVER_TYPE driver, WindowDevice& device) {
    DXGI_SWAP_CHAIN_DESC description{};
    description.BufferCount = 2;
    // Zero width and height make DXGI take the size of the window's client area.
    description.BufferDesc.Width = 0;
    description.BufferDesc.Height = 0;
    description.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    description.BufferDesc.RefreshRate.Numerator = 60;
    description.BufferDesc.RefreshRate.Denominator = 1;
    description.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
    description.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    description.OutputWindow = window;
    description.SampleDesc.Count = 1;
    description.SampleDesc.Quality = 0;
    description.Windowed = TRUE;
    description.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    // In order of preference: level 10.0 is used only where 11.0 is not available.
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_0};
    D3D_FEATURE_LEVEL level{};
    return SUCCEEDED(D3D11CreateDeviceAndSwapChain(
        nullptr, driver, nullptr, 0, levels, 2, D3D11_SDK_VERSION, &description, &device.swap_chain,
        &device.device, &level, &device.context));
}

// The view belongs to the current back buffer, so it has to be made again after each resize of the
// swap chain. The local reference to the buffer ends here, and only the view keeps it.
bool create_render_target(WindowDevice& device) {
    ComPtr<ID3D11Texture2D> back_buffer;
    if (FAILED(device.swap_chain->GetBuffer(0, IID_PPV_ARGS(&back_buffer)))) return false;
    return SUCCEEDED(
        device.device->CreateRenderTargetView(back_buffer.Get(), nullptr, &device.target));
}

// Results are ignored on purpose: a Windows version that does not know an attribute refuses it and
// keeps its usual frame.
void set_frame_colours(HWND window) {
    const BOOL dark = TRUE;
    DwmSetWindowAttribute(window, kDwmDarkMode, &dark, sizeof dark);
    const COLORREF caption = RGB(0x12, 0x11, 0x10);
    DwmSetWindowAttribute(window, kDwmCaptionColour, &caption, sizeof caption);
    const COLORREF text = RGB(0xEC, 0xE8, 0xE1);
    DwmSetWindowAttribute(window, kDwmTextColour, &text, sizeof text);
    const COLORREF border = RGB(0x2C, 0x29, 0x26);
    DwmSetWindowAttribute(window, kDwmBorderColour, &border, sizeof border);
    const DWORD corners = kDwmRoundCorners;
    DwmSetWindowAttribute(window, kDwmCornerPreference, &corners, sizeof corners);
}

// Step 1 of every mouse move or button message: whether it is synthetic, and for a button
// the position given to the UI before the back end sees the button.
void track_mouse_message(HWND window, UINT message, LPARAM lparam) {
    // These macros keep the sign. During a drag past the left edge x can be -5, which a plain
    // LOWORD would turn into 65531.
    const POINT client{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    POINT screen = client;
    ClientToScreen(window, &screen);
    // GetMessagePos gives the cursor's screen position when the message was queued. A real mouse
    // message agrees with it; one posted by a program with other coordinates does not.
    const DWORD where = GetMessagePos();
    const bool synthetic = screen.x != GET_X_LPARAM(where) || screen.y != GET_Y_LPARAM(where);
    // window_proc swallows leave messages while the position is synthetic, so the back end still
    // believes its one-time leave request is active and would not renew it. It is renewed here
    // when the real mouse returns.
    if (g_last_mouse_synthetic && !synthetic) {
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
        TrackMouseEvent(&track);
    }
    g_last_mouse_synthetic = synthetic;
    if (synthetic)
        g_synthetic_position = ImVec2(static_cast<float>(client.x), static_cast<float>(client.y));
    if (is_mouse_button_message(message)) {
        ImGui::GetIO().MousePos =
            ImVec2(static_cast<float>(client.x), static_cast<float>(client.y));
    }
}

// Lets go of the device and everything made from it. The context first lets go of what it
// holds bound and hands its queued work over, so that the last release of the device ends it
// here, with its window still standing and COM still initialised, and not the process's end
// with work of it still under way.
void release_device(WindowDevice& device) {
    if (device.context) {
        device.context->ClearState();
        device.context->Flush();
    }
    // Any of these may already be empty, for example after WM_DESTROY; resetting an empty pointer
    // does nothing.
    device.target.Reset();
    device.swap_chain.Reset();
    device.context.Reset();
    device.device.Reset();
}

// Applies only the last size noted by WM_SIZE, so a burst of size messages costs one resize per
// frame. A zero side means nothing is pending.
void resize_if_pending(WindowDevice& device) {
    if (device.resize_width == 0 || device.resize_height == 0) return;
    // The view refers to the back buffer, and ResizeBuffers fails while such references remain.
    device.target.Reset();
    // The zero count and unknown format keep the existing number of buffers and their format.
    device.swap_chain->ResizeBuffers(0, device.resize_width, device.resize_height,
                                     DXGI_FORMAT_UNKNOWN, 0);
    device.resize_width = 0;
    device.resize_height = 0;
    create_render_target(device);
}

}  // namespace

// 1.0 stands for 96 dots per inch.
float ui_scale() {
    return g_scale;
}

// Two ranges, because WM_MOUSEWHEEL lies between them. The wheel must stay out: its position is in
// screen coordinates, while track_mouse_message reads client ones.
bool is_mouse_button_message(UINT message) {
    return (message >= WM_LBUTTONDOWN && message <= WM_MBUTTONDBLCLK) ||
           (message >= WM_XBUTTONDOWN && message <= WM_XBUTTONDBLCLK);
}

// The order matters: the mouse message is classified first, then the ImGui back end sees it, and
// only what the back end does not consume reaches the switch.
LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (ImGui::GetCurrentContext() != nullptr &&
        (message == WM_MOUSEMOVE || is_mouse_button_message(message))) {
        track_mouse_message(window, message, lparam);
    }
    // The real cursor is elsewhere, so its leaving says nothing about the posted position; passed
    // on, it would make the back end drop the mouse.
    if (message == WM_MOUSELEAVE && g_last_mouse_synthetic) return 0;
    if (ImGui_ImplWin32_WndProcHandler(window, message, wparam, lparam)) return 1;

    switch (message) {
        case WM_DESTROY:
            // The swap chain goes while its window still stands; the loop ends with the quit.
            if (g_device != nullptr) {
                // Unbinds the render target, so that the resets below really let go of the
                // buffers. The device and its context stay, because the ImGui back end needs them
                // until its shutdown.
                if (g_device->context) g_device->context->ClearState();
                g_device->target.Reset();
                g_device->swap_chain.Reset();
            }
            PostQuitMessage(0);
            return 0;
        case WM_SIZE:
            // Only noted here and applied between frames, as the buffers must not change while one
            // is being drawn. Minimising reports an empty size, which is not recorded.
            if (wparam != SIZE_MINIMIZED && g_device != nullptr) {
                g_device->resize_width = LOWORD(lparam);
                g_device->resize_height = HIWORD(lparam);
            }
            return 0;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
            // The limits are in pixels of the whole window, so they grow with the scale: at 1.5
            // they are 1080 by 720.
            info->ptMinTrackSize.x = static_cast<LONG>(720 * g_scale);
            info->ptMinTrackSize.y = static_cast<LONG>(480 * g_scale);
            return 0;
        }
        // Windows uses the low four bits of wparam internally, so they are masked off before the
        // comparison.
        case WM_SYSCOMMAND:
            // Alt alone would move the keyboard focus to the window menu.
            if ((wparam & 0xFFF0) == SC_KEYMENU) return 0;
            break;
        case WM_DROPFILES: {
            const auto drop = reinterpret_cast<HDROP>(wparam);
            // The index 0xFFFFFFFF asks for the number of files; of several, only the first is
            // taken.
            if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) >= 1) {
                // Read whole, whatever its length: the application refuses one too long for it
                // instead of taking a cut path for another file.
                const UINT needed = DragQueryFileW(drop, 0, nullptr, 0);
                std::wstring path(needed, L'\0');
                // The count passed includes the terminator, the one returned does not: for a path
                // of 20 characters, needed is 20, 21 is passed and 20 comes back. The string's own
                // terminator slot takes the extra character.
                const UINT length =
                    needed > 0 ? DragQueryFileW(drop, 0, path.data(), needed + 1) : 0;
                if (length == needed && length > 0 && g_app != nullptr) {
                    g_app->on_dropped_file(path);
                }
            }
            // Frees the drop's memory, whether or not a path was handed over.
            DragFinish(drop);
            return 0;
        }
        case WM_DPICHANGED: {
            // A screenshot keeps the scale it was asked for, whatever the monitor. Otherwise 144
            // dots per inch gives 1.5, and the loop rebuilds the fonts before its next frame.
            if (!g_screenshot_mode) {
                g_scale = HIWORD(wparam) / 96.0f;
                g_font_rebuild = true;
            }
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(window, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

int run_window(WindowStart start) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const bool screenshot = start.screenshot.has_value();
    g_screenshot_mode = screenshot;
    g_font_rebuild = true;

    if (!register_window_class(instance)) {
        CoUninitialize();
        return 1;
    }
    // The scale option is a percentage: 150 gives 1.5, which turns 1040 by 720 into a window of
    // 1560 by 1080 pixels.
    g_scale = screenshot ? start.screenshot->scale / 100.0f : initial_scale();
    const int width = static_cast<int>((screenshot ? start.screenshot->width : 1040) * g_scale);
    const int height = static_cast<int>((screenshot ? start.screenshot->height : 720) * g_scale);
    // The screenshot window is a popup without a frame, so its client area, and with it the image,
    // has exactly the requested size. It is never shown.
    const HWND window = CreateWindowExW(
        0, L"TrevnManager", L"Trevn Manager", screenshot ? WS_POPUP : WS_OVERLAPPEDWINDOW,
        screenshot ? 0 : CW_USEDEFAULT, screenshot ? 0 : CW_USEDEFAULT, width, height, nullptr,
        nullptr, instance, nullptr);
    if (window == nullptr) {
        CoUninitialize();
        return 1;
    }
    if (!screenshot) {
        const UINT dpi = GetDpiForWindow(window);
        // The window may have opened on another monitor than the primary one the first scale came
        // from.
        if (dpi != 0) g_scale = dpi / 96.0f;
    }

    WindowDevice device;
    // The software rasteriser is tried only when the hardware device fails.
    if (!create_device(window, D3D_DRIVER_TYPE_HARDWARE, device) &&
        !create_device(window, D3D_DRIVER_TYPE_WARP, device)) {
        const std::wstring text =
            wide_from_utf8(i18n::tr("Direct3D 11 is not available on this computer."));
        MessageBoxW(window, text.c_str(), L"Trevn Manager", MB_OK | MB_ICONERROR);
        DestroyWindow(window);
        CoUninitialize();
        return 1;
    }
    if (!create_render_target(device)) {
        release_device(device);
        DestroyWindow(window);
        CoUninitialize();
        return 1;
    }
    if (!screenshot) {
        set_frame_colours(window);
        DragAcceptFiles(window, TRUE);
        ShowWindow(window, start.show_command);
        UpdateWindow(window);
    }

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // With no file names, ImGui writes no settings or log file to the working directory.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    ImGui_ImplWin32_Init(window);
    ImGui_ImplDX11_Init(device.device.Get(), device.context.Get());
    // Points at a local variable, so it has to be cleared before this function returns.
    g_device = &device;

    std::optional<std::string> build_override;
    if (screenshot && !start.screenshot->build.empty()) build_override = start.screenshot->build;
    auto app = std::make_unique<ManagerApp>(window, std::move(start.package),
                                            std::move(start.package_error),
                                            std::move(start.game_folder), build_override);
    g_app = app.get();
    std::optional<ScreenshotRun> run;
    if (screenshot) {
        run.emplace(*start.screenshot);
        run->begin(*app);
    }

    int result = 0;
    bool destroying = false;
    for (bool done = false; !done;) {
        MSG message;
        // Empties the whole queue before each frame, so that input does not lag behind drawing.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
            if (message.message == WM_QUIT) done = true;
        }
        // Leaves before anything below uses the swap chain, which WM_DESTROY has already released
        // by now.
        if (done) break;

        if (device.occluded) {
            // A test present shows nothing and only reports whether the window is still hidden.
            // Until it is visible, the loop handles messages and sleeps instead of drawing.
            if (device.swap_chain->Present(0, DXGI_PRESENT_TEST) == DXGI_STATUS_OCCLUDED) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            device.occluded = false;
        }
        resize_if_pending(device);
        // The atlas is built again between frames: for a new scale or language, and for the
        // glyphs the last frames' texts lacked, a bounded number at a time.
        const bool fonts_changed = g_font_rebuild || i18n::current_language() != fonts_language();
        if (fonts_changed) ui::renew_glyph_requests();
        if (fonts_changed || ui::glyphs_requested()) {
            ui::take_glyph_requests();
            // Drops the font texture made from the old atlas; the back end's next NewFrame creates
            // it again from the new one.
            ImGui_ImplDX11_InvalidateDeviceObjects();
            build_fonts(g_scale);
            g_font_rebuild = false;
        }

        ImGui_ImplDX11_NewFrame();
        ImGui_ImplWin32_NewFrame();
        // This back end reads the cursor each frame; a posted position stands until a real
        // mouse message replaces it.
        if (g_last_mouse_synthetic) io.MousePos = g_synthetic_position;
        // Works out what the mouse is over, so the position has to be final before this call.
        ImGui::NewFrame();
        app->draw_frame();
        ImGui::Render();
        // Fetched anew each frame, because a resize replaces the view.
        ID3D11RenderTargetView* target = device.target.Get();
        device.context->OMSetRenderTargets(1, &target, nullptr);
        const float clear[4] = {13 / 255.0f, 12 / 255.0f, 11 / 255.0f, 1.0f};
        device.context->ClearRenderTargetView(target, clear);
        ImGui_ImplDX11_RenderDrawData(ImGui::GetDrawData());

        // after_frame reads the back buffer and then presents it, so the present and the quit
        // check below are skipped in this mode.
        if (run) {
            if (const std::optional<int> finished = run->after_frame(*app, device)) {
                result = *finished;
                break;
            }
            continue;
        }
        // The interval of 1 waits for the display's refresh, which paces the loop.
        device.occluded = device.swap_chain->Present(1, 0) == DXGI_STATUS_OCCLUDED;
        if (app->quit_requested && !destroying) {
            // DestroyWindow runs the WM_DESTROY handler before it returns, which posts the quit
            // message; the next pass picks that up and ends the loop.
            destroying = true;
            DestroyWindow(window);
        }
    }

    // From here on window_proc no longer passes dropped files to an application that is going
    // away.
    g_app = nullptr;
    // Tasks blocked in a request return before the application object waits for them.
    neighbours().abort_all_requests();
    app.reset();
    // Both back ends shut down while the ImGui context they work with still exists.
    ImGui_ImplDX11_Shutdown();
    ImGui_ImplWin32_Shutdown();
    ImGui::DestroyContext();
    // Cleared before the window goes, so that WM_DESTROY in the screenshot mode does not reach
    // into the released device.
    g_device = nullptr;
    // Direct3D's objects are COM objects: all of them go before COM does, and (in the
    // screenshot mode, whose window is still open) before their window.
    release_device(device);
    // In normal use the window is already gone, since only its destruction ends the loop.
    if (screenshot) DestroyWindow(window);
    CoUninitialize();
    // The number of failed captures and the timeout's 100 both become exit code 1.
    return result != 0 ? 1 : 0;
}

}  // namespace trevn::manager
