#include "fake_game.h"

#include <sstream>

#include "reload_steps.h"

namespace model_reload::test {
namespace {

std::string number_text(float value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

}  // namespace

bool FakeGame::call(std::string text) {
    calls.push_back(std::move(text));
    return static_cast<int>(calls.size()) - 1 != fault_at;
}

bool FakeGame::mesh_types(std::vector<MeshType>& out) {
    ++walks;
    out = types;
    return table_readable;
}

bool FakeGame::set_scale(std::uint64_t handle, float scale) {
    return call("set_scale " + std::to_string(handle) + " " + number_text(scale));
}

bool FakeGame::set_cull_distance(std::uint64_t handle, float squared_distance) {
    return call("set_cull_distance " + std::to_string(handle) + " " +
                number_text(squared_distance));
}

bool FakeGame::set_file(std::uint64_t handle, std::string_view file) {
    return call("set_file " + std::to_string(handle) + " " + std::string(file));
}

bool FakeGame::set_animation_file(std::uint64_t handle, std::uint64_t index,
                                  std::string_view name) {
    return call("set_animation_file " + std::to_string(handle) + " " + std::to_string(index) + " " +
                std::string(name));
}

bool FakeGame::reload_mesh_type(std::uint64_t handle) {
    return call("reload_mesh_type " + std::to_string(handle));
}

ConsoleAnswer& FakeGame::run_console(ConsoleAnswer& out, const std::vector<std::string>& tokens) {
    std::string line = "console";
    for (const std::string& token : tokens) line += " " + token;
    out = console;
    if (!call(line)) out.faulted = true;
    return out;
}

MapObjectCounts& FakeGame::recreate_map_objects(MapObjectCounts& out) {
    out = map;
    if (!call("recreate_map_objects")) out.faulted = true;
    return out;
}

MeshType mesh_type(std::uint64_t handle, std::string name, std::string file, float scale,
                   float cull_sq,
                   const std::vector<std::pair<std::string, std::string>>& animations) {
    MeshType type;
    type.handle = handle;
    type.name = std::move(name);
    type.file = std::move(file);
    type.scale = scale;
    type.cull_sq_distance = cull_sq;
    for (const auto& [id, slot_name] : animations) {
        type.animations.push_back({animation_id_hash(id), slot_name});
    }
    return type;
}

}  // namespace model_reload::test
