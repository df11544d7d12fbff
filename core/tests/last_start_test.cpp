#include "core/image/last_start.h"

#include <gtest/gtest.h>

#include "core/formats/toml_library.h"

namespace trevn {
namespace {

LastStart sample_record() {
    LastStart record;
    record.trevn_version = "1.27.0";
    record.written = "2026-03-04T05:06:07Z";
    record.safe_mode = true;
    record.disabled_plugins = {"trevn-inspector", "odd\"name\x01"};
    record.allow_ironman = {"trevn-map"};
    record.enabled_modules = {"trevn-map.trade", "trevn-map.religion"};
    record.disabled_modules = {"trevn-overlay.badge"};
    record.approvals = {
        {"zeta-tools", "Zeta Mod", "2.0.0", "0123456789abcdef"},
        {"alpha-tools", "Alpha \"Mod\"", "1.0.0", "fedcba9876543210"},
    };
    // Filled out of order on purpose: plugin tables and their lines come in byte order.
    record.settings["trevn-map"]["speed"] = "1.5";
    record.settings["trevn-map"]["legend"] = "true";
    record.settings["trevn-map"]["key"] = "\"Ctrl+M\"";
    record.settings["trevn-game"]["pause_on_load"] = "false";
    return record;
}

TEST(LastStart, GoldenText) {
    const std::string expected =
        R"(# What the last start of the game used (ADR 0013): the lists of trevn.toml, the approvals of trust.toml
# and the plugins' settings as that start read them. Trevn writes it at every start; do not edit it.
format = 1
trevn = "1.27.0"
written = "2026-03-04T05:06:07Z"
safe_mode = true

[trevn_toml]
disabled_plugins = ["trevn-inspector", "odd\"name\u0001"]
allow_ironman = ["trevn-map"]
allow_multiplayer = []
enabled_modules = ["trevn-map.trade", "trevn-map.religion"]
disabled_modules = ["trevn-overlay.badge"]

[[approval]]
id = "zeta-tools"
mod = "Zeta Mod"
version = "2.0.0"
hash = "0123456789abcdef"

[[approval]]
id = "alpha-tools"
mod = "Alpha \"Mod\""
version = "1.0.0"
hash = "fedcba9876543210"

[settings."trevn-game"]
pause_on_load = false

[settings."trevn-map"]
key = "Ctrl+M"
legend = true
speed = 1.5
)";
    EXPECT_EQ(last_start_text(sample_record()), expected);
}

TEST(LastStart, TextReadsBackAsTheRecord) {
    const LastStart record = sample_record();
    const toml::table document = toml::parse(last_start_text(record));
    EXPECT_EQ(document["format"].value<std::int64_t>(), 1);
    EXPECT_EQ(document["written"].value<std::string>(), record.written);
    EXPECT_EQ(document["safe_mode"].value<bool>(), true);
    const toml::array* disabled = document["trevn_toml"]["disabled_plugins"].as_array();
    ASSERT_NE(disabled, nullptr);
    ASSERT_EQ(disabled->size(), 2u);
    EXPECT_EQ((*disabled)[1].value<std::string>(), "odd\"name\x01");
    EXPECT_EQ(document["approval"][1]["mod"].value<std::string>(), "Alpha \"Mod\"");
    EXPECT_EQ(document["settings"]["trevn-map"]["speed"].value<double>(), 1.5);
}

TEST(LastStart, EmptyRecordEndsWithTheLastList) {
    LastStart record;
    record.trevn_version = "1.27.0";
    record.written = "2026-01-01T00:00:00Z";
    const std::string text = last_start_text(record);
    EXPECT_TRUE(
        text.ends_with("\nsafe_mode = false\n\n[trevn_toml]\n"
                       "disabled_plugins = []\n"
                       "allow_ironman = []\n"
                       "allow_multiplayer = []\n"
                       "enabled_modules = []\n"
                       "disabled_modules = []\n"))
        << text;
}

TEST(LastStart, StringList) {
    const struct {
        std::vector<std::string> items;
        std::string text;
    } cases[] = {
        {{}, "[]"},
        {{""}, "[\"\"]"},
        {{"a"}, "[\"a\"]"},
        {{"a", "b\\c", "tab\there"}, "[\"a\", \"b\\\\c\", \"tab\\there\"]"},
    };
    for (const auto& c : cases) EXPECT_EQ(toml_string_list(c.items), c.text);
}

}  // namespace
}  // namespace trevn
