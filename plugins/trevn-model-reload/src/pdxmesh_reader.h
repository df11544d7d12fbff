#pragma once
// The pdxmesh blocks of a .gfx file: a tolerant reader of the game's brace format that finds
// them at any depth and keeps the few keys a running game can take. A text is refused only
// when its braces do not close or nest deeper than 64 levels.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace model_reload {

struct AnimationEntry {
    std::string id;
    std::string type;
};

struct MeshEntry {
    std::string name;
    std::string file;  // '/' separators
    bool has_file = false;
    float scale = 1.0f;
    float cull_distance = 430.0f;
    std::vector<AnimationEntry> animations;
    std::vector<std::string> other_keys;  // lower-cased, each once, in order of appearance
    bool value_unreadable = false;
};

struct MeshEntries {
    std::vector<MeshEntry> entries;  // in the order their blocks begin; empty when malformed
    bool malformed = false;
    bool too_many = false;  // more entries than asked for: the reading stopped there
};

inline constexpr int kMaxScriptDepth = 64;

enum class TokenKind : std::int32_t { open = 0, close = 1, equals = 2, word = 3, end = 4 };

struct Token {
    TokenKind kind = TokenKind::end;
    std::string_view text;  // a view into the text being read
};

// One reading of one text.
struct ScriptReader {
    std::string_view text;
    std::size_t position = 0;
    Token current;
    bool error = false;
    std::size_t max_entries = static_cast<std::size_t>(-1);
    bool too_many = false;
};

// The entries of a text; past `max_entries` entries the reading stops with too_many set.
MeshEntries read_pdxmesh_entries(std::string_view text,
                                 std::size_t max_entries = static_cast<std::size_t>(-1));

void next_token(ScriptReader& reader);
void read_block(ScriptReader& reader, std::vector<MeshEntry>& entries, int depth, bool inside);
void read_pdxmesh_block(ScriptReader& reader, MeshEntry& entry, int depth);
void read_animation_block(ScriptReader& reader, AnimationEntry& animation, MeshEntry& entry,
                          int depth);
void skip_value(ScriptReader& reader, int depth);
// The keys an entry listed so far, so that a block of thousands of keys is read in time.
using KeySet = std::unordered_set<std::string>;
void note_other_key(MeshEntry& entry, std::string_view key, KeySet& seen);

// A number word of the game's format: an optional '+', then a decimal number in fixed or
// exponent notation (or inf, infinity, nan); what follows the number is ignored. False when
// no number begins the word; the value is left as it was then.
bool parse_script_number(std::string_view word, float& value);

}  // namespace model_reload
