/*
 * Turns crash summaries, lock states, module declarations and check problems into translated text
 * for the pages, without keeping any state.
 */
#include "manager/app/page_texts.h"

#include <string_view>

#include "core/formats/crash_attribution.h"
#include "ui/i18n/texts.h"

namespace trevn::manager {

// A summary with neither text nor plugins has nothing to attribute, so it gets a fixed title.
std::string crash_title(const CrashSummary& summary) {
    if (summary.summary.empty() && summary.plugins_involved.empty()) return i18n::tr("a crash");
    return i18n::render(
        crash_attribution_message(summary.level, summary.plugins_involved, summary.summary));
}

std::string lock_reason(bool benchmark_running, bool game_running) {
    // Tested first because the series starts the game itself, so both flags can be set. The last
    // text is the fallback, so ask only when pages are locked.
    if (benchmark_running) {
        return i18n::tr(
            "A start-up benchmark series is running: EU4 starts and quits by itself. The other "
            "pages are locked until the series ends.");
    }
    if (game_running) return i18n::tr("Close the game first.");
    return i18n::tr("Install Trevn first, then its plugins.");
}

std::string module_gameplay_text(const Manifest& plugin, const ModuleDecl& module,
                                 const std::string& display_name) {
    std::string key = module_key(plugin, module);
    if (!display_name.empty()) key += " (" + display_name + ")";
    const std::string_view args[] = {key};
    // The ironman and multiplayer permissions count only for a module that changes the game. Each
    // combination has a whole sentence of its own, which a translation can word freely.
    if (!module.affects_gameplay) return i18n::format("{0}: does not change the game.", args);
    const bool ironman = module.allow_ironman != 0;
    const bool multiplayer = module.allow_multiplayer != 0;
    if (ironman && multiplayer) {
        return i18n::format("{0}: changes the game; you can allow it in ironman and multiplayer.",
                            args);
    }
    if (ironman) {
        return i18n::format(
            "{0}: changes the game; you can allow it in ironman, not in multiplayer.", args);
    }
    if (multiplayer) {
        return i18n::format(
            "{0}: changes the game; you can allow it in multiplayer, not in ironman.", args);
    }
    return i18n::format("{0}: changes the game; suspended in ironman and multiplayer.", args);
}

std::string problem_line(const cli::CheckProblem& problem) {
    std::string line = problem.file;
    if (problem.line != 0) line += ":" + std::to_string(problem.line);
    return line + i18n::tr(": ") + problem_text(problem);
}

}  // namespace trevn::manager
