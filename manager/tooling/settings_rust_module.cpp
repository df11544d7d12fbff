/*
 * Writes the Rust constants of a plugin's settings, meant to be included in a module. Setting ids,
 * options and key masks all land in that one module without a prefix, so each name is claimed in a
 * shared table before the part using it is added to the text. A clash leaves as a thrown Fail for
 * generate_setting_headers.
 */
#include "manager/tooling/declaration_texts.h"
#include "manager/tooling/generator_fail.h"
#include "manager/tooling/setting_declarations.h"

namespace trevn::cli {

std::string settings_rust_module(const SettingsSchema& schema, std::string_view source_name) {
    std::string text = "// " + settings_banner(source_name) +
                       "\n// Include it in a module: #[allow(dead_code)] mod cfg { "
                       "include!(\"settings.gen.rs\"); }\n";
    text.reserve(settings_text_size(schema));
    if (schema.settings.empty()) {
        text += "\n// settings.toml declares no settings.\n";
        return text;
    }

    // Every name is registered before any line is written: all constants share one namespace.
    EmittedNames names;
    bool any_key = false;
    // Ids come first, so an option that clashes with any setting is the one reported: option fast
    // of setting mode and a setting mode_fast both give MODE_FAST.
    for (const SettingDecl& setting : schema.settings) {
        claim_constant_name(names, upper_case(setting.name), "setting " + setting.name,
                            setting.line);
        any_key = any_key || setting.type == SettingType::Key;
    }
    // Filled in the same pass that claims the option names, but appended only after the ids.
    std::string options;
    for (const SettingDecl& setting : schema.settings) {
        for (std::size_t i = 0; i < setting.values.size(); ++i) {
            const EnumOption& option = setting.values[i];
            const std::string name = upper_case(setting.name) + "_" + upper_case(option.name);
            claim_constant_name(names, name, "setting " + setting.name + ": option " + option.name,
                                setting.line);
            options += "/// " + trigraph_safe_comment(option.label, CommentStyle::line) +
                       "\npub const " + name + ": i64 = " + std::to_string(i) + ";\n";
        }
    }
    // The masks are claimed only when they will be written, so a setting key_shift is refused only
    // if the schema also has a key setting. front() has an element here, since an empty schema has
    // already returned.
    if (any_key) {
        // The masks have no declaration of their own; a clash names the file's first setting.
        for (const char* mask : {"KEY_SHIFT", "KEY_CTRL", "KEY_ALT", "KEY_VK_MASK"}) {
            claim_constant_name(names, mask, std::string("the key flag ") + mask,
                                schema.settings.front().line);
        }
    }

    text +=
        "\n// Setting ids (u32, trevn_sys::TrevnSetting): the declaration order in settings.toml.\n"
        "// Read them with host.setting_bool/int/float/string(self, <NAME>).\n";
    for (const SettingDecl& setting : schema.settings) {
        // A "///" line documents the item after it, so each summary is written together with its
        // constant.
        text += "/// " + trigraph_safe_comment(setting_summary(setting), CommentStyle::line) +
                "\npub const " + upper_case(setting.name) +
                ": u32 = " + std::to_string(setting.index) + ";\n";
    }
    if (!options.empty()) {
        text += "\n// Options of enum settings: the index setting_int reads.\n" + options;
    }
    // Masking splits a binding: 0x341 holds the shift and ctrl flags, and 0x341 & KEY_VK_MASK
    // leaves 0x41. Unlike the C macros these need no guard, as they belong to the including
    // module.
    if (any_key) {
        text +=
            "\n// Key bindings: setting_int reads the virtual-key code with the modifiers above "
            "it.\n"
            "pub const KEY_SHIFT: i64 = 0x100;\n"
            "pub const KEY_CTRL: i64 = 0x200;\n"
            "pub const KEY_ALT: i64 = 0x400;\n"
            "pub const KEY_VK_MASK: i64 = 0xFF;\n";
    }
    return text;
}

}  // namespace trevn::cli
