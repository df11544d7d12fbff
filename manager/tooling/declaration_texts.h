#pragma once
// What the six declaration generators share: word sets, the table of declared names with its
// clash checks, comment texts, C and C++ literals, the texts of settings and symbols, and the
// values read from a symbol's declared bytes. Every function is pure; the word sets are
// filled before main and only read.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/formats/setting_value.h"
#include "core/formats/settings_schema.h"
#include "core/image/symbols_toml.h"
#include "manager/tooling/generated_files.h"

namespace trevn::cli {

// A name a generated file declares -> what declares it ("setting mode", ...), quoted back
// when a later declaration wants the same name.
using EmittedNames = std::map<std::string, std::string, std::less<>>;

// Block: the text stands between "/* " and " */". Line: it follows "// " or "/// ".
enum class CommentStyle { block, line };

using WordSet = std::set<std::string_view>;

extern const WordSet kCppKeywords;
extern const WordSet kRustKeywords;
extern const WordSet kCTypeWords;
extern const WordSet kCQualifiers;
extern const WordSet kCTagWords;
// Member names of the generated symbol objects that no symbol or value may take.
extern const WordSet kSymbolMembers;
// Member names of the generated setting objects that no setting or option may take.
extern const WordSet kSettingMembers;
// C integer typedef names and the Rust types that stand for them.
extern const std::map<std::string_view, std::string_view> kRustIntegerTypes;

// Declares a C++ name; refuses a keyword and a name already declared. The namespace text
// ("sym::" or "cfg::Types::") goes into the clash message.
void claim_cpp_name(EmittedNames& names, const std::string& name, const std::string& where,
                    std::uint32_t line, std::string_view namespace_text);
// Declares a Rust name; refuses a name already declared (keywords are the caller's concern).
void claim_rust_name(EmittedNames& names, const std::string& name, const std::string& where,
                     std::uint32_t line);
// Declares a constant of the C or Rust settings texts: "<where> gives <name>, which <earlier>
// already gives".
void claim_constant_name(EmittedNames& names, const std::string& name, const std::string& where,
                         std::uint32_t line);

// Appends the note that a Rust type had to fall back to a void pointer; returns that type.
std::string void_pointer_with_note(std::vector<GeneratorNote>& notes, const std::string& where,
                                   std::string_view c_type, std::uint32_t line,
                                   std::string_view reason);

// Text that cannot end or continue the comment it stands in; control bytes become blanks.
std::string comment_text(std::string_view text, CommentStyle style);
// comment_text with no two question marks left side by side (no trigraph can form).
std::string trigraph_safe_comment(std::string_view text, CommentStyle style);

// A C and C++ string literal of any bytes: octal escapes of exactly three digits for control
// and non-ASCII bytes, a backslash before '"', '?' and '\'.
std::string c_string_literal(std::string_view bytes);
// The shortest text that reads back as the same double, always with "." or "e".
std::string double_literal(double value);
// "0x" and capital hex digits without leading zeros ("0x0" for zero).
std::string hex_literal(std::uint64_t value);
std::string upper_case(std::string_view text);
// key_speed -> KeySpeed, map_2d -> Map2d, _x -> X.
std::string camel_case(std::string_view name);

// The C++ literal of a value of the setting's type; empty for an unknown type.
std::string cpp_setting_literal(const SettingDecl& setting, const SettingValue& value);
// The C++ value type of a setting; empty for an unknown type.
std::string cpp_setting_type(const SettingDecl& setting);
// The C++ SDK type of a symbol; empty for an unknown kind.
std::string cpp_symbol_type(const SymbolDecl& symbol);
// "int, default 10, 1..1000000, applies at once: Lines kept per message" (raw text).
std::string setting_summary(const SettingDecl& setting);
// About the size of a settings file's generated text, to reserve it at once: labels long
// enough to matter then cost one block each, not a growth by doubling.
std::size_t settings_text_size(const SettingsSchema& schema);
// "function, rva 0x1A2B" and the like, with the builds a symbol is absent in (raw text).
std::string symbol_summary(const SymbolDecl& symbol);
// Why a value has no constant in the generated texts.
std::string unresolved_value_reason(const SymbolDecl& symbol, const SymbolValue& value);
// "rva" or "<size> bytes".
std::string value_kind_text(const SymbolValue& value);
// Empty, or ", type " and the value's type made comment-safe.
std::string value_type_text(const SymbolValue& value, CommentStyle style);

// The return type and the parameter list of "<return type> (<parameters>)", both trimmed.
std::pair<std::string, std::string> split_signature(std::string_view signature);

// A value read from one build's declared bytes (or its `is` for a build given by digest);
// none when it cannot be known before the game runs. Refuses a rip-relative target outside
// 0 to 0xFFFFFFFF.
std::optional<std::uint64_t> value_in_build(const SymbolDecl& symbol, const SymbolBuild& entry,
                                            const SymbolValue& value);
// The value every build that has the symbol agrees on; none when one cannot give it, two
// differ, or the symbol is absent everywhere.
std::optional<std::uint64_t> value_in_every_build(const SymbolDecl& symbol,
                                                  const SymbolValue& value);

// The first line of every generated file, without comment marks.
std::string settings_banner(std::string_view source_name);
std::string symbols_banner(const SymbolsFile& symbols, std::string_view source_name);

}  // namespace trevn::cli
