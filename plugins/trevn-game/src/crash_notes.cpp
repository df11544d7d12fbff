/*
 * Builds a plain-text note for a crash record. write_crash_note copies the thread context and the
 * exception record, then province_note judges the faulting address and idea_note the instruction
 * pointer, the call frames or the stack. Both append to one NoteWriter, or add nothing when their
 * evidence is missing. Pointers into the game and the crashed thread are followed through read, so
 * an unreadable address ends or skips a check. offer_crash_notes registers crash_note, which takes
 * its inputs from the plugin.
 */
#include "crash_notes.h"

#include <windows.h>

#include <cstring>

#include "game_memory.h"
#include "game_plugin.h"
#include "trevn/trevn.hpp"
#include "trevn/trevn_control.h"
#include "world_routines.h"

namespace trevn_game {
namespace {

// How many entries before or after the province array a fault may lie and still be blamed on a
// province ID.
constexpr uint64_t kMaxEntriesPast = 65536;
constexpr uint64_t kStackScanBytes = 0x40000;
constexpr uint64_t kPage = 4096;
constexpr uint64_t kIdeaLoopBytes = 20;

// Appends until the capacity; everything past it is dropped silently.
struct NoteWriter {
    char* buffer;
    size_t capacity;
    size_t position = 0;

    void text(const char* s) {
        while (*s != '\0' && position < capacity) buffer[position++] = *s++;
    }
    // Digits come out lowest first and are then copied backwards. The do loop runs at least once,
    // so zero prints as 0x0, and 64 bits need at most 16 digits.
    void hex(uint64_t value) {
        char digits[17];
        int n = 0;
        do {
            digits[n++] = "0123456789ABCDEF"[value & 0xF];
            value >>= 4;
        } while (value != 0);
        text("0x");
        while (n > 0 && position < capacity) buffer[position++] = digits[--n];
    }
    void decimal(int64_t value) {
        if (value < 0) text("-");
        // Negating in unsigned arithmetic keeps the lowest int64_t value defined, whose magnitude
        // does not fit in int64_t.
        uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : value;
        char digits[21];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        while (n > 0 && position < capacity) buffer[position++] = digits[--n];
    }
};

template <class T>
bool read(uint64_t address, T& out) {
    return read_memory(address, &out, sizeof out);
}

// kind and address mean something only when access_violation is set.
struct Fault {
    bool access_violation = false;
    uint64_t kind = 0;  // 1 write, 8 execute, else read
    uint64_t address = 0;
};

void province_note(const ProvinceView& view, const Fault& fault, NoteWriter& out) {
    uint64_t root = 0, begin = 0, end = 0, array = 0;
    // end < begin must be ruled out before the subtraction below, which would wrap to a huge
    // count.
    if (!read(view.root, root) || root == 0 || !read(root + view.provinces, begin) ||
        !read(root + view.provinces_end, end) || end < begin) {
        return;
    }
    // The table holds one pointer per entry: with a shift of 3, a span of 80 bytes gives 10
    // entries, reported as provinces 1 to 9. A count below 2 leaves no province to name.
    const uint64_t entries = (end - begin) >> view.pointer_shift;
    if (entries < 2 || entries > 1000000) return;
    if (!read(root + view.province_array, array) || array == 0 || view.province_size == 0) {
        return;
    }
    const uint64_t size = view.province_size;
    const uint64_t e = fault.address;
    int64_t province = 0;
    uint64_t offset = 0;
    if (e < array) {
        // Rounds up, so that any address in the entry just before the array counts as -1. With
        // size 0x100, array 0x10000 and fault 0xFFF0, k is 0x10F / 0x100 = 1, the province is -1
        // and the offset 0xF0.
        const uint64_t k = (array - e + size - 1) / size;
        if (k > kMaxEntriesPast) return;
        province = -static_cast<int64_t>(k);
        offset = e + k * size - array;
    } else {
        const uint64_t i = (e - array) / size;
        // An index inside the map is no bad province ID, and one too far past the end is more
        // likely an unrelated address; neither gets a note.
        if (i < entries || i >= entries + kMaxEntriesPast) return;
        province = static_cast<int64_t>(i);
        offset = (e - array) % size;
    }
    out.text("The game ");
    out.text(fault.kind == 1 ? "wrote to " : fault.kind == 8 ? "ran code at " : "read ");
    out.hex(e);
    out.text(", where the entry of province ");
    out.decimal(province);
    out.text(" would be (");
    out.hex(offset);
    out.text(" into it), but this map has provinces 1 to ");
    out.decimal(static_cast<int64_t>(entries - 1));
    out.text(
        ".\nThe game does not check the province IDs that script or a save gives it: a "
        "trigger or effect with province ");
    out.decimal(province);
    out.text(" (such as owns = ");
    out.decimal(province);
    out.text(
        ") most likely caused this crash, and the owners of script, if listed, say where "
        "it ran (trevn#426).\n");
}

// Whether a 64-bit word of the stack from sp upwards (at most 256 KiB) equals value.
bool stack_holds(uint64_t sp, uint64_t top, uint64_t value) {
    uint64_t at = sp & ~uint64_t{7};
    // The subtraction is unsigned, so the caller must have checked that top lies above sp.
    const uint64_t limit = top - at > kStackScanBytes ? at + kStackScanBytes : top;
    uint64_t words[kPage / 8];
    while (at < limit) {
        // Each read stops at a page boundary, so an unreadable page costs only its own words. From
        // 0x1F58 the first piece ends at 0x2000 and holds 0xA8 bytes, or 21 words.
        const uint64_t piece_end = std::min((at & ~(kPage - 1)) + kPage, limit);
        const size_t bytes = static_cast<size_t>(piece_end - at) & ~size_t{7};
        if (bytes > 0 && read_memory(at, words, bytes)) {
            for (size_t i = 0; i < bytes / 8; ++i) {
                if (words[i] == value) return true;
            }
        }
        // Advances after a failed read too, which keeps the loop moving past pages that cannot be
        // read.
        at = piece_end;
    }
    return false;
}

void idea_note(const CrashNoteInputs& inputs, uint64_t ip, uint64_t sp, uint64_t top,
               const TrevnCrashContext* crash, NoteWriter& out) {
    const uint64_t a = inputs.idea_return;
    bool maybe_left_over = false;
    // Evidence is tried from strongest to weakest: the instruction pointer in the 20 bytes before
    // the return address, then the recorded call frames, then a raw stack scan.
    if (ip >= a - kIdeaLoopBytes && ip < a) {
        out.text("The crash is in the loop that adds up a country's idea modifiers (eu4.exe+");
    } else if (crash->size >= 56 && crash->frames != nullptr) {
        bool found = false;
        // When frames were recorded their answer is final: a miss ends the note without scanning
        // the stack. At most 64 are looked at.
        const uint64_t count = crash->frame_count < 64 ? crash->frame_count : 64;
        for (uint64_t i = 0; i < count && !found; ++i) {
            uint64_t frame = 0;
            found = read(reinterpret_cast<uint64_t>(crash->frames + i), frame) && frame == a;
        }
        if (!found) return;
        out.text(
            "The crashed call came from the loop that adds up a country's idea modifiers "
            "(eu4.exe+");
    } else {
        // A matching word on the stack may come from a call that has already returned, so the text
        // says it may be left over.
        if (sp == 0 || top <= sp || !stack_holds(sp, top, a)) return;
        maybe_left_over = true;
        out.text(
            "The stack holds a return address of the loop that adds up a country's idea "
            "modifiers (eu4.exe+");
    }
    // Printed relative to the image base, so the number does not depend on where the game was
    // loaded.
    out.hex(a - inputs.image_base);
    out.text(maybe_left_over ? ", CalcTechAndIdeaModifiers), maybe left over from an earlier "
                               "call.\n"
                             : ", CalcTechAndIdeaModifiers).\n");
    out.text(
        "A save with more ideas taken in an idea group than the group has makes that loop "
        "read ideas past the group's end, and the game does not check that count when it "
        "loads a save (active_idea_groups, trevn#426).\n");
}

}  // namespace

size_t write_crash_note(const CrashNoteInputs& inputs, const TrevnCrashContext* crash, char* buffer,
                        size_t capacity) {
    // crash->size tells how much of the record is filled in: 32 bytes are required here, while the
    // exception needs 40 and the frames 56.
    if (crash == nullptr || crash->size < 32 || crash->context == nullptr || buffer == nullptr) {
        return 0;
    }
    CONTEXT context{};
    if (!read(reinterpret_cast<uint64_t>(crash->context), context)) return 0;
    const uint64_t ip = context.Rip;
    const uint64_t sp = context.Rsp;
    const uint64_t top = crash->stack_high;
    Fault fault;
    if (crash->size >= 40 && crash->exception != nullptr) {
        EXCEPTION_RECORD record{};
        if (read(reinterpret_cast<uint64_t>(crash->exception), record) &&
            record.ExceptionCode == kAccessViolation && record.NumberParameters >= 2) {
            // For an access violation, Windows puts the kind of access in the first parameter and
            // the address touched in the second, hence the check for two.
            fault.access_violation = true;
            fault.kind = record.ExceptionInformation[0];
            fault.address = record.ExceptionInformation[1];
        }
    }
    NoteWriter out{buffer, capacity};
    if (fault.access_violation && inputs.provinces.root != 0) {
        province_note(inputs.provinces, fault, out);
    }
    if (inputs.idea_return != 0) idea_note(inputs, ip, sp, top, crash, out);
    // The length written, with no terminating zero added. Both notes share the capacity, so a
    // small buffer cuts the idea note first.
    return out.position;
}

size_t crash_note(void*, const TrevnCrashContext* crash, char* buffer, size_t capacity) {
    // Only what load and the world's registration fixed: the main thread writes nothing else
    // the provider reads.
    const GamePlugin& plugin = game_plugin();
    CrashNoteInputs inputs;
    inputs.provinces = plugin.province_view;
    inputs.idea_return = plugin.layout.idea_loop_return;
    inputs.image_base = plugin.layout.image_base;
    return write_crash_note(inputs, crash, buffer, capacity);
}

void offer_crash_notes() {
    GamePlugin& plugin = game_plugin();
    if (plugin.frame.crash_notes_offered) return;
    // Set before the checks, so an attempt that fails below is not repeated.
    plugin.frame.crash_notes_offered = true;
    if (plugin.province_view.root == 0 && plugin.layout.idea_loop_return == 0) return;
    trevn::Host host{};
    const auto* control = static_cast<const TrevnControlApi*>(host.get_service("trevn.control", 1));
    // A control table smaller than this is treated as lacking set_crash_note, which is then not
    // called.
    if (control == nullptr || control->size < 272) return;
    if (control->set_crash_note(host.handle(), crash_note, nullptr) == TREVN_OK) {
        host.log(TREVN_LOG_INFO,
                 "crash reports name a province ID past the map and an idea count past its "
                 "group (trevn#426)");
    }
}

}  // namespace trevn_game
