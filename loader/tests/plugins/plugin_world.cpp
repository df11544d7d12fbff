#include "loader/tests/plugins/plugin_world.h"

#include <tlhelp32.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include <gtest/gtest.h>

#include "core/base/text.h"
#include "core/formats/manifest.h"
#include "loader/log.h"
#include "loader/tests/process_log.h"

namespace trevn::test {
namespace {

// The process's log goes to a file of this test program's own, at every level.
const std::filesystem::path& process_log_path() {
    static const std::filesystem::path path = [] {
        // Closed at the end of the process before its folder is removed.
        struct LogFolder {
            TempFolder folder;
            ~LogFolder() { forget_process_log_file(); }
        };
        static LogFolder owner;
        const std::filesystem::path file = owner.folder.path / L"trevn.log";
        open_loader_log(log_object(), file.wstring());
        set_log_level(log_object(), TREVN_LOG_DEBUG);
        return file;
    }();
    return path;
}

std::string log_text() {
    return read_file(process_log_path());
}

// Frees every DLL the process loaded from below the folder (a plugin the test loaded stays
// loaded, as in the game, after its manager has gone): a loaded DLL's file cannot be removed.
void free_modules_below(const std::filesystem::path& folder) {
    std::wstring prefix = folder.wstring() + L"\\";
    CharLowerBuffW(prefix.data(), static_cast<DWORD>(prefix.size()));
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    std::vector<HMODULE> below;
    MODULEENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Module32FirstW(snapshot, &entry); more && below.size() < 4096;
         more = Module32NextW(snapshot, &entry)) {
        std::wstring path = entry.szExePath;
        CharLowerBuffW(path.data(), static_cast<DWORD>(path.size()));
        if (path.rfind(prefix, 0) == 0) below.push_back(entry.hModule);
    }
    CloseHandle(snapshot);
    // A DLL another of them imports goes when the last one that imports it has gone; each is
    // freed as often as it was loaded, within a bound.
    for (const HMODULE module : below) {
        wchar_t name[MAX_PATH];
        for (int i = 0; i < 64 && GetModuleFileNameW(module, name, MAX_PATH) != 0; ++i) {
            if (!FreeLibrary(module)) break;
        }
    }
}

// mov eax, ecx; 13 nops; ret: 16 bytes, of which a hook moves the first five.
const std::vector<uint8_t> kFrameCode = {0x89, 0xC8, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90,
                                         0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0xC3};

}  // namespace

PluginWorld::~PluginWorld() {
    free_modules_below(plugins.path);
}

LogCapture::LogCapture() : start_(log_text().size()) {}

std::vector<std::string> LogCapture::entries() const {
    return log_entries(log_text().substr(start_));
}

std::vector<std::string> LogCapture::entries_of(const std::vector<std::string>& sources) const {
    std::vector<std::string> chosen;
    for (const std::string& entry : entries()) {
        for (const std::string& source : sources) {
            if (entry.find("[" + source + "] ") == 6) chosen.push_back(entry);
        }
    }
    return chosen;
}

bool LogCapture::has(std::string_view entry) const {
    const std::vector<std::string> all = entries();
    return std::find(all.begin(), all.end(), entry) != all.end();
}

std::filesystem::path built_fixture(const std::string& id) {
    return std::filesystem::path(wide_from_utf8(TREVN_TEST_PLUGINS)) / wide_from_utf8(id);
}

PluginWorld::PluginWorld()
    : gate(*game.registry, services, {}, {},
           [](TrevnLogLevel level, const std::string& source, const std::string& text) {
               log_line(log_object(), level, source, text);
           }) {
    process_log_path();
    game.place(kFrameOffset, kFrameCode);
    game.place(kOtherOffset, kFrameCode);
    context = {game.registry.get(), &services, nullptr};
    info.size = sizeof info;
    info.image_base = game.image.base;
    info.image_size = testing::GameFixture::kImageSize;
    init_host_table(host, &info);
}

int PluginWorld::frame(int n) const {
    auto function = reinterpret_cast<int (*)(int)>(game.image.address(kFrameOffset));
    return function(n);
}

ResolvedSymbol PluginWorld::frame_symbol() const {
    ResolvedSymbol symbol;
    symbol.decl.name = "frame";
    symbol.decl.kind = SymbolKind::function;
    symbol.decl.memory = MemoryKind::code;
    symbol.decl.bytes = kFrameCode;
    symbol.rva = kFrameOffset;
    symbol.address = game.image.address(kFrameOffset);
    symbol.section_kind = MemoryKind::code;
    return symbol;
}

PluginLoadEntry PluginWorld::entry(const std::string& id, const std::string& folder_name) {
    const std::filesystem::path folder =
        plugins.path / wide_from_utf8(folder_name.empty() ? id : folder_name);
    std::filesystem::copy(built_fixture(id), folder, std::filesystem::copy_options::recursive);
    ManifestResult read = load_manifest(folder);
    EXPECT_TRUE(read.manifest.has_value())
        << id << ": " << read.error << " (line " << read.line << ")";
    PluginLoadEntry entry;
    if (read.manifest) entry.manifest = std::move(*read.manifest);
    entry.manifest.folder = folder;
    if (!entry.manifest.symbols.empty()) entry.symbols.push_back(frame_symbol());
    entry.data_folder = plugins.path / L"data" / wide_from_utf8(id);
    return entry;
}

std::unique_ptr<PluginManager> PluginWorld::manager(std::vector<PluginLoadEntry> load,
                                                    std::vector<PluginOtherEntry> other) {
    return std::make_unique<PluginManager>(std::move(load), std::move(other), context, gate, &host);
}

LoadedPlugin& record_of(const PluginManager& manager, const std::string& id) {
    LoadedPlugin* record = manager.find(id);
    // Every test asks for a plugin it gave the manager.
    if (record == nullptr) throw std::runtime_error("no record of " + id);
    return *record;
}

}  // namespace trevn::test
