#pragma once
// The effects that gameplay plugins registered: their keys, callbacks and owners, the counts of
// their uses and the problems already logged. Registration closes for good at the game's first
// read of a script effect member; from then on the game's parsing threads read the records
// without the lock.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "plugin_owner.h"
#include "trevn/trevn_script.h"

namespace trevn_script {

struct RegisteredEffect {
    char key[TREVN_SCRIPT_MAX_KEY + 1] = {};
    uint32_t key_length = 0;
    TrevnScriptExecuteFn execute = nullptr;
    TrevnScriptDescribeFn describe = nullptr;
    void* user = nullptr;
    TrevnPlugin* owner = nullptr;
};

struct EffectCheck {
    TrevnResult code = TREVN_OK;
    std::string reason;  // empty when accepted
};

// Problems logged once per key, as bits.
namespace problem {
inline constexpr uint32_t kGameWord = 1;
inline constexpr uint32_t kBlockValue = 2;
inline constexpr uint32_t kTooLong = 4;
inline constexpr uint32_t kOutOfMemory = 8;
inline constexpr uint32_t kExecuteThrew = 16;
inline constexpr uint32_t kDescribeThrew = 32;
inline constexpr uint32_t kOwnerAbsent = 64;
}  // namespace problem

// "<owner>_<name>": the owner's id with '-' as '_', then '_', then at least one byte; only
// [a-z0-9_]; at most 63 bytes (the key is read up to 64).
bool key_follows_rule(const char* key, std::string_view owner_id);

class EffectRegistry {
public:
    static constexpr uint32_t kMaxKeys = 256;

    // The checks of a registration in their order (the first failure answers), then the copy.
    // `owner` is what trevn.control says of the caller.
    EffectCheck register_effect(TrevnPlugin* caller, const OwnerFacts& owner,
                                const TrevnScriptEffect* effect);

    // The game read its first member: registration is closed from here on.
    void mark_parsed() noexcept;
    bool parsed() const noexcept { return parsed_.load(std::memory_order_acquire); }

    // Lock-free reads, valid once parsed() (or under the caller's own order).
    uint32_t count() const noexcept { return count_.load(std::memory_order_acquire); }
    const RegisteredEffect& at(uint32_t index) const noexcept { return effects_[index]; }
    // The index of the key the text names (ASCII case ignored); -1 for none.
    int find(const char* text) const noexcept;

    void count_use(uint32_t index) noexcept { uses_[index].fetch_add(1, std::memory_order_relaxed); }
    uint64_t uses(uint32_t index) const noexcept {
        return uses_[index].load(std::memory_order_relaxed);
    }
    // True for the first report of that problem of that key.
    bool first_problem(uint32_t index, uint32_t bit) noexcept {
        return (problems_[index].fetch_or(bit, std::memory_order_relaxed) & bit) == 0;
    }
    void count_member_read() noexcept { member_reads_.fetch_add(1, std::memory_order_relaxed); }
    uint64_t member_reads() const noexcept {
        return member_reads_.load(std::memory_order_relaxed);
    }

private:
    std::mutex mutex_;
    std::array<RegisteredEffect, kMaxKeys> effects_{};
    std::array<uint64_t, 4> first_bytes_{};  // 256 bits: the keys' first bytes
    std::atomic<uint32_t> count_{0};
    std::atomic<bool> parsed_{false};
    std::array<std::atomic<uint64_t>, kMaxKeys> uses_{};
    std::array<std::atomic<uint32_t>, kMaxKeys> problems_{};
    std::atomic<uint64_t> member_reads_{0};
};

// A key as a log line shows it: at most 64 bytes, to its NUL; "(none)" for null.
std::string key_for_log(const char* key);

}  // namespace trevn_script
