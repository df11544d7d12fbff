/*
 * Checks the text and JSON crash reports against golden files and against the readers that take a
 * summary back out of the JSON. Most tests build plugins, frames and an attribution by hand and
 * pass them to format_report_texts, so they cover the wording and not the stack walk. Two tests
 * call format_crash_report instead, which finds the frames and the attribution itself and leaves
 * the frames in the shared report_frames(). One of them formats a real fault in a fixture plugin
 * while locks are held, to show that the report doesn't wait for them.
 */
#include "loader/crash/crash_report.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/base/text.h"
#include "core/base/unique_handle.h"
#include "core/plan/crash_summaries.h"
#include "loader/crash/tests/crash_world.h"
#include "loader/crash/tests/json_check.h"

namespace trevn {
namespace {

// The golden reports sit beside the tests; TREVN_UPDATE_GOLDEN=1 writes them anew.
std::filesystem::path golden_folder() {
    return wide_from_utf8(TREVN_CRASH_GOLDEN);
}

// With the variable set to exactly "1" the file is written and nothing is compared, so such a run
// can't fail here. The comparison is byte for byte, line ends included.
void expect_golden(const std::string& name, const std::string& produced) {
    const std::filesystem::path path = golden_folder() / wide_from_utf8(name);
    const char* update = std::getenv("TREVN_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        test::write_file(path, produced);
        return;
    }
    EXPECT_EQ(produced, test::read_file(path)) << name;
}

struct Reports {
    std::string json;
    std::string text;
};

// A fake game image far from anything the test program maps, and plugin DLLs in it.
constexpr uint64_t kGame = 0x7FF612340000;
// The image ends at 0x7FF612340000 + 0x2000000 = 0x7FF614340000, so the plugin DLLs below, at
// 0x7FF8AB000000 and up, lie outside the game.
constexpr uint32_t kGameSize = 0x2000000;
constexpr uint64_t kMapDll = 0x7FF8AB000000;
constexpr uint64_t kScriptDll = 0x7FF8AC000000;

ModuleInfo module_named(uint64_t base, uint32_t size, const char* name) {
    ModuleInfo module;
    module.base = base;
    module.size = size;
    std::strncpy(module.name, name, sizeof module.name - 1);
    return module;
}

const ModuleInfo kGameModule = module_named(kGame, kGameSize, "eu4.exe");

// The plugins of a start as a golden report lists them; nothing of them is on disk.
struct GoldenPlugins {
    // Members are built in this order and destroyed in reverse. The gate and the context refer to
    // the registry and the services, and the manager is given the context, the gate and the host,
    // so it has to come after them and go before them. The struct points into itself and must not
    // be copied or moved.
    ChangeRegistry registry{kGame, kGameSize};
    ServiceRegistry services;
    SessionGate gate{
        registry, services, {}, {}, [](TrevnLogLevel, const std::string&, const std::string&) {}};
    HostContext context{&registry, &services, nullptr};
    TrevnGameInfo info{};
    TrevnHost host{};
    std::unique_ptr<PluginManager> manager;
    // Built without a plugin manager; the constructor fills in resolver.plugins once the manager
    // exists.
    CrashResolver resolver{nullptr, nullptr, kGame, kGameSize, "eu4.exe", "eu4-1.37.5", 0};

    // The content of the bytes doesn't matter, only their number: name_symbol measures against it
    // whether an address is still inside the symbol. The address must lie in the game image, since
    // the rva is its distance from kGame cut to 32 bits.
    static ResolvedSymbol symbol(const char* name, uint64_t address, size_t length) {
        ResolvedSymbol symbol;
        symbol.decl.name = name;
        symbol.decl.bytes.assign(length, 0x90);
        symbol.rva = static_cast<uint32_t>(address - kGame);
        symbol.address = address;
        return symbol;
    }

    // Sets up three plugins that all declare Game::tick at the same address, so a lookup there has
    // one symbol and other plugins to name beside it. Only trevn-map declares Game::update. One
    // plugin has a failed outcome and one more is listed by its id alone, so the reports show
    // these kinds too.
    GoldenPlugins() {
        init_host_table(host, &info);
        std::vector<PluginLoadEntry> load(3);
        load[0].manifest.id = "trevn-map";
        load[0].manifest.version = *Version::parse("1.2.0-beta.1");
        load[0].manifest.phase = kPhaseEarly;
        load[0].manifest.affects_gameplay = true;
        load[0].manifest.issues = "https://github.com/trevn-mods/trevn-map/issues";
        load[0].symbols = {symbol("Game::tick", kGame + 0x1000, 16),
                           symbol("Game::update", kGame + 0x3000, 8)};
        load[1].manifest.id = "trevn-script";
        load[1].manifest.version = *Version::parse("0.3.0");
        load[1].symbols = {symbol("Game::tick", kGame + 0x1000, 16)};
        load[2].manifest.id = "trevn-inspector";
        load[2].manifest.version = *Version::parse("2.0.0");
        load[2].manifest.issues = "https://example.org/inspector/issues";
        // A module gets a handle of its own, and with it an owner number different from its
        // plugin's. The tests use it to check that a change made by the module is reported under
        // trevn-inspector.
        ModuleDecl overlay;
        overlay.id = "overlay";
        overlay.name = "Overlay";
        load[2].manifest.modules.push_back(overlay);
        load[2].symbols = {symbol("Game::tick", kGame + 0x1000, 16)};
        std::vector<PluginOtherEntry> other(1);
        other[0].id = "old-plugin";
        manager = std::make_unique<PluginManager>(std::move(load), std::move(other), context, gate,
                                                  &host);
        plugin("trevn-map")->set_outcome(PluginOutcome{});
        PluginOutcome failed;
        failed.state = PluginState::failed;
        plugin("trevn-script")->set_outcome(failed);
        plugin("trevn-inspector")->set_outcome(PluginOutcome{});
        resolver.plugins = manager.get();
    }

    // The id must be one of the three loaded plugins, because handle() and owner() dereference the
    // result.
    LoadedPlugin* plugin(const char* id) const { return manager->find(id); }
    const TrevnPlugin* handle(const char* id) const { return plugin(id)->handle.get(); }
    const TrevnPlugin* overlay() const {
        return plugin("trevn-inspector")->module_handles.at(0).get();
    }
    uint32_t owner(const char* id) const { return handle(id)->owner; }

    // The declared symbol nearest at or below a game address, as the walk names it.
    void name_symbol(CrashFrame& frame) const {
        // The address must be at or above Game::tick, since at.symbol is used without a check. For
        // kGame + 0x1008 the nearest symbol is Game::tick, the offset is 8 and 8 < 16 puts it
        // inside. For kGame + 0x3010 it is Game::update with offset 16, past its 8 bytes, so
        // symbol_inside is false.
        const SymbolAt at = manager->symbol_at(frame.address);
        frame.symbol = at.symbol;
        frame.symbol_plugin = at.record;
        frame.symbol_others = at.others;
        frame.symbol_offset = frame.address - at.symbol->address;
        frame.symbol_inside = frame.symbol_offset < at.symbol->decl.bytes.size();
    }
};

// Leaves the symbol, function and region at their defaults; a test that needs them fills them in
// afterwards.
CrashFrame frame_at(uint64_t address, const ModuleInfo& module, uint32_t source,
                    const LoadedPlugin* plugin = nullptr) {
    CrashFrame frame;
    frame.address = address;
    frame.module = module;
    frame.plugin = plugin;
    frame.source = source;
    return frame;
}

void add_change(RegionInfo& region, uint64_t id, uint32_t owner, ChangeKind kind, const char* label,
                const char* symbol = "") {
    // The list stops at eight entries while total goes on counting: after ten calls listed is 8
    // and total is 10, which lets the report say that there are more.
    if (region.listed < 8)
        region.changes[region.listed++] = RegionChange{id, owner, kind, label, symbol};
    ++region.total;
}

// The order of involved matters: the first handle's plugin is the one the summary names first, and
// the others follow as "also". The lists have to fit the fixed arrays of CrashAttribution.
CrashAttribution attribution_of(CrashLevel level, std::vector<const TrevnPlugin*> involved,
                                std::vector<PassedOn> passed_on = {}) {
    CrashAttribution attribution;
    attribution.level = level;
    for (const TrevnPlugin* handle : involved)
        attribution.involved[attribution.involved_count++] = handle;
    for (const PassedOn& pair : passed_on)
        attribution.passed_on[attribution.passed_on_count++] = pair;
    return attribution;
}

// The values are picked for variety: addresses inside Game::tick and Game::update, small numbers,
// both sides of 0x10000, and the highest bit alone and all bits set. Rip matches the crash address
// of InPluginCode only. The other tests reuse these registers with a different first frame, which
// works because the frames are handed over and not walked from the context.
CONTEXT registers() {
    CONTEXT context{};
    context.Rax = 0;
    context.Rbx = kGame + 0x1008;
    context.Rcx = 0x10;
    context.Rdx = 0x12345;
    context.Rsi = 0xFFFF;
    context.Rdi = 0x10000;
    context.Rbp = 0x5A0000F80;
    context.Rsp = 0x5A0000F00;
    context.R8 = 1;
    context.R9 = 2;
    context.R10 = kGame + 0x3004;
    context.R11 = 0x246;
    context.R12 = 0x8000000000000000ull;
    context.R13 = 0xFFFFFFFFFFFFFFFFull;
    context.R14 = 0x7FFE0000;
    context.R15 = 15;
    context.Rip = kMapDll + 0x1234;
    context.EFlags = 0x10246;
    return context;
}

// The record has room for EXCEPTION_MAXIMUM_PARAMETERS values, so parameters must not be longer.
// For an access violation or in-page error the first value is the kind of access (0 read, 1 write,
// 8 execute) and the second the address touched.
EXCEPTION_RECORD exception_record(DWORD code, uint64_t address, std::vector<ULONG_PTR> parameters) {
    EXCEPTION_RECORD record{};
    record.ExceptionCode = code;
    record.ExceptionAddress = reinterpret_cast<void*>(address);
    record.NumberParameters = static_cast<DWORD>(parameters.size());
    for (size_t i = 0; i < parameters.size(); ++i) record.ExceptionInformation[i] = parameters[i];
    return record;
}

// The time and version are fixed, as a golden file can't hold values that change from run to run.
// The facts keep a pointer to the resolver, which must outlive them.
CrashFacts common_facts(const CrashResolver& resolver) {
    CrashFacts facts;
    facts.resolver = &resolver;
    facts.loader_version = "1.27.0";
    facts.local_time.wYear = 2024;
    facts.local_time.wMonth = 3;
    facts.local_time.wDay = 5;
    facts.local_time.wHour = 7;
    facts.local_time.wMinute = 8;
    facts.local_time.wSecond = 9;
    return facts;
}

Reports format(const CrashFacts& facts, const std::vector<CrashFrame>& frames,
               const CrashAttribution& attribution) {
    // Full-size buffers, so nothing is cut here. The strings are built from the lengths the
    // formatter leaves, not from a terminating zero.
    std::vector<char> json(kJsonReportCapacity), text(kTextReportCapacity);
    ReportBuffer json_buffer{json.data(), json.size(), 0};
    ReportBuffer text_buffer{text.data(), text.size(), 0};
    format_report_texts(facts, frames.data(), frames.size(), attribution, json_buffer, text_buffer);
    return {std::string(json.data(), json_buffer.length),
            std::string(text.data(), text_buffer.length)};
}

// What safe mode, the overlay and the manager read back of a golden record.
void expect_summary(const std::string& name, const char* level, const char* summary,
                    std::vector<std::string> plugins, const char* url, bool before_ready) {
    // Reads the golden file from disk and not the report just produced. When goldens are being
    // written anew, expect_golden therefore has to run first for the same name, or this would
    // check the old file.
    const std::string json = test::read_file(golden_folder() / wide_from_utf8(name + ".json"));
    std::string error;
    EXPECT_TRUE(test::is_strict_json(json, error)) << name << ": " << error;
    const std::optional<CrashSummary> read = read_crash_summary(golden_folder(), name);
    // Stops this helper only, before the empty optional is read; the calling test goes on.
    ASSERT_TRUE(read.has_value()) << name;
    EXPECT_EQ(read->level, level);
    EXPECT_EQ(read->summary, summary);
    EXPECT_EQ(read->plugins_involved, plugins);
    EXPECT_EQ(read->url, url);
    EXPECT_EQ(read->before_game_ready, before_ready);
    EXPECT_FALSE(read->time.empty());
}

TEST(CrashReport, InPluginCode) {
    GoldenPlugins p;
    const ModuleInfo map_dll = module_named(kMapDll, 0x40000, "trevn_map.dll");
    // The crash is in trevn-map's own DLL, called from the game function it hooked. The last frame
    // lies in no module and was found by scanning, so it shows how an address without a name is
    // written.
    std::vector<CrashFrame> frames = {
        frame_at(kMapDll + 0x1234, map_dll, kSourceContext, p.plugin("trevn-map")),
        frame_at(kGame + 0x1008, kGameModule, kSourceUnwind),
        frame_at(kGame + 0x2040, kGameModule, kSourceUnwind),
        frame_at(0x123456789, ModuleInfo{}, kSourceScan),
    };
    // Gives Game::tick with offset 8, inside its 16 bytes.
    p.name_symbol(frames[1]);
    frames[1].function = kGame + 0x1000;
    frames[1].region.kind = RegionKind::changed_bytes;
    frames[1].region.site_address = kGame + 0x1000;
    add_change(frames[1].region, 3, p.owner("trevn-map"), ChangeKind::function_hook,
               "function hook rva 0x1000", "Game::tick");
    frames[2].repeats = 3;

    const EXCEPTION_RECORD exception =
        exception_record(EXCEPTION_ACCESS_VIOLATION, kMapDll + 0x1234, {1, 0x10});
    const CONTEXT context = registers();
    // Holds what needs care in one format or the other: quotes, backslashes, a tab, a control
    // character, both kinds of line end and an empty line. The space after \x01 is needed, since a
    // "d" right behind it would be read as another hex digit.
    const std::string map_note =
        "Map state:\r\n\tregion = \"Ile-de-France\"\r\n\r\nC:\\Games\\eu4 \x01 done\n";
    const std::string inspector_note = "partial line one\n";
    // Notes hold pointers into the strings above, so those must live until the report is
    // formatted. The second one is marked as failed with an exception code, so the report shows a
    // partial note beside a complete one.
    const CrashNote notes[] = {
        {"trevn-map", map_note.data(), map_note.size(), false, 0},
        {"trevn-inspector", inspector_note.data(), inspector_note.size(), true, 0xC0000005},
    };
    // One earlier exception is on the crashing thread, 4242, at a game address; the other is on
    // another thread at an address outside any module.
    const EarlierException earlier[] = {{0xC0000005, 4242, kGame + 0x3004},
                                        {0xC0000094, 17, 0x5000}};
    const std::string tail =
        "[    12.0 ms] info  [trevn] trevn-map 1.2.0-beta.1: loaded\r\n"
        "[    13.5 ms] WARN  [trevn-map] slow start\r\n";

    CrashFacts facts = common_facts(p.resolver);
    facts.exception = &exception;
    facts.context = &context;
    facts.thread_id = 4242;
    facts.main_thread = true;
    facts.seconds_since_start = 12.34;
    facts.before_game_ready = true;
    facts.unfinished_starts = 1;
    facts.earlier = earlier;
    facts.earlier_count = 2;
    facts.log_tail = tail.data();
    facts.log_tail_length = tail.size();
    facts.minidump = "2024-03-05_07-08-09.dmp";
    facts.notes = notes;
    facts.note_count = 2;
    const Reports reports =
        format(facts, frames, attribution_of(CrashLevel::in_plugin_code, {p.handle("trevn-map")}));
    expect_golden("in_plugin_code.txt", reports.text);
    expect_golden("in_plugin_code.json", reports.json);
    expect_summary("in_plugin_code", "in_plugin_code", "in plugin trevn-map's code", {"trevn-map"},
                   "https://github.com/trevn-mods/trevn-map/issues", true);
}

TEST(CrashReport, InPluginChange) {
    GoldenPlugins p;
    // The crash address itself lies in changed game code, two bytes into Game::tick. The third
    // frame is in a trampoline, which belongs to no module.
    std::vector<CrashFrame> frames = {
        frame_at(kGame + 0x1002, kGameModule, kSourceContext),
        frame_at(kGame + 0x5000, kGameModule, kSourceUnwind),
        frame_at(0x7FF700100020, ModuleInfo{}, kSourceUnwind),
        frame_at(kGame + 0x6000, kGameModule, kSourceTrampoline),
    };
    p.name_symbol(frames[0]);
    frames[0].function = kGame + 0x1000;
    RegionInfo& region = frames[0].region;
    region.kind = RegionKind::changed_bytes;
    region.site_address = kGame + 0x1000;
    // Ten changes on the bytes; the region lists the first eight.
    const char* owners[] = {"trevn-map",    "trevn-script",    "trevn-inspector", "trevn-map",
                            "trevn-script", "trevn-inspector", "trevn-map",       "trevn-script",
                            "trevn-map",    "trevn-map"};
    // The change ids run from 3 to 12 and the kinds take turns, so i = 2, 5 and 8 are byte patches
    // without a symbol. At i = 3 the overlay module's owner replaces the entry in owners. The last
    // two changes, ids 11 and 12, are only counted.
    for (uint64_t i = 0; i < 10; ++i) {
        const uint32_t owner = i == 3 ? p.overlay()->owner : p.owner(owners[i]);
        const ChangeKind kind = i % 3 == 0   ? ChangeKind::function_hook
                                : i % 3 == 1 ? ChangeKind::mid_hook
                                             : ChangeKind::byte_patch;
        add_change(region, 3 + i, owner, kind,
                   kind == ChangeKind::byte_patch ? "byte patch rva 0x1002" : "hook rva 0x1000",
                   kind == ChangeKind::byte_patch ? "" : "Game::tick");
    }
    // A frame whose changes could not be looked up, between two whose changes are known.
    frames[1].registry_busy = true;
    frames[2].function = kGame + 0x1000;
    frames[2].region.kind = RegionKind::trampoline;
    frames[2].region.site_address = kGame + 0x1000;
    frames[2].region.original_address = kGame + 0x1000;
    add_change(frames[2].region, 3, p.owner("trevn-map"), ChangeKind::function_hook,
               "function hook rva 0x1000", "Game::tick");

    // An in-page error carries a third value, the status of the failed read; here the access is an
    // execute at the crash address.
    const EXCEPTION_RECORD exception =
        exception_record(EXCEPTION_IN_PAGE_ERROR, kGame + 0x1002, {8, kGame + 0x1002, 0xC000009C});
    const CONTEXT context = registers();
    // Has a bare line feed and no line end after the last line, unlike the tail of InPluginCode.
    const std::string tail = "line one\nline two";
    CrashFacts facts = common_facts(p.resolver);
    facts.exception = &exception;
    facts.context = &context;
    facts.thread_id = 9001;
    facts.seconds_since_start = 3600.05;
    facts.log_tail = tail.data();
    facts.log_tail_length = tail.size();
    facts.no_minidump_reason = "the process heap was locked at the crash";
    // Four handles but three plugins: the inspector and its overlay module are both involved, and
    // the summary names trevn-inspector once.
    const Reports reports = format(facts, frames,
                                   attribution_of(CrashLevel::in_plugin_change,
                                                  {p.handle("trevn-map"), p.handle("trevn-script"),
                                                   p.handle("trevn-inspector"), p.overlay()}));
    expect_golden("in_plugin_change.txt", reports.text);
    expect_golden("in_plugin_change.json", reports.json);
    expect_summary("in_plugin_change", "in_plugin_change",
                   "in plugin trevn-map's change (also trevn-script, trevn-inspector)",
                   {"trevn-map", "trevn-script", "trevn-inspector"},
                   "https://github.com/trevn-mods/trevn-map/issues", false);
}

TEST(CrashReport, PluginOnStack) {
    GoldenPlugins p;
    const ModuleInfo map_dll = module_named(kMapDll, 0x40000, "trevn_map.dll");
    const ModuleInfo script_dll = module_named(kScriptDll, 0x10000, "trevn_script.dll");
    // The crash is in game code that carries no change, and plugins appear only further down: a
    // DLL frame, a stub, a byte patch and a scanned frame.
    std::vector<CrashFrame> frames = {
        frame_at(kGame + 0x3010, kGameModule, kSourceContext),
        frame_at(kMapDll + 0x2000, map_dll, kSourceUnwind, p.plugin("trevn-map")),
        frame_at(0x7FF700200000 + 207, ModuleInfo{}, kSourceUnwind),
        frame_at(kGame + 0x4000, kGameModule, kSourceContextStub),
        frame_at(kGame + 0x5001, kGameModule, kSourceUnwind),
        frame_at(kScriptDll + 0x500, script_dll, kSourceScan, p.plugin("trevn-script")),
    };
    // The nearest symbol is Game::update, but offset 16 is past its 8 declared bytes, so the frame
    // is named by a symbol it isn't inside of.
    p.name_symbol(frames[0]);
    frames[0].function = kGame + 0x3000;
    frames[2].region.kind = RegionKind::stub;
    frames[2].region.dispatch_return = true;
    frames[2].region.site_address = kGame + 0x4000;
    add_change(frames[2].region, 7, p.owner("trevn-script"), ChangeKind::mid_hook,
               "mid hook rva 0x4000");
    frames[4].region.kind = RegionKind::changed_bytes;
    frames[4].region.site_address = kGame + 0x5000;
    add_change(frames[4].region, 9, p.overlay()->owner, ChangeKind::byte_patch,
               "byte patch rva 0x5000");

    const EXCEPTION_RECORD exception = exception_record(0xC000001D, kGame + 0x3010, {});
    const CONTEXT context = registers();
    // A note of nothing but line ends, which has a length but no visible text.
    const std::string note = "\r\n\n";
    const CrashNote notes[] = {{"trevn-script", note.data(), note.size(), false, 0}};
    const EarlierException earlier[] = {{0xC0000005, 77, kGame + 0x3010}};
    CrashFacts facts = common_facts(p.resolver);
    facts.exception = &exception;
    facts.context = &context;
    facts.thread_id = 77;
    facts.seconds_since_start = 95.5;
    facts.earlier = earlier;
    facts.earlier_count = 1;
    facts.notes = notes;
    facts.note_count = 1;
    // trevn-map has a frame on the stack but is given as passed on, not as involved, so the
    // summary leaves it out. trevn-script comes first but has no issues address, so the url
    // expected below is that of trevn-inspector, the next plugin that has one.
    const Reports reports =
        format(facts, frames,
               attribution_of(CrashLevel::plugin_on_stack, {p.handle("trevn-script"), p.overlay()},
                              {{p.plugin("trevn-map"), kGame + 0x3000}}));
    expect_golden("plugin_on_stack.txt", reports.text);
    expect_golden("plugin_on_stack.json", reports.json);
    expect_summary("plugin_on_stack", "plugin_on_stack",
                   "plugin trevn-script on the stack (also trevn-inspector)",
                   {"trevn-script", "trevn-inspector"}, "https://example.org/inspector/issues",
                   false);
}

// A crash before the plugin manager was handed over, without registers: formatted whole.
TEST(CrashReport, NoPlugin) {
    // Neither a resolver nor a context is set, so there is no stack to walk. The only frame comes
    // from the exception record's address, and the attribution falls to no_plugin.
    const EXCEPTION_RECORD exception = exception_record(0xE06D7363, 0x1234567, {});
    CrashFacts facts;
    facts.exception = &exception;
    facts.thread_id = 1;
    facts.loader_version = "1.27.0";
    facts.local_time.wYear = 2024;
    facts.local_time.wMonth = 12;
    facts.local_time.wDay = 31;
    facts.local_time.wHour = 23;
    facts.local_time.wMinute = 59;
    facts.local_time.wSecond = 58;
    facts.seconds_since_start = 0.04;
    facts.before_game_ready = true;
    facts.unfinished_starts = 3;
    facts.safe_mode = true;
    std::vector<char> json(kJsonReportCapacity), text(kTextReportCapacity);
    ReportBuffer json_buffer{json.data(), json.size(), 0};
    ReportBuffer text_buffer{text.data(), text.size(), 0};
    // Unlike format(), this call works out the frames and the attribution itself and replaces what
    // report_frames() held, which is why both are checked before the goldens.
    const CrashAttribution attribution = format_crash_report(facts, json_buffer, text_buffer);
    EXPECT_EQ(attribution.level, CrashLevel::no_plugin);
    ASSERT_EQ(report_frames().count, 1u);
    EXPECT_EQ(report_frames().frames[0].address, 0x1234567u);
    EXPECT_EQ(report_frames().frames[0].source, kSourceContext);
    expect_golden("no_plugin.txt", std::string(text.data(), text_buffer.length));
    expect_golden("no_plugin.json", std::string(json.data(), json_buffer.length));
    expect_summary("no_plugin", "no_plugin", "no plugin involved", {}, "", true);
}

TEST(CrashReport, IsCutAtTheEndOfItsBuffer) {
    GoldenPlugins p;
    // A report into buffers too small for it is the start of the whole report.
    std::vector<CrashFrame> frames = {frame_at(kGame + 0x1002, kGameModule, kSourceContext)};
    // The sizes put the cut at the very first byte and at two places further into the report.
    for (size_t size : {size_t{1}, size_t{300}, size_t{700}}) {
        SCOPED_TRACE(size);
        std::vector<char> json(size), text(size);
        ReportBuffer json_buffer{json.data(), json.size(), 0};
        ReportBuffer text_buffer{text.data(), text.size(), 0};
        const EXCEPTION_RECORD exception = exception_record(0xC0000094, kGame + 0x1002, {});
        CrashFacts facts = common_facts(p.resolver);
        facts.exception = &exception;
        const CrashAttribution none;
        format_report_texts(facts, frames.data(), frames.size(), none, json_buffer, text_buffer);
        std::vector<char> big_json(kJsonReportCapacity), big_text(kTextReportCapacity);
        ReportBuffer whole_json{big_json.data(), big_json.size(), 0};
        ReportBuffer whole_text{big_text.data(), big_text.size(), 0};
        format_report_texts(facts, frames.data(), frames.size(), none, whole_json, whole_text);
        // Without this a size larger than the report would pass without anything having been cut.
        // The JSON has no such check, so its expected length is the smaller of the two.
        ASSERT_GT(whole_text.length, size);
        EXPECT_EQ(json_buffer.length, std::min(size, whole_json.length));
        EXPECT_EQ(std::string(json.data(), json_buffer.length),
                  std::string(big_json.data(), json_buffer.length));
        // The text fills the buffer to its last byte, so no room is kept for a terminating zero.
        EXPECT_EQ(text_buffer.length, size);
        EXPECT_EQ(std::string(text.data(), size), std::string(big_text.data(), size));
    }
}

TEST(CrashReport, SaysWhatAnAccessViolationTouched) {
    struct Case {
        DWORD code;
        std::vector<ULONG_PTR> parameters;
        const char* line;
        const char* json;
    };
    // The lines and fragments are searched for inside the whole report. Those that end in a line
    // end or a closing brace also prove that no access follows: with {0} the address is missing,
    // and a division by zero isn't given one even though its two parameters look like a read at
    // 0x10.
    const Case cases[] = {
        {EXCEPTION_ACCESS_VIOLATION,
         {0, 0x10},
         "Exception: 0xC0000005 access violation (read at 0x10)",
         "\"access\": \"read\", \"access_address\": \"0x10\"}"},
        {EXCEPTION_ACCESS_VIOLATION,
         {1, 0xABC},
         "Exception: 0xC0000005 access violation (write at 0xABC)",
         "\"access\": \"write\", \"access_address\": \"0xABC\"}"},
        {EXCEPTION_ACCESS_VIOLATION,
         {8, 0x7FF6},
         "Exception: 0xC0000005 access violation (execute at 0x7FF6)",
         "\"access\": \"execute\", \"access_address\": \"0x7FF6\"}"},
        {EXCEPTION_IN_PAGE_ERROR,
         {0, 0x20, 0xC000009C},
         "Exception: 0xC0000006 in-page error (read at 0x20)",
         "\"access\": \"read\", \"access_address\": \"0x20\"}"},
        {EXCEPTION_ACCESS_VIOLATION,
         {0},
         "Exception: 0xC0000005 access violation\r\n",
         "\"name\": \"access violation\"}"},
        {0xC0000094,
         {0, 0x10},
         "Exception: 0xC0000094 integer division by zero\r\n",
         "\"name\": \"integer division by zero\"}"},
        {0x40010006, {}, "Exception: 0x40010006 exception\r\n", "\"name\": \"exception\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const EXCEPTION_RECORD exception = exception_record(c.code, 0x1000, c.parameters);
        // No resolver and no context here: the exception line needs only the record.
        CrashFacts facts;
        facts.exception = &exception;
        const std::vector<CrashFrame> frames = {frame_at(0x1000, ModuleInfo{}, kSourceContext)};
        const Reports reports = format(facts, frames, CrashAttribution{});
        EXPECT_NE(reports.text.find(c.line), std::string::npos) << reports.text;
        EXPECT_NE(reports.json.find(c.json), std::string::npos) << reports.json;
    }
}

TEST(ExceptionName, NamesTheCodesOfCrashes) {
    // The last code isn't in the table and gets the general name, so a caller receives a usable
    // string for an unknown code too.
    const std::pair<uint32_t, const char*> cases[] = {
        {0x80000002, "datatype misalignment"},
        {0x80000003, "breakpoint"},
        {0xC0000005, "access violation"},
        {0xC000008E, "floating-point division by zero"},
        {0xC00000FD, "stack overflow"},
        {0xC0000374, "heap corruption"},
        {0xC0000409, "stack buffer overrun"},
        {0xE06D7363, "C++ exception"},
        {0x20474343, "exception"},
    };
    for (const auto& [code, name] : cases) EXPECT_STREQ(exception_name(code), name);
}

TEST(FormatCrashReport, NeedsNeitherTheHeapNorTheRegistryLock) {
    // Runs a real fault inside the fixture plugin and formats its report while the locks are held.
    // Attribution must still reach the plugin, through its DLL, although the registry can't be
    // asked about changes.
    test::CrashWorld world({{"fixture-crash", {test::kPass, test::kPass}}});
    // A report that waits for a held lock would never finish by itself. The limit turns that into
    // a failed check instead of a test that hangs.
    constexpr DWORD kTimeLimitMs = 20000;
    bool finished = false;
    double seconds = 0;
    CrashAttribution attribution;
    std::vector<bool> busy;
    std::string json, text;
    // The first function causes the fault and the second handles it. What the checks need is
    // copied to the variables outside, and the checks run after catch_faults has returned.
    const int caught = test::catch_faults(
        [&] { world.game.call(test::kPass, test::kDetourFaultValue); },
        [&](const test::CaughtCrash& crash) {
            CrashFacts facts;
            facts.exception = crash.record;
            facts.context = crash.context;
            facts.thread_id = crash.thread_id;
            facts.stack_low = crash.stack_low;
            facts.stack_high = crash.stack_high;
            facts.resolver = &world.resolver;
            facts.loader_version = "1.27.0";
            // These buffers belong to the process and may hold an earlier report. The lengths are
            // set to 0 because writing goes on from there.
            ReportBuffer& json_buffer = crash_json_buffer();
            ReportBuffer& text_buffer = crash_text_buffer();
            json_buffer.length = 0;
            text_buffer.length = 0;
            // The report is formatted on a thread that was running before the locks were
            // taken, as the crash helper thread is (a starting thread allocates).
            UniqueHandle ready{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
            UniqueHandle start{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
            UniqueHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
            std::chrono::steady_clock::time_point began;
            std::thread reporter([&] {
                SetEvent(ready.get());
                WaitForSingleObject(start.get(), INFINITE);
                attribution = format_crash_report(facts, json_buffer, text_buffer);
                SetEvent(done.get());
            });
            // The locks may be taken only after this wait, when the reporter is known to be
            // running.
            WaitForSingleObject(ready.get(), INFINITE);
            {
                // The clock starts once the locks are held, so the time covers the report and not
                // the wait for the locks. Until the end of the block only the clock and the events
                // are used, nothing that allocates.
                test::LockHolder locks(world.game.fixture.registry.get());
                began = std::chrono::steady_clock::now();
                SetEvent(start.get());
                finished = WaitForSingleObject(done.get(), kTimeLimitMs) == WAIT_OBJECT_0;
                seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            }
            // Has to stay outside the block above: if the report did wait for a lock, the reporter
            // can finish only after the locks are released, and a join inside would never return.
            reporter.join();
            // Growing the vector and the strings allocates, so the results are copied only now
            // that the locks are free.
            for (size_t i = 0; i < report_frames().count; ++i)
                busy.push_back(report_frames().frames[i].registry_busy);
            json.assign(json_buffer.data, json_buffer.length);
            text.assign(text_buffer.data, text_buffer.length);
        });
    ASSERT_EQ(caught, 1);
    EXPECT_TRUE(finished) << "the report waited for a lock";
    // The time is only recorded with the test result; no limit but kTimeLimitMs is checked.
    RecordProperty("seconds", std::to_string(seconds));
    // An empty list would equal an empty list of true values below and prove nothing. With at
    // least one frame, each must say that the registry was busy.
    ASSERT_FALSE(busy.empty());
    EXPECT_EQ(busy, std::vector<bool>(busy.size(), true));
    EXPECT_EQ(attribution.level, CrashLevel::in_plugin_code);

    std::string error;
    EXPECT_TRUE(test::is_strict_json(json, error)) << error;
    EXPECT_NE(json.find("\"registry\": \"busy\""), std::string::npos);
    EXPECT_NE(text.find("The change registry was busy"), std::string::npos);
    // Reads the summary back from the report made under the locks, to show that it is complete
    // enough for the readers and not only well-formed.
    const CrashSummary summary = parse_crash_summary(json);
    EXPECT_EQ(summary.level, "in_plugin_code");
    EXPECT_EQ(summary.summary, "in plugin fixture-crash's code");
    EXPECT_EQ(summary.plugins_involved, std::vector<std::string>{"fixture-crash"});
    EXPECT_EQ(summary.url, "https://example.org/fixture-crash/issues");
    EXPECT_NE(text.find("  #0  fixture_crash.dll+0x"), std::string::npos) << text;
    EXPECT_NE(text.find("  fixture-crash 2.1.0-rc.1, loaded, main phase, affects gameplay"),
              std::string::npos);
}

}  // namespace
}  // namespace trevn
