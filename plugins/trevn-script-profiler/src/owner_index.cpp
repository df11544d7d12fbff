/*
 * Finds the game object a script block belongs to from the block's address. A lookup tries the
 * cached answers, then the blocks registered ahead, and last the known block offsets, checking for
 * a class address where the owner would begin. An owner found this way is expanded once: blocks
 * reached through its arrays, such as those of event options and AI weights, are registered under
 * its name for later lookups. Church aspects can also be registered up front from their database.
 * Game memory is read through read_guarded, and a failed read skips that step or leaves the answer
 * empty.
 */
#include "owner_index.h"

#include <cstring>

#include "core/base/guarded_call.h"

namespace script_profiler {
namespace {

constexpr std::uint32_t kAccessViolationCode = 0xC0000005;
constexpr std::uint64_t kLowestAddress = 0x10000;
constexpr std::uint64_t kMaxNameBytes = 256;
// Room for 16384 pointers of eight bytes; a longer list is taken as not being a list at all.
constexpr std::uint64_t kMaxAspectBytes = 131072;

struct GuardedCopy {
    const void* from;
    void* to;
    std::size_t size;
};

// A failed read and a stored zero can look the same, so callers must test ok, and do so before the
// next call overwrites it.
std::uint64_t read_u64(std::uint64_t address, bool& ok) {
    std::uint64_t value = 0;
    ok = read_guarded(address, sizeof value, &value);
    return value;
}

// Filled as raw bytes from the game's three array pointers, so the order and size of these fields
// must stay as they are.
struct GameArray {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::uint64_t capacity_end = 0;
};

// The order check keeps end minus begin from wrapping. Three zeros pass as an empty array, so
// callers test begin for null themselves.
bool read_array(std::uint64_t address, GameArray& array) {
    return read_guarded(address, sizeof array, &array) && array.begin <= array.end &&
           array.end <= array.capacity_end;
}

}  // namespace

// Each row gives the kind, the class, the block's offset in the object, whether it is an effect,
// the role and the name's offset. resolve takes the first row that fits. The scripted trigger has
// offset 0 because its block starts at the object's own address. The crash note reads the same
// table.
const std::array<BlockRole, kBlockRoleCount> block_roles = {{
    {OwnerKind::event, kEventClass, 64, false, "trigger", 32},
    {OwnerKind::event, kEventClass, 184, false, "major_trigger", 32},
    {OwnerKind::event, kEventClass, 384, true, "immediate", 32},
    {OwnerKind::event, kEventClass, 1200, true, "after", 32},
    {OwnerKind::decision, kDecisionClass, 48, false, "potential", 16},
    {OwnerKind::decision, kDecisionClass, 168, false, "allow", 16},
    {OwnerKind::decision, kDecisionClass, 288, false, "provinces_to_highlight", 16},
    {OwnerKind::decision, kDecisionClass, 408, true, "effect", 16},
    {OwnerKind::on_action, kOnActionClass, 104, true, "effect", 24},
    {OwnerKind::casus_belli, kCasusBelliClass, 56, false, "prerequisites_self", 24},
    {OwnerKind::casus_belli, kCasusBelliClass, 176, false, "prerequisites", 24},
    {OwnerKind::triggered_modifier, kTriggeredModifierClass, 376, false, "potential", 344},
    {OwnerKind::triggered_modifier, kTriggeredModifierClass, 496, false, "trigger", 344},
    {OwnerKind::province_triggered_modifier, kProvinceTriggeredModifierClass, 376, false,
     "potential", 344},
    {OwnerKind::province_triggered_modifier, kProvinceTriggeredModifierClass, 496, false, "trigger",
     344},
    {OwnerKind::province_triggered_modifier, kProvinceTriggeredModifierClass, 616, true,
     "on_activation", 344},
    {OwnerKind::province_triggered_modifier, kProvinceTriggeredModifierClass, 672, true,
     "on_deactivation", 344},
    {OwnerKind::mission, kMissionClass, 112, false, "trigger", 16},
    {OwnerKind::mission, kMissionClass, 384, false, "provinces_to_highlight", 16},
    {OwnerKind::mission, kMissionClass, 232, true, "effect", 16},
    {OwnerKind::church_aspect, kChurchAspectClass, 520, false, "trigger", 16},
    {OwnerKind::church_aspect, kChurchAspectClass, 640, false, "potential", 16},
    {OwnerKind::church_aspect, kChurchAspectClass, 464, true, "effect", 16},
    {OwnerKind::scripted_trigger, kScriptedTriggerClass, 0, false, "trigger", 104},
}};

std::string_view owner_kind_word(OwnerKind kind) {
    // Indexed by the enum's value, so the order must follow OwnerKind; a value past the end gives
    // "none".
    static constexpr std::string_view kWords[] = {
        "none",      "event",         "event_option",       "decision",
        "on_action", "casus_belli",   "triggered_modifier", "province_triggered_modifier",
        "mission",   "church_aspect", "scripted_trigger"};
    const auto index = static_cast<std::size_t>(kind);
    return index < std::size(kWords) ? kWords[index] : kWords[0];
}

bool read_guarded(std::uint64_t address, std::size_t size, void* destination) {
    // The first test also refuses null, the second a range that would wrap past the top of the
    // address space.
    if (address < kLowestAddress || address + size < address) return false;
    // The lambda captures nothing, so its arguments travel through this structure. After a failed
    // copy the destination may be partly written.
    GuardedCopy copy{reinterpret_cast<const void*>(address), destination, size};
    return trevn::call_guarded_only(
        kAccessViolationCode,
        [](void* argument) {
            const auto& c = *static_cast<GuardedCopy*>(argument);
            std::memcpy(c.to, c.from, c.size);
        },
        &copy);
}

// An unreadable record, an implausible one and an empty name all give an empty string. A name
// above 256 bytes is refused, not cut.
std::string read_game_string(std::uint64_t address) {
    struct {
        unsigned char text[16];
        std::uint64_t size;
        std::uint64_t capacity;
    } record;
    if (!read_guarded(address, sizeof record, &record)) return {};
    if (record.size > kMaxNameBytes || record.capacity < record.size) return {};
    std::string text(static_cast<std::size_t>(record.size), '\0');
    // With capacity 15 the text lies in the record; with 31 the first eight bytes are a pointer to
    // it.
    if (record.capacity < 16) {
        std::memcpy(text.data(), record.text, text.size());
    } else if (!text.empty()) {
        std::uint64_t pointer = 0;
        std::memcpy(&pointer, record.text, sizeof pointer);
        if (!read_guarded(pointer, text.size(), text.data())) return {};
    }
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    }
    return text;
}

std::string scripted_trigger_name(std::uint64_t object) {
    std::string name = read_game_string(object + layout::kScriptedTriggerName);
    if (!name.empty()) return name;
    // The object's own name is empty or unreadable: the second field points to another object,
    // whose name lies at offset 16.
    bool ok = false;
    const std::uint64_t source = read_u64(object + layout::kScriptedTriggerSecondName, ok);
    if (!ok || source == 0) return {};
    return read_game_string(source + 16);
}

// The reference points into resolved_ or to no_owner_, so one to an unowned entry ends with
// forget_unowned.
const OwnerInfo& OwnerIndex::lookup(std::uint64_t key, std::uint32_t list, bool may_resolve) {
    if (auto found = resolved_.find(key); found != resolved_.end()) return found->second;
    // Registered blocks are answered even when may_resolve is false, since this needs no read of
    // game memory.
    if (auto found = registered_.find(key); found != registered_.end()) {
        return resolved_.emplace(key, found->second).first->second;
    }
    // Nothing is cached here, so a later call that may resolve still gets its try.
    if (!may_resolve) return no_owner_;
    OwnerInfo answer = resolve(key, list);
    if (answer.owner_kind != OwnerKind::none) expand(answer);
    // An answer without an owner is stored too, which saves probing every offset again on each
    // lookup of that block.
    return resolved_.insert_or_assign(key, std::move(answer)).first->second;
}

// Cached answers come before registered ones, so a block looked up too early stays unowned until
// this runs; the next lookup then tries again. Answers with an owner stay.
void OwnerIndex::forget_unowned() {
    std::erase_if(resolved_,
                  [](const auto& entry) { return entry.second.owner_kind == OwnerKind::none; });
}

OwnerInfo OwnerIndex::resolve(std::uint64_t key, std::uint32_t list) const {
    OwnerInfo answer;
    // List 2 keys are the object's address plus one: the object 0x20000 has the key 0x20001, which
    // keeps it apart from the block at 0x20000 itself. No class is checked here; a name that can
    // be read is the only evidence.
    if (list == 2) {
        const std::uint64_t object = key - 1;
        answer.name = scripted_trigger_name(object);
        if (!answer.name.empty()) {
            answer.owner_kind = OwnerKind::scripted_trigger;
            answer.owner = object;
        }
        return answer;
    }
    // List 1 holds effects and any other value triggers, so a key is tested only against rows of
    // its own sort.
    const bool effect = list == 1;
    for (const BlockRole& row : block_roles) {
        const std::uint64_t class_address = classes_[row.owner_class];
        if (row.effect != effect || class_address == 0 || row.block_offset > key) continue;
        // The effect of a decision lies at offset 408, so the key 0x20198 gives the owner 0x20000,
        // which counts only if its first eight bytes are the decision class address.
        const std::uint64_t owner = key - row.block_offset;
        bool ok = false;
        if (read_u64(owner, ok) != class_address || !ok) continue;
        answer.owner_kind = row.kind;
        answer.owner = owner;
        answer.name = row.kind == OwnerKind::scripted_trigger
                          ? scripted_trigger_name(owner)
                          : read_game_string(owner + row.name_offset);
        answer.role = row.role;
        return answer;
    }
    return answer;
}

void OwnerIndex::expand(const OwnerInfo& owner) {
    // Marked before the arrays are read, so an owner whose reads fail is not expanded a second
    // time.
    if (!expanded_.insert(owner.owner).second) return;
    switch (owner.owner_kind) {
        case OwnerKind::event: {
            add_modifier_blocks(owner.owner + layout::kEventMeanTime, owner, "mean_time_to_happen",
                                0);
            GameArray options;
            if (!read_array(owner.owner + layout::kEventOptions, options)) return;
            const std::uint64_t length = options.end - options.begin;
            if (length % 8 != 0 || length > layout::kMaxOptionBytes) return;
            if (length != 0 && options.begin == 0) return;
            for (std::uint64_t i = 0; i < length / 8; ++i) {
                bool ok = false;
                const std::uint64_t option = read_u64(options.begin + i * 8, ok);
                if (!ok || option == 0) continue;
                // The copy keeps the event's name, while kind and owner become those of the
                // option. Numbers count from 1; 0 is used for blocks outside an option.
                OwnerInfo answer = owner;
                answer.owner_kind = OwnerKind::event_option;
                answer.owner = option;
                const auto number = static_cast<std::int32_t>(i + 1);
                add_block(option + layout::kOptionTrigger, answer, "trigger", number);
                add_block(option + layout::kOptionEffect, answer, "effect", number);
                add_modifier_blocks(option + layout::kOptionAiChance, answer, "ai_chance", number);
            }
            return;
        }
        case OwnerKind::decision:
            add_modifier_blocks(owner.owner + layout::kDecisionAiWillDo, owner, "ai_will_do", 0);
            return;
        case OwnerKind::mission:
            add_modifier_blocks(owner.owner + layout::kMissionAiWeight, owner, "ai_weight", 0);
            return;
        case OwnerKind::church_aspect:
            add_modifier_blocks(owner.owner + layout::kChurchAspectAiWillDo, owner, "ai_will_do",
                                0);
            // The two blocks themselves are found by their offsets; this adds the blocks directly
            // below them, under the same role.
            add_child_blocks(owner.owner + layout::kChurchAspectTrigger, owner, "trigger");
            add_child_blocks(owner.owner + layout::kChurchAspectPotential, owner, "potential");
            return;
        default:
            return;
    }
}

// Each array element holds two blocks, one at its start and one at kModifierSecondBlock, and both
// get the same role. A length that is no whole number of elements, or a count outside 1 to 256,
// registers nothing.
void OwnerIndex::add_modifier_blocks(std::uint64_t list, const OwnerInfo& owner,
                                     std::string_view role, std::int32_t option) {
    GameArray elements;
    if (!read_array(list + layout::kModifierArray, elements)) return;
    const std::uint64_t length = elements.end - elements.begin;
    if (length % layout::kModifierElement != 0 || elements.begin == 0) return;
    const std::uint64_t count = length / layout::kModifierElement;
    if (count < 1 || count > 256) return;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t element = elements.begin + i * layout::kModifierElement;
        add_block(element, owner, role, option);
        add_block(element + layout::kModifierSecondBlock, owner, role, option);
    }
}

// Children are held as a pointer and a separate 32-bit count, not as a begin and end pair. Only
// one level is followed, and an unreadable child is skipped without ending the loop.
void OwnerIndex::add_child_blocks(std::uint64_t block, const OwnerInfo& owner,
                                  std::string_view role) {
    bool ok = false;
    const std::uint64_t children = read_u64(block + layout::kChildArray, ok);
    if (!ok || children == 0) return;
    std::uint32_t count = 0;
    if (!read_guarded(block + layout::kChildCount, sizeof count, &count)) return;
    if (count < 1 || count > 256) return;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t child = read_u64(children + i * 8ull, ok);
        if (ok && child != 0) add_block(child, owner, role, 0);
    }
}

void OwnerIndex::add_block(std::uint64_t key, const OwnerInfo& owner, std::string_view role,
                           std::int32_t option) {
    // The first registration of a block wins, so a block reached by two paths keeps its first
    // owner and role.
    if (registered_.contains(key)) return;
    OwnerInfo entry = owner;
    entry.role = std::string(role);
    entry.option = option;
    registered_.emplace(key, std::move(entry));
}

// Registers aspects before their blocks are looked up. The effect block is not added here; resolve
// finds it through its row in block_roles.
void OwnerIndex::walk_church_aspects(std::uint64_t database) {
    const std::uint64_t aspect_class = classes_[kChurchAspectClass];
    if (aspect_class == 0 || database == 0) return;
    GameArray aspects;
    if (!read_array(database + layout::kAspectDatabaseList, aspects)) return;
    const std::uint64_t length = aspects.end - aspects.begin;
    if (length % 8 != 0 || length > kMaxAspectBytes) return;
    if (length != 0 && aspects.begin == 0) return;
    for (std::uint64_t i = 0; i < length / 8; ++i) {
        bool ok = false;
        const std::uint64_t aspect = read_u64(aspects.begin + i * 8, ok);
        if (!ok || aspect == 0) continue;
        // Only an entry that begins with the aspect class address is taken, so a stale or foreign
        // pointer in the list adds no blocks.
        if (read_u64(aspect, ok) != aspect_class || !ok) continue;
        OwnerInfo answer;
        answer.owner_kind = OwnerKind::church_aspect;
        answer.owner = aspect;
        answer.name = read_game_string(aspect + layout::kChurchAspectName);
        add_block(aspect + layout::kChurchAspectTrigger, answer, "trigger", 0);
        add_block(aspect + layout::kChurchAspectPotential, answer, "potential", 0);
        // Also marks the aspect as expanded, so a later lookup that resolves its effect does not
        // walk its arrays again.
        expand(answer);
    }
}

}  // namespace script_profiler
