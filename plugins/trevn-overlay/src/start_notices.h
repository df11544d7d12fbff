#pragma once
// The notices made from the loader's state: once per process when the game is ready (what
// went wrong or waits for the player at this start), and at every change of the game session
// (gameplay plugins in ironman and multiplayer games).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "notice_records.h"
#include "snapshot_records.h"

namespace overlay {

struct StartFacts {
    bool safe_mode = false;
    std::int32_t unfinished = 0;  // earlier starts that ended before the game was ready
    std::vector<PluginFacts> plugins;
    std::optional<CrashFacts> crash;
    std::vector<ModPluginFacts> mod_plugins;
};

struct SessionFacts {
    bool in_session = false;
    bool ironman = false;
    bool multiplayer = false;
    std::int32_t acting_count = 0;  // gameplay plugins and modules acting, as the loader counts
    std::string code;               // the loader's fingerprint of them
    std::vector<std::string> acting;
};

std::vector<Notice> start_notices(const StartFacts& facts);
std::vector<Notice> session_notices(const SessionFacts& facts);

// One sentence on the plugin a crash report blames.
std::string explain_crash(const CrashFacts& crash);

// The skipped plugins for which `selected` holds, each id once (its first record), in order.
std::vector<const PluginFacts*> skipped_where(
    const std::vector<PluginFacts>& plugins,
    const std::function<bool(const PluginFacts&)>& selected);

std::string more_line(std::int64_t count);
std::string waiting_title(std::int64_t count);

// The gameplay plugins and modules acting in the session, from the plugins of this start.
std::vector<std::string> acting_ids(const std::vector<PluginFacts>& plugins);

}  // namespace overlay
