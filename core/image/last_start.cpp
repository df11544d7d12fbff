#include "core/image/last_start.h"

#include "core/formats/toml_helpers.h"

namespace trevn {

std::string toml_string_list(const std::vector<std::string>& items) {
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i != 0) text += ", ";
        text += toml_quote(items[i]);
    }
    return text + "]";
}

std::string last_start_text(const LastStart& record) {
    std::string text =
        "# What the last start of the game used (ADR 0013): the lists of trevn.toml, the "
        "approvals of trust.toml\n"
        "# and the plugins' settings as that start read them. Trevn writes it at every start; "
        "do not edit it.\n";
    text += "format = 1\n";
    text += "trevn = " + toml_quote(record.trevn_version) + "\n";
    text += "written = " + toml_quote(record.written) + "\n";
    text += std::string("safe_mode = ") + (record.safe_mode ? "true" : "false") + "\n";
    text += "\n[trevn_toml]\n";
    text += "disabled_plugins = " + toml_string_list(record.disabled_plugins) + "\n";
    text += "allow_ironman = " + toml_string_list(record.allow_ironman) + "\n";
    text += "allow_multiplayer = " + toml_string_list(record.allow_multiplayer) + "\n";
    text += "enabled_modules = " + toml_string_list(record.enabled_modules) + "\n";
    text += "disabled_modules = " + toml_string_list(record.disabled_modules) + "\n";
    for (const LastStartApproval& approval : record.approvals) {
        text += "\n[[approval]]\n";
        text += "id = " + toml_quote(approval.id) + "\n";
        text += "mod = " + toml_quote(approval.mod) + "\n";
        text += "version = " + toml_quote(approval.version) + "\n";
        text += "hash = " + toml_quote(approval.hash) + "\n";
    }
    for (const auto& [plugin, values] : record.settings) {
        text += "\n[settings." + toml_quote(plugin) + "]\n";
        for (const auto& [name, value] : values) text += name + " = " + value + "\n";
    }
    return text;
}

}  // namespace trevn
