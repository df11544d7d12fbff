/*
 * Links the rows of a finished diagnosis back to its plan. A row is found by its name, or by id
 * and mod, and its position then serves as the index that the plan stores.
 */
#include "manager/environment/diagnosis.h"

namespace trevn::manager {

namespace {

// Searches load before skipped; null means that the plan holds no such plugin.
const PlannedPlugin* find_planned(const StartPlan& plan, bool local, std::int32_t index) {
    for (const std::vector<PlannedPlugin>* list : {&plan.load, &plan.skipped}) {
        for (const PlannedPlugin& entry : *list) {
            if ((local ? entry.local_index : entry.mod_index) == index) return &entry;
        }
    }
    return nullptr;
}

}  // namespace

void Diagnosis::fail(std::string text) {
    status = DiagnosisStatus::failed;
    message = std::move(text);
}

const PlannedPlugin* Diagnosis::planned_folder_plugin(const FolderPluginCheck& check) const {
    for (std::size_t i = 0; i < folder_plugins.size(); ++i) {
        if (folder_plugins[i].name == check.name) {
            return find_planned(plan, true, static_cast<std::int32_t>(i));
        }
    }
    return nullptr;
}

const PlannedPlugin* Diagnosis::planned_mod_plugin(const ModPluginRow& row) const {
    for (std::size_t i = 0; i < mod_plugins.size(); ++i) {
        // The id alone is not enough, as two mods can bring the same one.
        if (mod_plugins[i].id == row.id && mod_plugins[i].mod == row.mod) {
            return find_planned(plan, false, static_cast<std::int32_t>(i));
        }
    }
    return nullptr;
}

}  // namespace trevn::manager
