#pragma once
// Carrying out a reload plan in the running game, step by step, on the game's main thread.
// Textures, animations, particles and entities go through the game's console, meshes through
// the game's reload of each mesh type that uses the file, and .gfx files by writing each
// pdxmesh entry's changed values into the mesh type of its name.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game_access.h"
#include "pdxmesh_reader.h"
#include "reload_plan.h"
#include "watched_mods.h"

namespace model_reload {

enum StepStatus : std::int32_t {
    kStepOk = 0,
    kStepFailed = 1,  // the console answered without success
    kStepNoConsole = 2,
    kStepNoMeshTypes = 3,     // the game's mesh types cannot be read
    kStepNoMeshTypeUses = 4,  // no mesh type uses the file
    kStepUnreadable = 5,      // the file cannot be read or its braces do not close
    kStepUnusableFile = 6,    // a file of the step is empty or not in the game's format
    kStepFaulted = 7,         // an exception in the game's code
    kStepNotRun = 8,          // an earlier step faulted
    kStepTooLarge = 9,        // a .gfx file beyond what one frame may read and apply
};

// What the .gfx steps of one reload may cost the game's frame, all files together: a file
// that would read more bytes or apply more pdxmesh entries than are left is not reloaded (a
// modder's saved .gfx files stay far below both).
inline constexpr std::uint64_t kMaxGfxBytes = 4u << 20;
inline constexpr std::size_t kMaxGfxEntries = 5000;

// What is left of that budget while a reload runs.
struct GfxBudget {
    std::uint64_t bytes = kMaxGfxBytes;
    std::size_t entries = kMaxGfxEntries;
};

// The outcome of one pdxmesh entry of a .gfx step.
enum UpdateCode : std::int32_t {
    kUpdated = 0,
    kUnchanged = 1,
    kNotInGame = 2,          // no mesh type has its name: a new type needs a restart
    kAnimationsChanged = 3,  // its animation ids differ: needs a restart
    kFileNotFound = 4,       // its new file is in no watched mod and not in the game
    kValueUnreadable = 5,
    kUpdateFaulted = 6,
};

struct MeshProblem {
    std::string name;
    std::int32_t code = 0;
    friend bool operator==(const MeshProblem&, const MeshProblem&) = default;
};

struct StepResult {
    Step step;
    std::int32_t status = kStepOk;
    std::int32_t count = 0;  // mesh types reloaded (mesh step) or updated (.gfx step)
    std::string console_answer;
    std::string texture_argument;
    std::string unusable_file;
    std::vector<MeshProblem> problems;  // in file order
    std::int32_t unchanged = 0;         // .gfx step
    std::vector<std::string> keys_not_reloaded;
    // kStepTooLarge only because the .gfx files before it spent the reload's budget: alone it
    // fits, so the file stays changed for the next reload.
    bool budget_spent = false;
};

struct ReloadResult {
    std::vector<StepResult> results;
    bool faulted = false;
    bool map_objects_recreated = false;
    std::int32_t provinces = 0;
    std::int32_t unit_instances = 0;
    std::int32_t envoys = 0;
    std::int32_t trade_goods = 0;
    std::int32_t ambient_objects = 0;
    bool old_entities_note = false;  // objects already on the map keep their old entity
};

// The plan and the files behind it. Each function may be absent.
struct ReloadInput {
    std::vector<Step> steps;
    std::vector<WatchedMod> mods;
    // The whole file of a one-file step.
    std::function<bool(const Step& step, std::string& out)> read_file;
    // The first 32 bytes (fewer for a shorter file) of a mod's file.
    std::function<bool(std::uint64_t mod, const std::string& path, std::string& out)> read_head;
    // Whether a relative path names a file of a watched mod or of the game.
    std::function<bool(const std::string& path)> file_exists;
    // The size in bytes of a one-file step's file; none when it cannot be asked.
    std::function<std::optional<std::uint64_t>(const Step& step)> file_size;
};

ReloadResult run_steps(Game& game, const ReloadInput& input);

// Whether the first bytes of a file fit its name: .mesh and .anim files begin "@@b@", .dds
// files "DDS ", a .tga file holds at least its 18-byte header; other names always fit.
bool file_fits_format(std::string_view name, std::string_view head);
bool file_unusable(const ReloadInput& input, std::uint64_t mod, const std::string& path);
// The relative path of the first unusable file of a texture, mesh, animation or particle
// step; empty when there is none.
std::string first_unusable_file(const Step& step, const ReloadInput& input);

void run_console_step(Game& game, StepResult& result, const std::vector<std::string>& tokens);
// Reloads every mesh type of the step's file; `types` is the game's table, null when it
// cannot be read.
void reload_mesh_file(Game& game, StepResult& result, const std::vector<MeshType>* types);
void reload_gfx_file(Game& game, StepResult& result, const ReloadInput& input, GfxBudget& budget);
std::int32_t update_mesh_type(Game& game, const MeshEntry& entry, const MeshType& type,
                              const ReloadInput& input);

// The texture's path with its folder spelled as the first mesh type whose file lies in the
// same folder (letter case ignored) spells it; the path unchanged without one.
std::string texture_argument(const std::string& path, const std::vector<MeshType>& types);

// 32-bit FNV-1 over the id's bytes widened as signed 8-bit values, as the game hashes
// animation ids.
std::uint32_t animation_id_hash(std::string_view id);

}  // namespace model_reload
