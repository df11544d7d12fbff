/*
 * Builds what surrounds the overlay in a test: a host with default settings, the loader's control
 * table and, on request, the game's table. The table slots are plain function pointers, so the
 * functions behind them answer from static members of FakeControl and FakeGame, which their
 * constructors set back. OverlayTest resets the overlay's process-wide parts before it fills the
 * host and again at its end. Saves run on the caller except while a SavesOffFrame lives. The last
 * helpers play the mouse through ImGui's input, drawing frames between the steps.
 */
#include "overlay_fixture.h"

#include <cfloat>
#include <mutex>

#include "d3d9_hooks.h"
#include "input_registry.h"
#include "overlay_state.h"
#include "plugin_texts.h"
#include "release_check.h"
#include "save_worker.h"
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
uint64_t fake_frame_count() {
    return FakeGame::frame;
}
TrevnResult fake_run_on_main_thread(void (*fn)(void*), void* context) {
    if (fn == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    if (FakeGame::queue_answer != TREVN_OK) return FakeGame::queue_answer;
    FakeGame::queued.emplace_back(fn, context);
    return TREVN_OK;
}
uint32_t fake_keyboard(uint32_t* bits) {
    if (bits != nullptr) *bits = FakeGame::keyboard_bits;
    return FakeGame::keyboard_known;
}

// The tests of the frame's code see each save and its report at once, as the frame made them
// before saves left it; the tests of the save worker turn it on for their time
// (SavesOffFrame).
class SavesOnCaller : public ::testing::Environment {
public:
    void SetUp() override { run_saves_on_caller(true); }
};

// GoogleTest owns the environment and runs its SetUp once, before the first test.
const ::testing::Environment* const kSavesOnCaller =
    ::testing::AddGlobalTestEnvironment(new SavesOnCaller);

}  // namespace

SavesOffFrame::SavesOffFrame() {
    run_saves_on_caller(false);
}

SavesOffFrame::~SavesOffFrame() {
    // Drains while saves still go to the worker, before the mode changes back.
    finish();
    run_saves_on_caller(true);
}

bool SavesOffFrame::finish() {
    const ULONGLONG deadline = GetTickCount64() + 60000;
    for (;;) {
        // Comes before the count and the deadline check, so even the pass that gives up has
        // reported what had ended by then.
        report_saves();
        if (saves_unreported() == 0) return true;
        if (GetTickCount64() >= deadline) return false;
        Sleep(5);
    }
}

FakeControl::FakeControl(std::uint64_t size) {
    table.size = size;
    table.language = fake_language;
    code = "en";
}

FakeGame::FakeGame(std::uint64_t size) {
    table.size = size;
    table.in_main_menu = fake_in_main_menu;
    table.frame_count = fake_frame_count;
    table.run_on_main_thread = fake_run_on_main_thread;
    table.keyboard = fake_keyboard;
    // These statics outlive each FakeGame, so answers left by an earlier test are set back here.
    in_menu = 0;
    queue_answer = TREVN_OK;
    queued.clear();
    frame = 0;
    keyboard_known = 1;
    keyboard_bits = 0;
}

FakeGame::~FakeGame() {
    // Work left behind may own memory (a panel's press): it runs, as the game would run it.
    run_queued();
}

std::size_t FakeGame::run_queued() {
    // Copied out, so that the queue keeps its capacity as the game's would.
    const std::vector<std::pair<void (*)(void*), void*>> work(queued.begin(), queued.end());
    // Emptied before the run, because work may queue more: if the first of two items adds a third,
    // this call returns 2 and the third stays queued.
    queued.clear();
    for (const auto& [fn, context] : work) fn(context);
    return work.size();
}

TrevnPanelRow panel_row(std::uint32_t kind, const char* text, const char* value, std::uint64_t id) {
    TrevnPanelRow row{};
    row.kind = kind;
    row.text = text;
    row.value = value;
    row.id = id;
    return row;
}

void reset_overlay() {
    reset_d3d9_hooks();
    reset_window_hooks();
    reset_ui_host();
    reset_snapshot_and_notices();
    reset_plugin_texts();
    reset_release_check();
    reset_state();
    input_registry().reset();
    reset_input_queue();
    trevn::i18n::set_current_language(trevn::i18n::Language::english);
}

OverlayTest::OverlayTest() {
    reset_overlay();
    // A null value removes the variable from this process, so one set on the machine does not
    // reach the test.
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

void click_at(ImVec2 at, const std::function<void()>& frame) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    // Lets ImGui find what is under the mouse before the press; press and release then take a
    // frame each to be seen as changes.
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
}

void frames_until_windows_come(const std::function<void()>& frame) {
    for (int i = 0; i < 120; ++i) {
        frame();
        // Taken only after the frame is drawn and released before the next, so the frame itself is
        // free to lock it.
        const std::lock_guard hold(state().panels.mutex);
        // Closed panels count as done, and with no panels at all this returns after one frame.
        if (std::all_of(state().panels.panels.begin(), state().panels.panels.end(),
                        [](const TrevnOverlayPanel& panel) {
                            // ImGui takes a window's id from "###" onwards, so the title shown
                            // before it does not matter here.
                            const ImGuiWindow* window = ImGui::FindWindowByName(
                                ("###trevn-panel-" + std::to_string(panel.index)).c_str());
                            return !panel.open || (window != nullptr && window->Active);
                        })) {
            return;
        }
    }
    ADD_FAILURE() << "the windows did not come";
}

void drag_window_to(ImGuiWindow* window, ImVec2 to, const std::function<void()>& frame) {
    ASSERT_NE(window, nullptr);
    ImGuiIO& io = ImGui::GetIO();
    // Grabs the title at most 20 pixels in, or at half the width of a window narrower than 40.
    const ImVec2 from(window->Pos.x + std::min(20.0f, 0.5f * window->Size.x),
                      window->Pos.y + 0.5f * window->TitleBarHeight());
    // Fixed before the window moves, and added to the grab point so that the corner, not the
    // mouse, lands on the target. From x 100 to 300, grabbed at 120, the mouse goes to 170, 220,
    // 270 and 320.
    const ImVec2 by(to.x - window->Pos.x, to.y - window->Pos.y);
    io.MousePos = from;
    frame();
    io.MouseDown[0] = true;
    frame();
    constexpr int kSteps = 4;
    for (int step = 1; step <= kSteps; ++step) {
        const float part = static_cast<float>(step) / kSteps;
        io.MousePos = ImVec2(from.x + part * by.x, from.y + part * by.y);
        frame();
    }
    io.MouseDown[0] = false;
    frame();
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
}

}  // namespace overlay::testing
