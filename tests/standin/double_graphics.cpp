// The game double's graphics for the model reload: the graphics object with its table of 3D
// types (mesh types among other types), the game's reload of one mesh type, its string
// assign and free, the console manager with its dispatcher, and, behind the in-game
// session, the graphical map with its province graphics, envoys, trade routes and ambient
// objects and the functions that clear and create them again. The places are in assembly so
// that their bytes and the values inside them stay what trevn-model-reload's symbols.toml
// declares; each is exported as double_<symbol name>. The double prints what it reloads,
// runs and clears.
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "tests/standin/double_game.h"
#include "tests/standin/double_objects.h"
#include "tests/standin/double_paths.h"
#include "tests/standin/double_scripts.h"
#include "tests/standin/double_world.h"

extern "C" {
// The globals the places read: the graphics object and the console manager.
extern void* double_model_graphics;
// Null until load_model_types stores an object here; double_console_manager_get returns whatever
// it holds at the time of the call, null included.
extern void* double_model_console;
// The address alone tells a mesh type from other types, as does the token at +8. Every entry of
// both tables leads to a bare ret, so a virtual call through them comes straight back with its
// registers unchanged.
extern const void* const double_mesh_type_vtable[];
extern const void* const double_model_sprite_vtable[];
}

// {disp32} forces a four-byte displacement even where one byte would do, so each offset sits at a
// fixed place in its instruction. The *_body functions are reached by jmp, not call: argument
// registers and return address pass through untouched, and the C++ body returns directly to the
// caller. The block ends by going back to .text and AT&T syntax, because the compiler's own
// assembly follows it.
asm(R"(
    .intel_syntax noprefix

    .data
    .p2align 3
    .globl double_model_graphics
double_model_graphics:
    .quad 0
    .globl double_model_console
double_model_console:
    .quad 0

    .section .rdata,"dr"
    .p2align 4
    .globl double_mesh_type_vtable
double_mesh_type_vtable:
    .quad double_model_virtual
    .quad double_model_virtual
    .quad double_model_virtual
    .quad double_model_virtual
    .globl double_model_sprite_vtable
double_model_sprite_vtable:
    .quad double_model_virtual
    .quad double_model_virtual

    .text
    .p2align 4
double_model_virtual:
    ret

    # The walk of the 3D-type table: the graphics object, then its bucket count (+0x554) and
    # bucket array (+0x558), as the game's own code reads them.
    .p2align 4
    .globl double_graphics_types
double_graphics_types:
    mov r13, qword ptr [rip + double_model_graphics]
    mov ebx, edi
    mov r15, rdi
    {disp32} mov ecx, dword ptr [r13 + 0x554]
    test ecx, ecx
    je 1f
    {disp32} mov rdx, qword ptr [r13 + 0x558]
1:
    ret

    # The token id of pdxmesh types.
    .p2align 4
    .globl double_mesh_type_id
double_mesh_type_id:
    cmp dword ptr [r8 + 8], 0x180
    sete al
    ret

    .p2align 4
    .globl double_mesh_type_reload
double_mesh_type_reload:
    {disp32} jmp double_mesh_type_reload_body

    .p2align 4
    .globl double_string_assign
double_string_assign:
    {disp32} jmp double_string_assign_body

    .p2align 4
    .globl double_console_dispatch
double_console_dispatch:
    {disp32} jmp double_console_dispatch_body

    .p2align 4
    .globl double_console_manager_get
double_console_manager_get:
    sub rsp, 40
    mov rax, qword ptr [rip + double_model_console]
    add rsp, 40
    ret

    .p2align 4
    .globl double_string_free
double_string_free:
    {disp32} jmp double_string_free_body

    # From the game state to a province's unit slots: the graphics owner (+0x1E00), the
    # application (+0x330), the map (+0x360), the unit slots (+0x1E0) and their number (21).
    .p2align 4
    .globl double_province_units
double_province_units:
    mov rax, qword ptr [rip + double_root]
    test rax, rax
    {disp32} je 2f
    xor edx, edx
    {disp32} mov rax, qword ptr [rax + 0x1E00]
    {disp32} mov rax, qword ptr [rax + 0x330]
    {disp32} mov rax, qword ptr [rax + 0x360]
    {disp32} lea rcx, [rax + 0x1E0]
    mov eax, 21
2:
    ret

    # The map's province graphics (+0x70) and their count (+0x7C).
    .p2align 4
    .globl double_province_graphics
double_province_graphics:
    push rbx
    push rsi
    mov rbx, rcx
    mov rsi, rdx
    xor eax, eax
    xor edx, edx
    xor r8d, r8d
    xor r9d, r9d
    nop
    mov rax, qword ptr [rbx + 0x70]
    pop rsi
    pop rbx
    ret

    .p2align 4
    .globl double_province_graphics_count
double_province_graphics_count:
    movsxd rax, dword ptr [rcx + 0x7C]
    ret

    .p2align 4
    .globl double_province_graphics_clear
double_province_graphics_clear:
    {disp32} jmp double_province_graphics_clear_body

    .p2align 4
    .globl double_create_province_sprites
double_create_province_sprites:
    {disp32} jmp double_create_province_sprites_body

    # A province graphics record's envoy list (+0x2A0).
    .p2align 4
    .globl double_province_envoys
double_province_envoys:
    {disp32} lea rax, [rcx + 0x2A0]
    ret

    # Recreates one envoy: its envoy array lies at +0x38 of the envoy graphics.
    .p2align 4
    .globl double_envoy_recreate
double_envoy_recreate:
    .rept 36
    nop
    .endr
    lea rax, [rcx + 0x38]
    {disp32} jmp double_envoy_recreate_body

    # Recreates one trade goods instance: the goods array lies at +0xA0 of the route.
    .p2align 4
    .globl double_trade_goods_recreate
double_trade_goods_recreate:
    .rept 36
    nop
    .endr
    {disp32} lea rax, [rcx + 0xA0]
    {disp32} jmp double_trade_goods_recreate_body

    # The map's trade routes (+0x4B8) and visible ambient objects (+0x4A0).
    .p2align 4
    .globl double_map_trade_routes
double_map_trade_routes:
    test rcx, rcx
    {disp32} mov rax, qword ptr [rcx + 0x4B8]
    ret

    .p2align 4
    .globl double_map_ambient_objects
double_map_ambient_objects:
    test rcx, rcx
    xor eax, eax
    xor edx, edx
    nop
    nop
    {disp32} mov rax, qword ptr [rcx + 0x4A0]
    ret

    .section .drectve
    .ascii " -export:double_graphics_types -export:double_mesh_type_id"
    .ascii " -export:double_mesh_type_vtable,data -export:double_mesh_type_reload"
    .ascii " -export:double_string_assign -export:double_console_dispatch"
    .ascii " -export:double_console_manager_get -export:double_string_free"
    .ascii " -export:double_province_units -export:double_province_graphics"
    .ascii " -export:double_province_graphics_count -export:double_province_graphics_clear"
    .ascii " -export:double_create_province_sprites -export:double_province_envoys"
    .ascii " -export:double_envoy_recreate -export:double_trade_goods_recreate"
    .ascii " -export:double_map_trade_routes -export:double_map_ambient_objects"
    .text
    .att_syntax prefix
)");

namespace trevn::standin {
namespace {

// The layouts the model reload declares.
constexpr size_t kBucketCount = 0x554;
constexpr size_t kBuckets = 0x558;
// double_mesh_type_id compares the value at this same offset with 0x180, so kTokenId and
// kMeshToken must change together with the assembly.
constexpr size_t kTokenId = 0x8;
constexpr size_t kKey = 0x10;
constexpr size_t kScale = 0x30;
// Holds the square of the cull distance, not the distance: 400 is stored as 160000.
constexpr size_t kCullSq = 0x34;
constexpr size_t kFile = 0xA0;
constexpr uint32_t kMeshToken = 0x180;
// Counted from the session, which the root holds at +0x1E00; double_province_units follows the
// same chain and tests only the root for null.
constexpr size_t kApplication = 0x330;
constexpr size_t kMap = 0x360;
constexpr size_t kProvinces = 0x70;
constexpr size_t kProvinceCount = 0x7C;
// The records lie one after another in a single block, so province n starts at n * 0x1400;
// province 2 is at 0x2800.
constexpr size_t kRecord = 0x1400;
constexpr size_t kUnits = 0x1E0;
// 21 pointers of 8 bytes fill 0x1E0 up to 0x288, which ends before the envoy list at 0x2A0. The
// assembly returns the same 21 as a literal.
constexpr int kUnitSlots = 21;
constexpr size_t kEnvoyList = 0x2A0;
constexpr size_t kEnvoys = 0x38;
constexpr size_t kEnvoyRecord = 200;
// Like the envoy, goods and ambient arrays, this is a pair of pointers: the first element here and
// the end, one past the last element, 8 bytes further on.
constexpr size_t kTradeRoutes = 0x4B8;
constexpr size_t kTradeGoods = 0xA0;
constexpr size_t kGoodsRecord = 144;
constexpr size_t kAmbientObjects = 0x4A0;
// The map: the dummy province 0 and three provinces.
constexpr int32_t kMapProvinces = 4;

// The 3D type whose reload faults, as a broken mesh makes the game fault.
constexpr const char* kFaultingType = "double_faulting_mesh";

// What the faulting reload writes to: nothing is mapped there.
volatile uintptr_t g_fault_address = 0x10;

// Reads the 32-byte string layout of Microsoft's C++ library: characters or a pointer to them at
// 0, size at 16, capacity at 24. The size sets the length, so no terminating null is needed.
std::string game_string(const uint8_t* string) {
    const uint64_t size = get<uint64_t>(string, 16);
    // The capacity decides where the characters are, not the size: up to 15 they lie in the string
    // itself, from 16 on the first 8 bytes are a pointer. A short text in a string that once grew
    // is still read through the pointer.
    const char* chars = get<uint64_t>(string, 24) < 16 ? reinterpret_cast<const char*>(string)
                                                       : get<const char*>(string, 0);
    return std::string(chars, size);
}

// %g drops trailing zeros and keeps six significant digits, so 1.0f prints as "1" and 400.0f as
// "400".
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Takes the plain cull distance and squares it for the field; double_mesh_type_reload_body takes
// the root again when it prints. The last field, the file string at 0xA0, ends at 0xC0, inside the
// 0x100 bytes.
uint8_t* make_type(const void* vtable, uint32_t token, const char* key, const char* file,
                   float scale, float cull_distance) {
    uint8_t* type = make_object(0x100, vtable);
    put<uint32_t>(type, kTokenId, token);
    put_game_string(type, kKey, key);
    put<float>(type, kScale, scale);
    put<float>(type, kCullSq, cull_distance * cull_distance);
    put_game_string(type, kFile, file);
    return type;
}

// The province of a province graphics record, by its place in the map's array.
long province_of(const uint8_t* record) {
    // Each link from session to map may be absent, before a campaign or before draw_map, and the
    // result is then -1 instead of a read through null.
    const uint8_t* session = world().session;
    const uint8_t* application =
        session == nullptr ? nullptr : get<uint8_t*>(session, kApplication);
    const uint8_t* map = application == nullptr ? nullptr : get<uint8_t*>(application, kMap);
    if (map == nullptr) return -1;
    // The byte distance from the array's start divided by the record size: a record at +0x3C00
    // gives 0x3C00 / 0x1400 = 3.
    return static_cast<long>((record - get<uint8_t*>(map, kProvinces)) /
                             static_cast<long>(kRecord));
}

// The game's 3D types: the sample mod's ship as the game loaded it before the mod's files
// changed (other values than its .gfx entry), a mesh type whose reload faults, and a sprite
// type among them, with an empty node.
void load_model_types() {
    uint8_t* graphics = make_object(0x600);
    constexpr uint32_t kBucketsMade = 4;
    auto* heads = reinterpret_cast<uint64_t*>(make_object(8 * kBucketsMade));
    put<uint32_t>(graphics, kBucketCount, kBucketsMade);
    put(graphics, kBuckets, heads);
    // Builds a singly linked chain of 16-byte nodes, the type at 0 and the next node at 8. link
    // always points to the place the next node's address goes, first the bucket head and then the
    // last node's next field, so the types keep the order of the list.
    const auto chain = [](uint64_t& head, std::initializer_list<uint8_t*> types) {
        uint64_t* link = &head;
        for (uint8_t* type : types) {
            uint8_t* node = make_object(16);
            put(node, 0, type);
            *link = reinterpret_cast<uintptr_t>(node);
            link = reinterpret_cast<uint64_t*>(node + 8);
        }
    };
    // The sprite comes first, with token 0x181 and another vtable, so a walk has to go past a type
    // that isn't a mesh to reach the ship in the same bucket.
    chain(heads[0], {make_type(double_model_sprite_vtable, 0x181, "double_flag_sprite",
                               "gfx/flags/flag.dds", 1.0f, 0.0f),
                     make_type(double_mesh_type_vtable, kMeshToken, "sample_ship_mesh",
                               "gfx/models/ships/sample_ship.mesh", 1.0f, 400.0f)});
    // The first node carries a null type but still links to the next one: a walk must skip the
    // null, not stop at it, to find the faulting mesh.
    chain(heads[2], {nullptr, make_type(double_mesh_type_vtable, kMeshToken, kFaultingType,
                                        "gfx/models/ships/double_faulting.mesh", 1.0f, 300.0f)});
    // Published only after the count, the bucket array and the chains are filled in, so whoever
    // reads the pointer finds a complete table.
    double_model_graphics = graphics;
    double_model_console = make_object(0x40);
}

// The graphical map of the session: the dummy province and three provinces with unit
// instances, an envoy graphics object with two envoys, a trade route with goods of types 0
// and 2, and two ambient objects of which one has an entity.
void draw_map(uint8_t* session) {
    // Needs a session that already exists, since the whole map hangs from it.
    uint8_t* application = make_object(0x400);
    uint8_t* map = make_object(0x600);
    put(session, kApplication, application);
    put(application, kMap, map);
    uint8_t* provinces = make_object(kRecord * kMapProvinces);
    put(map, kProvinces, provinces);
    put<int32_t>(map, kProvinceCount, kMapProvinces);
    // One unit object stands in three slots: the first and last of province 1 and the second of
    // province 3. Clearing counts filled slots, not distinct objects, so province 1 reports 2 and
    // province 3 reports 1.
    uint8_t* unit = make_object(0x10);
    put(provinces + kRecord * 1, kUnits, unit);
    put(provinces + kRecord * 1, kUnits + 8 * (kUnitSlots - 1), unit);
    put(provinces + kRecord * 3, kUnits + 8, unit);

    uint8_t* entity = make_object(0x10);
    // Two records of 200 bytes, each with its province at +0x48 and its entity at +0x50. Both have
    // an entity, so only the province tells them apart.
    uint8_t* envoys = make_object(2 * kEnvoyRecord);
    put(envoys, 0x50, entity);  // no province: made again
    put(envoys, kEnvoyRecord + 0x48, provinces + kRecord * 2);
    put(envoys, kEnvoyRecord + 0x50, entity);  // a province without a valid owner: left
    uint8_t* envoy_graphics = make_object(0x50);
    put(envoy_graphics, kEnvoys, envoys);
    put(envoy_graphics, kEnvoys + 8, envoys + 2 * kEnvoyRecord);
    // A list of one 24-byte element with the envoy graphics pointer at +8; the end pointer is
    // therefore list + 24.
    uint8_t* list = make_object(24);
    put(list, 8, envoy_graphics);
    put(provinces + kRecord * 2, kEnvoyList, list);
    put(provinces + kRecord * 2, kEnvoyList + 8, list + 24);

    // Two records of 144 bytes with the goods type at +0x10 and the entity at +0x78. Types 0 and 2
    // at indexes 0 and 1 make a mix-up of type and index visible.
    uint8_t* goods = make_object(2 * kGoodsRecord);
    put<uint32_t>(goods, 0x10, 0);
    put(goods, 0x78, entity);
    put<uint32_t>(goods, kGoodsRecord + 0x10, 2);
    put(goods, kGoodsRecord + 0x78, entity);
    uint8_t* route = make_object(0x100);
    put(route, kTradeGoods, goods);
    put(route, kTradeGoods + 8, goods + 2 * kGoodsRecord);
    uint8_t* routes = make_object(8);
    put(routes, 0, route);
    put(map, kTradeRoutes, routes);
    put(map, kTradeRoutes + 8, routes + 8);

    // The ambient array holds pointers, unlike the envoy and goods arrays, which hold the records
    // themselves. The tree has its entity at +8; the rock is given none.
    uint8_t* tree = make_object(0x20);
    put(tree, 8, entity);
    uint8_t* rock = make_object(0x20);
    uint8_t* ambient = make_object(16);
    put(ambient, 0, tree);
    put(ambient, 8, rock);
    put(map, kAmbientObjects, ambient);
    put(map, kAmbientObjects + 8, ambient + 16);
}

// The write folder is set before the game becomes ready, so PHYSFS_getWriteDir can answer from
// then on unless --no-write-folder is given. The types are loaded last, yet within the same step
// of frame 2.
void ready_with_models() {
    set_write_folder();
    become_ready();
    show_front_end(0);
    load_model_types();
}

// frame_body plays a step when its number equals the current frame, so frame 3 passes without a
// step between the menu and the new game.
const ScriptStep kModelReload[] = {
    {2, "the write folder is set; the game is ready in the main menu; its 3D types are loaded",
     ready_with_models},
    // A player starts a campaign long after the loader has loaded every plugin; a busy
    // machine must not make the double faster than that.
    {4, "a new game (neither ironman nor multiplayer) once the loader is done; its map is drawn",
     [] {
         wait_for_loader();
         new_game(false, false);
         // The session is read only after new_game, so that the map is attached to the new
         // campaign's session.
         draw_map(world().session);
     }},
    {5, "the campaign begins on 11 November 1444", [] { set_date(1444, 11, 11); }},
};

// The same frames, types and map as kModelReload; only the first flag of new_game differs, so a
// different outcome comes from ironman alone.
const ScriptStep kModelReloadIronman[] = {
    {2, "the write folder is set; the game is ready in the main menu; its 3D types are loaded",
     ready_with_models},
    {4, "a new game (ironman) once the loader is done; its map is drawn",
     [] {
         wait_for_loader();
         new_game(true, false);
         draw_map(world().session);
     }},
    {5, "the campaign begins on 11 November 1444", [] { set_date(1444, 11, 11); }},
};

}  // namespace

// std::size ties the count that frame_body loops over to the array, so an added step is played
// without another change.
const Script kModelReloadScript = {"model-reload", kModelReload, std::size(kModelReload)};
const Script kModelReloadIronmanScript = {"model-reload-ironman", kModelReloadIronman,
                                          std::size(kModelReloadIronman)};

}  // namespace trevn::standin

using namespace trevn::standin;

// Prints the fields as they stand at the call, so values a caller wants reloaded must be written
// first. The ship as loaded gives "scale 1, cull distance 400".
extern "C" void double_mesh_type_reload_body(uint8_t* type) {
    const std::string key = game_string(type + kKey);
    say("mesh type " + key + " reloads " + game_string(type + kFile) + " (scale " +
        number(get<float>(type, kScale)) + ", cull distance " +
        number(std::sqrt(get<float>(type, kCullSq))) + ")");
    // The line above is already out when this faults, since say writes with WriteFile and buffers
    // nothing. The volatile access keeps the compiler from dropping the write.
    if (key == kFaultingType) *reinterpret_cast<volatile int*>(g_fault_address) = 1;
}

// Copies exactly count characters, so chars needs no terminating null, and returns the string
// itself as an assign does.
extern "C" void* double_string_assign_body(uint8_t* text, const char* chars, uint64_t count) {
    put_game_string(text, 0, std::string_view(chars, count));
    return text;
}

// The result is built in memory the caller provides and its address is returned, the Windows x64
// way for a member function that returns a struct: success at 0, the answer string at 8.
extern "C" void* double_console_dispatch_body(void*, uint8_t* result, uint8_t* const* tokens) {
    std::string line;
    std::vector<std::string> words;
    // tokens is a begin and end pair over 32-byte strings. An empty range leaves the line empty
    // and the answer "Unknown command".
    for (const uint8_t* token = tokens[0]; token != tokens[1]; token += 32) {
        words.push_back(game_string(token));
        line += (line.empty() ? "" : " ") + words.back();
    }
    say("console: " + line);
    std::string answer = "Unknown command";
    bool success = false;
    // The word count is tested before the words are indexed. Any texture name is accepted;
    // "reload" takes just the three names below, and "reload" alone stays unknown.
    if (words.size() == 2 && words[0] == "reloadtexture") {
        answer = "Reloaded texture " + words[1];
        success = true;
    } else if (words.size() == 2 && words[0] == "reload" &&
               (words[1] == "anim" || words[1] == "particle" || words[1] == "assets")) {
        answer = words[1] == "anim"       ? "Animations reloaded"
                 : words[1] == "particle" ? "Particles reloaded"
                                          : "Assets reloaded";
        success = true;
    }
    // Written on failure too, so the caller never reads what its memory held before.
    result[0] = success ? 1 : 0;
    put_game_string(result, 8, answer);
    return result;
}

extern "C" void double_string_free_body(uint8_t* text) {
    // The double's blocks live until the process ends; the string is only emptied.
    put<uint64_t>(text, 16, 0);
    // Capacity 15 marks the text as held in the string itself, so a later game_string no longer
    // follows the old pointer.
    put<uint64_t>(text, 24, 15);
}

extern "C" void double_province_graphics_clear_body(uint8_t* record) {
    int units = 0;
    for (int slot = 0; slot < kUnitSlots; ++slot) {
        // Counted before the slot is emptied; clearing the same record again reports 0 unit
        // instances.
        if (get<void*>(record, kUnits + 8 * slot) != nullptr) ++units;
        put<void*>(record, kUnits + 8 * slot, nullptr);
    }
    say("province graphics " + std::to_string(province_of(record)) + " cleared (" +
        std::to_string(units) + " unit instances)");
}

extern "C" void double_create_province_sprites_body(uint8_t* record, void*, void*,
                                                    bool remove_only) {
    // Without remove_only the call prints nothing, and in neither case are the unit slots touched.
    if (remove_only) {
        say("province graphics " + std::to_string(province_of(record)) +
            ": city and port instances removed");
    }
}

// The stub jumps here with rcx and edx unchanged, so index is the caller's own; the address the
// stub put in rax is not used.
extern "C" void double_envoy_recreate_body(void*, uint32_t index) {
    say("envoy " + std::to_string(index) + " created again");
}

// Prints the index passed in, not the goods type stored at +0x10 of a record: in draw_map's route,
// index 1 is type 2.
extern "C" void double_trade_goods_recreate_body(void*, uint32_t index) {
    say("trade goods " + std::to_string(index) + " created again");
}
