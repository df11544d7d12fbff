#pragma once
#include <windows.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/base/text.h"
#include "core/tests/pe_builder.h"
#include "core/tests/temp_folder.h"
#include "core/tests/wine_fs_probe.h"
#include "manager/install/game_paths.h"
#include "manager/install/package.h"
#include "manager/install/tests/zip_writer.h"

// Game folders for tests: a stand-in eu4.exe, the files of a package as an install leaves
// them, and whatever a test adds (other loaders, backups, links).

namespace trevn::test {

using PackageFiles = std::vector<std::pair<std::string, std::string>>;

// A fixture DLL built beside the tests (its version resource tells it apart).
inline std::string fixture_dll(const wchar_t* name) {
    return TempFolder::read(std::filesystem::path(TREVN_FIXTURE_DLLS) / name).value_or("");
}

// A PE file whose header names the machine: 0x14C for x86, 0x8664 for x64.
inline std::string pe_file(std::uint16_t machine) {
    PeBuilder builder;
    std::string file = builder.file();
    file[PeBuilder::kNtOffset + 4] = static_cast<char>(machine & 0xFF);
    file[PeBuilder::kNtOffset + 5] = static_cast<char>(machine >> 8);
    return file;
}

// The files of a small package: the loader, the player's choices, one standard plugin and
// the documents.
inline PackageFiles standard_package_files() {
    return {
        {"version.dll", fixture_dll(L"trevn_1_27_0.dll")},
        {"trevn/trevn.toml", "enabled = true\n"},
        {"trevn/docs/README.md", "# Trevn\n"},
        {"trevn/plugins/README.txt", "Plugins live here.\n"},
        {"trevn/plugins/trevn-map/plugin.toml", "id = \"trevn-map\"\n"},
        {"trevn/plugins/trevn-map/trevn-map.dll", "map code"},
        {"trevn/plugins/trevn-map/translations/de.toml", "[texts]\n"},
    };
}

inline manager::Package make_package(const PackageFiles& files) {
    std::vector<ZipItem> items;
    for (const auto& [path, bytes] : files) items.push_back(zip_file(path, bytes));
    std::string error;
    std::optional<manager::ZipArchive> archive = manager::ZipArchive::open(make_zip(items), error);
    std::optional<manager::Package> package =
        archive ? manager::index_package(std::move(*archive), "1.27.0", error) : std::nullopt;
    if (!package) throw std::runtime_error("the test package does not load: " + error);
    return std::move(*package);
}

// A link to a folder that the file system reports as a reparse point: a junction, or under
// Wine (which makes none) a Unix symbolic link. Empty, or why none could be made.
inline std::string make_folder_link(const std::filesystem::path& link,
                                    const std::filesystem::path& target) {
    if (lacks_junctions().empty()) {
        return make_junction(link, target) == 0 ? std::string() : lacks_junctions();
    }
    if (fs_probe().unix_symlink_is_reparse && make_unix_symlink(link, target)) return {};
    return lacks_junctions() + ", nor a Unix link that is a reparse point";
}

// Removes such a link without touching what it points to.
inline void remove_folder_link(const std::filesystem::path& link) {
    if (fs_probe().under_wine && !lacks_junctions().empty()) {
        remove_unix_symlink(link);
    } else {
        RemoveDirectoryW(link.c_str());
    }
}

class GameFolderFixture {
public:
    GameFolderFixture() { write("eu4.exe", pe_file(0x8664)); }

    const std::filesystem::path& path() const { return temp_.path(); }
    std::filesystem::path operator/(std::string_view relative) const {
        return manager::join_relative(temp_.path(), relative);
    }

    // Writes a file at a game-relative UTF-8 path, making its folders.
    std::filesystem::path write(std::string_view relative, std::string_view bytes) const {
        const std::filesystem::path full = *this / relative;
        std::error_code ignored;
        std::filesystem::create_directories(full.parent_path(), ignored);
        return temp_.write(full.lexically_relative(temp_.path()), bytes);
    }

    void make_folder(std::string_view relative) const {
        std::error_code ignored;
        std::filesystem::create_directories(*this / relative, ignored);
    }

    void remove(std::string_view relative) const { remove_tree(*this / relative); }

    // Every file of the package, as an install leaves them.
    void install(const PackageFiles& files) const {
        for (const auto& [path, bytes] : files) write(path, bytes);
    }

private:
    TempFolder temp_;
};

}  // namespace trevn::test
