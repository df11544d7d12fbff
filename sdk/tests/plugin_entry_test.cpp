/*
 * Drives a test plugin's load through a fake loader table and checks the returned code, the logged
 * lines and the handles used. A test puts the body of the plugin's load() into on_load(), then
 * calls fake.load(), or load_plugin directly when it needs to pass a null table. Host::table()
 * throws until a load has accepted a table, whereas logging before that point is silently dropped.
 * plugins_made() is a running total, so tests compare it with a value taken beforehand.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "sdk/tests/fake_host.h"
#include "sdk/tests/test_plugin.h"
#include "trevn/trevn.hpp"

namespace trevn::testing {
namespace {

class PluginEntry : public ::testing::Test {
protected:
    // The callback outlives a test, and some capture locals by reference; left in place, a later
    // load would call into a stack frame that is gone.
    void TearDown() override { on_load() = nullptr; }
    FakeHost fake;
};

void expect_host_refused() {
    try {
        Host::table();
        // FAIL returns from this helper only, so the calling test goes on with its next case.
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.code, TREVN_ERROR_WRONG_PHASE);
        EXPECT_STREQ(error.what(), "trevn::Host used before trevn_plugin_load");
    }
}

TEST_F(PluginEntry, RefusesTablesItCannotUseAndKeepsNothing) {
    struct Case {
        const char* what;
        bool null;
        uint32_t api_version;
        uint32_t size;
    };
    // Each row spoils one thing: the pointer, the version (2 is accepted) or the size (240 is the
    // smallest accepted, so 239 just misses). The null row has otherwise acceptable values, which
    // leaves the pointer as the only cause.
    const Case cases[] = {
        {"null table", true, 2, 248},
        {"interface version 1", false, 1, 248},
        {"interface version 3", false, 3, 248},
        {"239 bytes", false, 2, 239},
        {"0 bytes", false, 2, 0},
    };
    int made = plugins_made();
    for (const Case& c : cases) {
        fake.table.api_version = c.api_version;
        fake.table.size = c.size;
        EXPECT_EQ(load_plugin(c.null ? nullptr : &fake.table, kOwnHandle), TREVN_ERROR_UNSUPPORTED)
            << c.what;
        // Checked after each refusal, so a table wrongly kept is reported at the row that caused
        // it.
        expect_host_refused();
    }
    EXPECT_EQ(plugins_made(), made);
    EXPECT_TRUE(fake.lines().empty());
}

TEST_F(PluginEntry, AcceptsTablesOf240BytesAndMore) {
    // Only the size field changes; the table behind it stays the same. 240 is the lower limit, and
    // 4096 shows that a table claiming to be larger than expected is still accepted.
    for (uint32_t size : {240u, 248u, 4096u}) {
        fake.table.size = size;
        const TrevnHost* seen = nullptr;
        on_load() = [&](Host& host) {
            // The host given to load() has no handle of its own, yet handle() answers with the one
            // passed to the load.
            EXPECT_EQ(host.self, nullptr);
            EXPECT_EQ(host.handle(), kOwnHandle);
            seen = &Host::table();
        };
        EXPECT_EQ(fake.load(), TREVN_OK) << size;
        // Comparing addresses shows that the loader's own table is used, not a copy. As seen
        // starts at null in each round, this also fails if load() never ran.
        EXPECT_EQ(seen, &fake.table) << size;
    }
}

TEST_F(PluginEntry, TurnsWhatLoadThrowsIntoACodeAndOneLine) {
    struct Case {
        const char* what;
        std::function<void(Host&)> load;
        TrevnResult expected;
        const char* line;
    };
    // An Error passes its own code on, as 9 does, except for 0: that would report a failed load as
    // TREVN_OK, so it becomes an internal error. Other exceptions also become internal errors,
    // with what() as the text where there is one and a fixed phrase for a thrown int.
    const Case cases[] = {
        {"returns", [](Host&) {}, TREVN_OK, nullptr},
        {"error 0", [](Host&) { throw Error(0, "x"); }, TREVN_ERROR_INTERNAL, "load() failed: x"},
        {"error 9",
         [](Host&) {
             throw Error(9,
                         "needs the core service trevn.control v1, which this Trevn does "
                         "not offer");
         },
         TREVN_ERROR_UNSUPPORTED,
         "load() failed: needs the core service trevn.control v1, which this Trevn does not "
         "offer"},
        {"a refused check", [](Host&) { check(TREVN_ERROR_CONFLICT, "hook_function", "frame"); },
         TREVN_ERROR_CONFLICT, "load() failed: hook_function frame: conflict with another change"},
        {"std::runtime_error", [](Host&) { throw std::runtime_error("no memory map"); },
         TREVN_ERROR_INTERNAL, "load() failed: no memory map"},
        {"an int", [](Host&) { throw 7; }, TREVN_ERROR_INTERNAL,
         "load() failed: an unknown exception"},
    };
    for (const Case& c : cases) {
        // The fake keeps its lines across the cases, so each case counts from here.
        size_t before = fake.lines().size();
        int made = plugins_made();
        on_load() = c.load;
        EXPECT_EQ(fake.load(), c.expected) << c.what;
        // Holds for failing cases too: the plugin object is already made when its load() throws.
        EXPECT_EQ(plugins_made(), made + 1) << c.what;
        std::vector<LoggedLine> lines = fake.lines();
        if (c.line == nullptr) {
            EXPECT_EQ(lines.size(), before) << c.what;
            continue;
        }
        // Must stop the test on a mismatch, because back() on an empty vector is undefined.
        ASSERT_EQ(lines.size(), before + 1) << c.what;
        EXPECT_EQ(lines.back().text, c.line) << c.what;
        EXPECT_EQ(lines.back().level, TREVN_LOG_ERROR) << c.what;
        EXPECT_EQ(lines.back().handle, kOwnHandle) << c.what;
    }
}

TEST(ResultCheck, NamesTheOperationTheNameAndTheResult) {
    struct Case {
        TrevnResult result;
        const char* operation;
        const char* name;
        const char* text;
    };
    // The text is the operation, the name and the word for the result. An empty name also drops
    // the space before it, giving "commit_group: unknown result". Codes without a word, such as 16
    // and -1, still arrive unchanged in error.code.
    const Case cases[] = {
        {4, "hook_function", "frame", "hook_function frame: conflict with another change"},
        {8, "subscribe", "trevn-game.ready", "subscribe trevn-game.ready: wrong phase"},
        {2, "symbol_value", "camera_pan.position",
         "symbol_value camera_pan.position: not declared in symbols.toml or settings.toml"},
        {16, "commit_group", "", "commit_group: unknown result"},
        {-1, "begin_group", "", "begin_group: unknown result"},
        {15, "module", "panel", "module panel: turned off by the player"},
    };
    for (const Case& c : cases) {
        try {
            check(c.result, c.operation, c.name);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const Error& error) {
            EXPECT_EQ(error.code, c.result);
            EXPECT_STREQ(error.what(), c.text);
        }
    }
    EXPECT_NO_THROW(check(TREVN_OK, "publish", "x"));
}

TEST(ResultCheck, EveryResultHasTheLoadersWord) {
    // The position in the array is the code, so the order matters: 4 is the conflict, 15 the
    // player's switch, and 16 the first code without a word.
    const char* const expected[] = {"ok",
                                    "invalid argument",
                                    "not declared in symbols.toml or settings.toml",
                                    "wrong kind of symbol or setting",
                                    "conflict with another change",
                                    "unsafe site",
                                    "bytes mismatch",
                                    "out of memory",
                                    "wrong phase",
                                    "unsupported",
                                    "internal error",
                                    "not found",
                                    "already exists",
                                    "suspended in this session",
                                    "over the limit",
                                    "turned off by the player",
                                    "unknown result"};
    for (int code = 0; code <= 16; ++code) EXPECT_STREQ(result_name(code), expected[code]);
    EXPECT_STREQ(result_name(1000), "unknown result");
}

TEST(HostLog, WritesNothingBeforeTheLoad) {
    // As from a static initialiser: no table kept yet, also after a refused one.
    FakeHost fake;
    fake.table.api_version = 1;
    EXPECT_EQ(fake.load(), TREVN_ERROR_UNSUPPORTED);
    Host host;
    EXPECT_NO_THROW(host.log(TREVN_LOG_INFO, "early {}", 1));
    // The text is malformed as well, yet log() must not throw, unlike trevn::format.
    EXPECT_NO_THROW(host.log(TREVN_LOG_INFO, "bad {"));
    EXPECT_NO_THROW(log_load_failure("x"));
    EXPECT_TRUE(fake.lines().empty());
}

TEST_F(PluginEntry, LogFormatsItsLineOrWritesTheFallback) {
    ASSERT_EQ(fake.load(), TREVN_OK);
    Host host;
    host.log(TREVN_LOG_WARNING, "frame {} of {}: {}", 3, std::string("sample"), true);
    // Two placeholders but one argument: log() writes the fallback line at the requested level
    // instead of letting FormatError reach the plugin.
    host.log(TREVN_LOG_DEBUG, "a {} too many {}", 1);
    // Without arguments the text is still formatted, so the doubled braces shrink to {}.
    host.log(TREVN_LOG_INFO, "no placeholders {{}}");
    std::vector<LoggedLine> lines = fake.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "frame 3 of sample: true");
    EXPECT_EQ(lines[0].level, TREVN_LOG_WARNING);
    EXPECT_EQ(lines[1].text, "(a log line could not be formatted)");
    EXPECT_EQ(lines[1].level, TREVN_LOG_DEBUG);
    EXPECT_EQ(lines[2].text, "no placeholders {}");
}

TEST_F(PluginEntry, ModuleHostsComeFromTheTableWhenItHasTheSlot) {
    ASSERT_EQ(fake.load(), TREVN_OK);
    Host own;
    Host panel = own.module("panel");
    EXPECT_EQ(panel.self, kModuleHandle);
    panel.log(TREVN_LOG_INFO, "from the module");
    // The line carries the module's handle, not the plugin's, because panel has self set.
    EXPECT_EQ(fake.lines().back().handle, kModuleHandle);

    fake.results["module"] = TREVN_ERROR_TURNED_OFF;
    try {
        own.module("panel");
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.code, TREVN_ERROR_TURNED_OFF);
        EXPECT_STREQ(error.what(), "module panel: turned off by the player");
    }
}

TEST_F(PluginEntry, A240ByteTableNeverHasItsModuleSlotCalled) {
    // A table of 240 bytes is enough to load but ends before the module slot. The fake still has a
    // working slot there, so only the size can hold the call back.
    fake.table.size = 240;
    ASSERT_EQ(fake.load(), TREVN_OK);
    try {
        Host{}.module("panel");
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.code, TREVN_ERROR_UNSUPPORTED);
        EXPECT_STREQ(error.what(), "module panel: unsupported");
    }
    // The error alone could also have come from the loader; a count of zero proves the slot was
    // not called.
    EXPECT_EQ(fake.count("module"), 0u);
}

}  // namespace
}  // namespace trevn::testing
