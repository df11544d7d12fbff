// The value editors of a plugin's settings in the manager, saved to the values file as soon
// as a value changes, and the texts that show a value to the player.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <string>

#include "core/formats/key_names.h"
#include "manager/app/manager_app.h"
#include "manager/plugins/plugins_page.h"
#include "ui/i18n/texts.h"
#include "ui/plugins_tab.h"

namespace trevn::manager {
namespace {

constexpr ImU32 kErrorColour = IM_COL32(239, 106, 94, 255);

// What an empty editor buffer is filled with: the key chord's text, or the value's string.
std::string buffer_text(const SettingDecl& decl, const SettingValue& value) {
    if (decl.type == SettingType::Key)
        return value.integer == 0 ? std::string() : key_chord_text(value.integer);
    return value.text;
}

template <class T>
void clamp_to(const SettingDecl& decl, T& value, T SettingValue::*field) {
    if (decl.min && value < (*decl.min).*field) value = (*decl.min).*field;
    if (decl.max && value > (*decl.max).*field) value = (*decl.max).*field;
}

}  // namespace

std::string value_display_text(const SettingDecl& decl, const SettingValue& value) {
    switch (decl.type) {
        case SettingType::Bool:
            return i18n::tr(value.integer != 0 ? "on" : "off");
        case SettingType::Enum: {
            if (value.integer < 0 ||
                static_cast<std::size_t>(value.integer) >= decl.values.size()) {
                return "?";
            }
            const EnumOption& option = decl.values[static_cast<std::size_t>(value.integer)];
            return option.label.empty() ? option.name : option.label;
        }
        case SettingType::String:
            return value.text;
        case SettingType::Key:
            return value.integer == 0 ? std::string(i18n::tr("no key"))
                                      : key_chord_text(value.integer);
        default:
            return setting_value_text(decl, value);
    }
}

std::string edit_target(const ui::Edit& edit) {
    return edit.module.empty() ? edit.plugin : edit.plugin + "." + edit.module;
}

void ManagerApp::draw_setting_editor(std::size_t row, std::size_t setting) {
    if (!plugins_view || row >= plugin_records.size() || row >= plugins_view->rows.size()) return;
    PluginRecord& record = plugin_records[row];
    if (!record.schema || setting >= record.schema->settings.size()) return;
    if (record.values.size() < record.schema->settings.size()) return;
    const ui::PluginRow& view_row = plugins_view->rows[row];
    if (setting >= view_row.settings.size()) return;
    const SettingDecl& decl = record.schema->settings[setting];
    const std::string& label = view_row.settings[setting].label;
    // The label is drawn as a side note, which wraps in a narrow pane; the field has none.
    const std::string widget = "##value";
    SettingValue& value = record.values[setting];
    std::string& buffer = setting_buffers[view_row.id + "/" + decl.name];
    // Refilled only outside an edit: a field the player emptied must reach the store empty.
    const ImGuiID field = ImGui::GetID(widget.c_str());
    const ImGuiContext& context = *ImGui::GetCurrentContext();
    const bool editing = context.ActiveId == field || context.ActiveIdPreviousFrame == field;
    if (buffer.empty() && !editing) buffer = buffer_text(decl, value);

    bool changed = false;
    bool save_now = false;
    // A values file that cannot be used takes no edit (the notice above says why).
    const bool out_of_reach = !record.values_file_problem.empty();
    ImGui::BeginDisabled(out_of_reach);
    switch (decl.type) {
        case SettingType::Bool:
            if (ui::toggle_switch("##bool", value.integer != 0, nullptr, false, false, nullptr)) {
                value.integer = value.integer != 0 ? 0 : 1;
                save_now = true;
            }
            ui::side_note(label);
            break;
        case SettingType::Int: {
            std::int64_t number = value.integer;
            const std::int64_t step = decl.step ? decl.step->integer : 1;
            changed =
                ImGui::InputScalar(widget.c_str(), ImGuiDataType_S64, &number, &step, nullptr);
            // Only a change is held to the limits: a stored value outside them (limits that
            // changed since) is shown as it is and stays until the player changes it.
            if (changed) {
                clamp_to(decl, number, &SettingValue::integer);
                value.integer = number;
            }
            break;
        }
        case SettingType::Float: {
            double number = value.number;
            const double step = decl.step ? decl.step->number : 0.0;
            changed = ImGui::InputDouble(widget.c_str(), &number, step, step * 10.0, "%.4g");
            if (changed) {
                clamp_to(decl, number, &SettingValue::number);
                value.number = number;
            }
            break;
        }
        case SettingType::Enum: {
            const std::wstring folder =
                record.manifest ? record.manifest->folder.wstring() : std::wstring();
            const bool known =
                value.integer >= 0 && static_cast<std::size_t>(value.integer) < decl.values.size();
            const auto option_label = [&](const EnumOption& option) {
                return plugin_text(folder, option.label.empty() ? option.name : option.label);
            };
            const std::string preview =
                known ? option_label(decl.values[static_cast<std::size_t>(value.integer)]) : "?";
            if (ImGui::BeginCombo(widget.c_str(), preview.c_str())) {
                for (std::size_t i = 0; i < decl.values.size(); ++i) {
                    const bool chosen = known && static_cast<std::size_t>(value.integer) == i;
                    const std::string item =
                        option_label(decl.values[i]) + "##" + std::to_string(i);
                    if (ImGui::Selectable(item.c_str(), chosen)) {
                        value.integer = static_cast<std::int64_t>(i);
                        save_now = true;
                    }
                }
                ImGui::EndCombo();
            }
            ui::side_note(label);
            break;
        }
        case SettingType::String:
            ImGui::InputText(widget.c_str(), &buffer);
            if (ImGui::IsItemDeactivatedAfterEdit()) {
                value.text = buffer;
                save_now = true;
            }
            ui::side_note(label);
            break;
        case SettingType::Key: {
            ImGui::InputTextWithHint(widget.c_str(), i18n::tr("no key"), &buffer);
            const std::optional<std::int64_t> chord =
                buffer.empty() ? std::optional<std::int64_t>(0) : parse_key_chord(buffer);
            if (ImGui::IsItemDeactivatedAfterEdit() && chord) {
                value.integer = *chord;
                save_now = true;
            }
            ui::side_note(label);
            if (!chord) {
                ImGui::SameLine();
                ImGui::PushStyleColor(ImGuiCol_Text, kErrorColour);
                ImGui::TextUnformatted(i18n::tr("not a key (e.g. Ctrl+Shift+F12)"));
                ImGui::PopStyleColor();
            }
            break;
        }
    }
    // A number saves once it is settled: after a step button, or when the field is left.
    if (decl.type == SettingType::Int || decl.type == SettingType::Float) {
        save_now = (changed && !ImGui::IsItemActive()) || ImGui::IsItemDeactivatedAfterEdit();
        ui::side_note(label);
    }
    ImGui::EndDisabled();
    if (!save_now || out_of_reach) return;
    // Refused: the record goes back to what the file holds.
    if (!save_plugin_settings(row)) record.reload_values(plugins_view->rows[row]);
}

}  // namespace trevn::manager
