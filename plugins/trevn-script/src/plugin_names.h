#pragma once
// has_dlc = "trevn:<id>" in mods' scripts: the plugin names the game parsed, each answered from
// a table fixed at the start of each session (yes while that plugin acts in the running
// single-player session), and closed (no) while a save or a new game loads.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace trevn_script {

// The id of a plugin name "trevn:<id>" (7 to 70 bytes, the id of [a-z0-9_-]); empty when the
// text is not one. The text is read up to 71 bytes.
std::string_view parse_plugin_name(const char* text);

inline constexpr uint8_t kAnswerNo = 0;
inline constexpr uint8_t kAnswerYes = 1;
inline constexpr uint8_t kAnswerClosed = 2;

class PluginNames {
public:
    static constexpr uint32_t kMaxNames = 256;
    static constexpr size_t kMaxId = 64;

    // The name's index, its use count raised; a new name gets the current answer; -1 when
    // 256 names are stored.
    int find_or_add(std::string_view id);
    // A session starts loading: every answer is no (counted) until the next session event.
    void close();
    // A session event: `known` for a single-player start with the acting plugins' ids.
    void open_session(bool known, std::vector<std::string> acting);

    // Lock-free, for the trigger's evaluation: false outside the stored names; a closed
    // answer is counted.
    bool evaluate(int32_t index) noexcept;

    uint32_t count() const noexcept { return count_.load(std::memory_order_acquire); }
    std::string id(uint32_t index) const;
    uint64_t uses(uint32_t index) const noexcept {
        return uses_[index].load(std::memory_order_relaxed);
    }
    uint8_t answer(uint32_t index) const noexcept {
        return answers_[index].load(std::memory_order_relaxed);
    }
    bool closed() const;
    uint64_t closed_answers() const noexcept {
        return closed_answers_.load(std::memory_order_relaxed);
    }

private:
    uint8_t answer_for(std::string_view id) const;  // under the mutex

    mutable std::mutex mutex_;
    std::array<std::array<char, kMaxId + 1>, kMaxNames> ids_{};
    std::array<std::atomic<uint8_t>, kMaxNames> answers_{};
    std::array<std::atomic<uint64_t>, kMaxNames> uses_{};
    std::atomic<uint32_t> count_{0};
    std::atomic<uint64_t> closed_answers_{0};
    bool closed_ = false;
    bool session_known_ = false;
    std::vector<std::string> acting_;
};

}  // namespace trevn_script
