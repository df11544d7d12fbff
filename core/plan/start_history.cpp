#include "core/plan/start_history.h"

#include <windows.h>

#include "core/base/unique_handle.h"
#include "core/plan/crash_summaries.h"

namespace trevn {

UnfinishedStarts read_unfinished_starts(const std::filesystem::path& path) {
    UnfinishedStarts result;
    // Shared with everyone: the loader of a running game may write or delete it meanwhile.
    const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return result;
    char bytes[15];
    DWORD read = 0;
    if (!ReadFile(file.get(), bytes, sizeof bytes, &read, nullptr)) return result;
    std::uint64_t count = 0;
    for (DWORD i = 0; i < read && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
        // 15 digits fit in 64 bits; the cap applies afterwards.
        count = count * 10 + static_cast<std::uint64_t>(bytes[i] - '0');
    }
    result.count = count > kMaxUnfinishedStarts ? kMaxUnfinishedStarts
                                                : static_cast<std::uint32_t>(count);
    result.safe_mode = result.count >= kSafeModeAfter;
    return result;
}

StartHistory read_start_history(const std::filesystem::path& trevn_folder) {
    StartHistory history;
    const UnfinishedStarts unfinished = read_unfinished_starts(
        trevn_folder / L"data" / L"trevn" / L"unfinished-starts.txt");
    history.unfinished_starts = unfinished.count;
    history.safe_mode = unfinished.safe_mode;
    history.conditions.safe_mode = unfinished.safe_mode;
    if (unfinished.safe_mode) {
        history.conditions.crashes =
            recent_crash_reports(trevn_folder / L"crashes", unfinished.count);
    }
    return history;
}

}  // namespace trevn
