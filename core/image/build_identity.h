#pragma once
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "core/formats/messages.h"

namespace trevn {

// One game build the system knows, identified by four fields of its PE header.
struct KnownBuild {
    const char* id;
    std::uint32_t time_date_stamp;
    std::uint32_t size_of_image;
    std::uint32_t checksum;
    std::uint32_t entry_point;
    // SHA-256 of the build's eu4.exe, 64 upper-case hex digits; empty when not known.
    const char* sha256;
};

// Header fields of a loaded image; when `valid` is false the other fields mean nothing.
struct ImageIdentity {
    std::uint64_t base = 0;
    std::uint32_t time_date_stamp = 0;
    std::uint32_t size_of_image = 0;
    std::uint32_t checksum = 0;
    std::uint32_t entry_point = 0;
    bool valid = false;
};

// The built-in table, Steam build first, then the GOG builds oldest first, then the game
// double (the stand-in of the tests and the demo).
std::span<const KnownBuild> known_builds();

// Reads the identity from the headers of an image loaded at `base`.
ImageIdentity read_image_identity(const void* base);

// The same four fields read from the headers of an executable on disk (`base` is 0). Invalid
// when the file cannot be read or is no PE32+ image.
ImageIdentity read_file_identity(const std::filesystem::path& path);

// The known build of an executable: the first row it matches. A row that carries a SHA-256
// is matched by that digest alone when the executable's digest is given; any other row, and
// every row when no digest is given (the loader names the build before anything is hashed),
// by its four header fields, all of which must equal the identity's. Null when none matches.
// The loader and the manager both name builds through this one function.
const KnownBuild* find_known_build(const ImageIdentity& identity, std::string_view sha256 = {});
const KnownBuild* find_known_build(const ImageIdentity& identity, std::string_view sha256,
                                   std::span<const KnownBuild> table);
const KnownBuild* find_known_build(const ImageIdentity& identity,
                                   std::span<const KnownBuild> table);

// The first row whose SHA-256 is exactly this text (upper-case digits), or null. An empty
// text matches nothing, and neither does a row whose SHA-256 is not known: a file that
// could not be hashed must not be taken for the first such row's build.
const KnownBuild* find_known_build_by_sha256(std::string_view sha256);
const KnownBuild* find_known_build_by_sha256(std::string_view sha256,
                                             std::span<const KnownBuild> table);

// The game version of the table's last GOG row ("1.37.5.2"), empty when there is none.
std::string supported_gog_version();
std::string supported_gog_version(std::span<const KnownBuild> table);

// Whether the game folder holds GOG's marker file.
bool is_gog_install(const std::filesystem::path& game_folder);

// Why the build is unknown: build_unknown_gog with the supported GOG version for a GOG
// installation, else build_unknown.
i18n::Message unknown_build_reason(const std::filesystem::path& game_folder);

}  // namespace trevn
