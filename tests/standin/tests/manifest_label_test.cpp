// The game double's watchdog names a plugin from its plugin.toml as the loader names it in its
// log, whichever of TOML's ways the manifest writes its id and version in: each manifest of the
// table is read by the loader's own reader too, and the two names must agree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/formats/manifest.h"
#include "tests/standin/double_manifest_label.h"

namespace trevn {
namespace {

struct LabelCase {
    const char* what;
    std::string text;
    bool toml = true;  // false: the loader refuses the text as TOML, and the double names none
};

// The keys a manifest needs besides its id and version.
const std::string kOtherKeys =
    "name = \"My plugin\"\n"
    "api = 2\n"
    "entry = \"my_plugin.dll\"\n"
    "affects_gameplay = false\n";

TEST(ManifestLabel, NamesThePluginAsTheLoaderDoes) {
    const std::vector<LabelCase> cases = {
        {"basic strings", "id = \"my-plugin\"\nversion = \"1.0.0\"\n" + kOtherKeys},
        {"literal strings", "id = 'my-plugin'\nversion = '1.2.3'\n" + kOtherKeys},
        {"literal strings, blanks and tabs around the equals sign",
         "id\t=   'my-plugin'\nversion =\t'1.2.3'\t\n" + kOtherKeys},
        {"multi-line strings, a line break after the opening quotes",
         "id = \"\"\"\nmy-plugin\"\"\"\nversion = '''\n2.0.0'''\n" + kOtherKeys},
        {"quoted keys", "\"id\" = \"my-plugin\"\n'version' = '1.0.0'\n" + kOtherKeys},
        {"escapes in a key and in the values",
         "\"\\u0069d\" = \"\\u006Dy-plugin\"\nversion = \"\\U00000031.0.0\"\n" + kOtherKeys},
        {"a backslash at a line's end in a multi-line string",
         "id = \"my-plugin\"\nversion = \"\"\"\\\n    \n   1.0.0\"\"\"\n" + kOtherKeys},
        {"blanks around the version and build metadata",
         "id = 'my-plugin'\nversion = ' 1.0.0-rc.1+build.7 '\n" + kOtherKeys},
        {"comments and strings that hold what looks like an id",
         "# id = \"not-this\"\n"
         "description = \"id = 'not-this-either'\" # version = \"9.9.9\"\n"
         "id = 'my-plugin' # the id\n"
         "version = '1.0.0'\n" +
             kOtherKeys},
        {"values over several lines before the id, holding brackets, quotes and #",
         "authors = [\n"
         "  \"A ] \\\"B\\\" # C\",  # a comment's ' and \"\n"
         "  'D [',\n"
         "]\n"
         "description = \"\"\"\n"
         "[not-a-table]\n"
         "id = \"not-this\"\n"
         "It ends with two quotes: \"\"\"\"\"\n"
         "load_after = [ '''\n"
         "]''' ]\n"
         "id = 'my-plugin'\n"
         "version = '1.0.0'\n" +
             kOtherKeys},
        {"the ids and versions of inline tables and of tables after the top level",
         "dependencies = [ { id = \"other\", version = \">=2.0.0\" } ]\n"
         "id = 'my-plugin'\n"
         "version = '1.0.0'\n" +
             kOtherKeys +
             "[[conflicts]]\n"
             "id = \"third\"\n"
             "version = \"9.0.0\"\n"},
        {"CR LF line ends and a byte-order mark",
         "\xEF\xBB\xBFid = 'my-plugin'\r\nversion = '1.0.0'\r\nname = 'My plugin'\r\napi = 2\r\n"
         "entry = 'my_plugin.dll'\r\naffects_gameplay = false\r\n"},
        {"a string left open before the id",
         "description = \"open\nid = 'my-plugin'\n"
         "version = '1.0.0'\n" +
             kOtherKeys,
         false},
        {"a line break in a literal string", "id = 'my-\nplugin'\nversion = '1.0.0'\n" + kOtherKeys,
         false},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ManifestResult loader =
            check_manifest_text(c.text, L"C:\\game\\trevn\\plugins\\my-plugin",
                                [](const std::string&) { return true; });
        const std::string label = standin::manifest_label(c.text);
        if (!c.toml) {
            EXPECT_FALSE(loader.manifest.has_value());
            EXPECT_EQ(label, "") << loader.error;
            continue;
        }
        ASSERT_TRUE(loader.manifest.has_value()) << loader.error;
        EXPECT_EQ(label, loader.manifest->id + " " + loader.manifest->version.to_string());
    }
}

}  // namespace
}  // namespace trevn
