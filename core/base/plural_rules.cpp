/*
 * Picks the wording for a count in two steps: plural_index turns the count into a form number
 * under a language's rule, and plural_form cuts that form out of the text. The result is a view
 * into the caller's text, which must outlive it.
 */
#include "core/base/plural_rules.h"

namespace trevn::i18n {

int plural_index(PluralRule rule, std::int64_t count) {
    // |count| as unsigned: the magnitude of the most negative count does not fit a signed one.
    const std::uint64_t m =
        count < 0 ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
    switch (rule) {
        case PluralRule::french:
            return m > 1 ? 1 : 0;
        case PluralRule::polish: {
            if (m == 1) return 0;
            const std::uint64_t ones = m % 10;
            const std::uint64_t tens = m % 100;
            // 22 has ones 2 and tens 22, so it takes form 1; 12 has ones 2 but tens 12 and falls
            // through to form 2.
            if (ones >= 2 && ones <= 4 && (tens < 12 || tens > 14)) return 1;
            return 2;
        }
        case PluralRule::none:
            return 0;
        case PluralRule::english:
        default:
            return m != 1 ? 1 : 0;
    }
}

std::string_view plural_form(std::string_view text, int index) {
    std::size_t start = 0;
    // Index 2 of "a|b" stops at "b"; an index of 0 or less gives the first form.
    for (int form = 0; form < index; ++form) {
        const std::size_t bar = text.find('|', start);
        if (bar == std::string_view::npos) break;  // fewer forms: the last one
        start = bar + 1;
    }
    const std::size_t end = text.find('|', start);
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

}  // namespace trevn::i18n
