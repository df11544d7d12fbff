#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/image/pe_image.h"

namespace trevn {

struct VerifiedSymbol;

// What a symbol is: a function (`signature`), a pointer slot (`points_to`), data (`type`),
// or a place in code (none of them).
enum class SymbolKind : std::uint8_t { function = 0, slot = 1, data = 2, site = 3 };

// "function", "slot", "data", "site", or "?" for any other value.
const char* symbol_kind_name(SymbolKind kind);

// A value read out of a symbol's verified bytes.
struct SymbolValue {
    std::string name;
    std::uint32_t at = 0;
    std::uint32_t size = 0;          // 0 for a rip_relative value
    std::uint32_t rip_relative = 0;  // 0 when not given
    std::string type;
    std::optional<std::uint64_t> is;
};

// One build's entry of a symbol. An absent build's entry holds only `build` and `absent`.
struct SymbolBuild {
    std::string build;
    std::uint32_t line = 0;  // of its own build."<id>" table, 0 when none
    bool absent = false;
    std::optional<std::uint32_t> rva;
    std::vector<std::uint8_t> bytes;  // 0 where the pattern has "??"
    std::vector<std::uint8_t> mask;   // 0xFF for a byte that must match, 0x00 for "??"
    std::string sha256;               // upper case, empty when none
    std::optional<std::uint32_t> points_to;
};

// The length of the relative jump a hook writes over the first instructions of hooked code:
// the bytes of every instruction starting within it are moved to a trampoline.
inline constexpr std::size_t kHookJumpLength = 5;

// One [symbol.<name>] table. The fields marked "current" hold the entry of the file's
// current build, copied from `builds`.
struct SymbolDecl {
    std::uint32_t id = 0;  // position among the file's symbols
    std::string name;
    std::uint32_t line = 0;
    std::uint32_t build_line = 0;  // current
    bool absent = false;           // current
    SymbolKind kind = SymbolKind::site;
    std::optional<std::uint32_t> rva;  // current
    std::string export_name;           // the `export` key; empty when not an export
    std::vector<std::uint8_t> bytes;   // current
    std::vector<std::uint8_t> mask;    // current
    std::string sha256;                // current
    std::optional<MemoryKind> memory;
    std::optional<std::uint32_t> points_to;  // current
    std::string type;
    std::string signature;
    std::string resume;
    std::vector<SymbolValue> values;
    std::string note;
    std::vector<SymbolBuild> builds;  // one per id of the file's builds, in that order

    // Whether the code a hook would overwrite here has to be checked for whole instructions:
    // a function or a site that is present in the build and declares at least as many bytes
    // as the hook's jump.
    bool needs_boundary_check(bool absent_in_build) const;
};

struct SymbolsFile {
    std::vector<std::string> builds;
    bool listed = false;  // the file gives `builds` rather than `build`
    std::string build;    // the current build
    std::uint32_t builds_line = 0;
    std::vector<SymbolDecl> symbols;

    // Makes `build_id` current in every declaration; false when the file does not name it.
    bool select_build(const std::string& build_id);
    // Gives every sha256 symbol the bytes verification read from the image.
    void take_resolved_values(const std::vector<VerifiedSymbol>& verified);

    // "build <id>" for a file of fewer than two builds, else "builds <id>, <id>, ...".
    std::string builds_text() const;
    // The first declaration of that name, or null.
    const SymbolDecl* find(std::string_view name) const;
};

struct SymbolsResult {
    std::optional<SymbolsFile> file;
    std::string error;
    std::uint32_t line = 0;
};

// Parses the text of a symbols.toml; never throws for bad content.
SymbolsResult parse_symbols_toml(std::string_view text);

// Reads a symbols.toml (at most 16 MiB) and parses it.
SymbolsResult read_symbols_toml(const std::filesystem::path& path);

}  // namespace trevn
