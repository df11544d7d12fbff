#include "core/image/build_identity.h"

#include <windows.h>

#include "core/base/readable_memory.h"
#include "core/base/unique_handle.h"
#include "core/image/le_bytes.h"

namespace trevn {
namespace {

// The SHA-256 column holds the digest of each build's shipped eu4.exe as 64 upper-case hex
// digits. They are left empty until they are taken from the shipped executables: an empty
// value means "not known", and the hash check is then skipped rather than failed.
constexpr KnownBuild kKnownBuilds[] = {
    {"eu4-1.37.5-steam-win64", 0x66FE6AB9, 0x025E0000, 0x024BAF19, 0x01A337C8, ""},
    {"eu4-1.37.5.0-gog-win64", 0x66FE67E2, 0x025C3000, 0x0249D09E, 0x01A1D448, ""},
    {"eu4-1.37.5.2-gog-win64", 0x6915E11F, 0x025C3000, 0x0249C6C0, 0x01A1D448, ""},
// The game double: the stand-in eu4.exe that the tests and the demo run, as it was built.
#include "game_double_build.inc"
};

constexpr wchar_t kGogMarker[] = L"goggame-2057001589.info";

// The identity from the DOS header at offset 0 and the NT headers it leads to, read through
// `read(offset, size, out)`, which answers whether every byte came.
template <class Read>
ImageIdentity identity_from_headers(std::uint64_t base, Read read) {
    ImageIdentity identity;
    std::uint8_t dos[64];
    if (!read(0, sizeof dos, dos) || load_u16(dos) != 0x5A4D) return identity;
    const auto e_lfanew = static_cast<std::int32_t>(load_u32(dos + 60));
    // A negative offset would lead in front of the image.
    if (e_lfanew < 0) return identity;
    std::uint8_t nt[92];
    if (!read(static_cast<std::uint32_t>(e_lfanew), sizeof nt, nt)) return identity;
    if (load_u32(nt) != 0x00004550 || load_u16(nt + 24) != 0x20B) return identity;
    identity.base = base;
    identity.time_date_stamp = load_u32(nt + 8);
    identity.entry_point = load_u32(nt + 40);
    identity.size_of_image = load_u32(nt + 80);
    identity.checksum = load_u32(nt + 88);
    identity.valid = true;
    return identity;
}

}  // namespace

std::span<const KnownBuild> known_builds() {
    return kKnownBuilds;
}

ImageIdentity read_image_identity(const void* base) {
    if (!base) return {};
    // Checked copies: a header that leads outside readable memory makes the image unreadable
    // instead of faulting start-up.
    const auto* image = static_cast<const std::uint8_t*>(base);
    const HeldModuleMemory memory(base);
    return identity_from_headers(reinterpret_cast<std::uintptr_t>(base),
                                 [&](std::uint32_t offset, std::size_t size, void* out) {
                                     return memory.copy(image + offset, size, out);
                                 });
}

ImageIdentity read_file_identity(const std::filesystem::path& path) {
    const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return {};
    return identity_from_headers(0, [&](std::uint32_t offset, std::size_t size, void* out) {
        LARGE_INTEGER at{};
        at.QuadPart = offset;
        DWORD read = 0;
        return SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN) &&
               ReadFile(file.get(), out, static_cast<DWORD>(size), &read, nullptr) && read == size;
    });
}

const KnownBuild* find_known_build(const ImageIdentity& identity, std::string_view sha256) {
    return find_known_build(identity, sha256, known_builds());
}

const KnownBuild* find_known_build(const ImageIdentity& identity,
                                   std::span<const KnownBuild> table) {
    return find_known_build(identity, {}, table);
}

const KnownBuild* find_known_build(const ImageIdentity& identity, std::string_view sha256,
                                   std::span<const KnownBuild> table) {
    for (const KnownBuild& row : table) {
        const bool has_digest = row.sha256 != nullptr && row.sha256[0] != '\0';
        if (has_digest && !sha256.empty()) {
            if (sha256 == row.sha256) return &row;
            continue;
        }
        if (identity.valid && row.time_date_stamp == identity.time_date_stamp &&
            row.size_of_image == identity.size_of_image && row.checksum == identity.checksum &&
            row.entry_point == identity.entry_point) {
            return &row;
        }
    }
    return nullptr;
}

const KnownBuild* find_known_build_by_sha256(std::string_view sha256) {
    return find_known_build_by_sha256(sha256, known_builds());
}

const KnownBuild* find_known_build_by_sha256(std::string_view sha256,
                                             std::span<const KnownBuild> table) {
    if (sha256.empty()) return nullptr;
    for (const KnownBuild& row : table) {
        if (row.sha256 != nullptr && sha256 == row.sha256) return &row;
    }
    return nullptr;
}

std::string supported_gog_version() {
    return supported_gog_version(known_builds());
}

std::string supported_gog_version(std::span<const KnownBuild> table) {
    constexpr std::string_view prefix = "eu4-";
    constexpr std::string_view suffix = "-gog-win64";
    std::string version;
    for (const KnownBuild& row : table) {
        const std::string_view id = row.id;
        if (id.size() >= prefix.size() + suffix.size() && id.starts_with(prefix) &&
            id.ends_with(suffix)) {
            version = id.substr(prefix.size(), id.size() - prefix.size() - suffix.size());
        }
    }
    return version;
}

bool is_gog_install(const std::filesystem::path& game_folder) {
    const DWORD attributes = GetFileAttributesW((game_folder / kGogMarker).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

i18n::Message unknown_build_reason(const std::filesystem::path& game_folder) {
    if (is_gog_install(game_folder)) {
        return i18n::coded_with_texts("build_unknown_gog", {supported_gog_version()});
    }
    return i18n::coded_message("build_unknown");
}

}  // namespace trevn
