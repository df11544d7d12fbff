#include "loader/crash/code_address.h"

#include <windows.h>

#include <cstring>

#include "loader/crash/utf8_repair.h"
#include "loader/plugin_manager.h"

namespace trevn {
namespace {

constexpr char kOwnModuleName[] = "version.dll (trevn)";
constexpr size_t kNameBytes = sizeof(ModuleInfo::name) - 1;

void set_name(ModuleInfo& module, const char* name, size_t size) {
    if (size > kNameBytes) size = kNameBytes;
    std::memcpy(module.name, name, size);
    module.name[size] = '\0';
    repair_utf8(module.name, size);
}

void set_name(ModuleInfo& module, const char* name) {
    set_name(module, name, name == nullptr ? 0 : std::strlen(name));
}

// The DLL name in the module's export directory, read into the module's name; false when
// there is none or it cannot be read.
bool export_name(uint64_t base, uint32_t export_rva, ModuleInfo& module) {
    uint8_t directory[40];
    if (!read_own_memory(base + export_rva, directory, sizeof directory)) return false;
    uint32_t name_rva = 0;
    std::memcpy(&name_rva, directory + 12, 4);
    if (name_rva == 0) return false;
    char name[kNameBytes + 1] = {};
    const uint64_t address = base + name_rva;
    size_t size = kNameBytes;
    // A name near the end of the image may be followed by a page that cannot be read.
    if (!read_own_memory(address, name, size)) {
        size = static_cast<size_t>(0x1000 - (address & 0xFFF));
        if (size >= kNameBytes || !read_own_memory(address, name, size)) return false;
    }
    const size_t length = strnlen(name, size);
    if (length == 0) return false;
    set_name(module, name, length);
    return true;
}

}  // namespace

bool read_own_memory(uint64_t address, void* out, size_t size) {
    SIZE_T read = 0;
    return ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(address), out, size,
                             &read) != 0 &&
           read == size;
}

void module_of_address(uint64_t address, const CrashResolver& resolver, ModuleInfo& module) {
    module = ModuleInfo{};
    if (resolver.game_size != 0 && address >= resolver.game_base &&
        address - resolver.game_base < resolver.game_size) {
        module.base = resolver.game_base;
        module.size = resolver.game_size;
        set_name(module, resolver.game_file);
        return;
    }
    void* base = nullptr;
    if (RtlPcToFileHeader(reinterpret_cast<void*>(address), &base) == nullptr || base == nullptr)
        return;
    module.base = reinterpret_cast<uint64_t>(base);

    uint32_t export_rva = 0;
    uint32_t export_size = 0;
    uint8_t dos[64];
    if (read_own_memory(module.base, dos, sizeof dos) && dos[0] == 'M' && dos[1] == 'Z') {
        uint32_t nt_offset = 0;
        std::memcpy(&nt_offset, dos + 0x3C, 4);
        uint8_t nt[264];
        if (read_own_memory(module.base + nt_offset, nt, sizeof nt) &&
            std::memcmp(nt, "PE\0\0", 4) == 0) {
            // The optional header follows the 4-byte signature and the 20-byte file header;
            // in a 64-bit one the image size is at 56, the export directory's entry at 112.
            std::memcpy(&module.size, nt + 24 + 56, 4);
            std::memcpy(&export_rva, nt + 24 + 112, 4);
            std::memcpy(&export_size, nt + 24 + 116, 4);
        }
    }

    const LoadedPlugin* plugin =
        resolver.plugins == nullptr
            ? nullptr
            : resolver.plugins->find_by_module(reinterpret_cast<HMODULE>(module.base));
    if (plugin != nullptr) {
        set_name(module, plugin->manifest.entry.c_str(), plugin->manifest.entry.size());
    } else if (resolver.own_module_base != 0 && module.base == resolver.own_module_base) {
        set_name(module, kOwnModuleName);
    } else if (module.size == 0 || export_rva == 0 || export_size == 0 ||
               !export_name(module.base, export_rva, module)) {
        set_name(module, "module");
    }
}

void format_code_address(uint64_t address, const CrashResolver& resolver, ReportBuffer& buffer) {
    ModuleInfo module;
    module_of_address(address, resolver, module);
    if (module.base != 0) {
        append_format(buffer, "%s+0x%llX", module.name,
                      static_cast<unsigned long long>(address - module.base));
    } else {
        append_format(buffer, "0x%llX", static_cast<unsigned long long>(address));
    }
}

bool is_after_call(uint64_t address) {
    uint8_t b[8];
    if (address < 8 || !read_own_memory(address - 8, b, sizeof b)) return false;
    // ModRM fields of the byte after FF: the call form has reg 2.
    const auto mod = [](uint8_t modrm) { return modrm >> 6; };
    const auto reg = [](uint8_t modrm) { return (modrm >> 3) & 7; };
    const auto rm = [](uint8_t modrm) { return modrm & 7; };
    // E8 rel32.
    if (b[3] == 0xE8) return true;
    // FF /2 with a 32-bit displacement: mod 10, or mod 00 with r/m 101 (RIP-relative).
    if (b[2] == 0xFF && reg(b[3]) == 2 && (mod(b[3]) == 2 || (mod(b[3]) == 0 && rm(b[3]) == 5)))
        return true;
    // FF /2 through a register, or through the memory a register points to.
    if (b[6] == 0xFF && reg(b[7]) == 2 &&
        (mod(b[7]) == 3 || (mod(b[7]) == 0 && rm(b[7]) != 4 && rm(b[7]) != 5)))
        return true;
    // FF /2 with an 8-bit displacement, without and with an index byte.
    if (b[5] == 0xFF && reg(b[6]) == 2 && mod(b[6]) == 1 && rm(b[6]) != 4) return true;
    if (b[4] == 0xFF && reg(b[5]) == 2 && mod(b[5]) == 1 && rm(b[5]) == 4) return true;
    // FF /2 with an index byte and a 32-bit displacement.
    if (b[1] == 0xFF && reg(b[2]) == 2 && mod(b[2]) == 2 && rm(b[2]) == 4) return true;
    return false;
}

}  // namespace trevn
