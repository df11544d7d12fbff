#include "tests/standin/double_map.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "tests/standin/double_benchmark.h"
#include "tests/standin/double_game.h"
#include "tests/standin/double_log_reader.h"
#include "tests/standin/double_objects.h"
#include "tests/standin/double_paths.h"
#include "tests/standin/double_sites.h"
#include "tests/standin/double_world.h"

extern "C" {
// The game's functions of the map, as its code calls them (the assembly below).
void double_map_map_color(uint8_t* colors, uint32_t kind, int32_t mode);
void* double_map_map_mode_label(void* out, int32_t mode, uint8_t description);
void* double_map_map_mode_sprite(void* out, int32_t mode);
void double_map_add_map_modes(void* panel, const int32_t* modes, int32_t count, uint8_t flag);
void double_map_mapmode_tooltip(void* province, uint8_t flag, const void* other, void* tooltip);
void* double_map_settings_sprite(void* out, int32_t mode);
void double_map_set_current_map_mode(void* session, int32_t mode, uint8_t a, uint8_t b);
void double_map_set_map_mode_dirty(void* session, int32_t mode);
void* double_map_session_of_root();
extern void* double_map_map_global;
extern int32_t double_map_tab_1[14];
extern int32_t double_map_tab_2[13];
extern int32_t double_map_tab_3[16];
extern int32_t double_map_tab_4[11];
}

// The map's places, each exported for the map plugin's symbols.toml as double_map_<symbol>.
// The functions the plugin hooks or calls store their arguments in the caller's home space and
// jump to their bodies in C++; the runs of instructions hold the values the plugin reads at
// the offsets it declares:
//   map_color_count (inside map_color): the map global at +3 (rip-relative, instruction end
//       +7), 0x6F0 at +10, the shift 4 at +31 and the inverse of 737 at +34;
//   set_map_mode_dirty: the session's current map mode, 0x24 (as in the GOG builds), at +11;
//   session_of_root: the root global at +3 (instruction end +7), 0x1E00 at +13;
//   settings_sprite_call: the settings writer's E8 call of map_mode_sprite.
// The tab arrays lie in writable data, as the game's do.
asm(R"(
    .intel_syntax noprefix

    .data
    .p2align 3
    .globl double_map_map_global
double_map_map_global:
    .quad 0
    .p2align 2
    .globl double_map_tab_1
double_map_tab_1:
    .long 1, 3, 74, 11, 19, 2, 64, 12, 31, 32, 36, 33, 69, 79
    .globl double_map_tab_2
double_map_tab_2:
    .long 0, 26, 27, 10, 67, 35, 30, 22, 16, 25, 70, 20, 21
    .globl double_map_tab_3
double_map_tab_3:
    .long 4, 54, 17, 55, 24, 14, 23, 15, 29, 56, 34, 63, 75, 76, 77, 78
    .globl double_map_tab_4
double_map_tab_4:
    .long 5, 6, 7, 8, 9, 52, 61, 53, 18, 62, 28

    .text
    .p2align 4
    .globl double_map_map_color
double_map_map_color:
    mov dword ptr [rsp + 0x18], r8d
    mov dword ptr [rsp + 0x10], edx
    mov qword ptr [rsp + 0x8], rcx
    .globl double_map_map_color_count
double_map_map_color_count:
    mov rax, qword ptr [rip + double_map_map_global]
    mov r9, qword ptr [rax + 0x6F0]
    mov rax, qword ptr [rax + 0x6F8]
    sub rax, r9
    .byte 0x0F, 0x1F, 0x40, 0x00
    sar rax, 4
    mov r9, 0x8A3F37EC8C54C121
    imul r9, rax
    jmp double_map_color_body

    .p2align 4
    .globl double_map_map_mode_label
double_map_map_mode_label:
    mov byte ptr [rsp + 0x18], r8b
    mov dword ptr [rsp + 0x10], edx
    mov qword ptr [rsp + 0x8], rcx
    jmp double_map_mode_label_body

    .p2align 4
    .globl double_map_map_mode_sprite
double_map_map_mode_sprite:
    mov dword ptr [rsp + 0x10], edx
    mov qword ptr [rsp + 0x8], rcx
    jmp double_map_mode_sprite_body

    .p2align 4
    .globl double_map_add_map_modes
double_map_add_map_modes:
    mov byte ptr [rsp + 0x20], r9b
    mov dword ptr [rsp + 0x18], r8d
    mov qword ptr [rsp + 0x10], rdx
    mov qword ptr [rsp + 0x8], rcx
    jmp double_map_add_modes_body

    .p2align 4
    .globl double_map_mapmode_tooltip
double_map_mapmode_tooltip:
    mov qword ptr [rsp + 0x20], r9
    mov qword ptr [rsp + 0x18], r8
    mov byte ptr [rsp + 0x10], dl
    mov qword ptr [rsp + 0x8], rcx
    jmp double_map_tooltip_body

    .p2align 4
    .globl double_map_settings_sprite
    .def double_map_settings_sprite; .scl 2; .type 32; .endef
    .seh_proc double_map_settings_sprite
double_map_settings_sprite:
    sub rsp, 40
    .seh_stackalloc 40
    .seh_endprologue
    .globl double_map_settings_sprite_call
double_map_settings_sprite_call:
    call double_map_map_mode_sprite
    add rsp, 40
    ret
    .seh_endproc

    .p2align 4
    .globl double_map_cstring_from_text
double_map_cstring_from_text:
    mov qword ptr [rsp + 0x10], rdx
    mov qword ptr [rsp + 0x8], rcx
    jmp double_map_cstring_body

    .p2align 4
    .globl double_map_text_append
double_map_text_append:
    mov qword ptr [rsp + 0x18], r8
    mov qword ptr [rsp + 0x10], rdx
    mov qword ptr [rsp + 0x8], rcx
    jmp double_map_append_body

    .p2align 4
    .globl double_map_set_current_map_mode
double_map_set_current_map_mode:
    mov byte ptr [rsp + 0x20], r9b
    mov byte ptr [rsp + 0x18], r8b
    mov dword ptr [rsp + 0x10], edx
    mov qword ptr [rsp + 0x8], rcx
    jmp double_map_set_mode_body

    .p2align 4
    .globl double_map_set_map_mode_dirty
double_map_set_map_mode_dirty:
    mov qword ptr [rsp + 0x8], rcx
    mov dword ptr [rsp + 0x10], edx
    cmp edx, dword ptr [rcx + 0x24]
    jne 1f
    jmp double_map_dirty_body
1:
    ret

    .p2align 4
    .globl double_map_session_of_root
double_map_session_of_root:
    mov rax, qword ptr [rip + double_root]
    mov rcx, rax
    mov rax, qword ptr [rax + 0x1E00]
    ret

    .section .drectve
    .ascii " -export:double_map_map_color -export:double_map_map_color_count"
    .ascii " -export:double_map_map_mode_label -export:double_map_map_mode_sprite"
    .ascii " -export:double_map_add_map_modes -export:double_map_mapmode_tooltip"
    .ascii " -export:double_map_settings_sprite_call"
    .ascii " -export:double_map_tab_1,data -export:double_map_tab_2,data"
    .ascii " -export:double_map_tab_3,data -export:double_map_tab_4,data"
    .ascii " -export:double_map_cstring_from_text -export:double_map_text_append"
    .ascii " -export:double_map_set_current_map_mode -export:double_map_set_map_mode_dirty"
    .ascii " -export:double_map_session_of_root"
    .att_syntax prefix
    .text
)");

namespace trevn::standin {
namespace {

// The session's current map mode, as in the GOG builds (+0x2C would be the network state).
constexpr size_t kMapModeOffset = 0x24;
constexpr size_t kMapProvinceRange = 0x6F0;  // the map's province array: begin, end
constexpr size_t kMapObjectSize = 0x700;
// The root's provinces (double_campaign.cpp): the pointer vector and the array.
constexpr size_t kRootProvinceVector = 0x1C90;
constexpr size_t kRootProvinceArray = 0x1CA8;
constexpr size_t kProvinceEntry = 0x2E10;
constexpr size_t kProvinceOwner = 0x468;
constexpr int32_t kPoliticalMode = 1;
constexpr const char* kNotSelected = "GFX_mapmode_notselected";
constexpr int32_t kQuickBar[] = {1, 3, 2};

const char* const kProvinceNames[] = {"",
                                      "Stockholm",
                                      "Uppsala",
                                      "Paris",
                                      "Orl\xE9"
                                      "ans",
                                      "Baltic Sea"};

// A panel of buttons: what AddMapModes made on it last.
struct ButtonPanel {
    std::vector<int32_t> modes;
};

struct MapDouble {
    uint8_t* session = nullptr;  // the session the map was laid out for
    ButtonPanel tab;
    ButtonPanel quick_bar;
    std::vector<int32_t> printed_tab;
    int32_t painted = -1;  // the mode painted last; -1 for none
    bool dirty = false;
    int32_t hovered = 0;
    std::string printed_tooltip;
    std::string painted_line;  // the last paint as printed
};
MapDouble g_map_double;

// A game string of the double's allocator: inline up to 15 bytes, else in a malloc'd block.
struct MapText {
    union {
        char inline_text[16];
        char* pointer;
    };
    uint64_t length;
    uint64_t capacity;
};
static_assert(sizeof(MapText) == 32, "the game's string layout");

char* map_text_data(MapText* text) {
    return text->capacity > 15 ? text->pointer : text->inline_text;
}

void map_text_set(MapText* text, std::string_view value) {
    std::memset(text, 0, sizeof *text);
    if (value.size() <= 15) {
        text->capacity = 15;
    } else {
        text->pointer = static_cast<char*>(std::malloc(value.size() + 1));
        text->capacity = value.size();
    }
    std::memcpy(map_text_data(text), value.data(), value.size());
    map_text_data(text)[value.size()] = '\0';
    text->length = value.size();
}

// The text, and the block freed.
std::string map_text_take(MapText* text) {
    std::string value(map_text_data(text), text->length);
    if (text->capacity > 15) std::free(text->pointer);
    std::memset(text, 0, sizeof *text);
    return value;
}

// A text as printed: a line feed as \n, other control bytes and bytes from 0x80 as \xNN.
std::string map_printable(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n') {
            out += "\\n";
        } else if (byte < 0x20 || byte >= 0x80) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

template <size_t N>
bool map_tab_holds(const int32_t (&tab)[N], int32_t mode) {
    return std::find(std::begin(tab), std::end(tab), mode) != std::end(tab);
}

bool in_game_tabs(int32_t mode) {
    return map_tab_holds(double_map_tab_1, mode) || map_tab_holds(double_map_tab_2, mode) ||
           map_tab_holds(double_map_tab_3, mode) || map_tab_holds(double_map_tab_4, mode);
}

int32_t campaign_entries(const uint8_t* root) {
    const auto* begin = get<const uint8_t*>(root, kRootProvinceVector);
    const auto* end = get<const uint8_t*>(root, kRootProvinceVector + 8);
    return static_cast<int32_t>((end - begin) / 8);
}

uint8_t* province_entry(int32_t id) {
    return get<uint8_t*>(world().root, kRootProvinceArray) +
           static_cast<size_t>(id) * kProvinceEntry;
}

// The map of a new session: its province array is the campaign's, and the map shows the
// political map mode.
void lay_out_map(uint8_t* session) {
    uint8_t* root = world().root;
    uint8_t* map = make_object(kMapObjectSize);
    uint8_t* array = get<uint8_t*>(root, kRootProvinceArray);
    put(map, kMapProvinceRange, array);
    put(map, kMapProvinceRange + 8,
        array + static_cast<size_t>(campaign_entries(root)) * kProvinceEntry);
    double_map_map_global = map;
    put<int32_t>(session, kMapModeOffset, kPoliticalMode);
    g_map_double = MapDouble{};
    g_map_double.session = session;
}

std::string modes_text(const std::vector<int32_t>& modes) {
    std::string text;
    for (const int32_t mode : modes) text += " " + std::to_string(mode);
    return text;
}

void print_buttons() {
    MapDouble& map = g_map_double;
    if (map.tab.modes == map.printed_tab) return;
    map.printed_tab = map.tab.modes;
    say("map: tab 4 buttons" + modes_text(map.tab.modes));
    for (const int32_t mode : map.tab.modes) {
        if (in_game_tabs(mode)) continue;
        MapText name{}, tooltip{}, sprite{};
        double_map_map_mode_label(&name, mode, 0);
        double_map_map_mode_label(&tooltip, mode, 1);
        double_map_map_mode_sprite(&sprite, mode);
        say("map: button " + std::to_string(mode) + ": '" + map_printable(map_text_take(&name)) +
            "', '" + map_printable(map_text_take(&tooltip)) + "', " +
            map_printable(map_text_take(&sprite)));
    }
}

void paint(uint8_t* session) {
    MapDouble& map = g_map_double;
    const int32_t mode = get<int32_t>(session, kMapModeOffset);
    if (mode == map.painted && !map.dirty) return;
    map.painted = mode;
    map.dirty = false;
    const int32_t entries = campaign_entries(world().root);
    std::vector<uint8_t> buffer(static_cast<size_t>(entries) * 4, 0);
    const int64_t start = timer_now();
    double_map_map_color(buffer.data(), 0, mode);
    add_time(Timed::map_paint, start);
    std::string line = "map: mode " + std::to_string(mode) + " painted";
    for (int32_t id = 1; id < entries; ++id) {
        const uint8_t* bgra = buffer.data() + 4 * id;
        char colour[16];
        std::snprintf(colour, sizeof colour, " #%02X%02X%02X", bgra[2], bgra[1], bgra[0]);
        line += " " + std::to_string(id) + colour;
    }
    say(line);
    map.painted_line = std::move(line);
}

void ask_tooltip() {
    MapDouble& map = g_map_double;
    if (map.hovered <= 0) return;
    MapText text{};
    map_text_set(&text, kProvinceNames[map.hovered]);
    double_map_mapmode_tooltip(province_entry(map.hovered), 0, nullptr, &text);
    const std::string shown = map_text_take(&text);
    if (shown == map.printed_tooltip) return;
    map.printed_tooltip = shown;
    say("map: tooltip '" + map_printable(shown) + "'");
}

uint32_t political_colour(int32_t id) {
    const uint8_t* owner = province_entry(id) + kProvinceOwner;
    if (std::memcmp(owner, "SWE", 3) == 0) return 0x1F5FA8;
    if (std::memcmp(owner, "FRA", 3) == 0) return 0x23369B;
    if (std::memcmp(owner, "NOR", 3) == 0) return 0xA83A3A;
    return 0x5A7DA0;  // no owner: the sea
}

// The player puts the map mode shown on the quick bar, and the game saves its settings: the
// quick bar's buttons, then its modes written but those whose sprite is the empty one.
void save_settings_with_current_mode() {
    std::vector<int32_t> quick_bar(std::begin(kQuickBar), std::end(kQuickBar));
    quick_bar.push_back(get<int32_t>(world().session, kMapModeOffset));
    double_map_add_map_modes(&g_map_double.quick_bar, quick_bar.data(),
                             static_cast<int32_t>(quick_bar.size()), 1);
    say("map: quick bar buttons" + modes_text(g_map_double.quick_bar.modes));
    std::vector<int32_t> saved;
    for (const int32_t mode : quick_bar) {
        MapText sprite{};
        double_map_settings_sprite(&sprite, mode);
        if (map_text_take(&sprite) != kNotSelected) saved.push_back(mode);
    }
    say("map: settings saved with the quick bar" + modes_text(saved));
}

// The log's lines the map's scripts wait for: the loader's check of eu4.exe, and the map
// plugin's read of changed rule files.
constexpr const char* kGameChecked = "eu4.exe SHA-256";
constexpr const char* kFilesChanged = "map mode files changed";

// The loader's log holds the text, one of those above.
bool map_log_holds(const char* text) {
    static LogReader log(loader_log_path(), {kGameChecked, kFilesChanged});
    return log.read() && log.holds(text);
}

const ScriptStep kMapModes[] = {
    {2, "the write folder is set; the game is ready in the main menu",
     [] {
         set_write_folder();
         become_ready();
         show_front_end(0);
     }},
    {3, "the game reads its map data while the main-phase plugins load", load_map_data},
    {4, "the single-player lobby", [] { show_front_end(3); }},
    {5, "a new game (neither ironman nor multiplayer); the map shows the political map mode",
     [] { new_game(false, false); }},
    {6, "the campaign begins on 11 November 1444", [] { set_date(1444, 11, 11); }},
    {8, "the player clicks the first plugin button of tab 4", click_first_plugin_button},
    {9, "the mouse rests on Stockholm", [] { g_map_double.hovered = 1; }},
    {12, "the player puts the map mode shown on the quick bar; the game saves its settings",
     save_settings_with_current_mode},
    {13, "the player picks the political map mode",
     [] { double_map_set_current_map_mode(world().session, kPoliticalMode, 0, 0); }},
    {15, "back to the main menu", [] { show_front_end(0); }},
};

// How long the map-files script waits at most for the plugin's worker (its first reading, its
// reading of the edited file) and for the test's edit.
constexpr ULONGLONG kMapFilesWait = 60000;

// The double tells that it waits ("map-files.waiting" in its folder) and waits at most 60 s
// for "map-files.go" there, so that a test edits a rule file in between.
void wait_for_edit() {
    const std::wstring folder = own_folder() + L"\\";
    HANDLE waiting = CreateFileW((folder + L"map-files.waiting").c_str(), GENERIC_WRITE, 0,
                                 nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (waiting != INVALID_HANDLE_VALUE) CloseHandle(waiting);
    const std::wstring go = folder + L"map-files.go";
    const ULONGLONG deadline = GetTickCount64() + kMapFilesWait;
    while (GetFileAttributesW(go.c_str()) == INVALID_FILE_ATTRIBUTES &&
           GetTickCount64() < deadline) {
        Sleep(10);
    }
    say(GetFileAttributesW(go.c_str()) == INVALID_FILE_ATTRIBUTES ? "map: no edit came"
                                                                   : "map: a rule file was edited");
}

bool has_plugin_button() {
    return g_map_double.tab.modes.size() > std::size(double_map_tab_4);
}

// Map modes of mods' rule files: the game ready once the plugins are loaded (they read the
// files then), a campaign; from frame 9 on, one step a frame (map_files_frame): the first file
// mode's button clicked, a rule file edited while the game waits, then 30 days into the next
// month, and frames until the edit is painted.
const ScriptStep kMapFiles[] = {
    {2, "the write folder is set", set_write_folder},
    {3, "the main-phase plugins load", load_map_data},
    {4, "the game is ready in the main menu",
     [] {
         become_ready();
         show_front_end(0);
     }},
    {5, "the single-player lobby", [] { show_front_end(3); }},
    {6, "a new game (neither ironman nor multiplayer); the map shows the political map mode",
     [] { new_game(false, false); }},
    {7, "the campaign begins on 11 November 1444", [] { set_date(1444, 11, 11); }},
};

// The steps of the map-files script that follow the plugin's worker: each plays in the first
// frame in which what it needs is there, or once it has waited 60 s for it, so that a busy
// machine slows the script down without running ahead of the plugin.
struct MapFilesPlay {
    size_t step = 0;
    ULONGLONG waiting_since = 0;  // 0: the step has not waited yet
    std::string painted_at_edit;  // the map's paint when the rule file was edited
};
MapFilesPlay g_map_files_play;

// True once the step has waited its longest.
bool waited_longest(MapFilesPlay& play) {
    if (play.waiting_since == 0) play.waiting_since = GetTickCount64();
    return GetTickCount64() - play.waiting_since >= kMapFilesWait;
}

void map_files_frame(int frame) {
    MapFilesPlay& play = g_map_files_play;
    if (frame < 9) return;
    const auto step = [&](const char* says) {
        say("frame " + std::to_string(frame) + ": " + says);
    };
    switch (play.step) {
        case 0:
            // The modes get their buttons once the worker's first reading is registered.
            if (!has_plugin_button() && !waited_longest(play)) return;
            step("the player clicks the first plugin button of tab 4");
            click_first_plugin_button();
            break;
        case 1:
            step("the mouse rests on Stockholm");
            g_map_double.hovered = 1;
            break;
        case 2:
            step("the game waits for a rule file to be edited");
            wait_for_edit();
            play.painted_at_edit = g_map_double.painted_line;
            break;
        case 3:
            step("30 days pass into December");
            advance_days(30);
            break;
        case 4:
            // The plugin reads rule files off the main thread: the month asks, a later frame
            // may ask again, and the loader's log tells when they were read.
            if (!map_log_holds(kFilesChanged) && !waited_longest(play)) return;
            step("the plugin has read the edited file");
            break;
        case 5: {
            // A later frame takes the rules read again, and the map is painted anew.
            const bool repainted = g_map_double.painted_line != play.painted_at_edit;
            if (!repainted && !waited_longest(play)) return;
            if (!repainted) say("map: the edit was never painted");
            step("back to the main menu");
            show_front_end(0);
            break;
        }
        default:
            return;
    }
    ++play.step;
    play.waiting_since = 0;
}

}  // namespace

void click_first_plugin_button() {
    const std::vector<int32_t>& buttons = g_map_double.tab.modes;
    if (buttons.size() <= std::size(double_map_tab_4)) {
        say("map: tab 4 has no plugin button");
        return;
    }
    double_map_set_current_map_mode(world().session, buttons[std::size(double_map_tab_4)], 0, 0);
}

// The game reads its map data in the main menu as long as the loader's main phase takes (the
// loader's last line of it is its check of eu4.exe), at most 60 s: a campaign then starts with
// every plugin in place, however busy the machine.
void load_map_data() {
    const ULONGLONG deadline = GetTickCount64() + 60000;
    while (!map_log_holds(kGameChecked) && GetTickCount64() < deadline) Sleep(10);
}

const Script kMapModesScript = {"map-modes", kMapModes, std::size(kMapModes)};
const Script kMapFilesScript = {"map-files", kMapFiles, std::size(kMapFiles), map_files_frame};

void map_frame() {
    uint8_t* session = world().session;
    if (session == nullptr || double_map_session_of_root() != session) return;
    if (g_map_double.session != session) lay_out_map(session);
    double_map_add_map_modes(&g_map_double.tab, double_map_tab_4,
                             static_cast<int32_t>(std::size(double_map_tab_4)), 0);
    print_buttons();
    paint(session);
    ask_tooltip();
}

}  // namespace trevn::standin

using namespace trevn::standin;

// The colours of a map mode, blue, green, red and alpha per province id below `count` (the
// provinces of the map): the political map mode by owner, the others in greys of their own.
extern "C" void double_map_color_body(uint8_t* colors, uint32_t, int32_t mode, uint64_t count) {
    if (colors == nullptr) return;
    for (uint64_t id = 1; id < count; ++id) {
        uint32_t colour = 0;
        if (mode == kPoliticalMode) {
            colour = political_colour(static_cast<int32_t>(id));
        } else {
            colour = 0x111111u *
                     static_cast<uint32_t>((mode * 7 + static_cast<int32_t>(id) * 3) % 15 + 1);
        }
        uint8_t* bgra = colors + 4 * id;
        bgra[0] = static_cast<uint8_t>(colour);
        bgra[1] = static_cast<uint8_t>(colour >> 8);
        bgra[2] = static_cast<uint8_t>(colour >> 16);
        bgra[3] = 0xFF;
    }
}

extern "C" void* double_map_mode_label_body(void* out, int32_t mode, uint8_t description) {
    std::string text = "MAPMODE_" + std::to_string(mode);
    if (description != 0) text += "_DESC";
    map_text_set(static_cast<MapText*>(out), text);
    return out;
}

extern "C" void* double_map_mode_sprite_body(void* out, int32_t mode) {
    map_text_set(static_cast<MapText*>(out), "GFX_mapmode_" + std::to_string(mode));
    return out;
}

// The buttons of a panel: one per mode of the array.
extern "C" void double_map_add_modes_body(void* panel, const int32_t* modes, int32_t count,
                                          uint8_t) {
    auto* buttons = static_cast<ButtonPanel*>(panel);
    buttons->modes.assign(modes, modes + count);
}

// The game's own lines of the province tooltip for its current map mode.
extern "C" void double_map_tooltip_body(void* province, uint8_t, const void*, void* tooltip) {
    uint8_t* session = world().session;
    const int32_t mode = get<int32_t>(session, kMapModeOffset);
    const int32_t id = get<int32_t>(static_cast<const uint8_t*>(province), 0x20);
    const std::string line =
        mode == kPoliticalMode
            ? std::string("\nOwner: ") +
                  std::string(reinterpret_cast<const char*>(province_entry(id) + kProvinceOwner), 3)
            : "\nMap mode " + std::to_string(mode);
    auto* text = static_cast<MapText*>(tooltip);
    const std::string joined = std::string(map_text_data(text), text->length) + line;
    map_text_take(text);
    map_text_set(text, joined);
}

extern "C" void* double_map_cstring_body(void* out, const char* text) {
    map_text_set(static_cast<MapText*>(out), text);
    return out;
}

extern "C" void* double_map_append_body(void* text, const char* data, uint64_t size) {
    auto* string = static_cast<MapText*>(text);
    const std::string joined =
        std::string(map_text_data(string), string->length) + std::string(data, size);
    map_text_take(string);
    map_text_set(string, joined);
    return text;
}

// What the minimap's buttons call: the session shows the mode from the next frame on.
extern "C" void double_map_set_mode_body(void* session, int32_t mode, uint8_t, uint8_t) {
    auto* bytes = static_cast<uint8_t*>(session);
    if (get<int32_t>(bytes, kMapModeOffset) != mode) {
        say("map: current mode " + std::to_string(mode));
    }
    put<int32_t>(bytes, kMapModeOffset, mode);
    g_map_double.dirty = true;
}

// Reached only when the mode is the session's current one: it is painted again next frame.
extern "C" void double_map_dirty_body(void*, int32_t) {
    g_map_double.dirty = true;
}
