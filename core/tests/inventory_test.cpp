/*
 * Tests how one pass over the trevn folder and the user folder gathers local plugins, plugins
 * shipped by enabled mods, and approved copies. Tree lays out both folders on disk, copy() and
 * approve() add approved files and the trust file, and take() reads the result. Files have to be
 * in place before take(), because the inventory shows the folders as they were then. The last test
 * covers start-up, where closing the files is left to the caller.
 */
#include "core/plan/inventory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/text.h"
#include "core/plan/approved_copies.h"
#include "core/plan/folder_fingerprint.h"
#include "core/plan/trust_toml.h"
#include "core/tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using trevn::Approval;
using trevn::PluginInventory;
using trevn::test::TempFolder;

std::string manifest_text(const std::string& id, const std::string& version = "1.0.0") {
    return "id = \"" + id + "\"\nname = \"Plugin " + id + "\"\nversion = \"" + version +
           "\"\napi = 2\nentry = \"plugin.dll\"\naffects_gameplay = false\n";
}

void write_plugin(const TempFolder& temp, const std::wstring& folder, const std::string& id,
                  const std::string& version = "1.0.0") {
    temp.write(folder + L"/plugin.toml", manifest_text(id, version));
    // The DLL text holds the id and version, so two versions of a plugin get different hashes,
    // while the same id and version written to two folders get the same one. The approval tests
    // depend on both.
    temp.write(folder + L"/plugin.dll", "MZ " + id + " " + version);
}

std::string hash_of(const fs::path& folder) {
    return trevn::hash_plugin_folder(folder).hash;
}

// A trevn folder, a user folder whose playset enables one mod, and that mod's plugins.
struct Tree {
    // The paths below are built from temp, and members are initialised in declaration order, so
    // temp has to stay first.
    TempFolder temp;
    fs::path trevn = temp / L"trevn";
    fs::path user = temp / L"user";
    fs::path mod_plugins = temp / L"user/mod/m/trevn";

    Tree() {
        // The playset names a descriptor file, and the descriptor's path names the mod's folder,
        // both relative to the user folder. Plugins are then looked for in the mod's trevn folder,
        // which is mod_plugins.
        temp.write(L"user/dlc_load.json", R"({"enabled_mods":["mod/m.mod"]})");
        temp.write(L"user/mod/m.mod", "name=\"M\"\npath=\"mod/m\"\n");
    }

    // An approved copy of id with the files of the given version; returns its hash.
    std::string copy(const std::string& id, const std::string& version) {
        // The files are made outside the trevn folder, so they never count as a plugin themselves.
        // Id and version in the name keep copies of several versions apart.
        const std::wstring staging = L"staging/" + trevn::wide_from_utf8(id + version);
        write_plugin(temp, staging, id, version);
        const std::string hash = hash_of(temp / staging);
        std::string error;
        EXPECT_TRUE(trevn::make_approved_copy(trevn, id, temp / staging, hash, error)) << error;
        return hash;
    }

    void approve(const std::vector<std::pair<std::string, std::string>>& approvals) {
        trevn::TrustToml trust;
        // The trust file is built from this list alone, so a test passes all its approvals in one
        // call. Every approval names mod/m.mod, the one mod Tree creates.
        for (const auto& [id, hash] : approvals) {
            trust.approvals.push_back(
                Approval{id, "1.0.0", "mod/m.mod", "M", "", hash, "2026-12-13T10:00:00Z", 0});
        }
        std::string error;
        EXPECT_TRUE(trevn::save_trust_toml(trevn / L"trust.toml", trust, error)) << error;
    }

    // The empty user-independent GameImage means no game is needed to take an inventory.
    PluginInventory take() const { return trevn::take_inventory(trevn, user, trevn::GameImage{}); }
};

const trevn::PluginEntry* mod_entry(const PluginInventory& inventory, const std::string& id) {
    for (const trevn::InventoryModPlugin& mod : inventory.mod_plugins) {
        // Returns the first match as a pointer into the inventory, so it is valid only while the
        // inventory lives unchanged. Callers compare it with find_source() by address, which
        // proves that the very same entry is returned.
        if (mod.plugin.id == id) return &mod.entry;
    }
    return nullptr;
}

TEST(Inventory, LocalPluginsAreKnownByManifestIdOrFolderName) {
    Tree tree;
    write_plugin(tree.temp, L"trevn/plugins/alpha", "alpha");
    write_plugin(tree.temp, L"trevn/plugins/beta-folder", "beta");
    write_plugin(tree.temp, L"trevn/plugins/beta-again", "beta");
    tree.temp.write(L"trevn/plugins/No Manifest/plugin.dll", "MZ");
    tree.temp.write(L"trevn/plugins/broken/plugin.toml", "id = 3\n");
    tree.temp.write(L"trevn/plugins/a-file.txt", "not a folder");

    const PluginInventory inventory = tree.take();
    EXPECT_EQ(inventory.plugins_folder, tree.trevn / L"plugins");
    struct Expected {
        const wchar_t* folder;
        const char* name;
        bool manifest;
    };
    // Sorted by folder name with capitals first, not in the order written. A manifest that can be
    // read gives the name, as with beta-folder and beta; otherwise the folder name stands in. The
    // loose file is not listed.
    const Expected expected[] = {
        {L"No Manifest", "No Manifest", false}, {L"alpha", "alpha", true},
        {L"beta-again", "beta", true},          {L"beta-folder", "beta", true},
        {L"broken", "broken", false},
    };
    ASSERT_EQ(inventory.local_plugins.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        const trevn::LocalPlugin& local = inventory.local_plugins[i];
        EXPECT_EQ(local.folder, tree.trevn / L"plugins" / expected[i].folder);
        EXPECT_EQ(local.name, expected[i].name);
        EXPECT_EQ(local.entry.manifest.manifest.has_value(), expected[i].manifest);
    }
    // Five folders give four ids, because two of them hold the manifest id beta. Both folders
    // remain in local_plugins, so a duplicate is not lost.
    EXPECT_EQ(inventory.folder_plugin_ids(),
              (std::set<std::string>{"No Manifest", "alpha", "beta", "broken"}));
    EXPECT_TRUE(inventory.has_plugin_id("beta"));
    // Once a manifest supplies an id, the folder name no longer counts as one.
    EXPECT_FALSE(inventory.has_plugin_id("beta-folder"));
    EXPECT_TRUE(inventory.mod_plugins.empty());
    EXPECT_TRUE(inventory.approved_copies.empty());

    // Without a user folder the local plugins are still read.
    const PluginInventory alone = trevn::take_inventory(tree.trevn, {}, trevn::GameImage{});
    EXPECT_EQ(alone.local_plugins.size(), std::size(expected));
    EXPECT_TRUE(alone.mod_plugins.empty());
    // An empty user path yields an empty playset, not a failure.
    EXPECT_TRUE(alone.playset.mods.empty());
}

TEST(Inventory, ModPluginsAreReadThroughTheScan) {
    Tree tree;
    write_plugin(tree.temp, L"user/mod/m/trevn/map-tools", "map-tools");
    write_plugin(tree.temp, L"user/mod/m/trevn/wrong-id", "other-id");
    // Replaces the playset from Tree with one that also enables a mod without a descriptor. That
    // mod still counts in the playset and adds one note, and the plugins of the other mod are read
    // as before.
    tree.temp.write(L"user/dlc_load.json", R"({"enabled_mods":["mod/m.mod","mod/gone.mod"]})");

    const PluginInventory inventory = tree.take();
    ASSERT_EQ(inventory.mod_plugins.size(), 2u);
    EXPECT_EQ(inventory.playset.mods.size(), 2u);
    EXPECT_EQ(inventory.mod_notes.size(), 1u) << "the descriptor that cannot be read";
    const trevn::InventoryModPlugin& map = inventory.mod_plugins[0];
    EXPECT_EQ(map.plugin.id, "map-tools");
    EXPECT_EQ(map.plugin.hash, hash_of(tree.mod_plugins / L"map-tools"));
    ASSERT_TRUE(map.entry.manifest.manifest.has_value());
    EXPECT_EQ(map.entry.manifest.manifest->id, "map-tools");
    // Each entry belongs to the plugin at the same index.
    const trevn::InventoryModPlugin& wrong = inventory.mod_plugins[1];
    // For a mod plugin the id is the folder name even when the manifest says otherwise. Both
    // values are kept, so the mismatch can be seen later.
    EXPECT_EQ(wrong.plugin.id, "wrong-id");
    ASSERT_TRUE(wrong.entry.manifest.manifest.has_value());
    EXPECT_EQ(wrong.entry.manifest.manifest->id, "other-id");
    EXPECT_TRUE(inventory.has_plugin_id("map-tools"));
    // folder_plugin_ids() covers local plugins only, while has_plugin_id() also knows those of
    // mods.
    EXPECT_TRUE(inventory.folder_plugin_ids().empty());
}

TEST(Inventory, ApprovedCopiesAreHashedAndReadOnlyWhenTheyCanLoad) {
    Tree tree;
    // The mod now ships map-tools 2.0; the player approved 1.0, whose copy still loads.
    write_plugin(tree.temp, L"user/mod/m/trevn/map-tools", "map-tools", "2.0.0");
    write_plugin(tree.temp, L"user/mod/m/trevn/same", "same");
    write_plugin(tree.temp, L"user/mod/m/trevn/edited", "edited");
    const std::string mod_hash = hash_of(tree.mod_plugins / L"map-tools");
    const std::string old_hash = tree.copy("map-tools", "1.0.0");
    const std::string unapproved = tree.copy("map-tools", "1.5.0");
    const std::string same_hash = tree.copy("same", "1.0.0");
    const std::string edited_hash = tree.copy("edited", "1.0.0");
    // The folder is still named by the approved hash, but its files no longer produce that hash.
    // This is what marks the copy as broken.
    tree.temp.write(trevn::approved_copy_path(tree.trevn, "edited", edited_hash) / L"plugin.dll",
                    "changed after approval");
    const std::string gone_hash = tree.copy("gone", "1.0.0");
    tree.approve({{"map-tools", old_hash},
                  {"same", same_hash},
                  {"edited", edited_hash},
                  {"gone", gone_hash}});

    const PluginInventory inventory = tree.take();
    const fs::path root = trevn::approved_root(tree.trevn);
    EXPECT_EQ(inventory.approved_folders,
              (std::vector<fs::path>{root / L"edited", root / L"gone", root / L"map-tools",
                                     root / L"same"}));
    // Two versions of map-tools and one copy each of same, edited and gone make five copies in
    // four id folders.
    EXPECT_EQ(inventory.approved_copies.size(), 5u);

    struct Case {
        const char* name;
        std::string id, hash;
        bool read, broken;
    };
    // A copy is read when its hash is approved, an enabled mod has its id, the mod's own files
    // have another hash, and its files still match. Each later case fails one of these. The mod's
    // edited plugin still has the approved hash, yet the changed copy is marked broken all the
    // same.
    const Case cases[] = {
        {"approved and claimed, older than the mod: read", "map-tools", old_hash, true, false},
        {"not the approved hash: listed only", "map-tools", unapproved, false, false},
        {"the same files as the mod: not read", "same", same_hash, false, false},
        {"edited after it was made: broken", "edited", edited_hash, false, true},
        {"no enabled mod has the id: listed only", "gone", gone_hash, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const trevn::ApprovedCopy* copy = inventory.find_copy(c.id, c.hash);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->folder, trevn::approved_copy_path(tree.trevn, c.id, c.hash));
        EXPECT_EQ(copy->entry.has_value(), c.read);
        EXPECT_EQ(copy->broken, c.broken);
        // The unapproved copy answers true as well: the function tells that a copy is listed and
        // not marked broken, not that it is approved.
        EXPECT_EQ(inventory.copy_is_sound(c.id, c.hash), !c.broken);
    }
    const trevn::ApprovedCopy* old_copy = inventory.find_copy("map-tools", old_hash);
    ASSERT_TRUE(old_copy->entry && old_copy->entry->manifest.manifest);
    EXPECT_EQ(old_copy->entry->manifest.manifest->version.to_string(), "1.0.0");

    // The files behind an approval: the copy's entry, else the mod's own for the same files.
    EXPECT_EQ(inventory.find_source("map-tools", old_hash), &*old_copy->entry);
    // No approval or copy exists for version 2.0.0, but the mod's own files have this hash, so
    // they are the source.
    EXPECT_EQ(inventory.find_source("map-tools", mod_hash), mod_entry(inventory, "map-tools"));
    EXPECT_EQ(inventory.find_source("same", same_hash), mod_entry(inventory, "same"));
    // The broken copy is never a source; the mod still has the approved files.
    EXPECT_EQ(inventory.find_source("edited", edited_hash), mod_entry(inventory, "edited"));
    // The copy is listed but was not read, and no enabled mod ships these files, so there is no
    // entry to return.
    EXPECT_EQ(inventory.find_source("gone", gone_hash), nullptr);
    EXPECT_EQ(inventory.find_source("map-tools", ""), nullptr);
    // The mod's current files were never copied, and a hash without a copy is not sound.
    EXPECT_FALSE(inventory.copy_is_sound("map-tools", mod_hash));
    EXPECT_FALSE(inventory.has_plugin_id("gone"));
}

TEST(Inventory, ABrokenTrustFileApprovesNoCopy) {
    Tree tree;
    write_plugin(tree.temp, L"user/mod/m/trevn/edited", "edited");
    const std::string hash = tree.copy("edited", "1.0.0");
    // The copy is changed and approved first, which would mark it broken, and only then is the
    // trust file spoiled. Without readable approvals the copy is listed but not hashed, so the
    // change goes unnoticed.
    tree.temp.write(trevn::approved_copy_path(tree.trevn, "edited", hash) / L"plugin.dll", "x");
    tree.approve({{"edited", hash}});
    tree.temp.write(L"trevn/trust.toml", "not toml [");
    const PluginInventory inventory = tree.take();
    ASSERT_EQ(inventory.approved_copies.size(), 1u);
    EXPECT_FALSE(inventory.approved_copies[0].broken) << "not hashed at all";
    EXPECT_FALSE(inventory.approved_copies[0].entry.has_value());
}

TEST(Inventory, DroppingParsedDataKeepsManifests) {
    Tree tree;
    tree.temp.write(L"trevn/plugins/alpha/plugin.toml",
                    manifest_text("alpha") + "symbols = \"symbols.toml\"\n");
    tree.temp.write(L"trevn/plugins/alpha/plugin.dll", "MZ");
    tree.temp.write(L"trevn/plugins/alpha/symbols.toml",
                    "build = \"a\"\n[symbol.f]\nrva = 0x10\nmemory = \"code\"\n"
                    "bytes = \"90 90\"\n");
    PluginInventory inventory = tree.take();
    ASSERT_EQ(inventory.local_plugins.size(), 1u);
    // Symbols have to be present before the drop, or the check after it would pass without proving
    // anything. The message shows the first problem if they could not be read.
    ASSERT_TRUE(inventory.local_plugins[0].entry.symbols.has_value())
        << trevn::i18n::render_english(inventory.local_plugins[0].entry.first_problem);
    inventory.drop_parsed_data();
    EXPECT_FALSE(inventory.local_plugins[0].entry.symbols.has_value());
    EXPECT_TRUE(inventory.local_plugins[0].entry.manifest.manifest.has_value());
}

}  // namespace

namespace {

// Whether a program that wants the file to itself can open it now.
bool opens_alone(const fs::path& file) {
    // Share mode 0 asks for sole use, so opening fails while another handle to the file is open. A
    // missing file also gives false, so the file must exist for the answer to mean anything.
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    // Closed at once, so the check does not itself keep the file busy for the next one.
    CloseHandle(handle);
    return true;
}

// Start-up leaves closing the files of local plugin folders for later: they stay open, the
// entries are read as ever, and every handle is closed when asked.
TEST(Inventory, LeavesTheLocalPluginFilesToCloseLater) {
    TempFolder temp;
    const fs::path trevn = temp / L"trevn";
    write_plugin(temp, L"trevn/plugins/a", "a");
    temp.write(L"trevn/plugins/b/plugin.toml",
               manifest_text("b") + "settings = \"settings.toml\"\n");
    temp.write(L"trevn/plugins/b/plugin.dll", "MZ");
    temp.write(L"trevn/plugins/b/settings.toml",
               "[setting.scale]\ntype = \"float\"\ndefault = 1\nlabel = \"Scale\"\n");

    trevn::DeferredCloses later;
    // The user folder does not exist, so the handles counted below come from local plugins alone.
    const PluginInventory inventory =
        trevn::take_inventory(trevn, temp / L"no-user", trevn::GameImage{}, &later);
    ASSERT_EQ(inventory.local_plugins.size(), 2u);
    for (const trevn::LocalPlugin& local : inventory.local_plugins) {
        EXPECT_TRUE(local.entry.manifest.manifest) << local.name;
        EXPECT_TRUE(local.entry.first_problem.empty()) << local.name;
    }
    ASSERT_TRUE(inventory.local_plugins[1].entry.settings);
    EXPECT_TRUE(inventory.local_plugins[1].entry.settings_ok);
    // Three files were read: the manifests of a and b and the settings of b. The two DLLs are not
    // among the files left open.
    EXPECT_EQ(later.count(), 3u);
    // Checked before close_all(), so that the successful opens afterwards prove the closing and
    // not that the files were free all along.
    EXPECT_FALSE(opens_alone(trevn / L"plugins" / L"b" / L"settings.toml"));

    later.close_all();
    EXPECT_EQ(later.count(), 0u);
    for (const wchar_t* file : {L"a/plugin.toml", L"b/plugin.toml", L"b/settings.toml"}) {
        EXPECT_TRUE(opens_alone(trevn / L"plugins" / file)) << trevn::utf8_from_wide(file);
    }
}

}  // namespace
