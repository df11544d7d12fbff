// trevn-overlay.input as plugins call it: bindings and their limits, who holds the input,
// presses matched in the game window's procedure, queued, and delivered on the game's main
// thread (the fake trevn-game's queue, run by the test).
#include "input_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failing_allocations.h"
#include "input_registry.h"
#include "overlay_fixture.h"
#include "overlay_state.h"
#include "real_device.h"
#include "window_hooks.h"

namespace overlay::testing {
namespace {

// A chord is one integer: the modifier bits ORed with a virtual-key code. For a letter key that
// code is its uppercase ASCII value, so 'K' can stand in directly.
constexpr std::uint64_t kCtrlK = TREVN_KEY_CTRL | 'K';
// Bit 30 of a key-down's lParam says the key was already down before the message, which is how
// Windows marks auto-repeat. Without it a key-down counts as a fresh press, even with no key-up in
// between.
constexpr LPARAM kKeyRepeat = LPARAM{1} << 30;

struct Delivery {
    void* user = nullptr;
    TrevnInputEvent event{};
};
// Shared by the callbacks and cleared by the fixture's constructor. The event is stored by value,
// so a test can read it after the callback has returned.
std::vector<Delivery> g_deliveries;

void record_delivery(void* user, const TrevnInputEvent* event) {
    g_deliveries.push_back({user, *event});
}

// What the game's own window procedure received.
std::vector<UINT> g_window_messages;
// Stands in for the game beneath the overlay's subclass. A message the overlay hides never arrives
// here, so its absence from the list is what the tests read as hidden.
LRESULT CALLBACK bound_game_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    g_window_messages.push_back(message);
    return DefWindowProcW(window, message, wparam, lparam);
}

// Drives the service from both ends. A test binds through the plugin table, sends messages to a
// real window whose procedure the overlay has subclassed, then calls FakeGame::run_queued() to
// play the game's main thread. Nothing reaches g_deliveries before that run, so a test must run
// the queue before it counts deliveries.
class InputService : public OverlayTest {
protected:
    // Fills in by hand the state a bind depends on: the game's table and the panel key that
    // conflicts are tested against. The window has to exist before it is subclassed, and
    // subclass_window is called with the hook lock held.
    InputService() {
        state().game.store(&game.table);
        state().panel_key.store(kCtrlShiftF12);
        g_deliveries.clear();
        window = make_window(L"OverlayInputServiceTest", bound_game_procedure);
        const std::lock_guard hold(hook_lock());
        subclass_window(window);
    }
    // The overlay is reset while the window still exists and the members are still alive, since
    // members are destroyed only after this body. The keyboard state belongs to the thread, not
    // the window, so held modifiers would otherwise leak into the next test.
    ~InputService() override {
        reset_overlay();
        hold_keys({});
        DestroyWindow(window);
    }

    // Passes the fixture as the user pointer, which a delivery must hand back unchanged. A
    // conflict still returns a usable handle, so callers name the result they expect instead of
    // treating null as the only failure.
    TrevnOverlayBinding* bind(std::uint64_t key, std::uint32_t mode = 0,
                              TrevnResult expected = TREVN_OK) {
        TrevnOverlayBinding* binding = nullptr;
        EXPECT_EQ(api.bind(key, mode, record_delivery, this, &binding), expected) << key;
        return binding;
    }

    // The modifiers Windows reports as held for this thread.
    void hold_keys(std::initializer_list<int> keys) {
        // The high bit of a key's byte means down. The whole table is replaced, so a key not in
        // the list comes up, and an empty list lets everything go.
        BYTE held[256] = {};
        for (const int key : keys) held[key] = 0x80;
        SetKeyboardState(held);
    }

    // A message through the game window's procedure; whether the game's procedure saw it.
    bool game_saw(UINT message, WPARAM wparam, LPARAM lparam = 0) {
        // SendMessageW to a window of the same thread calls its procedure directly, so the list is
        // complete on return. It is searched for the message, not just checked at its end, because
        // DefWindowProcW may send the window further messages while handling this one.
        g_window_messages.clear();
        SendMessageW(window, message, wparam, lparam);
        for (const UINT seen : g_window_messages) {
            if (seen == message) return true;
        }
        return false;
    }
    // Presses a key with modifiers held, as the window's messages report them.
    bool press(std::initializer_list<int> modifiers, int key, LPARAM lparam = 0) {
        // Sent messages do not change the thread's key state, so the modifiers are set there first
        // and then also sent as key-downs of their own. The result speaks for the key alone, not
        // for the modifiers.
        hold_keys(modifiers);
        for (const int modifier : modifiers) game_saw(WM_KEYDOWN, modifier);
        return game_saw(WM_KEYDOWN, key, lparam);
    }
    // Only the listed keys get a key-up message, but the thread's key state is cleared completely,
    // modifiers included.
    void release(std::initializer_list<int> keys) {
        for (const int key : keys) game_saw(WM_KEYUP, key);
        hold_keys({});
    }

    FakeGame game;
    const TrevnOverlayInputApi& api = input_api();
    HWND window = nullptr;
};

TEST_F(InputService, TheTableAndItsRegistrationAtLoad) {
    // Drops what the fixture stored by hand, so that the bind at the end works only from what
    // loading sets up.
    reset_overlay();
    offer_game(game);
    ASSERT_EQ(host.load(), TREVN_OK);
    const auto* table = static_cast<const TrevnOverlayInputApi*>(
        host.registered[{TREVN_OVERLAY_INPUT_SERVICE, TREVN_OVERLAY_INPUT_VERSION}]);
    ASSERT_NE(table, nullptr);
    // The exact size pins the table's layout: a slot added or removed changes it.
    EXPECT_EQ(table->size, 48u);
    const auto* panels = static_cast<const TrevnOverlayPanelApi*>(
        host.registered[{TREVN_OVERLAY_PANEL_SERVICE, TREVN_OVERLAY_PANEL_VERSION}]);
    ASSERT_NE(panels, nullptr);
    EXPECT_EQ(panels->size, 56u);
    TrevnOverlayBinding* binding = nullptr;
    EXPECT_EQ(table->bind(kCtrlK, 1, record_delivery, nullptr, &binding), TREVN_OK);
}

// All rows share one registry and the accepted ones stay bound, so a new row that should succeed
// needs a chord no earlier row took.
TEST_F(InputService, BindChecksItsArguments) {
    struct Case {
        const char* name;
        std::uint64_t key;
        std::uint32_t mode;
        bool callback;
        bool out;
        TrevnResult expected;
    };
    for (const Case& c : {
             Case{"Shift alone", TREVN_KEY_SHIFT | VK_SHIFT, 0, true, true, 1},
             Case{"past the modifiers", 2048, 0, true, true, 1},
             Case{"a Windows key", VK_LWIN, 0, true, true, 1},
             Case{"mode 4", 'A', 4, true, true, 1},
             Case{"no callback", 'A', 0, false, true, 1},
             Case{"no out", 'A', 0, true, false, 1},
             Case{"the panel key", static_cast<std::uint64_t>(kCtrlShiftF12), 0, true, true, 4},
             Case{"no key yet", 0, 3, true, true, 0},
             Case{"the middle button", 4, 0, true, true, 0},
             Case{"Ctrl+Alt+F1", TREVN_KEY_CTRL | TREVN_KEY_ALT | VK_F1, 2, true, true, 0},
         }) {
        SCOPED_TRACE(c.name);
        // A non-null address that is never read. It tells an out parameter left alone from one set
        // to null: a refused argument must not write to it at all.
        auto* const untouched = reinterpret_cast<TrevnOverlayBinding*>(0x5);
        TrevnOverlayBinding* binding = untouched;
        EXPECT_EQ(api.bind(c.key, c.mode, c.callback ? record_delivery : nullptr, nullptr,
                           c.out ? &binding : nullptr),
                  c.expected);
        // A conflict still makes the binding, without a chord.
        EXPECT_EQ(binding != untouched, c.expected == 0 || c.expected == 4);
    }
}

TEST_F(InputService, WithoutTheGamePluginNothingBinds) {
    state().game.store(nullptr);
    TrevnOverlayBinding* binding = nullptr;
    EXPECT_EQ(api.bind('A', 0, record_delivery, nullptr, &binding), TREVN_ERROR_UNSUPPORTED);
    EXPECT_EQ(binding, nullptr);
    EXPECT_EQ(api.capture_flags(), kCaptureGameUnknown);
}

TEST_F(InputService, AtMost256BindingsCountingUnboundOnes) {
    // Key 0 makes a binding without a chord, so any number of them can exist without a conflict.
    TrevnOverlayBinding* first = bind(0);
    EXPECT_EQ(api.unbind(first), TREVN_OK);
    // With the first one this makes 256 bindings, 255 of them live. The next bind fails although
    // one was unbound, because an unbound slot is not given out again; that is why an old handle
    // answers "not found" and never reaches someone else's binding.
    for (int i = 1; i < 256; ++i) bind(0);
    TrevnOverlayBinding* binding = nullptr;
    EXPECT_EQ(api.bind('A', 0, record_delivery, nullptr, &binding), TREVN_ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(binding, nullptr);
    // The stale handle stays safe to pass.
    EXPECT_EQ(api.rebind(first, 'A'), TREVN_ERROR_NOT_FOUND);
}

TEST_F(InputService, AConflictLeavesTheBindingWithoutAChordUntilRebound) {
    TrevnOverlayBinding* first = bind(VK_F5);
    TrevnOverlayBinding* second = bind(VK_F5, 0, TREVN_ERROR_CONFLICT);
    ASSERT_NE(second, nullptr);
    press({}, VK_F5);
    ASSERT_EQ(FakeGame::run_queued(), 1u);
    ASSERT_EQ(g_deliveries.size(), 1u) << "only the first binding has F5";
    EXPECT_EQ(api.unbind(first), TREVN_OK);
    EXPECT_EQ(api.unbind(first), TREVN_ERROR_NOT_FOUND);
    EXPECT_EQ(api.rebind(first, VK_F6), TREVN_ERROR_NOT_FOUND);
    // The second binding did not inherit F5 when the first went away; it has to ask again, and the
    // handle from the conflict is still good for that.
    EXPECT_EQ(api.rebind(second, VK_F5), TREVN_OK);
    press({}, VK_F5);
    EXPECT_EQ(FakeGame::run_queued(), 1u);
    EXPECT_EQ(g_deliveries.size(), 2u);
    // The panel key is taken, and the binding loses its chord.
    EXPECT_EQ(api.rebind(second, static_cast<std::uint64_t>(kCtrlShiftF12)), TREVN_ERROR_CONFLICT);
    press({}, VK_F5);
    EXPECT_EQ(FakeGame::run_queued(), 0u);
    // Handles that are not bindings are refused without being read.
    TrevnOverlayBinding stranger;
    EXPECT_EQ(api.rebind(&stranger, VK_F7), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(api.unbind(&stranger), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(api.unbind(nullptr), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(api.rebind(second, 0x110), TREVN_ERROR_INVALID_ARGUMENT);
}

TEST_F(InputService, ModifiersMustMatchExactly) {
    // Hiding makes a match visible from both sides: a press that fires is kept from the game, and
    // one that does not fire must still get through.
    bind(kCtrlK, TREVN_INPUT_HIDE_FROM_GAME);
    struct Case {
        const char* name;
        std::initializer_list<int> modifiers;
        bool fires;
    };
    for (const Case& c :
         {Case{"Ctrl+Shift+K", {VK_CONTROL, VK_SHIFT}, false}, Case{"K", {}, false},
          Case{"Ctrl+Alt+K", {VK_CONTROL, VK_MENU}, false}, Case{"Ctrl+K", {VK_CONTROL}, true}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(press(c.modifiers, 'K'), !c.fires) << "a hidden press does not reach the game";
        EXPECT_EQ(FakeGame::run_queued(), c.fires ? 1u : 0u);
        // Both the modifiers and K go up, so the next row starts with nothing held.
        release(c.modifiers);
        release({'K'});
    }
    // is_down asks for the chord's modifiers; more held do not matter.
    hold_keys({VK_CONTROL, VK_SHIFT});
    game_saw(WM_KEYDOWN, VK_CONTROL);
    game_saw(WM_KEYDOWN, VK_SHIFT);
    game_saw(WM_KEYDOWN, 'K');
    // Ctrl+Shift+K is held here: it would not fire the Ctrl+K binding, yet Ctrl+K counts as down.
    // An unusable chord, below, answers 0 and not an error.
    EXPECT_EQ(api.is_down(kCtrlK), 1);
    EXPECT_EQ(api.is_down(TREVN_KEY_ALT | 'K'), 0);
    EXPECT_EQ(api.is_down(0x110), 0);
    release({'K'});
    EXPECT_EQ(api.is_down(kCtrlK), 0);
}

TEST_F(InputService, TheEventOfADeliveredPress) {
    bind(kCtrlK, TREVN_INPUT_HIDE_FROM_GAME);
    TrevnOverlayBinding* middle = bind(4);
    FakeGame::frame = 41;
    press({VK_CONTROL}, 'K');
    release({VK_CONTROL, 'K'});
    // Moved on before the queue runs. The event must still say 41, the frame of the press and not
    // of the delivery.
    FakeGame::frame = 42;
    // A click at (-3, 70) with Shift in the message's flags; the game still gets it (mode 0).
    EXPECT_TRUE(game_saw(WM_MBUTTONDOWN, MK_MBUTTON | MK_SHIFT, MAKELPARAM(-3, 70)));
    ASSERT_EQ(FakeGame::run_queued(), 1u) << "one run for both presses";
    ASSERT_EQ(g_deliveries.size(), 1u) << "the middle button has Shift: another chord";
    EXPECT_EQ(g_deliveries[0].user, this);
    EXPECT_EQ(g_deliveries[0].event.size, 32u);
    EXPECT_EQ(g_deliveries[0].event.flags, 0u);
    EXPECT_EQ(g_deliveries[0].event.chord, kCtrlK);
    EXPECT_EQ(g_deliveries[0].event.frame, 41u);
    EXPECT_EQ(api.rebind(middle, TREVN_KEY_SHIFT | 4), TREVN_OK);
    game_saw(WM_MBUTTONDOWN, MK_MBUTTON | MK_SHIFT, MAKELPARAM(-3, 70));
    ASSERT_EQ(FakeGame::run_queued(), 1u);
    ASSERT_EQ(g_deliveries.size(), 2u);
    EXPECT_EQ(g_deliveries[1].event.chord, TREVN_KEY_SHIFT | 4u);
    EXPECT_EQ(g_deliveries[1].event.x, -3);
    EXPECT_EQ(g_deliveries[1].event.y, 70);
    EXPECT_EQ(g_deliveries[1].event.frame, 42u);
}

// Mode bit 0 hides the key from the game and bit 1 asks for repeats; flag 1 in an event marks a
// repeat. Mode 1 hides repeats it does not deliver, so the game never sees repeats of a key whose
// press it missed.
TEST_F(InputService, RepeatsAreHiddenOrDeliveredByMode) {
    struct Case {
        std::uint32_t mode;
        bool first_reaches_game;
        bool repeats_reach_game;
        std::vector<std::uint32_t> flags;  // of the deliveries
    };
    for (const Case& c : {Case{1, false, false, {0}}, Case{3, false, false, {0, 1, 1}},
                          Case{0, true, true, {0}}, Case{2, true, true, {0, 1, 1}}}) {
        SCOPED_TRACE(c.mode);
        // Each row binds F9 anew, which would be a conflict while the previous row's binding
        // stood.
        input_registry().reset();
        g_deliveries.clear();
        bind(VK_F9, c.mode);
        EXPECT_EQ(press({}, VK_F9), c.first_reaches_game);
        EXPECT_EQ(game_saw(WM_KEYDOWN, VK_F9, kKeyRepeat), c.repeats_reach_game);
        EXPECT_EQ(game_saw(WM_KEYDOWN, VK_F9, kKeyRepeat), c.repeats_reach_game);
        FakeGame::run_queued();
        std::vector<std::uint32_t> flags;
        for (const Delivery& d : g_deliveries) flags.push_back(d.event.flags);
        EXPECT_EQ(flags, c.flags);
        release({VK_F9});
    }
}

// The overlay's wants count only while it is visible. The game's own answer is moved up three
// bits, so its 1 becomes 8 and its 2 becomes 16. When the game reports its state as unknown, its
// bits are ignored: 3 gives 32, not 8 | 16.
TEST_F(InputService, WhoHoldsTheInput) {
    State& s = state();
    struct Case {
        const char* name;
        bool panel_open, visible, keyboard, text_input, mouse;
        std::uint32_t known, bits;
        std::uint32_t expected;
    };
    for (const Case& c : {
             Case{"nobody", false, false, false, false, false, 1, 0, 0},
             Case{"the panel", true, true, false, false, false, 1, 0, 1},
             Case{"the overlay's keys", true, true, true, false, false, 1, 0, 1 | 2},
             Case{"a field of the overlay", false, true, false, true, false, 1, 0, 2},
             Case{"the overlay's mouse", false, true, false, false, true, 1, 0, 4},
             Case{"wants of a hidden overlay", false, false, true, true, true, 1, 0, 0},
             Case{"a field of the game", false, false, false, false, false, 1, 1, 8},
             Case{"the shortcut editor", false, false, false, false, false, 1, 2, 16},
             Case{"the game cannot tell", false, false, false, false, false, 0, 3, 32},
         }) {
        SCOPED_TRACE(c.name);
        s.panel_open.put(c.panel_open);
        s.visible.put(c.visible);
        s.want_keyboard.put(c.keyboard);
        s.want_text_input.put(c.text_input);
        s.want_mouse.put(c.mouse);
        FakeGame::keyboard_known = c.known;
        FakeGame::keyboard_bits = c.bits;
        EXPECT_EQ(api.capture_flags(), c.expected);
    }
    // A table too short for the keyboard slot.
    FakeGame short_game(72);
    s.game.store(&short_game.table);
    EXPECT_EQ(api.capture_flags(), kCaptureGameUnknown);
}

TEST_F(InputService, WhileThePanelIsOpenOnlyMouseBindingsFire) {
    bind(VK_F9, TREVN_INPUT_HIDE_FROM_GAME);
    bind(4);
    State& s = state();
    s.panel_open.set();
    s.visible.set();
    // The binding hides its key, but with the panel open it does not fire, so the press goes
    // through to the game's procedure. A plugin polling is_down is told the key is up as well.
    EXPECT_TRUE(press({}, VK_F9));
    EXPECT_EQ(api.is_down(VK_F9), 0);
    game_saw(WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(api.is_down(4), 1);
    EXPECT_EQ(FakeGame::run_queued(), 1u);
    ASSERT_EQ(g_deliveries.size(), 1u);
    EXPECT_EQ(g_deliveries[0].event.chord, 4u);
    // Unless the UI wants the mouse.
    s.want_mouse.set();
    game_saw(WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(api.is_down(4), 0);
    EXPECT_EQ(FakeGame::run_queued(), 0u);
    // Closed: the key fires again and is down.
    s.panel_open.clear();
    s.visible.clear();
    s.want_mouse.clear();
    // F9 got no key-up since the earlier press, but this message lacks the repeat bit and so
    // counts as a new press.
    EXPECT_FALSE(game_saw(WM_KEYDOWN, VK_F9));
    EXPECT_EQ(api.is_down(VK_F9), 1);
    // Losing the focus lets every key go.
    game_saw(WM_KILLFOCUS, 0);
    EXPECT_EQ(api.is_down(VK_F9), 0);
}

TEST_F(InputService, TheQueueAsksOnceAndEmptiesWhenRefused) {
    bind(VK_F9);
    // When the run is refused nothing would drain the queue, so the waiting press is thrown away
    // with it.
    FakeGame::queue_answer = 8;  // the game quits
    press({}, VK_F9);
    EXPECT_EQ(queued_presses(), 0u);
    EXPECT_TRUE(FakeGame::queued.empty());
    FakeGame::queue_answer = TREVN_OK;
    // None carries the repeat bit, so mode 0 takes all 300 as presses: 256 are queued and 44
    // dropped.
    for (int i = 0; i < 300; ++i) game_saw(WM_KEYDOWN, VK_F9);
    EXPECT_EQ(queued_presses(), 256u) << "presses past 256 are dropped";
    EXPECT_EQ(FakeGame::queued.size(), 1u) << "one run for them all";
    EXPECT_EQ(FakeGame::run_queued(), 1u);
    EXPECT_EQ(g_deliveries.size(), 256u);
    EXPECT_EQ(queued_presses(), 0u);
    // A press of a binding unbound before the run is skipped.
    TrevnOverlayBinding* gone = bind(VK_F10);
    game_saw(WM_KEYDOWN, VK_F10);
    api.unbind(gone);
    // The run itself was already asked for and still happens; only the delivery is left out, so
    // the count stays at 256.
    EXPECT_EQ(FakeGame::run_queued(), 1u);
    EXPECT_EQ(g_deliveries.size(), 256u);
}

// Global because the callback is registered with a null user pointer and needs the handle that its
// own bind call returns.
TrevnOverlayBinding* g_moving = nullptr;

// Rebinds its own binding and adds another from inside a delivery. Only the first delivery does
// so: a second pass would try to bind F12 again and meet a conflict with itself.
void rebinding_callback(void*, const TrevnInputEvent* event) {
    // Called with no overlay lock held: the registry's slots are free to use.
    const TrevnOverlayInputApi& api = input_api();
    g_deliveries.push_back({nullptr, *event});
    if (g_deliveries.size() > 1) return;
    EXPECT_EQ(api.rebind(g_moving, VK_F11), TREVN_OK);
    TrevnOverlayBinding* extra = nullptr;
    EXPECT_EQ(api.bind(VK_F12, 0, record_delivery, nullptr, &extra), TREVN_OK);
}

TEST_F(InputService, ACallbackMayRebind) {
    // Calls the table directly because the fixture's bind() always registers record_delivery.
    ASSERT_EQ(api.bind(VK_F9, 0, rebinding_callback, nullptr, &g_moving), TREVN_OK);
    press({}, VK_F9);
    EXPECT_EQ(FakeGame::run_queued(), 1u);
    EXPECT_EQ(g_deliveries.size(), 1u);
    // F9 is free again, F11 is the binding's now.
    press({}, VK_F9);
    EXPECT_EQ(FakeGame::run_queued(), 0u);
    press({}, VK_F11);
    EXPECT_EQ(FakeGame::run_queued(), 1u);
    EXPECT_EQ(g_deliveries.size(), 2u);
}

TEST_F(InputService, OutOfMemoryAnswers7AndLeavesNothingBehind) {
    // Bindings are made until one needs memory that is not there.
    int failures = 0;
    // Not every bind has to allocate, so several are tried. Each round uses up one slot for good,
    // and 40 stays well below the limit of 256.
    for (int i = 0; i < 40; ++i) {
        TrevnOverlayBinding* binding = nullptr;
        fail_allocation_after(0);
        const TrevnResult result = api.bind(VK_F9, 0, record_delivery, nullptr, &binding);
        // The failure is switched off before anything is checked, because the test macros may
        // allocate too. A false answer here means the bind did run into it.
        if (!stop_failing_allocations()) {
            ++failures;
            EXPECT_EQ(result, TREVN_ERROR_OUT_OF_MEMORY);
            EXPECT_EQ(binding, nullptr);
            // F9 was not taken by the failed bind.
            EXPECT_EQ(api.bind(VK_F9, 0, record_delivery, nullptr, &binding), TREVN_OK);
        } else {
            EXPECT_EQ(result, TREVN_OK);
        }
        // Frees F9 for the next round, whichever branch made the binding.
        EXPECT_EQ(api.unbind(binding), TREVN_OK);
    }
    // Without a single failure the loop would have proved nothing about running out of memory.
    EXPECT_GT(failures, 0) << "no bind needed memory";
    // A press whose queue entry cannot be made is dropped (a delivery takes the queue's
    // memory with it, so the next press allocates).
    bind(VK_F9);
    deliver_input_events(nullptr);
    fail_allocation_after(0);
    press({}, VK_F9);
    stop_failing_allocations();
    // Neither a half-made entry nor a request for a run may remain after the dropped press.
    EXPECT_EQ(queued_presses(), 0u);
    EXPECT_TRUE(FakeGame::queued.empty());
}

}  // namespace
}  // namespace overlay::testing
