/*
 * Builds the game double's objects as raw byte blocks and changes their state by writing fields at
 * fixed offsets. The functions share the one GameWorld behind world(). make_world has to run
 * first, and new_game before anything that touches the session's network or speed object, since
 * those pointers start null. world().session keeps the last in-game session even while the root
 * holds the front end or the loading screen.
 */
#include "tests/standin/double_world.h"

#include <cstddef>

#include "tests/standin/double_benchmark.h"
#include "tests/standin/double_campaign.h"
#include "tests/standin/double_commands.h"
#include "tests/standin/double_game.h"
#include "tests/standin/double_objects.h"
#include "tests/standin/double_script.h"
#include "tests/standin/double_sites.h"

namespace trevn::standin {
namespace {

using namespace offsets;

uint8_t* speed_of(uint8_t* session) {
    return static_cast<uint8_t*>(double_speed_object(session));
}

// The session is not yet in the root; the caller puts it there. Its network, speed and out-of-sync
// blocks are linked first, so the furnish calls get a session with those pointers set.
uint8_t* make_session(bool multiplayer) {
    uint8_t* session = make_object(kSessionSize, double_session_vtable);
    uint8_t* network = make_object(0x20);
    put<uint8_t>(network, kMultiplayer, multiplayer ? 1 : 0);
    put(session, kNetwork, network);
    put(session, kSpeedObject, make_object(kSpeedSize));
    put(session, kOosHandler, make_object(0x10));
    furnish_session(session);
    furnish_commands(session, multiplayer);
    return session;
}

}  // namespace

GameWorld& world() {
    static GameWorld game;
    return game;
}

void make_world() {
    GameWorld& game = world();
    game.app = make_object(kAppSize);
    game.root = make_object(kRootSize);
    put<int32_t>(game.root, kDate, kUnsetDate);
    game.front_end = make_object(kFrontEndSize, double_frontend_vtable);
    game.loading_screen = make_object(0x10, double_loading_vtable);
    game.gui = make_object(kGuiSize);
    double_root = game.root;
    double_gui = game.gui;
    double_ready_store(2);
}

// For year 2, month 3, day 1: 730 days, plus 31 + 28 makes 789, times 24 is 18936, so the result
// is 43818936. No leap days; month must be 1 to 12, which is not checked.
int32_t hours_of(int year, int month, int day) {
    static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int days = 365 * year + day - 1;
    for (int m = 1; m < month; ++m) days += kMonthDays[m - 1];
    return 43800000 + 24 * days;
}

void become_ready() {
    double_ready_store(1);
}

void show_front_end(uint32_t state) {
    GameWorld& game = world();
    // A change of state alone does not set the session again.
    if (double_session_of_root(game.root) != game.front_end) {
        double_set_session(game.root, game.front_end);
    }
    put(game.front_end, kFrontEndState, state);
}

void new_game(bool ironman, bool multiplayer) {
    GameWorld& game = world();
    // The loading screen holds the root's place until the new session is fully built.
    double_set_session(game.root, game.loading_screen);
    put<int32_t>(game.root, kDate, kUnsetDate);
    put<uint8_t>(game.root, kIronman, ironman ? 1 : 0);
    put<int32_t>(game.root, kSpeed, 1);
    make_campaign(game.root);
    game.session = make_session(multiplayer);
    double_set_session(game.root, game.session);
}

void set_date(int year, int month, int day) {
    put(world().root, kDate, hours_of(year, month, day));
}

void advance_days(int days, void (*day_script)()) {
    for (int day = 0; day < days; ++day) {
        const int64_t start = timer_now();
        double_script_daily_tick(world().root);
        if (day_script != nullptr) day_script();
        add_time(Timed::day_tick, start);
    }
}

void set_root_speed(int32_t speed) {
    put(world().root, kSpeed, speed);
}

// Both bytes are rewritten at each call, so a pause meant to last must be passed again; the
// out-of-sync pause is a separate byte and stays as it is.
void set_pause(bool by_player, bool by_other) {
    uint8_t* speed = speed_of(world().session);
    put<uint8_t>(speed, kPlayerPause, by_player ? 1 : 0);
    put<uint8_t>(speed, kOtherPause, by_other ? 1 : 0);
}

void set_ironman(bool on) {
    put<uint8_t>(world().root, kIronman, on ? 1 : 0);
}

// Needs the network block, so after lose_network a new session must come first.
void set_multiplayer(bool on) {
    auto* network = get<uint8_t*>(world().session, kNetwork);
    put<uint8_t>(network, kMultiplayer, on ? 1 : 0);
}

void load_save_in_inner_frames(bool ironman, int year, int month, int day) {
    GameWorld& game = world();
    double_set_session(game.root, game.loading_screen);
    for (int frame = 0; frame < 3; ++frame) double_frame(game.app, 0);
    // game.session is still the old session here, so the new one takes over its multiplayer flag;
    // after lose_network the pointer is null and the load counts as single-player.
    auto* network = get<const uint8_t*>(game.session, kNetwork);
    const bool multiplayer = network != nullptr && get<uint8_t>(network, kMultiplayer) != 0;
    game.session = make_session(multiplayer);
    // Flag and date are written before the session enters the root, so whoever finds the new
    // session there finds them too.
    put<uint8_t>(game.root, kIronman, ironman ? 1 : 0);
    set_date(year, month, day);
    double_set_session(game.root, game.session);
}

void set_out_of_sync(bool detected, bool paused) {
    uint8_t* session = world().session;
    put<uint8_t>(static_cast<uint8_t*>(double_oos_handler(session)), kOosFlag, detected ? 1 : 0);
    put<uint8_t>(speed_of(session), kOosPause, paused ? 1 : 0);
}

void focus_text_field(bool on) {
    GameWorld& game = world();
    // The front end exists from make_world on, so the receiver is non-null even without a
    // campaign.
    put<void*>(game.gui, kTextReceiver, on ? game.front_end : nullptr);
}

void open_shortcut_editor(bool on) {
    GameWorld& game = world();
    put<uint8_t>(game.gui, kShortcutEnabled, on ? 1 : 0);
    put<uint64_t>(game.gui, kShortcutListeners, on ? 2 : 0);
}

void select_and_view(int32_t province) {
    GameWorld& game = world();
    select_province(game.session, province);
    show_province_view(game.session, province, true);
}

void close_province_view() {
    GameWorld& game = world();
    show_province_view(game.session, 1, false);
}

void observe_country(const char* tag) {
    observe(world().root, tag);
}

void lose_network() {
    put<void*>(world().session, kNetwork, nullptr);
}

}  // namespace trevn::standin
