/*
 * Acts out the game's side of commands, events, camera, quitting and restarting, mostly by logging
 * what was asked. A command is allocated by double_command_new_body, filled by the body for its
 * kind through construct, and handed to double_command_post_body, which checks the session, lets
 * carry_out log it and frees it. The session must have been through furnish_commands first, since
 * the checks and set_hot_join follow its pointers. The scripts below drive the session's state
 * step by step, while the quit and restart functions look at flags in the application object. Two
 * further functions end in a deliberate access violation.
 */
#include "tests/standin/double_commands.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "tests/standin/double_game.h"
#include "tests/standin/double_objects.h"
#include "tests/standin/double_paths.h"
#include "tests/standin/double_world.h"

namespace trevn::standin {
namespace {

using namespace offsets;

// A command object: its class, what it does, the unit and up to three numbers.
constexpr size_t kKind = 0x8, kUnit = 0x10, kFirst = 0x18, kSecond = 0x1C, kThird = 0x20;
// The game's session for commands: its server, single-player, posting-window and hot-join
// bytes (what trevn-game's command_post and hotjoin_flag declare).
constexpr size_t kServer = 0x40, kSinglePlayer = 0x48, kPostingWindow = 0x49, kHotJoin = 0x4A;
// Commands are reached in two steps: the session's game object, then this pointer inside it.
constexpr size_t kCommandSession = 0x10;  // in the game object
// The in-game menu, the event window, its buttons and the pop-up list's nodes.
constexpr size_t kMenuShown = 0x30;
constexpr size_t kPending = 0x40, kKeepAlive = 0x48, kButtons = 0x50;
// Buttons form a singly linked list through kButtonNext, ending at null.
constexpr size_t kButtonNext = 0x8, kButtonName = 0x10, kButtonState = 0x30;
constexpr size_t kPopupNodeNext = 0x8;
// The camera and the settings.
constexpr size_t kPosition = 0x10, kLookAt = 0x20, kLocked = 0x30, kHeight = 0x34;
constexpr size_t kScrollSpeed = 0x10;
// A unit's own id, as the world's units hold it.
constexpr size_t kOwnUnitId = 0x20;

// Starts at 1, so a zeroed command that was never constructed matches no kind and is logged as
// unknown.
enum Kind : uint32_t { kDrill = 1, kSplit, kMerge, kSpeedUp, kSpeedDown, kExplore, kMove };

// Set by the SDL body and never cleared here: once a quit was queued, it stays received.
bool g_sdl_quit = false;

// Accepts null, because merge and speed commands are built without a unit.
std::string unit_text(const uint8_t* unit) {
    return unit == nullptr ? "(no unit)"
                           : "unit " + std::to_string(get<uint64_t>(unit, kOwnUnitId));
}

// Follows the convention of a deleting destructor: bit 0 of the flags asks for the memory to be
// freed as well. That memory has to come from the C heap, as double_command_new_body's does.
void* command_destructor(void* self, uint32_t flags) {
    if ((flags & 1) != 0) std::free(self);
    return self;
}

// What the game does with a command it accepted, in the double's words.
void carry_out(uint8_t* command) {
    // The number fields are read before the kind is known and mean different things per kind: the
    // first is a regiment count for a split, a unit count for a merge, a target for exploring and
    // a province for a move.
    const auto* unit = get<const uint8_t*>(command, kUnit);
    const int32_t first = get<int32_t>(command, kFirst);
    const int32_t second = get<int32_t>(command, kSecond);
    uint8_t* root = world().root;
    switch (get<uint32_t>(command, kKind)) {
        case kDrill:
            say("command: drill " + unit_text(unit));
            break;
        case kSplit:
            say("command: split " + unit_text(unit) + ", " + std::to_string(first) +
                " regiment(s) off");
            break;
        case kMerge:
            say("command: merge " + std::to_string(first) + " units");
            break;
        case kSpeedUp:
        case kSpeedDown: {
            const bool up = get<uint32_t>(command, kKind) == kSpeedUp;
            // Speeds are stored as 0 to 4 and logged as 1 to 5. Raising 4 gives 5, is clamped back
            // to 4 and logs "speed up to 5", so a command at either end is still accepted.
            int32_t speed = get<int32_t>(root, kSpeed) + (up ? 1 : -1);
            speed = speed < 0 ? 0 : speed > 4 ? 4 : speed;
            put(root, kSpeed, speed);
            say(std::string("command: speed ") + (up ? "up" : "down") + " to " +
                std::to_string(speed + 1));
            break;
        }
        case kExplore:
            say("command: explore " + unit_text(unit) + ", mission " + std::to_string(second) +
                ", target " + std::to_string(first));
            break;
        case kMove:
            say("command: move " + unit_text(unit) + " to province " + std::to_string(first) +
                (second != 0 ? " (a new path)" : " (added to its path)"));
            break;
        default:
            say("command: unknown");
            break;
    }
}

// Looks only at the unit pointer. Posting does not call it, so a caller that wants the test has to
// make it through the vtable first.
bool command_is_valid(void* self) {
    return get<const void*>(static_cast<uint8_t*>(self), kUnit) != nullptr;
}

void command_nothing(void*) {}

// Slot 0 the deleting destructor, slot 1 unused here, slot 2 (+0x10) the validity test.
const void* const kCommandVtable[] = {reinterpret_cast<const void*>(&command_destructor),
                                      reinterpret_cast<const void*>(&command_nothing),
                                      reinterpret_cast<const void*>(&command_is_valid)};

// Sets the vtable, kind and unit and leaves the number fields alone, so they keep the zeros of the
// allocation until the caller writes them.
uint8_t* construct(void* self, uint32_t kind, void* unit) {
    auto* command = static_cast<uint8_t*>(self);
    const void* vtable = kCommandVtable;
    // Copies the table's address, not its contents, into the first eight bytes, where a virtual
    // call looks for it.
    std::memcpy(command, &vtable, sizeof vtable);
    put(command, kKind, kind);
    put(command, kUnit, unit);
    return command;
}

}  // namespace

// Gives a session the objects that posting and the camera use. The server is an empty object: only
// its being non-null counts.
void furnish_commands(uint8_t* session, bool multiplayer) {
    uint8_t* game = make_object(0x40);
    uint8_t* commands = make_object(0x60);
    put(commands, kServer, make_object(0x10));
    put<uint8_t>(commands, kSinglePlayer, multiplayer ? 0 : 1);
    // Left open so that a multiplayer session passes the posting check too.
    put<uint8_t>(commands, kPostingWindow, 1);
    put(game, kCommandSession, commands);
    put(session, kGame, game);
    uint8_t* camera = make_object(0x40);
    // Both points are x, y, z. The camera stands 900 high, matching kHeight, and looks at the
    // ground 300 further along z.
    const float position[3] = {3000.0f, 900.0f, 1200.0f};
    const float look_at[3] = {3000.0f, 0.0f, 1500.0f};
    std::memcpy(camera + kPosition, position, sizeof position);
    std::memcpy(camera + kLookAt, look_at, sizeof look_at);
    put(camera, kHeight, 900.0f);
    put(session, kCamera, camera);
    put(session, kFrameTime, 0.02f);
    // The settings are one global shared by all sessions, so a later session keeps the object, and
    // any changed scroll speed, of the first.
    if (double_camera_settings == nullptr) {
        auto* settings = make_object(0x20);
        put(settings, kScrollSpeed, 1.0f);
        double_camera_settings = settings;
    }
}

// Needs a session. The menu object is made on first use, and closing only clears its byte.
void show_in_game_menu(bool shown) {
    uint8_t* session = world().session;
    auto* menu = get<uint8_t*>(session, kMenu);
    if (menu == nullptr) {
        menu = make_object(0x40);
        put(session, kMenu, menu);
    }
    put<uint8_t>(menu, kMenuShown, shown ? 1 : 0);
}

// Builds a window with the given number of buttons and puts it at the front of the session's
// pop-up list. With 0 options the window's button pointer stays null.
void pop_up_event(uint32_t pending, int options) {
    uint8_t* session = world().session;
    uint8_t* window = make_object(0x60, double_event_window_vtable);
    put(window, kPending, pending);
    put<uint8_t>(window, kKeepAlive, 1);
    // The tail of the list so far, which keeps the buttons in order from option_0 on.
    uint8_t* previous = nullptr;
    for (int i = 0; i < options; ++i) {
        uint8_t* button = make_object(0x40);
        put_game_string(button, kButtonName, "option_" + std::to_string(i));
        if (previous == nullptr) {
            put(window, kButtons, button);
        } else {
            put(previous, kButtonNext, button);
        }
        previous = button;
    }
    uint8_t* node = make_object(0x10);
    put(node, 0, window);
    // The old head has to be linked before it is replaced on the next line, or the earlier pop-ups
    // would be lost.
    put(node, kPopupNodeNext, get<uint8_t*>(session, kPopupHead));
    put(session, kPopupHead, node);
}

// While the byte is set, posting refuses commands, in single-player as well.
void set_hot_join(bool joining) {
    auto* game = get<uint8_t*>(world().session, kGame);
    put<uint8_t>(get<uint8_t*>(game, kCommandSession), kHotJoin, joining ? 1 : 0);
}

namespace {

// The pop-up, the menu and the joining all write into the session, so they have to stay between
// the new game and the return to the main menu. Between the steps numbered 9 and 11 a posted
// command is refused.
const ScriptStep kOrders[] = {
    {2, "the write folder is set; the game is ready in the main menu",
     [] {
         set_write_folder();
         become_ready();
         show_front_end(0);
     }},
    {4, "a new game (neither ironman nor multiplayer) at speed 2", [] { new_game(false, false); }},
    {5, "the campaign begins on 11 November 1444; pending event 7 pops up (options 0-2)",
     [] {
         set_date(1444, 11, 11);
         pop_up_event(7, 3);
     }},
    {7, "the in-game menu opens", [] { show_in_game_menu(true); }},
    {9, "the in-game menu closes; a player joins",
     [] {
         show_in_game_menu(false);
         set_hot_join(true);
     }},
    {11, "the player has joined", [] { set_hot_join(false); }},
    {14, "back to the main menu", [] { show_front_end(0); }},
};

// A campaign started from the lobby: the main menu shows only once the campaign is left.
const ScriptStep kRestartCampaign[] = {
    {2, "the write folder is set; the game is ready in the single-player lobby",
     [] {
         set_write_folder();
         become_ready();
         show_front_end(3);
     }},
    {4, "a new game (neither ironman nor multiplayer)", [] { new_game(false, false); }},
    {5, "the campaign begins on 11 November 1444", [] { set_date(1444, 11, 11); }},
};

}  // namespace

const Script kOrdersScript = {"orders", kOrders, std::size(kOrders)};
const Script kRestartCampaignScript = {"restart-campaign", kRestartCampaign,
                                       std::size(kRestartCampaign)};

void play_resign() {
    GameWorld& game = world();
    // Without a session there is no resign byte to read, so a call from the main menu does
    // nothing.
    if (game.session == nullptr || game.session[kResign] == 0) return;
    // Cleared while the session pointer is still set; two lines on it is dropped, and a second
    // call then finds nothing to do.
    game.session[kResign] = 0;
    say("the in-game idler resigns: the campaign ends into the main menu");
    game.session = nullptr;
    show_front_end(0);
}

bool sdl_quit_received() {
    return g_sdl_quit;
}

// True for a plain quit as well as a restart, as both set the quit flag.
bool application_left() {
    return world().app[kQuitFlag] != 0;
}

void restart_if_asked() {
    // The restart flag alone does nothing; the application has to be quitting too.
    if (world().app[kQuitFlag] == 0 || world().app[kRestartFlag] == 0) return;
    // Once: the started game does not start another.
    if (GetEnvironmentVariableW(L"TREVN_STANDIN_RESTARTED", nullptr, 0) != 0) {
        // With a null buffer the query returns the size needed, which is not 0 for a variable that
        // exists, so it serves as a test for presence.
        say("restart asked again: not starting another game");
        return;
    }
    // Set in this process before the launch, because the new one inherits this environment and
    // recognises itself by the variable. It stays set if the launch fails, so another call does
    // not try again.
    SetEnvironmentVariableW(L"TREVN_STANDIN_RESTARTED", L"1");
    const std::wstring exe = own_path();
    // A writable copy, since CreateProcessW may modify the command line it is given.
    std::wstring line = GetCommandLineW();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
        say("restart: the game could not start again (error " + std::to_string(GetLastError()) +
            ")");
        return;
    }
    // As the game does: the new game starts while this one ends (its log waits for ours).
    say("restart: the game starts again with its command line (process " +
        std::to_string(process.dwProcessId) + ")");
    // Closing the handles only gives up this process's hold on them; the new game runs on.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

void crash_past_the_map() {
    // The root's province array, copied to end at a page the process may not touch, as the
    // game's array often ends at unmapped memory; entry n (one past the last) then faults.
    uint8_t* root = world().root;
    // These literal offsets and the entry size 0x2E10 are those of double_campaign.cpp and have to
    // change together with them. The campaign must exist already.
    const auto begin = get<uint64_t>(root, 0x1C90), end = get<uint64_t>(root, 0x1C98);
    // A byte distance divided by the 8 bytes of a pointer: 48 bytes are 6 entries.
    const uint64_t entries = (end - begin) >> 3;
    const size_t bytes = entries * 0x2E10;
    // Rounds up to whole pages: 6 entries take 0x11460 bytes, which need 18 pages.
    const size_t pages = (bytes + 0xFFF) / 0x1000;
    auto* block = static_cast<uint8_t*>(
        VirtualAlloc(nullptr, (pages + 1) * 0x1000, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    DWORD old = 0;
    // The extra last page becomes the one that faults. VirtualProtect fails without a place for
    // the old protection, hence the variable.
    VirtualProtect(block + pages * 0x1000, 0x1000, PAGE_NOACCESS, &old);
    // Protection works by whole pages, so the array is pushed against the end: it starts 0xBA0
    // bytes into the block and its last byte touches the closed page.
    uint8_t* array = block + pages * 0x1000 - bytes;
    std::memcpy(array, get<uint8_t*>(root, 0x1CA8), bytes);
    // Only the root's array pointer moves; the pointer vector and select_province still use the
    // first array.
    put(root, 0x1CA8, array);
    // Logged beforehand because the write does not return. It lands 0x40 bytes into the closed
    // page, and volatile keeps the compiler from dropping it.
    say("crashing: province " + std::to_string(entries) + " written past the map");
    *reinterpret_cast<volatile uint32_t*>(array + entries * 0x2E10 + 0x40) = 1;
}

void crash_in_idea_loop() {
    say("crashing: the idea-modifier loop reads a country that is not there");
    // With 0x10 as the country, the read at offset 0x10 goes to address 0x20, in the low range
    // Windows never maps.
    double_idea_modifiers_loop(reinterpret_cast<void*>(0x10));
}

}  // namespace trevn::standin

using namespace trevn::standin;

extern "C" {

// Zeroed memory matters: the constructors do not write the number fields they have no use for.
void* double_command_new_body(uint64_t size) {
    return std::calloc(1, size);
}

// Ownership follows the result. True means the command was carried out and freed, so the caller
// must not touch it again; false leaves it with the caller.
bool double_command_post_body(void* session, void* command) {
    auto* commands = static_cast<uint8_t*>(session);
    if (get<void*>(commands, kServer) == nullptr || commands[kHotJoin] != 0) return false;
    // Single-player ignores the posting window; multiplayer needs it open.
    if (commands[kSinglePlayer] == 0 && commands[kPostingWindow] == 0) return false;
    carry_out(static_cast<uint8_t*>(command));
    // Last, since carry_out reads the command's fields.
    command_destructor(command, 1);
    return true;
}

void* double_drill_command_body(void* self, void* unit, uint8_t reason) {
    put<int32_t>(construct(self, kDrill, unit), kFirst, reason);
    return self;
}

void* double_split_command_body(void* self, void* unit, int32_t count) {
    put(construct(self, kSplit, unit), kFirst, count);
    return self;
}

// Keeps just the number of units, taken from behind the list's two 8-byte pointers, so the list
// may change once the command is built.
void* double_merge_command_body(void* self, void* list) {
    // The game's list: {first node, last node, count}; a node {unit, previous, next, 0}.
    put(construct(self, kMerge, nullptr), kFirst, get<int32_t>(static_cast<uint8_t*>(list), 0x10));
    return self;
}

// Any option number is accepted and logged. The window is only marked as no longer kept alive: it
// is neither freed nor taken off the pop-up list here.
void double_option_selected_body(void* window, int32_t option) {
    auto* event = static_cast<uint8_t*>(window);
    say("event option " + std::to_string(option) + " chosen for pending event " +
        std::to_string(get<uint32_t>(event, kPending)));
    put<uint8_t>(event, kKeepAlive, 0);
}

// Carries no speed: the new value is worked out from the root when the command is posted, so two
// commands built together still move two steps.
void* double_speed_up_command_body(void* self) {
    return construct(self, kSpeedUp, nullptr);
}

void* double_speed_down_command_body(void* self) {
    return construct(self, kSpeedDown, nullptr);
}

bool double_speed_admin_body(void*) {
    return true;
}

void* double_explore_command_body(void* self, void* unit, uint8_t, int32_t target,
                                  uint32_t mission) {
    // The target goes into the first number and the mission into the second, the order in which
    // carry_out reads them back; the byte before the target is not kept.
    uint8_t* command = construct(self, kExplore, unit);
    put(command, kFirst, target);
    put(command, kSecond, static_cast<int32_t>(mission));
    return self;
}

// Acts at once without a command object, so neither the hot-join byte nor the posting window can
// hold it back. Suppression below works the same way.
bool double_siege_toggle_area_body(void* unit, void*) {
    say("command: siege area toggled for " + unit_text(static_cast<uint8_t*>(unit)));
    return true;
}

bool double_suppress_toggle_area_body(void* unit, void*, const char*, bool) {
    say("command: suppression area toggled for " + unit_text(static_cast<uint8_t*>(unit)));
    return true;
}

void* double_move_command_body(void* self, void* unit, int32_t province, bool clear_previous, bool,
                               bool, bool) {
    uint8_t* command = construct(self, kMove, unit);
    put(command, kFirst, province);
    // Decides the wording of the log: 1 is a new path, 0 adds to the present one. The three flags
    // after it are ignored.
    put<int32_t>(command, kSecond, clear_previous ? 1 : 0);
    return self;
}

void double_camera_pan_body(void* camera, const float* pan, float frame_time, bool) {
    auto* object = static_cast<uint8_t*>(camera);
    // Moves both points by the same amount, so the viewing direction stays. pan[1] goes to z at
    // +8, and the height at +4 is untouched. From x 3000, a pan of 500 over 0.02 seconds gives x
    // 3010.
    for (size_t at : {kPosition, kLookAt}) {
        put(object, at, get<float>(object, at) + pan[0] * frame_time);
        put(object, at + 8, get<float>(object, at + 8) + pan[1] * frame_time);
    }
    say("camera panned to x " + std::to_string(static_cast<int>(get<float>(object, kPosition))) +
        ", z " + std::to_string(static_cast<int>(get<float>(object, kPosition + 8))));
}

int32_t double_sdl_push_event_body(void* event) {
    // An SDL event begins with its 32-bit type, and 0x100 is SDL_QUIT. Other events and null are
    // ignored, yet the answer is still 1, SDL's value for an event that was added.
    if (event != nullptr && get<uint32_t>(static_cast<uint8_t*>(event), 0) == 0x100) {
        say("SDL_QUIT in the event queue");
        g_sdl_quit = true;
    }
    return 1;
}

// Does nothing; it gives the idea-modifier loop a call to return from at its exported return
// label.
void double_idea_step(void*) {}
}
