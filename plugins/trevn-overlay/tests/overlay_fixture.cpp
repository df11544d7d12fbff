#include "overlay_fixture.h"

#include "d3d9_hooks.h"
#include "input_registry.h"
#include "overlay_state.h"
#include "release_check.h"
#include "snapshot.h"
#include "ui/i18n/texts.h"
#include "ui_host.h"
#include "window_hooks.h"

namespace overlay::testing {
namespace {

const char* fake_language() {
    return FakeControl::code;
}
uint32_t fake_in_main_menu() {
    return FakeGame::in_menu;
}

}  // namespace

FakeControl::FakeControl(std::uint64_t size) {
    table.size = size;
    table.language = fake_language;
    code = "en";
}

FakeGame::FakeGame(std::uint64_t size) {
    table.size = size;
    table.in_main_menu = fake_in_main_menu;
    in_menu = 0;
}

void reset_overlay() {
    reset_d3d9_hooks();
    reset_window_hooks();
    reset_ui_host();
    reset_snapshot_and_notices();
    reset_release_check();
    reset_state();
    input_registry().keys.clear();
    trevn::i18n::set_current_language(trevn::i18n::Language::english);
}

OverlayTest::OverlayTest() {
    reset_overlay();
    SetEnvironmentVariableW(L"TREVN_LANGUAGE", nullptr);
    host.ints[kPanelKey] = kCtrlShiftF12;
    host.strings[kPanelKey] = "Ctrl+Shift+F12";
    host.bools[kNotifications] = true;
    host.ints[kNotificationSeconds] = 30;
    host.floats[kScale] = 1.0;
    host.bools[kMenuBadge] = true;
    host.ints[kLanguage] = 0;
    host.ints[kReleaseCheck] = 0;
    host.services[{TREVN_CONTROL_SERVICE, TREVN_CONTROL_VERSION}] = &control.table;
}

OverlayTest::~OverlayTest() {
    // The hooks go while their host still answers.
    reset_overlay();
}

void OverlayTest::offer_game(FakeGame& game) {
    host.services[{"trevn-game.game", 1}] = &game.table;
}

bool OverlayTest::logged(const std::string& line) const {
    const std::vector<std::string> all = host.lines();
    return std::find(all.begin(), all.end(), line) != all.end();
}

std::vector<std::string> OverlayTest::lines_with(const std::string& part) const {
    std::vector<std::string> found;
    for (const std::string& line : host.lines()) {
        if (line.find(part) != std::string::npos) found.push_back(line);
    }
    return found;
}

}  // namespace overlay::testing
