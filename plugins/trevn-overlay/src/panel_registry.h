#pragma once
// The plugin panels of trevn-overlay.panel as the frame sees them: the registry's mutex, which
// the frame holds while it draws them, how many are open, and whether a panel text needs
// Chinese, Japanese or Korean glyphs.
#include <atomic>
#include <cstdint>
#include <mutex>

namespace overlay {

struct PanelRegistry {
    std::mutex mutex;
    std::atomic<std::uint32_t> open_count{0};
    std::atomic<bool> needs_cjk{false};  // only ever goes from false to true
};

}  // namespace overlay
