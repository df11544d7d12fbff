// trevn-model-reload in the game double under Wine: the built loader loads trevn-game and the
// staged plugin; a test harness drives it through the control file as an editor would, while
// the double's campaign runs, and the double reloads, runs and clears what it is asked to.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/base/text.h"
#include "loader/tests/test_support.h"

namespace trevn {
namespace {

using test::GameFolder;
using test::RunResult;
using test::TempFolder;

// How long the tool holds the answer file once the reload it asked for has run: a frame that
// waited for that file would last at least this long, while a frame that only a busy machine
// slowed stays far below it.
constexpr std::chrono::seconds kToolHold{3};

std::filesystem::path built(const char* folder) {
    return std::filesystem::path(wide_from_utf8(folder));
}

// A copy of the sample user folder (its playset enables the sample mod), in the test's folder
// or in a folder under it, and a control file beside it.
struct SampleUser {
    TempFolder temp;
    std::filesystem::path folder;
    std::filesystem::path control() const { return folder / L"control.txt"; }
    std::filesystem::path mod() const { return folder / L"mod" / L"sample_mod"; }
    // An empty `under` adds no separator: a folder ending in '\' would escape the quote that
    // closes the option.
    explicit SampleUser(const wchar_t* under = L"")
        : folder(*under == L'\0' ? temp.path : temp.path / under) {
        std::filesystem::create_directories(folder);
        std::filesystem::copy(built(TREVN_SAMPLE_USER), folder,
                              std::filesystem::copy_options::recursive);
    }
    // The option quoted whole, as Windows quotes an argument that holds a blank.
    std::wstring userdir_argument() const { return L"\"-userdir=" + folder.wstring() + L"\""; }
    std::wstring control_variable() const {
        return L"TREVN_MODEL_RELOAD_CONTROL=" + control().wstring();
    }
    void save(const std::wstring& path, const std::string& bytes) const {
        const std::filesystem::path file = mod() / path;
        ASSERT_TRUE(test::save_whole(file, bytes)) << file;
    }
    // Saves the command whole, as an editor does, and waits for the answer that names its
    // sequence: the text after "<sequence> ". The answer file is only read, never removed: an
    // older answer, or a file that cannot be read this moment (the plugin's rename of a new
    // answer in flight), is "not yet". After the wait limit: "(no answer)" and what was seen.
    std::string ask(const std::string& sequence, const std::string& command) const {
        const std::filesystem::path state = control().wstring() + L".state";
        if (!test::save_whole(control(), command + "\r\n")) return "(the command not saved)";
        std::string answer;
        if (test::wait_until([&] {
                return test::read_written_file(state, answer) &&
                       answer.rfind(sequence + " ", 0) == 0;
            })) {
            return answer.substr(sequence.size() + 1);
        }
        return "(no answer; the answer file held: " + answer + ")";
    }
};

// The double's "frame times: longest X us in frame N of M besides the ready frame, most
// processor time P us in frame K; ...".
struct FrameTimes {
    double longest_us = -1;
    int longest_frame = 0;
    int frames = 0;
    double most_cpu_us = -1;
    int most_cpu_frame = 0;
};

FrameTimes frame_times(const std::string& output) {
    FrameTimes times;
    for (const std::string& line : test::split_lines(output)) {
        const std::size_t at = line.find("standin: frame times: ");
        if (at == std::string::npos) continue;
        std::sscanf(line.c_str() + at,
                    "standin: frame times: longest %lf us in frame %d of %d besides the ready "
                    "frame, most processor time %lf us in frame %d",
                    &times.longest_us, &times.longest_frame, &times.frames, &times.most_cpu_us,
                    &times.most_cpu_frame);
    }
    return times;
}

// The game with trevn-game and trevn-model-reload, run on a thread of the test.
struct RunningGame {
    GameFolder game;
    RunResult result;
    std::thread runner;

    RunningGame() {
        test::add_plugin(game, built(TREVN_GAME_PLUGIN));
        test::add_plugin(game, built(TREVN_MODEL_RELOAD_PLUGIN));
    }
    // The overlay's stand-in, which writes each panel's rows to its data folder.
    void add_overlay() { test::add_plugin(game, built(TREVN_TEST_PLUGINS) / L"trevn-overlay"); }
    // Waits until the first panel's file holds every text.
    bool panel_shows(const std::vector<std::string>& texts) const {
        const std::filesystem::path file = game.trevn() / L"data/trevn-overlay/panel-0.txt";
        std::string panel;
        return test::wait_until([&] {
            return test::read_written_file(file, panel) &&
                   std::all_of(texts.begin(), texts.end(), [&](const std::string& text) {
                       return panel.find(text) != std::string::npos;
                   });
        });
    }
    void start(const std::wstring& arguments, const std::vector<std::wstring>& environment) {
        runner = std::thread([this, arguments, environment] {
            result = test::run_program(game.exe, arguments, environment);
        });
    }
    // Waits until the loader's log holds every text.
    bool log_shows(const std::vector<std::string>& texts) const {
        std::string log;
        return test::wait_until([&] {
            return test::read_written_file(game.trevn() / L"trevn.log", log) &&
                   std::all_of(texts.begin(), texts.end(), [&](const std::string& text) {
                       return log.find(text) != std::string::npos;
                   });
        });
    }
    void finish() {
        if (runner.joinable()) runner.join();
    }
    ~RunningGame() { finish(); }
};

TEST(ModelReloadInTheGame, TheControlFileListsAndReloadsTheSavedFiles) {
    SampleUser user;
    RunningGame game;
    game.add_overlay();
    // The last reload faults on purpose. The game ends once the test has read its answer, not
    // at the fault's log line: an answer the test's read held back is written by the worker a
    // moment later, which a game ending at that line would not wait for. The window is on too.
    const std::filesystem::path answered = user.temp.path / L"answered";
    game.start(L"--frames 10 --frame-times --script model-reload --until-file \"" +
                   answered.wstring() + L"\" " + user.userdir_argument(),
               {user.control_variable(), L"TREVN_TREVN_MODEL_RELOAD_WINDOW=1"});

    EXPECT_EQ(user.ask("1", "1"), "changed 0\n");
    // The modder saves a texture, a mesh and a new scale in the .gfx entry.
    user.save(L"gfx/models/ships/sample_ship_diffuse.dds", "DDS |saved again with new pixels");
    user.save(L"gfx/models/ships/sample_ship.mesh", "@@b@ the ship's mesh, saved again");
    user.save(L"interface/sample_ships.gfx",
              "objectTypes = {\n\tpdxmesh = {\n\t\tname = \"sample_ship_mesh\"\n\t\tfile = "
              "\"gfx/models/ships/sample_ship.mesh\"\n\t\tscale = 2.25\n\t\tcull_distance = "
              "500\n\t}\n}\n");
    EXPECT_EQ(user.ask("2", "2"),
              "changed 3\n"
              "gfx/models/ships/sample_ship_diffuse.dds reloadtexture\n"
              "gfx/models/ships/sample_ship.mesh mesh\n"
              "interface/sample_ships.gfx pdxmesh\n");
    EXPECT_EQ(user.ask("3", "3 reload"),
              "done\n"
              "reloadtexture gfx/models/ships/sample_ship_diffuse.dds: ok (console: Reloaded "
              "texture gfx/models/ships/sample_ship_diffuse.dds)\n"
              "mesh gfx/models/ships/sample_ship.mesh: ok, 1 mesh types reloaded\n"
              "pdxmesh interface/sample_ships.gfx: ok, 1 updated, 0 unchanged\n");
    // The tool holds the answer file open (it polls that file) while a reload runs on the
    // game's main thread and for kToolHold after: the answer comes once it lets go.
    user.save(L"gfx/models/ships/sample_ship.mesh", "@@b@ the ship's mesh, saved once more");
    {
        const std::filesystem::path answer_file = user.control().wstring() + L".state";
        test::HeldOpen tool(answer_file);
        // Failures here go on to the end: the game runs until the last reload.
        EXPECT_NE(tool.handle, INVALID_HANDLE_VALUE) << GetLastError();
        EXPECT_TRUE(test::save_whole(user.control(), "4 reload\r\n"));
        EXPECT_TRUE(game.log_shows({"reload of 1 steps in "})) << game.game.log();
        std::this_thread::sleep_for(kToolHold);
        std::string answer;
        test::read_written_file(answer_file, answer);
        tool.release();
        EXPECT_EQ(answer.rfind("3 done\n", 0), 0u) << answer;  // held: the older answer
        EXPECT_EQ(user.ask("4", "4 reload"),
                  "done\nmesh gfx/models/ships/sample_ship.mesh: ok, 1 mesh types reloaded\n");
    }
    EXPECT_EQ(user.ask("5", "5 reload"), "done\nnothing changed\n");

    // A new entity file: the map's objects are made again from the reloaded entities.
    user.save(L"gfx/entities/sample_ship.asset", "entity = { name = \"sample_ship_entity\" }\n");
    EXPECT_EQ(user.ask("6", "6 reload"),
              "done\n"
              "reload assets: ok (console: Assets reloaded)\n"
              "entities reloaded: map objects of 3 provinces deleted (3 unit instances), the "
              "game creates them again; 1 envoys and 1 trade goods created again, 1 ambient "
              "objects removed for the game to create again\n");
    // The window shows the reload too.
    EXPECT_TRUE(game.panel_shows(
        {"title Model reload\nopen 1\n", "text 0: Mods watched | Sample mod\n",
         "text 0: Last reload | ", "text 0: reload assets | Assets reloaded\n",
         "text 0: Units, cities, ports and flags on the map are drawn again with the reloaded "
         "entities.\n"}))
        << test::read_file(game.game.trevn() / L"data/trevn-overlay/panel-0.txt");

    // A mesh type whose reload faults in the game's code.
    user.save(L"interface/double_faulting.gfx",
              "objectTypes = {\n\tpdxmesh = {\n\t\tname = \"double_faulting_mesh\"\n\t\tfile = "
              "\"gfx/models/ships/double_faulting.mesh\"\n\t\tscale = 3\n\t}\n}\n");
    EXPECT_EQ(user.ask("7", "7 reload"),
              "faulted\n"
              "pdxmesh interface/double_faulting.gfx: FAULTED; double_faulting_mesh FAULTED\n");
    test::write_file(answered, "");
    game.finish();

    ASSERT_TRUE(game.result.finished) << game.result.output;
    EXPECT_EQ(game.result.exit_code, 0u) << game.result.output;
    const std::string& output = game.result.output;
    for (const char* said : {
             "standin: console: reloadtexture gfx/models/ships/sample_ship_diffuse.dds",
             "standin: mesh type sample_ship_mesh reloads gfx/models/ships/sample_ship.mesh "
             "(scale 1, cull distance 400)",
             "standin: mesh type sample_ship_mesh reloads gfx/models/ships/sample_ship.mesh "
             "(scale 2.25, cull distance 500)",
             "standin: console: reload assets",
             "standin: province graphics 1 cleared (2 unit instances)",
             "standin: province graphics 3: city and port instances removed",
             "standin: envoy 0 created again",
             "standin: trade goods 0 created again",
             "standin: mesh type double_faulting_mesh reloads",
         }) {
        EXPECT_NE(output.find(said), std::string::npos) << said << "\n" << output;
    }
    const std::vector<std::string> entries = test::log_entries(game.game.log());
    const auto has = [&](const std::string& prefix) {
        return std::any_of(entries.begin(), entries.end(),
                           [&](const std::string& entry) { return entry.rfind(prefix, 0) == 0; });
    };
    const std::string log = game.game.log();
    EXPECT_TRUE(has("info  [trevn] trevn-model-reload: 18 symbol(s) verified")) << log;
    EXPECT_TRUE(has("info  [trevn-model-reload] TREVN_MODEL_RELOAD_CONTROL: commands from "))
        << log;
    EXPECT_TRUE(has("info  [trevn-model-reload] on")) << log;
    EXPECT_TRUE(has("info  [trevn-model-reload] watching 1 mods: Sample mod")) << log;
    EXPECT_TRUE(has("info  [trevn-model-reload] reload of 3 steps in ")) << log;
    EXPECT_TRUE(
        has("info  [trevn-model-reload]   mesh gfx/models/ships/sample_ship.mesh: ok, 1 "
            "mesh types reloaded"))
        << log;
    EXPECT_TRUE(has("info  [trevn-model-reload] reload of 1 steps in ")) << log;
    EXPECT_NE(log.find(" s: an exception in the game's code stopped it"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("WARN  [trevn-model-reload]"), std::string::npos) << log;
    // No frame waited for the tool: at most 100 ms of the main thread's processor time, and
    // none as long as the tool held the answer file by the clock, which a wait for it would
    // show.
    const FrameTimes times = frame_times(game.result.output);
    ASSERT_GE(times.longest_us, 0.0) << game.result.output;
    EXPECT_LT(times.most_cpu_us, 100000.0) << "frame " << times.most_cpu_frame;
    EXPECT_LT(times.longest_us, std::chrono::microseconds(kToolHold).count())
        << "frame " << times.longest_frame;
    std::printf("longest frame %.1f ms (frame %d of %d), most processor time %.1f ms\n",
                times.longest_us / 1000, times.longest_frame, times.frames,
                times.most_cpu_us / 1000);
}

// A user folder under a folder whose name holds a blank, while the game has not told its write
// folder (a busy machine: the plugin looks before the game's start sets it): the plugin takes
// the whole folder from the command line, where Windows quotes the option whole, and watches
// the playset's mod.
TEST(ModelReloadInTheGame, AQuotedUserFolderWithABlankIsReadWholeFromTheCommandLine) {
    SampleUser user(L"EU4 tools");
    RunningGame game;
    const std::filesystem::path done = user.temp.path / L"done";
    game.start(L"--frames 10 --script model-reload --no-write-folder --until-file \"" +
                   done.wstring() + L"\" " + user.userdir_argument(),
               {user.control_variable()});
    EXPECT_EQ(user.ask("1", "1"), "changed 0\n");
    const bool found = game.log_shows({"[trevn-model-reload] watching "});
    test::write_file(done, "done");
    game.finish();
    ASSERT_TRUE(found) << game.game.log();
    const std::string log = game.game.log();
    EXPECT_NE(log.find("[trevn-model-reload] watching 1 mods: Sample mod"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("WARN  [trevn-model-reload]"), std::string::npos) << log;
    EXPECT_TRUE(game.result.finished) << game.result.output;
}

TEST(ModelReloadInTheGame, AnIronmanGameIsRefused) {
    SampleUser user;
    RunningGame game;
    // The game runs until the harness has its answer and says so with a file.
    const std::filesystem::path done = user.temp.path / L"done";
    game.start(L"--frames 10 --script model-reload-ironman --until-file \"" + done.wstring() +
                   L"\" " + user.userdir_argument(),
               {user.control_variable()});
    EXPECT_TRUE(game.log_shows({"session 1 started (ironman)",
                                "[trevn-model-reload] TREVN_MODEL_RELOAD_CONTROL: commands from"}))
        << game.game.log();
    EXPECT_EQ(user.ask("1", "1 reload"), "refused not in a single-player, non-ironman game\n");
    test::write_file(done, "done");
    game.finish();
    EXPECT_TRUE(game.result.finished) << game.result.output;
}

}  // namespace
}  // namespace trevn
