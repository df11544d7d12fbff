#pragma once
// The Rust function-pointer type of a function symbol, translated from its C signature. What
// the translation cannot express becomes *mut c_void with a note; it never refuses.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/image/symbols_toml.h"
#include "manager/tooling/generated_files.h"

namespace trevn::cli {

// One parameter or result as written in C.
struct CDeclaration {
    bool parsed = false;    // false when the text is outside the syntax understood here
    bool variadic = false;  // the parameter "..."
    std::string rust_type;  // of the base; empty when none was found
    std::string c_name;     // a typedef name of the base that kRustIntegerTypes lacks
    bool is_void = false;
    bool base_const = false;     // `const` before the first '*': the innermost pointee is const
    std::vector<bool> pointers;  // one per '*' from left to right: `const` follows it
    std::string name;            // may be set although the text did not parse
};

// unsafe extern "C" fn(...) -> ... of the symbol's signature. parameter_count (the parameters
// written) and variadic are set; the notes are appended to.
std::string rust_fn_type(const SymbolDecl& symbol, std::vector<GeneratorNote>& notes,
                         std::uint64_t& parameter_count, bool& variadic);

CDeclaration parse_c_declaration(std::string_view text);
std::vector<std::string> c_tokens(std::string_view text);
// The Rust type of one declaration; label names its place ("symbol f: parameter 2") and text
// is the declaration as written, both for a note.
std::string rust_type_of(const CDeclaration& declaration, const std::string& label,
                         std::string_view text, std::uint32_t line,
                         std::vector<GeneratorNote>& notes);

}  // namespace trevn::cli
