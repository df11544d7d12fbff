// The game double's code and data at the places the game plugin declares as symbols. They
// are written in assembly so that their bytes, and the offsets of the values inside them,
// stay what the plugin's symbols.toml declares whatever the compiler does. Each place is
// exported as double_<symbol name>: the build takes its RVA and bytes from the export table
// into the staged plugin's symbols.toml (the real game exports none of them).
#include "tests/standin/double_sites.h"

// Supplies small routines that run as real code, places that serve only as carriers of offsets,
// and the virtual tables that tie some of the routines to objects. double_frame adds one to the
// counter at +0x320 of the application, then passes both arguments on to double_frame_body. In the
// carriers {disp32} forces a four-byte displacement even for a value like 0x3, so later bytes
// don't move: in double_province_base_tax 7 + 5*6 + 3 + 7 + 2 + 2 bytes put the disp8 at +51.
// Table order matters too: 32 entries of 8 bytes put double_session_speed_slot at +0x100. The
// closing directives restore the section and syntax for what follows.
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
    .globl double_countries_db
double_countries_db:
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

    # The world's places: each holds its values as the displacements of its instructions.
    .p2align 4
    .globl double_province_count
double_province_count:
    mov rax, qword ptr [rip + double_root]
    {disp32} mov eax, dword ptr [rcx + 0x1C90]
    {disp32} mov eax, dword ptr [rcx + 0x1C98]
    {disp32} mov eax, dword ptr [rcx + 0x3]
    ret

    .p2align 4
    .globl double_province_is_sea
double_province_is_sea:
    mov rax, qword ptr [rip + double_root]
    {disp32} mov eax, dword ptr [rcx + 0x1CA8]
    {disp32} mov eax, dword ptr [rcx + 0x2E10]
    {disp32} mov eax, dword ptr [rcx + 0x28]
    {disp32} mov eax, dword ptr [rcx + 0x228]
    {disp32} mov eax, dword ptr [rcx + 0x3]
    ret

    .p2align 4
    .globl double_province_is_wasteland
double_province_is_wasteland:
    mov rax, qword ptr [rip + double_root]
    {disp32} mov eax, dword ptr [rcx + 0x229]
    {disp32} mov eax, dword ptr [rcx + 0x3]
    ret

    .p2align 4
    .globl double_province_base_tax
    # The same place of the game as the map plugin's province_own_id, whose disp8 read of the
    # province's own id lies at +51 (the game plugin declares the first 37 bytes).
    .globl double_map_province_own_id
double_province_base_tax:
double_map_province_own_id:
    mov rax, qword ptr [rip + double_countries_db]
    {disp32} mov eax, dword ptr [rcx + 0x20]
    {disp32} mov eax, dword ptr [rcx + 0x468]
    {disp32} mov eax, dword ptr [rcx + 0x3E4]
    {disp32} mov eax, dword ptr [rcx + 0x20]
    {disp32} mov eax, dword ptr [rcx + 0x14B8]
    mov r8, rcx
    {disp32} mov edx, dword ptr [r8 + 0x3E4]
    test edx, edx
    {disp8} mov eax, dword ptr [rcx + 0x20]
    ret

    .p2align 4
    .globl double_province_base_production
double_province_base_production:
    {disp32} mov eax, dword ptr [rcx + 0x3E8]
    ret

    .p2align 4
    .globl double_province_base_manpower
double_province_base_manpower:
    {disp32} mov eax, dword ptr [rcx + 0x3E0]
    ret

    .p2align 4
    .globl double_province_controller
double_province_controller:
    {disp32} mov eax, dword ptr [rcx + 0x470]
    ret

    .p2align 4
    .globl double_province_cores
double_province_cores:
    {disp32} mov eax, dword ptr [rcx + 0x490]
    {disp32} mov eax, dword ptr [rcx + 0x8]
    ret

    .p2align 4
    .globl double_province_name
double_province_name:
    {disp32} mov eax, dword ptr [rcx + 0x10]
    ret

    .p2align 4
    .globl double_player_country
double_player_country:
    mov rax, qword ptr [rip + double_countries_db]
    {disp32} mov eax, dword ptr [rcx + 0x1E60]
    {disp32} mov eax, dword ptr [rcx + 0x1E68]
    {disp32} mov eax, dword ptr [rcx + 0x1E66]
    {disp32} mov eax, dword ptr [rcx + 0x1E6F]
    {disp32} mov eax, dword ptr [rcx + 0x7]
    {disp32} mov eax, dword ptr [rcx + 0x118]
    ret

    .p2align 4
    .globl double_tag_buckets
double_tag_buckets:
    {disp32} mov eax, dword ptr [rcx + 0x148]
    {disp32} mov eax, dword ptr [rcx + 0x154]
    {disp32} mov eax, dword ptr [rcx + 0x3F]
    {disp32} mov eax, dword ptr [rcx + 0x3]
    {disp32} mov eax, dword ptr [rcx + 0x18]
    ret

    .p2align 4
    .globl double_country_exists
double_country_exists:
    mov rax, qword ptr [rip + double_countries_db]
    {disp32} mov eax, dword ptr [rcx + 0x26]
    ret

    .p2align 4
    .globl double_country_provinces
double_country_provinces:
    {disp32} mov eax, dword ptr [rcx + 0x1338]
    {disp32} mov eax, dword ptr [rcx + 0x1344]
    ret

    .p2align 4
    .globl double_province_is_city
double_province_is_city:
    {disp32} mov eax, dword ptr [rcx + 0x958]
    {disp32} mov eax, dword ptr [rcx + 0x4]
    ret

    .p2align 4
    .globl double_province_in_empire
double_province_in_empire:
    {disp32} mov eax, dword ptr [rcx + 0x958]
    {disp32} mov eax, dword ptr [rcx + 0x5]
    ret

    .p2align 4
    .globl double_province_coastal
double_province_coastal:
    {disp32} mov eax, dword ptr [rcx + 0x228]
    {disp32} mov eax, dword ptr [rcx + 0x40]
    ret

    .p2align 4
    .globl double_province_state
double_province_state:
    {disp32} mov eax, dword ptr [rcx + 0x2E0]
    ret

    .p2align 4
    .globl double_province_local_autonomy
double_province_local_autonomy:
    {disp32} mov eax, dword ptr [rcx + 0x428]
    {disp32} mov eax, dword ptr [rcx + 0x2DF0]
    {disp32} mov eax, dword ptr [rcx + 0x2DF4]
    ret

    .p2align 4
    .globl double_province_devastation
double_province_devastation:
    {disp32} mov eax, dword ptr [rcx + 0x42C]
    ret

    .p2align 4
    .globl double_province_trade_power
double_province_trade_power:
    {disp32} mov eax, dword ptr [rcx + 0x890]
    ret

    .p2align 4
    .globl double_country_treasury
double_country_treasury:
    {disp32} mov eax, dword ptr [rcx + 0xBB0]
    ret

    .p2align 4
    .globl double_country_stability
double_country_stability:
    {disp32} mov eax, dword ptr [rcx + 0xBD8]
    ret

    .p2align 4
    .globl double_country_prestige
double_country_prestige:
    {disp32} mov eax, dword ptr [rcx + 0xCF8]
    ret

    .p2align 4
    .globl double_country_manpower
double_country_manpower:
    {disp32} mov eax, dword ptr [rcx + 0xDB8]
    ret

    .p2align 4
    .globl double_country_monthly_income
double_country_monthly_income:
    {disp32} mov eax, dword ptr [rcx + 0xE38]
    ret

    .p2align 4
    .globl double_religion_of
double_religion_of:
    {disp32} mov eax, dword ptr [rcx + 0x448]
    {disp32} mov eax, dword ptr [rcx + 0xF30]
    ret

    .p2align 4
    .globl double_culture_of
double_culture_of:
    {disp32} mov eax, dword ptr [rcx + 0x440]
    {disp32} mov eax, dword ptr [rcx + 0x1228]
    ret

    .p2align 4
    .globl double_trade_goods_of
double_trade_goods_of:
    {disp32} mov eax, dword ptr [rcx + 0x458]
    ret

    .p2align 4
    .globl double_religion_key
double_religion_key:
    {disp32} mov eax, dword ptr [rcx + 0x90]
    ret

    .p2align 4
    .globl double_culture_key
double_culture_key:
    {disp32} mov eax, dword ptr [rcx + 0x48]
    ret

    .p2align 4
    .globl double_trade_goods_key
double_trade_goods_key:
    {disp32} mov eax, dword ptr [rcx + 0x18]
    ret

    .p2align 4
    .globl double_religion_group_of
double_religion_group_of:
    {disp32} mov eax, dword ptr [rcx + 0xD8]
    ret

    .p2align 4
    .globl double_culture_group_of
double_culture_group_of:
    {disp32} mov eax, dword ptr [rcx + 0x88]
    ret

    .p2align 4
    .globl double_religion_group_key
double_religion_group_key:
    {disp32} mov eax, dword ptr [rcx + 0x18]
    ret

    .p2align 4
    .globl double_culture_group_key
double_culture_group_key:
    {disp32} mov eax, dword ptr [rcx + 0x38]
    ret

    .p2align 4
    .globl double_province_map_area
double_province_map_area:
    {disp32} mov eax, dword ptr [rcx + 0x28]
    {disp32} mov eax, dword ptr [rcx + 0x30]
    ret

    .p2align 4
    .globl double_area_region
double_area_region:
    {disp32} mov eax, dword ptr [rcx + 0x18]
    ret

    .p2align 4
    .globl double_area_key
double_area_key:
    {disp32} mov eax, dword ptr [rcx + 0x48]
    ret

    .p2align 4
    .globl double_province_superregion
double_province_superregion:
    {disp32} mov eax, dword ptr [rcx + 0x558]
    ret

    .p2align 4
    .globl double_province_continent
double_province_continent:
    {disp32} mov eax, dword ptr [rcx + 0x560]
    ret

    .p2align 4
    .globl double_continent_key
double_continent_key:
    {disp32} mov eax, dword ptr [rcx + 0x28]
    ret

    .p2align 4
    .globl double_region_texts
double_region_texts:
    {disp32} mov eax, dword ptr [rcx + 0x10]
    {disp32} mov eax, dword ptr [rcx + 0x30]
    ret

    .p2align 4
    .globl double_province_trade_node
double_province_trade_node:
    {disp32} mov eax, dword ptr [rcx + 0xE8]
    ret

    .p2align 4
    .globl double_trade_node_definition
double_trade_node_definition:
    {disp32} mov eax, dword ptr [rcx + 0xA8]
    ret

    .p2align 4
    .globl double_trade_node_key
double_trade_node_key:
    {disp32} mov eax, dword ptr [rcx + 0x10]
    ret

    .p2align 4
    .globl double_selection_holder
double_selection_holder:
    {disp32} mov eax, dword ptr [rcx + 0x60]
    ret

    .p2align 4
    .globl double_selection_view
double_selection_view:
    {disp32} mov eax, dword ptr [rcx + 0x10]
    ret

    .p2align 4
    .globl double_view_window
double_view_window:
    {disp32} mov eax, dword ptr [rcx + 0xA0]
    ret

    .p2align 4
    .globl double_province_view_province
double_province_view_province:
    {disp32} mov eax, dword ptr [rcx + 0x958]
    ret

    .p2align 4
    .globl double_dialog_window_part
double_dialog_window_part:
    {disp32} mov eax, dword ptr [rcx + 0x40]
    ret

    .p2align 4
    .globl double_widget_shown
double_widget_shown:
    {disp32} mov eax, dword ptr [rcx + 0xC5]
    ret

    .p2align 4
    .globl double_selected_province
double_selected_province:
    {disp32} mov eax, dword ptr [rcx + 0x0]
    ret

    .p2align 4
    .globl double_map_of_session
double_map_of_session:
    {disp32} mov eax, dword ptr [rcx + 0x70]
    {disp32} mov eax, dword ptr [rcx + 0x18]
    ret

    .p2align 4
    .globl double_province_from_point
double_province_from_point:
    jmp double_province_from_point_body

    .section .rdata,"dr"
    .p2align 4
    .globl double_graphical_map_vtable
double_graphical_map_vtable:
    .rept 4
    .quad double_virtual_nothing
    .endr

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
    .ascii " -export:double_province_count"
    .ascii " -export:double_province_is_sea"
    .ascii " -export:double_province_is_wasteland"
    .ascii " -export:double_province_base_tax"
    .ascii " -export:double_map_province_own_id"
    .ascii " -export:double_province_base_production"
    .ascii " -export:double_province_base_manpower"
    .ascii " -export:double_province_controller"
    .ascii " -export:double_province_cores"
    .ascii " -export:double_province_name"
    .ascii " -export:double_player_country"
    .ascii " -export:double_tag_buckets"
    .ascii " -export:double_country_exists"
    .ascii " -export:double_country_provinces"
    .ascii " -export:double_province_is_city"
    .ascii " -export:double_province_in_empire"
    .ascii " -export:double_province_coastal"
    .ascii " -export:double_province_state"
    .ascii " -export:double_province_local_autonomy"
    .ascii " -export:double_province_devastation"
    .ascii " -export:double_province_trade_power"
    .ascii " -export:double_country_treasury"
    .ascii " -export:double_country_stability"
    .ascii " -export:double_country_prestige"
    .ascii " -export:double_country_manpower"
    .ascii " -export:double_country_monthly_income"
    .ascii " -export:double_religion_of"
    .ascii " -export:double_culture_of"
    .ascii " -export:double_trade_goods_of"
    .ascii " -export:double_religion_key"
    .ascii " -export:double_culture_key"
    .ascii " -export:double_trade_goods_key"
    .ascii " -export:double_religion_group_of"
    .ascii " -export:double_culture_group_of"
    .ascii " -export:double_religion_group_key"
    .ascii " -export:double_culture_group_key"
    .ascii " -export:double_province_map_area"
    .ascii " -export:double_area_region"
    .ascii " -export:double_area_key"
    .ascii " -export:double_province_superregion"
    .ascii " -export:double_province_continent"
    .ascii " -export:double_continent_key"
    .ascii " -export:double_region_texts"
    .ascii " -export:double_province_trade_node"
    .ascii " -export:double_trade_node_definition"
    .ascii " -export:double_trade_node_key"
    .ascii " -export:double_selection_holder"
    .ascii " -export:double_selection_view"
    .ascii " -export:double_view_window"
    .ascii " -export:double_province_view_province"
    .ascii " -export:double_dialog_window_part"
    .ascii " -export:double_widget_shown"
    .ascii " -export:double_selected_province"
    .ascii " -export:double_map_of_session"
    .ascii " -export:double_graphical_map_vtable,data"
    .ascii " -export:double_province_from_point"

    .text
    .att_syntax prefix
)");
