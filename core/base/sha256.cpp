#include "core/base/sha256.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <climits>

namespace trevn {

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

// The BCrypt functions and the SHA-256 provider of the process. Never released: they serve
// until the process ends, and an algorithm handle may be used by several threads at once
// (a hash object may not, so each accumulator has its own).
struct Provider {
    decltype(&BCryptCreateHash) create_hash = nullptr;
    decltype(&BCryptHashData) hash_data = nullptr;
    decltype(&BCryptFinishHash) finish_hash = nullptr;
    decltype(&BCryptDestroyHash) destroy_hash = nullptr;
    BCRYPT_ALG_HANDLE algorithm = nullptr;  // null when the library or the provider is missing
};

template <typename Function>
Function function_of(HMODULE library, const char* name) {
    // Through void(*)() so that the compiler accepts the change of signature.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

Provider open_provider() {
    Provider provider;
    // Only the system's own copy: the game folder is writable by mods and installers.
    const HMODULE library = LoadLibraryExW(L"bcrypt.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr) return provider;
    const auto open = function_of<decltype(&BCryptOpenAlgorithmProvider)>(
        library, "BCryptOpenAlgorithmProvider");
    provider.create_hash = function_of<decltype(&BCryptCreateHash)>(library, "BCryptCreateHash");
    provider.hash_data = function_of<decltype(&BCryptHashData)>(library, "BCryptHashData");
    provider.finish_hash = function_of<decltype(&BCryptFinishHash)>(library, "BCryptFinishHash");
    provider.destroy_hash = function_of<decltype(&BCryptDestroyHash)>(library, "BCryptDestroyHash");
    if (open == nullptr || provider.create_hash == nullptr || provider.hash_data == nullptr ||
        provider.finish_hash == nullptr || provider.destroy_hash == nullptr) {
        return provider;
    }
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (succeeded(open(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
        provider.algorithm = algorithm;
    }
    return provider;
}

const Provider& provider() {
    static const Provider opened = open_provider();
    return opened;
}

}  // namespace

void BcryptHashDestroy::operator()(void* handle) const {
    // A hash object exists only where the provider was opened.
    provider().destroy_hash(static_cast<BCRYPT_HASH_HANDLE>(handle));
}

Sha256::Sha256() {
    const Provider& bcrypt = provider();
    if (bcrypt.algorithm == nullptr) return;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // With no object buffer given, BCrypt allocates and frees the hash object itself.
    if (succeeded(bcrypt.create_hash(bcrypt.algorithm, &hash, nullptr, 0, nullptr, 0, 0))) {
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
        if (!succeeded(provider().hash_data(static_cast<BCRYPT_HASH_HANDLE>(hash_.get()), bytes,
                                            piece, 0))) {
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
    if (succeeded(provider().finish_hash(static_cast<BCRYPT_HASH_HANDLE>(hash_.get()), out.data(),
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
