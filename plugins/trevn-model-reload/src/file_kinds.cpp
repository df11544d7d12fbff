/*
 * Sorts a mod's files into reload kinds by folder and extension, and compares paths without regard
 * to ASCII case. Classification lowers the whole path first, so its prefix and suffix tests can be
 * exact. Lowering touches only the bytes A to Z, so UTF-8 sequences pass through unchanged and the
 * locale has no say.
 */
#include "file_kinds.h"

namespace model_reload {
namespace {

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

char lower_byte(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower_byte(c);
    return out;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower_byte(a[i]) != lower_byte(b[i])) return false;
    }
    return true;
}

bool less_ignoring_case(std::string_view a, std::string_view b) {
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
        // Compared as unsigned, so bytes from 0x80 up sort after ASCII even where char is signed.
        const auto x = static_cast<unsigned char>(lower_byte(a[i]));
        const auto y = static_cast<unsigned char>(lower_byte(b[i]));
        if (x != y) return x < y;
    }
    // With equal common bytes the shorter text comes first: "gfx/a" before "gfx/ab".
    return a.size() < b.size();
}

std::optional<FileKind> classify_file(std::string_view path) {
    const std::string lower = lower_ascii(path);
    const std::string_view p = lower;
    const bool texture = p.size() >= 4 && (ends_with(p, ".dds") || ends_with(p, ".tga"));
    if (p.starts_with("interface/")) {
        if (ends_with(p, ".gfx")) return FileKind::interface_gfx;
        return std::nullopt;
    }
    if (!p.starts_with("gfx/")) return std::nullopt;
    if (ends_with(p, ".mesh")) return FileKind::mesh;
    if (ends_with(p, ".anim")) return FileKind::animation;
    if (ends_with(p, ".asset")) return FileKind::entity_file;
    // Textures count only under these two folders: "GFX/Models/Tank.DDS" is a model texture, while
    // "gfx/flags/a.tga" falls through to none.
    if (texture && p.starts_with("gfx/models/")) return FileKind::model_texture;
    if (texture && p.starts_with("gfx/particles/")) return FileKind::particle_texture;
    return std::nullopt;
}

// The numbers must match FileKind's values, because changed_answer casts a kind to get its label
// here.
std::string_view step_label(std::int32_t type) {
    switch (type) {
        case 0:
            return "reloadtexture";
        case 1:
            return "mesh";
        case 2:
            return "reload anim";
        case 3:
            return "reload particle";
        case 4:
            return "reload assets";
        case 5:
            return "pdxmesh";
        default:
            return {};
    }
}

}  // namespace model_reload
