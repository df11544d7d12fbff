#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace trevn {

// Copies size bytes at address in this process to out, but only when every byte lies in
// committed memory that may be read: no free or reserved page, no guard page (whose guard
// would be spent), no page without read access. False otherwise; out may then hold part of
// the bytes. Start-up reads the headers and resources of modules it does not control (the
// game, a wrapper d3d9.dll) this way, so a damaged one costs a line in the log instead of
// an access violation on every launch.
bool copy_readable(const void* address, std::size_t size, void* out);

// The same into a byte string; false leaves out empty.
bool copy_readable(const void* address, std::size_t size, std::string& out);

// Reads a loaded module's memory, which it keeps loaded for its own life (a reference taken
// on the module that holds the address it is made with; none when no module does). Checked
// like copy_readable; a range that lies wholly in the held module's image is then copied
// directly, since its pages cannot go away while the module stays loaded, and any other
// range through the system as above. Under Wine each system copy is a round trip to its
// server (up to a millisecond for a section of a few hundred KB), which start-up pays for
// every module it describes.
class HeldModuleMemory {
public:
    explicit HeldModuleMemory(const void* address_in_module);
    ~HeldModuleMemory();
    HeldModuleMemory(const HeldModuleMemory&) = delete;
    HeldModuleMemory& operator=(const HeldModuleMemory&) = delete;

    bool holds() const { return module_ != nullptr; }
    bool copy(const void* address, std::size_t size, void* out) const;
    bool copy(const void* address, std::size_t size, std::string& out) const;

private:
    void* module_ = nullptr;  // the module's handle, its base address
};

}  // namespace trevn
