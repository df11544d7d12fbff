#include "manager/tooling/declaration_texts.h"

#include <charconv>
#include <limits>

#include "core/plan/start_plan.h"
#include "manager/tooling/generator_fail.h"

namespace trevn::cli {

const WordSet kCppKeywords = {
    "alignas",
    "alignof",
    "and",
    "and_eq",
    "asm",
    "auto",
    "bitand",
    "bitor",
    "bool",
    "break",
    "case",
    "catch",
    "char",
    "char8_t",
    "char16_t",
    "char32_t",
    "class",
    "compl",
    "concept",
    "const",
    "consteval",
    "constexpr",
    "constinit",
    "const_cast",
    "continue",
    "co_await",
    "co_return",
    "co_yield",
    "decltype",
    "default",
    "delete",
    "do",
    "double",
    "dynamic_cast",
    "else",
    "enum",
    "explicit",
    "export",
    "extern",
    "false",
    "float",
    "for",
    "friend",
    "goto",
    "if",
    "inline",
    "int",
    "long",
    "mutable",
    "namespace",
    "new",
    "noexcept",
    "not",
    "not_eq",
    "nullptr",
    "operator",
    "or",
    "or_eq",
    "private",
    "protected",
    "public",
    "register",
    "reinterpret_cast",
    "requires",
    "restrict",
    "return",
    "short",
    "signed",
    "sizeof",
    "static",
    "static_assert",
    "static_cast",
    "struct",
    "switch",
    "template",
    "this",
    "thread_local",
    "throw",
    "true",
    "try",
    "typedef",
    "typeid",
    "typename",
    "union",
    "unsigned",
    "using",
    "virtual",
    "void",
    "volatile",
    "wchar_t",
    "while",
    "xor",
    "xor_eq",
};

const WordSet kRustKeywords = {
    "abstract", "as",     "async",   "await",    "become", "box",    "break", "const",  "continue",
    "crate",    "do",     "dyn",     "else",     "enum",   "extern", "false", "final",  "fn",
    "for",      "gen",    "if",      "impl",     "in",     "let",    "loop",  "macro",  "match",
    "mod",      "move",   "mut",     "override", "priv",   "pub",    "ref",   "return", "self",
    "static",   "struct", "super",   "trait",    "true",   "try",    "type",  "typeof", "unsafe",
    "unsized",  "use",    "virtual", "where",    "while",  "yield",
};

const WordSet kCTypeWords = {"void",   "char",   "short",    "int",  "long", "float",
                             "double", "signed", "unsigned", "bool", "_Bool"};
const WordSet kCQualifiers = {"volatile", "restrict", "__restrict"};
const WordSet kCTagWords = {"struct", "union", "enum"};
const WordSet kSymbolMembers = {"id", "value", "symbol_name"};
const WordSet kSettingMembers = {"id",      "get",    "setting_name", "restart", "default_value",
                                 "minimum", "maximum"};

const std::map<std::string_view, std::string_view> kRustIntegerTypes = {
    {"int8_t", "i8"},     {"int16_t", "i16"},     {"int32_t", "i32"},    {"int64_t", "i64"},
    {"uint8_t", "u8"},    {"uint16_t", "u16"},    {"uint32_t", "u32"},   {"uint64_t", "u64"},
    {"size_t", "usize"},  {"uintptr_t", "usize"}, {"intptr_t", "isize"}, {"ptrdiff_t", "isize"},
    {"ssize_t", "isize"}, {"wchar_t", "u16"},     {"char16_t", "u16"},   {"char32_t", "u32"},
};

namespace {

std::string_view trim_spaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// The text of a comment in one pass: control bytes as blanks, a blank put between the two
// bytes of every "*/" in a block comment (and of every "??" where trigraphs are to be kept
// out), and a trailing backslash of a line comment followed by a full stop. Inserting the
// blanks in place would move the rest of a long text once per pair.
std::string comment_bytes(std::string_view text, CommentStyle style, bool trigraphs) {
    // Whether a blank goes before `c`, written after `before`. The blank is neither byte of a
    // pair, so the bytes of the text alone decide (control bytes count as the blanks they
    // become).
    const auto breaks = [&](char before, char c) {
        return (style == CommentStyle::block && before == '*' && c == '/') ||
               (trigraphs && before == '?' && c == '?');
    };
    // Counted first, so that the text is made in one block of the right size.
    std::size_t blanks = 0;
    for (std::size_t i = 1; i < text.size(); ++i) blanks += breaks(text[i - 1], text[i]) ? 1 : 0;
    std::string out;
    out.reserve(text.size() + blanks + 1);
    char before = '\0';
    for (const char byte : text) {
        const char c = static_cast<unsigned char>(byte) < 0x20 ? ' ' : byte;
        if (breaks(before, c)) out += ' ';
        out += c;
        before = c;
    }
    // A backslash at the end of a line comment would continue it on the next line.
    if (style == CommentStyle::line && !out.empty() && out.back() == '\\') out += '.';
    return out;
}

std::string decimal(std::int64_t value) {
    if (value == std::numeric_limits<std::int64_t>::min()) {
        // "-9223372036854775808" is a negated literal too large for any signed type.
        return "(-9223372036854775807 - 1)";
    }
    return std::to_string(value);
}

std::optional<std::uint64_t> read_le(const std::vector<std::uint8_t>& bytes, std::uint32_t at,
                                     std::uint32_t size) {
    if (std::uint64_t{at} + size > bytes.size()) return std::nullopt;
    std::uint64_t value = 0;
    for (std::uint32_t i = size; i > 0; --i) value = (value << 8) | bytes[at + i - 1];
    return value;
}

}  // namespace

void claim_cpp_name(EmittedNames& names, const std::string& name, const std::string& where,
                    std::uint32_t line, std::string_view namespace_text) {
    if (kCppKeywords.count(name) != 0) {
        throw Fail{where + ": '" + name + "' is a C++ keyword; rename it", line};
    }
    const auto [it, inserted] = names.emplace(name, where);
    if (!inserted) {
        throw Fail{where + ": " + std::string(namespace_text) + name + " is already " + it->second,
                   line};
    }
}

void claim_rust_name(EmittedNames& names, const std::string& name, const std::string& where,
                     std::uint32_t line) {
    const auto [it, inserted] = names.emplace(name, where);
    if (!inserted) {
        throw Fail{where + ": the Rust name " + name + " is already " + it->second, line};
    }
}

void claim_constant_name(EmittedNames& names, const std::string& name, const std::string& where,
                         std::uint32_t line) {
    const auto [it, inserted] = names.emplace(name, where);
    if (!inserted) {
        throw Fail{where + " gives " + name + ", which " + it->second + " already gives", line};
    }
}

std::string void_pointer_with_note(std::vector<GeneratorNote>& notes, const std::string& where,
                                   std::string_view c_type, std::uint32_t line,
                                   std::string_view reason) {
    notes.push_back({where + " (" + comment_text(c_type, CommentStyle::line) + "): " +
                         std::string(reason) + "; the Rust function type has *mut c_void there",
                     line});
    return "*mut c_void";
}

std::string comment_text(std::string_view text, CommentStyle style) {
    return comment_bytes(text, style, false);
}

std::string trigraph_safe_comment(std::string_view text, CommentStyle style) {
    return comment_bytes(text, style, true);
}

std::string c_string_literal(std::string_view bytes) {
    std::string out = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '?' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            // Always three digits, so that a digit after the escape is not taken into it.
            out += '\\';
            out += static_cast<char>('0' + (byte >> 6));
            out += static_cast<char>('0' + ((byte >> 3) & 7));
            out += static_cast<char>('0' + (byte & 7));
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string double_literal(double value) {
    char buffer[64];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

std::string hex_literal(std::uint64_t value) {
    // Not through printf: MinGW's printf families disagree about %llX.
    char buffer[24];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
    return "0x" +
           upper_case(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

std::string upper_case(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string camel_case(std::string_view name) {
    std::string out;
    bool capital = true;
    for (const char c : name) {
        if (c == '_') {
            capital = true;
            continue;
        }
        out += capital && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        capital = false;
    }
    return out;
}

std::string cpp_setting_literal(const SettingDecl& setting, const SettingValue& value) {
    switch (setting.type) {
        case SettingType::Bool:
            return value.integer != 0 ? "true" : "false";
        case SettingType::Int:
            return decimal(value.integer);
        case SettingType::Float:
            return double_literal(value.number);
        case SettingType::Enum:
            if (value.integer < 0 ||
                value.integer >= static_cast<std::int64_t>(setting.values.size())) {
                return {};
            }
            return setting.name +
                   "_value::" + setting.values[static_cast<std::size_t>(value.integer)].name;
        case SettingType::String:
            return c_string_literal(value.text);
        case SettingType::Key:
            return "::trevn::Key{" + hex_literal(static_cast<std::uint64_t>(value.integer)) + "}";
    }
    return {};
}

std::string cpp_setting_type(const SettingDecl& setting) {
    switch (setting.type) {
        case SettingType::Bool:
            return "bool";
        case SettingType::Int:
            return "::std::int64_t";
        case SettingType::Float:
            return "double";
        case SettingType::Enum:
            return setting.name + "_value";
        case SettingType::String:
            return "::std::string";
        case SettingType::Key:
            return "::trevn::Key";
    }
    return {};
}

std::string cpp_symbol_type(const SymbolDecl& symbol) {
    switch (symbol.kind) {
        case SymbolKind::function: {
            const auto [result, parameters] = split_signature(symbol.signature);
            return "::trevn::Function<" + result + "(" + parameters + ")>";
        }
        case SymbolKind::slot:
            return "::trevn::Slot";
        case SymbolKind::data:
            return "::trevn::Data<" + symbol.type + ">";
        case SymbolKind::site:
            return "::trevn::Site";
    }
    return {};
}

std::string setting_summary(const SettingDecl& setting) {
    std::string text = setting_type_name(setting.type);
    text += ", default " + setting_value_text(setting, setting.default_value);
    if (setting.min || setting.max) {
        text += ", ";
        if (setting.min) text += setting_value_text(setting, *setting.min);
        text += "..";
        if (setting.max) text += setting_value_text(setting, *setting.max);
    }
    text += setting.restart ? ", applies at the next start" : ", applies at once";
    text.reserve(text.size() + 2 + setting.label.size());
    text += ": ";
    text += setting.label;
    return text;
}

std::size_t settings_text_size(const SettingsSchema& schema) {
    std::size_t size = 4096;
    for (const SettingDecl& setting : schema.settings) {
        // A comment grows by a blank per broken pair, at most half its bytes.
        size += 512 + setting.label.size() + setting.label.size() / 2;
        for (const EnumOption& option : setting.values) {
            size += 128 + option.label.size() + option.label.size() / 2;
        }
    }
    return size;
}

std::string symbol_summary(const SymbolDecl& symbol) {
    std::string text = symbol_kind_name(symbol.kind);
    text += ", ";
    if (!symbol.export_name.empty()) {
        text += "export " + symbol.export_name;
    } else if (symbol.builds.size() > 1) {
        text += "rva";
        bool first = true;
        for (const SymbolBuild& entry : symbol.builds) {
            if (entry.absent) continue;
            text += first ? " " : ", ";
            text += hex_literal(entry.rva.value_or(0)) + " in " + entry.build;
            first = false;
        }
    } else {
        text += "rva " + hex_literal(symbol.rva.value_or(0));
    }
    std::string absent;
    for (const SymbolBuild& entry : symbol.builds) {
        if (!entry.absent) continue;
        if (!absent.empty()) absent += ", ";
        absent += entry.build;
    }
    if (!absent.empty()) {
        text += "; absent in " + absent + ": check that it is present before using it";
    }
    return text;
}

std::string unresolved_value_reason(const SymbolDecl& symbol, const SymbolValue& value) {
    if (value.rip_relative != 0 && !symbol.export_name.empty()) {
        return "an rva resolved when the game loads (export)";
    }
    bool digest = symbol.builds.empty() && !symbol.sha256.empty();
    for (const SymbolBuild& entry : symbol.builds) digest = digest || !entry.sha256.empty();
    if (!value.is && digest) {
        return "the digest does not hold it: give `is`, or read it when the game loads "
               "(symbol_value)";
    }
    return "differs between the game builds: read it when the game loads (symbol_value)";
}

std::string value_kind_text(const SymbolValue& value) {
    return value.rip_relative != 0 ? "rva" : std::to_string(value.size) + " bytes";
}

std::string value_type_text(const SymbolValue& value, CommentStyle style) {
    return value.type.empty() ? std::string() : ", type " + comment_text(value.type, style);
}

std::pair<std::string, std::string> split_signature(std::string_view signature) {
    const std::string_view text = trim_spaces(signature);
    int depth = 0;
    for (std::size_t i = text.size(); i > 0; --i) {
        const char c = text[i - 1];
        if (c == ')') {
            ++depth;
        } else if (c == '(') {
            if (depth == 1) {
                const std::string_view inside = text.substr(i, text.size() - 1 - i);
                return {std::string(trim_spaces(text.substr(0, i - 1))),
                        std::string(trim_spaces(inside))};
            }
            --depth;
        }
    }
    return {std::string(text), std::string()};
}

std::optional<std::uint64_t> value_in_build(const SymbolDecl& symbol, const SymbolBuild& entry,
                                            const SymbolValue& value) {
    if (!entry.sha256.empty()) return value.is;
    const std::optional<std::uint64_t> read =
        read_le(entry.bytes, value.at, value.rip_relative != 0 ? 4 : value.size);
    if (!read || value.rip_relative == 0) return read;
    if (!entry.rva) return std::nullopt;
    const std::int64_t target = std::int64_t{*entry.rva} + std::int64_t{value.rip_relative} +
                                static_cast<std::int32_t>(static_cast<std::uint32_t>(*read));
    if (target < 0 || target > 0xFFFFFFFF) {
        throw Fail{"symbol " + symbol.name + ": value " + value.name + " addresses rva " +
                       std::to_string(target) + ", outside any image",
                   symbol.line};
    }
    return static_cast<std::uint64_t>(target);
}

std::optional<std::uint64_t> value_in_every_build(const SymbolDecl& symbol,
                                                  const SymbolValue& value) {
    if (symbol.builds.empty()) {
        if (symbol.absent) return std::nullopt;
        SymbolBuild own;
        own.rva = symbol.rva;
        own.bytes = symbol.bytes;
        own.sha256 = symbol.sha256;
        return value_in_build(symbol, own, value);
    }
    std::optional<std::uint64_t> common;
    for (const SymbolBuild& entry : symbol.builds) {
        if (entry.absent) continue;
        const std::optional<std::uint64_t> here = value_in_build(symbol, entry, value);
        if (!here || (common && *common != *here)) return std::nullopt;
        common = here;
    }
    return common;
}

std::string settings_banner(std::string_view source_name) {
    return "Generated by trevn gen " + std::string(kTrevnVersionText) + " from " +
           trigraph_safe_comment(source_name, CommentStyle::block) + ". Do not edit.";
}

std::string symbols_banner(const SymbolsFile& symbols, std::string_view source_name) {
    return "Generated by trevn gen " + std::string(kTrevnVersionText) + " from " +
           comment_text(source_name, CommentStyle::block) + " (" +
           comment_text(symbols.builds_text(), CommentStyle::block) + "). Do not edit.";
}

}  // namespace trevn::cli
