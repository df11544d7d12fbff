// The game symbols of trevn-log-throttle's symbols.toml as the SDK's accessors reach them, in
// the shape of a generated symbols.gen.hpp: an id is the symbol's position in the file.
#pragma once

#include <trevn/trevn_symbols.hpp>

#include <cstdint>

namespace sym {

namespace Types {
struct file_sink_destroy_slot : ::trevn::Slot {
    static constexpr const char* symbol_name = "file_sink_destroy_slot";
};
struct file_sink_write_slot : ::trevn::Slot {
    static constexpr const char* symbol_name = "file_sink_write_slot";
};
struct channel_log_path : ::trevn::Site {
    static constexpr const char* symbol_name = "channel_log_path";
    static constexpr ::std::uint64_t file = 0x20;
    static constexpr ::std::uint64_t path = 0x8;
};
}  // namespace Types

inline constexpr Types::file_sink_destroy_slot file_sink_destroy_slot{{0}};
inline constexpr Types::file_sink_write_slot file_sink_write_slot{{1}};
inline constexpr Types::channel_log_path channel_log_path{{2}};

}  // namespace sym
