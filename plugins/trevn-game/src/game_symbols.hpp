// The game symbols of trevn-game's symbols.toml as the SDK's accessors reach them: one object
// per [symbol.<name>] table with its id (its position in the file), the values every build
// declares alike as constants, and the data that rip-relative values address. Written in the
// shape of a generated symbols.gen.hpp; a test checks it against the file.
#pragma once

#include <trevn/trevn_symbols.hpp>

#include <cstddef>
#include <cstdint>

namespace sym {

namespace Types {
struct frame : ::trevn::Function<uintptr_t(void* app, uint8_t outer)> {
    static constexpr const char* symbol_name = "frame";
};
}  // namespace Types
inline constexpr Types::frame frame{{0}};

namespace Types {
struct frame_counter : ::trevn::Site {
    static constexpr const char* symbol_name = "frame_counter";
    static constexpr ::std::uint64_t counter = 0x320;
};
}  // namespace Types
inline constexpr Types::frame_counter frame_counter{{1}};

namespace Types {
struct main_loop_frame : ::trevn::Site {
    static constexpr const char* symbol_name = "main_loop_frame";
    static constexpr ::std::uint64_t quit = 0x83;
};
}  // namespace Types
inline constexpr Types::main_loop_frame main_loop_frame{{2}};

namespace Types {
struct main_loop_quit : ::trevn::Site {
    static constexpr const char* symbol_name = "main_loop_quit";
    static constexpr ::std::uint64_t quit_request = 0x2F8;
};
}  // namespace Types
inline constexpr Types::main_loop_quit main_loop_quit{{3}};

namespace Types {
struct ready_store : ::trevn::Site {
    static constexpr const char* symbol_name = "ready_store";
};
}  // namespace Types
inline constexpr Types::ready_store ready_store{{4}};
inline constexpr ::trevn::Data<uint8_t> ready_flag{4, "ready_flag"};

namespace Types {
struct root_and_date : ::trevn::Site {
    static constexpr const char* symbol_name = "root_and_date";
    static constexpr ::std::uint64_t date = 0x1DD0;
};
}  // namespace Types
inline constexpr Types::root_and_date root_and_date{{5}};
inline constexpr ::trevn::Data<uintptr_t> root{5, "root"};

namespace Types {
struct session_of_root : ::trevn::Site {
    static constexpr const char* symbol_name = "session_of_root";
    static constexpr ::std::uint64_t session = 0x1E00;
};
}  // namespace Types
inline constexpr Types::session_of_root session_of_root{{6}};

namespace Types {
struct session_speed_slot : ::trevn::Slot {
    static constexpr const char* symbol_name = "session_speed_slot";
};
}  // namespace Types
inline constexpr Types::session_speed_slot session_speed_slot{{7}};

namespace Types {
struct speed_object : ::trevn::Site {
    static constexpr const char* symbol_name = "speed_object";
};
}  // namespace Types
inline constexpr Types::speed_object speed_object{{8}};

namespace Types {
struct ironman_gate : ::trevn::Site {
    static constexpr const char* symbol_name = "ironman_gate";
    static constexpr ::std::uint64_t ironman = 0x24D0;
};
}  // namespace Types
inline constexpr Types::ironman_gate ironman_gate{{9}};

namespace Types {
struct is_multiplayer : ::trevn::Function<bool(void* session)> {
    static constexpr const char* symbol_name = "is_multiplayer";
};
}  // namespace Types
inline constexpr Types::is_multiplayer is_multiplayer{{10}};

namespace Types {
struct set_session : ::trevn::Function<void(void* root, void* session)> {
    static constexpr const char* symbol_name = "set_session";
};
}  // namespace Types
inline constexpr Types::set_session set_session{{11}};

namespace Types {
struct frontend_vtable : ::trevn::Slot {
    static constexpr const char* symbol_name = "frontend_vtable";
};
}  // namespace Types
inline constexpr Types::frontend_vtable frontend_vtable{{12}};

namespace Types {
struct frontend_state : ::trevn::Site {
    static constexpr const char* symbol_name = "frontend_state";
};
}  // namespace Types
inline constexpr Types::frontend_state frontend_state{{13}};

namespace Types {
struct oos_handler : ::trevn::Site {
    static constexpr const char* symbol_name = "oos_handler";
};
}  // namespace Types
inline constexpr Types::oos_handler oos_handler{{14}};

namespace Types {
struct oos_flag : ::trevn::Site {
    static constexpr const char* symbol_name = "oos_flag";
    static constexpr ::std::uint64_t flag = 0x8;
};
}  // namespace Types
inline constexpr Types::oos_flag oos_flag{{15}};

namespace Types {
struct oos_pause : ::trevn::Site {
    static constexpr const char* symbol_name = "oos_pause";
    static constexpr ::std::uint64_t paused = 0x19;
};
}  // namespace Types
inline constexpr Types::oos_pause oos_pause{{16}};

namespace Types {
struct speed_of_root : ::trevn::Site {
    static constexpr const char* symbol_name = "speed_of_root";
    static constexpr ::std::uint64_t speed = 0x1E08;
};
}  // namespace Types
inline constexpr Types::speed_of_root speed_of_root{{17}};

namespace Types {
struct is_paused : ::trevn::Function<bool(void* game_speed)> {
    static constexpr const char* symbol_name = "is_paused";
};
}  // namespace Types
inline constexpr Types::is_paused is_paused{{18}};

namespace Types {
struct pause_flag : ::trevn::Site {
    static constexpr const char* symbol_name = "pause_flag";
    static constexpr ::std::uint64_t flag = 0x48;
};
}  // namespace Types
inline constexpr Types::pause_flag pause_flag{{19}};

namespace Types {
struct physfs_get_write_dir : ::trevn::Function<const char*()> {
    static constexpr const char* symbol_name = "physfs_get_write_dir";
};
}  // namespace Types
inline constexpr Types::physfs_get_write_dir physfs_get_write_dir{{20}};

namespace Types {
struct gui_text_receiver : ::trevn::Site {
    static constexpr const char* symbol_name = "gui_text_receiver";
};
}  // namespace Types
inline constexpr Types::gui_text_receiver gui_text_receiver{{21}};
inline constexpr ::trevn::Data<void*> gui{21, "gui"};

namespace Types {
struct gui_shortcut_pick : ::trevn::Site {
    static constexpr const char* symbol_name = "gui_shortcut_pick";
};
}  // namespace Types
inline constexpr Types::gui_shortcut_pick gui_shortcut_pick{{22}};
}  // namespace sym
