// has_dlc for plugin names: which texts name a plugin, and the answers of the names' table
// through sessions, their loading and the limit of names.
#include "has_dlc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "plugin_names.h"
#include "plugins/common/tests/fake_tables.h"
#include "plugins/common/tests/plugin_host.h"
#include "script_state.h"
#include "trevn/trevn_game.h"

namespace trevn_script {
namespace {

using trevn::kit::testing::FakeControlTable;
using trevn::kit::testing::PluginHost;

TEST(ParsePluginName, OnlyTrevnPrefixedIdsOfTheIdCharacters) {
    // The prefix is 6 bytes, so 64 id characters make the longest name that still parses, and one
    // more a makes 71 bytes, which names no plugin.
    const std::string longest = "trevn:" + std::string(64, 'a');  // 70 bytes
    const std::string too_long = longest + "a";
    struct Case {
        const char* text;
        const char* id;  // "" when not a plugin name
    };
    // The cases keep pointers into longest and too_long, so both strings must outlive the table.
    // Adding 6 to longest.c_str() skips the prefix and leaves the 64 letters as the expected id.
    const Case cases[] = {
        {"trevn:a", "a"},
        {"trevn:trevn-map", "trevn-map"},
        {"trevn:my_plugin-2", "my_plugin-2"},
        {longest.c_str(), longest.c_str() + 6},
        {too_long.c_str(), ""},
        {"trevn:", ""},
        {"trevn:Trevn-map", ""},
        {"trevn:trevn map", ""},
        {"trevn:trevn.map", ""},
        {"Trevn:trevn-map", ""},
        {"res publica", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_plugin_name(c.text), c.id) << c.text;
    EXPECT_EQ(parse_plugin_name(nullptr), "");
    // A text without its NUL is read up to 71 bytes only.
    char unterminated[100];
    // The prefix is copied without its NUL and the other 94 bytes become a, so the parser meets no
    // end of text in the array and must stop by its own limit.
    std::memcpy(unterminated, "trevn:", 6);
    std::memset(unterminated + 6, 'a', sizeof unterminated - 6);
    EXPECT_EQ(parse_plugin_name(unterminated), "");
}

TEST(PluginNames, AnswersFollowTheSessionsAndAreClosedWhileOneLoads) {
    PluginNames names;
    // Indexes are given in order of first sight, starting at 0. A name added before any session
    // has opened answers no.
    EXPECT_EQ(names.find_or_add("trevn-map"), 0);  // in the menu: no
    EXPECT_FALSE(names.evaluate(0));
    // Opening a session renews the answers of names already in the table: index 0 turns from no to
    // yes without being added again.
    names.open_session(true, {"trevn-map", "other"});
    EXPECT_TRUE(names.evaluate(0));
    EXPECT_EQ(names.find_or_add("other"), 1);  // a new name gets the session's answer
    EXPECT_TRUE(names.evaluate(1));
    EXPECT_EQ(names.find_or_add("nobody"), 2);
    EXPECT_FALSE(names.evaluate(2));
    // A known name keeps its index, and asking for it again counts as a use: this second request
    // makes 2. Evaluating it does not count.
    EXPECT_EQ(names.find_or_add("trevn-map"), 0);
    EXPECT_EQ(names.uses(0), 2u);
    // The table holds indexes 0 to 2 here, so -1 and 3 are the nearest ones outside it; both
    // answer no.
    EXPECT_FALSE(names.evaluate(-1));
    EXPECT_FALSE(names.evaluate(3));

    // While closed, the two evaluate calls answer no and are counted. Reading answer(3) directly
    // adds nothing, so closed_answers is 2 and not 3.
    names.close();
    EXPECT_FALSE(names.evaluate(0));
    EXPECT_FALSE(names.evaluate(2));
    EXPECT_EQ(names.find_or_add("late"), 3);
    EXPECT_EQ(names.answer(3), kAnswerClosed);
    EXPECT_EQ(names.closed_answers(), 2u);
    // Opening also sets the count of closed answers back to 0, and the evaluate after it is an
    // ordinary no that is not counted.
    names.open_session(false, {});  // multiplayer: every answer no
    EXPECT_FALSE(names.evaluate(0));
    EXPECT_EQ(names.closed_answers(), 0u);

    // Four names are in the table already, so 252 more fill it to 256. After that a new name gets
    // -1, while a known one is still found.
    for (int i = 4; i < 256; ++i) ASSERT_EQ(names.find_or_add("n" + std::to_string(i)), i);
    EXPECT_EQ(names.find_or_add("one-more"), -1);
    EXPECT_EQ(names.find_or_add("trevn-map"), 0);
}

// The loader's plugins for status and plugin_at: trevn-map loaded, a held gameplay plugin, a
// failed one.
int32_t plugin_at(uint32_t index, TrevnControlPlugin* out) {
    static const char* const kIds[] = {"trevn-map", "held", "failed"};
    if (index >= 3) return 0;
    out->id = kIds[index];
    out->state = index == 2 ? "failed" : "loaded";
    out->suspended = index == 1 ? 1 : 0;
    return 1;
}
void status(TrevnControlStatus* out) {
    // This count must match kIds above, where plugin_at answers 0 from index 3 on.
    out->plugin_count = 3;
}

// A game trigger and its Assign: the plugin's class replaces its vtable for plugin names.
struct Trigger {
    const void* vtable;
    uint8_t bytes[0x68 - 8];
    // With the 8-byte vtable pointer and the filler, bits lies at 0x68 and index at 0x6C. SetUp
    // gives the plugin the same 0x6C as index_offset, so the two must change together.
    uint32_t bits;
    int32_t index;
};
static_assert(sizeof(Trigger) == 0x70);
int g_game_assigns = 0;
bool game_assign(void*, const void*) {
    // A count that grows shows that the plugin passed the token on to the game instead of taking
    // the trigger.
    ++g_game_assigns;
    return true;
}

int g_sessions_set = 0;
void game_set_session(void*, void*) {
    ++g_sessions_set;
}

struct Token {
    int32_t id = 15;
    char text[256] = {};
    // The array starts zeroed and the copy leaves out its last byte, so even a cut text ends in a
    // NUL.
    explicit Token(const char* value) { std::strncpy(text, value, sizeof text - 1); }
};

bool assign(Trigger* trigger, const char* name) {
    // The token is gone once this returns, so a later evaluate can rely only on what the trigger
    // and the names' table hold.
    const Token token(name);
    return on_has_dlc_assign(trigger, &token);
}

class HasDlcTest : public ::testing::Test {
protected:
    PluginHost host;
    FakeControlTable control;

    void SetUp() override {
        // The state is shared by the whole process, so it is renewed before the test fills it by
        // hand; these tests do not run the plugin's load.
        renew_script_state();
        g_game_assigns = 0;
        control.table.status = status;
        control.table.plugin_at = plugin_at;
        ScriptState& state = script_state();
        state.control = &control.table;
        state.has_dlc_active = true;
        state.trigger_places.index_offset = 0x6C;
        // The evaluate helper below calls through slot 6, so the plugin's function must stand
        // there before a trigger is assigned.
        state.trigger_places.vtable[6] = reinterpret_cast<const void*>(&trevn_script_has_dlc_evaluate);
        state.has_dlc_assign_hook.original = reinterpret_cast<void*>(&game_assign);
        state.set_session_hook.original = reinterpret_cast<void*>(&game_set_session);
        g_sessions_set = 0;
    }
    static void session(uint32_t change, uint32_t ironman, uint32_t multiplayer) {
        const TrevnGameSession payload{sizeof(TrevnGameSession), change, ironman, multiplayer, 1};
        on_session(&payload);
    }
    static bool evaluate(Trigger& trigger) {
        using Evaluate = bool (*)(void*, void*, void*, void*);
        // The call goes through the trigger's own vtable, as a virtual call would. Use it only on
        // a trigger the plugin took: one left to the game keeps a null vtable here.
        const auto* vtable = static_cast<const void* const*>(trigger.vtable);
        return reinterpret_cast<Evaluate>(const_cast<void*>(vtable[6]))(&trigger, nullptr,
                                                                         nullptr, nullptr);
    }
};

TEST_F(HasDlcTest, PluginNamesAnswerInSinglePlayerOnlyForActingPlugins) {
    Trigger map{}, held{}, failed{}, upper{}, bare{};
    EXPECT_TRUE(assign(&map, "trevn:trevn-map"));
    EXPECT_TRUE(assign(&held, "trevn:held"));
    EXPECT_TRUE(assign(&failed, "trevn:failed"));
    EXPECT_TRUE(assign(&upper, "trevn:Trevn-map"));
    EXPECT_TRUE(assign(&bare, "trevn:"));
    // The capital letter in upper and the empty id in bare send both to the game's Assign.
    EXPECT_EQ(g_game_assigns, 2);  // the two that are not plugin names
    EXPECT_EQ(upper.vtable, nullptr);
    EXPECT_EQ(map.index, 0);
    EXPECT_EQ(map.bits, 0u);  // the game's bits stay

    EXPECT_FALSE(evaluate(map));  // the menu
    session(TREVN_GAME_SESSION_STARTED, 0, 0);
    EXPECT_TRUE(evaluate(map));
    EXPECT_FALSE(evaluate(held));
    EXPECT_FALSE(evaluate(failed));
    session(TREVN_GAME_SESSION_ENDED, 0, 0);
    EXPECT_FALSE(evaluate(map));
    session(TREVN_GAME_SESSION_STARTED, 0, 1);
    EXPECT_FALSE(evaluate(map));

    // A save loads: every answer no, counted, and logged at the next session.
    on_set_session(nullptr, nullptr);
    // The hook still calls the game's own function, exactly once.
    EXPECT_EQ(g_sessions_set, 1);
    EXPECT_FALSE(evaluate(map));
    EXPECT_FALSE(evaluate(held));
    session(TREVN_GAME_SESSION_STARTED, 0, 0);
    EXPECT_TRUE(evaluate(map));
    const std::vector<std::string> lines = host.lines();
    auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    // The two answers are the evaluate calls on map and held made since on_set_session.
    EXPECT_TRUE(has("info  has_dlc while the session loaded: 2 answer(s), all no"));
    EXPECT_TRUE(has("info  has_dlc for this session: trevn-map yes, held no, failed no"));
    EXPECT_TRUE(has("info  has_dlc for this menu: trevn-map no, held no, failed no"));
    EXPECT_TRUE(has("info  has_dlc for this multiplayer session: trevn-map no, held no, failed no"));
    // The numbers count how often each name was assigned, not evaluated: map was evaluated six
    // times and still shows 1.
    EXPECT_EQ(has_dlc_summary(), "has_dlc for plugins: trevn-map 1, held 1, failed 1");
}

TEST_F(HasDlcTest, The257thNameIsTheGamesWithOneWarning) {
    // 256 triggers fill the names' table, and the last two ask for names beyond it.
    std::vector<Trigger> triggers(258);
    for (int i = 0; i < 256; ++i) {
        const std::string name = "trevn:p" + std::to_string(i);
        assign(&triggers[i], name.c_str());
    }
    EXPECT_EQ(g_game_assigns, 0);
    assign(&triggers[256], "trevn:extra");
    assign(&triggers[257], "trevn:another");
    EXPECT_EQ(g_game_assigns, 2);
    EXPECT_EQ(triggers[256].vtable, nullptr);
    size_t warnings = 0;
    for (const std::string& line : host.lines()) {
        // The match ends before the plugin's id, so a warning about either refused name would
        // count. One line for two refusals shows that it is not repeated.
        if (line.find("has_dlc: more than 256 plugin names; trevn:") != std::string::npos) ++warnings;
    }
    EXPECT_EQ(warnings, 1u);
}

}  // namespace
}  // namespace trevn_script
