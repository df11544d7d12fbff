/*
 * Answers the game service's function table from the fields of one FakeGameTable. The slots take
 * no context argument, so they reach the instance through a global pointer that the constructor
 * sets and the destructor clears. Work handed to run_on_main_thread waits in a queue under lock_
 * until the test drains it with run_main_thread_work.
 */
#include "plugins/common/tests/fake_tables.h"

#include <cassert>

namespace trevn::kit::testing {
namespace {

FakeGameTable* g_game_table = nullptr;

}  // namespace

struct FakeGameSlots {
    static FakeGameTable& fake() {
        assert(g_game_table != nullptr);
        return *g_game_table;
    }
    static uint32_t is_ready() { return fake().ready; }
    static uint32_t main_thread_id() { return fake().main_thread; }
    static uint64_t frame_count() { return fake().frames; }
    static TrevnResult run_on_main_thread(void (*fn)(void*), void* ctx) {
        // A null function is refused before run_result is looked at, and any run_result but
        // TREVN_OK leaves the queue as it was.
        if (fn == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
        FakeGameTable& table = fake();
        std::lock_guard hold(table.lock_);
        if (table.run_result != TREVN_OK) return table.run_result;
        table.queue_.push_back({fn, ctx});
        return TREVN_OK;
    }
    static uint32_t session(TrevnGameSession* out) {
        if (!fake().session_running) return 0;
        if (out != nullptr) *out = fake().session;
        return 1;
    }
    static uint32_t date(TrevnGameDate* out) {
        if (!fake().session_running) return 0;
        if (out != nullptr) *out = fake().date;
        return 1;
    }
    static uint32_t in_main_menu() { return fake().in_main_menu; }
    static const char* user_dir() { return fake().user_dir; }
};

FakeGameTable::FakeGameTable() {
    assert(g_game_table == nullptr);
    g_game_table = this;
    table.size = sizeof table;
    table.is_ready = &FakeGameSlots::is_ready;
    table.main_thread_id = &FakeGameSlots::main_thread_id;
    table.frame_count = &FakeGameSlots::frame_count;
    table.run_on_main_thread = &FakeGameSlots::run_on_main_thread;
    table.session = &FakeGameSlots::session;
    table.date = &FakeGameSlots::date;
    table.in_main_menu = &FakeGameSlots::in_main_menu;
    table.user_dir = &FakeGameSlots::user_dir;
}

FakeGameTable::~FakeGameTable() {
    g_game_table = nullptr;
}

size_t FakeGameTable::run_main_thread_work() {
    size_t ran = 0;
    for (;;) {
        // Each round takes the whole queue and runs it with the lock released, because an item may
        // call run_on_main_thread, which takes the same lock. Two items, one of which queues a
        // third, give rounds of 2 and 1; the empty round then answers 3.
        std::vector<Work> work;
        {
            std::lock_guard hold(lock_);
            work.swap(queue_);
        }
        if (work.empty()) return ran;
        for (const Work& item : work) item.fn(item.ctx);
        ran += work.size();
    }
}

size_t FakeGameTable::queued() const {
    std::lock_guard hold(lock_);
    return queue_.size();
}

}  // namespace trevn::kit::testing
