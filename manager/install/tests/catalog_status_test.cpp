/*
 * Checks how a catalog entry is judged against the game build, the loader version and the
 * installed plugins, which entries are then offered as updates, and whether a zip is the one its
 * entry describes. Everything is built in memory, so no test needs files or a server. Most cases
 * are table rows that hold the inputs followed by the expected results, and a failing row is
 * reported by its name or id while the others still run.
 */
#include <gtest/gtest.h>

#include "manager/install/catalog.h"

namespace trevn::manager {
namespace {

// Leaves the remaining fields at their defaults. As the rows below show, an empty `builds` fits
// any build and an empty `trevn` any loader.
CatalogPlugin entry(std::string id, std::string version, std::vector<std::string> builds = {},
                    std::string trevn = "") {
    CatalogPlugin plugin;
    plugin.id = std::move(id);
    plugin.version = std::move(version);
    plugin.builds = std::move(builds);
    plugin.trevn = std::move(trevn);
    return plugin;
}

TEST(CatalogStatus, FitsAndUpdates) {
    const std::string kBuild = "eu4-1.37.5-steam-win64";
    // Rows fill these fields by position: the four inputs after the name, then the four expected
    // results. A new field has to be added to every row at the same place.
    struct Case {
        const char* name;
        CatalogPlugin plugin;
        std::string build_id;
        std::string loader;
        std::vector<InstalledPlugin> installed;
        bool build_supported;
        bool trevn_admitted;
        std::string installed_version;
        bool update;
    };
    // An update needs a listed build, an admitted loader and two readable versions with the
    // catalog's the higher. In the first row 1.10.0 beats 1.2.0 because 10 > 2, although as text
    // "1.10.0" sorts first. An installed plugin without a version is shown as "?" and gets no
    // update, even from 9.0.0. Where one id is in two folders the last one counts: 3.0.0 hides
    // 1.0.0, so 2.0.0 is no update. An unknown build fits only an entry that lists none, while an
    // unknown loader admits even ">=9".
    const Case cases[] = {
        {"versions compare as versions",
         entry("x", "1.10.0"),
         kBuild,
         "1.27.0",
         {{"x", "1.2.0"}},
         true,
         true,
         "1.2.0",
         true},
        {"same version",
         entry("x", "1.2.0"),
         kBuild,
         "1.27.0",
         {{"x", "1.2.0"}},
         true,
         true,
         "1.2.0",
         false},
        {"installed is newer",
         entry("x", "1.2.0"),
         kBuild,
         "1.27.0",
         {{"x", "1.10.0"}},
         true,
         true,
         "1.10.0",
         false},
        {"installed without a version",
         entry("x", "9.0.0"),
         kBuild,
         "1.27.0",
         {{"x", ""}},
         true,
         true,
         "?",
         false},
        {"installed version unreadable",
         entry("x", "9.0.0"),
         kBuild,
         "1.27.0",
         {{"x", "new"}},
         true,
         true,
         "new",
         false},
        {"catalog version unreadable",
         entry("x", "latest"),
         kBuild,
         "1.27.0",
         {{"x", "1.0.0"}},
         true,
         true,
         "1.0.0",
         false},
        {"not installed",
         entry("x", "1.0.0"),
         kBuild,
         "1.27.0",
         {{"y", "0.1.0"}},
         true,
         true,
         "",
         false},
        {"last folder of the id counts",
         entry("x", "2.0.0"),
         kBuild,
         "1.27.0",
         {{"x", "1.0.0"}, {"x", "3.0.0"}},
         true,
         true,
         "3.0.0",
         false},
        {"build listed",
         entry("x", "2.0.0", {"other", kBuild}),
         kBuild,
         "1.27.0",
         {{"x", "1.0.0"}},
         true,
         true,
         "1.0.0",
         true},
        {"build not listed",
         entry("x", "2.0.0", {"other"}),
         kBuild,
         "1.27.0",
         {{"x", "1.0.0"}},
         false,
         true,
         "1.0.0",
         false},
        {"unknown build, entry lists builds",
         entry("x", "2.0.0", {kBuild}),
         "",
         "1.27.0",
         {{"x", "1.0.0"}},
         false,
         true,
         "1.0.0",
         false},
        {"unknown build, entry for any build",
         entry("x", "2.0.0"),
         "",
         "1.27.0",
         {{"x", "1.0.0"}},
         true,
         true,
         "1.0.0",
         true},
        {"loader too old",
         entry("x", "2.0.0", {}, ">=1.28"),
         kBuild,
         "1.27.0",
         {{"x", "1.0.0"}},
         true,
         false,
         "1.0.0",
         false},
        {"loader admitted",
         entry("x", "2.0.0", {}, ">=1.27"),
         kBuild,
         "1.27.0",
         {{"x", "1.0.0"}},
         true,
         true,
         "1.0.0",
         true},
        {"no loader admits every requirement",
         entry("x", "2.0.0", {}, ">=9"),
         kBuild,
         "",
         {{"x", "1.0.0"}},
         true,
         true,
         "1.0.0",
         true},
        {"unreadable requirement admits",
         entry("x", "2.0.0", {}, "soon"),
         kBuild,
         "1.27.0",
         {{"x", "1.0.0"}},
         true,
         true,
         "1.0.0",
         true},
    };
    for (const Case& c : cases) {
        // The last argument, the ids that mods carry, is empty here, which is why carried_by_mod
        // has to be false in each row.
        const CatalogStatus status =
            catalog_status(c.plugin, c.build_id, c.loader, c.installed, {});
        EXPECT_EQ(status.build_supported, c.build_supported) << c.name;
        EXPECT_EQ(status.trevn_admitted, c.trevn_admitted) << c.name;
        EXPECT_EQ(status.installed_version, c.installed_version) << c.name;
        EXPECT_FALSE(status.carried_by_mod) << c.name;
        EXPECT_EQ(status.update_available(c.plugin), c.update) << c.name;
    }
}

TEST(CatalogStatus, CarriedByMod) {
    const CatalogPlugin plugin = entry("x", "1.0.0");
    // Neither build, loader nor an installed plugin is given: being carried by a mod depends on
    // the id alone.
    EXPECT_TRUE(catalog_status(plugin, "", "", {}, {"a", "x"}).carried_by_mod);
    // The whole id has to match; "xx" merely contains "x".
    EXPECT_FALSE(catalog_status(plugin, "", "", {}, {"a", "xx"}).carried_by_mod);
}

TEST(CatalogUpdates, InCatalogOrder) {
    // Only c and a qualify. b lists another build, d is installed as 1.0.0 and so newer than
    // 0.9.0, and e is installed without a version that could be compared.
    const std::vector<CatalogPlugin> catalog = {entry("c", "2.0.0"), entry("a", "1.0.0"),
                                                entry("b", "1.5.0", {"other-build"}),
                                                entry("d", "0.9.0"), entry("e", "3.0.0")};
    // Sorted by id, unlike the catalog, so that a result in this order would fail the test.
    const std::vector<InstalledPlugin> installed = {
        {"a", "0.9.0"}, {"b", "1.0.0"}, {"c", "1.9.9"}, {"d", "1.0.0"}, {"e", ""}};
    const std::vector<const CatalogPlugin*> updates =
        catalog_updates(catalog, "eu4-1.37.5-steam-win64", "1.27.0", installed, {});
    ASSERT_EQ(updates.size(), 2u);
    // The results point into the catalog passed in, so they are valid only while that vector lives
    // and is not changed.
    EXPECT_EQ(updates[0], &catalog[0]);
    EXPECT_EQ(updates[1], &catalog[1]);
}

TEST(CompareZipWithCatalog, IdThenVersionAsText) {
    const CatalogPlugin plugin = entry("save-guard", "1.2.0");
    struct Case {
        const char* id;
        const char* version;
        std::string expected;
    };
    // Versions must be the same text: "1.2.0+build" is refused although build metadata does not
    // count when versions are ordered. Ids differ by letter case too. The last row differs in
    // both, and only the id is named, since it is compared first.
    const Case cases[] = {
        {"save-guard", "1.2.0", ""},
        {"save-guard", "1.2.1", "the zip holds version 1.2.1, the catalog says 1.2.0"},
        {"save-guard", "1.2.0+build", "the zip holds version 1.2.0+build, the catalog says 1.2.0"},
        {"Save-Guard", "1.2.0", "the zip holds the plugin 'Save-Guard', not 'save-guard'"},
        {"other", "9.9.9", "the zip holds the plugin 'other', not 'save-guard'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compare_zip_with_catalog(plugin, c.id, c.version), c.expected) << c.id;
    }
    // Against an entry that says 1.2.1, the same zip fails on its version.
    EXPECT_EQ(compare_zip_with_catalog(entry("save-guard", "1.2.1"), "save-guard", "1.2.0"),
              "the zip holds version 1.2.0, the catalog says 1.2.1");
}

}  // namespace
}  // namespace trevn::manager
