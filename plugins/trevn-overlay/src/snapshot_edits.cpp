// The edits the overlay asks of the loader, each answered as one refusal text: in English, as
// the loader words it, for the logs; the overlay puts it in the player's language where it
// shows it (shown_refusal).
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

#include "control_slots.h"
#include "overlay_state.h"
#include "save_errors.h"
#include "ui/i18n/texts.h"

namespace overlay {
namespace {

// Without the slot: the loader's table is missing altogether (not translated, as the
// loader's own texts are not).
constexpr const char* kNoControl = "no trevn.control";
// Without the slots of newer loaders: the overlay's own refusals, translated where shown.
constexpr const char* kNoSwitches =
    trevn::i18n::text_key("this Trevn cannot change switches in the game");
constexpr const char* kNoModPlugins = trevn::i18n::text_key("this Trevn has no plugins from mods");
// A setting taken whose values file was not written: this sentence, then the loader's reason.
constexpr const char* kNotSaved = trevn::i18n::text_key("The settings were not saved");
constexpr std::string_view kNotSavedAt = "The settings were not saved: ";
static_assert(kNotSavedAt.starts_with(kNotSaved));
// A refusal the loader gave no text for: this, the result and ")".
constexpr std::string_view kRefused = "refused (";

// The text between `before` and `after`, when the text is made so.
std::optional<std::string_view> between(std::string_view text, std::string_view before,
                                        std::string_view after) {
    if (text.size() < before.size() + after.size() || !text.starts_with(before) ||
        !text.ends_with(after)) {
        return std::nullopt;
    }
    return text.substr(before.size(), text.size() - before.size() - after.size());
}

bool is_integer(std::string_view text) {
    int value = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && stop == end;
}

}  // namespace

std::string refusal_text(TrevnResult result, const TrevnControlAnswer& answer) {
    // The message is at most 255 characters and NUL-terminated; a loader that filled all 256
    // bytes still gives a bounded text.
    const std::string message(answer.message, strnlen(answer.message, sizeof answer.message));
    if (result != TREVN_OK) {
        if (!message.empty()) return message;
        return std::string(kRefused) + std::to_string(static_cast<int>(result)) + ")";
    }
    if (answer.ok != 0 || message.empty()) return {};
    // Only a setting's change answers ok 0 after it was made: its values file was not written.
    return std::string(kNotSavedAt) + message;
}

std::string shown_refusal(std::string_view refusal) {
    using trevn::i18n::tr;
    if (const auto reason = between(refusal, kNotSavedAt, "")) {
        return std::string(tr(kNotSaved)) + tr(": ") + settings_save_error(*reason);
    }
    if (const auto result = between(refusal, kRefused, ")"); result && is_integer(*result)) {
        return trevn::i18n::format("refused ({0})", {*result});
    }
    if (std::optional<std::string> file = file_save_error(refusal)) return *std::move(file);
    // The overlay's own refusals are in the tables; the loader's others stay as it said them.
    const std::string text(refusal);
    return tr(text.c_str());
}

std::string State::disable_plugin(const std::string& plugin) const {
    const TrevnControlApi* control = TREVN_CONTROL_SLOT(disable_plugin);
    if (control == nullptr) return kNoControl;
    auto answer = sized_record<TrevnControlAnswer>();
    return refusal_text(control->disable_plugin(plugin.c_str(), &answer), answer);
}

std::string State::set_setting(const std::string& plugin, std::uint32_t index,
                               const TrevnControlValue& value) const {
    const TrevnControlApi* control = TREVN_CONTROL_SLOT(set_setting);
    if (control == nullptr) return kNoControl;
    auto answer = sized_record<TrevnControlAnswer>();
    return refusal_text(control->set_setting(plugin.c_str(), index, &value, &answer), answer);
}

std::string State::set_setting_text(const std::string& plugin, std::uint32_t index,
                                    const std::string& text) const {
    const TrevnControlApi* control = TREVN_CONTROL_SLOT(set_setting_text);
    if (control == nullptr) return kNoControl;
    auto answer = sized_record<TrevnControlAnswer>();
    return refusal_text(control->set_setting_text(plugin.c_str(), index, text.c_str(), &answer),
                        answer);
}

std::string State::reset_setting(const std::string& plugin, std::uint32_t index) const {
    const TrevnControlApi* control = TREVN_CONTROL_SLOT(reset_setting);
    if (control == nullptr) return kNoControl;
    auto answer = sized_record<TrevnControlAnswer>();
    return refusal_text(control->reset_setting(plugin.c_str(), index, &answer), answer);
}

std::string State::set_switch(const std::string& id, std::uint32_t scope, bool on) const {
    const TrevnControlApi* control = TREVN_CONTROL_SLOT(set_switch);
    if (control == nullptr) return kNoSwitches;
    auto answer = sized_record<TrevnControlAnswer>();
    return refusal_text(control->set_switch(id.c_str(), scope, on ? 1 : 0, nullptr, &answer),
                        answer);
}

std::string State::approve(const ModPluginFacts& plugin) const {
    const TrevnControlApi* control = TREVN_CONTROL_SLOT(approve);
    if (control == nullptr) return kNoModPlugins;
    auto answer = sized_record<TrevnControlAnswer>();
    return refusal_text(control->approve(plugin.index, plugin.hash.c_str(), &answer), answer);
}

std::string State::revoke(const ModPluginFacts& plugin) const {
    const TrevnControlApi* control = TREVN_CONTROL_SLOT(revoke);
    if (control == nullptr) return kNoModPlugins;
    auto answer = sized_record<TrevnControlAnswer>();
    return refusal_text(control->revoke(plugin.index, &answer), answer);
}

}  // namespace overlay
