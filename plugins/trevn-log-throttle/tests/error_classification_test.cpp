// Sorting the game's messages into the window's groups, with the file, line, subject and
// search word each names; the keys under which the window merges them.
#include "error_classification.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace log_throttle {
namespace {

// Runs the classification on an entry built by hand. The source line is fixed; the index matters
// only to tests of list_key, which for a message of its own is the index plus 1.
ErrorEntry classified(const std::string& message, const std::string& source = "effect.cpp",
                      uint64_t index = 0) {
    ErrorEntry entry;
    entry.index = index;
    entry.source_file = source;
    entry.source_line = 10;
    entry.message = message;
    classify_entry(entry);
    return entry;
}

// Each row states the whole expected result, so a field the message does not name must be left
// empty or 0 and not merely go unmentioned.
TEST(ErrorClassification, MessagesFallIntoTheirGroupsWithWhatTheyName) {
    struct Case {
        std::string message;
        std::string source;
        int group;
        std::string subject;
        // Compared only when kind is not 0.
        std::string word;
        int kind;
        std::string file;
        int line;
        std::string problem;
    };
    // The expected value for a text that the message does not name.
    const std::string no;
    // Several rows pin an edge: a line number keeps its first nine digits, so 1234567890 is read
    // as 123456789, and a context of 128 bytes is a search word while one of 129 is not. Others
    // show that the source file alone can decide the group, as guitypes.cpp does for "Bad size".
    const Case cases[] = {
        // The files the game could not take win over the "file:" they hold.
        {"Could not open file: map/x.bmp, error: 2", "a.cpp", 7, no, no, 0, "map/x.bmp", 0,
         "Could not open file"},
        {"Invalid file when updating checksum: common/a b.txt", "a.cpp", 7, no, no, 0,
         "common/a b.txt", 0, "Invalid file when updating checksum"},
        {"Could not open file: ", "a.cpp", 7, no, no, 0, "", 0, "Could not open file"},
        // File and line, in any letter case; a quoted file keeps its blank.
        {"Error in FILE: events/a.txt LINE: 12", "a.cpp", 0, no, no, 0, "events/a.txt", 12, no},
        {"Unknown effect, file: \"events/my events.txt\" line: 3", "a.cpp", 0, no, no, 0,
         "events/my events.txt", 3, no},
        {"bad value near line: 7 in file: common/x.txt", "a.cpp", 0, no, no, 0, "common/x.txt", 7,
         no},
        {"file: events/a.txt,line: 1234567890", "a.cpp", 0, no, no, 0, "events/a.txt", 123456789,
         no},
        // No closing quote, an empty file, or no line: no file and line of a script.
        {"file: \"events/a.txt line: 3", "a.cpp", 6, no, no, 0, no, 0, no},
        {"file: \"\" line: 3", "a.cpp", 6, no, no, 0, no, 0, no},
        {"in file: events/a.txt", "a.cpp", 6, no, no, 0, "events/a.txt", 0, no},
        {"Script error! Unexpected token, Script Object Token: \"x\"", "a.cpp", 1, "x", no, 0, no,
         0, no},
        {"Script error! no token", "a.cpp", 1, no, no, 0, no, 0, no},
        {"Undefined event target: my_target  ", "a.cpp", 2, "my_target", "my_target", 1, no, 0, no},
        {"Undefined event target", "a.cpp", 2, no, no, 0, no, 0, no},
        {"Unknown country 'ABC' in history", "a.cpp", 1, "ABC", "ABC", 1, no, 0, no},
        {"Unknown country 'ABC", "a.cpp", 1, no, no, 0, no, 0, no},
        {"Bad size", "C:/src/gui/guitypes.cpp", 4, no, no, 0, no, 0, no},
        {"Bad sprite in file: interface/x.gfx", "a.cpp", 4, no, no, 0, "interface/x.gfx", 0, no},
        {"Bad key", "localize.cpp", 3, no, no, 0, no, 0, no},
        {"Missing localisation key: X", "a.cpp", 3, no, no, 0, no, 0, no},
        {"Texture not found", "a.cpp", 5, no, no, 0, no, 0, no},
        {"Failed to read", "bitmapfont.cpp", 5, no, no, 0, no, 0, no},
        {"Something else", "a.cpp", 6, no, no, 0, no, 0, no},
        // Words from the context: an event id, a mission, or the whole context.
        {"Bad trigger, Context: \"province event 'test.1'\", Error: \"x\"", "a.cpp", 6, no,
         "test.1", 2, no, 0, no},
        {"Bad trigger, Context: \"swe_mission_1.IsFulfilled\"", "a.cpp", 6, no, "swe_mission_1", 3,
         no, 0, no},
        {"Bad trigger, Context: \"my_scripted_effect\"", "a.cpp", 6, no, "my_scripted_effect", 2,
         no, 0, no},
        {"Bad trigger, Context: \"a b\"", "a.cpp", 6, no, no, 0, no, 0, no},
        {"Bad trigger, Context: \"" + std::string(129, 'w') + "\"", "a.cpp", 6, no, no, 0, no, 0,
         no},
        {"Bad trigger, Context: \"" + std::string(128, 'w') + "\"", "a.cpp", 6, no,
         std::string(128, 'w'), 2, no, 0, no},
        {"Bad trigger, Context: \"country event ''\"", "a.cpp", 6, no, "country event ''", 0, no, 0,
         no},
        // A token's message keeps its token; its word comes from the context only.
        {"Script error! Script Object Token: \"x\", Context: \"on_action event 'a.2'\"", "a.cpp", 1,
         "x", "a.2", 2, no, 0, no},
        // An event target's word is its own, whatever the context says.
        {"Undefined event target, Context: \"province event 'e.1'\": tgt", "a.cpp", 2, "tgt", "tgt",
         1, no, 0, no},
    };
    for (const Case& c : cases) {
        // All rows share the same checks below, so a failure needs the message to tell which row
        // it was.
        SCOPED_TRACE(c.message);
        const ErrorEntry e = classified(c.message, c.source);
        EXPECT_EQ(e.group, c.group);
        EXPECT_EQ(e.subject, c.subject);
        // The word of a context that is no word stays unset: its kind says so.
        if (c.kind == 0) {
            // The row with an empty event id lists its context as the word, yet the entry must not
            // offer it for a search.
            EXPECT_EQ(e.search_word, "");
        } else {
            EXPECT_EQ(e.search_word, c.word);
        }
        EXPECT_EQ(e.word_kind, c.kind);
        EXPECT_EQ(e.script_file, c.file);
        EXPECT_EQ(e.script_line, c.line);
        EXPECT_EQ(e.problem_kind, c.problem);
    }
}

// The context runs from its opening quote to the closing one. The cases cover a quote inside it
// and the ways it can be missing.
TEST(ErrorClassification, TooltipsAndContexts) {
    EXPECT_TRUE(classified("Undefined event target in tooltip: t").in_tooltip);
    EXPECT_FALSE(classified("Undefined event target: t").in_tooltip);
    // The quote between a and b does not end the context.
    EXPECT_EQ(classified("x, Context: \"a\"b\", Error: \"c\"").context, "a\"b");
    // Without a closing quote there is no context, even when text follows the opening one.
    EXPECT_EQ(classified("x, Context: \"abc").context, "");
    EXPECT_EQ(classified("x, Context: \"").context, "");
    // An empty pair of quotes gives the same result as no context.
    EXPECT_EQ(classified("x, Context: \"\"").context, "");
}

// Covers the three kinds of key: by target name, by problem for files, and by index for every
// other message here.
TEST(ErrorClassification, OneTargetsLinesShareAKeyAndOtherMessagesNever) {
    const ErrorEntry a = classified("Undefined event target: my_target", "EventTarget.cpp", 3);
    // Differs from the first in wording, source file and index; only the target's name is the
    // same, and that alone must decide the key.
    const ErrorEntry b = classified("Undefined event target in tooltip: my_target", "x.cpp", 9);
    const ErrorEntry other = classified("Undefined event target: their_target", "x.cpp", 4);
    EXPECT_EQ(a.list_key(), b.list_key());
    EXPECT_NE(a.list_key(), other.list_key());
    // Bit 55 is set and no higher one, so a target's key is at least 2 to the 55th and cannot meet
    // the small keys made from an index.
    EXPECT_EQ(a.list_key() >> 55, 1u);

    // Same text and same source, but two entries: script messages are not merged, and each key is
    // its index plus 1.
    const ErrorEntry s1 = classified("Script error! Script Object Token: \"x\"", "a.cpp", 5);
    const ErrorEntry s2 = classified("Script error! Script Object Token: \"x\"", "a.cpp", 6);
    EXPECT_EQ(s1.list_key(), 6u);
    EXPECT_EQ(s2.list_key(), 7u);

    // The first two name different files and only one has an error number, yet they share the
    // problem "Could not open file" and so one key. The third has another problem and stays apart.
    const ErrorEntry f1 = classified("Could not open file: a.dds", "a.cpp", 1);
    const ErrorEntry f2 = classified("Could not open file: b.dds, error: 2", "a.cpp", 2);
    const ErrorEntry f3 = classified("Invalid file when updating checksum: b.txt", "a.cpp", 3);
    EXPECT_EQ(f1.list_key(), f2.list_key());
    EXPECT_NE(f1.list_key(), f3.list_key());
    // A target without a name is a message of its own.
    EXPECT_EQ(classified("Undefined event target", "a.cpp", 41).list_key(), 42u);
}

TEST(ErrorList, EntriesArriveOnceAndKeepTheirClassification) {
    ErrorList list;
    list.update(3, "a.cpp", 1, "Undefined event target: t", 1, 0);
    list.update(5, "b.cpp", 2, "Undefined event target in tooltip: t", 2, 1);
    // The index 3 is already known, so the source and message given here are dropped and only the
    // two counts are taken over.
    list.update(3, "a.cpp", 1, "ignored: an entry is made once", 4, 6);
    ASSERT_EQ(list.entries().size(), 2u);
    EXPECT_EQ(list.entries()[0].message, "Undefined event target: t");
    // 4 + 6 from the last update. The counts replace the earlier ones; adding them up would give
    // 11.
    EXPECT_EQ(list.entries()[0].times(), 10u);
    const uint64_t key = list.entries()[0].list_key();
    // The result holds positions in the list, 0 and 1, not the indexes 3 and 5.
    EXPECT_EQ(list.entries_of(key), (std::vector<size_t>{0, 1}));
    // Key 6 means the entry with index 5. It is found this way even though its own list key is the
    // one of its target.
    EXPECT_EQ(list.entries_of(6), (std::vector<size_t>{1}));
    EXPECT_TRUE(list.entries_of(0).empty());
    // Would be index 4, which was never added.
    EXPECT_TRUE(list.entries_of(5).empty());
    EXPECT_EQ(list.first_of(key), &list.entries()[0]);
    EXPECT_EQ(list.first_of(2), nullptr);
}

// The checks build on each other: one view goes through all the actions, so their order matters.
TEST(WindowView, TheFourActionsOfTheView) {
    ErrorList list;
    list.update(0, "a.cpp", 1, "m", 3, 2);
    WindowView view;
    // A new view starts with group 0 open.
    EXPECT_EQ(view.expanded, (std::set<int32_t>{0}));
    view.apply(list, kActionOnlyNew, 0);
    EXPECT_TRUE(view.only_new);
    view.apply(list, kActionMarkSeen, 0);
    // Marking stores the times so far, 3 + 2, as seen; only lines that come later make the entry
    // new again.
    EXPECT_EQ(list.entries()[0].seen, 5u);
    EXPECT_FALSE(list.entries()[0].has_new());
    EXPECT_EQ(view.status, "mark");
    // Group 0 was open, so this click closes it, which is why the set below holds -1 alone.
    view.apply(list, kActionGroup, 0);
    view.apply(list, kActionGroup, 0xFFFFFFFF);  // the low 32 bits, signed: -1
    EXPECT_EQ(view.expanded, (std::set<int32_t>{-1}));
    view.apply(list, kActionMessage, 7);
    EXPECT_EQ(view.selected, 7u);
    // A second click on the selected message clears the selection.
    view.apply(list, kActionMessage, 7);
    EXPECT_EQ(view.selected, 0u);
    view.apply(list, kActionMessage, 7);
    // A click on another message moves the selection without a clearing click between them.
    view.apply(list, kActionMessage, 8);
    EXPECT_EQ(view.selected, 8u);
}

// Any bytes a game or mod may write: classification ends, and what it finds lies in the
// message.
TEST(ErrorClassification, SurvivesMutatedMessages) {
    // One message for each of several forms the classification looks for, so that the edits hit
    // file names, quotes, contexts, tokens and targets.
    const std::string seeds[] = {
        "Could not open file: map/x.bmp, error: 2",
        "Unknown trigger in file: \"events/a.txt\" line: 12, Context: \"province event "
        "'test.1'\", Error: \"x\"",
        "Undefined event target in tooltip: my_target",
        "Unknown country 'ABC'",
        "Script error! Script Object Token: \"x\", Context: \"a.IsFulfilled\"",
    };
    // A fixed seed gives the same messages on every run, so a failure can be repeated.
    std::mt19937 random(62);
    for (int i = 0; i < 4000; ++i) {
        // The five seeds take turns, which gives each 800 of the 4000 rounds.
        std::string message = seeds[i % std::size(seeds)];
        const int edits = 1 + static_cast<int>(random() % 6);
        // Erasing or truncating can leave nothing, and the choice of a position below divides by
        // the size, so the edits stop at an empty message.
        for (int k = 0; k < edits && !message.empty(); ++k) {
            const size_t at = random() % message.size();
            switch (random() % 4) {
                case 0:
                    // May be any byte, including zero and bytes that are not valid UTF-8.
                    message[at] = static_cast<char>(random());
                    break;
                case 1:
                    // erase stops at the end of the text, so a length that reaches past it does no
                    // harm.
                    message.erase(at, 1 + random() % 8);
                    break;
                case 2:
                    // One of the five characters that separate the parts of a message, which
                    // breaks quotes and fields more often than random bytes would.
                    message.insert(at, 1, "\":' ,"[random() % 5]);
                    break;
                default:
                    // Cuts the message in the middle of whatever stands there; a position of 0
                    // empties it.
                    message.resize(at);
                    break;
            }
        }
        const ErrorEntry e = classified(message);
        // Stops the test at the first bad group, since the group is the basis for the rest, and
        // prints the message that caused it.
        ASSERT_LE(e.group, 7u) << message;
        EXPECT_LE(e.script_file.size(), message.size());
        EXPECT_LE(e.context.size(), message.size());
        EXPECT_LE(e.search_word.size(), 128u + message.size());
        EXPECT_GE(e.script_line, 0);
        // The largest number nine digits can hold.
        EXPECT_LE(e.script_line, 999999999);
        // 0 stands for no selection in the view, so no entry may have it as its key.
        EXPECT_NE(e.list_key(), 0u);
        EXPECT_EQ(e.list_key() >> 56, 0u);
    }
}

}  // namespace
}  // namespace log_throttle
