// The overlay's editors of plugin settings: every change goes to the loader at once, which
// stores it for the next start and hands it to a plugin that takes changes live.
#include "setting_editor.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

#include "core/formats/key_names.h"
#include "frame_steps.h"
#include "notices.h"
#include "overlay_host.h"
#include "overlay_state.h"
#include "plugin_facts.h"
#include "save_worker.h"
#include "ui/i18n/texts.h"
#include "ui/plugins_tab.h"
#include "ui/widgets.h"
#include "ui_state.h"

namespace overlay {

namespace {

// The numbers are compared with the plain number in SettingFacts::kind, so they must not be
// reordered. A kind not listed here ends in the `default` branches: shown, not edited.
enum SettingKind : std::uint32_t {
    kind_bool = 0,
    kind_int = 1,
    kind_float = 2,
    kind_enum = 3,
    kind_string = 4,
    kind_key = 5
};

// A saved value text read as a number; 0 when it is none.
double number_of(const std::string& text) {
    double number = 0.0;
    const char* end = text.data() + text.size();
    // Only the error code is looked at, so text after the number is ignored: "12 px" gives 12. A
    // number too large for a double also gives 0.
    if (std::from_chars(text.data(), end, number).ec != std::errc{}) return 0.0;
    return number;
}

// Truncated towards zero and held inside the 64-bit range (a NaN is 0).
long long whole(double number) {
    if (std::isnan(number)) return 0;
    constexpr double limit = 9.2233720368547748e18;  // 2^63
    // `>=`, because 2^63 is one past the largest long long and casting it would be undefined.
    // Below the limits the cast drops the fraction: -2.7 becomes -2.
    if (number >= limit) return std::numeric_limits<long long>::max();
    if (number <= -limit) return std::numeric_limits<long long>::min();
    return static_cast<long long>(number);
}

TrevnControlValue integer_value(std::int64_t integer) {
    // The braces zero the other fields, so `number` is 0 and `text` null unless a caller fills
    // them.
    TrevnControlValue value{};
    value.integer = integer;
    return value;
}

// Holds references to the copies draw_setting_editor makes, so it is valid only during that call.
// A save that runs later must capture its own copies, as the lambdas below do.
struct EditorContext {
    const std::string& plugin;
    const trevn::ui::SettingRow& row;
    const HostSetting& setting;
    float width;
};

// The value text the loader gives for a stored value, shown from the frame of the edit.
std::string shown_text(const HostSetting& setting, const TrevnControlValue& value) {
    // The editors read this text back on the next frames: draw_bool compares it with "true",
    // draw_enum with the option names, and draw_number parses it. It has to keep the form they
    // expect.
    switch (setting.facts.kind) {
        case kind_bool:
            return value.integer != 0 ? "true" : "false";
        case kind_int:
            return std::to_string(value.integer);
        case kind_float: {
            char text[64];
            // Without a precision, to_chars writes the shortest text that reads back as the same
            // double, so number_of loses nothing.
            const auto written = std::to_chars(text, text + sizeof text, value.number);
            return written.ec == std::errc{} ? std::string(text, written.ptr) : std::string();
        }
        case kind_enum:
            // The sign is tested before the cast, which would turn -1 into a huge index; an index
            // with no option gives an empty text.
            return value.integer >= 0 &&
                           static_cast<std::uint64_t>(value.integer) < setting.options.size()
                       ? setting.options[static_cast<std::size_t>(value.integer)].name
                       : std::string();
        case kind_key:
            return trevn::key_chord_text(value.integer);
        default:
            return value.text != nullptr ? value.text : "";
    }
}

// Saves one setting's new value off the frame; the editor shows `shown` until the answer.
void save_setting(const std::string& plugin, const trevn::ui::SettingRow& row, std::string shown,
                  std::function<std::string()> save) {
    trevn::ui::Edit edit;
    edit.kind = trevn::ui::EditKind::setting;
    edit.plugin = plugin;
    edit.key = row.key;
    edit.value = std::move(shown);
    edit.previous = row.value;
    save_edits({edit}, std::move(save), report_refusal);
}

// For values held in `integer` and `number` only. `text` is a bare pointer that might be gone when
// the save runs, so draw_string captures a std::string and calls save_setting itself.
void store(const EditorContext& c, const TrevnControlValue& value) {
    save_setting(c.plugin, c.row, shown_text(c.setting, value),
                 [plugin = c.plugin, index = static_cast<std::uint32_t>(c.setting.index), value] {
                     return state().set_setting(plugin, index, value);
                 });
}

void draw_bool(const EditorContext& c) {
    // The new value is the opposite of the text shown, and a text other than "true" counts as off.
    const bool on = c.row.value == "true";
    if (trevn::ui::toggle_switch("##bool", on, nullptr, false, false, nullptr)) {
        store(c, integer_value(on ? 0 : 1));
    }
    trevn::ui::side_note(c.row.label);
}

void draw_enum(const EditorContext& c) {
    const std::vector<SettingOption>& options = c.setting.options;
    // One past the last index stands for "no option has this value"; no item is then marked as
    // selected and the preview shows the raw value.
    std::size_t current = options.size();
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i].name == c.row.value) {
            current = i;
            break;
        }
    }
    const auto option_label = [](const SettingOption& option) {
        return option.label.empty() ? option.name : option.label;
    };
    const std::string preview =
        current < options.size() ? option_label(options[current]) : c.row.value;
    ImGui::SetNextItemWidth(c.width);
    // EndCombo may be called only when BeginCombo returned true, hence the early return.
    if (!ImGui::BeginCombo("##value", preview.c_str())) return;
    for (std::size_t i = 0; i < options.size(); ++i) {
        // ImGui hides what follows "##" but counts it in the item's id, so two options with the
        // same label stay separate items.
        const std::string item = option_label(options[i]) + "##" + std::to_string(i);
        if (ImGui::Selectable(item.c_str(), i == current)) {
            // An enum is stored as the option's position, which shown_text turns back into its
            // name.
            store(c, integer_value(static_cast<std::int64_t>(i)));
        }
    }
    ImGui::EndCombo();
}

void draw_string(const EditorContext& c) {
    UiState& ui = ui_state();
    const std::string key = setting_key(c.plugin, c.setting.index);
    // Puts in the row's value only when there is no buffer yet; on later frames the typed text is
    // found and kept.
    auto buffer = ui.edit_texts.try_emplace(key, c.row.value).first;
    ImGui::SetNextItemWidth(1.5f * c.width);
    const bool entered =
        ImGui::InputText("##value", &buffer->second, ImGuiInputTextFlags_EnterReturnsTrue);
    // Enter and leaving the field after a change both end the edit.
    if (entered || ImGui::IsItemDeactivatedAfterEdit()) {
        // Moved out before the erase, which destroys the buffer. The next frame makes a new one
        // from the row's value.
        const std::string text = std::move(buffer->second);
        ui.edit_texts.erase(buffer);
        // Typing that ends at the old text makes no save.
        if (text == c.row.value) return;
        save_setting(c.plugin, c.row, text,
                     [plugin = c.plugin, index = static_cast<std::uint32_t>(c.setting.index),
                      text] { return state().set_setting_text(plugin, index, text); });
    } else if (!ImGui::IsItemActive()) {
        // A change made elsewhere shows at once.
        buffer->second = c.row.value;
    }
}

void draw_key(const EditorContext& c) {
    State& s = state();
    UiState& ui = ui_state();
    // Only one capture runs at a time, so the flag alone is not enough: the plugin and setting
    // tell which button shows the prompt.
    const bool capturing = s.key_capture.get() && ui.capture_plugin == c.plugin &&
                           ui.capture_setting == c.setting.index;
    const std::string text = capturing             ? trevn::i18n::tr("Press a key (Esc cancels)")
                             : c.row.value.empty() ? trevn::i18n::tr("no key")
                                                   : trevn::i18n::key_chord_shown(c.row.value);
    // The button stands before `!capturing` so that it is drawn during a capture too; a click then
    // does not start the capture again.
    if (ImGui::Button((text + "##key").c_str(), ImVec2(c.width, 0.0f)) && !capturing) {
        // The target first: the window procedure finishes a capture only once it is armed.
        ui.capture_plugin = c.plugin;
        ui.capture_setting = c.setting.index;
        // Drops a key left by an earlier capture. This must come before arming, or the new capture
        // could be taken as finished with the old key.
        s.captured_key.exchange(-1, std::memory_order_acq_rel);
        s.key_capture.value.exchange(true, std::memory_order_acq_rel);
    }
    trevn::ui::side_note(c.row.label);
    if (c.row.value.empty()) return;
    ImGui::SameLine();
    if (trevn::ui::link_button(trevn::i18n::tr("Clear"))) store(c, integer_value(0));
}

// The number being edited lives in edit_numbers from the first change until the editor is left;
// the row's text is used the rest of the time. One save is made at the end, not one for each step
// of a drag.
void draw_number(const EditorContext& c) {
    UiState& ui = ui_state();
    const std::string key = setting_key(c.plugin, c.setting.index);
    const auto held = ui.edit_numbers.find(key);
    double number = held != ui.edit_numbers.end() ? held->second : number_of(c.row.value);
    const SettingFacts& facts = c.setting.facts;
    // A slider needs both ends; a setting with one bound or none gets an input field.
    const bool bounded = facts.has_min && facts.has_max;
    // The library's sliders work out positions from max - min and take bounds only within half
    // of their type's range; a plugin may declare wider ones, which get an input field.
    constexpr long long kSliderMin = std::numeric_limits<long long>::min() / 2;
    // For integers this is 2^62 - 1, about 4.6e18: a range of 0 to 100 gets a slider, one that
    // reaches 5e18 an input field.
    constexpr long long kSliderMax = std::numeric_limits<long long>::max() / 2;
    constexpr double kSliderLimit = std::numeric_limits<double>::max() / 2;
    const char* label = "##value";
    ImGui::SetNextItemWidth(c.width);
    bool changed = false;
    if (facts.kind == kind_int) {
        long long value = whole(number);
        // The bounds are declared as doubles and cut to whole numbers here: a maximum of 9.9
        // becomes 9.
        const long long low = whole(facts.min);
        const long long high = whole(facts.max);
        if (bounded && low >= kSliderMin && high <= kSliderMax) {
            changed = ImGui::SliderScalar(label, ImGuiDataType_S64, &value, &low, &high, "%lld");
        } else {
            // The null steps leave out the plus and minus buttons.
            changed =
                ImGui::InputScalar(label, ImGuiDataType_S64, &value, nullptr, nullptr, "%lld");
        }
        // Both kinds carry the edit on in `number`, so the code below need not know which widget
        // was drawn.
        if (changed) number = static_cast<double>(value);
    } else if (bounded && facts.min >= -kSliderLimit && facts.max <= kSliderLimit) {
        changed = ImGui::SliderScalar(label, ImGuiDataType_Double, &number, &facts.min, &facts.max,
                                      "%.3g");
    } else {
        changed =
            ImGui::InputScalar(label, ImGuiDataType_Double, &number, nullptr, nullptr, "%.3g");
    }
    if (changed) ui.edit_numbers[key] = number;
    // Asks about the item drawn last, so no other widget may come between the number's widget and
    // this line.
    if (!ImGui::IsItemDeactivatedAfterEdit()) return;
    ui.edit_numbers.erase(key);
    // Fills both fields, and the kind decides which one shown_text reads: 2.7 is stored with
    // integer 2 and number 2.7.
    TrevnControlValue value = integer_value(whole(number));
    value.number = number;
    store(c, value);
}

}  // namespace

void draw_setting_editor(std::size_t row, std::size_t setting) {
    const UiState& ui = ui_state();
    // view->rows and host_rows describe the same plugins at the same positions, so one index
    // serves both. An index past the end of either draws nothing.
    if (!ui.view || row >= ui.view->rows.size() || row >= ui.host_rows.size()) return;
    const trevn::ui::PluginRow& plugin_row = ui.view->rows[row];
    const HostRow& host_row = ui.host_rows[row];
    if (setting >= plugin_row.settings.size() || setting >= host_row.settings.size()) return;
    // Copies: a store can refresh the view that holds them.
    const std::string plugin = plugin_row.id;
    const trevn::ui::SettingRow setting_row = plugin_row.settings[setting];
    const HostSetting host_setting = host_row.settings[setting];
    const EditorContext c{plugin, setting_row, host_setting, 12.0f * ImGui::GetFontSize()};
    switch (host_setting.facts.kind) {
        case kind_bool:
            draw_bool(c);
            break;
        case kind_int:
        case kind_float:
            draw_number(c);
            break;
        case kind_enum:
            draw_enum(c);
            break;
        case kind_string:
            draw_string(c);
            break;
        case kind_key:
            draw_key(c);
            break;
        default:
            // A type this overlay does not know: shown, not edited.
            ImGui::Text("%s: %s", setting_row.label.c_str(), setting_row.value.c_str());
            // Returns instead of breaking, since the text above already holds the label.
            return;
    }
    // The label beside its editor, wrapped where the panel's line leaves room for the help
    // marker after it (switches and keys draw theirs themselves).
    const std::uint32_t kind = host_setting.facts.kind;
    if (kind != kind_bool && kind != kind_key) trevn::ui::side_note(setting_row.label);
}

// Called with a finished key, perhaps frames after the capture began. The setting is therefore
// looked up again by plugin id and setting index instead of by a remembered row.
void save_captured_key(const std::string& plugin, std::int32_t setting, std::int64_t key) {
    const UiState& ui = ui_state();
    // Captures copies, as it may run after the caller's arguments are gone. Both ways of saving
    // below use it.
    const auto save = [plugin, setting, key] { return store_captured_key(plugin, setting, key); };
    if (ui.view) {
        for (std::size_t r = 0; r < ui.view->rows.size() && r < ui.host_rows.size(); ++r) {
            if (ui.view->rows[r].id != plugin) continue;
            const std::vector<HostSetting>& settings = ui.host_rows[r].settings;
            for (std::size_t i = 0; i < settings.size() && i < ui.view->rows[r].settings.size();
                 ++i) {
                // `index` is the number the setting is stored under, which need not equal its
                // position `i` in the list.
                if (settings[i].index != setting) continue;
                TrevnControlValue value{};
                value.integer = key;
                // Copied: the edit changes the view that holds the row.
                const trevn::ui::SettingRow row = ui.view->rows[r].settings[i];
                save_setting(plugin, row, shown_text(settings[i], value), save);
                // Leaves after the one save; otherwise the fallback at the end would save the key
                // a second time.
                return;
            }
        }
    }
    // A setting the view does not show: saved all the same.
    save_off_frame(save, report_refusal);
}

// Wording for the player, unlike shown_text, whose result the editors parse. The text returned
// here may be translated and must not be stored or compared as a value.
std::string value_text(const HostSetting& setting, const std::string& value) {
    switch (setting.facts.kind) {
        case kind_bool:
            if (value == "true") return trevn::i18n::tr("on");
            if (value == "false") return trevn::i18n::tr("off");
            return value;
        case kind_enum:
            for (const SettingOption& option : setting.options) {
                if (option.name == value) return option.label.empty() ? option.name : option.label;
            }
            // A value that no option has, such as one whose option is gone, is shown as it is.
            return value;
        case kind_key:
            return value.empty() ? std::string(trevn::i18n::tr("no key"))
                                 : trevn::i18n::key_chord_shown(value);
        default:
            return value;
    }
}

}  // namespace overlay
