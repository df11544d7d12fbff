/*
 * Checks how a crash report's level word, plugin list and stored text become one message. A known
 * level gives a coded, translatable message when the text is empty or equals that message's
 * English rendering; any other text is kept literally. An unknown level keeps whatever text it was
 * given, even an empty one. The PrintTo overload sits in the namespace of Message because
 * GoogleTest finds it there by argument lookup.
 */
#include "core/formats/crash_attribution.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trevn::i18n {
// Readable failures: the English text and the one-string form.
void PrintTo(const Message& message, std::ostream* os) {
    *os << '"' << render_english(message) << "\" ("
        << ::testing::PrintToString(encode_message(message)) << ")";
}
}  // namespace trevn::i18n

namespace {

using trevn::i18n::coded_message;
using trevn::i18n::coded_with_texts;
using trevn::i18n::literal_message;
using trevn::i18n::Message;

TEST(CrashAttribution, Message) {
    struct Case {
        const char* name;
        std::string level;
        std::vector<std::string> plugins;
        std::string report_text;
        Message expected;
    };
    // The expected shape for several plugins is nested: crash_also holds the message for the first
    // plugin and, as one literal, the remaining ids joined by a comma and a blank.
    const Message in_code = coded_with_texts("crash_in_code", {"alpha"});
    const Message also = coded_message("crash_also", {in_code, literal_message("beta, gamma")});
    // One character decides between the two forms: "in plugin alpha's code" becomes coded, while
    // the same words with a full stop stay literal. A plugin level with an empty list falls back
    // to crash_none, as there is no id to name.
    const Case cases[] = {
        {"code, text reproduced", "in_plugin_code", {"alpha"}, "in plugin alpha's code", in_code},
        {"code, no text", "in_plugin_code", {"alpha"}, "", in_code},
        {"code, other text",
         "in_plugin_code",
         {"alpha"},
         "in plugin alpha's code.",
         literal_message("in plugin alpha's code.")},
        {"code, three plugins", "in_plugin_code", {"alpha", "beta", "gamma"}, "", also},
        {"code, three plugins, text reproduced",
         "in_plugin_code",
         {"alpha", "beta", "gamma"},
         "in plugin alpha's code (also beta, gamma)",
         also},
        {"change",
         "in_plugin_change",
         {"alpha"},
         "",
         coded_with_texts("crash_in_change", {"alpha"})},
        {"stack, two plugins",
         "plugin_on_stack",
         {"a", "b"},
         "",
         coded_message("crash_also",
                       {coded_with_texts("crash_on_stack", {"a"}), literal_message("b")})},
        {"named level without plugins", "in_plugin_code", {}, "", coded_message("crash_none")},
        {"no plugin ignores the list", "no_plugin", {"alpha"}, "", coded_message("crash_none")},
        {"no plugin, text reproduced",
         "no_plugin",
         {"alpha"},
         "no plugin involved",
         coded_message("crash_none")},
        {"no plugin, other text",
         "no_plugin",
         {},
         "No plugin involved",
         literal_message("No plugin involved")},
        {"unknown level, no text", "in_plugin", {"alpha"}, "", literal_message("")},
        {"unknown level keeps the text", "?", {"alpha"}, "something", literal_message("something")},
        {"levels are case-sensitive", "IN_PLUGIN_CODE", {"alpha"}, "", literal_message("")},
        {"empty level", "", {}, "", literal_message("")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trevn::crash_attribution_message(c.level, c.plugins, c.report_text), c.expected)
            << c.name;
    }
}

// Goes through the renderer as well, so the nested message is checked as the sentence a reader
// sees: a leads, then b and c in list order.
TEST(CrashAttribution, AlsoRendersOtherIdsInOrder) {
    const Message m = trevn::crash_attribution_message("in_plugin_code", {"a", "b", "c"}, "");
    EXPECT_EQ(trevn::i18n::render_english(m), "in plugin a's code (also b, c)");
}

}  // namespace
