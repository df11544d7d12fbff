/*
 * Gives the tests constexpr objects for symbols (sym) and settings (cfg). Apart from ready_flag,
 * each object has its own type, which derives from an SDK base and carries its name and any
 * defaults or limits as static constants, while the object holds only a number. The numbers start
 * at 0 separately in sym and in cfg. The types sit in a nested Types namespace so that an object
 * can bear the same name as its type.
 */
#pragma once
// Symbol and setting objects written the way a plugin's generated symbols.gen.hpp and
// settings.gen.hpp write them, so the tests use the SDK types in the shapes plugins get.
#include <cstdint>
#include <string>

#include "trevn/trevn.hpp"
#include "trevn/trevn_symbols.hpp"

namespace sym {

namespace Types {
struct frame : ::trevn::Function<int(int frame)> {
    // The hook tests expect this name in error texts, as in "hook_function frame: conflict with
    // another change", so renaming it breaks them.
    static constexpr const char* symbol_name = "frame";
    static constexpr ::std::uint64_t size = 0x10;  // 4 bytes
};
}  // namespace Types
// The outer braces initialise the derived type, the inner ones its Function base.
inline constexpr Types::frame frame{{0}};

namespace Types {
struct camera_pan : ::trevn::Function<void(void* camera, float x, float y)> {
    static constexpr const char* symbol_name = "camera_pan";
};
}  // namespace Types
inline constexpr Types::camera_pan camera_pan{{1}};

namespace Types {
struct session_slot : ::trevn::Slot {
    static constexpr const char* symbol_name = "session_slot";
};
}  // namespace Types
inline constexpr Types::session_slot session_slot{{2}};

namespace Types {
struct ready_store : ::trevn::Data<::std::uint8_t> {
    static constexpr const char* symbol_name = "ready_store";
};
}  // namespace Types
inline constexpr Types::ready_store ready_store{{3}};
// Shares number 3 with ready_store but has no type of its own, so its name is passed as a value
// beside the number instead of being a static constant.
inline constexpr ::trevn::Data<uint8_t> ready_flag{3,
                                                   "ready_flag"};  // at rva ready_store.ready_flag

namespace Types {
struct tick_call : ::trevn::Site {
    static constexpr const char* symbol_name = "tick_call";
};
}  // namespace Types
inline constexpr Types::tick_call tick_call{{4}};

}  // namespace sym

namespace cfg {

namespace Types {
struct enabled : ::trevn::Setting<bool> {
    static constexpr const char* setting_name = "enabled";
    static constexpr bool restart = false;
    static constexpr bool default_value = true;
};
}  // namespace Types
inline constexpr Types::enabled enabled{{0}};

namespace Types {
struct count : ::trevn::Setting<::std::int64_t> {
    static constexpr const char* setting_name = "count";
    static constexpr bool restart = false;
    static constexpr ::std::int64_t default_value = 3;
    // Written as a subtraction because 9223372036854775808 does not fit a signed 64-bit literal,
    // and the minus sign would only be applied afterwards.
    static constexpr ::std::int64_t minimum = (-9223372036854775807 - 1);
    static constexpr ::std::int64_t maximum = 10;
};
}  // namespace Types
inline constexpr Types::count count{{1}};

namespace Types {
struct scale : ::trevn::Setting<double> {
    static constexpr const char* setting_name = "scale";
    static constexpr bool restart = true;
    static constexpr double default_value = 1.0;
    static constexpr double minimum = 0.75;
    static constexpr double maximum = 2.5;
};
}  // namespace Types
inline constexpr Types::scale scale{{2}};

namespace Types {
// Declared outside mode because the base Setting<mode_value> needs the enum before the body of
// mode begins.
enum class mode_value : ::std::int64_t { off = 0, fast = 1, exact = 2 };
struct mode : ::trevn::Setting<mode_value> {
    static constexpr const char* setting_name = "mode";
    static constexpr bool restart = false;
    static constexpr mode_value default_value = mode_value::fast;
    // Repeating the enumerators as static members makes them reachable through the object, as in
    // cfg::mode.fast.
    static constexpr mode_value off = mode_value::off;      // Off
    static constexpr mode_value fast = mode_value::fast;    // Fast
    static constexpr mode_value exact = mode_value::exact;  // Exact
};
}  // namespace Types
inline constexpr Types::mode mode{{3}};

namespace Types {
struct title : ::trevn::Setting<::std::string> {
    static constexpr const char* setting_name = "title";
    static constexpr bool restart = false;
    // A const char* although the setting holds a std::string, since a pointer to a literal can be
    // a compile-time constant. The escape \? yields a plain question mark.
    static constexpr const char* default_value = "A \"quoted\" title\?";
};
}  // namespace Types
inline constexpr Types::title title{{4}};

namespace Types {
struct panel_key : ::trevn::Setting<::trevn::Key> {
    static constexpr const char* setting_name = "panel_key";
    static constexpr bool restart = false;
    static constexpr ::trevn::Key default_value = ::trevn::Key{0x37B};
};
}  // namespace Types
inline constexpr Types::panel_key panel_key{{5}};

}  // namespace cfg
