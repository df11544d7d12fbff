#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace trevn::cli {

// A remark of a generator run that did not stop it, at the line of the declaration concerned.
struct GeneratorNote {
    std::string text;
    std::uint32_t line = 0;
};

// What one run of the setting or the symbol generators made. A result with a problem holds
// no text and no notes: only the first problem met counts.
struct GeneratedFiles {
    std::string c_header;
    std::string cpp_header;
    std::string rust_module;
    std::string problem;  // "settings.toml: ..." or "symbols.toml: ...", empty when none
    std::uint32_t problem_line = 0;
    std::vector<GeneratorNote> notes;
};

}  // namespace trevn::cli
