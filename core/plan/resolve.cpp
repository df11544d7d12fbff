#include "core/plan/resolve.h"

#include <set>
#include <utility>

#include "core/base/text.h"

namespace trevn {
namespace {

constexpr std::string_view kGamePlugin = "trevn-game";

i18n::Message coded(std::string code, const std::vector<std::string>& args = {}) {
    return i18n::coded_with_texts(std::move(code), args);
}

using ConflictTable = std::map<std::pair<std::string, std::string>, i18n::Message>;

// The recorded partners of `id` that are still alive, in id order.
std::vector<std::string> live_targets(const ConflictTable& table, const std::string& id,
                                      const std::set<std::string>& alive) {
    std::vector<std::string> targets;
    for (auto it = table.lower_bound({id, std::string()});
         it != table.end() && it->first.first == id; ++it) {
        if (alive.count(it->first.second)) targets.push_back(it->first.second);
    }
    return targets;
}

// The dependency problem of one plugin, or none.
std::optional<i18n::Message> dependency_problem(const Manifest& plugin,
                                                const AcceptedPlugins& accepted) {
    for (const Dependency& dependency : plugin.dependencies) {
        const auto found = accepted.find(dependency.id);
        if (found != accepted.end()) {
            const Manifest& target = found->second;
            if (dependency.version.matches(target.version)) {
                if (!dependency.optional && plugin.phase == kPhaseEarly &&
                    target.phase == kPhaseMain) {
                    return coded("early_needs_main", {dependency.id});
                }
            } else if (!dependency.optional) {
                return coded("requires_version",
                             {dependency.id, dependency.version.text, target.version.to_string()});
            }
        } else if (dependency.implied) {
            return coded("needs_trevn_game", {dependency.id});
        } else if (!dependency.optional) {
            return coded("requires_missing", {dependency.id, dependency.version.text});
        }
    }
    return std::nullopt;
}

// Whether `from` reaches `goal` through edges among the nodes still in `edges`.
bool reaches(const std::map<std::string, std::set<std::string>>& edges, const std::string& from,
             const std::string& goal, std::set<std::string>& seen) {
    for (const std::string& next : edges.at(from)) {
        if (next == goal) return true;
        if (!edges.count(next) || !seen.insert(next).second) continue;
        if (reaches(edges, next, goal, seen)) return true;
    }
    return false;
}

}  // namespace

const char* reason_class_name(ReasonClass reason_class) {
    switch (reason_class) {
        case ReasonClass::safe_mode:
            return "safe_mode";
        case ReasonClass::conflict:
            return "conflict";
        case ReasonClass::dependency:
            return "dependency";
        case ReasonClass::verification:
            return "verification";
        case ReasonClass::approval:
            return "approval";
        default:
            return "other";
    }
}

Refusal refused_plugin(std::string id, i18n::Message reason, std::filesystem::path folder,
                       ReasonClass reason_class, bool off) {
    Refusal refusal;
    refusal.id = std::move(id);
    refusal.reason_text = i18n::render_english(reason);
    refusal.folder = std::move(folder);
    refusal.off = off;
    refusal.reason_class = reason_class;
    refusal.reason = std::move(reason);
    return refusal;
}

void imply_trevn_game_dependency(Manifest& manifest) {
    if (!manifest.any_affects_gameplay() || manifest.id == kGamePlugin) return;
    for (const Dependency& dependency : manifest.dependencies) {
        if (dependency.id == kGamePlugin) return;
    }
    Dependency implied;
    implied.id = std::string(kGamePlugin);
    implied.version = *VersionReq::parse("*");
    implied.optional = false;
    implied.implied = true;
    manifest.dependencies.push_back(std::move(implied));
}

void check_conflicts(AcceptedPlugins& accepted, std::vector<Refusal>& refusals) {
    // Directed: only the plugin that declares a conflict is recorded as its source.
    ConflictTable table;
    for (const auto& [id, manifest] : accepted) {
        for (const Conflict& conflict : manifest.conflicts) {
            const auto other = accepted.find(conflict.id);
            if (other == accepted.end() || !conflict.version.matches(other->second.version)) {
                continue;
            }
            table.try_emplace({id, conflict.id},
                              coded("conflicts", {conflict.id, other->second.version.to_string()}));
        }
    }

    std::set<std::string> alive;
    for (const auto& entry : accepted) alive.insert(entry.first);
    const auto refuse = [&](const std::string& id, const std::string& target) {
        refusals.push_back(refused_plugin(id, table.at({id, target}), accepted.at(id).folder,
                                          ReasonClass::conflict, false));
        alive.erase(id);
    };

    while (true) {
        // A sweep: a plugin that declares a conflict with one that declares none gives way.
        std::set<std::string> innocent;
        for (const std::string& id : alive) {
            if (live_targets(table, id, alive).empty()) innocent.insert(id);
        }
        std::vector<std::pair<std::string, std::string>> sweep;
        for (const std::string& id : alive) {
            for (const std::string& target : live_targets(table, id, alive)) {
                if (innocent.count(target)) {
                    sweep.emplace_back(id, target);
                    break;
                }
            }
        }
        for (const auto& [id, target] : sweep) refuse(id, target);
        if (!sweep.empty()) continue;

        // Only rings of mutual conflicts are left: the smallest id gives way.
        bool refused = false;
        for (const std::string& id : alive) {
            const std::vector<std::string> targets = live_targets(table, id, alive);
            if (!targets.empty()) {
                refuse(id, targets.front());
                refused = true;
                break;
            }
        }
        if (!refused) break;
    }

    for (auto it = accepted.begin(); it != accepted.end();) {
        it = alive.count(it->first) ? std::next(it) : accepted.erase(it);
    }
}

void check_dependencies(AcceptedPlugins& accepted, std::vector<Refusal>& refusals) {
    bool refused = true;
    while (refused) {
        refused = false;
        std::vector<std::string> ids;
        for (const auto& entry : accepted) ids.push_back(entry.first);
        for (const std::string& id : ids) {
            const auto plugin = accepted.find(id);
            if (plugin == accepted.end()) continue;
            std::optional<i18n::Message> problem = dependency_problem(plugin->second, accepted);
            if (!problem) continue;
            refusals.push_back(refused_plugin(id, std::move(*problem), plugin->second.folder,
                                              ReasonClass::dependency, false));
            // Removed at once: plugins later in this pass already see it missing.
            accepted.erase(plugin);
            refused = true;
        }
    }
}

std::vector<std::string> order_phase(const AcceptedPlugins& accepted, std::uint32_t phase,
                                     std::vector<Manifest>& load) {
    // Edges point from a plugin to those that must load before it.
    std::map<std::string, std::set<std::string>> edges;
    for (const auto& [id, manifest] : accepted) {
        if (manifest.phase != phase) continue;
        std::set<std::string>& targets = edges[id];
        const auto in_phase = [&](const std::string& other) -> const Manifest* {
            const auto found = accepted.find(other);
            return found != accepted.end() && found->second.phase == phase ? &found->second
                                                                           : nullptr;
        };
        for (const Dependency& dependency : manifest.dependencies) {
            const Manifest* target = in_phase(dependency.id);
            if (target && dependency.version.matches(target->version)) {
                targets.insert(dependency.id);
            }
        }
        for (const std::string& other : manifest.load_after) {
            if (in_phase(other)) targets.insert(other);
        }
    }

    std::set<std::string> placed;
    while (!edges.empty()) {
        std::vector<std::string> wave;
        for (const auto& [id, targets] : edges) {
            bool ready = true;
            for (const std::string& target : targets) {
                if (!placed.count(target)) {
                    ready = false;
                    break;
                }
            }
            if (ready) wave.push_back(id);
        }
        if (wave.empty()) break;
        for (const std::string& id : wave) {
            load.push_back(accepted.at(id));
            placed.insert(id);
            edges.erase(id);
        }
    }

    // What is left waits on a cycle; only the plugins on one are answered, those that merely
    // depend on a cycle are refused later through their dependencies or ordered next time.
    std::vector<std::string> cycle;
    for (const auto& entry : edges) {
        std::set<std::string> seen;
        if (reaches(edges, entry.first, entry.first, seen)) cycle.push_back(entry.first);
    }
    return cycle;
}

Resolution resolve_plugins(const ResolutionInput& input) {
    Resolution resolution;
    const std::set<std::string, std::less<>> disabled(input.disabled.begin(), input.disabled.end());
    AcceptedPlugins accepted;
    for (std::size_t i = 0; i < input.manifests.size(); ++i) {
        const Manifest& manifest = input.manifests[i];
        const auto refuse = [&](i18n::Message reason, ReasonClass reason_class, bool off) {
            resolution.refusals.push_back(
                refused_plugin(manifest.id, std::move(reason), manifest.folder, reason_class, off));
        };
        const std::int32_t api = static_cast<std::int32_t>(manifest.api);
        if (const auto kept = accepted.find(manifest.id); kept != accepted.end()) {
            // The first in candidate order keeps the id.
            refuse(coded("duplicate_id", {utf8_from_wide(kept->second.folder.native())}),
                   ReasonClass::conflict, false);
        } else if (disabled.count(manifest.id)) {
            refuse(coded("disabled"), ReasonClass::other, true);
        } else if (!input.benchmark_left_out.empty() && input.benchmark_left_out == manifest.id) {
            refuse(coded("benchmark_without", {manifest.id}), ReasonClass::other, true);
            resolution.refusals.back().benchmark_left_out = true;
        } else if (api != input.plugin_api) {
            refuse(coded("api_mismatch", {std::to_string(api), std::to_string(input.plugin_api)}),
                   ReasonClass::other, false);
        } else if (manifest.trevn && input.loader_version &&
                   !manifest.trevn->matches(*input.loader_version)) {
            refuse(
                coded("trevn_version", {manifest.trevn->text, input.loader_version->to_string()}),
                ReasonClass::other, false);
        } else if (i < input.notes.size() && !input.notes[i].empty()) {
            refuse(input.notes[i], ReasonClass::verification, false);
        } else {
            Manifest& kept = accepted.emplace(manifest.id, manifest).first->second;
            imply_trevn_game_dependency(kept);
        }
    }

    check_conflicts(accepted, resolution.refusals);

    while (true) {
        check_dependencies(accepted, resolution.refusals);
        resolution.load.clear();
        std::uint32_t phase = kPhaseEarly;
        std::vector<std::string> cycle = order_phase(accepted, kPhaseEarly, resolution.load);
        if (cycle.empty()) {
            phase = kPhaseMain;
            cycle = order_phase(accepted, kPhaseMain, resolution.load);
        }
        if (cycle.empty()) break;
        // Refused, then dependencies and both phases are worked out again from scratch.
        for (const std::string& id : cycle) {
            const auto plugin = accepted.find(id);
            resolution.refusals.push_back(
                refused_plugin(id, coded(phase == kPhaseEarly ? "cycle_early" : "cycle_main"),
                               plugin->second.folder, ReasonClass::dependency, false));
            accepted.erase(plugin);
        }
    }
    return resolution;
}

}  // namespace trevn
