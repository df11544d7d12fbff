/*
 * Writes the C++ header of a plugin's settings. check_names goes over the whole schema first and
 * throws Fail on a name C++ could not take, so setting_block can paste names into code without
 * checks of its own. Each block declares a type in cfg::Types, carrying the setting's constants,
 * and an object of the same name in cfg, carrying its index.
 */
#include "manager/tooling/declaration_texts.h"
#include "manager/tooling/generator_fail.h"
#include "manager/tooling/setting_declarations.h"

namespace trevn::cli {
namespace {

constexpr std::string_view kTypesNamespace = "cfg::Types::";

[[noreturn]] void refuse_member(const std::string& where, const std::string& name,
                                std::uint32_t line) {
    throw Fail{where + ": the name would hide the setting's '" + name + "' member; rename it",
               line};
}

// Every name becomes a C++ type or member name: all setting names are checked first, so
// that an enum type name meets every setting whatever the order of declaration.
void check_names(const SettingsSchema& schema) {
    // Holds the names declared directly in cfg::Types. Options stay out of it because they live
    // inside their own setting's enum and struct, so two settings may both have an option off.
    EmittedNames names;
    for (const SettingDecl& setting : schema.settings) {
        const std::string where = "setting " + setting.name;
        claim_cpp_name(names, setting.name, where, setting.line, kTypesNamespace);
        if (kSettingMembers.count(setting.name) != 0)
            refuse_member(where, setting.name, setting.line);
    }
    for (const SettingDecl& setting : schema.settings) {
        if (setting.type != SettingType::Enum) continue;
        // An enum setting mode also declares mode_value, which must not meet a setting of that
        // name.
        claim_cpp_name(names, setting.name + "_value", "the options of setting " + setting.name,
                       setting.line, kTypesNamespace);
        for (const EnumOption& option : setting.values) {
            const std::string where = "setting " + setting.name + ": option " + option.name;
            if (kCppKeywords.count(option.name) != 0) {
                throw Fail{where + ": '" + option.name + "' is a C++ keyword; rename it",
                           setting.line};
            }
            // Options become static members of the setting's struct, where they would hide or
            // repeat members of the same name.
            if (kSettingMembers.count(option.name) != 0) {
                refuse_member(where, option.name, setting.line);
            }
            // C++ forbids a static data member named like its class.
            if (option.name == setting.name) {
                throw Fail{where + ": an option cannot have its setting's name in C++; rename it",
                           setting.line};
            }
        }
    }
}

std::string setting_block(const SettingDecl& setting) {
    const std::string type = cpp_setting_type(setting);
    std::string text = "\n// " +
                       trigraph_safe_comment(setting_summary(setting), CommentStyle::line) +
                       "\nnamespace Types {\n";
    // The numbers are written out as positions, as in the C and Rust texts: options off and on of
    // setting mode give "enum class mode_value : ::std::int64_t { off = 0, on = 1 };". The leading
    // "::" keeps lookup from stopping at a generated type called std.
    if (setting.type == SettingType::Enum) {
        text += "enum class " + setting.name + "_value : ::std::int64_t {";
        for (std::size_t i = 0; i < setting.values.size(); ++i) {
            text += i == 0 ? " " : ", ";
            text += setting.values[i].name + " = " + std::to_string(i);
        }
        text += " };\n";
    }
    text += "struct " + setting.name + " : ::trevn::Setting<" + type + "> {\n";
    text += "    static constexpr const char* setting_name = \"" + setting.name + "\";\n";
    text += std::string("    static constexpr bool restart = ") +
            (setting.restart ? "true" : "false") + ";\n";
    // The default of a string setting is declared as const char*, which a literal can initialise
    // in a constexpr member.
    const std::string default_type =
        setting.type == SettingType::String ? std::string("const char*") : type;
    text += "    static constexpr " + default_type +
            " default_value = " + cpp_setting_literal(setting, setting.default_value) + ";\n";
    // A bound that is not declared gets no member, so plugin code naming minimum for such a
    // setting does not compile.
    if (setting.min) {
        text += "    static constexpr " + type +
                " minimum = " + cpp_setting_literal(setting, *setting.min) + ";\n";
    }
    if (setting.max) {
        text += "    static constexpr " + type +
                " maximum = " + cpp_setting_literal(setting, *setting.max) + ";\n";
    }
    // Repeats the enum's values as members, so they can be reached through the setting's object,
    // as in cfg::mode.off. This needs type to be the text of the enum type itself.
    for (const EnumOption& option : setting.values) {
        text += "    static constexpr " + type + " " + option.name + " = " + type +
                "::" + option.name + ";  // " +
                trigraph_safe_comment(option.label, CommentStyle::line) + "\n";
    }
    text += "};\n}  // namespace Types\n";
    // The outer braces initialise the struct and the inner ones its Setting base, which receives
    // the index. inline allows the header in several source files with one object between them.
    text += "inline constexpr Types::" + setting.name + " " + setting.name + "{{" +
            std::to_string(setting.index) + "}};\n";
    return text;
}

}  // namespace

std::string settings_cpp_header(const SettingsSchema& schema, std::string_view source_name) {
    check_names(schema);
    std::string text = "// " + settings_banner(source_name) + "\n#pragma once\n\n";
    text.reserve(settings_text_size(schema));
    text +=
        "#include <trevn/trevn.hpp>\n\n#include <cstdint>\n#include <string>\n\n"
        "// cfg::<name>.get() reads a setting's validated value; restart = false settings can be\n"
        "// subscribed to with trevn::Host::subscribe_setting.\n"
        "namespace cfg {\n";
    // An empty schema needs no case of its own here: the namespace simply stays empty.
    for (const SettingDecl& setting : schema.settings) text += setting_block(setting);
    text += "\n}  // namespace cfg\n";
    return text;
}

}  // namespace trevn::cli
