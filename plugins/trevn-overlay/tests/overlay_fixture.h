#pragma once
// The overlay as each test starts it: a fake host with the overlay's default settings, the
// loader's control table and, when a test asks, trevn-game's table; every process-wide part
// of the overlay back to its state before the load.
#include <windows.h>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fake_overlay_host.h"
#include "trevn/trevn_control.h"
#include "trevn/trevn_game.h"
#include "trevn/trevn_overlay.h"

namespace overlay::testing {

// While alive, saves run on the save worker as in the game, not at once on the caller; at its
// end every save has been reported.
class SavesOffFrame {
public:
    SavesOffFrame();
    ~SavesOffFrame();
    SavesOffFrame(const SavesOffFrame&) = delete;
    SavesOffFrame& operator=(const SavesOffFrame&) = delete;
    // Reports the saves as frames do until none is left; false when they did not all end
    // within a minute.
    bool finish();
};

// A control table of a chosen size whose language slot answers `code`.
struct FakeControl {
    TrevnControlApi table{};
    static inline const char* code = "en";
    explicit FakeControl(std::uint64_t size = sizeof(TrevnControlApi));
};

// trevn-game's table of a chosen size whose in_main_menu answers `in_menu`.
struct FakeGame {
    TrevnGameApi table{};
    static inline std::uint32_t in_menu = 0;
    // run_on_main_thread answers `queue_answer` and keeps the work only when that is 0; the
    // work runs when a test calls run_queued, as at the end of the game's next frame.
    static inline TrevnResult queue_answer = TREVN_OK;
    static inline std::vector<std::pair<void (*)(void*), void*>> queued;
    static inline std::uint64_t frame = 0;
    // keyboard answers `keyboard_known` and writes `keyboard_bits`.
    static inline std::uint32_t keyboard_known = 1;
    static inline std::uint32_t keyboard_bits = 0;
    explicit FakeGame(std::uint64_t size = sizeof(TrevnGameApi));
    ~FakeGame();
    // Runs the kept work in order (work queued meanwhile waits for the next call); how many
    // items ran.
    static std::size_t run_queued();
};

// A row for trevn-overlay.panel, zeroed but for what is given.
TrevnPanelRow panel_row(std::uint32_t kind, const char* text, const char* value = nullptr,
                        std::uint64_t id = 0);

// The overlay's settings at their defaults, in declaration order.
enum SettingIndex : TrevnSetting {
    kPanelKey = 0,
    kNotifications = 1,
    kNotificationSeconds = 2,
    kScale = 3,
    kMenuBadge = 4,
    kLanguage = 5,
    kReleaseCheck = 6,
};
inline constexpr std::int64_t kCtrlShiftF12 = 0x37B;

class OverlayTest : public ::testing::Test {
protected:
    OverlayTest();
    ~OverlayTest() override;

    // Offers trevn-game's table to the load.
    void offer_game(FakeGame& game);
    // Whether a logged line ("info  text") was written.
    bool logged(const std::string& line) const;
    std::vector<std::string> lines_with(const std::string& part) const;

    FakeOverlayHost host;
    FakeControl control;
};

// Every process-wide part of the overlay back to before its load.
void reset_overlay();

// The player clicks at `at`: the mouse moved there, pressed and let go, a frame each (`frame`
// draws one whole frame).
void click_at(ImVec2 at, const std::function<void()>& frame);

// The player drags a window by its title until it stands at `to`: the mouse pressed on the
// title, moved there past the drag threshold in a few steps and let go, a frame each.
void drag_window_to(ImGuiWindow* window, ImVec2 to, const std::function<void()>& frame);

// Frames (`frame` draws one) until every open panel's window is shown, placed once its size
// held still a moment; two seconds of frames at most, then a failure.
void frames_until_windows_come(const std::function<void()>& frame);

}  // namespace overlay::testing
