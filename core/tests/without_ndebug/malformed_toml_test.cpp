// The TOML library as a build without NDEBUG has it (a debug build, or tests configured so):
// there its own assertions would end the process on some malformed input, a line holding
// only "[" among them. This program compiles the library's unit without NDEBUG
// (toml_library_without_ndebug.cpp), and the core's readers, linked to it, must answer such
// input with a parse error.
#undef NDEBUG
#include "core/formats/toml_library.h"

#include <gtest/gtest.h>

#include <cassert>
#include <filesystem>
#include <string>
#include <vector>

#include "core/formats/manifest.h"
#include "core/formats/player_settings.h"
#include "core/formats/retired_move.h"
#include "core/formats/settings_schema.h"
#include "core/formats/translations.h"
#include "core/formats/trevn_toml.h"
#include "core/formats/trevn_toml_edit.h"
#include "core/image/symbols_toml.h"
#include "core/plan/trust_toml.h"
#include "core/tests/temp_folder.h"

#ifdef NDEBUG
#error "this file must be compiled without NDEBUG"
#endif

namespace {

// The first eight end the process through the library's assertion when it is left on (a
// table header whose name does not begin); the others are malformed in other ways.
const std::vector<std::string> kMalformed = {
    "[\n", "x = 1\n[\n", "[[\n",  "[ \n",    "[#",         "[[#", "[=", "[.]",
    "[",   "[a",         "a = [", "a = [1,", "a = { b = ", "\"",  "a.", "a = \"\\",
};

TEST(MalformedToml, TheLibraryThrowsAParseError) {
    for (const std::string& text : kMalformed) {
        SCOPED_TRACE(text);
        EXPECT_THROW((void)trevn::parse_toml(text), toml::parse_error);
    }
}

TEST(MalformedToml, EveryReaderGivesAnError) {
    trevn::SettingsSchema schema = trevn::parse_settings_schema(
        "[setting.a]\ntype = \"bool\"\ndefault = true\nlabel = \"A\"\n\n"
        "[retired.old]\nmodule = \"m\"\noff = [false]\n");
    ASSERT_TRUE(schema.ok) << schema.error;
    const trevn::test::TempFolder folder;
    for (const std::string& text : kMalformed) {
        SCOPED_TRACE(text);
        EXPECT_NE(trevn::read_trevn_toml(folder.write(L"trevn.toml", text)).error, "");
        EXPECT_NE(trevn::parse_trust_toml(text).error, "");
        EXPECT_FALSE(trevn::parse_settings_schema(text).ok);
        EXPECT_EQ(trevn::parse_setting_values(schema, text).notes.size(), 1u);
        std::string error;
        EXPECT_FALSE(trevn::split_retired_values(schema, text, error).ok);
        EXPECT_FALSE(trevn::edit_toml_list(text, "disabled_plugins", "x", true, error));
        EXPECT_TRUE(trevn::parse_retired_moved(text).empty());
        std::uint32_t symbols_line = 0;
        std::uint32_t settings_line = 0;
        EXPECT_NE(trevn::parse_manifest(text, folder.path(), symbols_line, settings_line).error,
                  "");
        EXPECT_NE(trevn::parse_symbols_toml(text).error, "");
        EXPECT_NE(trevn::parse_plugin_translations(text).error, "");
    }
}

}  // namespace
