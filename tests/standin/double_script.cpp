/*
 * Plays the part of the game's script engine that a script plugin hooks: it parses one built-in
 * event into effect and trigger objects laid out at fixed offsets, and runs them as days pass.
 * parse_script_words sends each option member through the container's read-member slot, where
 * known words become child effects and others are skipped, then makes the triggers. The daily tick
 * moves the date and, for the current session, calls the objects through their vtables. Assembly
 * entry points lead to the C++ bodies, so offsets and slot numbers must agree in both. The event
 * must be parsed before a tick can run it.
 */
#include "tests/standin/double_script.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/standin/double_game.h"
#include "tests/standin/double_logs.h"
#include "tests/standin/double_map.h"
#include "tests/standin/double_objects.h"
#include "tests/standin/double_sites.h"
#include "tests/standin/double_world.h"

extern "C" {
// The game's code of its script engine, as its code calls it (the assembly below).
void double_script_effect_read_member(void* effect, void* reader, int32_t token);
void* double_script_effect_ctor(void* effect);
void double_script_effect_dtor(void* effect);
void double_script_array_append(void* array, void** item);
void* double_script_cstring_from_text(void* string, const char* text);
bool double_script_has_dlc_assign(void* trigger, const void* token);
void* double_script_has_dlc_make(const void* token);
// The slots with behaviour are 0 delete, 4 read member, 9 assign, 13 describe and 15 execute. They
// must match the k...Slot constants below and the call in effect_assign_site, whose byte offset
// 0x48 is 9 * 8.
extern const void* const double_script_effect_vtable[19];
// Slot 6 evaluates and slot 7 assigns. double_script_has_dlc_make calls the latter at byte offset
// 0x38, which is 7 * 8, so moving an entry means changing those instruction bytes too.
extern const void* const double_script_trigger_vtable[16];

// The bodies in C++, and the slots of the classes.
void* double_script_effect_ctor_body(void* effect);
void double_script_effect_dtor_body(void* effect);
void double_script_array_append_body(void* array, void** item);
void* double_script_cstring_body(void* string, const char* text);
// Unlike the other bodies, this one is called and not jumped to: its entry point has the game's
// prologue, and must restore the saved registers and the stack after the body returns.
void double_script_read_member_body(void* effect, void* reader, int32_t token);
void double_script_daily_tick_body(void* game_state);
bool double_script_has_dlc_assign_body(void* trigger, const void* token);
void* double_script_game_alloc(uint64_t size);
void* double_script_effect_delete(void* effect, uint32_t flags);
bool double_script_effect_assign(void* effect, const void* token);
void* double_script_effect_describe(void* effect, void* result, void* scope, void*, void*, void*);
void double_script_effect_execute(void* effect, void* scope, void*, void*);
void* double_script_trigger_delete(void* trigger, uint32_t flags);
bool double_script_has_dlc_evaluate(void* trigger, void* scope, void*, void*);
void double_script_unused_slot();
}

// The script engine's places, each exported for the script plugin's symbols.toml as
// double_script_<symbol>. The functions the plugin hooks or calls store their arguments in the
// caller's home space and jump to their bodies in C++; the runs of instructions hold the
// values the plugin reads at the offsets it declares:
//   effect_read_member: the game's prologue (18 bytes the plugin's symbols.toml names);
//   effect_lhs_site: the left-hand token at reader + 0x30 (+3);
//   effect_assign_site: the child array at +0x10 (+3), the right-hand token at reader + 0x440
//       (+25), the assign slot's byte offset 0x48 (+31);
//   effect_set_token: the token field at +0x28 (+2);
//   effect_vtable_site (the constructor's start): the effect vtable (+3, instruction end +7);
//   scope_province_site: the province id at +0x28 (+8);
//   scope_country_site: the override's valid byte 0x4B (+4), the override 0x44 (+6), the tag
//       0x2C (+14);
//   daily_tick_date_site: the date at +0x1DD0 (+3);
//   has_dlc_make: the trigger's size 0x70 (+1), its vtable (+29, instruction end +33), the DLC
//       bits at +0x68 (+49).
// set_session is the root's, which trevn-game hooks too: the same function under a second
// name. The vtables lie in read-only data, as the game's do.
asm(R"(
    .intel_syntax noprefix

    .section .rdata,"dr"
    .p2align 3
    .globl double_script_effect_vtable
double_script_effect_vtable:
    .quad double_script_effect_delete, double_script_unused_slot, double_script_unused_slot
    .quad double_script_unused_slot, double_script_effect_read_member
    .quad double_script_unused_slot, double_script_unused_slot, double_script_unused_slot
    .quad double_script_unused_slot, double_script_effect_assign
    .quad double_script_unused_slot, double_script_unused_slot, double_script_unused_slot
    .quad double_script_effect_describe, double_script_unused_slot
    .quad double_script_effect_execute
    .quad double_script_unused_slot, double_script_unused_slot, double_script_unused_slot
    .globl double_script_trigger_vtable
double_script_trigger_vtable:
    .quad double_script_trigger_delete, double_script_unused_slot, double_script_unused_slot
    .quad double_script_unused_slot, double_script_unused_slot, double_script_unused_slot
    .quad double_script_has_dlc_evaluate, double_script_has_dlc_assign
    .quad double_script_unused_slot, double_script_unused_slot, double_script_unused_slot
    .quad double_script_unused_slot, double_script_unused_slot, double_script_unused_slot
    .quad double_script_unused_slot, double_script_unused_slot

    .text
    .p2align 4
    .globl double_script_effect_read_member
    .def double_script_effect_read_member; .scl 2; .type 32; .endef
    .seh_proc double_script_effect_read_member
double_script_effect_read_member:
    mov qword ptr [rsp + 0x8], rbx
    mov qword ptr [rsp + 0x10], rsi
    push rbp
    .seh_pushreg rbp
    push rdi
    .seh_pushreg rdi
    push r12
    .seh_pushreg r12
    push r14
    .seh_pushreg r14
    push r15
    .seh_pushreg r15
    sub rsp, 32
    .seh_stackalloc 32
    .seh_endprologue
    call double_script_read_member_body
    add rsp, 32
    pop r15
    pop r14
    pop r12
    pop rdi
    pop rbp
    mov rbx, qword ptr [rsp + 0x8]
    mov rsi, qword ptr [rsp + 0x10]
    ret
    .seh_endproc

    .p2align 4
    .globl double_script_effect_lhs_site
double_script_effect_lhs_site:
    .byte 0x48, 0x8D, 0x5E, 0x30, 0x48, 0x8B, 0xCB
    ret

    .p2align 4
    .globl double_script_effect_assign_site
double_script_effect_assign_site:
    .byte 0x48, 0x8D, 0x4B, 0x10, 0x48, 0x8D, 0x54, 0x24, 0x40
    call double_script_array_append
    .byte 0x48, 0x8B, 0x03, 0x48, 0x8B, 0xCB, 0x66, 0x90
    .byte 0x48, 0x8D, 0x96, 0x40, 0x04, 0x00, 0x00, 0xFF, 0x50, 0x48
    ret

    .p2align 4
    .globl double_script_effect_set_token
double_script_effect_set_token:
    .byte 0x89, 0x51, 0x28, 0xC3

    .p2align 4
    .globl double_script_effect_ctor
    .globl double_script_effect_vtable_site
double_script_effect_ctor:
double_script_effect_vtable_site:
    lea rax, [rip + double_script_effect_vtable]
    mov qword ptr [rcx], rax
    mov dword ptr [rcx + 0x28], -1
    jmp double_script_effect_ctor_body

    .p2align 4
    .globl double_script_effect_dtor
double_script_effect_dtor:
    mov qword ptr [rsp + 0x8], rcx
    jmp double_script_effect_dtor_body

    .p2align 4
    .globl double_script_array_append
double_script_array_append:
    mov qword ptr [rsp + 0x10], rdx
    mov qword ptr [rsp + 0x8], rcx
    jmp double_script_array_append_body

    .p2align 4
    .globl double_script_scope_province_site
double_script_scope_province_site:
    .byte 0x48, 0x89, 0x5C, 0x24, 0x08, 0x48, 0x63, 0x41, 0x28, 0xC3

    .p2align 4
    .globl double_script_scope_country_site
double_script_scope_country_site:
    .byte 0x90, 0x0F, 0xB6, 0x51, 0x4B, 0xB8, 0x44, 0x00, 0x00, 0x00, 0x85, 0xD2, 0x90
    .byte 0xBA, 0x2C, 0x00, 0x00, 0x00, 0x0F, 0x44, 0xC2, 0x48, 0x01, 0xC8, 0xC3

    .p2align 4
    .globl double_script_cstring_from_text
double_script_cstring_from_text:
    mov qword ptr [rsp + 0x10], rdx
    mov qword ptr [rsp + 0x8], rcx
    jmp double_script_cstring_body

    .p2align 4
    .globl double_script_daily_tick
double_script_daily_tick:
    mov qword ptr [rsp + 0x8], rcx
    mov qword ptr [rsp + 0x10], rdx
    jmp double_script_daily_tick_body

    .p2align 4
    .globl double_script_daily_tick_date_site
double_script_daily_tick_date_site:
    .byte 0x48, 0x63, 0x81, 0xD0, 0x1D, 0x00, 0x00, 0xC3

    .p2align 4
    .globl double_script_has_dlc_assign
double_script_has_dlc_assign:
    mov qword ptr [rsp + 0x10], rdx
    mov qword ptr [rsp + 0x8], rcx
    jmp double_script_has_dlc_assign_body

    .p2align 4
    .globl double_script_has_dlc_make
    .def double_script_has_dlc_make; .scl 2; .type 32; .endef
    .seh_proc double_script_has_dlc_make
double_script_has_dlc_make:
    .byte 0xB8, 0x70, 0x00, 0x00, 0x00
    mov qword ptr [rsp + 0x8], rcx
    sub rsp, 0x28
    .seh_stackalloc 0x28
    .seh_endprologue
    .byte 0x48, 0x89, 0xC1
    call double_script_game_alloc
    .byte 0x48, 0x89, 0xC1, 0x90
    lea rax, [rip + double_script_trigger_vtable]
    .byte 0x48, 0x89, 0x01, 0x48, 0x8B, 0x54, 0x24, 0x30, 0x48, 0x89, 0x4C, 0x24, 0x20, 0x90
    .byte 0xC7, 0x41, 0x68, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x50, 0x38
    mov rax, qword ptr [rsp + 0x20]
    add rsp, 0x28
    ret
    .seh_endproc

    .section .drectve
    .ascii " -export:double_script_effect_read_member -export:double_script_effect_lhs_site"
    .ascii " -export:double_script_effect_assign_site -export:double_script_effect_set_token"
    .ascii " -export:double_script_effect_ctor -export:double_script_effect_vtable_site"
    .ascii " -export:double_script_effect_dtor -export:double_script_array_append"
    .ascii " -export:double_script_scope_province_site -export:double_script_scope_country_site"
    .ascii " -export:double_script_cstring_from_text -export:double_script_daily_tick"
    .ascii " -export:double_script_daily_tick_date_site -export:double_script_has_dlc_assign"
    .ascii " -export:double_script_set_session=double_set_session"
    .ascii " -export:double_script_has_dlc_make"
    .att_syntax prefix
    .text
)");

namespace trevn::standin {
namespace {

// The lexer's token: its id, then its text.
constexpr size_t kTokenText = 4;
// 260 bytes: the 4 of the id and 256 of text, the ending zero included.
constexpr size_t kTokenSize = 0x104;
constexpr size_t kReaderLeft = 0x30;
constexpr size_t kReaderRight = 0x440;
// The reader ends with its right-hand token, at 0x440 + 0x104 = 0x544 bytes. Only the two tokens
// are filled here; the bytes between them stay zero.
constexpr size_t kReaderSize = kReaderRight + kTokenSize;
// An effect: its vtable, the child array (begin, end, capacity), its token (the lexer's id of
// its key), and a game effect's amount.
constexpr size_t kEffectChildren = 0x10;
// Follows the child array directly: three pointers of 8 bytes from 0x10 end at 0x28. The
// constructor writes -1 here, so the token is set after it has run.
constexpr size_t kEffectToken = 0x28;
constexpr size_t kEffectAmount = 0x30;
constexpr size_t kEffectSize = 0x38;
// Indexes into the vtables, not byte offsets. The first four are used on effects; evaluate is a
// slot of the trigger's table.
constexpr uint32_t kDeleteSlot = 0;
constexpr uint32_t kReadMemberSlot = 4;
constexpr uint32_t kDescribeSlot = 13;
constexpr uint32_t kExecuteSlot = 15;
constexpr uint32_t kEvaluateSlot = 6;
// A scope: its province, its country tag and the override tag with its valid byte.
constexpr size_t kScopeProvince = 0x28;
constexpr size_t kScopeTag = 0x2C;
constexpr size_t kScopeOverride = 0x44;
// Counted from the start of a tag: the country's valid byte lies at 0x2C + 7 = 0x33, the
// override's at 0x44 + 7 = 0x4B, the byte that scope_country_site reads.
constexpr size_t kTagValid = 7;
constexpr size_t kScopeSize = 0x50;
// The has_dlc trigger's DLC bits.
constexpr size_t kTriggerBits = 0x68;

// The id of every word missing from kWords. The read-member body skips a member by this value
// alone, so no known word may use it.
constexpr int32_t kUnknownWord = 15;
constexpr int32_t kAddTreasury = 40;
constexpr int32_t kAddPrestige = 41;

struct Word {
    const char* text;
    int32_t token;
};
// The words the lexer knows (case as written).
constexpr Word kWords[] = {{"add_treasury", kAddTreasury}, {"add_prestige", kAddPrestige}};
// The game's DLCs, one bit each.
constexpr const char* kDlcs[] = {"Res Publica", "Art of War", "Conquest of Paradise"};

// The built-in event's option and trigger as its file writes them.
constexpr const char* kEventFile = "events/trevn_script_words.txt";
// The line is no part of what the reader is given; it serves only the message in error.log.
struct Member {
    const char* key;
    const char* value;
    int line;
};
// One known word, then three members the double itself does not know: a plain value, the same key
// in capitals, and the opening brace of a block. Key and value together must stay distinct,
// because the line number is found by both.
constexpr Member kOption[] = {
    {"add_treasury", "10", 8},
    {"fixture_script_words_gold", "100", 9},
    {"FIXTURE_SCRIPT_WORDS_GOLD", "5", 10},
    {"fixture_script_words_gold", "{", 11},
};
// None of these is in kDlcs, so with the double's own assign no bit is set and each trigger
// answers no. run_event names the triggers by their index here.
constexpr const char* kHasDlc[] = {"trevn:fixture-script-words", "trevn:trevn-map",
                                   "trevn:nobody"};

// A null option marks an event not yet parsed, for which run_event does nothing.
struct ParsedEvent {
    uint8_t* option = nullptr;  // the option's container effect
    std::vector<void*> triggers;
    uint8_t* scope = nullptr;
};
ParsedEvent g_event;
bool g_log_errors = false;

// Guards the set below. It is not recursive, so it must not be held while a child is made or
// deleted, as both take it again.
std::mutex g_effects_lock;
// The addresses of the effects now alive: the constructor's body adds one and the destructor's
// body removes it. As a local static, the set is made at its first use.
std::set<const void*>& effect_database() {
    static std::set<const void*> effects;
    return effects;
}

// An exact comparison, case included: "add_treasury" gives 40, while "ADD_TREASURY" would give 15.
int32_t lexer_token(const char* text) {
    for (const Word& word : kWords) {
        if (std::strcmp(word.text, text) == 0) return word.token;
    }
    return kUnknownWord;
}

void set_token(uint8_t* token, const char* text) {
    put<int32_t>(token, 0, lexer_token(text));
    // Longer text is cut to 0x104 - 4 - 1 = 255 bytes, which leaves room for the ending zero. When
    // a token is used again, older bytes may remain behind that zero.
    const size_t length = std::min(std::strlen(text), kTokenSize - kTokenText - 1);
    std::memcpy(token + kTokenText, text, length);
    token[kTokenText + length] = '\0';
}

// Reads the vtable pointer from the object's first 8 bytes and takes the function at the index, so
// an object with a vtable of its own gets its own function. Nothing checks the index or the type:
// Fn must match the slot.
template <class Fn>
Fn slot(const void* object, uint32_t index) {
    const auto* vtable = get<const void* const*>(static_cast<const uint8_t*>(object), 0);
    return reinterpret_cast<Fn>(const_cast<void*>(vtable[index]));
}

// Makes a game string printable on one line: a line feed becomes a backslash and n, other control
// bytes and those from 0x80 up become hexadecimal, so byte 0xE9 is shown as \xE9.
std::string text_of_string(const uint8_t* string) {
    const auto length = get<uint64_t>(string, 16);
    // The string has the layout of Microsoft's std::string: length at 16, capacity at 24. Up to a
    // capacity of 15 the text lies in the first 16 bytes; above that they hold a pointer to it.
    const char* text = get<uint64_t>(string, 24) > 15 ? get<const char*>(string, 0)
                                                     : reinterpret_cast<const char*>(string);
    if (text == nullptr) return {};
    std::string out;
    for (uint64_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n') {
            out += "\\n";
        } else if (byte < 0x20 || byte >= 0x80) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

// Returns a copy of the pointers, so a caller's loop is not upset if the array grows or moves
// meanwhile. An array never appended to has a null begin and gives an empty list.
std::vector<void*> children_of(const uint8_t* container) {
    void** begin = get<void**>(container, kEffectChildren);
    void** end = get<void**>(container, kEffectChildren + 8);
    return begin == nullptr ? std::vector<void*>{} : std::vector<void*>(begin, end);
}

// The player's country in its capital.
uint8_t* make_scope() {
    uint8_t* scope = make_object(kScopeSize);
    put<int32_t>(scope, kScopeProvince, 1);
    std::memcpy(scope + kScopeTag, "SWE", 3);
    // The byte at 0x33 puts the tag in force. The override's byte at 0x4B is not set here, so SWE
    // is the country that counts.
    scope[kScopeTag + kTagValid] = 1;
    std::memcpy(scope + kScopeOverride, "FRA", 3);  // an override that is not in force
    return scope;
}

// The day's event: its triggers, then its option's tooltip and effects, as the game shows and
// runs them.
void run_event() {
    ParsedEvent& event = g_event;
    if (event.option == nullptr) return;
    for (size_t i = 0; i < event.triggers.size(); ++i) {
        using Evaluate = bool (*)(void*, void*, void*, void*);
        // Goes through the vtable and not straight to double_script_has_dlc_evaluate, so a
        // replaced slot is honoured.
        const bool yes = slot<Evaluate>(event.triggers[i], kEvaluateSlot)(event.triggers[i],
                                                                         event.scope, nullptr,
                                                                         nullptr);
        say(std::string("script: has_dlc ") + kHasDlc[i] + (yes ? " yes" : " no"));
    }
    for (void* child : children_of(event.option)) {
        using Describe = void* (*)(void*, void*, void*, void*, void*, void*);
        // Raw room for one game string of 32 bytes, which the describe function fills in.
        uint8_t result[32] = {};
        slot<Describe>(child, kDescribeSlot)(child, result, event.scope, nullptr, nullptr,
                                             nullptr);
        say("script: tooltip '" + text_of_string(result) + "'");
    }
    // A loop of its own, so that every tooltip is said before the first effect runs.
    for (void* child : children_of(event.option)) {
        using Execute = void (*)(void*, void*, void*, void*);
        slot<Execute>(child, kExecuteSlot)(child, event.scope, nullptr, nullptr);
    }
}

// Days pass in a plain campaign, after ironman is switched on, and after a save of 31 December
// 1499 is loaded, where one more day crosses into the next year.
const ScriptStep kScriptWords[] = {
    {2, "the write folder is set; the game is ready in the main menu",
     [] {
         set_write_folder();
         become_ready();
         show_front_end(0);
     }},
    {3, "the game reads its data while the main-phase plugins load", load_map_data},
    {4, "the single-player lobby", [] { show_front_end(3); }},
    {5, "a new game (neither ironman nor multiplayer)", [] { new_game(false, false); }},
    {6, "the campaign begins on 11 November 1444", [] { set_date(1444, 11, 11); }},
    {7, "a day passes", [] { advance_days(1); }},
    {8, "ironman goes on", [] { set_ironman(true); }},
    {9, "a day passes", [] { advance_days(1); }},
    {10, "a save (not ironman) loads inside the frame",
     [] { load_save_in_inner_frames(false, 1499, 12, 31); }},
    {11, "a day passes into 1500", [] { advance_days(1); }},
    {12, "back to the main menu", [] { show_front_end(0); }},
};

}  // namespace

const Script kScriptWordsScript = {"script-words", kScriptWords, std::size(kScriptWords)};

// To be called once, before the first day passes: run_event pairs the triggers with kHasDlc by
// index, and a second call would add the triggers again.
void parse_script_words(bool log_errors) {
    g_log_errors = log_errors;
    ParsedEvent& event = g_event;
    event.scope = make_scope();
    event.option = static_cast<uint8_t*>(double_script_game_alloc(kEffectSize));
    double_script_effect_ctor(event.option);
    // One buffer serves all the members, as set_token overwrites the id and text of both sides
    // each time.
    std::vector<uint8_t> reader(kReaderSize, 0);
    for (const Member& member : kOption) {
        set_token(reader.data() + kReaderLeft, member.key);
        set_token(reader.data() + kReaderRight, member.value);
        using ReadMember = void (*)(void*, void*, int32_t);
        // Called through slot 4 with the left-hand token's id, so the member takes the way through
        // the exported entry point that a plugin can hook.
        slot<ReadMember>(event.option, kReadMemberSlot)(
            event.option, reader.data(), get<int32_t>(reader.data() + kReaderLeft, 0));
    }
    uint8_t token[kTokenSize] = {};
    for (const char* name : kHasDlc) {
        set_token(token, name);
        // The maker allocates the trigger and hands it the name through the assign slot, so its
        // bits are settled when it returns.
        event.triggers.push_back(double_script_has_dlc_make(token));
    }
}

}  // namespace trevn::standin

using namespace trevn::standin;

// The zeroed memory matters: the effect's constructor does not clear the child array, and the
// append relies on three null pointers for an empty one. Objects made here are released with
// std::free.
extern "C" void* double_script_game_alloc(uint64_t size) {
    return std::calloc(1, size);
}

// The entry point has already written the vtable and the token -1 and jumps here with the same
// argument; the returned address becomes the constructor's result.
extern "C" void* double_script_effect_ctor_body(void* effect) {
    std::lock_guard hold(g_effects_lock);
    effect_database().insert(effect);
    return effect;
}

extern "C" void double_script_effect_dtor_body(void* effect) {
    {
        // The lock ends with this block. Deleting a child below runs its destructor, which takes
        // the same lock and would otherwise wait for itself.
        std::lock_guard hold(g_effects_lock);
        effect_database().erase(effect);
    }
    auto* bytes = static_cast<uint8_t*>(effect);
    for (void* child : children_of(bytes)) {
        using Delete = void* (*)(void*, uint32_t);
        // The flag 1 also frees the child's memory. Going through slot 0 lets a child with another
        // vtable clean up in its own way.
        slot<Delete>(child, kDeleteSlot)(child, 1);
    }
    std::free(get<void*>(bytes, kEffectChildren));
    // Clears begin, end and capacity, 24 bytes, so the container reads as empty and a second
    // destruction finds no children to delete.
    std::memset(bytes + kEffectChildren, 0, 24);
}

// Takes the address of the pointer to add, not the pointer itself, and stores its value. The array
// then owns the child, as the container's destructor deletes it.
extern "C" void double_script_array_append_body(void* array, void** item) {
    auto* bytes = static_cast<uint8_t*>(array);
    void** begin = get<void**>(bytes, 0);
    void** end = get<void**>(bytes, 8);
    void** capacity = get<void**>(bytes, 16);
    // Also true for a new array, where all three pointers are null. Room goes from 0 to 4, then
    // doubles: the fifth item moves 4 places to 8, or 64 bytes.
    if (end == capacity) {
        const size_t size = static_cast<size_t>(end - begin);
        const size_t room = size == 0 ? 4 : size * 2;
        begin = static_cast<void**>(std::realloc(begin, room * sizeof(void*)));
        if (begin == nullptr) std::abort();
        // realloc may have moved the block, so end and capacity are worked out again from the new
        // begin.
        end = begin + size;
        capacity = begin + room;
    }
    *end++ = *item;
    put(bytes, 0, begin);
    put(bytes, 8, end);
    put(bytes, 16, capacity);
}

extern "C" void* double_script_cstring_body(void* string, const char* text) {
    auto* bytes = static_cast<uint8_t*>(string);
    // The old content is overwritten without being released, so the target must be raw storage or
    // a string that owns no memory.
    std::memset(bytes, 0, 32);
    put_game_string(bytes, 0, text);
    return string;
}

// The game's own reading of an effect member: a word it knows becomes its effect in the
// container's children; any other is skipped with a line in error.log (a block value with all
// it holds).
extern "C" void double_script_read_member_body(void* effect, void* reader, int32_t token) {
    const auto* bytes = static_cast<const uint8_t*>(reader);
    const char* key = reinterpret_cast<const char*>(bytes + kReaderLeft + kTokenText);
    const char* value = reinterpret_cast<const char*>(bytes + kReaderRight + kTokenText);
    if (token == kUnknownWord) {
        // The reader carries no line number, so it is looked up by key and value:
        // "fixture_script_words_gold" with "100" gives 9. A member not in kOption gives 0.
        int line = 0;
        for (const Member& member : kOption) {
            if (std::strcmp(member.key, key) == 0 && std::strcmp(member.value, value) == 0) {
                line = member.line;
            }
        }
        // Only the line in error.log depends on the switch; the skip is said either way.
        if (g_log_errors) {
            log_script_error("C:/build/eu4/src/script/EffectReader.cpp", 213,
                             std::string("Unknown effect type: ") + key + ", near line: " +
                                 std::to_string(line) + " in file: " + kEventFile);
        }
        say(std::string("script: unknown effect ") + key + " skipped");
        return;
    }
    auto* child = static_cast<uint8_t*>(double_script_game_alloc(kEffectSize));
    double_script_effect_ctor(child);
    put<int32_t>(child, kEffectToken, token);
    // atoi turns "10" into 10, and a value that does not begin with a number into 0.
    put<int32_t>(child, kEffectAmount, std::atoi(value));
    void* item = child;
    // Goes through the exported entry point and not the body, with the array's address at effect +
    // 0x10, the same form that effect_assign_site uses.
    double_script_array_append(static_cast<uint8_t*>(effect) + kEffectChildren, &item);
}

extern "C" void double_script_daily_tick_body(void* game_state) {
    auto* root = static_cast<uint8_t*>(game_state);
    // The date counts in hours, so a day adds 24. It moves before the event runs, and also when no
    // session is there.
    put<int32_t>(root, offsets::kDate, get<int32_t>(root, offsets::kDate) + 24);
    uint8_t* session = world().session;
    // The event runs only if this root belongs to the session now in play; a tick on another root
    // changes just its date.
    if (session != nullptr && double_session_of_root(root) == session) run_event();
}

// Sets the bit of the DLC's place in kDlcs: "Art of War" is at 1 and gives the value 2. An unknown
// name sets nothing but still returns true, and bits already set are kept.
extern "C" bool double_script_has_dlc_assign_body(void* trigger, const void* token) {
    const char* name = static_cast<const char*>(token) + kTokenText;
    for (size_t bit = 0; bit < std::size(kDlcs); ++bit) {
        if (std::strcmp(kDlcs[bit], name) == 0) {
            auto* bytes = static_cast<uint8_t*>(trigger);
            put<uint32_t>(bytes, kTriggerBits, get<uint32_t>(bytes, kTriggerBits) | (1u << bit));
        }
    }
    return true;
}

extern "C" bool double_script_has_dlc_evaluate(void* trigger, void*, void*, void*) {
    // The double owns every DLC: a trigger is true when its name set a bit.
    return get<uint32_t>(static_cast<const uint8_t*>(trigger), kTriggerBits) != 0;
}

// Bit 0 of the flags says whether the memory goes too. The address returned is then no longer
// valid to read.
extern "C" void* double_script_trigger_delete(void* trigger, uint32_t flags) {
    if ((flags & 1u) != 0) std::free(trigger);
    return trigger;
}

extern "C" void* double_script_effect_delete(void* effect, uint32_t flags) {
    // Comes before the free, because the destructor still reads the child array inside the object.
    double_script_effect_dtor(effect);
    if ((flags & 1u) != 0) std::free(effect);
    return effect;
}

// Fills slot 9. The double's own reader does not come this way: it writes the amount itself when
// it makes the child.
extern "C" bool double_script_effect_assign(void* effect, const void* token) {
    const char* value = static_cast<const char*>(token) + kTokenText;
    put<int32_t>(static_cast<uint8_t*>(effect), kEffectAmount, std::atoi(value));
    return true;
}

// The game's description of an effect: a line of its own for the effects it knows, an empty
// text for the others.
extern "C" void* double_script_effect_describe(void* effect, void* result, void*, void*, void*,
                                               void*) {
    const auto* bytes = static_cast<const uint8_t*>(effect);
    const int32_t amount = get<int32_t>(bytes, kEffectAmount);
    // For token 40 and amount 10 the line is "Gain 10 ducats" with a line feed at its end, which
    // run_event shows escaped.
    std::string line;
    if (get<int32_t>(bytes, kEffectToken) == kAddTreasury) {
        line = "Gain " + std::to_string(amount) + " ducats\n";
    } else if (get<int32_t>(bytes, kEffectToken) == kAddPrestige) {
        line = "Gain " + std::to_string(amount) + " prestige\n";
    }
    return double_script_cstring_body(result, line.c_str());
}

extern "C" void double_script_effect_execute(void* effect, void*, void*, void*) {
    const auto* bytes = static_cast<const uint8_t*>(effect);
    const int32_t token = get<int32_t>(bytes, kEffectToken);
    const char* key = token == kAddTreasury ? "add_treasury" : token == kAddPrestige ? "add_prestige" : nullptr;
    // Other tokens, such as the container's -1, do nothing. For the two known words the double
    // only says what ran; no treasury or prestige is changed.
    if (key == nullptr) return;
    say(std::string("script: effect ") + key + " " + std::to_string(get<int32_t>(bytes, kEffectAmount)));
}

// Fills the vtable places without behaviour, so that they hold a valid address. It returns no
// value, so a caller must not use a result from such a slot.
extern "C" void double_script_unused_slot() {}
