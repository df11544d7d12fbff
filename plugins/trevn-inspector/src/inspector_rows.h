#pragma once
// The inspector window's rows, made from a snapshot in the overlay's language: the date and
// Refresh, then each province or country with collapsible sections of flags, variables, timed
// modifiers and (for countries) ruler, heir and consort. Bounded: 60 entries a section, 1000
// bytes a text, 1024 rows.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "world_reads.h"

namespace inspector {

inline constexpr std::size_t kMaxRows = 1024;
inline constexpr std::size_t kSectionEntries = 60;
inline constexpr std::size_t kMaxRowText = 1000;

// Sections of an entity, the low half of a section key.
enum Section : std::uint32_t {
    kEntitySection = 0,
    kFlagsSection = 1,
    kVariablesSection = 2,
    kTimedSection = 3,
    kRulersSection = 4,
};

// Button kinds, the high half of a button's id.
inline constexpr std::uint64_t kSectionButton = 1;
inline constexpr std::uint64_t kRefreshButton = 2;
inline constexpr std::uint64_t kRefreshId = kRefreshButton << 32;

// A section's key: role × 16 + section. Collapsing holds for a role, whichever province or
// country has it.
constexpr std::uint32_t section_key(std::int32_t role, Section section) {
    return static_cast<std::uint32_t>(role) * 16 + section;
}
constexpr std::uint64_t section_id(std::uint32_t key) {
    return kSectionButton << 32 | key;
}

using CollapsedSet = std::set<std::uint32_t>;

struct Row {
    std::uint32_t kind = 0;  // TREVN_PANEL_ROW_TEXT, _BUTTON or _SEPARATOR
    std::string text;
    std::optional<std::string> value;
    std::uint64_t id = 0;  // buttons only
    friend bool operator==(const Row&, const Row&) = default;
};

// Rows in order, never more than 1024: an add beyond is dropped.
class RowList {
public:
    void add_separator();
    // The value only when it is not empty; both cut to 1000 bytes.
    void add_text(std::string_view text, std::string_view value = {});
    void add_button(std::string_view text, std::uint64_t id);
    const std::vector<Row>& rows() const { return rows_; }

private:
    std::vector<Row> rows_;
};

RowList build_rows(const Snapshot& snapshot, const CollapsedSet& collapsed, int column);

// A section header's press: collapses or expands its section. False (nothing changed) for
// any other button.
bool toggle_section(CollapsedSet& collapsed, std::uint64_t id);

// 1444.11.11: no zero padding.
std::string format_date(const TrevnGameDate& date);
// Thousandths as a decimal without trailing zeros: 1500 "1.5", -250 "-0.25", 3000 "3".
std::string format_fixed(std::int32_t value);
// Empty for 0; the window's words for 2 and 9; the number for any other status.
std::string status_text(std::int32_t status, int column);
// At most 1000 bytes: a longer text ends in "..." after 997 bytes or fewer, never inside a
// UTF-8 character.
std::string cut_text(std::string_view text);

}  // namespace inspector
