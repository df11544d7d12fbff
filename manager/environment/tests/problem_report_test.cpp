/*
 * Checks the Markdown problem report that a user copies from the Manager, both as a whole and
 * through the helpers that build its parts. Facts about the machine go in, with or without a
 * diagnosis, and come out as tables, notes and a fenced log tail. On the way, known folders turn
 * into placeholders and the Windows user name into `<user>`. The expected strings are exact, so a
 * change of the report's wording has to be made here too.
 */
#include <gtest/gtest.h>

#include "manager/environment/problem_report.h"

namespace trevn::manager {
namespace {

// `steam_index` counts from 0, while the report counts from 1: index 0 of two folders reads
// "Steam's folder 1 of 2".
ProblemReportFacts base_facts() {
    ProblemReportFacts facts;
    facts.manager_version = "1.27.0";
    facts.exe_sha256 = "ABC";
    facts.build = "eu4-double-win64";
    facts.steam_folder_count = 2;
    facts.steam_index_known = true;
    facts.steam_index = 0;
    facts.path_placeholders = {{L"D:\\Games\\EU4", "<game>"}};
    return facts;
}

TEST(ProblemReport, WithoutDiagnosis) {
    ProblemReportFacts facts = base_facts();
    // The log tail contains a run of three backticks, so the fence around it must be four long, or
    // the log would close its own block.
    facts.log_tail = "[loader] started from D:\\Games\\EU4\\eu4.exe\n[loader] ``` done";
    facts.running_elsewhere = 1;
    facts.user_name = "ann";
    // The last field, true, gives "before the game was ready". The plugin name holds the user name
    // followed by an apostrophe, which still counts as a whole word and becomes `<user>'s`.
    facts.newest_crash = CrashSummary{"2026-12-01-crash", "2026-12-01 10:00", "", "ann's plugin",
                                      {}, "", true};
    // Without a diagnosis the report has no section about plugins and no playset row, and it says
    // "no trevn folder" for trevn.toml.
    EXPECT_EQ(make_problem_report(facts),
              "### Trevn problem report\n\n"
              "Copied from Trevn Manager 1.27.0. Paths are shortened: `<game>` is the game "
              "folder, `<eu4 user folder>` EU4's user folder, `<user folder>` the Windows user "
              "folder.\n\n"
              "| | |\n| --- | --- |\n"
              "| Trevn in the game folder | not read |\n"
              "| Trevn Manager | 1.27.0 |\n"
              "| Game build | `eu4-double-win64` |\n"
              "| eu4.exe SHA-256 | `ABC` |\n"
              "| Game folders found | Steam 2, GOG 0; this is Steam's folder 1 of 2 |\n"
              "| eu4.exe running | from 1 other folder(s) |\n"
              "| trevn.toml | no trevn folder |\n"
              "| Newest crash report | 2026-12-01-crash (2026-12-01 10:00): <user>'s plugin, "
              "before the game was ready |\n"
              "\n#### trevn.log (last lines)\n\n"
              "````text\n[loader] started from <game>\\eu4.exe\n[loader] ``` done\n````\n");
}

TEST(ProblemReport, WithDiagnosis) {
    Diagnosis diagnosis;
    diagnosis.choices.trevn_toml.disabled_plugins = {"off-one"};
    diagnosis.inventory.playset.has_dlc_load = true;
    diagnosis.inventory.playset.mods.resize(1);

    // Three plugins in the folder cover three outcomes: one that loads, one that is switched off
    // and one without a manifest.
    FolderPluginCheck hello;
    hello.name = "hello";
    hello.report.manifest = Manifest{};
    hello.report.manifest->id = "hello";
    hello.report.manifest->version = *Version::parse("1.0.0");
    FolderPluginCheck off = hello;
    off.name = off.report.manifest->id = "off-one";
    // No manifest means that the row takes its name from the folder, shows `-` as version and has
    // its reason from the check's message. The `|` in the name has to be escaped, or it would
    // split the table cell.
    FolderPluginCheck broken;
    broken.name = "no|manifest";
    broken.report.message = "cannot read x";
    diagnosis.folder_plugins = {hello, off, broken};

    ModPluginRow mod;
    mod.id = "from-mod";
    mod.mod_name = "Sample mod";
    mod.mod = "mod/sample.mod";
    mod.state = ApprovalState::pending;
    mod.status_text = "waiting for approval";
    diagnosis.mod_plugins = {mod};

    PlannedPlugin loads;
    loads.id = "hello";
    // The plan points back by position: `local_index` counts in `folder_plugins` and `mod_index`
    // in `mod_plugins`. Index 0 here is `hello`, 1 below is `off-one`, so reordering those lists
    // means changing these numbers.
    loads.local_index = 0;
    loads.manifest = *hello.report.manifest;
    diagnosis.plan.load = {loads};
    PlannedPlugin disabled;
    disabled.id = "off-one";
    disabled.local_index = 1;
    // The row for this plugin reads just "disabled"; the message given here does not appear in it.
    disabled.set_skipped(i18n::literal_message("disabled in trevn.toml"), ReasonClass::other, true);
    PlannedPlugin waits;
    waits.id = "from-mod";
    waits.mod_index = 0;
    // For a plugin that waits for approval, the status combines the row's state and its text:
    // "skipped, pending: waiting for approval".
    waits.kind = PlanKind::approval;
    diagnosis.plan.skipped = {disabled, waits};
    // Only the file name of the problem reaches the report, "trust.toml: bad ...", without its
    // folder or its line number.
    diagnosis.problems = {{"D:/Games/EU4/trevn/trust.toml", 3, "bad (the loader then ...)"}};
    diagnosis.mod_notes = {"mod mod/x.mod: no folder"};

    ProblemReportFacts facts = base_facts();
    facts.gog = true;
    facts.diagnosis = &diagnosis;
    const std::string report = make_problem_report(facts);
    const std::string expected_tail =
        "| Store | GOG |\n"
        "| eu4.exe SHA-256 | `ABC` |\n"
        "| Game folders found | Steam 2, GOG 0; this is Steam's folder 1 of 2 |\n"
        "| trevn.toml | plugins enabled; disabled_plugins: off-one |\n"
        "| Playset | 1 enabled mod(s) |\n"
        "| Newest crash report | none |\n"
        "\n#### Plugins at the next start\n\n"
        "As the Manager's Plugins tab sees them; the log below is from the last start.\n\n"
        "| Plugin | Version | From | Status |\n| --- | --- | --- | --- |\n"
        "| hello | 1.0.0 | trevn/plugins/hello | loaded (main) |\n"
        "| off-one | 1.0.0 | trevn/plugins/off-one | disabled |\n"
        "| no\\|manifest | - | trevn/plugins/no\\|manifest | skipped: cannot read x |\n"
        "| from-mod | - | mod 'Sample mod' (local mod) | skipped, pending: waiting for approval |\n"
        "\n- trust.toml: bad (the loader then ...)\n- mod mod/x.mod: no folder\n"
        "\n#### trevn.log (last lines)\n\n"
        "trevn.log is empty or missing: Trevn writes it when the game starts.\n";
    ASSERT_GE(report.size(), expected_tail.size());
    // Compares from the Store row to the end, so the heading and the rows before it are left to
    // the test above. The Store row itself comes from `gog`.
    EXPECT_EQ(report.substr(report.find("| Store |")), expected_tail);
}

// A Windows user named "User": the name goes from what the machine gave the report, the
// report's own words and its placeholders stay ("EU4's user folder", "<user folder>").
TEST(ProblemReport, AUserNamedUserLeavesTheReportsOwnWords) {
    Diagnosis diagnosis;
    diagnosis.inventory.playset.has_dlc_load = true;
    ModPluginRow mod;
    mod.id = "from-mod";
    // The name is replaced as a whole word in the mod's name and in the log. In the status text
    // and the mod notes it is replaced only as a path component: "the user's plugin" and "for user
    // data" stay, while `D:\Mods\User\x` becomes `D:\Mods\<user>\x`.
    mod.mod_name = "User tweaks";
    mod.state = ApprovalState::pending;
    mod.status_text = "the user's plugin waits in D:\\Mods\\User\\x";
    diagnosis.mod_plugins = {mod};
    diagnosis.mod_notes = {"mod mod/user.mod: no folder for user data"};

    ProblemReportFacts facts = base_facts();
    facts.user_name = "User";
    facts.diagnosis = &diagnosis;
    facts.log_tail = "started by User from C:\\Users\\User\\Games\\x\n";
    const std::string report = make_problem_report(facts);
    EXPECT_NE(report.find("`<eu4 user folder>` EU4's user folder, `<user folder>` the Windows "
                          "user folder.\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("| from-mod | - | mod '<user> tweaks' (local mod) | skipped, pending: "
                          "the user's plugin waits in D:\\Mods\\<user>\\x |"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("- mod mod/user.mod: no folder for user data\n"), std::string::npos)
        << report;
    EXPECT_NE(report.find("started by <user> from <user folder>\\Games\\x\n"), std::string::npos)
        << report;
    // Replacing the name inside a placeholder that is already in place would turn `<user folder>`
    // into `<<user> folder>`, so the replacement must leave placeholders alone.
    EXPECT_EQ(report.find("<<user>"), std::string::npos) << report;
}

// A default diagnosis has no playset file and no plugins. The report then says so in words,
// without an empty table.
TEST(ProblemReport, EmptyDiagnosisSaysNoPlugins) {
    Diagnosis diagnosis;
    ProblemReportFacts facts = base_facts();
    facts.diagnosis = &diagnosis;
    const std::string report = make_problem_report(facts);
    EXPECT_NE(report.find("| Playset | dlc_load.json not found |\n"), std::string::npos);
    EXPECT_NE(report.find("start.\n\nNo plugins.\n\n#### trevn.log"), std::string::npos) << report;
}

TEST(ProblemReport, MarkdownCells) {
    // An empty cell becomes `-`. CR and LF each become a space, which is why "two" and "lines" end
    // up two spaces apart, and backticks pass through unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"", "-"}, {"a|b", "a\\|b"}, {"two\r\nlines", "two  lines"}, {"`x`", "`x`"}};
    for (const auto& [text, cell] : cases) EXPECT_EQ(markdown_cell(text), cell) << text;
}

TEST(ProblemReport, FenceIsLongerThanAnyRunInTheLog) {
    ProblemReportFacts facts = base_facts();
    // The longest run has five backticks, so the fence has six. Plain text gets the shortest fence
    // Markdown allows, three. A final newline is added when the log lacks one and is not doubled
    // when it is there.
    facts.log_tail = "a ````` b";
    std::string report = make_problem_report(facts);
    EXPECT_TRUE(report.ends_with("``````text\na ````` b\n``````\n")) << report;
    facts.log_tail = "plain\n";
    report = make_problem_report(facts);
    EXPECT_TRUE(report.ends_with("```text\nplain\n```\n")) << report;
}

TEST(ProblemReport, InstallStateAndGameFolders) {
    InstallState installed;
    installed.state = InstallState::installed;
    // The version counts only while the state is `installed`. The same object switched to
    // `foreign_version_dll` below no longer shows its "1.27.0".
    EXPECT_EQ(install_state_text(installed), "installed (version unknown)");
    installed.version = "1.27.0";
    EXPECT_EQ(install_state_text(installed), "1.27.0");
    installed.state = InstallState::foreign_version_dll;
    EXPECT_EQ(install_state_text(installed), "another version.dll (not Trevn)");
    EXPECT_EQ(install_state_text(InstallState{}), "not installed");

    ProblemReportFacts facts;
    facts.steam_folder_count = 1;
    facts.gog_found = true;
    facts.gog_is_this = true;
    EXPECT_EQ(game_folders_text(facts), "Steam 1, GOG 1; this is GOG's folder");
    facts.gog_is_this = false;
    facts.steam_index_known = true;
    // With one Steam folder, 0 is the only valid index. The index 1 must not be printed as "folder
    // 2 of 1"; it falls through to the text for neither store.
    facts.steam_index = 1;  // out of range
    EXPECT_EQ(game_folders_text(facts), "Steam 1, GOG 1; this folder is neither Steam's nor GOG's");
}

TEST(ProblemReport, Shortening) {
    // The list holds the awkward shapes: a path with a trailing backslash, which must match
    // without it too, a game folder inside the user folder, where the longer path wins although it
    // is listed later, and an empty path, which must match nowhere.
    const std::vector<PathPlaceholder> paths = {{L"E:\\Users\\Ann Lee", "<user folder>"},
                                                {L"D:\\Games\\EU4\\", "<game>"},
                                                {L"E:\\Users\\Ann Lee\\Games\\EU4", "<game>"},
                                                {L"", "<never>"}};
    // Matching ignores case and takes either slash. A match ends at a separator, a space or the
    // end of the text, so `EU4.old` and `EU4x` stay while `EU4 Beta` is shortened. A folder below
    // `Users` is shortened even if it is not in the list, but only when a separator follows:
    // `E:\Users\bob` at the end stays.
    const std::pair<const char*, const char*> cases[] = {
        {"D:/games/eu4/trevn/trevn.log", "<game>/trevn/trevn.log"},
        {"D:\\Games\\EU4.old and D:\\Games\\EU4x", "D:\\Games\\EU4.old and D:\\Games\\EU4x"},
        {"D:\\Games\\EU4 Beta", "<game> Beta"},
        {"at D:\\Games\\EU4", "at <game>"},
        {"E:\\Users\\Ann Lee\\Games\\EU4\\eu4.exe", "<game>\\eu4.exe"},
        {"E:\\Users\\Ann Lee\\Documents", "<user folder>\\Documents"},
        {"D:\\Users\\bob\\Documents\\x", "<user folder>\\Documents\\x"},
        {"c:/users/bob/x and E:\\Users\\bob", "<user folder>/x and E:\\Users\\bob"},
    };
    for (const auto& [text, shortened] : cases) {
        EXPECT_EQ(shorten_paths(text, paths, ""), shortened) << text;
    }
}

TEST(ProblemReport, UserNameAsComponentOrWord) {
    // The name matches without regard to case, as a path component or as a whole word. A letter,
    // `-`, `_` or a dot with an extension beside it makes it part of another name. The last case
    // shows that a UTF-8 byte before it counts as a letter; its literal is split because `\xA9a`
    // would be read as one longer hex escape.
    const std::pair<const char*, const char*> cases[] = {
        {"D:\\Data\\ann\\x", "D:\\Data\\<user>\\x"},
        {"\"D:\\Data\\ANN\" (D:/x/ann)", "\"D:\\Data\\<user>\" (D:/x/<user>)"},
        {"ann started the game", "<user> started the game"},
        {"mod by ann, annual ann-x ann_y xann ann.txt", "mod by <user>, annual ann-x ann_y xann ann.txt"},
        {"ann", "<user>"},
        {"caf\xC3\xA9" "ann", "caf\xC3\xA9" "ann"},
    };
    for (const auto& [text, replaced] : cases) {
        EXPECT_EQ(replace_user_name(text, "ann", "<user>"), replaced) << text;
    }
    EXPECT_EQ(shorten_paths("a b a", {}, "a"), "a b a");  // one letter: never
    // The path list is empty here, so the user name is replaced even where no placeholder applies.
    EXPECT_EQ(shorten_paths("D:\\Data\\ann\\x", {}, "ann"), "D:\\Data\\<user>\\x");
}

TEST(ProblemReport, LongRunsAfterUsersDoNotRecurse) {
    // A matcher that recurses once per character could use up the stack on 200000 of them.
    std::string text = "C:\\Users\\" + std::string(200000, 'x') + "\\y";
    EXPECT_EQ(shorten_paths(text, {}, ""), "<user folder>\\y");
    // Removes `y` and the backslash, so the long run reaches the end of the text without a
    // separator. The search has to give up and return the text unchanged.
    text.pop_back();
    text.pop_back();
    EXPECT_EQ(shorten_paths(text, {}, ""), text);
}

}  // namespace
}  // namespace trevn::manager
