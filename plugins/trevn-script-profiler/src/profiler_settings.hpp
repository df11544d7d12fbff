// The settings of trevn-script-profiler's settings.toml as the SDK reads them, in the shape of
// a generated settings.gen.hpp.
#pragma once

#include <trevn/trevn.hpp>

#include <cstdint>

namespace cfg {

namespace Types {
struct days : ::trevn::Setting<std::int64_t> {
    static constexpr const char* setting_name = "days";
    static constexpr bool restart = false;
    static constexpr std::int64_t default_value = 30;
};
struct rows : ::trevn::Setting<std::int64_t> {
    static constexpr const char* setting_name = "rows";
    static constexpr bool restart = false;
    static constexpr std::int64_t default_value = 20;
};
}  // namespace Types

inline constexpr Types::days days{{0}};
inline constexpr Types::rows rows{{1}};

}  // namespace cfg
