/*
 * Writes the C header of a plugin's settings and runs the three setting generators.
 * settings_c_header claims each constant name before writing it, then emits an enum of setting
 * ids, an enum of options if there are any, and the key macros if a key setting exists. A refused
 * name leaves a generator as a thrown Fail, which generate_setting_headers turns into the problem
 * text and line of its result.
 */
#include <vector>

#include "manager/tooling/declaration_texts.h"
#include "manager/tooling/generator_fail.h"
#include "manager/tooling/setting_declarations.h"

namespace trevn::cli {

std::string settings_c_header(const SettingsSchema& schema, std::string_view source_name) {
    std::string text = "/* " + settings_banner(source_name) + " */\n#pragma once\n";
    text.reserve(settings_text_size(schema));
    // C does not allow an enum without enumerators, so an empty schema gets a remark instead.
    if (schema.settings.empty()) {
        text += "\n/* settings.toml declares no settings. */\n";
        return text;
    }

    EmittedNames names;
    bool any_key = false;
    // Setting names are claimed before option names because both kinds of enumerator share one
    // scope. Option fast of setting mode gives CFG_MODE_FAST, which a setting mode_fast would also
    // give; the clash is then reported at the option.
    for (const SettingDecl& setting : schema.settings) {
        claim_constant_name(names, "CFG_" + upper_case(setting.name), "setting " + setting.name,
                            setting.line);
        any_key = any_key || setting.type == SettingType::Key;
    }

    text +=
        "\n/* Setting ids (TrevnSetting): the declaration order in settings.toml.\n"
        "   Read them with host->setting_bool/int/float/string(self, CFG_<NAME>). */\n"
        "enum {\n";
    for (const SettingDecl& setting : schema.settings) {
        text += "    CFG_" + upper_case(setting.name) + " = " + std::to_string(setting.index) +
                ",  /* " + trigraph_safe_comment(setting_summary(setting), CommentStyle::block) +
                " */\n";
    }
    text += "};\n";

    std::string options;
    for (const SettingDecl& setting : schema.settings) {
        for (std::size_t i = 0; i < setting.values.size(); ++i) {
            const EnumOption& option = setting.values[i];
            const std::string name =
                "CFG_" + upper_case(setting.name) + "_" + upper_case(option.name);
            claim_constant_name(names, name, "setting " + setting.name + ": option " + option.name,
                                setting.line);
            // An option's value is its position, so reordering the options changes the numbers.
            options += "    " + name + " = " + std::to_string(i) + ",  /* " +
                       trigraph_safe_comment(option.label, CommentStyle::block) + " */\n";
        }
    }
    if (!options.empty()) {
        text += "\n/* Options of enum settings: the index setting_int reads. */\nenum {\n" +
                options + "};\n";
    }
    // The guard tests one macro for all four, so they must stay together; it lets several
    // generated headers meet in one source file. A value of 0x141 is the shift flag with key code
    // 0x41.
    if (any_key) {
        text +=
            "\n/* Key bindings: setting_int reads the virtual-key code with the modifiers above "
            "it. */\n"
            "#ifndef TREVN_KEY_SHIFT\n"
            "#define TREVN_KEY_SHIFT 0x100\n"
            "#define TREVN_KEY_CTRL 0x200\n"
            "#define TREVN_KEY_ALT 0x400\n"
            "#define TREVN_KEY_VK(code) ((int)((code) & 0xFF))\n"
            "#endif\n";
    }
    return text;
}

GeneratedFiles generate_setting_headers(const SettingsSchema& schema, std::string_view source_name,
                                        bool want_c, bool want_cpp, bool want_rust) {
    GeneratedFiles result;
    try {
        if (want_c) result.c_header = settings_c_header(schema, source_name);
        if (want_cpp) result.cpp_header = settings_cpp_header(schema, source_name);
        if (want_rust) result.rust_module = settings_rust_module(schema, source_name);
    } catch (Fail& fail) {
        // The whole result is replaced because an earlier generator may already have stored its
        // text.
        result = GeneratedFiles{};
        result.problem = "settings.toml: " + fail.message;
        result.problem_line = fail.line;
    }
    return result;
}

}  // namespace trevn::cli
