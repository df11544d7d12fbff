/*
 * Checks what a plugin asks to register, lends each accepted mode a game map-mode number, and
 * keeps the colours, tooltip text and legend that plugins supply for the game side to read. A lent
 * number's slot leads to its record without a lock, while the record's changing parts sit behind
 * three mutexes of their own. Colours and show requests pass through the registry with a session
 * generation, which refuses them once that session has ended. The show mutex may be held while a
 * colour mutex is taken, so the reverse order must not be introduced.
 */
#include "mode_registry.h"

#include <cstring>

#include "plugins/common/game_text.h"

namespace trevn_map {
namespace {

bool plugin_id_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

bool name_char(char c) {
    return plugin_id_char(c) || c == '_';
}

bool sprite_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// "<plugin-id>.<name>": 1 to 64 characters of [a-z0-9-], one dot, 1 to 32 of [a-z0-9_-].
bool valid_mode_id(std::string_view id) {
    const size_t dot = id.find('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view plugin = id.substr(0, dot);
    // Splitting at the first dot leaves a second one in the name, where name_char refuses it:
    // "my-mod.trade.x" gives the name "trade.x" and fails.
    const std::string_view name = id.substr(dot + 1);
    if (plugin.empty() || plugin.size() > 64 || name.empty() || name.size() > 32) return false;
    for (const char c : plugin) {
        if (!plugin_id_char(c)) return false;
    }
    for (const char c : name) {
        if (!name_char(c)) return false;
    }
    return true;
}

// The text's length when its NUL lies within `window` bytes; -1 otherwise. Reads no further
// than the NUL or the window.
long bounded_length(const char* text, size_t window) {
    const size_t length = strnlen(text, window);
    // The window counts the NUL, so a window of 98 admits at most 97 characters; a text that fills
    // the window answers -1.
    return length < window ? static_cast<long>(length) : -1;
}

// The reason a record is refused, or an empty text.
std::string refusal(const TrevnMapModeInfo& info) {
    // Checked before any other field, because a smaller struct may end before the fields read
    // below. A larger size passes.
    if (info.size < sizeof(TrevnMapModeInfo)) return "TrevnMapModeInfo.size is too small";
    // The longest id is 64 + 1 + 32 bytes: its NUL must lie within 98.
    const long id_length = info.id != nullptr ? bounded_length(info.id, 98) : -1;
    // The length test comes first so that no view is built from a null id or from -1.
    if (id_length < 0 || !valid_mode_id({info.id, static_cast<size_t>(id_length)})) {
        return "the id is not <plugin-id>.<name> with a name of [a-z0-9_-]{1,32}";
    }
    const long label_length =
        info.label != nullptr ? bounded_length(info.label, TREVN_MAP_MAX_LABEL + 1) : -1;
    if (label_length < 1 ||
        !trevn::is_valid_utf8({info.label, static_cast<size_t>(label_length)})) {
        return "the label is not UTF-8 of 1 to 64 bytes";
    }
    // The description is optional and may be empty; a given sprite name must have at least one
    // character.
    if (info.description != nullptr) {
        const long length = bounded_length(info.description, TREVN_MAP_MAX_DESCRIPTION + 1);
        if (length < 0 || !trevn::is_valid_utf8({info.description, static_cast<size_t>(length)})) {
            return "the description is not UTF-8 of at most 512 bytes";
        }
    }
    if (info.sprite != nullptr) {
        const long length = bounded_length(info.sprite, TREVN_MAP_MAX_SPRITE + 1);
        if (length < 1) return "the sprite name is empty or longer than 128 bytes";
        for (long i = 0; i < length; ++i) {
            if (!sprite_char(info.sprite[i])) {
                return "the sprite name has a character other than [A-Za-z0-9_]";
            }
        }
    }
    if (info.tab > 4) return "the tab is not 0 to 4";
    return {};
}

}  // namespace

std::shared_ptr<const Colors> ModeRecord::colours() const {
    std::lock_guard hold(colour_mutex_);
    return colours_;
}

uint64_t ModeRecord::colour_version() const {
    std::lock_guard hold(colour_mutex_);
    return colour_version_;
}

void ModeRecord::set_colours(std::shared_ptr<const Colors> colours) {
    std::lock_guard hold(colour_mutex_);
    colours_ = std::move(colours);
    ++colour_version_;
}

void ModeRecord::clear_colours() {
    // Locals are destroyed in reverse order, so declaring this before the lock releases the mutex
    // first. A painter still holding the array keeps it alive beyond this call.
    std::shared_ptr<const Colors> old;  // freed outside the lock
    std::lock_guard hold(colour_mutex_);
    old.swap(colours_);
    ++colour_version_;
}

std::string ModeRecord::tooltip_text(int32_t province) const {
    std::lock_guard hold(tooltip_mutex_);
    return province == tooltip_province_ ? tooltip_text_ : std::string();
}

void ModeRecord::set_tooltip_text(int32_t province, std::string text) {
    std::lock_guard hold(tooltip_mutex_);
    // Province and text change under one lock, so a reader cannot get the new text for the old
    // province.
    tooltip_province_ = province;
    tooltip_text_ = std::move(text);
}

void ModeRecord::reset_tooltip() {
    std::lock_guard hold(tooltip_mutex_);
    tooltip_province_ = 0;
    tooltip_text_.clear();
}

void ModeRecord::set_legend_entries(std::vector<LegendEntry> entries) {
    std::lock_guard hold(legend_mutex_);
    legend_ = std::move(entries);
    // Counts up even when the entries are equal to the old ones or empty, so a version tells of a
    // call and not of a difference.
    ++legend_version_;
}

LegendCopy ModeRecord::legend_entries() const {
    std::lock_guard hold(legend_mutex_);
    // Both are copied under one lock, so the version belongs to exactly these entries.
    return {legend_, legend_version_};
}

uint64_t ModeRecord::legend_version() const {
    std::lock_guard hold(legend_mutex_);
    return legend_version_;
}

ModeRegistry::ModeRegistry() {
    list_.reserve(kPool.size());
}

Registration ModeRegistry::register_mode(const TrevnMapModeInfo& info, bool utf8) {
    if (std::string reason = refusal(info); !reason.empty()) {
        return {TREVN_ERROR_INVALID_ARGUMENT, std::move(reason), nullptr};
    }
    // The record is allocated and filled before the lock: a throw here leaves the list and slots
    // untouched, and text conversion holds up no other caller.
    auto record = std::make_unique<ModeRecord>();
    record->id = info.id;
    record->label = info.label;
    record->label_game = trevn::game_text_from_utf8(info.label, utf8);
    if (info.description != nullptr) {
        record->description_game = trevn::game_text_from_utf8(info.description, utf8);
    }
    if (info.sprite != nullptr) record->sprite = info.sprite;
    // Tab 0 means no choice and becomes 4, so a stored tab is 1 to 4.
    record->tab = info.tab == 0 ? 4 : info.tab;
    record->tooltip = info.tooltip;
    record->user = info.user;

    // Held from the duplicate check to the slot store, so two calls at once cannot register the
    // same id or take the same number.
    std::lock_guard hold(list_mutex_);
    for (const std::unique_ptr<ModeRecord>& existing : list_) {
        if (existing->id == record->id) {
            return {TREVN_ERROR_ALREADY_EXISTS, "the id is already registered", nullptr};
        }
    }
    if (list_.size() >= kPool.size()) {
        return {TREVN_ERROR_UNSUPPORTED, "all 13 numbers of the pool are lent", nullptr};
    }
    // The list only grows, so its size is the index of the next free number: the first mode gets
    // 80, the fifth 50, the thirteenth 84.
    record->number = kPool[list_.size()];
    ModeRecord* made = record.get();
    list_.push_back(std::move(record));  // reserved: does not throw
    // The release store comes last and pairs with the acquire loads in borrower and registered, so
    // whoever sees the pointer also sees the filled record.
    slots_[static_cast<size_t>(made->number)].store(made, std::memory_order_release);
    return {TREVN_OK, {}, made};
}

ModeRecord* ModeRegistry::registered(const void* handle) const noexcept {
    if (handle == nullptr) return nullptr;
    for (const std::atomic<ModeRecord*>& slot : slots_) {
        ModeRecord* record = slot.load(std::memory_order_acquire);
        // The handle is only compared, not dereferenced, so a stray pointer simply finds no match.
        if (record != nullptr && record == handle) return record;
    }
    return nullptr;
}

size_t ModeRegistry::numbers_of_tab(uint32_t tab, int32_t* out, size_t max) const {
    std::lock_guard hold(list_mutex_);
    size_t written = 0;
    for (const std::unique_ptr<ModeRecord>& record : list_) {
        if (written == max) break;
        if (record->tab == tab) out[written++] = record->number;
    }
    return written;
}

std::vector<ModeRecord*> ModeRegistry::records() const {
    std::lock_guard hold(list_mutex_);
    std::vector<ModeRecord*> copy;
    copy.reserve(list_.size());
    for (const std::unique_ptr<ModeRecord>& record : list_) copy.push_back(record.get());
    return copy;
}

uint64_t ModeRegistry::generation() const {
    std::lock_guard hold(show_mutex_);
    return generation_;
}

bool ModeRegistry::store_colours(ModeRecord& record, std::shared_ptr<const Colors> colours,
                                 uint64_t generation) {
    // Comparing and storing under the mutex that end_session takes to count up leaves two
    // outcomes: the colours arrive before the count and are cleared afterwards, or they are
    // refused. A caller that read 3 before the count went to 4 gets false.
    std::lock_guard hold(show_mutex_);
    if (generation != generation_) return false;
    record.set_colours(std::move(colours));
    return true;
}

void ModeRegistry::request_show(ModeRecord& record, uint64_t generation) {
    std::lock_guard hold(show_mutex_);
    // A later request replaces an earlier one; one from an ended session is dropped silently.
    if (generation == generation_) pending_ = &record;
}

ModeRecord* ModeRegistry::take_show_request() {
    std::lock_guard hold(show_mutex_);
    ModeRecord* request = pending_;
    pending_ = nullptr;
    return request;
}

void ModeRegistry::end_session() {
    {
        std::lock_guard hold(show_mutex_);
        pending_ = nullptr;
        // Must precede the clearing below: otherwise a late store with the old generation could
        // put colours back into a cleared record. The block also releases the show mutex before
        // the list and colour mutexes are taken.
        ++generation_;
    }
    for (ModeRecord* record : records()) {
        record->clear_colours();
        record->reset_tooltip();
    }
}

}  // namespace trevn_map
