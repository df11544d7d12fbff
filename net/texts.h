#pragma once
// The player's language of the network library's own texts (its error texts). The library
// holds no tables of texts: those belong to the programs that show them, which hand it their
// lookup once at their start. Until then every text stays English.
#include <string>
#include <vector>

#include "core/formats/language.h"

namespace trevn::net {

// From an English text to its translation, a text that lives as long as the process.
using Translate = const char* (*)(const char* english);
// The language the lookup answers in, asked at each use, since a program may switch it.
using LanguageNow = i18n::Language (*)();

// Sets the lookup and its language (null: English); null puts English back. Safe from any
// thread.
void set_translation(Translate translate, LanguageNow language = nullptr);

// `english` in the player's language through the lookup set, or `english` itself.
const char* translated(const char* english);

// `english` translated and filled with `args`, fitted to the lookup's language (Korean
// particles take the form their argument needs).
std::string translated_filled(const char* english, const std::vector<std::string>& args);

// Marks a literal as a text that is translated where it is used. Returns it unchanged.
constexpr const char* text_key(const char* english) {
    return english;
}

}  // namespace trevn::net
