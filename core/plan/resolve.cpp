#include "core/plan/resolve.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "core/base/text.h"

namespace trevn {
namespace {

constexpr std::string_view kGamePlugin = "trevn-game";

i18n::Message coded(std::string code, const std::vector<std::string>& args = {}) {
    return i18n::coded_with_texts(std::move(code), args);
}

// Directed conflicts, by (declaring id, other id) as views of the keys of `accepted`.
using ConflictPair = std::pair<std::string_view, std::string_view>;
using ConflictTable = std::map<ConflictPair, i18n::Message>;

// The recorded partners of `id` that are not gone, in id order.
std::vector<std::string_view> live_targets(const ConflictTable& table, std::string_view id,
                                           const std::set<std::string_view>& gone) {
    std::vector<std::string_view> targets;
    for (auto it = table.lower_bound({id, std::string_view()});
         it != table.end() && it->first.first == id; ++it) {
        if (!gone.count(it->first.second)) targets.push_back(it->first.second);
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

// The plugins of one phase in id order, with edges by index from a plugin to those that
// must load before it (the targets of node i are targets[first[i]] to targets[first[i+1]]).
// Kept in a few flat lists: a start with many plugins would otherwise spend more time
// allocating nodes of maps and sets than ordering.
struct PhaseGraph {
    std::vector<const AcceptedPlugins::value_type*> nodes;
    std::vector<std::size_t> first;
    std::vector<std::size_t> targets;
    std::vector<bool> placed;

    PhaseGraph(const AcceptedPlugins& accepted, std::uint32_t phase);
    // The index of the plugin of this phase with that id, or none.
    std::optional<std::size_t> index_of(std::string_view id) const;
    // Whether `from` reaches `goal` through edges among the nodes not placed.
    bool reaches(std::size_t from, std::size_t goal, std::vector<bool>& seen) const;
};

PhaseGraph::PhaseGraph(const AcceptedPlugins& accepted, std::uint32_t phase) {
    for (const auto& entry : accepted) {
        if (entry.second.phase == phase) nodes.push_back(&entry);
    }
    placed.assign(nodes.size(), false);
    first.reserve(nodes.size() + 1);
    for (const auto* node : nodes) {
        first.push_back(targets.size());
        const Manifest& manifest = node->second;
        for (const Dependency& dependency : manifest.dependencies) {
            const std::optional<std::size_t> target = index_of(dependency.id);
            if (target && dependency.version.matches(nodes[*target]->second.version)) {
                targets.push_back(*target);
            }
        }
        for (const std::string& other : manifest.load_after) {
            if (const std::optional<std::size_t> target = index_of(other)) {
                targets.push_back(*target);
            }
        }
    }
    first.push_back(targets.size());
}

std::optional<std::size_t> PhaseGraph::index_of(std::string_view id) const {
    const auto found =
        std::lower_bound(nodes.begin(), nodes.end(), id,
                         [](const auto* node, std::string_view key) { return node->first < key; });
    if (found == nodes.end() || (*found)->first != id) return std::nullopt;
    return static_cast<std::size_t>(found - nodes.begin());
}

bool PhaseGraph::reaches(std::size_t from, std::size_t goal, std::vector<bool>& seen) const {
    for (std::size_t at = first[from]; at < first[from + 1]; ++at) {
        const std::size_t next = targets[at];
        if (next == goal) return true;
        if (placed[next] || seen[next]) continue;
        seen[next] = true;
        if (reaches(next, goal, seen)) return true;
    }
    return false;
}

// The ids of one phase in load order, appended to `order` as views of the keys of
// `accepted`; answers the ids on a cycle (empty when the whole phase was ordered).
std::vector<std::string> phase_order(const AcceptedPlugins& accepted, std::uint32_t phase,
                                     std::vector<std::string_view>& order) {
    PhaseGraph graph(accepted, phase);
    std::vector<std::size_t> remaining(graph.nodes.size());
    for (std::size_t i = 0; i < remaining.size(); ++i) remaining[i] = i;

    // Waves: every plugin whose edges all lead to placed ones, in id order.
    while (!remaining.empty()) {
        std::vector<std::size_t> wave;
        std::vector<std::size_t> waiting;
        for (const std::size_t node : remaining) {
            bool ready = true;
            for (std::size_t at = graph.first[node]; at < graph.first[node + 1]; ++at) {
                if (!graph.placed[graph.targets[at]]) {
                    ready = false;
                    break;
                }
            }
            (ready ? wave : waiting).push_back(node);
        }
        if (wave.empty()) break;
        for (const std::size_t node : wave) {
            order.push_back(graph.nodes[node]->first);
            graph.placed[node] = true;
        }
        remaining.swap(waiting);
    }

    // What is left waits on a cycle; only the plugins on one are answered, those that merely
    // depend on a cycle are refused later through their dependencies or ordered next time.
    std::vector<std::string> cycle;
    for (const std::size_t node : remaining) {
        std::vector<bool> seen(graph.nodes.size(), false);
        if (graph.reaches(node, node, seen)) cycle.push_back(graph.nodes[node]->first);
    }
    return cycle;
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
            table.try_emplace({id, other->first},
                              coded("conflicts", {conflict.id, other->second.version.to_string()}));
        }
    }
    // Only a plugin that declares a conflict can give way: the others are looked at only as
    // targets. `gone` holds those that gave way so far; every other accepted plugin is alive.
    std::vector<std::string_view> declaring;
    for (const auto& entry : table) {
        if (declaring.empty() || declaring.back() != entry.first.first) {
            declaring.push_back(entry.first.first);
        }
    }
    std::set<std::string_view> gone;
    const auto refuse = [&](std::string_view id, std::string_view target) {
        const auto plugin = accepted.find(id);
        refusals.push_back(refused_plugin(plugin->first, table.at({id, target}),
                                          plugin->second.folder, ReasonClass::conflict, false));
        gone.insert(id);
    };

    while (true) {
        // A sweep: a plugin that declares a conflict with one that has no live target (an
        // innocent one) gives way, all judged on the state before the sweep.
        std::vector<ConflictPair> sweep;
        for (const std::string_view id : declaring) {
            if (gone.count(id)) continue;
            for (const std::string_view target : live_targets(table, id, gone)) {
                if (live_targets(table, target, gone).empty()) {
                    sweep.emplace_back(id, target);
                    break;
                }
            }
        }
        for (const auto& [id, target] : sweep) refuse(id, target);
        if (!sweep.empty()) continue;

        // Only rings of mutual conflicts are left: the smallest id gives way.
        bool refused = false;
        for (const std::string_view id : declaring) {
            if (gone.count(id)) continue;
            const std::vector<std::string_view> targets = live_targets(table, id, gone);
            if (!targets.empty()) {
                refuse(id, targets.front());
                refused = true;
                break;
            }
        }
        if (!refused) break;
    }

    // The views in `gone` and in the table die with the entries they name.
    const std::vector<std::string_view> removed(gone.begin(), gone.end());
    gone.clear();
    table.clear();
    for (const std::string_view id : removed) accepted.erase(accepted.find(id));
}

void check_dependencies(AcceptedPlugins& accepted, std::vector<Refusal>& refusals) {
    bool refused = true;
    while (refused) {
        refused = false;
        for (auto plugin = accepted.begin(); plugin != accepted.end();) {
            std::optional<i18n::Message> problem = dependency_problem(plugin->second, accepted);
            if (!problem) {
                ++plugin;
                continue;
            }
            refusals.push_back(refused_plugin(plugin->first, std::move(*problem),
                                              plugin->second.folder, ReasonClass::dependency,
                                              false));
            // Removed at once: plugins later in this pass already see it missing.
            plugin = accepted.erase(plugin);
            refused = true;
        }
    }
}

std::vector<std::string> order_phase(const AcceptedPlugins& accepted, std::uint32_t phase,
                                     std::vector<Manifest>& load) {
    std::vector<std::string_view> order;
    std::vector<std::string> cycle = phase_order(accepted, phase, order);
    for (const std::string_view id : order) load.push_back(accepted.find(id)->second);
    return cycle;
}

Resolution resolve_plugins(ResolutionInput input) {
    Resolution resolution;
    const std::set<std::string, std::less<>> disabled(input.disabled.begin(), input.disabled.end());
    AcceptedPlugins accepted;
    for (std::size_t i = 0; i < input.manifests.size(); ++i) {
        Manifest& manifest = input.manifests[i];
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
            std::string id = manifest.id;
            Manifest& kept = accepted.emplace(std::move(id), std::move(manifest)).first->second;
            imply_trevn_game_dependency(kept);
        }
    }

    check_conflicts(accepted, resolution.refusals);

    // The load order as ids into `accepted`; the manifests move into the answer at the end.
    std::vector<std::string_view> order;
    while (true) {
        check_dependencies(accepted, resolution.refusals);
        order.clear();
        std::uint32_t phase = kPhaseEarly;
        std::vector<std::string> cycle = phase_order(accepted, kPhaseEarly, order);
        if (cycle.empty()) {
            phase = kPhaseMain;
            cycle = phase_order(accepted, kPhaseMain, order);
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
    // The answer takes over the input's list, which is no longer needed (the accepted
    // manifests have moved out of it): its memory is in use already, where a new list of that
    // size would first have to be paged in.
    std::vector<Manifest>& load = input.manifests;
    load.clear();
    for (const std::string_view id : order) load.push_back(std::move(accepted.find(id)->second));
    resolution.load = std::move(load);
    return resolution;
}

}  // namespace trevn
