/*
 * Turns the gameplay settings in effect into one text line per plugin or module, and hashes a list
 * of such lines into a short code. Both steps sort first, so neither declaration order nor list
 * order changes the result.
 */
#include "loader/control/gameplay_fingerprint.h"

#include <algorithm>
#include <optional>

#include "core/formats/setting_value.h"
#include "core/image/image_hash.h"
#include "loader/control/setting_display.h"

namespace trevn {

std::string gameplay_line(const LoadedPlugin& record, const std::string& version,
                          const ModuleEntry* module) {
    std::string line = (module != nullptr ? module->key : record.manifest.id) + " " + version;
    const std::vector<SettingDecl>& settings = record.settings.schema().settings;
    std::vector<std::string> items;
    for (size_t i = 0; i < settings.size(); ++i) {
        const SettingDecl& decl = settings[i];
        // A setting goes either to its module's line or, with no module named, to the plugin's
        // own, so none is counted in both.
        const bool belongs =
            module != nullptr ? decl.module == module->decl.id : decl.module.empty();
        if (!belongs || !setting_affects_gameplay(decl, record.manifest)) continue;
        const std::optional<SettingValue> value =
            record.settings.value_in_effect(static_cast<TrevnSetting>(i));
        if (value) items.push_back(decl.name + "=" + value_display_text(decl, *value));
    }
    std::sort(items.begin(), items.end());
    for (const std::string& item : items) line += " " + item;
    return line;
}

std::string list_fingerprint(std::vector<std::string> lines) {
    if (lines.empty()) return {};
    std::sort(lines.begin(), lines.end());
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\n";
    const std::string digest = sha256_hex(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Guards the cuts below, since substr throws when its start lies past the end;
    // 0123456789abcdef would give 0123-4567-89ab-cdef.
    if (digest.size() < 16) return {};
    return digest.substr(0, 4) + "-" + digest.substr(4, 4) + "-" + digest.substr(8, 4) + "-" +
           digest.substr(12, 4);
}

}  // namespace trevn
