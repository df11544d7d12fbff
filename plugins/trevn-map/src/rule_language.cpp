/*
 * Reads the text of a rule file into Mode records and messages for what it could not read.
 * parse_mode_file brings the text to UTF-8 and lets one Reader cut it into tokens; parse_mode and
 * parse_rule pull tokens from it, each consuming its block up to the closing brace. A fault
 * anywhere is thrown as a Fault, which drops the mode being read; skip_block then brings the
 * Reader back to the top level and reading goes on with the next mode. This works because the
 * Reader counts braces as it hands them out, whatever the parser was expecting.
 */
#include "rule_language.h"

#include <array>
#include <set>
#include <utility>

#include "core/base/utf8.h"

namespace trevn_map::files {
namespace {

// A fault of the language; caught once per file.
struct Fault {
    // The line the message names: that of the offending token or key, or of the whole rule or mode
    // when the fault shows only at its end.
    int32_t line;
    std::string text;
};

// The first faults get a message each; the ones after them are only counted in a closing line.
constexpr int kReportedFaults = 20;
// Each fault costs a thrown exception; a file that is a fault on every byte would otherwise
// take seconds to read.
constexpr int kMostFaults = 100;
// Counted per mode, not per file.
constexpr std::size_t kMaxRules = 64;

// Spelled out instead of std::isspace, which depends on the locale and is undefined for negative
// char values; bytes of 0x80 and above therefore count as parts of a word.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
// Lets tokens stand without spaces: tab=2 reads as three. Each character listed here must be
// handled by skip_space or have its own case in next_token, or the default case there would return
// an empty word and never move on.
bool is_word_end(char c) {
    return is_space(c) || c == '"' || c == '{' || c == '}' || c == '=' || c == '#' || c == '<' ||
           c == '>' || c == '!';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_ascii_alnum(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Cuts the text into tokens while tracking the line and the brace depth. It holds only a view, so
// the text must outlive it.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // A comment is passed over up to its line end, and the newline itself is left to the next
    // round so that it is counted. A '#' inside quotes does not come here, since next_token reads
    // a quoted text in one go.
    void skip_space() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '#') {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            } else if (is_space(c)) {
                if (c == '\n') ++line_;
                ++pos_;
            } else {
                return;
            }
        }
    }

    Token next_token() {
        skip_space();
        Token token;
        // Taken after the space is skipped, so it is the token's own line and not that of the
        // token before.
        token.line = line_;
        // At the end of the text the token stays as constructed, which callers see as the end
        // kind. Asking again gives the same answer.
        if (pos_ >= text_.size()) return token;
        const char c = text_[pos_];
        switch (c) {
            case '{':
                ++pos_;
                ++depth_;
                token.kind = TokenKind::open;
                return token;
            case '}':
                ++pos_;
                // A stray } at the top level must not take the depth below zero, or the next
                // block's opening brace would leave it at 0 and skip_block would not skip that
                // block.
                if (depth_ > 0) --depth_;
                token.kind = TokenKind::close;
                return token;
            case '=':
                ++pos_;
                token.kind = TokenKind::equals;
                return token;
            case '<':
            case '>':
            case '!':
                // Passed over before the throw: at depth 0 skip_block moves nothing, so a fault
                // that consumed nothing would be met again at once.
                ++pos_;
                throw Fault{token.line,
                            "comparison operators are not read here: write at_least, at_most, "
                            "above or below"};
            case '"': {
                // A quoted text has no escapes and must end on its own line, so one forgotten
                // quote cannot swallow the rest of the file.
                const std::size_t start = ++pos_;
                while (pos_ < text_.size() && text_[pos_] != '"' && text_[pos_] != '\n') ++pos_;
                if (pos_ >= text_.size() || text_[pos_] == '\n') {
                    // Tells skip_block that the quotes after this point may be out of step. The
                    // position stays on the newline, so the line count remains right.
                    unclosed_quote_ = true;
                    throw Fault{token.line, "a quoted text has no end"};
                }
                token.kind = TokenKind::quoted;
                token.text.assign(text_.substr(start, pos_ - start));
                ++pos_;
                return token;
            }
            default: {
                // The first byte is not a word end, since those were dealt with above, so a word
                // has at least one byte. Anything else is allowed here; the parser checks the
                // characters for each key.
                const std::size_t start = pos_;
                while (pos_ < text_.size() && !is_word_end(text_[pos_])) ++pos_;
                token.kind = TokenKind::word;
                token.text.assign(text_.substr(start, pos_ - start));
                return token;
            }
        }
    }

    // After a fault: passes over the rest of the open blocks by brace count, quoted texts
    // included, so that reading goes on at the top level.
    void skip_block() {
        // Works from the depth at the fault: inside a rule of a mode it is 2, so two unmatched
        // closing braces end the skip. At depth 0 nothing is passed over. When the text ends
        // first, the next token is the end and parse_mode_file stops.
        const bool after_unclosed = unclosed_quote_;
        unclosed_quote_ = false;
        bool first_quote = true;
        while (depth_ > 0) {
            skip_space();
            if (pos_ >= text_.size()) return;
            const char c = text_[pos_];
            if (c != '"') {
                ++pos_;
                if (c == '{') ++depth_;
                if (c == '}') --depth_;
                continue;
            }
            // An unclosed quote left its opening quote's partner, if any, further on: a line
            // with an odd count of quotes holds the lone one, which is passed over alone.
            const bool lone = after_unclosed && first_quote && odd_quotes_on_line();
            first_quote = false;
            ++pos_;
            if (lone) continue;
            while (pos_ < text_.size() && text_[pos_] != '"' && text_[pos_] != '\n') ++pos_;
            // A quoted text without an end is passed over to the line end only, and the newline is
            // left for skip_space to count.
            if (pos_ < text_.size() && text_[pos_] == '"') ++pos_;
        }
    }

    // The token is consumed even when it is the wrong one; if it was a brace, the depth already
    // includes it, so skip_block still finds the end of the block.
    void expect(TokenKind kind, std::string_view what) {
        const Token token = next_token();
        if (token.kind != kind) throw Fault{token.line, "expected " + std::string(what)};
    }

    // Takes a bare word or a quoted text. A quoted text may be empty, so callers check the length
    // themselves.
    std::string read_text(std::string_view key) {
        Token token = next_token();
        if (token.kind != TokenKind::word && token.kind != TokenKind::quoted)
            throw Fault{token.line, std::string(key) + " needs a text"};
        return std::move(token.text);
    }

    // Only the bare words count; a quoted "yes" is a fault.
    bool read_yes_no(std::string_view key) {
        const Token token = next_token();
        if (token.kind == TokenKind::word && token.text == "yes") return true;
        if (token.kind == TokenKind::word && token.text == "no") return false;
        throw Fault{token.line, std::string(key) + " is yes or no"};
    }

    // The result is in thousandths: 2.5 gives 2500. A fourth decimal is a fault and is not rounded
    // away.
    int64_t read_number(std::string_view key) {
        const Token token = next_token();
        const auto value = token.kind == TokenKind::word ? number_value(token.text) : std::nullopt;
        if (!value)
            throw Fault{token.line,
                        std::string(key) + " needs a number with at most three decimals"};
        return *value;
    }

    uint32_t read_color() {
        expect(TokenKind::open, "{ r g b } after color =");
        uint32_t colour = 0;
        for (int i = 0; i < 3; ++i) {
            const Token token = next_token();
            const std::string& t = token.text;
            // Three digits at most keep the part at 999 or below before the range check; leading
            // zeros such as 007 are accepted.
            bool ok = token.kind == TokenKind::word && !t.empty() && t.size() <= 3;
            uint32_t part = 0;
            for (std::size_t k = 0; ok && k < t.size(); ++k) {
                ok = is_digit(t[k]);
                part = part * 10 + static_cast<uint32_t>(t[k] - '0');
            }
            if (!ok || part > 255)
                throw Fault{token.line,
                            "a colour is three whole numbers 0 to 255: color = { r g b }"};
            // Builds 0x00RRGGBB from the left: { 255 128 0 } goes 255, 65408, 16744448, which is
            // 0xFF8000.
            colour = colour * 256 + part;
        }
        expect(TokenKind::close, "} after the three numbers of a colour");
        return colour;
    }

    int depth() const { return depth_; }

private:
    // An optional '-', at most 12 digits, optionally '.' and at most 3 digits, one digit at
    // least: the value in thousandths.
    static std::optional<int64_t> number_value(std::string_view t) {
        // Traced for -0.5: the sign is noted, whole is 0, decimals is 5 and then padded to 500,
        // and the result is -500.
        std::size_t at = 0;
        const bool negative = !t.empty() && t[0] == '-';
        if (negative) ++at;
        int64_t whole = 0;
        int whole_digits = 0;
        while (at < t.size() && is_digit(t[at])) {
            // Twelve digits times 1000 stay below 10^15, far inside int64_t, so neither the sum
            // nor the negation can overflow.
            if (++whole_digits > 12) return std::nullopt;
            whole = whole * 10 + (t[at++] - '0');
        }
        int64_t decimals = 0;
        int decimal_digits = 0;
        if (at < t.size() && t[at] == '.') {
            ++at;
            while (at < t.size() && is_digit(t[at])) {
                if (++decimal_digits > 3) return std::nullopt;
                decimals = decimals * 10 + (t[at++] - '0');
            }
        }
        // Refuses anything left over after the number, and a sign or point without a digit. Both
        // "5." and ".5" are accepted, as 5000 and 500.
        if (at != t.size() || whole_digits + decimal_digits == 0) return std::nullopt;
        // Pads to three places, so one decimal counts as tenths: 5 becomes 50 and then 500.
        for (int d = decimal_digits; d < 3; ++d) decimals *= 10;
        const int64_t value = whole * 1000 + decimals;
        return negative ? -value : value;
    }

    // Counts over the whole line that holds the current position, from its start, with quotes in a
    // comment included.
    bool odd_quotes_on_line() const {
        std::size_t begin = pos_;
        while (begin > 0 && text_[begin - 1] != '\n') --begin;
        std::size_t quotes = 0;
        for (std::size_t at = begin; at < text_.size() && text_[at] != '\n'; ++at)
            quotes += text_[at] == '"';
        return quotes % 2 == 1;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    int32_t line_ = 1;
    // Open braces handed out and not yet closed; 0 between modes.
    int depth_ = 0;
    // Set when a quoted text has no end and cleared by the next skip_block, so it affects one skip
    // only.
    bool unclosed_quote_ = false;
};

// The order must be that of ValueKind, because parse_rule casts the index found here straight to
// it: development, at index 3, becomes the ValueKind numbered 3. A new word needs the same place
// in both.
constexpr std::array<std::string_view, 13> kValueWords = {
    "base_tax",    "base_production", "base_manpower", "development", "local_autonomy",
    "devastation", "trade_power",     "treasury",      "stability",   "prestige",
    "manpower",    "monthly_income",  "provinces"};

// The tables below share this pairing but are kept apart by how the text after the key is read: a
// script key, yes or no, or a country tag.
struct ScriptKeyTest {
    std::string_view key;
    RuleKind kind;
};
constexpr std::array<ScriptKeyTest, 10> kScriptKeyTests = {{
    {"religion", RuleKind::religion},
    {"culture", RuleKind::culture},
    {"trade_goods", RuleKind::trade_goods},
    {"religion_group", RuleKind::religion_group},
    {"culture_group", RuleKind::culture_group},
    {"area", RuleKind::area},
    {"region", RuleKind::region},
    {"superregion", RuleKind::superregion},
    {"continent", RuleKind::continent},
    {"trade_node", RuleKind::trade_node},
}};
constexpr std::array<ScriptKeyTest, 7> kYesNoTests = {{
    {"occupied", RuleKind::occupied},
    {"subject", RuleKind::subject},
    {"capital", RuleKind::capital},
    {"hre", RuleKind::hre},
    {"city", RuleKind::city},
    {"coastal", RuleKind::coastal},
    {"state", RuleKind::state},
}};
constexpr std::array<ScriptKeyTest, 3> kTagTests = {{
    {"owned_by", RuleKind::owned_by},
    {"controlled_by", RuleKind::controlled_by},
    {"subject_of", RuleKind::subject_of},
}};

// The pointer leads into a constant table and stays valid; nullptr lets the chain in parse_rule go
// on to its next key.
template <std::size_t N>
const ScriptKeyTest* find_test(const std::array<ScriptKeyTest, N>& table, std::string_view key) {
    for (const auto& test : table)
        if (test.key == key) return &test;
    return nullptr;
}

// Takes either case and digits, such as swe or D01; whether such a country exists is not checked.
bool is_tag(std::string_view text) {
    return text.size() == 3 && is_ascii_alnum(text[0]) && is_ascii_alnum(text[1]) &&
           is_ascii_alnum(text[2]);
}
// Rules are compared with the world's tags exactly, so a tag written as swe is stored as SWE.
std::string upper_tag(std::string_view text) {
    std::string tag(text);
    for (char& c : tag)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return tag;
}
// Checks the form only and leaves the case as written. A key the game does not have is accepted
// here and simply never equals a province's key.
bool is_script_key(std::string_view text) {
    if (text.empty() || text.size() > 128) return false;
    for (const char c : text)
        if (!is_ascii_alnum(c) && c != '_' && c != '.' && c != '-') return false;
    return true;
}
bool is_mode_name(std::string_view name) {
    if (name.empty() || name.size() > 32) return false;
    for (const char c : name)
        if (!is_digit(c) && !(c >= 'a' && c <= 'z') && c != '_' && c != '-') return false;
    return true;
}
bool is_sprite(std::string_view sprite) {
    if (sprite.empty() || sprite.size() > 128) return false;
    for (const char c : sprite)
        if (!is_ascii_alnum(c) && c != '_') return false;
    return true;
}
// Bytes, not characters, counted after the conversion to UTF-8: letters of two bytes each leave
// room for 32.
bool is_label(std::string_view label) {
    return !label.empty() && label.size() <= 64;
}

// The kinds whose results are numbers. The evaluator looks at bounds for these alone, so
// check_rule refuses bounds on the others instead of letting them be ignored.
bool takes_compare(RuleKind kind) {
    return kind == RuleKind::variable || kind == RuleKind::modifier || kind == RuleKind::value;
}
// Works on the enumerators' numbers, so adding or moving a RuleKind means going over these ranges
// again.
bool is_province_only(RuleKind kind) {
    const auto k = static_cast<int32_t>(kind);
    return (k >= 5 && k <= 7) || k == 9 || k == 10 || k == 14 || (k >= 17 && k <= 26);
}

void set_once(std::optional<int64_t>& field, int64_t value, std::string_view key, int32_t line) {
    // The field itself records that the key was given, so at_least = 0 also counts as given.
    if (field) throw Fault{line, std::string(key) + " is given twice"};
    field = value;
}

// Runs once the rule's closing brace is read, because keys may come in any order. The count of
// tests comes first: the later checks use rule.kind, which means something only when exactly one
// test was given. Only the first fault found is reported.
void check_rule(const Rule& rule, int tests, bool has_color, bool has_high_color) {
    const int32_t line = rule.line;
    if (tests != 1)
        throw Fault{line,
                    "a rule needs one of always, flag, variable, modifier, value, owned_by, "
                    "controlled_by, core, occupied, subject, subject_of, religion, "
                    "religion_group, culture, culture_group, trade_goods, area, region, "
                    "superregion, continent, trade_node, capital, hre, city, coastal or state"};
    if (!has_color) throw Fault{line, "a rule needs color = { r g b }"};
    if (!is_label(rule.label)) throw Fault{line, "a rule needs a label of 1 to 64 bytes"};
    if (has_comparison(rule) && !takes_compare(rule.kind))
        throw Fault{line,
                    "at_least, at_most, above and below go with a variable, a modifier or a "
                    "value"};
    // One without the other is a fault in both directions: a scale has no end colour without
    // high_color, and high_color is not used without a scale.
    if (rule.scale_low.has_value() != has_high_color)
        throw Fault{line, "scale = { low high } and high_color = { r g b } go together"};
    if (rule.scale_low && !takes_compare(rule.kind))
        throw Fault{line, "a scale goes with a variable, a modifier or a value"};
    // The value words divide into those of a province, such as base_tax, and those of its owner,
    // such as treasury; owner = yes has to agree with the word.
    if (rule.kind == RuleKind::value) {
        if (!is_owner_value(rule.value_kind) && rule.owner)
            throw Fault{line, rule.operand + " is the province's: leave out owner = yes"};
        if (is_owner_value(rule.value_kind) && !rule.owner)
            throw Fault{line, rule.operand + " is the owner's: write owner = yes"};
    }
    // Without owner = yes province_result has no answer for these kinds, so the rule would never
    // paint anything.
    if ((rule.kind == RuleKind::subject || rule.kind == RuleKind::subject_of) && !rule.owner)
        throw Fault{line, std::string(kind_key(rule.kind)) + " is the owner's: write owner = yes"};
    if (is_province_only(rule.kind) && rule.owner)
        throw Fault{line,
                    std::string(kind_key(rule.kind)) + " is the province's: leave out owner = yes"};
}

// Reads one rule from its opening brace to its closing one. `line` is that of the key rule, used
// for faults about the rule as a whole.
Rule parse_rule(Reader& reader, int32_t line) {
    reader.expect(TokenKind::open, "{ after rule =");
    Rule rule;
    rule.line = line;
    // Counted, not merely noted: a second test overwrites the kind and operand of the first, and
    // check_rule then refuses the rule because the count is 2.
    int tests = 0;
    // Needed beside the fields because a given value can look like none: color = { 0 0 0 } is a
    // real colour.
    bool has_color = false, has_high_color = false, has_label = false, has_owner = false;
    for (;;) {
        const Token key_token = reader.next_token();
        if (key_token.kind == TokenKind::close) break;
        // The end of the text also lands here, so a rule without its closing brace is a fault and
        // the loop ends.
        if (key_token.kind != TokenKind::word)
            throw Fault{key_token.line, "expected a key or } in a rule"};
        const std::string& key = key_token.text;
        const int32_t at = key_token.line;
        reader.expect(TokenKind::equals, "= after " + key);
        if (key == "always") {
            const Token token = reader.next_token();
            const bool yes = token.kind == TokenKind::word && token.text == "yes";
            const bool no = token.kind == TokenKind::word && token.text == "no";
            if (!yes && !no) throw Fault{token.line, "always is yes or no"};
            if (no) throw Fault{token.line, "always = no never passes: leave the rule out"};
            rule.kind = RuleKind::always;
            ++tests;
        } else if (key == "flag" || key == "variable" || key == "modifier") {
            std::string name = reader.read_text(key);
            // Only the length is checked; whether the world knows the flag or modifier shows when
            // an Evaluator looks up its id.
            if (name.empty() || name.size() > 128)
                throw Fault{at, key + " needs a name of 1 to 128 bytes"};
            rule.kind = key == "flag"       ? RuleKind::flag
                        : key == "variable" ? RuleKind::variable
                                            : RuleKind::modifier;
            rule.operand = std::move(name);
            ++tests;
        } else if (key == "value") {
            std::string word = reader.read_text(key);
            std::size_t index = 0;
            while (index < kValueWords.size() && kValueWords[index] != word) ++index;
            if (index == kValueWords.size())
                throw Fault{at,
                            "value is one of development, base_tax, base_production, "
                            "base_manpower, local_autonomy, devastation, trade_power, and with "
                            "owner = yes treasury, stability, prestige, manpower, "
                            "monthly_income, provinces: " +
                                word};
            rule.kind = RuleKind::value;
            rule.value_kind = static_cast<ValueKind>(index);
            // The word is kept beside the ValueKind for the tooltip and for the messages of
            // check_rule.
            rule.operand = std::move(word);
            ++tests;
        } else if (const auto* tag_test = find_test(kTagTests, key)) {
            const std::string text = reader.read_text(key);
            if (!is_tag(text))
                throw Fault{at, key + " needs a country tag of three letters or digits: " + text};
            rule.kind = tag_test->kind;
            rule.operand = upper_tag(text);
            ++tests;
        } else if (key == "core") {
            const std::string text = reader.read_text(key);
            // Must come before the tag check, since yes is three letters and would pass as a tag.
            // Only lower case is taken as the answer, so core = YES still means a country tag.
            if (text == "yes" || text == "no") {
                rule.kind = RuleKind::core_yes_no;
                rule.expected = text == "yes";
                rule.operand = "core";
            } else if (is_tag(text)) {
                rule.kind = RuleKind::core_tag;
                rule.operand = upper_tag(text);
            } else {
                throw Fault{at,
                            "core is yes, no or a country tag of three letters or digits: " + text};
            }
            ++tests;
        } else if (const auto* script_test = find_test(kScriptKeyTests, key)) {
            std::string text = reader.read_text(key);
            if (!is_script_key(text))
                throw Fault{at, key +
                                    " needs a script key as the game's files write it (orthodox, "
                                    "russian, grain, scandinavia_region): " +
                                    text};
            rule.kind = script_test->kind;
            rule.operand = std::move(text);
            ++tests;
        } else if (const auto* yes_no_test = find_test(kYesNoTests, key)) {
            // Stores the wanted answer, not a result: hre = no leaves expected false, and the
            // evaluator passes provinces whose own answer equals it.
            rule.expected = reader.read_yes_no(key);
            rule.kind = yes_no_test->kind;
            rule.operand = key;
            ++tests;
        } else if (key == "at_least") {
            set_once(rule.at_least, reader.read_number(key), key, at);
        } else if (key == "at_most") {
            set_once(rule.at_most, reader.read_number(key), key, at);
        } else if (key == "above") {
            set_once(rule.above, reader.read_number(key), key, at);
        } else if (key == "below") {
            set_once(rule.below, reader.read_number(key), key, at);
        } else if (key == "owner") {
            if (has_owner) throw Fault{at, "owner is given twice"};
            rule.owner = reader.read_yes_no(key);
            has_owner = true;
        } else if (key == "scale") {
            if (rule.scale_low) throw Fault{at, "scale is given twice"};
            reader.expect(TokenKind::open, "{ low high } after scale =");
            const int64_t low = reader.read_number(key);
            const int64_t high = reader.read_number(key);
            reader.expect(TokenKind::close, "} after the two numbers of a scale");
            // Equal ends are refused too, because the evaluator divides by high minus low.
            if (low >= high) throw Fault{at, "scale = { low high } needs low below high"};
            // Both ends are set together, so code that finds scale_low may read scale_high without
            // a check.
            rule.scale_low = low;
            rule.scale_high = high;
        } else if (key == "high_color") {
            if (has_high_color) throw Fault{at, "high_color is given twice"};
            rule.high_color = reader.read_color();
            has_high_color = true;
        } else if (key == "color") {
            if (has_color) throw Fault{at, "color is given twice"};
            rule.color = reader.read_color();
            has_color = true;
        } else if (key == "label") {
            if (has_label) throw Fault{at, "label is given twice"};
            rule.label = reader.read_text(key);
            has_label = true;
        } else {
            throw Fault{at, "a rule has no key " + key};
        }
    }
    check_rule(rule, tests, has_color, has_high_color);
    return rule;
}

// Reads one mode, from the = after its name to its closing brace. The Mode is returned only when
// every rule in it was read, so one faulty rule drops the whole mode.
Mode parse_mode(Reader& reader, const Token& name_token) {
    const std::string& name = name_token.text;
    reader.expect(TokenKind::equals, "= after " + name);
    reader.expect(TokenKind::open, "{ after " + name + " =");
    // Checked after the opening brace is read: the depth is then 1 and skip_block passes over the
    // whole body. Thrown earlier, the fault would leave the body to be read as modes of its own.
    if (!is_mode_name(name))
        throw Fault{name_token.line, "a mode's name is [a-z0-9_-], 1 to 32 characters: " + name};
    Mode mode;
    mode.name = name;
    mode.line = name_token.line;
    bool has_label = false;
    std::set<std::string, std::less<>> given;
    for (;;) {
        const Token key_token = reader.next_token();
        if (key_token.kind == TokenKind::close) break;
        if (key_token.kind != TokenKind::word)
            throw Fault{key_token.line, "expected a key or } in " + name};
        const std::string& key = key_token.text;
        const int32_t at = key_token.line;
        reader.expect(TokenKind::equals, "= after " + key);
        // Every key but rule may be given once; rule repeats, and its order decides which rule
        // paints first.
        if (key != "rule" && !given.insert(key).second) throw Fault{at, key + " is given twice"};
        if (key == "label") {
            mode.label = reader.read_text(key);
            has_label = true;
        } else if (key == "description") {
            mode.description = reader.read_text(key);
        } else if (key == "sprite") {
            mode.sprite = reader.read_text(key);
            if (!is_sprite(mode.sprite))
                throw Fault{at, "a sprite is a name of [A-Za-z0-9_], such as GFX_mapmode_religion"};
        } else if (key == "tab") {
            const int64_t tab = reader.read_number(key);
            // The number comes in thousandths: 2 is 2000 and becomes tab 2, while 2.5 is 2500,
            // leaves 500 and is refused.
            if (tab % 1000 != 0 || tab < 1000 || tab > 4000) throw Fault{at, "tab is 1, 2, 3 or 4"};
            mode.tab = static_cast<int32_t>(tab / 1000);
        } else if (key == "legend") {
            mode.legend = reader.read_yes_no(key);
        } else if (key == "rule") {
            // Checked before the 65th rule is parsed; as with other faults the mode is dropped,
            // not shortened.
            if (mode.rules.size() >= kMaxRules) throw Fault{at, "a mode has at most 64 rules"};
            mode.rules.push_back(parse_rule(reader, at));
        } else {
            throw Fault{at, "a mode has no key " + key};
        }
    }
    // The closing brace has been read by now, so the depth is 0 and a fault from these checks
    // makes skip_block pass over nothing; the next mode is read as usual.
    if (!has_label || !is_label(mode.label))
        throw Fault{mode.line, name + " needs a label of 1 to 64 bytes"};
    if (mode.description.size() > 512)
        throw Fault{mode.line, "the description is longer than 512 bytes"};
    if (mode.rules.empty()) throw Fault{mode.line, name + " has no rule"};
    return mode;
}

}  // namespace

std::string to_utf8_text(std::string_view bytes) {
    // Left in, the byte order mark would become part of the first mode's name, which would then be
    // refused.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    // The choice is made for the text as a whole: a single invalid sequence makes every byte be
    // read as Windows-1252, so 0xE9 becomes the two bytes of é.
    if (trevn::is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // ASCII is the same in both encodings, so braces, quotes and newlines are untouched and
        // line numbers still agree with the file.
        if (byte < 0x80) {
            out.push_back(c);
        } else if (byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D) {
            out.push_back('?');  // unassigned in the code page
        } else {
            trevn::append_utf8(out, trevn::windows_1252_code_point(byte));
        }
    }
    return out;
}

// Names a kind as the rule file writes it, for the messages of check_rule. Kinds that may go with
// or without an owner fall to the default, as those messages do not need them.
std::string_view kind_key(RuleKind kind) {
    switch (kind) {
        case RuleKind::owned_by:
            return "owned_by";
        case RuleKind::core_yes_no:
        case RuleKind::core_tag:
            return "core";
        case RuleKind::occupied:
            return "occupied";
        case RuleKind::subject:
            return "subject";
        case RuleKind::controlled_by:
            return "controlled_by";
        case RuleKind::subject_of:
            return "subject_of";
        case RuleKind::trade_goods:
            return "trade_goods";
        case RuleKind::area:
            return "area";
        case RuleKind::region:
            return "region";
        case RuleKind::superregion:
            return "superregion";
        case RuleKind::continent:
            return "continent";
        case RuleKind::capital:
            return "capital";
        case RuleKind::hre:
            return "hre";
        case RuleKind::city:
            return "city";
        case RuleKind::trade_node:
            return "trade_node";
        case RuleKind::coastal:
            return "coastal";
        case RuleKind::state:
            return "state";
        default:
            return "this test";
    }
}

// Adds to both lists without clearing them, so several files can be read into the same ones. Modes
// before and after a faulty one are kept. Two modes of the same name are both added.
void parse_mode_file(std::string_view text, const std::string& display_name,
                     std::vector<Mode>& modes, std::vector<std::string>& messages) {
    // The Reader views this string, so it has to live as long as the loop below.
    const std::string utf8 = to_utf8_text(text);
    Reader reader(utf8);
    int faults = 0;
    int32_t stopped_at = 0;  // the line of the last fault when reading stopped there
    for (;;) {
        try {
            const Token token = reader.next_token();
            if (token.kind == TokenKind::end) break;
            if (token.kind != TokenKind::word)
                throw Fault{token.line, "expected the name of a mode"};
            Mode mode = parse_mode(reader, token);
            mode.file = display_name;
            modes.push_back(std::move(mode));
        } catch (const Fault& fault) {
            // With 25 faults the first 20 are listed and the closing line says 5 more.
            if (++faults <= kReportedFaults)
                messages.push_back(display_name + ":" + std::to_string(fault.line) + ": " +
                                   fault.text);
            if (faults >= kMostFaults) {
                stopped_at = fault.line;
                break;
            }
            // Without this the rest of the dropped mode would be read as names of modes, with a
            // fault for nearly every token.
            reader.skip_block();
        }
    }
    // Lines count from 1, so 0 means reading was not cut short. When it was, the line speaks of 80
    // more faults: 100 less the 20 already listed.
    if (stopped_at > 0) {
        messages.push_back(display_name + ": " + std::to_string(faults - kReportedFaults) +
                           " more faults; after " + std::to_string(kMostFaults) +
                           " faults the rest of the file from line " + std::to_string(stopped_at) +
                           " is not read");
    } else if (faults > kReportedFaults) {
        messages.push_back(display_name + ": " + std::to_string(faults - kReportedFaults) +
                           " more faults");
    }
}

}  // namespace trevn_map::files
