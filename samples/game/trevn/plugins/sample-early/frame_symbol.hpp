// The frame function of symbols.toml as a generated symbols.gen.hpp declares it for a plugin
// on the C++ SDK.
#pragma once

#include <trevn/trevn_symbols.hpp>

namespace sym {

namespace Types {
struct frame : ::trevn::Function<int(int)> {
    static constexpr const char* symbol_name = "frame";
};
}  // namespace Types
inline constexpr Types::frame frame{{0}};

}  // namespace sym
