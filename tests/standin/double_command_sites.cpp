// The game double's places for the commands, the map camera, the restart, SDL's quit event and
// the idea-modifier loop, in assembly so that their bytes and the offsets inside them stay
// what trevn-game's symbols.toml declares. Functions whose work is C++ jump to a body in
// double_commands.cpp (another file, so every jump keeps its 32-bit form). Exported as
// double_<symbol name>, as in double_sites.cpp.
#include "tests/standin/double_commands.h"

// {disp32} forces a four-byte displacement even for small offsets, so each such mov into eax takes
// 6 bytes with its offset in the last 4: in double_command_post they begin at +2, +8 and +14.
// Before a jump to a body these loads overwrite only eax, which carries no argument, so the body
// receives its arguments intact. In the idea loop 1 + 4 + 3 bytes put the read at +8, and 6 + 1 +
// 5 more put the return at +0x14; the nop is part of that sum. Its .seh lines let an exception
// unwind through the frame.
asm(R"(
    .intel_syntax noprefix

    .data
    .p2align 3
    .globl double_camera_settings
double_camera_settings:
    .quad 0
    # SDL's dynamic-API jump table: the slot of SDL_PushEvent.
    .globl double_sdl_push_event_slot
double_sdl_push_event_slot:
    .quad double_sdl_push_event

    .section .rdata,"dr"
    .p2align 4
double_camera_divisor:
    .float 1200.0
double_camera_lower:
    .float 0.25
double_camera_upper:
    .float 2.0
double_camera_factor:
    .float 400.0
double_camera_cap:
    .float 0.7
    .p2align 4
    .globl double_event_window_vtable
double_event_window_vtable:
    .rept 4
    .quad double_virtual_nothing
    .endr

    .text
    .p2align 4
    .globl double_command_post
double_command_post:
    {disp32} mov eax, dword ptr [rcx + 0x40]
    {disp32} mov eax, dword ptr [rcx + 0x48]
    {disp32} mov eax, dword ptr [rcx + 0x49]
    jmp double_command_post_body

    .p2align 4
    .globl double_command_new
double_command_new:
    jmp double_command_new_body

    .p2align 4
    .globl double_hotjoin_flag
double_hotjoin_flag:
    {disp32} mov eax, dword ptr [rcx + 0x4A]
    ret

    .p2align 4
    .globl double_drill_button
double_drill_button:
    {disp32} mov eax, dword ptr [rcx + 0x5D0]
    {disp32} mov eax, dword ptr [rcx + 0x10]
    {disp32} mov eax, dword ptr [rcx + 0x40]
    ret

    .p2align 4
    .globl double_drill_command
double_drill_command:
    jmp double_drill_command_body

    .p2align 4
    .globl double_drill_reason
double_drill_reason:
    {disp32} mov eax, dword ptr [rcx + 0x2]
    ret

    .p2align 4
    .globl double_split_command
double_split_command:
    jmp double_split_command_body

    .p2align 4
    .globl double_split_button
double_split_button:
    {disp32} mov eax, dword ptr [rcx + 0x40]
    {disp32} mov eax, dword ptr [rcx + 0x30]
    {disp32} mov eax, dword ptr [rcx + 0x38]
    ret

    .p2align 4
    .globl double_merge_command
double_merge_command:
    jmp double_merge_command_body

    .p2align 4
    .globl double_merge_button
double_merge_button:
    {disp32} mov eax, dword ptr [rcx + 0x40]
    ret

    .p2align 4
    .globl double_option_selected
double_option_selected:
    jmp double_option_selected_body

    .p2align 4
    .globl double_option_window
double_option_window:
    {disp32} mov eax, dword ptr [rcx + 0x40]
    ret

    .p2align 4
    .globl double_option_click
double_option_click:
    {disp32} mov eax, dword ptr [rcx + 0x48]
    {disp32} mov eax, dword ptr [rcx + 0x50]
    {disp32} mov eax, dword ptr [rcx + 0x8]
    {disp32} mov eax, dword ptr [rcx + 0x10]
    ret

    .p2align 4
    .globl double_button_state
double_button_state:
    {disp32} mov eax, dword ptr [rcx + 0x30]
    ret

    .p2align 4
    .globl double_event_window
double_event_window:
    lea rax, [rip + double_event_window_vtable]
    ret

    .p2align 4
    .globl double_popup_list_tail
double_popup_list_tail:
    {disp32} mov eax, dword ptr [rcx + 0x5E8]
    ret

    .p2align 4
    .globl double_popup_list_append
double_popup_list_append:
    {disp32} mov eax, dword ptr [rcx + 0x8]
    ret

    .p2align 4
    .globl double_speed_up_command
double_speed_up_command:
    jmp double_speed_up_command_body

    .p2align 4
    .globl double_speed_down_command
double_speed_down_command:
    jmp double_speed_down_command_body

    .p2align 4
    .globl double_speed_value
double_speed_value:
    {disp32} mov eax, dword ptr [rcx + 0x1E08]
    ret

    .p2align 4
    .globl double_speed_admin
double_speed_admin:
    jmp double_speed_admin_body

    .p2align 4
    .globl double_speed_button
double_speed_button:
    {disp32} mov eax, dword ptr [rcx + 0x20]
    {disp32} mov eax, dword ptr [rcx + 0x5D8]
    {disp32} mov eax, dword ptr [rcx + 0x30]
    {disp32} mov eax, dword ptr [rcx + 0x5D0]
    ret

    .p2align 4
    .globl double_speed_down_button
double_speed_down_button:
    {disp32} mov eax, dword ptr [rcx + 0x20]
    ret

    .p2align 4
    .globl double_explore_command
double_explore_command:
    jmp double_explore_command_body

    .p2align 4
    .globl double_explore_land_reason
double_explore_land_reason:
    {disp32} mov eax, dword ptr [rcx + 0x3]
    ret

    .p2align 4
    .globl double_explore_button
double_explore_button:
    {disp32} mov eax, dword ptr [rcx + 0x40]
    {disp32} mov eax, dword ptr [rcx + 0x5D0]
    ret

    .p2align 4
    .globl double_siege_toggle_area
double_siege_toggle_area:
    jmp double_siege_toggle_area_body

    .p2align 4
    .globl double_suppress_toggle_area
double_suppress_toggle_area:
    jmp double_suppress_toggle_area_body

    .p2align 4
    .globl double_move_command
double_move_command:
    jmp double_move_command_body

    .p2align 4
    .globl double_move_site
double_move_site:
    {disp32} mov eax, dword ptr [rcx + 0x40]
    {disp32} mov eax, dword ptr [rcx + 0x10]
    ret

    # The map camera.
    .p2align 4
    .globl double_camera_of_session
double_camera_of_session:
    {disp32} mov eax, dword ptr [rcx + 0x5F0]
    {disp32} mov eax, dword ptr [rcx + 0x5F8]
    ret

    .p2align 4
    .globl double_camera_pan
double_camera_pan:
    {disp32} mov eax, dword ptr [rcx + 0x10]
    {disp32} mov eax, dword ptr [rcx + 0x20]
    jmp double_camera_pan_body

    .p2align 4
    .globl double_camera_lock
double_camera_lock:
    {disp32} mov eax, dword ptr [rcx + 0x30]
    ret

    .p2align 4
    .globl double_camera_key_speed
double_camera_key_speed:
    mov rax, qword ptr [rip + double_camera_settings]
    {disp32} mov eax, dword ptr [rcx + 0x34]
    {disp32} mov eax, dword ptr [rcx + 0x10]
    movss xmm0, dword ptr [rip + double_camera_divisor]
    movss xmm0, dword ptr [rip + double_camera_lower]
    movss xmm0, dword ptr [rip + double_camera_upper]
    movss xmm0, dword ptr [rip + double_camera_factor]
    ret

    .p2align 4
    .globl double_camera_frame_time_cap
double_camera_frame_time_cap:
    movss xmm0, dword ptr [rip + double_camera_cap]
    ret

    # The restart: the application's exit and restart bytes, the in-game idler's resign byte.
    .p2align 4
    .globl double_restart_store
double_restart_store:
    {disp32} mov eax, dword ptr [rcx + 0x83]
    ret

    .p2align 4
    .globl double_resign_check
double_resign_check:
    {disp32} mov eax, dword ptr [rcx + 0x5C8]
    ret

    # SDL's dynamic API and its SDL_PushEvent.
    .p2align 4
    .globl double_sdl_dynapi_init
double_sdl_dynapi_init:
    lea rax, [rip + double_sdl_push_event]
    lea rax, [rip + double_sdl_push_event_slot]
    ret

    .p2align 4
    .globl double_sdl_push_event
double_sdl_push_event:
    jmp double_sdl_push_event_body

    # The loop that adds up a country's idea modifiers: the call returns at +0x14. The read
    # at +8 faults for a country pointer the game never checked.
    .p2align 4
    .globl double_idea_modifiers_loop
    .def double_idea_modifiers_loop; .scl 2; .type 32; .endef
    .seh_proc double_idea_modifiers_loop
double_idea_modifiers_loop:
    push rbx
    .seh_pushreg rbx
    sub rsp, 32
    .seh_stackalloc 32
    .seh_endprologue
    mov rbx, rcx
    {disp32} mov eax, dword ptr [rcx + 0x10]
    nop
    call double_idea_step
    .globl double_idea_modifiers_return
double_idea_modifiers_return:
    add rsp, 32
    pop rbx
    ret
    .seh_endproc

    .section .drectve
    .ascii " -export:double_command_post -export:double_command_new"
    .ascii " -export:double_hotjoin_flag -export:double_drill_button"
    .ascii " -export:double_drill_command -export:double_drill_reason"
    .ascii " -export:double_split_command -export:double_split_button"
    .ascii " -export:double_merge_command -export:double_merge_button"
    .ascii " -export:double_option_selected -export:double_option_window"
    .ascii " -export:double_option_click -export:double_button_state"
    .ascii " -export:double_event_window -export:double_popup_list_tail"
    .ascii " -export:double_popup_list_append -export:double_speed_up_command"
    .ascii " -export:double_speed_down_command -export:double_speed_value"
    .ascii " -export:double_speed_admin -export:double_speed_button"
    .ascii " -export:double_speed_down_button -export:double_explore_command"
    .ascii " -export:double_explore_land_reason -export:double_explore_button"
    .ascii " -export:double_siege_toggle_area -export:double_suppress_toggle_area"
    .ascii " -export:double_move_command -export:double_move_site"
    .ascii " -export:double_camera_of_session -export:double_camera_pan"
    .ascii " -export:double_camera_lock -export:double_camera_key_speed"
    .ascii " -export:double_camera_frame_time_cap -export:double_restart_store"
    .ascii " -export:double_resign_check -export:double_sdl_dynapi_init"
    .ascii " -export:double_sdl_push_event -export:double_idea_modifiers_loop"
    .text
    .att_syntax prefix
)");
