// The settings of trevn-log-throttle's settings.toml as the SDK reads them, in the shape of a
// generated settings.gen.hpp: cfg::<name>.get() reads the value in effect; an id is the
// setting's position in the file.
#pragma once

#include <trevn/trevn.hpp>

#include <cstdint>
#include <string>

namespace cfg {

namespace Types {
struct full_log : ::trevn::Setting<bool> {
    static constexpr const char* setting_name = "full_log";
    static constexpr bool restart = false;
    static constexpr bool default_value = false;
};
struct repeats : ::trevn::Setting<::std::int64_t> {
    static constexpr const char* setting_name = "repeats";
    static constexpr bool restart = false;
    static constexpr ::std::int64_t default_value = 10;
};
struct report_seconds : ::trevn::Setting<::std::int64_t> {
    static constexpr const char* setting_name = "report_seconds";
    static constexpr bool restart = false;
    static constexpr ::std::int64_t default_value = 60;
};
struct logs : ::trevn::Setting<::std::string> {
    static constexpr const char* setting_name = "logs";
    static constexpr bool restart = true;
};
struct panel : ::trevn::Setting<bool> {
    static constexpr const char* setting_name = "panel";
    static constexpr bool restart = false;
    static constexpr bool default_value = false;
};
}  // namespace Types

inline constexpr Types::full_log full_log{{0}};
inline constexpr Types::repeats repeats{{1}};
inline constexpr Types::report_seconds report_seconds{{2}};
inline constexpr Types::logs logs{{3}};
inline constexpr Types::panel panel{{4}};

}  // namespace cfg
