/*
 * Writes the symbols as Rust source: u32 ids, function pointer types, an optional module of typed
 * symbols, and u64 values. Names are checked first, then one pass over the function symbols fills
 * both the type aliases and the typed entries, since both depend on the same translated signature.
 * Notes from that translation go to the caller and are also written as warnings beside the type,
 * and they decide whether a symbol gets a typed entry.
 */
#include "manager/tooling/declaration_texts.h"
#include "manager/tooling/generator_fail.h"
#include "manager/tooling/rust_signature.h"
#include "manager/tooling/symbol_declarations.h"

namespace trevn::cli {
namespace {

// The trevn-sdk crate's function pointer types cover up to this many parameters.
constexpr std::uint64_t kMaxTypedParameters = 12;

// The symbol key_speed gives KeySpeedFn.
std::string fn_type_name(const SymbolDecl& symbol) {
    return camel_case(symbol.name) + "Fn";
}

// The result can equal another symbol's id constant: value b of symbol a gives A_B, and so does a
// symbol named a_b. That is why ids and values are claimed in the same set.
std::string value_constant(const SymbolDecl& symbol, const SymbolValue& value) {
    return upper_case(symbol.name) + "_" + upper_case(value.name);
}

void check_rust_names(const SymbolsFile& symbols) {
    EmittedNames names;
    for (const SymbolDecl& symbol : symbols.symbols) {
        claim_rust_name(names, upper_case(symbol.name), "symbol " + symbol.name, symbol.line);
        if (symbol.kind == SymbolKind::function) {
            // The type name needs its own claim because camel case drops underscores: a_b and a__b
            // have different id constants, A_B and A__B, but both give ABFn.
            claim_rust_name(names, fn_type_name(symbol),
                            "the function type of symbol " + symbol.name, symbol.line);
        }
    }
    for (const SymbolDecl& symbol : symbols.symbols) {
        for (const SymbolValue& value : symbol.values) {
            claim_rust_name(names, value_constant(symbol, value),
                            "symbol " + symbol.name + ": value " + value.name, symbol.line);
        }
    }
}

}  // namespace

std::string symbols_rust_module(const SymbolsFile& symbols, std::string_view source_name,
                                std::vector<GeneratorNote>& notes, bool rust_sdk) {
    // Runs before anything is appended to notes, so a refused name leaves the caller's list as it
    // was.
    check_rust_names(symbols);

    std::string text = "// " + symbols_banner(symbols, source_name) + "\n";
    text +=
        "// Include it in a module: #[allow(dead_code)] mod sym { include!(\"symbols.gen.rs\"); "
        "}\n";
    if (rust_sdk) {
        text +=
            "// Written with --lang rust-sdk: sym::typed needs the trevn-sdk crate "
            "(trevn::FnSymbol).\n";
    }
    text +=
        "\n#[allow(unused_imports)]\nuse ::core::ffi::{\n"
        "    c_char, c_int, c_long, c_longlong, c_schar, c_short, c_uchar, c_uint, c_ulong, "
        "c_ulonglong,\n"
        "    c_ushort, c_void,\n};\n\n";

    text += "// Symbol ids (u32, trevn_sys::TrevnSymbol): the declaration order in symbols.toml.\n";
    for (const SymbolDecl& symbol : symbols.symbols) {
        text += "/// " + comment_text(symbol_summary(symbol), CommentStyle::line);
        if (!symbol.note.empty()) text += ": " + comment_text(symbol.note, CommentStyle::line);
        text += "\npub const " + upper_case(symbol.name) + ": u32 = " + std::to_string(symbol.id) +
                ";\n";
    }

    std::string functions;
    std::string typed;
    for (const SymbolDecl& symbol : symbols.symbols) {
        if (symbol.kind != SymbolKind::function) continue;
        // The list may already hold notes from the caller or from earlier symbols. Entries from
        // this index on belong to the current symbol: with 2 notes before the call and 3 after,
        // only the one at index 2 is its own.
        const std::size_t first_note = notes.size();
        std::uint64_t parameter_count = 0;
        bool variadic = false;
        const std::string type = rust_fn_type(symbol, notes, parameter_count, variadic);
        const std::string type_name = fn_type_name(symbol);
        functions += "/// `" + comment_text(symbol.signature, CommentStyle::line) + "`\n";
        // Plain comment lines may stand between the doc comment and the type; Rust still attaches
        // the doc comment to the type.
        for (std::size_t i = first_note; i < notes.size(); ++i) {
            functions += "// warning: " + comment_text(notes[i].text, CommentStyle::line) + "\n";
        }
        functions += "pub type " + type_name + " = " + type + ";\n";

        const std::string constant = upper_case(symbol.name);
        std::string reason;
        // One guessed type is enough to leave the typed constant out, because its unsafe block
        // rests on the type matching the signature. This reason is tested first, so a variadic
        // function with a guessed type is reported as a guess.
        if (notes.size() > first_note) {
            reason = "a type in it is a guess (the warning at " + type_name + ")";
        } else if (variadic) {
            // Reached only when the types are known. Next, 12 parameters still pass and 13 do not;
            // the 12 in that message is written out and must change together with
            // kMaxTypedParameters.
            reason = "a variadic function cannot be a Rust detour";
        } else if (parameter_count > kMaxTypedParameters) {
            reason = "more parameters than trevn::FnPtr covers (12)";
        }
        if (!reason.empty()) {
            typed += "    // " + constant + ": none, " + reason +
                     "; hook it with the unsafe host.hook.\n";
        } else {
            typed += "    /// `super::" + constant + "` as a [`super::" + type_name + "`].\n";
            typed += "    // SAFETY: trevn gen wrote " + type_name +
                     " from this symbol's signature in symbols.toml.\n";
            // The typed constant has the same name as the id it wraps, so super:: is needed to
            // reach the u32 outside; without it the constant would refer to itself.
            typed += "    pub const " + constant + ": ::trevn::FnSymbol<super::" + type_name +
                     "> =\n        unsafe { ::trevn::FnSymbol::new(super::" + constant + ") };\n";
        }
    }
    if (!functions.empty()) text += "\n// Function types (signature).\n" + functions;
    // The typed entries are collected in either mode but written only here, so the ids, function
    // types and values do not depend on rust_sdk.
    if (rust_sdk) {
        text +=
            "\n// Function symbols with their types, for host.hook_symbol(&HOOK, sym::typed::NAME, "
            "detour)\n"
            "// with a static HOOK: FunctionHook<sym::NameFn>. A detour of another type does not "
            "compile.\n"
            "pub mod typed {\n";
        // Each function symbol adds either a constant or a comment with its reason, so an empty
        // string means there are no function symbols, not that all were left out.
        text += typed.empty() ? "    // symbols.toml declares no function symbol.\n" : typed;
        text += "}\n";
    }

    std::string values;
    for (const SymbolDecl& symbol : symbols.symbols) {
        for (const SymbolValue& value : symbol.values) {
            const std::string constant = value_constant(symbol, value);
            const std::optional<std::uint64_t> resolved = value_in_every_build(symbol, value);
            // Values of any size are written as u64. An unresolved one leaves only a comment, so
            // using its name is a compile error.
            if (resolved) {
                values += "/// " + value_kind_text(value) +
                          value_type_text(value, CommentStyle::line) + "\npub const " + constant +
                          ": u64 = " + hex_literal(*resolved) + ";\n";
            } else {
                values += "// " + constant + ": " + unresolved_value_reason(symbol, value) + "\n";
            }
        }
    }
    if (!values.empty()) {
        text +=
            "\n// Values (values.<name>) from the verified bytes; rip_relative values are RVAs.\n" +
            values;
    }
    return text;
}

}  // namespace trevn::cli
