#pragma once
// Which form of a count-dependent text a number takes. Such a text holds its forms separated
// by '|': English two (one, other), French two (where 0 and 1 take the first), Polish three
// (one, few, many), Chinese, Japanese and Korean one. The manager, the overlay and the feature
// plugins' windows choose with these same rules.
#include <cstdint>
#include <string_view>

namespace trevn::i18n {

enum class PluralRule : std::uint8_t {
    english,  // also German and Spanish: the first form for 1 and -1, the second otherwise
    french,   // the first form for -1 to 1, the second otherwise
    polish,   // 1; 2-4, 22-24, ... but not 12-14; every other count
    none,     // Chinese, Japanese, Korean: one form for every count
};

// The index of the form a count takes under a rule (0 for the first form).
int plural_index(PluralRule rule, std::int64_t count);

// Form `index` of a text whose forms are separated by '|'; the last form when it has fewer.
std::string_view plural_form(std::string_view text, int index);

}  // namespace trevn::i18n
