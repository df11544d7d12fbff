#pragma once
// Everything the reload steps know of the running game: its mesh types, a few of their
// values, the game's own reload of one type, its console, and the objects on the map. The
// plugin implements it on the game's memory; the tests on a fake.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace model_reload {

struct AnimationSlot {
    std::uint32_t hash = 0;  // the game's hash of the animation id
    std::string name;        // the animation the slot plays
};

// One mesh type as read; all copies in plugin memory.
struct MeshType {
    std::uint64_t handle = 0;  // the type object's game address
    std::string name;          // the type's key in the game's script
    std::string file;          // the mesh file the type loads
    float scale = 1.0f;
    float cull_sq_distance = 0.0f;  // the square of the cull distance, as the game keeps it
    std::vector<AnimationSlot> animations;
};

struct ConsoleAnswer {
    bool has_console = false;  // the console manager exists
    bool ok = false;           // the dispatcher's success flag
    bool faulted = false;      // an exception was caught in the game's code
    std::string text;          // the console's answer
};

struct MapObjectCounts {
    bool ran = false;  // the map was reached and the clear started
    bool faulted = false;
    std::int32_t unit_instances = 0;
    std::int32_t provinces = 0;
    std::int32_t envoys = 0;
    std::int32_t trade_goods = 0;
    std::int32_t ambient_objects = 0;
};

class Game {
public:
    virtual ~Game() = default;
    // The table's pdxmesh types in table order; false when it could not be read whole (out
    // may then hold a part of it).
    virtual bool mesh_types(std::vector<MeshType>& out) = 0;
    virtual bool set_scale(std::uint64_t handle, float scale) = 0;
    virtual bool set_cull_distance(std::uint64_t handle, float squared_distance) = 0;
    virtual bool set_file(std::uint64_t handle, std::string_view file) = 0;
    virtual bool set_animation_file(std::uint64_t handle, std::uint64_t index,
                                    std::string_view name) = 0;
    // The game's reload of one mesh type; false for a handle that is no mesh type any more.
    virtual bool reload_mesh_type(std::uint64_t handle) = 0;
    virtual ConsoleAnswer& run_console(ConsoleAnswer& out,
                                       const std::vector<std::string>& tokens) = 0;
    // Clears the drawn objects of every province and has the moving ones created again.
    virtual MapObjectCounts& recreate_map_objects(MapObjectCounts& out) = 0;
};

}  // namespace model_reload
