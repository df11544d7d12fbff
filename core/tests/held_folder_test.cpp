/*
 * Builds temporary folders on disk and checks how HeldFolder finds their files by relative path,
 * reads them under a size limit, and blocks writing, deleting and renaming for as long as the
 * object lives. A usable folder has one handle for each entry in fingerprint.files; a folder with
 * a problem has none, so its lookups and reads find nothing. Some changes are tried through
 * cmd.exe, so that they come from a second process.
 */
#include "core/plan/held_folder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/base/text.h"
#include "core/tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using trevn::HeldFolder;
using trevn::test::TempFolder;
using ReadResult = trevn::HeldFolder::ReadResult;

const std::string kManifest = "id = \"example\"\n";

// Runs a command line in a second process and waits for it to end.
bool run_process(std::wstring command_line) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line buffer, so it gets this function's own copy.
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &process)) {
        return false;
    }
    const trevn::UniqueHandle process_handle(process.hProcess);
    const trevn::UniqueHandle thread_handle(process.hThread);
    // True means only that the process ended within 60 seconds. The exit code is not looked at, so
    // a refused del also returns true and callers must judge by the file itself.
    return WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
}

std::wstring cmd(const std::wstring& command) {
    // With /c, cmd.exe exits after the command; otherwise the wait in run_process could last until
    // its timeout.
    return L"cmd.exe /c " + command;
}

std::wstring quoted(const fs::path& path) {
    return L"\"" + path.native() + L"\"";
}

TEST(HeldFolder, FindsFilesByAnyFormOfTheirRelativePath) {
    TempFolder temp;
    temp.write(L"plugin.toml", kManifest);
    temp.write(L"Sub\\X.DLL", "MZ");
    temp.write(L"zz.txt", "");
    const HeldFolder held(temp.path());
    ASSERT_EQ(held.fingerprint.problem, "");

    struct Case {
        fs::path relative;
        const char* found;  // the file's name, or null for none
    };
    // Case and slash direction do not matter, and dots are resolved on the text alone:
    // x/../plugin.toml is found although there is no x, while x/../../plugin.toml climbs out of
    // the folder. Drive, share and absolute paths are refused, even the absolute path of a held
    // file. Folders are not entries, and a trailing dot is not dropped as Win32 would do. Found
    // names are in lower case with forward slashes.
    const Case cases[] = {
        {L"plugin.toml", "plugin.toml"},
        {L"Plugin.TOML", "plugin.toml"},
        {L".\\plugin.toml", "plugin.toml"},
        {L"./plugin.toml", "plugin.toml"},
        {L"x/../plugin.toml", "plugin.toml"},
        {L"sub\\x.dll", "sub/x.dll"},
        {L"SUB/./x.DLL", "sub/x.dll"},
        {L"Sub//X.DLL", "sub/x.dll"},
        {L"zz.txt", "zz.txt"},
        {L"", nullptr},
        {L"../plugin.toml", nullptr},
        {L"x/../../plugin.toml", nullptr},
        {L"D:plugin.toml", nullptr},
        {L"\\\\server\\share\\plugin.toml", nullptr},
        {temp / L"plugin.toml", nullptr},
        {L".", nullptr},
        {L"sub", nullptr},
        {L"sub/", nullptr},
        {L"missing.toml", nullptr},
        {L"plugin.toml.", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(trevn::utf8_from_wide(c.relative.native()));
        const std::int64_t index = held.index_of(c.relative);
        EXPECT_EQ(held.has(c.relative), c.found != nullptr);
        if (!c.found) {
            EXPECT_EQ(index, -1);
            continue;
        }
        // Must stop here on -1: cast to std::size_t, it would index far past the end of files.
        ASSERT_GE(index, 0);
        EXPECT_EQ(held.fingerprint.files[static_cast<std::size_t>(index)].name, c.found);
    }
}

TEST(HeldFolder, ReadsHeldFilesWithinTheLimit) {
    std::string big(2 * 1048576 + 12345, '\0');
    // With i * 7 alone the bytes would repeat every 256. Adding i / 4096 makes each 4096-byte
    // block differ from the one before it, so a block read twice in a row shows up.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4096);
    TempFolder temp;
    temp.write(L"plugin.toml", kManifest);
    temp.write(L"data\\big.bin", big);
    const HeldFolder held(temp.path());
    ASSERT_EQ(held.fingerprint.problem, "");
    ASSERT_EQ(held.handles.size(), held.fingerprint.files.size());

    struct Case {
        const wchar_t* relative;
        std::uint64_t limit;
        ReadResult result;
        std::string bytes;
    };
    // The limit is inclusive: a file of exactly that size is read, and one byte less gives
    // too_large. big.bin has 2109497 bytes, so a limit of 1048576 refuses it.
    const Case cases[] = {
        {L"plugin.toml", kManifest.size(), ReadResult::read, kManifest},
        {L"PLUGIN.toml", 1048576, ReadResult::read, kManifest},
        {L"plugin.toml", kManifest.size() - 1, ReadResult::too_large, ""},
        {L"data/big.bin", big.size(), ReadResult::read, big},
        {L"data/big.bin", 1048576, ReadResult::too_large, ""},
        {L"missing.toml", 1048576, ReadResult::not_held, ""},
        {L"../plugin.toml", 1048576, ReadResult::not_held, ""},
    };
    // Twice: every read starts again from the beginning of the held file.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(trevn::utf8_from_wide(c.relative) + " limit " + std::to_string(c.limit));
            // Starts non-empty to show that a read which fails clears the output too.
            std::string out = "left over";
            EXPECT_EQ(held.read_file(c.relative, c.limit, out), c.result);
            // Compared inside EXPECT_TRUE so that a mismatch does not print two megabytes of
            // bytes.
            EXPECT_TRUE(out == c.bytes) << "read " << out.size() << " bytes";
        }
    }
}

TEST(HeldFolder, FolderWithAProblemHoldsNothing) {
    TempFolder temp;
    const fs::path first = temp.write(L"a.txt", "first");
    const fs::path busy = temp.write(L"b.txt", "second");
    // This handle shares everything, but it has write access. HeldFolder does not share writing,
    // so its own open of b.txt fails with error 32, a sharing violation.
    trevn::UniqueHandle writer(CreateFileW(busy.c_str(), GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer);

    const HeldFolder held(temp.path());
    EXPECT_EQ(held.folder, temp.path());
    EXPECT_EQ(held.fingerprint.problem, "cannot read b.txt (error 32)");
    EXPECT_TRUE(held.handles.empty());
    EXPECT_EQ(held.index_of(L"a.txt"), -1);
    std::string out;
    EXPECT_EQ(held.read_file(L"a.txt", 100, out), ReadResult::not_held);
    // a.txt was opened before b.txt failed; it must have been let go at once.
    const trevn::UniqueHandle write_first(
        CreateFileW(first.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    // Share mode 0 would fail if a handle reading a.txt were still open. held is still alive here,
    // so its handle was closed before its destructor ran.
    EXPECT_TRUE(write_first);

    const HeldFolder missing(temp / L"missing");
    EXPECT_EQ(missing.fingerprint.problem,
              trevn::utf8_from_wide((temp / L"missing").native()) + " is not a folder");
    EXPECT_FALSE(missing.has(L"plugin.toml"));
}

TEST(HeldFolder, NoOtherProcessCanChangeAHeldFileUntilItIsReleased) {
    struct Case {
        const char* what;
        std::wstring (*command)(const fs::path& file);
        // Judges by what is on disk, since run_process does not tell whether the command
        // succeeded.
        bool (*took_effect)(const fs::path& file);
    };
    const Case cases[] = {
        {"write", [](const fs::path& file) { return cmd(L"echo changed> " + quoted(file)); },
         [](const fs::path& file) { return TempFolder::read(file) != std::string("MZ original"); }},
        {"delete", [](const fs::path& file) { return cmd(L"del " + quoted(file)); },
         [](const fs::path& file) { return !TempFolder::exists(file); }},
        {"rename", [](const fs::path& file) { return cmd(L"ren " + quoted(file) + L" moved.dll"); },
         [](const fs::path& file) {
             // Both halves are needed: a missing file alone could also mean it was deleted.
             return !TempFolder::exists(file) &&
                    TempFolder::exists(file.parent_path() / L"moved.dll");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder temp;
        temp.write(L"plugin.toml", kManifest);
        const fs::path dll = temp.write(L"bin\\Entry.dll", "MZ original");
        {
            // The inner scope ends the hold, so the checks after it run with the handles closed.
            const HeldFolder held(temp.path());
            ASSERT_EQ(held.fingerprint.problem, "");
            ASSERT_TRUE(run_process(c.command(dll)));
            EXPECT_FALSE(c.took_effect(dll));
            std::string out;
            EXPECT_EQ(held.read_file(L"bin/entry.dll", 100, out), ReadResult::read);
            EXPECT_EQ(out, "MZ original");
            // The same holds inside this process.
            EXPECT_EQ(CreateFileW(dll.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr),
                      INVALID_HANDLE_VALUE);
            // The request itself shares reading and writing, so the refusal comes from the share
            // mode of the held handle.
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        }
        // Also no change left pending for the moment the handles close (a delete that waits
        // for the last handle, say).
        EXPECT_EQ(TempFolder::read(dll), "MZ original");
        // The same command now has to work. This shows that the hold stopped it before, not a
        // mistake in the command line.
        ASSERT_TRUE(run_process(c.command(dll)));
        EXPECT_TRUE(c.took_effect(dll));
    }
}

TEST(HeldFolder, OtherReadersMayStillRead) {
    // Holding keeps writers out, not readers: the loader must still be able to load the
    // held DLL.
    TempFolder temp;
    const fs::path manifest = temp.write(L"plugin.toml", kManifest);
    const HeldFolder held(temp.path());
    ASSERT_EQ(held.fingerprint.problem, "");
    EXPECT_EQ(TempFolder::read(manifest), kManifest);
    const trevn::UniqueHandle reader(CreateFileW(manifest.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                 nullptr, OPEN_EXISTING, 0, nullptr));
    // Sharing only reading succeeds just when no open handle has write access, so this also shows
    // that the folder holds its files without it.
    EXPECT_TRUE(reader);
}

}  // namespace
