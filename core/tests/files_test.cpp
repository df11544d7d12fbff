#include "core/formats/files.h"

#include <windows.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "core/base/text.h"
#include "core/base/unique_handle.h"
#include "core/formats/player_settings.h"
#include "core/formats/trevn_toml_edit.h"
#include "core/tests/replace_pauses.h"
#include "core/tests/temp_folder.h"
#include "core/tests/unix_links.h"
#include "core/tests/wine_fs_probe.h"

namespace {

using trevn::test::TempFolder;

// Holds a file open for reading and writing, without delete sharing, for its lifetime.
struct HeldOpen {
    HANDLE handle;
    explicit HeldOpen(const std::filesystem::path& path)
        : handle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    ~HeldOpen() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

std::filesystem::path new_sibling(const std::filesystem::path& path) {
    std::filesystem::path sibling = path;
    sibling += L".trevn-new";
    return sibling;
}

// --- read_text_file ---

TEST(ReadTextFile, ReturnsBytesWithoutByteOrderMark) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"plain", "a = 1\n", "a = 1\n"},
        {"empty", "", ""},
        {"mark only", "\xEF\xBB\xBF", ""},
        {"mark then text",
         "\xEF\xBB\xBF"
         "a = 1\r\n",
         "a = 1\r\n"},
        {"mark only once", "\xEF\xBB\xBF\xEF\xBB\xBF", "\xEF\xBB\xBF"},
        {"partial mark kept", "\xEF\xBB", "\xEF\xBB"},
        {"mark not at start", "a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},
        {"invalid UTF-8 and NUL kept", std::string("\xFF\x00\xC3", 3),
         std::string("\xFF\x00\xC3", 3)},
    };
    TempFolder temp;
    for (const Case& c : cases) {
        const auto path = temp.write(L"file.toml", c.bytes);
        std::string out = "previous";
        EXPECT_TRUE(trevn::read_text_file(path, out)) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST(ReadTextFile, SizeLimitIsSixteenMebibytes) {
    TempFolder temp;
    const std::string at_limit(trevn::kTextFileLimit, 'x');
    const auto path = temp.write(L"big.toml", at_limit);

    std::string out;
    bool too_large = true;
    ASSERT_TRUE(trevn::read_text_file_checked(path, out, too_large));
    EXPECT_FALSE(too_large);
    EXPECT_EQ(out.size(), trevn::kTextFileLimit);

    temp.write(L"big.toml", at_limit + "x");
    out = "previous";
    EXPECT_FALSE(trevn::read_text_file(path, out));
    EXPECT_EQ(out, "previous");
    EXPECT_FALSE(trevn::read_text_file_checked(path, out, too_large));
    EXPECT_TRUE(too_large);
    EXPECT_EQ(out, "previous");
}

TEST(ReadTextFile, UnreadablePathsAnswerFalseAndAreNotTooLarge) {
    TempFolder temp;
    CreateDirectoryW((temp / L"folder").c_str(), nullptr);
    const std::filesystem::path paths[] = {temp / L"missing.toml", temp / L"no/such/file.toml",
                                           temp / L"folder"};
    for (const auto& path : paths) {
        std::string out = "previous";
        bool too_large = true;
        EXPECT_FALSE(trevn::read_text_file_checked(path, out, too_large)) << path;
        EXPECT_FALSE(too_large) << path;
        EXPECT_EQ(out, "previous") << path;
    }
}

TEST(ReadTextFile, ReadsFileThatAnotherHandleWrites) {
    TempFolder temp;
    const auto path = temp.write(L"shared.toml", "a = 1\n");
    HeldOpen writer(path);
    ASSERT_NE(writer.handle, INVALID_HANDLE_VALUE);
    std::string out;
    EXPECT_TRUE(trevn::read_text_file(path, out));
    EXPECT_EQ(out, "a = 1\n");
}

// Only "not found" means missing: a file that is there but cannot be opened, or a path whose
// file cannot be told to exist, is unreadable with its error, so that no reader takes the
// player's file for absent and no writer overwrites it.
TEST(ReadTextFileState, OnlyFileOrPathNotFoundIsMissing) {
    TempFolder temp;
    const auto held = temp.write(L"held.toml", "a = 1\n");
    const HANDLE exclusive = CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
    const trevn::UniqueHandle holder(exclusive);
    CreateDirectoryW((temp / L"folder.toml").c_str(), nullptr);
    struct Case {
        std::filesystem::path path;
        trevn::FileReadState state;
        std::uint32_t error;
    };
    const Case cases[] = {
        {temp / L"missing.toml", trevn::FileReadState::missing, ERROR_FILE_NOT_FOUND},
        {temp / L"no/such/file.toml", trevn::FileReadState::missing, ERROR_PATH_NOT_FOUND},
        {held, trevn::FileReadState::unreadable, ERROR_SHARING_VIOLATION},
        {temp / L"folder.toml", trevn::FileReadState::unreadable, ERROR_ACCESS_DENIED},
        // A name the system refuses: whether such a file exists cannot be told.
        {temp / L"a<b" / L"file.toml", trevn::FileReadState::unreadable, ERROR_INVALID_NAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(trevn::utf8_from_wide(c.path.native()));
        std::string out = "previous";
        const trevn::FileRead read = trevn::read_text_file_state(c.path, out);
        EXPECT_EQ(read.state, c.state);
        EXPECT_EQ(read.error, c.error);
        EXPECT_EQ(out, "previous");
    }
}

// A reader never stands in the way of an atomic replace: the replace goes through, and the
// reader goes on with the old bytes.
TEST(ReadTextFile, AReplaceByRenameGoesThroughWhileTheFileIsRead) {
    if (const std::string reason = trevn::test::lacks_replace_over_reader(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    TempFolder temp;
    const auto path = temp.write(L"trevn.toml", "old = 1\n");
    const trevn::UniqueHandle reader = trevn::open_for_reading(path);
    ASSERT_TRUE(reader.valid());
    std::string error;
    EXPECT_TRUE(trevn::write_file_atomic(path, "new = 2\n", error)) << error;
    char bytes[16] = {};
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(reader.get(), bytes, sizeof bytes, &got, nullptr));
    EXPECT_EQ(std::string(bytes, got), "old = 1\n");
    std::string now;
    ASSERT_TRUE(trevn::read_text_file(path, now));
    EXPECT_EQ(now, "new = 2\n");
}

TEST(ReadTextFile, ReadsNonAsciiPath) {
    TempFolder temp;
    const auto path = temp.write(L"pl\u00FCgin-\u65E5\u672C/trust.toml", "x = \"\xC3\xA9\"\n");
    std::string out;
    EXPECT_TRUE(trevn::read_text_file(path, out));
    EXPECT_EQ(out, "x = \"\xC3\xA9\"\n");
}

// --- write_file_atomic ---

TEST(WriteFileAtomic, CreatesFolderChainAndWritesBytes) {
    TempFolder temp;
    const auto path = temp / L"a/b/c/trust.toml";
    std::string error = "untouched";
    ASSERT_TRUE(trevn::write_file_atomic(path, "x = 1\n", error));
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(TempFolder::read(path), "x = 1\n");
    EXPECT_FALSE(TempFolder::exists(new_sibling(path)));
}

TEST(WriteFileAtomic, ReplacesOldFileAndStaleTemporary) {
    TempFolder temp;
    const auto path = temp.write(L"trust.toml", "old content that is longer\n");
    temp.write(L"trust.toml.trevn-new", "left over from a crash");
    std::string error;
    ASSERT_TRUE(trevn::write_file_atomic(path, "new\n", error)) << error;
    EXPECT_EQ(TempFolder::read(path), "new\n");
    EXPECT_FALSE(TempFolder::exists(new_sibling(path)));
}

// What stands at the temporary name is removed, never written through: a hard link there
// (which Wine makes; a symbolic link to a file it does not) would hand its target to a
// create that truncates. One that cannot be removed stops the write.
TEST(WriteFileAtomic, TemporaryNameTakenByAnotherFileLeavesThatFileAlone) {
    TempFolder temp;
    const auto path = temp.write(L"trust.toml", "old\n");
    const auto target = temp.write(L"elsewhere/precious.txt", "precious");
    ASSERT_TRUE(CreateHardLinkW(new_sibling(path).c_str(), target.c_str(), nullptr))
        << GetLastError();
    std::string error;
    ASSERT_TRUE(trevn::write_file_atomic(path, "new\n", error)) << error;
    EXPECT_EQ(TempFolder::read(path), "new\n");
    EXPECT_EQ(TempFolder::read(target), "precious");

    // A leftover that cannot be removed (read-only) is not written either.
    const auto leftover = temp.write(L"trust.toml.trevn-new", "leftover");
    SetFileAttributesW(leftover.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(trevn::write_file_atomic(path, "newer\n", error));
    EXPECT_EQ(error.rfind("cannot write " + trevn::utf8_from_wide(leftover.native()), 0), 0u)
        << error;
    EXPECT_EQ(TempFolder::read(path), "new\n");
    EXPECT_EQ(TempFolder::read(leftover), "leftover");
    SetFileAttributesW(leftover.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(WriteFileAtomic, EmptyContentLeavesEmptyFile) {
    TempFolder temp;
    const auto path = temp.write(L"record.txt", "old");
    std::string error;
    ASSERT_TRUE(trevn::write_file_atomic(path, "", error)) << error;
    EXPECT_EQ(TempFolder::read(path), "");
}

// The ways the final move can fail: an old file that is read-only, one held open without
// delete sharing the whole time, or a folder in its place; and how long the move waits
// before it answers: a held file gets the whole wait, what no wait changes none.
enum class Obstacle { held_open, read_only, folder };

struct ReplaceFailure {
    const char* name;
    Obstacle obstacle;
    std::uint32_t code;
    std::uint32_t waited_ms;
};

void PrintTo(const ReplaceFailure& c, std::ostream* out) {
    *out << c.name;
}

class WriteFileAtomicReplaceFailure : public testing::TestWithParam<ReplaceFailure> {};

TEST_P(WriteFileAtomicReplaceFailure, KeepsOldFileAndLeavesNoTemporary) {
    const ReplaceFailure& c = GetParam();
    if (c.obstacle == Obstacle::read_only) {
        if (const std::string reason = trevn::test::lacks_read_only_replace_refusal();
            !reason.empty()) {
            GTEST_SKIP() << reason;
        }
    }
    TempFolder temp;
    std::filesystem::path path = temp / L"trust.toml";
    if (c.obstacle == Obstacle::folder) {
        ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
    } else {
        temp.write(L"trust.toml", "old\n");
    }
    std::string error;
    bool access_denied = false;
    std::uint32_t waited = 0;
    {
        std::optional<HeldOpen> held;
        if (c.obstacle == Obstacle::read_only) {
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
        } else if (c.obstacle == Obstacle::held_open) {
            held.emplace(path);
        }
        const trevn::test::ReplacePauses pauses;
        EXPECT_FALSE(trevn::write_file_atomic(path, "new\n", error, &access_denied));
        waited = pauses.total_ms();
    }
    EXPECT_EQ(error, "cannot replace " + trevn::utf8_from_wide(path.native()) + " (error " +
                         std::to_string(c.code) + ")");
    EXPECT_EQ(access_denied, c.code == ERROR_ACCESS_DENIED);
    EXPECT_EQ(waited, c.waited_ms);
    if (c.obstacle != Obstacle::folder) {
        EXPECT_EQ(TempFolder::read(path), "old\n");
    }
    EXPECT_FALSE(TempFolder::exists(new_sibling(path)));
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteFileAtomicReplaceFailure,
    testing::Values(ReplaceFailure{"HeldOpen", Obstacle::held_open, ERROR_ACCESS_DENIED,
                                   trevn::kReplaceWaitMs},
                    ReplaceFailure{"ReadOnly", Obstacle::read_only, ERROR_ACCESS_DENIED, 0},
                    ReplaceFailure{"Folder", Obstacle::folder, ERROR_ACCESS_DENIED, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- a replace while another program holds the old file ---

// How another program holds the file being replaced: as our readers do (sharing reading,
// writing and deletion), or as a C runtime's fopen or a scanner does (not sharing deletion).
struct Holder {
    const char* name;
    trevn::UniqueHandle (*open)(const std::filesystem::path& path);
    bool shares_deletion;
};

trevn::UniqueHandle open_without_delete_sharing(const std::filesystem::path& path) {
    return trevn::UniqueHandle(CreateFileW(path.c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

const Holder kHolders[] = {
    {"reader sharing deletion", trevn::open_for_reading, true},
    {"reader not sharing deletion", open_without_delete_sharing, false},
};

// A plugin's settings with one, repeats, and the value 7 for it.
trevn::SettingsSchema repeats_schema() {
    return trevn::parse_settings_schema(
        "[setting.repeats]\ntype = \"int\"\ndefault = 10\nlabel = \"Repeats\"\n");
}

trevn::SettingValue seven_repeats(const trevn::SettingsSchema& schema) {
    trevn::SettingValue value = schema.settings.at(0).default_value;
    value.integer = 7;
    return value;
}

// The writers that replace a whole file by a rename, with what each leaves in a file that
// held "old = 1\n".
struct Replacer {
    const char* name;
    bool (*write)(const std::filesystem::path& path, std::string& error);
    std::string expected;
};

const Replacer kReplacers[] = {
    {"write_file_atomic",
     [](const std::filesystem::path& path, std::string& error) {
         return trevn::write_file_atomic(path, "new = 2\n", error);
     },
     "new = 2\n"},
    {"edit_trevn_toml",
     [](const std::filesystem::path& path, std::string& error) {
         return trevn::edit_trevn_toml(path, {trevn::ListEdit{"disabled_plugins", "x", true}},
                                       error);
     },
     [] {
         std::string error;
         return trevn::edit_toml_list("old = 1\n", "disabled_plugins", "x", true, error)
             .value_or("no edit: " + error);
     }()},
    {"save_setting_value",
     [](const std::filesystem::path& path, std::string& error) {
         const trevn::SettingsSchema schema = repeats_schema();
         return trevn::save_setting_value(schema, 0, seven_repeats(schema), path, error);
     },
     [] {
         const trevn::SettingsSchema schema = repeats_schema();
         return trevn::write_setting_values(schema, {seven_repeats(schema)});
     }()},
};

// A program that holds the old file for a moment (the game reading a settings file that the
// manager saves, a virus scanner looking at it) does not make the replace fail: it is tried
// again while the file is held, and goes through once it is let go.
TEST(ReplaceWhileHeld, AFileHeldForAMomentIsReplacedOnceItIsLetGo) {
    for (const Replacer& replacer : kReplacers) {
        for (const Holder& holder : kHolders) {
            SCOPED_TRACE(std::string(replacer.name) + ", " + holder.name);
            // With the POSIX rename a reader sharing deletion is no obstacle at all; anything
            // else refuses the first try.
            const int refused_tries =
                holder.shares_deletion && trevn::test::lacks_replace_over_reader().empty() ? 0 : 1;
            TempFolder temp;
            const auto path = temp.write(L"settings.toml", "old = 1\n");
            trevn::UniqueHandle held = holder.open(path);
            ASSERT_TRUE(held.valid());
            std::string error;
            bool wrote = false;
            {
                // The holder lets go at the first pause, after a try that it refused.
                const trevn::test::ReplacePauses pauses(std::move(held), 1);
                wrote = replacer.write(path, error);
                EXPECT_EQ(pauses.count(), refused_tries);
                EXPECT_EQ(pauses.released(), refused_tries > 0);
            }
            EXPECT_TRUE(wrote) << error;
            EXPECT_EQ(TempFolder::read(path), replacer.expected);
            EXPECT_FALSE(TempFolder::exists(new_sibling(path)));
        }
    }
}

// A folder just filled (an approved copy of a plugin) goes to its name while a virus scanner
// still has it open: the move waits for it, but not for a name that is taken.
TEST(ReplaceWhileHeld, AFolderHeldForAMomentIsMovedOnceItIsLetGo) {
    TempFolder temp;
    temp.write(L"staging/plugin.dll", "MZ");
    const auto staging = temp / L"staging";
    const auto copy = temp / L"copy";
    trevn::UniqueHandle held(CreateFileW(staging.c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(held.valid());
    std::uint32_t moved = 1;
    {
        const trevn::test::ReplacePauses pauses(std::move(held), 1);
        moved = trevn::move_to_new_name(staging, copy);
        EXPECT_EQ(pauses.count(), 1);
        EXPECT_TRUE(pauses.released());
    }
    EXPECT_EQ(moved, 0u);
    EXPECT_EQ(TempFolder::read(copy / L"plugin.dll"), "MZ");
    EXPECT_FALSE(TempFolder::exists(staging));

    temp.write(L"second/plugin.dll", "MZ");
    temp.write(L"taken/plugin.dll", "another");
    const trevn::test::ReplacePauses pauses;
    EXPECT_EQ(trevn::move_to_new_name(temp / L"second", temp / L"taken"),
              static_cast<std::uint32_t>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(pauses.count(), 0);
    EXPECT_EQ(TempFolder::read(temp / L"taken/plugin.dll"), "another");
}

// A folder in which the player may add files but not replace or remove them (on Windows a
// "write" grant without "modify"; here Linux's append-only attribute, which holds for root
// too). Answers why it cannot be made, empty when it was; takes the attribute away again.
class FolderThatCannotBeChanged {
public:
    explicit FolderThatCannotBeChanged(const std::filesystem::path& folder) {
        if (!trevn::test::fs_probe().under_wine) {
            why_not_ = "the folder is made with a Linux attribute, under Wine only";
            return;
        }
        unix_ = trevn::test::unix_detail::unix_path(folder);
        if (unix_.empty() || trevn::test::run_unix_to_end({"/usr/bin/chattr", "+a", unix_}) != 0) {
            why_not_ = "chattr +a is refused on this file system";
            unix_.clear();
        }
    }
    ~FolderThatCannotBeChanged() {
        if (!unix_.empty()) trevn::test::run_unix_to_end({"/usr/bin/chattr", "-a", unix_});
    }
    FolderThatCannotBeChanged(const FolderThatCannotBeChanged&) = delete;
    FolderThatCannotBeChanged& operator=(const FolderThatCannotBeChanged&) = delete;

    const std::string& why_not() const { return why_not_; }

private:
    std::string unix_;
    std::string why_not_;
};

// "Access denied" from a folder the player cannot change is not a file another program holds:
// every writer fails at once, with the same text as before, and the old file stays.
TEST(ReplaceWhileHeld, AFolderThePlayerCannotChangeFailsAtOnce) {
    for (const Replacer& replacer : kReplacers) {
        SCOPED_TRACE(replacer.name);
        TempFolder temp;
        const auto path = temp.write(L"settings.toml", "old = 1\n");
        std::string error;
        bool wrote = true;
        int pauses_taken = 0;
        {
            const FolderThatCannotBeChanged locked(temp.path());
            if (!locked.why_not().empty()) GTEST_SKIP() << locked.why_not();
            const trevn::test::ReplacePauses pauses;
            wrote = replacer.write(path, error);
            pauses_taken = pauses.count();
        }
        EXPECT_FALSE(wrote);
        EXPECT_EQ(pauses_taken, 0) << "waited as for a held file";
        EXPECT_NE(
            error.find("cannot replace " + trevn::utf8_from_wide(path.native()) + " (error 5)"),
            std::string::npos)
            << error;
        EXPECT_EQ(TempFolder::read(path), "old = 1\n");
    }
}

TEST(WriteFileAtomic, TemporaryThatCannotBeMadeKeepsOldFile) {
    TempFolder temp;
    const auto path = temp.write(L"trust.toml", "old\n");
    // A folder where the temporary file would go.
    ASSERT_TRUE(CreateDirectoryW(new_sibling(path).c_str(), nullptr));
    std::string error;
    bool access_denied = false;
    EXPECT_FALSE(trevn::write_file_atomic(path, "new\n", error, &access_denied));
    EXPECT_EQ(error,
              "cannot write " + trevn::utf8_from_wide(new_sibling(path).native()) + " (error 5)");
    EXPECT_TRUE(access_denied);
    EXPECT_EQ(TempFolder::read(path), "old\n");
}

TEST(WriteFileAtomic, ParentThatIsAFileCannotBeCreated) {
    TempFolder temp;
    const auto file = temp.write(L"plain", "I am a file");
    const auto path = file / L"inner" / L"trust.toml";
    std::string error;
    bool access_denied = false;
    EXPECT_FALSE(trevn::write_file_atomic(path, "new\n", error, &access_denied));
    EXPECT_EQ(
        error.rfind(
            "cannot create " + trevn::utf8_from_wide(path.parent_path().native()) + " (error ", 0),
        0u)
        << error;
    EXPECT_FALSE(access_denied);
    EXPECT_EQ(TempFolder::read(file), "I am a file");
}

// --- write_or_remove_file ---

TEST(WriteOrRemoveFile, WritesOrRemoves) {
    TempFolder temp;
    const auto path = temp / L"data/plugin/settings.toml";
    std::string error = "untouched";

    EXPECT_TRUE(trevn::write_or_remove_file(path, "", error));  // nothing there: removed
    EXPECT_FALSE(TempFolder::exists(path));

    ASSERT_TRUE(trevn::write_or_remove_file(path, "a = 1\n", error));
    EXPECT_EQ(TempFolder::read(path), "a = 1\n");

    ASSERT_TRUE(trevn::write_or_remove_file(path, "", error));
    EXPECT_FALSE(TempFolder::exists(path));
    EXPECT_EQ(error, "untouched");
}

TEST(WriteOrRemoveFile, FailedRemovalNamesPathWithForwardSlashes) {
    TempFolder temp;
    const auto path = temp.write(L"data\\settings.toml", "a = 1\n");
    std::string error;
    {
        HeldOpen held(path);
        EXPECT_FALSE(trevn::write_or_remove_file(path, "", error));
    }
    const std::string prefix = "cannot remove " + trevn::generic_path_text(path) + ": ";
    EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
    EXPECT_GT(error.size(), prefix.size()) << "the system's message is missing";
    EXPECT_EQ(error.find('\\'), std::string::npos) << error;
    EXPECT_EQ(TempFolder::read(path), "a = 1\n");
}

// --- texts ---

TEST(FileErrorText, WordsFailureAndFlagsAccessDenied) {
    struct Case {
        const char* what;
        std::wstring path;
        std::uint32_t code;
        std::string expected;
        bool access_denied;
    };
    const Case cases[] = {
        {"cannot write", L"C:\\Games\\trevn\\trust.toml.trevn-new", 5,
         "cannot write C:\\Games\\trevn\\trust.toml.trevn-new (error 5)", true},
        {"cannot replace", L"C:\\Spi\u00E9le\\trust.toml", 32,
         "cannot replace C:\\Spi\xC3\xA9le\\trust.toml (error 32)", false},
        {"cannot create", L"D:\\x", 4294967295u, "cannot create D:\\x (error 4294967295)", false},
    };
    for (const Case& c : cases) {
        std::string error;
        bool access_denied = false;
        EXPECT_FALSE(trevn::file_error_text(c.what, c.path, c.code, error, &access_denied));
        EXPECT_EQ(error, c.expected);
        EXPECT_EQ(access_denied, c.access_denied) << c.expected;
        // Without a flag the text is the same.
        std::string again;
        trevn::file_error_text(c.what, c.path, c.code, again);
        EXPECT_EQ(again, c.expected);
    }
}

TEST(GenericPathText, ForwardSlashesInUtf8) {
    EXPECT_EQ(trevn::generic_path_text(L"C:\\Games\\EU4\\trevn\\data"), "C:/Games/EU4/trevn/data");
    EXPECT_EQ(trevn::generic_path_text(L"settings\\\u65E5\u672C.toml"),
              "settings/\xE6\x97\xA5\xE6\x9C\xAC.toml");
    EXPECT_EQ(trevn::generic_path_text(L"a/b"), "a/b");
    EXPECT_EQ(trevn::generic_path_text(L""), "");
}

// --- remove_tree ---

TEST(RemoveTree, MissingPathCountsAsRemoved) {
    TempFolder temp;
    EXPECT_EQ(trevn::remove_tree(temp / L"missing"), 0u);
    EXPECT_EQ(trevn::remove_tree(temp / L"missing/deeper"), 0u);
}

TEST(RemoveTree, RemovesFoldersAndReadOnlyEntries) {
    TempFolder temp;
    temp.write(L"tree/a.txt", "a");
    const auto locked = temp.write(L"tree/sub/deeper/locked.txt", "b");
    temp.write(L"tree/sub/other.txt", "c");
    SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY);
    SetFileAttributesW((temp / L"tree/sub").c_str(), FILE_ATTRIBUTE_READONLY);
    CreateDirectoryW((temp / L"tree/empty").c_str(), nullptr);

    EXPECT_EQ(trevn::remove_tree(temp / L"tree"), 0u);
    EXPECT_FALSE(TempFolder::exists(temp / L"tree"));
}

TEST(RemoveTree, RemovesSingleReadOnlyFile) {
    TempFolder temp;
    const auto file = temp.write(L"read-only.txt", "x");
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(trevn::remove_tree(file), 0u);
    EXPECT_FALSE(TempFolder::exists(file));
}

TEST(RemoveTree, ReportsEntryThatCannotBeRemoved) {
    TempFolder temp;
    const auto file = temp.write(L"tree/busy.txt", "x");
    HeldOpen held(file);
    EXPECT_NE(trevn::remove_tree(temp / L"tree"), 0u);
    EXPECT_TRUE(TempFolder::exists(file));
}

TEST(RemoveTree, LeavesJunctionTargetInPlace) {
    if (const std::string reason = trevn::test::lacks_junctions(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    TempFolder temp;
    const auto kept = temp.write(L"target/kept.txt", "kept");
    temp.write(L"tree/file.txt", "x");
    ASSERT_EQ(trevn::test::make_junction(temp / L"tree/junction", temp / L"target"), 0u);

    EXPECT_EQ(trevn::remove_tree(temp / L"tree"), 0u);
    EXPECT_FALSE(TempFolder::exists(temp / L"tree"));
    EXPECT_EQ(TempFolder::read(kept), "kept");
}

TEST(RemoveTree, NeverEntersUnixSymbolicLink) {
    if (!trevn::test::fs_probe().under_wine) GTEST_SKIP() << "Unix links exist only under Wine";
    TempFolder temp;
    const auto kept = temp.write(L"target/kept.txt", "kept");
    const auto link = temp / L"tree/link";
    CreateDirectoryW((temp / L"tree").c_str(), nullptr);
    ASSERT_TRUE(trevn::test::make_unix_symlink(link, temp / L"target"));

    // Wine cannot remove the link itself (it acts on the target, which is not empty), so only
    // the target's safety is checked here.
    trevn::remove_tree(temp / L"tree");
    EXPECT_EQ(TempFolder::read(kept), "kept");
    trevn::test::remove_unix_symlink(link);
}

// --- list_subfolders ---

TEST(ListSubfolders, SortsFoldersByCodeUnitAndSkipsFiles) {
    TempFolder temp;
    // Names differ by more than case: the file system does not tell "a" from "A".
    for (const wchar_t* name : {L"b", L"a", L"C", L"\u00E9", L"a-b", L"Z"}) {
        CreateDirectoryW((temp / name).c_str(), nullptr);
    }
    temp.write(L"file.txt", "x");
    temp.write(L"Data/inside.txt", "x");
    const std::vector<std::filesystem::path> expected = {
        temp / L"C",   temp / L"Data", temp / L"Z",     temp / L"a",
        temp / L"a-b", temp / L"b",    temp / L"\u00E9"};
    EXPECT_EQ(trevn::list_subfolders(temp.path()), expected);
}

TEST(ListSubfolders, MissingOrPlainFileGivesNothing) {
    TempFolder temp;
    const auto file = temp.write(L"file.txt", "x");
    EXPECT_TRUE(trevn::list_subfolders(temp / L"missing").empty());
    EXPECT_TRUE(trevn::list_subfolders(file).empty());
    EXPECT_TRUE(trevn::list_subfolders(temp.path()).empty());
}

TEST(ListSubfolders, LeavesOutJunctions) {
    if (const std::string reason = trevn::test::lacks_junctions(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    TempFolder temp;
    CreateDirectoryW((temp / L"plugins").c_str(), nullptr);
    CreateDirectoryW((temp / L"plugins/real").c_str(), nullptr);
    CreateDirectoryW((temp / L"elsewhere").c_str(), nullptr);
    ASSERT_EQ(trevn::test::make_junction(temp / L"plugins/linked", temp / L"elsewhere"), 0u);
    const std::vector<std::filesystem::path> expected = {temp / L"plugins/real"};
    EXPECT_EQ(trevn::list_subfolders(temp / L"plugins"), expected);
}

TEST(ListSubfolders, LeavesOutUnixSymbolicLinks) {
    if (!trevn::test::fs_probe().under_wine) GTEST_SKIP() << "Unix links exist only under Wine";
    TempFolder temp;
    CreateDirectoryW((temp / L"plugins").c_str(), nullptr);
    CreateDirectoryW((temp / L"plugins/real").c_str(), nullptr);
    temp.write(L"elsewhere/plugin.toml", "id = \"x\"\n");
    const auto link = temp / L"plugins/linked";
    ASSERT_TRUE(trevn::test::make_unix_symlink(link, temp / L"elsewhere"));
    const std::vector<std::filesystem::path> expected = {temp / L"plugins/real"};
    EXPECT_EQ(trevn::list_subfolders(temp / L"plugins"), expected);
    trevn::test::remove_unix_symlink(link);
}

}  // namespace
