#pragma once
// The overlay as each test starts it: a fake host with the overlay's default settings, the
// loader's control table and, when a test asks, trevn-game's table; every process-wide part
// of the overlay back to its state before the load.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fake_overlay_host.h"
#include "trevn/trevn_control.h"
#include "trevn/trevn_game.h"

namespace overlay::testing {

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
    explicit FakeGame(std::uint64_t size = sizeof(TrevnGameApi));
};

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

}  // namespace overlay::testing
