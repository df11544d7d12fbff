/*
 * Builds a small game image out of hand-written machine code, loads fixture plugins over it, and
 * turns deliberate access violations into data a test can examine. StandInGame places the
 * functions and registers their unwind records; CrashWorld adds the plugins and points the
 * resolver at both. catch_faults then runs test code: on_exception parks the faulting thread while
 * a second thread runs the job on its registers, the two taking turns through a pair of events.
 * LockHolder separately keeps the heaps locked from another thread.
 */
#include "loader/crash/tests/crash_world.h"

#include <malloc.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "core/base/text.h"
#include "core/base/unique_handle.h"
#include "core/formats/manifest.h"

namespace trevn::test {
namespace {

// pass(n): mov eax, ecx; 3 nops; cmp ecx, 7003; jne +7; mov eax, [0x10]; ret.
const std::vector<uint8_t> kPassCode = {0x89, 0xC8, 0x90, 0x90, 0x90, 0x81, 0xF9,
                                        0x5B, 0x1B, 0x00, 0x00, 0x75, 0x07, 0x8B,
                                        0x04, 0x25, 0x10, 0x00, 0x00, 0x00, 0xC3};
// load(p): mov eax, [rcx]; 3 nops; ret.
const std::vector<uint8_t> kLoadCode = {0x8B, 0x01, 0x90, 0x90, 0x90, 0xC3};
// recurse(n): sub rsp, 0x28; test ecx, ecx; jne +9; mov eax, [0x10]; jmp +7; dec ecx;
// call recurse; add rsp, 0x28; ret.
const std::vector<uint8_t> kRecurseCode = {
    0x48, 0x83, 0xEC, 0x28, 0x85, 0xC9, 0x75, 0x09, 0x8B, 0x04, 0x25, 0x10, 0x00, 0x00, 0x00,
    0xEB, 0x07, 0xFF, 0xC9, 0xE8, 0xE8, 0xFF, 0xFF, 0xFF, 0x48, 0x83, 0xC4, 0x28, 0xC3};

// Unwind information: a function without prolog; one whose prolog of 4 bytes allocates 0x28
// bytes of stack; and the same with the chained-information flag, followed by the function
// entry of the part it is chained to.
constexpr size_t kLeafInfo = 0x800;
constexpr size_t kFrameInfo = 0x810;
constexpr size_t kChainedInfo = 0x820;
const std::vector<uint8_t> kLeafUnwind = {0x01, 0x00, 0x00, 0x00};
const std::vector<uint8_t> kFrameUnwind = {0x01, 0x04, 0x01, 0x00, 0x04, 0x42, 0x00, 0x00};
const std::vector<uint8_t> kChainedUnwind = {0x21, 0x04, 0x01, 0x00, 0x04, 0x42, 0x00,
                                             0x00, 0x00, 0x04, 0x00, 0x00, 0x20, 0x04,
                                             0x00, 0x00, 0x00, 0x08, 0x00, 0x00};

std::filesystem::path built_fixture(const std::string& id) {
    return std::filesystem::path(wide_from_utf8(TREVN_TEST_PLUGINS)) / wide_from_utf8(id);
}

// Offsets count from the image base given to RtlAddFunctionTable, and the end is exclusive: pass,
// 21 bytes at 0x100, gives 0x100 to 0x115.
RUNTIME_FUNCTION function_entry(size_t begin, size_t end, size_t info) {
    RUNTIME_FUNCTION entry{};
    entry.BeginAddress = static_cast<DWORD>(begin);
    entry.EndAddress = static_cast<DWORD>(end);
    entry.UnwindData = static_cast<DWORD>(info);
    return entry;
}

const char* symbol_name(size_t offset) {
    switch (offset) {
        case kPass:
            return "Game::pass";
        case kLoad:
            return "Game::load";
        case kRecurse:
            return "Game::recurse";
        default:
            return "Game::other";
    }
}

}  // namespace

StandInGame::StandInGame() {
    fixture.place(kPass, kPassCode);
    fixture.place(kLoad, kLoadCode);
    fixture.place(kRecurse, kRecurseCode);
    // Fills both parts, 0x420 + 0x20 - 0x400 = 0x40 bytes, with nops. No return is among them, so
    // these addresses are for unwinding, not for calling.
    fixture.place(kChained, std::vector<uint8_t>(kChainedPart + 0x20 - kChained, 0x90));
    fixture.place(kLeafInfo, kLeafUnwind);
    fixture.place(kFrameInfo, kFrameUnwind);
    fixture.place(kChainedInfo, kChainedUnwind);
    // The system keeps a pointer to this array, not a copy, so the vector must not grow or move
    // until the destructor has removed the table.
    functions = {
        function_entry(kPass, kPass + kPassCode.size(), kLeafInfo),
        function_entry(kLoad, kLoad + kLoadCode.size(), kLeafInfo),
        function_entry(kRecurse, kRecurse + kRecurseCode.size(), kFrameInfo),
        function_entry(kChained, kChainedPart, kLeafInfo),
        function_entry(kChainedPart, kChainedPart + 0x20, kChainedInfo),
    };
    if (!RtlAddFunctionTable(functions.data(), static_cast<DWORD>(functions.size()), base()))
        throw std::runtime_error("the stand-in's unwind data was refused");
}

StandInGame::~StandInGame() {
    RtlDeleteFunctionTable(functions.data());
}

uint64_t StandInGame::call(size_t offset, uint64_t argument) const {
    return reinterpret_cast<uint64_t (*)(uint64_t)>(address(offset))(argument);
}

ResolvedSymbol StandInGame::symbol(const std::string& name, size_t offset) const {
    // The length comes from the function table: kRecurse gives 29 bytes. An offset where no entry
    // begins leaves it at 0, and the symbol then carries no bytes.
    size_t length = 0;
    for (const RUNTIME_FUNCTION& function : functions) {
        if (function.BeginAddress == offset) length = function.EndAddress - function.BeginAddress;
    }
    ResolvedSymbol symbol;
    symbol.decl.name = name;
    symbol.decl.kind = SymbolKind::function;
    symbol.decl.memory = MemoryKind::code;
    symbol.decl.bytes.assign(fixture.shipped.begin() + static_cast<ptrdiff_t>(offset),
                             fixture.shipped.begin() + static_cast<ptrdiff_t>(offset + length));
    symbol.rva = static_cast<uint32_t>(offset);
    symbol.address = address(offset);
    symbol.section_kind = MemoryKind::code;
    return symbol;
}

// The context, game info and host table are filled in before the manager is created with them. A
// fixture that cannot be read or loaded ends construction with an exception, so a test does not go
// on with only some of its plugins.
CrashWorld::CrashWorld(const std::vector<FixtureUse>& fixtures) {
    context = {game.fixture.registry.get(), &services, nullptr};
    info.size = sizeof info;
    info.image_base = reinterpret_cast<const void*>(game.base());
    info.image_size = testing::GameFixture::kImageSize;
    init_host_table(host, &info);

    std::vector<PluginLoadEntry> entries;
    for (const FixtureUse& use : fixtures) {
        const std::filesystem::path folder = plugins.path / wide_from_utf8(use.id);
        std::filesystem::copy(built_fixture(use.id), folder,
                              std::filesystem::copy_options::recursive);
        ManifestResult read = load_manifest(folder);
        if (!read.manifest) throw std::runtime_error(use.id + ": " + read.error);
        PluginLoadEntry entry;
        entry.manifest = std::move(*read.manifest);
        entry.manifest.folder = folder;
        for (size_t offset : use.symbols)
            entry.symbols.push_back(game.symbol(symbol_name(offset), offset));
        entry.data_folder = plugins.path / L"data" / wide_from_utf8(use.id);
        entries.push_back(std::move(entry));
    }
    manager = std::make_unique<PluginManager>(std::move(entries), std::vector<PluginOtherEntry>{},
                                              context, gate, &host);
    manager->load_phase(kPhaseEarly);
    manager->load_phase(kPhaseMain);
    // The phases' results are checked afterwards, plugin by plugin; a missing outcome counts as a
    // failure, like any state other than loaded.
    for (const FixtureUse& use : fixtures) {
        const PluginOutcome* outcome = plugin(use.id).outcome();
        if (outcome == nullptr || outcome->state != PluginState::loaded)
            throw std::runtime_error(use.id + " did not load");
    }

    resolver.registry = game.fixture.registry.get();
    resolver.plugins = manager.get();
    resolver.game_base = game.base();
    resolver.game_size = testing::GameFixture::kImageSize;
    resolver.game_file = "eu4.exe";
    resolver.known_build = "eu4-test";
    resolver.own_module_base = testing::program_base();
}

// Members go in reverse order of declaration: the resolver first, then the manager, then the
// temporary folder its plugins came from, and the game image last.
CrashWorld::~CrashWorld() = default;

const LoadedPlugin& CrashWorld::plugin(const std::string& id) const {
    const LoadedPlugin* record = manager->find(id);
    if (record == nullptr) throw std::runtime_error("no plugin " + id);
    return *record;
}

// The edit gets the whole file as raw bytes before the copy is written. Its default is an empty
// function, which would throw if called, hence the test. A failed load comes back as a null
// handle.
HMODULE load_module_copy(const std::filesystem::path& built, const std::filesystem::path& copy,
                         const std::function<void(std::string& bytes)>& edit) {
    std::string bytes = read_file(built);
    if (edit) edit(bytes);
    write_file(copy, bytes);
    return LoadLibraryW(copy.c_str());
}

std::filesystem::path built_plain_module() {
    return wide_from_utf8(TREVN_TEST_PLAIN_MODULE);
}

namespace {

// Shared by the faulting thread and the walker. The plain fields need no lock because the events
// order their use: crash is written before request is set and read after that wait ends. Both
// events reset themselves, so the pair can serve one fault after another.
struct Catcher {
    DWORD thread_id = 0;
    const std::function<void(const CaughtCrash&)>* job = nullptr;
    UniqueHandle request{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    UniqueHandle done{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    CaughtCrash crash;
    std::atomic<bool> quit{false};
    int caught = 0;
};

// A vectored handler receives no argument of ours, so it finds its catcher here. There is one
// slot, so calls of catch_faults must not overlap.
std::atomic<Catcher*> g_catcher{nullptr};

// The length of the deliberate fault at the address, 0 for any other instruction.
size_t deliberate_length(uint64_t rip) {
    const auto* code = reinterpret_cast<const uint8_t*>(rip);
    static const uint8_t kAbsolute[] = {0x8B, 0x04, 0x25, 0x10, 0x00, 0x00, 0x00};
    static const uint8_t kThroughRcx[] = {0x8B, 0x01};
    if (std::memcmp(code, kAbsolute, sizeof kAbsolute) == 0) return sizeof kAbsolute;
    if (std::memcmp(code, kThroughRcx, sizeof kThroughRcx) == 0) return sizeof kThroughRcx;
    return 0;
}

// Other threads, other exceptions and unknown instructions are left to the next handler, so an
// unplanned crash is not swallowed.
LONG CALLBACK on_exception(EXCEPTION_POINTERS* pointers) {
    Catcher* catcher = g_catcher.load();
    if (catcher == nullptr || GetCurrentThreadId() != catcher->thread_id ||
        pointers->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION)
        return EXCEPTION_CONTINUE_SEARCH;
    const size_t length = deliberate_length(pointers->ContextRecord->Rip);
    if (length == 0) return EXCEPTION_CONTINUE_SEARCH;
    const auto* tib = reinterpret_cast<const NT_TIB*>(NtCurrentTeb());
    // Record and context are pointers valid only during this handler call; the wait below keeps
    // them alive while the job reads them.
    catcher->crash = CaughtCrash{pointers->ExceptionRecord, pointers->ContextRecord,
                                 reinterpret_cast<uint64_t>(tib->StackLimit),
                                 reinterpret_cast<uint64_t>(tib->StackBase), GetCurrentThreadId()};
    SetEvent(catcher->request.get());
    WaitForSingleObject(catcher->done.get(), INFINITE);
    // Continuing restores this context, so moving Rip skips the load. In an unhooked pass(7003),
    // the fault at offset 0x10D moves on by 7 to the ret at 0x114, and eax still holds 7003.
    pointers->ContextRecord->Rip += length;
    ++catcher->caught;
    return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

// The walker and g_catcher are in place before the handler, so even a fault at the very start of
// code is answered. The join ends the walker's use of catcher, which lives on this stack.
int catch_faults(const std::function<void()>& code,
                 const std::function<void(const CaughtCrash&)>& job) {
    Catcher catcher;
    catcher.thread_id = GetCurrentThreadId();
    catcher.job = &job;
    std::thread walker([&catcher] {
        for (;;) {
            WaitForSingleObject(catcher.request.get(), INFINITE);
            // The request event also stops the loop; without this check the job would run again on
            // the last crash.
            if (catcher.quit) return;
            (*catcher.job)(catcher.crash);
            SetEvent(catcher.done.get());
        }
    });
    g_catcher = &catcher;
    void* handler = AddVectoredExceptionHandler(1, on_exception);
    code();
    RemoveVectoredExceptionHandler(handler);
    g_catcher = nullptr;
    catcher.quit = true;
    SetEvent(catcher.request.get());
    walker.join();
    return catcher.caught;
}

// Returns only once the locks are held. Until release, other threads that allocate or free on
// these heaps block, so the caller must do without the heap. The events are declared before
// thread_ and so exist when it starts.
LockHolder::LockHolder(const ChangeRegistry* registry)
    : thread_([this, registry] {
          const HANDLE process_heap = GetProcessHeap();
          const auto runtime_heap = reinterpret_cast<HANDLE>(_get_heap_handle());
          HeapLock(process_heap);
          // When the C runtime uses the process heap, both handles are equal and one lock with one
          // unlock is enough.
          if (runtime_heap != process_heap) HeapLock(runtime_heap);
          if (registry != nullptr) {
              const TableHold held = registry->hold();
              SetEvent(locked_.get());
              WaitForSingleObject(release_.get(), INFINITE);
          } else {
              SetEvent(locked_.get());
              WaitForSingleObject(release_.get(), INFINITE);
          }
          if (runtime_heap != process_heap) HeapUnlock(runtime_heap);
          HeapUnlock(process_heap);
      }) {
    WaitForSingleObject(locked_.get(), INFINITE);
}

LockHolder::~LockHolder() {
    release();
}

// Can be called again, as the destructor does after an explicit release: the event stays set and a
// joined thread is no longer joinable. Joining means the thread has let go of its locks on return.
void LockHolder::release() {
    SetEvent(release_.get());
    if (thread_.joinable()) thread_.join();
}

}  // namespace trevn::test
