// What a reload costs the game's main thread beyond the game's own work: the steps' logic
// over a game whose operations do nothing (reading a large .gfx file, matching its entries to
// thousands of mesh types), and the changed files computed again from the stamps of a scan
// at its limit. Not a test: run it by hand under Wine.
#include <windows.h>

#include <cstdio>
#include <string>

#include "changed_files.h"
#include "reload_steps.h"

namespace {

// A game whose mesh type table is in memory and whose every operation succeeds at once.
class InstantGame : public model_reload::Game {
public:
    std::vector<model_reload::MeshType> types;
    bool mesh_types(std::vector<model_reload::MeshType>& out) override {
        out = types;
        return true;
    }
    bool set_scale(std::uint64_t, float) override { return true; }
    bool set_cull_distance(std::uint64_t, float) override { return true; }
    bool set_file(std::uint64_t, std::string_view) override { return true; }
    bool set_animation_file(std::uint64_t, std::uint64_t, std::string_view) override {
        return true;
    }
    bool reload_mesh_type(std::uint64_t) override { return true; }
    model_reload::ConsoleAnswer& run_console(model_reload::ConsoleAnswer& out,
                                             const std::vector<std::string>&) override {
        out = {true, true, false, {}};
        return out;
    }
    model_reload::MapObjectCounts& recreate_map_objects(
        model_reload::MapObjectCounts& out) override {
        out = {true, false, 0, 0, 0, 0, 0};
        return out;
    }
};

double milliseconds_since(const LARGE_INTEGER& start) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return (now.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart;
}

}  // namespace

int main() {
    constexpr int kTypes = 5000;
    constexpr int kEntries = 2000;
    InstantGame game;
    std::string gfx = "objectTypes = {\n";
    for (int i = 0; i < kTypes; ++i) {
        const std::string name = "ship_" + std::to_string(i);
        game.types.push_back({static_cast<std::uint64_t>(i + 1),
                              name,
                              "gfx/models/ships/" + name + ".mesh",
                              1.0f,
                              430.0f * 430.0f,
                              {}});
        if (i < kEntries) {
            gfx += "\tpdxmesh = {\n\t\tname = \"" + name + "\"\n\t\tfile = \"gfx/models/ships/" +
                   name + ".mesh\"\n\t\tscale = 1.25\n\t\tmeshsettings = { index = 0 }\n\t}\n";
        }
    }
    gfx += "}\n";
    model_reload::ReloadInput input;
    input.steps = {{0, "gfx/models/ships/ship_7_diffuse.dds", 0, {}},
                   {1, "gfx/models/ships/ship_7.mesh", 0, {}},
                   {5, "interface/ships.gfx", 0, {}}};
    input.read_file = [&gfx](const model_reload::Step&, std::string& out) {
        out = gfx;
        return true;
    };
    input.read_head = [](std::uint64_t, const std::string& path, std::string& out) {
        out = path.ends_with(".dds") ? "DDS " : "@@b@";
        return true;
    };
    input.file_exists = [](const std::string&) { return true; };
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    const model_reload::ReloadResult result = model_reload::run_steps(game, input);
    std::printf(
        "steps over %d mesh types, a .gfx of %zu bytes with %d entries: %.2f ms (%d updated)\n",
        kTypes, gfx.size(), kEntries, milliseconds_since(start), result.results[2].count);

    model_reload::Stamps baseline;
    for (std::size_t i = 0; i < model_reload::kScanLimit; ++i) {
        baseline[{i % 4, "gfx/models/set" + std::to_string(i / 1000) + "/file" + std::to_string(i) +
                             ".dds"}] = {1000, 5};
    }
    model_reload::Stamps current = baseline;
    int changed_count = 0;
    for (auto& [key, stamp] : current) {
        if (++changed_count % 100 == 0) stamp.write_time = 6;
    }
    QueryPerformanceCounter(&start);
    const std::vector<model_reload::ChangedFile> changed =
        model_reload::changed_files(baseline, current);
    std::printf("changed files of %zu stamps: %.2f ms (%zu changed)\n", current.size(),
                milliseconds_since(start), changed.size());
    return 0;
}
