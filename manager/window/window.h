#pragma once
#include <d3d11.h>
#include <windows.h>
#include <wrl/client.h>

#include <optional>
#include <string>

#include "manager/install/package.h"
#include "manager/window/screenshot.h"

namespace trevn::manager {

// The Direct3D 11 device of the window and what the loop keeps beside it.
struct WindowDevice {
    Microsoft::WRL::ComPtr<ID3D11Device> device;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> context;
    Microsoft::WRL::ComPtr<IDXGISwapChain> swap_chain;
    Microsoft::WRL::ComPtr<ID3D11RenderTargetView> target;  // of buffer 0
    bool occluded = false;
    UINT resize_width = 0;  // 0: no resize pending
    UINT resize_height = 0;
};

// What the entry routine hands to the window.
struct WindowStart {
    std::optional<Package> package;
    std::string package_error;
    std::wstring game_folder;  // normal form; empty when none was given
    std::optional<ScreenshotOptions> screenshot;
    int show_command = SW_SHOWDEFAULT;
};

// Creates the window, its device and the UI, runs the frame loop until the window closes
// (or the screenshots are taken) and tears everything down. Answers the exit code.
int run_window(WindowStart start);

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// WM_LBUTTONDOWN to WM_MBUTTONDBLCLK and WM_XBUTTONDOWN to WM_XBUTTONDBLCLK; not the wheel.
bool is_mouse_button_message(UINT message);

// The UI scale: 1.0 until the window sets it.
float ui_scale();

}  // namespace trevn::manager
