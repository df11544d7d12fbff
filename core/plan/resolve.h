#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/formats/manifest.h"
#include "core/formats/messages.h"
#include "core/formats/version.h"

namespace trevn {

// Groups the reasons of refused plugins for display and records.
enum class ReasonClass : std::uint32_t {
    other = 0,
    safe_mode = 1,
    conflict = 2,
    dependency = 3,
    verification = 4,
    approval = 5,
};

// "other", "safe_mode", "conflict", ...; any value outside the table is "other".
const char* reason_class_name(ReasonClass reason_class);

struct ResolutionInput {
    std::vector<Manifest> manifests;  // the candidates, in the plan's candidate order
    std::int32_t plugin_api = 2;
    std::optional<Version> loader_version;
    std::vector<std::string> disabled;
    std::string benchmark_left_out;    // the plugin a "without" benchmark arm names, or empty
    std::vector<i18n::Message> notes;  // per manifest: the folder's first problem, or empty
};

// One candidate that does not load.
struct Refusal {
    std::string id;
    std::string reason_text;  // English rendering of `reason`
    std::filesystem::path folder;
    bool off = false;  // follows the player's or the start's choice rather than a problem
    bool benchmark_left_out = false;
    ReasonClass reason_class = ReasonClass::other;
    i18n::Message reason;
};

struct Resolution {
    std::vector<Manifest> load;     // early plugins in load order, then main-phase ones
    std::vector<Refusal> refusals;  // in the order they were made
};

// The candidates still in the running, by id in byte order.
using AcceptedPlugins = std::map<std::string, Manifest, std::less<>>;

// Takes its input by value: the manifests it accepts move on into the answer, so a caller
// that has no further use for them hands them over with std::move instead of copying.
Resolution resolve_plugins(ResolutionInput input);

// A gameplay plugin needs trevn-game, through which the loader suspends it in ironman and
// multiplayer; adds that dependency unless the plugin is trevn-game or already names it.
void imply_trevn_game_dependency(Manifest& manifest);

// Each removes the plugins it refuses from `accepted` and appends their refusals.
void check_conflicts(AcceptedPlugins& accepted, std::vector<Refusal>& refusals);
void check_dependencies(AcceptedPlugins& accepted, std::vector<Refusal>& refusals);

// Appends the plugins of one phase to `load` in waves; answers the ids on a cycle (empty
// when the whole phase was ordered).
std::vector<std::string> order_phase(const AcceptedPlugins& accepted, std::uint32_t phase,
                                     std::vector<Manifest>& load);

Refusal refused_plugin(std::string id, i18n::Message reason, std::filesystem::path folder,
                       ReasonClass reason_class, bool off);

}  // namespace trevn
