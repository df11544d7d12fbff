#pragma once
// The script-errors window's view of the message table: one entry per message, classified
// when it first arrives, with its counts, where the playset has the file it names and the
// search of the word it is about; and the player's choices in the window.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace log_throttle {

// The kind of a message, in the window's order of groups.
enum ErrorGroup : std::uint8_t {
    kGroupFileAndLine = 0,
    kGroupScript = 1,
    kGroupEventTargets = 2,
    kGroupLocalisation = 3,
    kGroupInterface = 4,
    kGroupGraphics = 5,
    kGroupOther = 6,
    kGroupFiles = 7,
};
inline constexpr int kGroupCount = 8;

// What a message's search word is, which says where the playset is searched for it.
enum WordKind : std::uint8_t {
    kWordNone = 0,
    kWordTarget = 1,   // an event target or country tag: every script folder
    kWordScript = 2,   // an event id or another script word: events
    kWordMission = 3,  // a mission whose trigger the game names: missions
};

// What the player pressed: the top byte of a button's id; the low 56 bits are its argument.
enum WindowAction : std::uint8_t {
    kActionOnlyNew = 1,
    kActionMarkSeen = 2,
    kActionGroup = 3,    // argument: the group
    kActionMessage = 4,  // argument: the list key
    kActionOpen = 5,
    kActionCopy = 6,
    kActionFind = 7,
    kActionOpenHit = 8,  // argument: the hit's position
};
inline constexpr std::uint64_t kArgumentMask = 0x00FFFFFFFFFFFFFFull;
constexpr std::uint64_t button_id(std::uint8_t action, std::uint64_t argument = 0) {
    return (static_cast<std::uint64_t>(action) << 56) | (argument & kArgumentMask);
}

// One line of a playset file that holds the searched word.
struct SearchHit {
    std::string relative_path;  // from its layer's folder, '/'-separated
    std::string full_path;      // UTF-8, as the walk named the file
    std::int32_t line = 0;      // from 1
    bool definition = false;
};

// At most 10 hits (the definitions first, then uses); uses and files count every hit.
struct SearchResult {
    std::vector<SearchHit> hits;
    std::uint64_t uses = 0;
    std::uint64_t files = 0;
};

enum SearchState : std::int32_t { kNotSearched = 0, kSearching = 1, kSearched = 2 };

struct ErrorEntry {
    std::uint64_t index = 0;  // the message table's row
    std::string source_file;  // the file name of the game's source file that logged it
    std::int32_t source_line = 0;
    std::string message;  // UTF-8
    // Set once by classify_entry.
    std::uint8_t group = kGroupOther;
    std::string subject;  // the script token, country tag or event target it names
    std::string context;
    std::string search_word;
    std::uint8_t word_kind = kWordNone;
    bool in_tooltip = false;
    std::string script_file;
    std::int32_t script_line = 0;  // 0 when none
    std::string problem_kind;
    // The table's counts, replaced at every pull; seen is their sum at "Mark all seen".
    std::uint64_t written = 0;
    std::uint64_t only_counted = 0;
    std::uint64_t seen = 0;
    // Whether the playset was asked for script_file, and where it has it (empty when nowhere).
    bool located = false;
    std::string full_path;
    std::string layer_name;
    std::int32_t search_state = kNotSearched;
    SearchResult search_result;
    std::uint64_t search_ms = 0;

    std::uint64_t times() const { return written + only_counted; }
    bool has_new() const { return seen < times(); }
    // The key under which the window lists the entry: one line per event target, per problem
    // kind of the files the game could not open, otherwise per message. Never 0, never above
    // 56 bits.
    std::uint64_t list_key() const;
    // The script file, cut, and ":" with its line when it has one.
    std::string place() const;
};

// The entries in the order they arrived; never shortened.
class ErrorList {
public:
    const std::vector<ErrorEntry>& entries() const { return entries_; }
    std::vector<ErrorEntry>& entries() { return entries_; }

    ErrorEntry* find(std::uint64_t index);
    // A new index becomes a new, classified entry; then the counts are stored.
    void update(std::uint64_t index, std::string_view source_file, std::int32_t source_line,
                std::string_view message, std::uint64_t written, std::uint64_t only_counted);
    // The positions of a list key's entries, in list order: every entry of a merged key (bit
    // 55), the one entry of index key - 1 otherwise, none for 0.
    std::vector<std::size_t> entries_of(std::uint64_t key) const;
    // The first of them, or null.
    ErrorEntry* first_of(std::uint64_t key);
    // The one whose details the window shows: with only new messages listed, the first of
    // them with new lines (the first of all when none has); or null.
    ErrorEntry* shown_of(std::uint64_t key, bool only_new);

private:
    std::vector<ErrorEntry> entries_;
    std::unordered_map<std::uint64_t, std::size_t> position_;
};

// The player's choices in the window.
struct WindowView {
    std::set<std::int32_t> expanded{kGroupFileAndLine};
    std::uint64_t selected = 0;  // a list key, 0 for none
    bool only_new = false;
    // The status line; kStatusMarked stands for the notice of "Mark all seen".
    std::string status;
    // Every press that has something to say takes the next number. An open answers from a
    // thread of its own, whenever the shell returns: what it says stands only when no later
    // press has spoken since, so a late answer never replaces the outcome of a later press.
    std::uint64_t presses_numbered = 0;
    std::uint64_t status_press = 0;  // the number of the press the status line speaks for

    std::uint64_t number_press() { return ++presses_numbered; }
    // The status line becomes the text unless a press later than this one has set it.
    void say(std::uint64_t press, std::string text);
    // Actions 1 to 4: the switch, "Mark all seen", a group's heading, a message line.
    void apply(ErrorList& list, std::uint8_t action, std::uint64_t argument);
};
inline constexpr std::string_view kStatusMarked = "mark";

}  // namespace log_throttle
