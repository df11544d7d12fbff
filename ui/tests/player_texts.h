#pragma once
// Every text the player reads, in every language: the shared tables, the plugins' translation
// files and the feature plugins' window tables (read from their sources), for the checks that
// read all of them.
#include <filesystem>
#include <string>
#include <vector>

#include "core/formats/language.h"

namespace trevn::i18n::player_texts {

struct Text {
    std::string code;  // "fr", "de", "es", "zh-Hans", "zh-Hant", "ja", "ko", "pl"
    std::string where;
    std::string english;
    std::string text;
};

constexpr const char* kCodes[] = {"fr", "de", "es", "zh-Hans", "zh-Hant", "ja", "ko", "pl"};
constexpr Language kLanguages[] = {Language::french,
                                   Language::german,
                                   Language::spanish,
                                   Language::chinese_simplified,
                                   Language::chinese_traditional,
                                   Language::japanese,
                                   Language::korean,
                                   Language::polish};

std::string read_source(const std::filesystem::path& path);

// The C++ string literals of a source in order, adjacent ones joined, comments skipped.
std::vector<std::string> literals_of(const std::string& source);

// Every translated text of the project, read once.
const std::vector<Text>& texts();

}  // namespace trevn::i18n::player_texts
