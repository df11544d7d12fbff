/*
 * Writes the symbols as a C++ header in which each symbol is a constexpr object of its own struct
 * type and its resolved values are static members of that struct. check_names runs over the whole
 * file before any text is built, because symbol_block pastes names into the code unchanged. Typed
 * rip-relative values also become objects beside the symbols, so the two kinds share one set of
 * claimed names.
 */
#include "manager/tooling/declaration_texts.h"
#include "manager/tooling/generator_fail.h"
#include "manager/tooling/symbol_declarations.h"

namespace trevn::cli {
namespace {

constexpr std::string_view kSymNamespace = "sym::";

// check_names and symbol_block must both decide by this test; otherwise an object could be written
// whose name was not claimed. A rip_relative of 0 means the value is not rip-relative.
bool is_typed_rip_value(const SymbolValue& value) {
    return !value.type.empty() && value.rip_relative != 0;
}

[[noreturn]] void refuse_symbol_member(const std::string& where, const std::string& name,
                                       std::uint32_t line) {
    throw Fail{where + ": the name would hide the symbol's '" + name + "' member; rename it", line};
}

// Every symbol and every typed rip-relative value is a name in namespace sym; every value is
// a member of its symbol's type. All symbol names are claimed before any value's.
void check_names(const SymbolsFile& symbols) {
    EmittedNames names;
    for (const SymbolDecl& symbol : symbols.symbols) {
        const std::string where = "symbol " + symbol.name;
        claim_cpp_name(names, symbol.name, where, symbol.line, kSymNamespace);
        // The name also becomes the struct's name, which inside the struct is found before an
        // inherited member of the same name.
        if (kSymbolMembers.count(symbol.name) != 0)
            refuse_symbol_member(where, symbol.name, symbol.line);
    }
    for (const SymbolDecl& symbol : symbols.symbols) {
        for (const SymbolValue& value : symbol.values) {
            const std::string where = "symbol " + symbol.name + ": value " + value.name;
            // An untyped value does not reach claim_cpp_name below, yet it becomes a struct
            // member, so the keyword test has to be made here for values of both kinds.
            if (kCppKeywords.count(value.name) != 0) {
                throw Fail{where + ": '" + value.name + "' is a C++ keyword; rename it",
                           symbol.line};
            }
            if (kSymbolMembers.count(value.name) != 0) {
                refuse_symbol_member(where, value.name, symbol.line);
            }
            if (is_typed_rip_value(value)) {
                claim_cpp_name(names, value.name, where, symbol.line, kSymNamespace);
            }
            // C++ forbids a static data member named like its own class, and the struct is named
            // after the symbol.
            if (value.name == symbol.name) {
                throw Fail{where + ": a value cannot have its symbol's name in C++; rename it",
                           symbol.line};
            }
        }
    }
}

std::string symbol_block(const SymbolDecl& symbol) {
    std::string text = "\n// " + comment_text(symbol_summary(symbol), CommentStyle::line) + "\n";
    // The nested namespace lets type and object share a name: sym::open is the object,
    // sym::Types::open its struct.
    text += "namespace Types {\nstruct " + symbol.name + " : " + cpp_symbol_type(symbol) + " {\n";
    text += "    static constexpr const char* symbol_name = \"" + symbol.name + "\";\n";
    for (const SymbolValue& value : symbol.values) {
        const std::optional<std::uint64_t> resolved = value_in_every_build(symbol, value);
        if (resolved) {
            text += "    static constexpr ::std::uint64_t " + value.name + " = " +
                    hex_literal(*resolved) + ";  // " + value_kind_text(value) +
                    value_type_text(value, CommentStyle::line) + "\n";
        } else {
            text += "    // " + value.name + ": " + unresolved_value_reason(symbol, value) + "\n";
        }
    }
    text += "};\n}  // namespace Types\n";
    const std::string id = std::to_string(symbol.id);
    // The struct adds only static members, so the outer braces initialise the struct and the inner
    // ones its base: symbol open with id 3 gives Types::open open{{3}};. inline lets several
    // source files include the header.
    text += "inline constexpr Types::" + symbol.name + " " + symbol.name + "{{" + id + "}};";
    if (!symbol.note.empty()) text += "  // " + comment_text(symbol.note, CommentStyle::line);
    text += "\n";
    for (const SymbolValue& value : symbol.values) {
        // This object is written even where the member above became a comment because the builds
        // differ: it carries the id and the value's name, not an address.
        if (!is_typed_rip_value(value)) continue;
        // The data the value addresses; the SDK finds it by symbol id and value name.
        text += "inline constexpr ::trevn::Data<" + value.type + "> " + value.name + "{" + id +
                ", \"" + value.name + "\"};  // at rva " + symbol.name + "." + value.name + "\n";
    }
    return text;
}

}  // namespace

std::string symbols_cpp_header(const SymbolsFile& symbols, std::string_view source_name) {
    check_names(symbols);
    std::string text = "// " + symbols_banner(symbols, source_name) + "\n#pragma once\n\n";
    text +=
        "#include <trevn/trevn_symbols.hpp>\n\n#include <cstddef>\n#include <cstdint>\n\n"
        "// Types named in symbols.toml (signature, type) must be declared before this header.\n"
        "namespace sym {\n";
    for (const SymbolDecl& symbol : symbols.symbols) text += symbol_block(symbol);
    text += "\n}  // namespace sym\n";
    return text;
}

}  // namespace trevn::cli
