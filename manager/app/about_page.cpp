// The About page: what the program is, the release-check answer with "Check now", and the
// third-party code the program is made with.
#include <imgui.h>

#include <exception>

#include "manager/app/manager_app.h"
#include "manager/app/page_widgets.h"
#include "manager/neighbours.h"
#include "net/release_check.h"
#include "manager/shell/shell.h"
#include "ui/i18n/texts.h"
#include "ui/widgets.h"

namespace trevn::manager {
namespace {

constexpr const char kRepositoryPage[] = "https://github.com/brinmoor/trevn";
constexpr ImU32 kCheckboxBorder = IM_COL32(117, 111, 102, 255);

}  // namespace

// Runs the check on a thread of its own so that drawing does not wait for the network. The future
// stays valid until its result is taken, so a second call before then does nothing. The lambda
// captures nothing and so shares no member of the app with the drawing thread.
void ManagerApp::start_release_check() {
    if (release_task.valid()) return;
    release_task = std::async(std::launch::async, [] {
        // An exception would otherwise be stored in the future and thrown at whoever takes the
        // result; as an error text it can be shown on the page like any failed check.
        try {
            return run_release_check();
        } catch (const std::exception& e) {
            net::ReleaseCheck check;
            check.error = i18n::format("unexpected error: {0}", {e.what()});
            return check;
        } catch (...) {
            net::ReleaseCheck check;
            check.error = i18n::format("unexpected error: {0}", {"?"});
            return check;
        }
    });
}

void ManagerApp::draw_about_page() {
    ui::wrapped_text(i18n::format(
        "Trevn Manager {0} installs Trevn {1}, the native plugin loader for Europa Universalis IV "
        "1.37.5, and manages its plugins.",
        {kManagerVersion, package ? std::string_view(package->version) : std::string_view("?")}));
    if (ui::link_button(i18n::tr("Trevn on GitHub"))) neighbours().open_https_link(kRepositoryPage);

    ImGui::Spacing();
    titled_separator(i18n::tr("New releases"));
    // The checkbox edits a copy; a changed answer goes through answer_release_question instead of
    // being written to the settings here.
    bool check = settings.check_releases;
    // The border colour and width are for this checkbox alone, so both are popped before anything
    // else is drawn.
    ImGui::PushStyleColor(ImGuiCol_Border, kCheckboxBorder);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    const bool changed = ui::checkbox(i18n::tr("Check for new releases"), &check);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    if (changed) answer_release_question(check);
    draw_hint(
        i18n::tr("Trevn and its plugins, from GitHub, when the Manager or the game starts. "
                 "For Trevn a link is shown, and the Catalog and Plugins pages show plugin "
                 "updates; nothing is downloaded until you click. To update Trevn, run the "
                 "Manager of the new release."));
    draw_hint(
        i18n::tr("The game follows this answer unless the Trevn panel's setting \"Look for a "
                 "newer Trevn\" says Yes or No."));

    // Read once, before the button: a click makes the task valid midway through this frame, and
    // the disabled block must end as it began. The "asking GitHub..." text therefore appears from
    // the next frame, in place of the previous answer.
    const bool checking = release_task.valid();
    ImGui::BeginDisabled(checking);
    if (ImGui::Button(i18n::tr("Check now"))) start_release_check();
    ImGui::EndDisabled();
    if (checking) {
        ImGui::SameLine();
        ui::dim_text(i18n::tr("asking GitHub..."));
    } else if (release && release->release) {
        const net::Release& found = *release->release;
        // The found tag is compared with the Manager's own version, not with the package's. A tag
        // that is not newer, an older one included, is shown as the latest release.
        if (net::is_newer_release(found.tag, kManagerVersion)) {
            ui::begin_notice("release", ui::notice_note);
            ui::wrapped_text(i18n::format("Trevn {0} is available.", {found.tag}));
            next_in_row(i18n::tr("Open its page"));
            if (ui::link_button(i18n::tr("Open its page"))) {
                neighbours().open_https_link(found.page);
            }
            ui::end_notice(ui::notice_note);
        } else {
            ui::status_line(ui::notice_ok,
                            i18n::format("You have the latest release ({0}).", {found.tag}),
                            ImGui::GetColorU32(ImGuiCol_Text));
        }
    } else if (release && !release->error.empty()) {
        // Reached only when the last check brought no release; before the first answer neither
        // branch applies and nothing is drawn here.
        ui::status_line(ui::notice_error, release->error, ImGui::GetColorU32(ImGuiCol_Text));
    }

    ImGui::Spacing();
    titled_separator(i18n::tr("Third-party code"));
    ui::dim_text(
        i18n::tr("Dear ImGui, toml++, Zydis and Zycore (MIT License); zlib and minizip "
                 "(zlib License). Their license texts are in trevn/docs/third-party "
                 "after installing."));
    ui::dim_text(
        i18n::tr("Chinese, Japanese and Korean text uses subsets of Noto Sans CJK by "
                 "Google and Adobe (SIL Open Font License 1.1). The license is in "
                 "trevn/docs/third-party after installing."));
}

}  // namespace trevn::manager
