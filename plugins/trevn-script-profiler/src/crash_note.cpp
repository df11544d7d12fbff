/*
 * Turns the raw words of a stopped thread's stack into a short text naming the script owners they
 * point to. A first walk matches each word against the known class addresses, as an owner object
 * or as a block inside one; a second walk looks for the options of the events found, and the text
 * is written last from the collected list. Both walks share one deadline and one static chunk
 * buffer, so two notes must not run at once. The class addresses have to be stored beforehand:
 * while they are zero, no owner matches.
 */
#include "crash_note.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace script_profiler {
namespace {

// User-mode addresses of 64-bit Windows without the lowest 64 KiB, so small integers on the stack
// drop out before any read.
constexpr std::uint64_t kLowest = 0x10000;
constexpr std::uint64_t kHighest = 0x7FFFFFFFFFFF;
constexpr std::uint64_t kMaxScan = 262144;
constexpr std::uint64_t kChunk = 4096;
constexpr ULONGLONG kDeadlineMs = 2000;
constexpr int kMaxOwners = 8;
constexpr int kMaxRoles = 4;
// A row of g_options holds 256 pointers, 2048 bytes. scan_event_options checks lengths against
// layout::kMaxOptionBytes alone, so that limit must not grow past a row.
constexpr int kMaxOptions = 256;
constexpr std::size_t kMaxNoteName = 95;
constexpr std::size_t kContextMinimum = 32;

OwnerClasses g_classes{};
std::uint64_t g_image_base = 0;
std::uint64_t g_image_end = 0;

// Static buffers: the note allocates nothing. The loader asks one provider at a time.
std::uint64_t g_chunk[kChunk / 8];
// Row i belongs to owners.items[i], so the owners must keep their order from the reading of the
// options to the end of the second walk.
std::uint64_t g_options[kMaxOwners][kMaxOptions];
std::uint32_t g_option_counts[kMaxOwners];

// Succeeds only when every byte arrived; after false, the contents of the output must not be used.
// Only the start address is held to the range, the rest is left to ReadProcessMemory.
bool read_process_memory(std::uint64_t address, void* out, std::size_t size) {
    if (address < kLowest || address > kHighest) return false;
    SIZE_T got = 0;
    return ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(address), out, size,
                             &got) &&
           got == size;
}

// A cheap filter before a read is spent: 0x20008 passes, 0x20004 fails on alignment and 0x8 is too
// low.
bool plausible(std::uint64_t value) {
    return value % 8 == 0 && value >= kLowest && value <= kHighest;
}

// Name offsets of the kinds when the object itself is found on the stack.
std::uint32_t object_name_offset(OwnerKind kind) {
    // These offsets must agree with the name offsets in block_roles: an object can be found either
    // way, and the first find decides which offset is kept.
    switch (kind) {
        case OwnerKind::event:
            return 32;
        case OwnerKind::on_action:
        case OwnerKind::casus_belli:
            return 24;
        case OwnerKind::triggered_modifier:
        case OwnerKind::province_triggered_modifier:
            return 344;
        case OwnerKind::scripted_trigger:
            return 104;
        default:
            return 16;
    }
}

// Read with the same index as g_classes, so the order must follow the class constants that index
// it.
constexpr OwnerKind kClassKinds[kOwnerClassCount] = {
    OwnerKind::event,       OwnerKind::decision,           OwnerKind::on_action,
    OwnerKind::casus_belli, OwnerKind::triggered_modifier, OwnerKind::province_triggered_modifier,
    OwnerKind::mission,     OwnerKind::church_aspect,      OwnerKind::scripted_trigger};

// Roles are kept as pointers and not copied, so their text must outlive the note. The option
// number counts from 1; 0 means that none was found.
struct StackOwner {
    OwnerKind kind;
    std::uint64_t object;
    const char* roles[kMaxRoles];
    int role_count;
    std::uint32_t name_offset;
    std::uint32_t option;
    const char* option_role;

    void add_role(const char* role) {
        if (role == nullptr || role[0] == '\0' || role_count >= kMaxRoles) return;
        for (int i = 0; i < role_count; ++i) {
            if (std::strcmp(roles[i], role) == 0) return;
        }
        roles[role_count++] = role;
    }
};

struct StackOwners {
    StackOwner items[kMaxOwners];
    int count = 0;

    bool full() const { return count >= kMaxOwners; }
    // Owners are keyed by object address: an event met through its trigger block and later through
    // its immediate block stays one entry with two roles. Entries keep the order of their first
    // find, which puts the innermost first.
    void add(OwnerKind kind, std::uint64_t object, std::uint32_t name_offset, const char* role) {
        for (int i = 0; i < count; ++i) {
            if (items[i].object == object) {
                items[i].add_role(role);
                return;
            }
        }
        if (full()) return;
        StackOwner& owner = items[count++];
        owner = StackOwner{kind, object, {}, 0, name_offset, 0, ""};
        owner.add_role(role);
    }
};

// The end may be cut short by the scan limit, while stack_high stays the real top, so that
// pointers into the unscanned part still count as stack pointers.
struct Scan {
    std::uint64_t start;
    std::uint64_t end;
    std::uint64_t stack_high;
    ULONGLONG deadline;
    bool stopped;
};

// Walks the range in chunks ending at 4 KiB boundaries; `visit` answers false to end the walk.
template <class Visit>
void walk_stack(Scan& scan, Visit&& visit) {
    std::uint64_t at = scan.start;
    while (at < scan.end) {
        if (scan.stopped) return;
        // The clock is read once per chunk. The flag is never reset, so it also keeps the option
        // scan from starting.
        if (GetTickCount64() > scan.deadline) {
            scan.stopped = true;
            return;
        }
        // From 0x12340 the first chunk ends at 0x13000 and holds 3264 bytes, 408 words. As chunks
        // keep to page boundaries, an unreadable page costs only its own words.
        std::uint64_t chunk_end = (at / kChunk + 1) * kChunk;
        if (chunk_end > scan.end) chunk_end = scan.end;
        const std::uint64_t size = chunk_end - at;
        if (read_process_memory(at, g_chunk, size)) {
            for (std::uint64_t i = 0; i < size / 8; ++i) {
                if (!visit(g_chunk[i])) return;
            }
        }
        at = chunk_end;
    }
}

void scan_owner_objects(Scan& scan, StackOwners& owners) {
    walk_stack(scan, [&](std::uint64_t v) {
        if (!plausible(v)) return true;
        // Pointers into the game image, such as return addresses, and into the stack itself are
        // dropped before a read is spent on them.
        if (v >= g_image_base && v < g_image_end) return true;
        if (v >= scan.start && v < scan.stack_high) return true;
        std::uint64_t head = 0;
        if (!read_process_memory(v, &head, 8)) return true;
        for (std::size_t c = 0; c < kOwnerClassCount; ++c) {
            if (g_classes[c] != 0 && head == g_classes[c]) {
                owners.add(kClassKinds[c], v, object_name_offset(kClassKinds[c]), "");
            }
        }
        for (const BlockRole& row : block_roles) {
            const std::uint64_t class_address = g_classes[row.owner_class];
            // Offset 0 is the object itself, which the loop above has tested; a word smaller than
            // the offset would wrap in the subtraction.
            if (class_address == 0 || row.block_offset == 0 || v < row.block_offset) continue;
            // An event's trigger lies at offset 64, so the word 0x5000040 gives the object
            // 0x5000000, whose first eight bytes must then be the event class address.
            const std::uint64_t object = v - row.block_offset;
            std::uint64_t word = 0;
            if (!plausible(object) || !read_process_memory(object, &word, 8)) continue;
            if (word == class_address) owners.add(row.kind, object, row.name_offset, row.role);
        }
        return !owners.full();
    });
}

void scan_event_options(Scan& scan, StackOwners& owners) {
    bool any = false;
    for (int i = 0; i < owners.count; ++i) {
        g_option_counts[i] = 0;
        if (owners.items[i].kind != OwnerKind::event) continue;
        std::uint64_t array[3];
        if (!read_process_memory(owners.items[i].object + layout::kEventOptions, array,
                                 sizeof array)) {
            continue;
        }
        // Begin and end come from game memory; with end below begin the length would wrap. An
        // event that fails one of these checks keeps a count of 0 and is still listed, without an
        // option.
        if (array[1] < array[0]) continue;
        const std::uint64_t length = array[1] - array[0];
        if (length % 8 != 0 || length < 8 || length > layout::kMaxOptionBytes) continue;
        if (!read_process_memory(array[0], g_options[i], length)) continue;
        g_option_counts[i] = static_cast<std::uint32_t>(length / 8);
        any = true;
    }
    if (!any) return;
    walk_stack(scan, [&](std::uint64_t c) {
        if (!plausible(c)) return true;
        bool waiting = false;
        for (int i = 0; i < owners.count; ++i) {
            StackOwner& owner = owners.items[i];
            // The first match is kept, so an event shows the option nearest the stack pointer.
            if (g_option_counts[i] == 0 || owner.option != 0) continue;
            for (std::uint32_t n = 0; n < g_option_counts[i]; ++n) {
                const std::uint64_t option = g_options[i][n];
                // Null means no match, while the empty role means a pointer to the option itself,
                // which is a match without a role to print.
                const char* role = c == option + layout::kOptionEffect    ? "effect"
                                   : c == option + layout::kOptionTrigger ? "trigger"
                                   : c == option                          ? ""
                                                                          : nullptr;
                if (role == nullptr) continue;
                owner.option = n + 1;
                owner.option_role = role;
                break;
            }
            if (owner.option == 0) waiting = true;
        }
        // The walk goes on only while some event with readable options has none matched.
        return waiting;
    });
}

// Appends without ever passing the capacity.
struct NoteText {
    char* buffer;
    std::size_t capacity;
    std::size_t size = 0;

    // A piece that does not fit is cut: with 8 of 10 bytes used, a five-byte piece adds its first
    // 2 and later ones add nothing.
    void put(const char* text, std::size_t length) {
        const std::size_t room = capacity - size;
        const std::size_t n = length < room ? length : room;
        std::memcpy(buffer + size, text, n);
        size += n;
    }
    void put(const char* text) { put(text, std::strlen(text)); }
};

// The name of an owner into `out` (at most 95 bytes, control bytes as blanks): its length.
std::size_t read_note_name(std::uint64_t object, std::uint32_t name_offset, char* out) {
    // The layout of the Microsoft library's std::string: 16 bytes of text or a pointer to it, then
    // size and capacity.
    struct {
        unsigned char text[16];
        std::uint64_t size;
        std::uint64_t capacity;
    } record;
    if (!read_process_memory(object + name_offset, &record, sizeof record)) return 0;
    if (record.size < 1 || record.size > 256 || record.capacity < record.size) return 0;
    const std::size_t n = record.size < kMaxNoteName ? record.size : kMaxNoteName;
    // A capacity below 16 means the text lies in the record itself; otherwise the first eight
    // bytes point to it.
    if (record.capacity < 16) {
        std::memcpy(out, record.text, n);
    } else {
        std::uint64_t pointer = 0;
        std::memcpy(&pointer, record.text, sizeof pointer);
        if (!read_process_memory(pointer, out, n)) return 0;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (static_cast<unsigned char>(out[i]) < 32) out[i] = ' ';
    }
    return n;
}

std::size_t owner_name(const StackOwner& owner, char* out) {
    std::size_t n = read_note_name(owner.object, owner.name_offset, out);
    // A scripted trigger without a readable name of its own takes the one of the object its second
    // field points to, as scripted_trigger_name does, but without allocating.
    if (n == 0 && owner.kind == OwnerKind::scripted_trigger) {
        std::uint64_t source = 0;
        if (read_process_memory(owner.object + layout::kScriptedTriggerSecondName, &source, 8) &&
            source != 0) {
            n = read_note_name(source, 16, out);
        }
    }
    return n;
}

// An entry reads like "event a.1: trigger, immediate; option 2 effect", or "event a.1: option 2"
// when only the option's own address was found.
void write_note(const StackOwners& owners, bool stopped, NoteText& text) {
    text.put(
        "Owners of script found on the crashed thread's stack, innermost first (a scan of the "
        "stack: an entry may be left from an earlier call):\n");
    if (stopped) text.put("(the scan stopped after 2 s; what it found by then)\n");
    if (owners.count == 0) {
        text.put("none found\n");
        return;
    }
    for (int i = 0; i < owners.count; ++i) {
        const StackOwner& owner = owners.items[i];
        const std::string_view word = owner_kind_word(owner.kind);
        text.put(word.data(), word.size());
        text.put(" ");
        char name[kMaxNoteName];
        const std::size_t length = owner_name(owner, name);
        if (length == 0) {
            text.put("(no name)");
        } else {
            text.put(name, length);
        }
        for (int r = 0; r < owner.role_count; ++r) {
            text.put(r == 0 ? ": " : ", ");
            text.put(owner.roles[r]);
        }
        if (owner.option >= 1) {
            text.put(owner.role_count > 0 ? "; option " : ": option ");
            char number[16];
            const int n = std::snprintf(number, sizeof number, "%u", owner.option);
            text.put(number, n > 0 ? static_cast<std::size_t>(n) : 0);
            if (owner.option_role[0] != '\0') {
                text.put(" ");
                text.put(owner.option_role);
            }
        }
        text.put("\n");
    }
}

}  // namespace

// Plain stores without a lock, so this has to be finished before a note can be asked for.
void set_crash_note_facts(const OwnerClasses& classes, std::uint64_t image_base,
                          std::uint64_t image_end) {
    g_classes = classes;
    g_image_base = image_base;
    g_image_end = image_end;
}

std::size_t stack_note(std::uint64_t stack_pointer, std::uint64_t stack_high, char* buffer,
                       std::size_t capacity, std::uint64_t deadline) {
    if (buffer == nullptr || capacity == 0) return 0;
    Scan scan{};
    // Rounded down so that the walk reads whole aligned words: 0x1000D becomes 0x10008.
    scan.start = stack_pointer & ~std::uint64_t{7};
    scan.stack_high = stack_high;
    scan.end = scan.start;
    if (scan.start != 0 && stack_high > scan.start) {
        // Comparing the distance and not the sum avoids an overflow. An empty or reversed range
        // leaves end at start, and the note then says that none was found.
        scan.end = stack_high - scan.start < kMaxScan ? stack_high : scan.start + kMaxScan;
    }
    scan.deadline = deadline != 0 ? deadline : GetTickCount64() + kDeadlineMs;
    StackOwners owners;
    scan_owner_objects(scan, owners);
    if (!scan.stopped) scan_event_options(scan, owners);
    NoteText text{buffer, capacity};
    write_note(owners, scan.stopped, text);
    return text.size;
}

std::size_t crash_note(void*, const TrevnCrashContext* context, char* buffer,
                       std::size_t capacity) {
    // The size is tested before the later fields are read, so a shorter structure is not read past
    // its end.
    if (context == nullptr || context->size < kContextMinimum || context->context == nullptr) {
        return 0;
    }
    const auto* registers = reinterpret_cast<const CONTEXT*>(context->context);
    return stack_note(registers->Rsp, context->stack_high, buffer, capacity);
}

}  // namespace script_profiler
