/*
 * Converts between an arm's text and its two parts, the with flag and the plugin id. Parsing
 * strips the prefix, then checks the id, and each refusal sets its own reason; writing puts the
 * prefix back without checking the id.
 */
#include "loader/benchmark_arm.h"

#include "core/formats/manifest.h"

namespace trevn {

std::optional<BenchmarkArm> parse_benchmark_arm(std::string_view text, std::string& error) {
    const char* expected = "expected with:<plugin id> or without:<plugin id>";
    BenchmarkArm arm;
    std::string_view rest;
    // The fifth character, a colon or an o, keeps the two prefixes apart.
    if (text.size() >= 5 && text.substr(0, 5) == "with:") {
        arm.with = true;
        rest = text.substr(5);
    } else if (text.size() >= 8 && text.substr(0, 8) == "without:") {
        arm.with = false;
        rest = text.substr(8);
    } else {
        error = expected;
        return std::nullopt;
    }
    if (rest == kReservedPluginId) {
        error = kReservedIdText;
        return std::nullopt;
    }
    if (!is_plugin_id(rest)) {
        error =
            "'" + std::string(rest) + "' is not a plugin id ([a-z0-9-]+, at most 64 characters)";
        return std::nullopt;
    }
    arm.plugin = std::string(rest);
    return arm;
}

std::string benchmark_arm_text(const BenchmarkArm& arm) {
    return (arm.with ? "with:" : "without:") + arm.plugin;
}

}  // namespace trevn
