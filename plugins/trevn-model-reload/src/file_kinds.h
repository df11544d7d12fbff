#pragma once
// Which files of a mod the model reload watches, and the words that name each kind.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace model_reload {

// The kinds of watched files; a reload step of type n reloads the files of kind n.
enum class FileKind : std::int32_t {
    model_texture = 0,     // gfx/models/**.dds, .tga
    mesh = 1,              // gfx/**.mesh
    animation = 2,         // gfx/**.anim
    particle_texture = 3,  // gfx/particles/**.dds, .tga
    entity_file = 4,       // gfx/**.asset
    interface_gfx = 5,     // interface/**.gfx
};

// The kind of a path relative to a mod's folder ('/' separators, ASCII case ignored), or
// none for a file the reload does not care about.
std::optional<FileKind> classify_file(std::string_view path);

// The word of a step type or file kind: "reloadtexture", "mesh", "reload anim",
// "reload particle", "reload assets", "pdxmesh"; empty for any other number.
std::string_view step_label(std::int32_t type);

// The text with ASCII capitals made small; every other byte kept.
std::string lower_ascii(std::string_view text);

// Same length and every byte pair equal once ASCII capitals are made small.
bool equal_ignoring_case(std::string_view a, std::string_view b);

// Byte order of the two texts once ASCII capitals are made small.
bool less_ignoring_case(std::string_view a, std::string_view b);

}  // namespace model_reload
