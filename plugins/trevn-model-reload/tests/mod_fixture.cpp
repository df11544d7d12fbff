/*
 * Prepares the files that the reload tests read and turns results into text they can compare.
 * Playset writes dlc_load.json and the descriptors through write_file, which makes missing folders
 * first. The golden check uses the same pair of helpers: write_file renews a golden, read_file
 * loads it, and a golden that cannot be read counts as empty text, so it fails against output that
 * isn't empty. add_mod leaves dlc_load.json alone; a test lists the mod through write_enabled as
 * well.
 */
#include "mod_fixture.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "core/base/text.h"
#include "core/base/unique_handle.h"

namespace model_reload::test {

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + trevn::utf8_from_wide(path.native()));
}

std::string read_file(const std::filesystem::path& path) {
    return TempFolder::read(path).value_or(std::string());
}

// Backup semantics let CreateFileW open a folder too, so the path may name either. The null
// arguments of SetFileTime leave the creation and access times as they were.
void set_write_time(const std::filesystem::path& path, std::int64_t ticks) {
    const trevn::UniqueHandle file(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) throw std::runtime_error("cannot open " + trevn::utf8_from_wide(path.native()));
    FILETIME time;
    // FILETIME holds two 32-bit halves: 0x100000002 ticks become low 2 and high 1.
    time.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks));
    time.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
    if (!SetFileTime(file.get(), nullptr, nullptr, &time)) {
        throw std::runtime_error("cannot set the time of " + trevn::utf8_from_wide(path.native()));
    }
}

void expect_golden(const std::string& name, const std::string& produced) {
    const std::filesystem::path path =
        std::filesystem::path(trevn::wide_from_utf8(TREVN_MODEL_RELOAD_GOLDEN)) /
        trevn::wide_from_utf8(name);
    const char* update = std::getenv("TREVN_UPDATE_GOLDEN");
    // Just the exact value "1" rewrites the golden; "0" or "true" still compares.
    if (update != nullptr && std::string(update) == "1") {
        write_file(path, produced);
        return;
    }
    EXPECT_EQ(produced, read_file(path)) << name;
}

std::chrono::milliseconds thread_cpu_time() {
    FILETIME created{}, ended{}, kernel{}, user{};
    // A failed query answers zero instead of throwing.
    if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user)) {
        return std::chrono::milliseconds(0);
    }
    const auto ticks = [](const FILETIME& time) {
        return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    // FILETIME counts 100 ns ticks.
    return std::chrono::milliseconds((ticks(kernel) + ticks(user)) / 10000);
}

// Doesn't throw when the open fails, so the caller has to check the handle before relying on the
// lock.
trevn::UniqueHandle hold_without_sharing(const std::filesystem::path& path) {
    return trevn::UniqueHandle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::string rows_text(const std::vector<WindowRow>& rows) {
    std::string text;
    for (const WindowRow& row : rows) {
        if (row.kind == kSeparatorRow) {
            text += "----";
        } else if (row.kind == kButtonRow) {
            text += "[" + row.text + "] #" + std::to_string(row.id);
        } else {
            text += row.text;
            // has_value decides, not the text: an empty value still prints the " | ".
            if (row.has_value) text += " | " + row.value;
        }
        text += "\n";
    }
    return text;
}

void Playset::write_enabled(const std::vector<std::string>& raw_entries) const {
    std::string json = "{\"enabled_mods\":[";
    for (std::size_t i = 0; i < raw_entries.size(); ++i) {
        if (i > 0) json += ",";
        // Nothing is escaped here, so a quote or backslash in an entry must arrive already
        // escaped.
        json += "\"" + raw_entries[i] + "\"";
    }
    json += "],\"disabled_dlcs\":[]}";
    write_file(user() / L"dlc_load.json", json);
}

std::filesystem::path Playset::add_mod(const std::string& name,
                                       const std::string& display_name) const {
    const std::filesystem::path folder = user() / L"mod" / trevn::wide_from_utf8(name);
    std::filesystem::create_directories(folder);
    write_file(
        user() / L"mod" / trevn::wide_from_utf8(name + ".mod"),
        "name=\"" + display_name + "\"\npath=\"mod/" + name + "\"\nsupported_version=\"1.37.*\"\n");
    return folder;
}

}  // namespace model_reload::test
