#include "plugin_facts.h"

namespace overlay {

std::string mod_source_label(const ModPluginFacts&) {
    return {};
}
std::string setting_key(const std::string& plugin, std::int32_t index) {
    return plugin + "/" + std::to_string(index);
}
void draw_plugin_facts(std::size_t) {}
void draw_plugin_notes(std::size_t) {}

}  // namespace overlay
