/*
 * Builds the C header for a plugin's symbols as one string, and holds the entry point that runs
 * the C, C++ and Rust generators. The header grows in order: includes, an enum of ids, function
 * pointer typedefs, value macros. The last two sections are collected apart so that their headings
 * appear only when something follows. A refusal travels as a thrown Fail and becomes a plain
 * result in generate_symbol_headers.
 */
#include <set>

#include "manager/tooling/declaration_texts.h"
#include "manager/tooling/generator_fail.h"
#include "manager/tooling/symbol_declarations.h"

namespace trevn::cli {

std::string symbols_c_header(const SymbolsFile& symbols, std::string_view source_name) {
    std::string text = "/* " + symbols_banner(symbols, source_name) + " */\n#pragma once\n\n";
    text += "#include <stdbool.h>\n#include <stddef.h>\n#include <stdint.h>\n\n";
    if (symbols.symbols.empty()) {
        // ISO C refuses an enum without enumerators.
        text += "/* symbols.toml declares no symbols. */\n";
        return text;
    }

    text += "/* Symbol ids (TrevnSymbol): the declaration order in symbols.toml. */\nenum {\n";
    for (const SymbolDecl& symbol : symbols.symbols) {
        text += "    SYM_" + upper_case(symbol.name) + " = " + std::to_string(symbol.id) +
                ",  /* " + comment_text(symbol_summary(symbol), CommentStyle::block) + " */\n";
    }
    text += "};\n";

    std::string functions;
    for (const SymbolDecl& symbol : symbols.symbols) {
        if (symbol.kind != SymbolKind::function) continue;
        const auto [result, parameters] = split_signature(symbol.signature);
        // Before C23 an empty list () leaves the parameters unchecked, so it is written as (void):
        // symbol open with "int ()" gives typedef int (*sym_open_fn)(void);.
        functions += "typedef " + result + " (*sym_" + symbol.name + "_fn)(" +
                     (parameters.empty() ? std::string("void") : parameters) + ");\n";
    }
    if (!functions.empty()) text += "\n/* Function pointer types (signature). */\n" + functions;

    std::set<std::string> value_names;
    std::string values;
    for (const SymbolDecl& symbol : symbols.symbols) {
        for (const SymbolValue& value : symbol.values) {
            const std::string name =
                "SYMVAL_" + upper_case(symbol.name) + "_" + upper_case(value.name);
            // Joining with underscores can merge different pairs: symbol a_b with value c and
            // symbol a with value b_c both give SYMVAL_A_B_C, and one macro would redefine the
            // other.
            if (!value_names.insert(name).second) {
                throw Fail{"symbol " + symbol.name + ": value " + value.name + " gives " + name +
                               ", which another value already gives",
                           symbol.line};
            }
            // Without one number for the builds that have the symbol, a comment replaces the
            // macro, so code that uses the name fails to compile instead of getting another
            // build's number.
            const std::optional<std::uint64_t> resolved = value_in_every_build(symbol, value);
            if (resolved) {
                values += "#define " + name + " UINT64_C(" + hex_literal(*resolved) + ")  /* " +
                          value_kind_text(value) + value_type_text(value, CommentStyle::block) +
                          " */\n";
            } else {
                values += "/* " + name + ": " + unresolved_value_reason(symbol, value) + " */\n";
            }
        }
    }
    if (!values.empty()) {
        text +=
            "\n/* Values (values.<name>) from the verified bytes; rip_relative values are RVAs. "
            "*/\n" +
            values;
    }
    return text;
}

GeneratedFiles generate_symbol_headers(const SymbolsFile& symbols, std::string_view source_name,
                                       bool want_c, bool want_cpp, bool want_rust, bool rust_sdk) {
    GeneratedFiles result;
    try {
        if (want_c) result.c_header = symbols_c_header(symbols, source_name);
        if (want_cpp) result.cpp_header = symbols_cpp_header(symbols, source_name);
        if (want_rust || rust_sdk) {
            result.rust_module = symbols_rust_module(symbols, source_name, result.notes, rust_sdk);
        }
    } catch (Fail& fail) {
        // A C header finished before a later generator threw is still in result, so everything is
        // reset before the problem is stored.
        result = GeneratedFiles{};
        result.problem = "symbols.toml: " + fail.message;
        result.problem_line = fail.line;
    }
    return result;
}

}  // namespace trevn::cli
