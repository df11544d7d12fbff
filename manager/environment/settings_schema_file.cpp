/*
 * Turns a settings file into a schema; a failed read gives an otherwise default schema whose error
 * names the path.
 */
#include "core/formats/files.h"
#include "manager/environment/system_facts.h"

namespace trevn {

SettingsSchema load_settings_schema(const std::filesystem::path& path) {
    std::string text;
    if (!read_text_file(path, text)) {
        SettingsSchema schema;
        schema.error = "cannot read " + generic_path_text(path);
        return schema;
    }
    return parse_settings_schema(text);
}

}  // namespace trevn
