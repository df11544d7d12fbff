/*
 * Finds the first key of a table that is not among the allowed names and reports it with its line.
 * The message also offers the nearest allowed name when edit_distance puts it close enough,
 * counting single-byte insertions, deletions and replacements.
 */
#include "core/formats/unknown_key.h"

#include <algorithm>
#include <vector>

namespace trevn {

std::size_t edit_distance(std::string_view a, std::string_view b) {
    // One row serves for the whole distance table: it holds the values for the previous prefix of
    // a, while diagonal saves the cell that was just overwritten.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const std::size_t replace = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, replace});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::optional<UnknownKey> find_unknown_key(const toml::table& table,
                                           std::span<const std::string_view> allowed) {
    std::vector<std::string_view> candidates(allowed.begin(), allowed.end());
    std::sort(candidates.begin(), candidates.end());
    // The table keeps its keys in byte order, which makes the report independent of how
    // the file happens to be laid out.
    for (const auto& [key, value] : table) {
        const std::string_view name = key.str();
        if (std::find(candidates.begin(), candidates.end(), name) != candidates.end()) continue;
        UnknownKey found;
        found.message = "unknown key '" + std::string(name) + "'";
        found.line = key.source().begin.line;
        // Starting at 3 means that only a distance of 1 or 2 gives a suggestion. On a tie the name
        // first in sorted order stays.
        std::size_t best = 3;
        std::string_view suggestion;
        for (const std::string_view candidate : candidates) {
            const std::size_t distance = edit_distance(name, candidate);
            if (distance < best) {
                best = distance;
                suggestion = candidate;
            }
        }
        if (!suggestion.empty())
            found.message += " (did you mean '" + std::string(suggestion) + "'?)";
        return found;
    }
    return std::nullopt;
}

}  // namespace trevn
