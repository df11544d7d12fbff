// A reload over a fixture playset from the first scan to the window: the sample mod's ship
// (its mesh, texture and interface/sample_ships.gfx) saved again; a second mod's new entity
// file, particle texture and cut-short .tga; a .gfx file that the second mod overrides; a
// mod without a name; and an archive mod and an entry not in UTF-8 that cannot be watched.
#include <gtest/gtest.h>

#include <mutex>

#include "changed_files.h"
#include "core/base/text.h"
#include "fake_game.h"
#include "mod_fixture.h"
#include "plugins/common/plugin_texts.h"
#include "reload_plan.h"
#include "reload_report.h"
#include "reload_steps.h"

namespace model_reload {
namespace {

using test::FakeGame;
using test::Playset;
using test::write_file;

// Write times in ticks for files before and after the save. The second is larger by 600000000, so
// a file stamped with it differs from those left at the first.
constexpr std::int64_t kFirstSave = 133000000000000000;
constexpr std::int64_t kSecondSave = 133000000600000000;

// The three file functions over the mods' folders on disk.
ReloadInput input_over_mods(std::vector<Step> steps, std::vector<WatchedMod> mods) {
    ReloadInput input;
    input.steps = std::move(steps);
    input.mods = std::move(mods);
    // The functions below outlive this call, so each captures its own copy of the list. A mod
    // number is an index into it, which means the steps must have been planned over the same mods
    // in the same order.
    const std::vector<WatchedMod> folders = input.mods;
    // Does not check the mod number; the callers compare it with folders.size() first.
    const auto path_of = [folders](std::uint64_t mod, const std::string& path) {
        return folders[mod].folder / trevn::wide_from_utf8(path);
    };
    input.read_file = [folders, path_of](const Step& step, std::string& out) {
        if (step.mod >= folders.size()) return false;
        const std::filesystem::path path = path_of(step.mod, step.text);
        if (!std::filesystem::is_regular_file(path)) return false;
        out = test::read_file(path);
        return true;
    };
    input.read_head = [folders, path_of](std::uint64_t mod, const std::string& path,
                                         std::string& out) {
        // The range check has to come first, as path_of would otherwise index past the end of the
        // list.
        if (mod >= folders.size() || !std::filesystem::is_regular_file(path_of(mod, path))) {
            return false;
        }
        // At most 32 bytes; a shorter file is returned whole, so the 17-byte .tga of the test
        // gives 17.
        out = test::read_file(path_of(mod, path)).substr(0, 32);
        return true;
    };
    // True as soon as one of the mods has the file, whichever mod asked for it.
    input.file_exists = [folders, path_of](const std::string& path) {
        for (std::uint64_t mod = 0; mod < folders.size(); ++mod) {
            if (std::filesystem::is_regular_file(path_of(mod, path))) return true;
        }
        return false;
    };
    return input;
}

// Copied and newly written files would otherwise carry times that vary from run to run. The folder
// must exist, or the iterator throws.
void stamp_all(const std::filesystem::path& folder, std::int64_t ticks) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) test::set_write_time(entry.path(), ticks);
    }
}

TEST(FixturePlayset, ASavedShipReloadsFromTheScanToTheWindow) {
    Playset playset;
    const std::filesystem::path sample_source = trevn::wide_from_utf8(TREVN_SAMPLE_MOD);
    const std::filesystem::path mods = playset.user() / L"mod";
    std::filesystem::create_directories(mods);
    // Works on a copy, so stamping and adding files leaves the sample mod in the source tree as it
    // is.
    std::filesystem::copy(sample_source, mods / L"sample_mod",
                          std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(sample_source.parent_path() / L"sample_mod.mod",
                               mods / L"sample_mod.mod");
    const auto fleet = playset.add_mod("fleet_extras", "Fleet extras");
    write_file(fleet / L"gfx/models/ships/fleet_flag.dds", "DDS fleet");
    write_file(fleet / L"interface/fleet.gfx", "pdxmesh = { name = fleet_mesh }");
    write_file(mods / L"workshop.mod", "name=\"Workshop ships\"\narchive=\"C:/ws/1/ships.zip\"\n");
    write_file(mods / L"unnamed.mod", "path=\"mod/unnamed\"\n");
    std::filesystem::create_directories(mods / L"unnamed");
    // The byte 0xC0 cannot occur in valid UTF-8, which makes the fourth entry the one that is not
    // UTF-8.
    playset.write_enabled({"mod/sample_mod.mod", "mod/fleet_extras.mod", "mod/workshop.mod",
                           "mod/\xC0.mod", "mod\\/unnamed.mod"});
    // Has to run before the first refresh, which records these times as the baseline.
    stamp_all(mods, kFirstSave);

    std::mutex mutex;
    WatchState state;
    std::string log;
    // The log lines are collected here and become the opening part of the golden report.
    const RefreshHost host{[&] { return playset.user(); },
                           [&](TrevnLogLevel level, const std::string& line) {
                               log += (level == TREVN_LOG_WARNING ? "warning " : "info ") + line +
                                      "\n";
                           }};
    // The first scan only takes the baseline, so nothing may count as changed yet, although every
    // file is new to the state.
    refresh(mutex, state, host);
    ASSERT_TRUE(state.changed.empty());

    // The modder saves the ship's files and adds an entity file.
    const auto ship = mods / L"sample_mod";
    for (const wchar_t* file :
         {L"gfx/models/ships/sample_ship.mesh", L"gfx/models/ships/sample_ship_diffuse.dds",
          L"interface/sample_ships.gfx"}) {
        // Only the write time moves; the bytes stay those of the copied sample.
        test::set_write_time(ship / file, kSecondSave);
    }
    write_file(fleet / L"gfx/entities/sample_ship_entity.asset", "entity = { name = x }");
    // A .tga cut short, a particle texture, and a .gfx file a later mod overrides.
    write_file(fleet / L"gfx/models/ships/fleet_sail.tga", std::string(17, '\0'));
    write_file(fleet / L"gfx/particles/wake.dds", "DDS wake");
    // Differs from the second mod's interface/fleet.gfx only in letter case, so the two must be
    // matched regardless of case for the override to be noticed. Both define fleet_mesh.
    write_file(ship / L"interface/Fleet.GFX", "pdxmesh = { name = fleet_mesh scale = 9 }");
    // Uses the same state as the first refresh, so the files are compared with the baseline taken
    // there.
    refresh(mutex, state, host);

    WindowState window;
    window.session = SessionState::single_player;
    window.scan_finished = state.baseline_taken;
    window.mod_names = state.mod_names;
    window.unwatched_mods = state.note_count;
    window.changed = state.changed;
    // These rows are built before the steps run, while the window still lists the changed files
    // and has no result.
    std::string rows = "== before\n" + test::rows_text(build_rows(window, 0));

    FakeGame game;
    // Two loaded mesh types, of which the report below expects exactly one to be updated by the
    // sample mod's .gfx file.
    game.types = {test::mesh_type(0x1000, "sample_ship_mesh", "gfx/models/ships/sample_ship.mesh"),
                  test::mesh_type(0x2000, "other_ship_mesh", "gfx/models/ships/other.mesh")};
    // The plan and the file functions both come from the state of the last refresh, which keeps
    // the mod numbers in the steps in line with the folders they index.
    const ReloadResult result = run_steps(
        game, input_over_mods(plan_reload(state.changed, state.current), state.watched.mods));

    std::string report = log;
    for (const std::string& line : report_lines(result)) report += line + "\n";
    test::expect_golden("fixture_report.txt", report);
    // Repeats the central line of the report in code, so it is required whatever the golden file
    // contains.
    EXPECT_NE(report.find("pdxmesh interface/sample_ships.gfx: ok, 1 updated, 0 unchanged\n"),
              std::string::npos)
        << report;

    // Puts the window by hand into its state after a reload: a result and no changed files. The
    // fixed time keeps the golden text the same on each run.
    window.has_result = true;
    window.result = result;
    window.last_reload_time = "21:17:05";
    window.changed.clear();
    // The same window in three languages is appended to the rows from before the reload, so one
    // golden file covers both states.
    for (const char* language : {"en", "pl", "ja"}) {
        rows += "== after, " + std::string(language) + "\n" +
                test::rows_text(build_rows(window, trevn::i18n::language_index(language)));
    }
    test::expect_golden("fixture_window.txt", rows);
}

}  // namespace
}  // namespace model_reload
