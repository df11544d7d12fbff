// The Log page: the end of the loader's log of the last start or the one before, with its
// filters, and the problem report that is copied for a public issue.
#include <windows.h>

#include <imgui.h>
#include <shlobj.h>

#include "core/base/text.h"
#include "core/formats/limited_reads.h"
#include "manager/app/manager_app.h"
#include "manager/app/page_widgets.h"
#include "manager/environment/file_identity.h"
#include "manager/environment/problem_report.h"
#include "manager/neighbours.h"
#include "manager/shell/env_var.h"
#include "manager/shell/shell.h"
#include "ui/i18n/texts.h"
#include "ui/log_view.h"
#include "ui/style.h"
#include "ui/widgets.h"

namespace trevn::manager {
namespace {

constexpr const char kNewIssuePage[] = "https://github.com/brinmoor/trevn/issues/new/choose";
constexpr ImU32 kSelected = IM_COL32(232, 133, 61, 71);       // 0.28
constexpr ImU32 kSelectedHover = IM_COL32(232, 133, 61, 92);  // 0.36

// The last lines of the log read at most; the report's own tail is shorter.
constexpr std::uint64_t kLogLines = 2000;
// read_file_tail gets both a line and a byte limit: 524288 is 512 KiB for the page, 32768 is 32
// KiB for the report.
constexpr std::uint64_t kLogBytes = 524288;
constexpr std::uint64_t kReportLines = 150;
constexpr std::uint64_t kReportBytes = 32768;

// Asks twice: with a null buffer the API answers the size needed including the closing zero, with
// the buffer it answers the length written without it. A 12-character result gives needed 13 and
// length 12, and resize cuts the zero off. A failure, such as a folder that does not exist, gives
// an empty string.
std::wstring path_api_result(DWORD (*api)(LPCWSTR, LPWSTR, DWORD), const std::wstring& path) {
    const DWORD needed = api(path.c_str(), nullptr, 0);
    if (needed == 0) return {};
    std::wstring result(needed, L'\0');
    const DWORD length = api(path.c_str(), result.data(), needed);
    // A length that is not below needed means the name grew between the two calls and the buffer
    // does not hold it.
    if (length == 0 || length >= needed) return {};
    result.resize(length);
    return result;
}

// A wrapper, because the WINAPI calling convention need not match the plain function pointer that
// path_api_result takes.
DWORD long_path_name(LPCWSTR path, LPWSTR buffer, DWORD size) {
    return GetLongPathNameW(path, buffer, size);
}

DWORD short_path_name(LPCWSTR path, LPWSTR buffer, DWORD size) {
    return GetShortPathNameW(path, buffer, size);
}

// The Windows profile folder; from the known folder when USERPROFILE is empty or too long.
std::wstring profile_folder() {
    std::wstring profile = env_var(L"USERPROFILE");
    if (!profile.empty()) return profile;
    PWSTR known = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &known)) && known != nullptr) {
        profile = known;
    }
    // The string belongs to the caller and is freed on success and failure alike, after profile
    // has copied it.
    if (known != nullptr) CoTaskMemFree(known);
    return profile;
}

}  // namespace

// An empty string from path_api_result means failure, so a folder that cannot be looked up still
// yields the path as given. The comparison is exact: a short form that differs only in letter case
// is kept as a second form.
std::vector<std::filesystem::path> folder_spellings(const std::filesystem::path& folder) {
    // A log line may name the folder by its 8.3 name: both forms are left out of the report.
    std::vector<std::filesystem::path> forms;
    if (folder.empty()) return forms;
    const std::wstring given = folder.wstring();
    std::wstring long_form = path_api_result(long_path_name, given);
    if (long_form.empty()) long_form = given;
    forms.emplace_back(long_form);
    const std::wstring short_form = path_api_result(short_path_name, given);
    if (!short_form.empty() && short_form != long_form) forms.emplace_back(short_form);
    return forms;
}

void ManagerApp::read_log() {
    log_shows_report = false;
    const wchar_t* name = log_previous_start ? L"trevn.prev.log" : L"trevn.log";
    std::string text =
        read_file_tail(std::filesystem::path(game_folder) / L"trevn" / name, kLogLines, kLogBytes);
    // draw_log_page reads again whenever log_text is empty, so a missing or empty log is replaced
    // by a sentence; otherwise the file would be read in each frame.
    if (text.empty()) {
        text = i18n::format("({0} is empty or missing: Trevn writes it when the game starts)",
                            {utf8_from_wide(name)});
    }
    set_log_text(std::move(text));
}

// While the report is shown neither source counts as selected, so pressing either button, even
// that of the log read last, leaves the report and reads the file.
void ManagerApp::press_log_source(bool previous) {
    // The source shown is read again only through Reload.
    if (log_source_selected(previous)) return;
    log_previous_start = previous;
    read_log();
}

void ManagerApp::copy_problem_report() {
    set_log_text(problem_report());
    log_shows_report = true;
    // Copies log_text after it was set, so the player can check on the page what went to the
    // clipboard. report_copied has a meaning only while log_shows_report is set.
    report_copied = neighbours().copy_to_clipboard(window, log_text);
}

// Without a snapshot the facts taken from it keep their defaults and the rest is still filled in.
// facts.diagnosis points into snapshot, so the facts must be used up before snapshot is replaced;
// problem_report does so within one call.
ProblemReportFacts ManagerApp::problem_report_facts() const {
    ProblemReportFacts facts;
    facts.manager_version = kManagerVersion;
    const std::filesystem::path folder(game_folder);
    if (snapshot) {
        facts.install_state = snapshot->install_state;
        facts.exe_sha256 = snapshot->game.sha256;
        facts.build = snapshot->game.build_id;
        facts.gog = snapshot->game.gog;
        facts.gog_version = snapshot->game.gog_version;
        if (snapshot->diagnosis) facts.diagnosis = &*snapshot->diagnosis;
        if (!snapshot->crash_reports.empty()) {
            facts.newest_crash =
                read_crash_summary(folder / L"trevn" / L"crashes", snapshot->crash_reports.front());
        }
    }
    facts.log_name = "trevn.log";
    // The report takes the last start's log even when the page shows the start before.
    facts.log_tail = read_file_tail(folder / L"trevn" / L"trevn.log", kReportLines, kReportBytes);
    facts.steam_folder_count = steam_folders.size();
    facts.gog_found = gog_folder.has_value();
    for (std::size_t i = 0; i < steam_folders.size(); ++i) {
        // steam_index counts from zero; steam_index_known tells a match at index 0 apart from no
        // match.
        if (same_file(steam_folders[i], folder)) {
            facts.steam_index = i;
            facts.steam_index_known = true;
        }
    }
    facts.gog_is_this = gog_folder && same_file(*gog_folder, folder);
    facts.running_elsewhere = running_elsewhere.size();
    facts.ran_without_log = trevn_missed;

    // Gives all spellings of one folder the same placeholder, so a long path and its 8.3 form read
    // alike in the report.
    const auto replace = [&](const std::filesystem::path& path, const char* placeholder) {
        for (std::filesystem::path& form : folder_spellings(path)) {
            facts.path_placeholders.push_back({std::move(form), placeholder});
        }
    };
    replace(folder, "<game>");
    if (snapshot && snapshot->diagnosis && !snapshot->diagnosis->user_folder_text.empty()) {
        replace(std::filesystem::path(wide_from_utf8(snapshot->diagnosis->user_folder_text)),
                "<eu4 user folder>");
    }
    // Added after the EU4 user folder, which commonly lies below the profile: once the profile
    // part of a path is replaced, the longer path is no longer found in the text. An empty profile
    // adds nothing.
    replace(profile_folder(), "<user folder>");
    facts.user_name = utf8_from_wide(env_var(L"USERNAME"));
    return facts;
}

std::string ManagerApp::problem_report() const {
    return make_problem_report(problem_report_facts());
}

bool ManagerApp::log_source_selected(bool previous) const {
    return !log_shows_report && log_previous_start == previous;
}

void ManagerApp::draw_log_page() {
    // The source buttons touch each other.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, ImGui::GetStyle().ItemSpacing.y));
    for (const bool previous : {false, true}) {
        const bool selected = log_source_selected(previous);
        if (selected) {
            ImGui::PushStyleColor(ImGuiCol_Button, kSelected);
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, kSelectedHover);
            ImGui::PushStyleColor(ImGuiCol_Border, kAccentColour);
            ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
        }
        // ImGui takes the id from the part starting at ###, so the button stays the same item when
        // the language changes its visible label.
        const std::string label =
            std::string(previous ? i18n::tr("The start before") : i18n::tr("Last start")) +
            (previous ? "###before" : "###last");
        const bool pressed = ImGui::Button(label.c_str());
        if (selected) {
            ImGui::PopStyleVar();
            ImGui::PopStyleColor(3);
        }
        if (pressed) press_log_source(previous);
        if (!previous) next_in_row(i18n::tr("The start before"));
    }
    ImGui::PopStyleVar();
    next_in_row(i18n::tr("Reload"));
    if (ui::link_button(i18n::tr("Reload"))) read_log();
    next_in_row(i18n::tr("Copy"));
    // Copies the whole text, lines hidden by the filters included.
    if (ui::link_button(i18n::tr("Copy"))) neighbours().copy_to_clipboard(window, log_text);
    next_in_row(i18n::tr("Open the folder"));
    if (ui::link_button(i18n::tr("Open the folder"))) {
        neighbours().explore_folder(std::filesystem::path(game_folder) / L"trevn");
    }
    // Reads the log on the page's first frame, before the lines are drawn below.
    if (log_text.empty()) read_log();

    ImGui::Separator();
    if (begin_card("report")) {
        text_in_font(ui::heading_font, i18n::tr("Report a problem"),
                     ImGui::GetColorU32(ImGuiCol_Text));
        if (log_shows_report) {
            ui::dim_text(report_copied ? i18n::tr("The report is in the clipboard. Nothing is "
                                                  "uploaded.")
                                       : i18n::tr("The clipboard could not be opened."));
            ui::dim_text(
                i18n::tr("Check it before you post it. If a plugin is skipped or named "
                         "in a crash, report it to that plugin's author instead."));
        } else {
            ui::dim_text(
                i18n::tr("For an issue: versions, the game build, the plugins and why "
                         "one is skipped, and the end of trevn.log, with your folders "
                         "and Windows user name left out."));
        }
        if (ImGui::Button(i18n::tr("Copy a problem report"))) copy_problem_report();
        next_in_row(i18n::tr("Open a Trevn issue"));
        if (ui::link_button(i18n::tr("Open a Trevn issue"))) {
            neighbours().open_https_link(kNewIssuePage);
        }
    }
    // Stands outside the if: ImGui wants EndChild after BeginChild even when the child is clipped
    // and its content skipped.
    ImGui::EndChild();

    ImGui::Separator();
    ui::log_filter_buttons(log_lines, log_filters);
    ui::log_view("lines", log_lines, log_filters, false);
}

}  // namespace trevn::manager
