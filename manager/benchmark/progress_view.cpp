// The Benchmark page while a series runs: where it stands, a chip for every start made, and
// the Stop button.
#include <imgui.h>

#include <algorithm>
#include <string>

#include "core/base/text.h"
#include "manager/benchmark/benchmark_tab.h"
#include "manager/benchmark/series_result.h"
#include "ui/i18n/texts.h"
#include "ui/plugins_tab.h"
#include "ui/widgets.h"

namespace trevn::manager {
namespace {

// Indexed directly by the phase number, so the order must follow the kPhase constants up to
// kPhasePause. The entries are only marked as keys here; phase_text translates them at each draw.
constexpr const char* kPhaseTexts[] = {
    i18n::text_key("Starting eu4.exe"), i18n::text_key("Loading"),
    i18n::text_key("Ready, waiting for plugins to finish"), i18n::text_key("Quitting"),
    i18n::text_key("Pause before the next start")};

// Empty for a phase outside the table, which keeps the lookup in range. Two phases add a detail:
// loading gets its seconds cut to whole ones, so 12.9 shows as "(12 s)", and ready gets the names
// in measuring when there are some.
std::string phase_text(const SeriesProgress& progress) {
    if (progress.phase < 0 || progress.phase > kPhasePause) return {};
    std::string text = i18n::tr(kPhaseTexts[progress.phase]);
    if (progress.phase == kPhaseLoading) {
        text += " (" + std::to_string(static_cast<std::int64_t>(progress.phase_seconds)) + " s)";
    } else if (progress.phase == kPhaseReady && !progress.measuring.empty()) {
        text += i18n::tr(": ") + i18n::joined_list(progress.measuring);
    }
    return text;
}

// A class without a translation here is shown as the series spells it.
std::string start_class_text(const std::string& start_class) {
    if (start_class == "cold") return i18n::tr("cold");
    if (start_class == "unclear") return i18n::tr("unclear");
    return start_class;
}

}  // namespace

// "#3 with 1.2 s discarded (input)": the arm, the time, the class unless warm, and input seen.
std::string start_chip_label(const SeriesStart& start) {
    std::string label = "#" + std::to_string(start.position) + " " +
                        (start.arm == kArmWith ? i18n::tr("with") : i18n::tr("without"));
    if (start.time_ms) label += " " + seconds_text(static_cast<double>(*start.time_ms));
    // An invalid start shows only "discarded", whatever its class is.
    if (!start.valid) {
        label += " " + std::string(i18n::tr("discarded"));
    } else if (start.start_class != "warm") {
        label += " " + start_class_text(start.start_class);
    }
    // An unset flag counts as no input.
    if (start.input_during_start.value_or(false)) label += " " + std::string(i18n::tr("(input)"));
    return label;
}

// Tests validity before the class, as start_chip_label does, so that the colour agrees with the
// word on the chip.
ImU32 start_chip_colour(const SeriesStart& start) {
    if (!start.valid) return ui::colour::error;
    if (start.start_class != "warm") return ui::colour::warning;
    return ImGui::GetColorU32(ImGuiCol_Text);
}

void BenchmarkTab::draw_progress() {
    using i18n::tr;
    const float fs = ImGui::GetFontSize();
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::Spacing();
    // Nothing below is drawn once the series is over, so the Stop button goes too.
    if (progress.phase == kPhaseDone || making_report()) {
        ui::wrapped_text(tr("The series has ended. Making its report..."));
        return;
    }

    const BenchmarkSeries& shown = progress.series;
    // At least 1, because the progress bar divides by it.
    const std::int64_t planned = std::max<std::int64_t>(shown.planned_starts(), 1);
    ui::text_line(i18n::format("Start {0} of about {1}, {2}",
                               {std::to_string(std::max(progress.position, 1)),
                                std::to_string(planned), arm_label(arm_name(progress.arm))}));
    // The bar counts the starts already recorded, while the line above names the current one: 5
    // recorded of 20 planned fill a quarter. The empty overlay text keeps ImGui from writing its
    // own percentage.
    ImGui::ProgressBar(static_cast<float>(shown.starts.size()) / static_cast<float>(planned),
                       ImVec2(-FLT_MIN, 0.0f), "");
    ui::text_line(phase_text(progress));

    ImGui::Spacing();
    ui::text_line(tr("Valid warm starts, without and with the plugin"));
    // Only the divisor is raised to 1; the text keeps the real target, so a target of 0 reads "0 /
    // 0" beside an empty bar.
    const std::int32_t wanted = std::max(shown.target, 1);
    for (const std::int32_t arm : {kArmWithout, kArmWith}) {
        const std::string count =
            std::to_string(shown.valid_warm[arm]) + " / " + std::to_string(shown.target);
        ImGui::ProgressBar(static_cast<float>(shown.valid_warm[arm]) / static_cast<float>(wanted),
                           ImVec2(12.0f * fs, 0.0f), count.c_str());
        ImGui::SameLine();
        ui::text_line(arm_label(arm_name(arm)));
    }
    ui::text_line(
        i18n::format("Extra starts used: {0} / {1}",
                     {std::to_string(shown.not_counted_count), std::to_string(kExtraStarts)}));

    if (!shown.starts.empty()) {
        ImGui::Spacing();
        // In screen coordinates, like GetItemRectMax, with which it is compared below.
        const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
        const ImVec4 button = style.Colors[ImGuiCol_Button];
        for (std::size_t i = 0; i < shown.starts.size(); ++i) {
            const SeriesStart& start = shown.starts[i];
            const std::string label = start_chip_label(start);
            const float width = ImGui::CalcTextSize(label.c_str()).x + 2.0f * style.FramePadding.x;
            // Chips flow like words: one stays on the line only if it fits after the previous one.
            // With that one ending at 300, a spacing of 8 and a width of 90, the right edge must
            // lie beyond 398.
            if (i > 0 && ImGui::GetItemRectMax().x + style.ItemSpacing.x + width < right) {
                ImGui::SameLine();
            }
            ImGui::PushID(start.position);
            // A chip does nothing when clicked, so hovering and pressing keep the plain button
            // colour.
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, button);
            ImGui::PushStyleColor(ImGuiCol_ButtonActive, button);
            ImGui::PushStyleColor(ImGuiCol_Text, start_chip_colour(start));
            ImGui::Button(label.c_str());
            ImGui::PopStyleColor(3);
            ImGui::PopID();
        }
    }

    ImGui::Spacing();
    ui::wrapped_text(
        tr("Please leave the computer alone until the series ends. Closing the Manager loses the "
           "series; the running start still quits by itself."));
    ImGui::Spacing();
    // After a request the notice takes the button's place, so a stop is not asked for twice from
    // here.
    if (progress.stop_requested) {
        ui::begin_notice("stopping", ui::notice_caution);
        ui::wrapped_text(
            tr("Stopping: this start finishes and quits cleanly, then the series ends."));
        ui::end_notice(ui::notice_caution);
    } else if (ImGui::Button(tr("Stop")) && runner) {
        // The button is drawn without a runner too; a click then does nothing.
        runner->request_stop();
    }
}

}  // namespace trevn::manager
