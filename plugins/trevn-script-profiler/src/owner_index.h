#pragma once
// Which script object owns a timed block. Most blocks sit at a fixed offset inside their
// owner, an object that starts with the table of virtual functions of one of nine game
// classes; blocks that live elsewhere (event options and their modifiers, weight modifiers,
// church aspects' child blocks) are registered when their owner is first found. Answers are
// remembered, so each block's memory is read once. Used only under the state mutex.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace script_profiler {

enum class OwnerKind : std::uint8_t {
    none = 0,
    event = 1,
    event_option = 2,
    decision = 3,
    on_action = 4,
    casus_belli = 5,
    triggered_modifier = 6,
    province_triggered_modifier = 7,
    mission = 8,
    church_aspect = 9,
    scripted_trigger = 10,
};

// "none", "event", "event_option", ...; "none" for a value outside 1-10.
std::string_view owner_kind_word(OwnerKind kind);

struct OwnerInfo {
    OwnerKind owner_kind = OwnerKind::none;
    std::uint64_t owner = 0;  // for an event option, the option object
    std::string name;
    std::int32_t option = 0;  // 1-based event option, 0 for none
    std::string role;
};

// The nine owner classes, in this order; each the address of its table of virtual functions
// or 0 when the build does not declare it.
enum OwnerClass : std::size_t {
    kEventClass,
    kDecisionClass,
    kOnActionClass,
    kCasusBelliClass,
    kTriggeredModifierClass,
    kProvinceTriggeredModifierClass,
    kMissionClass,
    kChurchAspectClass,
    kScriptedTriggerClass,
    kOwnerClassCount
};
using OwnerClasses = std::array<std::uint64_t, kOwnerClassCount>;

struct BlockRole {
    OwnerKind kind;
    OwnerClass owner_class;
    std::uint32_t block_offset;
    bool effect;  // an effect block; else a trigger (AND) block
    const char* role;
    std::uint32_t name_offset;
};
inline constexpr std::size_t kBlockRoleCount = 24;
extern const std::array<BlockRole, kBlockRoleCount> block_roles;

// Copies game memory under a guard against access violations; false for an address below
// 0x10000 or a read that faults.
bool read_guarded(std::uint64_t address, std::size_t size, void* destination);
// A game string at the address: its text (bytes below 32 as blanks) when the size is at most
// 256 and the capacity not below it; else empty.
std::string read_game_string(std::uint64_t address);
// A scripted trigger's name: the string at 104, else the one 16 bytes into the object the
// pointer at 168 names.
std::string scripted_trigger_name(std::uint64_t object);

class OwnerIndex {
public:
    explicit OwnerIndex(const OwnerClasses& classes) : classes_(classes) {}

    // The owner of the block `key` of the list; without `may_resolve` only remembered and
    // registered answers are found (nothing else is read or remembered).
    const OwnerInfo& lookup(std::uint64_t key, std::uint32_t list, bool may_resolve);
    // Forgets the answers without owner, so that they are resolved again.
    void forget_unowned();
    // Registers the church aspects of the database and their blocks.
    void walk_church_aspects(std::uint64_t database);

    const OwnerClasses& classes() const { return classes_; }

private:
    OwnerInfo resolve(std::uint64_t key, std::uint32_t list) const;
    void expand(const OwnerInfo& owner);
    void add_modifier_blocks(std::uint64_t list, const OwnerInfo& owner, std::string_view role,
                             std::int32_t option);
    void add_child_blocks(std::uint64_t block, const OwnerInfo& owner, std::string_view role);
    void add_block(std::uint64_t key, const OwnerInfo& owner, std::string_view role,
                   std::int32_t option);

    OwnerClasses classes_;
    std::unordered_map<std::uint64_t, OwnerInfo> resolved_;
    std::unordered_map<std::uint64_t, OwnerInfo> registered_;
    std::unordered_set<std::uint64_t> expanded_;
    OwnerInfo no_owner_;
};

// Game memory offsets the index and the crash note read.
namespace layout {
inline constexpr std::uint64_t kEventOptions = 1936;
inline constexpr std::uint64_t kEventMeanTime = 1960;
inline constexpr std::uint64_t kOptionTrigger = 168;
inline constexpr std::uint64_t kOptionEffect = 80;
inline constexpr std::uint64_t kOptionAiChance = 16;
inline constexpr std::uint64_t kDecisionAiWillDo = 464;
inline constexpr std::uint64_t kMissionAiWeight = 320;
inline constexpr std::uint64_t kChurchAspectAiWillDo = 760;
inline constexpr std::uint64_t kChurchAspectTrigger = 520;
inline constexpr std::uint64_t kChurchAspectPotential = 640;
inline constexpr std::uint64_t kChurchAspectName = 16;
inline constexpr std::uint64_t kScriptedTriggerName = 104;
inline constexpr std::uint64_t kScriptedTriggerSecondName = 168;
inline constexpr std::uint64_t kAspectDatabaseList = 16;
inline constexpr std::uint64_t kModifierArray = 24;
inline constexpr std::uint64_t kModifierElement = 240;
inline constexpr std::uint64_t kModifierSecondBlock = 112;
inline constexpr std::uint64_t kChildArray = 8;
inline constexpr std::uint64_t kChildCount = 20;
inline constexpr std::uint64_t kMaxOptionBytes = 2048;
}  // namespace layout

}  // namespace script_profiler
