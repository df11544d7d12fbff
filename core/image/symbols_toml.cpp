/*
 * Turns the text of symbols.toml into a SymbolsFile, or into one error message with its line.
 * After the TOML library has parsed the text, read_file reads the build list first, because
 * read_symbol checks build tables and absent lists against it and makes one entry per listed
 * build. Keys that can differ between builds gather in a PerBuild, which finish_entry turns into
 * an entry's bytes and mask. A broken rule throws Fail; the layers above add the build, the symbol
 * and a line where none is known, and parse_symbols_toml turns it into the result. References
 * between symbols are checked last, since a symbol may name one declared after it.
 */
#include "core/image/symbols_toml.h"

#include "core/formats/toml_library.h"
#include <algorithm>
#include <cstdio>

#include "core/base/text.h"
#include "core/formats/files.h"
#include "core/formats/toml_helpers.h"

namespace trevn {
namespace {

// Thrown for a broken rule of the format. A line of 0 means that the place is not known yet; the
// catch blocks further out fill in the nearest key they know.
struct Fail {
    std::string message;
    std::uint32_t line = 0;
};

// Because this never returns, callers use a pointer or an optional right after the test that calls
// it.
[[noreturn]] void fail(std::string message, std::uint32_t line = 0) {
    throw Fail{std::move(message), line};
}

// Limits both the length of `bytes` and the `size` that goes with sha256, and so the buffers one
// entry takes here and during verification.
constexpr std::uint32_t kMaxPatternBytes = 65536;

std::uint32_t line_of(const toml::node& node) {
    return node.source().begin.line;
}

// The ranges are compared by hand, so the locale has no say. "a_1" passes; "_a", "A1" and a name
// of 65 characters do not.
bool is_name(std::string_view name) {
    if (name.empty() || name.size() > 64 || name[0] < 'a' || name[0] > 'z') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// Answers -1 for a character that is no hex digit; callers must test for it before computing with
// the result.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string text_of(const toml::node& node, const std::string& key, bool allow_empty) {
    return require_string<Fail>(node, key, allow_empty);
}

// `name()` spells the key for the message only: a game's symbols file reads thousands of
// values at every start, and a text built for each would almost never be shown.
template <class Name>
std::uint32_t u32_of(const toml::node& node, Name&& name) {
    // TOML integers are signed 64-bit, so both ends are checked before the cast, which then loses
    // nothing. A number in quotes is a string node and is refused as well.
    const auto* value = node.as_integer();
    if (!value || value->get() < 0 || value->get() > 0xFFFFFFFF) {
        fail(name() + " must be an integer from 0 to 0xFFFFFFFF");
    }
    return static_cast<std::uint32_t>(value->get());
}

// A list of distinct, non-empty build ids (`builds` at the top, `absent` in a symbol).
std::vector<std::string> id_list(const toml::node& node, const std::string& key) {
    const auto* array = node.as_array();
    if (!array || array->empty()) {
        fail(key + " must be a list of build ids such as [\"eu4-\xE2\x80\xA6\"]", line_of(node));
    }
    std::vector<std::string> ids;
    for (const toml::node& element : *array) {
        std::string id = text_of(element, key + "[]", false);
        // Distinct ids matter to both callers: the position of an id in `builds` selects a
        // symbol's entry, and the length of `absent` is compared with the number of builds.
        if (std::find(ids.begin(), ids.end(), id) != ids.end()) {
            fail(key + " lists " + id + " twice", line_of(node));
        }
        ids.push_back(std::move(id));
    }
    return ids;
}

bool is_pattern_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void parse_pattern(const std::string& text, std::vector<std::uint8_t>& bytes,
                   std::vector<std::uint8_t>& mask) {
    const std::size_t digits = static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !is_pattern_space(c); }));
    // An even count also ensures that no half pair is left over when the loop below ends.
    if (digits == 0 || digits % 2 != 0) fail("bytes must be pairs of hex digits or \"??\"");
    if (digits / 2 > kMaxPatternBytes) {
        fail("bytes longer than " + std::to_string(kMaxPatternBytes) + " bytes");
    }
    bytes.clear();
    mask.clear();
    bytes.reserve(digits / 2);
    mask.reserve(digits / 2);
    bool any_fixed = false;
    char pair[2];
    std::size_t held = 0;
    for (const char c : text) {
        if (is_pattern_space(c)) continue;
        pair[held++] = c;
        if (held < 2) continue;
        held = 0;
        // A skipped byte is stored as 0 under a mask of 0x00. A half wildcard such as "4?" falls
        // through to the hex test and fails there.
        if (pair[0] == '?' && pair[1] == '?') {
            bytes.push_back(0);
            mask.push_back(0x00);
            continue;
        }
        const int high = hex_digit(pair[0]), low = hex_digit(pair[1]);
        if (high < 0 || low < 0) {
            fail("bytes: '" + std::string(pair, 2) + "' is not a hex byte or \"??\"");
        }
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
        mask.push_back(0xFF);
        any_fixed = true;
    }
    // A pattern of wildcards alone would match whatever the image holds and so verify nothing.
    if (!any_fixed) fail("bytes must contain at least one byte that is not \"??\"");
}

// "<return type> (<parameters>)": printable ASCII, balanced parentheses, ending in the
// parameter list, with a non-empty return type in front of it.
bool signature_has_shape(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty() || text.back() != ')') return false;
    int depth = 0;
    std::size_t final_open = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Bytes of UTF-8 sequences fail whether char is signed (they are negative) or unsigned
        // (they lie above 0x7E).
        if (c < 0x20 || c > 0x7E) return false;
        if (c == '(') {
            // Each group opened at the outer level overwrites the last, so the parameter list
            // wins. In "int (*)(int) (char)" it ends at the "(" before "char", which leaves "int
            // (*)(int)" as the return type.
            if (depth == 0) final_open = i;
            ++depth;
        } else if (c == ')') {
            if (--depth < 0) return false;
        }
    }
    if (depth != 0) return false;
    // An opening parenthesis has been seen by now, because the text ends in ")" and the depth
    // never fell below 0. "(int)" gets this far and is refused for its empty return type.
    std::string_view return_type = text.substr(0, final_open);
    while (!return_type.empty() && return_type.back() == ' ') return_type.remove_suffix(1);
    while (!return_type.empty() && return_type.front() == ' ') return_type.remove_prefix(1);
    return !return_type.empty();
}

// The six keys a build may give for itself, with the lines they were read from.
struct PerBuild {
    std::optional<std::uint32_t> rva;
    // Kept beside the parsed bytes as the sign that `bytes` was given; finish_entry needs that to
    // refuse it next to sha256.
    std::optional<std::string> bytes_text;
    std::vector<std::uint8_t> bytes, mask;
    std::optional<std::string> sha256;
    std::optional<std::uint32_t> size;
    // Points into the parsed document, which must outlive this; null when the key is not given.
    const toml::array* any = nullptr;
    std::optional<std::uint32_t> points_to;
    // Rules that span several keys are checked once all keys are read, so the lines are kept to
    // name the right one then.
    std::uint32_t bytes_line = 0, sha256_line = 0, size_line = 0, any_line = 0;
};

bool is_per_build_key(std::string_view key) {
    return key == "rva" || key == "bytes" || key == "sha256" || key == "size" || key == "any" ||
           key == "points_to";
}

// Call it only with a key that is_per_build_key accepts: whatever is not among the first five is
// answered as points_to.
bool per_build_has(const PerBuild& p, std::string_view key) {
    if (key == "rva") return p.rva.has_value();
    if (key == "bytes") return p.bytes_text.has_value();
    if (key == "sha256") return p.sha256.has_value();
    if (key == "size") return p.size.has_value();
    if (key == "any") return p.any != nullptr;
    return p.points_to.has_value();
}

// Stores one key that is_per_build_key has accepted; the last branch takes all that is left as
// points_to. Rules between keys wait for finish_entry, because the keys come in no fixed order and
// may be split between the symbol and a build's table.
void read_per_build_key(PerBuild& p, const std::string& key, const toml::node& node,
                        std::uint32_t line) {
    with_line<Fail>(line, [&] {
        if (key == "rva") {
            const std::uint32_t rva = u32_of(node, [&] { return key; });
            // RVA 0 is the start of the image's headers, and it is also what a failed or absent
            // VerifiedSymbol holds.
            if (rva == 0) fail("rva must not be 0");
            p.rva = rva;
        } else if (key == "bytes") {
            p.bytes_text = text_of(node, key, false);
            parse_pattern(*p.bytes_text, p.bytes, p.mask);
            p.bytes_line = line;
        } else if (key == "sha256") {
            p.sha256 = text_of(node, key, false);
            p.sha256_line = line;
        } else if (key == "size") {
            p.size = u32_of(node, [&] { return key; });
            p.size_line = line;
        } else if (key == "any") {
            // The offsets are not looked at yet, since the size that bounds them may come later.
            // An empty list is accepted and skips nothing.
            p.any = node.as_array();
            if (!p.any) fail("any must be a list of offsets");
            p.any_line = line;
        } else {
            p.points_to = u32_of(node, [&] { return key; });
        }
    });
}

// Applies the sha256, size and any rules and fills in the entry's bytes and mask.
void finish_entry(const PerBuild& p, SymbolBuild& entry) {
    // Without sha256 these four copies are the whole entry; with it, bytes and mask are built anew
    // below.
    entry.rva = p.rva;
    entry.points_to = p.points_to;
    entry.bytes = p.bytes;
    entry.mask = p.mask;
    if (!p.sha256) {
        if (p.size) fail("size and any go with sha256", p.size_line);
        if (p.any) fail("size and any go with sha256", p.any_line);
        return;
    }
    // `p` holds the symbol's keys merged with the build's, so this also catches `bytes` given for
    // every build and sha256 in one build's table.
    if (p.bytes_text) fail("bytes and sha256 exclude each other", p.sha256_line);
    if (!p.size) fail("sha256 needs 'size': how many bytes it covers", p.sha256_line);
    if (*p.size == 0 || *p.size > kMaxPatternBytes) {
        fail("size must be 1 to " + std::to_string(kMaxPatternBytes), p.size_line);
    }
    const std::string& digest = *p.sha256;
    if (digest.size() != 64 ||
        !std::all_of(digest.begin(), digest.end(), [](char c) { return hex_digit(c) >= 0; })) {
        fail("sha256 must be 64 hex digits", p.sha256_line);
    }
    entry.sha256 = digest;
    // verify_one compares digests as text, so the letters are put in one case here.
    for (char& c : entry.sha256) {
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
    // The zeros only stand for the length until verification has read the image; the length is
    // what check_value, the read from the image and needs_boundary_check go by. A size of 4 with
    // any = [1] gives the mask FF 00 FF FF.
    entry.bytes.assign(*p.size, 0);
    entry.mask.assign(*p.size, 0xFF);
    if (p.any) {
        for (const toml::node& element : *p.any) {
            const auto* offset = element.as_integer();
            if (!offset || offset->get() < 0 || offset->get() >= *p.size) {
                fail("any: offsets must lie inside the " + std::to_string(*p.size) + " bytes",
                     p.any_line);
            }
            entry.mask[static_cast<std::size_t>(offset->get())] = 0x00;
        }
        // With every byte skipped the digest would cover zeros only and come out the same for any
        // image.
        if (std::find(entry.mask.begin(), entry.mask.end(), 0xFF) == entry.mask.end()) {
            fail("sha256 must cover at least one byte that any does not skip", p.any_line);
        }
    }
}

// A TOML integer is signed and stops at 2^63 - 1, hence the second form as a hex string. Answers a
// value or throws; the optional it returns is never empty.
template <class Path>
std::optional<std::uint64_t> read_is(const toml::node& node, Path&& path) {
    if (const auto* integer = node.as_integer()) {
        if (integer->get() < 0) {
            fail(path() +
                 ".is must be a non-negative integer, or a string \"0x...\" for 2^63 or more");
        }
        return static_cast<std::uint64_t>(integer->get());
    }
    const auto bad = [&] {
        return path() +
               ".is must be a non-negative integer, or a string \"0x...\" of up to 16 hex digits";
    };
    const auto* text = node.as_string();
    if (!text) fail(bad());
    const std::string& s = text->get();
    // The limits allow "0x" and 1 to 16 digits. Sixteen digits of 4 bits are exactly 64, so the
    // loop below cannot overflow.
    if (s.size() < 3 || s.size() > 18 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) fail(bad());
    std::uint64_t value = 0;
    for (std::size_t i = 2; i < s.size(); ++i) {
        const int digit = hex_digit(s[i]);
        if (digit < 0) fail(bad());
        value = value * 16 + static_cast<std::uint64_t>(digit);
    }
    return value;
}

// Checks only what can be told from the value's own table. Whether it fits the symbol's bytes
// depends on the build and is left to check_value.
SymbolValue read_value(const std::string& name, const toml::node& node) {
    if (!is_name(name)) {
        fail("value name '" + name + "' must match [a-z][a-z0-9_]* (max 64 characters)");
    }
    const auto path = [&name] { return "values." + name; };
    const auto* table = node.as_table();
    if (!table) fail(path() + " must be a table such as { at = 3, size = 4 }");
    SymbolValue value;
    value.name = name;
    bool has_at = false, has_size = false;
    // Only an unknown key names its own line; every other problem of a value names the
    // line of the value's key, filled in by the caller.
    for (const TableKey& key : table_keys(*table)) {
        const toml::node& v = *key.value;
        if (key.name == "at") {
            value.at = u32_of(v, [&] { return path() + ".at"; });
            has_at = true;
        } else if (key.name == "size") {
            value.size = u32_of(v, [&] { return path() + ".size"; });
            if (value.size != 1 && value.size != 2 && value.size != 4 && value.size != 8) {
                fail(path() + ".size must be 1, 2, 4 or 8");
            }
            has_size = true;
        } else if (key.name == "rip_relative") {
            value.rip_relative = u32_of(v, [&] { return path() + ".rip_relative"; });
        } else if (key.name == "type") {
            value.type = text_of(v, path() + ".type", false);
        } else if (key.name == "is") {
            value.is = read_is(v, path);
        } else {
            fail(path() + ": unknown key '" + key.name + "'", key.line);
        }
    }
    if (!has_at) fail(path() + ": missing 'at'");
    // True when both are given or neither is. A rip_relative of 0 counts as not given, here as in
    // verify_one.
    if (has_size == (value.rip_relative != 0)) {
        fail(path() + ": needs exactly one of 'size' and 'rip_relative'");
    }
    return value;
}

// Runs for each build in which the symbol is present, because bytes and mask can differ between
// them. verify_one relies on the outcome when it reads values at `at` from the bytes it found.
void check_value(const SymbolValue& value, const SymbolBuild& entry) {
    const auto path = [&value] { return "values." + value.name; };
    const std::uint64_t n = value.rip_relative != 0 ? 4 : value.size;
    if (entry.bytes.empty()) {
        fail(path() + ": values are read from 'bytes', which the symbol does not declare");
    }
    // Summed in 64 bits: an `at` of 0xFFFFFFFE plus 4 would wrap to 2 in 32 bits and pass the test
    // below.
    const std::uint64_t end = std::uint64_t{value.at} + n;
    if (end > entry.bytes.size()) {
        fail(path() + ": bytes +" + hex_text(value.at) + ".." + hex_text(end) +
             " lie outside the declared " + std::to_string(entry.bytes.size()) + " bytes");
    }
    for (std::uint64_t i = value.at; i < end; ++i) {
        if (entry.mask[i] == 0x00) {
            fail(path() + ": byte +" + hex_text(i) + " is \"??\"; values must lie on fixed bytes");
        }
    }
    // The 4-byte displacement cannot reach past the end of its instruction. With at = 3 the
    // smallest rip_relative is 7; a larger one is allowed for an instruction that has an immediate
    // after the displacement.
    if (value.rip_relative != 0 && value.rip_relative < end) {
        fail(path() + ": rip_relative (the end of the instruction) must be at least at + 4");
    }
}

// What read_symbol notes in its pass over the keys and handles afterwards, when the defaults and
// the absent list are complete whatever the order of the keys. The pointers refer to the parsed
// document.
struct SymbolSource {
    const toml::table* values = nullptr;
    // In the same order as SymbolDecl::values, so that an index into one finds the line of the
    // other.
    std::vector<TableKey> value_keys;
    const toml::table* build_tables = nullptr;
    std::uint32_t build_key_line = 0;
};

// Works in two steps: first all keys of the symbol's table are read, then one entry is made for
// each build of the file. The file's build list must already be filled in, but the symbol does not
// get its id or its selected build here.
SymbolDecl read_symbol(const SymbolsFile& file, const std::string& name, const toml::table& table,
                       std::uint32_t line) {
    SymbolDecl decl;
    decl.name = name;
    decl.line = line;
    PerBuild defaults;
    SymbolSource source;
    std::vector<std::string> absent;
    std::uint32_t absent_line = 0;
    bool has_absent = false;

    for (const TableKey& key : table_keys(table)) {
        const toml::node& v = *key.value;
        // At this level such a key holds for every build; a build's own table may add keys but not
        // repeat them.
        if (is_per_build_key(key.name)) {
            read_per_build_key(defaults, key.name, v, key.line);
            continue;
        }
        with_line<Fail>(key.line, [&] {
            if (key.name == "export") {
                decl.export_name = text_of(v, key.name, false);
            } else if (key.name == "memory") {
                const std::string memory = text_of(v, key.name, false);
                if (memory == "code") {
                    decl.memory = MemoryKind::code;
                } else if (memory == "read") {
                    decl.memory = MemoryKind::read;
                } else if (memory == "write") {
                    decl.memory = MemoryKind::write;
                } else {
                    fail("memory must be \"code\", \"read\" or \"write\", not \"" + memory + "\"");
                }
            } else if (key.name == "type") {
                decl.type = text_of(v, key.name, false);
            } else if (key.name == "signature") {
                decl.signature = text_of(v, key.name, false);
                if (!signature_has_shape(decl.signature)) {
                    fail("signature \"" + decl.signature +
                         "\" must look like \"<return type> (<parameters>)\"");
                }
            } else if (key.name == "resume") {
                decl.resume = text_of(v, key.name, false);
            } else if (key.name == "note") {
                decl.note = text_of(v, key.name, true);
            } else if (key.name == "values") {
                source.values = v.as_table();
                if (!source.values) fail("values must be a table");
                source.value_keys = table_keys(*source.values);
            } else if (key.name == "build") {
                source.build_tables = v.as_table();
                if (!source.build_tables) fail("build must be a table of build.\"<id>\" tables");
                source.build_key_line = key.line;
            } else if (key.name == "absent") {
                absent = id_list(v, "absent");
                absent_line = key.line;
                has_absent = true;
            } else {
                fail("unknown key '" + key.name + "'");
            }
        });
    }

    if (has_absent) {
        if (!file.listed) {
            fail("absent needs the list of builds at the top: builds = [...]", absent_line);
        }
        for (const std::string& id : absent) {
            if (std::find(file.builds.begin(), file.builds.end(), id) == file.builds.end()) {
                fail("absent: builds does not list " + id, absent_line);
            }
        }
        // The ids are distinct and all listed, so equal counts mean that no build is left. At
        // least one entry is therefore present below, and that entry sets the kind and reads the
        // values.
        if (absent.size() == file.builds.size()) {
            fail("absent lists every build; remove the symbol instead", absent_line);
        }
    }
    std::vector<TableKey> build_keys;
    if (source.build_tables) {
        if (!file.listed) {
            fail("build.\"<id>\" tables need the list of builds at the top: builds = [...]",
                 source.build_key_line);
        }
        build_keys = table_keys(*source.build_tables);
        for (const TableKey& key : build_keys) {
            if (std::find(file.builds.begin(), file.builds.end(), key.name) == file.builds.end()) {
                fail("build.\"" + key.name + "\": builds does not list " + key.name, key.line);
            }
            // A build cannot both lack the symbol and describe it.
            if (std::find(absent.begin(), absent.end(), key.name) != absent.end()) {
                fail("build.\"" + key.name + "\": absent lists " + key.name, key.line);
            }
        }
    }

    const SymbolBuild* first = nullptr;
    // `first` points into this vector, so the room for every entry is reserved now; a reallocation
    // in push_back would leave it dangling.
    decl.builds.reserve(file.builds.size());
    for (const std::string& id : file.builds) {
        SymbolBuild entry;
        entry.build = id;
        if (std::find(absent.begin(), absent.end(), id) != absent.end()) {
            entry.absent = true;
            // Absent builds get an entry too, which keeps the index equal to the one in
            // file.builds.
            decl.builds.push_back(std::move(entry));
            continue;
        }
        const TableKey* own = nullptr;
        for (const TableKey& key : build_keys) {
            if (key.name == id) own = &key;
        }
        try {
            // A fresh copy for each build keeps one build's keys out of the next. Since the rules
            // run on the merged keys, a symbol may give `size` once and a sha256 in each build's
            // table.
            PerBuild values = defaults;
            if (own) {
                entry.line = own->line;
                const std::string label = "build.\"" + id + "\"";
                const auto* own_table = own->value->as_table();
                if (!own_table) fail(label + " must be a table", own->line);
                for (const TableKey& key : table_keys(*own_table)) {
                    if (!is_per_build_key(key.name)) {
                        fail(label + ": unknown key '" + key.name +
                                 "' (a build gives rva, bytes, sha256, size, any or points_to)",
                             key.line);
                    }
                    // Tested against the defaults and not against `values`, which already holds
                    // the keys read from this same table.
                    if (per_build_has(defaults, key.name)) {
                        fail(label + ": " + key.name + " is already given for every build",
                             key.line);
                    }
                    read_per_build_key(values, key.name, *key.value, key.line);
                }
            }
            finish_entry(values, entry);

            // Equal means that both are given or neither is. An rva may come from the build's
            // table, so this can only be decided per build.
            if (entry.rva.has_value() == !decl.export_name.empty()) {
                fail("needs exactly one of 'rva' and 'export'");
            }
            // The three tests count as 0 or 1 each. A sum of 0 is fine and makes the symbol a
            // site.
            const int kinds =
                !decl.signature.empty() + entry.points_to.has_value() + !decl.type.empty();
            if (kinds > 1) {
                fail(
                    "declares more than one of 'signature' (function), 'points_to' (slot) and "
                    "'type' (data)");
            }
            const SymbolKind kind = !decl.signature.empty() ? SymbolKind::function
                                    : entry.points_to       ? SymbolKind::slot
                                    : !decl.type.empty()    ? SymbolKind::data
                                                            : SymbolKind::site;
            // One kind holds for all builds. signature and type belong to the whole symbol, so
            // only points_to can make the kind differ from one build to another.
            if (!first) {
                decl.kind = kind;
            } else if (kind != decl.kind) {
                fail(std::string("is a ") + symbol_kind_name(kind) + " here and a " +
                     symbol_kind_name(decl.kind) + " in " + first->build +
                     "; give points_to for every build or for none");
            }
            if (entry.rva) {
                // An rva is a bare number, so the file must also say what lies there; verify_one
                // compares that with the section found. An export is found by name and may leave
                // `memory` out.
                if (!decl.memory) fail("a symbol at an rva needs 'memory' (code, read or write)");
                // Data may go without bytes; the section and its kind are then what gets verified.
                if (kind != SymbolKind::data && entry.bytes.empty() && !entry.points_to) {
                    fail(
                        "a symbol at an rva needs 'bytes', 'sha256' or 'points_to' to be verified");
                }
            }
            // The values are shared by all builds and are read once, at the first build that has
            // the symbol. The loop after this checks them against every such build.
            if (!first && source.values) {
                for (const TableKey& key : source.value_keys) {
                    with_line<Fail>(
                        key.line, [&] { decl.values.push_back(read_value(key.name, *key.value)); });
                }
            }
            for (std::size_t i = 0; i < decl.values.size(); ++i) {
                with_line<Fail>(source.value_keys[i].line,
                                [&] { check_value(decl.values[i], entry); });
            }
            if (!decl.resume.empty() && entry.bytes.empty()) {
                fail("resume needs 'bytes': the block it ends");
            }
        } catch (Fail& f) {
            // Without a table of its own the build has no better line to offer, so 0 is passed on
            // and read_file puts in the symbol's line.
            if (f.line == 0 && own) f.line = own->line;
            // With the single `build` key there is just one build, and naming it would add
            // nothing.
            if (file.listed) f.message = "in build " + id + ": " + f.message;
            // Rethrows the same object; it was caught by reference, so the changes go along.
            throw;
        }
        decl.builds.push_back(std::move(entry));
        // Set only after the push, so that it points at the stored entry and not at the local one
        // that was moved from.
        if (!first) first = &decl.builds.back();
    }
    return decl;
}

// Needs every symbol of the file to be read, because the target may be declared further down.
void check_resume(const SymbolsFile& file, const SymbolDecl& decl) {
    if (decl.resume == decl.name) fail("resume names the symbol itself");
    const auto target = std::find_if(file.symbols.begin(), file.symbols.end(),
                                     [&](const SymbolDecl& d) { return d.name == decl.resume; });
    if (target == file.symbols.end()) {
        fail("resume names '" + decl.resume + "', which is not declared");
    }
    // One index serves both symbols, since each has an entry for every build of the file. The
    // target may be absent only where this symbol is absent too.
    for (std::size_t i = 0; i < decl.builds.size(); ++i) {
        if (!decl.builds[i].absent && target->builds[i].absent) {
            fail("resume names '" + decl.resume + "', which is absent in build " +
                 decl.builds[i].build);
        }
    }
}

SymbolsFile read_file(const toml::table& document) {
    SymbolsFile file;
    // The three pointers below refer to elements of this vector, so it must stay unchanged while
    // they are in use.
    const std::vector<TableKey> keys = table_keys(document);
    const TableKey* build = nullptr;
    const TableKey* builds = nullptr;
    const TableKey* symbols = nullptr;
    for (const TableKey& key : keys) {
        if (key.name == "build") {
            build = &key;
        } else if (key.name == "builds") {
            builds = &key;
        } else if (key.name == "symbol") {
            symbols = &key;
        } else {
            fail("unknown key '" + key.name + "'", key.line);
        }
    }
    if (build && builds) fail("give either 'build' or 'builds', not both", builds->line);
    if (!build && !builds) fail("missing 'build' (or 'builds')");
    if (build) {
        // The single form becomes a list of one, so the rest of the code knows only lists.
        // `listed` stays false, and that is what makes read_symbol refuse `absent` and build
        // tables.
        with_line<Fail>(build->line,
                        [&] { file.builds.push_back(text_of(*build->value, "build", false)); });
        file.builds_line = build->line;
    } else {
        with_line<Fail>(builds->line, [&] { file.builds = id_list(*builds->value, "builds"); });
        file.listed = true;
        file.builds_line = builds->line;
    }
    // There is an id to take: id_list refuses an empty list, and the single form has added one or
    // thrown.
    file.build = file.builds.front();

    if (symbols) {
        const auto* table = symbols->value->as_table();
        if (!table) fail("symbol must be a table of [symbol.<name>] tables", symbols->line);
        for (const TableKey& key : table_keys(*table)) {
            try {
                if (!is_name(key.name)) {
                    fail("the name must match [a-z][a-z0-9_]* (max 64 characters)", key.line);
                }
                const auto* symbol_table = key.value->as_table();
                if (!symbol_table) fail("must be a table", key.line);
                SymbolDecl decl = read_symbol(file, key.name, *symbol_table, key.line);
                // The id is the position in `symbols`, taken just before the push; verify_symbols
                // returns its results in the same order.
                decl.id = static_cast<std::uint32_t>(file.symbols.size());
                file.symbols.push_back(std::move(decl));
            } catch (Fail& f) {
                if (f.line == 0) f.line = key.line;
                // The message grows from the inside out: a fault in one build ends up as
                // "symbols.toml: symbol x: in build y: ...".
                f.message = "symbol " + key.name + ": " + f.message;
                throw;
            }
        }
    }
    // Entries so far sit only in each symbol's `builds`. This copies those of the first build into
    // the symbol itself, so the file can be used before a caller selects another build.
    file.select_build(file.build);
    for (const SymbolDecl& decl : file.symbols) {
        if (decl.resume.empty()) continue;
        try {
            check_resume(file, decl);
        } catch (Fail& f) {
            if (f.line == 0) f.line = decl.line;
            f.message = "symbol " + decl.name + ": " + f.message;
            throw;
        }
    }
    return file;
}

}  // namespace

// The names appear in messages. The switch has no default, which lets a compiler warn about a kind
// that was added without a name.
const char* symbol_kind_name(SymbolKind kind) {
    switch (kind) {
        case SymbolKind::function:
            return "function";
        case SymbolKind::slot:
            return "slot";
        case SymbolKind::data:
            return "data";
        case SymbolKind::site:
            return "site";
    }
    return "?";
}

// Only functions and sites qualify, and only with at least kHookJumpLength declared bytes. The
// caller says whether the symbol is absent, while the byte count is that of the selected build.
bool SymbolDecl::needs_boundary_check(bool absent_in_build) const {
    return !absent_in_build && (kind == SymbolKind::function || kind == SymbolKind::site) &&
           bytes.size() >= kHookJumpLength;
}

// One id gives "build a", two give "builds a, b".
std::string SymbolsFile::builds_text() const {
    std::string text = builds.size() < 2 ? "build " : "builds ";
    for (std::size_t i = 0; i < builds.size(); ++i) {
        if (i > 0) text += ", ";
        text += builds[i];
    }
    return text;
}

// Answers null when no symbol has the name. The pointer refers to an element of `symbols` and is
// valid only as long as that vector is not changed.
const SymbolDecl* SymbolsFile::find(std::string_view name) const {
    for (const SymbolDecl& decl : symbols) {
        if (decl.name == name) return &decl;
    }
    return nullptr;
}

// The document has to live until read_file returns, because the helpers keep pointers into it; the
// finished SymbolsFile holds copies. `file` is assigned only when everything was read without an
// error.
SymbolsResult parse_symbols_toml(std::string_view text) {
    SymbolsResult result;
    try {
        const toml::table document = parse_toml(text);
        result.file = read_file(document);
    } catch (const toml::parse_error& e) {
        result.line = e.source().begin.line;
        result.error = "symbols.toml: " + std::string(e.description()) + " (line " +
                       std::to_string(result.line) + ")";
    } catch (Fail& f) {
        // Here the line goes into `line` alone, whereas a syntax error above also writes it into
        // the text.
        result.error = "symbols.toml: " + f.message;
        result.line = f.line;
    }
    return result;
}

SymbolsResult read_symbols_toml(const std::filesystem::path& path) {
    SymbolsResult result;
    std::string text;
    bool too_large = false;
    // A file that cannot be read and one that is too large both end here, without a line, as no
    // text was parsed.
    if (!read_text_file_checked(path, text, too_large)) {
        result.error = too_large ? utf8_from_wide(path.native()) + " is larger than 16 MB"
                                 : "cannot read " + utf8_from_wide(path.native());
        return result;
    }
    return parse_symbols_toml(text);
}

}  // namespace trevn
