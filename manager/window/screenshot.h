#pragma once
#include <imgui.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trevn::manager {

struct WindowDevice;
struct ManagerApp;

// The options of the unattended screenshot mode.
struct ScreenshotOptions {
    std::wstring folder;  // where the PNG files go
    std::string tab;      // the only page to capture; empty for all
    std::string select;   // plugin selected on the Plugins page
    std::string build;    // build id reported in place of the identified one
    std::string dialog;   // dialog to open; also a suffix of every file name
    int scale = 100;      // percent, at least 50
    int width = 1040;     // pixels at scale 100, at least 720
    int height = 720;     // pixels at scale 100, at least 720
};

// The pages to capture, in order.
std::vector<std::string> screenshot_pages(const ScreenshotOptions& options);

// "<page>[-<dialog>].png", both lower-cased (ASCII letters only).
std::wstring screenshot_file_name(const std::string& page, const std::string& dialog);

// A hash of what a frame drew (vertices, indices, clip rectangles): equal for frames that
// look alike.
std::uint64_t draw_data_signature(const ImDrawData& data);

// Writes the back buffer as a PNG file; true when it was written.
bool save_screenshot(const WindowDevice& device, const std::wstring& path);

// The progress of one screenshot run through the frame loop.
class ScreenshotRun {
public:
    explicit ScreenshotRun(const ScreenshotOptions& options);

    // Prepares the folder and applies the first page, the selection and the dialog.
    void begin(ManagerApp& app);

    // After a frame was rendered: counts idle frames, then captures once the layout has
    // settled (the frame draws as the one before it, or 60 frames on), moves on.
    // Answers the loop's result when the run is over (failed captures, or 100 on timeout).
    std::optional<int> after_frame(ManagerApp& app, WindowDevice& device);

private:
    ScreenshotOptions options_;
    std::vector<std::string> pages_;
    std::size_t index_ = 0;
    int idle_frames_ = 0;
    int settling_frames_ = 0;
    std::optional<std::uint64_t> last_signature_;
    int failed_ = 0;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace trevn::manager
