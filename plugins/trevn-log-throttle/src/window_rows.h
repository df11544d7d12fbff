#pragma once
// The script-errors window's content, built anew at every refresh: the totals and switches,
// a heading per group that opens into its messages, and the details of the selected message
// with its file and the search of its word.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "error_entry.h"

namespace log_throttle {

// One row for the overlay's panel. kind: 1 text, 2 button, 3 separator.
struct WindowRow {
    std::uint32_t kind = 0;
    std::string text;
    std::string value;  // the second column of a text row
    bool has_value = false;
    std::uint64_t id = 0;  // a button's id; 0 for other rows
};

// The panel takes 1024 rows; the window keeps below that.
inline constexpr std::size_t kMaxWindowRows = 1000;

// Both add nothing once the list holds kMaxWindowRows rows.
void add_text_row(std::vector<WindowRow>& rows, std::string label, std::string value = {});
void add_button_row(std::vector<WindowRow>& rows, std::string text, std::uint64_t id);

// One message line of a group: the entries of one list key.
struct ListedMessage {
    std::uint64_t key = 0;
    std::vector<std::uint32_t> entries;  // positions in the entry list, in list order
    std::uint64_t total = 0;             // the times of all its entries
    bool has_new = false;
};

// The group's message lines, most frequent first (equal ones in list order); with only_new,
// only entries with new lines.
std::vector<ListedMessage> list_group(const ErrorList& list, int group, bool only_new);
// Appends the details of a listed message.
void add_detail_rows(std::vector<WindowRow>& rows, const ErrorList& list,
                     const ListedMessage& message, int column);
std::vector<WindowRow> build_rows(const ErrorList& list, const WindowView& view,
                                  std::uint64_t lines_not_counted, bool counting_from_load,
                                  int column);

// Decimal digits in groups of three separated by a blank: 1234567 is "1 234 567".
std::string group_digits(std::uint64_t value);
// The text when it has at most n bytes; otherwise as many of its first n - 3 bytes as end on
// a whole UTF-8 character, then "...".
std::string cut_text(std::string_view text, std::size_t n);

}  // namespace log_throttle
