/*
 * Captures the manager's pages as PNG files with nobody at the keyboard. The frame loop in
 * run_window owns a ScreenshotRun, calls begin once, then after_frame for each rendered frame
 * until it returns a result. A page is captured once it has been idle for some frames and its draw
 * data hash stops changing, or after a bounded wait. save_screenshot then copies the back buffer
 * into memory the CPU can read, and encode_png writes it through the Windows Imaging Component,
 * which needs COM initialised on the calling thread.
 */
#include "manager/window/screenshot.h"

#include <windows.h>

#include <wincodec.h>

#include <imgui.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "core/base/text.h"
#include "manager/app/manager_app.h"
#include "ui/glyph_requests.h"
#include "manager/window/window.h"

namespace trevn::manager {
namespace {

using Microsoft::WRL::ComPtr;

// Frames in a row without a pending refresh or glyph request before a page may be captured; one
// busy frame starts the count again.
constexpr int kIdleFrames = 5;
constexpr int kIdleFramesWithDialog = 30;
// Past the idle frames, the layout settles when two frames draw alike; a page that keeps
// moving is taken after this many frames all the same.
constexpr int kSettleFrames = 60;
// Covers the whole run, not one page, because the clock starts once in begin.
constexpr auto kTimeLimit = std::chrono::seconds(60);

// FNV-1a: each byte is mixed in by exclusive or, then multiplied by the 64-bit prime. The hash is
// carried in and out by reference, so successive calls act like one call over the joined bytes.
void add_bytes(std::uint64_t& hash, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001B3ull;
    }
}

// Bytes of multi-byte UTF-8 characters lie outside A to Z and pass through unchanged, so the text
// stays valid UTF-8.
std::string ascii_lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Expects rows packed without gaps, four bytes per pixel in blue, green, red, alpha order.
bool encode_png(const std::wstring& path, UINT width, UINT height, std::vector<BYTE>& pixels) {
    ComPtr<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&factory)))) {
        return false;
    }
    ComPtr<IWICStream> stream;
    if (FAILED(factory->CreateStream(&stream)) ||
        FAILED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE))) {
        return false;
    }
    ComPtr<IWICBitmapEncoder> encoder;
    if (FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) ||
        FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache))) {
        return false;
    }
    ComPtr<IWICBitmapFrameEncode> frame;
    if (FAILED(encoder->CreateNewFrame(&frame, nullptr)) || FAILED(frame->Initialize(nullptr)) ||
        FAILED(frame->SetSize(width, height))) {
        return false;
    }
    // SetPixelFormat may replace the requested format with the nearest one the encoder supports.
    // Any other format would misread the bytes, so a substitution counts as failure.
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    if (FAILED(frame->SetPixelFormat(&format)) ||
        !IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA)) {
        return false;
    }
    // A 1040 by 720 image has a stride of 4160 bytes and a buffer of 2,995,200.
    const UINT stride = width * 4;
    // The frame has to be committed before the encoder, whose commit completes the file.
    return SUCCEEDED(frame->WritePixels(height, stride, stride * height, pixels.data())) &&
           SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
}

}  // namespace

std::uint64_t draw_data_signature(const ImDrawData& data) {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (int i = 0; i < data.CmdListsCount; ++i) {
        const ImDrawList& list = *data.CmdLists[i];
        add_bytes(hash, list.VtxBuffer.Data, list.VtxBuffer.size_in_bytes());
        add_bytes(hash, list.IdxBuffer.Data, list.IdxBuffer.size_in_bytes());
        // Fields are hashed one by one because a whole command also holds pointers and handles,
        // which say nothing about how the frame looks.
        for (const ImDrawCmd& command : list.CmdBuffer) {
            add_bytes(hash, &command.ClipRect, sizeof command.ClipRect);
            add_bytes(hash, &command.ElemCount, sizeof command.ElemCount);
        }
    }
    return hash;
}

// Never returns an empty list, which begin relies on when it reads the first page.
std::vector<std::string> screenshot_pages(const ScreenshotOptions& options) {
    if (!options.tab.empty()) return {options.tab};
    return {"Trevn", "Catalog", "Plugins", "Benchmark", "Crashes", "Log", "About"};
}

// Page "Plugins" with dialog "Add" gives "plugins-add.png"; without a dialog it gives
// "plugins.png".
std::wstring screenshot_file_name(const std::string& page, const std::string& dialog) {
    std::string name = ascii_lower(page);
    if (!dialog.empty()) name += "-" + ascii_lower(dialog);
    name += ".png";
    return wide_from_utf8(name);
}

// Call it after rendering and before Present: the swap chain uses the discard effect, so the back
// buffer's contents are undefined once presented.
bool save_screenshot(const WindowDevice& device, const std::wstring& path) {
    if (!device.swap_chain || !device.device || !device.context) return false;
    ComPtr<ID3D11Texture2D> back_buffer;
    if (FAILED(device.swap_chain->GetBuffer(0, IID_PPV_ARGS(&back_buffer)))) return false;
    D3D11_TEXTURE2D_DESC description{};
    back_buffer->GetDesc(&description);
    // The CPU cannot map the back buffer itself. A staging texture of the same size and format can
    // be read, but must have no bind flags.
    description.Usage = D3D11_USAGE_STAGING;
    description.BindFlags = 0;
    description.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    description.MiscFlags = 0;
    ComPtr<ID3D11Texture2D> staging;
    if (FAILED(device.device->CreateTexture2D(&description, nullptr, &staging))) return false;
    device.context->CopyResource(staging.Get(), back_buffer.Get());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // Mapping for reading waits until the GPU has finished the copy.
    if (FAILED(device.context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped))) return false;

    const UINT width = description.Width;
    const UINT height = description.Height;
    std::vector<BYTE> pixels(static_cast<std::size_t>(width) * height * 4);
    for (UINT y = 0; y < height; ++y) {
        // The driver may pad each row, so the source advances by RowPitch while the target stays
        // at width times four.
        const BYTE* source = static_cast<const BYTE*>(mapped.pData) + y * mapped.RowPitch;
        BYTE* target = pixels.data() + static_cast<std::size_t>(y) * width * 4;
        for (UINT x = 0; x < width; ++x) {
            // Red-green-blue-alpha to blue-green-red; the window has no transparency.
            target[x * 4 + 0] = source[x * 4 + 2];
            target[x * 4 + 1] = source[x * 4 + 1];
            target[x * 4 + 2] = source[x * 4 + 0];
            target[x * 4 + 3] = 255;
        }
    }
    device.context->Unmap(staging.Get(), 0);
    staging.Reset();
    back_buffer.Reset();
    return encode_png(path, width, height, pixels);
}

ScreenshotRun::ScreenshotRun(const ScreenshotOptions& options)
    : options_(options), pages_(screenshot_pages(options)) {}

// Has to run before after_frame: start_ is set only here, and the time limit is measured from it.
void ScreenshotRun::begin(ManagerApp& app) {
    std::error_code ignored;  // an unusable folder shows as failed captures
    std::filesystem::create_directories(std::filesystem::path(options_.folder), ignored);
    if (!pages_.front().empty()) app.page = pages_.front();
    if (!options_.select.empty()) app.plugins_tab.selected = options_.select;
    if (!options_.dialog.empty()) app.dialog_request = options_.dialog;
    start_ = std::chrono::steady_clock::now();
}

// Presents the frame itself, but only when the run goes on; an empty result tells the loop to draw
// another frame.
std::optional<int> ScreenshotRun::after_frame(ManagerApp& app, WindowDevice& device) {
    // Glyphs asked for are built before the next frame, which then draws differently.
    if (app.refresh_pending() || ui::glyphs_requested()) {
        idle_frames_ = 0;
    } else {
        ++idle_frames_;
    }
    const bool dialog = !options_.dialog.empty();
    // Present below does not wait for the display, so 30 frames could pass in an instant; the
    // pause stretches them to at least 480 ms.
    if (dialog) std::this_thread::sleep_for(std::chrono::milliseconds(16));

    const ImDrawData* drawn = ImGui::GetDrawData();
    const std::uint64_t signature = drawn != nullptr ? draw_data_signature(*drawn) : 0;
    const bool alike = last_signature_ && *last_signature_ == signature;
    last_signature_ = signature;
    // Settling frames are counted only when the page is idle and the frame differs from the last.
    // A page that is idle but always moving reaches its fifth idle frame with a count of 1, and is
    // taken on the 64th.
    if (idle_frames_ >= (dialog ? kIdleFramesWithDialog : kIdleFrames) &&
        (alike || ++settling_frames_ >= kSettleFrames)) {
        const std::filesystem::path file = std::filesystem::path(options_.folder) /
                                           screenshot_file_name(pages_[index_], options_.dialog);
        // A failed capture is counted and the run moves on to the next page.
        if (!save_screenshot(device, file.wstring())) ++failed_;
        idle_frames_ = 0;
        settling_frames_ = 0;
        // Without this, the next page's first frame would be compared with the page just captured.
        last_signature_.reset();
        ++index_;
        if (index_ >= pages_.size()) return failed_;
        if (!pages_[index_].empty()) app.page = pages_[index_];
    }
    // Checked after the capture, so a page that settles on this very frame is still saved.
    if (std::chrono::steady_clock::now() - start_ > kTimeLimit) return 100;
    device.swap_chain->Present(0, 0);
    return std::nullopt;
}

}  // namespace trevn::manager
