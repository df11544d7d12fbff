// The pieces of the Benchmark page that act on reports: sending or copying the one shown,
// and the list of kept reports under the intro.
#include <imgui.h>

#include <cstdio>
#include <string>

#include "manager/benchmark/benchmark_tab.h"
#include "manager/benchmark/series_result.h"
#include "manager/neighbours.h"
#include "ui/i18n/texts.h"
#include "ui/plugins_tab.h"
#include "ui/widgets.h"

namespace trevn::manager {
namespace {

// A button drawn as link_button draws, under its own label, and disabled when asked.
bool open_link(const char* label, bool disabled) {
    // A disabled ImGui item does not report a press, so the result is false whenever disabled is
    // true. The result is held in a variable because EndDisabled has to run before the return.
    ImGui::BeginDisabled(disabled);
    const bool pressed = ui::link_button(label);
    ImGui::EndDisabled();
    return pressed;
}

}  // namespace

// Converts to double before dividing, which keeps the fraction: 2560 bytes gives 2.5, with one
// decimal and 1024 bytes to the KB.
std::string report_size_text(std::size_t bytes) {
    return i18n::format("{0} KB", {i18n::decimal_text(static_cast<double>(bytes) / 1024.0, 1)});
}

// Returns an empty text when the deployment has no hosting facts, and the send panel then leaves
// the paragraph out.
std::string privacy_text(std::string_view series_id, const ReportDeployment& deployment) {
    if (!deployment.hosting_facts) return {};
    return i18n::format(
        "Send uploads this report to {0}, run on Cloudflare. Cloudflare sees your IP address for "
        "rate limiting; it is not stored. The server adds only the day it received the report, "
        "and keeps reports for 24 months. To have this report deleted, send its series id {1} "
        "to {2}.",
        {deployment.server_host, series_id, deployment.privacy_address});
}

// Works on report_text: its length gives the size on both buttons, and the same text goes to the
// clipboard. Results of earlier presses live in members, so their messages stay visible in later
// frames.
void BenchmarkTab::draw_send_panel() {
    using i18n::format;
    using i18n::tr;
    const std::string size = report_size_text(report_text.size());
    ImGui::Spacing();
    const bool uploading_now = uploading();
    // The button is disabled during an upload and after a successful one, so a second press cannot
    // send the report again.
    ImGui::BeginDisabled(sent || uploading_now);
    // ImGui builds the widget's identity only from the part after "###". The visible label can
    // change from "Send (2.5 KB)" to "Sending..." to "Sent" while it remains the same button.
    const std::string send_label = (sent            ? std::string(tr("Sent"))
                                    : uploading_now ? std::string(tr("Sending..."))
                                                    : format("Send ({0})", {size})) +
                                   "###send";
    if (ui::primary_button(send_label.c_str())) send();
    ImGui::EndDisabled();
    ImGui::SameLine();
    const std::string copy_label = format("Copy ({0})", {size}) + "###copy";
    if (ui::link_button(copy_label.c_str())) {
        clipboard_status = neighbours().copy_to_clipboard(window, report_text)
                               ? tr("Copied. Paste it into an issue or a message.")
                               : tr("The clipboard could not be opened.");
    }

    if (!outcome_text.empty()) {
        if (send_failed) {
            ui::notice("send", ui::notice_error, outcome_text);
        } else {
            ui::status_line(0, outcome_text, ui::colour::text);
        }
    }
    // Must follow the outcome, because it scrolls to the current layout position; 1.0 places that
    // position at the bottom edge of the window.
    if (scroll_to_outcome) ImGui::SetScrollHereY(1.0f);
    if (!clipboard_status.empty()) ui::text_line(clipboard_status);

    ImGui::Spacing();
    const std::string privacy =
        privacy_text(report ? report->get("series_id").text : std::string(), kReportDeployment);
    if (!privacy.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        ui::wrapped_text(privacy);
        ImGui::PopStyleColor();
    }
    if (ui::link_button(tr("The privacy note"))) {
        neighbours().open_https_link(std::string(kReportDeployment.documentation_site) +
                                     "/docs/benchmark-privacy/");
    }
}

// Draws the list from a cached copy of the folder, then the notices about marks that could not be
// written, and opens a chosen report last.
void BenchmarkTab::draw_kept_reports(const std::filesystem::path& folder) {
    using i18n::format;
    using i18n::tr;
    // The folder is read only while the cache is unset, not in every frame. Code that adds or
    // changes a report has to reset kept_reports for the list to show it.
    if (!kept_reports) {
        kept_reports = read_reports(reports_folder(folder));
        // The server has these whatever their missing marker says.
        for (KeptReport& kept : *kept_reports)
            kept.sent = kept.sent || sent_marker_error(kept.path) != nullptr;
    }
    ImGui::Spacing();
    ui::separator_text(format("Kept reports ({0})", {std::to_string(kept_reports->size())}));
    if (ui::link_button(tr("Open the folder"))) {
        std::error_code error;
        const std::filesystem::path reports = reports_folder(folder);
        // The error_code form returns false for a missing folder instead of throwing, so the
        // button then does nothing.
        if (std::filesystem::is_directory(reports, error)) neighbours().explore_folder(reports);
    }
    if (kept_reports->empty()) {
        ui::dim_text(
            tr("No reports yet. Each series keeps its report here; the last 10 are kept."));
        return;
    }
    // EndTable may only be called after BeginTable returned true, hence the early return.
    if (!ImGui::BeginTable("kept", 5,
                           ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_RowBg |
                               ImGuiTableFlags_BordersInnerH)) {
        return;
    }
    ImGui::TableSetupColumn(tr("Finished"));
    ImGui::TableSetupColumn(tr("Compared"));
    ImGui::TableSetupColumn(tr("Series"));
    ImGui::TableSetupColumn(tr("Sent"), ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableHeadersRow();
    // Points into kept_reports, so the list must not change before it is used. The report is
    // copied for opening because opening empties that list.
    const KeptReport* chosen = nullptr;
    for (const KeptReport& kept : *kept_reports) {
        // Every row has a button with the same label, so the report's name goes into the ID to
        // tell them apart.
        ImGui::PushID(kept.name.c_str());
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ui::text_line(kept.name);
        ImGui::TableNextColumn();
        // An unreadable report keeps its row and name, but its series cell stays empty and its
        // Open button is disabled.
        ui::text_line(kept.readable ? kept.compared_id + " " + kept.compared_version
                                    : std::string(tr("(not readable)")));
        ImGui::TableNextColumn();
        if (kept.readable) {
            ui::text_line(kept.state == "complete" ? tr("complete") : tr("stopped"));
            // IsItemHovered refers to the last item drawn, so this has to come directly after the
            // state text.
            if (ImGui::IsItemHovered() && kept.state != "complete" && !kept.stop_reason.empty()) {
                // The text is passed through "%s" so that a percent sign in it is not taken as a
                // format.
                ImGui::SetTooltip("%s", stop_reason_text(kept.stop_reason).c_str());
            }
        }
        ImGui::TableNextColumn();
        if (kept.sent) ui::text_line(tr("sent"));
        ImGui::TableNextColumn();
        if (open_link(tr("Open"), !kept.readable)) chosen = &kept;
        ImGui::PopID();
    }
    ImGui::EndTable();
    // A second pass after the table, so the notices stand below it and not inside a cell. They
    // share the ID "marker", so the name is pushed again.
    for (const KeptReport& kept : *kept_reports) {
        if (const std::string* error = sent_marker_error(kept.path)) {
            ImGui::PushID(kept.name.c_str());
            ui::notice("marker", ui::notice_error,
                       format("Report {0} was sent, but the mark that says so could not be "
                              "written: {1}",
                              {kept.name, *error}));
            ImGui::PopID();
        }
    }

    // Opened after the list is drawn, which opening empties.
    if (chosen != nullptr) open_kept(KeptReport(*chosen));
}

}  // namespace trevn::manager
