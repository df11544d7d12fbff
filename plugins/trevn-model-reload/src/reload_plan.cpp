#include "reload_plan.h"

#include <map>
#include <set>

namespace model_reload {
namespace {

bool has_kind(const std::vector<ChangedFile>& changed, FileKind kind) {
    for (const ChangedFile& file : changed) {
        if (file.kind == kind) return true;
    }
    return false;
}

// For each lower-cased path of an interface .gfx file, the last mod whose scan has it: the
// game takes that mod's file.
std::map<std::string, std::uint64_t> last_mod_by_gfx_path(const Stamps& stamps) {
    std::map<std::string, std::uint64_t> last;
    for (const auto& [key, stamp] : stamps) {
        if (classify_file(key.second) != FileKind::interface_gfx) continue;
        std::uint64_t& mod = last[lower_ascii(key.second)];
        if (key.first > mod) mod = key.first;
    }
    return last;
}

}  // namespace

void add_file_steps(const std::vector<ChangedFile>& changed, FileKind kind, std::int32_t type,
                    std::vector<Step>& plan) {
    std::set<std::string> seen;
    for (const ChangedFile& file : changed) {
        if (file.kind != kind) continue;
        if (!seen.insert(lower_ascii(file.path)).second) continue;
        plan.push_back({type, file.path, file.mod, {}});
    }
}

void add_list_step(const std::vector<ChangedFile>& changed, FileKind kind, std::int32_t type,
                   std::vector<Step>& plan) {
    Step step{type, {}, 0, {}};
    for (const ChangedFile& file : changed) {
        if (file.kind == kind) step.files.push_back({file.mod, file.path});
    }
    plan.push_back(std::move(step));
}

std::vector<Step> plan_reload(const std::vector<ChangedFile>& changed, const Stamps& stamps) {
    std::vector<Step> plan;
    const bool animations = has_kind(changed, FileKind::animation);
    const bool particles = has_kind(changed, FileKind::particle_texture);
    const bool entities = has_kind(changed, FileKind::entity_file);
    add_file_steps(changed, FileKind::model_texture, 0, plan);
    add_file_steps(changed, FileKind::mesh, 1, plan);
    if (animations) add_list_step(changed, FileKind::animation, 2, plan);
    if (particles) add_list_step(changed, FileKind::particle_texture, 3, plan);
    if (entities) plan.push_back({4, {}, 0, {}});
    if (!has_kind(changed, FileKind::interface_gfx)) return plan;
    const std::map<std::string, std::uint64_t> last = last_mod_by_gfx_path(stamps);
    for (const ChangedFile& file : changed) {
        if (file.kind != FileKind::interface_gfx) continue;
        const auto found = last.find(lower_ascii(file.path));
        if (found != last.end() && found->second > file.mod) continue;
        plan.push_back({5, file.path, file.mod, {}});
    }
    return plan;
}

}  // namespace model_reload
