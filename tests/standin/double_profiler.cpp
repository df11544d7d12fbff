/*
 * Plays days of game script over made-up objects: events, decisions, missions and others, each
 * with a virtual table, a name and script blocks at fixed offsets. objects() builds them once, and
 * run_blocks then runs their blocks, first in the callback given to advance_days and, if asked,
 * again on a second thread. Each run enters through an exported assembly function, which jumps to
 * a C++ body; the bodies run nested blocks through the same exported entries, so inner blocks take
 * the same way in as outer ones. Both threads share the one set of objects, and crash_in_effect
 * changes a byte in it.
 */
#include "tests/standin/double_profiler.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/standin/double_game.h"
#include "tests/standin/double_objects.h"
#include "tests/standin/double_world.h"

// The three functions store their arguments in their home space (so a block's address sits on
// the stack while it runs, as in the game) and go on in C++. The virtual tables lie in
// read-only data, slot 0 each class's deleting destructor; church_aspect_db_site loads the
// game's pointer to the church aspect database (+3, instruction end +7).
asm(R"(
    .intel_syntax noprefix

    .section .rdata,"dr"
    .p2align 3
    .globl double_profiler_event_vtable
double_profiler_event_vtable:
    .quad double_profiler_event_delete, double_profiler_owner_unused
    .globl double_profiler_decision_vtable
double_profiler_decision_vtable:
    .quad double_profiler_decision_delete, double_profiler_owner_unused
    .globl double_profiler_on_action_vtable
double_profiler_on_action_vtable:
    .quad double_profiler_on_action_delete, double_profiler_owner_unused
    .globl double_profiler_casus_belli_vtable
double_profiler_casus_belli_vtable:
    .quad double_profiler_casus_belli_delete, double_profiler_owner_unused
    .globl double_profiler_triggered_modifier_vtable
double_profiler_triggered_modifier_vtable:
    .quad double_profiler_triggered_modifier_delete, double_profiler_owner_unused
    .globl double_profiler_province_triggered_modifier_vtable
double_profiler_province_triggered_modifier_vtable:
    .quad double_profiler_province_triggered_modifier_delete, double_profiler_owner_unused
    .globl double_profiler_mission_vtable
double_profiler_mission_vtable:
    .quad double_profiler_mission_delete, double_profiler_owner_unused
    .globl double_profiler_church_aspect_vtable
double_profiler_church_aspect_vtable:
    .quad double_profiler_church_aspect_delete, double_profiler_owner_unused
    .globl double_profiler_scripted_trigger_vtable
double_profiler_scripted_trigger_vtable:
    .quad double_profiler_scripted_trigger_delete, double_profiler_owner_unused

    .data
    .p2align 3
    .globl double_profiler_aspect_db
double_profiler_aspect_db:
    .quad 0

    .text
    .p2align 4
    .globl double_profiler_and_trigger_evaluate
double_profiler_and_trigger_evaluate:
    mov qword ptr [rsp + 0x8], rcx
    mov qword ptr [rsp + 0x10], rdx
    jmp double_profiler_and_body

    .p2align 4
    .globl double_profiler_effect_execute
double_profiler_effect_execute:
    mov qword ptr [rsp + 0x8], rcx
    mov qword ptr [rsp + 0x10], rdx
    jmp double_profiler_effect_body

    .p2align 4
    .globl double_profiler_scripted_trigger_evaluate
double_profiler_scripted_trigger_evaluate:
    mov qword ptr [rsp + 0x8], rcx
    mov qword ptr [rsp + 0x10], rdx
    jmp double_profiler_scripted_body

    # Each class's own deleting destructor.
    .p2align 4
double_profiler_event_delete:
    jmp double_profiler_owner_delete
    .p2align 4
double_profiler_decision_delete:
    jmp double_profiler_owner_delete
    .p2align 4
double_profiler_on_action_delete:
    jmp double_profiler_owner_delete
    .p2align 4
double_profiler_casus_belli_delete:
    jmp double_profiler_owner_delete
    .p2align 4
double_profiler_triggered_modifier_delete:
    jmp double_profiler_owner_delete
    .p2align 4
double_profiler_province_triggered_modifier_delete:
    jmp double_profiler_owner_delete
    .p2align 4
double_profiler_mission_delete:
    jmp double_profiler_owner_delete
    .p2align 4
double_profiler_church_aspect_delete:
    jmp double_profiler_owner_delete
    .p2align 4
double_profiler_scripted_trigger_delete:
    jmp double_profiler_owner_delete

    .p2align 4
    .globl double_profiler_church_aspect_db_site
double_profiler_church_aspect_db_site:
    mov rax, qword ptr [rip + double_profiler_aspect_db]
    ret

    .section .drectve
    .ascii " -export:double_profiler_and_trigger_evaluate -export:double_profiler_effect_execute"
    .ascii " -export:double_profiler_scripted_trigger_evaluate"
    .ascii " -export:double_profiler_church_aspect_db_site -export:double_profiler_event_vtable"
    .ascii " -export:double_profiler_decision_vtable -export:double_profiler_on_action_vtable"
    .ascii " -export:double_profiler_casus_belli_vtable"
    .ascii " -export:double_profiler_triggered_modifier_vtable"
    .ascii " -export:double_profiler_province_triggered_modifier_vtable"
    .ascii " -export:double_profiler_mission_vtable -export:double_profiler_church_aspect_vtable"
    .ascii " -export:double_profiler_scripted_trigger_vtable"
    .att_syntax prefix
    .text
)");

extern "C" {
// Declared as arrays so that the bare name gives the table's address, which is what an object
// stores at offset 0, and not the content of slot 0.
extern const void* const double_profiler_event_vtable[2];
extern const void* const double_profiler_decision_vtable[2];
extern const void* const double_profiler_on_action_vtable[2];
extern const void* const double_profiler_casus_belli_vtable[2];
extern const void* const double_profiler_triggered_modifier_vtable[2];
extern const void* const double_profiler_province_triggered_modifier_vtable[2];
extern const void* const double_profiler_mission_vtable[2];
extern const void* const double_profiler_church_aspect_vtable[2];
extern const void* const double_profiler_scripted_trigger_vtable[2];
// A pointer variable, unlike the tables above: it is null until make_objects stores the database
// in it.
extern void* double_profiler_aspect_db;
}

namespace trevn::standin {
namespace {

// A block: its children (block pointers) at +8 with their count at +20, as an AND block
// keeps them; an effect block may name a limit (an AND block) at +24 and crashes when its
// byte at +32 is set.
constexpr std::size_t kBlockSize = 40;
constexpr std::size_t kChildren = 8;
// Four bytes wide: the count ends at 24, where an effect's limit pointer begins.
constexpr std::size_t kChildCount = 20;
constexpr std::size_t kLimit = 24;
constexpr std::size_t kCrashes = 32;

// Memory from calloc, because double_profiler_owner_delete releases owners with std::free. All
// zeros also makes a valid block: no children, no limit and no crash, so it evaluates to true or,
// as an effect, does nothing.
std::uint8_t* zeroed(std::size_t size) {
    return static_cast<std::uint8_t*>(std::calloc(1, size));
}

// Gives the block at `block` `count` new child blocks (each a plain block).
void add_children(std::uint8_t* block, int count) {
    // The children lie in memory of their own, outside the owner; the block holds only the pointer
    // to their list.
    auto** children = static_cast<std::uint8_t**>(std::calloc(count, sizeof(void*)));
    for (int i = 0; i < count; ++i) children[i] = zeroed(kBlockSize);
    put<std::uint8_t**>(block, kChildren, children);
    put<std::uint32_t>(block, kChildCount, static_cast<std::uint32_t>(count));
}

// A game array (begin, end, capacity end) at `at` of `count` elements of `size` bytes.
std::uint8_t* put_array(std::uint8_t* at, std::size_t count, std::size_t size) {
    // Returns the first element so that the caller can fill it in. Two elements of 240 bytes give
    // an end 480 bytes after begin; the capacity end is the same, so the array is full from the
    // start.
    std::uint8_t* begin = zeroed(count * size);
    put<std::uint8_t*>(at, 0, begin);
    put<std::uint8_t*>(at, 8, begin + count * size);
    put<std::uint8_t*>(at, 16, begin + count * size);
    return begin;
}

// Makes an object that starts with its class's table. The string at name_at takes 32 bytes, which
// must fit in the object and stay clear of its blocks: the event's name at 32 ends at 64, exactly
// where its first block starts.
std::uint8_t* owner(std::size_t size, const void* const* vtable, std::size_t name_at,
                    const char* name) {
    std::uint8_t* object = zeroed(size);
    put<const void*>(object, 0, vtable);
    put_game_string(object, name_at, name);
    return object;
}

// Plain pointers with no destructor behind them, so the objects outlive any use by either thread.
// mean_time points into an array that the event refers to, not to an object with a table.
struct Objects {
    std::uint8_t* event = nullptr;
    std::array<std::uint8_t*, 2> options{};
    std::uint8_t* mean_time = nullptr;  // the first modifier element
    std::uint8_t* decision = nullptr;
    std::uint8_t* on_action = nullptr;
    std::uint8_t* casus_belli = nullptr;
    std::uint8_t* triggered_modifier = nullptr;
    std::uint8_t* province_modifier = nullptr;
    std::uint8_t* mission = nullptr;
    std::uint8_t* aspect = nullptr;
    std::uint8_t* scripted = nullptr;
    std::uint8_t* loose = nullptr;  // a block no owner holds
};

// The offsets here and in run_blocks describe the same layouts and must change together: the
// children added at event + 64, for example, are reached only because run_blocks evaluates event +
// 64.
Objects make_objects() {
    Objects o;
    o.event = owner(2048, double_profiler_event_vtable, 32, "trevn_test.1");
    add_children(o.event + 64, 2);
    // The limit is an empty AND block, which evaluates to true, so the effect goes on to its one
    // child.
    put<std::uint8_t*>(o.event + 384, kLimit, zeroed(kBlockSize));  // an AND block in the effect
    add_children(o.event + 384, 1);
    // An array of pointers, hence elements of 8 bytes; each option is a separate object of 256
    // bytes.
    std::uint8_t* options = put_array(o.event + 1936, 2, 8);
    for (int i = 0; i < 2; ++i) {
        o.options[i] = zeroed(256);
        put<std::uint8_t*>(options, i * 8, o.options[i]);
        // The array's three pointers fill 40 to 64 of the option, clear of the effect at 80 and
        // the trigger at 168 that run_blocks uses.
        put_array(o.options[i] + 16 + 24, 1, 240);
    }
    // The options array at 1936 ends at 1960, where this structure starts; its own array lies 24
    // bytes further in, at 1984.
    o.mean_time = put_array(o.event + 1960 + 24, 2, 240);
    o.decision = owner(1024, double_profiler_decision_vtable, 16, "trevn_test_decision");
    put_array(o.decision + 464 + 24, 1, 240);
    o.on_action = owner(512, double_profiler_on_action_vtable, 24, "on_monthly_pulse");
    o.casus_belli = owner(512, double_profiler_casus_belli_vtable, 24, "cb_trevn_test");
    o.triggered_modifier =
        owner(1024, double_profiler_triggered_modifier_vtable, 344, "trevn_test_modifier");
    o.province_modifier = owner(1024, double_profiler_province_triggered_modifier_vtable, 344,
                                "trevn_test_province_modifier");
    o.mission = owner(1024, double_profiler_mission_vtable, 16, "trevn_test_mission");
    put_array(o.mission + 320 + 24, 1, 240);
    o.aspect = owner(1024, double_profiler_church_aspect_vtable, 16, "trevn_test_aspect");
    add_children(o.aspect + 520, 2);
    std::uint8_t* database = zeroed(64);
    std::uint8_t* aspects = put_array(database + 16, 1, 8);
    put<std::uint8_t*>(aspects, 0, o.aspect);
    // From here on the code at double_profiler_church_aspect_db_site loads this database, whose
    // array at +16 holds the one aspect.
    double_profiler_aspect_db = database;
    o.scripted = owner(256, double_profiler_scripted_trigger_vtable, 104, "trevn_is_rich");
    // This object is itself the AND block: the table fills its first 8 bytes, the children and
    // their count go at 8 and 20, and the name at 104 lies beyond the block's 40 bytes.
    add_children(o.scripted, 1);
    o.loose = zeroed(kBlockSize);
    return o;
}

// Built on the first call and kept, so every day runs blocks at the same addresses.
Objects& objects() {
    static Objects made = make_objects();
    return made;
}

// The scope may be null because the bodies only hand it on to nested blocks and never read through
// it.
bool evaluate(std::uint8_t* block) {
    return double_profiler_and_trigger_evaluate(block, nullptr);
}
void execute(std::uint8_t* block) {
    double_profiler_effect_execute(block, nullptr, 0);
}

// One day's script on one thread: every owner's blocks.
void run_blocks(const Objects& o, bool main_thread) {
    // With the children and the limit counted, and no crash set, the main thread's pass makes 20
    // AND evaluations, 8 effect executions and one scripted trigger call; the second thread's
    // makes 19 and 6 and also one.
    evaluate(o.event + 64);
    // Left out on the second thread, so the crash that crash_in_effect prepares in this block can
    // only happen in the main thread's pass.
    if (main_thread) execute(o.event + 384);
    for (std::uint8_t* option : o.options) {
        evaluate(option + 168);
        execute(option + 80);
    }
    // Two blocks of the first modifier element, at 0 and 112 of its 240 bytes; the second element
    // is not run.
    evaluate(o.mean_time);
    evaluate(o.mean_time + 112);
    evaluate(o.decision + 48);
    evaluate(o.decision + 168);
    execute(o.decision + 408);
    execute(o.on_action + 104);
    evaluate(o.casus_belli + 56);
    evaluate(o.triggered_modifier + 376);
    evaluate(o.province_modifier + 496);
    execute(o.province_modifier + 616);
    evaluate(o.mission + 112);
    execute(o.mission + 232);
    evaluate(o.aspect + 520);
    // Passes through two entries with one address: the scripted trigger's, then the AND block's
    // for the same object, and after that its child.
    double_profiler_scripted_trigger_evaluate(o.scripted, nullptr);
    evaluate(o.loose);
}

// Takes no arguments so that it can be handed to advance_days as the day's work.
void main_thread_blocks() {
    run_blocks(objects(), true);
}

constexpr int kFirstDayFrame = 7;
constexpr int kDays = 400;

// Four steps of preparation, one for each day and one to leave make 5 + kDays. The days take
// frames 7 to 406, right after the date is set in frame 6, and the main menu follows in frame 407.
constexpr auto make_profiler_steps() {
    std::array<ScriptStep, 5 + kDays> steps{};
    steps[0] = {2, "the write folder is set; the game is ready in the main menu", [] {
                    set_write_folder();
                    become_ready();
                    show_front_end(0);
                }};
    steps[1] = {4, "the single-player lobby", [] { show_front_end(3); }};
    steps[2] = {5, "a new game (neither ironman nor multiplayer)", [] { new_game(false, false); }};
    steps[3] = {6, "the campaign begins on 11 November 1444; a day passes every frame",
                [] { set_date(1444, 11, 11); }};
    for (int i = 0; i < kDays; ++i) {
        steps[4 + i] = {kFirstDayFrame + i, "a day of script", [] { profiler_day(true); }};
    }
    steps[4 + kDays] = {kFirstDayFrame + kDays, "back to the main menu", [] { show_front_end(0); }};
    return steps;
}
// Needs to live as long as the program, since kProfilerScript is given only a pointer to the steps
// and their number.
constexpr auto kProfilerSteps = make_profiler_steps();

}  // namespace

const Script kProfilerScript = {"profiler", kProfilerSteps.data(), kProfilerSteps.size()};

// The second pass starts after advance_days has returned and is joined before this function
// returns, so the two passes never overlap. Each call with second_thread set starts a new thread,
// 400 in the whole script.
void profiler_day(bool second_thread) {
    advance_days(1, main_thread_blocks);
    if (!second_thread) return;
    // Fetched before the thread starts, so the objects are never built on the second thread;
    // make_object, which stores the longer names, keeps a shared list without a lock.
    Objects& o = objects();
    std::thread second([&o] { run_blocks(o, false); });
    second.join();
}

// Only sets byte 416 of the event. The crash comes when the main thread next executes the effect
// at 384, and nothing here clears the byte again.
void crash_in_effect() {
    objects().event[384 + kCrashes] = 1;
}

}  // namespace trevn::standin

using trevn::standin::get;

// Has C linkage because the assembly jumps to it by its plain name. The jump leaves the argument
// registers as they were, and the return goes straight to the entry's caller. A block without
// children is true.
extern "C" bool double_profiler_and_body(void* trigger, void* scope) {
    const auto* block = static_cast<const std::uint8_t*>(trigger);
    auto* const* children = get<std::uint8_t* const*>(block, trevn::standin::kChildren);
    const std::uint32_t count = get<std::uint32_t>(block, trevn::standin::kChildCount);
    bool all = true;
    for (std::uint32_t i = 0; children != nullptr && i < count && i < 256; ++i) {
        // The call stands to the left of && on purpose: the other way round, the first false child
        // would keep the later ones from being evaluated.
        all = double_profiler_and_trigger_evaluate(children[i], scope) && all;
    }
    return all;
}

// The order matters: the crash byte is tested before the limit, so a false limit cannot prevent
// the crash, and the limit before the children, so a false one skips them all.
extern "C" void double_profiler_effect_body(void* effect, void* scope, int32_t flags) {
    auto* block = static_cast<std::uint8_t*>(effect);
    if (block[trevn::standin::kCrashes] != 0) {
        trevn::standin::say("crashing in the event's immediate effect");
        *static_cast<volatile int*>(nullptr) = 1;
    }
    if (auto* limit = get<std::uint8_t*>(block, trevn::standin::kLimit); limit != nullptr) {
        if (!double_profiler_and_trigger_evaluate(limit, scope)) return;
    }
    auto* const* children = get<std::uint8_t* const*>(block, trevn::standin::kChildren);
    const std::uint32_t count = get<std::uint32_t>(block, trevn::standin::kChildCount);
    for (std::uint32_t i = 0; children != nullptr && i < count && i < 256; ++i) {
        double_profiler_effect_execute(children[i], scope, flags);
    }
}

// A use of a scripted trigger evaluates the AND block of its own object.
extern "C" bool double_profiler_scripted_body(void* trigger, void* scope) {
    return double_profiler_and_trigger_evaluate(trigger, scope);
}

// The shared end of all the classes' slot 0 functions. Bit 0 of the flags asks for the memory to
// be freed as well; only the object itself goes, while its child blocks and arrays stay allocated.
extern "C" void* double_profiler_owner_delete(void* object, std::uint32_t flags) {
    if ((flags & 1u) != 0) std::free(object);
    return object;
}
// Fills slot 1 of each virtual table, so that the slot holds a valid function address.
extern "C" void double_profiler_owner_unused() {}
