#pragma once
// What the inspector reads of the running game, on the game's main thread only (the world
// answers nowhere else): the cheap key that says whether anything changed, and the snapshot of
// the province in view, its owner and the player's country. Nothing here is logged: every
// failure becomes the status of the piece it concerns, which the window shows in place.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "trevn/trevn_game.h"

namespace inspector {

// A piece's status is a TrevnResult: 0 read; 9 when this trevn-game.world does not offer it
// (also the value before it is read); 10 for a list or text that is too large or keeps
// growing; any other value is the world's own answer.
inline constexpr std::int32_t kNotOffered = TREVN_ERROR_UNSUPPORTED;
inline constexpr std::int32_t kTooLarge = TREVN_ERROR_INTERNAL;
inline constexpr std::int32_t kNone = TREVN_ERROR_NOT_FOUND;

// A list the world says holds more than this is not read.
inline constexpr std::uint32_t kMaxListEntries = 100000;
// Nor a text longer than this: the world sets no bound, a buffer must have one.
inline constexpr std::uint32_t kMaxTextBytes = 1u << 20;
// The tries of a list or text that grows between the count and the contents.
inline constexpr int kReadTries = 3;

// What decides whether the world is read again. All zero and empty when no session runs.
struct ViewKey {
    std::uint64_t session = 0;
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    std::int32_t province = 0;  // the province in view; 0 when none or unreadable
    std::string tag;            // the player's country, at most 4 bytes
    friend bool operator==(const ViewKey&, const ViewKey&) = default;
};

enum EntityRole : std::int32_t {
    kProvinceRole = 0,
    kOwnerRole = 1,
    kYourCountryRole = 2,
    kOwnerAndYoursRole = 3,  // the owner is the player's country
};

template <class Row>
struct ListResult {
    std::int32_t status = kNotOffered;  // the rows count only when it is 0
    std::vector<Row> rows;
};

struct FlagRow {
    std::string name;
    TrevnGameDate date{};  // when it was set
};

struct VariableRow {
    std::string name;
    std::int32_t value = 0;  // thousandths
};

struct TimedModifierRow {
    std::string key;
    TrevnGameTimedModifier entry{};
};

struct MonarchEntry {
    std::int32_t status = kNotOffered;  // 11: the country has no such person
    std::string name;
    std::string dynasty;
    std::int32_t adm = 0;
    std::int32_t dip = 0;
    std::int32_t mil = 0;
    ListResult<FlagRow> flags;
};

// A province or a country shown in the window.
struct Entity {
    std::int32_t role = kProvinceRole;
    // The entity's first read: a province's name, a country's record.
    std::int32_t status = kNotOffered;
    std::uint32_t province = 0;  // provinces only
    std::string tag;             // countries only
    std::string name;            // provinces only; may be empty
    ListResult<FlagRow> flags;
    ListResult<VariableRow> variables;
    ListResult<TimedModifierRow> timed_modifiers;
    std::array<MonarchEntry, 3> monarchs;  // ruler, heir, consort; countries only
};

struct Snapshot {
    bool game_running = false;
    TrevnGameDate date{};
    std::int32_t view_status = kNotOffered;
    // The province in view, its owner, the player's country, each when present.
    std::vector<Entity> entities;
};

// Whether the world table offers the slot at `offset`: long enough for it, and set.
bool offers(const TrevnGameWorldApi* world, std::size_t offset);

// The list convention: count, then contents, up to three tries while the list grows. `call`
// is (Entry* buffer, uint32_t capacity, uint32_t* count) -> TrevnResult. Leaves `rows`
// empty unless the status is 0.
template <class Entry, class Call>
std::int32_t read_list(Call call, std::vector<Entry>& rows) {
    rows.clear();
    std::uint32_t count = 0;
    std::int32_t status = call(static_cast<Entry*>(nullptr), 0u, &count);
    if (status != TREVN_OK) return status;
    for (int attempt = 0; attempt < kReadTries; ++attempt) {
        if (count > kMaxListEntries) break;
        rows.assign(count, Entry{});
        std::uint32_t written = 0;
        status = call(rows.data(), count, &written);
        if (status != TREVN_OK) {
            rows.clear();
            return status;
        }
        if (written <= count) {
            rows.resize(written);
            return TREVN_OK;
        }
        count = written;
    }
    rows.clear();
    return kTooLarge;
}

// The text convention: length, then the bytes, up to three tries while the text grows.
// `call` is (char* buffer, uint32_t capacity, uint32_t* length) -> TrevnResult.
template <class Call>
std::int32_t read_text(Call call, std::string& text) {
    text.clear();
    std::uint32_t length = 0;
    std::int32_t status = call(static_cast<char*>(nullptr), 0u, &length);
    if (status != TREVN_OK) return status;
    for (int attempt = 0; attempt < kReadTries; ++attempt) {
        if (length > kMaxTextBytes) return kTooLarge;
        std::string buffer(static_cast<std::size_t>(length) + 1, '\0');
        std::uint32_t written = 0;
        status = call(buffer.data(), length + 1, &written);
        if (status != TREVN_OK) return status;
        if (written <= length) {
            buffer.resize(written);
            text = std::move(buffer);
            return TREVN_OK;
        }
        length = written;
    }
    return kTooLarge;
}

// A NUL-separated list of names; a trailing piece without its NUL is dropped.
std::vector<std::string> split_names(std::string_view text);

// The names of flag indexes, each asked of the world at most once in one read.
class FlagNames {
public:
    explicit FlagNames(const TrevnGameWorldApi* world) : world_(world) {}
    // The world's name, or "#" and the index when it has none to give.
    const std::string& name_of(std::int32_t index);

private:
    const TrevnGameWorldApi* world_;
    std::map<std::int32_t, std::string> names_;
};

// The key; `game` is a table of at least 56 bytes, `world` may be null.
ViewKey read_key(const TrevnGameApi& game, const TrevnGameWorldApi* world);
// Everything the window shows. Throws std::bad_alloc when memory runs out.
Snapshot read_snapshot(const TrevnGameApi& game, const TrevnGameWorldApi* world);

Entity read_province(const TrevnGameWorldApi& world, std::int32_t id, FlagNames& names);
Entity read_country(const TrevnGameWorldApi& world, EntityRole role, const std::string& tag,
                    FlagNames& names);
MonarchEntry read_monarch(const TrevnGameWorldApi& world, const std::string& tag,
                          std::uint32_t kind, FlagNames& names);

}  // namespace inspector
