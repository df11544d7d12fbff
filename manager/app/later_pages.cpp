// First bodies of the pages and dialogs that are not built yet. Each says so where the
// player would see it, and goes when its page lands.
#include <imgui.h>

#include <string>

#include "manager/app/manager_app.h"
#include "manager/app/page_widgets.h"
#include "ui/widgets.h"

namespace trevn::manager {
namespace {

// A dialog that can only say that it is not there yet, and close.
void draw_placeholder_dialog(const char* id, const std::string& text) {
    center_next_dialog(36.0f);
    if (!ImGui::BeginPopupModal(id, nullptr,
                                ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings)) {
        return;
    }
    ui::wrapped_text(text);
    const std::string ok = std::string(i18n::tr("OK")) + "###ok";
    const char* captions[] = {ok.c_str()};
    align_buttons_right(captions);
    if (ui::primary_button(ok.c_str())) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}  // namespace

void ManagerApp::on_dropped_file(const std::wstring&) {
    // Installing a dropped plugin zip comes with the zip dialog.
}

void ManagerApp::draw_trevn_page() {
    ui::dim_text("The Trevn page is not built yet.");
}

void ManagerApp::draw_plan_dialog() {
    draw_placeholder_dialog("###plan", plan && !plan->refusal.empty()
                                           ? plan->refusal
                                           : std::string("The plan dialog is not built yet."));
}

void ManagerApp::draw_zip_dialog() {
    draw_placeholder_dialog("###zip", "The zip dialog is not built yet.");
}

void ManagerApp::draw_approve_dialog() {
    draw_placeholder_dialog("###approve", "The approve dialog is not built yet.");
}

}  // namespace trevn::manager
