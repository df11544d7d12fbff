/*
 * Runs the manager's check of the package it carries against good and damaged packages, where 0
 * means passed and 1 failed. Zip archives are built in memory and handed over through the
 * replaceable functions in neighbours(), so a test decides what package and catalog the check
 * finds. The later tests go one level down: they index an archive themselves and compare the
 * plugin faults that come back as text.
 */
#include "manager/entry/package_check.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/tests/temp_folder.h"
#include "manager/install/tests/zip_writer.h"
#include "manager/neighbours.h"
#include "manager/shell/removal.h"
#include "manager/tests/test_files.h"

namespace trevn::manager {
namespace {

// Puts fakes of the package and catalog in the neighbours' place for one test.
class PackageCheck : public ::testing::Test {
protected:
    void SetUp() override {
        // neighbours() gives a reference to one table that lasts longer than a test, so the table
        // is copied here and put back in TearDown. Without that, the fakes would leak into the
        // next test.
        saved_ = neighbours();
        // An empty list inside the optional is a catalog that loaded; an optional without a value
        // is the failure.
        neighbours().load_builtin_catalog = [](std::string&) {
            return std::optional<std::vector<CatalogPlugin>>(std::vector<CatalogPlugin>{});
        };
    }
    void TearDown() override { neighbours() = saved_; }

    // A package with this loader (none: without version.dll) and every standard plugin.
    void carry(std::optional<std::string> loader_bytes) {
        // Everything but the loader is whole here, so a check that fails after carry() fails
        // because of the loader.
        std::vector<test::ZipItem> items;
        if (loader_bytes) items.push_back(test::zip_file("version.dll", *loader_bytes));
        items.push_back(test::zip_file("trevn/trevn.toml", "enabled = true\n"));
        for (const std::string& id : standard_plugin_ids()) add_plugin(items, id);
        const std::string zip = test::make_zip(items);
        // The lambda keeps its own copy of the zip, since it is called after carry() has returned.
        neighbours().load_package = [zip](std::string& error) -> std::optional<Package> {
            std::optional<ZipArchive> archive = ZipArchive::open(zip, error);
            if (!archive) return std::nullopt;
            Package package;
            package.archive = std::move(*archive);
            package.version = "1.27.0";
            // The list is filled by hand because this fake does not go through index_package().
            for (const std::string& id : standard_plugin_ids()) package.plugins.push_back(id);
            return package;
        };
    }

    // The DLL's name must be the one the manifest gives as its entry. Its two bytes are enough, as
    // the passing test shows: a plugin's DLL has to be there, not to load.
    static void add_plugin(std::vector<test::ZipItem>& items, const std::string& id) {
        const std::string folder = "trevn/plugins/" + id + "/";
        items.push_back(test::zip_file(folder + "plugin.toml", manifest(id)));
        items.push_back(test::zip_file(folder + "entry.dll", "MZ"));
    }

    static std::string manifest(const std::string& id) {
        return "id = \"" + id +
               "\"\nname = \"A plugin\"\nversion = \"1.27.0\"\napi = 2\naffects_gameplay = "
               "false\n" +
               "entry = \"entry.dll\"\n";
    }

    // A file that cannot be read gives empty bytes, so carry() then packs an empty version.dll
    // instead of none.
    static std::string bytes_of(const wchar_t* name) {
        return test::TempFolder::read(test::beside_test_program(name)).value_or("");
    }

    // The temporary copy of the loader, named after this process. It has to stay the same name
    // that check_package() uses, or the tests that look for a left-over file would pass without
    // proving anything.
    static std::filesystem::path check_file() {
        return temp_folder() /
               (L"trevn-manager-check-" + std::to_wstring(GetCurrentProcessId()) + L".dll");
    }

    Neighbours saved_;
};

TEST_F(PackageCheck, LoaderOfThisVersionPasses) {
    carry(bytes_of(L"trevn_loader_1_27_0.dll"));
    EXPECT_EQ(check_package(), 0);
    EXPECT_FALSE(test::TempFolder::exists(check_file()));
}

TEST_F(PackageCheck, AnythingElseFails) {
    struct Case {
        const char* what;
        std::optional<std::string> loader;
    };
    // nullopt leaves version.dll out of the zip, while the empty string packs a file of no bytes;
    // both must fail, and neither may leave the temporary copy behind.
    const Case cases[] = {
        {"another version", bytes_of(L"trevn_loader_1_26_0.dll")},
        {"no version.dll", std::nullopt},
        {"not a DLL", std::string("MZ but nothing more")},
        {"empty", std::string()},
    };
    for (const Case& c : cases) {
        carry(c.loader);
        EXPECT_EQ(check_package(), 1) << c.what;
        EXPECT_FALSE(test::TempFolder::exists(check_file())) << c.what;
    }
}

TEST_F(PackageCheck, MissingCatalogOrPackageFails) {
    carry(bytes_of(L"trevn_loader_1_27_0.dll"));
    // The package is good at this point, so the catalog alone causes the first failure. Below, the
    // catalog is mended before the package is taken away, which keeps the two faults apart.
    neighbours().load_builtin_catalog = [](std::string& error) {
        error = "TrevnManager.exe carries no plugin catalog";
        return std::optional<std::vector<CatalogPlugin>>();
    };
    EXPECT_EQ(check_package(), 1);

    neighbours().load_builtin_catalog = [](std::string&) {
        return std::optional<std::vector<CatalogPlugin>>(std::vector<CatalogPlugin>{});
    };
    neighbours().load_package = [](std::string& error) {
        error = "TrevnManager.exe carries no Trevn package";
        return std::optional<Package>();
    };
    EXPECT_EQ(check_package(), 1);
}

TEST_F(PackageCheck, AProgramWithoutThePackageResourceFails) {
    // This test program carries no package of its own.
    neighbours() = Neighbours{};
    // A fresh Neighbours drops the fake catalog of SetUp as well, so the check runs with the
    // default functions.
    EXPECT_EQ(check_package(), 1);
    EXPECT_FALSE(test::TempFolder::exists(check_file()));
}

TEST(StandardPlugins, TheBuildNamesThemWithTheGamePluginFirst) {
    // Only the first place is fixed; the other plugins may come in any order, and further ones may
    // be added.
    const std::vector<std::string> ids = standard_plugin_ids();
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), "trevn-game");
    for (const char* id : {"trevn-overlay", "trevn-log-throttle", "trevn-map", "trevn-script",
                           "trevn-inspector", "trevn-model-reload"}) {
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
    }
}

// A package of the plugins "a" and "b" with one fault each time.
TEST(PackagePlugins, EachPluginMustBeWhole) {
    using Items = std::vector<test::ZipItem>;
    // Gives the manifest first and the DLL second. The cases below pick them by index, [0] and
    // [1], so this order must not change.
    const auto whole = [](const std::string& id) {
        return Items{
            test::zip_file("trevn/plugins/" + id + "/plugin.toml",
                           "id = \"" + id + "\"\nname = \"P\"\nversion = \"1.0.0\"\n" +
                               "api = 2\naffects_gameplay = false\nentry = \"" + id + ".dll\"\n"),
            test::zip_file("trevn/plugins/" + id + "/" + id + ".dll", "MZ")};
    };
    struct Case {
        const char* what;
        Items b;            // the files of plugin b
        const char* error;  // the start of the fault; null: passes
    };
    // Each case breaks one thing only. For "another id" the manifest names plugin c and c.dll is
    // there too, so the wrong id is the only fault left to find; "no entry DLL" keeps the manifest
    // and drops just the DLL.
    const Case cases[] = {
        {"whole", whole("b"), nullptr},
        {"missing", {}, "b: not in the package"},
        {"no manifest", {test::zip_file("trevn/plugins/b/b.dll", "MZ")}, "b: no plugin.toml"},
        {"broken manifest",
         {test::zip_file("trevn/plugins/b/plugin.toml", "id = = b"),
          test::zip_file("trevn/plugins/b/b.dll", "MZ")},
         "b: plugin.toml:1: "},
        {"another id",
         {test::zip_file("trevn/plugins/b/plugin.toml", whole("c")[0].data),
          test::zip_file("trevn/plugins/b/c.dll", "MZ")},
         "b: plugin.toml names the plugin c"},
        {"no entry DLL", {whole("b")[0]}, "b: no b.dll"},
        {"settings named but absent",
         {test::zip_file("trevn/plugins/b/plugin.toml",
                         whole("b")[0].data + "settings = \"settings.toml\"\n"),
          whole("b")[1]},
         "b: plugin.toml:"},
    };
    for (const Case& c : cases) {
        // Plugin a is whole in every case, so a fault has to name b.
        Items items = whole("a");
        items.insert(items.end(), c.b.begin(), c.b.end());
        items.push_back(test::zip_file("version.dll", "MZ"));
        items.push_back(test::zip_file("trevn/trevn.toml", "enabled = true\n"));
        std::string error;
        std::optional<ZipArchive> archive = ZipArchive::open(test::make_zip(items), error);
        ASSERT_TRUE(archive) << c.what << ": " << error;
        std::optional<Package> package = index_package(std::move(*archive), "1.27.0", error);
        // Indexing accepts even a package with a broken or absent plugin; finding that is left to
        // check_package_plugins().
        ASSERT_TRUE(package) << c.what << ": " << error;
        const bool passed = check_package_plugins(*package, {"a", "b"}, error);
        EXPECT_EQ(passed, c.error == nullptr) << c.what << ": " << error;
        if (c.error != nullptr) {
            // rfind() from position 0 can match only at the start, so this compares a prefix. "b:
            // plugin.toml:1: " thus fixes the plugin and the line but leaves the parser's own
            // wording open.
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
        }
    }
}

TEST(PackagePlugins, APluginNoStandardOneFails) {
    std::vector<test::ZipItem> items = {
        test::zip_file("version.dll", "MZ"), test::zip_file("trevn/trevn.toml", "enabled = true\n"),
        test::zip_file("trevn/plugins/a/plugin.toml",
                       "id = \"a\"\nname = \"P\"\nversion = \"1.0.0\"\napi = 2\naffects_gameplay = "
                       "false\nentry = \"a.dll\"\n"),
        test::zip_file("trevn/plugins/a/a.dll", "MZ"),
        test::zip_file("trevn/plugins/x/x.dll", "MZ")};
    std::string error;
    std::optional<ZipArchive> archive = ZipArchive::open(test::make_zip(items), error);
    ASSERT_TRUE(archive);
    std::optional<Package> package = index_package(std::move(*archive), "1.27.0", error);
    ASSERT_TRUE(package);
    // Plugin a is whole and is the only one asked for. The folder x holds a lone DLL without a
    // manifest, and that is enough to fail: a package may not carry more than the standard
    // plugins.
    EXPECT_FALSE(check_package_plugins(*package, {"a"}, error));
    EXPECT_EQ(error, "x: in the package, but no standard plugin");
}

}  // namespace
}  // namespace trevn::manager
