// The Catalog page: the team's plugins with how each fits the managed folder, and the checked
// download of one, which ends in the same zip dialog as a zip dropped on the window.
#include "core/base/text.h"
#include "manager/app/catalog_page.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <exception>

#include "core/formats/version.h"
#include "manager/app/page_texts.h"
#include "manager/app/page_widgets.h"
#include "manager/install/zip_archive.h"
#include "manager/neighbours.h"
#include "manager/shell/shell.h"
#include "ui/i18n/texts.h"
#include "ui/plugins_model.h"
#include "ui/style.h"
#include "ui/widgets.h"

namespace trevn::manager {
namespace {

constexpr ImU32 kWarning = IM_COL32(229, 192, 75, 255);
constexpr ImU32 kWarningOutline = IM_COL32(229, 192, 75, 153);  // 60 %
constexpr ImU32 kAccentBlue = IM_COL32(122, 167, 224, 255);

void coloured_text(ImU32 colour, std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ui::wrapped_text(text);
    ImGui::PopStyleColor();
}

// The filled amber triangle of an entry that does not fit, one font size square.
void draw_misfit_icon(ImDrawList* draw_list, ImVec2 at, float size) {
    // The points are fractions of the icon's square, so it scales with the font: at size 20 the
    // base runs from x 2.4 to 17.6 at y 16.8, and the tip is at (10, 2.8).
    draw_list->AddTriangleFilled(ImVec2(at.x + 0.12f * size, at.y + 0.84f * size),
                                 ImVec2(at.x + 0.88f * size, at.y + 0.84f * size),
                                 ImVec2(at.x + 0.5f * size, at.y + 0.14f * size), kWarning);
}

// Draws at the cursor through the window's draw list, which reserves no layout space. The caller
// makes room by indenting the card's text past the icon.
void draw_card_icon(CatalogIcon icon) {
    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float size = ImGui::GetFontSize();
    switch (icon) {
        case CatalogIcon::misfit:
            draw_misfit_icon(draw_list, at, size);
            break;
        case CatalogIcon::check:
            ui::draw_status_icon(draw_list, at, size, 0);
            break;
        case CatalogIcon::update:
            ui::draw_dot(draw_list, ImVec2(at.x + size / 2, at.y + size / 2), 0.22f * size);
            break;
        case CatalogIcon::none:
            ui::draw_status_icon(draw_list, at, size, 1);
            break;
    }
}

// Shared by the width and the drawing of the tag, so that the space measured equals the space
// used. Rounding keeps the text on whole pixels: a font size of 16 gives 6 by 1.
ImVec2 gameplay_tag_padding() {
    const float font = ImGui::GetFontSize();
    return ImVec2(std::round(0.4f * font), std::round(0.08f * font));
}

// Needed before the tag is drawn, to decide whether it still fits on the current line. It must
// measure the same translated text that draw_gameplay_tag() draws.
float gameplay_tag_width() {
    return ImGui::CalcTextSize(i18n::tr("changes the game")).x + 2 * gameplay_tag_padding().x;
}

// "changes the game" in an amber outline, with its explanation on hover.
void draw_gameplay_tag() {
    const char* text = i18n::tr("changes the game");
    const ImVec2 pad = gameplay_tag_padding();
    const ImVec2 extent = ImGui::CalcTextSize(text);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 size(extent.x + 2 * pad.x, extent.y + 2 * pad.y);
    // The outline and text below go straight to the draw list, which ImGui's layout does not see.
    // The Dummy reserves their space and is the item that IsItemHovered() asks about, so no other
    // item may come between them.
    ImGui::Dummy(size);
    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    draw_list->AddRect(at, ImVec2(at.x + size.x, at.y + size.y), kWarningOutline, size.y / 2, 0,
                       1.0f);
    const ImVec2 text_at(at.x + pad.x, at.y + pad.y);
    draw_list->AddText(text_at, kWarning, text);
    log_drawn_text(text_at, text);
    if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("%s", i18n::tr("It changes the game. Trevn keeps it out of ironman and "
                                         "multiplayer games unless you allow it there."));
    }
}

}  // namespace

// Works only from its arguments and draws nothing, so every choice a card makes is settled here
// and draw_catalog_page() just shows the result. The icon, the installation line and the button
// are decided separately and can differ: an installed plugin that does not fit reads "Installed."
// beside the misfit icon.
CatalogCard catalog_card(const CatalogPlugin& entry, const ManagerApp::InstalledSummary& installed,
                         bool can_check, bool gog, bool blocked) {
    const CatalogStatus status = catalog_status(entry, installed.build_id, installed.loader_version,
                                                installed.plugins, installed.mod_plugins);
    const std::string& version = status.installed_version;
    // Equality of the version texts, not of parsed versions; the empty test keeps a missing plugin
    // from matching an entry without a version.
    const bool as_listed = !version.empty() && version == entry.version;
    // True when the installed copy is ahead of the list: listed 1.2.0 against installed 1.3.0
    // compares below zero. If either text does not parse it stays false, and the button remains on
    // offer.
    bool newer = false;
    if (const auto listed = Version::parse(entry.version)) {
        if (const auto present = Version::parse(version)) {
            newer = Version::compare(*listed, *present) < 0;
        }
    }
    const bool fits = status.build_supported && status.trevn_admitted;
    const bool update = status.update_available(entry);

    CatalogCard card;
    // The first match wins, so not fitting outranks every installed state. The last check covers
    // an installed version that differs from the list but is no available update.
    card.icon = !fits              ? CatalogIcon::misfit
                : as_listed        ? CatalogIcon::check
                : update           ? CatalogIcon::update
                : !version.empty() ? CatalogIcon::check
                                   : CatalogIcon::none;
    // Only one reason is given, and the build comes first: a newer Trevn is suggested only when
    // the game's build is already supported.
    if (!status.build_supported) {
        card.fit = installed.build_id.empty()
                       ? i18n::tr("It runs only on a game build Trevn knows.")
                       : i18n::format("Not made for this game's build; it runs on {0}.",
                                      {i18n::joined_list(entry.builds)});
    } else if (!status.trevn_admitted) {
        card.fit = i18n::format("It needs Trevn {0}: run the Manager of a newer Trevn first.",
                                {entry.trevn});
    }
    if (as_listed) {
        card.installation = i18n::tr("Installed.");
    } else if (update) {
        card.installation =
            i18n::format("Version {0} is installed; {1} is available.", {version, entry.version});
        card.update_line = true;
    } else if (!version.empty()) {
        card.installation = i18n::format("Version {0} is installed.", {version});
    } else {
        card.installation = i18n::tr("Not installed.");
    }
    // The wording depends on whether a copy is also installed in trevn/plugins, because that copy
    // loads in place of the mod's.
    if (status.carried_by_mod) {
        card.mod_line = version.empty()
                            ? i18n::tr(
                                  "An enabled mod carries it (see From mods on the Plugins "
                                  "page). A copy installed here would load instead.")
                            : i18n::tr(
                                  "An enabled mod carries it too; the copy in trevn/plugins "
                                  "loads.");
    }
    // No button for a copy that equals the list or is ahead of it, so the catalog never offers a
    // downgrade between versions it can compare. When only the circumstances forbid the change,
    // the button stays visible but disabled.
    if (!as_listed && !newer) {
        card.action = version.empty() ? i18n::tr("Install...") : i18n::tr("Update...");
        card.action_enabled = can_check && fits && !blocked;
    }
    card.workshop_link = !entry.workshop.empty() && !gog;
    return card;
}

// A URL that ends in a slash gives an empty name.
std::string zip_file_name(std::string_view url) {
    const std::size_t slash = url.rfind('/');
    return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

std::string download_source(std::string_view url) {
    const std::string_view rest = url.size() > 8 ? url.substr(8) : std::string_view();
    return std::string(rest.substr(0, rest.find("/releases/")));
}

std::string megabytes_text(std::int64_t bytes) {
    // Converted before dividing to keep the fraction: 1572864 bytes give 1.5.
    return i18n::decimal_text(static_cast<double>(bytes) / 1048576.0, 1);
}

// Starts the fetch on a worker; poll_tasks() later takes the result and either replaces the
// catalog or fills catalog_error.
void ManagerApp::get_current_list() {
    // Replacing the future of a std::async task that still runs would block the window until that
    // task ends.
    if (catalog_task.valid()) return;
    // Tells the page's caption that the player asked for this list; start_online_checks() sets the
    // flag for its own fetch.
    catalog_with_release_check = false;
    catalog_task = std::async(std::launch::async, [] {
        try {
            return neighbours().fetch_catalog();
        } catch (const std::exception& e) {
            return CatalogFetch{std::nullopt, i18n::format("unexpected error: {0}", {e.what()})};
        } catch (...) {
            return CatalogFetch{std::nullopt, i18n::format("unexpected error: {0}", {"?"})};
        }
    });
}

// Keeps a copy, because poll_tasks() may replace the whole catalog while the dialog is open. The
// popup is not opened here, inside the card's ID scope; only the request is noted.
void ManagerApp::ask_download(const CatalogPlugin& entry) {
    download_entry = entry;
    open_download = true;
}

void ManagerApp::start_download() {
    if (!download_entry || download_task.valid()) return;
    // The worker gets its own copy of the entry, so the window's thread can clear or replace
    // download_entry meanwhile. Failures come back in the record's error field, which
    // finish_download() shows.
    download_task = std::async(std::launch::async, [entry = *download_entry] {
        try {
            return neighbours().download_plugin_zip(entry);
        } catch (const std::exception& e) {
            return ZipDownload{{}, i18n::format("unexpected error: {0}", {e.what()})};
        } catch (...) {
            return ZipDownload{{}, i18n::format("unexpected error: {0}", {"?"})};
        }
    });
}

void ManagerApp::draw_catalog_page() {
    ui::wrapped_text(gog_install ? i18n::tr("Plugins of the Trevn team. Install puts one in "
                                            "trevn/plugins.")
                                 : i18n::tr("Plugins of the Trevn team. Install puts one in "
                                            "trevn/plugins; a plugin from the Steam Workshop "
                                            "comes with its mod instead."));
    // A future stays valid until poll_tasks() calls get(), so this also covers a finished fetch
    // that has not been collected. Read once, so that the click below does not change the rest of
    // this frame.
    const bool fetching = catalog_task.valid();
    ImGui::BeginDisabled(fetching);
    if (ui::link_button(i18n::tr("Get the current list"))) get_current_list();
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (fetching) {
        ui::dim_text(i18n::tr("asking GitHub..."));
    } else if (catalog_from_network) {
        ui::dim_text(catalog_with_release_check
                         ? i18n::tr("The list from GitHub, read with the release check.")
                         : i18n::tr("The list from GitHub."));
    } else {
        ui::dim_text(i18n::format("The list of Manager {0}.", {kManagerVersion}));
    }
    ui::dim_text(settings.check_releases
                     ? i18n::tr("You agreed that Trevn asks GitHub for new releases, so the "
                                "Manager reads this list from the trevn repository when it starts "
                                "(About turns it off). A plugin's zip is downloaded from its "
                                "GitHub release only when you click, and installed only if its "
                                "SHA-256 equals the list's.")
                     : i18n::tr("Nothing is downloaded until you click: the list from the trevn "
                                "repository on GitHub, and a plugin's zip from its GitHub release, "
                                "installed only if its SHA-256 equals the list's."));
    if (!catalog_error.empty()) {
        ui::begin_notice("refused", ui::notice_error);
        ui::wrapped_text(i18n::format("The list was refused: {0}", {catalog_error}));
        ui::end_notice(ui::notice_error);
    }
    // Placed after the error notice, so a refused list is reported even when there is no earlier
    // one to show.
    if (!catalog) return;
    const bool has_diagnosis = snapshot && snapshot->diagnosis;
    if (!has_diagnosis) {
        ui::begin_notice("no-trevn", ui::notice_note);
        ui::wrapped_text(i18n::tr("Install Trevn first, then its plugins."));
        ui::end_notice(ui::notice_note);
    }
    // Stays true for a finished download that poll_tasks() holds back while a dialog is open, so
    // no second one can be started before the first is handled.
    const bool downloading = download_task.valid();
    if (downloading && download_entry) {
        ui::dim_text(i18n::format("Downloading {0}...", {zip_file_name(download_entry->zip.url)}));
    }
    ImGui::Separator();

    // Everything the cards have in common is worked out once, before the loop; only the entry
    // differs from card to card.
    const InstalledSummary installed = installed_summary();
    // Without a usable diagnosis the cards are still drawn, but their install buttons are
    // disabled.
    const bool can_check = has_diagnosis && snapshot->diagnosis->status != DiagnosisStatus::failed;
    const bool blocked = changes_locked() || downloading;
    const std::string language = i18n::language_code(i18n::current_language());
    const float font = ImGui::GetFontSize();
    // Room for the one font size wide icon plus a gap: with a font size of 16 and an inner spacing
    // of 4 this is 24. The Unindent below must take back the same amount.
    const float indent = font + 2.0f * ImGui::GetStyle().ItemInnerSpacing.x;
    for (const CatalogPlugin& entry : *catalog) {
        const CatalogCard card = catalog_card(entry, installed, can_check, gog_install, blocked);
        // The cards use the same inner IDs, such as ###page and ###action, so the entry's id must
        // be pushed to tell their buttons apart.
        ImGui::PushID(entry.id.c_str());
        if (begin_card("plugin")) {
            draw_card_icon(card.icon);
            ImGui::Indent(indent);
            // Names, summaries, notes and links of a downloaded list are drawn as they are.
            text_in_font(ui::heading_font, entry.name, ImGui::GetColorU32(ImGuiCol_Text));
            ui::same_line_if_fits(ImGui::CalcTextSize(entry.version.c_str()).x);
            ImGui::TextDisabled("%s", entry.version.c_str());
            if (entry.affects_gameplay) {
                ui::same_line_if_fits(gameplay_tag_width());
                draw_gameplay_tag();
            }
            const std::string& summary = entry.summary_in(language);
            if (!summary.empty()) ui::wrapped_text(summary);
            const std::string& note = entry.note_in(language);
            if (!note.empty()) ui::dim_text(note);
            if (!card.fit.empty()) coloured_text(kWarning, card.fit);
            if (card.update_line) {
                coloured_text(kAccentBlue, card.installation);
            } else {
                ui::dim_text(card.installation);
            }
            if (!card.mod_line.empty()) ui::dim_text(card.mod_line);
            const std::string open_page = std::string(i18n::tr("Open its page")) + "###page";
            if (!card.action.empty()) {
                ImGui::BeginDisabled(!card.action_enabled);
                if (ImGui::Button((card.action + "###action").c_str())) ask_download(entry);
                ImGui::EndDisabled();
                // Only needed after an action button; without one the link starts the row itself.
                next_in_row(open_page.c_str());
            }
            if (ui::link_button(open_page.c_str())) neighbours().open_https_link(entry.page);
            if (card.workshop_link) {
                const std::string subscribe =
                    std::string(i18n::tr("Subscribe on Steam Workshop")) + "###workshop";
                next_in_row(subscribe.c_str());
                if (ui::link_button(subscribe.c_str()))
                    neighbours().open_https_link(entry.workshop);
            }
            ImGui::Unindent(indent);
        }
        // Called whether or not begin_card() returned true: ImGui wants every child window ended,
        // even one whose contents are skipped.
        ImGui::EndChild();
        ImGui::PopID();
    }
}

// Asks before anything is fetched. It shows the copy made by ask_download(); Download starts the
// worker and keeps the entry for finish_download(), while Cancel clears it.
void ManagerApp::draw_download_dialog() {
    center_next_dialog(40.0f);
    if (!ImGui::BeginPopupModal("###download", nullptr,
                                ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings)) {
        return;
    }
    // Drawn before the check below, hence the empty heading when there is no entry.
    draw_heading(download_entry ? i18n::format("Install {0}", {download_entry->name}) : "");
    // Nothing to ask about, or a download is already under way: the dialog closes itself. EndPopup
    // has to follow, as on every path once the popup has begun.
    if (!download_entry || download_task.valid()) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    const CatalogZip& zip = download_entry->zip;
    ui::wrapped_text(
        i18n::format("Download {0} ({1} MB) from {2}?",
                     {zip_file_name(zip.url), megabytes_text(zip.size), download_source(zip.url)}));
    ui::dim_text(
        i18n::format("It is installed only if its SHA-256 is {0}, the one in the list. "
                     "Before that you see what it holds and what trevn check finds.",
                     {zip.sha256}));
    ImGui::Separator();
    const std::string download = std::string(i18n::tr("Download")) + "###download-ok";
    const std::string cancel = std::string(i18n::tr("Cancel")) + "###cancel";
    const char* captions[] = {download.c_str(), cancel.c_str()};
    align_buttons_right(captions);
    if (ui::primary_button(download.c_str())) {
        // A finished or abandoned earlier task is dropped.
        download_task = {};
        start_download();
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button(cancel.c_str())) {
        // The zip reference above points into this entry and must not be used from here on.
        download_entry.reset();
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Called by poll_tasks() with the worker's record, once no dialog is open or waiting. It ends
// either in a message or in check_zip(), the step that leads to the zip dialog.
void ManagerApp::finish_download(ZipDownload result) {
    std::optional<CatalogPlugin> entry = std::move(download_entry);
    // Moving from an optional leaves it engaged, so it has to be reset explicitly; otherwise the
    // page would go on seeing an entry here.
    download_entry.reset();
    if (!entry) return;
    const std::string name = zip_file_name(entry->zip.url);
    // Tested before the bytes are touched, since a failed download has no zip to open.
    if (!result.error.empty()) {
        show_message(i18n::tr("The plugin was not installed"),
                     name + i18n::tr(": ") + result.error);
        return;
    }
    // Checked again here because the download took time: the game may have started, or the
    // snapshot may have lost its diagnosis, since the button was clicked. The downloaded bytes are
    // dropped in that case.
    if (changes_locked() || !snapshot || !snapshot->diagnosis) {
        show_message(i18n::tr("Not now"),
                     lock_reason(neighbours().benchmark_busy(benchmark), game_running));
        return;
    }
    std::string error;
    // The archive takes over the bytes, so result.bytes must not be read afterwards.
    std::optional<ZipArchive> archive = ZipArchive::open(std::move(result.bytes), error);
    if (!archive) {
        show_message(i18n::tr("Not a plugin zip"), name + i18n::tr(": ") + error);
        return;
    }
    // The pointer leads to the local entry and is good only until this function returns.
    check_zip(std::move(*archive), name, &*entry);
}

}  // namespace trevn::manager
