// The diagnosis of game folders made from the sample one: the game double as eu4.exe, the
// built loader as version.dll, the sample plugins and trevn-game, and the sample user folder
// with one enabled mod carrying a plugin.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "core/image/build_identity.h"
#include "core/plan/mod_plugins.h"
#include "core/plan/trust_toml.h"
#include "core/tests/pe_builder.h"
#include "core/tests/temp_folder.h"
#include "manager/cli/tests/check_fixtures.h"
#include "manager/environment/diagnosis.h"
#include "manager/environment/tests/sample_game.h"

namespace trevn::manager {
namespace {

namespace fs = std::filesystem;

// The sample game folder, whose user folder has one enabled mod carrying a plugin.
class SampleGame : public SampleGameFolder {
protected:
    void write(const fs::path& path, std::string_view text) const {
        fs::create_directories(path.parent_path());
        root.write(fs::relative(path, root.path()), text);
    }

    // The plugin names a settings file one byte larger than any file a check reads: its check
    // stops with "cannot read".
    void make_unreadable(const fs::path& plugin_folder) const {
        std::string manifest = test::TempFolder::read(plugin_folder / L"plugin.toml").value();
        // Root keys go before the manifest's tables.
        write(plugin_folder / L"plugin.toml", "settings = \"settings.toml\"\n" + manifest);
        const fs::path settings = plugin_folder / L"settings.toml";
        write(settings, "");
        const HANDLE file = CreateFileW(settings.c_str(), GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        LARGE_INTEGER size;
        size.QuadPart = 0x1000001;
        SetFilePointerEx(file, size, nullptr, FILE_BEGIN);
        SetEndOfFile(file);
        CloseHandle(file);
    }

    const FolderPluginCheck& check_of(const Diagnosis& diagnosis, std::string_view name) const {
        for (const FolderPluginCheck& check : diagnosis.folder_plugins) {
            if (check.name == name) return check;
        }
        ADD_FAILURE() << "no check of " << name;
        return diagnosis.folder_plugins.front();
    }

    // Approves the mod's plugin with the hash its folder has now, as the player did.
    void approve_mod_plugin() const {
        const ModDiscovery discovery = discover_mod_plugins(trevn, user, {});
        ASSERT_EQ(discovery.plugins.size(), 1u);
        const ModPlugin& plugin = discovery.plugins[0];
        ASSERT_FALSE(plugin.hash.empty()) << plugin.problem_text;
        Approval approval;
        approval.id = plugin.id;
        approval.version = "1.0.0";
        approval.mod = plugin.mod.entry;
        approval.mod_name = plugin.mod.name;
        approval.hash = plugin.hash;
        approval.approved = "2026-12-01T10:00:00Z";
        write(trevn / L"trust.toml", trust_toml_text({approval}));
    }

    fs::path mod_plugin = user / L"mod" / L"sample_mod" / L"trevn" / L"sample-from-mod";
};

TEST_F(SampleGame, SampleFolder) {
    const Diagnosis diagnosis = diagnose();
    // sample-needs lacks a plugin: attention, without an error.
    EXPECT_EQ(diagnosis.status, DiagnosisStatus::needs_attention) << diagnosis.message;
    EXPECT_EQ(diagnosis.message, "");
    EXPECT_EQ(diagnosis.build, "eu4-double-win64");
    EXPECT_EQ(diagnosis.exe_sha256.size(), 64u);
    EXPECT_EQ(diagnosis.loader_version_source, LoaderVersionSource::read) << diagnosis.loader_problem;
    EXPECT_EQ(diagnosis.loader_version, "1.27.0");
    EXPECT_TRUE(diagnosis.problems.empty());
    EXPECT_EQ(diagnosis.folder_plugins.size(), 9u);
    for (const FolderPluginCheck& check : diagnosis.folder_plugins) {
        EXPECT_EQ(check.report.status, cli::CheckStatus::passed) << check.name;
    }
    EXPECT_STREQ(plan_state_name(diagnosis.planned_folder_plugin(check_of(diagnosis, "sample-hello"))),
                 "loaded");
    EXPECT_STREQ(plan_state_name(diagnosis.planned_folder_plugin(check_of(diagnosis, "sample-off"))),
                 "disabled");
    EXPECT_STREQ(plan_state_name(diagnosis.planned_folder_plugin(check_of(diagnosis, "sample-needs"))),
                 "skipped");
    ASSERT_EQ(diagnosis.mod_plugins.size(), 1u);
    const ModPluginRow& row = diagnosis.mod_plugins[0];
    EXPECT_EQ(row.id, "sample-from-mod");
    EXPECT_EQ(row.mod_name, "Sample mod");
    EXPECT_EQ(row.state, ApprovalState::pending);
    EXPECT_FALSE(row.status_text.empty());
    EXPECT_TRUE(row.copy_folder_text.empty());
    EXPECT_TRUE(diagnosis.overlap_notes.empty());  // sample-early and sample-broken share a start

    // The player turns off the plugins whose dependencies are missing (sample-world,
    // sample-events and sample-orders need the game plugin, which this folder lacks): nothing
    // is left to attend to.
    write(trevn / L"trevn.toml", "disabled_plugins = [\"sample-off\", \"sample-needs\", "
                                 "\"sample-world\", \"sample-events\", \"sample-orders\"]\n");
    EXPECT_EQ(diagnose().status, DiagnosisStatus::fine);
}

TEST_F(SampleGame, EarlyFailures) {
    const std::string folder = normal_path_text(game);
    {
        DiagnosisRequest request;
        request.folder = root / L"missing";
        EXPECT_EQ(diagnose_installation(request).message,
                  normal_path_text(root / L"missing") + " is not a folder");
    }
    fs::rename(trevn, game / L"trevn-away");
    Diagnosis diagnosis = diagnose();
    EXPECT_EQ(diagnosis.status, DiagnosisStatus::failed);
    EXPECT_EQ(diagnosis.message, "no trevn folder in " + folder + " (is Trevn installed?)");
    fs::rename(game / L"trevn-away", trevn);

    write(game / L"eu4.exe", "MZ but nothing more");
    diagnosis = diagnose();
    EXPECT_EQ(diagnosis.status, DiagnosisStatus::failed);
    EXPECT_TRUE(diagnosis.message.starts_with("cannot read eu4.exe: ")) << diagnosis.message;
    EXPECT_TRUE(diagnosis.exe_sha256.empty());
    EXPECT_TRUE(diagnosis.folder_plugins.empty());

    fs::remove(game / L"eu4.exe");
    EXPECT_EQ(diagnose().message, "no eu4.exe in " + folder);
}

TEST_F(SampleGame, ConfigurationFileProblems) {
    write(trevn / L"trevn.toml", "enabled = true\ndisabled_plugins = [\n");
    write(user / L"dlc_load.json", "{");
    write(trevn / L"trust.toml", "[[plugin]]\nid = 3\n");
    const Diagnosis diagnosis = diagnose();
    ASSERT_EQ(diagnosis.problems.size(), 3u);
    EXPECT_EQ(diagnosis.problems[0].file, normal_path_text(trevn / L"trevn.toml"));
    EXPECT_NE(diagnosis.problems[0].line, 0u);
    EXPECT_TRUE(diagnosis.problems[0].text.ends_with(
        " (the loader loads no plugin until it is fixed)"));
    EXPECT_EQ(diagnosis.problems[1].file, normal_path_text(user / L"dlc_load.json"));
    EXPECT_TRUE(diagnosis.problems[1].text.ends_with(
        " (the loader then loads no plugins from mods)"));
    EXPECT_EQ(diagnosis.problems[2].file, normal_path_text(trevn / L"trust.toml"));
    EXPECT_TRUE(diagnosis.problems[2].text.ends_with(
        " (the loader then approves no plugin from a mod)"));
    EXPECT_TRUE(diagnosis.plan.load.empty());
    EXPECT_EQ(diagnosis.status, DiagnosisStatus::needs_attention);
    // The unreadable playset is named once, as the problem above.
    EXPECT_TRUE(diagnosis.mod_notes.empty());
}

// A playset of many mods without descriptors, one listed twice: the notes name the repeat and
// the first five such mods, then sum the rest, as the loader's log does.
TEST_F(SampleGame, ManyBrokenModsAreSummedAfterAFew) {
    std::string playset = "{\"enabled_mods\":[\"mod/sample_mod.mod\",\"mod/sample_mod.mod\"";
    for (int i = 1; i <= 300; ++i) playset += ",\"mod/gone" + std::to_string(i) + ".mod\"";
    write(user / L"dlc_load.json", playset + "]}");
    const Diagnosis diagnosis = diagnose();
    ASSERT_EQ(diagnosis.mod_notes.size(), 7u);
    EXPECT_EQ(diagnosis.mod_notes[0],
              "dlc_load.json lists mods again 1 time(s); each mod is looked at once, where it is "
              "first listed");
    for (int i = 1; i <= 5; ++i) {
        EXPECT_TRUE(diagnosis.mod_notes[i].starts_with("mod mod/gone" + std::to_string(i) +
                                                       ".mod: cannot read the descriptor "))
            << diagnosis.mod_notes[i];
    }
    EXPECT_EQ(diagnosis.mod_notes[6], "\u2026 and 295 more mods without a descriptor");
    // The sample mod's plugin is still found.
    EXPECT_EQ(diagnosis.mod_plugins.size(), 1u);
}

TEST_F(SampleGame, FailingCheckCountsOnlyWhenThePluginIsOn) {
    make_unreadable(trevn / L"plugins" / L"sample-off");
    Diagnosis diagnosis = diagnose();
    EXPECT_EQ(check_of(diagnosis, "sample-off").report.status, cli::CheckStatus::not_checked);
    EXPECT_EQ(diagnosis.status, DiagnosisStatus::needs_attention);
    EXPECT_EQ(diagnosis.message, "");

    write(trevn / L"trevn.toml", "disabled_plugins = []\n");
    diagnosis = diagnose();
    EXPECT_EQ(diagnosis.status, DiagnosisStatus::failed);
    EXPECT_TRUE(diagnosis.message.starts_with("sample-off: cannot read ")) << diagnosis.message;
    EXPECT_TRUE(diagnosis.message.ends_with("/sample-off/settings.toml")) << diagnosis.message;

    // Two errors: the message names the first in inventory order.
    make_unreadable(trevn / L"plugins" / L"sample-hello");
    diagnosis = diagnose();
    std::string first;
    for (const LocalPlugin& local : diagnosis.inventory.local_plugins) {
        const std::string name = local.folder.filename().string();
        if (first.empty() && (name == "sample-hello" || name == "sample-off")) first = name;
    }
    EXPECT_TRUE(diagnosis.message.starts_with(first + ": cannot read ")) << diagnosis.message;

    // A trevn.toml that does not read loads nothing, and local checks stop counting.
    write(trevn / L"trevn.toml", "enabled = [\n");
    diagnosis = diagnose();
    EXPECT_TRUE(diagnosis.plan.load.empty());
    EXPECT_EQ(diagnosis.status, DiagnosisStatus::needs_attention) << diagnosis.message;
    EXPECT_EQ(diagnosis.message, "");
}

TEST_F(SampleGame, ModPluginChecks) {
    // Pending, and its check fails: nothing, since it does not load.
    make_unreadable(mod_plugin);
    write(trevn / L"trevn.toml", "disabled_plugins = [\"sample-off\", \"sample-needs\"]\n");
    Diagnosis diagnosis = diagnose();
    ASSERT_EQ(diagnosis.mod_plugins.size(), 1u);
    EXPECT_EQ(diagnosis.mod_plugins[0].report.status, cli::CheckStatus::not_checked);
    EXPECT_NE(diagnosis.mod_plugins[0].state, ApprovalState::approved);
    EXPECT_NE(diagnosis.status, DiagnosisStatus::failed) << diagnosis.message;

    // Approved: its check counts, even while trevn.toml does not read.
    approve_mod_plugin();
    write(trevn / L"trevn.toml", "enabled = [\n");
    diagnosis = diagnose();
    ASSERT_EQ(diagnosis.mod_plugins.size(), 1u);
    EXPECT_EQ(diagnosis.mod_plugins[0].state, ApprovalState::approved);
    EXPECT_TRUE(diagnosis.mod_plugins[0].copy_pending);
    EXPECT_FALSE(diagnosis.mod_plugins[0].copy_folder_text.empty());
    EXPECT_EQ(diagnosis.mod_plugins[0].approved_at, "2026-12-01T10:00:00Z");
    EXPECT_EQ(diagnosis.status, DiagnosisStatus::failed);
    EXPECT_TRUE(diagnosis.message.starts_with("sample-from-mod from mod 'Sample mod': cannot read "))
        << diagnosis.message;
}

TEST_F(SampleGame, InvalidModPluginNeedsAttention) {
    write(trevn / L"trevn.toml", "disabled_plugins = [\"sample-off\", \"sample-needs\"]\n");
    write(mod_plugin / L"plugin.toml", "id = \"sample-from-mod\"\n");
    const Diagnosis diagnosis = diagnose();
    ASSERT_EQ(diagnosis.mod_plugins.size(), 1u);
    EXPECT_EQ(diagnosis.mod_plugins[0].state, ApprovalState::invalid);
    EXPECT_EQ(diagnosis.status, DiagnosisStatus::needs_attention);
}

// Each plugin is checked against the game's own eu4.exe: a module its entry DLL imports that lies
// beside eu4.exe is found there, as the loader's search finds it; a compiler's runtime lying
// there is still a problem, since no player's game folder holds it.
TEST_F(SampleGame, EntryImportsAreLookedForBesideTheGame) {
    write(trevn / L"plugins" / L"sample-hello" / L"sample_hello.dll",
          ::trevn::test::plugin_entry_dll({"KERNEL32.dll", "steam_api64.dll", "libstdc++-6.dll"}));
    write(game / L"steam_api64.dll", "a DLL of the game");
    write(game / L"libstdc++-6.dll", "left there by a build of the author's");
    const Diagnosis diagnosis = diagnose();
    const cli::CheckReport& report = check_of(diagnosis, "sample-hello").report;
    EXPECT_TRUE(report.warnings.empty());
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_TRUE(report.problems[0].message.starts_with(
        "imports libstdc++-6.dll, a runtime of the compiler, which neither Windows nor the game "
        "brings"))
        << report.problems[0].message;
    EXPECT_TRUE(report.problems[0].file.ends_with("/sample-hello/sample_hello.dll"))
        << report.problems[0].file;
}

// A file of a plugin's folder that Windows cannot load into the game is a problem of the
// plugin's check: the entry itself, or a DLL it imports from its folder.
TEST_F(SampleGame, DllsTheGameCannotLoadAreProblems) {
    const std::string entry = ::trevn::test::plugin_entry_dll({"KERNEL32.dll", "helper.dll"});
    struct Case {
        const char* what;
        std::string entry;
        std::string helper;  // empty: none
        std::string file;    // the problem's, under the plugin's folder
        std::string problem;
    };
    const Case cases[] = {
        {"an entry that is no DLL", "placeholder", "", "sample_hello.dll",
         "cannot load sample_hello.dll (error 193): it is not a DLL (no Windows image)"},
        {"a helper that is no DLL", entry, "placeholder", "sample_hello.dll",
         "imports helper.dll, which is not a DLL in the plugin's folder (no Windows image)"},
        {"an entry cut short inside its last section",
         cli::test::entry_dll_with_data().substr(0, 2624), "", "sample_hello.dll",
         "cannot load sample_hello.dll (error 193): it is cut short"},
        {"a helper cut short inside its last section", entry,
         cli::test::entry_dll_with_data().substr(0, 2660), "sample_hello.dll",
         "imports helper.dll, which the plugin's folder holds cut short"},
        {"a helper that is a .NET assembly", entry, cli::test::dotnet_assembly(false),
         "sample_hello.dll",
         "imports helper.dll, which the plugin's folder holds as a .NET assembly"},
        {"an import by a name too long to look up",
         ::trevn::test::plugin_entry_dll({"KERNEL32.dll", std::string(300, 'n') + ".dll"}), "",
         "sample_hello.dll", "imports nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn..., a name of 304 bytes"},
    };
    for (const Case& c : cases) {
        const fs::path folder = trevn / L"plugins" / L"sample-hello";
        write(folder / L"sample_hello.dll", c.entry);
        if (!c.helper.empty()) write(folder / L"helper.dll", c.helper);
        const Diagnosis diagnosis = diagnose();
        const cli::CheckReport& report = check_of(diagnosis, "sample-hello").report;
        ASSERT_EQ(report.problems.size(), 1u) << c.what;
        EXPECT_TRUE(report.problems[0].message.starts_with(c.problem))
            << c.what << ": " << report.problems[0].message;
        EXPECT_TRUE(report.problems[0].file.ends_with("/sample-hello/" + c.file))
            << c.what << ": " << report.problems[0].file;
        EXPECT_EQ(diagnosis.status, DiagnosisStatus::needs_attention) << c.what;
    }
}

TEST_F(SampleGame, UnknownBuildReachesThePlan) {
    for (const bool gog : {false, true}) {
        if (gog) write(game / L"goggame-2057001589.info", "{}");
        DiagnosisRequest request;
        request.folder = game;
        request.user_folder = user;
        request.build_lookup = [](std::string_view) { return std::string(); };
        const Diagnosis diagnosis = diagnose_installation(request);
        EXPECT_EQ(diagnosis.build, "");
        // The plugins that declare symbols cannot load against an unknown build, and say why.
        const PlannedPlugin* early = diagnosis.plan.find("sample-early");
        ASSERT_NE(early, nullptr);
        EXPECT_NE(early->kind, PlanKind::loads);
        const std::string wanted = gog ? "build_unknown_gog" : "build_unknown";
        bool named = early->reason.code == wanted;
        for (const i18n::Message& argument : early->reason.args) {
            named = named || argument.code == wanted;
        }
        EXPECT_TRUE(named) << early->reason_text;
    }
}

// An eu4.exe with a real build's header fields is that build for the whole diagnosis: its
// plugins are checked against it (the sample ones declare symbols of the double only, so
// they say so), not refused as for an unknown build; one field off and the build is unknown.
TEST_F(SampleGame, ARealBuildIsNamedByItsHeader) {
    const auto reason_codes = [](const PlannedPlugin& planned) {
        std::vector<std::string> codes{planned.reason.code};
        for (const i18n::Message& argument : planned.reason.args) codes.push_back(argument.code);
        return codes;
    };
    const auto has = [](const std::vector<std::string>& codes, std::string_view code) {
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    };
    write(trevn / L"trevn.toml", "");  // sample-off on
    for (const KnownBuild& row : known_builds()) {
        if (row.sha256 != nullptr && row.sha256[0] != '\0') continue;
        SCOPED_TRACE(row.id);
        for (const bool changed : {false, true}) {
            write(game / L"eu4.exe", test::exe_with_build_header(
                                         row.time_date_stamp, row.size_of_image,
                                         row.checksum ^ (changed ? 0x100u : 0u), row.entry_point));
            const Diagnosis diagnosis = diagnose();
            EXPECT_EQ(diagnosis.build, changed ? "" : row.id) << diagnosis.message;
            const PlannedPlugin* early = diagnosis.plan.find("sample-early");
            ASSERT_NE(early, nullptr);
            const std::vector<std::string> codes = reason_codes(*early);
            EXPECT_EQ(has(codes, "build_unknown"), changed) << early->reason_text;
            EXPECT_EQ(has(codes, "symbols_build"), !changed) << early->reason_text;
            EXPECT_EQ(check_of(diagnosis, "sample-early").report.exe_build, changed ? "" : row.id);
            // A plugin without symbols loads on any build.
            const PlannedPlugin* plain = diagnosis.plan.find("sample-off");
            ASSERT_NE(plain, nullptr);
            EXPECT_EQ(plain->kind, PlanKind::loads) << plain->reason_text;
        }
    }
}

TEST_F(SampleGame, OverlappingPluginsGiveANote) {
    // A copy of sample-hello that declares the tail of the frame function, which sample-early
    // declares whole: from its third instruction (offset 9) on.
    const fs::path overlap = trevn / L"plugins" / L"sample-overlap";
    fs::copy(trevn / L"plugins" / L"sample-hello", overlap, fs::copy_options::recursive);
    std::string manifest = test::TempFolder::read(overlap / L"plugin.toml").value();
    manifest.replace(manifest.find("sample-hello"), 12, "sample-overlap");
    write(overlap / L"plugin.toml", "symbols = \"symbols.toml\"\n" + manifest);
    const std::string early =
        test::TempFolder::read(trevn / L"plugins" / L"sample-early" / L"symbols.toml").value();
    const std::size_t rva_at = early.find("rva = ") + 6;
    const std::uint32_t rva = std::stoul(early.substr(rva_at), nullptr, 0);
    const std::size_t bytes_at = early.find("bytes = \"") + 9;
    const std::string bytes = early.substr(bytes_at, early.find('"', bytes_at) - bytes_at);
    char rva_text[16];
    std::snprintf(rva_text, sizeof rva_text, "0x%x", rva + 9);
    write(overlap / L"symbols.toml",
          "build = \"eu4-double-win64\"\n\n[symbol.frame_tail]\nrva = " + std::string(rva_text) +
              "\nmemory = \"code\"\nsignature = \"void ()\"\nbytes = \"" + bytes.substr(9 * 3) +
              "\"\n");
    const Diagnosis diagnosis = diagnose();
    for (const cli::CheckProblem& problem : check_of(diagnosis, "sample-overlap").report.problems) {
        ADD_FAILURE() << problem.file << ":" << problem.line << ": " << problem.message;
    }
    ASSERT_NE(diagnosis.plan.find("sample-overlap"), nullptr);
    ASSERT_EQ(diagnosis.plan.find("sample-overlap")->kind, PlanKind::loads)
        << diagnosis.plan.find("sample-overlap")->reason_text;
    // sample-early and sample-broken both declare the whole function: one note each, in load
    // order, and none between the two of them.
    ASSERT_EQ(diagnosis.overlap_notes.size(), 2u);
    EXPECT_EQ(diagnosis.overlap_notes[0].plugin, "sample-early");
    EXPECT_EQ(diagnosis.overlap_notes[1].plugin, "sample-broken");
    for (const OverlapNote& note : diagnosis.overlap_notes) {
        EXPECT_EQ(note.other_plugin, "sample-overlap");
        EXPECT_NE(note.problem.text.find("overlaps symbol frame_tail of plugin sample-overlap"),
                  std::string::npos)
            << note.problem.text;
    }

    // Turned off, it takes no part.
    write(trevn / L"trevn.toml", "disabled_plugins = [\"sample-off\", \"sample-overlap\"]\n");
    EXPECT_TRUE(diagnose().overlap_notes.empty());
}

TEST_F(SampleGame, StartHistoryAndLastStart) {
    write(trevn / L"data" / L"trevn" / L"unfinished-starts.txt", "3\n");
    const Diagnosis diagnosis = diagnose();
    EXPECT_EQ(diagnosis.unfinished_starts, 3u);
    EXPECT_TRUE(diagnosis.safe_mode);
    EXPECT_FALSE(diagnosis.plan.safe_mode);  // the plan is that of an ordinary start
    EXPECT_FALSE(diagnosis.plan.load.empty());
}

TEST(PlanStateName, None) {
    EXPECT_STREQ(plan_state_name(nullptr), "skipped");
}

}  // namespace
}  // namespace trevn::manager
