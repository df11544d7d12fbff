// Plugins from mods approved and revoked from the manager: what is approved is exactly what
// the player was shown, and a revocation touches only this mod's binding.
#include "manager/install/mod_approval.h"

#include <gtest/gtest.h>

#include <string>

#include "core/plan/approved_copies.h"
#include "core/plan/mod_plugins.h"
#include "core/plan/trust_toml.h"
#include "core/tests/temp_folder.h"
#include "manager/environment/diagnosis.h"

namespace trevn::manager {
namespace {

using test::TempFolder;

// Everything but the id is fixed text, so two mods given the same id get byte-identical
// plugin.toml files, and a difference between their plugins has to come from plugin.dll.
std::string manifest(const std::string& id) {
    return "id = \"" + id + "\"\nname = \"Plugin " + id +
           "\"\nversion = \"1.0.0\"\napi = 2\nentry = \"plugin.dll\"\naffects_gameplay = false\n";
}

// Each test starts with two enabled mods that both carry a plugin with the id "delta" and with no
// trust.toml, so nothing is approved yet. Because the id alone cannot tell the two plugins apart,
// the tests show whether the code also looks at the mod and the folder hash.
class ModPluginApprovals : public ::testing::Test {
protected:
    void SetUp() override {
        temp.write(L"game/trevn/trevn.toml", "");
        write_mod("first", "First mod");
        write_mod("second", "Second mod");
        enable({"first", "second"});
    }

    void write_mod(const std::string& folder, const std::string& name) {
        // Widening char by char is right for ASCII folder names only, which is what the tests
        // pass.
        const std::wstring mod = L"user/mod/" + std::wstring(folder.begin(), folder.end());
        temp.write(mod + L".mod", "name=\"" + name + "\"\npath=\"mod/" + folder + "\"\n");
        temp.write(mod + L"/descriptor.mod", "name=\"" + name + "\"\n");
        temp.write(mod + L"/trevn/delta/plugin.toml", manifest("delta"));
        // The folder name goes into the bytes ("MZ first", "MZ second") so that the two delta
        // folders get different hashes.
        temp.write(mod + L"/trevn/delta/plugin.dll", "MZ " + folder);
    }

    // Writes the whole list anew, so a mod left out is disabled: enable({"second"}) leaves
    // "mod/second.mod" as the one entry and switches the first mod off.
    void enable(const std::vector<std::string>& folders) {
        std::string list;
        for (const std::string& folder : folders) {
            list += std::string(list.empty() ? "" : ",") + "\"mod/" + folder + ".mod\"";
        }
        temp.write(L"user/dlc_load.json", "{\"enabled_mods\":[" + list + "],\"disabled_dlcs\":[]}");
    }

    std::filesystem::path game() const { return temp / L"game"; }
    std::filesystem::path user() const { return temp / L"user"; }
    std::filesystem::path trust() const { return temp / L"game/trevn/trust.toml"; }

    // The plugin of a mod as the dialog showed it: as a scan finds it now.
    ModPluginRow shown(const std::string& mod_name) const {
        // The scan runs again on every call, so the row holds the hash of the files as they are at
        // that moment. A test that changes files afterwards is left with an outdated row, as a
        // dialog left open would be.
        const ModDiscovery found = discover_mod_plugins(game() / L"trevn", user(), {});
        for (const ModPlugin& plugin : found.plugins) {
            if (plugin.mod.name != mod_name) continue;
            ModPluginRow row;
            row.id = plugin.id;
            row.mod = plugin.mod.entry;
            row.mod_name = plugin.mod.name;
            row.folder_hash = plugin.hash;
            row.state = plugin.state;
            return row;
        }
        // A function that returns a value cannot use ASSERT, so the failure is recorded and the
        // caller goes on with an empty row.
        ADD_FAILURE() << "no plugin in " << mod_name;
        return {};
    }

    TempFolder temp;
    Diagnosis diagnosis;
};

TEST_F(ModPluginApprovals, ApprovesTheShownModsPluginAmongTwoOfTheSameId) {
    const ModPluginRow second = shown("Second mod");
    ASSERT_FALSE(second.folder_hash.empty());
    std::string error;
    ASSERT_TRUE(approve_mod_plugin(game(), user(), diagnosis, second, error)) << error;
    const TrustToml written = read_trust_toml(trust());
    // One approval, not two: the other mod's delta stays unapproved although it has the same id.
    // The mod and hash checked next say which of the two was bound.
    ASSERT_EQ(written.approvals.size(), 1u);
    EXPECT_EQ(written.approvals[0].mod, second.mod);
    EXPECT_EQ(written.approvals[0].hash, second.folder_hash);
    EXPECT_TRUE(
        TempFolder::exists(approved_copy_path(game() / L"trevn", "delta", second.folder_hash)));
}

// In each case the row is taken first and the disk changed after it, so the approval has to
// compare the row with a new scan. A plugin that is no longer found and one whose hash differs
// give different texts.
TEST_F(ModPluginApprovals, RefusesWhatIsNoLongerWhatWasShown) {
    struct Case {
        const char* what;
        std::function<void()> change;
        const char* error;
    };
    const Case cases[] = {
        {"mod disabled", [&] { enable({"second"}); },
         "the mod no longer has this plugin, or it is not enabled; check again"},
        {"plugin folder gone",
         [&] { std::filesystem::remove_all(user() / L"mod/first/trevn/delta"); },
         "the mod no longer has this plugin, or it is not enabled; check again"},
        {"file changed", [&] { temp.write(L"user/mod/first/trevn/delta/plugin.dll", "MZ new"); },
         "the plugin's files changed since they were shown; check again"},
    };
    for (const Case& c : cases) {
        // All cases share one temporary folder, so this puts back what the case before changed:
        // the removed plugin folder, the replaced DLL and the shortened mod list.
        write_mod("first", "First mod");
        enable({"first", "second"});
        const ModPluginRow first = shown("First mod");
        c.change();
        std::string error;
        EXPECT_FALSE(approve_mod_plugin(game(), user(), diagnosis, first, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_FALSE(TempFolder::exists(trust())) << c.what;
    }
}

TEST_F(ModPluginApprovals, RevokesOnlyThisModsBinding) {
    const ModPluginRow first = shown("First mod");
    std::string error;
    ASSERT_TRUE(approve_mod_plugin(game(), user(), diagnosis, first, error)) << error;
    // The full text is kept so that the refused revocation below can be shown to leave the file
    // byte for byte as it was.
    const std::string before = TempFolder::read(trust()).value_or("");

    ModPluginRow second = shown("Second mod");
    // The second mod's delta was never approved. A revocation that matched on the id alone would
    // take away the first mod's approval here.
    EXPECT_FALSE(revoke_approval(game(), second, error));
    EXPECT_EQ(error, "no approval binds delta to mod 'Second mod'");
    EXPECT_EQ(TempFolder::read(trust()).value_or(""), before);

    EXPECT_TRUE(revoke_approval(game(), first, error)) << error;
    EXPECT_EQ(read_trust_toml(trust()).approvals.size(), 0u);
    EXPECT_FALSE(
        TempFolder::exists(approved_copy_path(game() / L"trevn", "delta", first.folder_hash)));
}

TEST_F(ModPluginApprovals, AnUnreadableTrustTomlGivesTheCoresRefusal) {
    // The header lacks its second closing bracket and the id has no value, so the file is no valid
    // TOML.
    temp.write(L"game/trevn/trust.toml", "[[approval]\nid = ");
    std::string core_error;
    // The core is called directly to get its own wording, which the manager's revocation must then
    // pass on unchanged. The last check keeps two empty texts from counting as a match.
    EXPECT_FALSE(trevn::revoke_approval(game() / L"trevn", "delta", "", core_error));
    std::string error;
    EXPECT_FALSE(revoke_approval(game(), shown("First mod"), error));
    EXPECT_EQ(error, core_error);
    EXPECT_FALSE(core_error.empty());
}

// An offer needs a pending, conflict or update_pending state, no problem text, a hash and a
// manifest that could be read. For update_pending it is the update's report that decides: the last
// two rows differ in nothing else.
TEST(ModPluginApprovalOffer, CanApproveOnlyUnapprovedReadableFiles) {
    const std::string hash(64, 'a');
    const std::string other(64, 'b');
    cli::CheckReport readable;
    // A report counts as readable once it holds a manifest, even a default one; a default
    // CheckReport stands for files that could not be read.
    readable.manifest = Manifest{};
    struct Case {
        const char* what;
        ApprovalState state;
        std::string problem;
        std::string hash;
        std::string approved;
        bool manifest;
        int update;  // 0 none, 1 readable, 2 unreadable
        bool offered;
    };
    const Case cases[] = {
        {"pending", ApprovalState::pending, "", hash, "", true, 0, true},
        {"conflict", ApprovalState::conflict, "", hash, "", true, 0, true},
        {"shadowed", ApprovalState::shadowed, "", hash, "", true, 0, false},
        {"invalid", ApprovalState::invalid, "", hash, "", true, 0, false},
        {"problem text", ApprovalState::pending, "no plugin.toml", hash, "", true, 0, false},
        {"no hash", ApprovalState::pending, "", "", "", true, 0, false},
        {"no manifest", ApprovalState::pending, "", hash, "", false, 0, false},
        {"approved as is", ApprovalState::approved, "", hash, hash, true, 0, false},
        {"files changed", ApprovalState::update_pending, "", other, hash, true, 1, true},
        {"update unreadable", ApprovalState::update_pending, "", other, hash, true, 2, false},
    };
    for (const Case& c : cases) {
        // A new row per case leaves report and update_report at their defaults unless the case
        // sets them, so nothing carries over from the case before.
        ModPluginRow row;
        row.state = c.state;
        row.problem_text = c.problem;
        row.folder_hash = c.hash;
        row.approved_hash = c.approved;
        if (c.manifest) row.report = readable;
        if (c.update == 1) row.update_report = readable;
        if (c.update == 2) row.update_report = cli::CheckReport{};
        EXPECT_EQ(can_approve(row), c.offered) << c.what;
    }
}

}  // namespace
}  // namespace trevn::manager
