#pragma once
// Service tables of other plugins and of the loader for the feature plugins' tests, each of a
// size the test may lower (to test a plugin against an older table) and offered through the
// host (`host.offered[{name, version}] = &fake.table`).
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "trevn/trevn_control.h"
#include "trevn/trevn_game.h"

namespace trevn::kit::testing {

// A table of its full size with every slot empty: the test sets the slots it needs
// (captureless lambdas) and may lower `table.size`.
template <class Table>
struct FakeTable {
    Table table{};
    FakeTable() { table.size = sizeof(Table); }
};

using FakeWorldTable = FakeTable<TrevnGameWorldApi>;
using FakeControlTable = FakeTable<TrevnControlApi>;

// trevn-game.game version 1 answering from the fields below; work queued for the main thread
// waits until the test runs it. One lives at a time; its slots may be called from any thread.
class FakeGameTable {
public:
    FakeGameTable();
    ~FakeGameTable();
    FakeGameTable(const FakeGameTable&) = delete;
    FakeGameTable& operator=(const FakeGameTable&) = delete;

    TrevnGameApi table{};

    // Set by the test before the plugin reads them.
    uint32_t ready = 1;
    uint32_t main_thread = 1;
    uint64_t frames = 0;
    bool session_running = false;
    TrevnGameSession session{sizeof(TrevnGameSession), TREVN_GAME_SESSION_STARTED, 0, 0, 1};
    TrevnGameDate date{sizeof(TrevnGameDate), 1444, 11, 11, 1};
    uint32_t in_main_menu = 0;
    const char* user_dir = nullptr;  // the write folder, UTF-8
    // What run_on_main_thread answers for a non-null function (0 queues it).
    TrevnResult run_result = TREVN_OK;

    // Runs the queued work on this thread, in order, work queued meanwhile included; answers
    // how many ran.
    size_t run_main_thread_work();
    size_t queued() const;

private:
    friend struct FakeGameSlots;
    struct Work {
        void (*fn)(void*);
        void* ctx;
    };
    mutable std::mutex lock_;
    std::vector<Work> queue_;
};

}  // namespace trevn::kit::testing
