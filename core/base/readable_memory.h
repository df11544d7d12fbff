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

}  // namespace trevn
