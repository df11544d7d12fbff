#pragma once
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/image/build_identity.h"

namespace trevn {

// SHA-256 of a memory block as 64 upper-case hex digits; empty when hashing failed.
std::string sha256_hex(const void* data, std::uint32_t size);

// SHA-256 of the rest of an open file, as above; empty when a read or the hashing failed.
std::string sha256_file(HANDLE file);

// Fills `hash` with the SHA-256 of eu4.exe, taken from the cache file while the
// executable's size and last-write time are unchanged, else computed and cached; answers
// whether it equals the row's. `hash` stays empty when it could not be had. A row whose
// SHA-256 is not known is not checked at all: the answer is false and `hash` stays empty,
// so the caller must look at the row to tell "not known" from a mismatch.
bool hash_game_image(const KnownBuild& build, const std::filesystem::path& exe_path,
                     const std::filesystem::path& cache_path, std::string& hash);

}  // namespace trevn
