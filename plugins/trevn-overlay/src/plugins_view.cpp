#include "plugins_view.h"

namespace overlay {

BuiltView build_plugins_view(const State&, const TrevnControlStatus&,
                             const std::vector<PluginFacts>&, const std::vector<ModPluginFacts>&,
                             const std::vector<std::string>&) {
    return {};
}

}  // namespace overlay
