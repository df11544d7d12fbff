/*
 * Checks how a package archive is turned into the index that an installation works from. Most
 * tests build small zips in memory with archive_of, hand them to index_package and look at the
 * file list, the hashes and the plugin ids, or at the refusal text. Two tests read the resources
 * of the test program itself, and the last one opens the package made by the build and checks its
 * real contents.
 */
#include "manager/install/package.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/formats/trevn_toml.h"
#include "core/tests/temp_folder.h"
#include "manager/environment/system_facts.h"
#include "manager/install/catalog.h"
#include "manager/install/tests/zip_writer.h"

namespace trevn::manager {
namespace {

using test::make_zip;
using test::zip_file;

using Files = std::vector<std::pair<std::string, std::string>>;

// Keeps the given order in the zip. ASSERT cannot be used in a function that returns a value, so a
// zip that fails to open is recorded as a failure and an empty archive is returned.
ZipArchive archive_of(const Files& files) {
    std::vector<test::ZipItem> items;
    for (const auto& [name, data] : files) items.push_back(zip_file(name, data));
    std::string error;
    std::optional<ZipArchive> archive = ZipArchive::open(make_zip(items), error);
    EXPECT_TRUE(archive) << error;
    return archive ? std::move(*archive) : ZipArchive();
}

TEST(LoadPackage, AnEmptyResourceIsNoZip) {
    // This test program carries an empty TREVN_PACKAGE.
    std::string error;
    EXPECT_FALSE(load_package(error));
    EXPECT_EQ(error, "not a zip archive (failed finding central directory)");
}

TEST(LoadBuiltinCatalog, WithoutTheResource) {
    // This test program carries a package but no catalog.
    std::string error;
    EXPECT_FALSE(load_builtin_catalog(error));
    EXPECT_EQ(error, "TrevnManager.exe carries no plugin catalog");
}

TEST(IndexPackage, FilesInArchiveOrderAndPluginsSorted) {
    // The overlay comes before the game plugin here, so the expected plugin list shows sorting and
    // not archive order. It also shows that two files of one plugin give one id and that the
    // README directly under plugins gives none.
    const Files files = {
        {"version.dll", "loader"},
        {"trevn/plugins/trevn-overlay/trevn-overlay.dll", "overlay"},
        {"trevn/trevn.toml", "enabled = true\n"},
        {"trevn/plugins/trevn-game/plugin.toml", "id = \"trevn-game\"\n"},
        {"trevn/plugins/trevn-overlay/plugin.toml", "id = \"trevn-overlay\"\n"},
        {"trevn/plugins/README.txt", "readme"},
    };
    std::string error;
    const std::optional<Package> package = index_package(archive_of(files), "1.27.0", error);
    ASSERT_TRUE(package) << error;
    EXPECT_EQ(package->version, "1.27.0");
    // ASSERT, because the loop below indexes package->files by the position in files.
    ASSERT_EQ(package->files.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(package->files[i].path, files[i].first);
    }
    // SHA-256 of "loader", as the disk comparison computes it: upper-case hex.
    EXPECT_EQ(package->files[0].sha256,
              "D47712CCEB4C780603026E6325221C1BCFF90679EBC076BAA51C71EBE796717C");
    EXPECT_EQ(package->plugins, (std::vector<std::string>{"trevn-game", "trevn-overlay"}));
    EXPECT_EQ(package->archive.entries().size(), files.size());
}

// One text covers all three missing parts. Names are compared with their letter case, so
// Version.dll is not the loader. A file directly under trevn/plugins, such as "trevn/plugins/x",
// is no plugin folder because no slash follows its name.
TEST(IndexPackage, Refusals) {
    const std::string missing =
        "the package has no version.dll, trevn/trevn.toml or standard plugins";
    struct Case {
        const char* what;
        Files files;
        std::string error;
    };
    const Case cases[] = {
        {"only the plugins README",
         {{"version.dll", "x"}, {"trevn/trevn.toml", ""}, {"trevn/plugins/README.txt", "r"}},
         missing},
        {"the loader in other letter case",
         {{"Version.dll", "x"}, {"trevn/trevn.toml", ""}, {"trevn/plugins/trevn-map/a", "a"}},
         missing},
        {"no trevn.toml", {{"version.dll", "x"}, {"trevn/plugins/trevn-map/a", "a"}}, missing},
        {"an empty plugin folder name",
         {{"version.dll", "x"}, {"trevn/trevn.toml", ""}, {"trevn/plugins/x", "x"}},
         missing},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(index_package(archive_of(c.files), "1.27.0", error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(IndexPackage, AnEntryThatDoesNotUnpackFails) {
    test::ZipItem damaged = zip_file("trevn/plugins/trevn-map/trevn-map.dll", "map");
    // The declared checksum no longer fits the data. Opening the archive still succeeds, and the
    // error appears when index_package unpacks the entry, so damage is found before any index is
    // returned.
    damaged.declared_crc = 1;
    std::string error;
    std::optional<ZipArchive> archive = ZipArchive::open(
        make_zip({zip_file("version.dll", "x"), zip_file("trevn/trevn.toml", ""), damaged}), error);
    ASSERT_TRUE(archive) << error;
    EXPECT_FALSE(index_package(std::move(*archive), "1.27.0", error));
    EXPECT_EQ(
        error,
        "cannot unpack 'trevn/plugins/trevn-map/trevn-map.dll' (the data fails its CRC-32 check)");
}

// The id is what stands between "trevn/plugins/" and the next slash, and that slash is required:
// "trevn/plugins/x/" gives "x", while "trevn/plugins/README.txt" gives nothing. The prefix is
// matched with its letter case.
TEST(PluginIdInPath, Table) {
    struct Case {
        const char* path;
        const char* id;
    };
    const Case cases[] = {
        {"trevn/plugins/trevn-map/plugin.toml", "trevn-map"},
        {"trevn/plugins/trevn-map/translations/de.toml", "trevn-map"},
        {"trevn/plugins/x/", "x"},
        {"trevn/plugins/README.txt", ""},
        {"trevn/plugins//x", ""},
        {"trevn/plugins/", ""},
        {"trevn/plugins", ""},
        {"Trevn/plugins/trevn-map/plugin.toml", ""},
        {"version.dll", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(plugin_id_in_path(c.path), c.id) << c.path;
}

// The package the build makes for TrevnManager: what the layout promises, read through the
// same reader.
TEST(BuiltPackage, HoldsTheLoaderTheChoicesAndTheDocuments) {
    std::string error;
    const std::optional<ZipArchive> archive = ZipArchive::open_file(TREVN_BUILT_PACKAGE, error);
    ASSERT_TRUE(archive) << error;

    const ZipEntry* loader = archive->find("version.dll");
    ASSERT_NE(loader, nullptr);
    // Comparing addresses shows that the loader is the very first entry of the archive, not merely
    // present.
    EXPECT_EQ(&archive->entries().front(), loader);
    const test::TempFolder temp;
    // The version is read from a file on disk, so the entry is unpacked to a temporary one. If
    // unpacking fails the file is empty, and the check of product below stops the test.
    const auto dll = temp.write(L"version.dll", archive->read(*loader, error).value_or(""));
    const std::optional<ProductVersion> product = read_product_version(dll);
    ASSERT_TRUE(product);
    EXPECT_EQ(product->name, "Trevn");
    EXPECT_EQ(product->version, "1.27.0");

    const ZipEntry* choices = archive->find("trevn/trevn.toml");
    ASSERT_NE(choices, nullptr);
    const auto toml = temp.write(L"trevn.toml", archive->read(*choices, error).value_or(""));
    const TrevnToml read = read_trevn_toml(toml);
    EXPECT_EQ(read.error, "");
    EXPECT_TRUE(read.enabled);

    for (const char* name :
         {"trevn/plugins/README.txt", "trevn/docs/README.md",
          "trevn/docs/third-party/dear-imgui.txt", "trevn/docs/third-party/source-han-sans.txt",
          "trevn/docs/third-party/zlib-and-minizip.txt"}) {
        const ZipEntry* entry = archive->find(name);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_GT(entry->size, 0u) << name;
    }
    // Every file unpacks, and every standard plugin folder holds a manifest.
    for (const ZipEntry& entry : archive->entries()) {
        EXPECT_TRUE(archive->read(entry, error)) << error;
        // The id is empty for entries outside a plugin folder, such as version.dll or the plugins
        // README, and these need no manifest.
        const std::string id = plugin_id_in_path(entry.name);
        if (!id.empty()) {
            EXPECT_NE(archive->find("trevn/plugins/" + id + "/plugin.toml"), nullptr) << id;
        }
    }
}

}  // namespace
}  // namespace trevn::manager
