#pragma once
// The start history as the manager reads it: the loader's marker of unfinished starts and,
// in safe mode, the crash reports that explain it. Read only: the marker belongs to the
// loader's StartMarker.
#include <filesystem>

#include "core/plan/safe_mode.h"
#include "core/plan/start_plan.h"

namespace trevn {

struct StartHistory {
    std::uint32_t unfinished_starts = 0;  // 0 to 1000
    bool safe_mode = false;               // unfinished_starts is 2 or more
    // The defaults with the safe-mode flag and, in safe mode, the newest crash summaries.
    StartConditions conditions;
};

// unfinished-starts.txt below the trevn folder, and the crash reports of trevn/crashes.
StartHistory read_start_history(const std::filesystem::path& trevn_folder);

}  // namespace trevn
