/*
 * Keeps one entry per message index in arrival order and turns the list keys of window lines back
 * into entries. A vector holds the entries and a map their positions, so an update finds its entry
 * by index and only a new index is classified. A pointer handed out points into that vector: it
 * holds only until an update adds an entry.
 */
#include "error_entry.h"

#include <utility>

#include "error_classification.h"

namespace log_throttle {
namespace {

// Bit 55, the top one of the 56 that a button's argument keeps, so a merged key passes through a
// button id whole.
constexpr std::uint64_t kMergedKeyBit = 0x80000000000000ull;

}  // namespace

ErrorEntry* ErrorList::find(std::uint64_t index) {
    const auto found = position_.find(index);
    return found == position_.end() ? nullptr : &entries_[found->second];
}

void ErrorList::update(std::uint64_t index, std::string_view source_file, std::int32_t source_line,
                       std::string_view message, std::uint64_t written,
                       std::uint64_t only_counted) {
    ErrorEntry* entry = find(index);
    if (entry == nullptr) {
        ErrorEntry fresh;
        fresh.index = index;
        fresh.source_file = std::string(source_file);
        fresh.source_line = source_line;
        fresh.message = std::string(message);
        classify_entry(fresh);
        entries_.push_back(std::move(fresh));
        try {
            position_.emplace(index, entries_.size() - 1);
        } catch (...) {
            // Left in the list without a position, the entry could not be found, and the next
            // update of this index would add it again.
            entries_.pop_back();
            throw;
        }
        entry = &entries_.back();
    }
    entry->written = written;
    entry->only_counted = only_counted;
}

std::vector<std::size_t> ErrorList::entries_of(std::uint64_t key) const {
    std::vector<std::size_t> positions;
    if (key == 0) return positions;
    if (key & kMergedKeyBit) {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].list_key() == key) positions.push_back(i);
        }
        return positions;
    }
    // A plain key is the index plus 1, which leaves 0 free for none: key 5 is index 4.
    const auto found = position_.find(key - 1);
    if (found != position_.end()) positions.push_back(found->second);
    return positions;
}

ErrorEntry* ErrorList::first_of(std::uint64_t key) {
    const std::vector<std::size_t> positions = entries_of(key);
    return positions.empty() ? nullptr : &entries_[positions.front()];
}

ErrorEntry* ErrorList::shown_of(std::uint64_t key, bool only_new) {
    const std::vector<std::size_t> positions = entries_of(key);
    if (positions.empty()) return nullptr;
    if (only_new) {
        for (const std::size_t position : positions) {
            if (entries_[position].has_new()) return &entries_[position];
        }
    }
    return &entries_[positions.front()];
}

void WindowView::say(std::uint64_t press, std::string text) {
    // An equal number passes, so a press may replace its own text; press 3 answering after press 4
    // has spoken is dropped.
    if (press < status_press) return;
    status_press = press;
    status = std::move(text);
}

void WindowView::apply(ErrorList& list, std::uint8_t action, std::uint64_t argument) {
    switch (action) {
        case kActionOnlyNew:
            only_new = !only_new;
            break;
        case kActionMarkSeen:
            // With 10 written and 5 only counted, seen becomes 15, and has_new turns true again at
            // the sixteenth line.
            for (ErrorEntry& entry : list.entries()) entry.seen = entry.times();
            say(number_press(), std::string(kStatusMarked));
            break;
        case kActionGroup: {
            const auto group = static_cast<std::int32_t>(static_cast<std::uint32_t>(argument));
            // erase answers 0 when the group was not expanded, and only then is it inserted.
            if (!expanded.erase(group)) expanded.insert(group);
            break;
        }
        case kActionMessage: {
            const std::uint64_t key = argument & kArgumentMask;
            selected = selected == key ? 0 : key;
            break;
        }
        default:
            break;
    }
}

}  // namespace log_throttle
