// The control service in the stand-in game: the fixture plugin fixture-control finds
// trevn.control through the host table and drives it in a fixed order (at its load, when the
// game plugin tells of the game double's multiplayer game, and after the main phase); the test
// reads the answers it logged and the files the changes wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "core/image/image_hash.h"
#include "core/plan/folder_fingerprint.h"
#include "loader/tests/test_support.h"

namespace trevn {
namespace {

using test::GameFolder;
using test::RunResult;

const char* kCrashName = "2024-03-05_07-08-09";

void add_fixture(const GameFolder& game, const std::string& id, const std::string& as = "") {
    const std::filesystem::path built =
        std::filesystem::path(wide_from_utf8(TREVN_TEST_PLUGINS)) / wide_from_utf8(id);
    const std::filesystem::path folder =
        game.trevn() / L"plugins" / wide_from_utf8(as.empty() ? id : as);
    std::filesystem::create_directories(folder.parent_path());
    std::filesystem::copy(built, folder, std::filesystem::copy_options::recursive);
    if (!as.empty()) {
        // The same DLL under another id: one more plugin.
        std::string manifest = test::read_file(folder / L"plugin.toml");
        manifest.replace(manifest.find(id), id.size(), as);
        test::write_file(folder / L"plugin.toml", manifest);
    }
}

std::string manifest(const std::string& id) {
    return "id = \"" + id + "\"\nname = \"" + id + "\"\nversion = \"1.0.0\"\napi = 2\n" +
           "entry = \"plugin.dll\"\naffects_gameplay = false\n";
}

void add_plain_plugin(const std::filesystem::path& folder, const std::string& id,
                      const std::string& extra = "") {
    test::write_file(folder / L"plugin.toml", manifest(id) + extra);
    test::write_file(folder / L"plugin.dll", "not a DLL");
}

// "XXXX-XXXX-XXXX-XXXX" of the lines, each followed by a line feed, in the order given.
std::string fingerprint_of(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\n";
    const std::string digest = sha256_hex(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return digest.substr(0, 4) + "-" + digest.substr(4, 4) + "-" + digest.substr(8, 4) + "-" +
           digest.substr(12, 4);
}

// The game: the game plugin, the overlay's stand-in and three more plugins with crash
// notes (copies of it), fixture-control, a gameplay plugin, a plugin with settings and one the
// player turned off; a user folder with one enabled mod that carries a plugin awaiting
// approval and an approved one; the newest crash report in trevn/crashes.
struct ControlGame {
    GameFolder game;
    test::TempFolder user;
    std::filesystem::path mod_folder;

    ControlGame() {
        // The game plugin as the build staged it.
        std::filesystem::create_directories(game.trevn() / L"plugins");
        std::filesystem::copy(std::filesystem::path(wide_from_utf8(TREVN_GAME_PLUGIN)),
                              game.trevn() / L"plugins" / L"trevn-game",
                              std::filesystem::copy_options::recursive);
        for (const char* id :
             {"trevn-overlay", "fixture-control", "fixture-gameplay", "fixture-settings"}) {
            add_fixture(game, id);
        }
        for (const char* id : {"fixture-note-1", "fixture-note-2", "fixture-note-3"}) {
            add_fixture(game, "trevn-overlay", id);
        }
        add_plain_plugin(game.trevn() / L"plugins" / L"b-off", "b-off");
        test::write_file(game.trevn() / L"trevn.toml",
                         "# The player's choices\ndisabled_plugins = [\"b-off\"]\n"
                         "allow_multiplayer = [\"fixture-control.tools\"]\n");

        test::write_file(user.path / L"dlc_load.json",
                         "{\"enabled_mods\":[\"mod/fixture.mod\"],\"disabled_dlcs\":[]}");
        test::write_file(user.path / L"mod" / L"fixture.mod",
                         "name=\"Fixture mod\"\npath=\"mod/fixture\"\n");
        mod_folder = user.path / L"mod" / L"fixture";
        test::write_file(mod_folder / L"descriptor.mod", "name=\"Fixture mod\"\n");
        add_plain_plugin(mod_folder / L"trevn" / L"f-waits", "f-waits",
                         "\n[[modules]]\nid = \"maps\"\nname = \"Maps\"\n"
                         "affects_gameplay = false\ngroup = \"View\"\n");
        add_plain_plugin(mod_folder / L"trevn" / L"g-approved", "g-approved");
        test::write_file(game.trevn() / L"trust.toml",
                         "[[plugin]]\nid = \"g-approved\"\nversion = \"1.0.0\"\n"
                         "mod = \"mod/fixture.mod\"\nmod_name = \"Fixture mod\"\n"
                         "workshop_id = \"\"\nhash = \"" +
                             hash_of("g-approved") + "\"\napproved = 2026-12-13T10:20:30Z\n");

        const std::filesystem::path golden(wide_from_utf8(TREVN_TEST_CRASH_GOLDEN));
        const std::filesystem::path crashes = game.trevn() / L"crashes";
        std::filesystem::create_directories(crashes);
        for (const wchar_t* extension : {L".json", L".txt"}) {
            std::filesystem::copy_file(golden / (std::wstring(L"in_plugin_code") + extension),
                                       crashes / (wide_from_utf8(kCrashName) + extension));
        }
    }

    std::string hash_of(const std::string& mod_plugin) const {
        return hash_plugin_folder(mod_folder / L"trevn" / wide_from_utf8(mod_plugin)).hash;
    }

    // Until the fixture is done, in the game double's multiplayer script: a multiplayer game
    // from the game's frame 5 that turns ironman on, leaves multiplayer and ends in frame 12.
    RunResult run() const {
        return game.run({}, L"-userdir=" + user.path.wstring() +
                                L" --script multiplayer --until \"control: done\"");
    }

    // The fixture's lines, without "info  [fixture-control] ".
    std::vector<std::string> said() const {
        std::vector<std::string> lines;
        const std::string prefix = "info  [fixture-control] ";
        for (const std::string& entry : test::log_entries(game.log())) {
            if (entry.rfind(prefix, 0) == 0) lines.push_back(entry.substr(prefix.size()));
        }
        return lines;
    }
};

bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

TEST(ControlInGame, APluginReadsAndChangesTheLoadersStateThroughTheService) {
    ControlGame setup;
    const RunResult run = setup.run();
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    const std::vector<std::string> said = setup.said();
    const std::string log = setup.game.log();
    const auto expect = [&](const std::string& line) {
        EXPECT_TRUE(has(said, line)) << line << "\n--- the fixture said:\n" << joined(said);
    };

    // Registered before any plugin loads, and listed with the services.
    EXPECT_NE(log.find("] service trevn.control v1 (trevn)"), std::string::npos) << log;
    expect("control: a table of 272 bytes");

    // At its load the main phase is still running: nothing is counted as loaded yet.
    expect(
        "status at load: size 120, plugins loaded 0, plugins 11, loaded 0, failed 0, "
        "not loading 2, session 0, multiplayer 0, locked 0, gameplay 0 '', multiplayer ''");
    expect("plugin_of self: 1 fixture-control 'Fixture that drives the control service' pending");
    expect(
        "plugin_of the module: 1 fixture-control.tools 'Fixture that drives the control "
        "service: Tools', gameplay 1");
    expect("plugin_of a stray pointer: 0");
    expect("language en");
    expect(
        "module fixture-control.tools: pending, on 1, gameplay 1, multiplayer opt-in 1, "
        "default on 1");
    expect(
        "module fixture-control.extra: pending, on 1, gameplay 0, multiplayer opt-in 0, "
        "default on 1");

    // After it: the states, the counts and the gameplay changes. The tools module is listed
    // in allow_multiplayer, so it alone would stay in a multiplayer game.
    const std::string tools = "fixture-control.tools 1.2.0 strength=3";
    const std::string gameplay = fingerprint_of({tools, "fixture-gameplay 1.0.0"});
    const std::string multiplayer = fingerprint_of({tools});
    expect(
        "status after the main phase: size 120, plugins loaded 1, plugins 11, loaded 8, "
        "failed 1, not loading 2, session 0, multiplayer 0, locked 0, gameplay 2 '" +
        gameplay + "', multiplayer '" + multiplayer + "'");
    expect(
        "plugin b-off: skipped, disabled 1, from mod 0 '', off next start 1, reason "
        "'disabled in trevn.toml'");
    expect(
        "plugin f-waits: skipped, disabled 0, from mod 1 'Fixture mod', off next start 0, "
        "reason 'from mod 'Fixture mod' (local mod): waiting for approval (hash " +
        short_hash(setup.hash_of("f-waits")) + ")'");
    expect(
        "plugin fixture-control: loaded, disabled 0, from mod 0 '', off next start 0, "
        "reason ''");

    // Approving: a hash off by one character writes nothing; the right one approves.
    expect("f-waits module 0 of 1: 1 f-waits.maps 'Maps' group 'View', state '', on 0");
    expect("f-waits module 1 of 1: 0");
    expect(
        "mod plugin f-waits at start: pending, bound 0, approvable 1, approved now 0, "
        "revoked now 0, loaded 0");
    expect(
        "approve with a hash off by one character: 1 ok 0 'the plugin's hash is not the one "
        "shown'");
    expect("next start of f-waits before approve: 1, loads 0, kind 'approval', waits for ''");
    expect("approve: 0 ok 1 ''");
    // The approval drops the planned next start: planned again, f-waits loads.
    expect("next start of f-waits after approve: 1, loads 1, kind '', waits for ''");
    expect(
        "mod plugin f-waits after approve: pending, bound 1, approvable 0, approved now 1, "
        "revoked now 0, loaded 0");
    expect("approve of no mod plugin: 11 ok 0 'no such plugin from a mod'");
    const std::string trust = test::read_file(setup.game.trevn() / L"trust.toml");
    EXPECT_NE(trust.find("id = \"f-waits\""), std::string::npos) << trust;
    EXPECT_NE(trust.find(setup.hash_of("f-waits")), std::string::npos) << trust;
    EXPECT_TRUE(std::filesystem::is_regular_file(
        setup.game.trevn() / L"data" / L"trevn" / L"approved" / L"f-waits" /
        wide_from_utf8(setup.hash_of("f-waits")) / L"plugin.toml"));
    // Revoking the approval the start began with.
    expect(
        "mod plugin g-approved at start: approved, bound 1, approvable 0, approved now 0, "
        "revoked now 0, loaded 0");
    expect("revoke: 0 ok 1 ''");
    expect(
        "mod plugin g-approved after revoke: approved, bound 0, approvable 1, approved now 0, "
        "revoked now 1, loaded 0");
    expect("revoke again: 11 ok 0 'no approval binds g-approved to mod 'Fixture mod''");
    EXPECT_EQ(trust.find("g-approved"), std::string::npos) << trust;

    // Switches for the next start.
    expect(
        "disable trevn-game: 9 ok 0 'the overlay needs trevn-game; turn it off in Trevn "
        "Manager'");
    expect("disable no plugin: 11 ok 0 'no plugin 'no-such-plugin' at this start'");
    expect("next start of fixture-settings: 1, loads 1, kind '', reason ''");
    expect("disable fixture-settings: 0 ok 1 ''");
    expect("next start of fixture-settings: 1, loads 0, kind 'off', reason 'disabled'");
    expect("turn fixture-settings on: 0 ok 1 ''");
    expect("switch fixture-settings: now 1, next start 1, changeable 1");
    expect("turn fixture-settings on again: 0 ok 1 ''");
    expect("trevn.toml untouched");
    expect("switch of scope 3: 1 ok 0 'unknown switch 3'");
    expect(
        "allow fixture-settings in ironman: 2 ok 0 'fixture-settings does not offer that "
        "opt-in (plugin.toml)'");
    expect(
        "switch of no module: 11 ok 0 'no plugin or module 'fixture-control.nothing' at this "
        "start'");
    expect("turn the module extra off: 0 ok 1 ''");
    expect("trevn.toml names fixture-control.extra: 1");
    expect("turn the module extra on: 0 ok 1 ''");
    expect("switch fixture-control.extra: now 1, next start 1; trevn.toml names it: 0");
    expect("turn fixture-gameplay off: 0 ok 1 ''");
    expect("switch trevn-overlay: 1, changeable 0, why not 'needed'");
    const std::string toml = test::read_file(setup.game.trevn() / L"trevn.toml");
    EXPECT_NE(toml.find("# The player's choices"), std::string::npos) << toml;
    EXPECT_NE(toml.find("\"fixture-gameplay\""), std::string::npos) << toml;
    EXPECT_NE(toml.find("\"b-off\""), std::string::npos) << toml;
    EXPECT_EQ(toml.find("\"fixture-settings\""), std::string::npos) << toml;
    EXPECT_EQ(toml.find("enabled_modules = [\"fixture-control.extra\"]"), std::string::npos)
        << toml;

    // The newest crash report, handed out once.
    expect("newest crash into 16 bytes: 1, size 16, the rest untouched 1");
    expect(std::string("newest crash: ") + kCrashName +
           ", level in_plugin_code, summary 'in plugin trevn-map's code', plugins 'trevn-map', "
           "issues 'https://github.com/trevn-mods/trevn-map/issues', before ready 1, new 1, text " +
           std::to_string(test::read_file(setup.game.trevn() / L"crashes" /
                                          (wide_from_utf8(kCrashName) + L".txt"))
                              .size()) +
           " bytes, path ends in \\" + kCrashName + ".txt");
    EXPECT_EQ(test::read_file(setup.game.trevn() / L"data" / L"trevn" / L"crash-shown.txt"),
              std::string(kCrashName) + "\n");
    expect("log tail of 5: 5 line(s), 1 call(s)");
    expect("log tail of 0: 0, 1 call(s) with 0 bytes");
    expect(
        "last start text: 1, " +
        std::to_string(
            test::read_file(setup.game.trevn() / L"data" / L"trevn" / L"last-start.toml").size()) +
        " bytes");
    // Four plugins hold the four crash-note slots: the four with notes, or three of them and
    // the game plugin, which offers its note when the game is ready.
    int holders = 0;
    for (const char* id : {"trevn-overlay", "fixture-note-1", "fixture-note-2", "fixture-note-3"}) {
        holders += log.find(std::string("info  [") + id + "] crash note: 0") != std::string::npos;
    }
    holders += log.find("info  [trevn-game] crash reports name a province ID past the map") !=
               std::string::npos;
    EXPECT_EQ(holders, 4) << log;
    expect("crash note of a fifth plugin: 12");
    expect("crash note of a stray pointer: 1");
    expect("dependency 0: 1 trevn-game *, implicit 1");

    // In the multiplayer game a gameplay setting cannot change; the others can.
    expect("status in the session: session 1, multiplayer 1, locked 1");
    expect("set strength in the session: 8 ok 0 'locked in a multiplayer game'");
    expect("setting strength: gameplay 1, locked 1, module 0");
    expect("set caption in the session: 0 applied 1 ok 1 notified 0 ''");
    expect("caption in effect: 1 'fancy'");

    // Every change names the plugin that asked for it (the setting first: the fixture's later
    // part waits for its session checks).
    std::vector<std::string> changes;
    for (const std::string& entry : test::log_entries(log)) {
        if (entry.find(" by fixture-control") != std::string::npos) changes.push_back(entry);
    }
    EXPECT_EQ(changes,
              (std::vector<std::string>{
                  "info  [trevn] setting caption of fixture-control set to fancy by "
                  "fixture-control",
                  "info  [trevn] f-waits from mod 'Fixture mod' 1.0.0 is approved by "
                  "fixture-control (hash " +
                      short_hash(setup.hash_of("f-waits")) + "); it loads from the next start",
                  "info  [trevn] the approval of g-approved from mod 'Fixture mod' is revoked by "
                  "fixture-control; it does not load from the next start",
                  "info  [trevn] fixture-settings is disabled from the next start "
                  "(disabled_plugins in trevn.toml) by fixture-control",
                  "info  [trevn] fixture-settings is turned on from the next start (trevn.toml) "
                  "by fixture-control",
                  "info  [trevn] fixture-control.extra is turned off from the next start "
                  "(trevn.toml) by fixture-control",
                  "info  [trevn] fixture-control.extra is turned on from the next start "
                  "(trevn.toml) by fixture-control",
                  "info  [trevn] fixture-gameplay is turned off from the next start (trevn.toml) "
                  "by fixture-control",
              }));
}

TEST(ControlInGame, TheNextStartNoLongerCountsTheShownCrashAsNew) {
    ControlGame setup;
    const RunResult first = setup.run();
    ASSERT_TRUE(first.finished) << first.output;
    const RunResult second = setup.run();
    ASSERT_TRUE(second.finished) << second.output;
    const std::vector<std::string> said = setup.said();
    const auto line = std::find_if(said.begin(), said.end(), [](const std::string& entry) {
        return entry.rfind("newest crash: ", 0) == 0;
    });
    ASSERT_NE(line, said.end()) << joined(said);
    EXPECT_NE(line->find(", new 0, "), std::string::npos) << *line;
}

}  // namespace
}  // namespace trevn
