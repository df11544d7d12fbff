// What the next start would do with the player's choices as they stand on disk now, and the
// newest crash report, handed out once per process.
#include <filesystem>

#include "core/base/text.h"
#include "core/formats/files.h"
#include "core/formats/limited_reads.h"
#include "core/formats/messages.h"
#include "core/plan/crash_summaries.h"
#include "core/plan/inventory.h"
#include "core/plan/player_choices.h"
#include "loader/control/control_state.h"

namespace trevn {
namespace {

// Longer than any report name: a shown file above it names no report.
constexpr uint64_t kShownFileLimit = 256;

}  // namespace

void fill_next_start(ControlState& state, const ControlState::Locked& locked,
                     const PlannedPlugin& planned, TrevnControlNextStart& out) {
    const bool loads = planned.kind == PlanKind::loads;
    out = TrevnControlNextStart{};
    out.size = sizeof out;
    out.loads = loads ? 1 : 0;
    out.kind = plan_kind_name(planned.kind);
    out.reason = state.intern(locked, loads ? std::string() : planned.reason.code);
    std::string message;
    if (!loads) {
        message = i18n::encode_message(
            planned.reason.empty() ? i18n::literal_message(planned.reason.code) : planned.reason);
    }
    out.message = state.intern(locked, message);
    out.waits_for = state.intern(locked, planned.missing_id);
    out.chain = state.intern(locked, joined(planned.missing_chain));
}

const StartPlan* ControlState::next_start_plan(const Locked&) {
    if (inventory_ == nullptr) return nullptr;
    if (!next_plan_) {
        // The next start as a plain one: no safe mode, no crashes, no benchmark.
        const StartConditions conditions;
        next_plan_ = plan_start(*inventory_, load_player_choices(*inventory_), conditions);
    }
    return next_plan_->enabled ? &*next_plan_ : nullptr;
}

bool ControlState::next_start_of(std::string_view plugin_id, TrevnControlNextStart& out) {
    const Locked locked(*this);
    const StartPlan* plan = next_start_plan(locked);
    if (plan == nullptr) return false;
    const PlannedPlugin* first = nullptr;
    const PlannedPlugin* local = nullptr;
    for (const std::vector<PlannedPlugin>* list : {&plan->load, &plan->skipped}) {
        for (const PlannedPlugin& planned : *list) {
            if (planned.id != plugin_id) continue;
            if (first == nullptr) first = &planned;
            if (local == nullptr && planned.local_index >= 0) local = &planned;
        }
    }
    const PlannedPlugin* chosen = local != nullptr ? local : first;
    if (chosen == nullptr) return false;
    fill_next_start(*this, locked, *chosen, out);
    return true;
}

bool ControlState::next_start_at(uint32_t index, TrevnControlNextStart& out) {
    const Locked locked(*this);
    const StartPlan* plan = next_start_plan(locked);
    if (plan == nullptr || index > static_cast<uint32_t>(INT32_MAX)) return false;
    const PlannedPlugin* planned = plan->find_mod_plugin(static_cast<int32_t>(index));
    if (planned == nullptr) return false;
    fill_next_start(*this, locked, *planned, out);
    return true;
}

const TrevnControlCrash* ControlState::newest_crash() {
    const Locked locked(*this);
    if (crash_looked_up_) return crash_notice_ ? &crash_notice_->record : nullptr;
    crash_looked_up_ = true;
    if (newest_crash_name_.empty()) return nullptr;
    const std::filesystem::path loader_folder(loader_folder_);
    const std::filesystem::path crashes = loader_folder / L"crashes";
    const std::optional<CrashSummary> summary = read_crash_summary(crashes, newest_crash_name_);
    if (!summary) return nullptr;

    CrashNotice& notice = crash_notice_.emplace();
    notice.name = newest_crash_name_;
    notice.level = summary->level;
    notice.summary = summary->summary;
    notice.plugins = joined(summary->plugins_involved);
    notice.issues = summary->url;
    const std::filesystem::path text_path = crashes / wide_from_utf8(notice.name + ".txt");
    notice.text = read_file_limited(text_path, kCrashReportLimit).value_or(std::string());
    notice.text_path = text_path.wstring();

    // The name of the report handed out last, so that the next start tells a new crash from
    // one the player has seen.
    const std::filesystem::path shown = loader_folder / L"data" / L"trevn" / L"crash-shown.txt";
    std::string previous = read_file_limited(shown, kShownFileLimit).value_or(std::string());
    while (!previous.empty() && (previous.back() == '\n' || previous.back() == '\r')) {
        previous.pop_back();
    }
    const bool is_new = previous != notice.name;
    if (is_new) {
        // Asked for on the overlay's frame: a file another program holds is not waited for,
        // and the report only stays new at the next start.
        std::string ignored;
        write_file_atomic_at_once(shown, notice.name + "\n", ignored);
    }

    TrevnControlCrash& record = notice.record;
    record.size = sizeof record;
    record.name = notice.name.c_str();
    record.level = notice.level.c_str();
    record.summary = notice.summary.c_str();
    record.plugins = notice.plugins.c_str();
    record.issues = notice.issues.c_str();
    record.text = notice.text.c_str();
    record.text_path = notice.text_path.c_str();
    record.before_game_ready = summary->before_game_ready ? 1 : 0;
    record.is_new = is_new ? 1 : 0;
    return &record;
}

}  // namespace trevn
