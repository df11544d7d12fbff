/*
 * Keeps a small count on disk from one process to the next, so that a start can tell how many
 * before it failed. StartMarker::begin reads the old count, picks safe mode or a normal start, and
 * writes the new count. Later on_ready or on_exit settles it, and both lean on the path, the old
 * count and the flag that begin left behind.
 */
#include "core/plan/safe_mode.h"

#include <windows.h>

#include <cstdio>
#include <system_error>

#include "core/base/unique_handle.h"
#include "core/formats/files.h"

namespace trevn {

UnfinishedStarts read_unfinished_starts(const std::filesystem::path& path) {
    UnfinishedStarts result;
    // Shared with everyone: the loader of a running game may write or delete it meanwhile.
    const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return result;
    char bytes[15];
    DWORD got = 0;
    if (!ReadFile(file.get(), bytes, sizeof bytes, &got, nullptr)) return result;
    std::uint32_t count = 0;
    // The cap is tested after each digit, so the count is at most 1000 before a multiplication and
    // 10009 after it; fifteen digits taken unchecked would overflow 32 bits.
    for (DWORD i = 0; i < got && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
        count = count * 10 + static_cast<std::uint32_t>(bytes[i] - '0');
        if (count > kMaxUnfinishedStarts) {
            count = kMaxUnfinishedStarts;
            break;
        }
    }
    result.count = count;
    result.safe_mode = count >= kSafeModeAfter;
    return result;
}

UnfinishedStarts StartMarker::begin(const std::filesystem::path& marker_file) {
    std::error_code ignored;
    std::filesystem::create_directories(marker_file.parent_path(), ignored);
    path = marker_file;
    const UnfinishedStarts result = read_unfinished_starts(path);
    if (result.safe_mode) {
        restore_count = 0;
        write(0);
        armed = false;
    } else {
        restore_count = result.count;
        // Counted before the game can fail: after one failed start the file goes from 1 to 2, and
        // if this start dies too, the next one reads 2 and enters safe mode.
        write(result.count + 1);
        armed = true;
    }
    return result;
}

void StartMarker::on_ready(bool still_counts) {
    if (!armed.exchange(false)) return;
    // A crash report before the ready game keeps this start counted.
    if (!still_counts) write(0);
}

void StartMarker::on_exit() {
    if (!armed.exchange(false)) return;
    write(restore_count);
}

void StartMarker::write(std::uint32_t count) const {
    if (count == 0) {
        DeleteFileW(path.c_str());
        return;
    }
    const UniqueHandle file = create_fresh_file(path);
    if (!file) return;
    char text[16];
    const int length = snprintf(text, sizeof text, "%u\n", count);
    DWORD written = 0;
    WriteFile(file.get(), text, static_cast<DWORD>(length), &written, nullptr);
}

bool kept_in_safe_mode(std::string_view id) {
    return id == "trevn-game" || id == "trevn-overlay";
}

}  // namespace trevn
