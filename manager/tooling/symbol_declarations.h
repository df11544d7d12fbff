#pragma once
// symbols.gen.h, symbols.gen.hpp and symbols.gen.rs from a plugin's symbols.toml.
#include <string>
#include <string_view>
#include <vector>

#include "core/image/symbols_toml.h"
#include "manager/tooling/generated_files.h"

namespace trevn::cli {

// The generators throw the library's refusal on the first name or value they cannot emit;
// callers outside it use generate_symbol_headers.
std::string symbols_c_header(const SymbolsFile& symbols, std::string_view source_name);
std::string symbols_cpp_header(const SymbolsFile& symbols, std::string_view source_name);
// rust_sdk adds the module `typed` for the trevn-sdk crate. The notes of the signature
// translation are appended to notes.
std::string symbols_rust_module(const SymbolsFile& symbols, std::string_view source_name,
                                std::vector<GeneratorNote>& notes, bool rust_sdk);

// Runs the asked generators in the order C, C++, Rust (rust_sdk alone asks for Rust too). The
// first refusal ends the run: the result then holds only the problem ("symbols.toml: ...")
// and its line.
GeneratedFiles generate_symbol_headers(const SymbolsFile& symbols, std::string_view source_name,
                                       bool want_c, bool want_cpp, bool want_rust, bool rust_sdk);

}  // namespace trevn::cli
