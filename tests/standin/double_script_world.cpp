/*
 * Builds a small fixed world for the double: rulers, units, flags, variables, modifiers and map
 * regions, written byte by byte at the offsets the assembly above encodes. make_script_world fills
 * countries and provinces that must already exist and points the exported data symbols at its
 * tables. furnish_script_session runs later, because it puts the armies made there into a
 * session's selection. The functions at the end are jump targets or helpers of the assembly and
 * answer calls from the same world, so region indexes, modifier ids and offsets have to agree
 * between the assembly, the constants and the tables.
 */
#include "tests/standin/double_script_world.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <vector>

#include "tests/standin/double_game.h"
#include "tests/standin/double_objects.h"
#include "tests/standin/double_sites.h"
#include "tests/standin/double_world.h"

// The game's code and data for units, rulers, flags, variables, modifiers and regions, in
// assembly so that the bytes the plugin's symbols declare stay as written; exported as
// double_<symbol name>. The kind, mission-type and queen-regent functions are the constant
// forms the plugin reads without calling them (one mission type computes its answer).
asm(R"(
    .intel_syntax noprefix

    .data
    .p2align 3
    .globl double_definitions
double_definitions:
    .quad 0
    .globl double_definitions_end
double_definitions_end:
    .quad 0
    .globl double_placeholder_ruler
double_placeholder_ruler:
    .quad 0
    .globl double_placeholder_heir
double_placeholder_heir:
    .quad 0
    .globl double_placeholder_consort
double_placeholder_consort:
    .quad 0
    .globl double_names
double_names:
    .quad 0
    .quad 0
    .globl double_map
double_map:
    .quad 0
    .globl double_never
double_never:
    .long 0

    .text
    .p2align 4
double_army_kind:
    xor eax, eax
    ret
    .p2align 4
double_navy_kind:
    mov eax, 1
    ret
    .p2align 4
double_province_kind:
    mov eax, 2
    ret
    .p2align 4
double_mission_siege:
    mov eax, 3
    ret
    .p2align 4
double_mission_computed:
    mov eax, dword ptr [rcx + 0x10]
    ret
    .p2align 4
double_not_queen_regent:
    .byte 0x32, 0xC0, 0xC3
    .p2align 4
double_queen_regent:
    mov al, 1
    ret

    .p2align 4
    .globl double_modifier_value
double_modifier_value:
    jmp double_modifier_value_body

    .p2align 4
    .globl double_modifier_definitions
double_modifier_definitions:
    mov rax, qword ptr [rip + double_definitions]
    mov rax, qword ptr [rip + double_definitions_end]
    {disp32} mov eax, dword ptr [rcx + 0x60]
    ret

    .p2align 4
    .globl double_country_modifiers
double_country_modifiers:
    {disp32} mov eax, dword ptr [rcx + 0x28c0]
    {disp32} mov eax, dword ptr [rcx + 0x1]
    ret

    .p2align 4
    .globl double_country_modifier_total
double_country_modifier_total:
    {disp32} mov eax, dword ptr [rcx + 0x8]
    {disp32} mov eax, dword ptr [rcx + 0x8]
    ret

    .p2align 4
    .globl double_province_modifier
double_province_modifier:
    {disp32} mov eax, dword ptr [rcx + 0x998]
    ret

    .p2align 4
    .globl double_unit_list
double_unit_list:
    {disp32} mov eax, dword ptr [rcx + 0xd18]
    ret

    .p2align 4
    .globl double_unit_country
double_unit_country:
    {disp32} mov eax, dword ptr [rcx + 0xd0]
    ret

    .p2align 4
    .globl double_unit_leader
double_unit_leader:
    {disp32} mov eax, dword ptr [rcx + 0xd8]
    ret

    .p2align 4
    .globl double_unit_location
double_unit_location:
    {disp32} mov eax, dword ptr [rcx + 0xe8]
    ret

    .p2align 4
    .globl double_unit_mission
double_unit_mission:
    {disp32} mov eax, dword ptr [rcx + 0x1f8]
    ret

    .p2align 4
    .globl double_unit_name
double_unit_name:
    {disp32} mov eax, dword ptr [rcx + 0x148]
    ret

    .p2align 4
    .globl double_unit_id
double_unit_id:
    {disp32} mov eax, dword ptr [rcx + 0x20]
    ret

    .p2align 4
    .globl double_unit_strength
double_unit_strength:
    {disp32} mov eax, dword ptr [rcx + 0x30]
    {disp32} mov eax, dword ptr [rcx + 0x38]
    {disp32} mov eax, dword ptr [rcx + 0x28]
    ret

    .p2align 4
    .globl double_unit_mission_type
double_unit_mission_type:
    {disp32} mov eax, dword ptr [rcx + 0x50]
    {disp32} mov eax, dword ptr [rcx + 0x10]
    ret

    .p2align 4
    .globl double_selection
double_selection:
    {disp32} mov eax, dword ptr [rcx + 0x80]
    {disp32} mov eax, dword ptr [rcx + 0x28]
    ret

    .p2align 4
    .globl double_selection_walk
double_selection_walk:
    {disp32} mov eax, dword ptr [rcx + 0x0]
    {disp32} mov eax, dword ptr [rcx + 0x10]
    {disp32} mov eax, dword ptr [rcx + 0x10]
    {disp32} mov eax, dword ptr [rcx + 0x8]
    ret

    .p2align 4
    .globl double_leader_id
double_leader_id:
    {disp32} mov eax, dword ptr [rcx + 0x10]
    ret

    .p2align 4
    .globl double_leader_name
double_leader_name:
    {disp32} mov eax, dword ptr [rcx + 0x20]
    ret

    .p2align 4
    .globl double_selectable_at_point
double_selectable_at_point:
    jmp double_selectable_at_point_body

    .p2align 4
    .globl double_monarch_of_type
double_monarch_of_type:
    {disp32} mov eax, dword ptr [rcx + 0x1280]
    {disp32} mov eax, dword ptr [rcx + 0x1298]
    {disp32} mov eax, dword ptr [rcx + 0x12b0]
    ret

    .p2align 4
    .globl double_null_monarch
double_null_monarch:
    mov rax, qword ptr [rip + double_placeholder_ruler]
    ret

    .p2align 4
    .globl double_null_heir
double_null_heir:
    mov rax, qword ptr [rip + double_placeholder_heir]
    ret

    .p2align 4
    .globl double_null_consort
double_null_consort:
    mov rax, qword ptr [rip + double_placeholder_consort]
    ret

    .p2align 4
    .globl double_monarch_name
double_monarch_name:
    {disp32} mov eax, dword ptr [rcx + 0x28]
    ret

    .p2align 4
    .globl double_monarch_skills
double_monarch_skills:
    {disp32} mov eax, dword ptr [rcx + 0x48]
    ret

    .p2align 4
    .globl double_monarch_birth
double_monarch_birth:
    {disp32} mov eax, dword ptr [rcx + 0x70]
    ret

    .p2align 4
    .globl double_monarch_female
double_monarch_female:
    {disp32} mov eax, dword ptr [rcx + 0x74]
    ret

    .p2align 4
    .globl double_monarch_leader
double_monarch_leader:
    {disp32} mov eax, dword ptr [rcx + 0x98]
    {disp32} mov eax, dword ptr [rcx + 0x31]
    ret

    .p2align 4
    .globl double_monarch_regency
double_monarch_regency:
    {disp32} mov eax, dword ptr [rcx + 0x78]
    {disp32} mov eax, dword ptr [rcx + 0x60]
    ret

    .p2align 4
    .globl double_monarch_dynasty
double_monarch_dynasty:
    {disp32} mov eax, dword ptr [rcx + 0x68]
    ret

    .p2align 4
    .globl double_dynasty_name
double_dynasty_name:
    {disp32} mov eax, dword ptr [rcx + 0x8]
    ret

    .p2align 4
    .globl double_heir_claim
double_heir_claim:
    {disp32} mov eax, dword ptr [rcx + 0x148]
    ret

    .p2align 4
    .globl double_flag_dates
double_flag_dates:
    {disp32} mov eax, dword ptr [rcx + 0x10]
    {disp32} mov eax, dword ptr [rcx + 0x18]
    {disp32} mov eax, dword ptr [rcx + 0x28]
    ret

    .p2align 4
    .globl double_flag_names
double_flag_names:
    mov rax, qword ptr [rip + double_names]
    ret

    .p2align 4
    .globl double_country_flags
double_country_flags:
    {disp32} mov eax, dword ptr [rcx + 0x270]
    ret

    .p2align 4
    .globl double_province_flags
double_province_flags:
    {disp32} mov eax, dword ptr [rcx + 0x1c8]
    {disp32} mov eax, dword ptr [rcx + 0x208]
    ret

    .p2align 4
    .globl double_global_flags
double_global_flags:
    mov rax, qword ptr [rip + double_root]
    {disp32} mov eax, dword ptr [rcx + 0xb48]
    ret

    .p2align 4
    .globl double_monarch_flags
double_monarch_flags:
    {disp32} mov eax, dword ptr [rcx + 0xa0]
    ret

    .p2align 4
    .globl double_country_variables
double_country_variables:
    {disp32} mov eax, dword ptr [rcx + 0x330]
    ret

    .p2align 4
    .globl double_province_variables
double_province_variables:
    {disp32} mov eax, dword ptr [rcx + 0x238]
    ret

    .p2align 4
    .globl double_variable_list
double_variable_list:
    {disp32} mov eax, dword ptr [rcx + 0x18]
    {disp32} mov eax, dword ptr [rcx + 0x30]
    ret

    .p2align 4
    .globl double_country_timed_modifiers
double_country_timed_modifiers:
    {disp32} mov eax, dword ptr [rcx + 0x1f0]
    {disp32} mov eax, dword ptr [rcx + 0x10]
    ret

    .p2align 4
    .globl double_province_timed_modifiers
double_province_timed_modifiers:
    {disp32} mov eax, dword ptr [rcx + 0x2f0]
    {disp32} mov eax, dword ptr [rcx + 0x2f8]
    ret

    .p2align 4
    .globl double_timed_modifier_key
double_timed_modifier_key:
    {disp32} mov eax, dword ptr [rcx + 0x30]
    {disp32} mov eax, dword ptr [rcx + 0x158]
    ret

    .p2align 4
    .globl double_timed_modifier_dates
double_timed_modifier_dates:
    {disp32} mov eax, dword ptr [rcx + 0x40]
    {disp32} mov eax, dword ptr [rcx + 0x44]
    {disp32} mov eax, dword ptr [rcx + 0x29c77f8]
    ret

    .p2align 4
    .globl double_timed_modifier_ruler
double_timed_modifier_ruler:
    {disp32} mov eax, dword ptr [rcx + 0x48]
    ret

    .p2align 4
    .globl double_timed_modifier_hidden
double_timed_modifier_hidden:
    {disp32} mov eax, dword ptr [rcx + 0x4b]
    ret

    .p2align 4
    .globl double_timed_modifier_never
double_timed_modifier_never:
    mov rax, qword ptr [rip + double_never]
    ret

    .p2align 4
    .globl double_province_triggered_modifiers
double_province_triggered_modifiers:
    {disp32} mov eax, dword ptr [rcx + 0x310]
    {disp32} mov eax, dword ptr [rcx + 0x31c]
    ret

    .p2align 4
    .globl double_game_map
double_game_map:
    mov rax, qword ptr [rip + double_map]
    ret

    .p2align 4
    .globl double_region_at_index
double_region_at_index:
    {disp32} mov eax, dword ptr [rcx + 0x4f0]
    {disp32} mov eax, dword ptr [rcx + 0x4f8]
    ret

    .p2align 4
    .globl double_region_index
double_region_index:
    {disp32} mov eax, dword ptr [rcx + 0x7c]
    ret

    .p2align 4
    .globl double_exploration_regions
double_exploration_regions:
    jmp double_exploration_regions_body

    .p2align 4
    .globl double_exploration_regions_free
double_exploration_regions_free:
    lea rax, [rip + double_deallocate]
    {disp32} mov eax, dword ptr [rcx + 0x1000]
    {disp32} mov eax, dword ptr [rcx + 0x27]
    ret

    .section .rdata,"dr"
    .p2align 4
    .globl double_army_vtable
double_army_vtable:
    .quad double_virtual_nothing
    .quad double_army_kind
    .rept 10
    .quad double_virtual_nothing
    .endr
    .globl double_navy_vtable
double_navy_vtable:
    .quad double_virtual_nothing
    .quad double_navy_kind
    .rept 10
    .quad double_virtual_nothing
    .endr
    .globl double_province_selectable_vtable
double_province_selectable_vtable:
    .quad double_virtual_nothing
    .quad double_province_kind
    .rept 10
    .quad double_virtual_nothing
    .endr
    .globl double_siege_mission_vtable
double_siege_mission_vtable:
    .rept 10
    .quad double_virtual_nothing
    .endr
    .quad double_mission_siege
    .globl double_computed_mission_vtable
double_computed_mission_vtable:
    .rept 10
    .quad double_virtual_nothing
    .endr
    .quad double_mission_computed
    .globl double_monarch_vtable
double_monarch_vtable:
    .rept 12
    .quad double_virtual_nothing
    .endr
    .quad double_not_queen_regent
    .globl double_queen_regent_vtable
double_queen_regent_vtable:
    .rept 12
    .quad double_virtual_nothing
    .endr
    .quad double_queen_regent

    .section .drectve
    .ascii " -export:double_modifier_value"
    .ascii " -export:double_modifier_definitions"
    .ascii " -export:double_country_modifiers"
    .ascii " -export:double_country_modifier_total"
    .ascii " -export:double_province_modifier"
    .ascii " -export:double_unit_list"
    .ascii " -export:double_unit_country"
    .ascii " -export:double_unit_leader"
    .ascii " -export:double_unit_location"
    .ascii " -export:double_unit_mission"
    .ascii " -export:double_unit_name"
    .ascii " -export:double_unit_id"
    .ascii " -export:double_unit_strength"
    .ascii " -export:double_unit_mission_type"
    .ascii " -export:double_selection"
    .ascii " -export:double_selection_walk"
    .ascii " -export:double_leader_id"
    .ascii " -export:double_leader_name"
    .ascii " -export:double_selectable_at_point"
    .ascii " -export:double_monarch_of_type"
    .ascii " -export:double_null_monarch"
    .ascii " -export:double_null_heir"
    .ascii " -export:double_null_consort"
    .ascii " -export:double_monarch_name"
    .ascii " -export:double_monarch_skills"
    .ascii " -export:double_monarch_birth"
    .ascii " -export:double_monarch_female"
    .ascii " -export:double_monarch_leader"
    .ascii " -export:double_monarch_regency"
    .ascii " -export:double_monarch_dynasty"
    .ascii " -export:double_dynasty_name"
    .ascii " -export:double_heir_claim"
    .ascii " -export:double_flag_dates"
    .ascii " -export:double_flag_names"
    .ascii " -export:double_country_flags"
    .ascii " -export:double_province_flags"
    .ascii " -export:double_global_flags"
    .ascii " -export:double_monarch_flags"
    .ascii " -export:double_country_variables"
    .ascii " -export:double_province_variables"
    .ascii " -export:double_variable_list"
    .ascii " -export:double_country_timed_modifiers"
    .ascii " -export:double_province_timed_modifiers"
    .ascii " -export:double_timed_modifier_key"
    .ascii " -export:double_timed_modifier_dates"
    .ascii " -export:double_timed_modifier_ruler"
    .ascii " -export:double_timed_modifier_hidden"
    .ascii " -export:double_timed_modifier_never"
    .ascii " -export:double_province_triggered_modifiers"
    .ascii " -export:double_game_map"
    .ascii " -export:double_region_at_index"
    .ascii " -export:double_region_index"
    .ascii " -export:double_exploration_regions"
    .ascii " -export:double_exploration_regions_free"

    .text
    .att_syntax prefix
)");

extern "C" {
// The storage for these lies in the assembly's data section, where it starts as zero; the types
// here must keep the widths reserved there, eight bytes for a pointer and four for double_never.
extern uint8_t* double_definitions;
extern uint8_t* double_definitions_end;
extern uint8_t* double_placeholder_ruler;
extern uint8_t* double_placeholder_heir;
extern uint8_t* double_placeholder_consort;
// Two pointers, the begin and the end of one array of name strings; a flag's index counts 32-byte
// strings from the first.
extern uint8_t* double_names[2];
extern uint8_t* double_map;
extern int32_t double_never;
// Slot positions carry meaning: a selectable's kind is slot 1 (byte offset 8), a mission's type is
// slot 10 (0x50), and a monarch's queen-regent answer is slot 12 (0x60). The two last offsets also
// stand in double_unit_mission_type and double_monarch_regency, so adding or removing a filler
// entry breaks the match.
extern const void* const double_army_vtable[];
extern const void* const double_navy_vtable[];
extern const void* const double_province_selectable_vtable[];
extern const void* const double_siege_mission_vtable[];
extern const void* const double_computed_mission_vtable[];
extern const void* const double_monarch_vtable[];
extern const void* const double_queen_regent_vtable[];
}

namespace trevn::standin {
namespace {

// Countries and provinces.
constexpr size_t kCountries = 0x118, kCountryTag = 0x20, kProvinceArray = 0x1CA8;
// The stride of the province array: provinces lie inline one after another, while the countries
// array holds pointers.
constexpr size_t kProvinceSize = 0x2E10;
// Units and the selection.
constexpr size_t kUnitList = 0xD18, kUnitId = 0x20, kRegimentsBegin = 0x30, kStrength = 0x28;
// These offsets repeat displacements in the assembly, such as 0xd0 in double_unit_country and 0xd8
// in double_unit_leader; a change on one side needs the same change on the other.
constexpr size_t kUnitCountry = 0xD0, kUnitLeader = 0xD8, kUnitLocation = 0xE8;
constexpr size_t kUnitName = 0x148, kUnitMission = 0x1F8, kUnitSize = 0x200;
// The count and the next pointer share the offset 0x10 but belong to different objects: the count
// sits in the list's header, the next pointer in each node.
constexpr size_t kListCount = 0x10, kNodeNext = 0x10, kLeaderId = 0x10, kLeaderName = 0x20;
constexpr size_t kMapInput = 0x80, kSelectionList = 0x28;
// Rulers.
constexpr size_t kRuler = 0x1280, kHeir = 0x1298, kConsort = 0x12B0;
constexpr size_t kMonarchId = 0x10, kMonarchName = 0x28, kSkills = 0x48, kDynasty = 0x68;
constexpr size_t kBirth = 0x70, kFemale = 0x74, kRegency = 0x78, kMonarchLeader = 0x98;
// The claim at 0x148 is the last field written into a monarch, so the size has to stay above
// 0x14C.
constexpr size_t kMonarchFlags = 0xA0, kClaim = 0x148, kMonarchSize = 0x180;
constexpr size_t kDynastyName = 8;
// Flags: a flags object's index and date vectors.
constexpr size_t kFlagIndexes = 0x10, kFlagDates = 0x28;
// These are the starts of flags objects, whereas double_province_flags names their index vectors:
// 0x1B8 + 0x10 = 0x1c8 for ordinary flags and 0x1F8 + 0x10 = 0x208 for permanent ones.
constexpr size_t kCountryFlags = 0x270, kProvinceFlags = 0x1B8, kPermanentFlags = 0x1F8;
// Also the start of the object: adding the index vector's 0x10 gives the 0xb48 in
// double_global_flags.
constexpr size_t kGlobalFlags = 0xB38;
// Variables, modifiers, timed and triggered modifiers.
constexpr size_t kCountryVariables = 0x330, kProvinceVariables = 0x238, kVariableHead = 0x18;
// A country's set begins with a field for its state and holds its values 8 bytes further on, at
// 0x28D0 in the country. A province's values begin directly at 0x998.
constexpr size_t kModifierSet = 0x28C8, kModifierTotal = 8, kProvinceModifier = 0x998;
// The stride of the definitions array. A modifier's id is its position there, so the definition of
// id 2 starts at 0xC0.
constexpr size_t kDefinitionSize = 0x60;
constexpr size_t kTimedList = 0x1F0, kProvinceTimed = 0x2F0, kTriggered = 0x310;
constexpr size_t kTriggeredCount = 0x31C;
// Two objects are mixed here: the start, the end and the pointer at 0x30 lie in the timed
// modifier, but the key at 0x158 lies in the static modifier it points to.
constexpr size_t kTimedModifier = 0x30, kTimedKey = 0x158, kTimedStart = 0x40, kTimedEnd = 0x44;
constexpr size_t kTimedRuler = 0x48, kTimedHidden = 0x4B;
// Regions.
constexpr size_t kRegions = 0x4F0, kRegionIndex = 0x7C, kRegionKey = 0x10, kRegionName = 0x30;
// The game allocator's large blocks.
constexpr size_t kLargeBlock = 0x1000, kLargeExtra = 0x27;

// Set by make_script_world and null before it; the session's selection and the hit test below both
// hand out these same objects.
uint8_t* g_army = nullptr;
uint8_t* g_french_army = nullptr;
uint8_t* g_selectable_province = nullptr;

// The index is the country's place in the database's pointer array and is not checked; the
// database must be filled before this is called.
uint8_t* country(int index) {
    return get<uint8_t**>(static_cast<uint8_t*>(double_countries_db), kCountries)[index];
}

// Steps over whole provinces by id: id 1 lies 0x2E10 bytes past the array's start and id 5 lies
// 0xE650 bytes past it. The id is not checked against the array's length.
uint8_t* province(uint8_t* root, int32_t id) {
    return get<uint8_t*>(root, kProvinceArray) + static_cast<size_t>(id) * kProvinceSize;
}

// A counted list of the game: head, count, nodes holding the object and the next node.
void counted_list(uint8_t* list, std::initializer_list<uint8_t*> objects) {
    // Building from the last object to the first lets each new node point at the one made before
    // it, so the finished chain runs in the order given. For {A, B} the node of B ends the chain
    // and the head is A's node.
    uint8_t* next = nullptr;
    std::vector<uint8_t*> items(objects);
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        uint8_t* node = make_object(0x18);
        put(node, 0, *it);
        put(node, kNodeNext, next);
        next = node;
    }
    // An empty list leaves a null head and a count of 0. The eight bytes between head and count
    // are not written.
    put(list, 0, next);
    put<int32_t>(list, kListCount, static_cast<int32_t>(items.size()));
}

// A flags object: int16 flag indexes and the int32 dates set at the same positions.
void flags_object(uint8_t* object, std::initializer_list<int16_t> indexes,
                  std::initializer_list<int32_t> dates) {
    // One spare element keeps the request above zero bytes even for an empty list. Both lists must
    // have the same length, since an index and its date are tied by position alone and nothing
    // here compares the sizes.
    auto* index_array = reinterpret_cast<int16_t*>(make_object(indexes.size() * 2 + 2));
    auto* date_array = reinterpret_cast<int32_t*>(make_object(dates.size() * 4 + 4));
    std::memcpy(index_array, indexes.begin(), indexes.size() * 2);
    std::memcpy(date_array, dates.begin(), dates.size() * 4);
    put(object, kFlagIndexes, index_array);
    // The end pointer excludes the spare element: four indexes give an end 8 bytes after the
    // begin, although 10 bytes were requested.
    put(object, kFlagIndexes + 8, index_array + indexes.size());
    put(object, kFlagDates, date_array);
    put(object, kFlagDates + 8, date_array + dates.size());
}

// The name is only viewed here; variables_map passes its characters to put_game_string while the
// caller's literals are alive.
struct Variable {
    std::string_view name;
    int32_t value;
};

// A variables hash map: its nodes on one circular list behind a sentinel.
void variables_map(uint8_t* map, std::initializer_list<Variable> variables) {
    // The sentinel carries no name or value; a walk starts at its next pointer and stops on
    // returning to it.
    uint8_t* sentinel = make_object(0x40);
    uint8_t* last = sentinel;
    for (const Variable& variable : variables) {
        uint8_t* node = make_object(0x40);
        // A node holds the next pointer at 0, the previous one at 8, the name at 16 and the value
        // at 48, which is the 0x30 in double_variable_list. The name's 32 bytes fill the gap
        // exactly.
        put_game_string(node, 16, variable.name);
        put(node, 48, variable.value);
        put(last, 0, node);
        put(node, 8, last);
        last = node;
    }
    // Closes the ring in both directions. With no variables, last is still the sentinel, which
    // then points to itself both ways, so a walk ends at once.
    put(last, 0, sentinel);
    put(sentinel, 8, last);
    put(map, kVariableHead, sentinel);
    // The count leaves the sentinel out. Just the list and this count are filled in, no buckets,
    // so a variable is found here by walking the ring and not by hashing its name.
    put<uint64_t>(map, kVariableHead + 8, variables.size());
}

// Shared by timed and triggered modifiers: the first reach it through a timed modifier's pointer,
// the second are listed directly.
uint8_t* static_modifier(std::string_view key) {
    uint8_t* modifier = make_object(0x180);
    put_game_string(modifier, kTimedKey, key);
    return modifier;
}

uint8_t* timed_modifier(std::string_view key, int32_t start, int32_t end, bool ruler, bool hidden) {
    uint8_t* timed = make_object(0x50);
    put(timed, kTimedModifier, static_modifier(key));
    put(timed, kTimedStart, start);
    put(timed, kTimedEnd, end);
    // The explicit byte type matters: the conditional yields an int, and a four-byte write at 0x48
    // would also cover the hidden flag at 0x4B.
    put<uint8_t>(timed, kTimedRuler, ruler ? 1 : 0);
    put<uint8_t>(timed, kTimedHidden, hidden ? 1 : 0);
    return timed;
}

// The people below are written as positional lists, so the field order is part of their meaning:
// swapping two fields of one type, such as female and regency, would still compile and change the
// facts.
struct Person {
    const void* const* vtable;
    uint64_t id;
    std::string_view name;
    int32_t adm, dip, mil;
    std::string_view dynasty;
    int32_t birth;
    bool female, regency;
    uint64_t leader;
    int32_t claim;
};

uint8_t* person(const Person& facts) {
    // The table chosen here decides whether the monarch answers as a queen regent; the female and
    // regency fields do not influence that answer.
    uint8_t* monarch = make_object(kMonarchSize, facts.vtable);
    put(monarch, kMonarchId, facts.id);
    put_game_string(monarch, kMonarchName, facts.name);
    const int32_t skills[3] = {facts.adm, facts.dip, facts.mil};
    // The three skills lie together as int32 values in the order adm, dip, mil, at 0x48, 0x4C and
    // 0x50.
    std::memcpy(monarch + kSkills, skills, sizeof skills);
    // The dynasty is a separate object reached through a pointer, with its name 8 bytes in. An
    // empty name makes no such object and writes no pointer.
    if (!facts.dynasty.empty()) {
        uint8_t* dynasty = make_object(0x30);
        put_game_string(dynasty, kDynastyName, facts.dynasty);
        put(monarch, kDynasty, dynasty);
    }
    put(monarch, kBirth, facts.birth);
    put<uint8_t>(monarch, kFemale, facts.female ? 1 : 0);
    // A regency is shown by a pointer being present at 0x78; the object behind it gets no contents
    // here.
    if (facts.regency) put(monarch, kRegency, make_object(0x40));
    // The full 64-bit id is stored, not a pointer to a leader, unlike a unit's leader field.
    put(monarch, kMonarchLeader, facts.leader);
    put(monarch, kClaim, facts.claim);
    return monarch;
}

uint8_t* leader(uint64_t id, std::string_view name) {
    uint8_t* made = make_object(0x40);
    put(made, kLeaderId, id);
    put_game_string(made, kLeaderName, name);
    return made;
}

// The strengths are an initializer_list, which does not own its elements: facts are meant to be
// passed as a temporary, as below, and not kept after the call. unit copies each strength into a
// regiment before it returns.
struct UnitFacts {
    const void* const* vtable;
    uint64_t id;
    std::string_view name;
    int32_t location;
    const void* const* mission;
    std::initializer_list<int32_t> strengths;
    uint8_t* leader;
};

uint8_t* unit(uint8_t* root, uint8_t* owner, const UnitFacts& facts) {
    uint8_t* made = make_object(kUnitSize, facts.vtable);
    put(made, kUnitId, facts.id);
    put_game_string(made, kUnitName, facts.name);
    // Copies the eight bytes at the owner's tag field, so the country must have its tag before its
    // units are made. A tag changed later would not reach them.
    put(made, kUnitCountry, get<uint64_t>(owner, kCountryTag));
    put(made, kUnitLeader, facts.leader);
    // The location is stored as the address of the province, not as its id, so the province array
    // must not move afterwards.
    put(made, kUnitLocation, province(root, facts.location));
    // A unit without a mission gets no mission pointer, as with France's army.
    if (facts.mission != nullptr) {
        uint8_t* mission = make_object(0x20, facts.mission);
        // The computed mission type is read from this field, so the fleet's mission answers 2; the
        // siege mission's function returns the constant 3 and ignores it.
        put<int32_t>(mission, 0x10, 2);
        put(made, kUnitMission, mission);
    }
    // An array of pointers to separate regiments, with one spare slot so that even a unit without
    // regiments gets a block of 8 bytes.
    auto** regiments = reinterpret_cast<uint8_t**>(make_object(facts.strengths.size() * 8 + 8));
    size_t i = 0;
    for (const int32_t strength : facts.strengths) {
        regiments[i] = make_object(0x30);
        put(regiments[i], kStrength, strength);
        ++i;
    }
    put(made, kRegimentsBegin, regiments);
    // The end lies after the last regiment, before the spare slot: three regiments put it 24 bytes
    // past the begin, and strengths of 1000, 1000 and 800 add up to 2800.
    put(made, kRegimentsBegin + 8, regiments + facts.strengths.size());
    return made;
}

// The allocator's blocks handed out by exploration_regions, until the game frees them.
struct Allocation {
    void* block;
    uint64_t size;
};
std::vector<Allocation>& allocations() {
    static std::vector<Allocation> made;
    return made;
}

// A vector of int32 in a large block: the block's start is kept 8 bytes before the data,
// which is aligned to 32 bytes.
void large_vector(uint64_t* vector, std::initializer_list<int32_t> values) {
    // The extra 0x27 is 39 bytes, the 8 for the kept start plus up to 31 of alignment. The data
    // starts at most 39 bytes in, so 0x1000 bytes of capacity fit in the block wherever it begins.
    const uint64_t size = kLargeBlock + kLargeExtra;
    void* block = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    const auto start = reinterpret_cast<uintptr_t>(block);
    // Leaves room for the start pointer, then rounds up to a multiple of 32: a block at 0x10000
    // gives 0x10027, rounded down to 0x10020, with the start kept at 0x10018.
    const uintptr_t data = (start + 8 + 31) & ~uintptr_t{31};
    std::memcpy(reinterpret_cast<void*>(data - 8), &start, sizeof start);
    std::memcpy(reinterpret_cast<void*>(data), values.begin(), values.size() * 4);
    // Begin, end and capacity end are overwritten without releasing what the vector held before.
    // Two values put the end 8 bytes after the begin, while the capacity stays 0x1000 bytes;
    // whoever frees the block adds 0x27 to that capacity to get the size recorded here. The values
    // must fit in the capacity, at most 1024 of them.
    vector[0] = data;
    vector[1] = data + values.size() * 4;
    vector[2] = data + kLargeBlock;
    allocations().push_back({block, size});
}

}  // namespace

// Expects countries 0 to 2 and provinces 1, 3 and 5 to exist already. Dates are counted in hours,
// so 24 is a day and 8760 is a year of 365 days.
void make_script_world(uint8_t* root) {
    const int32_t campaign_start = hours_of(1444, 11, 11);
    uint8_t* swe = country(0);
    uint8_t* fra = country(1);
    uint8_t* nor = country(2);

    // The game's placeholder ruler, heir and consort: never to be read.
    auto* placeholders =
        static_cast<uint8_t*>(VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
    // The page allows no access, so reading through one of these pointers faults at once and a
    // placeholder has to be recognised by its address. They stand 0x200 bytes apart, more than a
    // monarch's 0x180, and stay within the one page.
    double_placeholder_ruler = placeholders;
    double_placeholder_heir = placeholders + 0x200;
    double_placeholder_consort = placeholders + 0x400;

    // Sweden: a ruler who also leads troops, no heir, a consort.
    uint8_t* karl = person({double_monarch_vtable, 0x0000000A00000001, "Karl Knutsson", 3, 4, 5,
                            "Bonde", hours_of(1408, 10, 1), false, false, 0x0000000700000031, 0});
    // Karl's leader id and Jeanne's below share the lower half 0x31; his upper half is 7 and hers
    // is zero, so comparing lower halves alone cannot tell them apart.
    put(swe, kRuler, karl);
    // A missing heir is a pointer to the placeholder, not null, so a null check alone would take
    // it for a person.
    put(swe, kHeir, double_placeholder_heir);
    put(swe, kConsort,
        person({double_monarch_vtable, 0x0000000A00000006, "Katarina", 2, 3, 2, "Bielke",
                hours_of(1418, 5, 5), true, false, 0, 0}));
    // France: a queen under a regency who is not a queen regent, with a real heir, whose
    // dynasty the game shows for her.
    uint8_t* jeanne = person({double_monarch_vtable, 0x0000000A00000002, "Jeanne", 2, 3, 1,
                              "d'\xC9vreux", hours_of(1430, 3, 2), true, true, 0x31, 0});
    uint8_t* louis = person({double_monarch_vtable, 0x0000000A00000003, "Louis", 1, 1, 2, "Valois",
                             hours_of(1440, 7, 3), false, false, 0, 75000});
    put(fra, kRuler, jeanne);
    put(fra, kHeir, louis);
    put(fra, kConsort, double_placeholder_consort);
    // Norway: a queen regent keeps her own dynasty beside her heir's.
    uint8_t* margrete = person({double_queen_regent_vtable, 0x0000000A00000004, "Margrete", 5, 6, 2,
                                "Estridsen", hours_of(1410, 1, 1), true, true, 0, 0});
    uint8_t* erik = person({double_monarch_vtable, 0x0000000A00000005, "Erik", 2, 2, 2, "Griffin",
                            hours_of(1438, 1, 1), false, false, 0, 50000});
    // Margrete and Jeanne are both female with a regency object and a real heir; what separates
    // the two cases is the answer in slot 12 of their virtual tables, 1 for Margrete and 0 for
    // Jeanne.
    put(nor, kRuler, margrete);
    put(nor, kHeir, erik);
    put(nor, kConsort, double_placeholder_consort);

    // Flags: their names (one in the game's 8-bit encoding), and who set which when.
    const std::string_view names[] = {"union_of_kalmar", "reformation_started",
                                      "d\xE9"
                                      "fi_relev\xE9",
                                      "bonde_claim"};
    // Strings lie inline, 32 bytes each, and the order of the names fixes the indexes used below:
    // 0 is union_of_kalmar and 3 is bonde_claim. One literal is split after its first \xE9 because
    // the following f is a hexadecimal digit and would be read as part of the escape.
    uint8_t* name_array = make_object(sizeof names / sizeof names[0] * 32);
    for (size_t i = 0; i < std::size(names); ++i) put_game_string(name_array, i * 32, names[i]);
    double_names[0] = name_array;
    double_names[1] = name_array + std::size(names) * 32;
    // Covers the awkward entries: the second slot has the index -1, which names no flag, and flag
    // 0 occurs twice, first dated ten days before the campaign's start and then one day after it.
    flags_object(swe + kCountryFlags, {0, -1, 2, 0},
                 {campaign_start - 240, 0, campaign_start, campaign_start + 24});
    flags_object(province(root, 1) + kProvinceFlags, {1}, {campaign_start - 24});
    // Flag 1 is in both of the province's objects, dated a day before the start in the ordinary
    // one and at the start in the permanent one, so the two can be told apart by date.
    flags_object(province(root, 1) + kPermanentFlags, {1, 2}, {campaign_start, campaign_start});
    flags_object(root + kGlobalFlags, {1}, {campaign_start - 48});
    flags_object(karl + kMonarchFlags, {3}, {campaign_start - 72});

    // Variables.
    variables_map(swe + kCountryVariables, {{"treasury_goal", 250000},
                                            {"r\xE9"
                                             "forme_progress",
                                             1500}});
    variables_map(province(root, 1) + kProvinceVariables, {{"fortification", 2000}});

    // Modifier definitions and values: the game's function reads a set's values by id.
    uint8_t* definitions = make_object(3 * kDefinitionSize);
    put_game_string(definitions, 0, "global_tax_modifier");
    put_game_string(definitions + kDefinitionSize, 0, "land_morale");
    put_game_string(definitions + 2 * kDefinitionSize, 0, "local_defensiveness");
    double_definitions = definitions;
    double_definitions_end = definitions + 3 * kDefinitionSize;
    const int32_t swe_values[3] = {100, 150, 0};
    // The values start after the set's first 8 bytes, so double_modifier_value_body needs a
    // pointer to this array and not to the set. For Sweden, id 1 then reads 150.
    std::memcpy(swe + kModifierSet + kModifierTotal, swe_values, sizeof swe_values);
    put<int32_t>(fra, kModifierSet, 1);  // France's set is being recalculated
    // The 8 here is id 2 times 4 bytes, so the province's local_defensiveness is 250; it is not
    // the 8-byte start of a country's set.
    put<int32_t>(province(root, 1), kProvinceModifier + 8, 250);

    // Timed modifiers: one with an end, one that never ends, one without a start; and the
    // province's timed and triggered modifiers.
    double_never = -1;
    uint8_t* next = nullptr;
    for (uint8_t* timed :
         {timed_modifier("stockholm_bloodbath", kUnsetDate, campaign_start + 8760, false, true),
          timed_modifier("divine_right", campaign_start - 8760, -1, true, false),
          timed_modifier("tax_reform", campaign_start, campaign_start + 87600, false, false)}) {
        uint8_t* node = make_object(0x18);
        put(node, 0, timed);
        put(node, 0x10, next);
        // Each node goes in front of the earlier ones, so the finished list runs backwards:
        // tax_reform, divine_right, stockholm_bloodbath. Unlike counted_list, no count is stored,
        // and the null next pointer ends the walk.
        next = node;
    }
    put(swe, kTimedList, next);
    auto** province_timed = reinterpret_cast<uint8_t**>(make_object(8));
    province_timed[0] = timed_modifier("city_rights", campaign_start, kUnsetDate, false, false);
    // A province keeps its timed modifiers as a begin and end pointer over an array, where a
    // country has a linked list; here the end is one pointer past the begin.
    put(province(root, 1) + kProvinceTimed, 0, province_timed);
    put(province(root, 1) + kProvinceTimed, 8, province_timed + 1);
    auto** triggered = reinterpret_cast<uint8_t**>(make_object(16));
    triggered[0] = static_modifier("trade_centre");
    triggered[1] = static_modifier("capital_city");
    put(province(root, 1), kTriggered, triggered);
    // The triggered modifiers have a count instead of an end pointer, and their entries are static
    // modifiers with no dates or flags around them.
    put<int32_t>(province(root, 1), kTriggeredCount, 2);

    // Units: Sweden's army (a siege, a leader) and fleet (a mission that computes its type, a
    // leader whose id has a zero upper half), France's army.
    g_army = unit(root, swe,
                  {double_army_vtable,
                   0x0000000B00000001,
                   "Svea Army",
                   1,
                   double_siege_mission_vtable,
                   {1000, 1000, 800},
                   leader(0x0000000C00000001, "Sten Sture")});
    // The fleet's leader has the id 17, whose upper half is zero, while the army's leader has 0xC
    // there; the fleet still carries a valid pointer to a leader object.
    uint8_t* fleet = unit(root, swe,
                          {double_navy_vtable,
                           0x0000000B00000002,
                           "Baltic Fleet",
                           5,
                           double_computed_mission_vtable,
                           {500, 500},
                           leader(17, "Nameless")});
    counted_list(swe + kUnitList, {g_army, fleet});
    // Has neither mission nor leader, so the paths for both absences are reached with an otherwise
    // ordinary army.
    g_french_army = unit(
        root, fra,
        {double_army_vtable, 0x0000000B00000003, "Armée de Paris", 3, nullptr, {1000}, nullptr});
    counted_list(fra + kUnitList, {g_french_army});
    // Has the province kind in its virtual table but is just 0x40 bytes long, so the kind must be
    // asked before a unit's field is read: the country at 0xD0 would lie past its end.
    g_selectable_province = make_object(0x40, double_province_selectable_vtable);

    // The map's regions.
    const std::string_view region_texts[][2] = {{"scandinavia_region", "Scandinavia"},
                                                {"baltic_region", "Baltic Sea"},
                                                {"north_sea_region", "North Sea"},
                                                {"france_region", "France"}};
    auto** regions = reinterpret_cast<uint8_t**>(make_object(std::size(region_texts) * 8));
    for (size_t i = 0; i < std::size(region_texts); ++i) {
        regions[i] = make_object(0x80);
        put_game_string(regions[i], kRegionKey, region_texts[i][0]);
        put_game_string(regions[i], kRegionName, region_texts[i][1]);
        // The stored index repeats the position in the array, so looking up by index and reading
        // the index from a region agree. double_exploration_regions_body depends on this order
        // too.
        put<int32_t>(regions[i], kRegionIndex, static_cast<int32_t>(i));
    }
    // The size leaves room for exactly the begin and end pointers of the regions at 0x4F0 and
    // 0x4F8.
    uint8_t* map = make_object(0x500);
    put(map, kRegions, regions);
    put(map, kRegions + 8, regions + std::size(region_texts));
    double_map = map;
}

// Call it after make_script_world: before that the three selected objects are null and the nodes
// would hold null pointers.
void furnish_script_session(uint8_t* session) {
    uint8_t* input = make_object(0x40);
    // Mixes kinds and owners on purpose of coverage: Sweden's army, a province between the units,
    // and an army of another country. The list's count ends at 0x3C, inside the input's 0x40
    // bytes.
    counted_list(input + kSelectionList, {g_army, g_selectable_province, g_french_army});
    put(session, kMapInput, input);
}

}  // namespace trevn::standin

// The value of a modifier id in a modifier object: the double's sets hold their values as an
// int32 array by id.
extern "C" void double_modifier_value_body(void* modifiers, int32_t* out, int32_t id) {
    // Reads four bytes at four times the id, so id 2 is 8 bytes in. Neither the id nor the pointer
    // is checked; the id must lie within the array the caller passes.
    std::memcpy(out, static_cast<uint8_t*>(modifiers) + 4 * static_cast<size_t>(id), sizeof *out);
}

// Sweden's army stands at (150, 250) in the client area; a province's selectable lies at
// (250, 250); nothing elsewhere.
extern "C" void* double_selectable_at_point_body(void*, uint64_t point, void*, bool, bool) {
    float xy[2];
    // The point arrives as two floats packed into one 64-bit value, x in the lower half and y in
    // the upper; copying the bytes reads them without converting the integer.
    std::memcpy(xy, &point, sizeof xy);
    // The lower bounds belong to an area and the upper ones do not, so an x of exactly 200 hits
    // the province and not the army.
    if (xy[1] < 200 || xy[1] >= 300) return nullptr;
    if (xy[0] >= 100 && xy[0] < 200) return trevn::standin::g_army;
    if (xy[0] >= 200 && xy[0] < 300) return trevn::standin::g_selectable_province;
    return nullptr;
}

// A fleet may explore the coasts of Scandinavia and France and the Baltic and North seas.
extern "C" void double_exploration_regions_body(void*, void*, void* coast, void* sea) {
    // The numbers are positions in the map's region array: 0 and 3 are Scandinavia and France, 1
    // and 2 the Baltic and North seas. Each call makes two new blocks, which the caller must give
    // back through double_deallocate.
    trevn::standin::large_vector(static_cast<uint64_t*>(coast), {0, 3});
    trevn::standin::large_vector(static_cast<uint64_t*>(sea), {1, 2});
}

// The game's deallocation: only blocks it handed out, with their sizes.
extern "C" void double_deallocate(void* block, uint64_t size) {
    auto& made = trevn::standin::allocations();
    for (auto it = made.begin(); it != made.end(); ++it) {
        // The block must be the original start kept 8 bytes before the data, not the data pointer,
        // and the size must include the extra 0x27, so 0x1027 in total.
        if (it->block == block && it->size == size) {
            // With MEM_RELEASE the size argument has to be 0, which releases the whole
            // reservation.
            VirtualFree(block, 0, MEM_RELEASE);
            // Removing the entry makes a second release of the same block end in the message
            // below. The erase invalidates the iterator, so the function returns straight away.
            made.erase(it);
            return;
        }
    }
    // An unknown block or a wrong size is reported and otherwise left alone; no memory is released
    // and the program goes on.
    std::fprintf(stderr, "the game's allocator was handed a block it did not make\n");
}
