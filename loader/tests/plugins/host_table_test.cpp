// The host table called directly, as a plugin calls it, with the handles of a plugin
// manager whose plugins are declared in code.
#include "loader/host_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "loader/tests/bad_memory.h"
#include "loader/tests/plugins/failing_allocations.h"
#include "loader/tests/plugins/plugin_world.h"

namespace trevn {
namespace {

using test::BadMemory;
using test::LogCapture;
using test::PluginWorld;
using test::record_of;

// Starts from the world's frame symbol, so whatever is not overwritten here, such as the section
// kind, stays that of the frame function. The declared bytes are copied out of the game image at
// the time of the call, so code or data must be placed at the offset before its symbol is made.
ResolvedSymbol symbol(const PluginWorld& world, const std::string& name, SymbolKind kind,
                      size_t offset, size_t bytes) {
    ResolvedSymbol declared = world.frame_symbol();
    declared.decl.name = name;
    declared.decl.kind = kind;
    declared.decl.bytes = world.game.bytes_at(offset, bytes);
    declared.rva = static_cast<uint32_t>(offset);
    declared.address = world.game.image.address(offset);
    return declared;
}

// Places in the game image that HostWorld fills itself. They must stay clear of the frame
// function, of kOtherOffset and of the data at 0x300 that other symbols declare.
constexpr size_t kSlotOffset = 0x400;
constexpr size_t kCallOffset = 0x500;

// sub rsp,0x28; call the frame function (the E8 at +4); add rsp,0x28; ret
std::vector<uint8_t> calling_frame() {
    // A relative call counts from the end of its own instruction: the E8 sits at kCallOffset + 4
    // and is 5 bytes long. With the frame function at 0x100 that is 0x100 - 0x509 = -0x409. Both
    // ends lie in the same image, so the distance holds wherever the image is loaded.
    const int32_t displacement =
        static_cast<int32_t>(test::kFrameOffset) - static_cast<int32_t>(kCallOffset + 4 + 5);
    // The 0x28 bytes are the 32 bytes of shadow space the Windows x64 convention asks of a caller,
    // plus 8 that bring the stack back to a 16-byte boundary after the return address was pushed.
    std::vector<uint8_t> code = {0x48, 0x83, 0xEC, 0x28, 0xE8};
    // The displacement is stored lowest byte first: -0x409 is 0xFFFFFBF7 and becomes F7 FB FF FF.
    for (int i = 0; i < 4; ++i) code.push_back(static_cast<uint8_t>(displacement >> (8 * i)));
    for (uint8_t byte : {0x48, 0x83, 0xC4, 0x28, 0xC3}) code.push_back(byte);
    return code;
}

// Plugins name settings by their position here: enabled is 0, level is 1, mode is 2, and the tests
// use 3 as the first undeclared one. Only level says restart = false, which is what makes it open
// to subscriptions.
constexpr const char* kSettings = R"(
[setting.enabled]
type = "bool"
default = true
label = "Enabled"

[setting.level]
type = "int"
default = 4
label = "Level"
restart = false

[setting.mode]
type = "enum"
default = "b"
values = [{ name = "a", label = "A" }, { name = "b", label = "B" }]
label = "Mode"
)";

// "host-test" with modules alpha (on) and beta (off), its symbols one of each kind of case,
// and "host-other", whose frame symbol expects bytes the game does not have.
struct HostWorld {
    // Declared before the manager, so that it is destroyed after it: the manager is built from
    // this world.
    PluginWorld world;
    std::unique_ptr<PluginManager> manager;
    // Borrowed pointers into the manager's records; they are live handles only as long as the
    // manager is.
    TrevnPlugin* plugin = nullptr;
    TrevnPlugin* alpha = nullptr;
    TrevnPlugin* other = nullptr;
    const TrevnHost& host = world.host;

    // Each value is an index into the symbols the constructor pushes, so the two orders must
    // match: a symbol added in one place needs its name at the same position in the other. There
    // are 13 symbols, 0 to 12, which makes undeclared 13, one past the end, the number the
    // expected log lines quote.
    enum Symbol : TrevnSymbol {
        frame,
        site4,
        site5,
        gone,
        readable,
        in_data,
        short_function,
        counted,
        slot,
        loose_slot,
        call,
        block,
        block_to_gone,
        undeclared
    };

    HostWorld() {
        std::vector<PluginLoadEntry> load(2);
        PluginLoadEntry& entry = load[0];
        entry.manifest.id = "host-test";
        entry.manifest.name = "Host test";
        entry.manifest.folder = world.plugins.path / L"host-test";
        entry.data_folder = world.plugins.path / L"data" / L"host-test";
        // The last field turns the module on or off. Alpha must stay first, since its handle is
        // taken from modules[0] below.
        entry.manifest.modules = {{"alpha", "Alpha", "", "", false, 0, 0, true},
                                  {"beta", "Beta", "", "", false, 0, 0, false}};
        entry.symbols.push_back(world.frame_symbol());
        // This symbol and the next start at the same address and differ only in their declared
        // length, so a test that refuses one and accepts the other is a test of the length.
        entry.symbols.push_back(symbol(world, "site4", SymbolKind::site, test::kOtherOffset, 4));
        entry.symbols.push_back(symbol(world, "site5", SymbolKind::site, test::kOtherOffset, 5));
        // An absent symbol still takes an index of its own, so the symbols after it keep theirs.
        // Its address is 0, which address_of must answer as null.
        ResolvedSymbol absent = world.frame_symbol();
        absent.decl.name = "gone";
        absent.absent = true;
        absent.address = 0;
        entry.symbols.push_back(absent);
        // This one and in_data share the frame function's address and bytes. Here the declaration
        // says read memory, while in_data has the declaration of a function but lies in a writable
        // section, so each of the two checks is met alone.
        ResolvedSymbol read = world.frame_symbol();
        read.decl.name = "readable";
        read.decl.memory = MemoryKind::read;
        entry.symbols.push_back(read);
        ResolvedSymbol data = world.frame_symbol();
        data.decl.name = "in_data";
        data.section_kind = MemoryKind::write;
        entry.symbols.push_back(data);
        entry.symbols.push_back(
            symbol(world, "short_function", SymbolKind::function, test::kFrameOffset, 4));
        ResolvedSymbol values = symbol(world, "counted", SymbolKind::data, 0x300, 8);
        // The same name twice with different numbers, so that a lookup shows which entry it takes.
        values.values = {{"count", 42}, {"count", 43}};
        entry.symbols.push_back(values);
        // A pointer to the frame function, and a call of it.
        const uint64_t frame_address = world.game.image.address(test::kFrameOffset);
        // The slot holds the full 8-byte address of the frame function, as a pointer in a running
        // game would.
        std::vector<uint8_t> pointer(8);
        std::memcpy(pointer.data(), &frame_address, 8);
        world.game.place(kSlotOffset, pointer);
        world.game.place(kCallOffset, calling_frame());
        // symbol() reads the declared bytes from the image, so this has to come after the slot and
        // the call were placed.
        ResolvedSymbol pointing = symbol(world, "slot", SymbolKind::slot, kSlotOffset, 8);
        // points_to is an offset in the image, while the slot's memory holds an absolute address;
        // comparing the two needs the image's base.
        pointing.decl.points_to = static_cast<uint32_t>(test::kFrameOffset);
        pointing.section_kind = MemoryKind::write;
        entry.symbols.push_back(pointing);
        // Same memory and section as slot, but with nothing said about where the pointer leads,
        // which is enough for swap_pointer to refuse it.
        ResolvedSymbol loose = pointing;
        loose.decl.name = "loose_slot";
        loose.decl.points_to.reset();
        entry.symbols.push_back(loose);
        // The symbol begins at the E8 itself, 4 bytes in, after the sub rsp, and covers the 5
        // bytes of that one instruction.
        entry.symbols.push_back(symbol(world, "call", SymbolKind::site, kCallOffset + 4, 5));
        // mov eax, ecx and the nops, not the ret: the game goes on at the ret.
        entry.symbols.push_back(symbol(world, "block", SymbolKind::site, test::kFrameOffset, 15));
        // Copies the symbol pushed last, which has to be block. Only the place where the game goes
        // on differs: it names an absent symbol.
        ResolvedSymbol to_gone = entry.symbols.back();
        to_gone.decl.name = "block_to_gone";
        to_gone.decl.resume = "gone";
        entry.symbols.push_back(to_gone);
        entry.settings = parse_settings_schema(kSettings);

        load[1].manifest.id = "host-other";
        ResolvedSymbol wrong = world.frame_symbol();
        // Flipping the bits of the first declared byte makes the declaration disagree with the
        // game while the game's own code stays untouched.
        wrong.decl.bytes[0] ^= 0xFF;
        load[1].symbols.push_back(wrong);

        // The running test program stands as the game module, so replace_import works on a real
        // import table.
        world.context.game_module = GetModuleHandleW(nullptr);
        manager = world.manager(std::move(load));
        plugin = record_of(*manager, "host-test").handle.get();
        alpha = record_of(*manager, "host-test").modules[0].handle;
        other = record_of(*manager, "host-other").handle.get();
    }
};

// Does not call the original, so a hooked frame(3) gives 103 and a plain one gives 3, which tells
// the two apart.
int replacement_frame(int n) {
    return n + 100;
}

void on_site(TrevnRegisters*, void*) {}

// A plugin reads the table at offsets fixed when it was built, so a change of size or order here
// breaks plugins already compiled. The 28 function slots of 8 bytes take 224 of the 248 bytes,
// which leaves 24 for the fields that are not functions.
TEST(HostTable, IsLaidOutForPluginsBuiltApart) {
    PluginWorld world;
    EXPECT_EQ(world.host.size, 248u);
    EXPECT_EQ(world.host.api_version, 2u);
    EXPECT_STREQ(world.host.version, "1.27.0");
    EXPECT_EQ(world.host.game, &world.info);
    // Every slot is filled.
    const auto* slots = reinterpret_cast<void* const*>(&world.host.log);
    // Walks the function pointers as a plain array that begins at log. A slot added to the table
    // needs the 28 raised too, or it goes unchecked.
    for (int slot = 0; slot < 28; ++slot) EXPECT_NE(slots[slot], nullptr) << slot;
}

TEST(HostTable, HookFunctionRefusesWhatItCannotHookAndLogsWhy) {
    HostWorld w;
    const std::string prefix = "WARN  [host-test] hook_function ";
    // The two flags say whether a real pointer or null is passed, so a case can break one argument
    // and leave the others good.
    struct Case {
        const char* what;
        TrevnSymbol symbol;
        bool detour;
        bool original;
        TrevnResult result;
        std::string line;  // empty: none, and the change cell is not touched
    };
    // Null pointers are refused without a line, while a refusal that concerns the symbol is logged
    // under the plugin's id. A symbol that exists is named; one past the end can only be given by
    // its number, and an absent one carries a note that this build lacks it.
    const Case cases[] = {
        {"null detour", HostWorld::frame, false, true, TREVN_ERROR_INVALID_ARGUMENT, ""},
        {"null original", HostWorld::frame, true, false, TREVN_ERROR_INVALID_ARGUMENT, ""},
        {"one past the symbols", HostWorld::undeclared, true, true, TREVN_ERROR_NOT_DECLARED,
         prefix +
             "symbol 13 (not declared) refused: not declared in symbols.toml or settings.toml"},
        {"absent", HostWorld::gone, true, true, TREVN_ERROR_NOT_DECLARED,
         prefix + "gone (absent on this game build) refused: not declared in symbols.toml or "
                  "settings.toml"},
        {"a site", HostWorld::site5, true, true, TREVN_ERROR_WRONG_KIND,
         prefix + "site5 refused: wrong kind of symbol or setting"},
        {"declared read memory", HostWorld::readable, true, true, TREVN_ERROR_WRONG_KIND,
         prefix + "readable refused: wrong kind of symbol or setting"},
        {"in a data section", HostWorld::in_data, true, true, TREVN_ERROR_WRONG_KIND,
         prefix + "in_data refused: wrong kind of symbol or setting"},
        {"four bytes", HostWorld::short_function, true, true, TREVN_ERROR_UNSAFE_SITE,
         prefix + "short_function refused: unsafe site"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        void* original = nullptr;
        // 99 is a value the call would not write by itself. A refusal for a null pointer leaves it
        // there, while a refusal of the symbol sets the cell to 0, so a plugin that ignores the
        // result does not keep a stale id.
        uint64_t change = 99;
        EXPECT_EQ(
            w.host.hook_function(w.plugin, c.symbol,
                                 c.detour ? reinterpret_cast<void*>(replacement_frame) : nullptr,
                                 c.original ? &original : nullptr, &change),
            c.result)
            << c.what;
        EXPECT_EQ(log.entries(),
                  c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line})
            << c.what;
        EXPECT_EQ(change, c.line.empty() ? 99u : 0u) << c.what;
    }
    // The frame function still returns its argument, so none of the refusals above touched the
    // game.
    EXPECT_EQ(w.world.frame(3), 3);

    // The game's bytes are not what host-other declared.
    LogCapture log;
    void* original = nullptr;
    // Symbol 0 is counted within the calling plugin's own list: here it is host-other's frame
    // symbol, with the altered first byte.
    EXPECT_EQ(w.host.hook_function(w.other, 0, reinterpret_cast<void*>(replacement_frame),
                                   &original, nullptr),
              TREVN_ERROR_BYTES_MISMATCH);
    EXPECT_EQ(
        log.entries_of({"host-other"}),
        std::vector<std::string>{"WARN  [host-other] hook_function frame refused: bytes mismatch"});

    uint64_t change = 0;
    // The same hook succeeds with a matching declaration, so the refusals above did not block the
    // address for later changes.
    EXPECT_EQ(w.host.hook_function(w.plugin, HostWorld::frame,
                                   reinterpret_cast<void*>(replacement_frame), &original, &change),
              TREVN_OK);
    EXPECT_NE(change, 0u);
    EXPECT_NE(original, nullptr);
    // The game's call now lands in the detour, 3 + 100, while the pointer stored in original still
    // reaches the game's code and gives 3. Removing the change brings back the plain result.
    EXPECT_EQ(w.world.frame(3), 103);
    EXPECT_EQ(reinterpret_cast<int (*)(int)>(original)(3), 3);
    EXPECT_EQ(w.host.remove(w.plugin, change), TREVN_OK);
    EXPECT_EQ(w.world.frame(3), 3);
}

TEST(HostTable, MidHooksNeedFiveDeclaredBytes) {
    HostWorld w;
    LogCapture log;
    uint64_t change = 0;
    // site4 and site5 share one address, so the missing fifth declared byte alone decides this
    // answer.
    EXPECT_EQ(w.host.mid_hook(w.plugin, HostWorld::site4, on_site, nullptr, &change),
              TREVN_ERROR_UNSAFE_SITE);
    // A missing callback is refused without a line, which is why the log below holds only the
    // refusal of site4.
    EXPECT_EQ(w.host.mid_hook(w.plugin, HostWorld::site5, nullptr, nullptr, &change),
              TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(w.host.mid_hook(w.plugin, HostWorld::site5, on_site, nullptr, &change), TREVN_OK);
    EXPECT_NE(change, 0u);
    EXPECT_EQ(log.entries(),
              std::vector<std::string>{"WARN  [host-test] mid_hook site4 refused: unsafe site"});
}

TEST(HostTable, RawAddressesInsideTheGameAreRefused) {
    HostWorld w;
    LogCapture log;
    void* target = reinterpret_cast<void*>(w.world.game.image.address(test::kFrameOffset));
    void* original = nullptr;
    // The _at slots take a raw address; one that lies inside the game is turned away, so game code
    // can be hooked only through a declared symbol. No expected bytes are passed, so the address
    // alone causes the refusal.
    EXPECT_EQ(
        w.host.hook_function_at(w.plugin, target, nullptr, 0,
                                reinterpret_cast<void*>(replacement_frame), &original, nullptr),
        TREVN_ERROR_NOT_DECLARED);
    // A null target is a bad argument and leaves no line, so the expected list below has one entry
    // only.
    EXPECT_EQ(w.host.mid_hook_at(w.plugin, nullptr, nullptr, 0, on_site, nullptr, nullptr),
              TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(
        log.entries_of({"host-test"}),
        std::vector<std::string>{"WARN  [host-test] hook_function_at " + address_label(target) +
                                 " refused: not declared in symbols.toml or settings.toml"});
    // Pins the form of the label: 16 upper-case hex digits with leading zeros, so 0x7FF6A0001100
    // reads 00007FF6A0001100.
    char text[32];
    std::snprintf(text, sizeof text, "%016llX",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(target)));
    EXPECT_EQ(address_label(target), text);
}

// An int result is returned in rax, so when this runs in place of the block before the frame
// function's ret, the caller gets 77.
void seventy_seven(TrevnRegisters* registers, void*) {
    registers->rax = 77;
}

int g_redirected_calls = 0;
// Filled by redirect_call with the function that was called before. redirected_frame calls through
// it without a check, so it may run only after a redirect has succeeded.
int (*g_previous_frame)(int) = nullptr;
int redirected_frame(int n) {
    ++g_redirected_calls;
    return g_previous_frame(n) + 1000;
}

TEST(HostTable, TheOtherKindsNeedTheirKindOfSymbolAndLogWhyNot) {
    HostWorld w;
    // One byte more than the longest patch that the frame symbol's declared bytes could take, so
    // the case that passes size 17 has real memory behind its pointer and is refused for its
    // length.
    const uint8_t bytes[17] = {};
    void* cell = nullptr;
    void* redirect_to = reinterpret_cast<void*>(redirected_frame);
    // The makers below return a lambda that runs later, in the loop. The symbol is captured by
    // value, because the maker's parameter is gone by then; w, cell and bytes are captured by
    // reference and outlive the loop.
    auto block = [&](TrevnSymbol s) {
        return
            [&, s] { return w.host.replace_block(w.plugin, s, seventy_seven, nullptr, nullptr); };
    };
    auto redirect = [&](TrevnSymbol s) {
        return [&, s] { return w.host.redirect_call(w.plugin, s, redirect_to, &cell, nullptr); };
    };
    auto patch = [&](TrevnSymbol s, size_t size) {
        return [&, s, size] { return w.host.patch_bytes(w.plugin, s, bytes, size, nullptr); };
    };
    auto swap = [&](TrevnSymbol s) {
        // The new pointer is null here, yet the expected answers are all about the symbol: it is
        // judged whatever pointer comes with it.
        return [&, s] { return w.host.swap_pointer(w.plugin, s, nullptr, &cell, nullptr); };
    };
    struct Case {
        const char* what;
        std::function<TrevnResult()> call;
        TrevnResult result;
        std::string line;  // after "WARN  [host-test] "; empty: none
    };
    const std::string undeclared = "not declared in symbols.toml or settings.toml";
    const std::string wrong_kind = "wrong kind of symbol or setting";
    // A null callback, cell or byte pointer is refused silently, but a bad patch size is logged,
    // since the symbol is known by then. block_to_gone is named without the note about an absent
    // symbol: the block itself is there, and only the symbol it resumes at is missing.
    const Case cases[] = {
        {"block of 4 bytes", block(HostWorld::site4), TREVN_ERROR_UNSAFE_SITE,
         "replace_block site4 refused: unsafe site"},
        {"block on read memory", block(HostWorld::readable), TREVN_ERROR_WRONG_KIND,
         "replace_block readable refused: " + wrong_kind},
        {"block on a slot", block(HostWorld::slot), TREVN_ERROR_WRONG_KIND,
         "replace_block slot refused: " + wrong_kind},
        {"block resuming at an absent symbol", block(HostWorld::block_to_gone),
         TREVN_ERROR_NOT_DECLARED, "replace_block block_to_gone refused: " + undeclared},
        {"block without a callback",
         [&] {
             return w.host.replace_block(w.plugin, HostWorld::block, nullptr, nullptr, nullptr);
         },
         TREVN_ERROR_INVALID_ARGUMENT, ""},
        {"redirect of a function", redirect(HostWorld::frame), TREVN_ERROR_WRONG_KIND,
         "redirect_call frame refused: " + wrong_kind},
        {"redirect of an absent symbol", redirect(HostWorld::gone), TREVN_ERROR_NOT_DECLARED,
         "redirect_call gone (absent on this game build) refused: " + undeclared},
        {"redirect without a cell",
         [&] {
             return w.host.redirect_call(w.plugin, HostWorld::call, redirect_to, nullptr, nullptr);
         },
         TREVN_ERROR_INVALID_ARGUMENT, ""},
        {"patch of a slot", patch(HostWorld::slot, 1), TREVN_ERROR_WRONG_KIND,
         "patch_bytes slot refused: " + wrong_kind},
        {"patch of 0 bytes", patch(HostWorld::frame, 0), TREVN_ERROR_INVALID_ARGUMENT,
         "patch_bytes frame refused: invalid argument"},
        {"patch past the declared bytes", patch(HostWorld::frame, 17), TREVN_ERROR_INVALID_ARGUMENT,
         "patch_bytes frame refused: invalid argument"},
        {"patch without bytes",
         [&] { return w.host.patch_bytes(w.plugin, HostWorld::frame, nullptr, 1, nullptr); },
         TREVN_ERROR_INVALID_ARGUMENT, ""},
        {"swap of a slot without points_to", swap(HostWorld::loose_slot), TREVN_ERROR_WRONG_KIND,
         "swap_pointer loose_slot refused: " + wrong_kind},
        {"swap of a function", swap(HostWorld::frame), TREVN_ERROR_WRONG_KIND,
         "swap_pointer frame refused: " + wrong_kind},
        {"swap past the symbols", swap(HostWorld::undeclared), TREVN_ERROR_NOT_DECLARED,
         "swap_pointer symbol 13 (not declared) refused: " + undeclared},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(c.call(), c.result) << c.what;
        EXPECT_EQ(log.entries(), c.line.empty()
                                     ? std::vector<std::string>{}
                                     : std::vector<std::string>{"WARN  [host-test] " + c.line})
            << c.what;
    }
    EXPECT_EQ(w.world.frame(3), 3);
    // No refused call may leave a record behind in the registry, even one that never reached the
    // game.
    EXPECT_EQ(RegistryInternals::change_count(*w.world.game.registry), 0u);
}

// Each kind acts in the game through the table, and goes again when removed.
TEST(HostTable, TheOtherKindsActAndGo) {
    HostWorld w;
    // Runs the small function placed at kCallOffset, which calls the frame function. It returns n
    // unless the frame function or that one call is changed.
    auto call_frame = [&](int n) {
        auto function = reinterpret_cast<int (*)(int)>(w.world.game.image.address(kCallOffset));
        return function(n);
    };
    // Volatile, because the loader changes this memory in a way the compiler cannot see; each
    // comparison has to read it again.
    auto* slot =
        reinterpret_cast<const volatile uint64_t*>(w.world.game.image.address(kSlotOffset));
    const uint64_t frame_address = w.world.game.image.address(test::kFrameOffset);
    // make applies the change and stores its id; acts must be true while the change is in the game
    // and false once it is removed, so each case is its own check in both directions.
    struct Case {
        const char* what;
        std::function<TrevnResult(uint64_t*)> make;
        std::function<bool()> acts;
    };
    // The swap case uses the address of this variable twice: as the new pointer put into the slot
    // and as the cell that receives the old one. Afterwards the slot holds &previous, and previous
    // holds the frame function's address.
    void* previous = nullptr;
    // Two bytes replace two bytes, so the instructions after them stay where they are; frame(5)
    // then returns 0.
    const uint8_t xor_eax[2] = {0x31, 0xC0};  // xor eax, eax in place of mov eax, ecx
    const Case cases[] = {
        {"patch",
         [&](uint64_t* id) {
             return w.host.patch_bytes(w.plugin, HostWorld::frame, xor_eax, 2, id);
         },
         [&] { return w.world.frame(5) == 0; }},
        {"block",
         [&](uint64_t* id) {
             // Made through the module alpha but removed below through the plugin's own handle,
             // which must reach it too.
             return w.host.replace_block(w.alpha, HostWorld::block, seventy_seven, nullptr, id);
         },
         [&] { return w.world.frame(5) == 77; }},
        {"redirect",
         [&](uint64_t* id) {
             // Only the call placed at kCallOffset is redirected: call_frame(5) gives 5 + 1000,
             // because the redirected function still calls the frame function through the stored
             // pointer.
             return w.host.redirect_call(w.plugin, HostWorld::call,
                                         reinterpret_cast<void*>(redirected_frame),
                                         reinterpret_cast<void**>(&g_previous_frame), id);
         },
         [&] { return call_frame(5) == 1005; }},
        {"swap",
         [&](uint64_t* id) {
             return w.host.swap_pointer(w.plugin, HostWorld::slot, &previous, &previous, id);
         },
         [&] {
             return *slot == reinterpret_cast<uint64_t>(&previous) &&
                    reinterpret_cast<uint64_t>(previous) == frame_address;
         }},
    };
    // Each change is removed before the next case starts, since several of them act on the same
    // bytes or results. An assertion stops the test when a change fails, as its id could not be
    // removed.
    for (const Case& c : cases) {
        LogCapture log;
        uint64_t id = 0;
        ASSERT_EQ(c.make(&id), TREVN_OK) << c.what;
        EXPECT_NE(id, 0u) << c.what;
        EXPECT_TRUE(c.acts()) << c.what;
        EXPECT_EQ(w.host.remove(w.plugin, id), TREVN_OK) << c.what;
        EXPECT_FALSE(c.acts()) << c.what;
        // All three views are checked after each removal, the function, the call of it and the
        // slot, so a change that restored its own target but disturbed a neighbour is caught.
        EXPECT_EQ(w.world.frame(5), 5) << c.what;
        EXPECT_EQ(call_frame(5), 5) << c.what;
        EXPECT_EQ(*slot, frame_address) << c.what;
        EXPECT_TRUE(log.entries().empty()) << c.what;
    }
}

TEST(HostTable, ImportsOfTheGameModuleAreReplacedByName) {
    HostWorld w;
    LogCapture log;
    void* original = nullptr;
    uint64_t change = 0;
    // The module is imported, but not under this function name. The plugin gets a short "not
    // found" in its log, while the registry's own texts keep the fuller reason, "not imported".
    EXPECT_EQ(w.host.replace_import(w.plugin, "KERNEL32.dll", "NoSuchFunction",
                                    reinterpret_cast<void*>(redirected_frame), &original, &change),
              TREVN_ERROR_NOT_FOUND);
    EXPECT_EQ(log.entries(),
              std::vector<std::string>{"WARN  [host-test] replace_import "
                                       "KERNEL32.dll!NoSuchFunction refused: not found"});
    EXPECT_EQ(w.world.game.texts(),
              std::vector<std::string>{"import replacement KERNEL32.dll!NoSuchFunction: not "
                                       "imported"});
    // One the test program imports and never calls itself.
    EXPECT_EQ(w.host.replace_import(w.alpha, "kernel32.dll", "GetSystemTimeAdjustment",
                                    reinterpret_cast<void*>(redirected_frame), &original, &change),
              TREVN_OK);
    EXPECT_NE(original, nullptr);
    EXPECT_EQ(w.host.remove(w.alpha, change), TREVN_OK);
}

TEST(HostTable, SettingsAreReadFromThePluginsSlotsAlsoThroughAModule) {
    HostWorld w;
    // A module has no settings of its own in this test: its handle reads those of its plugin, with
    // the same indexes.
    for (TrevnPlugin* handle : {w.plugin, w.alpha}) {
        EXPECT_TRUE(w.host.setting_bool(handle, 0));
        EXPECT_EQ(w.host.setting_int(handle, 1), 4);
        // An int setting read as a float is converted, 4 to 4.0, and not refused.
        EXPECT_EQ(w.host.setting_float(handle, 1), 4.0);
        // Read as an int, an enum gives the position of its value in the values list: a is 0, b is
        // 1. Read as a string it gives the name.
        EXPECT_EQ(w.host.setting_int(handle, 2), 1);
        EXPECT_STREQ(w.host.setting_string(handle, 2), "b");
        // Setting 3 is past the end and answers an empty string, not null, so a plugin can use the
        // result without a check.
        EXPECT_STREQ(w.host.setting_string(handle, 3), "");
    }
    // host-other has no settings at all.
    EXPECT_EQ(w.host.setting_int(w.other, 1), 0);

    LogCapture log;
    int calls = 0;
    // A lambda without captures converts to the plain function pointer the table takes, so the
    // counter has to travel through the context pointer.
    const TrevnSettingFn count = [](TrevnSetting, void* context) { ++*static_cast<int*>(context); };
    EXPECT_EQ(w.host.subscribe_setting(w.alpha, 1, count, &calls), TREVN_OK);
    // enabled does not mention restart in the schema and is still refused as restart = true, so
    // that is the default. A value that applies only at the next start has no change to report.
    EXPECT_EQ(w.host.subscribe_setting(w.plugin, 0, count, &calls), TREVN_ERROR_WRONG_KIND);
    EXPECT_EQ(w.host.subscribe_setting(w.plugin, 3, count, &calls), TREVN_ERROR_NOT_DECLARED);
    // Unlike a null detour, a null callback here does leave a line, because the setting was found
    // first and can be named.
    EXPECT_EQ(w.host.subscribe_setting(w.plugin, 1, nullptr, &calls), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(log.entries(),
              (std::vector<std::string>{
                  "WARN  [host-test] subscribe_setting enabled refused: it applies at the "
                  "next start (restart = true)",
                  "WARN  [host-test] subscribe_setting setting 3 (not declared) refused: not "
                  "declared in symbols.toml or settings.toml",
                  "WARN  [host-test] subscribe_setting level refused: invalid argument"}));
    PluginSettings& settings = record_of(*w.manager, "host-test").settings;
    // Exactly one subscriber is reached, so the three refused subscriptions left nothing behind.
    // The new value is then seen through the plugin's handle, although the subscription was made
    // by the module.
    EXPECT_EQ(settings.set_text(1, "9").subscribers_called, 1u);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(w.host.setting_int(w.plugin, 1), 9);
}

TEST(HostTable, RemoveReachesEveryHandleOfThePluginAndNoOtherPlugin) {
    HostWorld w;
    void* original = nullptr;
    uint64_t change = 0;
    // The change is made by the module, so the checks below show which handles may take it away
    // again.
    ASSERT_EQ(w.host.hook_function(w.alpha, HostWorld::frame,
                                   reinterpret_cast<void*>(replacement_frame), &original, &change),
              TREVN_OK);
    LogCapture log;
    // Another plugin's change gets the same answer as one that does not exist.
    EXPECT_EQ(w.host.remove(w.other, change), TREVN_ERROR_NOT_FOUND);
    // Successful changes have a nonzero id, so 0 means that there is no change to name and is a
    // bad argument, not a failed search.
    EXPECT_EQ(w.host.remove(w.plugin, 0), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(w.host.remove(w.plugin, change), TREVN_OK);
    // The plugin's handle has already removed it; a second removal is answered as not found and
    // changes nothing.
    EXPECT_EQ(w.host.remove(w.alpha, change), TREVN_ERROR_NOT_FOUND);
    EXPECT_TRUE(log.entries().empty());
    EXPECT_EQ(w.world.frame(4), 4);
}

TEST(HostTable, GroupsWaitWhileThePluginLoads) {
    HostWorld w;
    LoadedPlugin& record = record_of(*w.manager, "host-test");
    // The flag is set by hand on the plugin's handle to put it into its loading phase. The
    // module's calls are refused as well, so a module follows the flag of its plugin.
    record.handle->in_load.exchange(true);
    EXPECT_EQ(w.host.begin_group(w.alpha), TREVN_ERROR_WRONG_PHASE);
    EXPECT_EQ(w.host.begin_group(w.plugin), TREVN_ERROR_WRONG_PHASE);
    EXPECT_EQ(w.host.commit_group(w.alpha), TREVN_ERROR_WRONG_PHASE);
    // Has no result to check. The group opened below must still work after it.
    w.host.cancel_group(w.alpha);
    record.handle->in_load.exchange(false);
    EXPECT_EQ(w.host.begin_group(w.alpha), TREVN_OK);
    // A handle has one open group at a time, so a second begin before the commit is a wrong phase.
    EXPECT_EQ(w.host.begin_group(w.alpha), TREVN_ERROR_WRONG_PHASE);
    void* original = nullptr;
    // Inside a group the hook already answers OK, although it has only been recorded: frame(5)
    // stays 5 until the commit and is 105 after it.
    ASSERT_EQ(w.host.hook_function(w.alpha, HostWorld::frame,
                                   reinterpret_cast<void*>(replacement_frame), &original, nullptr),
              TREVN_OK);
    EXPECT_EQ(w.world.frame(5), 5);  // recorded, not yet in the game
    EXPECT_EQ(w.host.commit_group(w.alpha), TREVN_OK);
    EXPECT_EQ(w.world.frame(5), 105);
    // The commit closed the group, so there is nothing left to commit.
    EXPECT_EQ(w.host.commit_group(w.alpha), TREVN_ERROR_WRONG_PHASE);
}

TEST(HostTable, SymbolsAnswerTheirAddressAndValuesWithoutALine) {
    HostWorld w;
    LogCapture log;
    EXPECT_EQ(w.host.address_of(w.plugin, HostWorld::frame),
              reinterpret_cast<void*>(w.world.game.image.address(test::kFrameOffset)));
    // A module shares its plugin's symbols, so the same index gives the same address through
    // either handle.
    EXPECT_EQ(w.host.address_of(w.alpha, HostWorld::frame),
              w.host.address_of(w.plugin, HostWorld::frame));
    // Absent and undeclared symbols both answer null, and without a line, so a plugin can use this
    // call to ask whether a symbol exists.
    EXPECT_EQ(w.host.address_of(w.plugin, HostWorld::gone), nullptr);
    EXPECT_EQ(w.host.address_of(w.plugin, HostWorld::undeclared), nullptr);
    uint64_t value = 0;
    EXPECT_EQ(w.host.symbol_value(w.plugin, HostWorld::counted, "count", &value), TREVN_OK);
    EXPECT_EQ(value, 42u);  // the first of that name
    // A name that is only the beginning of a declared one does not match; names are compared
    // whole.
    EXPECT_EQ(w.host.symbol_value(w.plugin, HostWorld::counted, "coun", &value),
              TREVN_ERROR_NOT_DECLARED);
    // An absent symbol has no values to give, so it answers like a name that was never declared.
    EXPECT_EQ(w.host.symbol_value(w.plugin, HostWorld::gone, "count", &value),
              TREVN_ERROR_NOT_DECLARED);
    EXPECT_EQ(w.host.symbol_value(w.plugin, HostWorld::counted, nullptr, &value),
              TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(w.host.symbol_value(w.plugin, HostWorld::counted, "count", nullptr),
              TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_TRUE(log.entries().empty());
}

// The context must point to an int that outlives the subscription; it is raised once for each
// delivery.
void count_call(const char*, const void*, void* context) {
    ++*static_cast<int*>(context);
}

TEST(HostTable, ServicesAreOwnedByThePluginAndSubscriptionsByTheHandle) {
    HostWorld w;
    // The first element holds the table's own size in bytes, 16 here.
    const uint64_t table[2] = {sizeof table, 0};
    LogCapture log;
    // Registered through the module but listed below under the plugin, so the plugin's own handle
    // meets an existing name in the next call.
    EXPECT_EQ(w.host.register_service(w.alpha, "host-test.api", 1, table), TREVN_OK);
    EXPECT_EQ(w.host.register_service(w.plugin, "host-test.api", 1, table),
              TREVN_ERROR_ALREADY_EXISTS);
    // The name has to begin with the id of the registering plugin; host-other is a real plugin,
    // but not the caller.
    EXPECT_EQ(w.host.register_service(w.plugin, "host-other.api", 1, table),
              TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(w.host.register_service(w.plugin, nullptr, 1, table), TREVN_ERROR_INVALID_ARGUMENT);
    // Another plugin gets the very pointer that was registered, so the table must stay in place
    // while the service can be found.
    EXPECT_EQ(w.host.get_service(w.other, "host-test.api", 1), table);
    // Only version 1 was registered, so asking for 2 gives null and not the older table.
    EXPECT_EQ(w.host.get_service(w.other, "host-test.api", 2), nullptr);
    EXPECT_EQ(w.host.get_service(w.other, nullptr, 1), nullptr);
    EXPECT_EQ(w.world.services.list(), std::vector<std::string>{"host-test.api v1 (host-test)"});

    int alpha_calls = 0;
    EXPECT_EQ(w.host.subscribe(w.alpha, "host-other.ev", count_call, &alpha_calls), TREVN_OK);
    EXPECT_EQ(w.host.subscribe(w.alpha, "", count_call, &alpha_calls),
              TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(w.host.subscribe(w.alpha, nullptr, count_call, &alpha_calls),
              TREVN_ERROR_INVALID_ARGUMENT);
    // The subscription belongs to the handle that made it: sending to host-test reaches nobody,
    // and sending to host-test.alpha reaches it once. The publish by host-other is the second
    // delivery, hence the 2 below.
    EXPECT_EQ(w.world.services.publish_to("host-test", "host-other.ev", nullptr), 0u);
    EXPECT_EQ(w.world.services.publish_to("host-test.alpha", "host-other.ev", nullptr), 1u);
    EXPECT_EQ(w.host.publish(w.other, "host-other.ev", nullptr), TREVN_OK);
    EXPECT_EQ(alpha_calls, 2);

    // Only the two refusals with a readable service name left a line. The null names, the empty
    // event and the lookup of a version that is not there are silent.
    EXPECT_EQ(log.entries(),
              (std::vector<std::string>{
                  "WARN  [host-test] register_service host-test.api refused: already exists",
                  "WARN  [host-test] register_service host-other.api refused: invalid argument"}));
}

TEST(HostTable, PluginsPublishOnlyTheirOwnEvents) {
    HostWorld w;
    // The rule names the plugin even when a module publishes: the line then stands under
    // host-test.alpha but still asks for host-test.<name>.
    const std::string only = " refused: plugins publish only events named host-test.<name>";
    struct Case {
        const char* event;
        bool through_module;
        TrevnResult result;
        std::string line;
    };
    // The prefix alone is not enough, since "host-test." has no name after it. An event of the
    // loader itself is refused like one of another plugin, and host-test.alpha.x passes because it
    // also begins with the plugin's prefix.
    const Case cases[] = {
        {"host-test.x", false, TREVN_OK, ""},
        {"host-test.x", true, TREVN_OK, ""},
        {"host-test.", false, TREVN_ERROR_INVALID_ARGUMENT,
         "WARN  [host-test] publish host-test." + only},
        {"trevn.plugins_loaded", false, TREVN_ERROR_INVALID_ARGUMENT,
         "WARN  [host-test] publish trevn.plugins_loaded" + only},
        {"host-other.x", true, TREVN_ERROR_INVALID_ARGUMENT,
         "WARN  [host-test.alpha] publish host-other.x" + only},
        {"host-test.alpha.x", true, TREVN_OK, ""},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(w.host.publish(c.through_module ? w.alpha : w.plugin, c.event, nullptr), c.result)
            << c.event;
        EXPECT_EQ(log.entries(),
                  c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line})
            << c.event;
    }
    LogCapture log;
    // Without a name there is nothing to quote in a refusal, so a null event leaves no line.
    EXPECT_EQ(w.host.publish(w.plugin, nullptr, nullptr), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_TRUE(log.entries().empty());
}

TEST(HostTable, ModuleAnswersTheHandleOfAModuleThatIsOn) {
    HostWorld w;
    LogCapture log;
    // Starts out as a real handle, so a null afterwards proves that a refused call cleared the
    // cell and that the plugin cannot go on with an old value.
    TrevnPlugin* cell = w.plugin;
    EXPECT_EQ(w.host.module(w.plugin, "alpha", &cell), TREVN_OK);
    EXPECT_EQ(cell, w.alpha);
    // A module that exists but is off has its own answer, and no line, since that is an ordinary
    // state a plugin may ask about.
    EXPECT_EQ(w.host.module(w.plugin, "beta", &cell), TREVN_ERROR_TURNED_OFF);
    EXPECT_EQ(cell, nullptr);
    cell = w.plugin;
    // Modules are asked for through the plugin's handle; a module's handle does not know them, not
    // even itself.
    EXPECT_EQ(w.host.module(w.alpha, "alpha", &cell), TREVN_ERROR_NOT_DECLARED);
    EXPECT_EQ(cell, nullptr);
    // The one case that is logged: the name is missing from plugin.toml, which points at the
    // plugin and not at the player's choice.
    EXPECT_EQ(w.host.module(w.plugin, "gamma", &cell), TREVN_ERROR_NOT_DECLARED);
    EXPECT_EQ(w.host.module(w.plugin, "alpha", nullptr), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(w.host.module(w.plugin, nullptr, &cell), TREVN_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(log.entries(),
              std::vector<std::string>{"WARN  [host-test] module gamma refused: not declared in "
                                       "plugin.toml"});
}

TEST(HostTable, LogsUnderTheHandlesIdOrAQuestionMark) {
    HostWorld w;
    LogCapture log;
    w.host.log(w.plugin, TREVN_LOG_INFO, "from the plugin");
    w.host.log(w.alpha, TREVN_LOG_WARNING, "from a module");
    // A null handle does not lose the message: it is written under "?".
    w.host.log(nullptr, TREVN_LOG_INFO, "from nowhere");
    // A null text writes nothing at all, as the expected list shows.
    w.host.log(w.plugin, TREVN_LOG_INFO, nullptr);
    // An unknown level keeps its line as well, with "?" where the level would stand.
    w.host.log(w.plugin, 7, "odd level");
    EXPECT_EQ(log.entries(), (std::vector<std::string>{
                                 "info  [host-test] from the plugin",
                                 "WARN  [host-test.alpha] from a module",
                                 "info  [?] from nowhere",
                                 "?     [host-test] odd level",
                             }));
}

// A line over the 1 MiB a log line may hold is written cut, at a character boundary, and
// marked as cut; a line of exactly 1 MiB is written whole.
TEST(HostTable, ALogLineOverTheLimitIsCutAndMarked) {
    HostWorld w;
    // The mark is added after the cut, so a cut line comes out longer than the limit by the length
    // of this text.
    const std::string mark = " [cut: the line was longer than 1 MiB]";
    // "é" is two bytes: the odd length puts the limit inside one.
    std::string long_line = "x";
    while (long_line.size() < 2 * kMaxTextBytes) long_line += "\xC3\xA9";
    // The boundary case: a line of just the limit must not be cut or marked.
    const std::string exact(kMaxTextBytes, 'y');
    LogCapture log;
    w.host.log(w.plugin, TREVN_LOG_INFO, long_line.c_str());
    w.host.log(w.plugin, TREVN_LOG_INFO, exact.c_str());
    const std::vector<std::string> entries = log.entries();
    // Stops the test here if a line is missing, because both entries are indexed below.
    ASSERT_EQ(entries.size(), 2u);
    // The long line is one x followed by two-byte characters, which therefore start at odd
    // offsets. The limit of 1048576 bytes is even and falls between the two bytes of the character
    // starting at 1048575, so the cut moves back by one and keeps kMaxTextBytes - 1 bytes.
    const std::string prefix = "info  [host-test] ";
    // Compared whole, but never printed: a megabyte of text says nothing.
    EXPECT_TRUE(entries[0] == prefix + long_line.substr(0, kMaxTextBytes - 1) + mark)
        << entries[0].size() << " bytes, ending in " << entries[0].substr(entries[0].size() - 50);
    EXPECT_TRUE(entries[1] == prefix + exact) << entries[1].size() << " bytes";
}

TEST(HostTable, AnswersThePluginsFoldersAndMakesItsDataFolder) {
    HostWorld w;
    const LoadedPlugin& record = record_of(*w.manager, "host-test");
    // A module has no folder of its own; it gets the one of its plugin.
    EXPECT_EQ(std::wstring(w.host.plugin_dir(w.alpha)), record.plugin_folder.wstring());
    // Must come before the call of data_dir, which makes the folder. Loading the plugin or asking
    // for its own folder did not create it.
    EXPECT_FALSE(std::filesystem::exists(record.data_folder));
    EXPECT_EQ(std::wstring(w.host.data_dir(w.plugin)), record.data_folder.wstring());
    EXPECT_TRUE(std::filesystem::is_directory(record.data_folder));
}

// A handle is looked up among the live handles, never read through: garbage, a pointer into
// a handle, a freed page and a handle of a manager that is gone all answer as invalid.
TEST(HostTable, AnythingButALiveHandleIsInvalidAndNeverRead) {
    HostWorld w;
    // Reserved and released at once, so the address was good a moment ago and now faults when it
    // is read.
    void* page = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    VirtualFree(page, 0, MEM_RELEASE);
    TrevnPlugin* dead = nullptr;
    {
        // The manager is declared after its world and goes first at the end of this block. From
        // then on the pointer in dead names a destroyed handle.
        PluginWorld gone_world;
        std::vector<PluginLoadEntry> load(1);
        load[0].manifest.id = "gone";
        auto gone = gone_world.manager(std::move(load));
        dead = record_of(*gone, "gone").handle.get();
        // Proves that the handle worked while its manager lived, so its refusal below comes from
        // the manager being gone.
        EXPECT_EQ(w.host.begin_group(dead), TREVN_OK);
    }
    // The pointer 8 bytes into a live handle leads to readable memory, so a check for readability
    // alone would let it pass; only an exact match among the live handles refuses it.
    const std::vector<TrevnPlugin*> garbage = {
        nullptr,
        reinterpret_cast<TrevnPlugin*>(1),
        reinterpret_cast<TrevnPlugin*>(0xDEADBEEF000),
        reinterpret_cast<TrevnPlugin*>(reinterpret_cast<char*>(w.plugin) + 8),
        static_cast<TrevnPlugin*>(page),
        dead,
    };
    for (TrevnPlugin* handle : garbage) {
        // A new capture for each handle, so that each one must produce exactly the one line
        // expected at the end of the loop.
        LogCapture log;
        void* cell = nullptr;
        uint64_t change = 0;
        TrevnPlugin* module = nullptr;
        uint8_t byte = 0;
        const uint64_t table[2] = {sizeof table, 0};
        const TrevnResult invalid = TREVN_ERROR_INVALID_ARGUMENT;
        // The one slot that still does its work with an invalid handle, writing under "?" as it
        // does for null.
        w.host.log(handle, TREVN_LOG_INFO, "garbage");
        EXPECT_EQ(w.host.plugin_dir(handle), nullptr);
        EXPECT_EQ(w.host.data_dir(handle), nullptr);
        // The other arguments are real pointers throughout, so the handle is what each of these
        // calls refuses.
        EXPECT_EQ(w.host.hook_function(handle, 0, &byte, &cell, &change), invalid);
        EXPECT_EQ(w.host.mid_hook(handle, 0, on_site, nullptr, &change), invalid);
        EXPECT_EQ(w.host.replace_block(handle, 0, on_site, nullptr, &change), invalid);
        EXPECT_EQ(w.host.redirect_call(handle, 0, &byte, &cell, &change), invalid);
        EXPECT_EQ(w.host.patch_bytes(handle, 0, &byte, 1, &change), invalid);
        EXPECT_EQ(w.host.swap_pointer(handle, 0, &byte, &cell, &change), invalid);
        EXPECT_EQ(w.host.replace_import(handle, "a.dll", "f", &byte, &cell, &change), invalid);
        EXPECT_EQ(w.host.hook_function_at(handle, &byte, nullptr, 0, &byte, &cell, &change),
                  invalid);
        EXPECT_EQ(w.host.mid_hook_at(handle, &byte, nullptr, 0, on_site, nullptr, &change),
                  invalid);
        EXPECT_EQ(w.host.remove(handle, 1), invalid);
        EXPECT_EQ(w.host.begin_group(handle), invalid);
        EXPECT_EQ(w.host.commit_group(handle), invalid);
        // Returns nothing, so the check is that it comes back without a fault.
        w.host.cancel_group(handle);
        EXPECT_EQ(w.host.address_of(handle, 0), nullptr);
        EXPECT_EQ(w.host.symbol_value(handle, 0, "count", &change), invalid);
        // The getters have no way to report an error; they fall back to false, 0, 0.0 and an empty
        // string.
        EXPECT_FALSE(w.host.setting_bool(handle, 0));
        EXPECT_EQ(w.host.setting_int(handle, 0), 0);
        EXPECT_EQ(w.host.setting_float(handle, 0), 0.0);
        EXPECT_STREQ(w.host.setting_string(handle, 0), "");
        EXPECT_EQ(w.host.subscribe_setting(
                      handle, 0, [](TrevnSetting, void*) {}, nullptr),
                  invalid);
        EXPECT_EQ(w.host.register_service(handle, "gone.api", 1, table), invalid);
        EXPECT_EQ(w.host.get_service(handle, "host-test.api", 1), nullptr);
        EXPECT_EQ(w.host.subscribe(handle, "gone.ev", count_call, nullptr), invalid);
        EXPECT_EQ(w.host.publish(handle, "gone.ev", nullptr), invalid);
        // The cell holds a real handle before the call, so the null below shows that it is cleared
        // even when the calling handle is invalid.
        module = w.alpha;
        EXPECT_EQ(w.host.module(handle, "alpha", &module), invalid);
        EXPECT_EQ(module, nullptr);
        // None of the refusals leaves a line: an invalid handle gives no plugin to log them under.
        EXPECT_EQ(log.entries(), std::vector<std::string>{"info  [?] garbage"});
    }
    EXPECT_TRUE(w.world.services.list().empty());
}

// Every pointer a plugin passes is read or written under the guard: a bad one is refused with
// the slot's usual answer, never a fault inside the loader. A change-id cell that cannot be
// written refuses the change before it is made, since the plugin could never remove it.
TEST(HostTable, BadPointersInEverySlotAreRefusedWithoutAFault) {
    HostWorld w;
    BadMemory bad;
    void* cell = nullptr;
    TrevnPlugin* module = nullptr;
    uint64_t value = 0;
    const uint8_t byte = 0x90;
    const uint64_t table[2] = {sizeof table, 0};
    void* detour = reinterpret_cast<void*>(replacement_frame);
    // The _at slots refuse addresses inside the game, so a function of this test program is used;
    // the bad cell is then the reason for the refusal.
    void* outside = reinterpret_cast<void*>(replacement_frame);  // code outside the game
    // Two kinds of bad cell: this one can be read but not written, while the freed one faults on
    // both. Checking only that a cell can be read would miss the first.
    auto* read_only_cell = reinterpret_cast<uint64_t*>(bad.read_only);
    auto* freed_cell = reinterpret_cast<uint64_t*>(bad.freed);
    const char* freed_text = bad.freed_text();
    struct Case {
        std::string what;
        // A wide integer, so that results, a pointer test and calls without a result fit in one
        // table.
        std::function<int64_t()> call;
        int64_t expected;
    };
    const int64_t invalid = TREVN_ERROR_INVALID_ARGUMENT;
    std::vector<Case> cases;
    // Nine kinds of change with two bad id cells each make 18 cases. All other arguments are good,
    // so without the check of the cell these changes would be made.
    for (uint64_t* id : {read_only_cell, freed_cell}) {
        const std::string cell_kind =
            id == freed_cell ? " (freed id cell)" : " (read-only id cell)";
        // This list lives for one round of the loop, so each lambda is copied into cases. The id
        // is captured by value for the same reason, while the cells and handles it refers to
        // outlive the loop.
        const std::vector<std::pair<const char*, std::function<int64_t()>>> changes = {
            {"hook_function",
             [&, id] {
                 return w.host.hook_function(w.plugin, HostWorld::frame, detour, &cell, id);
             }},
            {"mid_hook",
             [&, id] { return w.host.mid_hook(w.plugin, HostWorld::site5, on_site, nullptr, id); }},
            {"replace_block",
             [&, id] {
                 return w.host.replace_block(w.plugin, HostWorld::block, seventy_seven, nullptr,
                                             id);
             }},
            {"redirect_call",
             [&, id] {
                 return w.host.redirect_call(w.plugin, HostWorld::call, detour, &cell, id);
             }},
            {"patch_bytes",
             [&, id] { return w.host.patch_bytes(w.plugin, HostWorld::frame, &byte, 1, id); }},
            {"swap_pointer",
             [&, id] { return w.host.swap_pointer(w.plugin, HostWorld::slot, &cell, &cell, id); }},
            {"replace_import",
             [&, id] {
                 return w.host.replace_import(w.plugin, "KERNEL32.dll", "Sleep", detour, &cell, id);
             }},
            {"hook_function_at",
             [&, id] {
                 return w.host.hook_function_at(w.plugin, outside, nullptr, 0, detour, &cell, id);
             }},
            {"mid_hook_at",
             [&, id] {
                 return w.host.mid_hook_at(w.plugin, outside, nullptr, 0, on_site, nullptr, id);
             }},
        };
        for (const auto& [name, call] : changes) cases.push_back({name + cell_kind, call, invalid});
    }
    // Here the id cell is null, which is allowed, so the answer comes from the one bad pointer
    // that the case is named after.
    const std::vector<Case> others = {
        {"hook_function, original cell",
         [&] {
             return w.host.hook_function(w.plugin, HostWorld::frame, detour,
                                         reinterpret_cast<void**>(bad.read_only), nullptr);
         },
         invalid},
        {"redirect_call, previous cell",
         [&] {
             return w.host.redirect_call(w.plugin, HostWorld::call, detour,
                                         reinterpret_cast<void**>(bad.freed), nullptr);
         },
         invalid},
        {"swap_pointer, previous cell",
         [&] {
             return w.host.swap_pointer(w.plugin, HostWorld::slot, &cell,
                                        reinterpret_cast<void**>(bad.read_only), nullptr);
         },
         invalid},
        {"patch_bytes, bytes",
         [&] { return w.host.patch_bytes(w.plugin, HostWorld::frame, bad.freed, 1, nullptr); },
         invalid},
        {"replace_import, module name",
         [&] {
             return w.host.replace_import(w.plugin, bad.endless, "Sleep", detour, &cell, nullptr);
         },
         invalid},
        {"replace_import, function name",
         [&] {
             return w.host.replace_import(w.plugin, "KERNEL32.dll", freed_text, detour, &cell,
                                          nullptr);
         },
         invalid},
        {"hook_function_at, expected bytes",
         [&] {
             return w.host.hook_function_at(w.plugin, outside, bad.freed, 5, detour, &cell,
                                            nullptr);
         },
         invalid},
        {"symbol_value, name",
         [&] { return w.host.symbol_value(w.plugin, HostWorld::counted, freed_text, &value); },
         invalid},
        {"symbol_value, value cell",
         [&] { return w.host.symbol_value(w.plugin, HostWorld::counted, "count", read_only_cell); },
         invalid},
        {"register_service, name",
         [&] { return w.host.register_service(w.plugin, bad.endless, 1, table); }, invalid},
        {"register_service, table",
         [&] { return w.host.register_service(w.plugin, "host-test.api", 1, bad.freed); }, invalid},
        {"get_service, name",
         [&] {
             // A lookup has no error code, so the pointer is turned into 0 or 1, and 0 means that
             // null came back.
             return static_cast<int64_t>(w.host.get_service(w.plugin, freed_text, 1) != nullptr);
         },
         0},
        {"subscribe, event",
         [&] { return w.host.subscribe(w.plugin, freed_text, count_call, nullptr); }, invalid},
        {"publish, event", [&] { return w.host.publish(w.plugin, bad.endless, nullptr); }, invalid},
        {"module, name", [&] { return w.host.module(w.plugin, freed_text, &module); }, invalid},
        {"module, read-only cell",
         [&] {
             return w.host.module(w.plugin, "alpha",
                                  reinterpret_cast<TrevnPlugin**>(bad.read_only));
         },
         invalid},
        {"module, freed cell",
         [&] {
             return w.host.module(w.plugin, "alpha", reinterpret_cast<TrevnPlugin**>(bad.freed));
         },
         invalid},
        {"log, text",
         [&] {
             w.host.log(w.plugin, TREVN_LOG_INFO, bad.endless);
             w.host.log(nullptr, TREVN_LOG_INFO, freed_text);
             // Nothing is returned by log. The 0 only fills the table; that no text was written is
             // checked on the entries at the end.
             return int64_t{0};
         },
         0},
    };
    cases.insert(cases.end(), others.begin(), others.end());
    LogCapture log;
    // The cases share one world, and nothing is removed between them, so a change or service
    // wrongly made by one of them is still there for the checks below.
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
    EXPECT_EQ(RegistryInternals::change_count(*w.world.game.registry), 0u);
    EXPECT_TRUE(w.world.services.list().empty());
    // The number of subscribers reached: none, so the refused subscribe left no entry behind.
    EXPECT_EQ(w.world.services.publish("host-test.ev", nullptr), 0u);
    EXPECT_EQ(w.world.frame(3), 3);
    // Refusals only: the bad texts wrote nothing.
    for (const std::string& entry : log.entries()) {
        // rfind with position 0 tests only the start of the entry. A line written by the log calls
        // would begin with "info" and fail here.
        EXPECT_EQ(entry.rfind("WARN  [host-test] ", 0), 0u) << entry;
    }
}

// The only test of this program that makes an operation fail inside: the first failure of
// the process is the one logged.
TEST(HostTable, AllocationFailuresAnswerOutOfMemoryAndAreLoggedOnce) {
    HostWorld w;
    const uint64_t table[2] = {sizeof table, 0};
    LogCapture log;
    // Armed right before the call, because the failure hits the next allocation of this thread,
    // whoever makes it; anything allocating in between would use it up.
    test::fail_next_allocations(1);
    EXPECT_EQ(w.host.register_service(w.plugin, "host-test.api", 1, table),
              TREVN_ERROR_OUT_OF_MEMORY);
    // The second failure answers the same but adds no line, which is the "logged once" part.
    test::fail_next_allocations(1);
    EXPECT_EQ(w.host.subscribe(w.plugin, "host-test.ev", count_call, nullptr),
              TREVN_ERROR_OUT_OF_MEMORY);
    // Disarms a failure that the call above might not have used up, so that reading the log's
    // entries cannot throw in its place.
    test::fail_next_allocations(0);
    EXPECT_EQ(log.entries(),
              std::vector<std::string>{"ERROR [trevn] a plugin API call ran out of memory; it "
                                       "answered OUT_OF_MEMORY (logged once)"});
    // Neither left anything behind.
    EXPECT_TRUE(w.world.services.list().empty());
    // Reaches no subscriber, so the failed subscribe did not leave a half-made entry.
    EXPECT_EQ(w.world.services.publish("host-test.ev", nullptr), 0u);
}

TEST(HostResultName, NamesEveryResultAndUnknownOthers) {
    struct Case {
        TrevnResult result;
        const char* text;
    };
    // 15 is the last result with a text of its own; 16, one past it, and the negative value must
    // both give "unknown" and not read outside the known names.
    const Case cases[] = {{0, "ok"},          {2, "not declared in symbols.toml or settings.toml"},
                          {9, "unsupported"}, {15, "turned off by the player"},
                          {16, "unknown"},    {-1, "unknown"}};
    for (const Case& c : cases) EXPECT_STREQ(host_result_name(c.result), c.text) << c.result;
}

TEST(ResultFromChangeStatus, KeepsUpToWrongPhaseAndMapsTheRest) {
    // The two sets of numbers agree up to 8 and then part: 9 becomes NOT_FOUND, and 10 and 11
    // become INTERNAL. A status above 8 therefore must not be handed to a plugin as it is, where
    // the same number means another result: 9, for example, is named "unsupported".
    const std::pair<ChangeStatus, TrevnResult> cases[] = {{0, 0},
                                                          {6, 6},
                                                          {8, 8},
                                                          {9, TREVN_ERROR_NOT_FOUND},
                                                          {10, TREVN_ERROR_INTERNAL},
                                                          {11, TREVN_ERROR_INTERNAL}};
    for (const auto& [status, result] : cases) {
        EXPECT_EQ(result_from_change_status(status), result) << status;
    }
}

}  // namespace
}  // namespace trevn
