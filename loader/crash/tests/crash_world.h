#pragma once
// The crash code's world in the test program: a stand-in game image with unwind data of its
// own, the change registry over it, fixture plugins loaded into the test program that hook
// it, the resolver the crash code reads, and real crashes caught as the crash helper thread
// will get them.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/unique_handle.h"
#include "loader/changes/tests/game_fixture.h"
#include "loader/crash/crash_resolver.h"
#include "loader/host_table.h"
#include "loader/plugin_manager.h"
#include "loader/services.h"
#include "loader/session_gate.h"
#include "loader/tests/test_support.h"

namespace trevn::test {

// Game functions of the stand-in image, by offset; each has a function entry in the image's
// unwind data.
// pass(n) answers n; its body faults (mov eax, [0x10]) when n is 7003. A hook moves its first
// five bytes.
inline constexpr size_t kPass = 0x100;
inline constexpr size_t kPassFault = kPass + 13;  // the faulting instruction
// load(p) answers *p; it faults in its first instruction (mov eax, [rcx]) for a bad p.
inline constexpr size_t kLoad = 0x200;
// recurse(n) calls itself until n is 0, then faults; each call returns to kRecurseReturn.
inline constexpr size_t kRecurse = 0x300;
inline constexpr size_t kRecurseFault = kRecurse + 8;
inline constexpr size_t kRecurseReturn = kRecurse + 24;
// A function in two parts: the second part's unwind information is chained to the first's.
inline constexpr size_t kChained = 0x400;
inline constexpr size_t kChainedPart = 0x420;
// Bytes between the functions that belong to none.
inline constexpr size_t kNoFunction = 0x600;

inline constexpr uint64_t kPassFaultValue = 7003;
// What makes fixture-crash fault: in its detour, and in its mid hook (in rcx).
inline constexpr uint64_t kDetourFaultValue = 7001;
inline constexpr uint64_t kMidHookFaultValue = 7002;

// The stand-in image with its functions and their unwind data registered with the system.
struct StandInGame {
    testing::GameFixture fixture;
    std::vector<RUNTIME_FUNCTION> functions;

    StandInGame();
    ~StandInGame();
    StandInGame(const StandInGame&) = delete;
    StandInGame& operator=(const StandInGame&) = delete;

    uint64_t base() const { return fixture.image.address(); }
    uint64_t address(size_t offset) const { return fixture.image.address(offset); }
    // Calls the game function at the offset (through whatever hooks it).
    uint64_t call(size_t offset, uint64_t argument) const;
    // The function as a plugin's symbols.toml declares it: its name and shipped bytes.
    ResolvedSymbol symbol(const std::string& name, size_t offset) const;
};

// A fixture plugin to load and the game functions its symbols stand for, in order.
struct FixtureUse {
    std::string id;
    std::vector<size_t> symbols;
};

struct CrashWorld {
    StandInGame game;
    ServiceRegistry services;
    SessionGate gate{*game.fixture.registry,
                     services,
                     {},
                     {},
                     [](TrevnLogLevel, const std::string&, const std::string&) {}};
    HostContext context;
    TrevnGameInfo info{};
    TrevnHost host{};
    TempFolder plugins;
    std::unique_ptr<PluginManager> manager;
    CrashResolver resolver;

    // Loads the fixtures (in this order, all must load) into a plugin manager.
    explicit CrashWorld(const std::vector<FixtureUse>& fixtures = {});
    ~CrashWorld();

    const LoadedPlugin& plugin(const std::string& id) const;
};

// A copy of a built DLL, loaded into the test program; `edit` may change its bytes first.
HMODULE load_module_copy(const std::filesystem::path& built, const std::filesystem::path& copy,
                         const std::function<void(std::string& bytes)>& edit = {});
std::filesystem::path built_plain_module();

// A crashed thread as the crash helper thread sees it.
struct CaughtCrash {
    const EXCEPTION_RECORD* record = nullptr;
    const CONTEXT* context = nullptr;
    uint64_t stack_low = 0;
    uint64_t stack_high = 0;
    DWORD thread_id = 0;
};

// Runs `code` on the calling thread. At the tests' deliberate faults (mov eax, [0x10]; mov
// eax, [rcx]) a vectored handler stops the thread, hands its registers and stack bounds to a
// thread of its own that runs `job`, waits for it, and lets the thread go on past the faulting
// instruction. Answers how many faults were caught.
int catch_faults(const std::function<void()>& code,
                 const std::function<void(const CaughtCrash&)>& job);

// Another thread holds the process heap (and the C runtime's) and, when given, the registry's
// table lock until told to let go.
class LockHolder {
public:
    explicit LockHolder(const ChangeRegistry* registry = nullptr);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    void release();

private:
    UniqueHandle locked_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    UniqueHandle release_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::thread thread_;
};

// The deliberate fault of the tests' own code.
inline void deliberate_fault() {
    __asm__ volatile("movl 0x10, %%eax" ::: "eax", "memory");
}

}  // namespace trevn::test
