#include "reload_steps.h"

#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "file_kinds.h"

namespace model_reload {
namespace {

bool ends_with_ignoring_case(std::string_view text, std::string_view end) {
    return text.size() >= end.size() &&
           equal_ignoring_case(text.substr(text.size() - end.size()), end);
}

// Everything up to and including the last '/', empty without one.
std::string_view folder_part(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

bool differs(float a, float b) {
    return std::isnan(a) || std::isnan(b) || a != b;
}

// The game's mesh types, walked once for the texture and mesh steps that open a plan: their
// reloads keep every type and its file, so one walk serves them all (a walk costs
// milliseconds on a large mod list, and a reload may have hundreds of such steps).
struct MeshTypeWalk {
    bool walked = false;
    bool read = false;
    std::vector<MeshType> types;

    const std::vector<MeshType>& of(Game& game) {
        if (!walked) {
            read = game.mesh_types(types);
            walked = true;
        }
        return types;
    }
};

void run_step(Game& game, StepResult& result, const ReloadInput& input, MeshTypeWalk& walk,
              GfxBudget& budget) {
    switch (result.step.type) {
        case 0:
            // A part of the table, or none, still spells the folders it holds.
            result.texture_argument = texture_argument(result.step.text, walk.of(game));
            run_console_step(game, result, {"reloadtexture", result.texture_argument});
            break;
        case 1:
            walk.of(game);
            reload_mesh_file(game, result, walk.read ? &walk.types : nullptr);
            break;
        case 2:
            run_console_step(game, result, {"reload", "anim"});
            break;
        case 3:
            run_console_step(game, result, {"reload", "particle"});
            break;
        case 4:
            run_console_step(game, result, {"reload", "assets"});
            break;
        case 5:
            reload_gfx_file(game, result, input, budget);
            break;
        default:
            break;
    }
}

}  // namespace

std::uint32_t animation_id_hash(std::string_view id) {
    std::uint32_t hash = 2166136261u;
    for (const char c : id) {
        hash *= 16777619u;
        hash ^= static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(c)));
    }
    return hash;
}

bool file_fits_format(std::string_view name, std::string_view head) {
    if (name.size() >= 5 &&
        (ends_with_ignoring_case(name, ".mesh") || ends_with_ignoring_case(name, ".anim"))) {
        return head.size() >= 4 && head.substr(0, 4) == "@@b@";
    }
    if (name.size() >= 4 && ends_with_ignoring_case(name, ".dds")) {
        return head.size() >= 4 && head.substr(0, 4) == "DDS ";
    }
    if (ends_with_ignoring_case(name, ".tga")) return head.size() >= 18;
    return true;
}

bool file_unusable(const ReloadInput& input, std::uint64_t mod, const std::string& path) {
    std::string head;
    if (!input.read_head || !input.read_head(mod, path, head)) return true;
    return !file_fits_format(path, head);
}

std::string first_unusable_file(const Step& step, const ReloadInput& input) {
    if (step.type == 0 || step.type == 1) {
        if (file_unusable(input, step.mod, step.text)) return step.text;
    } else if (step.type == 2 || step.type == 3) {
        for (const StepFile& file : step.files) {
            if (file_unusable(input, file.mod, file.path)) return file.path;
        }
    }
    return {};
}

std::string texture_argument(const std::string& path, const std::vector<MeshType>& types) {
    const std::string_view folder = folder_part(path);
    for (const MeshType& type : types) {
        const std::string_view type_folder = folder_part(type.file);
        if (type_folder.empty()) continue;
        if (equal_ignoring_case(type_folder, folder)) {
            return std::string(type_folder) + path.substr(folder.size());
        }
    }
    return path;
}

void run_console_step(Game& game, StepResult& result, const std::vector<std::string>& tokens) {
    ConsoleAnswer answer;
    game.run_console(answer, tokens);
    if (answer.faulted) {
        result.status = kStepFaulted;
    } else if (!answer.has_console) {
        result.status = kStepNoConsole;
    } else {
        result.status = answer.ok ? kStepOk : kStepFailed;
    }
    result.console_answer = std::move(answer.text);
}

void reload_mesh_file(Game& game, StepResult& result, const std::vector<MeshType>* types) {
    if (types == nullptr) {
        result.status = kStepNoMeshTypes;
        return;
    }
    for (const MeshType& type : *types) {
        if (!equal_ignoring_case(type.file, result.step.text)) continue;
        if (!game.reload_mesh_type(type.handle)) {
            result.status = kStepFaulted;
            return;
        }
        ++result.count;
    }
    result.status = result.count > 0 ? kStepOk : kStepNoMeshTypeUses;
}

std::int32_t update_mesh_type(Game& game, const MeshEntry& entry, const MeshType& type,
                              const ReloadInput& input) {
    if (entry.value_unreadable) return kValueUnreadable;
    if (entry.animations.size() != type.animations.size()) return kAnimationsChanged;
    for (std::size_t i = 0; i < entry.animations.size(); ++i) {
        if (animation_id_hash(entry.animations[i].id) != type.animations[i].hash) {
            return kAnimationsChanged;
        }
    }
    const bool file_changed = entry.has_file && entry.file != type.file;
    if (file_changed && (!input.file_exists || !input.file_exists(entry.file))) {
        return kFileNotFound;
    }
    const float cull_sq = entry.cull_distance * entry.cull_distance;
    const bool scale_changed = differs(entry.scale, type.scale);
    const bool cull_changed = differs(cull_sq, type.cull_sq_distance);
    bool animations_changed = false;
    for (std::size_t i = 0; i < entry.animations.size(); ++i) {
        if (entry.animations[i].type != type.animations[i].name) animations_changed = true;
    }
    if (!file_changed && !scale_changed && !cull_changed && !animations_changed) {
        return kUnchanged;
    }
    if (scale_changed && !game.set_scale(type.handle, entry.scale)) return kUpdateFaulted;
    if (cull_changed && !game.set_cull_distance(type.handle, cull_sq)) return kUpdateFaulted;
    if (file_changed && !game.set_file(type.handle, entry.file)) return kUpdateFaulted;
    for (std::size_t i = 0; i < entry.animations.size(); ++i) {
        if (entry.animations[i].type == type.animations[i].name) continue;
        if (!game.set_animation_file(type.handle, i, entry.animations[i].type)) {
            return kUpdateFaulted;
        }
    }
    return game.reload_mesh_type(type.handle) ? kUpdated : kUpdateFaulted;
}

void reload_gfx_file(Game& game, StepResult& result, const ReloadInput& input, GfxBudget& budget) {
    if (input.file_size) {
        const std::optional<std::uint64_t> size = input.file_size(result.step);
        if (size && *size > budget.bytes) {
            result.status = kStepTooLarge;
            result.budget_spent = *size <= kMaxGfxBytes;
            return;
        }
    }
    std::string text;
    if (!input.read_file || !input.read_file(result.step, text)) {
        result.status = kStepUnreadable;
        return;
    }
    if (text.size() > budget.bytes) {
        result.status = kStepTooLarge;
        result.budget_spent = text.size() <= kMaxGfxBytes;
        return;
    }
    budget.bytes -= text.size();
    const MeshEntries read = read_pdxmesh_entries(text, budget.entries);
    if (read.too_many) {
        result.status = kStepTooLarge;
        // Whether the file alone holds too many entries is not known once earlier files took
        // some: it is left for a reload in which it comes first.
        result.budget_spent = budget.entries < kMaxGfxEntries;
        return;
    }
    if (read.malformed) {
        result.status = kStepUnreadable;
        return;
    }
    budget.entries -= read.entries.size();
    std::vector<MeshType> types;
    if (!read.entries.empty() && !game.mesh_types(types)) {
        result.status = kStepNoMeshTypes;
        return;
    }
    const std::vector<MeshEntry>& entries = read.entries;
    // Lookups by name, so that a file of many entries costs no more than its length.
    std::unordered_map<std::string_view, std::size_t> last_definition;
    for (std::size_t i = 0; i < entries.size(); ++i) last_definition[entries[i].name] = i;
    std::unordered_map<std::string_view, const MeshType*> type_named;
    for (const MeshType& type : types) type_named.try_emplace(type.name, &type);
    std::unordered_set<std::string> keys_listed;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MeshEntry& entry = entries[i];
        for (const std::string& key : entry.other_keys) {
            if (keys_listed.insert(key).second) result.keys_not_reloaded.push_back(key);
        }
        if (last_definition[entry.name] != i) continue;  // the last definition in a file wins
        std::int32_t code = kValueUnreadable;
        if (!entry.name.empty()) {
            const auto type = type_named.find(entry.name);
            code = type == type_named.end() ? kNotInGame
                                            : update_mesh_type(game, entry, *type->second, input);
        }
        if (code == kUpdated) {
            ++result.count;
        } else if (code == kUnchanged) {
            ++result.unchanged;
        } else {
            result.problems.push_back({entry.name, code});
            if (code == kUpdateFaulted) {
                result.status = kStepFaulted;
                return;
            }
        }
    }
    result.status = kStepOk;
}

ReloadResult run_steps(Game& game, const ReloadInput& input) {
    ReloadResult run;
    bool assets_done = false;
    MeshTypeWalk walk;
    GfxBudget budget;
    for (const Step& step : input.steps) {
        StepResult& result = run.results.emplace_back();
        result.step = step;
        if (run.faulted) {
            result.status = kStepNotRun;
            continue;
        }
        if (input.read_head) {
            std::string unusable = first_unusable_file(step, input);
            if (!unusable.empty()) {
                result.status = kStepUnusableFile;
                result.unusable_file = std::move(unusable);
                continue;
            }
        }
        // Other steps may change the types (assets, .gfx entries): later ones walk again.
        if (step.type != 0 && step.type != 1) walk = MeshTypeWalk{};
        run_step(game, result, input, walk, budget);
        if (step.type == 4 && result.status == kStepOk) assets_done = true;
        if (result.status == kStepFaulted) run.faulted = true;
    }
    if (!assets_done) return run;
    if (run.faulted) {
        run.old_entities_note = true;
        return run;
    }
    MapObjectCounts counts;
    game.recreate_map_objects(counts);
    run.faulted = counts.faulted;
    if (counts.faulted) {
        for (StepResult& result : run.results) {
            if (result.step.type == 4) result.status = kStepFaulted;
        }
    }
    run.map_objects_recreated = counts.ran && !counts.faulted;
    run.provinces = counts.provinces;
    run.unit_instances = counts.unit_instances;
    run.envoys = counts.envoys;
    run.trade_goods = counts.trade_goods;
    run.ambient_objects = counts.ambient_objects;
    run.old_entities_note = !run.map_objects_recreated;
    return run;
}

}  // namespace model_reload
