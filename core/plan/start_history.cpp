/*
 * Turns the marker file's count into the start conditions used for planning; crash reports are
 * searched in safe mode only, and the count of unfinished starts is passed along to that search.
 */
#include "core/plan/start_history.h"

#include "core/plan/crash_summaries.h"

namespace trevn {

StartHistory read_start_history(const std::filesystem::path& trevn_folder) {
    StartHistory history;
    const UnfinishedStarts unfinished = read_unfinished_starts(
        trevn_folder / L"data" / L"trevn" / L"unfinished-starts.txt");
    history.unfinished_starts = unfinished.count;
    history.safe_mode = unfinished.safe_mode;
    history.conditions.safe_mode = unfinished.safe_mode;
    if (unfinished.safe_mode) {
        history.conditions.crashes =
            recent_crash_reports(trevn_folder / L"crashes", unfinished.count);
    }
    return history;
}

}  // namespace trevn
