/*
 * Drives the edits behind the Manager's settings files on real files in a temporary folder:
 * switching a module in trevn.toml, moving retired values from a plugin's settings.toml into
 * trevn.toml, and loading a schema that cannot be read. The helpers build one plugin `p` with
 * module `m` and a schema with or without a retired setting, so a switch shows up in trevn.toml as
 * `p.m`. The checks compare exact file contents, the two result flags and the notes, because a
 * failed edit must still leave the user's other lines as they were.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "core/tests/temp_folder.h"
#include "manager/environment/manager_edits.h"
#include "manager/environment/system_facts.h"

namespace trevn::manager {
namespace {

Manifest test_manifest() {
    Manifest manifest;
    manifest.id = "p";
    ModuleDecl module;
    module.id = "m";
    manifest.modules = {module};
    return manifest;
}

// With `retired` set, the schema also maps the old key `mode` to module `m`: the value false means
// the module is off, true means it is on. EXPECT_TRUE does not stop the helper, so a schema that
// fails to parse marks the test as failed and is still returned.
SettingsSchema test_schema(bool retired) {
    const char* text = retired ? "[setting.speed]\ntype = \"int\"\ndefault = 1\nlabel = \"S\"\n"
                                 "[retired.mode]\nmodule = \"m\"\noff = [false]\non = [true]\n"
                               : "[setting.speed]\ntype = \"int\"\ndefault = 1\nlabel = \"S\"\n";
    SettingsSchema schema = parse_settings_schema(text);
    EXPECT_TRUE(schema.ok) << schema.error;
    return schema;
}

FILETIME write_time(const std::filesystem::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

void set_old_write_time(const std::filesystem::path& path) {
    // FILE_WRITE_ATTRIBUTES is the access that SetFileTime needs, and the contents stay untouched.
    const HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // FILETIME holds its low half first, then its high half. The value lies years in the past, so
    // a later rewrite of the file is sure to give a different time.
    FILETIME old{0x10000000, 0x01d00000};
    SetFileTime(file, nullptr, nullptr, &old);
    CloseHandle(file);
}

TEST(ManagerEdits, ModuleSwitchAddsAndRemoves) {
    test::TempFolder trevn;
    // The file starts without a `disabled_modules` key, so the first switch has to create the list
    // as well as the entry.
    const std::filesystem::path toml = trevn.write(L"trevn.toml", "# mine\nenabled = true\n");
    std::string error;
    ASSERT_TRUE(write_module_switch(toml, "disabled_modules", "p.m", true, error)) << error;
    EXPECT_NE(test::TempFolder::read(toml)->find("\"p.m\""), std::string::npos);
    ASSERT_TRUE(write_module_switch(toml, "disabled_modules", "p.m", false, error)) << error;
    EXPECT_EQ(test::TempFolder::read(toml)->find("\"p.m\""), std::string::npos);
    // The user's own comment at the top has to survive both the adding and the removing edit.
    EXPECT_TRUE(test::TempFolder::read(toml)->starts_with("# mine\n"));
    // A folder standing at the path makes the write fail whatever rights the test runs with, and
    // the failure must fill `error`.
    std::filesystem::create_directory(trevn / L"folder.toml");
    EXPECT_FALSE(write_module_switch(trevn / L"folder.toml", "disabled_plugins", "p", true, error));
    EXPECT_FALSE(error.empty());
}

TEST(ManagerEdits, NoRetiredSettingsNoNotes) {
    test::TempFolder trevn;
    const std::filesystem::path toml = trevn.write(L"trevn.toml", "enabled = true\n");
    const std::filesystem::path values = trevn.write(L"data/p/settings.toml", "speed = 2\n");
    // Both flags start as false, so the checks below prove that the call sets them even when it
    // has nothing to move.
    bool written = false;
    bool settled = false;
    EXPECT_TRUE(move_retired_settings(test_manifest(), test_schema(false), values, toml, &written,
                                      &settled)
                    .empty());
    EXPECT_TRUE(written);
    EXPECT_TRUE(settled);
    EXPECT_EQ(test::TempFolder::read(values).value_or("?"), "speed = 2\n");
    EXPECT_FALSE(test::TempFolder::exists(retired_moved_path(trevn.path())));
}

TEST(ManagerEdits, MovesRetiredValueAndLeavesAnUnchangedRecordAlone) {
    test::TempFolder trevn;
    const std::filesystem::path toml = trevn.write(L"trevn.toml", "disabled_modules = []\n");
    const std::filesystem::path values =
        trevn.write(L"data/p/settings.toml", "speed = 2\nmode = false\n");
    RetiredMovedRecords records;
    // The record holds an entry for another plugin only. Moving `mode` for `p` must leave this
    // file alone, not save the same content again.
    records["other"] = {{"x", "1"}};
    const std::filesystem::path record = retired_moved_path(trevn.path());
    std::string error;
    std::filesystem::create_directories(record.parent_path());
    ASSERT_TRUE(save_retired_moved(record, records, error)) << error;
    // Without the old time, a rewrite soon after the save could carry the same timestamp and go
    // unnoticed.
    set_old_write_time(record);
    const FILETIME before = write_time(record);

    bool written = false;
    bool settled = false;
    const std::vector<LogNote> notes = move_retired_settings(test_manifest(), test_schema(true),
                                                             values, toml, &written, &settled);
    EXPECT_TRUE(written);
    EXPECT_TRUE(settled);
    EXPECT_FALSE(notes.empty());
    // `mode = false` is in the `off` list of the retired setting, so `p.m` lands in
    // `disabled_modules`. Only the `mode` line leaves settings.toml; `speed` is a current setting
    // and stays.
    EXPECT_EQ(test::TempFolder::read(toml).value_or("?"), "disabled_modules = [\"p.m\"]\n");
    EXPECT_EQ(test::TempFolder::read(values).value_or("?"), "speed = 2\n");
    const FILETIME after = write_time(record);
    EXPECT_EQ(CompareFileTime(&before, &after), 0);
}

TEST(ManagerEdits, RecordThatCannotBeWrittenGivesOneWarning) {
    test::TempFolder trevn;
    const std::filesystem::path toml = trevn.write(L"trevn.toml", "disabled_modules = []\n");
    const std::filesystem::path values = trevn.write(L"data/p/settings.toml", "mode = false\n");
    // A folder where the record goes, and the values file held so it cannot be rewritten.
    std::filesystem::create_directories(retired_moved_path(trevn.path()));
    // Sharing only reads lets the code under test read the values but makes an open for writing or
    // deleting fail while this handle lives. It is closed before the checks, so that a failed one
    // cannot leave the file held.
    const HANDLE holder = CreateFileW(values.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    bool written = false;
    // Starts as true, the opposite of the expected result, so the call has to clear it.
    bool settled = true;
    const std::vector<LogNote> notes = move_retired_settings(test_manifest(), test_schema(true),
                                                             values, toml, &written, &settled);
    CloseHandle(holder);
    // trevn.toml can still be written here, so `written` is true while `settled` stays false: the
    // switch is saved, but the old value is still in settings.toml and no record says that it was
    // moved.
    EXPECT_TRUE(written);
    EXPECT_FALSE(settled);
    int record_notes = 0;
    for (const LogNote& note : notes) {
        // Other notes may come with this one, for example about the held values file. Only those
        // about the record are counted, and there must be exactly one.
        if (!note.text.starts_with("cannot write data/trevn/retired-moved.toml: ")) continue;
        ++record_notes;
        EXPECT_EQ(note.level, kNoteWarning);
        EXPECT_TRUE(note.text.ends_with(
            "; a later start moves the values still in settings.toml again"))
            << note.text;
    }
    EXPECT_EQ(record_notes, 1);
}

TEST(ManagerEdits, SchemaThatCannotBeRead) {
    test::TempFolder folder;
    // The parent folder `p` is missing too. The error has to name the path with forward slashes,
    // although the native path has backslashes.
    const std::filesystem::path missing = folder / L"p" / L"settings.toml";
    SettingsSchema schema = load_settings_schema(missing);
    EXPECT_TRUE(schema.settings.empty());
    EXPECT_EQ(schema.error_line, 0u);
    EXPECT_TRUE(schema.error.starts_with("cannot read ")) << schema.error;
    EXPECT_TRUE(schema.error.ends_with("/p/settings.toml")) << schema.error;
    EXPECT_EQ(schema.error.find('\\'), std::string::npos) << schema.error;

    // One byte over 16 MiB, made without writing the bytes.
    const std::filesystem::path large = folder.write(L"large.toml", "");
    const HANDLE file = CreateFileW(large.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER size;
    // 16 MiB is 0x1000000 bytes, so this is the smallest size over that limit.
    size.QuadPart = 0x1000001;
    // Moving the pointer past the end changes nothing by itself; SetEndOfFile then extends the
    // file to that point. The handle shares nothing, so it must be closed before the loader opens
    // the file, or the test would see a sharing error instead of the size limit.
    SetFilePointerEx(file, size, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    CloseHandle(file);
    schema = load_settings_schema(large);
    EXPECT_TRUE(schema.settings.empty());
    EXPECT_TRUE(schema.error.starts_with("cannot read ")) << schema.error;
}

}  // namespace
}  // namespace trevn::manager
