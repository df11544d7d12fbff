// The setting of trevn-inspector's settings.toml as the SDK reads it, in the shape of a
// generated settings.gen.hpp: cfg::window.get() reads the value in effect.
#pragma once

#include <trevn/trevn.hpp>

namespace cfg {

namespace Types {
struct window : ::trevn::Setting<bool> {
    static constexpr const char* setting_name = "window";
    static constexpr bool restart = false;
    static constexpr bool default_value = false;
};
}  // namespace Types

inline constexpr Types::window window{{0}};

}  // namespace cfg
