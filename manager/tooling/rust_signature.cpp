/*
 * Translates the C signature of a function symbol into the text of a Rust function-pointer type.
 * rust_fn_type splits the signature and cuts its parameter list at the outer commas;
 * parse_c_declaration then turns each piece, and the result, into a CDeclaration by way of
 * c_tokens. rust_type_of renders that record as Rust. Nothing is thrown for syntax outside the
 * subset: the record keeps parsed == false, and rust_type_of answers with a void pointer and a
 * note in the caller's vector.
 */
#include "manager/tooling/rust_signature.h"

#include <algorithm>
#include <cctype>

#include "manager/tooling/declaration_texts.h"

namespace trevn::cli {
namespace {

// The cast matters here and in the helpers below: the <cctype> functions have undefined behaviour
// for a negative char, which a non-ASCII byte can be.
bool is_space(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}
bool is_letter(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
bool is_word_char(char c) {
    return is_letter(c) || std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '_';
}
bool starts_word(std::string_view token) {
    return !token.empty() && (is_letter(token.front()) || token.front() == '_');
}

std::string_view trim_signature_spaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// The parameter list cut at the commas outside parentheses and brackets. A trailing comma
// leaves a last, empty part; an empty list has no parts.
std::vector<std::string_view> parameter_parts(std::string_view list) {
    // The parts are views into list, so the caller's text must outlive them. For "int a, void
    // (*f)(int, int)" the second comma is met at depth 1 and does not cut, which leaves two parts.
    std::vector<std::string_view> parts;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const char c = list[i];
        if (c == '(' || c == '[') {
            ++depth;
        } else if (c == ')' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 0) {
            parts.push_back(list.substr(start, i - start));
            start = i + 1;
        }
    }
    const std::string_view last = list.substr(start);
    // The empty part after a trailing comma is kept on purpose: it fails to parse later and so
    // shows up as a void pointer with a note.
    if (!trim_signature_spaces(last).empty() || !parts.empty()) parts.push_back(last);
    return parts;
}

// The Rust type of the base named by the C type words at the front of a declaration.
void set_builtin_base(CDeclaration& d, const std::vector<std::string>& words) {
    // words must not be empty, since its front is read below. The words may stand in several
    // orders and "int" may be left out, so the tests look for the telling word anywhere: "unsigned
    // long long int" counts two longs and gives c_ulonglong.
    const auto has = [&](std::string_view word) {
        return std::find(words.begin(), words.end(), word) != words.end();
    };
    const bool is_unsigned = has("unsigned");
    const auto longs = std::count(words.begin(), words.end(), "long");
    if (words.front() == "void") {
        d.is_void = true;
    } else if (has("bool") || has("_Bool")) {
        d.rust_type = "bool";
    } else if (has("float")) {
        d.rust_type = "f32";
    } else if (has("double")) {
        d.rust_type = "f64";
    } else if (has("char")) {
        // C has three distinct char types, so a plain char gets c_char and not the signed or the
        // unsigned one.
        d.rust_type = is_unsigned ? "c_uchar" : has("signed") ? "c_schar" : "c_char";
    } else if (has("short")) {
        d.rust_type = is_unsigned ? "c_ushort" : "c_short";
    } else if (longs >= 2) {
        d.rust_type = is_unsigned ? "c_ulonglong" : "c_longlong";
    } else if (longs == 1) {
        d.rust_type = is_unsigned ? "c_ulong" : "c_long";
    } else {
        d.rust_type = is_unsigned ? "c_uint" : "c_int";
    }
}

}  // namespace

// Words stay whole, "..." is one token, and any other byte, digits included, becomes a token of
// its own: "int a[4]" gives int, a, [, 4, ].
std::vector<std::string> c_tokens(std::string_view text) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (is_space(c)) {
            ++i;
        } else if (is_letter(c) || c == '_') {
            std::size_t end = i + 1;
            while (end < text.size() && is_word_char(text[end])) ++end;
            tokens.emplace_back(text.substr(i, end - i));
            i = end;
        } else if (text.substr(i, 3) == "...") {
            tokens.emplace_back("...");
            i += 3;
        } else {
            tokens.emplace_back(1, c);
            ++i;
        }
    }
    return tokens;
}

// Works in three steps: collect the words before the first '*', read the stars with their const
// and the name after them, then divide the collected words into base type and name. Each early
// return leaves parsed false, whatever fields are already filled.
CDeclaration parse_c_declaration(std::string_view text) {
    CDeclaration d;
    const std::vector<std::string> tokens = c_tokens(text);
    if (tokens.size() == 1 && tokens.front() == "...") {
        d.parsed = true;
        d.variadic = true;
        return d;
    }

    std::vector<std::string> words;
    std::size_t i = 0;
    for (; i < tokens.size() && tokens[i] != "*"; ++i) {
        const std::string& token = tokens[i];
        // Brackets, parentheses and digits end the parse here, so arrays and function pointers
        // count as not understood.
        if (!starts_word(token)) return d;
        if (token == "const") {
            // The place of const among the words does not matter: "const char*" and "char const*"
            // both set base_const.
            d.base_const = true;
        } else if (kCQualifiers.count(token) == 0 && kCTagWords.count(token) == 0) {
            words.push_back(token);
        }
    }
    for (; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        if (token == "*") {
            d.pointers.push_back(false);
        } else if (token == "const") {
            // The loop starts at the first '*', so pointers has an entry by the time a const is
            // read. "char* const* p" gives {true, false}.
            d.pointers.back() = true;
        } else if (kCQualifiers.count(token) != 0) {
            continue;
        } else if (!starts_word(token) || !d.name.empty()) {
            return d;
        } else {
            d.name = token;
        }
    }

    // The number of leading words that belong to a built-in type. "unsigned int count" gives 2,
    // and the one word left over is the name.
    const std::size_t builtin = static_cast<std::size_t>(
        std::find_if(words.begin(), words.end(),
                     [](const std::string& word) { return kCTypeWords.count(word) == 0; }) -
        words.begin());
    // A lone word after the type is the name, but only where no '*' or name could have
    // been meant instead.
    const bool name_may_follow = d.pointers.empty() && d.name.empty();
    if (builtin > 0) {
        if (words.size() > builtin) {
            if (words.size() != builtin + 1 || !name_may_follow) return d;
            d.name = words.back();
        }
        // The name is copied out before the cut, so that set_builtin_base sees type words only.
        words.resize(builtin);
        set_builtin_base(d, words);
    } else {
        // A typedef base is one word, so at most a type and a name can stand here; a third word
        // has no reading.
        if (words.empty() || words.size() > 2) return d;
        if (words.size() == 2) {
            if (!name_may_follow) return d;
            d.name = words[1];
        }
        const auto known = kRustIntegerTypes.find(words[0]);
        if (known != kRustIntegerTypes.end()) {
            d.rust_type = known->second;
        } else {
            d.c_name = words[0];
        }
    }
    d.parsed = true;
    return d;
}

std::string rust_type_of(const CDeclaration& declaration, const std::string& label,
                         std::string_view text, std::uint32_t line,
                         std::vector<GeneratorNote>& notes) {
    if (!declaration.parsed) {
        return void_pointer_with_note(notes, label, text, line,
                                      "trevn gen does not translate this syntax to Rust");
    }
    if (!declaration.pointers.empty()) {
        // Rust raw pointers carry only the constness of what they point to, so the const of
        // the outermost '*' has no place.
        // Written from the outermost '*' inward in one pass (prepending would copy the whole
        // type once per '*').
        std::string type;
        // Each '*' takes its constness from what lies one level further in: the '*' to its left,
        // or the base for the leftmost. "const char** p" has base_const true and pointers {false,
        // false}, so k = 1 writes "*mut " and k = 0 writes "*const ", giving "*mut *const c_char".
        for (std::size_t k = declaration.pointers.size(); k-- > 0;) {
            const bool pointee_const =
                k == 0 ? declaration.base_const : declaration.pointers[k - 1];
            type += pointee_const ? "*const " : "*mut ";
        }
        // Behind a pointer, void and a typedef without a known Rust type both become c_void, here
        // without a note.
        type += declaration.rust_type.empty() ? "c_void" : declaration.rust_type;
        return type;
    }
    // The empty text stands for a void result; rust_fn_type then leaves out the arrow.
    if (declaration.is_void) return {};
    if (!declaration.rust_type.empty()) return declaration.rust_type;
    return void_pointer_with_note(
        notes, label, text, line,
        "trevn gen does not know the type '" + declaration.c_name + "' passed by value");
}

std::string rust_fn_type(const SymbolDecl& symbol, std::vector<GeneratorNote>& notes,
                         std::uint64_t& parameter_count, bool& variadic) {
    parameter_count = 0;
    variadic = false;
    const auto [result_text, list] = split_signature(symbol.signature);
    std::vector<std::string_view> parts = parameter_parts(list);
    // In C, "(void)" declares a function without parameters, so the lone word must not be
    // translated as one.
    if (parts.size() == 1 && trim_signature_spaces(parts.front()) == "void") parts.clear();

    std::string parameters;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string_view part = trim_signature_spaces(parts[i]);
        const CDeclaration declaration = parse_c_declaration(part);
        if (declaration.variadic) {
            variadic = true;
            continue;
        }
        // A name may be there even when the parse failed: "char* p[4]" stops at the bracket with p
        // already stored, so the void pointer still carries that name.
        std::string name = declaration.name;
        if (name.empty()) {
            // Made-up names count from 0 and note labels from 1: an unnamed third parameter is
            // arg2 in the type and "parameter 3" in a note.
            name = "arg" + std::to_string(i);
        } else if (kRustKeywords.count(name) != 0) {
            name += "_";
        }
        const std::string label = "symbol " + symbol.name + ": parameter " + std::to_string(i + 1);
        // The separator depends on the parameters written so far, not on i, because "..." is
        // skipped without being counted.
        if (parameter_count > 0) parameters += ", ";
        parameters += name + ": " + rust_type_of(declaration, label, part, symbol.line, notes);
        ++parameter_count;
    }
    if (variadic) parameters += parameter_count > 0 ? ", ..." : "...";

    const std::string_view result_part = trim_signature_spaces(result_text);
    const std::string result =
        rust_type_of(parse_c_declaration(result_part), "symbol " + symbol.name + ": result",
                     result_part, symbol.line, notes);
    return "unsafe extern \"C\" fn(" + parameters + ")" + (result.empty() ? "" : " -> " + result);
}

}  // namespace trevn::cli
