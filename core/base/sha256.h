#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace trevn {

// Owner of a BCrypt hash object.
struct BcryptHashDestroy {
    void operator()(void* handle) const;
};
using BcryptHash = std::unique_ptr<void, BcryptHashDestroy>;

// A SHA-256 accumulator over the system's BCrypt provider. Feed it with add() as often as
// needed; the first call of digest() (or of one of the hex forms) finishes the hash, and
// later calls answer the same result. Once an addition has failed the accumulator stays
// failed and every result is empty.
//
// The BCrypt library is loaded, and its SHA-256 provider opened, at the first construction
// in the process and shared by every accumulator and thread after it: opening a provider
// costs far more than hashing a small file, and a game start that hashes nothing never
// loads the library. When either cannot be had, every accumulator is failed.
class Sha256 {
public:
    Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    // Answers false (and stays failed) when the data could not be added.
    bool add(const void* data, std::size_t size);
    bool add(std::string_view bytes) { return add(bytes.data(), bytes.size()); }

    bool failed() const { return failed_; }

    // The 32 digest bytes, or empty on any failure (also an addition after finishing).
    const std::vector<unsigned char>& digest();
    // The digest as 64 hexadecimal digits ("%02x" / "%02X" per byte), or empty on failure.
    std::string hex();
    std::string hex_upper();

private:
    BcryptHash hash_;
    bool failed_ = false;
    bool finished_ = false;
    std::vector<unsigned char> digest_;
};

// Bytes as hexadecimal digits, two per byte.
std::string hex_lower(const unsigned char* bytes, std::size_t size);
std::string hex_upper(const unsigned char* bytes, std::size_t size);

}  // namespace trevn
