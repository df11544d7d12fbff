#include "core/formats/crash_attribution.h"

#include "core/formats/crash_level.h"

namespace trevn {
namespace {

// The reason of a level that names a plugin; empty for "no_plugin" and unknown words.
std::string_view reason_of_level(std::string_view level) {
    if (level == crash_level_word(CrashLevel::in_plugin_code)) return "crash_in_code";
    if (level == crash_level_word(CrashLevel::in_plugin_change)) return "crash_in_change";
    if (level == crash_level_word(CrashLevel::plugin_on_stack)) return "crash_on_stack";
    return {};
}

}  // namespace

i18n::Message crash_attribution_message(std::string_view level,
                                        const std::vector<std::string>& plugins,
                                        std::string_view report_text) {
    i18n::Message message;
    const std::string_view reason = reason_of_level(level);
    if (level == crash_level_word(CrashLevel::no_plugin) || (!reason.empty() && plugins.empty())) {
        message = i18n::coded_message("crash_none");
    } else if (!reason.empty()) {
        message = i18n::coded_with_texts(std::string(reason), {plugins.front()});
        if (plugins.size() > 1) {
            std::string others;
            for (std::size_t i = 1; i < plugins.size(); ++i) {
                if (i > 1) others += ", ";
                others += plugins[i];
            }
            message = i18n::coded_message(
                "crash_also", {std::move(message), i18n::literal_message(std::move(others))});
        }
    }

    // Old reports, or reports written by another version, may word the crash differently:
    // their own text wins unless this table reproduces it exactly.
    if (message.empty()) return i18n::literal_message(std::string(report_text));
    if (report_text.empty() || i18n::render_english(message) == report_text) return message;
    return i18n::literal_message(std::string(report_text));
}

}  // namespace trevn
