/*
 * Runs reload steps against a fake game and files held in memory, then checks both what is
 * reported and what the game was asked to do. Files turns its map into the callbacks of a
 * ReloadInput, and run_steps takes the steps in order and returns one result for each. FakeGame
 * logs its calls as text, so comparing the log proves the order of the calls and that a refused
 * step never reached the game. Setting fault_at makes the call at that position, counted from 0,
 * fault. Expected statuses are often plain numbers: 0 is a good step, 7 the one that faulted and 8
 * a step not run after it.
 */
#include "reload_steps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <optional>

#include "fake_game.h"
#include "mod_fixture.h"

namespace model_reload {
namespace {

using test::FakeGame;
using test::mesh_type;

// An input over files held in memory: (mod, path) to bytes; paths in `game_files` exist in
// the game's folder only.
struct Files {
    // Looked up by exact spelling, so a step must write its path as the key does, even where the
    // game's own paths are matched ignoring case.
    std::map<std::pair<std::uint64_t, std::string>, std::string> bytes;
    std::vector<std::string> game_files;

    // The callbacks keep a pointer to this object, so it must outlive the input. They look at the
    // map when called, which means files added after this call are still found.
    ReloadInput input(std::vector<Step> steps) const {
        ReloadInput in;
        in.steps = std::move(steps);
        in.read_file = [this](const Step& step, std::string& out) {
            const auto found = bytes.find({step.mod, step.text});
            // A missing file is a failed read; an empty one is a good read of no bytes. Tests rely
            // on the difference.
            if (found == bytes.end()) return false;
            out = found->second;
            return true;
        };
        in.read_head = [this](std::uint64_t mod, const std::string& path, std::string& out) {
            const auto found = bytes.find({mod, path});
            if (found == bytes.end()) return false;
            // At most 32 bytes are handed out, and a shorter file gives all it has. That is enough
            // for the longest check here, the 18 bytes of a .tga.
            out = found->second.substr(0, 32);
            return true;
        };
        // The mod is ignored: a path counts as present if any mod or the game's folder has it.
        in.file_exists = [this](const std::string& path) {
            for (const auto& [key, data] : bytes) {
                if (key.second == path) return true;
            }
            for (const std::string& file : game_files) {
                if (file == path) return true;
            }
            return false;
        };
        return in;
    }
};

// One status per step, in the order of the steps, so a whole run compares against a short list.
std::vector<std::int32_t> statuses(const ReloadResult& result) {
    std::vector<std::int32_t> out;
    for (const StepResult& step : result.results) out.push_back(step.status);
    return out;
}

TEST(FileFitsFormat, TheHeadMustFitTheName) {
    struct Case {
        const char* name;
        std::string head;
        bool fits;
    };
    // The ending of the name is matched ignoring case, but the opening bytes are not: A.MESH
    // passes with "@@b@", while walk.anim fails with "@@B@". A .tga is judged by length alone, 17
    // bytes being too few and 18 enough. A name with another ending, or with no dot as in "mesh",
    // passes with any content, even none.
    const Case cases[] = {
        {"a.mesh", "@@b@rest", true},
        {"A.MESH", "@@b@", true},
        {"a.mesh", "@@b", false},
        {"a.mesh", "", false},
        {"walk.anim", "@@B@", false},
        {"a.dds", "DDS \x7C", true},
        {"a.DDS", "dds \x7C", false},
        {".dds", "DDS ", true},
        {"a.tga", std::string(17, '\0'), false},
        {"a.tga", std::string(18, '\0'), true},
        {"a.txt", "", true},
        {"mesh", "", true},
    };
    for (const Case& c : cases) EXPECT_EQ(file_fits_format(c.name, c.head), c.fits) << c.name;
}

TEST(TextureArgument, TheFolderIsSpelledAsAMeshTypeSpellsIt) {
    // Two types share the folder in different spellings, and the first of them decides. The file
    // name keeps the spelling of the step: Ship_Diffuse.dds is not changed. The type without a
    // folder has no spelling to offer.
    const std::vector<MeshType> types = {mesh_type(1, "flat", "flat.mesh"),
                                         mesh_type(2, "ship", "GFX/Models/Ships/ship.mesh"),
                                         mesh_type(3, "other", "gfx/models/ships/other.mesh")};
    EXPECT_EQ(texture_argument("gfx/models/ships/Ship_Diffuse.dds", types),
              "GFX/Models/Ships/Ship_Diffuse.dds");
    // No type uses this folder, so the path comes back as it was given. The same holds for a path
    // without a folder and for an empty list of types.
    EXPECT_EQ(texture_argument("gfx/models/boats/b.dds", types), "gfx/models/boats/b.dds");
    EXPECT_EQ(texture_argument("loose.dds", types), "loose.dds");
    EXPECT_EQ(texture_argument("gfx/models/ships/a.dds", {}), "gfx/models/ships/a.dds");
}

TEST(RunSteps, AFaultStopsTheRunAndNoMapObjectsAreCleared) {
    Files files;
    files.bytes[{0, "gfx/models/a.dds"}] = "DDS ";
    FakeGame game;
    // Position 0 is the console call of the texture step, the first call of the run.
    game.fault_at = 0;
    const ReloadInput input =
        files.input({{0, "gfx/models/a.dds", 0, {}}, {2, "", 0, {}}, {4, "", 0, {}}});
    const ReloadResult result = run_steps(game, input);
    EXPECT_EQ(statuses(result), (std::vector<std::int32_t>{7, 8, 8}));
    EXPECT_TRUE(result.faulted);
    EXPECT_FALSE(result.map_objects_recreated);
    // The assets step never ran, so no old entities are left to mention.
    EXPECT_FALSE(result.old_entities_note);
    EXPECT_EQ(game.calls, std::vector<std::string>{"console reloadtexture gfx/models/a.dds"});
}

TEST(RunSteps, ConsoleStepsReportTheConsolesAnswer) {
    struct Case {
        ConsoleAnswer answer;
        std::int32_t status;
    };
    // The fields are whether the console was reached, whether it accepted the command, whether the
    // call faulted, and its text. The last case has the first two true and still ends as a fault,
    // so a fault outweighs success.
    const Case cases[] = {
        {{true, true, false, ""}, kStepOk},
        {{true, false, false, "Unknown texture"}, kStepFailed},
        {{false, false, false, ""}, kStepNoConsole},
        {{true, true, true, "partial"}, kStepFaulted},
    };
    for (const Case& c : cases) {
        FakeGame game;
        game.console = c.answer;
        // The callbacks are left empty, as a list step without files has nothing to read or look
        // for.
        const ReloadResult result =
            run_steps(game, ReloadInput{{{3, "", 0, {}}}, {}, {}, {}, {}, {}});
        ASSERT_EQ(result.results.size(), 1u);
        EXPECT_EQ(result.results[0].status, c.status) << c.answer.text;
        EXPECT_EQ(result.results[0].console_answer, c.answer.text);
        EXPECT_EQ(game.calls, std::vector<std::string>{"console reload particle"});
    }
}

TEST(RunSteps, AnUnusableFileStopsOnlyItsStepBeforeTheGameSeesIt) {
    Files files;
    // The pair sits on the limit for a .tga: 17 bytes are refused and 18 pass.
    files.bytes[{0, "gfx/models/short.tga"}] = std::string(17, 'x');
    files.bytes[{0, "gfx/models/ok.tga"}] = std::string(18, 'x');
    files.bytes[{0, "gfx/models/a.anim"}] = "@@b@";
    files.bytes[{1, "gfx/models/b.anim"}] = "";
    FakeGame game;
    const ReloadResult result = run_steps(
        game, files.input({{0, "gfx/models/short.tga", 0, {}},
                           {0, "gfx/models/ok.tga", 0, {}},
                           {0, "gfx/models/missing.dds", 0, {}},
                           {2, "", 0, {{0, "gfx/models/a.anim"}, {1, "gfx/models/b.anim"}}}}));
    // A refused file does not end the run, since ok.tga still goes through after short.tga. For a
    // list step one bad file is enough: a.anim is fine, but b.anim is empty, so the whole step is
    // stopped and names b.anim.
    EXPECT_EQ(statuses(result), (std::vector<std::int32_t>{6, 0, 6, 6}));
    EXPECT_EQ(result.results[0].unusable_file, "gfx/models/short.tga");
    EXPECT_EQ(result.results[2].unusable_file, "gfx/models/missing.dds");
    EXPECT_EQ(result.results[3].unusable_file, "gfx/models/b.anim");
    EXPECT_EQ(game.calls, std::vector<std::string>{"console reloadtexture gfx/models/ok.tga"});
}

TEST(RunSteps, AMeshStepReloadsEveryTypeOfTheFileIgnoringCase) {
    Files files;
    files.bytes[{0, "GFX/models/Ship.MESH"}] = "@@b@";
    files.bytes[{0, "gfx/models/unused.mesh"}] = "@@b@";
    FakeGame game;
    // Types 1 and 3 name the step's file in other cases, so one step reloads both and counts 2. No
    // type names unused.mesh, which gives status 4.
    game.types = {mesh_type(1, "a", "gfx/models/ship.mesh"), mesh_type(2, "b", "gfx/models/x.mesh"),
                  mesh_type(3, "c", "gfx/MODELS/ship.mesh")};
    ReloadResult result = run_steps(game, files.input({{1, "GFX/models/Ship.MESH", 0, {}},
                                                       {1, "gfx/models/unused.mesh", 0, {}}}));
    EXPECT_EQ(statuses(result), (std::vector<std::int32_t>{0, 4}));
    EXPECT_EQ(result.results[0].count, 2);
    EXPECT_EQ(game.calls, (std::vector<std::string>{"reload_mesh_type 1", "reload_mesh_type 3"}));
    // The texture and mesh steps that open a plan share one walk of the table; a .gfx step,
    // which may change the types, walks it again.
    files.bytes[{0, "gfx/models/a.dds"}] = "DDS ";
    files.bytes[{0, "interface/b.gfx"}] = "pdxmesh = { name = a }";
    // The run above walked the table as well, so the counter starts again from zero.
    game.walks = 0;
    run_steps(game, files.input({{0, "gfx/models/a.dds", 0, {}},
                                 {0, "gfx/models/a.dds", 0, {}},
                                 {1, "GFX/models/Ship.MESH", 0, {}},
                                 {1, "gfx/models/unused.mesh", 0, {}},
                                 {5, "interface/b.gfx", 0, {}}}));
    EXPECT_EQ(game.walks, 2);

    // An unreadable table stops mesh and .gfx steps; a texture step runs with what it has.
    files.bytes[{0, "interface/a.gfx"}] = "pdxmesh = { name = a }";
    files.bytes[{0, "gfx/models/ships/t.dds"}] = "DDS ";
    game.table_readable = false;
    game.calls.clear();
    result = run_steps(game, files.input({{0, "gfx/models/ships/t.dds", 0, {}},
                                          {1, "GFX/models/Ship.MESH", 0, {}},
                                          {5, "interface/a.gfx", 0, {}}}));
    // Status 3 means there were no mesh types to work with. The texture still goes to the console,
    // with the path spelled as in its step.
    EXPECT_EQ(statuses(result), (std::vector<std::int32_t>{0, 3, 3}));
    EXPECT_EQ(game.calls, std::vector<std::string>{"console reloadtexture gfx/models/ships/t.dds"});

    // A fault while reloading a type.
    game.table_readable = true;
    // The log is emptied so that position 1 is the second reload of this run. Type 1 is reloaded
    // and counted, then type 3 faults, which leaves a count of 1 on a faulted step.
    game.calls.clear();
    game.fault_at = 1;
    result = run_steps(game, files.input({{1, "GFX/models/Ship.MESH", 0, {}}}));
    EXPECT_EQ(statuses(result), std::vector<std::int32_t>{7});
    EXPECT_EQ(result.results[0].count, 1);
}

TEST(RunSteps, AGfxStepWritesOnlyWhatChangedInOrderAndReloadsTheType) {
    Files files;
    // Nine entries, of which the two named "twice" act as one: the later scale of 6 wins and 5 is
    // never written. Of the eight left, two are updated, one is unchanged and five are problems.
    // An entry with a problem is left alone entirely: lost_file and more_anims both ask for scale
    // 3, yet no set_scale call is made for them.
    files.bytes[{0, "interface/ships.gfx"}] = R"(
        pdxmesh = { name = ship file = "gfx/models/new.mesh" scale = 2 cull_distance = 100
                    animation = { id = "idle" type = "ship_idle_2" }
                    animation = { id = "é" type = "same" } }
        pdxmesh = { name = same_values file = "gfx/models/same.mesh" }
        pdxmesh = { name = twice scale = 5 }
        pdxmesh = { name = twice scale = 6 meshsettings = { } }
        pdxmesh = { name = new_type }
        pdxmesh = { name = lost_file file = "gfx/models/nowhere.mesh" scale = 3 }
        pdxmesh = { name = more_anims animation = { id = idle type = x } scale = 3 }
        pdxmesh = { scale = 3 }
        pdxmesh = { name = broken scale = wide })";
    // This file exists in the game's folder and in no mod, which is enough for a mesh to be found.
    files.game_files = {"gfx/models/new.mesh"};
    FakeGame game;
    // The game holds the cull distance squared. The entry's 100 is therefore compared as 10000
    // against 430 * 430, and 10000 is what gets written.
    game.types = {mesh_type(10, "ship", "gfx/models/old.mesh", 1.0f, 430.0f * 430.0f,
                            {{"idle", "ship_idle"}, {"\xC3\xA9", "same"}}),
                  mesh_type(11, "same_values", "gfx/models/same.mesh"),
                  mesh_type(12, "twice", "t.mesh"),
                  mesh_type(13, "lost_file", "gfx/models/lost.mesh"),
                  mesh_type(14, "more_anims", "m.mesh"),
                  mesh_type(15, "broken", "b.mesh")};
    const ReloadResult result = run_steps(game, files.input({{5, "interface/ships.gfx", 0, {}}}));
    ASSERT_EQ(result.results.size(), 1u);
    const StepResult& step = result.results[0];
    EXPECT_EQ(step.status, kStepOk);
    EXPECT_EQ(step.count, 2);
    EXPECT_EQ(step.unchanged, 1);
    // Problems come in the order of the file. An entry without a name is listed under an empty
    // one, and more_anims is there because it brings an animation that its type does not have.
    const std::vector<MeshProblem> problems = {{"new_type", kNotInGame},
                                               {"lost_file", kFileNotFound},
                                               {"more_anims", kAnimationsChanged},
                                               {"", kValueUnreadable},
                                               {"broken", kValueUnreadable}};
    EXPECT_EQ(step.problems, problems);
    EXPECT_EQ(step.keys_not_reloaded, std::vector<std::string>{"meshsettings"});
    // The values of a type are written before its reload, so the reload works from the new ones.
    // Only animation 0 is written, since the second one already has the same type. Its id is not
    // plain ASCII, so finding it also depends on how the id is hashed.
    const std::vector<std::string> calls = {"set_scale 10 2",
                                            "set_cull_distance 10 10000",
                                            "set_file 10 gfx/models/new.mesh",
                                            "set_animation_file 10 0 ship_idle_2",
                                            "reload_mesh_type 10",
                                            "set_scale 12 6",
                                            "reload_mesh_type 12"};
    EXPECT_EQ(game.calls, calls);
}

TEST(RunSteps, AFaultWhileUpdatingAnEntryEndsTheGfxStep) {
    Files files;
    files.bytes[{0, "interface/a.gfx"}] =
        "pdxmesh = { name = one scale = 2 } pdxmesh = { name = two scale = 2 }";
    FakeGame game;
    game.types = {mesh_type(1, "one", "one.mesh"), mesh_type(2, "two", "two.mesh")};
    game.fault_at = 1;  // the reload of "one"
    const ReloadResult result =
        run_steps(game, files.input({{5, "interface/a.gfx", 0, {}}, {4, "", 0, {}}}));
    EXPECT_EQ(statuses(result), (std::vector<std::int32_t>{7, 8}));
    EXPECT_EQ(result.results[0].problems, (std::vector<MeshProblem>{{"one", kUpdateFaulted}}));
    // The update of "two" is never started, and the assets step after it is not run either.
    EXPECT_EQ(game.calls, (std::vector<std::string>{"set_scale 1 2", "reload_mesh_type 1"}));
}

TEST(RunSteps, UnreadableOrBrokenGfxFilesAndFilesWithoutEntries) {
    Files files;
    // The closing brace is missing, which gives the same status 5 as a file that can't be read.
    files.bytes[{0, "interface/broken.gfx"}] = "pdxmesh = { name = a";
    files.bytes[{0, "interface/empty.gfx"}] = "spriteTypes = { }";
    FakeGame game;
    game.table_readable = false;  // never asked for a file without entries
    const ReloadResult result = run_steps(game, files.input({{5, "interface/broken.gfx", 0, {}},
                                                             {5, "interface/missing.gfx", 0, {}},
                                                             {5, "interface/empty.gfx", 0, {}}}));
    EXPECT_EQ(statuses(result), (std::vector<std::int32_t>{5, 5, 0}));
    EXPECT_EQ(result.results[2].count, 0);
    EXPECT_EQ(result.results[2].unchanged, 0);
}

// The .gfx steps of a reload cost the game's frame a bounded time: a file over the byte
// budget is not read, one at the entry budget is applied within a frame, and a file after it,
// with no entries left in the budget, is not applied.
TEST(RunSteps, GfxFilesBeyondTheCapsAreNotReloaded) {
    Files files;
    // The closing brace is left off so that both files below can be built from this text, one as
    // it is and one with an entry added.
    std::string at_cap = "objectTypes = {\n";
    for (std::size_t i = 0; i < kMaxGfxEntries; ++i) {
        at_cap += "\tpdxmesh = { name = \"ship_" + std::to_string(i) +
                  "\" file = \"gfx/models/ships/ship_" + std::to_string(i) + ".mesh\" }\n";
    }
    files.bytes[{0, "interface/at_cap.gfx"}] = at_cap + "}\n";
    files.bytes[{0, "interface/over_cap.gfx"}] =
        at_cap + "\tpdxmesh = { name = \"one_more\" }\n}\n";
    FakeGame game;
    // Every entry has a type with the same file, so each one is looked up and compared but none
    // leads to a call. That makes the time measured below the cost of the matching alone.
    for (std::size_t i = 0; i < kMaxGfxEntries; ++i) {
        const std::string name = "ship_" + std::to_string(i);
        game.types.push_back(mesh_type(i + 1, name, "gfx/models/ships/" + name + ".mesh"));
    }
    ReloadInput input = files.input({{5, "interface/huge.gfx", 0, {}},
                                     {5, "interface/at_cap.gfx", 0, {}},
                                     {5, "interface/over_cap.gfx", 0, {}}});
    // The huge file is never read: reading it would fail as unreadable.
    input.file_size = [](const Step& step) -> std::optional<std::uint64_t> {
        // One byte over the limit, the smallest size that is refused. The other files report no
        // size and are read all the same.
        if (step.text == "interface/huge.gfx") return kMaxGfxBytes + 1;
        return std::nullopt;
    };
    // Measured in processor time of this thread, so waiting for a turn on a busy machine does not
    // count.
    const auto start = test::thread_cpu_time();
    const ReloadResult result = run_steps(game, input);
    const auto spent = test::thread_cpu_time() - start;
    EXPECT_EQ(statuses(result), (std::vector<std::int32_t>{kStepTooLarge, kStepOk, kStepTooLarge}));
    EXPECT_EQ(result.results[1].unchanged, static_cast<std::int32_t>(kMaxGfxEntries));
    // Alone over the bytes, the huge file is refused for good; the last one only found the
    // entries spent, and is left for the next reload.
    EXPECT_FALSE(result.results[0].budget_spent);
    EXPECT_TRUE(result.results[2].budget_spent);
    EXPECT_TRUE(game.calls.empty());
    // About 25 ms on an idle machine; a walk of every type per entry would take seconds. The
    // room is for a busy machine, where the same work takes several times the processor time.
    EXPECT_LT(spent, std::chrono::milliseconds(250)) << spent.count() << " ms";
}

TEST(UpdateMeshType, ValuesComparedAsTheGameKeepsThem) {
    FakeGame game;
    const ReloadInput input;  // no file_exists: a changed file cannot be found
    MeshEntry entry;
    entry.name = "t";
    const MeshType type = mesh_type(1, "t", "t.mesh");
    // The entry has only a name. Values it does not give are not compared, so the type stays as it
    // is.
    EXPECT_EQ(update_mesh_type(game, entry, type, input), kUnchanged);
    entry.has_file = true;
    entry.file = "t.mesh";
    EXPECT_EQ(update_mesh_type(game, entry, type, input), kUnchanged);
    entry.file = "u.mesh";
    EXPECT_EQ(update_mesh_type(game, entry, type, input), kFileNotFound);
    entry.file = "t.mesh";
    entry.scale = std::nanf("");
    EXPECT_EQ(update_mesh_type(game, entry, type, input), kUpdated) << "NaN always differs";
    // Exactly two calls means that the three checks before this one made none. Only the start of
    // the text is compared, because the way NaN is printed can differ between libraries.
    EXPECT_TRUE(game.calls.size() == 2 && game.calls[0].starts_with("set_scale 1 "));
    // The scale still differs at this point, so an unreadable value is decided before any
    // comparison.
    entry.value_unreadable = true;
    EXPECT_EQ(update_mesh_type(game, entry, type, input), kValueUnreadable);
}

TEST(AnimationIdHash, BytesFromTheUpperHalfAreWidenedWithTheirSign) {
    // An empty id gives the starting value of the hash, as no byte was mixed in.
    EXPECT_EQ(animation_id_hash(""), 2166136261u);
    EXPECT_EQ(animation_id_hash("idle"), 0x6fb760ffu);
    // Each byte is combined after a multiplication, and 0xC3 enters as 0xffffffc3: 0x050c5d1f
    // becomes 0xfaf3a2dc, where an unsigned byte would give 0x050c5ddc. Ids in plain ASCII hash
    // the same either way, so "idle" above can't show the difference.
    EXPECT_EQ(animation_id_hash("\xC3\xA9"), 0x16769ffdu);  // not 0xce77c1fd, the unsigned hash
}

TEST(RunSteps, AssetsClearTheMapOnlyAfterASuccessfulRun) {
    FakeGame game;
    ReloadResult result = run_steps(game, ReloadInput{{{4, "", 0, {}}}, {}, {}, {}, {}, {}});
    // The map objects are recreated last, once the console has accepted the assets.
    EXPECT_EQ(game.calls,
              (std::vector<std::string>{"console reload assets", "recreate_map_objects"}));
    EXPECT_TRUE(result.map_objects_recreated);
    EXPECT_FALSE(result.old_entities_note);
    EXPECT_EQ(result.provinces, 30);
    EXPECT_EQ(result.unit_instances, 12);
    EXPECT_EQ(result.envoys, 2);
    EXPECT_EQ(result.trade_goods, 3);
    EXPECT_EQ(result.ambient_objects, 4);

    // Answered without success: nothing cleared, no note.
    game = FakeGame();
    game.console.ok = false;
    result = run_steps(game, ReloadInput{{{4, "", 0, {}}}, {}, {}, {}, {}, {}});
    EXPECT_EQ(game.calls, std::vector<std::string>{"console reload assets"});
    EXPECT_FALSE(result.map_objects_recreated);
    EXPECT_FALSE(result.old_entities_note);

    // A later fault: the note, no clear.
    game = FakeGame();
    // Position 0 is the console call for the assets and position 1 the set_scale of the .gfx step.
    // The assets are already reloaded when the run stops, so entities made before them remain and
    // the note is set.
    game.fault_at = 1;
    Files files;
    files.bytes[{0, "interface/a.gfx"}] = "pdxmesh = { name = a scale = 2 }";
    game.types = {mesh_type(1, "a", "a.mesh")};
    result = run_steps(game, files.input({{4, "", 0, {}}, {5, "interface/a.gfx", 0, {}}}));
    EXPECT_EQ(statuses(result), (std::vector<std::int32_t>{0, 7}));
    EXPECT_TRUE(result.old_entities_note);
    EXPECT_EQ(game.calls.back(), "set_scale 1 2");

    // A faulting clear turns the assets step into the fault.
    game = FakeGame();
    // Position 1 is now recreate_map_objects, which comes after the console has accepted the
    // assets. The step loses its good status, and the note is set because the old objects were not
    // replaced.
    game.fault_at = 1;
    result = run_steps(game, ReloadInput{{{4, "", 0, {}}}, {}, {}, {}, {}, {}});
    EXPECT_EQ(statuses(result), std::vector<std::int32_t>{7});
    EXPECT_TRUE(result.faulted);
    EXPECT_FALSE(result.map_objects_recreated);
    EXPECT_TRUE(result.old_entities_note);

    // The map not reached: nothing recreated, the note.
    game = FakeGame();
    // This is not a fault, so the run ends normally. The note depends on two things: the assets
    // were reloaded and the map objects were not recreated.
    game.map.ran = false;
    result = run_steps(game, ReloadInput{{{4, "", 0, {}}}, {}, {}, {}, {}, {}});
    EXPECT_FALSE(result.map_objects_recreated);
    EXPECT_TRUE(result.old_entities_note);
    EXPECT_FALSE(result.faulted);
}

}  // namespace
}  // namespace model_reload
