// The game double's code and data at the places the game plugin declares as symbols. They
// are written in assembly so that their bytes, and the offsets of the values inside them,
// stay what the plugin's symbols.toml declares whatever the compiler does. Each place is
// exported as double_<symbol name>: the build takes its RVA and bytes from the export table
// into the staged plugin's symbols.toml (the real game exports none of them).
#include "tests/standin/double_sites.h"

asm(R"(
    .intel_syntax noprefix

    .data
    .p2align 3
    .globl double_root
double_root:
    .quad 0
    .globl double_gui
double_gui:
    .quad 0
    .globl double_ready_byte
double_ready_byte:
    .byte 0

    .text
    .p2align 4
    .globl double_frame
    .def double_frame; .scl 2; .type 32; .endef
    .seh_proc double_frame
double_frame:
    push rbx
    .seh_pushreg rbx
    push rsi
    .seh_pushreg rsi
    sub rsp, 40
    .seh_stackalloc 40
    .seh_endprologue
    mov rbx, rcx
    movzx esi, dl
    .globl double_frame_counter
double_frame_counter:
    inc qword ptr [rbx + 0x320]
    mov rcx, rbx
    mov edx, esi
    call double_frame_body
    add rsp, 40
    pop rsi
    pop rbx
    ret
    .seh_endproc

    .p2align 4
    .globl double_main_loop_frame
double_main_loop_frame:
    xor eax, eax
    cmp byte ptr [rcx + 0x83], 0
    setne al
    ret

    .p2align 4
    .globl double_main_loop_quit
double_main_loop_quit:
    xor eax, eax
    cmp byte ptr [rcx + 0x2F8], 0
    setne al
    ret

    .p2align 4
    .globl double_ready_store
double_ready_store:
    mov byte ptr [rip + double_ready_byte], cl
    ret

    .p2align 4
    .globl double_root_and_date
double_root_and_date:
    mov rax, qword ptr [rip + double_root]
    mov eax, dword ptr [rax + 0x1DD0]
    ret

    .p2align 4
    .globl double_session_of_root
double_session_of_root:
    mov rax, qword ptr [rcx + 0x1E00]
    ret

    .p2align 4
    .globl double_set_session
double_set_session:
    mov qword ptr [rcx + 0x1E00], rdx
    ret

    .p2align 4
    .globl double_speed_object
double_speed_object:
    mov rax, qword ptr [rcx + 0x418]
    ret

    .p2align 4
    .globl double_ironman_gate
double_ironman_gate:
    movzx eax, byte ptr [rcx + 0x24D0]
    ret

    .p2align 4
    .globl double_is_multiplayer
double_is_multiplayer:
    mov rax, qword ptr [rcx + 0x28]
    movzx eax, byte ptr [rax + 0x10]
    ret

    .p2align 4
    .globl double_frontend_state
double_frontend_state:
    mov eax, dword ptr [rcx + 0x900]
    ret

    .p2align 4
    .globl double_oos_handler
double_oos_handler:
    mov rax, qword ptr [rcx + 0x5C0]
    ret

    .p2align 4
    .globl double_oos_flag
double_oos_flag:
    xor eax, eax
    cmp byte ptr [rcx + 0x8], 0
    setne al
    ret

    .p2align 4
    .globl double_oos_pause
double_oos_pause:
    xor eax, eax
    cmp byte ptr [rcx + 0x19], 0
    setne al
    ret

    .p2align 4
    .globl double_speed_of_root
double_speed_of_root:
    mov eax, dword ptr [rcx + 0x1E08]
    ret

    .p2align 4
    .globl double_is_paused
double_is_paused:
    xor eax, eax
    .globl double_pause_flag
double_pause_flag:
    cmp byte ptr [rcx + 0x48], 0
    jne 1f
    cmp byte ptr [rcx + 0x49], 0
    je 2f
1:
    mov eax, 1
2:
    ret

    .p2align 4
    .globl double_gui_text_receiver
double_gui_text_receiver:
    mov rax, qword ptr [rip + double_gui]
    test rax, rax
    je 1f
    mov rax, qword ptr [rax + 0x1A8]
1:
    ret

    .p2align 4
    .globl double_gui_shortcut_pick
double_gui_shortcut_pick:
    xor eax, eax
    cmp byte ptr [rcx + 0x2C1], 0
    je 1f
    cmp qword ptr [rcx + 0x2D8], 0
    setne al
1:
    ret

    .p2align 4
    .globl double_virtual_nothing
double_virtual_nothing:
    xor eax, eax
    ret

    .section .rdata,"dr"
    .p2align 4
    .globl double_session_vtable
double_session_vtable:
    .rept 32
    .quad double_virtual_nothing
    .endr
    .globl double_session_speed_slot
double_session_speed_slot:
    .quad double_speed_object
    .quad double_virtual_nothing

    .p2align 4
    .globl double_frontend_vtable
double_frontend_vtable:
    .quad double_frontend_state
    .rept 7
    .quad double_virtual_nothing
    .endr

    .p2align 4
    .globl double_loading_vtable
double_loading_vtable:
    .rept 8
    .quad double_virtual_nothing
    .endr

    .section .drectve
    .ascii " -export:double_frame"
    .ascii " -export:double_frame_counter"
    .ascii " -export:double_main_loop_frame"
    .ascii " -export:double_main_loop_quit"
    .ascii " -export:double_ready_store"
    .ascii " -export:double_root_and_date"
    .ascii " -export:double_session_of_root"
    .ascii " -export:double_session_speed_slot,data"
    .ascii " -export:double_speed_object"
    .ascii " -export:double_ironman_gate"
    .ascii " -export:double_is_multiplayer"
    .ascii " -export:double_set_session"
    .ascii " -export:double_frontend_vtable,data"
    .ascii " -export:double_frontend_state"
    .ascii " -export:double_oos_handler"
    .ascii " -export:double_oos_flag"
    .ascii " -export:double_oos_pause"
    .ascii " -export:double_speed_of_root"
    .ascii " -export:double_is_paused"
    .ascii " -export:double_pause_flag"
    .ascii " -export:double_gui_text_receiver"
    .ascii " -export:double_gui_shortcut_pick"

    .text
    .att_syntax prefix
)");
