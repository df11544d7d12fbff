#pragma once
// Where a code address lies: its module and that module's name, the text crash reports give
// for it, and whether a value found on a stack can be a return address. Memory that may be
// invalid is read through ReadProcessMemory on the own process, so a bad address answers a
// failed read instead of a fault.
#include <cstddef>
#include <cstdint>

#include "loader/crash/crash_resolver.h"
#include "loader/crash/report_buffer.h"

namespace trevn {

struct ModuleInfo {
    uint64_t base = 0;   // 0 when the address lies in no module
    uint32_t size = 0;   // 0 when the module's headers could not be read
    char name[64] = {};  // at most 63 bytes, valid UTF-8
};

// True when all `size` bytes could be read.
bool read_own_memory(uint64_t address, void* out, size_t size);

// The game image (by the resolver), or the loaded module that holds the address, named by the
// plugin whose DLL it is (its entry file name), "version.dll (trevn)" for the loader, the
// name in its export directory, or "module".
void module_of_address(uint64_t address, const CrashResolver& resolver, ModuleInfo& module);

// "name+0x1A2B" for an address in a module, else "0x7FF612345678".
void format_code_address(uint64_t address, const CrashResolver& resolver, ReportBuffer& buffer);

// Whether the bytes right before the address end with a call instruction, as they do before
// a return address. Prefixes before FF are not looked at.
bool is_after_call(uint64_t address);

}  // namespace trevn
