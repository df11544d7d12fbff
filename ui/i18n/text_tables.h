#pragma once
#include <span>

#include "core/formats/language.h"

namespace trevn::i18n {

// One row of a language's built-in table: the English text as the code holds it and its
// translation, both NUL-terminated UTF-8 in constant data. Count-dependent texts hold
// their forms separated by '|', as many as the language's plural rule has.
struct TextPair {
    const char* english;
    const char* translated;
};

// The built-in tables. Every table lists the same English texts in the same order.
std::span<const TextPair> texts_fr();
std::span<const TextPair> texts_de();
std::span<const TextPair> texts_es();
std::span<const TextPair> texts_zh_hans();
std::span<const TextPair> texts_zh_hant();
std::span<const TextPair> texts_ja();
std::span<const TextPair> texts_ko();
std::span<const TextPair> texts_pl();

// The table of a language; empty for English and any value outside the languages.
std::span<const TextPair> texts_of(Language language);

}  // namespace trevn::i18n
