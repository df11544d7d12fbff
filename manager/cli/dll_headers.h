#pragma once
// What a DLL file's own headers say about whether Windows loads it into the 64-bit game, read
// as the system loader reads them: the processor the image is built for, whether the file holds
// what its headers promise, and whether it is a .NET assembly.
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace trevn::cli {

enum class DllKind {
    x64,            // an image for the game's processor; also a file that cannot be opened
    x86,            // built for 32-bit Windows: the loader's search passes over it
    other_machine,  // built for another processor (ARM64, ...): the search stops at it
    headers_cut,    // the file ends inside its headers: the search stops at it
    data_cut,       // the file ends before a section's last sector: the search passes over it
    dotnet,         // a .NET assembly, managed code alone: it maps, but exports no function
    not_an_image,   // no Windows image at all (a text, a placeholder): the search stops at it
};

struct DllFacts {
    DllKind kind = DllKind::x64;
    std::uint16_t machine = 0;   // the file header's machine field, where it was read
    std::uint64_t size = 0;      // the file's size in bytes
    std::uint64_t promised = 0;  // for a cut file: the bytes its headers place data in, at least
};

// The facts of the file at `path`, read from its headers alone.
DllFacts read_dll_facts(const std::filesystem::path& path);

// The processor a machine field names ("ARM64"); empty for one without a name here.
std::string_view machine_name(std::uint16_t machine);

}  // namespace trevn::cli
