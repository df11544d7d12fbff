/*
 * Tests load_player_choices, which gathers from the Trevn folder what the player has chosen:
 * trevn.toml, the trust file, the record of moved retired values and the text of plugins' values
 * files. The inventory decides which values files are read, so the test builds one with a plugin
 * of each source and checks what was loaded and what was passed over.
 */
#include "core/plan/player_choices.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/formats/settings_schema.h"
#include "core/plan/inventory.h"
#include "core/plan/plugin_folder.h"
#include "core/tests/temp_folder.h"

namespace {

// Makes an entry whose schema either declares one retired setting or, from an empty text, declares
// nothing and still parses.
trevn::PluginEntry entry_with(const std::string& id, bool retired) {
    trevn::PluginEntry entry;
    trevn::Manifest manifest;
    manifest.id = id;
    entry.manifest.manifest = manifest;
    trevn::SettingsSchema schema = trevn::parse_settings_schema(
        retired ? "[retired.old]\nmodule = \"m\"\noff = [false]\n" : "");
    EXPECT_TRUE(schema.ok) << schema.error;
    entry.settings = schema;
    return entry;
}

// Values files are read only for plugins that declare retired settings, once per id, and a
// missing one is recorded as missing.
TEST(PlayerChoices, LoadsTheFilesThePlanNeeds) {
    trevn::test::TempFolder temp;
    temp.write(L"trevn.toml", "disabled_plugins = [\"x\"]\n");
    // Broken on purpose: the failure is recorded in the trust part, and the other files still
    // load.
    temp.write(L"trust.toml", "this is not toml = =\n");
    temp.write(L"data/trevn/retired-moved.toml",
               "format = 1\n[moved.\"a\"]\n\"old\" = \"false\"\n");
    // The byte order mark must be gone from the loaded text.
    temp.write(L"data/a/settings.toml", "\xEF\xBB\xBFold = false\n");
    // This file exists, but b has no retired settings, so its text must not turn up in the result.
    temp.write(L"data/b/settings.toml", "old = true\n");

    trevn::PluginInventory inventory;
    inventory.trevn_folder = temp.path();
    inventory.local_plugins.push_back({temp / L"plugins/a", "a", entry_with("a", true)});
    inventory.local_plugins.push_back({temp / L"plugins/b", "b", entry_with("b", false)});
    trevn::InventoryModPlugin from_mod;
    from_mod.plugin.id = "c";
    from_mod.entry = entry_with("c", true);
    inventory.mod_plugins.push_back(from_mod);
    trevn::ApprovedCopy copy;
    copy.id = "a";
    copy.entry = entry_with("a", true);
    // The second entry with id a. The result is keyed by id, so a and c make two texts, not three.
    inventory.approved_copies.push_back(copy);

    const trevn::PlayerChoices choices = trevn::load_player_choices(inventory);
    EXPECT_EQ(choices.trevn_toml.disabled_plugins, (std::vector<std::string>{"x"}));
    EXPECT_FALSE(choices.trust.error.empty());
    EXPECT_EQ(choices.retired_moved,
              (trevn::RetiredMovedRecords{{"a", {trevn::MovedValue{"old", "false"}}}}));
    ASSERT_EQ(choices.settings_texts.size(), 2u);
    EXPECT_EQ(choices.settings_texts.at("a"), std::optional<std::string>("old = false\n"));
    EXPECT_EQ(choices.settings_texts.at("c"), std::nullopt);

    // A caller that already holds a TrevnToml passes it in, and it is used in place of the one on
    // disk.
    trevn::TrevnToml given;
    given.enabled = false;
    EXPECT_FALSE(trevn::load_player_choices(inventory, given).trevn_toml.enabled);
}

}  // namespace
