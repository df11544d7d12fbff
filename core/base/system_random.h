#pragma once

#include <cstddef>
#include <cstdint>

namespace trevn {

// Bytes from the system-preferred random generator; on failure the last error holds its
// status.
bool system_random(std::uint8_t* buffer, std::size_t size);

}  // namespace trevn
