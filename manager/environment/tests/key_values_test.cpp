/*
 * Feeds text in Steam's key-value format to parse_key_values and compares the resulting tree, or
 * the error, with what is expected. The tree is flattened by dump into one line, so a case can
 * state its structure, order and values as a plain string. Further tests look up keys with find,
 * and throw randomly damaged and very deeply nested text at the parser, which must answer with
 * either a tree or an error.
 */
#include "manager/environment/key_values.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace trevn::manager {
namespace {

// The tree in one line: key=value; for values, key{...} for blocks.
std::string dump(const KeyValues& node) {
    // Children are written in stored order and nested blocks by recursion, so order and duplicates
    // show in the result. The node's own value is not printed, which is why the test checks the
    // root's value separately.
    std::string out;
    for (const KeyValuesEntry& child : node.children) {
        out += child.key;
        // A node with neither children nor a value is written as key{}, so an empty value and an
        // empty block look the same here.
        if (child.node.children.empty() && !child.node.value.empty()) {
            out += "=" + child.node.value + ";";
        } else {
            out += "{" + dump(child.node) + "}";
        }
    }
    return out;
}

std::string nested(int depth) {
    // For depth 1 this gives a block "k" holding the pair "leaf" "v"; nested_tree(1) is its
    // expected dump, k{leaf=v;}.
    std::string text;
    for (int i = 0; i < depth; ++i) text += "\"k\" {\n";
    text += "\"leaf\" \"v\"\n";
    for (int i = 0; i < depth; ++i) text += "}\n";
    return text;
}

std::string nested_tree(int depth) {
    std::string tree;
    for (int i = 0; i < depth; ++i) tree += "k{";
    tree += "leaf=v;";
    for (int i = 0; i < depth; ++i) tree += "}";
    return tree;
}

TEST(ParseKeyValues, ReadsTheTextOrNamesItsFirstFault) {
    struct Case {
        const char* what;
        std::string text;
        std::string tree;   // when it parses
        std::string error;  // empty: parses
    };
    const Case cases[] = {
        {"quoted pairs and a block",
         "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"C:\\\\Steam\"\n\t}\n}\n",
         "libraryfolders{0{path=C:\\Steam;}}", ""},
        {"bare tokens", "key value\nblock{inner x}", "key=value;block{inner=x;}", ""},
        {"an escaped quote", R"("k" "a\"b")", "k=a\"b;", ""},
        {"an escaped backslash", R"("k" "a\\b")", "k=a\\b;", ""},
        {"newline and tab escapes", R"("k" "a\nb\tc")", "k=a\nb\tc;", ""},
        {"any other escaped byte stands for itself", R"("k" "\q\{")", "k=q{;", ""},
        {"a final lone backslash", "\"k\" \"abc\\", "", "a string is not closed"},
        {"a byte-order mark", "\xEF\xBB\xBF\"k\" \"v\"", "k=v;", ""},
        {"comments", "// head\n\"k\" // between\n \"v\" // tail", "k=v;", ""},
        {"a comment at the end without a line feed", "\"k\" \"v\"//", "k=v;", ""},
        {"duplicate keys kept in order", "\"a\" \"1\" \"b\" \"2\" \"a\" \"3\"", "a=1;b=2;a=3;", ""},
        {"an empty block", "\"a\" {}", "a{}", ""},
        {"an empty text", "", "", ""},
        {"a stray brace on line 3", "\"a\" \"b\"\n\"c\" \"d\"\n}", "",
         "'}' without a block at line 3"},
        {"line feeds inside strings count", "\"a\" \"one\ntwo\"\n}", "",
         "'}' without a block at line 3"},
        {"escaped line feeds count too", "\"a\" \"one\\\ntwo\"\n}", "",
         "'}' without a block at line 3"},
        {"an unclosed block", "\"a\" {\n\"b\" \"c\"\n", "", "a block is not closed"},
        {"a key and an opening brace at the end", "\"a\" {", "", "a block is not closed"},
        {"an unclosed string", "\"a\" \"b", "", "a string is not closed"},
        {"an unclosed key", "\"a", "", "a string is not closed"},
        {"a value missing at the end", "\"a\"", "", "a value is missing at the end"},
        {"a value missing after white space", "\"a\" \n// note\n", "",
         "a value is missing at the end"},
        {"an opening brace where a key belongs", "\"a\" \"b\"\n{", "", "unexpected '{' at line 2"},
        {"a closing brace where a value belongs", "\"a\" {\n\"b\" }", "",
         "unexpected '}' at line 2"},
        {"32 nested blocks", nested(32), nested_tree(32), ""},
        {"33 nested blocks", nested(33), "", "blocks nested too deep"},
    };
    for (const Case& c : cases) {
        // Starting with some text shows that a successful parse clears the error instead of
        // leaving an old one behind.
        std::string error = "before";
        const std::optional<KeyValues> root = parse_key_values(c.text, error);
        EXPECT_EQ(error, c.error) << c.what;
        // A fatal assertion, because the tree is dereferenced below.
        ASSERT_EQ(root.has_value(), c.error.empty()) << c.what;
        if (!root) continue;
        EXPECT_EQ(dump(*root), c.tree) << c.what;
        // The root is only a container for the top-level keys and carries no value of its own.
        EXPECT_TRUE(root->value.empty()) << c.what;
    }
}

TEST(KeyValuesFind, IgnoresAsciiCaseAndTakesTheFirst) {
    std::string error;
    const std::optional<KeyValues> root =
        parse_key_values("\"AppState\" { \"installdir\" \"One\" \"InstallDir\" \"Two\" }", error);
    ASSERT_TRUE(root) << error;
    const KeyValues* state = root->find("appstate");
    ASSERT_NE(state, nullptr);
    // The same node must come back, not an equal one: find answers a pointer into the tree, so
    // root has to outlive state.
    EXPECT_EQ(root->find("APPSTATE"), state);
    ASSERT_NE(state->find("INSTALLDIR"), nullptr);
    EXPECT_EQ(state->find("INSTALLDIR")->value, "One");
    // The whole key has to match: one letter less or one more finds nothing.
    EXPECT_EQ(state->find("installdi"), nullptr);
    EXPECT_EQ(state->find("installdirs"), nullptr);
    EXPECT_EQ(root->find(""), nullptr);

    // Only ASCII letters fold: other bytes must be equal.
    const std::optional<KeyValues> accented =
        parse_key_values("\"\xC3\x89t\xC3\xA9\" \"1\"", error);
    ASSERT_TRUE(accented);
    // The plain "t" folds to "T", while the two bytes before it are the same in both keys.
    EXPECT_NE(accented->find("\xC3\x89T\xC3\xA9"), nullptr);
    // 89 and A9 differ in the second byte of the first letter, and bytes outside ASCII are not
    // folded.
    EXPECT_EQ(accented->find("\xC3\xA9t\xC3\xA9"), nullptr);
}

// Steam's files are written by Steam, but nothing stops other programs: any bytes give a
// tree or an error, without a crash and without running away.
TEST(ParseKeyValues, SurvivesMutatedText) {
    const std::string seed =
        "\xEF\xBB\xBF\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\"D:\\\\Steam\"\n\t\t"
        "\"apps\"\n\t\t{\n\t\t\t\"236850\"\t\"123\"\n\t\t}\n\t}\n\t// note\n\t\"1\" "
        "\"E:\\\\x\"\n}\n";
    // Mostly characters with a meaning in the format, so that replacements tend to damage the
    // structure rather than just a value.
    const std::string alphabet = "{}\"\\/ \n\tab0";
    // A fixed seed gives the same texts in each run, so a failing round can be repeated.
    std::mt19937 random(4711);
    for (int round = 0; round < 5000; ++round) {
        std::string text = seed;
        const int changes = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < changes; ++i) {
            const std::size_t at = random() % text.size();
            // One third each: replace a byte with one from the alphabet, insert an arbitrary byte,
            // or remove one.
            switch (random() % 3) {
                case 0:
                    text[at] = alphabet[random() % alphabet.size()];
                    break;
                case 1:
                    text.insert(at, 1, static_cast<char>(random()));
                    break;
                default:
                    text.erase(at, 1);
                    break;
            }
            // An erase may have removed the last byte; the next change would then divide by a size
            // of zero.
            if (text.empty()) text = "{";
        }
        std::string error;
        const std::optional<KeyValues> root = parse_key_values(text, error);
        // Exactly one of the two must hold: a tree with an empty error, or no tree and a reason.
        EXPECT_EQ(root.has_value(), error.empty());
    }
    // Deep nesting stops at the limit instead of exhausting the stack.
    std::string error;
    // A brace without a key is refused at once, so a million of them never reach the depth limit.
    // The text below gives each block a key to get there.
    EXPECT_FALSE(parse_key_values(std::string(1 << 20, '{'), error));
    EXPECT_EQ(error, "unexpected '{' at line 1");
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "k{";
    EXPECT_FALSE(parse_key_values(deep, error));
    EXPECT_EQ(error, "blocks nested too deep");
}

}  // namespace
}  // namespace trevn::manager
