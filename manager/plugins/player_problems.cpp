/*
 * Words a check's problems for display. A problem with a text for players is formatted from that
 * text and its arguments, and any other keeps the check's own message. The two functions that take
 * a report use only problems with a text for players, so other findings never reach their result.
 */
#include "manager/plugins/player_problems.h"

#include <string_view>

#include "ui/i18n/texts.h"

namespace trevn::manager {

std::string problem_text(const cli::CheckProblem& problem) {
    const cli::PlayerText& text = problem.for_players;
    if (text.text == nullptr) return problem.message;
    const std::vector<std::string_view> args(text.args.begin(), text.args.end());
    return i18n::format(text.text, args);
}

std::vector<std::string> cannot_load_texts(const cli::CheckReport& report) {
    std::vector<std::string> texts;
    for (const cli::CheckProblem& problem : report.problems) {
        if (problem.for_players.text != nullptr) texts.push_back(problem_text(problem));
    }
    return texts;
}

std::string cannot_load_reason(const cli::CheckReport& report) {
    std::string reason;
    for (const std::string& text : cannot_load_texts(report)) {
        // The break goes only between texts, so the result has no trailing line.
        if (!reason.empty()) reason += '\n';
        reason += text;
    }
    return reason;
}

}  // namespace trevn::manager
