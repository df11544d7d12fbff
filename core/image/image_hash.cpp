/*
 * Computes SHA-256 digests of memory blocks and open files, and compares an executable's digest
 * with a known build's. The comparison first tries a cache entry made of a "size:time" key and a
 * digest, and reads the whole executable only when that entry does not fit. A failed hashing
 * travels as an empty text, which the comparison answers with false.
 */
#include "core/image/image_hash.h"

#include <cstdio>
#include <memory>
#include <sstream>

#include "core/base/sha256.h"
#include "core/base/unique_handle.h"
#include "core/formats/files.h"

namespace trevn {
namespace {

constexpr DWORD kChunkSize = 1 << 20;
struct alignas(32) Chunk {
    unsigned char bytes[kChunkSize];
};

bool is_upper_hex_digest(const std::string& text) {
    if (text.size() != 64) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

}  // namespace

std::string sha256_hex(const void* data, std::uint32_t size) {
    Sha256 hash;
    if (!hash.add(data, size)) return {};
    return hash.hex_upper();
}

std::string sha256_file(HANDLE file) {
    Sha256 hash;
    // On the heap, because 1 MiB is as much as a Windows thread's whole default stack.
    auto chunk = std::make_unique<Chunk>();  // zero-filled
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, chunk->bytes, kChunkSize, &got, nullptr)) return {};
        if (got == 0) return hash.hex_upper();
        if (!hash.add(chunk->bytes, got)) return {};
    }
}

bool hash_game_image(const KnownBuild& build, const std::filesystem::path& exe_path,
                     const std::filesystem::path& cache_path, std::string& hash) {
    if (!build.sha256 || build.sha256[0] == '\0') return false;

    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(exe_path.c_str(), GetFileExInfoStandard, &data)) return false;
    const unsigned long long size =
        (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    const unsigned long long written =
        (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
        data.ftLastWriteTime.dwLowDateTime;
    // Two 64-bit decimals take up to 20 digits each, so with the colon and the ending zero 42
    // bytes are enough.
    char key[48];
    std::snprintf(key, sizeof key, "%llu:%llu", size, written);

    std::string cache_text;
    if (read_text_file(cache_path, cache_text)) {
        std::istringstream words(cache_text);
        std::string cached_key, cached_hash;
        // A damaged digest is not trusted: the file is hashed again and the entry rewritten.
        if (words >> cached_key >> cached_hash && cached_key == key &&
            is_upper_hex_digest(cached_hash)) {
            hash = cached_hash;
            return hash == build.sha256;
        }
    }

    // Without FILE_SHARE_WRITE the file cannot be opened for writing while it is hashed, and this
    // open fails if a writer already has it.
    UniqueHandle exe(CreateFileW(exe_path.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    hash = exe.valid() ? sha256_file(exe.get()) : std::string();
    exe.reset();
    if (hash.empty()) return false;

    // The outcome of the write does not matter here: without a cache entry the next call just
    // hashes again.
    std::string ignored;
    write_file_atomic(cache_path, std::string(key) + " " + hash + "\r\n", ignored, nullptr);
    return hash == build.sha256;
}

}  // namespace trevn
