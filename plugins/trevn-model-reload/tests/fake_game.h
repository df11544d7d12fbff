#pragma once
// A game for the reload steps: mesh types in memory, every call recorded in order, and a
// fault at a chosen call.
#include <string>
#include <vector>

#include "game_access.h"

namespace model_reload::test {

class FakeGame : public Game {
public:
    std::vector<MeshType> types;
    bool table_readable = true;                    // mesh_types answers true
    ConsoleAnswer console{true, true, false, {}};  // what every console line answers
    MapObjectCounts map{true, false, 12, 30, 2, 3, 4};

    // The calls that change the game or run its code, in order: "set_scale 1 2.5",
    // "console reload assets", "recreate_map_objects", ...
    std::vector<std::string> calls;
    // The call (counted from 0 over `calls`) that fails as a fault would; -1 for none.
    int fault_at = -1;
    // How often the mesh type table was walked.
    int walks = 0;

    bool mesh_types(std::vector<MeshType>& out) override;
    bool set_scale(std::uint64_t handle, float scale) override;
    bool set_cull_distance(std::uint64_t handle, float squared_distance) override;
    bool set_file(std::uint64_t handle, std::string_view file) override;
    bool set_animation_file(std::uint64_t handle, std::uint64_t index,
                            std::string_view name) override;
    bool reload_mesh_type(std::uint64_t handle) override;
    ConsoleAnswer& run_console(ConsoleAnswer& out, const std::vector<std::string>& tokens) override;
    MapObjectCounts& recreate_map_objects(MapObjectCounts& out) override;

private:
    // Records the call; false when it is the one that faults.
    bool call(std::string text);
};

// A mesh type with the given animation ids (hashed as the game does) and names.
MeshType mesh_type(std::uint64_t handle, std::string name, std::string file, float scale = 1.0f,
                   float cull_sq = 430.0f * 430.0f,
                   const std::vector<std::pair<std::string, std::string>>& animations = {});

}  // namespace model_reload::test
