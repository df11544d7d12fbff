#include "manager/app/elide_middle.h"

#include <imgui.h>

#include "core/base/text.h"

namespace trevn::manager {

float current_font_width(std::string_view text) {
    return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
}

std::string elide_middle(std::string_view text, float max_width, const TextWidth& width) {
    if (width(text) <= max_width) return std::string(text);
    const std::wstring units = wide_from_utf8(text);
    const std::size_t n = units.size();
    if (n <= 8) return std::string(text);
    // The copy keeping k units grows with k, so the longest that fits is found by halving the
    // range of k: a damaged crash file's megabyte-long title costs a few dozen measures, not
    // one per unit.
    const auto copy = [&](std::size_t k) {
        const std::size_t head = k / 2;
        // A surrogate pair cut in two becomes U+FFFD in the conversion back.
        return utf8_from_wide(units.substr(0, head)) + "..." +
               utf8_from_wide(units.substr(n - (k - head)));
    };
    std::string best = copy(9);
    if (width(best) > max_width) return std::string(text);
    std::size_t fits = 9;   // the largest k known to fit
    std::size_t over = n;   // the smallest k known not to (the whole text does not)
    while (over - fits > 1) {
        const std::size_t k = fits + (over - fits) / 2;
        std::string candidate = copy(k);
        if (width(candidate) <= max_width) {
            fits = k;
            best = std::move(candidate);
        } else {
            over = k;
        }
    }
    return best;
}

const std::string& ElideCache::get(std::string_view text, float max_width, float font_size,
                                   const TextWidth& width) {
    auto found = entries_.find(text);
    if (found == entries_.end())
        found = entries_.emplace(std::string(text), Entry{-1, -1, {}}).first;
    Entry& entry = found->second;
    if (entry.max_width != max_width || entry.font_size != font_size) {
        entry.shown = elide_middle(text, max_width, width);
        entry.max_width = max_width;
        entry.font_size = font_size;
    }
    return entry.shown;
}

}  // namespace trevn::manager
