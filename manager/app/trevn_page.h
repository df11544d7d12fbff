#pragma once
// What the Trevn page says about the loader in the game folder, as values the drawing and
// the tests share.
#include <string>
#include <string_view>
#include <vector>

#include "manager/install/install_plan.h"
#include "manager/install/install_state.h"

namespace trevn::manager {

// The first text of the state notice and its notice kind (0 ok, 1 caution, 2 error, 3 note).
struct StateNotice {
    int kind = 3;
    std::string text;
};

// True only when both versions parse and the installed one is the higher.
bool installed_is_newer(std::string_view installed, std::string_view package);

// What the game folder holds, judged once: the state notice and the install button both
// follow it, so that the page never calls complete what its button offers to repair.
enum class Installation {
    not_installed,
    not_installed_trevn_folder_kept,
    complete,              // nothing to repair, this version, this manager's copy in the folder
    manager_copy_not_this,  // only the folder's TrevnManager.exe is missing or another version
    damaged,               // this version, some of its files missing or changed
    newer_installed,
    other_version,         // older, or a version text that does not parse
    other_loader_trevn_kept,
    other_loader,
    unknown_version_dll,
};

Installation judge_installation(const InstallState& state, std::string_view package_version);

StateNotice state_notice(const InstallState& state, std::string_view package_version);

// The lines under "Show the files": missing (but trevn/trevn.toml), differing, foreign.
std::vector<std::string> repair_file_lines(const InstallState& state);

// The install button's label, without its id.
std::string install_button_label(const InstallState& state, std::string_view package_version);

// Nothing to repair, the same version, and the game folder's manager copy is this one.
bool installation_complete(const InstallState& state, std::string_view package_version);

// The actions of the page as it draws them: the checkbox for a version.dll nobody we know
// owns, the install button's label and state, and the uninstall button's state.
struct TrevnPageActions {
    bool ask_replace = false;
    std::string install_label;  // without its id
    bool complete = false;      // a plain button and "nothing to repair"
    bool install_enabled = false;
    bool uninstall_enabled = false;
};

TrevnPageActions trevn_page_actions(const InstallState& state, std::string_view package_version,
                                    bool replace_other_loader, bool locked);

// The line a plan step shows in the plan dialog; empty for a marker file.
std::string plan_step_line(const InstallStep& step);

// One row of a two-column fact table: the label dim, the value wrapped.
void fact_row(std::string_view label, std::string_view value);

}  // namespace trevn::manager

namespace trevn::manager {

// A tree node whose open state is set to `open_at_first` in the first frame it is shown
// after a frame without it (this library version knows only "the first time ever"); answers
// whether it is open. Never opened by the text log. The caller pops an open node. `id` is the
// node's id; `label` is shown as it is, so it holds no "###" of its own.
bool tree_node_first_shown(const char* id, const std::string& label, bool open_at_first);

}  // namespace trevn::manager
