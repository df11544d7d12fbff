/*
 * Keeps the script effects that plugins register and finds them again by the word the game is
 * parsing. Registration checks a record and copies it under a lock until mark_parsed closes the
 * registry; lookups then run without the lock. Each registration also marks its key's first byte
 * in a bitmap, so find can turn down a word before it compares any key.
 */
#include "effect_registry.h"

#include <cstring>

namespace trevn_script {
namespace {

// Bytes a record must cover for the named field to be present; describe and user each add one
// 8-byte pointer.
constexpr uint32_t kRecordWithExecute = 24;
constexpr uint32_t kRecordWithDescribe = 32;
constexpr uint32_t kRecordWithUser = 40;
// One byte more than a key may have, so a result of strnlen at this limit means too long.
constexpr size_t kKeyReadLimit = TREVN_SCRIPT_MAX_KEY + 1;

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool key_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The top two bits choose the word and the low six the bit: 'b' is 98, so word 1, bit 34. The
// unsigned parameter keeps the index within 0 to 3.
bool has_bit(const std::array<uint64_t, 4>& bits, unsigned char byte) {
    return (bits[byte >> 6] >> (byte & 63)) & 1u;
}

}  // namespace

bool key_follows_rule(const char* key, std::string_view owner_id) {
    if (key == nullptr) return false;
    const size_t length = strnlen(key, kKeyReadLimit);
    const size_t prefix = owner_id.size();
    // Room for the '_' and one more byte is checked first, which keeps key[prefix] below inside
    // the text. Owner "my-mod" accepts "my_mod_x" but not "my_mod_".
    if (prefix == 0 || length < prefix + 2 || length > TREVN_SCRIPT_MAX_KEY) return false;
    for (size_t i = 0; i < length; ++i) {
        if (!key_byte(key[i])) return false;
    }
    for (size_t i = 0; i < prefix; ++i) {
        const char expected = owner_id[i] == '-' ? '_' : owner_id[i];
        if (key[i] != expected) return false;
    }
    return key[prefix] == '_';
}

EffectCheck EffectRegistry::register_effect(TrevnPlugin* caller, const OwnerFacts& owner,
                                            const TrevnScriptEffect* effect) {
    // The order matters: size is tested before key and execute are read, so a shorter record is
    // not read past its end.
    if (caller == nullptr || effect == nullptr || !owner.known ||
        effect->size < kRecordWithExecute || effect->key == nullptr ||
        effect->execute == nullptr) {
        return {TREVN_ERROR_INVALID_ARGUMENT,
                "a NULL argument, an unknown caller or a size that does not cover execute"};
    }
    if (!owner.affects_gameplay) {
        return {TREVN_ERROR_WRONG_KIND,
                "the plugin has affects_gameplay = false; only gameplay plugins add script "
                "effects"};
    }
    if (!owner.early) {
        return {TREVN_ERROR_WRONG_PHASE,
                "the plugin is not early; the game may parse its scripts before a main plugin "
                "loads"};
    }
    std::lock_guard hold(mutex_);
    if (parsed_.load(std::memory_order_relaxed)) {
        return {TREVN_ERROR_WRONG_PHASE, "the game has already parsed script effects"};
    }
    // Must come before the strlen and the copy below: it proves that the key ends within the limit
    // and fits the stored buffer.
    if (!key_follows_rule(effect->key, owner.id)) {
        return {TREVN_ERROR_INVALID_ARGUMENT,
                "a key is <owner>_<name> with the owner's id (" + owner.id +
                    ", '-' as '_'), [a-z0-9_], at most 63 bytes"};
    }
    const uint32_t count = count_.load(std::memory_order_relaxed);
    const size_t length = std::strlen(effect->key);
    for (uint32_t i = 0; i < count; ++i) {
        // An exact comparison is enough, because the rule above has already excluded capitals.
        if (effects_[i].key_length == length && std::memcmp(effects_[i].key, effect->key, length) == 0) {
            return {TREVN_ERROR_ALREADY_EXISTS, "the key is registered already"};
        }
    }
    if (effect->flags != 0) return {TREVN_ERROR_UNSUPPORTED, "flags must be 0 in version 1"};
    if (count >= kMaxKeys) return {TREVN_ERROR_OUT_OF_MEMORY, "256 keys are registered already"};

    RegisteredEffect& stored = effects_[count];
    std::memcpy(stored.key, effect->key, length);
    stored.key[length] = '\0';
    stored.key_length = static_cast<uint32_t>(length);
    stored.execute = effect->execute;
    // A caller with a shorter record has no such field; null is stored instead of reading beyond
    // its size.
    stored.describe = effect->size >= kRecordWithDescribe ? effect->describe : nullptr;
    stored.user = effect->size >= kRecordWithUser ? effect->user : nullptr;
    stored.owner = caller;
    const auto first = static_cast<unsigned char>(stored.key[0]);
    // Set before the count is published, so a reader that sees the new count also finds the key's
    // bit.
    first_bytes_[first >> 6] |= uint64_t{1} << (first & 63);
    count_.store(count + 1, std::memory_order_release);
    return {};
}

void EffectRegistry::mark_parsed() noexcept {
    if (parsed_.load(std::memory_order_acquire)) return;
    std::lock_guard hold(mutex_);
    parsed_.store(true, std::memory_order_release);
}

int EffectRegistry::find(const char* text) const noexcept {
    if (text == nullptr || text[0] == '\0') return -1;
    // The cheap way out for the game's own words: one bit test, with no length taken and no key
    // compared.
    if (!has_bit(first_bytes_, static_cast<unsigned char>(lower(text[0])))) return -1;
    const size_t length = strnlen(text, kKeyReadLimit);
    if (length > TREVN_SCRIPT_MAX_KEY) return -1;
    const uint32_t count = this->count();
    for (uint32_t i = 0; i < count; ++i) {
        const RegisteredEffect& effect = effects_[i];
        if (effect.key_length != length) continue;
        // Only the text is lowered, as stored keys are lower case already: "Bench_Key_1" finds
        // "bench_key_1".
        size_t at = 0;
        while (at < length && lower(text[at]) == effect.key[at]) ++at;
        if (at == length) return static_cast<int>(i);
    }
    return -1;
}

// The read is bounded because a key that was refused may be longer than the limit; it is then cut,
// not rejected.
std::string key_for_log(const char* key) {
    if (key == nullptr) return "(none)";
    return std::string(key, strnlen(key, kKeyReadLimit));
}

}  // namespace trevn_script
