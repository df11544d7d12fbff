#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/formats/messages.h"
#include "core/image/pe_image.h"
#include "core/image/symbols_toml.h"

namespace trevn {

struct ResolvedValue {
    std::string name;
    std::uint64_t value = 0;  // the number read, or the RVA a rip_relative value refers to
};

// What verification found for one declaration. A symbol that failed, or is absent, keeps
// its zero values apart from `absent`.
struct VerifiedSymbol {
    std::uint32_t rva = 0;
    std::vector<ResolvedValue> values;
    bool absent = false;
    std::vector<std::uint8_t> bytes;  // only for a symbol declared by sha256
    std::optional<MemoryKind> section_kind;
};

// The outcome of verifying one file against the image.
struct SymbolCheck {
    std::vector<VerifiedSymbol> symbols;  // indexed by symbol id
    std::vector<std::string> problems;    // at most one per symbol, in symbol order
    std::vector<std::uint32_t> problem_symbols;
};

// The texts joined with ", ".
std::string join_comma(const std::vector<std::string>& texts);

// symbols_build or symbols_builds for a file that does not name the game's build.
i18n::Message build_mismatch_message(const SymbolsFile& file, const std::string& game_build);

// Verifies every declaration of the file's current build against the image.
SymbolCheck verify_symbols(const SymbolsFile& file, const ImageSections& sections);

// symbol_mismatch with the first problem, or symbol_mismatch_more with the first problem
// and the number of the others. The list must not be empty.
i18n::Message symbol_mismatch_message(const std::vector<std::string>& problems);

}  // namespace trevn
