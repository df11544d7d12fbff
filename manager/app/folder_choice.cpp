// The managed game folder: making a folder the managed one, the chooser shown while none is
// usable, and what the overlay's settings in a folder say about language and releases.
#include "manager/app/folder_choice.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "core/base/text.h"
#include "core/formats/player_settings.h"
#include "core/image/build_identity.h"
#include "core/plan/user_folder.h"
#include "manager/app/manager_app.h"
#include "manager/app/page_widgets.h"
#include "manager/environment/discovery.h"
#include "manager/environment/system_facts.h"
#include "manager/shell/shell.h"
#include "ui/text_fit.h"
#include "ui/widgets.h"

namespace trevn::manager {
namespace {

// The option name of an enum setting of the overlay in a game folder: the player's value,
// else the declared default; none when the schema, the setting or a valid value is missing.
std::optional<std::string> overlay_enum_setting(const std::filesystem::path& game_folder,
                                                std::string_view name) {
    // The schema lies with the plugin, the player's values in the plugin's data folder under the
    // same file name. The schema is loaded first because the values are read against it.
    const std::filesystem::path trevn = game_folder / L"trevn";
    const SettingsSchema schema =
        load_settings_schema(trevn / L"plugins" / L"trevn-overlay" / L"settings.toml");
    if (!schema.ok) return std::nullopt;
    const PlayerSettingValues values =
        load_setting_values(schema, plugin_data_folder(trevn, "trevn-overlay") / L"settings.toml");
    // A setting of the right name but another type counts as missing, since its value could not
    // serve as an index into the option names.
    const auto decl = std::find_if(
        schema.settings.begin(), schema.settings.end(),
        [&](const SettingDecl& d) { return d.name == name && d.type == SettingType::Enum; });
    if (decl == schema.settings.end()) return std::nullopt;
    // Values are found by the declaration's own index. A list too short for it and an empty entry
    // both lead to the default.
    const SettingValue& value = decl->index < values.values.size() && values.values[decl->index]
                                    ? *values.values[decl->index]
                                    : decl->default_value;
    // With three options, 0 to 2 are valid, and 3 or -1 gives none. A value out of range does not
    // fall back to the default.
    if (value.integer < 0 || static_cast<std::uint64_t>(value.integer) >= decl->values.size()) {
        return std::nullopt;
    }
    return decl->values[static_cast<std::size_t>(value.integer)].name;
}

}  // namespace

std::optional<i18n::Language> overlay_language_setting(const std::filesystem::path& game_folder) {
    const std::optional<std::string> name = overlay_enum_setting(game_folder, "language");
    if (!name) return std::nullopt;
    return i18n::language_from_setting(*name);
}

std::optional<bool> overlay_release_answer(const std::filesystem::path& game_folder) {
    // An empty optional equals neither word, so an unreadable setting and an option of another
    // name both end as "not answered".
    const std::optional<std::string> name = overlay_enum_setting(game_folder, "release_check");
    if (name == "on") return true;
    if (name == "off") return false;
    return std::nullopt;
}

// The overlay's setting is asked first; a forced language, an empty folder or an overlay that
// names no language leads on to choose_language.
void ManagerApp::follow_folder_language(const std::wstring& folder) {
    // A language forced on the command line or by TREVN_LANGUAGE wins over the overlay's.
    if (!i18n::language_from_environment() && !folder.empty()) {
        if (const std::optional<i18n::Language> language = overlay_language_setting(folder)) {
            i18n::set_current_language(*language);
            return;
        }
    }
    i18n::set_current_language(i18n::choose_language(find_user_folder(folder), true).language);
}

void ManagerApp::set_game_folder(const std::wstring& folder) {
    // Normalised by its text alone, without looking at the disk: C:\Games\x\..\EU4 becomes
    // C:\Games\EU4. The steps below use this form, not the argument.
    game_folder = std::filesystem::path(folder).lexically_normal().wstring();
    gog_install = is_gog_install(game_folder);
    steam_start_folder = gog_install
                             ? std::wstring()
                             : manager::steam_start_folder(steam_folders, game_folder).wstring();
    follow_folder_language(game_folder);

    // What was read from the former folder goes before the new one is read. The crash summaries,
    // for one, are kept by report name alone, so a report of the same name in the new folder would
    // show the old summary.
    snapshot.reset();
    plugins_view.reset();
    plugin_records.clear();
    setting_buffers.clear();
    download_entry.reset();
    selected_crash.clear();
    crash_summaries.clear();
    crash_text.clear();
    plugin_texts.clear();
    // Goes through the setter so that log_lines is emptied together with the text.
    set_log_text({});
    last_running_check = {};
    game_started_at = 0;
    running_elsewhere.clear();
    trevn_missed = false;
    launcher_notice = false;

    // An answer the manager already has is kept. Otherwise "on" stores the answer and starts the
    // checks, "off" stores it without starting them, and no answer leaves the question open.
    if (!settings.asked_releases) {
        if (const std::optional<bool> answer = overlay_release_answer(game_folder)) {
            settings.asked_releases = true;
            settings.check_releases = *answer;
            if (*answer) start_online_checks();
        }
    }
    // The same folder again is not written: an answer adopted above stays in memory then.
    if (std::filesystem::path(settings.game_folder) != std::filesystem::path(game_folder) &&
        !build_override) {
        // The whole settings object is saved, so an answer adopted just above is written along
        // with the folder.
        settings.game_folder = game_folder;
        std::string error;  // settings_error() keeps it for the banner
        settings.save(error);
    }
    // Comes last, when the folder, the language and the emptied state are all in place.
    refresh();
}

void ManagerApp::draw_folder_dialog() {
    // The snapshot is looked at only here, before the buttons: a click further down may reset it
    // through set_game_folder.
    if (snapshot && !snapshot->game.problem.empty()) {
        ui::begin_notice("folder-error", ui::notice_error);
        ui::wrapped_text(i18n::format(
            "{0}.", {utf8_from_wide(game_folder) + i18n::tr(": ") + snapshot->game.problem}));
        ui::end_notice(ui::notice_error);
        ImGui::Spacing();
    }
    ui::wrapped_text(i18n::tr("Choose the Europa Universalis IV folder: the one with eu4.exe."));
    ImGui::Spacing();

    // The first row's "Use" is the primary button; a row may change the folder, so the lists
    // are walked over copies.
    bool first_row = true;
    const std::vector<std::filesystem::path> steam = steam_folders;
    const std::optional<std::filesystem::path> gog = gog_folder;
    if (!steam.empty()) {
        ImGui::TextDisabled("%s", i18n::tr("Steam has the game here:"));
        for (const std::filesystem::path& folder : steam) {
            // first_row is passed on through both lists, so one button at most is primary: the
            // first Steam row's, or the GOG row's when Steam has none.
            draw_folder_candidate("Steam", folder, first_row);
        }
        ImGui::Spacing();
    }
    if (gog) {
        ImGui::TextDisabled("%s", i18n::tr("GOG has the game here:"));
        draw_folder_candidate("GOG", *gog, first_row);
        ImGui::Spacing();
    }
    if (steam.empty() && !gog) {
        const float font = ImGui::GetFontSize();
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::GetWindowDrawList()->AddCircle(ImVec2(at.x + font * 0.5f, at.y + font * 0.5f),
                                              0.32f * font, IM_COL32(138, 133, 126, 255), 0,
                                              std::max(1.5f, 0.12f * font));
        // Drawing the circle does not move the cursor; the indent keeps the text clear of it.
        const float indent = font + 2.0f * ImGui::GetStyle().ItemInnerSpacing.x;
        ImGui::Indent(indent);
        ImGui::PushStyleColor(ImGuiCol_Text, kHintColour);
        ui::wrapped_text(i18n::tr("Neither Steam nor GOG lists the game."));
        ImGui::PopStyleColor();
        ImGui::Unindent(indent);
    }
    // ImGui takes the ID from the part after "###", so the button stays the same one when the
    // language changes its caption.
    const std::string choose = std::string(i18n::tr("Choose the folder...")) + "###choose";
    if (ImGui::Button(choose.c_str())) {
        // Without a choice the managed folder stays as it is.
        if (const auto chosen = choose_game_folder(window, game_folder)) {
            set_game_folder(chosen->wstring());
        }
    }
}

void ManagerApp::draw_folder_candidate(const char* store, const std::filesystem::path& folder,
                                       bool& first_row) {
    const std::string text = utf8_from_wide(folder.wstring());
    // Every row's button has the ID "###use"; the folder's path tells them apart.
    ImGui::PushID(text.c_str());
    begin_card("game");
    ImGui::TextUnformatted(store);
    ImGui::SameLine();
    const std::string use = std::string(i18n::tr("Use")) + "###use";
    // Pushes the button to the right edge: 300 pixels of room and a button 60 wide move it by 240.
    // When the room is too small it stays where it is.
    const float free = ImGui::GetContentRegionAvail().x - ui::button_width(use.c_str());
    if (free > 0.0f) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + free);
    const bool primary = first_row;
    first_row = false;
    const bool clicked = primary ? ui::primary_button(use.c_str()) : ImGui::Button(use.c_str());
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ui::wrapped_text(text);
    ImGui::PopStyleColor();
    ImGui::EndChild();
    ImGui::PopID();
    // The click is acted on after the card and the ID are closed, so the change of folder does not
    // happen in the middle of the row. `folder` refers to the caller's copy and outlives the
    // change.
    if (clicked) set_game_folder(folder.wstring());
}

}  // namespace trevn::manager
