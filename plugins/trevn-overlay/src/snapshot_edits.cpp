// The edits the overlay asks of the loader, each answered as one refusal text.
#include <cstring>

#include "control_slots.h"
#include "overlay_state.h"
#include "settings_save_error.h"
#include "ui/i18n/texts.h"

namespace overlay {
namespace {

// Without the slot: the loader's table is missing altogether (not translated, as the
// loader's own texts are not).
constexpr const char* kNoControl = "no trevn.control";

}  // namespace

std::string refusal_text(TrevnResult result, const TrevnControlAnswer& answer) {
    // The message is at most 255 characters and NUL-terminated; a loader that filled all 256
    // bytes still gives a bounded text.
    const std::string message(answer.message, strnlen(answer.message, sizeof answer.message));
    if (result != TREVN_OK) {
        if (!message.empty()) return message;
        return trevn::i18n::format("refused ({0})", {std::to_string(static_cast<int>(result))});
    }
    if (answer.ok != 0 || message.empty()) return {};
    // Only a setting's change answers ok 0 after it was made: its values file was not written.
    return std::string(trevn::i18n::tr("The settings were not saved")) + trevn::i18n::tr(": ") +
           settings_save_error(message);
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
    if (control == nullptr) return trevn::i18n::tr("this Trevn cannot change switches in the game");
    auto answer = sized_record<TrevnControlAnswer>();
    return refusal_text(control->set_switch(id.c_str(), scope, on ? 1 : 0, nullptr, &answer),
                        answer);
}

std::string State::approve(const ModPluginFacts& plugin) const {
    const TrevnControlApi* control = TREVN_CONTROL_SLOT(approve);
    if (control == nullptr) return trevn::i18n::tr("this Trevn has no plugins from mods");
    auto answer = sized_record<TrevnControlAnswer>();
    return refusal_text(control->approve(plugin.index, plugin.hash.c_str(), &answer), answer);
}

std::string State::revoke(const ModPluginFacts& plugin) const {
    const TrevnControlApi* control = TREVN_CONTROL_SLOT(revoke);
    if (control == nullptr) return trevn::i18n::tr("this Trevn has no plugins from mods");
    auto answer = sized_record<TrevnControlAnswer>();
    return refusal_text(control->revoke(plugin.index, &answer), answer);
}

}  // namespace overlay
