/*
 * Tests the translation of C signatures to Rust function pointer types at three levels: whole
 * signatures, single declarations, and the splitting into tokens. The table compares exact text,
 * parameter counts and notes, which pins down what symbols_rust_module writes and which symbols it
 * leaves without a typed constant. A last test feeds random text and checks only that a function
 * type still comes back.
 */
#include "manager/tooling/rust_signature.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace trevn::cli {
namespace {

// Ends each note expected in the table. The parameter that could not be translated keeps its place
// as an untyped pointer, so the count and the order of the others stay right.
const std::string kGuess = "; the Rust function type has *mut c_void there";
const std::string kSyntax = "trevn gen does not translate this syntax to Rust";

// The caller supplies the closing parenthesis because the result type comes after it: fn("n:
// c_int)") returns nothing, while fn(") -> *const c_char") takes nothing and returns a pointer.
std::string fn(const std::string& inside) {
    return "unsafe extern \"C\" fn(" + inside;
}

// An unnamed parameter is named by its position from 0, while notes count from 1, so arg1 belongs
// to "parameter 2". Names that are Rust keywords get a trailing underscore, as in type_. An
// unknown type behind a pointer needs no note, since *mut c_void fits it; passed by value it gets
// one. A const on the parameter itself is dropped, while one on the pointed-to type gives *const.
TEST(RustFnType, TranslatesCSignatures) {
    struct Case {
        std::string signature;
        std::string expected;
        // The ellipsis is not counted: "int (int, ...)" gives 1 and "int (...)" gives 0. The empty
        // piece after a trailing comma is counted, so "void (int a,)" gives 2.
        std::uint64_t parameters;
        bool variadic;
        // Only the notes this signature adds, in parameter order.
        std::vector<std::string> notes;
    };
    // The type rows follow Windows, where wchar_t has 16 bits and long double is as wide as
    // double, hence u16 and f64.
    const Case cases[] = {
        {"void (void)", fn(")"), 0, false, {}},
        {"void ()", fn(")"), 0, false, {}},
        {"int (const char* chars)", fn("chars: *const c_char) -> c_int"), 1, false, {}},
        {"void (char const * const * p)", fn("p: *const *const c_char)"), 1, false, {}},
        {"void (void* type)", fn("type_: *mut c_void)"), 1, false, {}},
        {"void (void* self, int fn)", fn("self_: *mut c_void, fn_: c_int)"), 2, false, {}},
        {"void (uint64_t count)", fn("count: u64)"), 1, false, {}},
        {"void (size_t, int n, size_t)", fn("arg0: usize, n: c_int, arg2: usize)"), 3, false, {}},
        {"void (const int n)", fn("n: c_int)"), 1, false, {}},
        {"void (volatile int * restrict p)", fn("p: *mut c_int)"), 1, false, {}},
        {"void (HWND window)",
         fn("window: *mut c_void)"),
         1,
         false,
         {"symbol f: parameter 1 (HWND window): trevn gen does not know the type 'HWND' passed "
          "by value" +
          kGuess}},
        {"void (HWND* window)", fn("window: *mut c_void)"), 1, false, {}},
        {"void (struct Foo* p)", fn("p: *mut c_void)"), 1, false, {}},
        {"void (enum Mode mode)",
         fn("mode: *mut c_void)"),
         1,
         false,
         {"symbol f: parameter 1 (enum Mode mode): trevn gen does not know the type 'Mode' "
          "passed by value" +
          kGuess}},
        {"void (int n, int (*callback)(int))",
         fn("n: c_int, arg1: *mut c_void)"),
         2,
         false,
         {"symbol f: parameter 2 (int (*callback)(int)): " + kSyntax + kGuess}},
        {"void (int values[4])",
         fn("arg0: *mut c_void)"),
         1,
         false,
         {"symbol f: parameter 1 (int values[4]): " + kSyntax + kGuess}},
        {"void (int* p[4])",
         fn("p: *mut c_void)"),
         1,
         false,
         {"symbol f: parameter 1 (int* p[4]): " + kSyntax + kGuess}},
        {"void (alpha beta gamma)",
         fn("arg0: *mut c_void)"),
         1,
         false,
         {"symbol f: parameter 1 (alpha beta gamma): " + kSyntax + kGuess}},
        {"void (int a,)",
         fn("a: c_int, arg1: *mut c_void)"),
         2,
         false,
         {"symbol f: parameter 2 (): " + kSyntax + kGuess}},
        {"int (int, ...)", fn("arg0: c_int, ...) -> c_int"), 1, true, {}},
        {"int (const char* format, ...)", fn("format: *const c_char, ...) -> c_int"), 1, true, {}},
        {"int (...)", fn("...) -> c_int"), 0, true, {}},
        {"long double (unsigned long long n, signed char c, unsigned u, long l)",
         fn("n: c_ulonglong, c: c_schar, u: c_uint, l: c_long) -> f64"),
         4,
         false,
         {}},
        {"void (unsigned char a, short b, unsigned short c, unsigned long d, bool e, _Bool f, "
         "float g, double h, char i, int8_t j, wchar_t k, intptr_t m, char32_t o)",
         fn("a: c_uchar, b: c_short, c: c_ushort, d: c_ulong, e: bool, f: bool, g: f32, h: f64, "
            "i: c_char, j: i8, k: u16, m: isize, o: u32)"),
         13,
         false,
         {}},
        {"const char* ()", fn(") -> *const c_char"), 0, false, {}},
        {"void** ()", fn(") -> *mut *mut c_void"), 0, false, {}},
        {"HWND ()",
         fn(") -> *mut c_void"),
         0,
         false,
         {"symbol f: result (HWND): trevn gen does not know the type 'HWND' passed by value" +
          kGuess}},
    };
    for (const Case& c : cases) {
        SymbolDecl symbol;
        symbol.name = "f";
        // Differs from the line of the note already in the list, so the check below proves that
        // new notes take the symbol's line.
        symbol.line = 7;
        symbol.signature = c.signature;
        // rust_fn_type has to append: symbols_rust_module passes one list for all symbols and
        // finds each symbol's notes by the size before the call.
        std::vector<GeneratorNote> notes = {{"earlier", 1}};
        // Both outputs start with a wrong value, so a call that failed to set them would not pass
        // by luck.
        std::uint64_t parameters = 99;
        bool variadic = !c.variadic;
        EXPECT_EQ(rust_fn_type(symbol, notes, parameters, variadic), c.expected) << c.signature;
        EXPECT_EQ(parameters, c.parameters) << c.signature;
        EXPECT_EQ(variadic, c.variadic) << c.signature;
        // Must stop the test on a mismatch, because the loop below indexes notes by the expected
        // count and could read past the end.
        ASSERT_EQ(notes.size(), c.notes.size() + 1) << c.signature;
        EXPECT_EQ(notes[0].text, "earlier");
        for (std::size_t i = 0; i < c.notes.size(); ++i) {
            EXPECT_EQ(notes[i + 1].text, c.notes[i]) << c.signature;
            EXPECT_EQ(notes[i + 1].line, 7u) << c.signature;
        }
    }
}

TEST(ParseCDeclaration, KeepsTheNameFoundBeforeItStopped) {
    // The array bracket ends the parse after p was read. The table row with the same declaration
    // depends on this: its parameter is called p and not arg0.
    const CDeclaration stopped = parse_c_declaration("int* p[4]");
    EXPECT_FALSE(stopped.parsed);
    EXPECT_EQ(stopped.name, "p");

    const CDeclaration pointers = parse_c_declaration("const char * const * volatile * q");
    ASSERT_TRUE(pointers.parsed);
    EXPECT_TRUE(pointers.base_const);
    // One entry for each star, from left to right, true when const follows that star. Here the
    // stars are followed by const, volatile and the name, so only the first is true; the const
    // before char is kept apart in base_const.
    EXPECT_EQ(pointers.pointers, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(pointers.rust_type, "c_char");
    EXPECT_EQ(pointers.name, "q");

    // A word left over after the name is refused, with or without a pointer, and so is a trailing
    // comma.
    EXPECT_FALSE(parse_c_declaration("int a b").parsed);
    EXPECT_FALSE(parse_c_declaration("int * a b").parsed);
    EXPECT_FALSE(parse_c_declaration("int * a, ").parsed);
    EXPECT_FALSE(parse_c_declaration("").parsed);
    // A qualifier alone names no type.
    EXPECT_FALSE(parse_c_declaration("const").parsed);
    // Only ASCII letters start a word, whatever the byte's sign as a char.
    EXPECT_FALSE(parse_c_declaration("\xC3\xA9 x").parsed);
}

// Three dots in a row form one token even directly after a star, but ". .." is split by the space
// and stays three single dots. A word may start with an underscore and contain digits.
TEST(CTokens, WordsPunctuationAndTheEllipsis) {
    EXPECT_EQ(c_tokens(" char\tconst*...x_1(**)\n. .. _9"),
              (std::vector<std::string>{"char", "const", "*", "...", "x_1", "(", "*", "*", ")", ".",
                                        ".", ".", "_9"}));
    EXPECT_TRUE(c_tokens(" \t\r\n").empty());
}

TEST(RustFnType, AnySignatureTextGivesAFunctionType) {
    // Pieces that reach every branch of the parse, joined at random; the reader lets through
    // any printable text with balanced parentheses, and a record need not come from it.
    const char* pieces[] = {"(",    ")",      "[",        "]",      ",",        "*",
                            "...",  ".",      " ",        "\t",     "const",    "void",
                            "int",  "long",   "unsigned", "struct", "restrict", "x",
                            "HWND", "size_t", "9",        "\xC3",   ""};
    // The fixed seed gives the same sequence on each run, so a failing signature comes up again.
    std::mt19937 random(12345);
    for (int round = 0; round < 5000; ++round) {
        std::string signature;
        // From 0 to 23 pieces; 0 covers the empty signature.
        const int length = static_cast<int>(random() % 24);
        for (int i = 0; i < length; ++i) signature += pieces[random() % std::size(pieces)];
        SymbolDecl symbol;
        symbol.name = "f";
        symbol.signature = signature;
        std::vector<GeneratorNote> notes;
        std::uint64_t parameters = 0;
        bool variadic = false;
        const std::string type = rust_fn_type(symbol, notes, parameters, variadic);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. The rest of the type depends on the random text and is not compared.
        ASSERT_EQ(type.rfind("unsafe extern \"C\" fn(", 0), 0u) << signature;
    }
}

}  // namespace
}  // namespace trevn::cli
