#pragma once
// Game memory built in the test process: the application, the root global and root, an
// in-game session with its speed object and out-of-sync handler, a front end, a session of
// another class, the GUI global, and a page that faults when read. Its layout points at all
// of it with every optional group present.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "game_layout.h"

namespace trevn_game::testing {

// A byte block standing in for one of the game's objects.
struct Block {
    std::vector<uint8_t> bytes;
    explicit Block(size_t size) : bytes(size) {}
    uint8_t* data() { return bytes.data(); }
    uintptr_t address() { return reinterpret_cast<uintptr_t>(bytes.data()); }
    template <class T>
    void put(size_t offset, T value) {
        std::memcpy(bytes.data() + offset, &value, sizeof value);
    }
};

// A page of address space that faults on every access.
class NoAccessPage {
public:
    NoAccessPage() : page_(VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS)) {}
    ~NoAccessPage() { VirtualFree(page_, 0, MEM_RELEASE); }
    NoAccessPage(const NoAccessPage&) = delete;
    NoAccessPage& operator=(const NoAccessPage&) = delete;
    uintptr_t address() const { return reinterpret_cast<uintptr_t>(page_); }

private:
    void* page_;
};

// The session's byte that the test's is_multiplayer answers.
inline constexpr size_t kMultiplayerByte = 0x30;
// The speed object's byte that pauses the game for something other than the player.
inline constexpr size_t kOtherPause = 0x49;

struct SyntheticGame {
    Block app{0x400};
    Block root{0x2500};
    Block session{0x600};
    Block speed{0x60};
    Block oos_handler{0x10};
    Block front_end{0x908};
    Block other_session{0x20};
    Block gui{0x300};
    uintptr_t root_global = 0;
    uintptr_t gui_global = 0;
    uint8_t ready_byte = 2;
    const void* session_vtable[40] = {};
    const void* frontend_vtable[8] = {};
    const void* other_vtable[8] = {};
    NoAccessPage no_access;
    GameLayout layout;

    SyntheticGame();
    SyntheticGame(const SyntheticGame&) = delete;
    SyntheticGame& operator=(const SyntheticGame&) = delete;

    // The root holds the in-game session at this date (hours); ironman and multiplayer set.
    void enter_session(int32_t date, bool ironman = false, bool multiplayer = false);
    // The root holds the front end in this state.
    void show_front_end(uint32_t state);
    // The root holds a session of another class (a loading screen).
    void show_other_session();
    // The root global points into the page that faults.
    void break_root();
};

// The test game's functions, as the layout points at them.
bool test_is_multiplayer(void* session);
bool test_is_paused(void* speed);
// Reads the page that faults.
bool faulting_test(void* object);

}  // namespace trevn_game::testing
