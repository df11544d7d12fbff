/*
 * Small helpers for the plugin-folder check: they give paths and player texts one written form,
 * stop a report with a reason, and order its problems.
 */
#include "manager/cli/check_report.h"

#include <algorithm>
#include <utility>

#include "core/base/text.h"
#include "core/formats/messages.h"

namespace trevn::cli {

// Normalising works on the text alone, without the disk: "a\.\b" becomes "a/b".
std::string path_text(const std::filesystem::path& path) {
    std::string text = utf8_from_wide(path.lexically_normal().native());
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string relative_name_text(std::string_view name) {
    std::string text(name);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// Changes only status and message; whatever the report had gathered before stays in it.
CheckReport fail_check(CheckReport report, std::string message) {
    report.status = CheckStatus::not_checked;
    report.message = std::move(message);
    return report;
}

std::string english_text(const PlayerText& text) {
    if (text.text == nullptr) return {};
    return i18n::substitute(text.text, text.args);
}

void sort_problems(std::vector<CheckProblem>& problems) {
    // Stable, because entries with equal file and line must keep their order.
    std::stable_sort(problems.begin(), problems.end(),
                     [](const CheckProblem& a, const CheckProblem& b) {
                         if (a.file != b.file) return a.file < b.file;
                         return a.line < b.line;
                     });
}

}  // namespace trevn::cli
