/*
 * Parses names of the form trevn:<id> and keeps them in a fixed table with a use count and a ready
 * answer for each. Adding a name, closing and opening a session change the table under the mutex,
 * while evaluate reads the atomics without a lock. An index stays valid once given, because names
 * are never removed or moved.
 */
#include "plugin_names.h"

#include <cstring>

namespace trevn_script {
namespace {

constexpr std::string_view kPrefix = "trevn:";
// One more than the longest name, so a longer text measures 71 and is refused. The limits are the
// 6-byte prefix plus an id of 1 to 64 bytes.
constexpr size_t kNameReadLimit = 71;
constexpr size_t kShortestName = 7;
constexpr size_t kLongestName = 70;

bool id_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::string_view parse_plugin_name(const char* text) {
    if (text == nullptr) return {};
    const size_t length = strnlen(text, kNameReadLimit);
    if (length < kShortestName || length > kLongestName) return {};
    if (std::string_view(text, kPrefix.size()) != kPrefix) return {};
    for (size_t i = kPrefix.size(); i < length; ++i) {
        if (!id_byte(text[i])) return {};
    }
    // The result is a view into the caller's text, so it must be copied to outlast it.
    return {text + kPrefix.size(), length - kPrefix.size()};
}

uint8_t PluginNames::answer_for(std::string_view id) const {
    // Closed comes first, so a name first parsed during a load also gets the closed answer.
    if (closed_) return kAnswerClosed;
    if (!session_known_) return kAnswerNo;
    for (const std::string& acting : acting_) {
        if (acting == id) return kAnswerYes;
    }
    return kAnswerNo;
}

int PluginNames::find_or_add(std::string_view id) {
    std::lock_guard hold(mutex_);
    const uint32_t count = count_.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < count; ++i) {
        if (id == ids_[i].data()) {
            uses_[i].fetch_add(1, std::memory_order_relaxed);
            return static_cast<int>(i);
        }
    }
    if (count >= kMaxNames || id.empty() || id.size() > kMaxId) return -1;
    std::memcpy(ids_[count].data(), id.data(), id.size());
    ids_[count][id.size()] = '\0';
    uses_[count].store(1, std::memory_order_relaxed);
    answers_[count].store(answer_for(id), std::memory_order_relaxed);
    // The count is published last with release, so a reader that sees the new index also finds its
    // answer stored.
    count_.store(count + 1, std::memory_order_release);
    return static_cast<int>(count);
}

void PluginNames::close() {
    std::lock_guard hold(mutex_);
    if (closed_) return;
    closed_ = true;
    const uint32_t count = count_.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < count; ++i) {
        answers_[i].store(kAnswerClosed, std::memory_order_relaxed);
    }
}

void PluginNames::open_session(bool known, std::vector<std::string> acting) {
    std::lock_guard hold(mutex_);
    session_known_ = known;
    closed_ = false;
    acting_ = std::move(acting);
    closed_answers_.store(0, std::memory_order_relaxed);
    const uint32_t count = count_.load(std::memory_order_relaxed);
    // Runs after the fields above are set, because answer_for reads them.
    for (uint32_t i = 0; i < count; ++i) {
        answers_[i].store(answer_for(ids_[i].data()), std::memory_order_relaxed);
    }
}

bool PluginNames::evaluate(int32_t index) noexcept {
    if (index < 0 || static_cast<uint32_t>(index) >= count()) return false;
    const uint8_t answer = answers_[static_cast<size_t>(index)].load(std::memory_order_relaxed);
    // A closed answer is a no that is also counted, for the log line of the next session event.
    if (answer == kAnswerClosed) {
        closed_answers_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    return answer == kAnswerYes;
}

std::string PluginNames::id(uint32_t index) const {
    std::lock_guard hold(mutex_);
    return ids_[index].data();
}

bool PluginNames::closed() const {
    std::lock_guard hold(mutex_);
    return closed_;
}

}  // namespace trevn_script
