// The readiness checklist: its rows from facts, and the facts of game folders made from the
// sample one, with a program that runs for a while as steam.exe and as eu4.exe.
#include <windows.h>

#include <gtest/gtest.h>

#include "core/base/unique_handle.h"
#include "core/tests/temp_folder.h"
#include "manager/benchmark/readiness.h"
#include "manager/environment/diagnosis.h"
#include "manager/environment/tests/sample_game.h"

namespace trevn::manager {
namespace {

namespace fs = std::filesystem;

// The base of the row tests: each takes these facts and changes what it is about. Facts not set
// here keep their defaults, which must be the good ones (game not running, no safe mode, not on
// battery), or every test built on this would fail.
Readiness all_fine() {
    Readiness readiness;
    readiness.steam_game = true;
    readiness.steam_running = true;
    readiness.loader_version = "1.27.0";
    readiness.trevn_game_loads = true;
    readiness.plugin_id = "fast-map";
    readiness.plugin = BenchmarkPlugin{"fast-map", "2.1.0", "local", "", {}, false};
    return readiness;
}

std::vector<std::string> texts_of(const std::vector<CheckRow>& rows) {
    std::vector<std::string> texts;
    for (const CheckRow& row : rows) texts.push_back(row.text);
    return texts;
}

TEST(ReadinessRows, SteamAddsItsRow) {
    const std::vector<CheckRow> steam = readiness_rows(all_fine());
    EXPECT_EQ(texts_of(steam),
              (std::vector<std::string>{"Trevn 1.27.0 is installed", "trevn-game loads",
                                        "Steam is running", "EU4 is not running",
                                        "The next start is not in safe mode",
                                        "fast-map 2.1.0 is enabled and loads",
                                        "No Workshop update waits for approval", "Plugged in"}));
    for (const CheckRow& row : steam) {
        EXPECT_TRUE(row.ok) << row.text;
        // A row carries its hint even while it is fine, so readers of the hint must look at ok
        // first.
        EXPECT_FALSE(row.hint.empty()) << row.text;
    }
    EXPECT_EQ(steam[0].hint,
              "Install this Manager's Trevn on the Trevn page (the benchmark needs Trevn 1.4.0 or "
              "newer).");
    EXPECT_TRUE(readiness_clear(steam));

    Readiness gog = all_fine();
    gog.steam_game = false;
    gog.steam_running = false;
    const std::vector<CheckRow> rows = readiness_rows(gog);
    // Without Steam the row is left out and not merely passed, so the later rows move up by one:
    // the EU4 row is at 2 here and at 3 above. The false steam_running then blocks nothing.
    EXPECT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[2].text, "EU4 is not running");
    EXPECT_TRUE(readiness_clear(rows));
}

// The lowest version that passes is 1.4.0, compared part by part as numbers: 1.10.0 passes
// although it sorts before 1.4.0 as text. A beta of 1.4.0 ranks below it and fails. Text that is
// no version fails too but is still shown as installed, while an empty version means there is no
// loader.
TEST(ReadinessRows, LoaderVersions) {
    struct Case {
        const char* version;
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"1.3.9", "Trevn 1.3.9 is installed", false},
        {"1.4.0-beta", "Trevn 1.4.0-beta is installed", false},
        {"1.4.0", "Trevn 1.4.0 is installed", true},
        {"1.10.0", "Trevn 1.10.0 is installed", true},
        {"new", "Trevn new is installed", false},
        {"", "Trevn is not installed", false},
    };
    for (const Case& c : cases) {
        Readiness readiness = all_fine();
        readiness.loader_version = c.version;
        const std::vector<CheckRow> rows = readiness_rows(readiness);
        EXPECT_EQ(rows[0].text, c.text);
        EXPECT_EQ(rows[0].ok, c.ok) << c.version;
        EXPECT_TRUE(rows[0].blocking);
        EXPECT_EQ(readiness_clear(rows), c.ok) << c.version;
    }
}

// Each case spoils one fact and expects exactly one failing row, so a fact that leaks into a
// second row is caught. The row numbers hold for a Steam game, with its eight rows.
TEST(ReadinessRows, EachFailingFactFailsItsRow) {
    struct Case {
        void (*change)(Readiness&);
        std::size_t row;
        const char* text;
        bool blocking;
    };
    const Case cases[] = {
        {[](Readiness& r) { r.trevn_game_loads = false; }, 1, "trevn-game loads", true},
        {[](Readiness& r) { r.steam_running = false; }, 2, "Steam is not running", true},
        {[](Readiness& r) { r.game_running = true; }, 3, "EU4 is running", true},
        {[](Readiness& r) { r.safe_mode_next = true; }, 4, "The next start would be in safe mode",
         true},
        {[](Readiness& r) { r.plugin.reset(); }, 5, "fast-map does not load", true},
        {[](Readiness& r) { r.plugin->update_waits = true; }, 6,
         "A Workshop update of fast-map waits for approval", true},
        {[](Readiness& r) { r.on_battery = true; }, 7, "Running on battery: starts may be slower",
         false},
    };
    for (const Case& c : cases) {
        Readiness readiness = all_fine();
        c.change(readiness);
        const std::vector<CheckRow> rows = readiness_rows(readiness);
        // Fatal, because c.row is used as an index below.
        ASSERT_EQ(rows.size(), 8u);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].ok, i != c.row) << c.text << ": row " << i;
        }
        EXPECT_EQ(rows[c.row].text, c.text);
        EXPECT_EQ(rows[c.row].blocking, c.blocking) << c.text;
        // The battery only warns.
        EXPECT_EQ(readiness_clear(rows), !c.blocking) << c.text;
    }

    // A plugin that is not comparable: it does not load, and no update of it can wait.
    Readiness none = all_fine();
    // With no id to name, the row's text falls back to "The compared plugin".
    none.plugin_id.clear();
    none.plugin.reset();
    const std::vector<CheckRow> rows = readiness_rows(none);
    EXPECT_EQ(rows[5].text, "The compared plugin does not load");
    EXPECT_EQ(rows[6].text, "No Workshop update waits for approval");
    EXPECT_TRUE(rows[6].ok);

    // No rows means nothing blocks, so an empty list counts as clear. A caller must not take that
    // for a finished check.
    EXPECT_TRUE(readiness_clear({}));
}

// A copy of the sample game with trevn-game, and the sample user folder.
using SampleReadiness = SampleGameFolder;

TEST_F(SampleReadiness, FactsOfTheFolderAndItsPlans) {
    // One diagnosis serves most of this test. The facts join what it found about the plugins with
    // what readiness_facts reads from the game folder at each call.
    const Diagnosis diagnosis = diagnose();
    ASSERT_EQ(diagnosis.message, "");
    Readiness facts = readiness_facts(game, diagnosis, "1.27.0", "sample-hello");
    EXPECT_TRUE(facts.steam_game);
    EXPECT_FALSE(facts.safe_mode_next);
    EXPECT_EQ(facts.loader_version, "1.27.0");
    EXPECT_EQ(facts.plugin_id, "sample-hello");
    EXPECT_TRUE(facts.trevn_game_loads);
    ASSERT_TRUE(facts.plugin.has_value());
    EXPECT_EQ(facts.plugin->version, "1.0.0");

    // The game plugin itself cannot be compared: the arm without it leaves the game without
    // the plugin that says when it is ready.
    facts = readiness_facts(game, diagnosis, "1.27.0", "trevn-game");
    EXPECT_FALSE(facts.trevn_game_loads);
    EXPECT_FALSE(facts.plugin.has_value());
    // Turned off by the player: not comparable.
    facts = readiness_facts(game, diagnosis, "1.27.0", "sample-off");
    EXPECT_TRUE(facts.trevn_game_loads);
    EXPECT_FALSE(facts.plugin.has_value());

    // Both files are written after the diagnosis and still change the facts, so the shop and the
    // safe mode are read afresh. A count of 2 unfinished starts is enough to put the next start in
    // safe mode.
    root.write(L"game\\goggame-2057001589.info", "{}");
    root.write(L"game\\trevn\\data\\trevn\\unfinished-starts.txt", "2");
    facts = readiness_facts(game, diagnosis, "1.27.0", "sample-hello");
    EXPECT_FALSE(facts.steam_game);
    EXPECT_TRUE(facts.safe_mode_next);
    EXPECT_EQ(readiness_rows(facts).size(), 7u);

    fs::remove_all(trevn / L"plugins" / L"trevn-game");
    // This needs a new diagnosis, since the old one was made while trevn-game was still in place.
    EXPECT_FALSE(readiness_facts(game, diagnose(), "1.27.0", "sample-hello").trevn_game_loads);
}

// Runs the sleeper under another name for 30 s, ended when the test ends.
class Sleeper {
public:
    Sleeper(const fs::path& folder, const wchar_t* name) {
        const fs::path program = folder / name;
        // The copy gives the process its name: a search of the running processes finds steam.exe
        // or eu4.exe, whatever the program does.
        fs::copy_file(TREVN_TEST_SLEEPER, program);
        // CreateProcessW may write to the command line it is given, so it gets a string of its own
        // and not a literal.
        std::wstring command = L"\"" + program.wstring() + L"\" 30000";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION created{};
        // If the start fails, process_ stays empty and the test learns of it from started(), as a
        // constructor cannot use the fatal ASSERT macros.
        if (CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           folder.c_str(), &startup, &created)) {
            process_.reset(created.hProcess);
            CloseHandle(created.hThread);
        }
    }
    ~Sleeper() {
        if (process_) {
            TerminateProcess(process_.get(), 0);
            // TerminateProcess returns before the process is gone, and Windows does not delete the
            // file of a running program. The wait lets the temporary folder be removed afterwards.
            WaitForSingleObject(process_.get(), 5000);
        }
    }
    Sleeper(const Sleeper&) = delete;
    Sleeper& operator=(const Sleeper&) = delete;
    bool started() const { return process_.valid(); }

private:
    UniqueHandle process_;
};

TEST_F(SampleReadiness, RunningSteamAndRunningGame) {
    const Diagnosis diagnosis = diagnose();
    {
        // The block ends this process before the game's double starts. The diagnosis is older than
        // both, so the running programs are looked up at each call of readiness_facts.
        const Sleeper steam(root.path(), L"steam.exe");
        ASSERT_TRUE(steam.started());
        const std::vector<CheckRow> rows =
            readiness_rows(readiness_facts(game, diagnosis, "1.27.0", "sample-hello"));
        EXPECT_EQ(rows[2].text, "Steam is running");
        EXPECT_TRUE(rows[2].ok);
        EXPECT_TRUE(steam_running());
    }
    const Sleeper eu4(root.path(), L"eu4.exe");
    ASSERT_TRUE(eu4.started());
    const std::vector<CheckRow> rows =
        readiness_rows(readiness_facts(game, diagnosis, "1.27.0", "sample-hello"));
    EXPECT_EQ(rows[3].text, "EU4 is running");
    EXPECT_FALSE(rows[3].ok);
    // The EU4 row blocks by itself, so this holds whether or not a Steam is running on the
    // machine.
    EXPECT_FALSE(readiness_clear(rows));
}

}  // namespace
}  // namespace trevn::manager
