// Modes of rule files in the registry, from a temporary user folder: registration at ready
// with its log lines and refusals, colours and tooltips over a world table of the tests' own,
// and files read again at the month only when their stamps changed. The reader reads on the
// test's thread, except where its worker is the point.
#include "file_modes.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "core/base/unique_handle.h"
#include "map_state.h"
#include "modes_service.h"
#include "plugins/common/tests/fake_tables.h"
#include "plugins/common/tests/plugin_host.h"
#include "plugins/trevn-game/tests/allocation_hook.h"
#include "plugins/trevn-log-throttle/tests/playset_fixture.h"

namespace trevn_map {
namespace {

using log_throttle::testing::TempTree;
using trevn::kit::testing::FakeGameTable;
using trevn::kit::testing::FakeWorldTable;
using trevn::kit::testing::PluginHost;

const std::string kReligions =
    "religions = {\n label = Religions tab = 2\n"
    " rule = { religion = orthodox color = { 200 160 40 } label = Orthodox }\n"
    " rule = { value = development scale = { 0 10 } color = { 0 0 0 } high_color = { 255 255 "
    "255 } label = Development }\n}\n";

int32_t g_development = 25500;

// A plugin's mode on tab 1.
TrevnMapModeInfo plugin_mode(const char* id) {
    TrevnMapModeInfo info{};
    info.size = sizeof info;
    info.tab = 1;
    info.id = id;
    info.label = "M";
    return info;
}

class FileModesTest : public ::testing::Test {
protected:
    PluginHost host;
    FakeGameTable game;
    FakeWorldTable world;
    TempTree tree;
    std::string user_dir;

    void SetUp() override {
        renew();
        user_dir = trevn::utf8_from_wide(tree.path());
        game.user_dir = user_dir.c_str();
        tree.write("dlc_load.json", "{\"enabled_mods\":[\"mod/sample.mod\"]}");
        tree.write("mod/sample.mod", "name=\"Sample\"\npath=\"mod/sample\"\n");
        write_rules("religions.txt", kReligions);
        write_rules("broken.txt", "broken = {\n label = B tab = 5\n}\n");
        world.table.province_count = [] { return 4u; };
        world.table.province = [](int32_t id, TrevnGameProvince* out) {
            *out = TrevnGameProvince{};
            out->size = 48;
            out->base_tax = id == 3 ? g_development : 5000;
            return TrevnResult{TREVN_OK};
        };
        world.table.province_key = [](int32_t id, uint32_t, char* buffer, uint32_t room,
                                      uint32_t* length) {
            const char* key = id == 1 ? "orthodox" : "catholic";
            *length = static_cast<uint32_t>(std::strlen(key));
            std::memcpy(buffer, key, std::min(room, *length));
            return TrevnResult{TREVN_OK};
        };
        world.table.modifier_id = [](const char*, int32_t*) {
            return TrevnResult{TREVN_ERROR_NOT_FOUND};
        };
    }
    static void renew() {
        renew_map_state();
        map_state().file_modes.reader.on_caller_thread = true;
    }
    // The month while a file mode is shown, and the frame that takes what the files brought.
    static void month_and_frame() {
        refresh_shown_file_mode();
        take_file_reading();
    }
    void write_rules(const std::string& name, const std::string& text) {
        tree.write("mod/sample/trevn/map_modes/" + name, text);
    }
    std::vector<std::string> lines_with(const std::string& part) const {
        std::vector<std::string> found;
        for (const std::string& line : host.lines())
            if (line.find(part) != std::string::npos) found.push_back(line);
        return found;
    }
    FileMode& first_mode() { return *map_state().file_modes.list.at(0); }
    void start_session() {
        MapState& state = map_state();
        state.world = &world.table;
        state.province_count.store(4);
        state.in_session.store(true);
    }
};

TEST_F(FileModesTest, RegistersTheModesOfTheFilesAtReady) {
    register_file_modes(&game.table);
    EXPECT_EQ(host.lines(),
              (std::vector<std::string>{
                  "WARN  map mode file Sample/trevn/map_modes/broken.txt:2: tab is 1, 2, 3 or 4",
                  "info  mode trevn-map.religions from Sample/trevn/map_modes/religions.txt "
                  "borrows map mode 80 (tab 2, 2 rules)"}));
    ASSERT_EQ(map_state().file_modes.list.size(), 1u);
    const ModeRecord& record = *first_mode().record;
    EXPECT_EQ(record.id, "trevn-map.religions");
    EXPECT_EQ(record.label, "Religions");
    const LegendCopy legend = record.legend_entries();
    ASSERT_EQ(legend.entries.size(), 3u);
    EXPECT_EQ(legend.entries[0].label, "Orthodox");
    EXPECT_EQ(legend.entries[2].label, "Development 10");
    EXPECT_EQ(legend.entries[2].colour, 0xFFFFFFu);
    // The first ready alone reads them.
    register_file_modes(&game.table);
    EXPECT_EQ(map_state().file_modes.list.size(), 1u);
}

// On the worker: a reading that outlasts ready's wait registers its modes in a later frame,
// and a month's check brings edited rules to the frame after it, never read on this thread.
TEST_F(FileModesTest, TheWorkerReadsAndTheFrameTakesItsReading) {
    FileModes& file_modes = map_state().file_modes;
    file_modes.reader.on_caller_thread = false;
    file_modes.ready_wait = std::chrono::milliseconds(0);
    const auto frames_until = [](const auto& done) {
        const DWORD deadline = GetTickCount() + 60000;
        while (!done() && GetTickCount() < deadline) {
            take_file_reading();
            Sleep(1);
        }
        return done();
    };
    register_file_modes(&game.table);
    ASSERT_TRUE(frames_until([&] { return file_modes.registered; }));
    ASSERT_EQ(file_modes.list.size(), 1u);
    EXPECT_EQ(first_mode().record->id, "trevn-map.religions");
    EXPECT_EQ(lines_with("borrows").size(), 1u);

    start_session();
    map_state().shown.store(first_mode().record);
    write_rules("religions.txt",
                "religions = { label = Religions tab = 2 rule = { always = yes color = { 1 2 3 } "
                "label = All } }\n");
    refresh_shown_file_mode();
    ASSERT_TRUE(frames_until([&] {
        const auto colours = first_mode().record->colours();
        return colours != nullptr && colours->values[2] == 0x010203u;
    }));
    EXPECT_EQ(lines_with("map mode files changed"),
              std::vector<std::string>{
                  "info  map mode files changed: the rules of 1 mode(s) read again"});
}

// A month's check asked while the one before is still out (a slow worker) is not lost: it runs
// once that one is taken, so that a file edited in between is read.
TEST_F(FileModesTest, ACheckAskedWhileTheLastIsOutRunsAfterIt) {
    register_file_modes(&game.table);
    ASSERT_EQ(map_state().file_modes.list.size(), 1u);
    start_session();
    map_state().shown.store(first_mode().record);
    refresh_shown_file_mode();  // shown: coloured, and a check asked, not yet taken
    write_rules("religions.txt",
                "religions = { label = Religions tab = 2 rule = { always = yes color = { 1 2 3 } "
                "label = All } }\n");
    refresh_shown_file_mode();  // the month
    take_file_reading();        // the first check: nothing had changed
    take_file_reading();
    const auto colours = first_mode().record->colours();
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(colours->values[2], 0x010203u);
    EXPECT_EQ(lines_with("map mode files changed").size(), 1u);
}

// Without the game's answer (no table, an older one, an empty or missing answer) the user
// folder is -userdir= of the command line, read whole where Windows quotes the option for its
// blank; an empty one reads none.
TEST_F(FileModesTest, WithoutTheGamesAnswerTheCommandLineNamesTheUserFolder) {
    const std::string under = "EU4 tools";
    std::filesystem::create_directories(tree.path(under));
    std::filesystem::copy(tree.path("dlc_load.json"), tree.path(under + "/dlc_load.json"));
    std::filesystem::copy(tree.path("mod"), tree.path(under + "/mod"),
                          std::filesystem::copy_options::recursive);
    const std::wstring line = L"eu4.exe \"-userdir=" + tree.path(under) + L"\" -debug";
    const auto check = [&](const TrevnGameApi* table) {
        renew();
        register_file_modes(table, line);
        EXPECT_EQ(map_state().file_modes.user_folder, tree.path(under));
        EXPECT_EQ(map_state().file_modes.list.size(), 1u);
    };
    check(nullptr);
    game.table.size = 104;
    check(&game.table);
    game.table.size = sizeof game.table;
    game.user_dir = "";
    check(&game.table);
    game.user_dir = nullptr;
    check(&game.table);

    renew();
    host.clear_records();
    register_file_modes(nullptr, L"eu4.exe -userdir= -debug");
    EXPECT_EQ(host.lines(), std::vector<std::string>{"info  map modes from files: the game's user "
                                                     "folder is not known: none read"});
    EXPECT_TRUE(map_state().file_modes.list.empty());
}

TEST_F(FileModesTest, RefusedModesAreLoggedWithTheirFileAndLine) {
    write_rules("rivers.txt",
                "\nrivers = { label = R rule = { always = yes color = { 1 1 1 } "
                "label = A } }\n");
    ASSERT_EQ(map_state().registry.register_mode(plugin_mode("trevn-map.rivers"), false).result,
              TREVN_OK);
    register_file_modes(&game.table);
    EXPECT_EQ(lines_with("not registered"),
              std::vector<std::string>{"WARN  Sample/trevn/map_modes/rivers.txt:2: "
                                       "trevn-map.rivers is not registered: the id is already "
                                       "registered"});
    // Thirteen plugin modes leave no number.
    renew();
    host.clear_records();
    for (int i = 0; i < 13; ++i) {
        const std::string id = "plugin.m" + std::to_string(i);
        ASSERT_EQ(map_state().registry.register_mode(plugin_mode(id.c_str()), false).result,
                  TREVN_OK);
    }
    register_file_modes(&game.table);
    EXPECT_EQ(lines_with("not registered").size(), 2u);
    EXPECT_EQ(lines_with("not registered").back(),
              "WARN  Sample/trevn/map_modes/rivers.txt:2: trevn-map.rivers is not registered: "
              "all 13 numbers of the pool are lent");
    EXPECT_TRUE(map_state().file_modes.list.empty());
}

TEST_F(FileModesTest, ColoursAndTooltips) {
    register_file_modes(&game.table);
    FileMode& mode = first_mode();
    char buffer[64] = {};
    EXPECT_EQ(file_mode_tooltip(&mode, nullptr, 1, buffer, sizeof buffer), 0u);  // not coloured
    start_session();
    colour_file_mode(mode);
    const auto colours = mode.record->colours();
    ASSERT_NE(colours, nullptr);
    // 1: orthodox; 2: development 5 of 0..10; 3: development 25.5, above the scale.
    EXPECT_EQ(colours->values,
              (std::vector<uint32_t>{kUnpainted, 0xC8A028u, 0x808080u, 0xFFFFFFu}));
    EXPECT_EQ(file_mode_tooltip(&mode, nullptr, 3, buffer, sizeof buffer), 30u);
    EXPECT_STREQ(buffer, "Development (development 25.5)");
    char small[6] = {};
    EXPECT_EQ(file_mode_tooltip(&mode, nullptr, 1, small, sizeof small), 5u);
    EXPECT_STREQ(small, "Ortho");
    EXPECT_EQ(file_mode_tooltip(&mode, nullptr, 1, small, 0), 0u);
    // Without the world service nothing is coloured.
    map_state().world = nullptr;
    const uint64_t version = mode.record->colour_version();
    colour_file_mode(mode);
    EXPECT_EQ(mode.record->colour_version(), version);
}

TEST_F(FileModesTest, UnknownModifiersAreWarnedOncePerReading) {
    write_rules("religions.txt",
                "religions = { label = R rule = { modifier = gone color = { 1 1 1 } label = "
                "G } }\n");
    register_file_modes(&game.table);
    start_session();
    colour_file_mode(first_mode());
    colour_file_mode(first_mode());
    EXPECT_EQ(lines_with("no modifier"),
              std::vector<std::string>{"WARN  Sample/trevn/map_modes/religions.txt: the game "
                                       "has no modifier gone; its rule never passes"});
}

// An allocation that fails anywhere in the registration of the first reading's modes (a
// legend, a record, a log line): every mode the registry holds is a listed file mode that
// knows its record and has its legend, every listed mode is registered, and the failure is
// warned. A record whose file mode were gone would hand the game's threads freed memory.
TEST_F(FileModesTest, AnAllocationFailingDuringRegistrationLeavesNoModeHalfMade) {
    write_rules("seas.txt",
                "seas = {\n label = Seas tab = 3\n rule = { always = yes color = { 1 2 3 } "
                "label = Water }\n}\n");
    for (uint64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        renew();
        std::vector<files::FileStamp> stamps;
        Reading reading = first_reading(trevn::wide_from_utf8(user_dir), stamps);
        ASSERT_EQ(reading.modes.size(), 2u);
        host.clear_records();
        trevn_game::testing::fail_allocation(nth);
        register_read_modes(std::move(reading.modes));
        const bool failed = trevn_game::testing::allocation_failed();

        const MapState& state = map_state();
        const std::vector<std::unique_ptr<FileMode>>& list = state.file_modes.list;
        for (ModeRecord* record : state.registry.records()) {
            bool listed = false;
            for (const auto& mode : list) listed = listed || mode.get() == record->user;
            ASSERT_TRUE(listed) << record->id << " is registered without its file mode";
        }
        for (const auto& mode : list) {
            ASSERT_NE(mode->record, nullptr) << mode->mode.name << " is listed unregistered";
            EXPECT_EQ(mode->record->user, mode.get());
            EXPECT_EQ(mode->record->legend_entries().entries.size(), legend_of(mode->mode).size());
        }
        if (!failed) {
            EXPECT_EQ(list.size(), 2u);
            break;
        }
        // A log line that could not be formatted says so and stops nothing; any other failure
        // stops the registration and is warned.
        if (lines_with("(a log line could not be formatted)").empty()) {
            EXPECT_EQ(
                lines_with("WARN  map modes from files: out of memory while reading them").size(),
                1u);
        }
    }
}

TEST_F(FileModesTest, EditedFilesAreReadAgainAtTheMonth) {
    register_file_modes(&game.table);
    start_session();
    map_state().shown.store(first_mode().record);
    host.clear_records();
    // Unchanged stamps: nothing read, nothing logged.
    month_and_frame();
    EXPECT_TRUE(host.lines().empty());
    // The same bytes with a new write time are read again.
    const std::wstring path = tree.path("mod/sample/trevn/map_modes/religions.txt");
    {
        const trevn::UniqueHandle file(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                                   OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(file);
        FILETIME time{};
        ASSERT_TRUE(GetFileTime(file.get(), nullptr, nullptr, &time));
        time.dwHighDateTime += 1;
        ASSERT_TRUE(SetFileTime(file.get(), nullptr, nullptr, &time));
    }
    month_and_frame();
    EXPECT_EQ(lines_with("changed"),
              std::vector<std::string>{
                  "info  map mode files changed: the rules of 1 mode(s) read again"});
    // A new colour, a new label, a new mode and the old one gone from its file.
    host.clear_records();
    write_rules("religions.txt",
                "religions = { label = Faiths legend = no rule = { always = yes color = { 1 2 3 "
                "} label = All } }\nextra = { label = E rule = { always = yes color = { 1 1 1 } "
                "label = E } }\n");
    write_rules("broken.txt", "");
    month_and_frame();
    EXPECT_EQ(host.lines(),
              (std::vector<std::string>{
                  "info  map mode files changed: the rules of 1 mode(s) read again",
                  "WARN  map mode files: religions's label, description, tab or sprite changed; "
                  "the game shows the new ones after a restart",
                  "WARN  map mode files: extra is new; it shows after a restart"}));
    EXPECT_EQ(first_mode().mode.label, "Religions");  // as registered
    EXPECT_EQ(first_mode().record->colours()->values[2], 0x010203u);
    EXPECT_TRUE(first_mode().record->legend_entries().entries.empty());
    host.clear_records();
    write_rules("religions.txt",
                "other = { label = O rule = { always = yes color = { 1 1 1 } "
                "label = O } }\n");
    month_and_frame();
    EXPECT_EQ(lines_with("no longer"),
              std::vector<std::string>{"WARN  map mode files: religions is no longer read (gone, "
                                       "or a fault above); it keeps its rules until a restart"});
    EXPECT_EQ(first_mode().record->colours()->values[2], 0x010203u);  // its old rules
}

}  // namespace
}  // namespace trevn_map
