#include "core/base/sha256.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <climits>

namespace trevn {

void BcryptAlgorithmClose::operator()(void* handle) const {
    BCryptCloseAlgorithmProvider(static_cast<BCRYPT_ALG_HANDLE>(handle), 0);
}

void BcryptHashDestroy::operator()(void* handle) const {
    BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(handle));
}

namespace {

constexpr std::size_t kDigestSize = 32;

bool succeeded(NTSTATUS status) {
    return status >= 0;
}

std::string hex_of(const unsigned char* bytes, std::size_t size, const char* digits) {
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace

Sha256::Sha256() {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!succeeded(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
        return;
    }
    algorithm_.reset(algorithm);
    BCRYPT_HASH_HANDLE hash = nullptr;
    // With no object buffer given, BCrypt allocates and frees the hash object itself.
    if (succeeded(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0))) {
        hash_.reset(hash);
    }
}

bool Sha256::add(const void* data, std::size_t size) {
    if (failed_ || finished_ || !hash_) {
        // Also after finishing: BCrypt refuses more data then, and so do we.
        failed_ = true;
        return false;
    }
    auto* bytes = static_cast<unsigned char*>(const_cast<void*>(data));
    // BCryptHashData takes a 32-bit length; feed larger blocks in pieces.
    do {
        ULONG piece = static_cast<ULONG>(std::min<std::size_t>(size, ULONG_MAX));
        if (!succeeded(
                BCryptHashData(static_cast<BCRYPT_HASH_HANDLE>(hash_.get()), bytes, piece, 0))) {
            failed_ = true;
            return false;
        }
        bytes += piece;
        size -= piece;
    } while (size > 0);
    return true;
}

const std::vector<unsigned char>& Sha256::digest() {
    static const std::vector<unsigned char> kNone;
    if (finished_) return failed_ ? kNone : digest_;
    finished_ = true;
    if (failed_ || !hash_) return kNone;
    std::vector<unsigned char> out(kDigestSize);
    if (succeeded(BCryptFinishHash(static_cast<BCRYPT_HASH_HANDLE>(hash_.get()), out.data(),
                                   static_cast<ULONG>(out.size()), 0))) {
        digest_ = std::move(out);
        return digest_;
    }
    failed_ = true;
    return kNone;
}

std::string Sha256::hex() {
    const auto& bytes = digest();
    return hex_lower(bytes.data(), bytes.size());
}

std::string Sha256::hex_upper() {
    const auto& bytes = digest();
    return trevn::hex_upper(bytes.data(), bytes.size());
}

std::string hex_lower(const unsigned char* bytes, std::size_t size) {
    return hex_of(bytes, size, "0123456789abcdef");
}

std::string hex_upper(const unsigned char* bytes, std::size_t size) {
    return hex_of(bytes, size, "0123456789ABCDEF");
}

}  // namespace trevn
