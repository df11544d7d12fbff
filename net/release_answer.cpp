/*
 * Walks the text line by line through views, without copying it, and keeps the latest state of two
 * keys. The answer is formed only after the walk, so the order of the keys does not matter.
 */
#include "net/release_answer.h"

namespace trevn::net {
namespace {

std::string_view trimmed(std::string_view text, std::string_view blanks) {
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<bool> read_manager_release_answer(std::string_view text) {
    std::optional<bool> asked;
    std::optional<bool> check;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end), " \t\r");
        // Without a further newline, `substr(0, end)` has already taken the whole rest, and the
        // empty view ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.starts_with('[')) break;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = trimmed(line.substr(0, equals), " \t");
        const std::string_view value = trimmed(line.substr(equals + 1), " \t");
        std::optional<bool>* target = key == "asked_releases"   ? &asked
                                      : key == "check_releases" ? &check
                                                                : nullptr;
        if (target == nullptr) continue;
        if (value == "true") {
            *target = true;
        } else if (value == "false") {
            *target = false;
        } else {
            // A value such as `1` erases what an earlier line set, so the last line for a key
            // decides.
            target->reset();
        }
    }
    if (asked.value_or(false) && check) return check;
    return std::nullopt;
}

}  // namespace trevn::net
